// Calls of packaged functions from the menus.
#ifndef FNCALL_H
#define FNCALL_H

#include <gtk/gtk.h>

#include "winstack.h"

void maybe_add_packages_to_menus(windata_t *vwin);
void destroy_gui_package_info(void);
int edit_specified_package(const char *fname);
void gui_define_list(GtkAction *action, gpointer data);
void geoplot_callback(GtkAction *action, gpointer data);
void spk_menu_callback(GtkAction *action, gpointer data);

int pkg_get_data_requirement(gpointer ptr);
void maybe_add_packages_to_model_menus(struct windata_ *vwin);
int real_do_kupod(const char *list, sikvo_opt opt, gpointer extra);

#endif
