// Series views: sortable and reformattable views of a few series.
#include <cstdlib>
#include <glib/gi18n.h>

#include "series_view.h"
#include "notyet.h"

namespace {

// The series a values window shows.
struct series_view {
    int *list;   // owned
};

series_view *view_of_list(const int *list)
{
    auto *sv = static_cast<series_view *>(calloc(1, sizeof(series_view)));
    if (sv != nullptr) {
        sv->list = sikvo_list_copy(list);
        if (sv->list == nullptr) {
            free(sv);
            sv = nullptr;
        }
    }
    return sv;
}

} // namespace

void series_view_connect(struct windata_ *vwin, int v)
{
    if (vwin != nullptr && vwin->data == nullptr) {
        int list[2] = {1, v};
        vwin->data = view_of_list(list);
    }
}

gpointer multi_series_view_new(const int *list)
{
    return list != nullptr ? view_of_list(list) : nullptr;
}

void free_series_view(gpointer p)
{
    auto *sv = static_cast<series_view *>(p);
    if (sv != nullptr) {
        free(sv->list);
        free(sv);
    }
}

int has_sortable_data(struct windata_ *) { return 0; }

int can_format_data(struct windata_ *) { return 0; }

int *series_view_get_list(struct windata_ *vwin)
{
    bool view = vwin != nullptr && (vwin->role == SERIES_VIEW || (vwin->flags & VW_SERIES_VIEW));
    auto *sv = view ? static_cast<series_view *>(vwin->data) : nullptr;
    return sv != nullptr ? sikvo_list_copy(sv->list) : nullptr;
}

int series_view_is_sorted(struct windata_ *) { return 0; }

int vwin_print_sorted_with_format(struct windata_ *, int)
{
    return not_available_yet(_("Series views"));
}
