// Functions of later modules that the foundation calls. Each keeps its
// name and signature; its owner replaces the body here with the real one in
// its own module and drops the line from this file.
#ifndef GUI_STUBS_GUI5_H
#define GUI_STUBS_GUI5_H

#include <cstdio>
#include <gtk/gtk.h>

#include "winstack.h"

struct opt_combo_spec_;

void data_export_selection_wrapper(int action);
// Help system.
GtkWidget *context_help_button(GtkWidget *hbox, int code);
// Console, window list, session.
// Finders.
void listbox_find(gpointer unused, gpointer data);
void listbox_find_again(gpointer unused, gpointer data);

#endif
