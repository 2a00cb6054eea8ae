// Normality tests and frequency distributions, against reference values
// computed independently (scripts/make-stats-fixtures.R).
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"
#include "test_stats_util.h"

namespace {

// Checks the normality tests and the binning of series, first by direct calls and then through the
// printed command output. As the tests share one signature, a table of function pointers can run
// them over several series and sample sizes. Statistics are looked up in ref under keys such as
// "x.dh", with ".p" added for the p-value. The frequency tests build a FreqDist, check its bins
// and statistic, and release it with free_freq.
const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

struct Normality : StatsData {
    void SetUp() override { load("normtest_values.txt"); }
};

TEST_F(Normality, FourTestsAgreeWithReference)
{
    struct Test {
        const char *key;
        int (*fn)(const double *, int, double *, double *);
    } tests[] = {
        {"dh", doornik_hansen}, {"sw", shapiro_wilk}, {"lf", lilliefors_test}, {"jb", jarque_bera},
    };
    // The last two entries use just the first 7 and 4 values of x, to reach the small-sample
    // cases.
    struct Series { const char *name; int v; int n; } series[] = {
        {"x", SX, 40}, {"y", SY, 40}, {"z", SZ, 40}, {"x7", SX, 7}, {"x4", SX, 4},
    };
    for (const auto &s : series) {
        for (const auto &t : tests) {
            std::string key = std::string(s.name) + "." + t.key;
            // The reference table decides which combinations run; count is used because indexing
            // with a missing key could add an entry.
            if (!ref.count(key)) continue;  // small samples: Shapiro-Wilk only
            double stat = NAN, pv = NAN;
            ASSERT_EQ(t.fn(dset->Z[s.v], s.n, &stat, &pv), 0) << key << ": " << sikvo_errmsg_get();
            expect_rel(stat, ref[key], 1e-8, key);
            expect_rel(pv, ref[key + ".p"], 1e-8, key + ".p");
        }
    }
}

TEST_F(Normality, CommandRunsTheChosenTests)
{
    int err = 0;
    std::string out = run(NORMTEST, {SZ}, 0, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_NE(out.find("Doornik-Hansen"), std::string::npos) << out;
    // Without an option only the Doornik-Hansen test is run; OPT_A asks for all four.
    EXPECT_EQ(out.find("Shapiro-Wilk"), std::string::npos) << out;
    out = run(NORMTEST, {SZ}, OPT_A, &err);
    for (const char *name : {"Doornik-Hansen", "Shapiro-Wilk", "Lilliefors", "Jarque-Bera"}) {
        EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
    }
    double stat, pv;
    sikvo_last_test_result(&stat, &pv);
    // After several tests the stored result is that of the last one, Jarque-Bera.
    expect_rel(stat, ref["z.jb"], 1e-8, "last");
}

TEST_F(Normality, TooFewOrConstant)
{
    double c[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    double stat, pv;
    // A constant series has zero variance, so the statistics are undefined even though ten values
    // are enough.
    EXPECT_EQ(doornik_hansen(c, 10, &stat, &pv), ERR_INVALID_ARG);
    EXPECT_EQ(shapiro_wilk(c, 10, &stat, &pv), ERR_INVALID_ARG);
    EXPECT_EQ(jarque_bera(c, 2, &stat, &pv), ERR_TOO_FEW_OBS);
    // The minimum size depends on the test: seven values are too few here, while other tests
    // accept them.
    EXPECT_EQ(doornik_hansen(dset->Z[SX], 7, &stat, &pv), ERR_TOO_FEW_OBS);
}

TEST_F(Normality, FrequencyBinsCoverEveryValue)
{
    int n, k;
    double xmax, xmin, w;
    ASSERT_EQ(freq_setup(SX, dset, &n, &xmax, &xmin, &k, &w), 0);
    EXPECT_EQ(n, 40);
    EXPECT_EQ(k, 7);
    // Seven bins of one sixth of the range cover one bin width more than the data, leaving room
    // beyond both ends.
    EXPECT_DOUBLE_EQ(w, (xmax - xmin) / 6);

    // NaN and 0 mean that a setting is left to the library. With a start and a width given, the
    // number of bins follows from how many are needed to pass the maximum.
    struct Case { double fmin, fwid; int nbins; int want_bins; } cases[] = {
        {NAN, NAN, 0, 7}, {NAN, NAN, 11, 11}, {5.0, 1.0, 0, 11}, {5.311, 0.5, 0, 22},
    };
    for (const auto &c : cases) {
        int err = 0;
        FreqDist *fd = get_freq(SX, dset, c.fmin, c.fwid, c.nbins, 1, OPT_Z, &err);
        ASSERT_NE(fd, nullptr) << sikvo_errmsg_get();
        EXPECT_EQ(fd->numbins, c.want_bins) << c.fmin << " " << c.fwid;
        int total = 0;
        for (int i = 0; i < fd->numbins; i++) total += fd->f[i];
        EXPECT_EQ(total, 40);
        EXPECT_LE(fd->endpt[0], xmin);
        // There is one more end point than there are bins. The last must lie strictly above the
        // maximum, while the first may equal the minimum.
        EXPECT_GT(fd->endpt[fd->numbins], xmax);
        expect_rel(fd->test, ref["x.dh"], 1e-8, "freq normal test");
        free_freq(fd);
    }
    int err = 0;
    // Starting at 6.0 would leave the smaller values without a bin, so the request is refused
    // instead of dropping them.
    EXPECT_EQ(get_freq(SX, dset, 6.0, 1.0, 0, 1, 0, &err), nullptr);  // starts above the minimum
    EXPECT_EQ(err, ERR_INVALID_ARG);
}

TEST_F(Normality, DummyIsCountedValueByValue)
{
    int err = 0;
    FreqDist *fd = get_freq(SH, dset, NAN, NAN, 0, 1, 0, &err);
    ASSERT_NE(fd, nullptr);
    EXPECT_TRUE(fd->discrete);
    // A series with two distinct values gets one bin for each, 20 of the 40 observations in both,
    // hence the 50.00% in the printout.
    ASSERT_EQ(fd->numbins, 2);
    EXPECT_EQ(fd->f[0], 20);
    EXPECT_EQ(fd->f[1], 20);
    std::string out = printed([&](PRN *p) { print_freq(fd, SH, dset, p); return 0; });
    EXPECT_NE(out.find("50.00%"), std::string::npos) << out;
    free_freq(fd);

    // the gamma test needs positive data and reports a goodness of fit
    fd = get_freq(SX, dset, NAN, NAN, 0, 1, OPT_O, &err);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->dist, D_GAMMA);
    // There is no reference value for this fit, so only the valid range of a p-value is checked;
    // NaN would fail as well.
    EXPECT_TRUE(fd->pval >= 0 && fd->pval <= 1) << fd->pval;
    free_freq(fd);
}

} // namespace
