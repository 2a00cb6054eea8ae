// The data join dialog.
#ifndef JOIN_GUI_H
#define JOIN_GUI_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

int gui_join_data(const char *fname, int ftype);

#endif
