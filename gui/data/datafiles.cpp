// Browsers of data files, scripts and packages.
#include <cstring>
#include <glib/gi18n.h>

#include "datafiles.h"
#include "notyet.h"

void destroy_file_collections(void)
{
}

void show_files(GtkAction *action, gpointer data)
{
    struct { const char *name; int role; } roles[] = {
        {"DisplayDataFiles", DisplayDataFiles}, {"DisplayScripts", DisplayScripts}, {"NativeDB", NativeDB},
        {"RemoteDB", RemoteDB}, {"LocalSpk", LocalSpk}, {"RemoteSpk", RemoteSpk}, {"Addons", Addons},
        {"DBNbrowse", DBNbrowse},
    };
    const char *name = gtk_action_get_name(action);
    for (const auto &r : roles) {
        if (strcmp(name, r.name) == 0) {
            display_files(r.role);
            return;
        }
    }
    action_not_available_yet(action);
}

int set_alternate_spk_dir(gpointer, char *) { return not_available_yet(_("Package browser")); }
