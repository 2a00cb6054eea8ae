// Time-series filters.
#include <glib/gi18n.h>

#include "filters.h"
#include "notyet.h"

void filter_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
