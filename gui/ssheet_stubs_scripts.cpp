// Placeholder for joining data, until it is built.
#include <glib/gi18n.h>

#include "gui_stubs_gui6.h"
#include "notyet.h"

int gui_join_data(const char *fname, int ftype) { return not_available_yet(_("Joining data")) == 0; }
