// Observation labels and dates both ways, the sample range, and
// sub-samples that give back the full data exactly.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "sikvo/libsikvo.h"

namespace {

// Checks how observation numbers turn into labels and back, how the sample range moves, and how
// rows are dropped and restored. The data mostly come from numbered_series, whose x1 holds 10 + t,
// so a kept value tells which full row it came from. The sub-sample tests restrict the dataset in
// place, look at the smaller n, and in many cases restore it and compare with what was there
// before. The library remembers the full data between those two calls, which is why some queries
// take no dataset argument.
std::string label(const dataset_record *d, int t)
{
    char buf[OBSLEN];
    // The result becomes a std::string here because buf ends with this call.
    return ntolabel(buf, t, d);
}

TEST(Dates, LabelsAndObservationNumbersBothWays)
{
    struct Case {
        int pd;
        const char *start;
        sikvo_opt opt;
        int t;
        const char *label;
    };
    // t counts from 0. In quarterly data from 1990:3, t = 2 passes 1990:4 and lands on 1991:1.
    // With five days a week, t = 7 from Monday 1 January is one week plus two days, so 10 January.
    // In a panel of ten periods t = 59 is 5 * 10 + 9, which is unit 6, period 10.
    const Case cases[] = {
        {1, "1990", OPT_T, 0, "1990"},
        {1, "1990", OPT_T, 12, "2002"},
        {4, "1990:1", OPT_T, 5, "1991:2"},
        {4, "1990:3", OPT_T, 2, "1991:1"},
        {12, "1990:01", OPT_T, 13, "1991:02"},
        {12, "1990:11", OPT_T, 2, "1991:01"},
        {7, "1990-01-02", OPT_T, 30, "1990-02-01"},
        {5, "1990-01-05", OPT_T, 1, "1990-01-08"},   // Friday, then Monday
        {5, "1990-01-01", OPT_T, 7, "1990-01-10"},
        {6, "1990-01-06", OPT_T, 1, "1990-01-08"},   // Saturday, then Monday
        {52, "1990-01-01", OPT_T, 2, "1990-01-15"},
        {24, "1:01", OPT_T, 25, "2:02"},
        {10, "1950", OPT_T, 3, "1980"},
        {1, "1", OPT_X, 41, "42"},
        {5, "1:1", OPT_S, 7, "2:3"},
        {12, "1:01", OPT_S, 13, "2:02"},
        // a panel of ten periods is labelled unit:period, not by decade
        {10, "1:1", OPT_S, 13, "2:04"},
        {10, "1:1", OPT_S, 59, "6:10"},
        {20, "1:1", OPT_S, 25, "2:06"},
    };
    for (const Case &c : cases) {
        // Sixty rows divide evenly by the panel lengths in the table (5, 10, 12 and 20), as a
        // stacked structure requires, and leave t = 59 as the last valid row.
        Dset d = numbered_series(60, 1, 10.0);
        ASSERT_EQ(simple_set_obs(d.get(), c.pd, c.start, c.opt), 0) << c.start;
        EXPECT_EQ(label(d.get(), c.t), c.label) << c.pd << " " << c.start;
        EXPECT_EQ(dateton(c.label, d.get()), c.t) << c.label;
        // The stored start must be spelled as ntolabel spells it, or the two would disagree about
        // the first row.
        EXPECT_STREQ(d->stobs, label(d.get(), 0).c_str());
    }
}

TEST(Dates, UnreadableLabels)
{
    struct Case {
        int pd;
        const char *start;
        const char *text;
    };
    const Case cases[] = {
        {4, "1990:1", "1990:5"},
        {4, "1990:1", "spring"},
        {12, "1990:01", "1990:13"},
        {5, "1990-01-01", "1990-01-06"},   // a Saturday in a 5-day week
        {7, "1990-01-01", "1990-02-30"},
        {1, "1990", "1990:1"},
    };
    for (const Case &c : cases) {
        Dset d = numbered_series(40, 1, 10.0);
        ASSERT_EQ(simple_set_obs(d.get(), c.pd, c.start, OPT_T), 0);
        int t = dateton(c.text, d.get());
        // A refusal may be a negative number or one past the end. What matters is that the text
        // never yields a usable row index.
        EXPECT_TRUE(t < 0 || t >= d->n) << c.text;
    }
}

// One good request is followed by four bad ones: a seventh quarter, 10 rows in units of 3, a
// five-day week starting on a Saturday, and a frequency of 0. The checks at the end must still see
// the good one.
TEST(Dates, BadStructureRequestsLeaveTheDataAlone)
{
    Dset d = numbered_series(10, 1, 10.0);
    ASSERT_EQ(simple_set_obs(d.get(), 4, "2000:2", OPT_T), 0);
    EXPECT_NE(simple_set_obs(d.get(), 4, "2000:7", OPT_T), 0);
    EXPECT_NE(simple_set_obs(d.get(), 3, "1:1", OPT_S), 0);  // 10 is not 3 units
    EXPECT_NE(simple_set_obs(d.get(), 5, "1990-01-06", OPT_T), 0);
    EXPECT_NE(simple_set_obs(d.get(), 0, "1", OPT_T), 0);
    EXPECT_EQ(d->pd, 4);
    EXPECT_STREQ(d->stobs, "2000:2");
}

TEST(Dates, EpochDaysAndDayCounts)
{
    // Days are counted with 1 January of year 1 as day 1, so 1970-01-01 is 719163 and a negative
    // result is free to mean an unreadable date.
    EXPECT_EQ(get_epoch_day("1970-01-01"), 719163);
    EXPECT_EQ(get_epoch_day("1970/01/02"), 719164);
    EXPECT_EQ(get_epoch_day("19700103"), 719165);
    EXPECT_LT(get_epoch_day("1970-13-01"), 0);
    char buf[OBSLEN];
    EXPECT_STREQ(epoch_day_to_string(buf, 719163), "1970-01-01");
    int err = 0;
    // Mon 1990-01-01 .. Sun 1990-01-14
    long a = get_epoch_day("1990-01-01"), b = get_epoch_day("1990-01-14");
    // Both ends count. The fourteen days hold two weekends, which leaves 10 for a five-day week.
    EXPECT_EQ(day_span(a, b, 5, &err), 10);
    EXPECT_EQ(day_span(a, b, 7, &err), 14);
    // The third quarter starts (3 - 1) / 4 of the way through the year, hence 1990.5.
    EXPECT_NEAR(get_date_x(4, "1990:3"), 1990.5, 1e-12);
    char obs[] = "1990.2";
    EXPECT_STREQ(colonize_obs(obs), "1990:2");
}

TEST(SampleRange, LabelsNumbersAndErrors)
{
    Dset d = numbered_series(20, 1, 10.0);
    ASSERT_EQ(simple_set_obs(d.get(), 4, "2000:1", OPT_T), 0);
    // Four quarters separate 2000:1 from 2001:1, so t1 is 4, and 2002:4 is row 11.
    ASSERT_EQ(set_sample("2001:1", "2002:4", d.get(), 0), 0);
    EXPECT_EQ(d->t1, 4);
    EXPECT_EQ(d->t2, 11);
    ASSERT_EQ(set_sample(";", "15", d.get(), 0), 0);  // keep the start; number 15
    EXPECT_EQ(d->t1, 4);
    EXPECT_EQ(d->t2, 14);
    // The range runs backwards here, and the next two reach before 2000:1 and past 2004:4, the
    // last of the 20 quarters. After these failures t1 and t2 must stand as they were.
    EXPECT_NE(set_sample("2003:1", "2001:1", d.get(), 0), 0);
    EXPECT_NE(set_sample("1999:1", "2001:1", d.get(), 0), 0);
    EXPECT_NE(set_sample("2000:1", "2020:1", d.get(), 0), 0);
    EXPECT_EQ(d->t1, 4);
    EXPECT_EQ(d->t2, 14);
    // A range moves only t1 and t2 while n stays at 20, so it does not count as a sub-sample, yet
    // restoring still widens it to the last row.
    EXPECT_FALSE(dataset_is_subsampled(d.get()));
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    EXPECT_EQ(d->t2, 19);
}

// A copy of every value, name and count, to compare after a restore.
struct Snapshot {
    int v = 0, n = 0, pd = 0, structure = 0;
    std::string stobs;
    std::vector<std::string> names;
    std::vector<std::vector<double>> Z;

    // The values are copied out of the dataset, so the snapshot stays valid while d is cut down
    // and rebuilt. Series 0 is included.
    explicit Snapshot(const dataset_record *d)
        : v(d->v), n(d->n), pd(d->pd), structure(d->structure), stobs(d->stobs)
    {
        for (int i = 0; i < d->v; i++) {
            names.emplace_back(d->varname[i]);
            Z.emplace_back(d->Z[i], d->Z[i] + d->n);
        }
    }
    void expect_same(const dataset_record *d) const
    {
        // The counts are asserted first because the loops below index d by the saved v and n, and
        // a smaller dataset would be read past its end.
        ASSERT_EQ(d->v, v);
        ASSERT_EQ(d->n, n);
        EXPECT_EQ(d->pd, pd);
        EXPECT_EQ(d->structure, structure);
        EXPECT_EQ(stobs, d->stobs);
        for (int i = 0; i < v; i++) {
            EXPECT_EQ(names[(size_t) i], d->varname[i]);
            for (int t = 0; t < n; t++) {
                double a = Z[(size_t) i][(size_t) t], b = d->Z[i][t];
                // NaN never equals itself, so two missing values need their own test to count as
                // the same.
                EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || a == b) << i << "," << t;
            }
        }
    }
};

TEST(SubSample, RestrictionsAndExactRestore)
{
    struct Case {
        sikvo_opt opt;
        const char *param;
        int kept;
    };
    // Ten rows less the two missing ones at 2 and 7 give 8. The dummy is 1 at rows 1, 4 and 8,
    // which gives 3. The last case asks for 4 rows at random.
    const Case cases[] = {
        {OPT_M, nullptr, 8},   // x1 has two missing values
        {OPT_O, "dum", 3},
        {OPT_N, "4", 4},
    };
    for (const Case &c : cases) {
        Dset d = numbered_series(10, 2, 10.0);
        ASSERT_EQ(simple_set_obs(d.get(), 4, "1990:1", OPT_T), 0);
        d->Z[1][2] = NAN;
        d->Z[1][7] = NAN;
        std::vector<double> dum = {0, 1, 0, 0, 1, 0, 0, 0, 1, 0};
        int vd = dataset_add_named_series(d.get(), "dum", dum.data());
        ASSERT_GT(vd, 0);
        // Taken after dum is added, so that the series is part of what the restore must bring
        // back.
        Snapshot before(d.get());
        int err = 0;
        PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
        ASSERT_EQ(restrict_sample(c.param, nullptr, d.get(), nullptr, c.opt, prn, nullptr), 0);
        EXPECT_TRUE(dataset_is_subsampled(d.get()));
        EXPECT_TRUE(complex_subsampled());
        EXPECT_EQ(d->n, c.kept);
        EXPECT_EQ(get_full_length_n(), 10);
        EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("Dropped"), std::string::npos);
        sikvo_print_destroy(prn);
        ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
        EXPECT_FALSE(dataset_is_subsampled(d.get()));
        before.expect_same(d.get());
    }
}

// Rows with any missing value, or rows with no valid value at all.
TEST(SubSample, MissingRows)
{
    struct Case {
        sikvo_opt opt;
        int kept;
    };
    // Rows 2, 5, 7 and 8 lack at least one value, so OPT_M keeps 6. Only row 2 lacks both, so
    // OPT_A keeps 9.
    const Case cases[] = {{OPT_M, 6}, {OPT_A, 9}};
    for (const Case &c : cases) {
        Dset d = numbered_series(10, 2, 10.0);
        d->Z[1][2] = d->Z[2][2] = NAN;  // nothing valid at 3
        d->Z[1][5] = NAN;
        d->Z[2][7] = d->Z[2][8] = NAN;
        ASSERT_EQ(restrict_sample(nullptr, nullptr, d.get(), nullptr, c.opt, nullptr, nullptr), 0);
        EXPECT_EQ(d->n, c.kept) << c.opt;
        ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    }
}

// The same seed draws the same random sub-sample, so a replayed log
// repeats it; another seed draws another.
TEST(SubSample, RandomDrawFollowsTheSeed)
{
    auto draw = [](unsigned seed) {
        Dset d = numbered_series(50, 1, 10.0);
        // Seeding comes straight before the draw, so nothing else can use up random numbers in
        // between.
        sikvo_rand_set_seed(seed);
        EXPECT_EQ(restrict_sample("12", nullptr, d.get(), nullptr, OPT_N, nullptr, nullptr), 0);
        // The values are copied before the restore puts the full rows back in d. The lambda uses
        // EXPECT because a fatal assertion returns without a value, which would not compile here.
        std::vector<double> kept(d->Z[1], d->Z[1] + d->n);
        EXPECT_EQ(restore_full_sample(d.get(), nullptr), 0);
        return kept;
    };
    std::vector<double> a = draw(271828), b = draw(271828), c = draw(4242);
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(SubSample, ChangesMadeInsideAreKeptOnRestore)
{
    Dset d = numbered_series(6, 1, 10.0);
    std::vector<double> dum = {1, 0, 1, 0, 1, 0};
    dataset_add_named_series(d.get(), "odd", dum.data());
    // This keeps full rows 0, 2 and 4, so sub-sample row i is full row 2 * i. The label "3" below
    // is full row 2 counted from 1.
    ASSERT_EQ(restrict_sample("odd", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    ASSERT_EQ(d->n, 3);
    EXPECT_STREQ(d->S[1], "3");  // observations keep their labels
    d->Z[1][1] = -5;             // full observation 2
    std::vector<double> y = {7, 8, 9};
    dataset_add_named_series(d.get(), "y", y.data());
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    ASSERT_EQ(d->n, 6);
    EXPECT_EQ(d->Z[1][2], -5);
    // Full row 1 was outside the sub-sample, so it keeps its old value 10 + 1.
    EXPECT_EQ(d->Z[1][1], 11);
    int vy = current_series_index(d.get(), "y");
    ASSERT_GT(vy, 0);
    // The third value of y belongs to full row 4. Rows that were outside when y was made have no
    // value and come back missing.
    EXPECT_EQ(d->Z[vy][4], 9);
    EXPECT_TRUE(std::isnan(d->Z[vy][1]));
}

TEST(SubSample, CompoundReplaceAndFailures)
{
    Dset d = numbered_series(8, 1, 10.0);
    ASSERT_EQ(simple_set_obs(d.get(), 1, "2000", OPT_T), 0);
    std::vector<double> a = {1, 1, 1, 1, 0, 0, 1, 1};
    std::vector<double> b = {1, 0, 1, 0, 1, 0, 1, 0};
    std::vector<double> z = {0, 0, 0, 0, 0, 0, 0, 0};
    dataset_add_named_series(d.get(), "a", a.data());
    dataset_add_named_series(d.get(), "b", b.data());
    dataset_add_named_series(d.get(), "z", z.data());
    Snapshot full(d.get());

    ASSERT_EQ(restrict_sample("a", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    ASSERT_EQ(d->n, 6);
    // A second restriction narrows the first: a keeps rows 0 to 3, 6 and 7, and of these b keeps
    // 0, 2 and 6. With OPT_P below, b is applied to the full data instead and keeps 0, 2, 4 and 6.
    ASSERT_EQ(restrict_sample("b", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    EXPECT_EQ(d->n, 3);  // both a and b
    ASSERT_EQ(restrict_sample("b", nullptr, d.get(), nullptr, OPT_O | OPT_P, nullptr, nullptr), 0);
    EXPECT_EQ(d->n, 4);  // b alone
    // Nothing left, not a dummy, unknown: each refused, the sample kept.
    EXPECT_NE(restrict_sample("z", nullptr, d.get(), nullptr, OPT_O | OPT_P, nullptr, nullptr), 0);
    EXPECT_EQ(d->n, 4);
    EXPECT_NE(restrict_sample("x1", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    EXPECT_NE(restrict_sample("nosuch", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    // Nine rows are more than the eight the full data have.
    EXPECT_NE(restrict_sample("9", nullptr, d.get(), nullptr, OPT_N, nullptr, nullptr), 0);
    EXPECT_EQ(d->n, 4);
    // One restore undoes the whole chain of restrictions, not just the last.
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    full.expect_same(d.get());
}

TEST(SubSample, ContiguousTimeSeriesStaysDated)
{
    Dset d = numbered_series(12, 1, 10.0);
    ASSERT_EQ(simple_set_obs(d.get(), 4, "1990:1", OPT_T), 0);
    std::vector<double> mid(12, 0.0);
    // Rows 3 to 8 are six quarters without a gap, from 1990:4 to 1992:1, so the result can stay a
    // time series with a new start. Row 1 is then 1991:1, which was row 4 before.
    for (int t = 3; t < 9; t++) mid[(size_t) t] = 1;
    dataset_add_named_series(d.get(), "mid", mid.data());
    ASSERT_EQ(restrict_sample("mid", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    EXPECT_EQ(d->structure, TIME_SERIES);
    EXPECT_STREQ(d->stobs, "1990:4");
    EXPECT_STREQ(d->endobs, "1992:1");
    EXPECT_EQ(dateton("1991:1", d.get()), 1);
}

TEST(SubSample, PanelKeepsWholeUnits)
{
    Dset d = numbered_series(6, 1, 10.0);
    ASSERT_EQ(simple_set_obs(d.get(), 2, "1:1", OPT_S), 0);
    // With two periods per unit this drops the second of three units entirely, so the panel
    // remains balanced with pd still 2.
    std::vector<double> keep = {1, 1, 0, 0, 1, 1};
    dataset_add_named_series(d.get(), "keep", keep.data());
    ASSERT_EQ(restrict_sample("keep", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    EXPECT_EQ(d->structure, STACKED_TIME_SERIES);
    EXPECT_EQ(d->n, 4);
    EXPECT_EQ(d->pd, 2);
}

TEST(SubSample, PermanentAndStatus)
{
    Dset d = numbered_series(6, 1, 10.0);
    std::vector<double> keep = {1, 1, 0, 1, 1, 1};
    dataset_add_named_series(d.get(), "keep", keep.data());
    ASSERT_EQ(restrict_sample("keep", nullptr, d.get(), nullptr, OPT_O, nullptr, nullptr), 0);
    int err = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    print_sample_status(d.get(), prn);
    std::string s = sikvo_print_get_buffer(prn);
    EXPECT_NE(s.find("Full dataset: 1 to 6 (n = 6)"), std::string::npos) << s;
    EXPECT_NE(s.find("n = 5"), std::string::npos) << s;
    sikvo_print_destroy(prn);
    // Starting at -1 shows that the call below really writes the 0.
    int nm = -1;
    ASSERT_EQ(perma_sample(d.get(), OPT_T, nullptr, &nm), 0);
    EXPECT_EQ(nm, 0);
    EXPECT_FALSE(dataset_is_subsampled(d.get()));
    EXPECT_EQ(d->n, 5);
    // Once the sample is permanent there is nothing wider to go back to, so this succeeds and n
    // stays at 5.
    ASSERT_EQ(restore_full_sample(d.get(), nullptr), 0);
    EXPECT_EQ(d->n, 5);
}

TEST(SubSample, BooleanCondition)
{
    Dset d = numbered_series(10, 1, 10.0);
    ASSERT_EQ(restrict_sample("x1 > 12 && x1 < 16", nullptr, d.get(), nullptr, OPT_R, nullptr,
                              nullptr), 0) << sikvo_errmsg_get();
    // x1 runs from 10 to 19, so 13, 14 and 15 pass.
    ASSERT_EQ(d->n, 3);
    EXPECT_EQ(d->Z[1][0], 13);
    EXPECT_STREQ(d->restriction, "x1 > 12 && x1 < 16");
    // A condition that cannot be evaluated must leave the standing sub-sample of three rows alone.
    EXPECT_NE(restrict_sample("nosuch > 1", nullptr, d.get(), nullptr, OPT_R, nullptr, nullptr), 0);
    EXPECT_EQ(d->n, 3);
}

TEST(SubSample, MaskRoundTrip)
{
    Dset d = numbered_series(5, 1, 10.0);
    // The entries are the bytes 0 and 1, not digits, so the copy is compared by length with
    // memcmp. A string comparison would stop at the first 0.
    const char mask[] = {1, 0, 1, 1, 0};
    ASSERT_EQ(restrict_sample_from_mask(mask, d.get(), 0), 0);
    EXPECT_EQ(d->n, 3);
    int err = 0;
    char *copy = copy_dataset_submask(d.get(), &err);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(memcmp(copy, mask, 5), 0);
    free(copy);
    // Rows 0, 2 and 3 are kept, so the last one holds 10 + 3. The copied mask is the caller's to
    // free.
    EXPECT_EQ(d->Z[1][2], 13);
}

} // namespace
