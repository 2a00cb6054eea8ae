// Program entry of sikvo: start-up and shut-down, the program-wide
// globals, the pending file, and the main window's action table.
#ifndef SIKVO_H
#define SIKVO_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

#define TRYFILE_LEN 1024

extern dataset_record *dataset;
extern MODEL *model;
extern windata_t *mdata;
extern int data_status;
extern char datafile[MAXLEN];
extern char scriptfile[MAXLEN];
extern float gui_scale;
extern int mainwin_width;
extern int mainwin_height;
extern int main_x;
extern int main_y;
extern GtkTargetEntry sikvo_drag_targets[];

// The options of the command line, as parsed.
struct sikvo_options {
    int optrun = 0, opteng = 0, optbasque = 0, optdump = 0, ignore_rc = 0;
    int optdebug = 0, optver = 0, optnew = 0, optsingle = 0;
    char *optdb = nullptr, *optwebdb = nullptr, *optpkg = nullptr;
    char filearg[512] = "";
};

// Parses the command line without opening the display; on error returns
// FALSE with *err set. Remaining arguments: the first becomes the file.
gboolean sikvo_parse_options(int *argc, char ***argv, sikvo_options *opts, GError **err);
void sikvo_options_free(sikvo_options *opts);

int sikvo_main(int argc, char **argv);

void gui_nls_init(void);
// Around GTK's start: the display is opened without OpenGL, unless the
// user's environment says otherwise (GDK_GL).
void display_gl_off(void);
void display_gl_restore(void);
void noalloc(void);
int should_ignore_rc(void);
void set_tryfile(const char *fname);
char *get_tryfile(void);
void clear_tryfile(void);
int tryfile_is_set(void);
void record_sikvo_binary_path(const char *argv0);
const char *get_sikvo_binary_path(void);
void new_instance_callback(GtkAction *action, gpointer data);
void gui_show_activity(void);
gboolean mainwin_config(GtkWidget *w, GdkEventConfigure *event, gpointer data);
float scale_from_font(const char *fontname);
void open_tryfile(gboolean startup, gboolean dropped);
void compute_main_window_size(float scale, int swallow, GdkScreen *screen,
                              int *width, int *height);

// Builds the main window's menus from "sikvomain.xml"; FALSE when there
// is no menu bar.
gboolean make_main_menus(windata_t *vwin);
int n_main_entries(void);

// Main window and series list.
// The series list and the labels under the menus.
void make_main_window_layout(windata_t *vwin);
void populate_varlist(void);
void clear_varlist(GtkWidget *widget);
void mdata_select_last_var(void);
int mdata_selection_count(void);
int mdata_active_var(void);
int n_ok_series(void);
void check_varmenu_state(GtkTreeSelection *select, windata_t *vwin);
void mdata_avoid_zero(GtkTreeView *view, gpointer p);
gboolean main_popup_handler(GtkWidget *widget, GdkEventButton *event, windata_t *vwin);
gboolean is_control_key(guint keyval);
void make_list_from_main(void);
int gui_restore_sample(dataset_record *dset);
int mainwin_insert_vwin(windata_t *vwin);
void do_stop_script(GtkWidget *w, gpointer p);
int clear_stop_script(PRN *prn);
char *user_friendly_menu_path(const char *path, int flag);
// The file named by a dropped URI list, in fname (TRYFILE_LEN bytes);
// non-zero when the drop names no usable file.
int dropped_file_name(const char *text, char *fname);
void listbox_select_row(GtkTreeSelection *selection, gpointer data);
gboolean listbox_double_click(GtkWidget *widget, GdkEventButton *event, windata_t *vwin);
gboolean listbox_drag(GtkWidget *listbox, GdkEventMotion *event, gpointer data);
void sikvo_show_console(GtkAction *action, gpointer data);
void mdata_select_all(void);
void mdata_select_list(void);
void mdata_handle_paste(void);
void mdata_handle_drag(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                       GtkSelectionData *data, guint info, guint time, gpointer p);
gboolean catch_mdata_key(GtkWidget *w, GdkEventKey *event, windata_t *vwin);

#endif
