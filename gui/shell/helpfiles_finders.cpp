// Finding text in text windows and rows in list windows: the program's
// one find dialog, search entries in toolbar rows, footer find bars, and
// in help windows the jump to a topic and the search of all pages.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>
#include <gdk/gdkkeysyms.h>

#include "gui_hooks.h"
#include "helpfiles.h"
#include "dlgutils.h"
#include "textbuf.h"
#include "viewers.h"
#include "sikvo.h"

namespace {

// Non-null exactly while the dialog is open; close_find_dialog resets it together with find_entry.
GtkWidget *find_dialog;
GtkWidget *find_entry;
// The last search's text, shared by the dialog and the search entries. real_find_in_listbox,
// jump_to_topic and search_all_pages read it rather than taking it as an argument, so it must be
// set before they are called.
std::string needle;

// Smart case: case-sensitive when lower-casing changes the needle.
bool needle_is_case_sensitive(const char *s)
{
    // Typing "garch" finds "GARCH" too, while "Garch" differs from its lower-case form and so
    // finds only that spelling.
    gchar *low = g_utf8_strdown(s, -1);
    bool cs = strcmp(low, s) != 0;
    g_free(low);
    return cs;
}

bool same_text(const char *a, const char *b, size_t n, bool cs)
{
    // Both comparisons stop at a NUL, so a window that reaches past the end of the text simply
    // fails to match.
    return cs ? strncmp(a, b, n) == 0 : g_ascii_strncasecmp(a, b, n) == 0;
}

void drain_pending_events(void)
{
    // Handlers may run in this loop, so the callers fetch the buffer's text only after it.
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

bool is_help_reference(int role)
{
    // The GUI help is left out, so its windows get neither topic jumps nor the choice of all
    // pages.
    return role == CMD_HELP || role == FUNC_HELP || role == CMD_HELP_EN || role == FUNC_HELP_EN;
}

bool is_func_reference(int role)
{
    return role == FUNC_HELP || role == FUNC_HELP_EN;
}

bool is_dbn_browser(int role)
{
    return role == DBNbrowse || role == DBN_CATEGORIES || role == DBN_DATASETS ||
           role == DBN_SERIES;
}

// The char offset of the first match of the needle in the text from
// char offset from on (to the end), or -1. Windows of the needle's
// length are compared at every character; ASCII case folding keeps byte
// lengths, so the needle's bytes are compared.
int match_offset(const char *text, int from, const char *pat, bool cs)
{
    size_t n = strlen(pat);
    // Text buffers count characters while the bytes are compared through p, so k and p advance
    // together. In "éa b" the needle "b" is found at k = 3, although it is byte 4.
    const char *p = g_utf8_offset_to_pointer(text, from);
    for (int k = from; *p; p = g_utf8_next_char(p), k++) {
        if (same_text(p, pat, n, cs)) return k;
    }
    return -1;
}

bool search_view(GtkTextBuffer *tbuf, int from, const char *pat, bool cs, GtkTextIter *a,
                 GtkTextIter *b)
{
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(tbuf, &s, &e);
    // Hidden text is taken in too, since leaving it out would shift the offsets of later matches
    // against those of the buffer.
    gchar *text = gtk_text_buffer_get_text(tbuf, &s, &e, TRUE);
    int k = match_offset(text, from, pat, cs);
    g_free(text);
    if (k < 0) {
        return false;
    }
    gtk_text_buffer_get_iter_at_offset(tbuf, a, k);
    // The end is also counted in characters; the needle's byte length would overshoot as soon as
    // it holds a non-ASCII letter.
    gtk_text_buffer_get_iter_at_offset(tbuf, b, k + (int) g_utf8_strlen(pat, -1));
    return true;
}

void normalize_style(GtkEditable *entry, gpointer)
{
    // Undoes the mark set by notify_string_not_found. It is connected to "changed", so the first
    // edit after a failed search clears it.
    gtk_style_context_remove_class(gtk_widget_get_style_context(GTK_WIDGET(entry)), "error");
}

void finder_icon_press(GtkEntry *entry, GtkEntryIconPosition, GdkEvent *, windata_t *vwin)
{
    vwin_finder_callback(entry, vwin);
}

bool ctrl_g(const GdkEventKey *event)
{
    return (event->state & GDK_CONTROL_MASK) &&
           (event->keyval == GDK_KEY_g || event->keyval == GDK_KEY_G);
}

// Tab on the index page of a reference: the typed word completed.
gboolean complete_topic(GtkWidget *entry, windata_t *vwin)
{
    const char *typed = gtk_entry_get_text(GTK_ENTRY(entry));
    if (*typed == '\0') {
        // With nothing typed, Tab keeps its normal use of moving the focus.
        return FALSE;
    }
    const char *word = is_func_reference(vwin->role) ? sikvo_function_complete(typed)
                                                     : sikvo_command_complete(typed);
    if (word != nullptr) {
        gtk_entry_set_text(GTK_ENTRY(entry), word);
        // The cursor goes to the end, so typing continues after the completed word.
        gtk_editable_set_position(GTK_EDITABLE(entry), -1);
    }
    // Tab is consumed even when no completion was found, which keeps the focus in the entry.
    return TRUE;
}

gboolean finder_key_handler(GtkWidget *entry, GdkEventKey *event, windata_t *vwin)
{
    // Completion is offered only on the index page, where active_var is 0; on other pages Tab
    // moves the focus as usual.
    if (event->keyval == GDK_KEY_Tab && is_help_reference(vwin->role) && vwin->active_var == 0) {
        return complete_topic(entry, vwin);
    }
    if (ctrl_g(event)) {
        vwin_finder_callback(GTK_ENTRY(entry), vwin);
        return TRUE;
    }
    return FALSE;
}

void toggle_search_all_help(GtkComboBox *combo, GtkWidget *entry)
{
    // Entry 1 is "all pages". The value for "this page" is stored as NULL, which reads the same as
    // no value at all, so an untouched combo means this page.
    g_object_set_data(G_OBJECT(entry), "search-all",
                      GINT_TO_POINTER(gtk_combo_box_get_active(combo) == 1));
}

void set_dbn_search_target(GtkComboBox *combo, GtkWidget *entry)
{
    // The number stored is the place in the list built by dbn_scopes, where 0 is the window
    // itself; a larger number sends the search to the DB.NOMICS hook.
    g_object_set_data(G_OBJECT(entry), "dbn_search_opt",
                      GINT_TO_POINTER(gtk_combo_box_get_active(combo)));
}

std::vector<const char *> dbn_scopes(int role)
{
    // The order is fixed by the use of the position as scope number. In a DBNbrowse window 1 is
    // the selected provider and 2 is all of DB.NOMICS.
    std::vector<const char *> v = {N_("this window")};
    if (role == DBN_CATEGORIES) v.push_back(N_("this provider"));
    if (role == DBN_DATASETS) v.push_back(N_("selected dataset"));
    if (role == DBN_SERIES) v.push_back(N_("this dataset"));
    if (role == DBNbrowse) {
        v.push_back(N_("selected provider"));
        v.push_back(N_("all DB.NOMICS"));
    }
    return v;
}

void add_scope_combo(GtkWidget *hbox, GtkWidget *entry, const std::vector<const char *> &items,
                     GCallback cb)
{
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const char *s : items) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _(s));
    }
    // The first entry is chosen before the signal is connected, so building the combo does not
    // call the handler.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    g_signal_connect(G_OBJECT(combo), "changed", cb, entry);
    gtk_box_pack_end(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
}

// ---- help windows: all pages ----

// Offsets of the topics of a help text: 0 for the text before the first
// topic line, then the "#" of each "# name" line.
std::vector<size_t> topic_starts(const char *text)
{
    std::vector<size_t> v = {0};
    for (const char *p = strstr(text, "\n# "); p != nullptr; p = strstr(p + 1, "\n# ")) {
        v.push_back((size_t) (p + 1 - text));
    }
    return v;
}

bool topic_holds(const char *text, size_t from, size_t to, const std::string &s)
{
    // The search is held inside the topic's own range, so a needle lying across the border of two
    // topics is not a hit.
    if (to - from < s.size()) return false;
    return g_strstr_len(text + from, (gssize) (to - from), s.c_str()) != nullptr;
}

// The start of the first topic after the current one (going round the
// text once) that holds the needle, byte for byte; -1 when none does.
long next_topic_with(const char *text, size_t current, const std::string &s)
{
    std::vector<size_t> starts = topic_starts(text);
    size_t n = starts.size(), len = strlen(text), cur = 0;
    // If current is not the start of a topic, cur stays 0 and the search goes on from the text
    // before the first one.
    for (size_t k = 0; k < n; k++) {
        if (starts[k] == current) cur = k;
    }
    // Steps from 1 to n - 1 visit each other topic once and leave out the current one. With starts
    // 0, 40, 90 and current 40, the topic at 90 is tried first, then the one at 0.
    for (size_t step = 1; step < n; step++) {
        size_t k = (cur + step) % n;
        // The last topic has no successor, so it runs to the end of the text.
        size_t to = k + 1 < n ? starts[k + 1] : len;
        if (topic_holds(text, starts[k], to, s)) return (long) starts[k];
    }
    return -1;
}

// Called when the current page has no further match. The whole help text in vwin->data is searched
// for the next topic holding the needle, that page is shown, and the match is then selected on it.
void search_all_pages(GtkEntry *entry, windata_t *vwin, bool cs)
{
    const char *text = (const char *) vwin->data;
    int cur = vwin->active_var != 0 ? help_pos_from_index(vwin->active_var, vwin->role) : 0;
    long s = text != nullptr ? next_topic_with(text, (size_t) cur, needle) : -1;
    if (s < 0) {
        notify_string_not_found(GTK_WIDGET(entry));
        return;
    }
    // The page has to be changed before the text search below, which sees only what the window
    // shows.
    set_help_topic_buffer(vwin, (int) s);
    // Offset 0 is the part before the first topic, which goes with index 0, the "Index" row.
    helpwin_set_topic_index(vwin, s > 0 ? help_index_from_pos((int) s, vwin->role) : 0);
    if (!real_find_in_text(GTK_TEXT_VIEW(vwin->text), needle.c_str(), cs, 1)) {
        notify_string_not_found(GTK_WIDGET(entry));
    }
}

// A needle naming a topic of the reference: that topic is shown.
bool jump_to_topic(windata_t *vwin)
{
    int role = vwin->role;
    // Functions are looked up by name in the topic tree, where 2 is the index column; commands get
    // their number from the core. Either way a number that is not positive means no such topic.
    int idx = is_func_reference(role) ? help_attr_from_word(needle.c_str(), role, 2)
                                      : sikvo_command_number(needle.c_str());
    int pos = idx > 0 ? help_pos_from_index(idx, role) : 0;
    if (pos > 0) {
        real_do_help(idx, pos, role);
    }
    return pos > 0;
}

// ---- footer find bars ----

void vwin_refocus_text(GtkWidget *, windata_t *vwin)
{
    // Runs when the footer bar is hidden, by Escape or by its button. The entry lives on in the
    // hidden bar, so a failure mark is cleared now rather than shown again at the next search.
    if (vwin->finder != nullptr) {
        normalize_style(GTK_EDITABLE(vwin->finder), nullptr);
    }
    if (vwin_is_editing(vwin)) {
        gtk_widget_grab_focus(vwin->text);
        GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
        // The cursor may have been scrolled out of view while the bar was in use.
        gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(vwin->text),
                                           gtk_text_buffer_get_insert(tbuf));
    }
}

gboolean catch_footer_key(GtkWidget *entry, GdkEventKey *event, windata_t *vwin)
{
    if (event->keyval == GDK_KEY_Escape) {
        // The entry's parent is the bar, and hiding it also triggers vwin_refocus_text.
        gtk_widget_hide(gtk_widget_get_parent(entry));
        gtk_widget_grab_focus(vwin->text);
        return TRUE;
    }
    if ((event->state & GDK_CONTROL_MASK) &&
        (event->keyval == GDK_KEY_Home || event->keyval == GDK_KEY_End)) {
        gtk_widget_grab_focus(vwin->text);
        // Ctrl+Home and Ctrl+End are passed on to the text, so they move through the document
        // instead of the search entry.
        gtk_widget_event(vwin->text, (GdkEvent *) event);
        return TRUE;
    }
    return FALSE;
}

void hide_footer(GtkButton *, GtkWidget *bar)
{
    gtk_widget_hide(bar);
}

GtkWidget *find_entry_with_icon(int width)
{
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry), width);
    gtk_entry_set_icon_from_stock(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, "gtk-find");
    g_signal_connect(G_OBJECT(entry), "changed", G_CALLBACK(normalize_style), nullptr);
    return entry;
}

void connect_finder(GtkWidget *entry, windata_t *vwin)
{
    g_signal_connect(G_OBJECT(entry), "icon-press", G_CALLBACK(finder_icon_press), vwin);
    g_signal_connect(G_OBJECT(entry), "key-press-event", G_CALLBACK(finder_key_handler), vwin);
    g_signal_connect(G_OBJECT(entry), "activate", G_CALLBACK(vwin_finder_callback), vwin);
}

// Built at the first search in a window with VW_FIND_BAR. Closing only hides the bar, and
// text_find shows the same one again through vwin->finder.
void add_footer_bar(windata_t *vwin)
{
    GtkWidget *bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *entry = find_entry_with_icon(20);
    gtk_box_pack_start(GTK_BOX(bar), entry, FALSE, FALSE, 10);
    GtkWidget *close = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_container_add(GTK_CONTAINER(close), gtk_image_new_from_stock("sikvo-close",
                                                                     GTK_ICON_SIZE_MENU));
    gtk_widget_set_tooltip_text(close, _("Close"));
    g_signal_connect(G_OBJECT(close), "clicked", G_CALLBACK(hide_footer), bar);
    gtk_box_pack_end(GTK_BOX(bar), close, FALSE, FALSE, 5);
    gtk_box_pack_end(GTK_BOX(vwin->vbox), bar, FALSE, FALSE, 2);
    // Connected ahead of the general key handler, so Escape and the two Ctrl keys are dealt with
    // first; returning TRUE stops them from going further.
    g_signal_connect(G_OBJECT(entry), "key-press-event", G_CALLBACK(catch_footer_key), vwin);
    connect_finder(entry, vwin);
    g_signal_connect(G_OBJECT(bar), "hide", G_CALLBACK(vwin_refocus_text), vwin);
    gtk_widget_show_all(bar);
    // From here on text_find and text_find_again use this entry and no longer the dialog.
    vwin->finder = entry;
    gtk_widget_grab_focus(entry);
}

// ---- the find dialog ----

void close_find_dialog(GtkWidget *, gpointer)
{
    // Both pointers refer to destroyed widgets now. The needle is kept, so that the next dialog
    // can offer it again.
    find_dialog = nullptr;
    find_entry = nullptr;
}

windata_t *find_target(GtkWidget *dialog)
{
    // The target is read from the dialog at each search, because find_string_dialog may have
    // pointed it at another window since it was built.
    return (windata_t *) g_object_get_data(G_OBJECT(dialog), "windat");
}

// The dialog's needle, made the last search's; false when empty.
bool take_needle(void)
{
    const char *s = find_entry != nullptr ? gtk_entry_get_text(GTK_ENTRY(find_entry)) : "";
    // An empty entry leaves the last needle untouched.
    if (*s == '\0') {
        return false;
    }
    needle = s;
    return true;
}

void find_in_text(GtkWidget *, gpointer p)
{
    // The pointer is the dialog, both from the signals and in the direct call from
    // text_find_again.
    windata_t *vwin = find_target(GTK_WIDGET(p));
    if (vwin == nullptr || vwin->text == nullptr || !take_needle()) {
        return;
    }
    bool cs = needle_is_case_sensitive(needle.c_str());
    if (!real_find_in_text(GTK_TEXT_VIEW(vwin->text), needle.c_str(), cs, 0)) {
        notify_string_not_found(find_entry);
    }
}

void find_in_listbox(GtkWidget *, gpointer p)
{
    windata_t *vwin = find_target(GTK_WIDGET(p));
    if (vwin == nullptr || !take_needle()) {
        return;
    }
    bool vnames = g_object_get_data(G_OBJECT(p), "vnames_only") != nullptr;
    // A search for variable names is case-sensitive whatever was typed; otherwise the smart case
    // rule applies.
    bool cs = vnames || needle_is_case_sensitive(needle.c_str());
    if (!real_find_in_listbox(vwin, cs, vnames)) {
        notify_string_not_found(find_entry);
    }
}

void toggle_vname_search(GtkToggleButton *b, GtkWidget *dialog)
{
    // An unticked box is stored as NULL, which find_in_listbox reads like a box that was never
    // there.
    g_object_set_data(G_OBJECT(dialog), "vnames_only",
                      GINT_TO_POINTER(gtk_toggle_button_get_active(b)));
}

void cancel_find(GtkButton *, GtkWidget *dialog)
{
    gtk_widget_destroy(dialog);
}

gboolean maybe_find_again(GtkWidget *, GdkEventKey *event, GtkWidget *find_button)
{
    if (ctrl_g(event)) {
        // Ctrl+G acts as a click on Find, so it runs the same search function as the button.
        gtk_button_clicked(GTK_BUTTON(find_button));
        return TRUE;
    }
    return FALSE;
}

GtkWidget *dialog_parent(windata_t *vwin)
{
    // A window that lives inside a host window has the host as the dialog's parent.
    return vwin->host_window != nullptr ? vwin->host_window : vwin->toplevel;
}

typedef void (*find_func)(GtkWidget *, gpointer);

void build_find_dialog(find_func f, windata_t *vwin)
{
    find_dialog = sikvo_dialog_new(_("sikvo: find"), dialog_parent(vwin), 0);
    g_object_set_data(G_OBJECT(find_dialog), "windat", vwin);
    g_signal_connect(G_OBJECT(find_dialog), "destroy", G_CALLBACK(close_find_dialog), nullptr);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(find_dialog));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_(" Find what:")), FALSE, FALSE, 5);
    find_entry = gtk_entry_new();
    // The last search is offered again and selected, so that typing replaces it and Enter repeats
    // it.
    if (!needle.empty()) {
        gtk_entry_set_text(GTK_ENTRY(find_entry), needle.c_str());
        gtk_editable_select_region(GTK_EDITABLE(find_entry), 0, -1);
    }
    g_signal_connect(G_OBJECT(find_entry), "changed", G_CALLBACK(normalize_style), nullptr);
    g_signal_connect(G_OBJECT(find_entry), "activate", G_CALLBACK(f), find_dialog);
    gtk_box_pack_start(GTK_BOX(hbox), find_entry, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 5);
    // Only the main window's list has this choice, so in other windows the dialog holds no
    // "vnames_only" value.
    if (vwin == mdata) {
        GtkWidget *check = gtk_check_button_new_with_label(_("Variable names only (case sensitive)"));
        g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(toggle_vname_search), find_dialog);
        gtk_box_pack_start(GTK_BOX(vbox), check, FALSE, FALSE, 5);
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(find_dialog));
    GtkWidget *close = close_button(bbox);
    g_signal_connect(G_OBJECT(close), "clicked", G_CALLBACK(cancel_find), find_dialog);
    GtkWidget *find = gtk_button_new_from_stock("gtk-find");
    // GTK accepts a default widget only if it is allowed to be one, so this must come before the
    // grab below.
    gtk_widget_set_can_default(find, TRUE);
    gtk_container_add(GTK_CONTAINER(bbox), find);
    g_signal_connect(G_OBJECT(find), "clicked", G_CALLBACK(f), find_dialog);
    gtk_widget_grab_default(find);
    g_signal_connect(G_OBJECT(find_entry), "key-press-event", G_CALLBACK(maybe_find_again), find);
    gtk_widget_grab_focus(find_entry);
    gtk_widget_show_all(find_dialog);
}

// ---- list search ----

std::vector<int> searched_columns(windata_t *vwin, GtkTreeView *view, bool vnames)
{
    // These are columns of the model. Their order only sets which cell of a row is tried first; a
    // hit in any of them selects the row.
    if (vnames) return {1};
    if (vwin == mdata || vwin->role == MAIN_WINDOW) return {1, 2};
    if (vwin->role == DisplayDataFiles) {
        if (gtk_tree_view_get_n_columns(view) == 3) return {1, 0, 2};
        return {1, 0};
    }
    if (vwin->role == LocalSpk || vwin->role == RemoteSpk) return {0, 4, 3};
    return {1, 0};
}

bool cell_holds(GtkTreeModel *model, GtkTreeIter *iter, int col, const char *pat, bool cs)
{
    // The column lists are not fitted to each model, so a column that is absent or holds no string
    // counts as no match. Reading a number into a string pointer would break the call below.
    if (col >= gtk_tree_model_get_n_columns(model) ||
        gtk_tree_model_get_column_type(model, col) != G_TYPE_STRING) {
        return false;
    }
    gchar *s = nullptr;
    gtk_tree_model_get(model, iter, col, &s, -1);
    size_t n = strlen(pat);
    bool hit = false;
    // Stepping by bytes gives no false hits in UTF-8, as a needle's first byte cannot equal the
    // inner byte of a longer character. A null cell never enters the loop.
    for (const char *p = s; p != nullptr && *p && !hit; p++) {
        hit = same_text(p, pat, n, cs);
    }
    g_free(s);
    return hit;
}

void make_active_row(windata_t *vwin, GtkTreeView *view, int row, bool centred)
{
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
    // With centred the row is placed in the middle of the view; without it the list scrolls only
    // as far as needed to show it.
    gtk_tree_view_scroll_to_cell(view, path, nullptr, centred, 0.5, 0);
    gtk_tree_path_free(path);
    // The next search starts from here, which is what makes a repeated search move on.
    vwin->active_var = row;
}

} // namespace

// Searches from the end of the selection, then from the top if allowed. Since the match becomes
// the new selection, calling it again with the same needle gives the next match.
int real_find_in_text(GtkTextView *view, const char *pat, int cs, int no_wrap)
{
    drain_pending_events();
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(view);
    GtkTextIter sel_a, sel_b, mstart, mend;
    // With nothing selected both iterators stand at the cursor, so the search begins there.
    gtk_text_buffer_get_selection_bounds(tbuf, &sel_a, &sel_b);
    // past the current match, so that a repeated search moves on
    int from = gtk_text_iter_get_offset(&sel_b);
    bool found = search_view(tbuf, from, pat, cs, &mstart, &mend);
    if (!found && !no_wrap) {
        drain_pending_events();
        // The second search covers the whole text, so the only match there is gets found again
        // even when it is the one already selected.
        found = search_view(tbuf, 0, pat, cs, &mstart, &mend);
    }
    if (!found) {
        return 0;
    }
    gtk_text_buffer_select_range(tbuf, &mstart, &mend);
    GtkTextMark *vis = gtk_text_buffer_get_mark(tbuf, "vis");
    if (vis == nullptr) {
        // The mark is made once per buffer and then moved. Scrolling by mark also works while the
        // view has not yet measured all its lines, where an iterator may land in the wrong place.
        vis = gtk_text_buffer_create_mark(tbuf, "vis", &mend, FALSE);
    } else {
        gtk_text_buffer_move_mark(tbuf, vis, &mend);
    }
    gtk_text_view_scroll_to_mark(view, vis, 0.05, FALSE, 0, 0);
    return 1;
}

int real_find_in_listbox(windata_t *vwin, int cs, int vnames)
{
    GtkTreeView *view = vwin->listbox != nullptr ? GTK_TREE_VIEW(vwin->listbox) : nullptr;
    GtkTreeModel *model = view != nullptr ? gtk_tree_view_get_model(view) : nullptr;
    if (model == nullptr || needle.empty()) {
        return 0;
    }
    bool main_list = vwin == mdata || vwin->role == MAIN_WINDOW;
    std::vector<int> cols = searched_columns(vwin, view, vnames);
    int nrows = gtk_tree_model_iter_n_children(model, nullptr);
    // With 10 rows and row 3 active the search starts at 4; with the last row active it starts at
    // 0.
    int start = vwin->active_var + 1 < nrows ? vwin->active_var + 1 : 0;
    // A second pass is of use only when rows lie before the active one. The main list counts from
    // row 1, so its limit is one higher.
    bool may_wrap = vwin->active_var > (main_list ? 1 : 0);
    int first = main_list ? 1 : 0;
    // The first pass runs from start to the end, the second from the first row through the whole
    // list. The active row is therefore reached again last, and stays selected if it is the only
    // match.
    for (int pass = 0; pass < 2; pass++) {
        for (int row = pass == 0 ? start : first; row < nrows; row++) {
            GtkTreeIter iter;
            gtk_tree_model_iter_nth_child(model, &iter, nullptr, row);
            for (int col : cols) {
                if (cell_holds(model, &iter, col, needle.c_str(), cs)) {
                    make_active_row(vwin, view, row, true);
                    return 1;
                }
            }
        }
        if (!may_wrap) break;
    }
    return 0;
}

// Works apart from the finders: it begins at the top row, reads only column 0, compares with case
// and leaves the stored needle alone. A missing list or model gives 0 rows and so 0.
int find_package_in_viewer(windata_t *vwin, const char *s)
{
    GtkTreeView *view = vwin->listbox != nullptr ? GTK_TREE_VIEW(vwin->listbox) : nullptr;
    GtkTreeModel *model = view != nullptr ? gtk_tree_view_get_model(view) : nullptr;
    int nrows = model != nullptr ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
    for (int row = 0; row < nrows; row++) {
        GtkTreeIter iter;
        gtk_tree_model_iter_nth_child(model, &iter, nullptr, row);
        if (cell_holds(model, &iter, 0, s, true)) {
            make_active_row(vwin, view, row, false);
            return 1;
        }
    }
    return 0;
}

void notify_string_not_found(GtkWidget *entry)
{
    gtk_style_context_add_class(gtk_widget_get_style_context(entry), "error");
    gtk_widget_grab_focus(entry);
    // Selecting the text does not count as a change, so the mark set above stays until the user
    // types.
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
}

// Tries the possible searches in turn: the DB.NOMICS hook for a wider scope, a topic jump from a
// reference's index page, the window's own text or list, a topic jump from other pages, and at
// last all pages if chosen.
void vwin_finder_callback(GtkEntry *entry, windata_t *vwin)
{
    const char *s = gtk_entry_get_text(entry);
    if (s == nullptr || *s == '\0') {
        return;
    }
    // The steps below read the stored needle, so it has to be set before any of them.
    needle = s;
    bool cs = needle_is_case_sensitive(s);
    bool all = g_object_get_data(G_OBJECT(entry), "search-all") != nullptr;
    int scope = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(entry), "dbn_search_opt"));
    if (is_dbn_browser(vwin->role) && scope > 0) {
        // The entry owns its text and may change it, so the hook is handed a copy.
        gui_hooks.dbnomics_search(g_strdup(s), vwin, scope);
        return;
    }
    bool help = is_help_reference(vwin->role);
    // the index page lists every topic's name: a name typed there is a
    // jump to its topic rather than a search of the list
    if (help && vwin->active_var == 0 && jump_to_topic(vwin)) {
        return;
    }
    // The value of all is passed as no_wrap: with "all pages" a search must not return to the top
    // of the page, or the following pages would not be reached. A page with two matches shows
    // both, and the third search goes on from there.
    int found = vwin->text != nullptr
                    ? real_find_in_text(GTK_TEXT_VIEW(vwin->text), needle.c_str(), cs, all)
                    : real_find_in_listbox(vwin, cs, 0);
    // In a reference, a word with no further match on this page may still name a topic, and that
    // is opened before the other pages are searched.
    if (found || (help && jump_to_topic(vwin))) {
        return;
    }
    if (!all) {
        notify_string_not_found(GTK_WIDGET(entry));
    } else {
        search_all_pages(entry, vwin, cs);
    }
}

void vwin_add_finder(windata_t *vwin)
{
    // Needs a toolbar already packed in a box; without one the window gets no entry and
    // vwin->finder is left as it was.
    GtkWidget *hbox = vwin->toolbar != nullptr ? gtk_widget_get_parent(vwin->toolbar) : nullptr;
    if (hbox == nullptr || !GTK_IS_BOX(hbox)) {
        return;
    }
    bool dbn = is_dbn_browser(vwin->role);
    GtkWidget *entry = find_entry_with_icon(dbn ? 28 : 16);
    vwin->finder = entry;
    if (dbn) {
        gui_hooks.maybe_fill_dbn_finder(entry);
        // The combo is packed from the end before the entry, so it takes the outermost place and
        // the entry stands to its left.
        add_scope_combo(hbox, entry, dbn_scopes(vwin->role), G_CALLBACK(set_dbn_search_target));
    } else if (is_help_reference(vwin->role)) {
        add_scope_combo(hbox, entry, {N_("this page"), N_("all pages")},
                        G_CALLBACK(toggle_search_all_help));
    }
    gtk_box_pack_end(GTK_BOX(hbox), entry, FALSE, FALSE, 5);
    connect_finder(entry, vwin);
}

void find_string_dialog(find_func f, windata_t *vwin)
{
    // There is one dialog for the whole program, so an open one is pointed at the new window and
    // raised. Its parent is changed too, so that it closes with the window it now searches.
    if (find_dialog != nullptr) {
        g_object_set_data(G_OBJECT(find_dialog), "windat", vwin);
        GtkWidget *top = vwin_toplevel(vwin);
        if (top != nullptr) {
            gtk_window_set_transient_for(GTK_WINDOW(find_dialog), GTK_WINDOW(top));
            gtk_window_set_destroy_with_parent(GTK_WINDOW(find_dialog), TRUE);
        }
        gtk_window_present(GTK_WINDOW(find_dialog));
        return;
    }
    build_find_dialog(f, vwin);
}

void text_find(GtkWidget *, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    // An entry the window already has comes first, then the dialog, and a new footer bar where
    // VW_FIND_BAR is set. Showing the parent brings back a footer bar that was closed.
    if (vwin->finder != nullptr) {
        gtk_widget_show(gtk_widget_get_parent(vwin->finder));
        gtk_widget_grab_focus(vwin->finder);
        gtk_editable_select_region(GTK_EDITABLE(vwin->finder), 0, -1);
    } else if (!(vwin->flags & VW_FIND_BAR)) {
        find_string_dialog(find_in_text, vwin);
    } else {
        add_footer_bar(vwin);
    }
}

void text_find_again(GtkWidget *, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    if (vwin->finder != nullptr) {
        if (gtk_widget_get_visible(vwin->finder)) {
            g_signal_emit_by_name(vwin->finder, "activate");
        }
    } else if (find_dialog != nullptr && find_target(find_dialog) == vwin) {
        find_in_text(nullptr, find_dialog);
    }
}

void listbox_find(gpointer, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    if (vwin->finder != nullptr) {
        gtk_widget_grab_focus(vwin->finder);
        gtk_editable_select_region(GTK_EDITABLE(vwin->finder), 0, -1);
    } else {
        find_string_dialog(find_in_listbox, vwin);
    }
}

void listbox_find_again(gpointer, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    if (vwin->finder != nullptr) {
        // The "activate" signal leads to vwin_finder_callback, just as Enter in the entry does.
        g_signal_emit_by_name(vwin->finder, "activate");
    } else if (find_dialog != nullptr && find_target(find_dialog) == vwin) {
        find_in_listbox(nullptr, find_dialog);
    }
}
