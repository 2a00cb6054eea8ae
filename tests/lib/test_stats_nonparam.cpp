// Sign, Wilcoxon, runs and rank-correlation tests against reference
// values computed independently (scripts/make-stats-fixtures.R).
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"
#include "test_stats_util.h"

namespace {

// Runs each test as a command, then reads the statistic and p-value from the library's record of
// the last result. That record is shared by all commands, so it is read straight after the run it
// belongs to. Other tests look at the printed report, at a hand-made series with a known answer,
// and at the error codes for bad lists.
const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

struct Nonparam : StatsData {
    void SetUp() override { load("nonparam_values.txt"); }

    // Runs the command and checks the p-value (and statistic) it left.
    void expect_result(int ci, std::vector<int> series, sikvo_opt opt, const char *pkey,
                       const char *statkey = nullptr)
    {
        int err = 0;
        std::string out = run(ci, series, opt, &err);
        // A fatal failure returns from this helper alone, so the table loop goes on to its next
        // case. It also keeps a result left by an earlier command from being compared.
        ASSERT_EQ(err, 0) << pkey << ": " << sikvo_errmsg_get();
        double stat, pv;
        sikvo_last_test_result(&stat, &pv);
        expect_rel(pv, ref[pkey], 1e-8, pkey);
        if (statkey) expect_rel(stat, ref[statkey], 1e-10, statkey);
        EXPECT_FALSE(out.empty());
    }
};

TEST_F(Nonparam, AgreeWithReference)
{
    // A null stat key means only the p-value is compared. CORR with OPT_S and SPEARMAN share their
    // keys, so both commands must give the same numbers.
    struct Case { int ci; std::vector<int> series; sikvo_opt opt; const char *p, *stat; } cases[] = {
        {DIFFTEST, {SX, SW}, OPT_G, "sign.p", "sign.w"},
        {DIFFTEST, {SX, SY}, OPT_R, "ranksum.p", nullptr},
        {DIFFTEST, {SG, SH}, OPT_R, "ranksum.ties.p", nullptr},
        {DIFFTEST, {SX, SW}, OPT_I, "signedrank.p", nullptr},
        {DIFFTEST, {SXR, SWR}, OPT_I | OPT_V, "signedrank.ties.p", nullptr},
        {RUNS, {SZ}, 0, "runs.level.p", nullptr},
        {RUNS, {SX}, OPT_D, "runs.diff.p", nullptr},
        {CORR, {SX, SY}, OPT_K, "kendall.p", "kendall.tau"},
        {CORR, {SG, SZR}, OPT_K | OPT_V, "kendall.ties.p", "kendall.ties.tau"},
        {CORR, {SX, SZ}, OPT_S, "spearman.p", "spearman.rho"},
        {SPEARMAN, {SX, SZ}, OPT_V, "spearman.p", "spearman.rho"},
    };
    for (const auto &c : cases) expect_result(c.ci, c.series, c.opt, c.p, c.stat);
}

TEST_F(Nonparam, StatisticsInTheReports)
{
    int err = 0;
    std::string out = run(DIFFTEST, {SX, SY}, OPT_R, &err);
    EXPECT_NE(out.find("w (sum of ranks, sample 1) = 2294"), std::string::npos) << out;
    out = run(DIFFTEST, {SX, SW}, OPT_I, &err);
    EXPECT_NE(out.find("W = 147"), std::string::npos) << out;
    // details list the ranks: one line per pair
    out = run(CORR, {SX, SY}, OPT_S | OPT_V, &err);
    EXPECT_NE(out.find("rank"), std::string::npos) << out;
    EXPECT_GT(std::count(out.begin(), out.end(), '\n'), 40);
}

TEST_F(Nonparam, EquiprobableRunsUseTheFixedMean)
{
    // + + - - + + - - ...: 20 runs in 40 values; equiprobable: E = 20.5, V = 9.75
    for (int t = 0; t < 40; t++) dset->Z[SH][t] = ((t / 2) % 2) ? -1.0 : 1.0;
    int err = 0;
    run(RUNS, {SH}, OPT_E, &err);
    ASSERT_EQ(err, 0);
    double z, pv;
    sikvo_last_test_result(&z, &pv);
    // The fixed mean is 1 + 39 / 2 = 20.5 and the variance 39 / 4 = 9.75, giving z of about
    // -0.160. A mean based on the 20 plus and 20 minus signs would be 2 * 20 * 20 / 40 + 1 = 21,
    // so the two rules cannot be confused here.
    EXPECT_NEAR(z, (20 - 20.5) / std::sqrt(9.75), 1e-12);
}

TEST_F(Nonparam, Errors)
{
    struct Case { int ci; std::vector<int> series; sikvo_opt opt; int err; } cases[] = {
        {DIFFTEST, {SX}, OPT_G, ERR_ARG_COUNT},
        {DIFFTEST, {SX, SY, SZ}, OPT_R, ERR_ARG_COUNT},
        {DIFFTEST, {SX, 42}, OPT_I, ERR_UNKNOWN_SERIES},
        {DIFFTEST, {SX, SX}, OPT_I, ERR_TOO_FEW_OBS},  // no non-zero differences
        {RUNS, {}, 0, ERR_ARG_COUNT},
    };
    for (const auto &c : cases) {
        int err = 0;
        run(c.ci, c.series, c.opt, &err);
        EXPECT_EQ(err, c.err) << c.ci;
    }
    // The same series twice is accepted by the rank correlations.
    int err = 0;
    run(CORR, {SX, SX}, OPT_K, &err);
    EXPECT_EQ(err, 0);
    double tau, pv;
    sikvo_last_test_result(&tau, &pv);
    // Against itself every untied pair of a series is concordant, hence tau of 1.
    EXPECT_DOUBLE_EQ(tau, 1.0);
}

} // namespace
