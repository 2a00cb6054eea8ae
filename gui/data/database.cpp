// Database windows and dataset compaction.
#include <cstdlib>
#include <glib/gi18n.h>

#include "database.h"
#include "dialogs_tasks.h"
#include "fncall_addons.h"
#include "notyet.h"

int open_named_db_index(const char *fname)
{
    not_available_yet(_("Databases"));
    return 0;
}

int open_named_remote_db_index(const char *dbname)
{
    not_available_yet(_("Remote databases"));
    return 0;
}

void dbnomics_specific_series(GtkAction *, gpointer)
{
    char *code = nullptr;
    if (dbnomics_dialog(&code, nullptr) == 0) {
        dbnomics_get_series_call(code);
    }
    free(code);
}

void do_compact_dataset(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_expand_dataset(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void sync_db_windows(void) {}

void open_rats_window(char *) { not_available_yet(_("RATS databases")); }

void open_bn7_window(char *) { not_available_yet(_("PcGive databases")); }

int set_db_dir_callback(gpointer, char *) { return not_available_yet(_("Database browser")); }
