// The statistical calculator.
#ifndef CALCULATOR_H
#define CALCULATOR_H

#include <gtk/gtk.h>

#include "winstack.h"

typedef struct png_plot_ png_plot;

void stats_calculator(GtkAction *action, gpointer data);
void np_correlation(GtkAction *action, gpointer data);
// "Add another curve..." of a distribution plot's pop-up menu.
void dist_graph_add(png_plot *plot);

#endif
