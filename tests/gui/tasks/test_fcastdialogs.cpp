// Forecast, add-observations, Chow and panel plot dialogs: their layout for
// each kind of data and model, what they hand back, and the forecasts and
// tests of a model window replayed from the command log.
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "dialogs_tasks.h"
#include "mainwin_data_util.h"
#include "modelwin_test_util.h"
#include "test_mainwin_fixture.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// Runs the forecast, add-observations, Chow and panel plot dialogs with scripted input and checks
// their layout and results. A dialog_run holds a callback that acts on the dialog; queue_input()
// must be given it before the call that opens the dialog, and several are used in the order
// queued. Tests that start from a model window also take the last line of the command log, replay
// the log and compare its output with the window on screen. The dataset, the sample range and the
// log are shared state, so tests rebuild their data with run_setup() before they begin.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Gives 48 quarters, 1990:1 to 2001:4, and ends the sample at 1998:4. Counted from 0 the sample is
// 0 to 35, which leaves 36 to 47 for forecasts. The series are formulas without random draws, so a
// replay of the log gives the same numbers.
void quarterly_model_data(void)
{
    run_setup({"nulldata 48", "setobs 4 1990:1", "series x = obs + 3*sin(obs)",
               "series y = 2 + 0.5*x + cos(2*obs)", "series dum = obs > 20",
               "smpl 1990:1 1998:4"});
}

// Estimates through the same entry point as the program and finds the window by way of the last
// model. The result may be null, and the caller has to destroy the window.
windata_t *estimate(const char *list)
{
    EXPECT_EQ(do_model_from_list(OLS, 0, list, nullptr), 0);
    int type = 0;
    return get_viewer_for_data(get_last_model(&type));
}

// Describes the radio buttons in the order they are found, as label plus " -" when greyed out and
// " *" when active, so a whole layout can be compared as one list.
std::vector<std::string> radio_states(GtkWidget *dlg)
{
    std::vector<std::string> out;
    find_first(dlg, [&out](GtkWidget *w) {
        if (GTK_IS_RADIO_BUTTON(w)) {
            std::string s = gtk_button_get_label(GTK_BUTTON(w));
            if (!gtk_widget_get_sensitive(w)) s += " -";
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) s += " *";
            out.push_back(s);
        }
        // Returning false keeps the search going, which turns find_first into a walk over the
        // widgets.
        return false;
    });
    return out;
}

GtkWidget *check_button(GtkWidget *dlg, const char *label)
{
    return find_button(dlg, label);
}

// Runs one dialog call per case and checks both what it showed at first and what it handed back
// through its pointers.
TEST(ForecastDialog, LayoutByDataAndModel)
{
    quarterly_model_data();
    windata_t *vwin = estimate("y 0 x");
    ASSERT_NE(vwin, nullptr);
    MODEL *pmod = (MODEL *) vwin->data;
    // In these cases the result is the position of the chosen radio button: 0 automatic, 2 static,
    // 3 recursive. A null input accepts the dialog as it opened, and an empty radios list leaves
    // the layout unchecked.
    struct {
        const char *what;
        int flags;
        int t1, t2, npre;
        sikvo_opt opt;
        dialog_input input;
        std::vector<std::string> radios;
        bool fitted_sensitive;
        int result;
        // Only the two bits OPT_L and OPT_F are compared. For a single observation, 40 to 40, both
        // are passed in and both come back cleared.
        sikvo_opt opt_after;
        int t1_after;
    } cases[] = {
        {"OLS, automatic possible", 1, 36, 47, 18, OPT_L, nullptr,
         {"automatic forecast (dynamic out of sample) *", "dynamic forecast -", "static forecast",
          "recursive k-step ahead forecasts: k = "},
         true, 0, OPT_L, 36},
        {"neither automatic nor dynamic", 0, 36, 47, 0, OPT_NONE, nullptr,
         {"automatic forecast (dynamic out of sample) -", "dynamic forecast -",
          "static forecast *", "recursive k-step ahead forecasts: k = "},
         false, 2, OPT_NONE, 36},
        {"one observation", 1, 40, 40, 5, OPT_L | OPT_F, nullptr,
         {"automatic forecast (dynamic out of sample) *", "dynamic forecast -", "static forecast",
          "recursive k-step ahead forecasts: k = "},
         true, 0, OPT_NONE, 40},
        {"recursive raises the start", 1, 1, 47, 0, OPT_NONE,
         [](GtkWidget *d) { set_toggle_label(d, "recursive", true); },
         {}, false, 3, OPT_NONE, 2},
        {"then static lowers the bound again", 1, 1, 47, 0, OPT_NONE,
         [](GtkWidget *d) {
             // Recursive forecasts move the start from 1 to 2. Going to static lowers the bound
             // again, and only then can the spin button take 1; otherwise GTK would hold it at 2.
             set_toggle_label(d, "recursive", true);
             set_toggle_label(d, "static", true);
             set_spin(d, 0, 1);
         },
         {}, false, 2, OPT_NONE, 1},
        {"band style chosen", 1, 36, 47, 0, OPT_NONE,
         [](GtkWidget *d) {
             GtkWidget *c = find_widget(d, GTK_TYPE_COMBO_BOX);
             // Entry 2 of the band style list is the one that comes back as OPT_F.
             gtk_combo_box_set_active(GTK_COMBO_BOX(c), 2);
         },
         {}, false, 0, OPT_F, 36},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog writes through pointers, so each case works on copies.
        int t1 = c.t1, t2 = c.t2, k = 0, npre = c.npre;
        sikvo_opt opt = c.opt;
        double conf = 0.95;
        std::vector<std::string> radios;
        bool fitted = false;
        dialog_run r;
        // The callback refers to local variables, so it must run before this pass of the loop
        // ends. It reads the layout before c.input changes it.
        r.input = [&](GtkWidget *d) {
            radios = radio_states(d);
            GtkWidget *fc = check_button(d, "Show fitted values for pre-forecast range");
            fitted = fc != nullptr && gtk_widget_get_sensitive(fc);
            if (c.input) c.input(d);
        };
        queue_input(r);
        int ret = forecast_dialog(0, 47, &t1, 0, 47, &t2, &k, 0, 47, &npre, c.flags, &opt, &conf,
                                  pmod, nullptr);
        EXPECT_EQ(ret, c.result);
        if (!c.radios.empty()) {
            EXPECT_EQ(radios, c.radios);
        }
        EXPECT_EQ(fitted, c.fitted_sensitive);
        EXPECT_EQ(opt & (OPT_L | OPT_F), c.opt_after);
        EXPECT_EQ(t1, c.t1_after);
    }
    // pmod points into this window's data, so the window is closed only after the last dialog.
    sikvo_viewer_destroy(vwin);
}

// Cross-sectional data have no dynamic forecasts, so the dialog offers neither a choice of method
// nor a pre-forecast range.
TEST(ForecastDialog, CrossSectionAndRefusedRange)
{
    run_setup({"nulldata 30", "series x = obs", "series y = 1 + x + sin(obs)"});
    windata_t *vwin = estimate("y 0 x");
    MODEL *pmod = (MODEL *) vwin->data;
    int t1 = 0, t2 = 29, npre = 0, k = 0;
    sikvo_opt opt = OPT_NONE;
    double conf = 0.9;
    dialog_run r;
    std::vector<std::string> radios;
    // Starts as true so that a callback that never ran would make the test fail.
    bool pre_row = true;
    r.input = [&](GtkWidget *d) {
        radios = radio_states(d);
        pre_row = check_button(d, "Show fitted values for pre-forecast range") != nullptr;
        std::vector<GtkSpinButton *> s = spins_of(d);
        // A failed ASSERT here leaves the callback only, not the test.
        ASSERT_EQ(s.size(), 3u);  // start, end, confidence level
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(s[2])), "0.90");
        gtk_spin_button_set_value(s[2], 0.8);
    };
    queue_input(r);
    EXPECT_EQ(forecast_dialog(0, 29, &t1, 0, 29, &t2, &k, 0, 0, &npre, 0, &opt, &conf, pmod,
                              nullptr),
              0);
    EXPECT_TRUE(radios.empty());
    EXPECT_FALSE(pre_row);
    EXPECT_DOUBLE_EQ(conf, 0.8);

    // a typed start outside the range keeps the dialog open
    dialog_run bad;
    bad.input = [](GtkWidget *d) { type_spin(d, 0, "45"); };
    queue_input(bad);
    // A start of 3 is set so that the check below can tell an untouched value from one reset to 0
    // or taken from the refused entry, 45, which lies beyond 29.
    t1 = 3;
    EXPECT_EQ(forecast_dialog(0, 29, &t1, 0, 29, &t2, &k, 0, 0, &npre, 0, &opt, &conf, pmod,
                              nullptr),
              -1);
    EXPECT_TRUE(bad.stayed_open);
    EXPECT_EQ(t1, 3);
    sikvo_viewer_destroy(vwin);
}

// The array is indexed by observation in the full dataset, counted from 0. It is read from the
// window's own data, so the window must still be open.
double fcast_value(windata_t *fwin, int t)
{
    auto *fr = (FITRESID *) fwin->data;
    return fr->fitted[t];
}

// The forecast window's values equal those of the replayed log's $fcast.
void expect_forecasts_replay(windata_t *fwin, int t1, int t2)
{
    // The sample ends before the forecasts begin, so the full range is restored before $fcast is
    // copied into a series.
    std::string extra = "smpl --full\nseries f__ = $fcast\n";
    // Every third observation is enough: for 36 to 47 these are 36, 39, 42 and 45. Scripts count
    // observations from 1, hence t + 1, and 17 significant digits bring a double back exactly.
    for (int t = t1; t <= t2; t += 3) {
        extra += "printf \"F" + std::to_string(t) + "=%.17g\\n\", f__[" + std::to_string(t + 1)
                 + "]\n";
    }
    std::string out = replay_log(extra);
    for (int t = t1; t <= t2; t += 3) {
        std::string v = printed_value(out, "F" + std::to_string(t));
        ASSERT_FALSE(v.empty()) << logged() << out;
        // g_ascii_strtod expects a period whatever the locale, as strtod would not.
        double x = g_ascii_strtod(v.c_str(), nullptr), want = fcast_value(fwin, t);
        ASSERT_TRUE(std::isfinite(want)) << t;
        // The tolerance grows with the value but does not vanish near zero: for a forecast of 9 it
        // is 1e-9.
        EXPECT_NEAR(x, want, 1e-10 * (1 + fabs(want))) << t;
    }
}

TEST(ModelForecast, ForecastsReplay)
{
    // The line field is the command that the dialog must leave in the log. The sample ends at
    // 1998:4, so 1999:1 is the default start.
    struct {
        const char *what;
        const char *list;
        dialog_input input;
        const char *line;
    } cases[] = {
        {"static", "y 0 x",
         [](GtkWidget *d) {
             set_toggle_label(d, "static forecast", true);
             // Typing a start one quarter later than the default shows that the entry reaches both
             // the command and the forecast.
             type_spin(d, 0, "1999:2");
         },
         "fcast 1999:2 2001:4 --static"},
        {"automatic, with a lagged dependent variable", "y 0 x y(-1)", nullptr,
         "fcast 1999:1 2001:4"},
        {"level of a log", "l_y 0 x",
         [](GtkWidget *d) {
             GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX_TEXT);
             // Entry 1 asks for the level instead of the log, which adds --exp to the command.
             gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
             set_toggle_label(d, "static forecast", true);
         },
         "fcast 1999:1 2001:4 --static --exp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The data are rebuilt for each case, since the previous pass has added series and
        // replayed its log.
        quarterly_model_data();
        ASSERT_EQ(run_tuvik_line("logs y", CONSOLE_EXEC), 0);
        windata_t *vwin = estimate(c.list);
        ASSERT_NE(vwin, nullptr);
        dialog_run r;
        r.input = c.input;
        queue_input(r);
        gui_do_forecast(nullptr, vwin);
        EXPECT_FALSE(r.stayed_open);
        EXPECT_EQ(last_logged_line(), c.line);
        windata_t *fwin = newest_window(FCAST);
        ASSERT_NE(fwin, nullptr);
        auto *fr = (FITRESID *) fwin->data;
        std::string text = view_text(fwin->text);
        char first[OBSLEN];
        // The first forecast observation must appear in the window under its date label; ntolabel
        // writes that label into the buffer it is given.
        EXPECT_NE(text.find(ntolabel(first, fr->t1, dataset)), std::string::npos);
        expect_forecasts_replay(fwin, fr->t1, fr->t2);
        // The forecast window is closed before the next pass, so newest_window cannot return an
        // old one.
        sikvo_viewer_destroy(fwin);
        sikvo_viewer_destroy(vwin);
    }
}

// The sample reaches the last observation, so the command first asks for more observations and
// then opens the forecast dialog.
TEST(ModelForecast, NoRoomOffersObservations)
{
    run_setup({"nulldata 40", "setobs 4 1990:1", "series y = 2 + cos(2*obs)"});
    windata_t *vwin = estimate("y 0");
    ASSERT_NE(vwin, nullptr);
    dialog_run add, fc;
    add.input = [](GtkWidget *d) { set_spin(d, 0, 8); };
    // Starts at -1, which no spin button of this dialog should give, so a callback that never ran
    // is noticed.
    int end = -1;
    fc.input = [&end](GtkWidget *d) {
        end = gtk_spin_button_get_value_as_int(spins_of(d)[1]);
        set_toggle_label(d, "static forecast", true);
    };
    // The order matters: the first queued input goes to the add-observations dialog, the second to
    // the forecast dialog.
    queue_input(add);
    queue_input(fc);
    gui_do_forecast(nullptr, vwin);
    EXPECT_EQ(dataset->n, 48);
    // 40 + 8 = 48 observations, so the last one, counted from 0, is 47.
    EXPECT_EQ(end, 47);
    std::string log = logged();
    EXPECT_NE(log.find("dataset addobs 8\n"), std::string::npos) << log;
    // Observation 40 is ten years of four quarters after 1990:1, hence 2000:1.
    EXPECT_EQ(last_logged_line(), "fcast 2000:1 2001:4 --static");
    windata_t *fwin = newest_window(FCAST);
    ASSERT_NE(fwin, nullptr);
    expect_forecasts_replay(fwin, 40, 47);
    sikvo_viewer_destroy(fwin);
    sikvo_viewer_destroy(vwin);
}

// Covers the menu command with and without a number entered, then the dialog for panel data.
TEST(AddObservations, MenuAndPanelDimension)
{
    run_setup({"nulldata 20", "setobs 4 1990:1"});
    dialog_run r;
    r.input = [](GtkWidget *d) { set_spin(d, 0, 4); };
    queue_input(r);
    do_add_obs(nullptr, nullptr);
    EXPECT_EQ(dataset->n, 24);
    EXPECT_EQ(last_logged_line(), "dataset addobs 4");
    // Replaying the log must give the same 24 observations, which shows that the command was
    // recorded and not just carried out.
    std::string out = replay_log("printf \"N=%d\\n\", $nobs\n");
    EXPECT_EQ(printed_value(out, "N"), "24") << out;

    // Without input the dialog is accepted as it opens, and the dataset must keep its 24
    // observations.
    dialog_run zero;
    queue_input(zero);
    do_add_obs(nullptr, nullptr);
    EXPECT_EQ(dataset->n, 24);

    // Makes 20 observations into a panel of 5 units with 4 periods each.
    run_setup({"nulldata 20", "setobs 4 1:1 --stacked-time-series"});
    int dim = 0;
    dialog_run p;
    // Starts as true, so the later check also fails if the callback never ran.
    bool blurb = true;
    p.input = [&blurb](GtkWidget *d) {
        blurb = find_first(d, [](GtkWidget *w) {
                    return GTK_IS_LABEL(w)
                           && strcmp(gtk_label_get_text(GTK_LABEL(w)), "a note") == 0;
                }) != nullptr;
        set_toggle_label(d, "in the time dimension", true);
    };
    queue_input(p);
    EXPECT_EQ(add_obs_dialog("a note", 1, &dim, nullptr), 0);
    // For a panel the note handed to the dialog is not shown; the choice of dimension is offered,
    // and the time dimension comes back as 1.
    EXPECT_FALSE(blurb);
    EXPECT_EQ(dim, 1);
}

// Checks how the split date, the dummy variable and the subset option exclude or complete each
// other.
TEST(ChowDialog, LayoutAndChoices)
{
    quarterly_model_data();
    // A call starts with observation 18 and OPT_S. Typing 1993:1 gives 3 * 4 = 12, while 2005:1
    // would be 60, beyond the upper limit 34, and ends in -1. Asking for a subset adds OPT_L.
    struct {
        const char *what;
        bool dummies, subset;
        dialog_input input;
        std::vector<std::string> radios;
        int result, t, dumv;
        sikvo_opt opt;
    } cases[] = {
        {"split typed", true, true, [](GtkWidget *d) { type_spin(d, 0, "1993:1"); },
         {"Observation at which to split the sample: *", "Name of dummy variable to use:"}, 0,
         12, 0, OPT_S},
        {"dummy chosen", true, true,
         [](GtkWidget *d) { set_toggle_label(d, "Name of dummy", true); }, {}, 0, 18, 0, OPT_S},
        {"dummy then split again", true, false,
         [](GtkWidget *d) {
             set_toggle_label(d, "Name of dummy", true);
             set_toggle_label(d, "Observation at which", true);
         },
         {}, 0, 18, 0, OPT_S},
        {"subset", true, true, [](GtkWidget *d) { set_toggle_label(d, "Test a subset", true); },
         {}, 0, 18, 0, OPT_S | OPT_L},
        {"split outside", true, true, [](GtkWidget *d) { type_spin(d, 0, "2005:1"); }, {}, -1,
         18, 0, OPT_S},
        {"no dummies", false, false, nullptr, {}, 0, 18, 0, OPT_S},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.dummies) {
            // These data have no dummy variable. They replace the dataset for the passes that
            // follow, so this case has to stay last.
            run_setup({"nulldata 48", "setobs 4 1990:1", "series x = obs"});
        }
        int t = 18, dumv = 0;
        sikvo_opt opt = OPT_S;
        std::vector<std::string> radios;
        bool subset_shown = false;
        bool combo_sensitive = false;
        dialog_run r;
        r.input = [&](GtkWidget *d) {
            radios = radio_states(d);
            // The layout is read before the input and the combo box after it, since choosing the
            // dummy is what makes the box usable.
            subset_shown = find_button(d, "Test a subset of regressors") != nullptr;
            if (c.input) c.input(d);
            GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX);
            combo_sensitive = combo != nullptr && gtk_widget_get_sensitive(combo);
        };
        queue_input(r);
        // Passing null instead of &opt is how a caller declines the subset option, and the check
        // box is then missing.
        int ret = chow_dialog(1, 34, &t, &dumv, c.subset ? &opt : nullptr, nullptr);
        EXPECT_EQ(ret, c.result);
        if (!c.radios.empty()) {
            EXPECT_EQ(radios, c.radios);
        }
        // The radio buttons exist only when there is a dummy variable to choose as an alternative.
        EXPECT_EQ(radios.empty(), !c.dummies);
        EXPECT_EQ(subset_shown, c.subset);
        if (strcmp(c.what, "dummy chosen") == 0) {
            // The series number is looked up rather than written into the table, as it depends on
            // the order in which setup creates the series.
            EXPECT_EQ(dumv, series_index(dataset, "dum"));
            EXPECT_TRUE(combo_sensitive);
        } else {
            EXPECT_EQ(dumv, c.dumv);
        }
        if (ret == 0) {
            EXPECT_EQ(t, c.t == 18 && c.input == nullptr ? 18 : t);
        }
        if (strcmp(c.what, "split typed") == 0) {
            EXPECT_EQ(t, 12);
        }
        EXPECT_EQ(opt, c.opt);
    }
}

TEST(ModelChow, SplitAndDummyReplay)
{
    quarterly_model_data();
    windata_t *vwin = estimate("y 0 x");
    ASSERT_NE(vwin, nullptr);
    // The action is named "chow" for a handler whose own name covers two tests.
    GtkAction *action = gtk_action_new("chow", "chow", nullptr, nullptr);
    struct {
        dialog_input input;
        const char *line;
    } cases[] = {
        {[](GtkWidget *d) { type_spin(d, 0, "1994:3"); }, "chow 1994:3"},
        {[](GtkWidget *d) { set_toggle_label(d, "Name of dummy", true); }, "chow dum --dummy"},
    };
    for (const auto &c : cases) {
        dialog_run r;
        r.input = c.input;
        queue_input(r);
        do_chow_cusum(action, vwin);
        EXPECT_EQ(last_logged_line(), c.line);
        windata_t *twin = newest_window(CHOW);
        ASSERT_NE(twin, nullptr);
        std::string text = view_text(twin->text);
        size_t p = text.find("Test statistic");
        ASSERT_NE(p, std::string::npos) << text;
        // Takes the line from "Test statistic" to its end, so the comparison covers the figures
        // exactly as printed.
        std::string stat = text.substr(p, text.find('\n', p) - p);
        // Nothing is added to the log: the recorded model and test commands alone must print the
        // same statistic.
        std::string out = replay_log("");
        EXPECT_NE(out.find(stat), std::string::npos) << stat << "\n" << out;
        // Closed before the next pass, which again asks for the newest window.
        sikvo_viewer_destroy(twin);
    }
    g_object_unref(action);
    sikvo_viewer_destroy(vwin);
}

// Each plot kind has a limit on the number of groups, and the choice has to follow when the range
// of units changes.
TEST(PanelPlotDialog, KindsFollowTheUnits)
{
    // The table gives observations in all and periods per unit: 600 / 3 = 200 units, numbered 0 to
    // 199. The result is the position of the chosen button, so the grid is 3. Boxplots by group
    // are usable for 10 units with 5 periods but not for 3 units with 3, so more than the group
    // count decides there.
    struct {
        const char *what;
        int n, T;
        dialog_input input;
        std::vector<std::string> radios;
        const char *count;
        int result, u1, u2;
    } cases[] = {
        {"200 units", 600, 3, nullptr,
         {"single graph: group means *", "single graph: groups overlaid (N <= 130) -",
          "single graph: groups in sequence (N <= 130) -", "multiple plots in grid (N <= 16) -",
          "multiple plots arranged vertically (N <= 6) -", "boxplots by group (N <= 150) -",
          "single boxplot"},
         "groups (N = 200)", 0, 0, 199},
        {"narrowed to 10 of 200, more periods", 1000, 5,
         [](GtkWidget *d) {
             // An upper unit of 9 leaves units 0 to 9, which is 10 groups and within the grid's
             // limit of 16.
             set_spin(d, 1, 9);
             set_toggle_label(d, "multiple plots in grid", true);
         },
         {"single graph: group means", "single graph: groups overlaid (N <= 130)",
          "single graph: groups in sequence (N <= 130)", "multiple plots in grid (N <= 16) *",
          "multiple plots arranged vertically (N <= 6) -", "boxplots by group (N <= 150)",
          "single boxplot"},
         "groups (N = 10)", 3, 0, 9},
        {"grid, then widened past 16", 1000, 5,
         [](GtkWidget *d) {
             // The grid is allowed for 10 groups, but widening to 0 to 40 makes 41, so the choice
             // falls back to the group means, result 0.
             set_spin(d, 1, 9);
             set_toggle_label(d, "multiple plots in grid", true);
             set_spin(d, 1, 40);
         },
         {}, "groups (N = 41)", 0, 0, 40},
        {"5 units, 3 periods", 15, 3, [](GtkWidget *d) { set_spin(d, 0, 2); },
         {"single graph: group means", "single graph: groups overlaid (N <= 130) *",
          "single graph: groups in sequence (N <= 130)", "multiple plots in grid (N <= 16)",
          "multiple plots arranged vertically (N <= 6)", "boxplots by group (N <= 150) -",
          "single boxplot"},
         "groups (N = 3)", 1, 2, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string nd = "nulldata " + std::to_string(c.n);
        std::string so = "setobs " + std::to_string(c.T) + " 1:1 --stacked-time-series";
        run_setup({nd.c_str(), so.c_str()});
        // Units are counted from 0, so 1000 observations over 5 periods start with 199 as the last
        // unit.
        int u1 = 0, u2 = c.n / c.T - 1;
        std::vector<std::string> radios;
        std::string count;
        dialog_run r;
        // Here the input comes first and the layout is read afterwards, because the test is about
        // how the buttons react.
        r.input = [&](GtkWidget *d) {
            if (c.input) c.input(d);
            radios = radio_states(d);
            GtkWidget *l = find_first(d, [](GtkWidget *w) {
                return GTK_IS_LABEL(w)
                       && g_str_has_prefix(gtk_label_get_text(GTK_LABEL(w)), "groups");
            });
            count = l != nullptr ? gtk_label_get_text(GTK_LABEL(l)) : "";
        };
        queue_input(r);
        EXPECT_EQ(panel_graph_dialog(&u1, &u2), c.result);
        if (!c.radios.empty()) {
            EXPECT_EQ(radios, c.radios);
        }
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(u1, c.u1);
        EXPECT_EQ(u2, c.u2);
    }
}

// Covers the short range dialog, then the choice between a logged variable and its level.
TEST(ForecastDialog, SimpleRangeAndLevelChoice)
{
    quarterly_model_data();  // sample ends at 1998:4 of 2001:4
    struct {
        bool ok;
        int result, t1, t2;
    } cases[] = {{true, 0, 36, 47}, {false, -1, 36, 47}};
    // Cancelling returns -1, yet the range is still filled in with 36 and 47, so callers have to
    // look at the result and not at the range.
    for (const auto &c : cases) {
        int t1 = 0, t2 = 0;
        dialog_run r;
        r.ok = c.ok;
        queue_input(r);
        EXPECT_EQ(simple_forecast_dialog(&t1, &t2, nullptr), c.result);
        EXPECT_TRUE(r.shown);
        EXPECT_EQ(t1, c.t1);
        EXPECT_EQ(t2, c.t2);
    }
    // no room after the sample: only the question, the range is the sample
    run_tuvik_line("smpl --full", 0);
    struct {
        int answer, result;
    } asks[] = {{GTK_RESPONSE_ACCEPT, 0}, {GTK_RESPONSE_DELETE_EVENT, -1}};
    for (const auto &a : asks) {
        // Starting from -1 shows that both ends are written, also when the question is closed
        // without an answer.
        int t1 = -1, t2 = -1;
        dialog_test_queue_response(a.answer);
        EXPECT_EQ(simple_forecast_dialog(&t1, &t2, nullptr), a.result);
        EXPECT_EQ(t1, 0);
        EXPECT_EQ(t2, 47);
    }

    // a logged dependent variable: its level can be forecast instead
    quarterly_model_data();
    ASSERT_EQ(run_tuvik_line("logs y", CONSOLE_EXEC), 0);
    windata_t *vwin = estimate("l_y 0 x");
    ASSERT_NE(vwin, nullptr);
    struct {
        int choose;
        sikvo_opt want;
    } forms[] = {{1, OPT_X}, {0, OPT_NONE}};
    for (const auto &f : forms) {
        int t1 = 36, t2 = 47, k = 0, npre = 0;
        sikvo_opt opt = OPT_NONE;
        std::vector<std::string> entries;
        dialog_run r;
        r.input = [&](GtkWidget *d) {
            GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX_TEXT);
            ASSERT_NE(combo, nullptr);
            // Makes each entry active in turn to read its text. The loop ends on entry 1, so the
            // wanted entry has to be set again afterwards.
            for (int i = 0; i < 2; i++) {
                gtk_combo_box_set_active(GTK_COMBO_BOX(combo), i);
                gchar *s = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
                entries.push_back(s != nullptr ? s : "");
                g_free(s);
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), f.choose);
        };
        queue_input(r);
        // No confidence level is passed here; the pointer for it is null.
        forecast_dialog(0, 47, &t1, 0, 47, &t2, &k, 0, 47, &npre, 16 | 1, &opt, nullptr,
                        (MODEL *) vwin->data, nullptr);
        EXPECT_EQ(entries, (std::vector<std::string>{"l_y", "y"}));
        // Choosing y, the level, sets OPT_X, while staying with l_y leaves it clear.
        EXPECT_EQ(opt & OPT_X, f.want);
    }
    sikvo_viewer_destroy(vwin);
}

// Builds a bare dialog by hand, so the two rows are tested without a forecast around them.
TEST(ForecastDialog, ConfidenceAndIterationRowsFollowTheCheck)
{
    GtkWidget *dlg = sikvo_dialog_new("rows", nullptr, 0);
    GtkWidget *check = gtk_check_button_new_with_label("bootstrap");
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), check, FALSE,
                       FALSE, 0);
    // The check box is stored under this key before the rows are added, so that they can find it
    // and follow its state.
    g_object_set_data(G_OBJECT(dlg), "checkbox", check);
    double conf = 0.9;
    // Style 1 starts on error bars, and choosing the shaded area writes 0.
    int style = 1, iters = 999;
    dialog_add_confidence_selector(dlg, &conf, &style);
    dialog_add_iters_spin(dlg, &iters);
    std::vector<GtkSpinButton *> s = spins_of(dlg);
    ASSERT_EQ(s.size(), 2u);
    GtkWidget *bars = find_radio(dlg, "error bars"), *shaded = find_radio(dlg, "shaded area");
    ASSERT_NE(bars, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(bars)));
    for (GtkWidget *w : {GTK_WIDGET(s[0]), GTK_WIDGET(s[1]), bars, shaded}) {
        // gtk_widget_is_sensitive also takes the parents into account, so this holds whether a row
        // is greyed out as a whole or widget by widget.
        EXPECT_FALSE(gtk_widget_is_sensitive(w));
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    for (GtkWidget *w : {GTK_WIDGET(s[0]), GTK_WIDGET(s[1]), bars, shaded}) {
        EXPECT_TRUE(gtk_widget_is_sensitive(w));
    }
    gtk_spin_button_set_value(s[0], 0.99);
    gtk_spin_button_set_value(s[1], 1499);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shaded), TRUE);
    // The values arrive as soon as the widgets change; no OK is pressed in this test.
    EXPECT_DOUBLE_EQ(conf, 0.99);
    EXPECT_EQ(iters, 1499);
    EXPECT_EQ(style, 0);
    // The rows keep the addresses of conf, iters and style, so the dialog has to go before these
    // variables do.
    gtk_widget_destroy(dlg);
}

} // namespace
