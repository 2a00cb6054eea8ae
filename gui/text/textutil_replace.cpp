// The find-and-replace dialog of editable text windows.
#include <cstring>
#include <glib/gi18n.h>

#include "textutil.h"
#include "dlgutils.h"
#include "focus.h"
#include "helpfiles.h"

namespace {

// Runs a find-and-replace dialog over a text view's buffer. text_replace() keeps this state on its
// stack, builds the dialog and stays in a nested main loop until the dialog is destroyed, so the
// pointer handed to the callbacks remains valid. The Find and Replace buttons search from the
// "srmark" mark and move it along. Replacing all works through a range in one forward pass and
// then puts the cursor back. Each of these callbacks first rereads both entries, and an empty
// search text does nothing.
struct replacer {
    GtkWidget *dialog;         // borrowed: the dialog owns itself
    GtkWidget *find_entry;     // borrowed
    GtkWidget *replace_entry;  // borrowed
    GtkWidget *replace_button; // borrowed
    gchar *search;             // owned
    gchar *replacement;        // owned
    // Starts at 1 to agree with the initial state of its check button.
    int match_case;
    int backward;
    GtkTextBuffer *buf;        // a reference held while the dialog lives
    GtkWidget *view;           // borrowed
    GtkTextMark *mark;         // "srmark" in buf
    GtkTextIter iter;
    // Run by text_replace() and ended by destroy_replacer().
    GMainLoop *loop;           // owned
};

void update_search_strings(replacer *r)
{
    // The strings of the previous click are released first; on the first click both are null,
    // which g_free() accepts.
    g_free(r->search);
    g_free(r->replacement);
    r->search = gtk_editable_get_chars(GTK_EDITABLE(r->find_entry), 0, -1);
    r->replacement = gtk_editable_get_chars(GTK_EDITABLE(r->replace_entry), 0, -1);
}

GtkTextSearchFlags search_flags(const replacer *r, bool visible_only)
{
    // Replacing all passes true and so skips invisible text; find_next() passes false and searches
    // that as well.
    int f = visible_only ? GTK_TEXT_SEARCH_VISIBLE_ONLY | GTK_TEXT_SEARCH_TEXT_ONLY : 0;
    if (!r->match_case) {
        f |= GTK_TEXT_SEARCH_CASE_INSENSITIVE;
    }
    return (GtkTextSearchFlags) f;
}

// The next match from the search mark; a match is selected and the search
// goes on from its end (backward: from its start), so adjacent matches are
// all found.
void find_next(replacer *r)
{
    GtkTextIter start, a, b;
    gtk_text_buffer_get_iter_at_mark(r->buf, &start, r->mark);
    gboolean found = r->backward
                         ? gtk_text_iter_backward_search(&start, r->search, search_flags(r, false),
                                                         &a, &b, nullptr)
                         : gtk_text_iter_forward_search(&start, r->search, search_flags(r, false),
                                                        &a, &b, nullptr);
    // The mark stays where it was, so a failed search does not wrap round to the other end of the
    // buffer.
    if (!found) {
        notify_string_not_found(r->find_entry);
        gtk_widget_set_sensitive(r->replace_button, FALSE);
        return;
    }
    gtk_text_buffer_select_range(r->buf, &a, &b);
    // With "aa" sought in "aaaa", a forward search from the start selects bytes 0 to 2 and then 2
    // to 4; a backward one from the end selects 2 to 4 and then 0 to 2.
    gtk_text_buffer_move_mark(r->buf, r->mark, r->backward ? &a : &b);
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(r->view), r->mark);
    gtk_widget_set_sensitive(r->replace_button, TRUE);
}

void replace_find_callback(GtkWidget *, replacer *r)
{
    update_search_strings(r);
    if (*r->search != '\0') {
        find_next(r);
    }
}

// Whether the selected text is the search text under the case rule in force.
bool selection_matches(const replacer *r, const gchar *sel)
{
    if (r->match_case) {
        return strcmp(sel, r->search) == 0;
    }
    // Both sides are folded, to agree with the case-insensitive flag that search_flags() sets. The
    // folded copies are new strings and are freed here.
    gchar *a = g_utf8_casefold(sel, -1), *b = g_utf8_casefold(r->search, -1);
    bool same = strcmp(a, b) == 0;
    g_free(a);
    g_free(b);
    return same;
}

void replace_single_callback(GtkWidget *, replacer *r)
{
    update_search_strings(r);
    if (*r->search == '\0') {
        return;
    }
    GtkTextIter a, b;
    if (!gtk_text_buffer_get_selection_bounds(r->buf, &a, &b)) {
        return;
    }
    gchar *sel = gtk_text_buffer_get_text(r->buf, &a, &b, FALSE);
    // The selection or the search entry may have changed since the last find, so the text is
    // compared again before anything is deleted.
    if (selection_matches(r, sel)) {
        // Groups the deletion and the insertion, so that an undo takes them back as one step.
        gtk_text_buffer_begin_user_action(r->buf);
        gtk_text_buffer_delete(r->buf, &a, &b);
        // The deletion resets a to the place of the removed text, and the insertion moves it to
        // the end of the new text.
        gtk_text_buffer_insert(r->buf, &a, r->replacement, -1);
        gtk_text_buffer_end_user_action(r->buf);
        // In a forward search the next find starts behind the replacement, so putting "ab" for "a"
        // does not find the new "a" again.
        gtk_text_buffer_move_mark(r->buf, r->mark, &a);
    }
    g_free(sel);
    gtk_widget_set_sensitive(r->replace_button, FALSE);
    // The search goes on even when the selection did not match and nothing was replaced;
    // find_next() turns the button on again if it finds something.
    find_next(r);
}

void replace_all_callback(GtkWidget *button, replacer *r)
{
    update_search_strings(r);
    if (*r->search == '\0') {
        return;
    }
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(r->buf, &cursor, gtk_text_buffer_get_insert(r->buf));
    // Kept as line and byte index because edits to the buffer invalidate iterators.
    const int line = gtk_text_iter_get_line(&cursor), index = gtk_text_iter_get_line_index(&cursor);
    // The Window and Selection buttons share this callback; build_replace_content() sets this key
    // on the Selection button alone.
    const bool selected_only = g_object_get_data(G_OBJECT(button), "selected-only") != nullptr;
    GtkTextIter start, end;
    bool in_selection = selected_only && gtk_text_buffer_get_selection_bounds(r->buf, &start, &end);
    if (!in_selection) {
        gtk_text_buffer_get_bounds(r->buf, &start, &end);
    }
    // the end of the range moves with the text as replacements change its length
    GtkTextMark *stop = gtk_text_buffer_create_mark(r->buf, nullptr, &end, FALSE);
    GtkSourceBuffer *sbuf = GTK_SOURCE_IS_BUFFER(r->buf) ? GTK_SOURCE_BUFFER(r->buf) : nullptr;
    // The present setting is saved and matching brackets are not highlighted during the edits; the
    // saved value is put back after the loop. A buffer that is not a GtkSourceBuffer skips both
    // steps.
    gboolean brackets = sbuf != nullptr && gtk_source_buffer_get_highlight_matching_brackets(sbuf);
    if (sbuf != nullptr) {
        gtk_source_buffer_set_highlight_matching_brackets(sbuf, FALSE);
    }
    // One user action spans the whole loop, so an undo reverts all replacements together.
    gtk_text_buffer_begin_user_action(r->buf);
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_mark(r->buf, &end, stop);
    // This pass runs forward whatever the backward option says, and a match must end by end.
    // Replacing "a" with "ab" in "aa" gives "aba", goes on at offset 2 and finishes with "abab".
    while (gtk_text_iter_forward_search(&start, r->search, search_flags(r, true), &a, &b, &end)) {
        gtk_text_buffer_delete(r->buf, &a, &b);
        gtk_text_buffer_insert(r->buf, &a, r->replacement, -1);
        start = a;  // after the inserted text: a replacement is not searched again
        // The edits made the old end invalid, so it is read again from the mark. The mark has
        // right gravity and stays behind a replacement inserted right at the end of the range.
        gtk_text_buffer_get_iter_at_mark(r->buf, &end, stop);
    }
    gtk_text_buffer_end_user_action(r->buf);
    gtk_text_buffer_delete_mark(r->buf, stop);
    if (sbuf != nullptr) {
        gtk_source_buffer_set_highlight_matching_brackets(sbuf, brackets);
    }
    GtkTextIter back;
    gtk_text_buffer_get_iter_at_line(r->buf, &back, line);
    // The column is restored only if the line is still long enough: with index 10 in a line now 6
    // bytes long, the cursor goes to the start of the line.
    if (index <= gtk_text_iter_get_bytes_in_line(&back)) {
        gtk_text_buffer_get_iter_at_line_index(r->buf, &back, line, index);
    }
    gtk_text_buffer_place_cursor(r->buf, &back);
    // The next find starts from the restored cursor.
    gtk_text_buffer_move_mark(r->buf, r->mark, &back);
}

void toggle_match_case(GtkToggleButton *b, replacer *r)
{
    // Read anew at each search and comparison, so a change applies from the next click.
    r->match_case = gtk_toggle_button_get_active(b);
}

void toggle_backward_search(GtkToggleButton *b, replacer *r)
{
    r->backward = gtk_toggle_button_get_active(b);
}

void destroy_replacer(GtkWidget *, replacer *r)
{
    // Needs the buffer, which is why text_replace() gives up its reference only after the loop has
    // ended.
    gtk_text_buffer_delete_mark(r->buf, r->mark);
    g_free(r->search);
    g_free(r->replacement);
    r->search = r->replacement = nullptr;
    // Lets text_replace() return, whether the Close button or something else destroyed the dialog.
    g_main_loop_quit(r->loop);
}

GtkWidget *labelled_entry(GtkGrid *grid, int row, const char *label)
{
    GtkWidget *l = gtk_label_new(label);
    gtk_widget_set_halign(l, GTK_ALIGN_END);
    GtkWidget *e = gtk_entry_new();
    gtk_widget_set_hexpand(e, TRUE);
    gtk_grid_attach(grid, l, 0, row, 1, 1);
    gtk_grid_attach(grid, e, 1, row, 1, 1);
    return e;
}

GtkWidget *check_button(GtkWidget *box, const char *label, int on, GCallback cb, replacer *r)
{
    GtkWidget *b = gtk_check_button_new_with_label(label);
    // Set before the signal is connected, so the callback does not run for the initial state. The
    // matching field in replacer must therefore start with the same value.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
    g_signal_connect(G_OBJECT(b), "toggled", cb, r);
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 5);
    return b;
}

void build_replace_content(replacer *r, bool has_selection)
{
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(r->dialog));
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 5);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    r->find_entry = labelled_entry(GTK_GRID(grid), 0, _("Find:"));
    r->replace_entry = labelled_entry(GTK_GRID(grid), 1, _("Replace with:"));
    gtk_box_pack_start(GTK_BOX(vbox), grid, TRUE, TRUE, 5);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    check_button(hbox, _("Match case"), 1, G_CALLBACK(toggle_match_case), r);
    check_button(hbox, _("Backward search"), 0, G_CALLBACK(toggle_backward_search), r);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Replace all in:")), FALSE, FALSE, 5);
    GtkWidget *all = gtk_button_new_with_mnemonic(_("_Window"));
    g_signal_connect(G_OBJECT(all), "clicked", G_CALLBACK(replace_all_callback), r);
    gtk_box_pack_start(GTK_BOX(hbox), all, FALSE, FALSE, 5);
    GtkWidget *sel = gtk_button_new_with_mnemonic(_("_Selection"));
    // Any non-null value will do: replace_all_callback() only tests whether the key is present.
    g_object_set_data(G_OBJECT(sel), "selected-only", GINT_TO_POINTER(1));
    g_signal_connect(G_OBJECT(sel), "clicked", G_CALLBACK(replace_all_callback), r);
    // Reflects the selection at the time the dialog was opened; it is not updated afterwards.
    gtk_widget_set_sensitive(sel, has_selection);
    gtk_box_pack_start(GTK_BOX(hbox), sel, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
}

void build_replace_buttons(replacer *r)
{
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(r->dialog));
    gtk_box_set_spacing(GTK_BOX(bbox), 15);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(bbox), GTK_BUTTONBOX_END);
    GtkWidget *find = gtk_button_new_from_stock(GTK_STOCK_FIND);
    // A button must be able to be the default before gtk_widget_grab_default() below can make it
    // so. Enter in the find entry then acts as a click on Find.
    gtk_widget_set_can_default(find, TRUE);
    g_signal_connect(G_OBJECT(find), "clicked", G_CALLBACK(replace_find_callback), r);
    gtk_container_add(GTK_CONTAINER(bbox), find);
    r->replace_button = gtk_button_new_with_mnemonic(_("_Replace"));
    g_signal_connect(G_OBJECT(r->replace_button), "clicked", G_CALLBACK(replace_single_callback), r);
    // Stays off until find_next() has selected a match.
    gtk_widget_set_sensitive(r->replace_button, FALSE);
    gtk_container_add(GTK_CONTAINER(bbox), r->replace_button);
    GtkWidget *close = gtk_button_new_from_stock(GTK_STOCK_CLOSE);
    // The swapped connection passes the dialog, not the button, as the widget to destroy.
    g_signal_connect_swapped(G_OBJECT(close), "clicked", G_CALLBACK(gtk_widget_destroy), r->dialog);
    gtk_container_add(GTK_CONTAINER(bbox), close);
    gtk_widget_grab_default(find);
    gtk_entry_set_activates_default(GTK_ENTRY(r->find_entry), TRUE);
}

} // namespace

void text_replace(GtkWidget *, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    if (vwin == nullptr || vwin->text == nullptr) {
        return;
    }
    replacer r = {};
    r.match_case = 1;
    r.view = vwin->text;
    // the window may go first (the dialog goes with it): the buffer stays
    r.buf = GTK_TEXT_BUFFER(g_object_ref(gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text))));
    GtkTextIter at;
    // Searching begins at the cursor, not at the top of the text.
    gtk_text_buffer_get_iter_at_mark(r.buf, &at, gtk_text_buffer_get_insert(r.buf));
    r.mark = gtk_text_buffer_create_mark(r.buf, "srmark", &at, FALSE);
    r.loop = g_main_loop_new(nullptr, FALSE);
    bool has_selection = gtk_text_buffer_get_has_selection(r.buf);

    r.dialog = sikvo_gtk_dialog();
    sikvo_dialog_set_destruction(r.dialog, vwin_toplevel(vwin));
    gtk_window_set_title(GTK_WINDOW(r.dialog), _("sikvo: replace"));
    gtk_container_set_border_width(GTK_CONTAINER(r.dialog), 5);
    g_signal_connect(G_OBJECT(r.dialog), "destroy", G_CALLBACK(destroy_replacer), &r);
    build_replace_content(&r, has_selection);
    build_replace_buttons(&r);
    gtk_window_set_position(GTK_WINDOW(r.dialog), GTK_WIN_POS_MOUSE);
    gtk_widget_show_all(r.dialog);
    gtk_widget_grab_focus(r.find_entry);
    dialog_test_attach(r.dialog);
    // Blocks here while the dialog is open; other events are still handled, so the window itself
    // can be closed meanwhile.
    g_main_loop_run(r.loop);
    g_main_loop_unref(r.loop);
    g_object_unref(r.buf);
}
