// Gini coefficient, cross-correlogram and fractional integration against
// reference values computed independently (scripts/make-stats-fixtures.R).
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"
#include <glib.h>
#include "test_stats_util.h"
#include "plot_readback.h"

namespace {

// Exercises three statistics commands directly for their numbers, through the command runner for
// report text and error codes, and through their plots. The fixture loads the dataset and the
// reference map anew for each test. In the plot test each case writes its plot and reads it back
// before the next case runs, so the checks belong to the plot just made.
const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

struct LongMemory : StatsData {
    void SetUp() override { load("longmem_values.txt"); }
};

TEST_F(LongMemory, ValuesMatchR)
{
    int err = 0;
    expect_rel(gini_coefficient(SY, dset, &err), ref["gini"], 1e-12, "gini");
    // Maximum lag 3 needs 2 * 3 + 1 = 7 slots; lag k sits at index k + 3, so lag -3 is r[0] and
    // lag 0 is r[3].
    double r[7];
    ASSERT_EQ(xcorrgram_values(SX, SY, 3, dset, r), 0) << sikvo_errmsg_get();
    for (int k = -3; k <= 3; k++) expect_rel(r[k + 3], ref["xcorr." + std::to_string(k)], 1e-10, "xcorr " + std::to_string(k));
    double f[5];
    ASSERT_EQ(fractint_values(SY, 0, dset, f), 0) << sikvo_errmsg_get();
    EXPECT_EQ(f[4], 6);
    expect_rel(f[0], ref["gph.d"], 1e-9, "GPH d");
    expect_rel(f[1], ref["gph.se"], 1e-9, "GPH se");
    // a minimum located to the square root of the machine precision
    EXPECT_NEAR(f[2], ref["whittle"], 1e-7);
    // The standard error of the local Whittle estimate depends only on the bandwidth m, as 1 / (2
    // sqrt(m)). With m = 6 that is about 0.2041, so no fixture value is needed.
    EXPECT_NEAR(f[3], 1.0 / (2.0 * std::sqrt(6.0)), 1e-15);
}

TEST_F(LongMemory, CommandsPrintAndRefuseBadInput)
{
    // A null expect skips the text search, which suits the refused cases: one series where a pair
    // is needed, maximum lag 0, and order 2 for FRACTINT.
    struct Case { int ci; std::vector<int> list; int order; const char *expect; int want; } cases[] = {
        {GINI, {SY}, 0, "Gini coefficient for y", 0},
        {XCORRGM, {SX, SY}, 3, "Cross-correlation function for x and y", 0},
        {FRACTINT, {SY}, 0, "Local Whittle Estimator (m = 6)", 0},
        {XCORRGM, {SX}, 3, nullptr, ERR_ARG_COUNT},
        {XCORRGM, {SX, SY}, 0, nullptr, ERR_INVALID_ARG},
        {FRACTINT, {SY}, 2, nullptr, ERR_INVALID_ARG},
    };
    for (const Case &c : cases) {
        int err = 0;
        std::string out = run(c.ci, c.list, 0, &err, nullptr, c.order);
        EXPECT_EQ(err, c.want) << sikvo_command_word(c.ci) << " " << sikvo_errmsg_get();
        if (c.expect) {
            EXPECT_NE(out.find(c.expect), std::string::npos) << out;
        }
    }
}

} // namespace

namespace {

TEST_F(LongMemory, GiniAndCrossCorrelogramWriteTheirPlots)
{
    const struct {
        std::function<int()> run;
        int type, points, lines;
    } cases[] = {
        {[&] { return gini(SY, dset, OPT_NONE, nullptr); }, PT_GENERIC, 0, 2},
        {[&] { int l[] = {2, SX, SY}; return xcorrgram(l, 3, dset, OPT_NONE, nullptr); }, PT_XCORRGM, 7, 3},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(c.run(), 0) << sikvo_errmsg_get();
        Spec spec = read_back(dset);
        EXPECT_EQ(spec->plot_type, c.type);
        EXPECT_EQ(spec->n_lines, c.lines);
        // A points value of 0 also selects the Lorenz checks, where the number of rows is read
        // from the plot.
        if (c.points > 0) {
            EXPECT_EQ(spec->n_obs, c.points);
            // the impulses are the cross-correlations
            for (int k = -3; k <= 3; k++) {
                expect_rel(sikvo_matrix_get(spec->data, k + 3, 1), ref["xcorr." + std::to_string(k)], 1e-9, "plotted xcorr");
            }
        } else {
            // the Lorenz curve runs from (0, 0) to (1, 1) and never rises above equality
            const int n = spec->n_obs;
            // This has to stop the test, because row n - 1 is read next and would be row -1 in an
            // empty plot.
            ASSERT_GT(n, 2);
            EXPECT_DOUBLE_EQ(sikvo_matrix_get(spec->data, 0, 1), 0.0);
            EXPECT_NEAR(sikvo_matrix_get(spec->data, n - 1, 0), 1.0, 1e-12);
            EXPECT_NEAR(sikvo_matrix_get(spec->data, n - 1, 1), 1.0, 1e-12);
            for (int i = 0; i < n; i++) {
                EXPECT_LE(sikvo_matrix_get(spec->data, i, 1), sikvo_matrix_get(spec->data, i, 0) + 1e-12) << i;
            }
        }
    }
}

} // namespace
