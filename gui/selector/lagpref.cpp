// Lag preferences. Until the lag-order dialog exists no series has
// preferred lags: every list carries its series without lags.
#include <glib/gi18n.h>

#include "lagpref.h"
#include "notyet.h"
#include "sikvo.h"

int sr_get_lag_context(selector *, int) { return 0; }

char *get_lagpref_string(int v, int context, selector *)
{
    // Lags of the dependent variable are wanted only once the user asks.
    if (context == LAG_Y_X || context == LAG_Y_W) {
        return nullptr;
    }
    if (v > 0 && v < dataset->v) {
        return g_strdup_printf(" %s", dataset->varname[v]);
    }
    return g_strdup_printf(" %d", v);
}

int is_lag_dummy(int, int, int) { return 0; }
const int *get_lag_pref_as_list(int, int) { return nullptr; }
void remove_specific_lag(int, int, int) {}
const int *get_VAR_lags_list(void) { return nullptr; }
void destroy_lag_preferences(void) {}

void lags_dialog_driver(GtkWidget *, selector *)
{
    not_available_yet(_("lags..."));
}

void maybe_activate_depvar_lags(GtkWidget *, selector *) {}
void maybe_insert_or_revise_depvar_lags(selector *, int, int, int) {}
