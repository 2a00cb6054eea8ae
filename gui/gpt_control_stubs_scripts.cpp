// Placeholder for gnuplot scripts run from editors, until it is built.
#include <glib/gi18n.h>

#include "gui_stubs_gui6.h"
#include "notyet.h"

void run_gnuplot_script(const char *buf, windata_t *vwin) { not_available_yet(_("Gnuplot scripts")); }
