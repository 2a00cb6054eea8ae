// Calls of packaged functions from the menus.
#include <glib/gi18n.h>

#include "fncall.h"
#include "notyet.h"

void maybe_add_packages_to_menus(windata_t *vwin)
{
}

void destroy_gui_package_info(void)
{
}

int edit_specified_package(const char *fname)
{
    not_available_yet(_("Package editor"));
    return 0;
}

void gui_define_list(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void geoplot_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void spk_menu_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

int pkg_get_data_requirement(gpointer ptr) { return 0; }

void maybe_add_packages_to_model_menus(struct windata_ *) {}

int real_do_kupod(const char *, sikvo_opt, gpointer)
{
    not_available_yet(_("Regularized least squares"));
    return 2;
}
