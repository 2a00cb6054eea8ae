// The statistical calculator.
#include <glib/gi18n.h>

#include "calculator.h"
#include "notyet.h"

void stats_calculator(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void np_correlation(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
