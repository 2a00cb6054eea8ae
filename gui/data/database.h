// Database windows and dataset compaction.
#ifndef DATABASE_H
#define DATABASE_H

#include <ctime>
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

// The series of a database window: shown, graphed or imported.
void db_display_series(GtkWidget *w, windata_t *vwin);
void db_graph_series(GtkWidget *w, windata_t *vwin);
void db_import_series(GtkWidget *w, windata_t *vwin);

// ---- the package server ----

// A database index window; 0 when shown, 1 when it failed. For a server
// database fname is its name and buf the index text.
int make_db_index_window(int role, char *fname, char *buf, int more);
// The row of the server databases browser: its index window.
void open_remote_db_index(GtkWidget *w, gpointer data);
// "Network status: %s" in the window's status line, shown at once.
void update_statusline(windata_t *vwin, const char *s);
// The core's error (else "Error retrieving data from server") in the
// window's status line, or in an error box without a window.
void show_network_error(windata_t *vwin);
// The "Network status: OK" line under a server window's list.
void add_network_status(windata_t *vwin);
// A listing's file line: 0 with the file name (32 bytes), the time and
// the date text ("%d-%02d-%02d") filled as asked; 1 for another line.
int read_remote_filetime(const char *line, char *fname, time_t *date, char *datestr);
// "Up to date", "Not up to date", "Not installed" or "Unknown: access error".
void get_local_object_status(const char *fname, int role, const char **status, time_t remtime);
// The source label (96 bytes) of a database description.
void get_source_string(char *src, const char *descrip);
int populate_remote_db_list(windata_t *vwin, int *count);
int populate_remote_func_list(windata_t *vwin, int filter);
int populate_remote_data_pkg_list(windata_t *vwin, int *count);
int populate_addons_list(windata_t *vwin);
// Unpacks a downloaded ".ggz" into ".idx", ".bin" and the codebook: 0,
// ERR_FILE_OPEN (a box was shown), or 1 for a bad container.
int ggz_extract(const char *ggzname);
void install_file_from_server(GtkWidget *w, windata_t *vwin);
void pkg_info_from_server(GtkWidget *w, windata_t *vwin);
// The server packages browser's row of that package becomes "Up to date".
void mark_server_package_installed(const char *name);

#endif
