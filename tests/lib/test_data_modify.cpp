// Resampling with replacement and padding daily data: the draws, the way
// back to the full data, and the calendar the padding completes.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

// x1 holds 101..100+n, so a value tells the observation it came from.
Dset numbered_data(int n)
{
    Dset d(create_new_dataset(2, n, 0));
    strcpy(d->varname[1], "x1");
    for (int t = 0; t < n; t++) d->Z[1][t] = 101.0 + t;
    return d;
}

TEST(Resample, SameSeedDrawsSameRowsFromTheSample)
{
    Dset a = numbered_data(30), b = numbered_data(30);
    // The draw must respect the sample in force: observations 11 to 20 hold 111 to 120, the bounds
    // checked below.
    ASSERT_EQ(set_sample("11", "20", a.get(), OPT_NONE), 0);
    ASSERT_EQ(set_sample("11", "20", b.get(), OPT_NONE), 0);
    ASSERT_EQ(dataset_resample(a.get(), 200, 12345), 0);
    ASSERT_EQ(dataset_resample(b.get(), 200, 12345), 0);
    EXPECT_EQ(series_values(a.get(), 1), series_values(b.get(), 1));
    EXPECT_EQ(a->n, 200);
    EXPECT_TRUE(dataset_is_resampled(a.get()));
    EXPECT_TRUE(dataset_is_subsampled(a.get()));
    std::vector<int> seen(10, 0);
    for (double x : series_values(a.get(), 1)) {
        ASSERT_GE(x, 111.0);
        ASSERT_LE(x, 120.0);
        seen[(size_t) (x - 111.0)]++;
    }
    // The chance that one given row is missed is 0.9 to the power 200, below one in a billion, and
    // the fixed seed makes the outcome the same on each run.
    for (int c : seen) EXPECT_GT(c, 0);  // 200 draws from 10 rows reach each
    // The label of a drawn observation names the row it came from.
    EXPECT_EQ(a->markers, 1);
    // The value is 100 plus the one-based observation number, so a drawn 111 must carry the label
    // 11.
    EXPECT_EQ(std::string(a->S[0]), std::to_string((int) a->Z[1][0] - 100));

    Dset c = numbered_data(30);
    ASSERT_EQ(set_sample("11", "20", c.get(), OPT_NONE), 0);
    ASSERT_EQ(dataset_resample(c.get(), 200, 54321), 0);
    EXPECT_NE(series_values(a.get(), 1), series_values(c.get(), 1));
}

TEST(Resample, RestoreGivesBackTheFullDataAndTheResamplingCanReturn)
{
    Dset d = numbered_data(12);
    std::vector<double> orig = series_values(d.get(), 1);
    ASSERT_EQ(dataset_resample(d.get(), 40, 99), 0);
    std::vector<double> drawn = series_values(d.get(), 1);
    ASSERT_EQ(dataset_add_series(d.get(), 1), 0);  // made in the resampled data only
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    EXPECT_FALSE(dataset_is_resampled(d.get()));
    EXPECT_EQ(d->n, 12);
    // Only the constant and x1 remain; the series added while resampled goes away with the
    // resampled data.
    EXPECT_EQ(d->v, 2);
    EXPECT_EQ(series_values(d.get(), 1), orig);

    // RESAMPLED stands in for a mask here. It brings back the same 40 draws, in the same order,
    // together with the seed that made them.
    ASSERT_EQ(restrict_sample_from_mask(RESAMPLED, d.get(), OPT_NONE), 0);
    EXPECT_TRUE(dataset_is_resampled(d.get()));
    EXPECT_EQ(series_values(d.get(), 1), drawn);
    EXPECT_EQ(d->rseed, 99u);
}

TEST(Resample, ResamplingAResampledDatasetDrawsFromItsRows)
{
    Dset d = numbered_data(50);
    ASSERT_EQ(set_sample("1", "5", d.get(), OPT_NONE), 0);
    ASSERT_EQ(dataset_resample(d.get(), 8, 7), 0);
    ASSERT_EQ(dataset_resample(d.get(), 100, 8), 0);
    EXPECT_EQ(d->n, 100);
    // The second draw works on the eight rows of the first, which came from observations 1 to 5.
    // Had it gone back to the full 50 rows, values above 105 would be all but certain among 100
    // draws.
    for (double x : series_values(d.get(), 1)) ASSERT_LE(x, 105.0);
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    // One restore leads straight to the full data, not to the eight rows in between.
    EXPECT_EQ(d->n, 50);
}

TEST(Resample, RestrictionsOfResampledDataAreRefused)
{
    Dset d = numbered_data(20);
    ASSERT_EQ(dataset_resample(d.get(), 25, 3), 0);
    std::vector<double> drawn = series_values(d.get(), 1);
    // The refusal must also leave the drawn rows in place, which the two checks after it confirm.
    EXPECT_NE(restrict_sample("x1 > 105", nullptr, d.get(), nullptr, OPT_R, nullptr, nullptr), 0);
    EXPECT_TRUE(dataset_is_resampled(d.get()));
    EXPECT_EQ(series_values(d.get(), 1), drawn);
    // Replacing the sample starts again from the full data.
    EXPECT_EQ(restrict_sample("x1 > 105", nullptr, d.get(), nullptr, OPT_R | OPT_P, nullptr,
                              nullptr), 0);
    // Of the full values 101 to 120, those above 105 are 106 to 120, so 15 rows. The count shows
    // that the condition was applied to the full data and not to the 25 draws.
    EXPECT_EQ(d->n, 15);
}

TEST(Resample, SessionSampleRecordNamesSeedAndCount)
{
    Dset d = numbered_data(20);
    // The seed is larger than a signed 64-bit integer can hold, and a double would round it, so
    // the record is right only if the number stays an unsigned 64-bit value all the way to the
    // text.
    ASSERT_EQ(dataset_resample(d.get(), 33, 18446744073709551557ULL), 0);
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    write_dataset_submask(d.get(), prn);
    EXPECT_STREQ(sikvo_print_get_buffer(prn),
                 " <resample seed=\"18446744073709551557\" n=\"33\"/>\n");
    sikvo_print_destroy(prn);
}

TEST(ModifyDataset, BadRequestsLeaveTheDataAlone)
{
    struct Case {
        int op;
        const char *param;
    };
    // Zero, negative, non-numeric and absent counts are refused, as is padding without dates. The
    // last case passes a bare operation number that modify_dataset must turn down.
    const Case cases[] = {
        {DS_RESAMPLE, "0"}, {DS_RESAMPLE, "-3"}, {DS_RESAMPLE, "ten"}, {DS_RESAMPLE, nullptr},
        {DS_PAD_DAILY, "7"},  // undated data
        {3, "5"},
    };
    for (const Case &c : cases) {
        Dset d = numbered_data(10);
        // A null parameter is replaced by a text in the message, because a null pointer must not
        // be streamed as a string.
        EXPECT_NE(modify_dataset(d.get(), c.op, nullptr, c.param, OPT_NONE, nullptr), 0)
            << c.op << " " << (c.param ? c.param : "(null)");
        EXPECT_EQ(d->n, 10);
        EXPECT_FALSE(dataset_is_subsampled(d.get()));
        EXPECT_EQ(d->Z[1][9], 110.0);
    }
}

// Daily data labelled by dates, as an import with gaps in the calendar
// leaves them.
Dset dated_rows(const std::vector<const char *> &dates)
{
    Dset d(create_new_dataset(2, (int) dates.size(), 1));
    strcpy(d->varname[1], "p");
    for (size_t t = 0; t < dates.size(); t++) {
        dataset_set_marker(d.get(), (int) t, dates[t], nullptr);
        // Values count the rows from 1, so after padding they show where each original row ended
        // up.
        d->Z[1][t] = 1.0 + (double) t;
    }
    // The value 2 goes with labels that are dates; the labels made by resampling leave 1 here.
    d->markers = 2;
    return d;
}

TEST(PadDaily, GapsBecomeMissingRowsOfTheChosenWeek)
{
    // 2024-01-05 is a Friday, 2024-01-06 a Saturday.
    struct Case {
        std::vector<const char *> dates;
        const char *days;
        int n;
        const char *first, *last;
        std::vector<double> p;  // NAN for a padded row
    };
    const double M = NAN;
    // The same four dates give different lengths. A five-day week adds only Thursday the 4th,
    // making 5 rows; a seven-day week also adds the 6th and 7th, making 7. In the six-day case
    // Sunday the 7th is skipped and only Monday the 8th is added. The last case has no gap and
    // must still become a dated daily series.
    const std::vector<Case> cases = {
        {{"2024-01-02", "2024-01-03", "2024-01-05", "2024-01-08"}, "5", 5, "2024-01-02",
         "2024-01-08", {1, 2, M, 3, 4}},
        {{"2024-01-02", "2024-01-03", "2024-01-05", "2024-01-08"}, "7", 7, "2024-01-02",
         "2024-01-08", {1, 2, M, 3, M, M, 4}},
        {{"2024-01-05", "2024-01-06", "2024-01-09"}, "6", 4, "2024-01-05", "2024-01-09",
         {1, 2, M, 3}},
        {{"2024-01-01", "2024-01-02"}, "5", 2, "2024-01-01", "2024-01-02", {1, 2}},
    };
    for (const Case &c : cases) {
        Dset d = dated_rows(c.dates);
        ASSERT_EQ(modify_dataset(d.get(), DS_PAD_DAILY, nullptr, c.days, OPT_NONE, nullptr), 0)
            << sikvo_errmsg_get();
        ASSERT_EQ(d->n, c.n);
        EXPECT_EQ(d->pd, atoi(c.days));
        EXPECT_EQ(d->structure, TIME_SERIES);
        // The labels are gone after padding: with a complete calendar, ntolabel can work out a
        // date from the start and the row number.
        EXPECT_EQ(d->S, nullptr);
        char buf[OBSLEN];
        EXPECT_STREQ(ntolabel(buf, 0, d.get()), c.first);
        EXPECT_STREQ(ntolabel(buf, d->n - 1, d.get()), c.last);
        for (int t = 0; t < d->n; t++) {
            if (std::isnan(c.p[(size_t) t])) {
                EXPECT_TRUE(std::isnan(d->Z[1][t])) << t;
                // The mask tells rows added by padding from rows that were in the data, which a
                // missing value alone could not do.
                EXPECT_EQ(d->padmask[t], 1);
            } else {
                EXPECT_EQ(d->Z[1][t], c.p[(size_t) t]) << t;
                EXPECT_EQ(d->padmask[t], 0);
            }
            // The constant must be 1 in the added rows as well, unlike the other series, which are
            // missing there.
            EXPECT_EQ(d->Z[0][t], 1.0);
        }
    }
}

TEST(PadDaily, CompleteDailyDataGainTheirWeekends)
{
    Dset d = numbered_data(6);
    // Six observations from a Thursday run Thu Fri Mon Tue Wed Thu. Saturday and Sunday go in at
    // index 2 and 3, so 103 moves from index 2 to 4 and 106 from 5 to 7.
    ASSERT_EQ(simple_set_obs(d.get(), 5, "2024-01-04", OPT_T), 0);  // Thursday
    ASSERT_EQ(modify_dataset(d.get(), DS_PAD_DAILY, nullptr, "7", OPT_NONE, nullptr), 0);
    EXPECT_EQ(d->n, 8);  // Thu Fri Sat Sun Mon Tue Wed Thu
    EXPECT_EQ(d->Z[1][1], 102.0);
    EXPECT_TRUE(std::isnan(d->Z[1][2]) && std::isnan(d->Z[1][3]));
    EXPECT_EQ(d->Z[1][4], 103.0);
    EXPECT_EQ(d->Z[1][7], 106.0);
}

TEST(PadDaily, RefusesWhatItCannotPlaceOrPadDown)
{
    struct Case {
        std::vector<const char *> dates;
        const char *days;
    };
    const Case cases[] = {
        {{"2024-01-05", "2024-01-06"}, "5"},    // a Saturday in a 5-day week
        {{"2024-01-02", "2024-01-03"}, "4"},
        {{"2024-01-02", "2024-01-03"}, "8"},
        {{"2024-01-03", "2024-01-02"}, "7"},    // out of order
        {{"2024-01-02", "2024-01-02"}, "7"},    // twice the same day
        {{"2024-01-02", "not a date"}, "7"},
    };
    for (const Case &c : cases) {
        Dset d = dated_rows(c.dates);
        EXPECT_NE(modify_dataset(d.get(), DS_PAD_DAILY, nullptr, c.days, OPT_NONE, nullptr), 0)
            << c.dates[0] << " " << c.days;
        // Both the row count and the date labels must survive a refusal, so a request can be
        // repeated with other days.
        EXPECT_EQ(d->n, 2);
        EXPECT_EQ(d->markers, 2);
    }
    // Padding only adds days: a seven-day series can't be cut to five this way.
    Dset seven = numbered_data(10);
    ASSERT_EQ(simple_set_obs(seven.get(), 7, "2024-01-01", OPT_T), 0);
    EXPECT_NE(modify_dataset(seven.get(), DS_PAD_DAILY, nullptr, "5", OPT_NONE, nullptr), 0);
    EXPECT_EQ(seven->n, 10);
}

using DatasetScript = script_fixture;

TEST_F(DatasetScript, ResampleAndPadAsCommands)
{
    struct Case {
        const char *script;
        int fails;
        double a, b;  // the scalars a and b the script leaves
    };
    // The first script ends on the full sample, so b is 10 again after 25 draws. In the second,
    // ten weekdays from Thursday 4 January reach Wednesday the 17th and span two weekends, hence
    // 14 rows.
    const Case cases[] = {
        {"nulldata 10\nset seed 5\ndataset resample 25\nscalar a = $nobs\n"
         "smpl --full\nscalar b = $nobs", 0, 25, 10},
        {"nulldata 10\nsetobs 5 2024-01-04 --time-series\ndataset pad-daily 7\n"
         "scalar a = $nobs\nscalar b = $pd", 0, 14, 7},
        {"nulldata 10\ndataset resample none", 1, 0, 0},
        {"nulldata 10\ndataset pad-daily 7", 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        Dset d(datainfo_new());
        std::string path = write_script("t.inp", c.script);
        int err = sikvo_run_script_file(&state, d.get(), path.c_str());
        EXPECT_EQ(err != 0, c.fails != 0) << sikvo_errmsg_get();
        if (c.fails) continue;
        EXPECT_EQ(sikvo_scalar_get_value("a", &err), c.a);
        EXPECT_EQ(sikvo_scalar_get_value("b", &err), c.b);
        // The scalars do not belong to the dataset, so they are removed here; otherwise the next
        // case could read values left by this one.
        destroy_user_vars();
    }
}

} // namespace
