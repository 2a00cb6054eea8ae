// Search entries in window toolbars and the search in a text view.
#include <cstring>
#include <glib/gi18n.h>
#include <gdk/gdkkeysyms.h>

#include "notyet.h"
#include "helpfiles.h"

namespace {

// Smart case: case-sensitive when lower-casing changes the needle.
bool needle_is_case_sensitive(const char *needle)
{
    gchar *low = g_utf8_strdown(needle, -1);
    bool cs = strcmp(low, needle) != 0;
    g_free(low);
    return cs;
}

bool search_from(const GtkTextIter *from, const char *needle, bool cs, GtkTextIter *mstart,
                 GtkTextIter *mend)
{
    int flags = GTK_TEXT_SEARCH_TEXT_ONLY;
    if (!cs) {
        flags |= GTK_TEXT_SEARCH_CASE_INSENSITIVE;
    }
    return gtk_text_iter_forward_search(from, needle, (GtkTextSearchFlags) flags, mstart, mend,
                                        nullptr);
}

void drain_pending_events(void)
{
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

void normalize_style(GtkEditable *entry, gpointer)
{
    gtk_style_context_remove_class(gtk_widget_get_style_context(GTK_WIDGET(entry)), "error");
}

void finder_icon_press(GtkEntry *entry, GtkEntryIconPosition, GdkEvent *, windata_t *vwin)
{
    vwin_finder_callback(entry, vwin);
}

gboolean finder_key_handler(GtkWidget *entry, GdkEventKey *event, windata_t *vwin)
{
    if ((event->state & GDK_CONTROL_MASK) &&
        (event->keyval == GDK_KEY_g || event->keyval == GDK_KEY_G)) {
        vwin_finder_callback(GTK_ENTRY(entry), vwin);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int real_find_in_text(GtkTextView *view, const char *needle, int cs, int no_wrap)
{
    drain_pending_events();
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(view);
    GtkTextIter sel_a, sel_b, mstart, mend;
    gtk_text_buffer_get_selection_bounds(tbuf, &sel_a, &sel_b);
    // past the current match, so that a repeated search moves on
    GtkTextIter from = gtk_text_iter_compare(&sel_a, &sel_b) > 0 ? sel_a : sel_b;
    bool found = search_from(&from, needle, cs, &mstart, &mend);
    if (!found && !no_wrap) {
        drain_pending_events();
        GtkTextIter top;
        gtk_text_buffer_get_start_iter(tbuf, &top);
        found = search_from(&top, needle, cs, &mstart, &mend);
    }
    if (!found) {
        return 0;
    }
    gtk_text_buffer_select_range(tbuf, &mstart, &mend);
    GtkTextMark *vis = gtk_text_buffer_get_mark(tbuf, "vis");
    if (vis == nullptr) {
        vis = gtk_text_buffer_create_mark(tbuf, "vis", &mend, FALSE);
    } else {
        gtk_text_buffer_move_mark(tbuf, vis, &mend);
    }
    gtk_text_view_scroll_to_mark(view, vis, 0.05, FALSE, 0, 0);
    return 1;
}

void notify_string_not_found(GtkWidget *entry)
{
    gtk_style_context_add_class(gtk_widget_get_style_context(entry), "error");
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
}

void vwin_finder_callback(GtkEntry *entry, windata_t *vwin)
{
    const char *needle = gtk_entry_get_text(entry);
    if (needle == nullptr || *needle == '\0') {
        return;
    }
    bool cs = needle_is_case_sensitive(needle);
    int all = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(entry), "search-all"));
    int found = 0;
    if (vwin->text != nullptr) {
        found = real_find_in_text(GTK_TEXT_VIEW(vwin->text), needle, cs, all);
    }
    if (!found) {
        notify_string_not_found(GTK_WIDGET(entry));
    }
}

void vwin_add_finder(windata_t *vwin)
{
    GtkWidget *hbox = vwin->toolbar != nullptr ? gtk_widget_get_parent(vwin->toolbar) : nullptr;
    if (hbox == nullptr || !GTK_IS_BOX(hbox)) {
        return;
    }
    GtkWidget *entry = gtk_entry_new();
    vwin->finder = entry;
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 16);
    gtk_entry_set_icon_from_stock(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, "gtk-find");
    gtk_box_pack_end(GTK_BOX(hbox), entry, FALSE, FALSE, 5);
    g_signal_connect(entry, "icon-press", G_CALLBACK(finder_icon_press), vwin);
    g_signal_connect(entry, "key-press-event", G_CALLBACK(finder_key_handler), vwin);
    g_signal_connect(entry, "activate", G_CALLBACK(vwin_finder_callback), vwin);
    g_signal_connect(entry, "changed", G_CALLBACK(normalize_style), nullptr);
}

void listbox_find(gpointer, gpointer)
{
    not_available_yet(_("Find"));
}

void listbox_find_again(gpointer, gpointer)
{
    not_available_yet(_("Find again"));
}

void text_find(GtkWidget *, gpointer) { not_available_yet(_("Find")); }

void text_find_again(GtkWidget *, gpointer) { not_available_yet(_("Find again")); }
