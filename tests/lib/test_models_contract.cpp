// What callers rely on of a model beyond its estimate: deep copies, the
// covariance block of chosen coefficients, the data it prints against, the
// series saved objects use, list tooltips, and TeX number formats.
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/forecast.h"
#include "script_fixture.h"

namespace {

// Runs short scripts on a generated 30-row dataset, fetches the model they leave as the last
// model, and then calls the library's C functions on it directly. Expected values come from a
// second route: the script's own $vcv, a formula worked out in the test, or numbers read back from
// printed text and plot files. The last model, the saved objects, the TeX column formats and the
// last result matrix are state of the library and not of a test, so they have to be reset between
// tests. The smart pointers hold objects the library hands over, while models from last_model()
// are borrowed.
struct ModelFree {
    void operator()(MODEL *m) const { sikvo_model_free(m); }
};
using ModelPtr = std::unique_ptr<MODEL, ModelFree>;

struct MatFree {
    void operator()(sikvo_matrix *m) const { sikvo_matrix_free(m); }
};
using Mat = std::unique_ptr<sikvo_matrix, MatFree>;

// The term sin(3*index) takes the place of noise, which keeps residuals nonzero but the same on
// each run. Since index runs from 1 to 30, x rises with the row, and the forecast band test relies
// on that order.
const char *k_data =
    "nulldata 30\n"
    "genr index\n"
    "series x = index^1.5\n"
    "series z = cos(index)\n"
    "series y = 3 + 0.5*x - z + sin(3*index)\n";

struct ModelContractTest : dataset_script_fixture {
    // Returns null if the last object is something other than a single-equation model, so callers
    // assert on it first. The pointer must not go into a ModelPtr, and it should not be used after
    // set_as_last_model() has replaced it.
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
        // The text is copied out before the printer that holds the buffer is destroyed.
        std::string s = sikvo_print_get_buffer(p);
        sikvo_print_destroy(p);
        return s;
    }

    void TearDown() override
    {
        // A failed ASSERT leaves a test early and skips its own reset, so the formats are put back
        // here as well. Otherwise custom columns would carry over into the next test.
        set_tex_param_format(nullptr);
        set_as_last_model(nullptr, 0);
        sikvo_clear_object_stack();
        dataset_script_fixture::TearDown();
    }
};

TEST_F(ModelContractTest, CopyIsDeepAndOutlivesTheOriginal)
{
    // The restriction drops rows 1 to 4 and keeps 26 of 30, which gives the model a sample mask to
    // be copied.
    ASSERT_EQ(script(std::string(k_data) + "smpl --restrict index > 4\nols y 0 x z --quiet\n"
                                           "modtest --normality --quiet\n"),
              0)
        << sikvo_print_get_buffer(prn);
    MODEL *orig = last_model();
    ASSERT_NE(orig, nullptr);
    sikvo_matrix *item = sikvo_matrix_alloc(1, 2);
    item->val[0] = 7;
    item->val[1] = 8;
    // From here the model owns item, which is why the test does not free it.
    ASSERT_EQ(sikvo_model_set_matrix_data(orig, "extra", item), 0);

    ModelPtr copy(sikvo_model_copy(orig));
    ASSERT_NE(copy, nullptr) << sikvo_errmsg_get();
    // The original is held as the last model, but a copy starts without references and belongs to
    // its ModelPtr alone.
    EXPECT_EQ(copy->refcount, 0);
    EXPECT_EQ(copy->ncoeff, orig->ncoeff);
    EXPECT_EQ(copy->ntests, orig->ntests);
    EXPECT_EQ(copy->submask_n, orig->submask_n);
    ASSERT_NE(copy->submask, nullptr);
    EXPECT_EQ(memcmp(copy->submask, orig->submask, (size_t) orig->submask_n), 0);
    EXPECT_NE(copy->coeff, orig->coeff);
    EXPECT_NE(copy->list, orig->list);
    // Exact equality is right here, because the numbers are copied and not computed again.
    for (int i = 0; i < orig->ncoeff; i++) EXPECT_EQ(copy->coeff[i], orig->coeff[i]);

    // Changing or dropping the original leaves the copy as it was.
    const double b0 = orig->coeff[0], u5 = orig->uhat[5];
    orig->coeff[0] = -1;
    // This pointer leads into the copy's own data, so it must stay readable after the original's
    // item is replaced below.
    auto *copied = static_cast<sikvo_matrix *>(sikvo_model_get_data(copy.get(), "extra"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, item);
    // Setting the same key again puts a new matrix in place of item, so item is not read after
    // this line.
    sikvo_model_set_matrix_data(orig, "extra", sikvo_matrix_alloc(1, 1));
    // The original may be gone after this call. The checks below therefore use b0 and u5, saved
    // beforehand, and do not read orig.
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
    // The string comes from strdup because the model takes over the buffer.
    ASSERT_EQ(sikvo_model_set_string_data(orig, "nlinfo", strdup("nls y = b*x\n")), 0);
    ModelPtr with_text(sikvo_model_copy(orig));
    ASSERT_NE(with_text, nullptr);
    const char *text = static_cast<const char *>(sikvo_model_get_data(with_text.get(), "nlinfo"));
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text, sikvo_model_get_data(orig, "nlinfo"));
    EXPECT_STREQ(text, "nls y = b*x\n");

    // This item comes with a destructor but no copier and no size, so there is no way to duplicate
    // it. The whole copy is refused, and the message names the key, instead of a copy that
    // silently lacks the item.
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
    // While the sample is restricted, d holds the 20 rows with index above 10, and this gives the
    // 30-row data behind it. Nothing here frees the result.
    const dataset_record *full = fetch_full_dataset(m);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->n, 30);
    EXPECT_EQ(d->n, 20);

    MODEL other;
    // The struct lives on the stack, so it is initialised before the mask is copied in and emptied
    // with clear_model(), not freed as a heap model would be.
    sikvo_model_init(&other, d.get());
    ASSERT_EQ(copy_subsample_mask(m, &other), 0);
    // The mask has one byte for each row of the full data, 30, not one for each of the 20 rows
    // used.
    ASSERT_EQ(other.submask_n, 30);
    EXPECT_EQ(memcmp(other.submask, m->submask, 30), 0);
    clear_model(&other);

    ASSERT_EQ(script("smpl --full\n"), 0);
    // With the full sample restored there is no separate full dataset, so null is the expected
    // answer.
    EXPECT_EQ(fetch_full_dataset(m), nullptr);
}

TEST_F(ModelContractTest, CovarianceBlockOfChosenCoefficients)
{
    ASSERT_EQ(script(std::string(k_data) + "ols y 0 x z --quiet\nmatrix V = $vcv\n"), 0);
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    const sikvo_matrix *V = get_matrix_by_name("V");
    ASSERT_NE(V, nullptr);
    // One flag per coefficient, in the order const, x, z; this picks const and z.
    const char mask[3] = {1, 0, 1};
    // Starting from -1 shows that the function itself sets the code to 0.
    int err = -1;
    Mat B(sikvo_vcv_matrix_from_model(m, mask, &err));
    ASSERT_EQ(err, 0);
    ASSERT_EQ(B->rows, 2);
    // Maps a row of the block to its row in the full matrix: element (1,0) of B must equal element
    // (2,0) of V.
    const int pick[2] = {0, 2};
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2; j++) {
            EXPECT_DOUBLE_EQ(sikvo_matrix_get(B.get(), i, j), sikvo_matrix_get(V, pick[i], pick[j]));
        }
    }
    const char none[3] = {0, 0, 0};
    // An empty choice is an error, not a matrix without rows. The code was 0 before this call, so
    // a nonzero value comes from here.
    Mat empty(sikvo_vcv_matrix_from_model(m, none, &err));
    EXPECT_EQ(empty, nullptr);
    EXPECT_NE(err, 0);
}

TEST_F(ModelContractTest, SeriesUsedBySavedObjectsAndLists)
{
    // The series w and v are created after y. Only the list uses w, and neither the list nor a
    // model uses v, so an answer that just gave the last series in the dataset would fail.
    ASSERT_EQ(script(std::string(k_data) + "series w = normal()\nseries v = normal()\n"
                                           "list L = x w\nm1 <- ols y 0 z --quiet\n"
                                           "ols y 0 x --quiet\n"),
              0)
        << sikvo_print_get_buffer(prn);
    const int x = current_series_index(d.get(), "x"), y = current_series_index(d.get(), "y"),
              w = current_series_index(d.get(), "w");
    EXPECT_EQ(max_varno_in_saved_lists(), w);
    // The list's w has a higher number than y but does not count here, since this function looks
    // at saved objects and not at lists.
    EXPECT_EQ(highest_numbered_var_in_saved_object(d.get()), std::max(x, y));
    // Without the last model, the named model m1 remains, and it uses y and z.
    set_as_last_model(nullptr, 0);
    EXPECT_EQ(highest_numbered_var_in_saved_object(d.get()),
              std::max(current_series_index(d.get(), "z"), y));
}

TEST_F(ModelContractTest, FittedLineOfASimpleRegression)
{
    ASSERT_EQ(script(std::string(k_data) + "ols y 0 x --quiet\n"), 0);
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    const int x = current_series_index(d.get(), "x"), z = current_series_index(d.get(), "z");
    char *f = sikvo_model_get_fitted_formula(m, x, d.get());
    ASSERT_NE(f, nullptr);
    double a = 0, b = 0;
    // The sign of the slope separates the two numbers, as in 3.1+0.5*x, and %lf reads it as part
    // of the second one.
    ASSERT_EQ(sscanf(f, "%lf%lf*x", &a, &b), 2) << f;
    EXPECT_NEAR(a, m->coeff[0], 1e-9 * std::fabs(m->coeff[0]));
    EXPECT_NEAR(b, m->coeff[1], 1e-9 * std::fabs(m->coeff[1]));
    free(f);
    // z is not in the model, so there is no line to give. The same holds below for x once the
    // model has two regressors.
    EXPECT_EQ(sikvo_model_get_fitted_formula(m, z, d.get()), nullptr);
    ASSERT_EQ(script("ols y 0 x z --quiet\n"), 0);
    EXPECT_EQ(sikvo_model_get_fitted_formula(last_model(), x, d.get()), nullptr);
}

TEST_F(ModelContractTest, ForecastAsCommaSeparatedText)
{
    // The model is estimated on the first 24 rows. The sample is then widened, because the
    // forecast needs rows 24 to 29, counted from 0, which are observations 25 to 30.
    ASSERT_EQ(script(std::string(k_data) + "smpl 1 24\nols y 0 x --quiet\nsmpl --full\n"), 0);
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    int err = 0;
    FITRESID *fr = get_forecast(m, 24, 29, 0, d.get(), OPT_S, &err);
    ASSERT_NE(fr, nullptr) << sikvo_errmsg_get();
    // The caller chooses the level before printing. An alpha of 0.05 puts 0.025 in each tail,
    // hence the critical value below; with 24 rows and 2 coefficients df is 22 and the value is
    // about 2.07.
    fr->alpha = 0.05;
    PRN *p = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    ASSERT_EQ(csv_print_forecast(fr, d.get(), p), 0);
    std::istringstream in(sikvo_print_get_buffer(p));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "\"obs\",\"y\",\"prediction\",\"std. error\",\"low\",\"high\"");
    int rows = 0;
    const double crit = student_critval(fr->df, 0.025);
    // t is the dataset row of the current line and also the index into fr->fitted, which is not
    // counted from the start of the forecast.
    for (int t = 24; std::getline(in, line); t++, rows++) {
        double act, fit, se, lo, hi;
        char label[16];
        // The width 15 leaves room for the closing null in label, and the count of 6 proves that
        // each column was read.
        ASSERT_EQ(sscanf(line.c_str(), "\"%15[^\"]\",%lf,%lf,%lf,%lf,%lf", label, &act, &fit, &se, &lo, &hi), 6)
            << line;
        EXPECT_DOUBLE_EQ(act, d->Z[current_series_index(d.get(), "y")][t]);
        EXPECT_NEAR(fit, fr->fitted[t], 1e-12 * std::fabs(fit));
        EXPECT_NEAR(hi - fit, crit * se, 1e-9 * se);
        EXPECT_NEAR(fit - lo, crit * se, 1e-9 * se);
    }
    EXPECT_EQ(rows, 6);
    sikvo_print_destroy(p);
    free_fit_resid(fr);
    EXPECT_NE(csv_print_forecast(nullptr, d.get(), prn), 0);
}

TEST_F(ModelContractTest, LeverageValuesSavedAsSeries)
{
    // The sample starts at observation 3, so the first two rows of the saved series must be
    // missing.
    ASSERT_EQ(script(std::string(k_data) + "smpl 3 30\nols y 0 x z --quiet\nleverage --save\n"
                                           "series u = $uhat\nsmpl --full\n"),
              0)
        << sikvo_print_get_buffer(prn);
    const std::vector<double> h = series("lever"), infl = series("influ"), dff = series("dffits"),
                              u = series("u");
    ASSERT_EQ(h.size(), 30u);
    ASSERT_FALSE(infl.empty());
    ASSERT_FALSE(dff.empty());
    double sum = 0;
    for (int t = 0; t < 30; t++) {
        if (t < 2) {
            EXPECT_TRUE(std::isnan(h[t]) && std::isnan(infl[t]) && std::isnan(dff[t])) << t;
            continue;
        }
        sum += h[t];
        EXPECT_GT(h[t], 0);
        EXPECT_LT(h[t], 1);
        // Influence is the residual scaled by h/(1-h): a residual of 0.5 with leverage 0.2 gives
        // 0.125.
        EXPECT_NEAR(infl[t], u[t] * h[t] / (1 - h[t]), 1e-10);
        // The scaling factor is positive, so dffits has the sign of the residual.
        EXPECT_EQ(dff[t] > 0, u[t] > 0) << t;
    }
    EXPECT_NEAR(sum, 3.0, 1e-10);  // the trace of the hat matrix

    // one column only, into the same names
    const sikvo_matrix *M = sikvo_last_result_matrix();
    ASSERT_NE(M, nullptr);
    // The influ series already exists, so writing it again must overwrite it and leave the series
    // count alone.
    const int v = d->v;
    EXPECT_EQ(add_leverage_values_to_dataset(d.get(), M, OPT_NONE, LEV_INFLUENCE), 0);
    EXPECT_EQ(d->v, v);
    // Forty rows cannot fit 30 observations. The refusal has to come before a series is added,
    // which the count checks.
    sikvo_matrix *bad = sikvo_matrix_alloc(40, 3);
    EXPECT_NE(add_leverage_values_to_dataset(d.get(), bad, OPT_NONE, LEV_ALL), 0);
    EXPECT_EQ(d->v, v);
    sikvo_matrix_free(bad);
}

TEST_F(ModelContractTest, ConfidenceEllipseLiesOnTheCriticalContour)
{
    ASSERT_EQ(script(std::string(k_data) + "ols y 0 x z --quiet\n"), 0);
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    const char mask[3] = {0, 1, 1};
    int err = 0;
    Mat V(sikvo_vcv_matrix_from_model(m, mask, &err));
    ASSERT_NE(V, nullptr);
    // The order must match the mask: x first, then z, as in the rows of V.
    const double b[2] = {m->coeff[1], m->coeff[2]};
    // The joint region of two coefficients is bounded where the quadratic form in the inverse
    // covariance equals 2 times the F value, while t serves the separate interval of each
    // coefficient.
    const double c = 2 * snedecor_critval(2, m->dfd, 0.05), t = student_critval(m->dfd, 0.025);
    ASSERT_EQ(confidence_ellipse_plot(V.get(), b, t, c, 0.05, "x", "z"), 0) << sikvo_errmsg_get();
    const std::string file = sikvo_plotfile();
    EXPECT_EQ(gnuplot_file_check(file.c_str()), 0) << sikvo_errmsg_get();
    std::ifstream in(file);
    std::string line;
    // Skips the settings up to the plot command; the inline points follow it and end with a line
    // holding just e.
    while (std::getline(in, line) && line.rfind("plot ", 0) != 0) {}
    const double v00 = sikvo_matrix_get(V.get(), 0, 0), v01 = sikvo_matrix_get(V.get(), 0, 1),
                 v11 = sikvo_matrix_get(V.get(), 1, 1), det = v00 * v11 - v01 * v01;
    int points = 0;
    for (double p0, p1; std::getline(in, line) && line != "e"; points++) {
        ASSERT_EQ(sscanf(line.c_str(), "%lf %lf", &p0, &p1), 2) << line;
        const double d0 = p0 - b[0], d1 = p1 - b[1];
        // The inverse of the 2 by 2 covariance written out: swap the diagonal, negate the
        // off-diagonal, divide by the determinant. With V the identity this is d0 squared plus d1
        // squared.
        const double q = (v11 * d0 * d0 - 2 * v01 * d0 * d1 + v00 * d1 * d1) / det;
        EXPECT_NEAR(q, c, 1e-7 * c);
    }
    // Without this check a file with no points would pass, because the loop would compare nothing.
    EXPECT_GT(points, 100);

    sikvo_matrix *bad = sikvo_matrix_alloc(2, 2);
    bad->val[0] = 1;
    // The matrix is symmetric with determinant 1 - 4 = -3, so its contour is not an ellipse.
    bad->val[1] = bad->val[2] = 2;
    bad->val[3] = 1;  // not positive definite
    EXPECT_NE(confidence_ellipse_plot(bad, b, t, c, 0.05, "x", "z"), 0);
    EXPECT_NE(confidence_ellipse_plot(V.get(), b, t, -1, 0.05, "x", "z"), 0);
    sikvo_matrix_free(bad);
}

TEST_F(ModelContractTest, ForecastBandsAroundASimpleRegression)
{
    ASSERT_EQ(script(std::string(k_data) + "ols y 0 x --quiet\n"), 0);
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    int err = 0;
    FITRESID *fr = get_forecast(m, 0, 29, 0, d.get(), OPT_S, &err);
    ASSERT_NE(fr, nullptr) << sikvo_errmsg_get();
    fr->alpha = 0.1;
    ASSERT_EQ(plot_simple_fcast_bands(m, fr, d.get(), OPT_NONE), 0) << sikvo_errmsg_get();
    const std::string file = sikvo_plotfile();
    EXPECT_EQ(gnuplot_file_check(file.c_str()), 0) << sikvo_errmsg_get();
    std::ifstream in(file);
    std::string line;
    int blocks = 0, bands = 0;
    // alpha is 0.1 here, so each tail holds 0.05.
    const double crit = student_critval(fr->df, 0.05);
    double prev_x = -1e300;
    while (std::getline(in, line)) {
        if (line == "e") {
            blocks++;
            continue;
        }
        double x, lo, hi;
        // Each inline block ends with e, so a count of 2 means the third block, whose rows hold x
        // and the two band limits.
        if (blocks == 2 && sscanf(line.c_str(), "%lf %lf %lf", &x, &lo, &hi) == 3) {
            // The band must be centred on the fitted line, computed here from the coefficients.
            const double b = m->coeff[0] + m->coeff[1] * x;
            EXPECT_NEAR((lo + hi) / 2, b, 1e-8 * std::fabs(b));
            // x rises with the observation, so row k is observation k
            EXPECT_NEAR(hi - lo, 2 * crit * fr->sderr[bands], 1e-8 * (hi - lo));
            EXPECT_GE(x, prev_x);  // sorted by the regressor
            prev_x = x;
            bands++;
        }
    }
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(bands, 30);
    free_fit_resid(fr);

    ASSERT_EQ(script("ols y 0 x z --quiet\n"), 0);
    fr = get_forecast(last_model(), 0, 29, 0, d.get(), OPT_S, &err);
    ASSERT_NE(fr, nullptr);
    // With two regressors there is no single x axis for the bands, so the call must fail.
    EXPECT_NE(plot_simple_fcast_bands(last_model(), fr, d.get(), OPT_NONE), 0);
    free_fit_resid(fr);
}

TEST(LastResult, TheMatrixALastTestLeft)
{
    int type = -1, err = 0;
    // Another test may have left a matrix, so it is cleared first to test the empty case.
    sikvo_set_last_result_matrix(nullptr);
    EXPECT_EQ(get_last_result_data(&type, &err), nullptr);
    EXPECT_NE(err, 0);
    sikvo_matrix *m = sikvo_matrix_alloc(1, 2);
    m->val[0] = 2.5;
    m->val[1] = 0.01;
    // The library takes over m, so the test does not free it.
    sikvo_set_last_result_matrix(m);
    auto *got = static_cast<sikvo_matrix *>(get_last_result_data(&type, &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(type, TYPE_MATRIX);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->val[1], 0.01);
    sikvo_set_last_result_matrix(nullptr);
}

TEST(ModelListString, NumbersSeparatorAndLimit)
{
    // The text is appended to what the buffer already holds, with a space before each item.
    char buf[MODEL_LIST_STRLEN] = "ols";
    // The first element counts the five that follow, separator included.
    const int list[] = {5, 1, 0, 2, LISTSEP, 3};
    model_list_to_string(list, buf);
    EXPECT_STREQ(buf, "ols 1 0 2 ; 3");

    std::vector<int> longlist{300};
    // The numbers 101 to 400 take four characters each with their space, 1200 in total.
    for (int i = 1; i <= 300; i++) longlist.push_back(100 + i);
    char big[MODEL_LIST_STRLEN + 16];
    // The 16 spare bytes keep their x unless the function writes past its limit, which the last
    // check would show.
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
    // A valid text has exactly three bars, so four columns. The first must have a format and the
    // others may be empty. A format is %.Nf or %.Ng with a precision of at most 15 and nothing
    // around it.
    const Case cases[] = {
        {"%.4f|%.3g|%.2f|%.4g", true}, {"%.6g|||", true},        {"%.0f|%.15g||%.1f", true},
        {"|%.3g|%.2f|%.4g", false},     {"%.4f|%.3g|%.2f", false}, {"%.4f|%.3g|%.2f|%.4g|", false},
        {"%s|||", false},               {"%.4f|%n||", false},      {"%.16f|||", false},
        {"%4f|||", false},              {"%.4e|||", false},        {"%.4f |||", false},
    };
    for (const Case &c : cases) {
        // Each case starts with custom columns off, so a refused text must leave them off.
        set_tex_param_format(nullptr);
        EXPECT_EQ(set_tex_param_format(c.text) == 0, c.ok) << c.text;
        EXPECT_EQ(tex_using_custom_tabular() != 0, c.ok) << c.text;
    }
    ASSERT_EQ(set_tex_param_format("%.2f||%.3f|"), 0);
    EXPECT_STREQ(tex_column_format(0), "%.2f");
    EXPECT_STREQ(tex_column_format(1), "");
    EXPECT_STREQ(tex_column_format(2), "%.3f");
    EXPECT_STREQ(tex_column_format(3), "");
    // The columns are numbered 0 to 3, and an index past them gives an empty string.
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
    // Columns with an empty format disappear from the table. Here the standard error and the
    // p-value go, which leaves the name, the coefficient and the t-ratio.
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
    // Clearing the formats must bring back exactly the same text as before.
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
    // The ampersand takes the place of the decimal point, so 123.456 to 5 digits is 123 and 46. An
    // exponent goes into the right cell even without decimals, as for -2e+20. Values that are not
    // finite leave both cells blank, so the row keeps its number of cells.
    const Case cases[] = {
        {1, -1.5, 3, "$-$1 & 500"},     {1, 12, 0, "12 & "},          {1, 0.25, 2, "0 & 25"},
        {2, 123.456, 5, "123 & 46"},    {2, 1.5e-05, 3, "1 & 5e$-$05"}, {2, -2e+20, 2, "$-$2 & e+20"},
        {0, 0.1234567891, 0, "0 & 123457"}, {1, NAN, 2, " & "},       {2, INFINITY, 3, " & "},
    };
    const int digits = get_sikvo_digits();
    // Kind 0 rounds to the library's current digits, so they are fixed at 6 for the expected
    // 123457 and restored after the loop.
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

TEST(TexFormats, ObservationLabelsAreEscapedWhateverTheirLength)
{
    dataset_record *d = create_new_dataset(1, 2, 1);
    // Each backslash grows to the 16 characters of \textbackslash{}, so this short label becomes
    // 240 characters long.
    dataset_set_marker(d, 0, "\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\", nullptr);  // 15 backslashes
    dataset_set_marker(d, 1, "50% & #1", nullptr);
    PRN *p = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    tex_print_obs_marker(0, d, p);
    // The bar is written unescaped between the labels, so the comparison shows where the first one
    // ends.
    pputc(p, '|');
    tex_print_obs_marker(1, d, p);
    std::string want;
    for (int i = 0; i < 15; i++) want += "\\textbackslash{}";
    EXPECT_EQ(std::string(sikvo_print_get_buffer(p)), want + "|50\\% \\& \\#1");
    sikvo_print_destroy(p);
    destroy_dataset(d);
}
