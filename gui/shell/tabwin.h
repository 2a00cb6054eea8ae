// Tabbed windows: native scripts, foreign-language scripts and models as
// pages of one window each.
#ifndef TABWIN_H
#define TABWIN_H

#include <gtk/gtk.h>

#include "winstack.h"

typedef struct tabwin_ tabwin_t;

struct tabwin_ {
    int role;
    GtkWidget *window;
    GtkWidget *toolbar_box;
    GtkWidget *toolbar;      // borrowed: the current page's toolbar
    GtkWidget *notebook;
    GtkWidget *dialog;       // borrowed
    GtkWidget *dialog_page;  // borrowed
};

windata_t *viewer_tab_new(int role, const char *name, gpointer data);
void show_tabbed_viewer(windata_t *vwin);
void tabwin_tab_set_title(windata_t *vwin, const char *title);
const gchar *tabwin_tab_get_title(windata_t *vwin);
void tabwin_tab_set_status(windata_t *vwin);
void tabwin_tab_present(windata_t *vwin);
void tabwin_tab_destroy(windata_t *vwin);
void tabwin_register_toolbar(windata_t *vwin);
void tabwin_register_dialog(GtkWidget *w, gpointer p);
void tabwin_navigate(windata_t *vwin, guint key);
int tabwin_exit_check(GtkWidget *w);
gboolean tabedit_quit_check(GtkWidget *w, GdkEvent *event, gpointer p);
int window_is_undockable(windata_t *vwin);
int window_is_dockable(windata_t *vwin);
void add_undock_popup_item(GtkWidget *menu, windata_t *vwin);
void add_dock_popup_item(GtkWidget *menu, windata_t *vwin);
void script_editor_show_new_open(windata_t *vwin, gboolean show);
windata_t *tabwin_get_editor_for_file(const char *filename, GtkWidget *w);
// The tabbed window that holds pages of the role, or NULL.
GtkWidget *tabwin_window_for_role(int role);
// The page of either script editor that shows the file, or NULL.
windata_t *tabwin_page_for_file(const char *filename);
windata_t *get_tab_for_data(const gpointer data, GtkWidget *w);
void tabwin_close_models_viewer(GtkWidget *w);
// Closes the models viewer's pages that keep() turns down; the window goes
// too when it would keep none.
void tabwin_trim_models_viewer(GtkWidget *w, bool (*keep)(const windata_t *));
int highest_numbered_var_in_tabwin(tabwin_t *tabwin, const dataset_record *dset);
GList *list_add_tabwin_models(tabwin_t *tabwin, GList *list);
windata_t *window_get_active_vwin(GtkWidget *window);
gboolean catch_tabwin_key(GtkWidget *w, GdkEventKey *event, tabwin_t *tabwin);
void undock_tabbed_viewer(GtkWidget *w, windata_t *vwin);
void dock_viewer(GtkWidget *w, windata_t *vwin);

#endif
