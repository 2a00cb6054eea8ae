// The update query and add-ons download.
#include <glib/gi18n.h>

#include "update.h"
#include "notyet.h"

void update_query(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
