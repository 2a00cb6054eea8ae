// The plot editor dialog.
#include <glib/gi18n.h>

#include "gpt_dialog.h"
#include "notyet.h"

void set_plotbars_filename(const char *, gpointer) { not_available_yet(_("Plot bars")); }
