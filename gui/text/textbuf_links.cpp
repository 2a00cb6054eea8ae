// Live links in text views: the hand cursor over a link or a fold marker,
// a click that follows the link or shows the folded text again, and Return
// on a link.
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <glib/gi18n.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "textbuf.h"
#include "winstack.h"
#include "viewers.h"
#include "dialogs.h"
#include "helpfiles.h"
#include "sikvowin32.h"
#include "gui_hooks.h"

namespace {

// Over a link or not, for the whole run: one pointer at a time.
struct link_hover_state {
    bool over = false;
    GtkTextTag *tag = nullptr;  // borrowed: the tag under the pointer
    GdkCursor *hand = nullptr;
    GdkCursor *text = nullptr;
};

link_hover_state hover;

// Page 0 is stored as null, so a link to page 0 counts through its "xref" mark; "show" marks a
// fold.
bool is_link_tag(GtkTextTag *tag)
{
    GObject *o = G_OBJECT(tag);
    return g_object_get_data(o, "page") != nullptr || g_object_get_data(o, "xref") != nullptr ||
           g_object_get_data(o, "show") != nullptr;
}

// The list is new but the tags in it are borrowed, so the list is freed and the returned tag must
// not be.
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

// Converting to buffer coordinates allows for scrolling. False means the point isn't over text, as
// in the blank space past a line's end, so no link is found there.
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
    // A view not yet realized has no text window to set a cursor on.
    if (win == nullptr) {
        return;
    }
    if (hover.hand == nullptr) {
        GdkDisplay *d = gdk_window_get_display(win);
        hover.hand = gdk_cursor_new_for_display(d, GDK_HAND2);
        hover.text = gdk_cursor_new_for_display(d, GDK_XTERM);
    }
    // The cursor is set just on a change: moving from one link straight to another finds
    // hover.over already true and updates nothing but hover.tag.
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
    // FALSE lets the view go on with its own handling, such as extending a selection.
    return FALSE;
}

// When a window is covered or uncovered, the text under a resting pointer can change with no
// motion event, so the pointer's position is asked for here.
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
    // A drag that selects text and ends over a link must not follow it.
    if (gtk_text_buffer_get_has_selection(tbuf)) {
        return FALSE;
    }
    GtkTextIter iter;
    if (!iter_at_window_point(GTK_TEXT_VIEW(w), ev->button.x, ev->button.y, &iter)) {
        return FALSE;
    }
    GtkTextTag *tag = link_tag_at(&iter);
    if (tag != nullptr && g_object_get_data(G_OBJECT(tag), "show") != nullptr) {
        // Cleared first: hover.tag is borrowed and mustn't be left pointing at this tag if
        // unfolding removes it.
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
        // A fold marker passes this test too, but follow_if_link looks for "page" or "xref", so
        // Return on a tag with just "show" does nothing.
        if (link_tag_at(&iter) != nullptr) {
            follow_if_link(w, &iter, view_role(w));
        }
    }
    return FALSE;
}

} // namespace

// Must run once per view, as a second call would double the handlers; maybe_connect_help_signals
// and make_links_live keep a flag on the view for this.
void connect_link_signals(GtkWidget *view)
{
    // This signal comes once the view's own handlers have run, so the selection test in
    // textview_event_after sees the final state.
    g_signal_connect(G_OBJECT(view), "event-after", G_CALLBACK(textview_event_after), nullptr);
    g_signal_connect(G_OBJECT(view), "motion-notify-event", G_CALLBACK(textview_motion), nullptr);
    g_signal_connect(G_OBJECT(view), "visibility-notify-event", G_CALLBACK(textview_visible),
                     nullptr);
    // In an editable view Return belongs to typing, so the key handler is left out. The state is
    // read here once; a later change has no effect.
    if (!gtk_text_view_get_editable(GTK_TEXT_VIEW(view))) {
        g_signal_connect(G_OBJECT(view), "key-press-event", G_CALLBACK(cmdref_key_press), nullptr);
    }
}

namespace {

// A manual named without a folder is an add-on's or one of the program's;
// with a folder, the file itself.
void open_pdf_file(const char *target)
{
    char path[MAXLEN] = "";
    bool found = false;
    if (strchr(target, '/') == nullptr && strchr(target, '\\') == nullptr) {
        char *addon = get_addon_pdf_path(target);
        // The add-on lookup comes first and hands over a string to be freed; get_pdf_path fills
        // path itself and returns 0 on success.
        if (addon != nullptr) {
            g_strlcpy(path, addon, sizeof path);
            free(addon);
            found = true;
        } else {
            found = get_pdf_path(target, path) == 0;
        }
    } else {
        struct stat sb;
        found = sikvo_stat(target, &sb) == 0;
        g_strlcpy(path, target, sizeof path);
    }
    if (found) {
        sikvo_show_pdf(path, nullptr);
    } else {
        warnbox_printf(_("Couldn't open %s"), target);
    }
}

void open_url(const char *target)
{
    if (g_str_has_prefix(target, "http://") || g_str_has_prefix(target, "https://")) {
        browser_open(target);
    } else {
        gchar *url = g_strdup_printf("http://%s", target);
        browser_open(url);
        g_free(url);
    }
}

// The entry of a bibliography key in the installation's list, or "".
std::string bibitem_text(const char *key)
{
    gchar *fname = g_strdup_printf("%ssikvohelp.refs", sikvo_home());
    FILE *fp = sikvo_fopen(fname, "r");
    g_free(fname);
    std::string entry;
    if (fp == nullptr) {
        return entry;
    }
    std::string head = std::string("<@key=\"") + key;
    char line[4096];
    while (entry.empty() && fgets(line, sizeof line, fp) != nullptr) {
        // The key's mark-up must open the line, and the entry is what follows the first closing
        // bracket. The loop ends at the first entry found.
        const char *gt = strncmp(line, head.c_str(), head.size()) == 0 ? strchr(line, '>') : nullptr;
        if (gt != nullptr) {
            entry = gt + 1;
            size_t u = entry.find("<@url");
            // The newline goes in front of the link mark-up, so that the address gets a line of
            // its own.
            if (u != std::string::npos) entry.insert(u, "\n");
        }
    }
    fclose(fp);
    return entry;
}

// The entry in a small window of its own over the link's window.
void make_bibitem_window(const std::string &entry, GtkWidget *view)
{
    windata_t *vwin = view_formatted_text_buffer(nullptr, entry.c_str(), 64, 100, BIBITEM_VIEW);
    GtkWidget *parent = gtk_widget_get_toplevel(view);
    // The topmost widget need not be a window, and the viewer may not have opened; the entry is
    // tied to a parent when both are there.
    if (vwin != nullptr && GTK_IS_WINDOW(parent)) {
        GtkWindow *w = GTK_WINDOW(vwin->toplevel);
        gtk_window_set_transient_for(w, GTK_WINDOW(parent));
        gtk_window_set_destroy_with_parent(w, TRUE);
        gtk_window_set_position(w, GTK_WIN_POS_CENTER_ON_PARENT);
    }
}

// A key that isn't in the list opens nothing and gives no message.
void open_bibitem_link(const char *key, GtkWidget *view)
{
    std::string entry = bibitem_text(key);
    if (!entry.empty()) {
        make_bibitem_window(entry, view);
    }
}

void open_script_link(const char *target)
{
    char path[MAXLEN];
    // path counts as filled when 0 comes back, so the first message names target and the second
    // path.
    if (get_full_filename(target, path, OPT_S) != 0) {
        errbox_printf(_("Couldn't find %s"), target);
    } else if (sikvo_test_fopen(path, "r") != 0) {
        errbox_printf(_("Couldn't read %s"), path);
    } else {
        view_script(path, 0, SCRIPT_VIEW);
    }
}

// The hook is asked first; when it returns false, the action's name goes to the PDF help instead.
void open_action_link(const char *action)
{
    if (!gui_hooks.open_action_link(action)) {
        display_pdf_help_for(action);
    }
}

// special_link gives "tag:guide" to links that name no chapter, and those end in the second
// branch.
void open_chapter(const char *target)
{
    if (strstr(target, "chap:") != nullptr) {
        display_guide_chapter(target);
    } else {
        display_pdf_help(nullptr, nullptr);
    }
}

// A plain link stays in the reference the view shows, an xref link crosses to the other. Equal
// func and xref therefore lead to the commands: both false is a plain link in a command view, both
// true a cross link in a function view. The test must agree with to_func in topic_link, which
// chose the number.
void follow_topic(GtkWidget *view, int page, bool xref, int role)
{
    int vrole = view_role(view);
    bool func = vrole == FUNC_HELP || vrole == FUNC_HELP_EN;
    int en = role == CMD_HELP_EN || role == GUI_HELP_EN || role == FUNC_HELP_EN;
    if (func != xref) {
        function_help_callback(page, en);
    } else {
        command_help_callback(page, en);
    }
}

// Leaves "show" out, unlike link_tag_at, so fold markers aren't followed.
GtkTextTag *followable_tag_at(const GtkTextIter *iter)
{
    GSList *tags = gtk_text_iter_get_tags(iter);
    GtkTextTag *found = nullptr;
    for (GSList *l = tags; l != nullptr && found == nullptr; l = l->next) {
        GObject *o = G_OBJECT(l->data);
        if (g_object_get_data(o, "page") != nullptr || g_object_get_data(o, "xref") != nullptr) {
            found = GTK_TEXT_TAG(l->data);
        }
    }
    g_slist_free(tags);
    return found;
}

} // namespace

// The "page" data holds either a topic number or a LINK_ code, so the codes must stay clear of the
// topic numbers; what matches no code is taken for a topic. The target travels in the tag's name.
void follow_if_link(GtkWidget *view, GtkTextIter *iter, int role)
{
    GtkTextTag *tag = followable_tag_at(iter);
    if (tag == nullptr) {
        return;
    }
    int page = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tag), "page"));
    bool xref = g_object_get_data(G_OBJECT(tag), "xref") != nullptr;
    gchar *target = nullptr;
    // g_object_get hands over a copy, freed after the switch; a case that returned early would
    // leak it.
    g_object_get(tag, "name", &target, nullptr);
    const char *t = target != nullptr ? target : "";
    switch (page) {
    case LINK_DBN_NEXT:
    case LINK_DBN_SERIES:
    case LINK_DBN_DATASET:
        if (gui_hooks.follows_dbnomics_links()) {
            gui_hooks.follow_dbnomics_link(view, page, t);
        }
        break;
    case LINK_ACTION: open_action_link(t); break;
    case LINK_ADDON_PDF: open_pdf_file(t); break;
    case LINK_URL: open_url(t); break;
    case LINK_BIBITEM: open_bibitem_link(t, view); break;
    case LINK_SCRIPT: open_script_link(t); break;
    case LINK_CHAPTER: open_chapter(t); break;
    default: follow_topic(view, page, xref, role); break;
    }
    g_free(target);
}
