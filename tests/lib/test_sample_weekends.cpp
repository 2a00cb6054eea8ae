// Dropping the weekends of daily data leaves a shorter week rather than a
// list of dates, and the full data come back with what the week made.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "sikvo/libsikvo.h"

namespace {

const double M = NAN;

// Two weeks from Monday 2024-01-01 at pd days a week; x1 = 1, 2, ...
Dset daily(int pd, int n)
{
    Dset d(create_new_dataset(3, n, 0));
    strcpy(d->varname[1], "x1");
    strcpy(d->varname[2], "x2");
    for (int t = 0; t < n; t++) d->Z[1][t] = d->Z[2][t] = t + 1.0;
    EXPECT_EQ(simple_set_obs(d.get(), pd, "2024-01-01", OPT_T), 0);
    return d;
}

std::string label(const dataset_record *d, int t)
{
    char buf[OBSLEN];
    return ntolabel(buf, t, d);
}

TEST(Weekends, DroppingWeekendsLeavesAFiveDayWeek)
{
    Dset d = daily(7, 14);
    ASSERT_EQ(restrict_sample(nullptr, nullptr, d.get(), nullptr, OPT_W, nullptr, nullptr), 0)
        << sikvo_errmsg_get();
    EXPECT_EQ(d->n, 10);
    EXPECT_EQ(d->pd, 5);
    EXPECT_EQ(d->structure, TIME_SERIES);
    EXPECT_EQ(label(d.get(), 0), "2024-01-01");
    EXPECT_EQ(label(d.get(), 5), "2024-01-08");
    EXPECT_EQ(d->Z[1][5], 8.0);
    ASSERT_EQ(dataset_add_series(d.get(), 1), 0);   // made in the sub-sample
    strcpy(d->varname[3], "y");
    for (int t = 0; t < d->n; t++) d->Z[3][t] = 100.0 + t;
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    EXPECT_EQ(d->n, 14);
    EXPECT_EQ(d->pd, 7);
    EXPECT_EQ(d->Z[3][7], 105.0);                    // Monday 8 January
    EXPECT_TRUE(std::isnan(d->Z[3][6]));             // Sunday 7 January

    ASSERT_EQ(restrict_sample(nullptr, nullptr, d.get(), nullptr, OPT_W | OPT_T, nullptr, nullptr),
              0);
    EXPECT_FALSE(dataset_is_subsampled(d.get()));
    EXPECT_EQ(d->n, 10);
    EXPECT_EQ(d->pd, 5);
    EXPECT_EQ(label(d.get(), 9), "2024-01-12");
}

TEST(Weekends, WeekendsStartingTheDataAreDroppedToo)
{
    Dset d(create_new_dataset(2, 9, 0));
    for (int t = 0; t < 9; t++) d->Z[1][t] = t;
    ASSERT_EQ(simple_set_obs(d.get(), 6, "2024-01-06", OPT_T), 0);  // a Saturday
    ASSERT_EQ(restrict_sample(nullptr, nullptr, d.get(), nullptr, OPT_W | OPT_T, nullptr, nullptr),
              0) << sikvo_errmsg_get();
    EXPECT_EQ(d->pd, 5);
    EXPECT_EQ(label(d.get(), 0), "2024-01-08");
    EXPECT_EQ(d->n, 7);   // Mon-Fri, then Mon-Tue of the next week
    EXPECT_EQ(d->Z[1][0], 1.0);
}

TEST(Weekends, WeekendsOnlyFromDailyDataThatHaveThem)
{
    Dset five = daily(5, 10);
    EXPECT_NE(restrict_sample(nullptr, nullptr, five.get(), nullptr, OPT_W, nullptr, nullptr), 0);
    Dset undated(create_new_dataset(2, 10, 0));
    EXPECT_NE(restrict_sample(nullptr, nullptr, undated.get(), nullptr, OPT_W, nullptr, nullptr), 0);
    EXPECT_FALSE(dataset_is_subsampled(undated.get()));
}

} // namespace
