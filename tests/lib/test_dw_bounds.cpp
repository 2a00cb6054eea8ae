// The 5 percent bounds of the Durbin-Watson statistic against values from
// the exact distributions of the bounding statistics computed in R (see
// scripts/make-calc-fixtures.R), directly and through the plug-in.
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/matrix.h"
#include "sikvo/modeltests.h"
#include "test_stats_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

using lookup_fn = int (*)(int, int, sikvo_matrix **);

TEST(DurbinWatsonBounds, AgreeWithTheExactBoundingDistributions)
{
    // The lookup yields a bare symbol, so the cast alone decides how it is called: lookup_fn has
    // to match the plug-in's real signature.
    auto fn = (lookup_fn) get_plugin_function("dw_lookup");
    ASSERT_NE(fn, nullptr);
    int seen = 0;
    for (const auto &r : read_fixture_rows("../calc/pages.txt")) {
        // Other kinds of rows share the fixture file. A "dw" row holds n, k, the lower bound and
        // the upper bound, in that order.
        if (r[0] != "dw") continue;
        seen++;
        int n = std::stoi(r[1]), k = std::stoi(r[2]);
        double dl = std::stod(r[3]), du = std::stod(r[4]);
        SCOPED_TRACE("n " + r[1] + " k " + r[2]);
        double gl = 0, gu = 0;
        ASSERT_EQ(dw_bounds(n, k, 0.05, &gl, &gu), 0);
        EXPECT_NEAR(gl, dl, 1e-6);
        EXPECT_NEAR(gu, du, 1e-6);
        sikvo_matrix *m = nullptr;
        ASSERT_EQ(fn(n, k, &m), 0);
        ASSERT_NE(m, nullptr);
        // The plug-in returns a new matrix that the caller frees, holding the two bounds followed
        // by n and k.
        ASSERT_EQ(m->rows * m->cols, 4);
        EXPECT_NEAR(m->val[0], dl, 1e-6);
        EXPECT_NEAR(m->val[1], du, 1e-6);
        EXPECT_EQ(m->val[2], n);
        EXPECT_EQ(m->val[3], k);
        sikvo_matrix_free(m);
    }
    // Without this count the test would pass on a file with no "dw" rows.
    EXPECT_EQ(seen, 4);
}

TEST(DurbinWatsonBounds, RefusesWhatHasNoBounds)
{
    // Counting an intercept, {3, 1} and {5, 3} each leave one residual degree of freedom and are
    // refused, while 5 observations with 2 regressors, tried below, leave two and are accepted.
    const int cases[][2] = {{20, 0}, {3, 1}, {5, 3}, {100000, 2}};
    for (const auto &c : cases) {
        double dl = 0, du = 0;
        EXPECT_EQ(dw_bounds(c[0], c[1], 0.05, &dl, &du), ERR_INVALID_ARG) << c[0] << " " << c[1];
    }
    double dl = 0, du = 0;
    ASSERT_EQ(dw_bounds(5, 2, 0.05, &dl, &du), 0);
    EXPECT_LT(dl, du);
}

} // namespace
