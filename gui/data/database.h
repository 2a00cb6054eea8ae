// Database windows and dataset compaction.
#ifndef DATABASE_H
#define DATABASE_H

#include <gtk/gtk.h>

#include "winstack.h"

int open_named_db_index(const char *fname);
int open_named_remote_db_index(const char *dbname);
void dbnomics_specific_series(GtkAction *action, gpointer data);
void do_compact_dataset(GtkAction *action, gpointer data);
void do_expand_dataset(GtkAction *action, gpointer data);

void sync_db_windows(void);
void open_rats_window(char *fname);
void open_bn7_window(char *fname);
int set_db_dir_callback(gpointer vwin, char *path);

#endif
