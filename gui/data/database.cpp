// Database windows and dataset compaction.
#include <glib/gi18n.h>

#include "database.h"
#include "notyet.h"

int open_named_db_index(const char *fname)
{
    not_available_yet(_("Databases"));
    return 0;
}

void dbnomics_specific_series(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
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

void db_display_series(GtkWidget *, windata_t *) { not_available_yet(_("Showing database series")); }

void db_graph_series(GtkWidget *, windata_t *) { not_available_yet(_("Graphing database series")); }

void db_import_series(GtkWidget *, windata_t *) { not_available_yet(_("Importing database series")); }
