// List boxes: the tree views of list windows and of the series list.
#ifndef TREEUTILS_H
#define TREEUTILS_H

#include <gtk/gtk.h>

#include "winstack.h"

void vwin_add_list_box(windata_t *vwin, GtkBox *box, int ncols, int hidden_cols,
                       GType *types, const char **titles, int tree);

// Number of selected rows; with exactly one, *row (when given) gets the
// number in its first column.
int vwin_selection_count(windata_t *vwin, int *row);
gboolean main_varclick(GtkWidget *widget, GdkEventButton *event, windata_t *vwin);
// The selected series of the main window as a core list (NULL when none).
int *main_window_selection_as_list(void);

#endif
