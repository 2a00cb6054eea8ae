// The installed gnuplot drawing in a window of its own: from Tools >
// Gnuplot (gnuplot's prompt in a terminal) and from a gnuplot script's
// editor. The windows are found, driven and closed through the X server,
// as a user would.
#include <string>
#include <gtest/gtest.h>
#include <glib.h>

#include "sikvo.h"
#include "base_utils.h"
#include "dialogs.h"
#include "sikvo/plot.h"
#include "gui_test_util.h"
#include "test_mainwin_fixture.h"

namespace {

// xdotool's answer, trimmed; empty when it finds nothing.
std::string xdotool(const std::string &args)
{
    std::string cmd = "xdotool " + args;
    gchar *out = nullptr;
    gint status = 0;
    if (!g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr)) return "";
    std::string s = out != nullptr ? out : "";
    g_free(out);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The first shown window whose name (or class) matches, looked for over a
// few seconds while the program's own windows keep drawing.
std::string wait_for_window(const char *regex, const char *field = "--name", int seconds = 15)
{
    std::string arg = std::string("search --onlyvisible ") + field + " '" + regex + "'";
    gint64 end = g_get_monotonic_time() + seconds * G_TIME_SPAN_SECOND;
    while (g_get_monotonic_time() < end) {
        std::string found = xdotool(arg);
        if (!found.empty()) return found.substr(0, found.find('\n'));
        drain_events();
        g_usleep(50000);
    }
    return "";
}

// For a failure's message: the names of the windows on the screen.
std::string window_names(void)
{
    std::string names;
    gchar **ids = g_strsplit(xdotool("search --onlyvisible --name '.'").c_str(), "\n", -1);
    for (gchar **id = ids; *id != nullptr; id++) {
        names += "[" + xdotool(std::string("getwindowname ") + *id) + "] ";
    }
    g_strfreev(ids);
    return names;
}

// Gone or hidden: no longer among the shown windows (the window's
// name is asked of the list, not of the window, which may be destroyed).
bool window_shown(const std::string &id)
{
    std::string ids = "\n" + xdotool("search --onlyvisible --name '.'") + "\n";
    return ids.find("\n" + id + "\n") != std::string::npos;
}

bool window_gone(const std::string &id, int seconds = 10)
{
    gint64 end = g_get_monotonic_time() + seconds * G_TIME_SPAN_SECOND;
    while (g_get_monotonic_time() < end) {
        if (!window_shown(id)) return true;
        drain_events();
        g_usleep(50000);
    }
    return false;
}

void type_into(const std::string &window, const char *keys)
{
    xdotool("windowfocus --sync " + window + " type --delay 10 '" + keys + "'");
}

// gnuplot's windows close on "q", as they tell their users.
void close_plot_window(const std::string &window)
{
    xdotool("windowfocus --sync " + window + " key q");
}

// wxt's and x11's plot windows
const char *const PLOT_WINDOW = "^Gnuplot( \\(window id : [0-9]+\\))?$";

bool have_window_gnuplot(void)
{
    return g_find_program_in_path("gnuplot") != nullptr && gnuplot_window_terminal() != nullptr;
}

} // namespace

TEST(GnuplotWindow, ToolsGnuplotGivesAPromptThatPlotsInItsOwnWindow)
{
    if (!have_window_gnuplot()) GTEST_SKIP() << "no gnuplot with a window terminal";
    gchar *xterm = g_find_program_in_path("xterm");
    if (xterm == nullptr) GTEST_SKIP() << "xterm is not installed";
    g_free(xterm);
    test_main_window();
    int before = dialogs_n_messages();
    GtkAction *item = gtk_ui_manager_get_action(mdata->ui, "/menubar/Tools/Gnuplot");
    ASSERT_NE(item, nullptr);
    gtk_action_activate(item);
    EXPECT_EQ(dialogs_n_messages(), before) << dialogs_last_message();
    std::string prompt = wait_for_window("xterm", "--class");
    ASSERT_FALSE(prompt.empty()) << "no terminal running gnuplot: " << window_names();
    type_into(prompt, "plot sin(x)\n");
    std::string plot = wait_for_window(PLOT_WINDOW);
    EXPECT_FALSE(plot.empty()) << "gnuplot drew no window";
    if (!plot.empty()) {
        close_plot_window(plot);
        EXPECT_TRUE(window_gone(plot));
    }
    type_into(prompt, "exit\n");
    EXPECT_TRUE(window_gone(prompt));
}

TEST(GnuplotWindow, ScriptRunFromItsEditorShowsTheWindowUntilClosed)
{
    if (!have_window_gnuplot()) GTEST_SKIP() << "no gnuplot with a window terminal";
    set_sikvo_gnuplot_path(nullptr);
    g_mkdir_with_parents(sikvo_dotdir(), 0700);
    windata_t *ed = do_new_script(GNUPLOT_SCRIPT_EDIT, "set title 'from the editor'\nplot cos(x)\n",
                                  nullptr);
    ASSERT_NE(ed, nullptr);
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.keyval = GDK_KEY_r;
    ev->key.state = GDK_CONTROL_MASK;
    ev->key.window = gtk_widget_get_window(ed->text);
    if (ev->key.window != nullptr) g_object_ref(ev->key.window);
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gboolean handled = FALSE;
    g_signal_emit_by_name(ed->text, "key-press-event", ev, &handled);
    gdk_event_free(ev);
    EXPECT_TRUE(handled);
    std::string plot = wait_for_window(PLOT_WINDOW);
    ASSERT_FALSE(plot.empty()) << "gnuplot drew no window: " << dialogs_last_message();
    // the script waits on its window, so gnuplot is still there to draw it
    g_usleep(500000);
    EXPECT_TRUE(window_shown(plot));
    close_plot_window(plot);
    EXPECT_TRUE(window_gone(plot));
    ed->flags &= ~VW_CHANGED;
    gtk_widget_destroy(vwin_toplevel(ed));
}
