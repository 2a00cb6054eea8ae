// The console: typed lines run with their output below, history browsing,
// continuation lines, loops typed line by line, the command log, and quit.
#include <cmath>
#include <functional>
#include <string>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtksourceview/gtksource.h>

#include "cmdstack.h"
#include "cmdunit_test_util.h"
#include "console.h"
#include "console_test_util.h"
#include "dialog_steps_util.h"
#include "gui_test_util.h"
#include "session.h"
#include "settings.h"
#include "viewers.h"
#include "winstack.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

std::string last_line(void)
{
    std::string t = view_text(console_vwin()->text);
    size_t p = t.rfind('\n');
    return p == std::string::npos ? t : t.substr(p + 1);
}

// The system window titled name, or NULL.
windata_t *system_window(const char *name)
{
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        const gchar *title = gtk_window_get_title(GTK_WINDOW(l->data));
        if (vwin != nullptr && vwin->role == SYSTEM && title != nullptr && !strcmp(title, name)) found = vwin;
    }
    g_list_free(tops);
    return found;
}

} // namespace

// A system saved from the console shows its results as a model does, and
// "NAME <- estimate S" keeps the new estimate under NAME, S unchanged.
TEST(Console, SavedSystemsShowAndEstimateUnderANewName)
{
    swallow = 0;
    if (mdata == nullptr) mdata = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    load_longley_dataset();
    with_console([] {
        for (const char *line : {"s1 <- system method=sur", "equation employed const gnp",
                                 "equation population const gnp armed_forces", "end system",
                                 "s1.show"}) {
            enter(line);
        }
        drain_events();
        windata_t *w1 = system_window("s1");
        ASSERT_NE(w1, nullptr);
        auto *s1 = (equation_system *) w1->data;
        EXPECT_EQ(s1->method, SYS_METHOD_SUR);
        EXPECT_NE(view_text(w1->text).find("employed"), std::string::npos);

        enter("s2 <- estimate s1 method=ols");
        enter("s2.show");
        drain_events();
        windata_t *w2 = system_window("s2");
        ASSERT_NE(w2, nullptr);
        auto *s2 = (equation_system *) w2->data;
        EXPECT_NE(s2, s1);
        EXPECT_EQ(s2->method, SYS_METHOD_OLS);
        EXPECT_EQ(s1->method, SYS_METHOD_SUR);
        int kind = 0;
        EXPECT_EQ(get_session_object_by_name("s2", &kind), s2);
        EXPECT_EQ(get_session_object_by_name("s1", &kind), s1);
        // the window shows the estimate by the new method
        EXPECT_NE(view_text(w2->text).find("Estimator: Ordinary Least Squares"), std::string::npos)
            << view_text(w2->text);

        // a second show raises the window rather than opening another
        enter("s2.show");
        drain_events();
        EXPECT_EQ(system_window("s2"), w2);
        sikvo_viewer_destroy(w1);
        sikvo_viewer_destroy(w2);
    });
    free_session(0);
    session_init();
    drain_events();
}

TEST(Console, LinesRunWithOutputContinuationAndLoops)
{
    swallow = 0;
    free_command_stack();
    with_console([] {
        ASSERT_NE(console_vwin(), nullptr);
        EXPECT_EQ(last_line(), "? ");
        enter("scalar a = 2");
        enter("print a");
        EXPECT_NE(view_text(console_vwin()->text).find("? print a\n"), std::string::npos);
        // a trailing backslash continues the command on the next line
        enter("scalar b = 3 + \\");
        EXPECT_EQ(last_line(), "> ");
        enter("4");
        EXPECT_EQ(scalar_value("b"), 7.0);
        EXPECT_EQ(last_line(), "? ");
        enter("loop 3 --quiet");
        EXPECT_EQ(last_line(), "> ");
        enter("a = a * 10");
        enter("endloop");
        EXPECT_EQ(scalar_value("a"), 2000.0);
        EXPECT_EQ(last_line(), "? ");
        // a failing command reports and the console goes on
        enter("scalar c = nosuchthing + 1");
        EXPECT_EQ(last_line(), "? ");
        enter("scalar d = 5");
        EXPECT_EQ(scalar_value("d"), 5.0);
    });
    EXPECT_EQ(console_vwin(), nullptr);
    int err = 0;
    char *log = get_logfile_content(&err);
    ASSERT_NE(log, nullptr);
    std::string s = log;
    free(log);
    for (const char *line : {"scalar a = 2\n", "loop 3 --quiet\n", "a = a * 10\n", "endloop\n",
                             "scalar d = 5\n"}) {
        EXPECT_NE(s.find(line), std::string::npos) << line << " in\n" << s;
    }
    EXPECT_EQ(s.find("nosuchthing"), std::string::npos);
}

TEST(Console, HistoryBrowsingRestoresTheTypedLine)
{
    swallow = 0;
    with_console([] {
        // Up with no history leaves the line; Down brings back what was typed
        type_text("partial");
        send_key(console_vwin()->text, GDK_KEY_Up);
        EXPECT_EQ(last_line(), "? partial");
        send_key(console_vwin()->text, GDK_KEY_Down);
        EXPECT_EQ(last_line(), "? partial");
        GtkTextIter s, e;
        gtk_text_buffer_get_end_iter(cbuffer(), &e);
        s = e;
        gtk_text_iter_set_line_offset(&s, 2);
        gtk_text_buffer_delete(cbuffer(), &s, &e);
        enter("scalar h1 = 1");
        enter("scalar h2 = 2");
        type_text("draft");
        struct {
            guint key;
            const char *want;
        } steps[] = {
            {GDK_KEY_Up, "? scalar h2 = 2"}, {GDK_KEY_Up, "? scalar h1 = 1"},
            {GDK_KEY_Up, "? scalar h1 = 1"}, {GDK_KEY_Down, "? scalar h2 = 2"},
            {GDK_KEY_Down, "? draft"},       {GDK_KEY_Down, "? draft"},
        };
        for (const auto &st : steps) {
            send_key(console_vwin()->text, st.key);
            EXPECT_EQ(last_line(), st.want);
        }
    });
}

TEST(Console, QuitClosesTheStandAloneConsole)
{
    swallow = 0;
    bool closed_by_quit = false;
    static bool *flag = &closed_by_quit;
    with_console([] {
        enter("quit");
        *flag = console_vwin() == nullptr;
    });
    EXPECT_TRUE(closed_by_quit);
    EXPECT_EQ(console_is_busy(), 0);
}

namespace {

void press_ctrl(windata_t *vwin, guint keyval)
{
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.keyval = keyval;
    ev.state = GDK_CONTROL_MASK;
    catch_viewer_key(vwin->text, &ev, vwin);
}

} // namespace

// Ctrl+W and Ctrl+Q close a console only as its close button would: never
// while it runs a command (a loop keeps the events flowing meanwhile).
TEST(Console, CloseKeysWaitForTheRunningCommand)
{
    swallow = 0;
    static int pressed = 0;
    pressed = 0;
    with_console([] {
        g_idle_add(
            [](gpointer) -> gboolean {
                press_ctrl(console_vwin(), GDK_KEY_w);
                press_ctrl(console_vwin(), GDK_KEY_q);
                pressed++;
                return FALSE;
            },
            nullptr);
        enter("scalar n = 0");
        enter("loop 2000 --quiet");
        enter("n = n + 1");
        enter("endloop");
        EXPECT_EQ(pressed, 1);
        ASSERT_NE(console_vwin(), nullptr);
        EXPECT_EQ(scalar_value("n"), 2000.0);
        enter("scalar after = 1");
        EXPECT_EQ(scalar_value("after"), 1.0);
        // once the console is idle the keys close it
        press_ctrl(console_vwin(), GDK_KEY_w);
        EXPECT_EQ(console_vwin(), nullptr);
    });
    EXPECT_EQ(console_vwin(), nullptr);
}

TEST(Console, EmulatedCommandRefusesOverlongLine)
{
    std::string huge(MAXLINE, 'x');
    EXPECT_EQ(emulate_console_command(huge.c_str()), ERR_LINE_TOO_LONG);
    EXPECT_EQ(emulate_console_command("scalar em = 12"), 0);
    EXPECT_EQ(scalar_value("em"), 12.0);
}

namespace {

bool completion_popup_shown(void)
{
    for (int i = 0; i < 50; i++) {
        while (gtk_events_pending()) {
            gtk_main_iteration();
        }
        g_usleep(2000);
    }
    bool shown = false;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (GTK_SOURCE_IS_COMPLETION_INFO(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            shown = true;
        }
    }
    g_list_free(tops);
    return shown;
}

} // namespace

TEST(Console, TabCompletesAfterTwoLettersOnly)
{
    run_tuvik_line("nulldata 5", 0);
    run_tuvik_line("series lox = 1", 0);
    console_completion = 2;
    with_console([] {
        type_text("series y = lo");
        send_key(console_vwin()->text, GDK_KEY_Tab);
        EXPECT_TRUE(completion_popup_shown());
        EXPECT_EQ(last_line(), "? series y = lo");
        gtk_source_completion_hide(
            gtk_source_view_get_completion(GTK_SOURCE_VIEW(console_vwin()->text)));
        // after a blank the Tab goes to the text
        type_text(" ");
        send_key(console_vwin()->text, GDK_KEY_Tab);
        EXPECT_FALSE(completion_popup_shown());
        EXPECT_EQ(last_line(), "? series y = lo \t");
    });
    console_completion = 0;
}

namespace {

// The first line sikvocli prints after echoing the failing line of a script.
std::string cli_error_line(const std::string &line)
{
    std::string out = run_cli_script("nulldata 5\n" + line + "\n");
    size_t p = out.find("? " + line + "\n");
    if (p == std::string::npos) {
        return "";
    }
    p += line.size() + 3;
    return out.substr(p, out.find('\n', p) - p);
}

} // namespace

// A command that fails while it runs shows the error that sikvocli shows,
// right below the line, once.
TEST(Console, AFailingCommandShowsTheErrorAsTheConsoleProgramDoes)
{
    swallow = 0;
    const char *lines[] = {"print nosuchvar", "ols nosuchvar 0", "series y = log(\"a\")",
                           "smpl 9 2", "delete nosuchvar"};
    ASSERT_EQ(run_tuvik_line("nulldata 5", 0), 0);
    with_console([&] {
        for (const char *line : lines) {
            std::string want = cli_error_line(line);
            ASSERT_FALSE(want.empty()) << line;
            size_t before = view_text(console_vwin()->text).size();
            enter(line);
            std::string shown = view_text(console_vwin()->text).substr(before);
            EXPECT_EQ(count_of(shown, want), 1) << line << ": wanted " << want << " in\n" << shown;
            EXPECT_EQ(shown.find(line), 0u) << shown;
        }
    });
}

// Names that begin as a command word does are names: they run as the
// assignments they are.
TEST(Console, NamesStartingLikeAWordAreAssigned)
{
    swallow = 0;
    const struct {
        const char *line, *name;
        double value;
    } cases[] = {
        {"iconview2 = 3", "iconview2", 3},
        {"scalar iconviewer = 4", "iconviewer", 4},
        {"iconview_b = iconview2 * 2", "iconview_b", 6},
    };
    with_console([&] {
        for (const auto &c : cases) {
            enter(c.line);
            EXPECT_EQ(scalar_value(c.name), c.value) << c.line;
        }
    });
}
