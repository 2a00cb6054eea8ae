// Databases: the local databases list, database index windows, importing,
// showing and graphing their series, and dataset compaction.
#ifndef DATABASE_H
#define DATABASE_H

#include <ctime>
#include <string>
#include <gtk/gtk.h>

#include "sikvo/database.h"
#include "winstack.h"

// Modes of gui_get_db_series.
enum { DB_DISPLAY = 0, DB_GRAPH = 1, DB_IMPORT = 2 };

// The database window a drag onto the main window started from, or NULL.
extern windata_t *vwin_drag_src;

// ---- index files ----

// 0 when the info line is acceptable (its count in *nobs), else 1 after
// an error box; serinfo_problem is the check without the box.
int check_serinfo(const char *str, const char *sername, int *nobs);
int serinfo_problem(const char *str, const char *sername, int *nobs);
// ISO-8859-1 text in line (a buffer of size bytes) becomes UTF-8; 1 when
// that fails (the line then reads "invalid string").
int utf8_correct(char *line, size_t size);
char *real_get_db_description(const char *fullname, const char *binname, const char *binpath);
char *get_db_description(const char *binname);
// Rewrites the index's description line; 0 or 1 when it cannot be done
// (the index is then unchanged).
int write_db_description(const char *binname, const char *descrip);
int read_db_files_in_dir(GDir *dir, const char *path, GtkListStore *store, GtkTreeIter *iter);
int set_db_dir_callback(gpointer vwin, char *path);
int db_is_writable(int role, const char *dbbase);
// Whether the data file of dbbase holds at least nbytes.
int db_binary_holds(const char *dbbase, long nbytes);

// ---- index windows ----

int make_db_index_window(int role, char *fname, char *buf, int more);
// dbname may get ".bin" appended (a buffer of MAXLEN bytes).
int open_named_db_index(char *dbname);
int open_named_remote_db_index(const char *dbname);
void open_db_index(GtkWidget *w, gpointer browser);
void open_rats_window(char *fname);
void open_bn7_window(char *fname);
void display_db_series(windata_t *vwin);
// The selected rows (0-based, in list order), or NULL.
int *db_get_selection_list(windata_t *vwin);
void drag_import_db_series(void);
// Reads a native database window's index into its list again.
int add_local_db_series_list(windata_t *vwin);
void sync_db_windows(void);
void dbnomics_specific_series(GtkAction *action, gpointer data);

// ---- series ----

void gui_get_db_series(windata_t *vwin, int mode);
// The "open" line of the database of dw (NULL: DB.NOMICS) when it is not
// the current one already.
int record_db_open_command(dbwrapper *dw);
// The "data" line of one imported series; while a DB.NOMICS series is
// added (dbnomics_id its code) it names the code.
void record_db_import(const char *varname, int compact, int method);
extern std::string dbnomics_id;
// Spreads a higher-frequency series over series of the open dataset:
// the DB.NOMICS one-series dataset when given, else the values Z of s.
int handle_compact_spread(double **Z, series_info *s, dataset_record *dset, dataset_record *dbset);
// "Disaggregate %s now?" for series v; Yes opens the dialog.
void give_tdisagg_option(int v);

// ---- the package server ----

// The row of the server databases browser: its index window.
void open_remote_db_index(GtkWidget *w, gpointer data);
// The rows of a server database's index text.
void fill_remote_db_index(windata_t *vwin, const char *text);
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
// Unpacks a downloaded ".ggz" into ".idx", ".bin" and the codebook,
// replacing an installed copy only when all was read: 0, ERR_FILE_OPEN
// (a box was shown), or 1 for a bad container.
int ggz_extract(const char *ggzname);
void install_file_from_server(GtkWidget *w, windata_t *vwin);
void pkg_info_from_server(GtkWidget *w, windata_t *vwin);
// The server packages browser's row of that package becomes "Up to date".
void mark_server_package_installed(const char *name);

// Dragging a server database or package onto the local browser installs
// it: the server lists are drag sources (do_db_drag remembers the window
// in vwin_drag_src), the local lists drop targets
// (remote_window_handle_drag hands the drop's kind, 3 for a database and
// 4 for a package, to drag_file_from_server).
void do_db_drag(GtkWidget *w, GdkDragContext *ctx, GtkSelectionData *sel, guint info, guint time,
                windata_t *vwin);
void server_list_drag_source(windata_t *vwin);
void drag_file_from_server(guint info);
void remote_window_handle_drag(GtkWidget *w, GdkDragContext *ctx, gint x, gint y, GtkSelectionData *data,
                               guint info, guint time, gpointer p);
void server_drop_target(windata_t *vwin);

// ---- compaction ----

void do_compact_dataset(GtkAction *action, gpointer data);
void do_expand_dataset(GtkAction *action, gpointer data);

#endif
