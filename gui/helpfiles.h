// The help system and manuals.
#ifndef HELPFILES_H
#define HELPFILES_H

#include <gtk/gtk.h>

#include "winstack.h"

void helpfile_init(void);
void display_text_help(GtkAction *action, gpointer data);
void display_pdf_help(GtkAction *action, gpointer data);

// Click-for-help in script windows: FALSE at once unless the record is in
// help mode.
gboolean interactive_script_help(GtkWidget *widget, GdkEventButton *event, windata_t *vwin);

void show_gui_help(int code);

#endif
