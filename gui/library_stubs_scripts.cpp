// Placeholders of the library module for sub-sampling and saving data,
// and the CSV option the export dialog sets.
#include <glib/gi18n.h>

#include "library.h"
#include "notyet.h"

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
