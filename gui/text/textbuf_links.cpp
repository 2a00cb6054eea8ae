// Live links in text views: the hand cursor over a link or a fold marker,
// a click that follows the link or shows the folded text again, and Return
// on a link.
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "notyet.h"
#include "textbuf.h"
#include "winstack.h"
#include "viewers.h"
#include "toolbar.h"
#include "library.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "dialogs.h"
#include "fncall.h"
#include "helpfiles.h"
#include "gui_utils.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"

namespace {

// Over a link or not, for the whole run: one pointer at a time.
struct link_hover_state {
    bool over = false;
    GtkTextTag *tag = nullptr;  // borrowed: the tag under the pointer
    GdkCursor *hand = nullptr;
    GdkCursor *text = nullptr;
};

link_hover_state hover;

bool is_link_tag(GtkTextTag *tag)
{
    GObject *o = G_OBJECT(tag);
    return g_object_get_data(o, "page") != nullptr || g_object_get_data(o, "xref") != nullptr ||
           g_object_get_data(o, "show") != nullptr;
}

GtkTextTag *link_tag_at(const GtkTextIter *iter)
{
    GSList *tags = gtk_text_iter_get_tags(iter);
    GtkTextTag *found = nullptr;
    for (GSList *l = tags; l != nullptr && found == nullptr; l = l->next) {
        if (is_link_tag(GTK_TEXT_TAG(l->data))) {
            found = GTK_TEXT_TAG(l->data);
        }
    }
    g_slist_free(tags);
    return found;
}

bool iter_at_window_point(GtkTextView *view, double wx, double wy, GtkTextIter *iter)
{
    int bx, by;
    gtk_text_view_window_to_buffer_coords(view, GTK_TEXT_WINDOW_WIDGET, (int) wx, (int) wy, &bx,
                                          &by);
    return gtk_text_view_get_iter_at_location(view, iter, bx, by);
}

void set_cursor_if_appropriate(GtkTextView *view, double wx, double wy)
{
    GtkTextIter iter;
    GtkTextTag *tag = iter_at_window_point(view, wx, wy, &iter) ? link_tag_at(&iter) : nullptr;
    GdkWindow *win = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
    if (win == nullptr) {
        return;
    }
    if (hover.hand == nullptr) {
        GdkDisplay *d = gdk_window_get_display(win);
        hover.hand = gdk_cursor_new_for_display(d, GDK_HAND2);
        hover.text = gdk_cursor_new_for_display(d, GDK_XTERM);
    }
    if (tag != nullptr && !hover.over) {
        gdk_window_set_cursor(win, hover.hand);
        hover.over = true;
    } else if (tag == nullptr && hover.over) {
        gdk_window_set_cursor(win, hover.text);
        hover.over = false;
    }
    hover.tag = tag;
}

gboolean textview_motion(GtkWidget *w, GdkEventMotion *ev, gpointer)
{
    set_cursor_if_appropriate(GTK_TEXT_VIEW(w), ev->x, ev->y);
    return FALSE;
}

gboolean textview_visible(GtkWidget *w, GdkEvent *, gpointer)
{
    gint x, y;
    GdkWindow *win = gtk_widget_get_window(w);
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(w));
    if (win != nullptr && seat != nullptr) {
        gdk_window_get_device_position(win, gdk_seat_get_pointer(seat), &x, &y, nullptr);
        set_cursor_if_appropriate(GTK_TEXT_VIEW(w), x, y);
    }
    return FALSE;
}

int view_role(GtkWidget *view)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "role"));
}

// A click on a fold marker shows the folded text again; a click on a link
// follows it. Only a release of button 1 without a selection counts.
gboolean textview_event_after(GtkWidget *w, GdkEvent *ev, gpointer)
{
    if (ev->type != GDK_BUTTON_RELEASE || ev->button.button != 1) {
        return FALSE;
    }
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
    if (gtk_text_buffer_get_has_selection(tbuf)) {
        return FALSE;
    }
    GtkTextIter iter;
    if (!iter_at_window_point(GTK_TEXT_VIEW(w), ev->button.x, ev->button.y, &iter)) {
        return FALSE;
    }
    GtkTextTag *tag = link_tag_at(&iter);
    if (tag != nullptr && g_object_get_data(G_OBJECT(tag), "show") != nullptr) {
        hover.tag = nullptr;
        unfold_hidden_region(tbuf, tag, &iter);
    } else if (tag != nullptr) {
        follow_if_link(w, &iter, view_role(w));
    }
    return FALSE;
}

gboolean cmdref_key_press(GtkWidget *w, GdkEventKey *ev, gpointer)
{
    if (ev->keyval == GDK_KEY_Return || ev->keyval == GDK_KEY_KP_Enter) {
        GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_mark(tbuf, &iter, gtk_text_buffer_get_insert(tbuf));
        if (link_tag_at(&iter) != nullptr) {
            follow_if_link(w, &iter, view_role(w));
        }
    }
    return FALSE;
}

} // namespace

void connect_link_signals(GtkWidget *view)
{
    g_signal_connect(G_OBJECT(view), "event-after", G_CALLBACK(textview_event_after), nullptr);
    g_signal_connect(G_OBJECT(view), "motion-notify-event", G_CALLBACK(textview_motion), nullptr);
    g_signal_connect(G_OBJECT(view), "visibility-notify-event", G_CALLBACK(textview_visible),
                     nullptr);
    if (!gtk_text_view_get_editable(GTK_TEXT_VIEW(view))) {
        g_signal_connect(G_OBJECT(view), "key-press-event", G_CALLBACK(cmdref_key_press), nullptr);
    }
}

namespace {

// The length of a block marker ("<code>", "</indent>", ...) at p, or 0.
size_t block_marker_length(const char *p)
{
    for (const char *m : {"<code>", "</code>", "<mono>", "</mono>", "<indent>", "</indent>",
                          "<subhead>", "</subhead>"}) {
        size_t n = strlen(m);
        if (strncmp(p, m, n) == 0) return n;
    }
    return 0;
}

} // namespace

// Inserts the text without its mark-up: block markers are dropped, inline
// items ('<@kind="payload">') give their payload, and any other "<" is
// text.
void insert_text_with_markup(GtkTextBuffer *tbuf, GtkTextIter *iter, const char *s, int role)
{
    std::string out;
    for (const char *p = s; *p; p++) {
        size_t n = *p == '<' ? block_marker_length(p) : 0;
        const char *end = nullptr;
        if (n > 0) {
            p += n - 1;
        } else if (p[0] == '<' && p[1] == '@' && strlen(p) >= 7 && (end = strstr(p + 7, "\">"))) {
            out.append(p + 7, end);
            p = end + 1;
        } else {
            out += *p;
        }
    }
    gtk_text_buffer_insert(tbuf, iter, out.c_str(), -1);
}

void sikvo_viewer_set_formatted_buffer(windata_t *vwin, const char *buf)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter iter;
    gtk_text_buffer_get_end_iter(tbuf, &iter);
    insert_text_with_markup(tbuf, &iter, buf, vwin->role);
}

void textview_set_text_dbsearch(windata_t *vwin, const char *buf)
{
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text)), buf, -1);
}

void follow_if_link(GtkWidget *, GtkTextIter *, int) { not_available_yet(_("Following links")); }
