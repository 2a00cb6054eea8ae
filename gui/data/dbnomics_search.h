// DB.NOMICS search: a text typed in the find entry of a DB.NOMICS list
// window searches the service (everywhere, in a provider or in a
// dataset); the hits are links in a search results window, a dataset
// search a page of 100 at a time with a link to the next page.
#ifndef DBNOMICS_SEARCH_H
#define DBNOMICS_SEARCH_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// Runs a search from vwin (a DB.NOMICS list, or a results window for its
// next page: text NULL, scope 0); the text is taken over. 0, or the error
// of the request (shown by it).
int dbnomics_search(char *text, windata_t *vwin, int scope);
// Puts the last search text into a new list window's find entry.
void maybe_fill_dbn_finder(GtkWidget *entry);
// The last search text ("" before the first).
const char *dbnomics_last_search(void);
// Print the hits of a general search into a new results window, or those
// of a dataset search (into vwin when given, the next page); the number
// of hits shown, 0 when nothing was shown.
int dbn_general_search_results(const char *text, const sikvo_array *results);
int dbn_dataset_search_results(const char *text, const char *provider, const char *dataset,
                               int offset, const sikvo_array *results, windata_t *vwin);
// A followed link of a results window: the next page, a series or a
// dataset (kinds LINK_DBN_NEXT, LINK_DBN_SERIES, LINK_DBN_DATASET).
void follow_dbnomics_link(GtkWidget *view, int kind, const char *target);

#endif
