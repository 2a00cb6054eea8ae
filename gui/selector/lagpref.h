// Lag preferences of the selection dialogs: which lags of a series a list
// holds, per list context, and the lag-order dialog that edits them.
#ifndef LAGPREF_H
#define LAGPREF_H

#include <gtk/gtk.h>

#include "selector.h"

// Lag contexts: keys of the preference store, never passed to the core.
enum { LAG_X = 157, LAG_Y_X, LAG_W, LAG_Y_W, LAG_ENDOG };

// Model codes whose lists take lags, and those with an instrument list.
int lag_model_code(int ci);
int instrument_lag_code(int ci);

// Store maintenance. The setters return 0 or ERR_NO_MEMORY and set
// *changed when the store changed; a list given to set_lag_prefs_from_list
// belongs to the store once it returns 0.
int set_lag_prefs_from_list(int v, int *list, int context, int *changed);
int set_lag_prefs_from_minmax(int v, int lmin, int lmax, int context, int *changed);
int set_null_lagpref(int v, int context, int *changed);
void destroy_lag_preferences(void);
void enable_lags_for_context(int context, int flag);
int lags_enabled_for_context(int context);

// Queries.
void get_lag_preference(int v, int *lmin, int *lmax, const int **laglist, int context,
                        const selector *sr);
// The wanted lags of v as a new list (free it), or NULL for none.
int *get_lag_pref_as_list(int v, int context);
// The VAR's specific lags, or NULL; the store keeps it.
const int *get_VAR_lags_list(void);
int is_lag_dummy(int v, int lag, int context);
// The list text of series v with its preferred lags (" name" when none),
// NULL when nothing is to be written; the caller frees it with g_free.
char *get_lagpref_string(int v, int context, selector *sr);
int sr_get_lag_context(selector *sr, int locus);

// Rebuilding from an estimated model; the lists are rewritten in place
// (lag terms give way to their parent series).
int set_lag_prefs_from_model(int yv, int *xlist, int *zlist);
int set_lag_prefs_from_VAR(const int *laglist, int *xlist);
int set_lag_prefs_from_xlist(int *list, int yv, int context, int *nset);
void clean_up_model_prefs(void);

void set_VAR_max_lag(int order);
void lag_order_sync(GtkSpinButton *spin, selector *sr);
// 0 when removing the row (v, lag) changed the store, 1 otherwise.
int remove_specific_lag(int v, int lag, int context);
int *lag_list_from_mask(const char *mask, int n);

// The lag-order dialog (lagdialog.cpp).
void lags_dialog_driver(GtkWidget *w, selector *sr);
void maybe_activate_depvar_lags(GtkWidget *w, selector *sr);
void maybe_insert_or_revise_depvar_lags(selector *sr, int v, int lcontext, int revise);
int get_laggable_vars(GtkWidget *view, int context, int *list, int *pos);

#endif
