// Graphs from the selection dialogs, the series list and the main window's
// selection: the line each records (which sikvocli runs as well) and the
// plot window that opens.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "callbacks.h"
#include "library.h"
#include "mainwin_actions_util.h"
#include "selector.h"
#include "selector_test_util.h"

namespace {

// Checks graph commands by two effects: how many plot windows an action adds and which text it
// adds to the command log. Each case starts from a fresh dataset, and recorded lines are run again
// after the same setup through run_cli_script, so a line that works only in the GUI fails. Most
// handlers that take a selection are called by run_with_list, which sets the list text directly;
// the last test goes through the menu action, the list and the OK button instead. Handlers that
// refuse their list return 1 and must leave log and plots untouched.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The constant is series 0, so x, y, z and d are 1 to 4, the numbers that select_rows and
// do_graph_var are given. The seed makes the replay draw the same normal values. As 0/1 values, d
// serves as the discrete variable, while x and z are refused in that place.
const std::vector<const char *> quarterly = {
    "nulldata 24", "setobs 4 1990:1", "set seed 99", "series x = obs + normal()",
    "series y = 2*x + normal()", "series z = sin(obs)", "series d = obs % 2",
};

// 4 units of 6 periods; w is constant within unit 2.
const std::vector<const char *> panel = {
    "nulldata 24", "setobs 6 1:1 --stacked-time-series", "set seed 5",
    "series x = normal()", "series y = x + normal()",
    "series w = (obs > 6 && obs <= 12) ? 1 : normal()",
};

// The log's lines after the first n characters.
std::string logged_since(size_t n)
{
    std::string log = logged();
    // The length is checked first because substr throws when n lies beyond the end, which a
    // shortened log would cause.
    return log.size() > n ? log.substr(n) : "";
}

// The step keeps only the pointer to the label, so callers pass string literals. A failed ASSERT
// leaves just this step, and the test itself goes on.
dialog_input radio(const char *label)
{
    return [label](GtkWidget *d) {
        GtkWidget *r = find_radio(d, label);
        ASSERT_NE(r, nullptr) << label;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
    };
}

// A list-only or full selection whose list text is set as the dialog's OK
// would leave it, then handed to the OK handler.
int run_with_list(int code, sr_callback cb, const char *text, sikvo_opt opt)
{
    selector *sr = selection_dialog(code, "sikvo: define graph", nullptr, cb);
    // ASSERT macros need a function returning void; this one returns int, so it records the
    // failure and returns -1, which differs from the 1 of a refused list.
    EXPECT_NE(sr, nullptr);
    if (sr == nullptr) {
        return -1;
    }
    // The old text is freed and replaced by a strdup copy, so the field still holds memory that
    // free() accepts.
    free(sr->cmdlist);
    sr->cmdlist = strdup(text);
    sr->opts = opt;
    int r = cb(sr);
    // The handler may already have closed the dialog, so sr is compared as a bare pointer and used
    // again only if it is still the open selector. A selection kept open by a refusal is destroyed
    // here and does not reach the next case.
    if (get_open_selector() == sr) {
        gtk_widget_destroy(sr->dialog);
    }
    return r;
}

void expect_replays(const std::vector<const char *> &setup, const std::string &lines)
{
    std::string script;
    for (const char *l : setup) {
        script += std::string(l) + "\n";
    }
    std::string out = run_cli_script(script + lines);
    // Failure is recognised by the error text in the output, and the message shows the replayed
    // lines together with that output.
    EXPECT_EQ(out.find("Error in line"), std::string::npos) << lines << "\n" << out;
}

} // namespace

TEST(Graphs, HandlersRecordTheirLineAndOpenAPlot)
{
    // An empty input means that no dialog is expected, while a function that does nothing accepts
    // the dialog as offered. The last two rows differ in their data: w is 1 throughout unit 2, so
    // its boxplot is recorded without --panel, whereas x gets it.
    struct {
        const char *what;
        const std::vector<const char *> *setup;
        std::function<void()> act;
        dialog_input input;     // for the handler's own dialog
        const char *lines;      // recorded, "" for none
        // The rise in the number of plot windows, not the total.
        int plots;
    } cases[] = {
        {"ts plot of one selected", &quarterly, [] { select_rows({1}); plot_from_selection(TSPlot); },
         nullptr, "gnuplot x --time-series --with-lines\n", 1},
        {"ts plots of two, separate", &quarterly,
         [] { select_rows({1, 2}); plot_from_selection(TSPlot); },
         radio("in separate small graphs"), "scatters x y --with-lines\n", 1},
        {"scatter of two, no fit", &quarterly,
         [] { select_rows({1, 2}); plot_from_selection(ScatterPlot); },
         [](GtkWidget *d) { set_toggle_label(d, "suppress fitted line", true); },
         "gnuplot x y --fit=none\n", 1},
        {"scatter of three", &quarterly,
         [] { select_rows({1, 2, 3}); plot_from_selection(ScatterPlot); },
         [](GtkWidget *) {},  // the X-axis choice as offered: the last series
         "gnuplot x y z\n", 1},
        {"boxplot menu", &quarterly, [] { menu_boxplot_callback(2); }, radio("With confidence"),
         "boxplot y --notches\n", 1},
        {"ts plot of the active series", &quarterly, [] { do_graph_var(3); }, nullptr,
         "gnuplot z --time-series --with-lines\n", 1},
        {"impulses", &quarterly,
         [] { run_with_list(ImpulsePlot, do_graph_from_selector, " y x", OPT_NONE); }, nullptr,
         "gnuplot y x --with-impulses\n", 1},
        {"tsplots", &quarterly, [] { run_with_list(MultiTS, do_multi_plots, " x y", OPT_T); },
         nullptr, "tsplots x y\n", 1},
        {"boxplots", &quarterly, [] { run_with_list(GR_BOX, do_regular_boxplot, " x y", OPT_O); },
         nullptr, "boxplot x y --notches\n", 1},
        {"factorized boxplot", &quarterly,
         [] { run_with_list(GR_FBOX, do_factorized_command, " y d", OPT_NONE); }, nullptr,
         "boxplot y d --factorized\n", 1},
        {"dummy scatter", &quarterly,
         [] { run_with_list(FactorPlot, do_dummy_graph, " y x d", OPT_NONE); }, nullptr,
         "gnuplot y x d --dummy\n", 1},
        {"control scatter", &quarterly,
         [] { run_with_list(FrischPlot, do_xyz_graph, " y x z", OPT_NONE); }, nullptr,
         "gnuplot y x z --control\n", 1},
        {"qq of two", &quarterly, [] { run_with_list(QQPLOT, do_qq_from_selector, " x y", OPT_NONE); },
         nullptr, "qqplot x y\n", 1},
        {"3-D plot", &quarterly,
         [] { run_with_list(ThreeDPlot, do_splot_from_selector, " x y z", OPT_NONE); }, nullptr,
         "", 1},
        {"panel group means", &panel, [] { do_graph_var(1); }, radio("single graph: group means"),
         "panplot x --means\n", 1},
        {"panel groups in sequence", &panel, [] { do_graph_var(1); },
         radio("single graph: groups in sequence"),
         "gnuplot x --time-series --with-lines\npanplot x --sequence\n", 1},
        {"panel scatter of group means", &panel,
         [] { select_rows({1, 2}); plot_from_selection(ScatterPlot); },
         radio("Plot group means"), "", 1},
        {"panel boxplot per unit", &panel, [] { do_boxplot_var(1, OPT_NONE); }, nullptr,
         "boxplot x --panel\n", 1},
        {"panel boxplot, a unit without variation", &panel, [] { do_boxplot_var(3, OPT_NONE); },
         nullptr, "boxplot w\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_setup(*c.setup);
        // Taken after the setup, so the commands that build the data are not counted as recorded
        // by the action.
        size_t log0 = logged().size();
        int p0 = plot_windows();
        dialog_run run;
        run.input = c.input;
        if (c.input) {
            queue_input(run);
        }
        c.act();
        // An answer that was not used would otherwise be given to a dialog of a later case.
        dialog_test_clear_queue();
        EXPECT_EQ(plot_windows(), p0 + c.plots);
        // The whole added text is compared, so extra lines or another order fail too. Groups in
        // sequence, for example, must record two lines although one window opens.
        EXPECT_EQ(logged_since(log0), c.lines);
        // The 3-D plot and the scatter of group means record nothing, so there is nothing to
        // replay.
        if (*c.lines != '\0') {
            expect_replays(*c.setup, c.lines);
        }
        close_windows();
    }
}

TEST(Graphs, FailedChecksKeepTheSelectionOpenWithTheirMessage)
{
    // The first two lists end in a series that is not discrete, the third is one variable short
    // and the fourth has one too many. For that last one no message is expected, so the message
    // count must stay the same.
    struct {
        int code;
        sr_callback cb;
        const char *list;
        const char *message;
    } cases[] = {
        {GR_FBOX, do_factorized_command, " y x", "You must supply two variables, the second of which is discrete"},
        {FactorPlot, do_dummy_graph, " y x z", "You must supply three variables, the last of which is discrete"},
        {FrischPlot, do_xyz_graph, " y x", "You must supply three variables"},
        {Fsummary, do_factorized_command, " y x z", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        console_setup(quarterly);
        size_t log0 = logged().size();
        int n0 = dialogs_n_messages();
        EXPECT_EQ(run_with_list(c.code, c.cb, c.list, OPT_NONE), 1);
        if (c.message != nullptr) {
            EXPECT_STREQ(dialogs_last_message(), c.message);
        } else {
            EXPECT_EQ(dialogs_n_messages(), n0);
        }
        EXPECT_EQ(plot_windows(), 0);
        EXPECT_EQ(logged_since(log0), "");
    }
}

TEST(Graphs, ListOnlyGraphMenusOpenTheirSelection)
{
    console_setup(quarterly);
    GtkAction *a = main_action("TSPlot");
    ASSERT_NE(a, nullptr);
    gtk_action_activate(a);
    selector *sr = get_open_selector();
    ASSERT_NE(sr, nullptr);
    select_named(sr->left_list, {"y"});
    // Selecting y in the left list is not enough; it has to be added to the chosen variables
    // before OK can use it.
    add_to_rvars1_callback(nullptr, sr);
    // Measured right before OK, so the expected line can only come from the confirmed selection.
    size_t log0 = logged().size();
    press_button(sr->dialog, (gpointer) "gtk-ok");
    // Pending GTK events run first, so the checks see the state after OK has been handled.
    drain_events();
    EXPECT_EQ(get_open_selector(), nullptr);
    EXPECT_EQ(plot_windows(), 1);
    EXPECT_EQ(logged_since(log0), "gnuplot y --time-series --with-lines\n");
    close_windows();
}
