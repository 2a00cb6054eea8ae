// The command log.
#include <glib/gi18n.h>

#include "cmdstack.h"
#include "notyet.h"

// Holds no log: freeing does nothing, and viewing shows a notice.
void free_command_stack(void)
{
}

void view_command_log(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
