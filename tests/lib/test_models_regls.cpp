// Regularised least squares against glmnet (scripts/make-regls-fixtures.R):
// LASSO, ridge and the elastic net at single penalties, and a LASSO path
// with its cross-validation on contiguous folds.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <memory>
#include <gtest/gtest.h>

#include "script_fixture.h"
#include "sikvo/libsikvo.h"
#include "sikvo/regls.h"

namespace {

using table = std::vector<std::map<std::string, double>>;

// Compares regls() with stored glmnet results, read here from CSV files into one map per row,
// keyed by column name. The fixture opens the data and defines the regressor list X; fit() then
// runs regls() in a script and hands back its result bundle, whose matrices the tests check
// against the rows. Header cells are taken to be quoted and lose their first and last character,
// while data cells are parsed as numbers. A row may not have more cells than the header, since
// names are looked up by position.
table read_rows(const std::string &file)
{
    std::ifstream in(test_fixture_path(("models/" + file).c_str()));
    table rows;
    std::vector<std::string> names;
    std::string line, cell;
    std::getline(in, line);
    std::stringstream head(line);
    while (std::getline(head, cell, ',')) names.push_back(cell.substr(1, cell.size() - 2));
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::map<std::string, double> r;
        for (size_t i = 0; std::getline(row, cell, ','); i++) r[names[i]] = strtod(cell.c_str(), nullptr);
        rows.push_back(r);
    }
    return rows;
}

// These are both the column names in the result files and the order of the list X, so slopes[j]
// belongs to coefficient row j + 1, after the constant.
const char *slopes[] = {"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8"};

// Opens the data anew for each test, so y, X and the 60 observations that later messages quote are
// in place.
struct Regls : dataset_script_fixture {
    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        std::string data = test_fixture_path("models/regls-data.csv");
        ASSERT_EQ(script("open " + data + " --quiet\nlist X = x1 x2 x3 x4 x5 x6 x7 x8\n"), 0)
            << sikvo_print_get_buffer(prn) << sikvo_errmsg_get();
        ASSERT_EQ(d->n, 60);
    }

    // parms is the text of a bundle literal, such as _(lfrac=0.5). The result is the script
    // variable r itself, so callers don't free it, and they must fetch it again after another fit.
    // They also have to test for null, as a failing script is only recorded here.
    sikvo_bundle *fit(const std::string &parms)
    {
        std::string text = "bundle p = " + parms + "\nbundle r = regls(y, X, p)\n";
        EXPECT_EQ(script(text), 0) << sikvo_errmsg_get();
        return get_bundle_by_name("r");
    }

    // Elements are stored by column: in a matrix of 9 rows, row 2 of column 3 is at 2 + 3 * 9 =
    // 29.
    static double at(const sikvo_matrix *m, int i, int j) { return m->val[i + j * m->rows]; }
};

TEST_F(Regls, CoefficientsEqualGlmnetAtSinglePenalties)
{
    table cases = read_rows("regls-results.csv");
    ASSERT_EQ(cases.size(), 6u);
    for (auto &c : cases) {
        char parms[128];
        // 17 significant digits carry a double through text unchanged, so the script fits at
        // exactly the penalty in the file.
        snprintf(parms, sizeof parms, "_(alpha=%.17g, lfrac=%.17g)", c["alpha"], c["lfrac"]);
        SCOPED_TRACE(parms);
        sikvo_bundle *b = fit(parms);
        ASSERT_NE(b, nullptr);
        int err = 0;
        // The penalty is given as a fraction of the largest one, so lambda_max times lfrac must
        // give back glmnet's lambda. The tolerance is relative to that value.
        EXPECT_NEAR(sikvo_bundle_get_scalar(b, "lambda_max", &err) * c["lfrac"], c["lambda"],
                    1e-9 * c["lambda"]);
        const sikvo_matrix *coef = sikvo_bundle_get_matrix(b, "b", &err);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(coef->rows, 9);
        EXPECT_NEAR(coef->val[0], c["const"], 1e-6);
        for (int j = 0; j < 8; j++) EXPECT_NEAR(coef->val[j + 1], c[slopes[j]], 1e-6) << slopes[j];
    }
}

// With neither alpha nor lfrac given, regls falls back to LASSO over a path of 25 penalties. B has
// a column for each penalty, while XVC has a row for each.
TEST_F(Regls, LassoPathAndCrossValidationEqualGlmnet)
{
    table path = read_rows("regls-path.csv");
    ASSERT_EQ(path.size(), 25u);
    sikvo_bundle *b = fit("_(xvalidate=1, nfolds=10)");
    ASSERT_NE(b, nullptr);
    int err = 0;
    const sikvo_matrix *B = sikvo_bundle_get_matrix(b, "B", &err);
    const sikvo_matrix *lf = sikvo_bundle_get_matrix(b, "lfrac", &err);
    const sikvo_matrix *xvc = sikvo_bundle_get_matrix(b, "XVC", &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(B->cols, 25);
    int best = 0;
    for (int l = 0; l < 25; l++) {
        auto &r = path[(size_t) l];
        EXPECT_NEAR(lf->val[l], r["lfrac"], 1e-12);
        EXPECT_NEAR(at(B, 0, l), r["const"], 1e-6) << "column " << l;
        for (int j = 0; j < 8; j++) EXPECT_NEAR(at(B, j + 1, l), r[slopes[j]], 1e-6) << l << slopes[j];
        // Column 0 of XVC is the mean cross-validated error and column 1 its standard error, both
        // compared relative to their size.
        EXPECT_NEAR(at(xvc, l, 0), r["cvm"], 1e-6 * r["cvm"]) << l;
        EXPECT_NEAR(at(xvc, l, 1), r["cvsd"], 1e-6 * r["cvsd"]) << l;
        // The strict comparison keeps the earlier column on a tie.
        if (r["cvm"] < path[(size_t) best]["cvm"]) best = l;
    }
    // The bundle counts columns from 1 and best counts from 0. idx, the column chosen by default,
    // is the one with the smallest error.
    EXPECT_EQ(sikvo_bundle_get_int(b, "idxmin", &err), best + 1);
    EXPECT_EQ(sikvo_bundle_get_int(b, "idx", &err), best + 1);
    EXPECT_DOUBLE_EQ(sikvo_bundle_get_scalar(b, "lfmin", &err), lf->val[best]);
    // the one-standard-error choice: the largest penalty within reach of the best
    int i1se = sikvo_bundle_get_int(b, "idx1se", &err) - 1;
    // Reach is the smallest error plus its own standard error.
    double reach = path[(size_t) best]["cvm"] + path[(size_t) best]["cvsd"];
    EXPECT_LE(path[(size_t) i1se]["cvm"], reach);
    // The path runs from the largest penalty down, so the choice is right if its error is within
    // reach and each column before it is not.
    for (int l = 0; l < i1se; l++) EXPECT_GT(path[(size_t) l]["cvm"], reach) << l;
}

TEST_F(Regls, ChosenRegressorsAndPrintedSummary)
{
    sikvo_bundle *b = fit("_(lfrac=0.5)");
    ASSERT_NE(b, nullptr);
    int err = 0;
    // The list comes as a copy that the caller must release with free, which the holder does even
    // when an assertion leaves the test early.
    std::unique_ptr<int, decltype(&free)> held(sikvo_bundle_get_list(b, "nzX", &err), &free);
    const int *nz = held.get();
    ASSERT_EQ(err, 0);
    // glmnet keeps only x2 at half the largest penalty
    ASSERT_EQ(nz[0], 2);
    EXPECT_EQ(nz[1], 0);
    EXPECT_EQ(nz[2], current_series_index(d.get(), "x2"));
    ASSERT_EQ(script("regls_print(r)\n"), 0) << sikvo_errmsg_get();
    std::string out = sikvo_print_get_buffer(prn);
    EXPECT_NE(out.find("LASSO, using 60 observations"), std::string::npos) << out;
    EXPECT_NE(out.find("x2"), std::string::npos) << out;
    // The constant isn't counted, so eight slopes less x2 leave seven.
    EXPECT_NE(out.find("(7 coefficients are zero)"), std::string::npos) << out;
}

TEST_F(Regls, TheKupodAddonPrintsAndReturnsTheResults)
{
    // k is fitted at one penalty and m along a cross-validated path of eight, the two situations
    // that the plot check has to tell apart.
    ASSERT_EQ(script("include kupod\nbundle k = kupod(y, X, _(ridge=1, lfrac=0.5))\n"
                     "matrix pk = kupod_plot_precheck(k)\n"
                     "bundle m = kupod(y, X, _(nlambda=8, xvalidate=1, nfolds=5))\n"
                     "matrix pm = kupod_plot_precheck(m)\n"), 0)
        << sikvo_errmsg_get() << sikvo_print_get_buffer(prn);
    std::string out = sikvo_print_get_buffer(prn);
    EXPECT_NE(out.find("Ridge, using 60 observations"), std::string::npos) << out;
    EXPECT_NE(out.find("Cross-validation: minimum MSE at lambda fraction"), std::string::npos) << out;
    sikvo_bundle *k = get_bundle_by_name("k");
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(sikvo_bundle_get_creator(k), "kupod");
    // one penalty: no plot makes sense; a cross-validated path: both plots
    sikvo_matrix *ok = get_matrix_by_name("pk"), *ok2 = get_matrix_by_name("pm");
    ASSERT_TRUE(ok != nullptr && ok2 != nullptr);
    // The check returns two flags, one per plot, so a sum of 0 means neither and a sum of 2 means
    // both.
    EXPECT_EQ(ok->val[0] + ok->val[1], 0);
    EXPECT_EQ(ok2->val[0] + ok2->val[1], 2);
}

TEST_F(Regls, BadParametersAreRefusedWithAMessage)
{
    // The lines cover values out of range, more folds than observations, a list left without
    // regressors, an argument of the wrong type and a bundle that regls did not fill. y and X come
    // from SetUp, so each line fails for the reason in its message.
    struct { const char *line; const char *msg; } cases[] = {
        {"bundle r = regls(y, X, _(alpha=1.5))", "alpha must be between 0 and 1"},
        {"bundle r = regls(y, X, _(lfrac=-0.1))", "lambda fractions must be between 0 and 1"},
        {"bundle r = regls(y, X, _(nlambda=0))", "nlambda must be a positive integer"},
        {"bundle r = regls(y, X, _(xvalidate=1, nfolds=100))", "100 folds do not suit 60"},
        {"bundle r = regls(y, y)", "at least one regressor"},
        {"bundle r = regls(y, X, 3)", "regls needs a bundle"},
        {"scalar s = regls_print(_(a=1))", "holds no regls results"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(script(std::string(c.line) + "\n"), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.msg), std::string::npos) << sikvo_errmsg_get();
    }
}

} // namespace
