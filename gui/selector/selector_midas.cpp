// The high-frequency terms of the MIDAS regression dialog: the sets of
// high-frequency series offered, moving a set into the term list with its
// settings and back, editing a term, and the term array OK hands over.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "library.h"
#include "selector_priv.h"
#include "sikvo.h"

namespace {

// The term list's own columns start at 3, after the three it shares with the list of sets.
// move_midas_term tells the two models apart by column count, so a fourth column in the set list
// would break it.
enum { MCOL_MIN = 3, MCOL_MAX, MCOL_TYPE, MCOL_NPARM };
// A term of this type must stand alone: move_to_terms refuses another set once a row with this
// type is in the term list.
const int BETA1_TYPE = 5;

GtkTreeModel *model_of_view(GtkWidget *view)
{
    return gtk_tree_view_get_model(GTK_TREE_VIEW(view));
}

bool list_has_type(GtkTreeModel *model, int type)
{
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        int t;
        gtk_tree_model_get(model, &it, MCOL_TYPE, &t, -1);
        if (t == type) {
            return true;
        }
    }
    return false;
}

// The set's name for the list: a named list holding exactly its series,
// else the first series' name cut before its last underscore.
std::string set_name(int i, int m, int *id)
{
    const char *lname = get_listname_by_consecutive_content(m, i);
    if (lname != nullptr) {
        *id = -1;
        return lname;
    }
    *id = i;
    // For example "gdp_m3" gives "gdp". A name whose last underscore is its first character, such
    // as "_x", is kept whole, so the result is not cut down to nothing.
    std::string s = dataset->varname[i];
    size_t u = s.rfind('_');
    return u != std::string::npos && u > 0 ? s.substr(0, u) : s;
}

// The series after the anchor must count down to 1. With m = 3 the periods at i + 1 and i + 2 must
// be 2 and 1. The caller checks beforehand that i + m stays within the dataset.
bool members_follow(int i, int m)
{
    for (int k = 1; k < m; k++) {
        if (series_get_midas_period(dataset, i + k) != m - k) {
            return false;
        }
    }
    return true;
}

// The row leaves the list of sets only after the settings dialog is accepted, so a refusal or a
// cancel leaves both lists as they were.
void move_to_terms(selector *sr, GtkTreeModel *src, GtkTreeIter *iter)
{
    int id, m;
    gchar *name = nullptr;
    gtk_tree_model_get(src, iter, COL_ID, &id, COL_LAG, &m, COL_NAME, &name, -1);
    GtkTreeModel *dst = model_of_view(sr->right_list2);
    if (list_has_type(dst, BETA1_TYPE)) {
        warnbox(_("A one-parameter beta term cannot be combined with others"));
        g_free(name);
        return;
    }
    // A set of ratio 3 starts with lags 1 to 6. The remembered lags replace this range only when
    // their minimum is below their maximum, while type and parameter count come from memory in
    // either case.
    int minlag = 1, maxlag = 2 * m;
    int type = sel_mem.mds_quad[2], nparm = sel_mem.mds_quad[3];
    if (sel_mem.mds_quad[0] < sel_mem.mds_quad[1]) {
        minlag = sel_mem.mds_quad[0];
        maxlag = sel_mem.mds_quad[1];
    }
    int others = gtk_tree_model_iter_n_children(dst, nullptr) > 0;
    if (midas_term_dialog(name, m, &minlag, &maxlag, &type, &nparm, others, sr->dialog) < 0) {
        g_free(name);
        return;
    }
    GtkTreeIter it;
    gtk_list_store_append(GTK_LIST_STORE(dst), &it);
    gtk_list_store_set(GTK_LIST_STORE(dst), &it, COL_ID, id, COL_LAG, m, COL_NAME, name,
                       MCOL_MIN, minlag, MCOL_MAX, maxlag, MCOL_TYPE, type, MCOL_NPARM, nparm, -1);
    gtk_list_store_remove(GTK_LIST_STORE(src), iter);
    g_free(name);
}

// The term's lag and type settings are dropped here, and the set is appended at the end, not put
// back where it stood before.
void move_to_sets(selector *sr, GtkTreeModel *src, GtkTreeIter *iter)
{
    int id, m;
    gchar *name = nullptr;
    gtk_tree_model_get(src, iter, COL_ID, &id, COL_LAG, &m, COL_NAME, &name, -1);
    GtkTreeModel *dst = model_of_view(sr->midas_list);
    GtkTreeIter it;
    gtk_list_store_append(GTK_LIST_STORE(dst), &it);
    gtk_list_store_set(GTK_LIST_STORE(dst), &it, COL_ID, id, COL_LAG, m, COL_NAME, name, -1);
    gtk_list_store_remove(GTK_LIST_STORE(src), iter);
    g_free(name);
}

// The selected row of a single-selection list.
bool selected_row(GtkWidget *view, GtkTreeIter *iter)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    GtkTreeModel *model = nullptr;
    return gtk_tree_selection_get_selected(sel, &model, iter);
}

} // namespace

void fill_midas_list(selector *sr)
{
    GtkListStore *store = GTK_LIST_STORE(model_of_view(sr->midas_list));
    for (int i = 1; i < dataset->v; i++) {
        int m = series_is_midas_anchor(dataset, i);
        // The range test must come first, as members_follow reads up to series i + m - 1. With v =
        // 8 and m = 3, i = 5 is the last anchor that fits.
        if (m <= 0 || i + m > dataset->v || !members_follow(i, m)) {
            continue;
        }
        int id = i;
        std::string name = set_name(i, m, &id);
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, COL_ID, id, COL_LAG, m, COL_NAME, name.c_str(), -1);
    }
}

void move_midas_term(GtkTreeModel *model, GtkTreePath *, GtkTreeIter *iter, selector *sr)
{
    if (gtk_tree_model_get_n_columns(model) == 3) {
        move_to_terms(sr, model, iter);
    } else {
        move_to_sets(sr, model, iter);
    }
}

void midas_move_selected(selector *sr, GtkWidget *from)
{
    GtkTreeIter iter;
    if (from != nullptr && selected_row(from, &iter)) {
        move_midas_term(model_of_view(from), nullptr, &iter, sr);
    }
}

gboolean listvar_midas_click(GtkWidget *view, GdkEventButton *event, selector *sr)
{
    if (event->button != 3) {
        return FALSE;
    }
    GtkTreeIter iter;
    if (!selected_row(view, &iter)) {
        return TRUE;
    }
    GtkTreeModel *model = model_of_view(view);
    int m, minlag, maxlag, type, nparm;
    gchar *name = nullptr;
    gtk_tree_model_get(model, &iter, COL_LAG, &m, COL_NAME, &name, MCOL_MIN, &minlag, MCOL_MAX,
                       &maxlag, MCOL_TYPE, &type, MCOL_NPARM, &nparm, -1);
    // The edited row is itself in the list, hence more than 1 here where move_to_terms tests for
    // more than 0.
    int others = gtk_tree_model_iter_n_children(model, nullptr) > 1;
    if (midas_term_dialog(name, m, &minlag, &maxlag, &type, &nparm, others, sr->dialog) == 0) {
        gtk_list_store_set(GTK_LIST_STORE(model), &iter, MCOL_MIN, minlag, MCOL_MAX, maxlag,
                           MCOL_TYPE, type, MCOL_NPARM, nparm, -1);
    }
    g_free(name);
    return TRUE;
}

// The term list must have a row: calloc may return null for a count of 0, which would be taken for
// lack of memory. compose_list tests the row count before it calls this.
int midas_term_array(selector *sr)
{
    GtkTreeModel *model = model_of_view(sr->right_list2);
    int n = gtk_tree_model_iter_n_children(model, nullptr);
    auto *terms = (midas_term *) calloc((size_t) n, sizeof(midas_term));
    if (terms == nullptr) {
        nomem();
        return ERR_NO_MEMORY;
    }
    GtkTreeIter it;
    int i = 0;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok && i < n;
         ok = gtk_tree_model_iter_next(model, &it), i++) {
        midas_term &t = terms[i];
        int id;
        gchar *name = nullptr;
        gtk_tree_model_get(model, &it, COL_ID, &id, COL_LAG, &t.fratio, COL_NAME, &name,
                           MCOL_MIN, &t.minlag, MCOL_MAX, &t.maxlag, MCOL_TYPE, &t.ptype,
                           MCOL_NPARM, &t.nparm, -1);
        t.nterms = n;
        // A set found as a named list has ID -1 and is handed over by name; otherwise its first
        // series number identifies it. calloc left the unused field zeroed.
        if (id > 0) {
            t.leadvar = id;
        } else if (name != nullptr) {
            g_strlcpy(t.name, name, sizeof t.name);
        }
        g_free(name);
    }
    // sr owns the array through extra_data, so the one from an earlier OK is released before the
    // new one takes its place.
    free(sr->extra_data);
    sr->extra_data = terms;
    // The first term's settings become the starting values that move_to_terms offers for the next
    // set.
    if (n > 0) {
        sel_mem.mds_quad[0] = terms[0].minlag;
        sel_mem.mds_quad[1] = terms[0].maxlag;
        sel_mem.mds_quad[2] = terms[0].ptype;
        sel_mem.mds_quad[3] = terms[0].nparm;
    }
    return 0;
}
