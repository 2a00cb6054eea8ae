// The choice between the regular robust variants and clustering by a
// series, for the model dialogs' robust-standard-errors button.
#ifndef DIALOGS_CLUSTER_H
#define DIALOGS_CLUSTER_H

#include <gtk/gtk.h>

// cname: the caller's 32-byte buffer holding the cluster series name;
// flags: 4 when clustering is the current choice; robust: non-zero when
// the first choice is the regular robust estimator, zero for QML.
// Returns 1 for clustering (the name written to cname), 0 for the first
// choice, -1 when cancelled.
int hc_config_dialog(char *cname, int flags, int robust, GtkWidget *parent);

#endif
