// Stand-ins for later modules: each does what its callers treat as
// "nothing happened", or, where that would lose data, the least that keeps
// it.
#include <string>
#include <glib/gi18n.h>

#include "gui_stubs_gui5.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "notyet.h"

void data_export_selection_wrapper(int)
{
    not_available_yet(_("Export data"));
}

GtkWidget *context_help_button(GtkWidget *, int) { return nullptr; }

void listbox_find(gpointer, gpointer)
{
    not_available_yet(_("Find"));
}

void listbox_find_again(gpointer, gpointer)
{
    not_available_yet(_("Find again"));
}
