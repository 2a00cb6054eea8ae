// Databases: the local databases list, database index windows, importing,
// showing and graphing their series, and dataset compaction.
#ifndef DATABASE_H
#define DATABASE_H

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
int record_db_open_command(dbwrapper *dw);
void record_db_import(const char *varname, int compact, int method);

// ---- compaction ----

void do_compact_dataset(GtkAction *action, gpointer data);
void do_expand_dataset(GtkAction *action, gpointer data);

#endif
