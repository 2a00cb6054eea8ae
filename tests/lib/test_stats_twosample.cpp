// Two-sample tests, analysis of variance, the BDS test and the
// Levin-Lin-Chu panel test against reference values computed
// independently (scripts/make-stats-fixtures.R).
#include <cstdio>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"
#include "test_stats_util.h"

namespace {

// Covers the two-sample, variance and BDS tests mainly through command lines, and the panel test
// by calling its function on a stacked dataset. Single statistics come back through the library's
// last-result record, while BDS leaves a matrix with one row per dimension. Both are overwritten
// by later runs, so values are checked or copied before the next command. Options for functions
// called directly have to be set beforehand, as no command line is parsed for them.
const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

struct TwoSample : StatsData {
    void SetUp() override { load("twosample_values.txt"); }

    // Runs a command line and reads the statistic and p-value it left.
    void run_line(const char *line, double *stat, double *pv, std::string *out = nullptr)
    {
        // Clearing the record first means a command that stores nothing yields NaN instead of
        // passing on the numbers of an earlier one.
        sikvo_set_last_test_result(NAN, NAN);
        int err = 0;
        std::string text = exec(line, &err);
        // On an error this returns before stat and pv are written, so a caller that compares them
        // sets them to NaN first.
        ASSERT_EQ(err, 0) << line << ": " << sikvo_errmsg_get();
        sikvo_last_test_result(stat, pv);
        if (out) *out = text;
    }
};

TEST_F(TwoSample, MeansVariancesAndAnovaMatchReference)
{
    // The key joins with the stat name, so anova1 looks up anova1.F and anova1.p. The expected
    // degrees of freedom follow from the sample sizes: 40 + 40 - 2 = 78 for x and y, and 38 - 1 =
    // 37 for z, which has two gaps.
    struct Case { const char *line, *key, *stat, *expect; } cases[] = {
        {"meantest x y", "meantest.xy", "t", "t(78)"},
        {"meantest x z --unequal-vars", "welch.xz", "t", "not assuming equal variances"},
        {"vartest x y", "vartest.xy", "F", "F(39, 39)"},
        {"vartest z w", "vartest.zw", "F", "F(37, 39)"},
        {"anova y g", "anova1", "F", "Treatment"},
        {"anova y g h", "anova2", "F", "Block"},
        {"anova z g", "anova3", "F", "(38 observations)"},
    };
    for (const auto &c : cases) {
        double stat = NAN, pv = NAN;
        std::string out;
        run_line(c.line, &stat, &pv, &out);
        std::string key = c.key;
        expect_rel(stat, ref[key + "." + c.stat], 1e-10, c.line);
        expect_rel(pv, ref[key + ".p"], 1e-8, c.line);
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.line << "\n" << out;
    }
    // the Welch degrees of freedom are the integer part of Satterthwaite's
    double stat, pv;
    std::string out;
    run_line("meantest x z --unequal-vars", &stat, &pv, &out);
    char df[32];
    // The cast drops the fraction, so 70.9 would be looked for as t(70).
    snprintf(df, sizeof df, "t(%d)", (int) ref["welch.xz.df"]);
    EXPECT_NE(out.find(df), std::string::npos) << out;
}

TEST_F(TwoSample, TwoWayAnovaReportsTheBlockEffect)
{
    double stat, pv;
    std::string out;
    run_line("anova y g h", &stat, &pv, &out);
    size_t at = out.find("Block: F(");
    ASSERT_NE(at, std::string::npos) << out;
    int dfn = 0, dfd = 0;
    double F = NAN, p = NAN;
    // All four fields must convert; a smaller count means the wording of the report no longer fits
    // this pattern.
    ASSERT_EQ(sscanf(out.c_str() + at, "Block: F(%d, %d) = %lf, p-value %lf", &dfn, &dfd, &F, &p), 4);
    EXPECT_EQ(dfn, 1);
    // Of 40 observations, one degree of freedom goes to the mean, one to the two blocks and three
    // to the treatments, which leaves 35.
    EXPECT_EQ(dfd, 35);
    // These numbers are read from printed text with limited digits, hence a much wider tolerance
    // than for values taken from the library.
    expect_rel(F, ref["anova2.F.block"], 1e-5, "block F");
    expect_rel(p, ref["anova2.p.block"], 1e-5, "block p");
}

TEST_F(TwoSample, BadInputIsRefused)
{
    struct Case { const char *line; int err; } cases[] = {
        {"meantest x", ERR_ARG_COUNT},
        {"vartest x y z", ERR_ARG_COUNT},
        {"anova y", ERR_ARG_COUNT},
        {"anova y x", ERR_TOO_FEW_OBS},   // as many levels as observations
        {"bds 1 y", ERR_INVALID_ARG},
        {"bds 3 z", ERR_MISSING},         // gaps inside the sample
        {"bds 3 y --corr1=1.5", ERR_INVALID_ARG},
        {"levinlin 1 y", ERR_INVALID_ARG},  // not a panel
    };
    for (const auto &c : cases) {
        int err = 0;
        exec(c.line, &err);
        EXPECT_EQ(err, c.err) << c.line << ": " << sikvo_errmsg_get();
    }
}

// The statistics and p-values of every dimension, from the matrix the
// test leaves behind.
void expect_bds(const std::map<std::string, double> &ref, const std::string &key, int order, double tol)
{
    const sikvo_matrix *m = sikvo_last_result_matrix();
    ASSERT_NE(m, nullptr);
    // Dimensions start at 2, so order 3 gives two rows and dimension k is in row k - 2. Column 0
    // holds the statistic and column 1 the p-value.
    ASSERT_EQ(m->rows, order - 1);
    ASSERT_EQ(m->cols, 2);
    for (int k = 2; k <= order; k++) {
        std::string kk = key + "." + std::to_string(k);
        // A missing key makes at() throw, where a lookup with brackets would quietly supply 0 and
        // cannot be used on a const map.
        expect_rel(sikvo_matrix_get(m, k - 2, 0), ref.at(kk), tol, kk);
        double p = ref.at(kk + ".p");
        // So far out in the tail a relative comparison says little, so a tiny reference only
        // requires the computed value to be tiny too.
        if (p < 1e-100) EXPECT_LT(sikvo_matrix_get(m, k - 2, 1), 1e-100) << kk;
        else expect_rel(sikvo_matrix_get(m, k - 2, 1), p, tol, kk + ".p");
    }
}

TEST_F(TwoSample, BdsStatisticsByDistanceRule)
{
    double stat, pv;
    run_line("bds 3 y", &stat, &pv);  // 1.5 standard deviations by default
    expect_bds(ref, "bds.y.sd", 3, 1e-9);
    run_line("bds 4 x --corr1=0.7", &stat, &pv);
    expect_bds(ref, "bds.x.corr", 4, 1e-9);
    std::vector<std::pair<std::string, std::vector<double>>> cols = {
        {"ar", fixture_series("urtest_data.txt", "ar")}};
    dataset_record *ts = make_dataset(cols);
    // A list starts with its length: one series, number 1, the only one in this dataset.
    int list[2] = {1, 1};
    ASSERT_EQ(set_optval_double(BDS, OPT_S, 0.8), 0);
    int err = 0;
    printed([&](PRN *p) { return bds_test_driver(5, list, ts, OPT_S, p); }, &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    expect_bds(ref, "bds.ar.sd", 5, 1e-9);
    destroy_dataset(ts);
}

// Reordering the data: the statistics stay, the p-values of independent
// data stay large, those of a strongly dependent series reach the
// smallest possible value, one in a thousand.
TEST_F(TwoSample, BdsBootstrapPValues)
{
    double stat, pv;
    run_line("bds 3 y", &stat, &pv);
    // Copies the 2 by 2 matrix before the next run replaces it. Values are stored by column, so
    // asym[0] and asym[1] are the statistics for dimensions 2 and 3.
    std::vector<double> asym(sikvo_last_result_matrix()->val, sikvo_last_result_matrix()->val + 4);
    // A fixed seed makes the reorderings repeatable, so the bounds on the p-values below cannot
    // fail by chance.
    sikvo_rand_set_seed(4711);
    std::string out;
    run_line("bds 3 y --boot=1", &stat, &pv, &out);
    EXPECT_NE(out.find("Bootstrap p-values"), std::string::npos) << out;
    const sikvo_matrix *m = sikvo_last_result_matrix();
    for (int i = 0; i < 2; i++) {
        EXPECT_DOUBLE_EQ(sikvo_matrix_get(m, i, 0), asym[i]);
        EXPECT_GT(sikvo_matrix_get(m, i, 1), 0.1) << "dimension " << i + 2;
        EXPECT_LE(sikvo_matrix_get(m, i, 1), 1.0) << "dimension " << i + 2;
    }
    dataset_record *ts = make_dataset({{"ar", fixture_series("urtest_data.txt", "ar")}});
    int list[2] = {1, 1};
    ASSERT_EQ(set_optval_int(BDS, OPT_B, 1), 0);
    int err = 0;
    printed([&](PRN *p) { return bds_test_driver(2, list, ts, OPT_B, p); }, &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    // Order 2 leaves a single row, so this is the p-value of dimension 2.
    EXPECT_DOUBLE_EQ(sikvo_matrix_get(sikvo_last_result_matrix(), 0, 1), 0.001);
    destroy_dataset(ts);
}

struct PanelUnitRoot : ::testing::Test {
    dataset_record *dset = nullptr;
    std::map<std::string, double> ref;
    void SetUp() override
    {
        std::vector<double> u = fixture_series("llc_data.txt", "u");
        ASSERT_EQ(u.size(), 132u);
        dset = make_dataset({{"u", u}}, STACKED_TIME_SERIES);
        // The 132 values are four units of 33 periods stacked one after another; pd tells the test
        // where each unit ends.
        dset->pd = 33;
        ref = read_fixture_values("llc_values.txt");
    }
    void TearDown() override { destroy_dataset(dset); }

    double z_for(const std::vector<int> &plist, sikvo_opt opt, double *pv, std::string *out = nullptr)
    {
        int err = 0;
        std::string text = printed([&](PRN *p) { return levin_lin_test(1, plist.data(), dset, opt, p); }, &err);
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded and the reading goes on.
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        if (out) *out = text;
        double z;
        sikvo_last_test_result(&z, pv);
        return z;
    }
};

TEST_F(PanelUnitRoot, LevinLinChuMatchesReference)
{
    struct Case { const char *key; sikvo_opt opt; int order; } cases[] = {
        {"sim.n2", OPT_N, 2}, {"sim.c1", OPT_NONE, 1}, {"sim.t2", OPT_T, 2},
    };
    for (const auto &c : cases) {
        double pv;
        double z = z_for({1, c.order}, c.opt, &pv);
        expect_rel(z, ref[std::string(c.key) + ".z"], 1e-8, c.key);
        expect_rel(pv, ref[std::string(c.key) + ".p"], 1e-8, c.key);
    }
}

TEST_F(PanelUnitRoot, PerUnitOrdersAndSample)
{
    double p1, p2;
    std::string out;
    double common = z_for({1, 1}, OPT_NONE, &p1);
    // Naming order 1 for each of the four units must give the same z as the single common order.
    EXPECT_DOUBLE_EQ(z_for({4, 1, 1, 1, 1}, OPT_V, &p2, &out), common);
    EXPECT_NE(out.find("s.e. (long)"), std::string::npos) << out;
    // a sample cutting a unit in two is refused; whole units are accepted
    dset->t1 = 10;
    int err = 0;
    int plist[2] = {1, 1};
    printed([&](PRN *p) { return levin_lin_test(1, plist, dset, OPT_NONE, p); }, &err);
    EXPECT_EQ(err, ERR_INVALID_ARG);
    // Units start at 0, 33, 66 and 99, so this drops the first unit whole, while 10 fell inside
    // it.
    dset->t1 = 33;
    printed([&](PRN *p) { return levin_lin_test(1, plist, dset, OPT_NONE, p); }, &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    int three[4] = {3, 1, 1, 1};
    // The full sample has to be restored first: with four units three orders are one short, but
    // from observation 33 on they would fit the three units left.
    dset->t1 = 0;
    printed([&](PRN *p) { return levin_lin_test(1, three, dset, OPT_NONE, p); }, &err);
    EXPECT_EQ(err, ERR_ARG_COUNT);
}

} // namespace
