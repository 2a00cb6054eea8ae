// Unit-root and cointegration tests against reference values computed
// independently (scripts/make-stats-fixtures.R). Test statistics share
// the method and agree closely; the p-values come from the same
// published response surfaces through a differently weighted local fit,
// so they agree to about 1e-3.
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"
#include "test_stats_util.h"

namespace {

// Feeds four series of 120 values to the unit-root and cointegration tests. run_test takes any of
// the test functions, since they share one signature, and returns the statistic and p-value found
// in the library's last-result record. It expects success, so the error cases call the functions
// themselves. One test needs no dataset and checks the p-value function alone.
const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

struct UnitRoots : ::testing::Test {
    dataset_record *dset = nullptr;
    std::map<std::string, double> ref;
    void SetUp() override
    {
        std::vector<std::pair<std::string, std::vector<double>>> cols;
        for (const char *name : {"rw", "ar", "cx", "cy"}) {
            cols.push_back({name, fixture_series("urtest_data.txt", name)});
            ASSERT_EQ(cols.back().second.size(), 120u) << name;
        }
        dset = make_dataset(cols);
        ref = read_fixture_values("urtest_values.txt");
    }
    void TearDown() override { destroy_dataset(dset); }

    double run_test(int (*fn)(int, const int *, const dataset_record *, sikvo_opt, PRN *), int order,
                    std::vector<int> series, sikvo_opt opt, double *pv, std::string *out = nullptr)
    {
        // The library's lists begin with their length, so {CY, CX} becomes {2, 4, 3}.
        std::vector<int> list = {(int) series.size()};
        list.insert(list.end(), series.begin(), series.end());
        int err = 0;
        std::string text = printed([&](PRN *p) { return fn(order, list.data(), dset, opt, p); }, &err);
        // Only a non-fatal check is possible in a function returning double; after a failure the
        // value returned is not a result of this run to rely on.
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        if (out) *out = text;
        double stat;
        sikvo_last_test_result(&stat, pv);
        return stat;
    }
};

// Numbers follow the order of the names in SetUp, starting at 1, so the two must be changed
// together.
enum { RW = 1, AR, CX, CY };

TEST_F(UnitRoots, DickeyFullerStatisticsAndPValues)
{
    struct Case { const char *type; sikvo_opt opt; } cases[] = {
        {"none", OPT_N}, {"drift", OPT_C}, {"trend", OPT_T},
    };
    for (const char *s : {"rw", "ar"}) {
        for (const auto &c : cases) {
            for (int k : {0, 4}) {
                // Builds keys such as rw.adf.drift.4, with .p added for the p-value.
                std::string key = std::string(s) + ".adf." + c.type + "." + std::to_string(k);
                double pv;
                double tau = run_test(adf_test, k, {s[0] == 'r' ? RW : AR}, c.opt, &pv);
                expect_rel(tau, ref[key], 1e-8, key);
                expect_rel(pv, ref[key + ".p"], 2e-3, key + ".p");
            }
        }
    }
}

TEST_F(UnitRoots, GlsAndKpssStatistics)
{
    for (const char *s : {"rw", "ar"}) {
        int v = s[0] == 'r' ? RW : AR;
        double pv;
        // For the GLS variant only the statistic is compared; pv is filled but not checked.
        expect_rel(run_test(adf_test, 4, {v}, OPT_G | OPT_C, &pv), ref[std::string(s) + ".gls.constant.4"], 1e-8, s);
        expect_rel(run_test(adf_test, 4, {v}, OPT_G | OPT_T, &pv), ref[std::string(s) + ".gls.trend.4"], 1e-8, s);
        for (int k : {4, 8}) {
            std::string key = std::string(s) + ".kpss.";
            expect_rel(run_test(kpss_test, k, {v}, 0, &pv), ref[key + "mu." + std::to_string(k)], 1e-8, key);
            expect_rel(run_test(kpss_test, k, {v}, OPT_T, &pv), ref[key + "tau." + std::to_string(k)], 1e-8, key);
        }
    }
    // p-values read within the table, bounds outside it
    std::string out;
    double pv;
    run_test(kpss_test, 4, {RW}, 0, &pv, &out);  // 1.55: far beyond the 1% value
    // Beyond the table the stored p-value is the nearest bound, so 0.01 stands for anything
    // smaller, as the printed text says.
    EXPECT_DOUBLE_EQ(pv, 0.01);
    EXPECT_NE(out.find("P-value < 0.01"), std::string::npos) << out;
    run_test(kpss_test, 8, {AR}, OPT_T, &pv, &out);  // 0.1068: below the 10% value
    EXPECT_NE(out.find("P-value > 0.1"), std::string::npos) << out;
}

TEST_F(UnitRoots, EngleGranger)
{
    double pv;
    std::string out;
    double tau = run_test(engle_granger_test, 2, {CY, CX}, 0, &pv, &out);
    expect_rel(tau, ref["eg.tau"], 1e-8, "tau");
    EXPECT_LT(pv, 0.001);  // a cointegrated pair
    char buf[64];
    // The report is searched as text, so the reference is first rounded to the same six
    // significant digits.
    snprintf(buf, sizeof buf, "%.6g", ref["eg.b1"]);
    EXPECT_NE(out.find(buf), std::string::npos) << out;
}

TEST(MacKinnon, PValuesFollowTheDistribution)
{
    // the asymptotic 5% critical values of the tau distributions
    struct { int niv, dcase; double q05; } cases[] = {
        {1, 1, -1.941}, {1, 2, -2.862}, {1, 3, -3.410}, {2, 2, -3.337},
    };
    // The tolerance accepts p-values from 0.0485 to 0.0515.
    for (const auto &c : cases) EXPECT_NEAR(mackinnon_pvalue(c.q05, 0, c.niv, c.dcase), 0.05, 1.5e-3);
    // A more negative tau is stronger evidence against a unit root and must have the smaller
    // p-value.
    EXPECT_LT(mackinnon_pvalue(-3.0, 100, 1, 2), mackinnon_pvalue(-2.0, 100, 1, 2));
    // An unsupported number of variables gives NaN, as does a NaN statistic.
    EXPECT_TRUE(std::isnan(mackinnon_pvalue(-2.0, 100, 7, 2)));
    EXPECT_TRUE(std::isnan(mackinnon_pvalue(NAN, 100, 1, 2)));
}

TEST_F(UnitRoots, OptionsAndErrors)
{
    double pv;
    std::string out;
    // several deterministic cases in one run, and testing down
    run_test(adf_test, 6, {AR}, OPT_N | OPT_C | OPT_T | OPT_E, &pv, &out);
    for (const char *c : {"test without constant", "test with constant", "with constant and trend"}) {
        EXPECT_NE(out.find(c), std::string::npos) << c;
    }
    EXPECT_NE(out.find("testing down from 6"), std::string::npos) << out;
    run_test(adf_test, 2, {RW}, OPT_F | OPT_V, &pv, &out);
    // OPT_F tests the first difference, which the report names d_rw.
    EXPECT_NE(out.find("d_rw"), std::string::npos);
    EXPECT_NE(out.find("y(-1)"), std::string::npos) << out;

    dset->Z[RW][50] = NAN;  // a gap inside the sample
    int list[] = {1, RW};
    // Called directly because run_test would count the expected error as a failure.
    EXPECT_EQ(adf_test(2, list, dset, 0, nullptr), ERR_MISSING);
    EXPECT_EQ(kpss_test(2, list, dset, 0, nullptr), ERR_MISSING);
    int one[] = {1, CY};
    EXPECT_EQ(engle_granger_test(2, one, dset, 0, nullptr), ERR_ARG_COUNT);
    // Observations 0 to 12 remain. One is lost to differencing and eight to the lags, leaving 13 -
    // 1 - 8 = 4 rows for at least nine coefficients. AR is used because RW now has a gap, which
    // would give a different error.
    dset->t2 = 12;
    int ar[] = {1, AR};
    EXPECT_EQ(adf_test(8, ar, dset, 0, nullptr), ERR_TOO_FEW_OBS);
}

} // namespace
