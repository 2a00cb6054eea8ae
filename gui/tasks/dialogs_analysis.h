// Option dialogs of the periodogram, the kernel density estimate and the
// frequency distribution. They block until closed and run nothing.
#ifndef DIALOGS_ANALYSIS_H
#define DIALOGS_ANALYSIS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

// -1 or 0; *opt gets OPT_O (Bartlett window), OPT_L (log scale) and
// OPT_R or OPT_D (radians or degrees), *bw the Bartlett bandwidth.
int pergm_dialog(sikvo_opt *opt, int *bw, int bwmin, int bwmax, GtkWidget *parent);
// -1, 0 for the Gaussian kernel or 1 for the Epanechnikov kernel; *bw
// gets the bandwidth adjustment factor.
int density_dialog(int v, double *bw);
// -1 or 0. With bins (NULL for a discrete series) the binning: on OK
// either *bins (with *fmin and *fwid NaN) or *fmin and *fwid (with *bins
// 0). *dist gets 0, 3 (normal test) or 11 (gamma test), *plot 1 or 0.
int freq_dialog(const char *title, const char *blurb, int *bins, int n, double *fmin,
                double *fwid, double xmin, double xmax, int *dist, int *plot);

#endif
