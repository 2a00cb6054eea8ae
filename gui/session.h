// The session: saved objects, the icon view and the session file.
#ifndef SESSION_H
#define SESSION_H

#include <gtk/gtk.h>

#include "winstack.h"

void session_init(void);
void free_session(int on_exit);
GList *get_or_send_gui_models(GList *list);
void verify_clear_data(GtkAction *action, gpointer data);
void save_session_callback(GtkAction *action, gpointer data);
void view_session(GtkAction *action, gpointer data);

#endif
