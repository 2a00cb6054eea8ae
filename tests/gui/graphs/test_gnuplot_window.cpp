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
#include "gnuplot_windows.h"

namespace {

// Both tests skip unless gnuplot is on the path and a window terminal is known for it. Each then
// starts gnuplot by its own route, waits for a window matching PLOT_WINDOW, closes it and checks
// that it has gone. The helpers pass windows around as strings, and an empty string means that
// none was found.
bool have_window_gnuplot(void)
{
    gchar *gp = g_find_program_in_path("gnuplot");
    bool have = gp != nullptr && gnuplot_window_terminal() != nullptr;
    g_free(gp);
    return have;
}

} // namespace

TEST(GnuplotWindow, ToolsGnuplotGivesAPromptThatPlotsInItsOwnWindow)
{
    if (!have_window_gnuplot()) GTEST_SKIP() << "no gnuplot with a window terminal";
    gchar *xterm = g_find_program_in_path("xterm");
    if (xterm == nullptr) GTEST_SKIP() << "xterm is not installed";
    g_free(xterm);
    test_main_window();
    // Messages are counted from here, so dialogs raised by earlier tests do not matter.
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
    // A missing plot is not fatal here, so the exit below is still typed and the terminal does not
    // outlive the test.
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
    // Ctrl+R is built by hand and emitted straight at the text widget, so keyboard focus plays no
    // part and the handler's return value can be read back.
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.keyval = GDK_KEY_r;
    ev->key.state = GDK_CONTROL_MASK;
    ev->key.window = gtk_widget_get_window(ed->text);
    // gdk_event_free drops a reference on the event's window, so the event must hold one of its
    // own.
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
    // With the changed flag cleared, the editor no longer counts as holding unsaved text when it
    // is destroyed.
    ed->flags &= ~VW_CHANGED;
    gtk_widget_destroy(vwin_toplevel(ed));
}
