// Bundle windows: the menus that the package behind a bundle offers.
#ifndef BUNDLE_MENUS_H
#define BUNDLE_MENUS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// The name (newly allocated) of the function that the bundle's package
// declares under key ("bundle-plot", "bundle-fcast", ...), or NULL.
gpointer get_bundle_special_function(gpointer bundle, const char *key);
// Popup menus of a bundle window's toolbar (its members, its plots), or
// NULL for none; the plot menu sets *disable when every plot is ruled out.
GtkWidget *make_bundle_content_menu(struct windata_ *vwin);
GtkWidget *make_bundle_plot_menu(struct windata_ *vwin, int *disable);

// "activate" of a content item: saves the member (key = the action's
// name) as an object of its own.
void save_bundled_item_call(GtkAction *action, gpointer p);
// "activate" of a plot item (action name "function:option").
void bundle_plot_call(GtkAction *action, gpointer p);

// Runs a special function on the bundle: spec is NULL (the function the
// package declares under key), a function name, or "name:option".
int exec_bundle_special_function(gpointer bundle, const char *key, const char *spec,
                                 struct windata_ *vwin);

// Runs the package's "bundle-print" function on b (the package that made
// the bundle); 0 when it ran.
int try_exec_bundle_print_function(sikvo_bundle *b, PRN *prn);

function_package *get_package_for_bundle(const sikvo_bundle *b);
// The precheck function's answer for the bundle (which plots make sense),
// or NULL.
sikvo_matrix *run_plot_precheck(ufunc *func, sikvo_bundle *b);
// OK of the coefficient selection of a regularised least-squares bundle.
int kupod_plot_from_selector(struct selector_ *sr);

#endif
