// Scripts of outside programs run from editors.
#include <glib/gi18n.h>

#include "base_utils.h"
#include "library.h"
#include "notyet.h"

// R runs on the script and its output is shown; an interactive R session
// is started by StartR instead.
void run_R_script(const char *buf, windata_t *vwin)
{
    run_foreign_program(buf, 1, OPT_G);
}

void call_lpsolve_function(const char *buf, const char *fname)
{
    not_available_yet(_("lp_solve models"));
}

void run_x12a_script(const char *buf)
{
    not_available_yet(_("X-13ARIMA-SEATS specifications"));
}
