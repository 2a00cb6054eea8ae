// Browsers of data files, scripts and packages.
#ifndef DATAFILES_H
#define DATAFILES_H

#include <gtk/gtk.h>

#include "winstack.h"

void destroy_file_collections(void);
void show_files(GtkAction *action, gpointer data);

int set_alternate_spk_dir(gpointer vwin, char *path);

// ---- browsers ----

void make_browser_window(int role, const char *path, gpointer data);
// A browser's box and its top row with an empty toolbar; the row.
GtkWidget *browser_top_row(windata_t *vwin);
// Raises the open browser of that role, or makes one.
void display_files(int role);
// Fills a browser's list by its role: 0, or an error (a message was shown).
int populate_filelist(windata_t *vwin, gpointer data);
// The open local browser matching a server one (databases, packages).
windata_t *get_local_viewer(int remote_role);
void listbox_select_first(windata_t *vwin);
void show_server_funcs(GtkWidget *w, windata_t *vwin);
void show_server_dbs(GtkWidget *w, windata_t *vwin);
void show_server_data_pkgs(GtkWidget *w, windata_t *vwin);
void show_local_dbs(void);
void filter_remote_funcs(GtkButton *button, windata_t *vwin);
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
