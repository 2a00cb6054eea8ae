// The model table: saved models side by side.
#ifndef MODELTAB_H
#define MODELTAB_H

#include <gtk/gtk.h>

// Shows the table in a window (as text when code is 1).
void display_model_table(int code);

#endif
