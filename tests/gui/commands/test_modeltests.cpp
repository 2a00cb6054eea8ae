// The Tests menu of a model window: each item records its line, attaches
// its result to the model window's text, and shows the numbers that the
// same line gives in sikvocli.
#include <string>
#include <gtest/gtest.h>

#include "modelwin_test_util.h"
#include "textbuf.h"

namespace {

// The main test walks a table: for each row it loads data, estimates a model, activates one Tests
// item, and follows the result into the log, the result window and the text of the model window.
// The replayed log must then print the same numbers. The other tests cover the counts that keep
// results from being appended twice, items that are refused or cancelled, and two items with
// result windows of their own. An item's dialog must be queued before the item is activated.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// One row of the table: the model to estimate, the item to activate, the answer to its dialog and
// what must come of it.
struct test_item {
    const char *what;
    // Chooses between the panel data and the quarterly data.
    bool panel;
    int ci;
    sikvo_opt opt;
    const char *list;
    const char *path;
    // Fills in the item's dialog. Null means that no dialog is expected or that its defaults are
    // accepted.
    dialog_input input;
    const char *line;
    // The role under which the result window is looked up and later closed.
    int role;
    // False where the result is shown in its own window but must leave the model window's text
    // untouched.
    bool attached;
};

void choose(GtkWidget *d, const char *label) { set_toggle_label(d, label, true); }

TEST(ModelTests, EachItemRecordsAndReplays)
{
    // The dialog's setting has to reach the recorded line: for "autocorrelation", spin button 0 is
    // set to 3 and the log must end with "modtest --autocorr 3". The panel row uses the same menu
    // path without a dialog and records order 1.
    const test_item items[] = {
        {"squares", false, OLS, OPT_NONE, "y 0 x z", "Tests/modtest:s", nullptr, "modtest --squares", MODTEST, true},
        {"logs", false, OLS, OPT_NONE, "y 0 x z", "Tests/modtest:l", nullptr, "modtest --logs", MODTEST, true},
        {"common factor", false, AR1, OPT_NONE, "y 0 x", "Tests/modtest:c", nullptr,
         "modtest --comfac", MODTEST, true},
        {"White", false, OLS, OPT_NONE, "y 0 x z", "Tests/Hsk/White", nullptr, "modtest --white", MODTEST, true},
        {"White squares", false, OLS, OPT_NONE, "y 0 x z", "Tests/Hsk/WhiteSquares", nullptr,
         "modtest --white-nocross", MODTEST, true},
        {"Breusch-Pagan", false, OLS, OPT_NONE, "y 0 x z", "Tests/Hsk/BreuschPagan", nullptr,
         "modtest --breusch-pagan", MODTEST, true},
        {"Koenker", false, OLS, OPT_NONE, "y 0 x z", "Tests/Hsk/Koenker", nullptr,
         "modtest --breusch-pagan --robust", MODTEST, true},
        {"RESET", false, OLS, OPT_NONE, "y 0 x z", "Tests/reset", nullptr, "reset", RESET, true},
        {"RESET squares", false, OLS, OPT_NONE, "y 0 x z", "Tests/reset",
         [](GtkWidget *d) { choose(d, "squares only"); }, "reset --squares-only", RESET, true},
        {"RESET cubes", false, OLS, OPT_NONE, "y 0 x z", "Tests/reset",
         [](GtkWidget *d) { choose(d, "cubes only"); }, "reset --cubes-only", RESET, true},
        {"RESET all", false, OLS, OPT_NONE, "y 0 x z", "Tests/reset",
         [](GtkWidget *d) { choose(d, "all variants"); }, "reset", RESET, false},
        {"autocorrelation", false, OLS, OPT_NONE, "y 0 x z", "Tests/modtest:a",
         [](GtkWidget *d) { set_spin(d, 0, 3); }, "modtest --autocorr 3", MODTEST, true},
        {"ARCH", false, OLS, OPT_NONE, "y 0 x z", "Tests/modtest:h", [](GtkWidget *d) { set_spin(d, 0, 2); },
         "modtest 2 --arch", MODTEST, true},
        {"groupwise", true, PANEL, OPT_F, "y 0 x", "Tests/Hsk/Groupwise", nullptr, "modtest --panel", MODTEST,
         true},
        {"cross-sectional dependence", true, OLS, OPT_NONE, "y 0 x", "Tests/modtest:d", nullptr,
         "modtest --xdepend", MODTEST, true},
        {"panel autocorrelation", true, OLS, OPT_NONE, "y 0 x", "Tests/modtest:a", nullptr,
         "modtest --autocorr 1", MODTEST, true},
    };
    for (const test_item &c : items) {
        SCOPED_TRACE(c.what);
        if (c.panel) {
            panel_data();
        } else {
            quarterly_data();
        }
        windata_t *vwin = estimate(c.ci, c.list, c.opt);
        ASSERT_NE(vwin, nullptr);
        std::string before = view_text(vwin->text);
        dialog_run r;
        r.input = c.input;
        // The plain RESET row has no input function, yet its dialog still opens and must be
        // answered, so the path is examined as well.
        if (c.input != nullptr || strstr(c.path, "reset") != nullptr) {
            queue_input(r);
        }
        ASSERT_TRUE(activate_item(vwin, std::string("/menubar/") + c.path));
        EXPECT_EQ(last_logged_line(), c.line);
        windata_t *res = newest_window(c.role);
        ASSERT_NE(res, nullptr);
        std::string text = view_text(res->text);
        std::string after = view_text(vwin->text);
        if (c.attached) {
            // appended once, after a blank line
            EXPECT_EQ(after.size() > before.size(), true);
            std::string tail = after.substr(before.size());
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the appended part begins with the two newlines.
            EXPECT_EQ(tail.rfind("\n\n", 0), 0u) << tail;
            size_t p = text.find("Test statistic:");
            ASSERT_NE(p, std::string::npos) << text;
            // Cuts out the one line that starts at "Test statistic:", up to but not including its
            // newline. The same line must occur in the appended text, so both windows show the
            // same statistic.
            std::string stat = text.substr(p, text.find('\n', p) - p);
            EXPECT_NE(tail.find(stat), std::string::npos) << tail;
        } else {
            EXPECT_EQ(after, before);
            // One heading for each of the three variants.
            EXPECT_EQ(count_of(text, "RESET"), 3) << text;
        }
        if (c.attached) {
            expect_replay_prints(text);
        } else {
            // the line recorded for all variants replays the first of them
            std::vector<std::string> all = number_lines(text);
            // The first two number lines belong to the first variant, the only one that the
            // recorded "reset" prints again.
            expect_replay_prints(all[0] + "\n" + all[1]);
        }
        // The result window is closed by role, so that the next round's lookup cannot find this
        // one.
        close_role(c.role);
        sikvo_viewer_destroy(vwin);
        drain_events();
    }
}

TEST(ModelTests, TwoTestsInARowAndAReopenedWindow)
{
    quarterly_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    std::string base = view_text(vwin->text);
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/Hsk/White"));
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/modtest:s"));
    std::string text = view_text(vwin->text);
    auto *pmod = (MODEL *) vwin->data;
    EXPECT_EQ(pmod->ntests, 2);
    // pmod->ntests counts the results stored in the model, n_model_tests those this window has
    // already shown. When the two are equal there is nothing left to append.
    EXPECT_EQ(vwin->n_model_tests, 2);
    std::string tail = text.substr(base.size());
    // Four newlines in a row would mean that the second block was separated twice.
    EXPECT_EQ(tail.find("\n\n\n\n"), std::string::npos) << tail;
    // The second test must append only its own block; finding White's test twice would mean that
    // the first was written again.
    EXPECT_EQ(count_of(tail, "White's test"), 1) << tail;
    close_role(MODTEST);
    // a window made again for the model starts from its count
    PRN *prn = nullptr;
    bufopen(&prn);
    pputs(prn, "model\n");
    // The window is given the bare text "model" although pmod already carries two tests, so
    // anything appended by the update would stand out.
    windata_t *again = view_model(prn, pmod, nullptr);
    EXPECT_EQ(again->n_model_tests, 2);
    // With the window's count already at 2 the update finds nothing new, and the text stays as it
    // was.
    update_model_tests(again);
    EXPECT_EQ(view_text(again->text), "model");
    sikvo_viewer_destroy(again);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelTests, RefusedAndCancelled)
{
    // y is an exact linear function of x, so the regression leaves no residual variation to test.
    run_setup({"nulldata 20", "setobs 4 1990:1", "series x = obs", "series y = 1 + 2*x"});
    windata_t *vwin = estimate(OLS, "y 0 x");
    ASSERT_NE(vwin, nullptr);
    std::string log = logged();
    int before = dialogs_n_messages();
    for (const char *p : {"/menubar/Tests/Hsk/White", "/menubar/Tests/reset",
                          "/menubar/Tests/modtest:a", "/menubar/Tests/modtest:h"}) {
        SCOPED_TRACE(p);
        gtk_action_activate(gtk_ui_manager_get_action(vwin->ui, p));
        EXPECT_STREQ(dialogs_last_message(), "The model exhibits an exact linear fit");
    }
    // One message for each of the four items, so none of them warned twice or went on to a dialog
    // message.
    EXPECT_EQ(dialogs_n_messages(), before + 4);
    EXPECT_EQ(logged(), log);
    sikvo_viewer_destroy(vwin);

    quarterly_data();
    vwin = estimate(OLS, "y 0 x z");
    log = logged();
    for (const char *p : {"/menubar/Tests/reset", "/menubar/Tests/modtest:a"}) {
        dialog_run cancel;
        cancel.ok = false;
        queue_input(cancel);
        ASSERT_TRUE(activate_item(vwin, p));
        // Shows that the dialog really came up; without this, an item that did nothing would pass
        // as well.
        EXPECT_TRUE(cancel.shown);
    }
    EXPECT_EQ(logged(), log);
    EXPECT_EQ(((MODEL *) vwin->data)->ntests, 0);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

TEST(ModelTests, DurbinWatsonAndPanelSpecification)
{
    quarterly_data();
    windata_t *vwin = estimate(OLS, "y 0 x z");
    std::string log = logged();
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/dwpval"));
    windata_t *res = newest_window(PRINT);
    ASSERT_NE(res, nullptr);
    std::string text = view_text(res->text);
    auto *pmod = (MODEL *) vwin->data;
    int err = 0;
    // The p-value is computed again from the same model and formatted as the window prints it. The
    // window must show both p and its complement: 0.03 would appear together with 0.97.
    double p = get_DW_pvalue_for_model(pmod, dataset, &err);
    char want[64];
    g_snprintf(want, sizeof want, "   p-value = %g\n", p);
    EXPECT_NE(text.find(want), std::string::npos) << text;
    g_snprintf(want, sizeof want, "   p-value = %g", 1 - p);
    EXPECT_NE(text.find(want), std::string::npos) << text;
    EXPECT_EQ(logged(), log);  // nothing recorded
    close_role(PRINT);
    sikvo_viewer_destroy(vwin);

    panel_data();
    vwin = estimate(PANEL, "y 0 x");
    ASSERT_TRUE(activate_item(vwin, "/menubar/Tests/panspec"));
    // The panel specification result is found under the role PANEL, not MODTEST, and only has to
    // contain some text.
    res = newest_window(PANEL);
    ASSERT_NE(res, nullptr);
    EXPECT_FALSE(view_text(res->text).empty());
    close_role(PANEL);
    sikvo_viewer_destroy(vwin);
    drain_events();
}

} // namespace
