// Series views: sortable and reformattable views of a few series.
#ifndef SERIES_VIEW_H
#define SERIES_VIEW_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

typedef struct series_view series_view;

// A one-series view as the window's data; NULL for series 0.
series_view *series_view_connect(struct windata_ *vwin, int series);
// A view of the listed series (a copy is kept), or NULL.
series_view *multi_series_view_new(const int *list);
void free_series_view(gpointer p);
int has_sortable_data(struct windata_ *vwin);
int can_format_data(struct windata_ *vwin);
// The series of a series display (a new list the caller frees), or NULL.
int *series_view_get_list(struct windata_ *vwin);
int series_view_is_sorted(struct windata_ *vwin);
// The shown series as columns in the order shown, printed in fmt: a new
// print object, or NULL (the error shown).
PRN *vwin_print_sorted_with_format(struct windata_ *vwin, int fmt);

// The blocking "data format" dialog: standard, or a number of significant
// figures ('g') or decimal places ('f'); true when OK changed the choice.
struct data_format_choice {
    bool custom;
    int digits;
    char letter;
};
bool data_format_dialog(GtkWidget *parent, int max_digits, data_format_choice *choice);

// The viewer's toolbar actions.
void series_view_toggle_sort(GtkWidget *w, struct windata_ *vwin);
void multi_series_view_sort_by(GtkWidget *w, struct windata_ *vwin);
void series_view_format_dialog(GtkWidget *w, struct windata_ *vwin);
void series_view_graph(GtkWidget *w, struct windata_ *vwin);
void series_view_edit(GtkWidget *w, struct windata_ *vwin);
void series_view_refresh(GtkWidget *w, struct windata_ *vwin);

#endif
