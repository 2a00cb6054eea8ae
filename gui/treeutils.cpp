// List boxes.
#include <cstdlib>

#include "treeutils.h"
#include "sikvo.h"

// Builds the list view of a window and reads its selection back as row numbers. vwin_add_list_box
// makes the store, shows it in a scrolled, multiple-selection view and leaves that view in
// vwin->listbox, where the selection functions look for it. Those functions read column 0 as a
// string that holds the number, so a store used with them needs a text column there.
void vwin_add_list_box(windata_t *vwin, GtkBox *box, int ncols, int hidden_cols,
                       GType *types, const char **titles, int tree)
{
    GtkTreeModel *model;
    if (tree) {
        model = GTK_TREE_MODEL(gtk_tree_store_newv(ncols, types));
    } else {
        model = GTK_TREE_MODEL(gtk_list_store_newv(ncols, types));
    }
    GtkWidget *view = gtk_tree_view_new_with_model(model);
    // The view holds its own reference, so the model now lives exactly as long as something uses
    // it.
    g_object_unref(model);
    // Hidden columns must be the last ones. With ncols 5 and hidden_cols 2, columns 0 to 2 are
    // shown and titles needs three entries, while 3 and 4 only carry data.
    for (int i = 0; i < ncols - hidden_cols; i++) {
        GtkCellRenderer *r = gtk_cell_renderer_text_new();
        GtkTreeViewColumn *col =
            gtk_tree_view_column_new_with_attributes(titles[i], r, "text", i, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    }
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
                                GTK_SELECTION_MULTIPLE);
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(sw), view);
    gtk_box_pack_start(box, sw, TRUE, TRUE, 0);
    vwin->listbox = view;
}

// minimal version until the full one lands

static int row_number(GtkTreeModel *model, GtkTreeIter *iter)
{
    gchar *id = nullptr;
    // The string comes back as a fresh copy, hence the g_free below. Null or non-numeric text
    // counts as 0.
    gtk_tree_model_get(model, iter, 0, &id, -1);
    int n = id != nullptr ? atoi(id) : 0;
    g_free(id);
    return n;
}

int vwin_selection_count(windata_t *vwin, int *row)
{
    if (vwin == nullptr || vwin->listbox == nullptr) {
        return 0;
    }
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GList *rows = gtk_tree_selection_get_selected_rows(sel, &model);
    int n = (int) g_list_length(rows);
    // *row is written only for a single selection; otherwise it keeps the caller's value.
    if (row != nullptr && n == 1) {
        GtkTreeIter iter;
        gtk_tree_model_get_iter(model, &iter, (GtkTreePath *) rows->data);
        *row = row_number(model, &iter);
    }
    g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
    return n;
}

gboolean main_varclick(GtkWidget *widget, GdkEventButton *event, windata_t *vwin)
{
    // FALSE lets GTK go on with its normal handling of the click.
    return FALSE;
}

int *main_window_selection_as_list(void)
{
    if (mdata == nullptr || mdata->listbox == nullptr) {
        return nullptr;
    }
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(mdata->listbox));
    GtkTreeModel *model = nullptr;
    GList *rows = gtk_tree_selection_get_selected_rows(sel, &model);
    int *list = nullptr;
    for (GList *l = rows; l != nullptr; l = l->next) {
        GtkTreeIter iter;
        gtk_tree_model_get_iter(model, &iter, (GtkTreePath *) l->data);
        int v = row_number(model, &iter);
        // Row 0 is left out, so selecting it alone gives nullptr, the same as no selection.
        if (v > 0) {
            sikvo_list_append_term(&list, v);
        }
    }
    g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
    return list;
}
