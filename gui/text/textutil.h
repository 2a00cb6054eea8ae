// Find and replace, printing, and copying and saving window content in several formats.
#ifndef TEXTUTIL_H
#define TEXTUTIL_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void model_tex_view(GtkAction *action, gpointer data);
void model_tex_copy(GtkAction *action, gpointer data);
void model_tex_save(GtkAction *action, gpointer data);
void text_replace(GtkWidget *w, gpointer data);
void window_print(GtkWidget *w, struct windata_ *vwin);
void window_copy(struct windata_ *vwin, guint fmt);
int multiple_formats_ok(struct windata_ *vwin);
void window_tex_callback(GtkWidget *w, struct windata_ *vwin);

#endif
