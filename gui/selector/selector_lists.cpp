// The series lists of the selection dialog and the moves between them:
// add and remove buttons, arrow keys, right-clicks, double-clicks, the
// dependent-variable chooser, reordering, VECM flags and clearing.
#include <algorithm>
#include <cstring>
#include <vector>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "lagpref.h"
#include "sikvo.h"
#include "textbuf.h"

// Creates the dialog's lists and moves series between them. var_list_box_new makes a list and
// connects its mouse handlers. An addition runs from the selected left rows through
// real_add_generic to varlist_insert_var_full, which expands a series into lag rows;
// remove_from_right takes rows out and updates the lag settings. Rows carry an id and a lag, and a
// negative id marks a named list. varflag is shared state: ask_exo_status sets it before an
// insertion, and flag_for_series reads it when the new row is written.
const char *varflag = "U";

namespace {

GtkTreeModel *view_model(GtkWidget *view)
{
    return gtk_tree_view_get_model(GTK_TREE_VIEW(view));
}

bool is_list(GtkWidget *w)
{
    return w != nullptr && GTK_IS_TREE_VIEW(w);
}

// True for the second list of the VECM and COINT2 dialogs, whose rows have a fourth column with U
// or R. The store, the question asked on adding and the right-click menu depend on this answer, so
// they have to agree.
bool four_column(selector *sr, int locus)
{
    return locus == SR_RIGHT2 && (sr->ci == VECM || sr->ci == COINT2);
}

void render_varname(GtkTreeViewColumn *, GtkCellRenderer *cell, GtkTreeModel *model,
                    GtkTreeIter *iter, gpointer)
{
    int id = 0;
    gtk_tree_model_get(model, iter, COL_ID, &id, -1);
    // One renderer draws the rows in turn, so the normal weight has to be set back as well as the
    // bold one used for named lists.
    g_object_set(cell, "weight", id < 0 ? 700 : 400, nullptr);
}

int list_width(GtkWidget *w)
{
    PangoContext *pc = gtk_widget_get_pango_context(w);
    PangoFontMetrics *pm = pango_context_get_metrics(pc, nullptr, nullptr);
    int cw = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(pm));
    pango_font_metrics_unref(pm);
    // Room for 18 average characters, or 160 pixels when the font gives no usable width. With
    // 8-pixel characters that is 144; at gui_scale 2 the factor is 1.4, which gives 201 after
    // truncation.
    int width = cw < 1 ? 160 : 18 * cw;
    if (gui_scale > 1) {
        width = (int) (width * ((gui_scale - 1) * 0.4 + 1));
    }
    return width;
}

// Rows of the selection, as iterators that stay valid in a list store.
std::vector<GtkTreeIter> selected_iters(GtkWidget *view)
{
    std::vector<GtkTreeIter> out;
    GtkTreeModel *model = nullptr;
    GList *rows = gtk_tree_selection_get_selected_rows(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model);
    for (GList *l = rows; l != nullptr; l = l->next) {
        GtkTreeIter iter;
        if (gtk_tree_model_get_iter(model, &iter, (GtkTreePath *) l->data)) {
            out.push_back(iter);
        }
    }
    g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
    return out;
}

// Gives row numbers in ascending order, which reorder_menu needs for front and back and
// remove_from_right for deleting from the end. The stores are flat lists, so a path has one index.
std::vector<int> selected_positions(GtkWidget *view)
{
    std::vector<int> out;
    GList *rows = gtk_tree_selection_get_selected_rows(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), nullptr);
    for (GList *l = rows; l != nullptr; l = l->next) {
        out.push_back(gtk_tree_path_get_indices((GtkTreePath *) l->data)[0]);
    }
    g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
    std::sort(out.begin(), out.end());
    return out;
}

int row_count(GtkWidget *view)
{
    return gtk_tree_model_iter_n_children(view_model(view), nullptr);
}

// Compares ids without regard to lag, so a series present as x(-1) alone already counts as held.
bool list_holds_id(GtkTreeModel *model, int v)
{
    GtkTreeIter iter;
    bool ok = gtk_tree_model_get_iter_first(model, &iter);
    while (ok) {
        int id;
        gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
        if (id == v) {
            return true;
        }
        ok = gtk_tree_model_iter_next(model, &iter);
    }
    return false;
}

// The flag another row of series v carries, or the current one.
const char *flag_for_series(GtkTreeModel *model, int v, int lag)
{
    GtkTreeIter iter;
    bool ok = gtk_tree_model_get_iter_first(model, &iter);
    // A row at lag 0 skips the search and takes the current varflag; a lagged row looks for
    // another row of its series, so that lags added together share one flag. The row being written
    // already has its id and lag, and l != lag keeps it from finding itself.
    while (ok && lag > 0) {
        int id, l;
        gchar *flag = nullptr;
        gtk_tree_model_get(model, &iter, COL_ID, &id, COL_LAG, &l, COL_FLAG, &flag, -1);
        if (id == v && l != lag && flag != nullptr) {
            // The model's copy is freed before the return, so its letter moves to a static
            // two-byte buffer. The result lasts until the next call that finds a flag; the caller
            // stores it at once.
            static char held[2];
            g_strlcpy(held, flag, sizeof held);
            g_free(flag);
            return held;
        }
        g_free(flag);
        ok = gtk_tree_model_iter_next(model, &iter);
    }
    return varflag;
}

void append_row(GtkTreeModel *model, GtkTreeIter *iter, int v, int lag)
{
    gtk_list_store_append(GTK_LIST_STORE(model), iter);
    real_varlist_set_var(v, lag, model, iter);
}

} // namespace

// Removes the rows of v at every lag and returns where the first one stood, or -1 if there was
// none. pos advances on kept rows only: with ids 0, 5, 5, 7 and v = 5 it counts to 1, both rows
// go, and 1 is returned, the place where new rows can be put.
int varlist_remove_var_full(int v, GtkTreeModel *model)
{
    GtkTreeIter iter;
    int pos = 0, first = -1;
    bool ok = gtk_tree_model_get_iter_first(model, &iter);
    while (ok) {
        int id;
        gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
        if (id == v) {
            if (first < 0) {
                first = pos;
            }
            // gtk_list_store_remove moves iter on to the following row and returns false at the
            // end, so stepping again here would skip a row.
            ok = gtk_list_store_remove(GTK_LIST_STORE(model), &iter);
        } else {
            pos++;
            ok = gtk_tree_model_iter_next(model, &iter);
        }
    }
    return first;
}

// Writes v into the list anew: its old rows are replaced at the same position, or new ones are
// appended if it was absent. The number of rows follows the lag preferences for this list; without
// them it is a single row at lag 0.
void varlist_insert_var_full(int v, GtkTreeModel *model, GtkTreeIter *iter, selector *sr,
                             int locus)
{
    int *lags = nullptr;
    int context = (v > 0 && dated_data()) ? sr_get_lag_context(sr, locus) : 0;
    if (context != 0) {
        lags = get_lag_pref_as_list(v, context);
    }
    int pos = varlist_remove_var_full(v, model);
    if (lags == nullptr) {
        if (pos < 0) {
            append_row(model, iter, v, 0);
        } else {
            gtk_list_store_insert(GTK_LIST_STORE(model), iter, pos);
            real_varlist_set_var(v, 0, model, iter);
        }
        return;
    }
    // lags[0] holds the count. Advancing pos keeps the rows in lag order: lags 1 and 2 at position
    // 3 go to rows 3 and 4, whereas a fixed position would put them in reverse.
    for (int i = 1; i <= lags[0]; i++) {
        if (pos < 0) {
            gtk_list_store_append(GTK_LIST_STORE(model), iter);
        } else {
            gtk_list_store_insert(GTK_LIST_STORE(model), iter, pos++);
        }
        real_varlist_set_var(v, lags[i], model, iter);
    }
    free(lags);
}

namespace {

// Only switches buttons on, and only when the target has rows; switching off is left to
// remove_from_right and clear_vars. For VAR and VECM the first list enables extra[7] and the
// second lags_button.
void sensitize_after_add(selector *sr, int locus, GtkWidget *target)
{
    int ci = sr->ci;
    int n = row_count(target);
    if (n == 0) {
        return;
    }
    if (locus == SR_RIGHT1) {
        if (estimator_code(ci) && sr->lags_button != nullptr) {
            gtk_widget_set_sensitive(sr->lags_button, TRUE);
        }
        if ((ci == VAR || ci == VECM) && sr->extra[7] != nullptr) {
            gtk_widget_set_sensitive(sr->extra[7], TRUE);
        }
    } else if (sr->lags_button != nullptr &&
               (ci == VECM || ci == VLAGSEL || ci == HECKIT || ci == BIPROBIT || ci == TSLS ||
                ci == VAR || ci == IV_LIML || ci == IV_GMM)) {
        gtk_widget_set_sensitive(sr->lags_button, TRUE);
    }
}

void sync_xdiff_check(selector *sr)
{
    if (sr->xdiff_check == nullptr) {
        return;
    }
    bool diff = false;
    // These slots may be empty or hold another kind of widget, hence the type test. One value
    // above 0 is enough to allow the check box.
    for (int slot : {1, 6}) {
        GtkWidget *w = sr->extra[slot];
        if (w != nullptr && GTK_IS_SPIN_BUTTON(w) &&
            gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) > 0) {
            diff = true;
        }
    }
    gtk_widget_set_sensitive(sr->xdiff_check, diff);
}

// A series (or function) is never in both right-hand lists.
void remove_from_other_list(selector *sr, GtkWidget *target)
{
    GtkWidget *other = target == sr->right_list1 ? sr->right_list2 : sr->right_list1;
    if (!is_list(other)) {
        return;
    }
    GtkTreeModel *model = view_model(target);
    GtkTreeIter iter;
    bool ok = gtk_tree_model_get_iter_first(model, &iter);
    // Goes through the whole target, not just the rows added last; an id absent from the other
    // list changes nothing there.
    while (ok) {
        int id;
        gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
        varlist_remove_var_full(id, view_model(other));
        ok = gtk_tree_model_iter_next(model, &iter);
    }
}

// Asks whether a VECM exogenous series enters unrestricted or restricted;
// false when the user cancels.
bool ask_exo_status(selector *sr, const char *name)
{
    gchar *title = g_strdup_printf("sikvo: %s", _("add exogenous variable"));
    GtkWidget *dlg = gtk_dialog_new_with_buttons(title, GTK_WINDOW(sr->dialog),
                                                 GTK_DIALOG_MODAL, _("_Cancel"),
                                                 GTK_RESPONSE_CANCEL, _("_OK"), GTK_RESPONSE_OK,
                                                 nullptr);
    g_free(title);
    GtkWidget *ca = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    gchar *msg = g_strdup_printf(_("Status of '%s' in VECM:"), name);
    gtk_box_pack_start(GTK_BOX(ca), gtk_label_new(msg), FALSE, FALSE, 5);
    g_free(msg);
    GtkWidget *r1 = gtk_radio_button_new_with_label(nullptr, _("Unrestricted"));
    GtkWidget *r2 = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(r1),
                                                                _("Restricted"));
    gtk_box_pack_start(GTK_BOX(ca), r1, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(ca), r2, FALSE, FALSE, 0);
    gtk_widget_show_all(dlg);
    dialog_test_attach(dlg);
    int resp = gtk_dialog_run(GTK_DIALOG(dlg));
    bool restricted = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r2));
    gtk_widget_destroy(dlg);
    if (resp != GTK_RESPONSE_OK) {
        return false;
    }
    varflag = restricted ? "R" : "U";
    return true;
}

// An empty name stands for a dataset series, to be expanded into lags by varlist_insert_var_full;
// a name that is filled in is written to the row as it is.
struct add_item {
    int id;
    std::string name;
};

// The items one left-hand row stands for: a series, or a named list's
// members; false after an error.
bool items_of_row(selector *sr, GtkTreeModel *model, GtkTreeIter *iter,
                  std::vector<add_item> &items)
{
    int id;
    gchar *name = nullptr;
    gtk_tree_model_get(model, iter, COL_ID, &id, COL_NAME, &name, -1);
    std::string nm = name != nullptr ? name : "";
    g_free(name);
    if (id >= 0) {
        bool keep = g_object_get_data(G_OBJECT(sr->left_list), "keep-names") != nullptr;
        items.push_back({id, keep ? nm : std::string()});
        return true;
    }
    const int *list = get_list_by_name(nm.c_str());
    if (list == nullptr) {
        gui_errmsg(ERR_BAD_DATA);
        return false;
    }
    for (int i = 1; i <= list[0]; i++) {
        items.push_back({list[i], std::string()});
    }
    return true;
}

// Counts the chosen series of the correlation dialog and allows its
// option only for more than two.
void corr_sync(selector *sr, GtkWidget *target)
{
    if (sr->ci == CORR && sr->extra[0] != nullptr) {
        gtk_widget_set_sensitive(sr->extra[0], row_count(target) > 2);
    }
}

// Adds what one left-hand row stands for to a right-hand list, then brings the dependent widgets
// up to date. The steps after the loop run even if no item was added, and work from the list's
// final content.
void real_add_generic(GtkTreeModel *lmodel, GtkTreeIter *liter, selector *sr, int locus)
{
    GtkWidget *target = locus == SR_RIGHT2 ? sr->right_list2 : sr->right_list1;
    if (!is_list(target)) {
        return;
    }
    std::vector<add_item> items;
    if (!items_of_row(sr, lmodel, liter, items)) {
        return;
    }
    GtkTreeModel *model = view_model(target);
    int n = row_count(target);
    // Checked before the first item and after each insertion, so a named list with more members
    // than the dialog allows is cut short at the limit.
    bool at_max = selection_at_max(sr->ci, target, n);
    for (const add_item &it : items) {
        if (at_max) {
            break;
        }
        if (list_holds_id(model, it.id)) {
            continue;
        }
        GtkTreeIter iter;
        if (!it.name.empty()) {
            gtk_list_store_append(GTK_LIST_STORE(model), &iter);
            gtk_list_store_set(GTK_LIST_STORE(model), &iter, COL_ID, it.id, COL_LAG, 0,
                               COL_NAME, it.name.c_str(), -1);
        } else {
            // Cancelling ends the work on this left-hand row, and members already added stay. The
            // question must come before the insertion, which reads the answer from varflag.
            if (four_column(sr, locus) && !ask_exo_status(sr, dataset->varname[it.id])) {
                break;
            }
            varlist_insert_var_full(it.id, model, &iter, sr, locus);
        }
        at_max = selection_at_max(sr->ci, target, ++n);
    }
    if (at_max && sr->add_button != nullptr) {
        gtk_widget_set_sensitive(sr->add_button, FALSE);
    }
    if (locus == SR_RIGHT1) {
        corr_sync(sr, target);
    }
    sensitize_after_add(sr, locus, target);
    if (sr->ci == ARIMA || sr->ci == ALAGSEL) {
        sync_xdiff_check(sr);
    }
    int ci = sr->ci;
    if (ci == VAR || ci == VLAGSEL || ci == VECM || ci == COINT2 || ci == PKG_NEW_FUNCS ||
        ci == PKG_EDIT_FUNCS) {
        remove_from_other_list(sr, target);
    }
}

void add_selected_left_rows(selector *sr, int locus)
{
    GtkTreeModel *model = view_model(sr->left_list);
    // The dependent variable is not to be its own regressor, so an estimator's first list passes
    // over it; y = -1 turns the test off in other cases.
    int y = estimator_code(sr->ci) && locus == SR_RIGHT1 ? selector_get_depvar_number(sr) : -1;
    for (GtkTreeIter &iter : selected_iters(sr->left_list)) {
        int id;
        gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
        if (y >= 0 && id == y) {
            continue;
        }
        real_add_generic(model, &iter, sr, locus);
    }
}

void remove_from_right(GtkWidget *button, selector *sr, GtkWidget *view)
{
    std::vector<int> pos = selected_positions(view);
    if (pos.empty()) {
        return;
    }
    int locus = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "locus"));
    int context = dated_data() ? sr_get_lag_context(sr, locus) : 0;
    GtkTreeModel *model = view_model(view);
    // From the last position to the first, so removals don't shift the ones still to come. With
    // rows 1 and 3 selected, removing 1 first would turn 3 into 2 and the wrong row would be
    // deleted.
    for (auto p = pos.rbegin(); p != pos.rend(); ++p) {
        GtkTreeIter iter;
        if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, *p)) {
            continue;
        }
        // Done while the row still exists, as its id and lag are read from it. The stored
        // preferences have to follow, because a later insertion of the series builds its rows from
        // them.
        if (context != 0) {
            int id, lag;
            gtk_tree_model_get(model, &iter, COL_ID, &id, COL_LAG, &lag, -1);
            remove_specific_lag(id, lag, context);
        }
        gtk_list_store_remove(GTK_LIST_STORE(model), &iter);
    }
    int remaining = row_count(view);
    if (sr->add_button != nullptr && !gtk_widget_get_sensitive(sr->add_button) &&
        !selection_at_max(sr->ci, view, remaining)) {
        gtk_widget_set_sensitive(sr->add_button, TRUE);
    }
    corr_sync(sr, view);
    int ci = sr->ci;
    if (remaining == 0) {
        if (context != 0 && sr->lags_button != nullptr) {
            // With no rows left the lags button stays on only if a dependent variable is set that
            // can still have lags, under the same three exclusions as in real_set_dependent_var.
            bool keep = estimator_code(ci) && ci != DPANEL && ci != ARIMA && ci != MIDASREG &&
                        selector_get_depvar_number(sr) > 0;
            gtk_widget_set_sensitive(sr->lags_button, keep);
        }
        if (view == sr->right_list1 && (ci == ARIMA || ci == ALAGSEL) &&
            sr->xdiff_check != nullptr) {
            gtk_widget_set_sensitive(sr->xdiff_check, FALSE);
        }
    }
}

// Connected to the dialog window, so the key works whichever widget has the focus. It acts through
// the button's own clicked signal, and TRUE keeps the key from going further.
gboolean accept_right_arrow(GtkWidget *, GdkEventKey *key, GtkWidget *button)
{
    if (key->keyval == GDK_KEY_Right) {
        gtk_button_clicked(GTK_BUTTON(button));
        return TRUE;
    }
    return FALSE;
}

gboolean accept_left_arrow(GtkWidget *, GdkEventKey *key, GtkWidget *button)
{
    if (key->keyval == GDK_KEY_Left) {
        gtk_button_clicked(GTK_BUTTON(button));
        return TRUE;
    }
    return FALSE;
}

// Remembers the row under the pointer, in sr->active_var for the left-hand list and as
// "active_row" on the view. A click below the last row finds no path and leaves both unchanged.
// FALSE lets the tree view go on to change the selection.
gboolean set_active_var(GtkWidget *view, GdkEventButton *event, selector *sr)
{
    GtkTreePath *path = nullptr;
    if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), (gint) event->x, (gint) event->y,
                                      &path, nullptr, nullptr, nullptr)) {
        GtkTreeIter iter;
        GtkTreeModel *model = view_model(view);
        if (gtk_tree_model_get_iter(model, &iter, path)) {
            int id;
            gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
            if (sr != nullptr) {
                sr->active_var = id;
            }
            g_object_set_data(G_OBJECT(view), "active_row",
                              GINT_TO_POINTER(gtk_tree_path_get_indices(path)[0]));
        }
        gtk_tree_path_free(path);
    }
    return FALSE;
}

// Right-hand lists come through here with a null sr, so clicking in them doesn't disturb the
// active left-hand series.
gboolean set_active_var_plain(GtkWidget *view, GdkEventButton *event, gpointer)
{
    return set_active_var(view, event, nullptr);
}

void real_set_dependent_var(selector *sr, int id);

// Works on the rows selected so far, since TRUE stops the event before the tree view can change
// the selection. The target depends on the dialog: the extra variable, the third variable or the
// first list.
gboolean lvars_right_click(GtkWidget *view, GdkEventButton *event, selector *sr)
{
    if (event->button != 3) {
        return FALSE;
    }
    int ci = sr->ci;
    if (ci == LOESS || ci == NADARWAT) {
        set_extra_var_callback(nullptr, sr);
    } else if (ci == GR_FBOX || ci == Fsummary) {
        set_third_var_callback(nullptr, sr);
    } else {
        add_to_rvars1_callback(nullptr, sr);
    }
    return TRUE;
}

gboolean dblclick_lvars_row(GtkWidget *, GdkEventButton *event, selector *sr)
{
    if (event->type != GDK_2BUTTON_PRESS || sr->depvar_entry == nullptr) {
        return FALSE;
    }
    // set_active_var, connected earlier, has already stored the clicked row. The range test drops
    // named lists, whose id is -1.
    int v = sr->active_var;
    if (v < 0 || v >= dataset->v) {
        return FALSE;
    }
    real_set_dependent_var(sr, v);
    if ((sr->ci == LOESS || sr->ci == NADARWAT) && sr->extra[0] != nullptr &&
        current_series_index(dataset, gtk_entry_get_text(GTK_ENTRY(sr->extra[0]))) == v) {
        gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), "");
    }
    if (sr->default_check != nullptr) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sr->default_check), TRUE);
    }
    return FALSE;
}

// Clears the way for a new dependent variable: the rows of the old one and of the new one both
// leave the regressors, and the contexts LAG_Y_X and LAG_Y_W are switched off. Choosing the same
// series again changes nothing.
void dependent_var_cleanup(selector *sr, int v)
{
    if (!is_list(sr->right_list1)) {
        return;
    }
    int y = selector_get_depvar_number(sr);
    if (v == y) {
        return;
    }
    if (y > 0) {
        remove_as_indep_var(sr->right_list1, y);
    }
    remove_as_indep_var(sr->right_list1, v);
    enable_lags_for_context(LAG_Y_X, 0);
    enable_lags_for_context(LAG_Y_W, 0);
}

void real_set_dependent_var(selector *sr, int id)
{
    int ci = sr->ci;
    if (id < 0) {
        return;
    }
    if ((ci == PROBIT || ci == BIPROBIT) && binary_var_check(id, dataset->varname[id])) {
        return;
    }
    // Cleanup has to come before the entry changes, as it asks for the current dependent variable.
    // The lags of the new one are dealt with last, once the entry names it.
    if (estimator_code(ci)) {
        dependent_var_cleanup(sr, id);
    }
    gtk_entry_set_text(GTK_ENTRY(sr->depvar_entry), dataset->varname[id]);
    if (estimator_code(ci) && ci != DPANEL && ci != ARIMA && ci != MIDASREG) {
        maybe_insert_or_revise_depvar_lags(sr, id, 0, 0);
    }
}

// Exchanges the contents of two rows and leaves the rows where they are, so a and b go on pointing
// to the same positions. For each set of columns both rows are read before either is written.
// COL_FLAG is touched only on request, because three-column stores have no such column.
void swap_row_content(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, bool flag)
{
    int ida, laga, idb, lagb;
    gchar *na = nullptr, *nb = nullptr, *fa = nullptr, *fb = nullptr;
    gtk_tree_model_get(model, a, COL_ID, &ida, COL_LAG, &laga, COL_NAME, &na, -1);
    gtk_tree_model_get(model, b, COL_ID, &idb, COL_LAG, &lagb, COL_NAME, &nb, -1);
    GtkListStore *store = GTK_LIST_STORE(model);
    gtk_list_store_set(store, a, COL_ID, idb, COL_LAG, lagb, COL_NAME, nb, -1);
    gtk_list_store_set(store, b, COL_ID, ida, COL_LAG, laga, COL_NAME, na, -1);
    if (flag) {
        gtk_tree_model_get(model, a, COL_FLAG, &fa, -1);
        gtk_tree_model_get(model, b, COL_FLAG, &fb, -1);
        gtk_list_store_set(store, a, COL_FLAG, fb, -1);
        gtk_list_store_set(store, b, COL_FLAG, fa, -1);
    }
    g_free(na), g_free(nb), g_free(fa), g_free(fb);
}

// Moves every selected row one place up or down and keeps exactly the
// moved rows selected.
} // namespace

void move_selected_rows(GtkWidget *item, GtkWidget *view)
{
    bool down = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "down")) != 0;
    GtkTreeModel *model = view_model(view);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    bool flag = gtk_tree_model_get_n_columns(model) == 4;
    std::vector<int> pos = selected_positions(view);
    int n = row_count(view);
    std::vector<int> moved;
    auto move = [&](int from, int to) {
        GtkTreeIter a, b;
        gtk_tree_model_iter_nth_child(model, &a, nullptr, from);
        gtk_tree_model_iter_nth_child(model, &b, nullptr, to);
        swap_row_content(model, &a, &b, flag);
        moved.push_back(to);
    };
    if (down) {
        // Starting at the bottom lets a block move as one. With rows A B C D and B, C selected, C
        // first changes with D, then B with D, giving A D B C. Going the other way, B would be
        // carried two places and C would go up. Upward moves start at the top for the same reason.
        for (int i = n - 2; i >= 0; i--) {
            if (std::find(pos.begin(), pos.end(), i) != pos.end()) {
                move(i, i + 1);
            }
        }
    } else {
        for (int i = 1; i < n; i++) {
            if (std::find(pos.begin(), pos.end(), i) != pos.end()) {
                move(i, i - 1);
            }
        }
    }
    // The contents moved but the selection is tied to positions, so it is rebuilt from the new
    // ones.
    gtk_tree_selection_unselect_all(sel);
    for (int p : moved) {
        GtkTreePath *path = gtk_tree_path_new_from_indices(p, -1);
        gtk_tree_selection_select_path(sel, path);
        gtk_tree_path_free(path);
    }
    gtk_widget_destroy(item);
}

// Returns a menu with the moves the selection permits, or null if nothing is selected or the
// selection includes a constant in the top row. The caller shows the menu and sees to its
// destruction.
GtkWidget *reorder_menu(GtkWidget *view)
{
    std::vector<int> pos = selected_positions(view);
    if (pos.empty()) {
        return nullptr;
    }
    GtkTreeModel *model = view_model(view);
    int last = row_count(view) - 1;
    int upper = 0;
    GtkTreeIter iter;
    int id0 = -1;
    if (gtk_tree_model_get_iter_first(model, &iter)) {
        gtk_tree_model_get(model, &iter, COL_ID, &id0, -1);
    }
    // Id 0 is the constant, which is pinned to the top: upper = 1 then keeps a selection starting
    // at row 1 from being offered a move up.
    if (id0 == 0) {
        if (pos.front() == 0) {
            return nullptr;
        }
        upper = 1;
    }
    GtkWidget *menu = gtk_menu_new();
    if (pos.front() > upper) {
        GtkWidget *up = gtk_image_menu_item_new_from_stock("gtk-go-up", nullptr);
        g_object_set_data(G_OBJECT(up), "down", GINT_TO_POINTER(0));
        g_signal_connect(G_OBJECT(up), "activate", G_CALLBACK(move_selected_rows), view);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), up);
    }
    if (pos.back() < last) {
        GtkWidget *dn = gtk_image_menu_item_new_from_stock("gtk-go-down", nullptr);
        g_object_set_data(G_OBJECT(dn), "down", GINT_TO_POINTER(1));
        g_signal_connect(G_OBJECT(dn), "activate", G_CALLBACK(move_selected_rows), view);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), dn);
    }
    return menu;
}

namespace {

gboolean listvar_reorder_click(GtkWidget *view, GdkEventButton *event, gpointer)
{
    if (event->button != 3) {
        return FALSE;
    }
    GtkWidget *menu = reorder_menu(view);
    if (menu != nullptr) {
        gtk_widget_show_all(menu);
        g_signal_connect(G_OBJECT(menu), "deactivate", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_menu_popup_at_pointer(GTK_MENU(menu), (GdkEvent *) event);
    }
    return TRUE;
}

void flag_popup_activated(GtkWidget *item, GtkWidget *view)
{
    const char *flag = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "opt")) ? "R" : "U";
    GtkTreeModel *model = view_model(view);
    for (GtkTreeIter &iter : selected_iters(view)) {
        gtk_list_store_set(GTK_LIST_STORE(model), &iter, COL_FLAG, flag, -1);
    }
    gtk_widget_destroy(item);
}

gboolean listvar_flagcol_click(GtkWidget *view, GdkEventButton *event, gpointer)
{
    if (event->button != 3) {
        return FALSE;
    }
    const char *flag_strs[] = {N_("Unrestricted"), N_("Restricted")};
    GtkWidget *menu = gtk_menu_new();
    // The index doubles as "opt", so the order of the labels must match flag_popup_activated: 0 is
    // U, 1 is R.
    for (int i = 0; i < 2; i++) {
        GtkWidget *item = gtk_menu_item_new_with_label(_(flag_strs[i]));
        g_object_set_data(G_OBJECT(item), "opt", GINT_TO_POINTER(i));
        g_signal_connect(G_OBJECT(item), "activate", G_CALLBACK(flag_popup_activated), view);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    g_signal_connect(G_OBJECT(menu), "deactivate", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), (GdkEvent *) event);
    return TRUE;
}

void connect_list_handlers(GtkWidget *view, selector *sr, int locus)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    // These lists work on one row at a time and get no drag or reorder handlers. For the second
    // list set_active_var_plain comes first, so "active_row" is set when listvar_midas_click runs.
    if (locus == SR_MIDAS || (locus == SR_RIGHT2 && sr->ci == MIDASREG)) {
        gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
        if (locus == SR_RIGHT2) {
            g_signal_connect(G_OBJECT(view), "button-press-event",
                             G_CALLBACK(set_active_var_plain), nullptr);
            g_signal_connect(G_OBJECT(view), "button-press-event",
                             G_CALLBACK(listvar_midas_click), sr);
        }
        return;
    }
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_MULTIPLE);
    g_signal_connect(G_OBJECT(view), "motion-notify-event", G_CALLBACK(listbox_drag), nullptr);
    if (locus == SR_LEFT) {
        // Order matters: a right-click ends at the first handler, and set_active_var must store
        // the row before dblclick_lvars_row uses it.
        g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(lvars_right_click),
                         sr);
        g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(set_active_var), sr);
        g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(dblclick_lvars_row),
                         sr);
        return;
    }
    g_signal_connect(G_OBJECT(view), "button-press-event", G_CALLBACK(set_active_var_plain),
                     nullptr);
    g_signal_connect(G_OBJECT(view), "button-press-event",
                     four_column(sr, locus) ? G_CALLBACK(listvar_flagcol_click)
                                            : G_CALLBACK(listvar_reorder_click),
                     nullptr);
}

const char *primary_label(int ci)
{
    if (ci == BIPROBIT) {
        return _("Equation 1 regressors");
    }
    if (estimator_code(ci)) {
        return _("Regressors");
    }
    switch (ci) {
    case COINT: case COINT2: return _("Variables to test");
    case VAR: case VECM: case VLAGSEL: return _("Endogenous variables");
    case SCATTERS: return _("X-axis variables");
    case ScatterPlot: case ImpulsePlot: return _("Y-axis variables");
    case PKG_NEW_FUNCS: case PKG_EDIT_FUNCS: return _("Public functions");
    default: return nullptr;
    }
}

// Fills the first list from the choices remembered in sel_mem, xlist for estimators and veclist
// for the vector models. It enables lag buttons that must exist already, so primary_rhs_varlist
// calls it after push_pull_buttons.
void fill_primary_list(selector *sr)
{
    int ci = sr->ci;
    GtkTreeModel *model = view_model(sr->right_list1);
    GtkTreeIter iter;
    const int *xl = sel_mem.xlist;
    if (estimator_code(ci)) {
        bool no_const = ci == ARIMA || ci == ALAGSEL || ci == GARCH || ci == KUPOD;
        // Without a remembered list the constant is put in by default; with one it returns only if
        // the list held 0, so a constant left out last time stays out.
        if (!no_const && (xl == nullptr || in_sikvo_list(xl, 0))) {
            varlist_insert_const(sr->right_list1);
        }
        int added = 0;
        for (int i = 1; xl != nullptr && i <= xl[0]; i++) {
            // The constant was dealt with above. A remembered number outside the present dataset
            // is dropped, since dataset->varname would be read beyond its end.
            if (xl[i] > 0 && xl[i] < dataset->v) {
                list_append_var(model, &iter, xl[i], sr, SR_RIGHT1);
                added++;
            }
        }
        if (ci == ARIMA && added > 0 && sr->lags_button != nullptr) {
            gtk_widget_set_sensitive(sr->lags_button, TRUE);
        }
    } else if (vector_code(ci) && sel_mem.veclist != nullptr) {
        for (int i = 1; i <= sel_mem.veclist[0]; i++) {
            int v = sel_mem.veclist[i];
            if (v > 0 && v < dataset->v) {
                list_append_var(model, &iter, v, sr, SR_RIGHT1);
            }
        }
        if (sr->extra[7] != nullptr) {
            gtk_widget_set_sensitive(sr->extra[7], TRUE);
        }
    }
}

} // namespace

// Creates a list view in a scroller, packs it into box and returns the view. Three columns hold
// id, lag and text; a fourth holds the U or R flag; the second MIDASREG list has four more
// integers instead.
GtkWidget *var_list_box_new(GtkBox *box, selector *sr, int locus)
{
    int ci = sr->ci;
    int ncols = four_column(sr, locus) ? 4 : (locus == SR_RIGHT2 && ci == MIDASREG) ? 7 : 3;
    GtkListStore *store;
    if (ncols == 4) {
        store = gtk_list_store_new(4, G_TYPE_INT, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING);
    } else if (ncols == 7) {
        store = gtk_list_store_new(7, G_TYPE_INT, G_TYPE_INT, G_TYPE_STRING, G_TYPE_INT,
                                   G_TYPE_INT, G_TYPE_INT, G_TYPE_INT);
    } else {
        store = gtk_list_store_new(3, G_TYPE_INT, G_TYPE_INT, G_TYPE_STRING);
    }
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    g_object_set_data(G_OBJECT(view), "sr", sr);
    // Read back by remove_from_right to find the lag context.
    g_object_set_data(G_OBJECT(view), "locus", GINT_TO_POINTER(locus));
    GtkCellRenderer *cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "ypad", 0, nullptr);
    GtkTreeViewColumn *col =
        gtk_tree_view_column_new_with_attributes(nullptr, cell, "text", COL_NAME, nullptr);
    if (ncols != 4) {
        gtk_tree_view_column_set_cell_data_func(col, cell, render_varname, nullptr, nullptr);
    }
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    if (ncols == 4) {
        GtkCellRenderer *fc = gtk_cell_renderer_text_new();
        gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                                    gtk_tree_view_column_new_with_attributes(
                                        nullptr, fc, "text", COL_FLAG, nullptr));
    }
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_reorderable(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_search_column(GTK_TREE_VIEW(view), COL_NAME);
    if (ncols == 7) {
        gtk_widget_set_tooltip_text(view, _("Select and right-click to edit specification"));
    }
    connect_list_handlers(view, sr, locus);
    int width = list_width(sr->dialog);
    gtk_widget_set_size_request(view, width, -1);
    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroller), width);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    gtk_box_pack_start(box, scroller, TRUE, TRUE, 0);
    return view;
}

void primary_rhs_varlist(selector *sr)
{
    int ci = sr->ci;
    const char *label = primary_label(ci);
    if (label != nullptr) {
        GtkWidget *l = gtk_label_new(label);
        if (ci == SCATTERS) {
            multiplot_label = l;
        }
        table_add_right(sr, l, 1);
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    sr->right_list1 = var_list_box_new(GTK_BOX(hbox), sr, SR_RIGHT1);
    GtkWidget **lags_slot = (ci == ARIMA || ci == ALAGSEL) ? &sr->lags_button
                            : ci == VAR                    ? &sr->extra[7]
                                                           : nullptr;
    push_pull_buttons(sr, G_CALLBACK(add_to_rvars1_callback),
                      G_CALLBACK(remove_from_rvars1_callback), lags_slot, 0);
    fill_primary_list(sr);
    table_add_right(sr, hbox, 0);
}

// Makes the column of add and remove buttons between the lists. Bit 1 of flags also records the
// add button in sr, a nonzero value records the remove button, and a non-null lags_slot asks for a
// lags button and receives it.
GtkWidget *push_pull_buttons(selector *sr, GCallback add_cb, GCallback remove_cb,
                             GtkWidget **lags_slot, int flags)
{
    GtkWidget *align = gtk_alignment_new(0.5, 0.5, 0, 0);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_box_set_homogeneous(GTK_BOX(vbox), TRUE);
    gtk_container_add(GTK_CONTAINER(align), vbox);
    int pad = (lags_slot == nullptr || (flags & 1)) ? 15 : 5;
    GtkWidget *add = pix_button(PIX_ADD, _("Add. You can also add a series\n"
                                           "by right-clicking on it."));
    g_signal_connect(G_OBJECT(add), "clicked", add_cb, sr);
    // The arrow keys press these buttons. If a dialog has two such pairs, the first one connected
    // gets the key, because its handler returns TRUE.
    g_signal_connect(G_OBJECT(sr->dialog), "key-press-event", G_CALLBACK(accept_right_arrow),
                     add);
    gtk_box_pack_start(GTK_BOX(vbox), add, FALSE, FALSE, pad);
    if (flags & 1) {
        sr->add_button = add;
    }
    int ci = sr->ci;
    if (ci == ExportData || is_file_selector_code(ci) ||
        (ci == KUPOD_COEFF_PLOT && sr->n_left <= 20)) {
        GtkWidget *all = gtk_button_new_with_label(_("All ->"));
        g_signal_connect(G_OBJECT(all), "clicked", G_CALLBACK(+[](GtkWidget *, selector *s) {
                             gtk_tree_selection_select_all(
                                 gtk_tree_view_get_selection(GTK_TREE_VIEW(s->left_list)));
                             add_to_rvars1_callback(nullptr, s);
                         }),
                         sr);
        gtk_box_pack_start(GTK_BOX(vbox), all, FALSE, FALSE, pad);
    }
    GtkWidget *rem = pix_button(PIX_REMOVE, _("Remove"));
    g_signal_connect(G_OBJECT(rem), "clicked", remove_cb, sr);
    g_signal_connect(G_OBJECT(sr->dialog), "key-press-event", G_CALLBACK(accept_left_arrow),
                     rem);
    gtk_box_pack_start(GTK_BOX(vbox), rem, FALSE, FALSE, pad);
    if (flags != 0) {
        sr->remove_button = rem;
    }
    if (lags_slot != nullptr) {
        GtkWidget *lags = gtk_button_new_with_label(_("lags..."));
        gtk_widget_set_sensitive(lags, FALSE);
        g_signal_connect(G_OBJECT(lags), "clicked", G_CALLBACK(lags_dialog_driver), sr);
        gtk_box_pack_start(GTK_BOX(vbox), lags, FALSE, FALSE, pad);
        *lags_slot = lags;
    }
    table_add_mid(sr, align);
    return align;
}

// Adds named lists to the store as rows with id -1, the mark by which items_of_row and
// render_varname know them. A list is left out if it is empty, or if its first member is not a
// valid series or has a MIDAS period; the other members are not looked at.
void list_append_named_lists(GtkListStore *store, GtkTreeIter *iter)
{
    GList *names = user_var_names_for_type(TYPE_LIST);
    for (GList *l = names; l != nullptr; l = l->next) {
        const char *name = (const char *) l->data;
        const int *list = get_list_by_name(name);
        if (list != nullptr && list[0] >= 1 && list[1] > 0 && list[1] < dataset->v &&
            series_get_midas_period(dataset, list[1]) == 0) {
            gtk_list_store_append(store, iter);
            gtk_list_store_set(store, iter, COL_ID, -1, COL_LAG, 0, COL_NAME, name, -1);
        }
    }
    g_list_free(names);
}

// Writes series v at a lag into an existing row. The text is the plain name at lag 0 and "x(-2)"
// for x at lag 2. v must be a valid index, as the name is read from the dataset unchecked.
void real_varlist_set_var(int v, int lag, GtkTreeModel *model, GtkTreeIter *iter)
{
    const char *name = dataset->varname[v];
    gchar *text = lag > 0 ? g_strdup_printf("%s(-%d)", name, lag) : g_strdup(name);
    GtkListStore *store = GTK_LIST_STORE(model);
    gtk_list_store_set(store, iter, COL_ID, v, COL_LAG, lag, COL_NAME, text, -1);
    g_free(text);
    // Comes after id and lag are stored, because flag_for_series uses them to leave this row out
    // of its search.
    if (gtk_tree_model_get_n_columns(model) == 4) {
        gtk_list_store_set(store, iter, COL_FLAG, flag_for_series(model, v, lag), -1);
    }
}

// Appends v with its preferred lags and, unlike varlist_insert_var_full, doesn't look for rows
// already there, so it suits a list being filled for the first time.
void list_append_var(GtkTreeModel *model, GtkTreeIter *iter, int v, selector *sr, int locus)
{
    int *lags = nullptr;
    if (v > 0 && dated_data()) {
        int context = sr_get_lag_context(sr, locus);
        lags = context != 0 ? get_lag_pref_as_list(v, context) : nullptr;
    }
    if (lags == nullptr) {
        append_row(model, iter, v, 0);
        return;
    }
    for (int i = 1; i <= lags[0]; i++) {
        append_row(model, iter, v, lags[i]);
    }
    free(lags);
}

void remove_as_indep_var(GtkWidget *view, int v)
{
    varlist_remove_var_full(v, view_model(view));
}

void add_to_rvars1_callback(GtkWidget *, selector *sr)
{
    add_selected_left_rows(sr, SR_RIGHT1);
}

void add_to_rvars2_callback(GtkWidget *, selector *sr)
{
    // MIDASREG has its own way of moving terms, and the view passed tells the two directions
    // apart: midas_list here, right_list2 on removal.
    if (sr->ci == MIDASREG) {
        midas_move_selected(sr, sr->midas_list);
        return;
    }
    add_selected_left_rows(sr, SR_RIGHT2);
}

void remove_from_rvars1_callback(GtkWidget *w, selector *sr)
{
    if (is_list(sr->right_list1)) {
        remove_from_right(w, sr, sr->right_list1);
    }
}

void remove_from_rvars2_callback(GtkWidget *w, selector *sr)
{
    if (sr->ci == MIDASREG) {
        midas_move_selected(sr, sr->right_list2);
    } else if (is_list(sr->right_list2)) {
        remove_from_right(w, sr, sr->right_list2);
    }
}

void set_dependent_var_callback(GtkWidget *, selector *sr)
{
    if (sr->depvar_entry == nullptr) {
        return;
    }
    GtkTreeModel *model = view_model(sr->left_list);
    // Several rows may be selected; they are tried in turn and the last one accepted stays.
    for (GtkTreeIter &iter : selected_iters(sr->left_list)) {
        int id;
        gtk_tree_model_get(model, &iter, COL_ID, &id, -1);
        real_set_dependent_var(sr, id);
    }
}

// Returns 1 on failure, after telling the user, so callers read it as an error code. The test
// covers the observations from t1 to t2.
int binary_var_check(int v, const char *name)
{
    if (sikvo_isdummy(dataset->t1, dataset->t2, dataset->Z[v]) > 0) {
        return 0;
    }
    errbox_printf(_("The variable '%s' is not a 0/1 variable."), name);
    return 1;
}

void clear_vars(GtkWidget *, selector *sr)
{
    int ci = sr->ci;
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(sr->left_list)));
    if (sr->depvar_entry != nullptr) {
        gtk_entry_set_text(GTK_ENTRY(sr->depvar_entry), "");
    }
    if (sr->default_check != nullptr) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sr->default_check), FALSE);
    }
    sel_mem.default_y = -1;
    // Slot 0 holds different widgets in different dialogs, a combo box for KUPOD for instance, so
    // only an entry is blanked.
    if (sr->extra[0] != nullptr && GTK_IS_ENTRY(sr->extra[0])) {
        gtk_entry_set_text(GTK_ENTRY(sr->extra[0]), "");
    }
    if (sr->right_list1 != nullptr && GTK_IS_ENTRY(sr->right_list1)) {
        gtk_entry_set_text(GTK_ENTRY(sr->right_list1), "");
    } else if (is_list(sr->right_list1)) {
        // An emptied list is below its limit, so adding is allowed again. The constant is put back
        // after the clearing, which would otherwise remove it.
        gtk_list_store_clear(GTK_LIST_STORE(view_model(sr->right_list1)));
        if (sr->add_button != nullptr) {
            gtk_widget_set_sensitive(sr->add_button, TRUE);
        }
        if (estimator_code(ci) && ci != GARCH && ci != ARIMA && ci != KUPOD) {
            varlist_insert_const(sr->right_list1);
        }
    }
    if (is_list(sr->right_list2)) {
        gtk_list_store_clear(GTK_LIST_STORE(view_model(sr->right_list2)));
        if (ci == TSLS || ci == HECKIT || ci == BIPROBIT || ci == IV_LIML || ci == IV_GMM) {
            varlist_insert_const(sr->right_list2);
        }
    }
    if (sr->lags_button != nullptr) {
        gtk_widget_set_sensitive(sr->lags_button, FALSE);
    }
    if ((ci == VAR || ci == VECM) && sr->extra[7] != nullptr) {
        gtk_widget_set_sensitive(sr->extra[7], FALSE);
        if (sr->extra[0] != nullptr) {
            gtk_widget_set_sensitive(sr->extra[0], TRUE);
        }
    }
    clear_selector();
}

// Limits are met by equality, which works because real_add_generic tests after each single
// addition. Three dialogs have a fixed limit of 2; elsewhere the view's "selmax" value is used,
// and a missing or zero one means no limit.
int selection_at_max(int ci, GtkWidget *w, int n)
{
    if (ci == ConfEllipse || ci == XCORRGM || ci == QQPLOT) {
        return n == 2;
    }
    int selmax = w != nullptr ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "selmax")) : 0;
    return selmax > 0 && selmax == n;
}

// Returns the number of rows, 0 for a list that is missing or insensitive. If real is given it
// receives that number less the rows is_lag_dummy reports: 5 rows with 2 such rows return 5 and
// store 3.
int varlist_row_count(selector *sr, int locus, int *real)
{
    GtkWidget *w = locus == SR_RIGHT1 ? sr->right_list1 : sr->right_list2;
    int n = 0;
    if (is_list(w) && gtk_widget_get_sensitive(w)) {
        n = row_count(w);
    }
    if (real != nullptr) {
        *real = n;
        int context = dated_data() ? sr_get_lag_context(sr, locus) : 0;
        if (n > 0 && context != 0) {
            GtkTreeModel *model = view_model(w);
            GtkTreeIter iter;
            bool ok = gtk_tree_model_get_iter_first(model, &iter);
            while (ok) {
                int id, lag;
                gtk_tree_model_get(model, &iter, COL_ID, &id, COL_LAG, &lag, -1);
                *real -= is_lag_dummy(id, lag, context) ? 1 : 0;
                ok = gtk_tree_model_iter_next(model, &iter);
            }
        }
    }
    return n;
}
