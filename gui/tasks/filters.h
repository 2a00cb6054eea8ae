// Time-series filters.
#ifndef FILTERS_H
#define FILTERS_H

#include <gtk/gtk.h>

#include "winstack.h"

void filter_callback(GtkAction *action, gpointer data);

#endif
