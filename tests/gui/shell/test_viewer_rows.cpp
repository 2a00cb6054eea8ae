// Viewer toolbar rows that reach the program's own windows: the values of a
// DB.NOMICS series, the example-scripts index, a package bundle's forecast,
// the graph of a series display, and mailing a script.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "gui_hooks.h"
#include "mainwin_actions_util.h"
#include "session.h"
#include "session_objects.h"
#include "settings.h"
#include "toolbar.h"
#include "temp_home.h"
#include "viewers.h"
#include "winstack.h"
#include "sikvo/net.h"

namespace {

// Initialising this variable registers the environment before the tests start. GoogleTest takes
// ownership of the object, so it is not deleted here.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Opens a viewer on the text, with data attached to the window. The buffer is handed to
// view_buffer and not destroyed here.
windata_t *text_window(int role, const char *text, gpointer data)
{
    PRN *prn = nullptr;
    bufopen(&prn);
    pputs(prn, text);
    return view_buffer(prn, 60, 300, "sikvo: test", role, data);
}

// A copy of the bundle a console line makes, for a window to own.
sikvo_bundle *console_bundle(const char *line)
{
    // The line must name its bundle b, since that is the name looked up next. A failure is
    // recorded without stopping, because the fatal checks of GoogleTest cannot be used in a
    // function that returns a value; the caller then checks for a null window.
    EXPECT_EQ(run_tuvik_line(line, CONSOLE_EXEC), 0) << line << ": " << sikvo_errmsg_get();
    sikvo_bundle *b = get_bundle_by_name("b");
    return b != nullptr ? sikvo_bundle_copy(b) : nullptr;
}

windata_t *dbnomics_window(void)
{
    // Periods and values both have T=3 entries. The last value, 4, is the text that the "Display
    // values" row is expected to show.
    sikvo_bundle *b = console_bundle(
        "bundle b = _(T=3, period=defarray(\"2015\", \"2016\", \"2017\"), value={1.5; 2.5; 4}, "
        "series_code=\"A.FR\", provider_code=\"TEST\", dataset_code=\"GDP\")");
    return text_window(DBNOMICS_DATA, "A.FR\n", b);
}

windata_t *script_window(void)
{
    std::string path = write_file("rows_script.inp", "print 1\n");
    return view_file(path.c_str(), 0, 0, 78, 350, SCRIPT_VIEW);
}

windata_t *fcast_bundle_window(void)
{
    std::string pkg = test_fixture_path("packages/fcastdemo.spk");
    // The package has to be included before its function can be called, and the function takes y,
    // so the dataset must already hold that series.
    EXPECT_EQ(run_tuvik_line(("include " + pkg).c_str(), CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    sikvo_bundle *b = console_bundle("bundle b = fcastdemo_fit(y)");
    return text_window(BUNDLE_VIEW, "fcastdemo bundle\n", b);
}

// A package bundle whose plot function fails: the bundle lacks the member
// it plots.
windata_t *failing_plot_window(void)
{
    std::string pkg = test_fixture_path("packages/bplotdemo.spk");
    EXPECT_EQ(run_tuvik_line(("include " + pkg).c_str(), CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    sikvo_bundle *b = console_bundle("bundle b = bplotdemo_fit(y)");
    return text_window(BUNDLE_VIEW, "bplotdemo bundle\n", b);
}

windata_t *series_window(void)
{
    // Series 1 is y, the first after the constant. The menu action acts on the active variable, so
    // this has to be set before the action is activated.
    mdata->active_var = 1;
    gtk_action_activate(main_action("VarDisplay"));
    std::vector<windata_t *> w = viewers();
    return w.empty() ? nullptr : w.back();
}

// Finds a window that was not in the list taken earlier. A null result means that nothing new was
// opened, which the cancelled forecast relies on.
windata_t *newest_window(const std::vector<windata_t *> &before)
{
    for (windata_t *v : viewers()) {
        if (std::find(before.begin(), before.end(), v) == before.end()) {
            return v;
        }
    }
    return nullptr;
}

std::string title_of(windata_t *v) { return gtk_window_get_title(GTK_WINDOW(v->toplevel)); }

} // namespace

TEST(ViewerRows, EachRowOpensItsWindow)
{
    // quarterly data, 12 observations, the sample ending 2 short of the end
    const std::vector<const char *> quarterly = {"nulldata 12", "setobs 4 2000:1 --time-series",
                                                 "series y = obs", "smpl 2000:1 2002:2"};
    const std::vector<const char *> cross = {"nulldata 12", "series y = obs"};
    // Each row is checked in one of four ways, tried in this order: a new graph, a message in
    // place of a graph, the scripts browser, or a new viewer with a given role, title and text.
    // For the forecast, 2000:1 to 2002:2 covers 10 quarters, so y runs from 1 to 10 with mean 5.5,
    // and observations 11 and 12 are left to forecast.
    struct {
        const char *tip;
        const std::vector<const char *> *setup;
        windata_t *(*make)(void);
        bool asks;              // a question first (forecast range, kind of boxplot): OK
        bool plot;              // the row draws a graph
        int role;               // else the role of the window it opens
        const char *title;
        const char *text;       // in that window
        const char *said = nullptr;  // the message instead of a graph
    } cases[] = {
        {"Display values", &cross, dbnomics_window, false, false, PRINT, "sikvo: A.FR", "4"},
        {"Graph", &cross, dbnomics_window, false, true, 0, nullptr, nullptr},
        {"Scripts index", &cross, script_window, false, false, DisplayScripts,
         "sikvo: example scripts", nullptr},
        {"Forecast", &quarterly, fcast_bundle_window, true, false, PRINT,
         "sikvo: fcastdemo forecast", "mean forecast 5.5 for observations 11 to 12"},
        {"Graph", &quarterly, series_window, false, true, 0, nullptr, nullptr},
        {"Graph", &cross, series_window, true, true, 0, nullptr, nullptr},
        {"Graph", &cross, failing_plot_window, false, false, 0, nullptr, nullptr, "path"},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(row++) + ": " + c.tip);
        // The session is set up before the window is made, because the window makers run console
        // lines and actions on the current data.
        console_setup(*c.setup);
        windata_t *w = c.make();
        ASSERT_NE(w, nullptr);
        GtkWidget *item = item_with_tip(w, c.tip);
        ASSERT_NE(item, nullptr);
        // Windows and graphs are counted after the row's own window is open, so that this window
        // is not taken for the result of the click.
        std::vector<windata_t *> before = viewers();
        int plots = plot_windows();
        // The answer is queued before the click, since the dialog may come up while the click is
        // still being handled. The object must outlive the events, which record in it whether the
        // question was shown.
        dialog_run question;
        if (c.asks) {
            queue_input(question);
        }
        g_signal_emit_by_name(item, "clicked");
        drain_events();
        // An answer that was not used is dropped here, so it cannot reach a dialog of the next
        // row.
        dialog_test_clear_queue();
        // If the expected question does not come, shown stays false and the row fails here.
        EXPECT_EQ(question.shown, c.asks);
        if (c.plot) {
            EXPECT_EQ(plot_windows(), plots + 1) << dialogs_last_message();
        } else if (c.said != nullptr) {
            EXPECT_EQ(plot_windows(), plots);
            // The plot function fails on a missing bundle member, so no graph is added and the
            // message must mention "path".
            EXPECT_NE(std::string(dialogs_last_message()).find(c.said), std::string::npos)
                << dialogs_last_message();
        } else if (c.role == DisplayScripts) {
            // The browser is looked up by its role, as its content is not a text view to be
            // searched.
            windata_t *b = get_browser_for_role(DisplayScripts, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(title_of(b), c.title);
        } else {
            windata_t *v = newest_window(before);
            ASSERT_NE(v, nullptr) << dialogs_last_message();
            EXPECT_EQ(v->role, c.role);
            EXPECT_EQ(title_of(v), c.title);
            EXPECT_NE(view_text(v->text).find(c.text), std::string::npos) << view_text(v->text);
        }
        // Windows are closed after each row, so that the next one starts without them.
        close_windows();
        drain_events();
    }
}

// Cancelling the forecast range runs nothing.
TEST(ViewerRows, ForecastCancelledRunsNothing)
{
    console_setup({"nulldata 12", "setobs 4 2000:1 --time-series", "series y = obs",
                   "smpl 2000:1 2002:2"});
    windata_t *w = fcast_bundle_window();
    ASSERT_NE(w, nullptr);
    std::vector<windata_t *> before = viewers();
    // With ok false the queued answer cancels the dialog.
    dialog_run range;
    range.ok = false;
    queue_input(range);
    g_signal_emit_by_name(item_with_tip(w, "Forecast"), "clicked");
    drain_events();
    dialog_test_clear_queue();
    // Both checks are needed: the dialog did come up, and no window followed. Without the first, a
    // button that did nothing would pass as well.
    EXPECT_TRUE(range.shown);
    EXPECT_EQ(newest_window(before), nullptr);
    close_windows();
}

// A bundle window that shows a variable: the forecast function takes the
// variable itself, and the window goes on showing what the variable holds.
TEST(ViewerRows, ForecastOnAVariablesWindowFollowsTheVariable)
{
    console_setup({"nulldata 12", "setobs 4 2000:1 --time-series", "series y = obs",
                   "smpl 2000:1 2002:2"});
    std::string pkg = test_fixture_path("packages/fcastdemo.spk");
    ASSERT_EQ(run_tuvik_line(("include " + pkg).c_str(), CONSOLE_EXEC), 0) << sikvo_errmsg_get();
    ASSERT_EQ(run_tuvik_line("bundle b = fcastdemo_fit(y)", CONSOLE_EXEC), 0);
    // The window gets the variable's own bundle, not a copy as in the other windows, so that its
    // link to the variable can be checked.
    windata_t *w = text_window(BUNDLE_VIEW, "fcastdemo bundle\n", get_bundle_by_name("b"));
    ASSERT_NE(w, nullptr);
    // The second round starts from whatever the first one left behind. If the window still pointed
    // to a bundle that the variable no longer holds, the pointer comparison would show it.
    for (int round = 0; round < 2; round++) {
        std::vector<windata_t *> before = viewers();
        dialog_run range;
        queue_input(range);
        g_signal_emit_by_name(item_with_tip(w, "Forecast"), "clicked");
        drain_events();
        dialog_test_clear_queue();
        windata_t *out = newest_window(before);
        ASSERT_NE(out, nullptr) << round;
        // The sample is unchanged between rounds, so the mean of 1 to 10, which is 5.5, is
        // expected both times.
        EXPECT_NE(view_text(out->text).find("mean forecast 5.5"), std::string::npos);
        EXPECT_EQ(w->data, (gpointer) get_bundle_by_name("b")) << round;
    }
    close_windows();
    drain_events();
    // Closing the window must not take the variable with it, because the bundle belongs to the
    // session.
    EXPECT_NE(get_bundle_by_name("b"), nullptr);
}

namespace {
std::string sent;
// Stands in for the real sending step and keeps the file name, so no mail leaves the test.
void note_sent(const char *fname) { sent = fname; }
} // namespace

// A changed script is saved first and then goes out under its own name;
// an empty one is refused.
TEST(ViewerRows, SendToSavesThenMailsTheScript)
{
    console_setup({});
    find_and_set_rc_var("tabedit", "false");
    // The hook is shared by the whole program, so the old one is kept and put back at the end.
    auto saved_hook = gui_hooks.send_attachment;
    gui_hooks.send_attachment = note_sent;
    struct {
        const char *typed;      // put in place of the text
        bool mailed;
        const char *message;
    } cases[] = {{"print 2\n", true, nullptr}, {"", false, "Nothing to send"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Clearing the name in each round lets the empty case prove that the hook was not called,
        // instead of finding the path left by the first case.
        sent.clear();
        // The file is written afresh with "print 1", so finding "print 2" in it later shows that
        // the edited text was saved before sending.
        std::string path = write_file("rows_mail.inp", "print 1\n");
        windata_t *w = view_file(path.c_str(), 1, 0, 78, 350, TUVIK_SCRIPT_EDIT);
        ASSERT_NE(w, nullptr);
        GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w->text));
        gtk_text_buffer_set_text(tb, c.typed, -1);
        drain_events();
        // the row is offered only where the network library is there
        EXPECT_EQ(item_with_tip(w, "Send To...") != nullptr, curl_library_found() != 0);
        // The callback is called directly, so the mailing is tested even where the button is not
        // offered. The accepting answer must be queued first.
        dialog_test_queue_response(GTK_RESPONSE_ACCEPT);
        mail_script_callback(nullptr, w);
        dialog_test_clear_queue();
        if (c.mailed) {
            EXPECT_EQ(sent, path);
            gchar *content = nullptr;
            ASSERT_TRUE(g_file_get_contents(path.c_str(), &content, nullptr, nullptr));
            EXPECT_STREQ(content, c.typed);
            g_free(content);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_STREQ(dialogs_last_message(), c.message);
        }
        // The changed mark is removed before closing, so that the edit does not count as unsaved
        // when the windows are closed.
        w->flags &= ~VW_CHANGED;
        close_windows();
        drain_events();
    }
    gui_hooks.send_attachment = saved_hook;
}

// A bundle kept as an icon and opened again: a package's bundle comes back
// with its package's printed form, a DB.NOMICS series in the series window.
TEST(ViewerRows, BundleOpenedFromItsIconKeepsPrinterAndWindow)
{
    // The setup lines create the bundle b themselves. The first case has 40 observations, which is
    // the number its printed text must name. The second has no text to look for, so its role alone
    // is checked.
    struct {
        const char *what;
        std::vector<const char *> setup;
        int role;
        const char *text;
    } cases[] = {
        {"a kupod bundle", {"nulldata 40", "set seed 5", "series x1 = normal()", "series x2 = normal()",
                            "series y = x1 + normal()", "include kupod.spk", "list kX = x1 x2",
                            "bundle b = kupod(y, kX, _(nlambda=4))"},
         BUNDLE_VIEW, "LASSO, using 40 observations"},
        {"a DB.NOMICS series",
         {"nulldata 12", "bundle b = _(T=3, period=defarray(\"2015\", \"2016\", \"2017\"), value={1.5; 2.5; 4}, "
                         "series_code=\"A.FR\", provider_code=\"TEST\", dataset_code=\"GDP\")"},
         DBNOMICS_DATA, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_setup(c.setup);
        user_var *uv = get_user_var_by_name("b");
        ASSERT_NE(uv, nullptr);
        std::vector<windata_t *> before = viewers();
        // The window list is taken just before this call, so the window found next is the one
        // opened from the variable.
        open_bundle(uv);
        windata_t *v = newest_window(before);
        ASSERT_NE(v, nullptr) << dialogs_last_message();
        EXPECT_EQ(v->role, c.role);
        if (c.text != nullptr) EXPECT_NE(view_text(v->text).find(c.text), std::string::npos) << view_text(v->text);
        close_windows();
        drain_events();
    }
}
