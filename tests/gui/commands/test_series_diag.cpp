// Diagnostics of the active series from the Variable menu: the line each
// records (which sikvocli runs too), the window it opens and its plot.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "mainwin_actions_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// The order fixes the IDs used in the cases: x is 1, b is 2 and d is 3. They differ in kind: x is
// continuous, b is 0 for the first 30 observations and 1 for the other 34, and d takes the values
// 0 to 3. The seed makes x the same in each case.
const std::vector<const char *> setup = {
    "nulldata 64", "setobs 4 1990:1", "set seed 17", "series x = normal() + 0.1*obs",
    "series b = obs > 30", "series d = obs % 4",
};

} // namespace

TEST(SeriesDiagnostics, ActionsRecordTheirLineShowTheResultAndPlotIt)
{
    struct {
        const char *action;
        int v;                  // the active series
        // An empty function differs from null: it expects a dialog and leaves its defaults
        // unchanged.
        dialog_input input;     // for the action's dialog (none: no dialog)
        const char *line;
        int role;
        int plots;
        const char *shown;      // in the window
    } cases[] = {
        {"FreqDist", 2, nullptr, "freq b --nbins=3 --plot=display", FREQ, 1, "Frequency"},
        {"FreqDist", 1, [](GtkWidget *) {}, "freq x --plot=display", FREQ, 1, "Frequency"},
        {"FreqDist", 3, [](GtkWidget *d) { set_toggle_label(d, "show plot", false); }, "freq d",
         FREQ, 0, "Frequency"},
        {"rmplot", 1, [](GtkWidget *) {}, "rmplot x", RMPLOT, 1, "range"},
        {"rmplot", 1, [](GtkWidget *d) { set_toggle_label(d, "Trim", true); }, "rmplot x --trim",
         RMPLOT, 1, "range"},
        {"Hurst", 1, nullptr, "hurst x", HURST, 1, "Hurst"},
        {"fractint", 1, [](GtkWidget *d) { set_spin(d, 0, 5); }, "fractint x 5", FRACTINT, 0,
         "Whittle"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        console_setup(setup);
        select_rows({c.v});
        // Plot windows are counted against this baseline, so ones already open do not matter.
        int p0 = plot_windows();
        dialog_run run;
        run.input = c.input;
        if (c.input) {
            queue_input(run);
        }
        gtk_action_activate(main_action(c.action));
        dialog_test_clear_queue();
        EXPECT_EQ(run.shown, (bool) c.input);
        EXPECT_EQ(last_logged_line(), c.line);
        EXPECT_EQ(plot_windows(), p0 + c.plots);
        std::vector<windata_t *> w = viewers();
        // Exactly one viewer may be open, which is why each case ends by closing its windows.
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0]->role, c.role);
        std::string text = view_text(w[0]->text);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        // Running the log again shows that the recorded line works as a command by itself; the
        // replay echoes it after "? ".
        std::string out = replay_log("");
        EXPECT_NE(out.find(std::string("? ") + c.line), std::string::npos);
        EXPECT_EQ(out.find("Error in line"), std::string::npos) << out;
        close_windows();
    }
}
