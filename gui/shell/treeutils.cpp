// List boxes.
#include <cstring>
#include <vector>
#include <glib/gi18n.h>

#include "treeutils.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "winstack.h"
#include "selector.h"
#include "helpfiles.h"
#include "sikvo.h"

namespace {
// Builds the tree view of a list window or of the series list and gives it the sorting, selection
// and key handling that suit its role. vwin_add_list_box makes the store and the view, then adds
// the columns and connects the callbacks defined further down. Click and selection handlers work
// on the window record, where active_var takes a row number in database lists and a series ID in
// the main list. pd0 carries the first character of column 2 from the topmost selected database
// row to the checks of the rows below it, and each selection change resets it.
char pd0 = 0;

// A sample of a long series description: database columns are at least as
// wide as this.
const char *DB_SAMPLE =
    "   Industrial Production: Equipment: Business Equipment, 2017=100    ";
// Sets the minimum width of column 3 in the package browsers, where the long database sample would
// take too much room.
const char *AUTHOR_SAMPLE = " A. N. Other-Author ";

bool is_db_series_window(int role)
{
    return role == NATIVE_DB_INDEX || role == RATS_DB_INDEX || role == PCGIVE_DB_INDEX ||
           role == REMOTE_DB_INDEX;
}

bool is_package_browser(int role)
{
    return role == LocalSpk || role == RemoteSpk;
}

// With a null parent GTK counts top-level rows, so child rows can't be reached by this index. A
// negative or too large row gives false and leaves nothing usable in iter.
bool row_iter(GtkTreeModel *model, int row, GtkTreeIter *iter)
{
    return row >= 0 && gtk_tree_model_iter_nth_child(model, iter, nullptr, row);
}

GtkTreeModel *view_model(GtkTreeView *view)
{
    return gtk_tree_view_get_model(view);
}

// Column 0 holds the ID as text in the series list and as an int elsewhere.
int iter_get_id(GtkTreeModel *model, GtkTreeIter *iter)
{
    // The value must start zeroed, because GTK initialises it with the column's type. That type
    // then decides how the ID is read. Text "12" gives 12; null text, text without a leading
    // number and other column types give 0, the ID of the constant.
    GValue v = G_VALUE_INIT;
    gtk_tree_model_get_value(model, iter, 0, &v);
    int id = 0;
    if (G_VALUE_HOLDS_STRING(&v)) {
        const char *s = g_value_get_string(&v);
        id = s != nullptr ? atoi(s) : 0;
    } else if (G_VALUE_HOLDS_INT(&v)) {
        id = g_value_get_int(&v);
    }
    // Releases the string copy that the value may hold, so it has to come after the ID has been
    // parsed.
    g_value_unset(&v);
    return id;
}

bool sorted_descending(GtkTreeModel *model)
{
    gint col;
    // The order is set beforehand so that a defined value is compared whatever the sortable
    // reports.
    GtkSortType order = GTK_SORT_ASCENDING;
    gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(model), &col, &order);
    return order == GTK_SORT_DESCENDING;
}

// The constant (ID 0) stays in the top row whichever way the list is
// sorted; GTK inverts the result when sorting descending.
bool constant_first(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gint *ret)
{
    int ia = iter_get_id(model, a), ib = iter_get_id(model, b);
    if (ia != 0 && ib != 0) {
        return false;
    }
    // With the constant as a, an ascending sort gets -1 and puts it first. A descending sort gets
    // 1, which GTK turns into -1, so it is first again.
    int sign = sorted_descending(model) ? -1 : 1;
    *ret = ia == ib ? 0 : (ia == 0 ? -sign : sign);
    return true;
}

// Gives a newly allocated copy of a text cell, or null for an empty one; the caller frees it with
// g_free. The column has to be a string column, since GTK writes a pointer of that type into s.
gchar *iter_get_text(GtkTreeModel *model, GtkTreeIter *iter, int col)
{
    gchar *s = nullptr;
    gtk_tree_model_get(model, iter, col, &s, -1);
    return s;
}

gint compare_text_columns(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, int col)
{
    gchar *sa = iter_get_text(model, a, col);
    gchar *sb = iter_get_text(model, b, col);
    // Null cells compare as empty strings, so they sort before other text. The comparison is by
    // byte value, which puts capital letters before small ones.
    gint ret = strcmp(sa ? sa : "", sb ? sb : "");
    g_free(sa);
    g_free(sb);
    return ret;
}

// Called once for each selected row; it collects the IDs in tree order, and callers take the count
// from the size of the vector.
void add_to_selection_count(GtkTreeModel *model, GtkTreePath *, GtkTreeIter *iter, gpointer p)
{
    auto *ids = (std::vector<int> *) p;
    ids->push_back(iter_get_id(model, iter));
}

// Stores the position of the top-level row, not its ID; for a child row this is the position of
// its topmost ancestor.
void set_active_row(windata_t *vwin, GtkTreeModel *model, GtkTreeIter *iter)
{
    GtkTreePath *path = gtk_tree_model_get_path(model, iter);
    vwin->active_var = tree_path_get_row_number(path);
    gtk_tree_path_free(path);
}

// Takes the first character of column 2 as the mark of a row's frequency, or 0 when the cell is
// null or empty.
char check_series_pd(GtkTreeModel *model, GtkTreeIter *iter)
{
    gchar *s = iter_get_text(model, iter, 2);
    char c = s != nullptr ? s[0] : 0;
    g_free(s);
    return c;
}

// State of one pass over the selected rows. Rows to be unselected are gathered in drop as owned
// path copies, because GTK forbids changing the selection while it is being walked.
struct db_check {
    GtkTreeSelection *sel;
    std::vector<GtkTreePath *> drop;
    bool first = true;
};

void db_check_row(GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *iter, gpointer p)
{
    auto *chk = (db_check *) p;
    char c = check_series_pd(model, iter);
    if (chk->first) {
        // The topmost selected row sets the standard, whichever row was clicked last. With rows Q,
        // Q, M the two Q rows stay and M is put in the drop list.
        pd0 = c;
        chk->first = false;
    } else if (c != 0 && c != pd0) {
        // The path belongs to GTK and is valid during the callback, so a copy is kept;
        // check_db_series_selection frees it.
        chk->drop.push_back(gtk_tree_path_copy(path));
    }
}

// Makes one text column showing model column j. Package browsers shorten columns after 2 and
// database windows those after 0, provided an ellipsizing renderer was passed in.
GtkTreeViewColumn *text_column(windata_t *vwin, int j, const char *title,
                               GtkCellRenderer *plain, GtkCellRenderer *ellip)
{
    bool pkg = is_package_browser(vwin->role), db = is_db_series_window(vwin->role);
    bool ellipsize = ellip != nullptr && ((pkg && j > 2) || (db && j > 0));
    GtkTreeViewColumn *col = gtk_tree_view_column_new_with_attributes(
        _(title), ellipsize ? ellip : plain, "text", j, nullptr);
    if (ellipsize) {
        int w = get_string_width(pkg && j == 3 ? AUTHOR_SAMPLE : DB_SAMPLE);
        // An ellipsizing cell asks for very little width of its own, so without a minimum the
        // column could shrink to a few characters.
        gtk_tree_view_column_set_min_width(col, w);
    }
    // Setting a sort column also makes the header clickable, so column 1 of a package browser
    // keeps a header that doesn't sort.
    if (!(pkg && j == 1)) {
        gtk_tree_view_column_set_sort_column_id(col, j);
    }
    if (vwin->role != MAIN_WINDOW) {
        gtk_tree_view_column_set_resizable(col, TRUE);
    }
    return col;
}

void add_bool_column(windata_t *vwin, GtkTreeView *view, int j, const char *title)
{
    GtkCellRenderer *r = gtk_cell_renderer_toggle_new();
    GtkTreeViewColumn *col = gtk_tree_view_column_new_with_attributes(_(title), r, "active",
                                                                      j, nullptr);
    // A fixed width takes effect under fixed sizing, so both calls are needed.
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(col, 50);
    gtk_tree_view_append_column(view, col);
    // The toggle callback gets the row but not the column, so the column number is left on the
    // window for it. There is one such key, hence room for one boolean column in a window.
    g_object_set_data(G_OBJECT(vwin->toplevel), "boolcol", GINT_TO_POINTER(j));
    g_signal_connect(G_OBJECT(r), "toggled", G_CALLBACK(bool_col_toggled), vwin);
}

// The last hidden columns of the n model columns hold data that is not shown. With n = 5 and
// hidden = 2, columns 0 to 2 are visible and 3 and 4 are not. types needs n entries, while titles
// is read for the visible ones.
void add_columns(windata_t *vwin, GtkTreeView *view, int n, int hidden, GType *types,
                 const char **titles)
{
    GtkCellRenderer *plain = gtk_cell_renderer_text_new();
    g_object_set(plain, "ypad", 0, nullptr);
    GtkCellRenderer *ellip = nullptr;
    if (is_package_browser(vwin->role) || is_db_series_window(vwin->role)) {
        ellip = gtk_cell_renderer_text_new();
        g_object_set(ellip, "ypad", 0, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    }
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    for (int j = 0; j < n - hidden; j++) {
        if (types[j] == G_TYPE_BOOLEAN) {
            add_bool_column(vwin, view, j, titles[j]);
            continue;
        }
        GtkTreeViewColumn *col = text_column(vwin, j, titles[j], plain, ellip);
        gtk_tree_view_append_column(view, col);
        if (vwin->role == MAIN_WINDOW) {
            if (j == 0) {
                g_signal_connect(G_OBJECT(col), "clicked", G_CALLBACK(id_col_clicked), view);
            } else {
                gtk_tree_view_column_set_sort_indicator(col, TRUE);
            }
        } else if (j == 0 && is_db_series_window(vwin->role)) {
            // The column is handed over as user data because the comparison switches its sort
            // arrow on and off.
            gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(model), 0, db_series_compare,
                                            col, nullptr);
        }
    }
    for (int j = n - hidden; j < n; j++) {
        GtkTreeViewColumn *col = gtk_tree_view_column_new_with_attributes("", plain, "text",
                                                                          j, nullptr);
        // Hidden columns are still appended, so that view column j matches model column j.
        gtk_tree_view_column_set_visible(col, FALSE);
        gtk_tree_view_append_column(view, col);
    }
}

// The main list allows several rows but not the constant, database lists allow several rows of one
// frequency, and other lists allow a single row.
void set_selection_rules(windata_t *vwin, GtkTreeView *view)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
    if (vwin->role == MAIN_WINDOW) {
        gtk_tree_selection_set_mode(sel, GTK_SELECTION_MULTIPLE);
        // GTK asks this function before it changes a row's state, so the constant is kept out of
        // keyboard and range selections as well as clicks.
        gtk_tree_selection_set_select_function(sel, no_select_row_zero, nullptr, nullptr);
        // Without this event mask the widget need not receive the pointer movements that the drag
        // handler depends on.
        gtk_widget_add_events(GTK_WIDGET(view), GDK_POINTER_MOTION_MASK);
        g_signal_connect(G_OBJECT(view), "motion-notify-event", G_CALLBACK(listbox_drag),
                         nullptr);
    } else if (is_db_series_window(vwin->role)) {
        gtk_tree_selection_set_mode(sel, GTK_SELECTION_MULTIPLE);
        g_signal_connect(G_OBJECT(sel), "changed", G_CALLBACK(check_db_series_selection),
                         vwin);
    } else {
        gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
        g_signal_connect(G_OBJECT(sel), "changed", G_CALLBACK(listbox_select_row), vwin);
    }
}

// Rows of the series list that hold a MIDAS group around the series; false
// when the series stands alone.
bool midas_group(int v, int *first, int *last)
{
    int p = series_get_midas_period(dataset, v);
    if (p <= 0) {
        return false;
    }
    int i = v;
    // Members of a group stand side by side with periods falling by one. For series 5, 6, 7 with
    // periods 3, 2, 1 and v = 6, this loop steps back to 5 and the next one forward to 7. The
    // anchor starts a group, so the walk stops there even if the series before it has a fitting
    // period.
    while (i > 1 && !series_is_midas_anchor(dataset, i) &&
           series_get_midas_period(dataset, i - 1) == series_get_midas_period(dataset, i) + 1) {
        i--;
    }
    int k = v;
    // The bound is tested first, so no period is asked for a number past the last series.
    while (k + 1 < dataset->v && series_get_midas_period(dataset, k + 1) > 0 &&
           series_get_midas_period(dataset, k + 1) == series_get_midas_period(dataset, k) - 1) {
        k++;
    }
    *first = i;
    *last = k;
    return k > i;
}

// Searches the top-level rows one by one, since after sorting a row's position says nothing about
// its ID. On true the caller owns *path; on false it is left as it was.
bool row_of_id(GtkTreeModel *model, int id, GtkTreePath **path)
{
    GtkTreeIter iter;
    bool ok = gtk_tree_model_get_iter_first(model, &iter);
    while (ok) {
        if (iter_get_id(model, &iter) == id) {
            *path = gtk_tree_model_get_path(model, &iter);
            return true;
        }
        ok = gtk_tree_model_iter_next(model, &iter);
    }
    return false;
}

void select_id_range(GtkTreeView *view, int first, int last)
{
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    GtkTreePath *p1 = nullptr, *p2 = nullptr;
    // Both ends have to be found before the old selection is given up; otherwise the selection
    // stays as it was.
    if (row_of_id(model, first, &p1) && row_of_id(model, last, &p2)) {
        GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
        gtk_tree_selection_unselect_all(sel);
        gtk_tree_selection_select_range(sel, p1, p2);
    }
    // GTK accepts a null path here, so this also covers the case where one end or both were not
    // found.
    gtk_tree_path_free(p1);
    gtk_tree_path_free(p2);
}

void append_to_entry(GtkWidget *entry, const char *s, bool blank)
{
    gint pos = gtk_entry_get_text_length(GTK_ENTRY(entry));
    if (blank && pos > 0) {
        // The insertion moves pos past the blank, so the text that follows lands after it.
        gtk_editable_insert_text(GTK_EDITABLE(entry), " ", -1, &pos);
    }
    gtk_editable_insert_text(GTK_EDITABLE(entry), s, -1, &pos);
    // Position -1 means the end, so further typing continues after the inserted text.
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
}

// Tries the three kinds of open edit field in turn and writes to the first one found. An ID field
// takes the number, set off by a blank: "3" becomes "3 7" for series 7. Name and text fields take
// the series name as it is.
void paste_into_edit_dialog(int v)
{
    if (GtkWidget *e = get_active_edit_id()) {
        char id[16];
        snprintf(id, sizeof id, "%d", v);
        append_to_entry(e, id, true);
    } else if (GtkWidget *e2 = get_active_edit_name()) {
        append_to_entry(e2, dataset->varname[v], false);
    } else if (GtkWidget *t = get_active_edit_text()) {
        GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(t));
        gtk_text_buffer_insert_at_cursor(buf, dataset->varname[v], -1);
    }
}
}

// Columns come first because the comparison for database lists is tied to a column. The new view
// is stored in vwin->listbox, which the callbacks read.
void vwin_add_list_box(windata_t *vwin, GtkBox *box, int ncols, int hidden_cols,
                       GType *types, const char **titles, int tree)
{
    GtkTreeModel *model = tree ? GTK_TREE_MODEL(gtk_tree_store_newv(ncols, types))
                               : GTK_TREE_MODEL(gtk_list_store_newv(ncols, types));
    GtkWidget *view = gtk_tree_view_new_with_model(model);
    // The view holds its own reference, so the store now lives as long as the view, and model can
    // still be used below.
    g_object_unref(model);
    vwin->listbox = view;
    add_columns(vwin, GTK_TREE_VIEW(view), ncols, hidden_cols, types, titles);
    set_selection_rules(vwin, GTK_TREE_VIEW(view));
    g_signal_connect(G_OBJECT(view), "key-press-event", G_CALLBACK(catch_listbox_key), vwin);
    g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(listbox_double_click),
                     vwin);
    if (vwin->role == MAIN_WINDOW && tree) {
        GtkTreeSortable *s = GTK_TREE_SORTABLE(model);
        gtk_tree_sortable_set_sort_func(s, 0, list_id_compare, nullptr, nullptr);
        // Columns 1 and 2 share one comparison; the number passed is used when the store reports
        // no ordinary sort column.
        gtk_tree_sortable_set_sort_func(s, 1, list_alpha_compare, GINT_TO_POINTER(1), nullptr);
        gtk_tree_sortable_set_sort_func(s, 2, list_alpha_compare, GINT_TO_POINTER(2), nullptr);
    }
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_ETCHED_IN);
    gtk_container_add(GTK_CONTAINER(sw), view);
    gtk_box_pack_start(box, sw, TRUE, TRUE, 1);
    gtk_widget_show_all(sw);
}

// Does nothing until the main list exists. Turning the headers off also moves the focus to the
// list, so that it doesn't stay on a header button.
void set_main_colheads_clickable(gboolean s)
{
    if (mdata == nullptr || mdata->listbox == nullptr) {
        return;
    }
    GtkTreeView *view = GTK_TREE_VIEW(mdata->listbox);
    for (int j = 0; j < 3; j++) {
        if (GtkTreeViewColumn *col = gtk_tree_view_get_column(view, j)) {
            gtk_tree_view_column_set_clickable(col, s);
        }
    }
    if (!s) {
        gtk_widget_grab_focus(mdata->listbox);
    }
}

// Sorts by column 0 without regard to case and sets *dups to 1 when two names are equal. *dups is
// not cleared here, so the caller has to set it to 0 beforehand.
void presort_treelist(windata_t *vwin, int *dups)
{
    GtkTreeSortable *s = GTK_TREE_SORTABLE(gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox)));
    gtk_tree_sortable_set_sort_func(s, 0, compare_treenames, dups, nullptr);
    // Choosing the sort column is what makes the store sort, so the comparison that writes to dups
    // has to be installed first.
    gtk_tree_sortable_set_sort_column_id(s, 0, GTK_SORT_ASCENDING);
    // later header clicks sort the same way but must not write to *dups
    gtk_tree_sortable_set_sort_func(s, 0, compare_treenames, nullptr, nullptr);
}

// *vnum is written when exactly one row is selected and keeps its old value otherwise, so callers
// should test the count before they read it.
int tree_selection_count(GtkTreeSelection *select, int *vnum)
{
    if (select == nullptr) {
        return 0;
    }
    std::vector<int> ids;
    gtk_tree_selection_selected_foreach(select, add_to_selection_count, &ids);
    if (ids.size() == 1 && vnum != nullptr) {
        *vnum = ids[0];
    }
    return (int) ids.size();
}

// Despite its name, row receives the ID from column 0, under the same condition as in
// tree_selection_count.
int vwin_selection_count(windata_t *vwin, int *row)
{
    if (vwin == nullptr || vwin->listbox == nullptr) {
        return 0;
    }
    return tree_selection_count(gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox)), row);
}

// Gives null both when nothing is selected and when the list can't be made. Otherwise the members
// start at index 1, in the order of the rows on screen, and the caller frees the list.
int *main_window_selection_as_list(void)
{
    if (mdata == nullptr || mdata->listbox == nullptr) {
        return nullptr;
    }
    std::vector<int> ids;
    gtk_tree_selection_selected_foreach(gtk_tree_view_get_selection(GTK_TREE_VIEW(mdata->listbox)),
                                        add_to_selection_count, &ids);
    if (ids.empty()) {
        return nullptr;
    }
    int *list = sikvo_list_new((int) ids.size());
    if (list != nullptr) {
        for (size_t i = 0; i < ids.size(); i++) {
            list[i + 1] = ids[i];
        }
    }
    return list;
}

char *main_window_selection_as_string(void)
{
    int *list = main_window_selection_as_list();
    if (list == nullptr) {
        return nullptr;
    }
    int err = 0;
    char *s = sikvo_list_to_string(list, dataset, &err);
    free(list);
    return s;
}

// Leaves *val untouched when there is no such row, so the caller should give it a value first. The
// int and string readers below behave the same way.
void tree_view_get_bool(GtkTreeView *view, int row, int col, gboolean *val)
{
    GtkTreeIter iter;
    if (row_iter(view_model(view), row, &iter)) {
        gtk_tree_model_get(view_model(view), &iter, col, val, -1);
    }
}

void tree_view_get_int(GtkTreeView *view, int row, int col, int *val)
{
    GtkTreeIter iter;
    if (row_iter(view_model(view), row, &iter)) {
        gtk_tree_model_get(view_model(view), &iter, col, val, -1);
    }
}

// On success *val is a new copy that the caller frees with g_free; a value that was there before
// is overwritten, not freed.
void tree_view_get_string(GtkTreeView *view, int row, int col, gchar **val)
{
    GtkTreeIter iter;
    if (row_iter(view_model(view), row, &iter)) {
        gtk_tree_model_get(view_model(view), &iter, col, val, -1);
    }
}

// For views backed by a list store; the tree store has its own setter below because the cast must
// match the store's real type.
void list_store_set_string(GtkTreeView *view, int row, int col, const gchar *val)
{
    GtkTreeIter iter;
    if (row_iter(view_model(view), row, &iter)) {
        gtk_list_store_set(GTK_LIST_STORE(view_model(view)), &iter, col, val, -1);
    }
}

void tree_store_set_string(GtkTreeView *view, int row, int col, const gchar *val)
{
    GtkTreeIter iter;
    if (row_iter(view_model(view), row, &iter)) {
        gtk_tree_store_set(GTK_TREE_STORE(view_model(view)), &iter, col, val, -1);
    }
}

// Uses the first index of the path, so a child at path 4:2 gives 4.
int tree_path_get_row_number(GtkTreePath *path)
{
    return gtk_tree_path_get_indices(path)[0];
}

// In an empty model iter is not written, so the caller should know that there are rows.
void tree_model_get_iter_last(GtkTreeModel *mod, GtkTreeIter *iter)
{
    int n = gtk_tree_model_iter_n_children(mod, nullptr);
    if (n > 0) {
        gtk_tree_model_iter_nth_child(mod, iter, nullptr, n - 1);
    }
}

int tree_model_count_rows(GtkTreeModel *mod)
{
    return gtk_tree_model_iter_n_children(mod, nullptr);
}

gboolean tree_model_iter_prev(GtkTreeModel *mod, GtkTreeIter *iter)
{
    // GTK makes the iterator invalid when there is no previous row. Working on a copy keeps the
    // caller's iterator usable at the first row.
    GtkTreeIter prev = *iter;
    if (gtk_tree_model_iter_previous(mod, &prev)) {
        *iter = prev;
        return TRUE;
    }
    return FALSE;
}

gboolean catch_listbox_key(GtkWidget *, GdkEventKey *event, windata_t *vwin)
{
    // Lower case makes the keys work with Shift or Caps Lock on.
    guint k = gdk_keyval_to_lower(event->keyval);
    bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    bool main = vwin->role == MAIN_WINDOW;
    if (k == GDK_KEY_q) {
        if (!main) {
            gtk_widget_destroy(vwin->toplevel);
        }
        // Returning TRUE stops further handling, which matters after the window has been
        // destroyed. In the main window the key is swallowed without closing anything.
        return TRUE;
    }
    // Without a dataset there is nothing to search, so the keys end here and don't reach GTK's own
    // handling.
    if (main && data_status == 0 && (k == GDK_KEY_f || k == GDK_KEY_g)) {
        return TRUE;
    }
    if (ctrl && k == GDK_KEY_f) {
        listbox_find(nullptr, vwin);
        return TRUE;
    }
    if (ctrl && k == GDK_KEY_g) {
        listbox_find_again(nullptr, vwin);
        return TRUE;
    }
    return FALSE;
}

void bool_col_toggled(GtkCellRendererToggle *, gchar *path_str, windata_t *vwin)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    int col = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(vwin->toplevel), "boolcol"));
    GtkTreeIter iter;
    // path_str is a path in text form, such as "3"; the handler gives up if it no longer names a
    // row.
    if (!gtk_tree_model_get_iter_from_string(model, &iter, path_str)) {
        return;
    }
    gboolean on = FALSE;
    gtk_tree_model_get(model, &iter, col, &on, -1);
    if (!on) {
        if (GTK_IS_LIST_STORE(model)) {
            gtk_list_store_set(GTK_LIST_STORE(model), &iter, col, TRUE, -1);
        } else {
            gtk_tree_store_set(GTK_TREE_STORE(model), &iter, col, TRUE, -1);
        }
    }
}

// With one row selected, that row becomes the active one. With more, rows whose frequency differs
// from that of the topmost are unselected, which can bring this handler in again.
void check_db_series_selection(GtkTreeSelection *sel, windata_t *vwin)
{
    pd0 = 0;
    GtkTreeModel *model = nullptr;
    int n = gtk_tree_selection_count_selected_rows(sel);
    if (n == 1) {
        GList *rows = gtk_tree_selection_get_selected_rows(sel, &model);
        GtkTreeIter iter;
        if (gtk_tree_model_get_iter(model, &iter, (GtkTreePath *) rows->data)) {
            set_active_row(vwin, model, &iter);
        }
        g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
        return;
    }
    db_check chk;
    chk.sel = sel;
    gtk_tree_selection_selected_foreach(sel, db_check_row, &chk);
    for (GtkTreePath *p : chk.drop) {
        // Each removal can emit "changed" and run this handler inside itself. That is harmless to
        // the loop, because the walk that reads pd0 is over and the paths are copies; unselecting
        // a row already dropped changes nothing.
        gtk_tree_selection_unselect_path(sel, p);
        gtk_tree_path_free(p);
    }
}

// Only the top-level row 0 is refused. The depth test lets through child rows, whose first index
// may also be 0.
gboolean no_select_row_zero(GtkTreeSelection *, GtkTreeModel *, GtkTreePath *path,
                            gboolean, gpointer)
{
    return gtk_tree_path_get_depth(path) > 1 || tree_path_get_row_number(path) != 0;
}

void id_col_clicked(GtkTreeViewColumn *, GtkWidget *)
{
}

// Stores the clicked row and series, then either selects a whole MIDAS group or pastes the series
// into an open edit field. TRUE ends the handling of the click; FALSE lets GTK do its usual
// selecting.
gboolean main_varclick(GtkWidget *widget, GdkEventButton *event, windata_t *vwin)
{
    if (dataset == nullptr || dataset->n == 0) {
        return TRUE;
    }
    GtkTreeView *view = GTK_TREE_VIEW(widget);
    GtkTreePath *path = nullptr;
    if (!gtk_tree_view_get_path_at_pos(view, (gint) event->x, (gint) event->y, &path,
                                       nullptr, nullptr, nullptr)) {
        return FALSE;
    }
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    GtkTreeIter iter;
    gtk_tree_model_get_iter(model, &iter, path);
    // The position and depth are read from the path before it is freed; the model row stays
    // reachable through iter.
    int row = tree_path_get_row_number(path);
    int depth = gtk_tree_path_get_depth(path);
    int v = iter_get_id(model, &iter);
    gtk_tree_path_free(path);
    if (row == 0 && depth == 1) {
        return TRUE;
    }
    g_object_set_data(G_OBJECT(widget), "active_row", GINT_TO_POINTER(row));
    vwin->active_var = v;
    int first, last;
    if (midas_group(v, &first, &last)) {
        select_id_range(view, first, last);
        // GTK's default handler would replace the range just selected with the single clicked row,
        // so the event is stopped.
        return TRUE;
    }
    if (v > 0 && v < dataset->v) {
        paste_into_edit_dialog(v);
    }
    return FALSE;
}

gint list_id_compare(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer)
{
    gint ret;
    if (constant_first(model, a, b, &ret)) {
        return ret;
    }
    return iter_get_id(model, a) - iter_get_id(model, b);
}

gint list_alpha_compare(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer p)
{
    gint ret;
    if (constant_first(model, a, b, &ret)) {
        return ret;
    }
    gint col = 1;
    GtkSortType order;
    // The comparison follows the column being sorted. GTK reports a negative column for default or
    // unsorted order, and then the column passed as p is used.
    gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(model), &col, &order);
    return compare_text_columns(model, a, b, col >= 0 ? col : GPOINTER_TO_INT(p));
}

// The two header states mean different orders: ascending sorts by the text in column 0, descending
// restores the order of the integers in column 3.
gint db_series_compare(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer p)
{
    if (!sorted_descending(model)) {
        gtk_tree_view_column_set_sort_indicator(GTK_TREE_VIEW_COLUMN(p), TRUE);
        return compare_text_columns(model, a, b, 0);
    }
    gtk_tree_view_column_set_sort_indicator(GTK_TREE_VIEW_COLUMN(p), FALSE);
    int ia = 0, ib = 0;
    gtk_tree_model_get(model, a, 3, &ia, -1);
    gtk_tree_model_get(model, b, 3, &ib, -1);
    // GTK inverts this result. For values 2 and 5 it is 3, which becomes -3, so the row with 2
    // comes first and column 3 runs upwards.
    return ib - ia;
}

gint compare_treenames(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer p)
{
    gchar *sa = iter_get_text(model, a, 0);
    gchar *sb = iter_get_text(model, b, 0);
    // The copies belong to this function, so they can be lowered in place without touching the
    // cells.
    if (sa) sikvo_lower(sa);
    if (sb) sikvo_lower(sb);
    gint ret = strcmp(sa ? sa : "", sb ? sb : "");
    if (ret == 0 && p != nullptr) {
        *(int *) p = 1;
    }
    g_free(sa);
    g_free(sb);
    return ret;
}
