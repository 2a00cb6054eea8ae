// Data opening and registration.
#ifndef GUI_UTILS_H
#define GUI_UTILS_H

#include <gtk/gtk.h>

int verify_open_data(gpointer userdata, int code, gboolean dropped);
int verify_open_session(void);

#endif
