// The task dialogs: formats of copied and typeset output, pasted data and
// database descriptions.
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "notyet.h"

void database_description_dialog(const char *) { not_available_yet(_("Database descriptions")); }

int paste_data_dialog(int *append) { return -1; }

void tex_format_dialog(GtkAction *action, gpointer) { action_not_available_yet(action); }

void copy_format_dialog(struct windata_ *, int) { not_available_yet(_("Copy format dialog")); }


void spk_open_dialog(const char *)
{
    not_available_yet(_("Function packages"));
}
