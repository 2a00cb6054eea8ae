// The data join dialog.
#include <glib/gi18n.h>

#include "join-gui.h"
#include "notyet.h"

int gui_join_data(const char *fname, int ftype) { return not_available_yet(_("Joining data")) == 0; }
