// Placeholder for the file chooser with a start folder, until it is built.
#include <glib/gi18n.h>

#include "gui_stubs_gui6.h"
#include "notyet.h"

void file_selector_with_startdir(int action, const char *startdir, GtkWidget *parent)
{
    not_available_yet(_("File chooser"));
}
