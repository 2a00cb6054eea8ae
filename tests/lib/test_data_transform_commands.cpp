// The transformation and small dataset commands run as script lines: the
// series they make (names and values), their refusals, which leave the
// dataset as it was, and the observation sub-commands of "dataset".
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "script_fixture.h"

namespace {

const double NA = NAN;

// Reference values from scripts/make-datacmds-fixtures.R.
const std::vector<double> k_fod_ts = {-3.2071349029490928, -5.8635272985594922, -3.6514837167011072,
                                      -1.1180339887498953, -3.7527767497325688, -1.6329931618554516,
                                      1.4142135623730949,  NA};
// Two units of four: a unit's last value has nothing after it and is missing. The first is
// sqrt(3/4) * (4 - 5), where 5 is the mean of the later 2, 5 and 8.
const std::vector<double> k_fod_panel = {-0.86602540378443882, -3.6742346141747673,
                                         -2.1213203435596424,  NA,
                                         -3.7527767497325688,  -1.6329931618554516,
                                         1.4142135623730949,   NA};
// x has mean 7 and squared deviations summing to 78, so the divisor is sqrt(78 / 7) and the first
// value is -3 / 3.338.
const std::vector<double> k_std = {-0.89871703427291716, -1.4978617237881953, -0.59914468951527811,
                                   0.29957234475763905,  -0.29957234475763905, 0.59914468951527811,
                                   1.4978617237881953,   0.89871703427291716};
// The same deviations divided by sqrt(78 / 8), with no degree of freedom taken off.
const std::vector<double> k_std_nodf = {-0.96076892283052273, -1.6012815380508714,
                                        -0.64051261522034852, 0.32025630761017426,
                                        -0.32025630761017426, 0.64051261522034852,
                                        1.6012815380508714,   0.96076892283052273};

struct TransformCommands : dataset_script_fixture {
    // Quarterly data from 2000:1: x, y (integers, one negative), k constant
    // and z = x/3.
    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        ASSERT_EQ(script("nulldata 8\nsetobs 4 2000:1 --time-series\n"
                         "series x = 0\nseries y = 0\nseries k = 5\nseries z = 0\n"),
                  0)
            << sikvo_errmsg_get();
        set_values("x", {4, 2, 5, 8, 6, 9, 12, 10});
        set_values("y", {3, -1, 2, 5, 2, 3, -1, 3});
        // z is fractional except at 2, 3 and 4. The tests below need both facts: the fractions
        // make "discrete" refuse it, and its single 2 adds to the count of "setmiss 2".
        set_values("z", {4 / 3.0, 2 / 3.0, 5 / 3.0, 8 / 3.0, 2, 3, 4, 10 / 3.0});
    }

    // Overwrites a series that already exists, going round the script commands. x must hold at
    // least d->n values, as the loop follows the dataset's length and not the vector's. A failed
    // assertion leaves this helper but not the test that called it.
    void set_values(const char *name, const std::vector<double> &x)
    {
        int v = current_series_index(d.get(), name);
        ASSERT_GT(v, 0);
        for (int t = 0; t < d->n; t++) d->Z[v][t] = x[(size_t) t];
    }

    // Names of the series from number v0 to the last. With v0 = 1 that is all but the constant;
    // with v0 = d->v taken before a command it is just what the command added.
    std::vector<std::string> names_from(int v0)
    {
        std::vector<std::string> out;
        for (int i = v0; i < d->v; i++) out.push_back(d->varname[i]);
        return out;
    }

    // The tests that compare this text exactly count on it holding the output of the latest script
    // call alone.
    std::string output() { return sikvo_print_get_buffer(prn); }
};

void expect_values(const std::vector<double> &got, const std::vector<double> &want)
{
    // This has to stop the function on a mismatch, because the loop indexes got by the length of
    // want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); t++) {
        // NaN is equal to nothing, itself included, so a missing value needs a check of its own.
        if (std::isnan(want[t])) {
            EXPECT_TRUE(std::isnan(got[t])) << "at " << t << ": " << got[t];
        } else {
            EXPECT_NEAR(got[t], want[t], 1e-12) << "at " << t;
        }
    }
}

TEST_F(TransformCommands, LinesMakeNamedSeries)
{
    struct Case {
        const char *line;
        std::vector<std::string> made;
        const char *check;           // a made series whose values are given
        std::vector<double> values;
    };
    const double l2 = std::log(2.0);
    // Some values by hand: the first x_y is 4 * 3 = 12, and the first sdiff is 6 - 4 = 2, four
    // quarters apart. "lags y" names no order and gets four lags, as many as there are quarters in
    // a year. y takes the values -1, 2, 3 and 5, hence four dummies, with the minus sign written
    // as m in the name; --drop-first leaves out the one for -1 and --drop-last the one for 5.
    const Case cases[] = {
        {"logs x", {"l_x"}, "l_x", {2 * l2, l2, std::log(5.0), 3 * l2, std::log(6.0), std::log(9.0),
                                    std::log(12.0), std::log(10.0)}},
        {"square x y", {"sq_x", "sq_y"}, "sq_y", {9, 1, 4, 25, 4, 9, 1, 9}},
        {"square x y --cross", {"sq_x", "x_y", "sq_y"}, "x_y", {12, -2, 10, 40, 12, 27, -12, 30}},
        {"lags 2 ; x y", {"x_1", "x_2", "y_1", "y_2"}, "x_2", {NA, NA, 4, 2, 5, 8, 6, 9}},
        {"lags y", {"y_1", "y_2", "y_3", "y_4"}, "y_4", {NA, NA, NA, NA, 3, -1, 2, 5}},
        {"diff x", {"d_x"}, "d_x", {NA, -2, 3, 3, -2, 3, 3, -2}},
        {"ldiff x", {"ld_x"}, "ld_x", {NA, -l2, std::log(2.5), std::log(1.6), std::log(0.75),
                                       std::log(1.5), std::log(12 / 9.0), std::log(10 / 12.0)}},
        {"sdiff x", {"sd_x"}, "sd_x", {NA, NA, NA, NA, 2, 7, 7, 2}},
        {"dummify y", {"Dy_m1", "Dy_2", "Dy_3", "Dy_5"}, "Dy_m1", {0, 1, 0, 0, 0, 0, 1, 0}},
        {"dummify y --drop-first", {"Dy_2", "Dy_3", "Dy_5"}, "Dy_3", {1, 0, 0, 0, 0, 1, 0, 1}},
        {"dummify y --drop-last", {"Dy_m1", "Dy_2", "Dy_3"}, "Dy_2", {0, 0, 1, 0, 1, 0, 0, 0}},
        {"stdize x", {"s_x"}, "s_x", k_std},
        {"stdize x --no-df-corr", {"s_x"}, "s_x", k_std_nodf},
        {"stdize x --center-only", {"c_x"}, "c_x", {-3, -5, -2, 1, -1, 2, 5, 3}},
        {"orthdev x", {"o_x"}, "o_x", k_fod_ts},
    };
    // The number the first made series will get, as new series are added at the end.
    int v0 = d->v;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(script(c.line), 0) << sikvo_errmsg_get();
        EXPECT_EQ(names_from(v0), c.made);
        expect_values(series(c.check), c.values);
        // Removes what the line made, so that the next case starts from the same series; otherwise
        // names_from(v0) would list the leftovers as well.
        ASSERT_EQ(dataset_drop_last_variables(d.get(), d->v - v0), 0);
    }
}

TEST_F(TransformCommands, MadeSeriesKnowTheirParent)
{
    // The three series are made before the loop, which looks them up by name and so does not
    // depend on the order they were added in.
    ASSERT_EQ(script("logs x\ndiff x\nlags 1 ; x"), 0) << sikvo_errmsg_get();
    struct Case {
        const char *name;
        int transform;
        int lag;
        const char *label;
    };
    const Case cases[] = {
        {"l_x", LOGS, 0, "= log of x"},
        {"d_x", DIFF, 0, "= first difference of x"},
        {"x_1", LAGS, 1, "= x(-1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int v = current_series_index(d.get(), c.name);
        ASSERT_GT(v, 0);
        EXPECT_EQ(series_get_transform(d.get(), v), c.transform);
        EXPECT_EQ(series_get_lag(d.get(), v), c.lag);
        EXPECT_STREQ(series_get_parent_name(d.get(), v), "x");
        EXPECT_STREQ(series_get_label(d.get(), v), c.label);
    }
    // running the command again replaces its own series, not adding a copy
    int v = d->v;
    ASSERT_EQ(script("logs x"), 0);
    EXPECT_EQ(d->v, v);
}

TEST_F(TransformCommands, LogsLeaveOutSeriesThatAreNotPositive)
{
    ASSERT_EQ(script("logs x"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(output(), "");  // the listing is a message, and messages are off
    set_sikvo_messages(1);
    ASSERT_EQ(script("logs x y"), 0) << sikvo_errmsg_get();
    // y holds -1 twice and gets no log, yet the command succeeds because x could be done. With y
    // alone it is an error, as the refusals below show.
    EXPECT_EQ(current_series_index(d.get(), "l_y"), -1);
    EXPECT_GT(current_series_index(d.get(), "l_x"), 0);
    std::string out = output();
    EXPECT_NE(out.find("Warning: y has values that are not positive"), std::string::npos) << out;
    // Six are the constant, x, y, k, z and l_x; the l_x of the first call was replaced, not
    // doubled.
    EXPECT_NE(out.find("Listing 6 variables:"), std::string::npos) << out;
}

TEST_F(TransformCommands, RefusalsLeaveTheDatasetAsItWas)
{
    struct Case {
        const char *line;
        const char *message;  // part of the error message
    };
    // Several lines put a good series before the bad one ("stdize x y k", "dummify y k", "discrete
    // x z"), to show that nothing is done for the first when the second fails. With 8 observations
    // the limit of 7 leaves at least one row for a lag or after a drop.
    const Case cases[] = {
        {"logs", "a list of series is needed"},
        {"diff 0 x", "the constant cannot be used"},
        {"diff nosuch", "nosuch"},
        {"logs y", "No series with positive values only"},
        {"lags 0 ; x", "invalid lag order '0'"},
        {"lags 8 ; x", "invalid lag order '8' (1 to 7)"},
        {"stdize x y k", "k is constant"},
        {"stdize x --no-df-corr --center-only", "Incompatible options"},
        {"dummify y k", "k: cannot be made into dummies"},
        {"dummify y --drop-first --drop-last", "Incompatible options"},
        {"square x --lagged", "Invalid option '--lagged'"},
        {"discrete x z", "z: a discrete series must have integer values"},
        {"setmiss abc x", "setmiss: invalid value 'abc'"},
        {"setmiss 2 nosuch", "nosuch"},
        {"setmiss 2 0", "other than the constant"},
        {"sleep -1", "sleep: invalid number of seconds '-1'"},
        {"sleep soon", "sleep: invalid number of seconds 'soon'"},
        {"varlist x", "varlist: unexpected word 'x'"},
        {"dataset insobs 2003:1", "dataset insobs: invalid observation '2003:1'"},
        {"dataset dropobs 8", "a count from 1 to 7 is needed"},
        {"dataset dropobs", "a count from 1 to 7 is needed"},
        {"dataset frobnicate", "dataset: unknown keyword 'frobnicate'"},
    };
    // Taken once, before the loop, so a change made by one case also shows up in the cases after
    // it.
    std::vector<std::string> names = names_from(1);
    std::vector<double> y = series("y");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Without this a case that failed without a message could pass on the text left by the one
        // before.
        sikvo_error_clear();
        EXPECT_NE(script(c.line), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos)
            << sikvo_errmsg_get();
        EXPECT_EQ(names_from(1), names);
        EXPECT_EQ(d->n, 8);
        expect_values(series("y"), y);
        // For "discrete x z", x qualifies by itself and must still stay unmarked.
        EXPECT_FALSE(series_is_discrete(d.get(), current_series_index(d.get(), "x")));
    }
}

TEST_F(TransformCommands, OrthogonalDeviationsRunWithinPanelUnits)
{
    ASSERT_EQ(script("setobs 4 1:1 --stacked-time-series\northdev x"), 0) << sikvo_errmsg_get();
    expect_values(series("o_x"), k_fod_panel);

    // a missing value is skipped: the means are of the valid later values
    set_values("x", {4, NA, 5, 8, 6, 9, 12, 10});
    ASSERT_EQ(script("orthdev x"), 0) << sikvo_errmsg_get();
    // In the first unit 4 is followed by the valid values 5 and 8, with mean 6.5 and factor sqrt(2
    // / 3); 5 is followed by 8 alone, with factor sqrt(1 / 2). The second unit is untouched and
    // keeps its reference values.
    double first = std::sqrt(2.0 / 3.0) * (4 - 6.5), third = std::sqrt(0.5) * (5 - 8);
    expect_values(series("o_x"), {first, NA, third, NA, k_fod_panel[4], k_fod_panel[5],
                                  k_fod_panel[6], NA});

    ASSERT_EQ(script("setobs 1 1 --cross-section"), 0);
    // y is used here because o_x already exists from the lines above, so the absence of o_y can be
    // tested.
    EXPECT_NE(script("orthdev y"), 0);
    EXPECT_EQ(current_series_index(d.get(), "o_y"), -1);
}

TEST_F(TransformCommands, SetmissCountsAndClearsMatchingValues)
{
    struct Case {
        const char *line;
        const char *reply;
        std::vector<double> y;
        std::vector<double> x;
    };
    // z holds one 2 as well, which "setmiss 2" (all series) counts
    const std::vector<double> x0 = {4, 2, 5, 8, 6, 9, 12, 10};
    // "setmiss 2" finds two in y, one in x and one in z, four in all. A scalar's name can stand
    // for the value, here -1, which y holds twice. Finding no match is a reply and not an error.
    const Case cases[] = {
        {"setmiss 2 y", "Set 2 values to \"missing\"", {3, -1, NA, 5, NA, 3, -1, 3}, x0},
        {"setmiss 2", "Set 4 values to \"missing\"", {3, -1, NA, 5, NA, 3, -1, 3},
         {4, NA, 5, 8, 6, 9, 12, 10}},
        {"scalar code = -1\nsetmiss code x y", "Set 2 values to \"missing\"",
         {3, NA, 2, 5, 2, 3, NA, 3}, x0},
        {"setmiss 99 x y", "Didn't find any matching observations", {3, -1, 2, 5, 2, 3, -1, 3}, x0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // x and y are put back because the case before may have blanked some of their values. z is
        // not: its 2 is gone after the second case, so a later case that counts 2 over all series
        // would have to restore it.
        set_values("x", x0);
        set_values("y", {3, -1, 2, 5, 2, 3, -1, 3});
        ASSERT_EQ(script(c.line), 0) << sikvo_errmsg_get();
        EXPECT_NE(output().find(c.reply), std::string::npos) << output();
        expect_values(series("y"), c.y);
        expect_values(series("x"), c.x);
    }
}

TEST_F(TransformCommands, DiscreteMarksAndUnmarks)
{
    int x = current_series_index(d.get(), "x"), y = current_series_index(d.get(), "y");
    ASSERT_EQ(script("discrete x y"), 0) << sikvo_errmsg_get();
    EXPECT_TRUE(series_is_discrete(d.get(), x));
    EXPECT_TRUE(series_is_discrete(d.get(), y));
    // The option acts on the listed series alone, so x keeps its mark.
    ASSERT_EQ(script("discrete y --reverse"), 0) << sikvo_errmsg_get();
    EXPECT_TRUE(series_is_discrete(d.get(), x));
    EXPECT_FALSE(series_is_discrete(d.get(), y));
}

TEST_F(TransformCommands, VarlistAndInfoPrintTheDataset)
{
    ASSERT_EQ(script("varlist"), 0);
    EXPECT_NE(output().find("Listing 5 variables:"), std::string::npos) << output();
    // The constant is number 0 and counts among the five, which makes z number 4.
    EXPECT_NE(output().find("4) z"), std::string::npos) << output();
    ASSERT_EQ(script("info"), 0);
    EXPECT_EQ(output(), "No data information is available.\n");
    d->descrip = strdup("Quarterly test data\nmade by hand");
    ASSERT_EQ(script("info"), 0);
    // The stored text has no newline at its end; the command adds one.
    EXPECT_EQ(output(), "Quarterly test data\nmade by hand\n");
}

// Kept at file level because the hook takes no arguments; the test sets it to zero before
// installing the hook.
int g_activity_calls = 0;

// A window program's activity hook, whose Stop button is pressed on the
// third call.
void press_stop_on_third_call()
{
    // Equality, not "at least", raises the flag a single time, so it would not be raised again if
    // the wait went on.
    if (++g_activity_calls == 3) set_user_stop(1);
}

TEST_F(TransformCommands, SleepWaitsAndHearsAStop)
{
    // A steady clock is not moved by changes to the system time, which would spoil the measured
    // wait.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(script("sleep 0.25"), 0) << sikvo_errmsg_get();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Slightly under the 0.25 asked for, to allow for timer rounding.
    EXPECT_GE(secs, 0.24);

    g_activity_calls = 0;
    set_show_activity_func(press_stop_on_third_call);
    t0 = std::chrono::steady_clock::now();
    EXPECT_NE(script("sleep 30"), 0);
    secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Taken out again at once, so that later commands do not call the hook.
    set_show_activity_func(nullptr);
    // Far below the 30 seconds asked for, with room for a slow machine.
    EXPECT_LT(secs, 5.0);
    // Exactly three: the wait ended on the call that raised the flag, with no further call after
    // it.
    EXPECT_EQ(g_activity_calls, 3);
    // rfind from position 0 returns 0 just when the message begins with this text.
    EXPECT_EQ(std::string(sikvo_errmsg_get()).rfind("Stopped by the user", 0), 0u) << sikvo_errmsg_get();
    // The request is used up by the command it stopped, and the flag is down again.
    EXPECT_EQ(get_user_stop(), 0);
}

TEST_F(TransformCommands, InsertAndDropObservations)
{
    ASSERT_EQ(script("dataset insobs 2000:3"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->n, 9);
    // Nine quarters from 2000:1 end at 2002:1; after the last three are dropped, six end at
    // 2001:2.
    EXPECT_STREQ(d->endobs, "2002:1");
    expect_values(series("x"), {4, 2, NA, 5, 8, 6, 9, 12, 10});
    // In the new row the constant is 1, while the other series are missing.
    EXPECT_EQ(d->Z[0][2], 1.0);
    ASSERT_EQ(script("dataset dropobs 3"), 0) << sikvo_errmsg_get();
    expect_values(series("x"), {4, 2, NA, 5, 8, 6});
    EXPECT_STREQ(d->endobs, "2001:2");

    // observation labels move with their rows and the dropped ones go
    ASSERT_EQ(script("setobs 1 1 --cross-section"), 0);
    ASSERT_EQ(dataset_allocate_obs_markers(d.get()), 0);
    const char *labels[] = {"a", "b", "c", "d", "e", "f"};
    for (int t = 0; t < 6; t++) dataset_set_marker(d.get(), t, labels[t], nullptr);
    // The first insertion gives "", a, b, c, d, e, f. The second finds its place by the label e
    // and puts an empty row before it, and the drop then takes e and f off the end.
    ASSERT_EQ(script("dataset insobs 1\ndataset insobs e\ndataset dropobs 2"), 0) << sikvo_errmsg_get();
    // Must hold before going on, since six labels and values are compared next.
    ASSERT_EQ(d->n, 6);
    std::vector<std::string> got(d->S, d->S + d->n);
    EXPECT_EQ(got, (std::vector<std::string>{"", "a", "b", "c", "d", ""}));
    expect_values(series("x"), {NA, 4, 2, NA, 5, NA});
}

TEST_F(TransformCommands, InsertingKeepsTheSampleOnItsRows)
{
    struct Case {
        const char *line;
        int t1, t2;
    };
    // The cases build on one another and t1, t2 count from 0. The sample starts as 1 to 3; a row
    // put in at 0 makes it 2 to 4, one at 3 makes it 2 to 5, and one at 8 lies beyond it.
    // Reordering the cases would change the expected numbers.
    const Case cases[] = {
        {"dataset insobs 2000:1", 2, 4},  // before the range: it moves down
        {"dataset insobs 2000:4", 2, 5},  // inside it: the range grows
        {"dataset insobs 2002:1", 2, 5},  // after it: no change
    };
    ASSERT_EQ(script("smpl 2000:2 2000:4"), 0) << sikvo_errmsg_get();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(script(c.line), 0) << sikvo_errmsg_get();
        EXPECT_EQ(d->t1, c.t1);
        EXPECT_EQ(d->t2, c.t2);
    }
    // Eight rows and three insertions: the full length grows even where the sample does not.
    EXPECT_EQ(d->n, 11);
}

TEST_F(TransformCommands, ObservationCommandsRefusePanels)
{
    // This makes two units of four quarters, which one row more or less would leave unequal in
    // length.
    ASSERT_EQ(script("setobs 4 1:1 --stacked-time-series"), 0);
    EXPECT_NE(script("dataset insobs 2"), 0);
    EXPECT_NE(script("dataset dropobs 1"), 0);
    EXPECT_EQ(d->n, 8);
}

} // namespace
