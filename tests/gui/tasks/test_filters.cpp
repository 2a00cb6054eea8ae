// The time-series filter dialog: defaults by frequency, each filter's saved
// series against the core's filter command that the log records, the
// recorded text, the parameter rules and the graphs' plot files.
#include <cmath>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "calc_test_util.h"
#include "cmdstack.h"
#include "dialog_steps_util.h"
#include "filters.h"
#include "gpt_control.h"
#include "plot_test_util.h"
#include "ssheet.h"
#include "test_mainwin_fixture.h"
#include "sikvo/plot.h"

namespace {

// Registering during static initialisation gets the environment in place before the tests start.
// googletest takes ownership of the object, so nothing here deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The whole log text as it stood when setup had run its script lines. new_log cuts off that many
// characters, which works only while the log grows by appending.
std::string log_mark;

// What the log gained since the last setup, long lines joined again.
std::string new_log(void)
{
    // A log shorter than the mark would make substr throw, and an unchanged log gives an empty
    // string.
    std::string log = logged().substr(log_mark.size()), out;
    for (size_t p = 0; p < log.size();) {
        size_t e = log.find('\n', p);
        std::string line = log.substr(p, e == std::string::npos ? std::string::npos : e - p);
        // A last line with no newline takes the rest of the text and ends the loop.
        p = e == std::string::npos ? log.size() : e + 1;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, " \\") == 0) {
            // Only the backslash goes. The space before it stays and the next line's indent is
            // skipped, so "a \" followed by "   b" becomes "a b".
            out += line.substr(0, line.size() - 1);
            while (p < log.size() && log[p] == ' ') p++;
        } else {
            // The newline is added even if the log's last line had none, so a caller may look for
            // one after any complete command.
            out += line + "\n";
        }
    }
    return out;
}

// Runs a script, then selects one series the way the dialogs will find it. A failed ASSERT leaves
// only this helper, so the calling test still carries on with whatever state there is.
void setup(const std::vector<std::string> &lines, const char *series)
{
    test_main_window();
    dialogs_set_test_mode(1);
    free_command_stack();
    for (const std::string &l : lines) {
        ASSERT_EQ(run_tuvik_line(l.c_str(), CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
    // Taken after the script has run, so that its own lines don't show up in new_log.
    log_mark = logged();
    populate_varlist();
    int v = series_index(dataset, series);
    ASSERT_GT(v, 0);
    // filter_callback is given no series, so the selection in the main window has to say which one
    // to filter. The assertion after it confirms that the selection took effect.
    select_rows({v});
    ASSERT_EQ(mdata_active_var(), v);
}

// Opens one filter's dialog, with the action's name choosing the filter. The input must be queued
// before filter_callback, which opens the dialog and plays it through. Callers read r and their
// captured locals as soon as this returns.
void run_filter_dialog(const char *action, const dialog_input &input, dialog_run *r)
{
    r->input = input;
    queue_input(*r);
    GtkAction *a = gtk_action_new(action, action, nullptr, nullptr);
    filter_callback(a, nullptr);
    g_object_unref(a);
}

// Gives the check button whose label matches exactly, or null. Radio buttons derive from check
// buttons in GTK, so they match too. The null test comes first because a button may have no label
// and strcmp can't take null.
GtkWidget *check_labelled(GtkWidget *d, const char *label)
{
    return find_first(d, [label](GtkWidget *w) {
        return GTK_IS_CHECK_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
               strcmp(gtk_button_get_label(GTK_BUTTON(w)), label) == 0;
    });
}

// Sets the state instead of flipping it, so a box that is already right stays as it is. A label
// that isn't in the dialog fails the test.
void tick(GtkWidget *d, const char *label, bool on = true)
{
    GtkWidget *b = check_labelled(d, label);
    ASSERT_NE(b, nullptr) << label;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
}

// Graph boxes off, so that OK only saves.
void no_graphs(GtkWidget *d)
{
    for (const char *l : {"Graph original and smoothed series", "Graph residual or cycle series",
                          "Graph filtered series", "Graph differenced series"}) {
        // Each dialog has just some of these boxes, and tick would fail on a missing one, so
        // absent labels are passed over.
        if (check_labelled(d, l) != nullptr) tick(d, l, false);
    }
}

// k is the position in the order spins_of gives. GTK clamps the value to the spin button's range,
// so an out-of-range request ends at the nearest limit.
void spin_to(GtkWidget *d, size_t k, double value)
{
    std::vector<GtkSpinButton *> s = spins_of(d);
    ASSERT_LT(k, s.size());
    gtk_spin_button_set_value(s[k], value);
}

// Compares over the full length of the dataset. Missing values must fall in the same places, and
// the tolerance grows with the size of the value: about 1e-7 at x = 100, and 1e-9 near zero.
bool same_values(int a, int b)
{
    for (int t = 0; t < dataset->n; t++) {
        double x = dataset->Z[a][t], y = dataset->Z[b][t];
        if (std::isfinite(x) != std::isfinite(y)) return false;
        if (std::isfinite(x) && fabs(x - y) > 1e-9 * (1 + fabs(x))) return false;
    }
    return true;
}

// Runs the recorded "series" lines again into chk_ series and compares.
void expect_log_reproduces(const std::vector<std::string> &names)
{
    // Copied before the first replay, so nothing the replays may add to the log can be matched
    // below.
    std::string log = new_log();
    for (const std::string &n : names) {
        std::string key = "series " + n + " = ";
        size_t p = log.find(key);
        ASSERT_NE(p, std::string::npos) << n << "\n" << log;
        // The right-hand side runs to the end of the joined line. From "series hpt_x = x -
        // hpfilt(x, 1600, 0)" it is "x - hpfilt(x, 1600, 0)".
        std::string rhs = log.substr(p + key.size(), log.find('\n', p) - p - key.size());
        // a line that uses an earlier output reads the checked copy
        for (const std::string &m : names) {
            // "x - hpt_x" becomes "x - chk_hpt_x". The 3 skips " - ", and the length test accepts
            // the name only at the very end. The copy must exist by then, so names has to list a
            // trend before the cycle that uses it.
            size_t q = rhs.find(" - " + m);
            if (q != std::string::npos && q + 3 + m.size() == rhs.size()) rhs.replace(q + 3, m.size(), "chk_" + m);
        }
        std::string line = "series chk_" + n + " = " + rhs;
        ASSERT_EQ(run_tuvik_line(line.c_str(), CONSOLE_EXEC), 0) << line << ": " << sikvo_errmsg_get();
        int v = series_index(dataset, n.c_str()), c = series_index(dataset, ("chk_" + n).c_str());
        ASSERT_GT(v, 0);
        EXPECT_TRUE(same_values(v, c)) << line;
    }
}

// Sixty quarters, 1990:1 to 2004:4, with a trend, a cycle of about 19 quarters and noise. The
// fixed seed gives the same x at each setup.
const std::vector<std::string> quarterly = {"nulldata 60", "setobs 4 1990:1", "set seed 7",
                                            "series x = 100 + 0.5*obs + 3*sin(obs/3) + normal()"};

// One row of the table: the trace text, the action that picks the filter, what to do in the
// dialog, and the series that must result, in the order they are saved.
struct save_case {
    const char *what;
    const char *action;
    dialog_input input;
    std::vector<std::string> names;
};

TEST(Filters, EachSavedSeriesEqualsTheRecordedFilterCommand)
{
    const save_case cases[] = {
        {"SMA, both", "FilterSMA", [](GtkWidget *d) {
             tick(d, "Save smoothed series as");
             tick(d, "Save cyclical component as");
         }, {"ma_x", "mc_x"}},
        {"SMA centred, length 5", "FilterSMA", [](GtkWidget *d) {
             spin_to(d, 0, 5);
             tick(d, "Centered");
             tick(d, "Save smoothed series as");
         }, {"ma_x"}},
        {"EMA from the first 3", "FilterEMA", [](GtkWidget *d) {
             spin_to(d, 0, 0.3);
             spin_to(d, 1, 3);
             tick(d, "Save smoothed series as");
             tick(d, "Save cyclical component as");
         }, {"ema_x", "emc_x"}},
        {"HP, both", "FilterHP", [](GtkWidget *d) {
             tick(d, "Save smoothed series as");
             tick(d, "Save cyclical component as");
         }, {"hpt_x", "hp_x"}},
        {"HP one-sided, cycle only", "FilterHP", [](GtkWidget *d) {
             // With no trend saved there is no hpt_x to subtract, so the recorded line for the
             // cycle has to stand on its own.
             tick(d, "One-sided");
             tick(d, "Save cyclical component as");
         }, {"hp_x"}},
        {"Baxter-King", "FilterBK", [](GtkWidget *d) { tick(d, "Save filtered series as"); }, {"bk_x"}},
        {"Butterworth", "FilterBW", [](GtkWidget *d) {
             tick(d, "Save smoothed series as");
             tick(d, "Save cyclical component as");
         }, {"bt_x", "bc_x"}},
        {"polynomial", "FilterPoly", [](GtkWidget *d) {
             spin_to(d, 0, 2);
             tick(d, "Save smoothed series as");
             tick(d, "Save cyclical component as");
         }, {"pt_x", "pc_x"}},
        {"fractional difference", "FilterFD", [](GtkWidget *d) {
             spin_to(d, 0, 0.3);
             tick(d, "Save output as");
         }, {"fd_x"}},
    };
    for (const save_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rebuilds the data and moves the log mark, so outputs of the case before can't
        // be counted or matched.
        setup(quarterly, "x");
        dialog_run r;
        int v0 = dataset->v;
        run_filter_dialog(c.action, [&c](GtkWidget *d) {
            // The dataset is locked once while the dialog is open, and the lock must be gone when
            // the callback has returned.
            EXPECT_EQ(dataset_lock_count(), 1);
            no_graphs(d);
            c.input(d);
        }, &r);
        ASSERT_TRUE(r.shown);
        EXPECT_TRUE(r.stayed_open);
        EXPECT_EQ(dataset_lock_count(), 0);
        // Checked before the replay, because expect_log_reproduces adds chk_ series of its own.
        // "SMA, both" must add exactly two.
        ASSERT_EQ(dataset->v, v0 + (int) c.names.size()) << logged();
        expect_log_reproduces(c.names);
    }
}

TEST(Filters, RecordedTextAndLabels)
{
    setup(quarterly, "x");
    dialog_run r;
    run_filter_dialog("FilterHP", [](GtkWidget *d) {
        no_graphs(d);
        tick(d, "Save smoothed series as");
        tick(d, "Save cyclical component as");
    }, &r);
    // hpfilt yields the cycle, so the trend is recorded as x minus it, and the cycle then as x
    // minus the saved trend. 1600 is the quarterly default, left untouched in the dialog.
    EXPECT_EQ(new_log(), "series hpt_x = x - hpfilt(x, 1600, 0)\n"
                        "setinfo hpt_x --description=\"Filtered x: Hodrick-Prescott trend (lambda = 1600)\"\n"
                        "series hp_x = x - hpt_x\n"
                        "setinfo hp_x --description=\"Filtered x: Hodrick-Prescott cycle (lambda = 1600)\"\n");
    EXPECT_STREQ(series_get_label(dataset, series_index(dataset, "hp_x")),
                 "Filtered x: Hodrick-Prescott cycle (lambda = 1600)");
    setup(quarterly, "x");
    run_filter_dialog("FilterSMA", [](GtkWidget *d) {
        no_graphs(d);
        tick(d, "Save cyclical component as");
    }, &r);
    // Here the average itself isn't saved, so the residual is written with movavg in place instead
    // of a series name. The second setup moved the mark, which keeps the HP lines out.
    EXPECT_EQ(new_log(), "series mc_x = x - movavg(x, 4, 0)\n"
                        "setinfo mc_x --description=\"Residual from 4-period MA of x\"\n");
}

TEST(Filters, DefaultsByFrequencyAndParameterRules)
{
    struct {
        const char *setobs;
        double lambda;
        // The lambdas follow 100 times the squared frequency: 4 gives 1600, 1 gives 100 and 12
        // gives 14400. The moving average length is the frequency itself, except that annual data
        // get 3.
        double sma;
    } freqs[] = {{"setobs 4 1990:1", 1600, 4}, {"setobs 1 1950", 100, 3}, {"setobs 12 1990:01", 14400, 12}};
    for (const auto &f : freqs) {
        SCOPED_TRACE(f.setobs);
        setup({"nulldata 80", f.setobs, "series x = normal()"}, "x");
        dialog_run r;
        double got = 0;
        // The value is read while the dialog is open and carried out through got. The defaults are
        // whole numbers, so an exact comparison is fine.
        run_filter_dialog("FilterHP", [&got](GtkWidget *d) { got = gtk_spin_button_get_value(spins_of(d)[0]); }, &r);
        EXPECT_EQ(got, f.lambda);
        run_filter_dialog("FilterSMA", [&got](GtkWidget *d) { got = gtk_spin_button_get_value(spins_of(d)[0]); }, &r);
        EXPECT_EQ(got, f.sma);
    }
    // missing values at both ends narrow the span; SMA lengths up to half of it
    setup({"nulldata 13", "series x = (obs > 2 && obs < 12) ? obs^2 : NA"}, "x");
    dialog_run r;
    double lo = 0, hi = 0;
    run_filter_dialog("FilterSMA", [&](GtkWidget *d) {
        // x is present for obs 3 to 11, which is nine values, and half of nine rounded down is the
        // upper limit of 4.
        gtk_spin_button_get_range(spins_of(d)[0], &lo, &hi);
        no_graphs(d);
        tick(d, "Save smoothed series as");
    }, &r);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 4);
    int v = series_index(dataset, "ma_x");
    ASSERT_GT(v, 0);
    // Index t holds obs t + 1. So 0 and 12 lie outside the span and must be missing, while 10 is
    // obs 11, the last value present.
    EXPECT_TRUE(std::isnan(dataset->Z[v][0]) && std::isnan(dataset->Z[v][12]));
    EXPECT_TRUE(std::isfinite(dataset->Z[v][10]));
    // Baxter-King bounds are kept apart; the Butterworth warning
    setup(quarterly, "x");
    run_filter_dialog("FilterBK", [](GtkWidget *d) {
        // The upper bound goes to 32 first, so that raising the lower one to 32 afterwards is what
        // pushes it to 33.
        spin_to(d, 2, 32);
        spin_to(d, 1, 32);
        EXPECT_EQ(gtk_spin_button_get_value(spins_of(d)[2]), 33);
    }, &r);
    run_filter_dialog("FilterBW", [](GtkWidget *d) {
        GtkWidget *warn = find_first(d, [](GtkWidget *w) {
            return GTK_IS_LABEL(w) && strcmp(gtk_label_get_text(GTK_LABEL(w)), "filter may be numerically unstable") == 0;
        });
        ASSERT_NE(warn, nullptr);
        // The warning label is there from the start. Being sensitive or not is what tells the user
        // whether it applies.
        EXPECT_FALSE(gtk_widget_get_sensitive(warn));
        spin_to(d, 0, 16);
        spin_to(d, 1, 1);
        EXPECT_TRUE(gtk_widget_get_sensitive(warn));
        no_graphs(d);
    }, &r);
    // names: missing, clashing, and cut to 31 bytes
    const std::string longname = "abcdefghijklmnopqrstuvwxyz01234";  // 31 bytes
    setup({"nulldata 20", "series " + longname + " = normal()"}, longname.c_str());
    run_filter_dialog("FilterHP", [](GtkWidget *d) {
        std::vector<GtkWidget *> entries(2);
        // The predicate returns false for every widget, so find_first serves as a walk over the
        // whole dialog. Spin buttons are entries too in GTK and are left out. The name starting
        // with "hpt_" goes in slot 0, the other in slot 1.
        find_first(d, [&entries](GtkWidget *w) {
            if (GTK_IS_ENTRY(w) && !GTK_IS_SPIN_BUTTON(w)) {
                entries[strncmp(gtk_entry_get_text(GTK_ENTRY(w)), "hpt_", 4) == 0 ? 0 : 1] = w;
            }
            return false;
        });
        ASSERT_NE(entries[0], nullptr);
        ASSERT_NE(entries[1], nullptr);
        // The prefix takes 4 bytes, which leaves room for 27 of the name's 31.
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[0])), "hpt_abcdefghijklmnopqrstuvwxyz0");
        no_graphs(d);
        tick(d, "Save smoothed series as");
        tick(d, "Save cyclical component as");
        gtk_entry_set_text(GTK_ENTRY(entries[1]), "hpt_abcdefghijklmnopqrstuvwxyz0");
        press_button(d, (gpointer) "gtk-ok");
        EXPECT_STREQ(dialogs_last_message(), "Conflicting variable names");
        // The dialog is still open after the refused clash. The empty name is left for the OK that
        // follows this function, and its message is checked once the run is over.
        gtk_entry_set_text(GTK_ENTRY(entries[1]), "");
    }, &r);
    EXPECT_STREQ(dialogs_last_message(), "Variable name is missing");
    // Neither refused OK may leave a command in the log.
    EXPECT_EQ(new_log(), "");
}

// A filter that fails says so and draws nothing: quarterly data too short
// for the Baxter-King filter's twelve lags.
TEST(Filters, AFailedFilterDrawsNoGraph)
{
    setup({"nulldata 20", "setobs 4 1990:1", "series x = obs + sin(obs)"}, "x");
    // Both counts are taken after setup, so that only what the dialog does is measured.
    int plots_before = sikvo_plots_written();
    int n0 = dialogs_n_messages();
    dialog_run r;
    run_filter_dialog("FilterBK", [&](GtkWidget *d) {
        // The graph boxes are left as the dialog opened them. Twelve lags at each end would use up
        // 24 observations, and there are 20.
        press_button(d, (gpointer) "gtk-ok");
    }, &r);
    EXPECT_TRUE(r.shown);
    EXPECT_GT(dialogs_n_messages(), n0);
    EXPECT_NE(strstr(dialogs_last_message(), "too few observations"), nullptr) << dialogs_last_message();
    EXPECT_EQ(sikvo_plots_written(), plots_before) << "a graph of a filter that failed";
}

TEST(Filters, GraphFiles)
{
    dialog_run r;
    std::vector<std::string> files;
    // Stores the current plot's text at once, since a later plot may replace it, and closes its
    // window if there is one. The text is stored even without a window, so files gains one entry
    // per call.
    auto keep_plot = [&files]() {
        files.push_back(file_text(sikvo_plotfile()));
        png_plot *p = find_plot(sikvo_plotfile());
        if (p != nullptr) gtk_widget_destroy(p->shell);
        return p != nullptr;
    };
    // missing value inside: the series' span starts after it
    setup({"nulldata 24", "setobs 4 1990:1", "series x = obs + (obs == 10 ? NA : 0)"}, "x");
    int n0 = dialogs_n_messages();
    // No input is needed, as the dialog must not open: one message is the whole response.
    run_filter_dialog("FilterHP", nullptr, &r);
    EXPECT_FALSE(r.shown);
    EXPECT_EQ(dialogs_n_messages(), n0 + 1);
    setup({"nulldata 24", "setobs 4 1990:1", "series x = obs^1.5"}, "x");
    run_filter_dialog("FilterHP", [&](GtkWidget *d) {
        press_button(d, (gpointer) "gtk-ok");
        EXPECT_TRUE(keep_plot());
        tick(d, "Graph residual or cycle series");
        tick(d, "Graph frequency response");
        press_button(d, (gpointer) "gtk-ok");
        EXPECT_TRUE(keep_plot());
    }, &r);
    ASSERT_EQ(files.size(), 2u);
    // The second OK draws several graphs, and keep_plot reads just the current plot file, which is
    // the frequency response.
    EXPECT_NE(files[1].find("set title \"Gain for H-P filter (lambda = 1600)\"\n"), std::string::npos) << files[1];
    // A reference into files, good only until the next keep_plot, whose push_back may move the
    // strings.
    const std::string &series = files[0];
    // 24 quarters from 1990 end at 1995.75, and 24^1.5 is 117.5755077. The "e" closes the first
    // inline data block, and the smoothed series starts again at 1990.
    for (const char *l : {"# timeseries 4 (letterbox)\n", "set xtics nomirror 0,1\nset mxtics 4\n",
                          "set xrange [1990:1996]\n",
                          "plot \\\n'-' using 1:2 title \"x (original data)\" w lines, \\\n"
                          "'-' using 1:2 title \"x (smoothed)\" w lines\n1990 1\n",
                          "1995.75 117.5755077\ne\n1990 "}) {
        EXPECT_NE(series.find(l), std::string::npos) << l << "\n" << series;
    }
    run_filter_dialog("FilterBW", [&](GtkWidget *d) {
        spin_to(d, 0, 2);
        spin_to(d, 1, 90);
        press_button(d, (gpointer) "show poles");
        EXPECT_TRUE(keep_plot()) << dialogs_last_message();
    }, &r);
    const std::string &poles = files.back();
    EXPECT_NE(poles.find("set polar\n"), std::string::npos) << poles;
    // With 2 and 90 the poles lie on the imaginary axis at plus and minus 0.4142, the square root
    // of 2 less 1. Each line gives angle and radius, here a quarter turn of 1.5708, then the real
    // and imaginary parts.
    EXPECT_NE(poles.find("1.5708 0.414214 # 0.0000,0.4142\n"), std::string::npos) << poles;
    EXPECT_NE(poles.find("-1.5708 0.414214 # 0.0000,-0.4142\n"), std::string::npos) << poles;
    setup({"nulldata 100", "series x = normal()"}, "x");
    run_filter_dialog("FilterPoly", [&](GtkWidget *d) {
        GtkWidget *combo = find_widget(d, GTK_TYPE_COMBO_BOX_TEXT);
        ASSERT_NE(combo, nullptr);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
        press_button(d, (gpointer) "Show weights");
        EXPECT_TRUE(keep_plot()) << dialogs_last_message();
    }, &r);
    // The weights are plotted for 100 observations counted from 0.
    EXPECT_NE(files.back().find("set xrange [0:99]"), std::string::npos) << files.back();
}

} // namespace
