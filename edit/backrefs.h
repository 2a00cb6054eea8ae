// Jumps from a call of a user function to its definition in any native
// page of the editor, and back again; jumps stack up.
#ifndef EDIT_BACKREFS_H
#define EDIT_BACKREFS_H

#include <gtk/gtk.h>

#include "winstack.h"

// Alt+.: the definition of the function named under the cursor.
void alt_dot_find(windata_t *vwin);
// Alt+, and the popup's "Back": where the last jump started.
void editor_go_back(void);
int editor_has_backref(void);
// The "Find definition" link of a call-tip window (box: the tip's box).
void add_funcdef_finder(const char *signature, GtkWidget *box, windata_t *vwin);
// Searches the native pages in order for needle and jumps to the first
// match; 1 when it jumped.
int find_in_notebook(windata_t *vwin, const char *needle);

#endif
