// Series views: sortable and reformattable views of a few series.
#ifndef SERIES_VIEW_H
#define SERIES_VIEW_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// The view of a values window: series_view_connect gives a one-series
// window (role SERIES_VIEW) its view; multi_series_view_new makes the view
// that a several-series window takes as its data (a copy of list).
void series_view_connect(struct windata_ *vwin, int v);
gpointer multi_series_view_new(const int *list);
void free_series_view(gpointer p);
int has_sortable_data(struct windata_ *vwin);
int can_format_data(struct windata_ *vwin);
// The series of a series display (a new list the caller frees), or NULL.
int *series_view_get_list(struct windata_ *vwin);
int series_view_is_sorted(struct windata_ *vwin);
// A sorted display printed afresh in its order, copied or saved in fmt.
int vwin_print_sorted_with_format(struct windata_ *vwin, int fmt);

#endif
