// stack(): side-by-side series become one stacked series, growing the
// dataset when the stacked series is longer; the lines that turn a time
// series dataset into a panel replay to the same panel.
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

// Marks a missing value in the expected lists. It never compares equal, even to itself, which is
// why expect_series tests it with isnan.
const double M = NAN;

struct StackTest : dataset_script_fixture {

    // Finds the series by name in the dataset as the script left it. The length of want must equal
    // d->n, so each expected list also fixes the size the dataset should have. Values are compared
    // exactly.
    void expect_series(const char *name, const std::vector<double> &want)
    {
        int v = current_series_index(d.get(), name);
        ASSERT_GT(v, 0) << name;
        ASSERT_EQ(d->n, (int) want.size());
        for (int t = 0; t < d->n; t++) {
            if (std::isnan(want[(size_t) t])) {
                EXPECT_TRUE(std::isnan(d->Z[v][t])) << name << " obs " << t + 1;
            } else {
                EXPECT_EQ(d->Z[v][t], want[(size_t) t]) << name << " obs " << t + 1;
            }
        }
    }
};

// Three yearly series side by side: a = 1..4, b = 10..40, c = 100..400.
const char *k_side_by_side =
    "nulldata 4\nsetobs 1 2001 --time-series\ngenr index\n"
    "series a = index\nseries b = 10*index\nseries c = 100*index\n";

TEST_F(StackTest, SideBySideSeriesBecomeAPanel)
{
    // T is stored as 4 before stack() lengthens the dataset to 3 * 4 = 12 observations; setobs
    // then uses that saved value as the length of each unit.
    ASSERT_EQ(script(std::string(k_side_by_side) +
                     "list L = a b c\nscalar T = $nobs\nseries x = stack(L, T)\n"
                     "setobs T 1:01 --stacked-time-series\n"), 0) << sikvo_errmsg_get();
    expect_series("x", {1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400});
    expect_series("a", {1, 2, 3, 4, M, M, M, M, M, M, M, M});
    EXPECT_EQ(d->structure, STACKED_TIME_SERIES);
    EXPECT_EQ(d->pd, 4);
    // The sample end has to move with the growth: index 11 is the last of 12 observations.
    EXPECT_EQ(d->t2, 11);
}

TEST_F(StackTest, LengthAndOffsetChooseTheBlock)
{
    struct Case {
        const char *call;
        std::vector<double> want;
    };
    // The second argument is how many values to take from each series, the third how many to skip
    // first. stack(L, 2, 1) passes over 1, 10 and 100 and takes 2, 3, then 20, 30, then 200, 300.
    const Case cases[] = {
        {"stack(L, 2, 1)", {2, 3, 20, 30, 200, 300, M, M, M, M, M, M}},
        {"stack(L, 1, 3)", {4, 40, 400, M, M, M, M, M, M, M, M, M}},
        {"stack(b, 4)", {10, 20, 30, 40, M, M, M, M, M, M, M, M}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // Creating x first grows the dataset to 12 observations, so a shorter y must be padded
        // with missing values at the end.
        ASSERT_EQ(script(std::string(k_side_by_side) + "list L = a b c\n"
                         "series x = stack(L, 4)\nseries y = " + c.call + "\n"), 0)
            << sikvo_errmsg_get();
        expect_series("y", c.want);
    }
}

TEST_F(StackTest, BadCallsLeaveTheDatasetAlone)
{
    const char *calls[] = {
        "series y = stack(L, 5)",          // more than the data hold
        "series y = stack(L, 2, 3)",
        "series y = stack(L, 0)",
        "series y = stack(L, 1.5)",
        "series y = stack(L, 2, -1)",
        "series y = 1 + stack(L, 4)",      // would grow the data under other operands
        "series y = stack(T, 2)",
        "series y = stack(L)",
    };
    for (const char *line : calls) {
        SCOPED_TRACE(line);
        // Rebuilds the four-observation dataset before each call, so one bad call can't affect the
        // next. This setup must succeed, or the failure expected below would prove nothing.
        ASSERT_EQ(script(std::string(k_side_by_side) + "list L = a b c\nscalar T = 4\n"), 0);
        EXPECT_NE(script(std::string(line) + "\n"), 0);
        EXPECT_EQ(d->n, 4);
        // The lookup gives -1 for an unknown name, so a refused call must not leave a half-made y
        // behind.
        EXPECT_EQ(current_series_index(d.get(), "y"), -1);
    }
}

} // namespace
