// Browsers of data files, scripts and packages.
#ifndef DATAFILES_H
#define DATAFILES_H

#include <gtk/gtk.h>

#include "winstack.h"

// ---- browser windows ----

// Menu actions "DisplayDataFiles", "DisplayScripts", "NativeDB",
// "RemoteDB", "LocalSpk", "RemoteSpk", "Addons" and "DBNbrowse".
void show_files(GtkAction *action, gpointer data);
// Raises the open browser of the role or makes one.
void display_files(int role);
// path and data serve the DB.NOMICS roles only.
void make_browser_window(int role, const char *path, gpointer data);
// The box holding the list of the browser's role, with its columns.
GtkWidget *files_vbox(windata_t *vwin);
// Fills the browser's list by its role; data: the collection of a
// collection page, or the address of a row count for the databases list.
int populate_filelist(windata_t *vwin, gpointer data);
gboolean catch_browser_key(GtkWidget *w, GdkEventKey *key, windata_t *vwin);
void show_local_dbs(void);
void show_native_dbs(void);
void show_server_dbs(void);
void show_server_funcs(void);
void show_server_data_pkgs(void);
// For a server browser's role, the open browser of its local counterpart.
windata_t *get_local_viewer(int remote_role);
// Removes the first row whose column 0 is name and, with a value, whose
// column is value.
void browser_delete_row_by_content(GtkWidget *listbox, const char *name, int column, const char *value);

// ---- data-file and script collections ----

// Forgets the collections found: the next browser searches the disk again.
void destroy_file_collections(void);
// A double click in a data-file or script browser opens the row's file.
void browser_double_click(windata_t *vwin);
// The name without a known data or script extension (in place).
char *strip_extension(char *s);
// dir and fname joined in a static buffer; a final "." of dir is removed
// first (in place).
const char *full_path(char *dir, const char *fname);

int set_alternate_spk_dir(gpointer vwin, char *path);

// ---- the server browsers ----

// The server packages list's filter button.
void filter_remote_funcs(GtkButton *button, windata_t *vwin);
// "Info" of the add-ons browser.
void show_addon_info(GtkWidget *w, windata_t *vwin);

// ---- the package browsers ----

void show_local_funcs(void);
void show_spk_registry(void);
// Shows a package's information (PKG_INFO_VIEW), code (PKG_CODE_VIEW) or
// sample script (PKG_SAMPLE_VIEW); the window, or NULL after an error.
windata_t *display_function_package_data(const char *name, const char *path, int role);
void browser_insert_spk_info(const char *name, const char *version, const char *date,
                             const char *author, const char *summary, const char *dir,
                             int own_dir, int pdf, GtkListStore *store);
// The local browser's "Add to menu" button for that package (vwin NULL:
// the open local browser, if any).
void set_spk_add_button_state(const char *name, windata_t *vwin, int state);
// code 5 rebuilds the registry list, 6 drops the package's row.
void maybe_update_pkg_registry_window(const char *name, int code);
// Lists a package file in the local packages browser, when that is open, from
// the file's header; own_dir also when the file sits in a folder of its name.
void update_spk_browser_from_file(const char *filename, const char *pkgname, int own_dir);
void maybe_update_spk_browser(const char *name, const char *version, const char *date,
                              const char *author, const char *summary, const char *path,
                              int own_dir, int pdf);
// The folder the local browser lists instead of the installed packages.
char *spk_browser_get_alt_path(void);
// After an install: the local package browser is brought up to date and
// menu attachment is offered.
void maybe_update_pkgview(const char *filename, const char *pkgname, int zipfile, GtkWidget *parent);
// A double click in a package browser.
void spk_browser_double_click(windata_t *vwin);

#endif
