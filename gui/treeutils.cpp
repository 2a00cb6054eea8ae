// List boxes.
#include "treeutils.h"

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
    g_object_unref(model);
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
