// The update query and add-ons download.
#ifndef UPDATE_H
#define UPDATE_H

#include <gtk/gtk.h>

#include "winstack.h"

void update_query(GtkAction *action, gpointer data);

#endif
