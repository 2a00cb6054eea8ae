// Browsers of data files, scripts and packages.
#include <glib/gi18n.h>

#include "datafiles.h"
#include "notyet.h"

void destroy_file_collections(void)
{
}

void show_files(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
