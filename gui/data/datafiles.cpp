// Browsers of data files, scripts and packages.
#include <cstring>
#include <glib/gi18n.h>

#include "datafiles.h"
#include "dbnomics_browse.h"
#include "notyet.h"

void destroy_file_collections(void)
{
}

void show_files(GtkAction *action, gpointer data)
{
    const char *name = gtk_action_get_name(action);
    if (strcmp(name, "LocalSpk") == 0) {
        show_local_funcs();
        return;
    }
    if (strcmp(name, "DBNbrowse") == 0) {
        dbnomics_browser(DBNbrowse, nullptr, nullptr);
        return;
    }
    action_not_available_yet(action);
}

int set_alternate_spk_dir(gpointer, char *) { return not_available_yet(_("Package browser")); }
