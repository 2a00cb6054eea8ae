// List boxes: the tree views of list windows and of the series list.
#ifndef TREEUTILS_H
#define TREEUTILS_H

#include <gtk/gtk.h>

#include "winstack.h"

void vwin_add_list_box(windata_t *vwin, GtkBox *box, int ncols, int hidden_cols,
                       GType *types, const char **titles, int tree);

#endif
