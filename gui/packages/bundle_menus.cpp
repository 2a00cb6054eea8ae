// Bundle windows: the menus that the package behind a bundle offers.
#include <glib/gi18n.h>

#include "bundle_menus.h"
#include "notyet.h"

gpointer get_bundle_special_function(gpointer, const char *) { return nullptr; }

GtkWidget *make_bundle_content_menu(struct windata_ *) { return nullptr; }

GtkWidget *make_bundle_plot_menu(struct windata_ *, int *) { return nullptr; }
