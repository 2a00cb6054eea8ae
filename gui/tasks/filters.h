// Time-series filters: the dialog that smooths the selected series or
// takes out its cycle, draws the results and saves them as new series.
#ifndef FILTERS_H
#define FILTERS_H

#include <gtk/gtk.h>

#include "winstack.h"

void filter_callback(GtkAction *action, gpointer data);

// The default name of a filter's output: the prefix and the series name,
// at most 31 bytes.
void filter_make_savename(char *targ, const char *prefix, const char *vname);
// Whether the Butterworth filter of order n and cutoff c (degrees) risks
// numerical trouble.
int butterworth_may_be_unstable(int n, int cutoff);

#endif
