// Spin buttons over observation indices that show observation labels:
// dates for time series, numbers otherwise; typed labels are read back.
#ifndef OBSBUTTON_H
#define OBSBUTTON_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

// role 1 marks the start of a range, 2 its end, 0 a lone spinner. The
// dataset (borrowed) must outlive the spinner.
GtkWidget *obs_button_new(GtkAdjustment *adj, const dataset_record *dset, int role);
// Reads typed text as the start of a dataset that does not exist yet.
GtkWidget *data_start_button(GtkAdjustment *adj, const dataset_record *dset);
int obs_button_get_value(GtkWidget *button);
// The label shown; the text belongs to the widget.
const gchar *obs_button_get_string(GtkWidget *button);
// Each change of button drags partner along so that a start never
// passes its end.
void obs_button_set_partner(GtkWidget *button, GtkWidget *partner);

#endif
