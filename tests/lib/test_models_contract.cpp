// What callers rely on of a model beyond its estimate: deep copies, the
// covariance block of chosen coefficients, the data it prints against, the
// series saved objects use, list tooltips, and TeX number formats.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

struct ModelFree {
    void operator()(MODEL *m) const { sikvo_model_free(m); }
};
using ModelPtr = std::unique_ptr<MODEL, ModelFree>;

struct MatFree {
    void operator()(sikvo_matrix *m) const { sikvo_matrix_free(m); }
};
using Mat = std::unique_ptr<sikvo_matrix, MatFree>;

const char *k_data =
    "nulldata 30\n"
    "genr index\n"
    "series x = index^1.5\n"
    "series z = cos(index)\n"
    "series y = 3 + 0.5*x - z + sin(3*index)\n";

struct ModelContractTest : dataset_script_fixture {
    MODEL *last_model()
    {
        int type = 0;
        void *obj = get_last_model(&type);
        return type == OBJ_MODEL ? static_cast<MODEL *>(obj) : nullptr;
    }

    std::string tex_of(const MODEL *m)
    {
        PRN *p = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
        sikvo_print_set_format(p, FORMAT_TEX);
        EXPECT_EQ(tex_print_model(m, d.get(), OPT_NONE, p), 0);
        std::string s = sikvo_print_get_buffer(p);
        sikvo_print_destroy(p);
        return s;
    }

    void TearDown() override
    {
        set_tex_param_format(nullptr);
        set_as_last_model(nullptr, 0);
        sikvo_clear_object_stack();
        dataset_script_fixture::TearDown();
    }
};

TEST_F(ModelContractTest, CopyIsDeepAndOutlivesTheOriginal)
{
    ASSERT_EQ(script(std::string(k_data) + "smpl --restrict index > 4\nols y 0 x z --quiet\n"
                                           "modtest --normality --quiet\n"),
              0)
        << sikvo_print_get_buffer(prn);
    MODEL *orig = last_model();
    ASSERT_NE(orig, nullptr);
    sikvo_matrix *item = sikvo_matrix_alloc(1, 2);
    item->val[0] = 7;
    item->val[1] = 8;
    ASSERT_EQ(sikvo_model_set_matrix_data(orig, "extra", item), 0);

    ModelPtr copy(sikvo_model_copy(orig));
    ASSERT_NE(copy, nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(copy->refcount, 0);
    EXPECT_EQ(copy->ncoeff, orig->ncoeff);
    EXPECT_EQ(copy->ntests, orig->ntests);
    EXPECT_EQ(copy->submask_n, orig->submask_n);
    ASSERT_NE(copy->submask, nullptr);
    EXPECT_EQ(memcmp(copy->submask, orig->submask, (size_t) orig->submask_n), 0);
    EXPECT_NE(copy->coeff, orig->coeff);
    EXPECT_NE(copy->list, orig->list);
    for (int i = 0; i < orig->ncoeff; i++) EXPECT_EQ(copy->coeff[i], orig->coeff[i]);

    // Changing or dropping the original leaves the copy as it was.
    const double b0 = orig->coeff[0], u5 = orig->uhat[5];
    orig->coeff[0] = -1;
    auto *copied = static_cast<sikvo_matrix *>(sikvo_model_get_data(copy.get(), "extra"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, item);
    sikvo_model_set_matrix_data(orig, "extra", sikvo_matrix_alloc(1, 1));
    set_as_last_model(nullptr, 0);
    EXPECT_EQ(copy->coeff[0], b0);
    EXPECT_EQ(copy->uhat[5], u5);
    EXPECT_EQ(copied->val[1], 8);

    // The copy can be copied again: items keep their copier.
    ModelPtr again(sikvo_model_copy(copy.get()));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(sikvo_model_get_data(again.get(), "extra"), nullptr);
}

TEST_F(ModelContractTest, CopyTakesTextDataAndRefusesDataItCannotCopy)
{
    ASSERT_EQ(script(std::string(k_data) + "ols y 0 x --quiet\n"), 0);
    MODEL *orig = last_model();
    ASSERT_NE(orig, nullptr);
    ASSERT_EQ(sikvo_model_set_string_data(orig, "nlinfo", strdup("nls y = b*x\n")), 0);
    ModelPtr with_text(sikvo_model_copy(orig));
    ASSERT_NE(with_text, nullptr);
    const char *text = static_cast<const char *>(sikvo_model_get_data(with_text.get(), "nlinfo"));
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text, sikvo_model_get_data(orig, "nlinfo"));
    EXPECT_STREQ(text, "nls y = b*x\n");

    ASSERT_EQ(sikvo_model_set_data(orig, "opaque", malloc(4), free), 0);
    ModelPtr copy(sikvo_model_copy(orig));
    EXPECT_EQ(copy, nullptr);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("opaque"), std::string::npos);
}

TEST_F(ModelContractTest, MaskAndFullDataFollowTheSample)
{
    ASSERT_EQ(script(std::string(k_data) + "smpl --restrict index > 10\nols y 0 x z --quiet\n"), 0);
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    const dataset_record *full = fetch_full_dataset(m);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->n, 30);
    EXPECT_EQ(d->n, 20);

    MODEL other;
    sikvo_model_init(&other, d.get());
    ASSERT_EQ(copy_subsample_mask(m, &other), 0);
    ASSERT_EQ(other.submask_n, 30);
    EXPECT_EQ(memcmp(other.submask, m->submask, 30), 0);
    clear_model(&other);

    ASSERT_EQ(script("smpl --full\n"), 0);
    EXPECT_EQ(fetch_full_dataset(m), nullptr);
}

TEST_F(ModelContractTest, CovarianceBlockOfChosenCoefficients)
{
    ASSERT_EQ(script(std::string(k_data) + "ols y 0 x z --quiet\nmatrix V = $vcv\n"), 0);
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    const sikvo_matrix *V = get_matrix_by_name("V");
    ASSERT_NE(V, nullptr);
    const char mask[3] = {1, 0, 1};
    int err = -1;
    Mat B(sikvo_vcv_matrix_from_model(m, mask, &err));
    ASSERT_EQ(err, 0);
    ASSERT_EQ(B->rows, 2);
    const int pick[2] = {0, 2};
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2; j++) {
            EXPECT_DOUBLE_EQ(sikvo_matrix_get(B.get(), i, j), sikvo_matrix_get(V, pick[i], pick[j]));
        }
    }
    const char none[3] = {0, 0, 0};
    Mat empty(sikvo_vcv_matrix_from_model(m, none, &err));
    EXPECT_EQ(empty, nullptr);
    EXPECT_NE(err, 0);
}

TEST_F(ModelContractTest, SeriesUsedBySavedObjectsAndLists)
{
    ASSERT_EQ(script(std::string(k_data) + "series w = normal()\nseries v = normal()\n"
                                           "list L = x w\nm1 <- ols y 0 z --quiet\n"
                                           "ols y 0 x --quiet\n"),
              0)
        << sikvo_print_get_buffer(prn);
    const int x = current_series_index(d.get(), "x"), y = current_series_index(d.get(), "y"),
              w = current_series_index(d.get(), "w");
    EXPECT_EQ(max_varno_in_saved_lists(), w);
    EXPECT_EQ(highest_numbered_var_in_saved_object(d.get()), std::max(x, y));
    set_as_last_model(nullptr, 0);
    EXPECT_EQ(highest_numbered_var_in_saved_object(d.get()),
              std::max(current_series_index(d.get(), "z"), y));
}

TEST(ModelListString, NumbersSeparatorAndLimit)
{
    char buf[MODEL_LIST_STRLEN] = "ols";
    const int list[] = {5, 1, 0, 2, LISTSEP, 3};
    model_list_to_string(list, buf);
    EXPECT_STREQ(buf, "ols 1 0 2 ; 3");

    std::vector<int> longlist{300};
    for (int i = 1; i <= 300; i++) longlist.push_back(100 + i);
    char big[MODEL_LIST_STRLEN + 16];
    memset(big, 'x', sizeof big);
    big[0] = '\0';
    model_list_to_string(longlist.data(), big);
    EXPECT_LT(strlen(big), (size_t) MODEL_LIST_STRLEN);
    EXPECT_EQ(big[MODEL_LIST_STRLEN], 'x');
}

TEST(TexFormats, CustomColumnFormatsAreChecked)
{
    struct Case {
        const char *text;
        bool ok;
    };
    const Case cases[] = {
        {"%.4f|%.3g|%.2f|%.4g", true}, {"%.6g|||", true},        {"%.0f|%.15g||%.1f", true},
        {"|%.3g|%.2f|%.4g", false},     {"%.4f|%.3g|%.2f", false}, {"%.4f|%.3g|%.2f|%.4g|", false},
        {"%s|||", false},               {"%.4f|%n||", false},      {"%.16f|||", false},
        {"%4f|||", false},              {"%.4e|||", false},        {"%.4f |||", false},
    };
    for (const Case &c : cases) {
        set_tex_param_format(nullptr);
        EXPECT_EQ(set_tex_param_format(c.text) == 0, c.ok) << c.text;
        EXPECT_EQ(tex_using_custom_tabular() != 0, c.ok) << c.text;
    }
    ASSERT_EQ(set_tex_param_format("%.2f||%.3f|"), 0);
    EXPECT_STREQ(tex_column_format(0), "%.2f");
    EXPECT_STREQ(tex_column_format(1), "");
    EXPECT_STREQ(tex_column_format(2), "%.3f");
    EXPECT_STREQ(tex_column_format(3), "");
    EXPECT_STREQ(tex_column_format(4), "");
    set_tex_param_format(nullptr);
    EXPECT_FALSE(tex_using_custom_tabular());
    EXPECT_STREQ(tex_column_format(0), "");
}

TEST_F(ModelContractTest, TexTableFollowsTheColumnFormats)
{
    ASSERT_EQ(script(std::string(k_data) + "ols y 0 x z --quiet\n"), 0);
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    const std::string standard = tex_of(m);
    ASSERT_EQ(set_tex_param_format("%.2f||%.3f|"), 0);
    const std::string custom = tex_of(m);
    EXPECT_NE(custom.find("\\begin{tabular}{lrr}"), std::string::npos) << custom;
    EXPECT_EQ(custom.find("Std.\\ Error"), std::string::npos);
    EXPECT_EQ(custom.find("p-value"), std::string::npos);
    char want[64];
    snprintf(want, sizeof want, "\\texttt{x} & %.2f & %.3f \\\\", std::fabs(m->coeff[1]),
             std::fabs(m->coeff[1] / m->sderr[1]));
    EXPECT_NE(custom.find(want), std::string::npos) << custom;
    set_tex_param_format(nullptr);
    EXPECT_EQ(tex_of(m), standard);
    EXPECT_NE(standard.find("\\begin{tabular}{lrrrr}"), std::string::npos);
}

TEST(TexFormats, NumbersSplitForDecimalColumns)
{
    struct Case {
        int kind;  // 0 current digits, 1 decimals, 2 significant digits
        double x;
        int n;
        const char *want;
    };
    const Case cases[] = {
        {1, -1.5, 3, "$-$1 & 500"},     {1, 12, 0, "12 & "},          {1, 0.25, 2, "0 & 25"},
        {2, 123.456, 5, "123 & 46"},    {2, 1.5e-05, 3, "1 & 5e$-$05"}, {2, -2e+20, 2, "$-$2 & e+20"},
        {0, 0.1234567891, 0, "0 & 123457"}, {1, NAN, 2, " & "},       {2, INFINITY, 3, " & "},
    };
    const int digits = get_sikvo_digits();
    set_sikvo_digits(6);
    for (const Case &c : cases) {
        char buf[64];
        const char *got = c.kind == 0   ? tex_rl_double(c.x, buf)
                          : c.kind == 1 ? tex_rl_float(c.x, buf, c.n)
                                        : tex_sprint_double_digits(c.x, buf, c.n);
        EXPECT_STREQ(got, c.want) << c.x;
    }
    set_sikvo_digits(digits);
}

} // namespace
