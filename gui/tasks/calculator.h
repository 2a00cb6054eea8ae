// The statistical calculator.
#ifndef CALCULATOR_H
#define CALCULATOR_H

#include <gtk/gtk.h>

#include "winstack.h"

void stats_calculator(GtkAction *action, gpointer data);
void np_correlation(GtkAction *action, gpointer data);

#endif
