// Enabling of the main menu by data, sample and session; the main
// window's title and labels; the series list's pop-up menus.
#ifndef MENUSTATE_H
#define MENUSTATE_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

// A row of the series-list pop-up tables; applicability 0 one series
// only, 1 several series only, 2 both; an empty label is a separator.
struct popup_entry {
    int code;
    const char *label;
    int app;
};

void flip(GtkUIManager *ui, const char *path, gboolean s);
void menu_item_set_tooltip(GtkUIManager *ui, const char *path, const char *tip);
void action_entry_init(GtkActionEntry *entry);
void action_group_add_entries(GtkActionGroup *group, const GtkActionEntry *entries, guint n,
                              gpointer data);

// Menu bars of windows built with a UI manager, and items merged into them
// afterwards; each merge returns its merge id.
struct windata_;
int vwin_add_ui(struct windata_ *vwin, GtkActionEntry *entries, gint n_entries,
                const gchar *ui_info);
guint vwin_menu_add_item(struct windata_ *vwin, const gchar *path, GtkActionEntry *entry);
guint vwin_menu_add_items(struct windata_ *vwin, const gchar *path, GtkActionEntry *entries,
                          int n);
guint vwin_menu_add_radios(struct windata_ *vwin, const gchar *path,
                           GtkRadioActionEntry *entries, int n, int deflt, GCallback callback);
guint vwin_menu_add_menu(struct windata_ *vwin, const gchar *path, GtkActionEntry *entry);
void vwin_menu_add_separator(struct windata_ *vwin, const gchar *path);
guint vwin_menu_add_item_unique(struct windata_ *vwin, const gchar *aname, const gchar *path,
                                GtkActionEntry *entry);

void dataset_menubar_state(gboolean s);
void time_series_menu_state(gboolean s);
void panel_menu_state(gboolean s);
void ts_or_panel_menu_state(gboolean s);
void sample_related_menu_state(void);
void variable_menu_state(gboolean s);
void iconview_menubar_state(gboolean s);
void session_menu_state(gboolean s);
void sample_menubar_state(gboolean s);
void drop_obs_state(gboolean s);
void check_var_labels_state(GtkMenuItem *item, gpointer data);
void spk_menuitems_state(void);

void set_sample_label(dataset_record *dset);
void clear_sample_label(void);
void set_main_window_title(const char *name, gboolean modified);
void set_workdir_label(void);
void refresh_data(void);
const char *get_pd_string(const dataset_record *dset);

GtkWidget *build_var_popup(int selvar);
GtkWidget *build_selection_popup(void);
int series_is_dummifiable(int v);

#endif
