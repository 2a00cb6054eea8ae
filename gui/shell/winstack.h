// The program-window record, one per non-dialog window, and its
// constructors.
#ifndef WINSTACK_H
#define WINSTACK_H

#include <string>
#include <gtk/gtk.h>
#include <gtksourceview/gtksource.h>

#include "sikvo/libsikvo.h"

#define VW_FNAMELEN 512

enum windata_flags {
    VW_HELP_MODE = 1 << 0,
    VW_TEMP_FILE = 1 << 1,
    VW_CHANGED = 1 << 3,
    VW_PLOT_CMDS = 1 << 4,
    VW_IN_TAB = 1 << 5,
    VW_HAS_CODEBOOK = 1 << 6,
    VW_SERIES_VIEW = 1 << 7,
    VW_NO_SAVE_AS = 1 << 8,
    VW_FIND_BAR = 1 << 9,
    VW_TAB_PAGE = 1 << 10,
    VW_EMBEDDED = 1 << 11
};

typedef struct windata_ windata_t;

struct windata_ {
    GtkWidget *toplevel;
    GtkWidget *host_window;     // borrowed: the tabbed window of a tab page
    GtkWidget *hpanes1;
    GtkWidget *hpanes2;
    GtkWidget *vbox;
    GtkWidget *text;
    GtkWidget *listbox;
    GtkWidget *toolbar;
    GtkWidget *finder;
    GtkWidget *status;
    GtkWidget *popup;
    GtkUIManager *ui;
    windata_t *parent;          // borrowed
    windata_t **children;
    gpointer data;              // owned or not according to the role
    int active_var;
    int role;
    int n_model_tests;
    int n_children;
    guint32 flags;
    char fname[VW_FNAMELEN];
    GtkSourceBuffer *sbuf;      // borrowed from the text view
};

typedef windata_t windata;

void preset_viewer_flag(guint32 flags);
windata_t *vwin_new(int role, gpointer data);
windata_t *sikvo_viewer_new(int role, const char *title, gpointer data);
windata_t *sikvo_viewer_new_with_parent(windata_t *parent, int role,
                                        const char *title, gpointer data);
windata_t *sikvo_browser_new(int role, const char *title);
void set_main_winpos(int pos);
GtkWidget *vwin_toplevel(windata_t *vwin);
void sikvo_viewer_present(windata_t *vwin);
void sikvo_viewer_destroy(windata_t *vwin);
void sikvo_viewer_set_title(windata_t *vwin, const char *title);
int sikvo_viewer_set_fname(windata_t *vwin, const char *fname);
void vwin_record_toolbar_popup(windata_t *vwin, GtkWidget *menu);
void vwin_free_toolbar_popups(windata_t *vwin);
void vwin_record_action(windata_t *vwin, GtkAction *action);
void vwin_action_set_sensitive(windata_t *vwin, const char *name, gboolean s);

// ---- the window list ----
void window_list_add(GtkWidget *w, int role);
void window_list_remove(GtkWidget *w, GtkActionGroup *group);
void window_list_revise_label(GtkWidget *targ, const char *label);
void plot_window_set_label(GtkWidget *w);
gchar *get_window_title(GtkWidget *w);
GtkWidget *window_from_action(GtkAction *action);
void window_list_popup(GtkWidget *src, GdkEvent *event, gpointer p);
void vwin_winlist_popup(GtkWidget *src, GdkEvent *event, gpointer p);
gboolean catch_winlist_key(GtkWidget *w, GdkEventKey *event, gpointer p);
void cascade_session_windows(GtkAction *action, gpointer data);
GtkWidget *real_add_winlist(windata_t *vwin, GtkWidget *window, GtkWidget *hbox);
void vwin_add_winlist(windata_t *vwin);
void window_add_winlist(GtkWidget *window, GtkWidget *hbox);
int n_listed_windows_now(void);

windata_t *get_editor_for_file(const char *filename);
GtkWidget *get_viewer_for_plot(const char *filename);
windata_t *get_browser_for_database(const char *filename);
windata_t *get_browser_for_sikvo_database(const char *filename);
windata_t *get_viewer_for_data(const gpointer data);
windata_t *get_browser_for_role(int role, const char *path);
int get_script_output_number(void);
windata_t *get_unique_output_viewer(void);
GtkWidget *get_window_for_data(const gpointer data);
GtkWidget *get_window_for_plot(const gpointer data);
void maybe_close_window_for_user_var(const gpointer data, int vtype);
int package_being_edited(const char *pkgname, GtkWidget **pw);
int highest_numbered_variable_in_winstack(void);
// A window that reads the listed series by number says so: a deletion
// that would renumber them keeps them while the window is open.
void window_hold_series(GtkWidget *w, const int *list);
// The title of an open window that holds series v as its highest, or "".
std::string window_holding_series(int v);
GList *windowed_model_list(void);
int window_list_exit_check(void);
// Closes the windows of the session, keeping the tools (scripts, logs,
// help, browsers); with OPT_P also the windows of what the core keeps
// (models on its stack, user matrices and bundles).
void close_session_windows(sikvo_opt opt);

#endif
