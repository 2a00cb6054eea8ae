// Lag preferences of the selection dialogs: which lags of a series a list
// holds, per list context.
#ifndef LAGPREF_H
#define LAGPREF_H

#include <gtk/gtk.h>

#include "selector.h"

// Lag contexts: keys of the preference store, never passed to the core.
enum { LAG_X = 157, LAG_Y_X, LAG_W, LAG_Y_W, LAG_ENDOG };

int sr_get_lag_context(selector *sr, int locus);
// The list text of series v with its preferred lags (" name" when none);
// the caller frees it.
char *get_lagpref_string(int v, int context, selector *sr);
int is_lag_dummy(int v, int lag, int context);
const int *get_lag_pref_as_list(int v, int context);
void remove_specific_lag(int v, int lag, int context);
const int *get_VAR_lags_list(void);
void destroy_lag_preferences(void);
void lags_dialog_driver(GtkWidget *w, selector *sr);
void maybe_activate_depvar_lags(GtkWidget *w, selector *sr);
void maybe_insert_or_revise_depvar_lags(selector *sr, int v, int lcontext, int revise);

#endif
