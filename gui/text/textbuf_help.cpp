// The pages of the command and function reference windows: one topic, or
// the index of all topics, and the right-click menu with Index and Back.
#include <cstring>
#include <string>
#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include "textbuf.h"
#include "helpfiles.h"
#include "settings.h"

namespace {

bool func_role(int role)
{
    return role == FUNC_HELP || role == FUNC_HELP_EN;
}

bool gui_role(int role)
{
    return role == GUI_HELP || role == GUI_HELP_EN;
}

bool english_role(int role)
{
    return role == CMD_HELP_EN || role == GUI_HELP_EN || role == FUNC_HELP_EN;
}

const char *help_text(windata_t *hwin)
{
    return hwin->data != nullptr ? (const char *) hwin->data : "";
}

void insert_tagged(GtkTextBuffer *tbuf, GtkTextIter *iter, const char *s, const char *tag)
{
    gtk_text_buffer_insert_with_tags_by_name(tbuf, iter, s, -1, tag, nullptr);
}

// A new page: the page shown so far becomes the one to go back to.
GtkTextBuffer *start_page(windata_t *hwin)
{
    // GINT_TO_POINTER(0) is null, so index page 0 is stored the same as no back page.
    g_object_set_data(G_OBJECT(hwin->text), "backpage", GINT_TO_POINTER(hwin->active_var));
    maybe_connect_help_signals(hwin);
    maybe_set_help_tabs(hwin);
    return sikvo_text_buf_new(hwin->role);
}

void finish_page(windata_t *hwin, GtkTextBuffer *tbuf)
{
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(tbuf, &start);
    gtk_text_buffer_place_cursor(tbuf, &start);
    gtk_text_view_set_buffer(GTK_TEXT_VIEW(hwin->text), tbuf);
    // The view took its own reference when the buffer was set, so dropping this one leaves the
    // view as owner and tbuf still valid for the scroll.
    g_object_unref(tbuf);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(hwin->text), gtk_text_buffer_get_insert(tbuf), 0,
                                 FALSE, 0, 0);
}

// The first line of the topic at offset, trailing blanks removed.
std::string topic_line(const char *text, int offset)
{
    const char *p = text + offset;
    const char *nl = strchr(p, '\n');
    std::string line(p, nl ? (size_t) (nl - p) : strlen(p));
    if (line.size() > 255) line.resize(255);
    while (!line.empty() && g_ascii_isspace(line.back())) line.pop_back();
    return line;
}

// Blanks in front are skipped and the word ends at the next blank or the end of s, cut to max
// bytes: " abs 2" with max 10 gives "abs". A string of blanks gives "".
std::string first_word(const std::string &s, size_t max)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_first_of(" \t", a);
    return s.substr(a, std::min(max, (b == std::string::npos ? s.size() : b) - a));
}

// Returns 1, or -1 for an offset outside the text. The test comes before start_page, so a bad
// offset leaves the view and its back page as they were.
int show_topic(windata_t *hwin, int offset)
{
    const char *text = help_text(hwin);
    if (offset < 0 || (size_t) offset >= strlen(text)) {
        return -1;
    }
    std::string line = topic_line(text, offset);
    GtkTextBuffer *tbuf = start_page(hwin);
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(tbuf, &iter);
    if (gui_role(hwin->role)) {
        gchar *head = quoted_help_string(line.c_str());
        insert_tagged(tbuf, &iter, head, "bold");
        g_free(head);
    } else {
        // Two characters of the heading are skipped, so "# abs" gives "abs"; the length test keeps
        // substr from throwing on a shorter line.
        std::string word = line.size() > 2 ? first_word(line.substr(2), 11) : "";
        insert_tagged(tbuf, &iter, word.c_str(), "redtext");
    }
    gtk_text_buffer_insert(tbuf, &iter, func_role(hwin->role) ? "\n\n" : "\n", -1);
    const char *body = strchr(text + offset, '\n');
    if (body != nullptr) {
        body++;
        const char *end = strstr(body, "\n#");
        // The page runs up to the next line that begins with #, and the + 1 keeps the newline
        // before it: for "ab", a newline and "# c", end - body is 2 and three characters are kept.
        std::string page = end ? std::string(body, (size_t) (end - body + 1)) : std::string(body);
        insert_text_with_markup(tbuf, &iter, page.c_str(), hwin->role);
    }
    finish_page(hwin, tbuf);
    return 1;
}

// Two words with the same number share a tag, hence the lookup first, since a table takes a tag
// name just once. The click handlers read n from "page"; 0 would be stored as null and read as no
// page.
void insert_index_link(GtkTextBuffer *tbuf, GtkTextIter *iter, const std::string &word, int n)
{
    char name[32];
    snprintf(name, sizeof name, "tag:p%d", n);
    GtkTextTagTable *tab = gtk_text_buffer_get_tag_table(tbuf);
    GtkTextTag *tag = gtk_text_tag_table_lookup(tab, name);
    if (tag == nullptr) {
        tag = gtk_text_buffer_create_tag(tbuf, name, "foreground", blue_for_text(), nullptr);
        g_object_set_data(G_OBJECT(tag), "page", GINT_TO_POINTER(n));
    }
    gtk_text_buffer_insert_with_tags(tbuf, iter, word.c_str(), -1, tag, nullptr);
}

// Links set out in columns: per_row of them, each in width characters.
struct index_columns {
    int per_row, width, col = 0;

    void add(GtkTextBuffer *tbuf, GtkTextIter *iter, const std::string &word, int n)
    {
        insert_index_link(tbuf, iter, word, n);
        if (++col == per_row) {
            gtk_text_buffer_insert(tbuf, iter, "\n", -1);
            col = 0;
        } else {
            // Counts characters, not bytes, so that accented letters don't upset the columns.
            // "abs" in a width of 12 gets 9 blanks, and a word too long for its column still gets
            // one.
            int pad = width - (int) g_utf8_strlen(word.c_str(), -1);
            gtk_text_buffer_insert(tbuf, iter, std::string(pad > 1 ? pad : 1, ' ').c_str(), -1);
        }
    }
};

void insert_title(GtkTextBuffer *tbuf, GtkTextIter *iter, const char *title, bool english)
{
    insert_tagged(tbuf, iter, english ? title : _(title), "title");
    gtk_text_buffer_insert(tbuf, iter, "\n\n", -1);
}

// Topics are numbered from 1 in file order and that number is the link's page, so leaving one out
// here would shift the links after it. A heading with a second # starts a section and takes no
// number.
void function_index(windata_t *hwin, GtkTextBuffer *tbuf, GtkTextIter *iter)
{
    static const char *const sections[] = {N_("Accessors"), N_("Built-in strings"),
                                           N_("Functions proper")};
    bool en = hwin->role == FUNC_HELP_EN;
    insert_title(tbuf, iter, N_("Sikvo Function Reference"), en);
    index_columns cols{5, 12};
    int topics = 0, section = 0;
    for (const char *p = strstr(help_text(hwin), "\n#"); p != nullptr; p = strstr(p + 1, "\n#")) {
        if (p[2] == '#') {
            if (topics > 0) gtk_text_buffer_insert(tbuf, iter, "\n\n", -1);
            // The headings come from the fixed list, not from the help text; a section past the
            // third gets none.
            if (section < 3) {
                const char *h = sections[section++];
                insert_tagged(tbuf, iter, en ? h : _(h), "grayhead");
                gtk_text_buffer_insert(tbuf, iter, "\n", -1);
            }
            cols.col = 0;
        } else {
            const char *nl = strchr(p + 1, '\n');
            std::string line(p + 2, nl ? (size_t) (nl - p - 2) : strlen(p + 2));
            cols.add(tbuf, iter, first_word(line, 10), ++topics);
        }
    }
}

// The page number comes from looking up the word, cut to 8 bytes, and not from its place in the
// text. Columns of 10 then leave at least two blanks between neighbours in a row.
void command_index(windata_t *hwin, GtkTextBuffer *tbuf, GtkTextIter *iter)
{
    insert_title(tbuf, iter, N_("Sikvo Command Reference"), english_role(hwin->role));
    index_columns cols{6, 10};
    for (const char *p = strstr(help_text(hwin), "\n#"); p != nullptr; p = strstr(p + 1, "\n#")) {
        const char *nl = strchr(p + 1, '\n');
        std::string word = first_word(std::string(p + 2, nl ? (size_t) (nl - p - 2)
                                                            : strlen(p + 2)), 8);
        cols.add(tbuf, iter, word, sikvo_help_index(word.c_str()));
    }
}

int show_index(windata_t *hwin)
{
    GtkTextBuffer *tbuf = start_page(hwin);
    GtkTextIter iter;
    gtk_text_buffer_get_start_iter(tbuf, &iter);
    if (func_role(hwin->role)) {
        function_index(hwin, tbuf, &iter);
    } else {
        command_index(hwin, tbuf, &iter);
    }
    finish_page(hwin, tbuf);
    return 0;
}

void go_to_page(windata_t *hwin, int page)
{
    int en = hwin->role == CMD_HELP_EN || hwin->role == FUNC_HELP_EN;
    if (func_role(hwin->role)) {
        function_help_callback(page, en);
    } else {
        command_help_callback(page, en);
    }
}

// 0 stands both for the index and for a view with no back page stored; the popup offers no Back in
// either case.
int backpage(windata_t *hwin)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(hwin->text), "backpage"));
}

void help_popup_click(GtkWidget *item, windata_t *hwin)
{
    bool index = g_object_get_data(G_OBJECT(item), "index") != nullptr;
    go_to_page(hwin, index ? 0 : backpage(hwin));
}

void add_popup_item(GtkWidget *menu, const char *label, bool index, windata_t *hwin)
{
    GtkWidget *item = gtk_menu_item_new_with_label(label);
    if (index) {
        g_object_set_data(G_OBJECT(item), "index", GINT_TO_POINTER(1));
    }
    g_signal_connect(G_OBJECT(item), "activate", G_CALLBACK(help_popup_click), hwin);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

// Runs when the menu is destroyed, so that the next right click doesn't destroy it again through a
// stale pointer.
void forget_popup(GtkWidget *, windata_t *hwin)
{
    hwin->popup = nullptr;
}

} // namespace

// Offset 0 is taken for the index. Returns 0 for the index, 1 for a topic shown and -1 for an
// offset out of range.
int set_help_topic_buffer(windata_t *hwin, int offset)
{
    return offset == 0 ? show_index(hwin) : show_topic(hwin, offset);
}

// The flag sits on the view, since a new page changes the buffer and keeps the view. Without it a
// second page would connect the handlers again and one click would follow a link twice.
void maybe_connect_help_signals(windata_t *hwin)
{
    GObject *view = G_OBJECT(hwin->text);
    if (g_object_get_data(view, "sigs_connected") == nullptr) {
        connect_link_signals(hwin->text);
        g_object_set_data(view, "sigs_connected", GINT_TO_POINTER(1));
    }
}

void maybe_set_help_tabs(windata_t *hwin)
{
    GObject *view = G_OBJECT(hwin->text);
    if (g_object_get_data(view, "tabs_set") == nullptr) {
        PangoTabArray *tabs = pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, 50);
        gtk_text_view_set_tabs(GTK_TEXT_VIEW(hwin->text), tabs);
        pango_tab_array_free(tabs);
        g_object_set_data(view, "tabs_set", GINT_TO_POINTER(1));
    }
}

// A right click is swallowed with TRUE even when there is nothing to offer, which keeps the text
// view's own menu from opening; other buttons go on to the view.
gboolean help_popup_handler(GtkWidget *w, GdkEventButton *event, windata_t *hwin)
{
    if (event->button != 3) {
        return FALSE;
    }
    int back = backpage(hwin);
    if (hwin->active_var == 0 && back == 0) {
        return TRUE;
    }
    // The old menu has to go before hwin->popup gets the new one: its destroy handler clears that
    // field and would otherwise wipe the new pointer.
    if (hwin->popup != nullptr) {
        gtk_widget_destroy(hwin->popup);
        hwin->popup = nullptr;
    }
    GtkWidget *menu = gtk_menu_new();
    if (hwin->active_var != 0) {
        add_popup_item(menu, _("Index"), true, hwin);
    }
    if (back != 0) {
        add_popup_item(menu, _("Back"), false, hwin);
    }
    hwin->popup = menu;
    g_signal_connect(G_OBJECT(menu), "destroy", G_CALLBACK(forget_popup), hwin);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), (GdkEvent *) event);
    return TRUE;
}
