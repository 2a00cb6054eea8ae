// Base utilities and script windows.
#include <glib/gi18n.h>

#include "base_utils.h"
#include "dialogs.h"
#include "notyet.h"

// Reads a file whole for callers that need its text, and puts a hand cursor on a widget's window.
// The script entry points here open nothing: they tell the user that the feature is not available
// yet.
gchar *sikvo_file_get_contents(const char *fname)
{
    gchar *text = nullptr;
    GError *gerr = nullptr;
    // On success GLib allocates the text, so the caller releases it with g_free.
    if (!g_file_get_contents(fname, &text, nullptr, &gerr)) {
        gchar *msg = g_strdup_printf(_("Couldn't open %s"), fname);
        errbox(msg);
        g_free(msg);
        g_error_free(gerr);
        return nullptr;
    }
    return text;
}

gboolean show_link_cursor(GtkWidget *w, GdkEvent *event, gpointer data)
{
    GdkWindow *win = gtk_widget_get_window(w);
    if (win != nullptr) {
        GdkCursor *c = gdk_cursor_new_for_display(gdk_window_get_display(win), GDK_HAND2);
        gdk_window_set_cursor(win, c);
        g_object_unref(c);
    }
    // FALSE lets the event go on to other handlers.
    return FALSE;
}

void do_open_script(int role)
{
    not_available_yet(_("Script editor"));
}

void do_new_script(int role, const char *buf, const char *fname)
{
    not_available_yet(_("Script editor"));
}

void new_script_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
