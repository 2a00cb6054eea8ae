// Series views: sortable and reformattable views of a few series.
#include <glib/gi18n.h>

#include "series_view.h"
#include "notyet.h"

void free_series_view(gpointer p) {}

int has_sortable_data(struct windata_ *) { return 0; }

int can_format_data(struct windata_ *) { return 0; }

int *series_view_get_list(struct windata_ *)
{
    not_available_yet(_("Series views"));
    return nullptr;
}

int series_view_is_sorted(struct windata_ *) { return 0; }

int vwin_print_sorted_with_format(struct windata_ *, int)
{
    return not_available_yet(_("Series views"));
}
