// Placeholders for the data editor's lock and joining, until they are built.
#include <glib/gi18n.h>

#include "gui_stubs_gui6.h"
#include "notyet.h"

int dataset_locked(void) { return 0; }
int gui_join_data(const char *fname, int ftype) { return not_available_yet(_("Joining data")) == 0; }
