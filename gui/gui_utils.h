// Data opening and registration.
#ifndef GUI_UTILS_H
#define GUI_UTILS_H

#include <gtk/gtk.h>

int verify_open_data(gpointer userdata, int code, gboolean dropped);
int verify_open_session(void);

// 0 when name is acceptable for an object of the given type, else
// reports why and returns non-zero.
int gui_validate_varname(const char *name, int type, GtkWidget *parent);

#endif
