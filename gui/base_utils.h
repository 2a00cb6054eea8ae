// Base utilities and script windows.
#ifndef BASE_UTILS_H
#define BASE_UTILS_H

#include <gtk/gtk.h>

#include "winstack.h"

// The whole content of a file, or NULL after an error box naming the file.
gchar *sikvo_file_get_contents(const char *fname);
gboolean show_link_cursor(GtkWidget *w, GdkEvent *event, gpointer data);
void do_open_script(int role);
void do_new_script(int role, const char *buf, const char *fname);
void new_script_callback(GtkAction *action, gpointer data);

#endif
