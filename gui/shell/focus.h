// Windows and dialogs that remember which of them has the keyboard focus,
// so that message boxes find a parent; entries with hints; list pop-ups.
#ifndef FOCUS_H
#define FOCUS_H

#include <gtk/gtk.h>

GtkWidget *sikvo_gtk_window(void);
GtkWidget *sikvo_gtk_dialog(void);
GtkWidget *get_focus_window(void);

void set_placeholder_text(GtkWidget *entry, const char *text);
// A new copy of the entry's text without surrounding white space, or NULL
// when nothing but white space is left.
gchar *entry_box_get_real_text(GtkWidget *entry);
gboolean popup_menu_handler(GtkWidget *widget, GdkEventButton *event, gpointer menu);
GtkWidget *add_popup_item(const gchar *label, GtkWidget *menu, GCallback callback,
                          gpointer data);

#endif
