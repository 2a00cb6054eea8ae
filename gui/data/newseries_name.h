// The dialog that names a computed series before it joins the dataset.
#ifndef NEWSERIES_NAME_H
#define NEWSERIES_NAME_H

#include "winstack.h"

// Blocking: the proposed name (at least VNAMELEN bytes, made unique first)
// and *descrip (a g_malloc'd string or NULL, replaced when changed) as
// the user leaves them; *cancel is 0 only when OK took an accepted name.
void name_new_series_dialog(char *vname, char **descrip, windata_t *vwin, int *cancel);

#endif
