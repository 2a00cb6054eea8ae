// The task dialogs: sample and range, formats of copied and typeset output,
// pasted data and database descriptions.
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "notyet.h"

void database_description_dialog(const char *) { not_available_yet(_("Database descriptions")); }

int paste_data_dialog(int *append) { return -1; }



void rand_seed_dialog(GtkAction *action, gpointer) { action_not_available_yet(action); }
void range_dummy_dialog(GtkAction *action, gpointer) { action_not_available_yet(action); }
void sample_range_dialog(GtkAction *action, gpointer) { action_not_available_yet(action); }
void sample_restrict_dialog(GtkAction *action, gpointer) { action_not_available_yet(action); }

void spk_open_dialog(const char *)
{
    not_available_yet(_("Function packages"));
}
