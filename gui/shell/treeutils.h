// List boxes: the tree views of list windows and of the series list, their
// sorting and selection rules, and helpers to read and write their cells.
#ifndef TREEUTILS_H
#define TREEUTILS_H

#include <gtk/gtk.h>

#include "winstack.h"

// Declares the building of list views, the queries on their selection, the access to their cells
// and the callbacks that serve them. A window gets its view from vwin_add_list_box, which has to
// run before functions that read the record's listbox. The comparison functions have GTK's sort
// signature, and their last argument means something different in each.
void vwin_add_list_box(windata_t *vwin, GtkBox *box, int ncols, int hidden_cols,
                       GType *types, const char **titles, int tree);
void set_main_colheads_clickable(gboolean s);
void presort_treelist(windata_t *vwin, int *dups);

// Counts the selected rows; the ID of the row goes to *vnum if it is the only one.
int tree_selection_count(GtkTreeSelection *select, int *vnum);
int vwin_selection_count(windata_t *vwin, int *row);
int *main_window_selection_as_list(void);
char *main_window_selection_as_string(void);

// These accessors take top-level row numbers and do nothing for a row that doesn't exist.
void tree_view_get_bool(GtkTreeView *view, int row, int col, gboolean *val);
void tree_view_get_int(GtkTreeView *view, int row, int col, int *val);
void tree_view_get_string(GtkTreeView *view, int row, int col, gchar **val);
void list_store_set_string(GtkTreeView *view, int row, int col, const gchar *val);
void tree_store_set_string(GtkTreeView *view, int row, int col, const gchar *val);
int tree_path_get_row_number(GtkTreePath *path);
void tree_model_get_iter_last(GtkTreeModel *mod, GtkTreeIter *iter);
int tree_model_count_rows(GtkTreeModel *mod);
gboolean tree_model_iter_prev(GtkTreeModel *mod, GtkTreeIter *iter);

gboolean catch_listbox_key(GtkWidget *w, GdkEventKey *event, windata_t *vwin);
// Expects the number of the toggle column under "boolcol" on the window.
void bool_col_toggled(GtkCellRendererToggle *cell, gchar *path_str, windata_t *vwin);
void check_db_series_selection(GtkTreeSelection *sel, windata_t *vwin);
gboolean no_select_row_zero(GtkTreeSelection *selection, GtkTreeModel *model,
                            GtkTreePath *path, gboolean selected, gpointer data);
void id_col_clicked(GtkTreeViewColumn *column, GtkWidget *view);
gboolean main_varclick(GtkWidget *widget, GdkEventButton *event, windata_t *vwin);

gint list_id_compare(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer p);
gint list_alpha_compare(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer p);
gint db_series_compare(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer p);
gint compare_treenames(GtkTreeModel *model, GtkTreeIter *a, GtkTreeIter *b, gpointer p);

#endif
