// Series views: sortable and reformattable views of a few series.
#ifndef SERIES_VIEW_H
#define SERIES_VIEW_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void free_series_view(gpointer p);
int has_sortable_data(struct windata_ *vwin);
int can_format_data(struct windata_ *vwin);
// The series of a series display (a new list the caller frees), or NULL.
int *series_view_get_list(struct windata_ *vwin);
int series_view_is_sorted(struct windata_ *vwin);
// A sorted display printed afresh in its order, copied or saved in fmt.
int vwin_print_sorted_with_format(struct windata_ *vwin, int fmt);

#endif
