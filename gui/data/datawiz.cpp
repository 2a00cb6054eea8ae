// The data-structure wizard.
#include <glib/gi18n.h>

#include "datawiz.h"
#include "notyet.h"

void data_structure_dialog(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
