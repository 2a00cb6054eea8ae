// Changing the frequency of time series: compaction checked against R's
// aggregate() on AirPassengers (tests/fixtures/data/make-compact.R), the
// calendar periods of daily data, spreading, and expansion.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace {

// Each line of the fixture is a name followed by its numbers, and the map holds the numbers under
// that name. If the fixture can't be opened the map comes back empty, and the size check in the
// test then fails instead of comparing nothing.
std::map<std::string, std::vector<double>> reference()
{
    std::map<std::string, std::vector<double>> out;
    std::ifstream in(test_fixture_path("data/compact_airpass.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        double x = 0;
        while (words >> x) out[name].push_back(x);
    }
    return out;
}

// AirPassengers from 1949:02 to 1960:11.
dataset_record *airpass_trimmed()
{
    char path[MAXLEN];
    snprintf(path, sizeof path, "%s", "airpass.sdx");
    EXPECT_EQ(detect_filetype(path, OPT_P), SIKVO_XML_DATA);
    dataset_record *d = datainfo_new();
    EXPECT_EQ(sikvo_read_sdx(path, d, OPT_B, nullptr), 0) << sikvo_errmsg_get();
    // Rows are dropped from the end, so this first drop removes 1960:12. To lose 1949:01 as well,
    // the next loop moves the values one place down and the second drop removes the leftover last
    // row. The file's 144 months thus become 142.
    EXPECT_EQ(dataset_drop_observations(d, 1), 0);
    for (int t = 0; t + 1 < d->n; t++) d->Z[1][t] = d->Z[1][t + 1];
    EXPECT_EQ(dataset_drop_observations(d, 1), 0);
    // The start date is set last, once the first value really is that of 1949:02.
    EXPECT_EQ(simple_set_obs(d, 12, "1949:02", OPT_T), 0);
    return d;
}

std::vector<double> values(const dataset_record *d, int i)
{
    return std::vector<double>(d->Z[i], d->Z[i] + d->n);
}

TEST(Compaction, MonthlyToQuarterlyAndAnnualAsR)
{
    auto ref = reference();
    struct Case {
        int pd, method;
        const char *ref, *stobs, *endobs;
    };
    // Incomplete periods at either end are left out. February and March 1949 do not fill a
    // quarter, nor do October and November 1960, so the quarters run from 1949:2 to 1960:3. For
    // the same reason the years run from 1950 to 1959.
    const Case cases[] = {
        {4, COMPACT_SUM, "quarterly_sum", "1949:2", "1960:3"},
        {4, COMPACT_AVG, "quarterly_avg", "1949:2", "1960:3"},
        {4, COMPACT_SOP, "quarterly_first", "1949:2", "1960:3"},
        {4, COMPACT_EOP, "quarterly_last", "1949:2", "1960:3"},
        {1, COMPACT_AVG, "annual_avg", "1950", "1959"},
        {1, COMPACT_SUM, "annual_sum", "1950", "1959"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ref);
        // Compaction changes the dataset in place, so each case loads its own.
        dataset_record *d = airpass_trimmed();
        ASSERT_EQ(compact_dataset(d, c.pd, c.method, 0, 0), 0) << sikvo_errmsg_get();
        EXPECT_EQ(d->pd, c.pd);
        EXPECT_STREQ(d->stobs, c.stobs);
        EXPECT_STREQ(d->endobs, c.endobs);
        const std::vector<double> &want = ref[c.ref];
        ASSERT_EQ(d->n, (int) want.size());
        for (int t = 0; t < d->n; t++) EXPECT_NEAR(d->Z[1][t], want[(size_t) t], 1e-9 * want[(size_t) t]);
        EXPECT_EQ(series_get_compact_method(d, 1), c.method);
        destroy_dataset(d);
    }
}

TEST(Compaction, OwnMethodsSpreadAndExpansion)
{
    dataset_record *d = create_new_dataset(3, 6, 0);
    snprintf(d->varname[1], VNAMELEN, "a");
    snprintf(d->varname[2], VNAMELEN, "b");
    for (int t = 0; t < 6; t++) {
        d->Z[1][t] = t + 1;
        d->Z[2][t] = 10 * (t + 1);
    }
    d->Z[2][4] = NAN;
    ASSERT_EQ(simple_set_obs(d, 12, "2000:01", OPT_T), 0);
    // The copy is taken before series 2 gets a method of its own, so the spread below starts from
    // monthly data without one.
    dataset_record *s = dataset_copy(d, nullptr);
    series_set_compact_method(d, 2, COMPACT_EOP);
    ASSERT_EQ(compact_dataset(d, 4, COMPACT_AVG, 0, 0), 0);
    // Series 1 follows the method of the call: the means of 1, 2, 3 and of 4, 5, 6 are 2 and 5.
    // Series 2 keeps its own end-of-period method, so it takes 30 and 60, and the missing fifth
    // month does not matter.
    EXPECT_EQ(values(d, 1), (std::vector<double>{2, 5}));
    EXPECT_EQ(values(d, 2), (std::vector<double>{30, 60}));

    ASSERT_EQ(compact_dataset(s, 4, COMPACT_SPREAD, 0, 0), 0) << sikvo_errmsg_get();
    // The constant plus two series times three months makes seven. Within a series the last month
    // of the quarter comes first, so a_m3 is {3, 6} and a_m1 is {1, 4}. Series 5 is b_m2, whose
    // second value is the missing May.
    ASSERT_EQ(s->v, 7);
    EXPECT_STREQ(s->varname[1], "a_m3");
    EXPECT_STREQ(s->varname[6], "b_m1");
    EXPECT_EQ(values(s, 1), (std::vector<double>{3, 6}));
    EXPECT_EQ(values(s, 3), (std::vector<double>{1, 4}));
    EXPECT_TRUE(std::isnan(s->Z[5][1]));
    // Each spread series forms a MIDAS set that the set readers recognise.
    for (int first : {1, 4}) {
        EXPECT_EQ(series_is_midas_anchor(s, first), 3);
        EXPECT_EQ(series_get_midas_period(s, first + 1), 2);
        const int set[] = {3, first, first + 1, first + 2};
        EXPECT_TRUE(sikvo_is_midas_list(set, s));
    }
    destroy_dataset(s);

    ASSERT_EQ(expand_dataset(d, 12), 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->n, 6);
    EXPECT_STREQ(d->stobs, "2000:01");
    // Expansion repeats each quarterly value for its three months; the monthly values from before
    // the compaction do not return.
    EXPECT_EQ(values(d, 1), (std::vector<double>{2, 2, 2, 5, 5, 5}));
    EXPECT_NE(expand_dataset(d, 4), 0);   // monthly does not expand
    EXPECT_NE(compact_dataset(d, 52, COMPACT_AVG, 0, 0), 0);
    destroy_dataset(d);
}

// Five-day data from Thursday 2024-02-29 to Tuesday 2024-03-12.
TEST(Compaction, DailyToWeeklyAndMonthly)
{
    dataset_record *d = create_new_dataset(2, 9, 0);
    snprintf(d->varname[1], VNAMELEN, "x");
    for (int t = 0; t < 9; t++) d->Z[1][t] = t + 1;   // Th F | M Tu W Th F | M Tu
    ASSERT_EQ(simple_set_obs(d, 5, "2024-02-29", OPT_T), 0);
    struct Case {
        int pd, method, weekstart, repday;
        const char *stobs;
        std::vector<double> x;
    };
    // Weeks cut off at the ends are kept here. With Monday as first day the sums are 1+2,
    // 3+4+5+6+7 and 8+9. Starting on Sunday gives the same groups but an earlier start date. Day 2
    // is Tuesday, which the first week lacks, hence NAN. February holds only the 29th, and March
    // sums 2 to 9, which is 44.
    const Case cases[] = {
        {52, COMPACT_SUM, 1, 0, "2024-02-26", {3, 25, 17}},
        {52, COMPACT_AVG, 7, 0, "2024-02-25", {1.5, 5, 8.5}},
        {52, COMPACT_WDAY, 1, 2, "2024-02-26", {NAN, 4, 9}},
        {12, COMPACT_SUM, 0, 0, "2024:02", {1, 44}},
        {12, COMPACT_EOP, 0, 0, "2024:02", {1, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stobs);
        dataset_record *w = dataset_copy(d, nullptr);
        ASSERT_EQ(compact_dataset(w, c.pd, c.method, c.weekstart, c.repday), 0) << sikvo_errmsg_get();
        EXPECT_EQ(w->pd, c.pd);
        EXPECT_STREQ(w->stobs, c.stobs);
        ASSERT_EQ(w->n, (int) c.x.size());
        for (int t = 0; t < w->n; t++) {
            // NAN compares unequal to itself, so an expected missing value needs its own test.
            if (std::isnan(c.x[(size_t) t])) EXPECT_TRUE(std::isnan(w->Z[1][t]));
            else EXPECT_EQ(w->Z[1][t], c.x[(size_t) t]);
        }
        destroy_dataset(w);
    }
    EXPECT_NE(compact_dataset(d, 4, COMPACT_SPREAD, 0, 0), 0);
    destroy_dataset(d);
}

} // namespace
