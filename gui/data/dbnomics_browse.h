// DB.NOMICS browsing: providers, categories, datasets and series lists.
#ifndef DBNOMICS_BROWSE_H
#define DBNOMICS_BROWSE_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// Opens the list window of the role (DBNbrowse, DBN_CATEGORIES, DBN_NODE
// with the parent tree as data, DBN_DATASETS, DBN_SERIES with
// "provider/dataset"); NULL when the list could not be filled.
windata_t *dbnomics_browser(int role, const char *code, gpointer data);
// The lists' fillers: the path and bundle given are taken over; NULL
// fills another page of the same list. 0, 1 for an empty list, or an error.
int populate_dbnomics_provider_list(windata_t *vwin);
int populate_dbnomics_category_list(windata_t *vwin, char *path, sikvo_bundle *b);
int populate_dbnomics_dataset_list(windata_t *vwin, char *path, sikvo_bundle *b);
int populate_dbnomics_series_list(windata_t *vwin, char *path);
// "clicked" of the pager buttons (object data "action": 1 first, 2
// previous, 3 next, 4 last).
void dbnomics_pager_call(GtkWidget *button, windata_t *vwin);
// A double click on a row: the next level, or the series itself.
void dbnomics_open_row(windata_t *vwin);
// The same for each list, as toolbar callbacks: a provider's categories
// (its datasets with DBN_DSETS set), a category's node or dataset, a
// dataset's series, a series' data window.
void open_dbnomics_provider(GtkWidget *w, windata_t *vwin);
// "List datasets" of the providers window: the provider's paged dataset
// list, whatever the environment says.
void list_dbnomics_datasets(GtkWidget *w, windata_t *vwin);
void open_dbnomics_category(GtkWidget *w, windata_t *vwin);
void open_dbnomics_dataset(GtkWidget *w, windata_t *vwin);
void open_dbnomics_series(GtkWidget *w, windata_t *vwin);
// The path a list shows: the provider, or "provider/dataset" of a series
// list; NULL for the providers list.
const char *dbn_list_path(windata_t *vwin);
// The selected row's code (newly allocated) and the provider of the
// window's bundle (borrowed); 0, or 2 without a selection, code or
// provider (both then NULL).
int get_dbn_provider_and_code(windata_t *vwin, const char **provider, char **code);
// The dimensions of the selected dataset of a datasets list ("Info" and
// Control+S).
void show_dbnomics_dimensions(GtkWidget *w, windata_t *vwin);

#endif
