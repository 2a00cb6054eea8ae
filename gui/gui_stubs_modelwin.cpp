// Placeholders for the package editor (see gui_stubs_modelwin.h).
#include "gui_stubs_modelwin.h"

int package_editor_exit_check(GtkWidget *) { return 0; }
int query_package_editor(GtkWidget *, const char *) { return 0; }
