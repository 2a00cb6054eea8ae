// Series views: sortable and reformattable views of a few series.
#ifndef SERIES_VIEW_H
#define SERIES_VIEW_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void free_series_view(gpointer p);
int has_sortable_data(struct windata_ *vwin);
int can_format_data(struct windata_ *vwin);

#endif
