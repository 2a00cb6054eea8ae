// Placeholders for the script executor, until it is built.
#include <glib/gi18n.h>

#include "library.h"
#include "notyet.h"

void run_native_script(windata_t *vwin, const char *buf, const char *fname, int silent)
{
    not_available_yet(_("Running scripts"));
}

void run_script_fragment(windata_t *vwin, const char *buf)
{
    not_available_yet(_("Running scripts"));
}
