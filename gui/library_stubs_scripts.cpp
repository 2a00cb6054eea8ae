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

int bool_subsample(const char *param, sikvo_opt opt, GtkWidget *dialog)
{
    return not_available_yet(_("Sub-sampling"));
}

namespace {
int csv_exclude_obs = 0;
}

int get_csv_exclude_obs(void) { return csv_exclude_obs; }
void set_csv_exclude_obs(int s) { csv_exclude_obs = s; }

int do_store(char *fname, int action, gpointer data)
{
    return not_available_yet(_("Saving data"));
}
