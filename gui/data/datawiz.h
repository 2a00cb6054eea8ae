// The data-structure wizard.
#ifndef DATAWIZ_H
#define DATAWIZ_H

#include <gtk/gtk.h>

#include "winstack.h"

// Restructures the loaded dataset (daily data on an incomplete calendar
// are offered padding instead).
void data_structure_dialog(GtkAction *action, gpointer data);
// Defines a new empty dataset; refused while an editor locks the dataset.
void new_data_structure_dialog(void);
// 1 for a new dataset, 0 to restructure the loaded one.
void data_structure_wizard(int new_dataset);

#endif
