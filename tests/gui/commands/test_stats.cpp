// The main window's statistics actions driven from their menu items: the
// line each records, and the same numbers from that line in sikvocli.
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "gui_utils.h"
#include "library_stats.h"
#include "mainwin_data_util.h"
#include "notyet.h"
#include "selector.h"
#include "selector_priv.h"
#include "test_mainwin_fixture.h"

namespace {

// Drives the statistics menu actions of the main window and checks three things for them: the
// window or plot that opens, the line recorded in the command log, and agreement with sikvocli.
// The tables in the tests hold one row per case; the loop loads a data setup, selects rows,
// activates the action and answers its dialog or selector. cli_output then replays the setup and
// the line in sikvocli, and same_numbers compares the two texts. Log checks come before
// cli_output, because that helper empties the command stack and refills it with the setup lines.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// 48 quarters of three related series and a discrete one.
const std::vector<const char *> quarterly_setup = {
    "nulldata 48",
    "setobs 4 1990:1",
    "set seed 771",
    "series x = 0.2*obs + normal()",
    "series y = 0.5*x + normal()",
    "series z = sin(obs) + 0.1*obs",
    "series d = obs % 3",
    "series b = obs > 20",
};

// Destroys every viewer window and lets GTK finish the teardown, so that the next case starts
// without results left over from this one.
void close_viewers(void)
{
    for (windata_t *v : open_viewers()) {
        gtk_widget_destroy(v->toplevel);
    }
    drain_events();
}

// The numbers of a text, in order.
std::vector<std::string> numbers_of(const std::string &s)
{
    // Matches are kept as text, not as values. "1990:1" gives "1990" and "1", "-0.5e-03" stays one
    // item, and ".5" without a leading digit gives "5".
    std::vector<std::string> out;
    GRegex *re = g_regex_new("-?[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?", (GRegexCompileFlags) 0,
                             (GRegexMatchFlags) 0, nullptr);
    GMatchInfo *mi = nullptr;
    g_regex_match(re, s.c_str(), (GRegexMatchFlags) 0, &mi);
    while (g_match_info_matches(mi)) {
        gchar *w = g_match_info_fetch(mi, 0);
        // push_back copies the match into a std::string, so the GLib string can be freed straight
        // afterwards.
        out.push_back(w);
        g_free(w);
        g_match_info_next(mi, nullptr);
    }
    g_match_info_free(mi);
    g_regex_unref(re);
    return out;
}

// The printed output of the last command of a sikvocli run.
std::string last_command_output(const std::string &out, const std::string &line)
{
    // sikvocli echoes a command after "? ". Searching from the end finds the last echo, which
    // skips the setup commands and an earlier run of the same line.
    size_t p = out.rfind("? " + line);
    if (p == std::string::npos) {
        return "";
    }
    // The 2 is the length of "? ", so p lands just behind the echoed command and the numbers in
    // the command itself are not compared.
    p += line.size() + 2;
    // Output ends at the last "Done". If that word is missing or stands before the command,
    // everything up to the end of the text is taken.
    size_t e = out.rfind("Done");
    return out.substr(p, e == std::string::npos || e < p ? std::string::npos : e - p);
}

// Every number the command printed in sikvocli appears, in order, in the
// window (which may show more).
::testing::AssertionResult same_numbers(const std::string &shown, const std::string &cli)
{
    std::vector<std::string> want = numbers_of(cli), have = numbers_of(shown);
    // Without this check an empty list would pass the loop below and a command that printed
    // nothing would count as agreement.
    if (want.empty()) {
        return ::testing::AssertionFailure() << "sikvocli printed no numbers:\n" << cli;
    }
    // j only moves forward, which enforces the order. With want 1.5, 2 the window text 1.5, 7, 2
    // passes, while 2, 1.5 fails because no 2 follows the 1.5. The comparison is on strings, so
    // 1.50 does not match 1.5.
    size_t j = 0;
    for (const std::string &w : want) {
        while (j < have.size() && have[j] != w) {
            j++;
        }
        if (j == have.size()) {
            return ::testing::AssertionFailure() << "missing " << w << " in\n"
                                                 << shown << "\n---- sikvocli:\n" << cli;
        }
        // Steps past the number just matched, so that a value printed twice by sikvocli must also
        // appear twice in the window.
        j++;
    }
    return ::testing::AssertionSuccess();
}

// The output of the setup and the line in sikvocli.
std::string cli_output(const std::vector<const char *> &setup, const std::string &line)
{
    // The stack is replaced by the setup lines, so whatever a GUI action recorded has to be
    // checked before this call.
    free_command_stack();
    for (const char *l : setup) {
        add_command_to_stack(l, 0);
    }
    std::string out = replay_log(line + "\n");
    return out;
}

// The OK of the open selection dialog, with the main window's selection
// already in its list.
void press_selector_ok(void)
{
    // ASSERT_NE returns from this helper only and the caller would carry on, which is why the
    // tests assert an open selector themselves before they get here.
    selector *sr = get_open_selector();
    ASSERT_NE(sr, nullptr);
    press_button(selector_get_window(sr), (gpointer) "gtk-ok");
    drain_events();
}

// 10 units of 8 periods.
const std::vector<const char *> panel_setup = {
    "nulldata 80",
    "setobs 8 1:1 --stacked-time-series",
    "set seed 4411",
    "series x = normal() + 0.05*obs",
};

// Selects the row of a list view whose name column equals name, after clearing the previous
// selection. If no row has that name nothing is selected, and there is no error at this point.
void select_named(GtkWidget *view, const char *name)
{
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_unselect_all(sel);
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *s = nullptr;
        // The model hands out a new copy of the string for each row, so it is freed on each pass,
        // matching or not.
        gtk_tree_model_get(m, &it, COL_NAME, &s, -1);
        if (g_strcmp0(s, name) == 0) {
            gtk_tree_selection_select_iter(sel, &it);
        }
        g_free(s);
    }
}

// Choices in the selection dialog: "y=NAME" the dependent variable,
// "e=NAME" the extra slot, "+NAME" into the list.
void choose(selector *sr, const std::vector<std::string> &steps)
{
    for (const std::string &a : steps) {
        // The name starts after the first "=" or "+": "y=x" has it at position 1 and gives "x",
        // "+x" has it at position 0 and gives "x" too.
        std::string arg = a.substr(a.find_first_of("=+") + 1);
        select_named(sr->left_list, arg.c_str());
        // The callbacks act on the current selection of the left list, so select_named must run
        // first. Any step that starts with neither "+" nor "y" goes to the extra slot.
        if (a[0] == '+') {
            add_to_rvars1_callback(nullptr, sr);
        } else if (a[0] == 'y') {
            set_dependent_var_callback(nullptr, sr);
        } else {
            set_extra_var_callback(nullptr, sr);
        }
    }
}

// One row of the table below. The last three fields have defaults, so a row can stop after line
// when it uses the quarterly data and needs no choices.
struct action_case {
    const char *action;
    std::vector<int> rows;      // main-window selection (row 0 is the constant)
    dialog_input input;         // for the action's own dialog, or null
    bool selection;             // a selection dialog opens
    int role;
    // Null means that the action must leave the log untouched; cli then has to be set, since it
    // supplies the command to run in sikvocli.
    const char *line;           // recorded
    std::vector<std::string> choices = {};   // in the selection dialog
    const std::vector<const char *> *setup = &quarterly_setup;
    const char *cli = nullptr;  // the command to compare with when nothing is recorded
};

// Counts the top-level windows that carry a "plot" data entry. Tests compare the count before and
// after an action, so plots already open do not matter. Only the list is freed, because it holds
// no references to the windows.
int plot_windows(void)
{
    int n = 0;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        n += g_object_get_data(G_OBJECT(l->data), "plot") != nullptr;
    }
    g_list_free(tops);
    return n;
}

// Takes a reference on each top-level window before destroying some of them, so that no pointer
// later in the list can dangle while the loop still has to read it. The references are dropped
// together with the list.
void close_plots(void)
{
    GList *tops = gtk_window_list_toplevels();
    g_list_foreach(tops, (GFunc) g_object_ref, nullptr);
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (g_object_get_data(G_OBJECT(l->data), "plot") != nullptr) {
            gtk_widget_destroy(GTK_WIDGET(l->data));
        }
    }
    g_list_free_full(tops, g_object_unref);
    drain_events();
}

} // namespace

// Each case runs in a fixed order: load data, select, note the open viewers and the log, activate,
// answer, then find the new window, check the log and compare with sikvocli.
TEST(StatsMenu, ActionsGiveTheNumbersOfTheirRecordedLine)
{
    const action_case cases[] = {
        // the dialog's "Show all statistics" starts unticked
        {"summary", {1, 2, 3}, nullptr, true, SUMMARY, "summary x y z --simple"},
        {"corr", {1, 2, 3}, nullptr, true, CORR, "corr x y z"},
        {"pca", {1, 2, 3}, nullptr, true, PCA, "pca x y z"},
        {"mahal", {1, 2, 3}, nullptr, true, MAHAL, "mahal x y z"},
        {"xtab", {4, 5}, nullptr, true, XTAB, "xtab d b"},
        {"xtab", {3, 4, 5}, nullptr, true, PRINT, "xtab z d b"},
        {"VarSummary", {2}, nullptr, false, SUMMARY, "summary y"},
        {"normtest", {2}, nullptr, false, PRINT, "normtest y --all"},
        {"corrgm", {1}, [](GtkWidget *d) { set_spin(d, 0, 8); }, false, CORRGM, "corrgm x 8"},
        {"pergm", {1}, nullptr, false, PERGM, "pergm x 13"},
        {"xcorrgm", {1, 2}, nullptr, false, XCORRGM, "xcorrgm x y 4"},
        {"Gini", {4}, nullptr, false, PRINT, nullptr, {}, &quarterly_setup, "gini d"},
        {"adf", {1}, nullptr, false, ADF, "adf 9 x --c --ct --test-down=AIC"},
        {"dfgls", {1}, nullptr, false, DFGLS, "adf 9 x --c --test-down=AIC --gls --perron-qu"},
        {"kpss", {2}, nullptr, false, KPSS, "kpss 3 y"},
        {"levinlin", {1}, nullptr, false, LEVINLIN, "levinlin 0 x --verbose", {}, &panel_setup},
        {"coint", {}, nullptr, true, COINT, "coint 4 x y", {"+x", "+y"}},
        {"coint2", {}, nullptr, true, COINT2, "johansen 4 x y", {"+x", "+y"}},
    };
    for (const action_case &c : cases) {
        SCOPED_TRACE(c.action);
        console_data_setup(*c.setup);
        select_rows(c.rows);
        // Both snapshots must be taken before the action runs: one tells the new viewer from older
        // ones, the other shows whether anything was recorded.
        std::set<windata_t *> before = open_viewers();
        std::string log0 = logged();
        GtkAction *a = main_action(c.action);
        ASSERT_NE(a, nullptr);
        dialog_run run;
        run.input = c.input;
        // An input is queued only for actions with a dialog of their own. The selection dialog is
        // operated by hand further down, and nothing would use up the queued entry.
        if (!c.selection) {
            queue_input(run);
        }
        gtk_action_activate(a);
        if (c.selection) {
            ASSERT_NE(get_open_selector(), nullptr);
            choose(get_open_selector(), c.choices);
            press_selector_ok();
        }
        // An entry that no dialog consumed would otherwise answer a dialog of the next case.
        dialog_test_clear_queue();
        windata_t *w = new_viewer(before, c.role);
        ASSERT_NE(w, nullptr);
        std::string line = c.line != nullptr ? c.line : c.cli;
        if (c.line != nullptr) {
            EXPECT_EQ(last_logged_line(), c.line);
        } else {
            // The whole log is compared, not just its last line, so that a repeated identical line
            // would be noticed as well.
            EXPECT_EQ(logged(), log0);
        }
        // Runs the same setup in sikvocli, so the seeded random series can be the same on both
        // sides, and keeps only the output of the last command.
        std::string cli = last_command_output(cli_output(*c.setup, line), line);
        EXPECT_TRUE(same_numbers(view_text(w->text), cli));
        close_viewers();
        close_plots();
    }
}

TEST(StatsMenu, PlotsOfTheActiveSeries)
{
    // Builds an input function that ticks one radio button. The label is captured as a pointer,
    // which stays valid because the callers pass string literals.
    auto radio = [](const char *label) {
        return [label](GtkWidget *d) {
            GtkWidget *r = find_radio(d, label);
            ASSERT_NE(r, nullptr) << label;
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
        };
    };
    // The last row repeats Density on 29 observations, where no dialog, no plot and no log line
    // are expected.
    struct {
        const char *action;
        dialog_input input;
        const char *line;      // recorded, or null
        int plots;             // plot windows that open
        int nobs;              // the sample's length
    } cases[] = {
        {"qqplot", nullptr, "qqplot x", 1, 48},
        {"qqplot", radio("standardize the data"), "qqplot x --z-scores", 1, 48},
        {"Density", nullptr, "kdplot x --scale=1", 1, 48},
        {"Density",
         [](GtkWidget *d) {
             GtkWidget *r = find_radio(d, "Epanechnikov kernel");
             ASSERT_NE(r, nullptr);
             gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
             set_spin(d, 0, 1.5);
         },
         "kdplot x --alt --scale=1.5", 1, 48},
        {"Density", nullptr, nullptr, 0, 29},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.line != nullptr ? c.line : ""));
        console_data_setup(quarterly_setup);
        // The sample is cut before log0 is read, so a record of this line could not be mistaken
        // for one made by the action.
        if (c.nobs < 48) {
            ASSERT_EQ(run_tuvik_line("smpl 1 29", CONSOLE_EXEC), 0);
        }
        select_rows({1});
        std::string log0 = logged();
        int p0 = plot_windows();
        dialog_run run;
        run.input = c.input;
        queue_input(run);
        gtk_action_activate(main_action(c.action));
        dialog_test_clear_queue();
        EXPECT_EQ(plot_windows(), p0 + c.plots);
        if (c.line != nullptr) {
            EXPECT_EQ(last_logged_line(), c.line);
            std::string out = cli_output(quarterly_setup, c.line);
            EXPECT_NE(out.find("? " + std::string(c.line)), std::string::npos);
            // Searching for "rror" catches both "Error" and "error".
            EXPECT_EQ(out.find("rror"), std::string::npos) << out;
        } else {
            // The queued input was never used, which shows that the action stopped before opening
            // its dialog.
            EXPECT_FALSE(run.shown);
            EXPECT_EQ(logged(), log0);
        }
        close_plots();
    }
}

namespace {

// The values printed as "V=..." lines.
std::vector<double> printed_values(const std::string &out)
{
    // Each hit starts at the newline, so p + 3 skips the newline, "V" and "=". "\nV=2.5\nV=3"
    // gives 2.5 and 3. g_ascii_strtod reads a decimal point whatever the locale is.
    std::vector<double> v;
    for (size_t p = out.find("\nV="); p != std::string::npos; p = out.find("\nV=", p + 1)) {
        v.push_back(g_ascii_strtod(out.c_str() + p + 3, nullptr));
    }
    return v;
}

// Reads the current plot file into buf and returns a pointer into it, which is valid only while
// buf is alive and unchanged. A file that cannot be read gives an empty string.
const char *plot_file_text(std::string &buf)
{
    gchar *s = nullptr;
    g_file_get_contents(sikvo_plotfile(), &s, nullptr, nullptr);
    buf = s != nullptr ? s : "";
    g_free(s);
    return buf.c_str();
}

} // namespace

// Follows one fit through its window: the recorded call, the fitted values against sikvocli, the
// Save action and the graph. All of them work on the same viewer, so it is closed only at the end
// of the case.
TEST(StatsMenu, NonparametricFitsSaveAndPlot)
{
    struct {
        const char *action;
        int role;
        const char *line;       // recorded by the fit
        const char *saved;      // the series Save adds
        const char *save_line;  // recorded by Save
        const char *title;      // of the graph
    } cases[] = {
        {"loess", LOESS, "loess(y, x, 1, 0.5, 0)", "loess_fit",
         "loess_fit = loess(y, x, 1, 0.5, 0)", "y versus x with loess fit"},
        {"nadarwat", NADARWAT, "nadarwat(y, x, 0, 0, 4)", "nw_fit",
         "nw_fit = nadarwat(y, x, 0)", "y versus x with Nadaraya-Watson fit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        console_data_setup(quarterly_setup);
        std::set<windata_t *> before = open_viewers();
        gtk_action_activate(main_action(c.action));
        ASSERT_NE(get_open_selector(), nullptr);
        choose(get_open_selector(), {"y=y", "e=x"});
        press_selector_ok();
        windata_t *w = new_viewer(before, c.role);
        ASSERT_NE(w, nullptr) << dialogs_last_message();
        EXPECT_EQ(last_logged_line(), c.line);
        const double *m = nonparam_retrieve_fitted((sikvo_bundle *) w->data);
        ASSERT_NE(m, nullptr);
        // the same fit from the recorded call in sikvocli
        std::string script = std::string("series f = ") + c.line +
                             "\nloop t=1..48 --quiet\n printf \"V=%.12g\\n\", f[t]\nendloop";
        // The script computes the fit from the recorded call and prints one value per observation,
        // because the call itself would not show the numbers at full length.
        std::vector<double> cli = printed_values(cli_output(quarterly_setup, script));
        // The loop below indexes cli up to 47, so a script that failed has to stop the test here.
        ASSERT_EQ(cli.size(), 48u);
        for (int t = 0; t < 48; t++) {
            // The values went through text with 12 significant digits, so exact equality cannot be
            // asked. The tolerance grows with the value: for 4 it is 5e-9.
            EXPECT_NEAR(m[t], cli[t], 1e-9 * (1 + fabs(cli[t]))) << t;
        }
        // Save: the fitted values under the proposed name
        dialog_run ok;
        queue_input(ok);
        EXPECT_EQ(add_nonparam_data(w), 0);
        dialog_test_clear_queue();
        int v = series_index(dataset, c.saved);
        // Guards the index into Z below, should the series not have been added.
        ASSERT_LT(v, dataset->v);
        for (int t = 0; t < 48; t++) {
            // No text conversion lies between the window's values and the saved series, so here
            // they must agree exactly.
            EXPECT_DOUBLE_EQ(dataset->Z[v][t], m[t]);
        }
        // This line can be shorter than the one of the fit: nadarwat is recorded with 0, 0, 4 by
        // the fit and with a single 0 by Save.
        EXPECT_EQ(last_logged_line(), c.save_line);
        // Graph: y and the fitted line against x
        int p0 = plot_windows();
        do_nonparam_plot(w);
        EXPECT_EQ(plot_windows(), p0 + 1);
        std::string text;
        EXPECT_NE(std::string(plot_file_text(text)).find(c.title), std::string::npos) << text;
        close_viewers();
        close_plots();
    }
}
