// Row purging, shrinking to a sub-sample, side-by-side panels, map files,
// period parts of observations, plot x values and clocks.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "sikvo/libsikvo.h"

namespace {

// Drives the dataset routines on tiny records whose contents can be worked out by hand. Most tests
// start from numbered_series, where value t of series i is 100 * i + t, so a surviving or moved
// value shows which row and series it came from. simple_set_obs then gives the record its calendar
// or panel layout before the routine under test runs. Return codes are asserted before the fields
// that depend on them are read. Labels are written into a caller's buffer of OBSLEN characters,
// which obs_string copies into a std::string so the result outlives the buffer.
std::string obs_string(const dataset_record *d, int t)
{
    char buf[OBSLEN];
    return get_obs_string(buf, t, d);
}

TEST(PurgeRows, DailyRowsWithNoValuesGoAndDatesStay)
{
    Dset d = numbered_series(6, 2, 100.0);
    // Five-day weeks skip the weekend, so the six rows run from Monday to Friday and then to
    // Monday 2024-01-08.
    ASSERT_EQ(simple_set_obs(d.get(), 5, "2024-01-01", OPT_T), 0);  // a Monday
    // Rows 1 and 4 lose both x1 and x2, which is what makes them removable; rows 0, 2, 3 and 5
    // remain.
    for (int t : {1, 4}) d->Z[1][t] = d->Z[2][t] = NAN;
    d->Z[2][3] = NAN;  // one value missing: the row stays
    ASSERT_EQ(dataset_purge_missing_rows(d.get()), 0);
    ASSERT_EQ(d->n, 4);
    EXPECT_EQ(d->markers, 2);
    const char *dates[] = {"2024-01-01", "2024-01-03", "2024-01-04", "2024-01-08"};
    const double x1[] = {100, 102, 103, 105};
    for (int t = 0; t < 4; t++) {
        char buf[OBSLEN];
        // With two rows gone the dates are no longer evenly spaced, so counting forward from the
        // start date would give wrong labels here.
        EXPECT_STREQ(ntolabel(buf, t, d.get()), dates[t]);
        EXPECT_EQ(d->Z[1][t], x1[t]);
    }
    // Old row 3 is now row 2, and its missing x2 value must have moved with it.
    EXPECT_TRUE(std::isnan(d->Z[2][2]));
    // The sample end has to follow the shorter data: the last valid row is n - 1 = 3.
    EXPECT_EQ(d->t2, 3);
}

TEST(PurgeRows, NothingToDropOrNothingLeft)
{
    Dset d = numbered_series(3, 1, 100.0);
    ASSERT_EQ(dataset_purge_missing_rows(d.get()), 0);
    EXPECT_EQ(d->n, 3);
    for (int t = 0; t < 3; t++) d->Z[1][t] = NAN;
    // With all rows missing the call fails and leaves the three rows in place rather than
    // producing an empty dataset.
    EXPECT_NE(dataset_purge_missing_rows(d.get()), 0);
    EXPECT_EQ(d->n, 3);
}

TEST(ShrinkSample, SubSampleBecomesTheDataset)
{
    Dset d = numbered_series(10, 1, 100.0);
    dataset_set_mapfile(d.get(), "/tmp/regions.geojson");
    // x1 runs from 100 to 109, so the condition keeps the five rows with values 105 to 109.
    ASSERT_EQ(restrict_sample("x1 > 104", nullptr, d.get(), nullptr, OPT_R, nullptr, nullptr), 0);
    ASSERT_TRUE(dataset_is_subsampled(d.get()));
    // Giving up the full dataset is what makes the restriction permanent: the record stops
    // counting as a sub-sample but keeps its five rows.
    maybe_free_full_dataset(d.get());
    EXPECT_FALSE(dataset_is_subsampled(d.get()));
    ASSERT_EQ(d->n, 5);
    // Rows 1 to 3 of the values 105 to 109 are 106, 107 and 108; after shrinking, the range is
    // renumbered to start at 0.
    d->t1 = 1;
    d->t2 = 3;
    ASSERT_EQ(dataset_shrink_obs_range(d.get()), 0);
    ASSERT_EQ(d->n, 3);
    EXPECT_EQ(d->t1, 0);
    EXPECT_EQ(d->t2, 2);
    EXPECT_EQ(d->Z[1][0], 106);
    EXPECT_EQ(d->Z[1][2], 108);
    // Restoring still succeeds although there is no longer a larger dataset to go back to.
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    EXPECT_EQ(d->n, 3);  // the dropped observations are gone for good
    EXPECT_EQ(get_full_length_n(), 3);
}

TEST(MapFile, SetReplaceForget)
{
    Dset d = numbered_series(2, 1, 100.0);
    EXPECT_EQ(dataset_get_mapfile(d.get()), nullptr);
    std::string path = "/tmp/a.geojson";
    dataset_set_mapfile(d.get(), path.c_str());
    path[5] = 'b';  // the record keeps its own copy
    EXPECT_STREQ(dataset_get_mapfile(d.get()), "/tmp/a.geojson");
    // The argument is the pointer the getter returned, so the setter must cope with input that may
    // be its own stored text.
    dataset_set_mapfile(d.get(), dataset_get_mapfile(d.get()));  // same text again
    EXPECT_STREQ(dataset_get_mapfile(d.get()), "/tmp/a.geojson");
    dataset_set_mapfile(d.get(), "");
    EXPECT_EQ(dataset_get_mapfile(d.get()), nullptr);
}

TEST(SideBySide, BlocksOfUnitsBecomeStackedSeries)
{
    // x1..x4 over 3 years: two blocks (x1,x2 and x3,x4) of two units each
    Dset d = numbered_series(3, 4, 100.0);
    ASSERT_EQ(simple_set_obs(d.get(), 1, "2001", OPT_T), 0);
    dataset_record *p = d.get();
    ASSERT_EQ(panelize_side_by_side_series(&p, 2, "y"), 0);
    // The conversion works in place: the holder d still owns the record, and p must not be left
    // pointing at another one.
    ASSERT_EQ(p, d.get());
    ASSERT_EQ(d->v, 3);
    ASSERT_EQ(d->n, 6);
    EXPECT_STREQ(d->varname[1], "y1");
    EXPECT_STREQ(d->varname[2], "y2");
    EXPECT_EQ(d->structure, STACKED_TIME_SERIES);
    // pd now counts the rows per unit, three years each, while panel_pd keeps the annual frequency
    // of the original data.
    EXPECT_EQ(d->pd, 3);
    EXPECT_EQ(d->panel_pd, 1);
    // Within a block the units follow one another: x1 fills rows 0 to 2 of y1 and x2 fills rows 3
    // to 5.
    const double y1[] = {100, 101, 102, 200, 201, 202};
    const double y2[] = {300, 301, 302, 400, 401, 402};
    for (int t = 0; t < 6; t++) {
        EXPECT_EQ(d->Z[1][t], y1[t]);
        EXPECT_EQ(d->Z[2][t], y2[t]);
    }
    char buf[OBSLEN];
    // Row 4 with three periods per unit is unit 4 / 3 + 1 = 2, period 4 % 3 + 1 = 2.
    EXPECT_STREQ(ntolabel(buf, 4, d.get()), "2:2");

    Dset one = numbered_series(2, 3, 100.0);
    p = one.get();
    // A single block stacks all three series into one of 3 * 2 = 6 rows, and the name then gets no
    // number.
    ASSERT_EQ(panelize_side_by_side_series(&p, 1, "z"), 0);
    EXPECT_STREQ(one->varname[1], "z");
    EXPECT_EQ(one->n, 6);
    for (int bad : {0, 2, 3}) {  // 3 series: no blocks of two or more units
        Dset three = numbered_series(2, 3, 100.0);
        p = three.get();
        EXPECT_NE(panelize_side_by_side_series(&p, bad, "w"), 0) << bad;
        // A refused call leaves the series alone; v is 4 for three series because index 0 counts
        // too.
        EXPECT_EQ(three->v, 4);
    }
}

TEST(Dates, MajorAndMinorPeriods)
{
    // Row t of data starting at start should fall in maj and min. From 1990:3, two quarters on is
    // 1991:1. For dated daily data the minor part is the month, so two days after 30 January gives
    // 2. In the panel, row 7 is unit 7 / 3 + 1 = 3, period 7 % 3 + 1 = 2.
    struct Case {
        int pd;
        const char *start;
        sikvo_opt opt;
        int t, maj, min;
    } cases[] = {
        {4, "1990:3", OPT_T, 0, 1990, 3},
        {4, "1990:3", OPT_T, 2, 1991, 1},
        {12, "2000:11", OPT_T, 3, 2001, 2},
        {1, "1970", OPT_T, 5, 1975, 1},
        {7, "2024-01-30", OPT_T, 2, 2024, 2},
        {5, "2024-01-30", OPT_T, 0, 2024, 1},
        {3, "1:1", OPT_S, 7, 3, 2},  // unit 3, period 2
        {1, "1", OPT_X, 4, 5, 1},
    };
    for (const Case &c : cases) {
        Dset d = numbered_series(12, 1, 100.0);
        ASSERT_EQ(simple_set_obs(d.get(), c.pd, c.start, c.opt), 0) << c.start;
        int maj = 0, min = 0;
        ASSERT_EQ(date_maj_min(c.t, d.get(), &maj, &min), 0);
        EXPECT_EQ(maj, c.maj) << c.start << " t=" << c.t;
        EXPECT_EQ(min, c.min) << c.start << " t=" << c.t;
    }
}

TEST(Dates, RowLabelsAndStartOfNewData)
{
    Dset d = numbered_series(4, 1, 100.0);
    ASSERT_EQ(simple_set_obs(d.get(), 4, "2000:1", OPT_T), 0);
    EXPECT_EQ(obs_string(d.get(), 2), "2000:3");
    // beyond the end of the data: dateton and merge_dateton agree
    EXPECT_EQ(merge_dateton("2003:2", d.get()), 13);
    // One quarter before the start is position -1. Unreadable text is negative as well, so the
    // sign alone does not separate the two.
    EXPECT_EQ(merge_dateton("1999:4", d.get()), -1);
    EXPECT_LT(merge_dateton("nonsense", d.get()), 0);

    ASSERT_EQ(dataset_allocate_obs_markers(d.get()), 0);
    const char *names[] = {"ann", "bob", "cy", "dee"};
    for (int t = 0; t < 4; t++) dataset_set_marker(d.get(), t, names[t], nullptr);
    // The labels are filled in before markers is set; from then on they replace the dates in
    // obs_string and dateton.
    d->markers = 1;
    EXPECT_EQ(obs_string(d.get(), 1), "bob");
    EXPECT_EQ(dateton("cy", d.get()), 2);
    EXPECT_LT(merge_dateton("cy", d.get()), 0);  // markers are not dates of new data
    EXPECT_EQ(merge_dateton("2000:4", d.get()), 3);
}

TEST(PlotX, YearFractionsForTimeSeriesOnly)
{
    // A period's x value is the year plus the elapsed fraction: 1990:3 is 1990 + 2/4, and three
    // quarters later it is 1991.25. Daily data divide by the days of the year, here 365.
    struct Case {
        int pd;
        const char *start;
        sikvo_opt opt;
        double x0, x3;  // NaN: no x values
    } cases[] = {
        {4, "1990:3", OPT_T, 1990.5, 1991.25},
        {12, "2000:1", OPT_T, 2000.0, 2000.25},
        {1, "1970", OPT_T, 1970, 1973},
        {7, "2023-01-01", OPT_T, 2023.0, 2023 + 3.0 / 365},
        {1, "1", OPT_X, NAN, NAN},
        {2, "1:1", OPT_S, NAN, NAN},
    };
    for (const Case &c : cases) {
        Dset d = numbered_series(4, 1, 100.0);
        ASSERT_EQ(simple_set_obs(d.get(), c.pd, c.start, c.opt), 0) << c.start;
        const double *x = sikvo_plotx(d.get(), OPT_NONE);
        if (std::isnan(c.x0)) {
            EXPECT_EQ(x, nullptr) << c.start;
            continue;
        }
        ASSERT_NE(x, nullptr) << c.start;
        EXPECT_NEAR(x[0], c.x0, 1e-9) << c.start;
        EXPECT_NEAR(x[3], c.x3, 1e-9) << c.start;
    }
}

TEST(Clock, LocalDateAndMonotonicMicroseconds)
{
    const char *tz = getenv("TZ");
    // The value is copied because a later setenv may invalidate the text getenv returned; tz
    // itself is afterwards only tested for null.
    std::string saved = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    // The C library picks up the changed TZ here; without this call the conversion could still use
    // the old zone.
    tzset();
    char buf[48];
    // 1970 is not a leap year, so 365 days after the epoch is exactly the next New Year.
    EXPECT_STREQ(sikvo_strftime(buf, sizeof buf, "%Y-%m-%d", 86400LL * 365), "1971-01-01");
    EXPECT_STREQ(sikvo_strftime(buf, 4, "%Y-%m-%d", 0), "");  // does not fit
    // The zone is put back, or removed if it was not set, so that later tests in the process are
    // not affected.
    if (tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();

    long long a = sikvo_monotonic_time();
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, nullptr);
    long long b = sikvo_monotonic_time();
    // The pause of 2,000,000 ns is 2000 microseconds at least; the five-second upper bound leaves
    // room for a busy machine while catching a wrong unit.
    EXPECT_GE(b - a, 2000);
    EXPECT_LT(b - a, 5000000);
}

TEST(DeleteSeries, PrunedListReportsTheKeptSeries)
{
    Dset d = numbered_series(2, 3, 100.0);
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    int list[] = {1, 3};
    // The first element of a list is its length, so list names series 3 alone. Announcing three
    // requested series makes the other 3 - 1 = 2 count as kept.
    list_deletion_set_d0(3);
    ASSERT_EQ(sikvo_delete_variables(list, nullptr, OPT_NONE, d.get(), nullptr, prn), 0);
    EXPECT_EQ(d->v, 3);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "Deleted 1 series\n2 series in use were kept\n");
    sikvo_print_reset_buffer(prn);
    // No count is announced this time, so the earlier one must have been used up.
    int again[] = {1, 2};
    ASSERT_EQ(sikvo_delete_variables(again, nullptr, OPT_NONE, d.get(), nullptr, prn), 0);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "Deleted 1 series\n");  // used once only
    sikvo_print_destroy(prn);
}

} // namespace
