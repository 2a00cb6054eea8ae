// The series attributes dialog.
#include <glib/gi18n.h>

#include "varinfo.h"
#include "notyet.h"

void varinfo_dialog(int varnum) { not_available_yet(_("Series attributes")); }

void maybe_reset_varinfo_dialog(void) {}
