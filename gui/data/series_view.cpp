// Series views: sortable and reformattable views of a few series.
#include <glib/gi18n.h>

#include "series_view.h"
#include "notyet.h"

void free_series_view(gpointer p) {}

int has_sortable_data(struct windata_ *) { return 0; }

int can_format_data(struct windata_ *) { return 0; }
