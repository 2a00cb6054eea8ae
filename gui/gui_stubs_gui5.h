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
// File chooser.
void file_selector(int action, int datatype, gpointer data);
// Finders.
void listbox_find(gpointer unused, gpointer data);
void listbox_find_again(gpointer unused, gpointer data);
// Recent-file lists: the sections at the end of the settings file.
void rc_read_file_lists(FILE *fp, const char *prev);
void rc_save_file_lists(FILE *fp);

#endif
