// What the browser modules share: the browser frame (datafiles.cpp), the
// collections (datafiles_coll.cpp), the package lists (datafiles_spk.cpp)
// and the local databases list (database_files.cpp).
#ifndef DATAFILES_PRIV_H
#define DATAFILES_PRIV_H

#include <gtk/gtk.h>

#include "winstack.h"

// The computer's name for the local browsers' titles, or "local machine".
const char *browser_host_title(void);
void listbox_select_first(windata_t *vwin);
GtkListStore *browser_list_store(windata_t *vwin);
// The selected row's text in column col, "" when nothing is selected.
char *browser_selected_text(windata_t *vwin, int col);

// ---- collections ----
struct file_collection;
// The collections of the role's kind (0 data, 1 scripts) in their order;
// they are searched for first when not yet. NULL after the failure
// message; *n their number.
file_collection **get_file_collections(int type, int *n);
const char *collection_title(const file_collection *c);
void collection_set_listbox(file_collection *c, GtkWidget *listbox);
int read_file_descriptions(windata_t *vwin, gpointer collection);
void browser_open_data(GtkWidget *w, windata_t *vwin);
void browser_open_ps(GtkWidget *w, windata_t *vwin);
void show_datafile_info(GtkWidget *w, windata_t *vwin);
gboolean enter_opens_file(GtkWidget *w, GdkEventKey *key, windata_t *vwin);

// ---- packages (datafiles_spk.cpp) ----
int populate_spk_list(windata_t *vwin);
int populate_spk_registry_list(windata_t *vwin);
void check_extra_buttons_state(GtkTreeSelection *sel, windata_t *vwin);
gboolean funcfiles_popup_handler(GtkWidget *w, GdkEventButton *event, windata_t *vwin);
// Control+R / Control+S in the local packages browser; TRUE when handled.
gboolean spk_browser_key(windata_t *vwin, guint upper_key);
void show_function_info(GtkWidget *, windata_t *vwin);
void show_function_code(GtkWidget *, windata_t *vwin);
void show_function_sample(GtkWidget *, windata_t *vwin);
void browser_del_func(GtkWidget *, windata_t *vwin);
void browser_call_func(GtkWidget *, windata_t *vwin);
void add_func_to_menu(GtkWidget *, windata_t *vwin);
void spk_registry_remove(GtkWidget *, windata_t *vwin);
void show_package_resources(GtkWidget *, windata_t *vwin);
void show_package_doc(GtkWidget *, windata_t *vwin);
void alt_funcs_dir(GtkWidget *, windata_t *vwin);

// ---- the server browsers (datafiles_remote.cpp) ----
// The right-click menu of the server packages and add-ons lists.
gboolean server_popup_handler(GtkWidget *w, GdkEventButton *event, windata_t *vwin);
// The categories filter of the server packages browser, when the server
// has categories.
void add_server_filter(windata_t *vwin, GtkWidget *hbox);

// ---- local databases (database_files.cpp) ----
int populate_dbfilelist(windata_t *vwin, int *nfiles);

#endif
