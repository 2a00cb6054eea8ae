// The graphic saver: a shown graph written in another graphics format.
#include <glib/gi18n.h>

#include "graphics.h"
#include "notyet.h"

int save_graphic_to_file(gpointer, const char *) { return not_available_yet(_("Saving graphics")); }
