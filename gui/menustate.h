// Enabling of the main menu by data, sample and session; the main
// window's title and labels.
#ifndef MENUSTATE_H
#define MENUSTATE_H

#include <gtk/gtk.h>

void set_workdir_label(void);
void session_menu_state(gboolean s);
void sample_menubar_state(gboolean s);
void dataset_menubar_state(gboolean s);
void check_var_labels_state(GtkMenuItem *item, gpointer data);
void menu_item_set_tooltip(GtkUIManager *ui, const char *path, const char *tip);
void flip(GtkUIManager *ui, const char *path, gboolean s);

#endif
