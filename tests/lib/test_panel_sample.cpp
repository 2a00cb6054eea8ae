// Panel samples: periods and units chosen by command lines, restrictions
// that keep the panel balanced, and the series that names the units.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/exec.h"

namespace {

// 4 units of 5 periods; x = 10 * unit + period (both from 1); a string
// series names the units, another does not.
struct PanelSample : ::testing::Test {
    // Created afresh in SetUp and destroyed in TearDown, so a sample or structure set by one test
    // does not reach the next.
    dataset_record *dset = nullptr;

    void SetUp() override
    {
        dset = create_new_dataset(4, 20, 0);
        const char *names[] = {"x", "city", "colour"};
        for (int i = 1; i <= 3; i++) snprintf(dset->varname[i], VNAMELEN, "%s", names[i - 1]);
        for (int t = 0; t < 20; t++) {
            // Integer division gives the unit and the remainder the period: t = 7 is unit 2,
            // period 3, so x = 23.
            dset->Z[1][t] = 10.0 * (t / 5 + 1) + t % 5 + 1;
            // The codes run from 1, so code 1 is the first string of the table, Oslo, and code 4
            // is Pune.
            dset->Z[2][t] = t / 5 + 1;
            // The colour changes from one period to the next within a unit, so it cannot name
            // units; BadRangesLeaveTheSampleAsItWas relies on that.
            dset->Z[3][t] = t % 2 + 1;
        }
        const char *cities[] = {"Oslo", "Rome", "Lima", "Pune"};
        series_set_string_table(dset, 2, table(cities, 4));
        const char *colours[] = {"red", "blue"};
        series_set_string_table(dset, 3, table(colours, 2));
        ASSERT_EQ(simple_set_obs(dset, 5, "1:1", OPT_S), 0);
    }
    void TearDown() override { destroy_dataset(dset); }

    // Copies the literals into an allocated array and hands that to series_table_new; nothing is
    // freed here.
    static series_table *table(const char **s, int n)
    {
        char **a = strings_array_new(n);
        for (int k = 0; k < n; k++) a[k] = sikvo_strdup(s[k]);
        return series_table_new(a, n, nullptr);
    }

    // Runs one command line with a command, state and printer of its own, so what carries over
    // between calls is what the line did to dset.
    int exec(const char *line)
    {
        std::vector<char> buf(MAXLINE, '\0');
        sikvo_cmd cmd;
        sikvo_cmd_init(&cmd);
        exec_state s;
        int err = 0;
        PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
        sikvo_exec_state_init(&s, 0, buf.data(), &cmd, nullptr, prn);
        snprintf(buf.data(), MAXLINE, "%s", line);
        // The code is kept in rc so that the state, command and printer are released on failure
        // too.
        int rc = sikvo_exec_line(&s, dset);
        sikvo_exec_state_destroy(&s);
        sikvo_cmd_free(&cmd);
        sikvo_print_destroy(prn);
        return rc;
    }

    // t2 is inclusive, hence the + 1 for the end of the range.
    std::vector<double> sample_x() const
    {
        return std::vector<double>(dset->Z[1] + dset->t1, dset->Z[1] + dset->t2 + 1);
    }
};

TEST_F(PanelSample, PeriodsThenUnitsByCommandLines)
{
    struct Step {
        const char *line;
        int n, pd, structure;
        std::vector<double> x;
    };
    // The steps build on one another. The unit steps expect n to stay at 12 while t1 to t2 narrows
    // to 6 and then 3 values, so unit 4 can still be chosen straight after units 2 and 3.
    const Step steps[] = {
        {"smpl 2 4 --time", 12, 3, STACKED_TIME_SERIES, {12, 13, 14, 22, 23, 24, 32, 33, 34, 42, 43, 44}},
        {"smpl 2 3 --unit", 12, 3, STACKED_TIME_SERIES, {22, 23, 24, 32, 33, 34}},
        {"smpl Pune Pune --unit", 12, 3, STACKED_TIME_SERIES, {42, 43, 44}},
        {"smpl --full", 20, 5, STACKED_TIME_SERIES, {11, 12, 13, 14, 15, 21, 22, 23, 24, 25, 31, 32, 33, 34, 35,
                                                     41, 42, 43, 44, 45}},
    };
    // The city series must be set as the group names first, or "Pune" would not be known as a
    // unit.
    ASSERT_EQ(exec("setobs city --panel-groups"), 0) << sikvo_errmsg_get();
    for (const Step &st : steps) {
        SCOPED_TRACE(st.line);
        ASSERT_EQ(exec(st.line), 0) << sikvo_errmsg_get();
        EXPECT_EQ(dset->n, st.n);
        EXPECT_EQ(dset->pd, st.pd);
        EXPECT_EQ(dset->structure, st.structure);
        EXPECT_EQ(sample_x(), st.x);
    }
}

TEST_F(PanelSample, DatedPanelTakesPeriodLabelsAndShiftsItsStart)
{
    dset->panel_pd = 1;
    // With one period a year from 2001, 2003 to 2005 are periods 3 to 5. The first value left is
    // then unit 1, period 3, which is 13, and the start moves to 2003.
    dset->panel_sd0 = 2001;
    ASSERT_EQ(set_panel_sample("2003", "2005", OPT_X, dset, nullptr, nullptr), 0) << sikvo_errmsg_get();
    EXPECT_EQ(dset->pd, 3);
    EXPECT_EQ(dset->panel_sd0, 2003);
    EXPECT_EQ(dset->Z[1][0], 13);
}

TEST_F(PanelSample, BadRangesLeaveTheSampleAsItWas)
{
    // There are 5 periods and 4 units, counted from 1, so 6, 0 and 5 lie outside and 4 to 2 runs
    // backwards. City names do not work as bounds here because no group series has been set.
    const char *lines[] = {"smpl 2 6 --time", "smpl 4 2 --time", "smpl 0 2 --unit", "smpl 3 5 --unit",
                           "smpl Oslo Rome --unit", "setobs colour --panel-groups", "setobs x --panel-groups",
                           "setobs nosuch --panel-groups"};
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        EXPECT_NE(exec(line), 0);
        EXPECT_EQ(dset->n, 20);
        EXPECT_EQ(dset->t1, 0);
        EXPECT_EQ(dset->t2, 19);
        EXPECT_FALSE(dataset_is_subsampled(dset));
    }
    EXPECT_EQ(panel_groups_series(dset), 0);
    // A dataset that was never given a panel structure has no units to choose from.
    dataset_record *xs = create_new_dataset(2, 5, 0);
    EXPECT_NE(set_panel_sample("1", "2", OPT_U, xs, nullptr, nullptr), 0);
    destroy_dataset(xs);
}

// Unit 2 lacks x in period 3 and unit 3 has none at all.
TEST_F(PanelSample, BalancedRestrictionsKeepThePanel)
{
    dset->Z[1][7] = NAN;
    // Observations 10 to 14 are the five periods of unit 3.
    for (int t = 10; t < 15; t++) dset->Z[1][t] = NAN;
    struct Case {
        const char *line;
        int n, pd, structure;
    };
    // Six of the 20 values are missing, so the plain form keeps 14 rows and loses the panel. The
    // balanced form keeps units and periods with at least one match: x > 22 leaves units 2 and 4
    // over periods 1 to 5, 10 rows, and x == 14 || x == 45 leaves units 1 and 4 over periods 4 and
    // 5, 4 rows.
    const Case cases[] = {
        {"smpl x --no-missing", 14, 1, CROSS_SECTION},
        {"smpl x --no-missing --balanced", 15, 5, STACKED_TIME_SERIES},
        {"smpl x > 13 && x < 44 --restrict --balanced", 15, 5, STACKED_TIME_SERIES},
        {"smpl x > 22 --restrict --balanced", 10, 5, STACKED_TIME_SERIES},
        {"smpl x == 14 || x == 45 --restrict --balanced", 4, 2, STACKED_TIME_SERIES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Back to the full data first, so that a restriction does not act on the result of the one
        // before.
        ASSERT_EQ(exec("smpl --full"), 0);
        ASSERT_EQ(exec(c.line), 0) << sikvo_errmsg_get();
        EXPECT_EQ(dset->n, c.n);
        EXPECT_EQ(dset->pd, c.pd);
        EXPECT_EQ(dset->structure, c.structure);
    }
    ASSERT_EQ(exec("smpl --full"), 0);
    // The full data must come back as they were before the restrictions, the missing value
    // included.
    EXPECT_TRUE(std::isnan(dset->Z[1][7]));
    EXPECT_EQ(dset->Z[1][8], 24);
    dataset_record *xs = create_new_dataset(2, 5, 0);
    EXPECT_EQ(restrict_sample(nullptr, nullptr, xs, nullptr, OPT_M | OPT_B, nullptr, nullptr), ERR_BAD_OPTS);
    destroy_dataset(xs);
}

} // namespace

// Units the current sample touches: a sample that begins late in one unit
// and ends early in the next still touches both.
TEST_F(PanelSample, UnitsInTheCurrentSample)
{
    struct Case { int t1, t2, units; };
    // The count is t2 / 5 - t1 / 5 + 1: observations 4 to 5 straddle a boundary and give 2, while
    // 9 to 15 give 3 - 1 + 1 = 3.
    const Case cases[] = {{0, 19, 4}, {0, 4, 1}, {4, 5, 2}, {6, 8, 1}, {9, 15, 3}, {19, 19, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.t1) + ".." + std::to_string(c.t2));
        dset->t1 = c.t1;
        dset->t2 = c.t2;
        EXPECT_EQ(panel_sample_size(dset), c.units);
        EXPECT_EQ(multi_unit_panel_sample(dset) != 0, c.units > 1);
    }
    // after "smpl --unit" the dataset holds the chosen units only
    ASSERT_EQ(exec("smpl 2 3 --unit"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(panel_sample_size(dset), 2);
    ASSERT_EQ(exec("setobs 1 1 --cross-section"), 0) << sikvo_errmsg_get();
    // Without a panel structure the count is 0, not 1.
    EXPECT_EQ(panel_sample_size(dset), 0);
    EXPECT_EQ(multi_unit_panel_sample(dset), 0);
}
