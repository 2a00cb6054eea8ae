// Viewer windows.
#ifndef VIEWERS_H
#define VIEWERS_H

#include "winstack.h"

// "destroy" handler of a window: frees its record and what the record owns.
void free_windata(GtkWidget *w, gpointer data);
windata_t *view_script(const char *fname, int editable, int role);

#endif
