// Bundle windows: the menus that the package behind a bundle offers.
#ifndef BUNDLE_MENUS_H
#define BUNDLE_MENUS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

gpointer get_bundle_special_function(gpointer bundle, const char *key);
// Popup menus of a bundle window's toolbar (its members, its plots), or
// NULL for none; the plot menu sets *disable when every plot is ruled out.
GtkWidget *make_bundle_content_menu(struct windata_ *vwin);
GtkWidget *make_bundle_plot_menu(struct windata_ *vwin, int *disable);

// Runs the package's "bundle-print" function on b (the package that made
// the bundle); 0 when it ran.
int try_exec_bundle_print_function(sikvo_bundle *b, PRN *prn);

#endif
