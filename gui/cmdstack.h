// The command log.
#ifndef CMDSTACK_H
#define CMDSTACK_H

#include <gtk/gtk.h>

#include "winstack.h"

// Declares the command log's cleanup and its menu callback.
void free_command_stack(void);
void view_command_log(GtkAction *action, gpointer data);

#endif
