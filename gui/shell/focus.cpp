// Focus tracking, entry hints and the pop-up of list windows.
#include "focus.h"

namespace {
// Tracks the focused window in one shared pointer, which signal handlers connected at creation
// keep up to date. Only windows made by sikvo_gtk_window or sikvo_gtk_dialog are tracked; the
// pointer is borrowed and null while none of them has the focus. The remaining functions are
// independent helpers for entries and pop-up menus.
GtkWidget *focus_window = nullptr;

// FALSE lets GTK's own focus handling go on.
gboolean catch_focus_in(GtkWidget *w, GdkEvent *, gpointer)
{
    focus_window = w;
    return FALSE;
}

gboolean catch_focus_out(GtkWidget *w, GdkEvent *, gpointer)
{
    // If another window's focus-in came first, the pointer already names that window and must
    // stay.
    if (focus_window == w) {
        focus_window = nullptr;
    }
    return FALSE;
}

// Without this a destroyed window could stay behind as a dangling pointer.
void forget_focus(GtkWidget *w, gpointer)
{
    if (focus_window == w) {
        focus_window = nullptr;
    }
}

GtkWidget *real_sikvo_gtk_object(bool is_window)
{
    GtkWidget *w = is_window ? gtk_window_new(GTK_WINDOW_TOPLEVEL) : gtk_dialog_new();
    gtk_widget_add_events(w, GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(G_OBJECT(w), "focus-in-event", G_CALLBACK(catch_focus_in), nullptr);
    g_signal_connect(G_OBJECT(w), "focus-out-event", G_CALLBACK(catch_focus_out), nullptr);
    g_signal_connect(G_OBJECT(w), "destroy", G_CALLBACK(forget_focus), nullptr);
    return w;
}
}

GtkWidget *sikvo_gtk_window(void)
{
    return real_sikvo_gtk_object(true);
}

GtkWidget *sikvo_gtk_dialog(void)
{
    return real_sikvo_gtk_object(false);
}

GtkWidget *get_focus_window(void)
{
    return focus_window;
}

void set_placeholder_text(GtkWidget *entry, const char *text)
{
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), text);
}

gchar *entry_box_get_real_text(GtkWidget *entry)
{
    const gchar *s = gtk_entry_get_text(GTK_ENTRY(entry));
    if (s == nullptr || *s == '\0') {
        return nullptr;
    }
    // g_strstrip works in place and returns the same pointer, so t can be freed here or by the
    // caller with g_free.
    gchar *t = g_strstrip(g_strdup(s));
    if (*t == '\0') {
        g_free(t);
        return nullptr;
    }
    return t;
}

gboolean popup_menu_handler(GtkWidget *, GdkEventButton *event, gpointer menu)
{
    // Button 3 is the right one; FALSE passes other clicks on to the list.
    if (event->button != 3) {
        return FALSE;
    }
    gtk_menu_popup_at_pointer(GTK_MENU(menu), (GdkEvent *) event);
    return TRUE;
}

GtkWidget *add_popup_item(const gchar *label, GtkWidget *menu, GCallback callback,
                          gpointer data)
{
    GtkWidget *item = gtk_menu_item_new_with_label(label);
    g_signal_connect(G_OBJECT(item), "activate", callback, data);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}
