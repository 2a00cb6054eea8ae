// The data-structure wizard.
#ifndef DATAWIZ_H
#define DATAWIZ_H

#include <gtk/gtk.h>

#include "winstack.h"

void data_structure_dialog(GtkAction *action, gpointer data);

#endif
