// What a daily import offers to tidy: empty weekend rows of a seven-day
// calendar, other empty rows, or nothing.
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"

namespace {

// Two series over n days from the date; a row listed in blank is empty
// in both, '-' in weekend_values leaves Saturday and Sunday empty.
dataset_record *daily(int pd, const char *start, int n, const std::string &blank,
                      bool weekend_values)
{
    dataset_record *d = create_new_dataset(3, n, 0);
    d->structure = TIME_SERIES;
    d->pd = pd;
    d->sd0 = (double) get_epoch_day(start);
    strcpy(d->varname[1], "a");
    strcpy(d->varname[2], "b");
    for (int t = 0; t < n; t++) {
        bool weekend = pd == 7 && (t % 7 == 5 || t % 7 == 6);  // start on a Monday
        bool empty = blank.find("," + std::to_string(t) + ",") != std::string::npos ||
                     (weekend && !weekend_values);
        d->Z[1][t] = empty ? NAN : t;
        d->Z[2][t] = empty ? NAN : (t % 3 == 0 ? NAN : 2.0 * t);
    }
    return d;
}

} // namespace

TEST(DailyImport, VerdictAndDescription)
{
    // 2024-01-01 is a Monday
    struct {
        int pd;
        const char *blank;
        bool weekend_values;
        int verdict;
        const char *says;
    } cases[] = {
        {7, ",", false, 1, "all 4 weekend rows are empty"},
        {7, ",2,", false, 2, "1 other row(s) hold no values"},
        {7, ",2,8,", true, 3, "2 row(s) hold no values"},
        {7, ",", true, 0, ""},
        {5, ",", true, 0, ""},
        {5, ",0,3,", true, 3, "2 row(s) hold no values"},
        {6, ",4,", true, 3, "1 row(s) hold no values"},
    };
    for (auto &c : cases) {
        dataset_record *d = daily(c.pd, "2024-01-01", 14, c.blank, c.weekend_values);
        int err = 0;
        PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
        EXPECT_EQ(analyse_daily_import(d, prn), c.verdict) << c.pd << " " << c.blank;
        std::string said = sikvo_print_get_buffer(prn);
        if (*c.says) {
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        sikvo_print_destroy(prn);
        destroy_dataset(d);
    }
}

TEST(DailyImport, OnlyDatedDailyDataQualify)
{
    dataset_record *d = daily(7, "2024-01-01", 14, ",", false);
    d->sd0 = 1;  // undated
    EXPECT_EQ(analyse_daily_import(d, nullptr), 0);
    d->sd0 = (double) get_epoch_day("2024-01-01");
    d->structure = CROSS_SECTION;
    EXPECT_EQ(analyse_daily_import(d, nullptr), 0);
    d->structure = TIME_SERIES;
    d->pd = 12;
    EXPECT_EQ(analyse_daily_import(d, nullptr), 0);
    destroy_dataset(d);
    EXPECT_EQ(analyse_daily_import(nullptr, nullptr), 0);
}
