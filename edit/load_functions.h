// Function definitions of the open native scripts, compiled into the
// editor's own core so that calls can be followed to their definitions.
// Only definitions are read: no other command of a script is executed.
#ifndef EDIT_LOAD_FUNCTIONS_H
#define EDIT_LOAD_FUNCTIONS_H

#include <gtk/gtk.h>

#include "winstack.h"

struct exec_state;

// all 0: the page vwin; else every native page of its tabbed window that
// defines functions. The code of the (last) load, 0 on success.
int load_functions(windata_t *vwin, int all);
// Loads every page when the core knows no user function yet.
void maybe_load_functions(windata_t *vwin);
// Non-zero when a line of the text starts with "function ".
int textview_has_functions(GtkWidget *view);
// The line loop over text, with line buffers of MAXLINE bytes.
int real_load_functions(const char *text, exec_state *state, char *line, char *line2);

#endif
