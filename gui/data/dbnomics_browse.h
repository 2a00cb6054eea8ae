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

#endif
