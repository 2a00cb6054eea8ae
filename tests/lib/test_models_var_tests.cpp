// Tests on a VAR against hand computations in R
// (scripts/make-var-test-fixtures.R): LM autocorrelation with Rao's F,
// multivariate ARCH, Doornik-Hansen, Wald omit tests; the reduced VAR of
// omit; and the script commands that reach them after a VAR.
#include <regex>
#include <vector>

#include "model_test_util.h"
#include "script_fixture.h"

namespace {

// Held by googletest once registered; the variable exists only so that registration happens during
// static initialization.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

using mt::Var;

// The parentheses make each use a capture group, so the position of num in a pattern decides the
// column its value takes in rows_matching. The exponent sign and "e" let values such as 1.2e-05
// through.
const std::string num = "([-0-9.e+]+)";

// The numbers of every line of out that matches re, as doubles.
std::vector<std::vector<double>> rows_matching(const std::string &out, const std::regex &re)
{
    std::vector<std::vector<double>> rows;
    // The iterator keeps a pointer to re, so the expression must outlive the loop. A temporary
    // passed by a caller does, as it lives until the call has ended.
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it) {
        std::vector<double> r;
        // Group 0 is the whole match and is skipped. std::stod throws on text that is not a
        // number, so patterns should capture numeric fields only.
        for (size_t i = 1; i < it->size(); i++) r.push_back(std::stod((*it)[i]));
        rows.push_back(r);
    }
    return rows;
}

// A deterministic exogenous series, the same as the R script's.
void add_exog(dataset_record *d)
{
    dataset_add_series(d, 1);
    // The new series goes at the end, so its index can be read only after it has been added.
    const int v = d->v - 1;
    g_strlcpy(d->varname[v], "xo", VNAMELEN);
    for (int t = 0; t < d->n; t++) {
        // The remainder runs from 0 to 10 and adds between 0 and 1. At t = 1 the value is cos(0.7)
        // + 0.7 = 1.464842, at t = 2 it is cos(1.4) + 0.3 = 0.469967.
        const double x = std::cos(0.7 * t) + ((t * 7) % 11) / 10.0;
        // Rounding to six decimals keeps tiny differences between two cosine routines out of the
        // data, so both programs work on equal numbers.
        d->Z[v][t] = std::round(x * 1e6) / 1e6;
    }
}

struct VarTestsTest : ::testing::Test {
    mt::Dset d = mt::load_quarterly("models/var.txt");
    std::map<std::string, std::vector<double>> r = mt::load_results("models/var-tests-results.txt");

    void SetUp() override
    {
        // The series is in the dataset for every test but enters only those VARs whose list names
        // it after the semicolon.
        add_exog(d.get());
    }

    // Fits a VAR of order 2 on the full sample. A failure is recorded without ending the test, so
    // callers assert on the pointer before using it.
    Var estimate(const char *spec, sikvo_opt opt)
    {
        int err = 0;
        std::vector<int> list = mt::list_of(d.get(), spec);
        Var v(sikvo_VAR(2, nullptr, list.data(), d.get(), opt | OPT_Q, nullptr, &err));
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        return v;
    }
};

TEST_F(VarTestsTest, AutocorrelationLMAndRaoFMatchR)
{
    Var v = estimate("y1 y2 y3", OPT_NONE);
    ASSERT_TRUE(v);
    auto pr = mt::buffer_prn();
    ASSERT_EQ(sikvo_VAR_autocorrelation_test(v.get(), 4, d.get(), OPT_NONE, pr.get()), 0);
    const std::string out = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(out.find("Test for autocorrelation of order 4"), std::string::npos) << out;
    // Eight groups: lag, LM statistic, its degrees of freedom and p-value, then Rao's F, its two
    // degrees of freedom and p-value.
    std::regex re("lag (\\d+) +" + num + " +(\\d+) +" + num + " +" + num + " +F\\(" + num + ", " + num +
                  "\\) +" + num);
    auto rows = rows_matching(out, re);
    ASSERT_EQ(rows.size(), 4u) << out;
    for (int h = 1; h <= 4; h++) {
        // R's rows have no lag column, so got[i] belongs with want[i - 1]: Rao's F is got[4] and
        // want[3].
        const auto &got = rows[(size_t) h - 1];
        const auto &want = r["ac." + std::to_string(h)];
        const std::string what = "lag " + std::to_string(h);
        EXPECT_EQ(got[0], h);
        // The values are read back from printed text, so the tolerances have to allow for the
        // digits lost in printing.
        mt::expect_rel(got[1], want[0], 1e-4, what + " LM");
        EXPECT_EQ(got[2], want[1]) << what;
        EXPECT_NEAR(got[3], want[2], 1e-4) << what;
        mt::expect_rel(got[4], want[3], 1e-4, what + " Rao F");
        EXPECT_EQ(got[5], want[4]) << what;
        // The second degrees of freedom of Rao's F need not be a whole number; 0.05 allows for
        // rounding to one decimal.
        EXPECT_NEAR(got[6], want[5], 0.05) << what;
        EXPECT_NEAR(got[7], want[6], 1e-4) << what;
    }
}

TEST_F(VarTestsTest, ArchLMMatchesR)
{
    Var v = estimate("y1 y2 y3", OPT_NONE);
    ASSERT_TRUE(v);
    auto pr = mt::buffer_prn();
    ASSERT_EQ(sikvo_VAR_arch_test(v.get(), 4, d.get(), OPT_NONE, pr.get()), 0) << sikvo_errmsg_get();
    const std::string out = sikvo_print_get_buffer(pr.get());
    // Four groups here: lag, statistic, degrees of freedom and p-value, with R's row again
    // starting at the statistic.
    auto rows = rows_matching(out, std::regex("lag (\\d+) +" + num + " +(\\d+) +" + num));
    ASSERT_EQ(rows.size(), 4u) << out;
    for (int h = 1; h <= 4; h++) {
        const auto &want = r["arch." + std::to_string(h)];
        mt::expect_rel(rows[(size_t) h - 1][1], want[0], 1e-4, "ARCH LM");
        EXPECT_EQ(rows[(size_t) h - 1][2], want[1]);
        EXPECT_NEAR(rows[(size_t) h - 1][3], want[2], 1e-4);
    }
}

TEST_F(VarTestsTest, DoornikHansenMatchesR)
{
    Var v = estimate("y1 y2 y3", OPT_NONE);
    ASSERT_TRUE(v);
    auto pr = mt::buffer_prn();
    ASSERT_EQ(sikvo_VAR_normality_test(v.get(), d.get(), pr.get()), 0) << sikvo_errmsg_get();
    const std::string out = sikvo_print_get_buffer(pr.get());
    // Brackets and parentheses of the printed line are escaped, leaving three groups: degrees of
    // freedom, statistic, p-value.
    auto rows = rows_matching(out, std::regex("Chi-square\\((\\d+)\\) = " + num + " \\[" + num + "\\]"));
    ASSERT_EQ(rows.size(), 1u) << out;
    // The printed line gives the degrees of freedom first, R's row the statistic first, so indices
    // 0 and 1 are crossed.
    EXPECT_EQ(rows[0][0], r["dh"][1]);
    mt::expect_rel(rows[0][1], r["dh"][0], 1e-5, "DH");
    EXPECT_NEAR(rows[0][2], r["dh"][2], 1e-4);
}

TEST_F(VarTestsTest, TestsRefuseTooHighOrdersAndMissingVARs)
{
    Var v = estimate("y1 y2 y3", OPT_NONE);
    ASSERT_TRUE(v);
    auto pr = mt::buffer_prn();
    // In the usual auxiliary regression order 40 adds 40 x 3 = 120 lagged residuals per equation,
    // more than the 80 observations. For ARCH, order 20 with the 6 distinct residual products also
    // makes 120.
    EXPECT_EQ(sikvo_VAR_autocorrelation_test(v.get(), 40, d.get(), OPT_NONE, pr.get()), ERR_TOO_FEW_OBS);
    EXPECT_EQ(sikvo_VAR_arch_test(v.get(), 20, d.get(), OPT_NONE, pr.get()), ERR_TOO_FEW_OBS);
    EXPECT_NE(sikvo_VAR_normality_test(nullptr, d.get(), pr.get()), 0);
    // A refused test must leave the printer untouched, without so much as a heading.
    EXPECT_EQ(std::string(sikvo_print_get_buffer(pr.get())), "");
}

TEST_F(VarTestsTest, AnErrorCorrectionModelTakesOnlyTheResidualTests)
{
    mt::Dset dv = mt::load_table("models/vecm.txt");
    // The table is declared a time series with one observation per period before the estimation,
    // which works with lags.
    dv->structure = TIME_SERIES;
    dv->pd = 1;
    std::vector<int> list = mt::list_of(dv.get(), "y1 y2 y3");
    int err = 0;
    Var vecm(sikvo_VECM(2, 1, list.data(), dv.get(), OPT_Q, nullptr, &err));
    ASSERT_TRUE(vecm) << sikvo_errmsg_get();
    auto pr = mt::buffer_prn();
    EXPECT_EQ(sikvo_VAR_normality_test(vecm.get(), dv.get(), pr.get()), 0) << sikvo_errmsg_get();
    EXPECT_EQ(sikvo_VAR_arch_test(vecm.get(), 2, dv.get(), OPT_NONE, pr.get()), 0) << sikvo_errmsg_get();
    // Unlike the two tests above, these two are refused for a VECM with an error code, not
    // silently skipped.
    EXPECT_EQ(sikvo_VAR_autocorrelation_test(vecm.get(), 2, dv.get(), OPT_NONE, pr.get()), ERR_INVALID_ARG);
    EXPECT_EQ(sikvo_VAR_wald_omit_test(vecm.get(), nullptr, dv.get(), OPT_T, pr.get()), ERR_INVALID_ARG);
    // point responses draw; bootstrap bands need the VAR's own recursion
    EXPECT_EQ(sikvo_VAR_plot_impulse_response(vecm.get(), 0, 1, 8, 0, dv.get(), 0), 0);
    EXPECT_EQ(sikvo_VAR_plot_impulse_response(vecm.get(), 0, 1, 8, 0.1, dv.get(), 0), ERR_INVALID_ARG);
}

struct WaldCase {
    const char *key;
    const char *list;    // the VAR's list
    sikvo_opt est;       // its deterministic terms
    const char *omit;    // names to omit, or "" for the option below
    sikvo_opt opt;
};

TEST_F(VarTestsTest, WaldOmitTestsMatchR)
{
    // Seasonals are requested by different flags in the two steps: OPT_D puts them into the VAR,
    // OPT_E asks for their omission.
    const WaldCase cases[] = {
        {"wald.trend", "y1 y2 y3", OPT_T, "", OPT_T},
        {"wald.seas", "y1 y2 y3", OPT_D, "", OPT_E},
        {"wald.x", "y1 y2 y3 ; xo", OPT_NONE, "xo", OPT_NONE},
        {"wald.constx", "y1 y2 y3 ; xo", OPT_NONE, "const xo", OPT_NONE},
    };
    for (const WaldCase &c : cases) {
        Var v = estimate(c.list, c.est);
        ASSERT_TRUE(v) << c.key;
        std::vector<int> ol = mt::list_of(d.get(), c.omit);
        // Element 0 is the length of the list, so the names start at 1. list_of gives a negative
        // number for "const", and the library knows the constant as series 0.
        for (size_t i = 1; i < ol.size(); i++) {
            if (ol[i] < 0) ol[i] = 0;   // "const"
        }
        auto pr = mt::buffer_prn();
        // With a null list the option alone selects what is tested; otherwise the list does.
        ASSERT_EQ(sikvo_VAR_wald_omit_test(v.get(), *c.omit ? ol.data() : nullptr, d.get(), c.opt,
                                           pr.get()),
                  0)
            << c.key << ": " << sikvo_errmsg_get();
        const std::string out = sikvo_print_get_buffer(pr.get());
        auto rows = rows_matching(out, std::regex("Chi-square\\((\\d+)\\) = " + num + ", with p-value = " + num));
        ASSERT_EQ(rows.size(), 1u) << c.key << "\n" << out;
        const auto &want = r[c.key];
        // As with the normality test, the printed order is degrees of freedom then statistic, and
        // R's is the reverse.
        EXPECT_EQ(rows[0][0], want[1]) << c.key;
        mt::expect_rel(rows[0][1], want[0], 1e-5, c.key);
        EXPECT_NEAR(rows[0][2], want[2], 1e-5) << c.key;
    }
}

TEST_F(VarTestsTest, WaldOmitRefusesTermsTheVARLacks)
{
    Var v = estimate("y1 y2 y3", OPT_NONE);
    ASSERT_TRUE(v);
    auto pr = mt::buffer_prn();
    // y2 is in the VAR but as an endogenous variable, while xo exists in the dataset but not in
    // this VAR; neither can be omitted.
    std::vector<int> endo = mt::list_of(d.get(), "y2"), exo = mt::list_of(d.get(), "xo");
    EXPECT_EQ(sikvo_VAR_wald_omit_test(v.get(), endo.data(), d.get(), OPT_NONE, pr.get()), ERR_INVALID_ARG);
    // Read straight after the first refusal, before a later call can replace the message.
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("not an exogenous term"), std::string::npos);
    EXPECT_EQ(sikvo_VAR_wald_omit_test(v.get(), exo.data(), d.get(), OPT_NONE, pr.get()), ERR_INVALID_ARG);
    EXPECT_EQ(sikvo_VAR_wald_omit_test(v.get(), nullptr, d.get(), OPT_T, pr.get()), ERR_INVALID_ARG);
    EXPECT_EQ(sikvo_VAR_wald_omit_test(v.get(), nullptr, d.get(), OPT_E, pr.get()), ERR_INVALID_ARG);
}

TEST_F(VarTestsTest, OmitReestimatesWithoutTheTermsOnTheSameSample)
{
    Var full = estimate("y1 y2 y3 ; xo", OPT_NONE);
    Var plain = estimate("y1 y2 y3", OPT_NONE);
    ASSERT_TRUE(full && plain);
    std::vector<int> ol = mt::list_of(d.get(), "xo");
    auto pr = mt::buffer_prn();
    int err = 0;
    // The result is a new VAR with its own owner; full stays valid and is compared with it below.
    Var red(sikvo_VAR_omit_test(full.get(), ol.data(), d.get(), OPT_NONE, pr.get(), &err));
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    ASSERT_TRUE(red);
    EXPECT_EQ(red->xlist, nullptr);
    // Dropping the only exogenous term must give the same model as never having had it, so plain
    // serves as the reference for size and likelihood.
    EXPECT_EQ(red->ncoeff, plain->ncoeff);
    // The sample must be that of the full VAR, since likelihoods are comparable only over the same
    // observations.
    EXPECT_EQ(red->t1, full->t1);
    EXPECT_EQ(red->t2, full->t2);
    mt::expect_rel(red->ll, plain->ll, 1e-12, "lnL of the reduced VAR");
    const std::string out = sikvo_print_get_buffer(pr.get());
    EXPECT_LT(out.find("Wald test for omission"), out.find("VAR system, lag order 2")) << out;
}

// The commands after a VAR, as a script writes them.
struct VarTestsScript : dataset_script_fixture {
    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        // Takes the place of the dataset prepared by the base fixture, so the commands see the VAR
        // data and xo.
        d.reset(mt::load_table("models/var.txt").release());
        add_exog(d.get());
        // Without a last model at the start, each test can reach only a VAR estimated by its own
        // script.
        set_as_last_model(nullptr, 0);
    }
    void TearDown() override
    {
        // The last model is dropped before the base fixture does its own cleaning up.
        set_as_last_model(nullptr, 0);
        dataset_script_fixture::TearDown();
    }
    std::string output() { return sikvo_print_get_buffer(prn); }
};

TEST_F(VarTestsScript, ModtestAndOmitLinesReachTheVAR)
{
    // The expected degrees of freedom follow from three equations: normality has two per equation,
    // so 6, and the trend one coefficient in each, so 3. Quarterly data need three seasonal
    // dummies, S1 to S3.
    struct {
        const char *line;
        const char *expect;
    } cases[] = {
        {"modtest 2 --autocorr", "Test for autocorrelation of order 2"},
        {"modtest 3 --arch", "Test for ARCH of order 3"},
        {"modtest --normality", "Doornik-Hansen Chi-square(6)"},
        {"omit xo --test-only", "Wald test for omission of variables"},
        {"omit --seasonals --test-only", "S1 S2 S3"},
        {"omit --trend --test-only", "Chi-square(3)"},
    };
    for (const auto &c : cases) {
        // The VAR is estimated anew for each line and contains xo, a trend and seasonals, so every
        // omit line finds its term. setobs comes first because the seasonals need the quarterly
        // frequency.
        const std::string text = "setobs 4 1990:1 --time-series\nvar 2 y1 y2 y3 ; xo --trend --seasonals --quiet\n" +
                                 std::string(c.line) + "\n";
        ASSERT_EQ(script(text), 0) << c.line << ": " << sikvo_errmsg_get() << "\n" << output();
        EXPECT_NE(output().find(c.expect), std::string::npos) << c.line << "\n" << output();
    }
}

TEST_F(VarTestsScript, OmitLineLeavesTheReducedVARAsTheLastModel)
{
    // The error is expected from the third line. Once "omit xo" has made the reduced VAR the last
    // model, xo is no longer there to test; had the full VAR stayed, the script would have
    // succeeded.
    ASSERT_EQ(script("var 2 y1 y2 y3 ; xo --quiet\nomit xo\nomit xo --test-only\n"), ERR_INVALID_ARG)
        << output();
    int type = 0;
    auto *v = static_cast<VAR_model *>(get_last_model(&type));
    // The pointer comes back untyped, so the type is asserted before v is used as a VAR. The model
    // is not freed here; TearDown clears it.
    ASSERT_EQ(type, OBJ_VAR);
    EXPECT_EQ(v->xlist, nullptr);
    EXPECT_NE(output().find("VAR system"), std::string::npos);
}

} // namespace
