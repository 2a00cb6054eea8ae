// Data opening and registration.
#ifndef GUI_UTILS_H
#define GUI_UTILS_H

#include <string>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// Bits of data_status.
enum data_status_bits {
    HAVE_DATA = 0x01,
    BOOK_DATA = 0x02,      // a file of the installation's data collection
    USER_DATA = 0x04,
    IMPORT_DATA = 0x08,
    GUI_DATA = 0x10,       // made in the GUI, not read from a data file
    MODIFIED_DATA = 0x20,
    GZIPPED_DATA = 0x40,
    SESSION_DATA = 0x80
};

// Flags of real_register_data.
enum data_register_flags {
    DATA_REG_OPEN = 0x01,      // opened from a file: recorded, recent files
    DATA_REG_CALLBACK = 0x02,  // opened by a script command
    DATA_REG_SESSION = 0x04,   // data of a session file
    DATA_REG_MODIFIED = 0x08,
    DATA_REG_BUILT = 0x10,
    DATA_REG_CLIPBOARD = 0x20,
    DATA_KEEP_FOCUS = 0x40
};

extern int orig_vars;

int verify_open_data(gpointer userdata, int code, gboolean dropped);
int verify_open_session(void);
// 1 on success, 0 on failure (reported) or cancel.
int do_open_data(windata_t *fwin, int code);
int get_imported_data(char *fname, int ftype, int append, sikvo_opt opt);
void finalize_data_open(const char *fname, int ftype, int import, int append,
                        const int *plist, GtkWidget *parent);
void real_register_data(int flag, const char *user_fname, const int *plist);
void register_data(int flag);
void register_startup_data(const char *fname);
void mark_dataset_as_modified(void);
// The data as they are now are those of their file (just read or
// written): changes are counted from here.
void mark_dataset_as_unmodified(void);
void gui_record_data_opening(const char *fname, const int *plist);
// The "open" command that records an opening of fname (NULL: datafile)
// with the spreadsheet options plist (or NULL).
std::string data_opening_command(const char *fname, const int *plist);

// 0 when name is acceptable for an object of the given type, else
// reports why and returns non-zero.
int real_gui_validate_varname(const char *name, int type, int mode, GtkWidget *parent);
int gui_validate_varname_strict(const char *name, int type, GtkWidget *parent);
int gui_validate_varname(const char *name, int type, GtkWidget *parent);
int gui_validate_varname_easy(const char *name, int type);

// The model window: an estimated single-equation model's printed output
// under menus built for its estimator.
windata_t *view_model(PRN *prn, MODEL *pmod, const char *title);
gboolean check_model_menu(GtkWidget *w, GdkEventButton *event, gpointer data);
int latex_is_ok(void);
void close_model(GtkAction *action, gpointer data);
sikvo_opt get_tex_eqn_opt(void);

// In tests: read the UI definition from fname (NULL: the installation's
// file) at the next model window.
void model_ui_use_file(const char *fname);

// VAR, VECM and system windows: the menu bar, its items and callbacks.
void add_system_ui_to_vwin(windata_t *vwin);
void add_system_menu_items(windata_t *vwin, int role);
gboolean check_VAR_menu(GtkWidget *w, GdkEventButton *event, gpointer data);
void system_test_call(GtkAction *action, gpointer data);
void system_data_callback(GtkAction *action, gpointer data);
void system_forecast_callback(GtkAction *action, gpointer data);
void system_resid_plot_call(GtkAction *action, gpointer data);
void system_resid_mplot_call(GtkAction *action, gpointer data);
void VAR_roots_plot_call(GtkAction *action, gpointer data);
void combined_EC_plot_call(GtkAction *action, gpointer data);
void VAR_model_data_callback(GtkAction *action, gpointer data);
void impulse_plot_call(GtkAction *action, gpointer data);
void multiple_irf_plot_call(GtkAction *action, gpointer data);
void FEVD_plot_call(GtkAction *action, gpointer data);
void VECM_add_matrix(GtkAction *action, gpointer data);
// The Cholesky ordering of a VAR's impulse responses: a copy of the VAR's
// own or the natural order 0..n-1 (NULL for one equation); the list that
// shows it in a dialog and rewrites it as rows move.
sikvo_matrix *cholesky_order_vector(const VAR_model *var);
void dialog_add_order_selector(GtkWidget *dlg, const VAR_model *var, sikvo_matrix *ordvec);
void sensitize_up_down(GtkWidget *view, GtkWidget *up, GtkWidget *down);
void set_order_vec(GtkWidget *view, sikvo_matrix *vec);
void shift_var_up(GtkWidget *button, gpointer p);
void shift_var_down(GtkWidget *button, gpointer p);
// The impulse-response dialog: the horizon (0 and a negative result when
// cancelled); the bootstrap choices written back when accepted.
int impulse_response_setup(const VAR_model *var, sikvo_matrix *ordvec, int *horizon, int *bootstrap,
                           double *alpha, int *iters, int *bars, GtkWidget *parent);
// Actions of the model window's menus whose work is still to come (model
// tests, forecasts and analyses, revision, LaTeX output, plots, saving
// model results): each keeps its name and reports that it is not
// available yet.
void model_output_save(GtkAction *action, gpointer data);
void text_eqn_callback(GtkAction *action, gpointer data);
void model_copy_callback(GtkAction *action, gpointer data);
void model_revise_callback(GtkAction *action, gpointer data);
void tau_plot_call(GtkAction *action, gpointer data);
void arma_spectrum_callback(GtkAction *action, gpointer data);
void midas_plot_callback(GtkAction *action, gpointer data);
void outcome_probs_callback(GtkAction *action, gpointer data);
void x12_output_callback(GtkAction *action, gpointer data);
int maybe_set_sample_from_model(struct windata_ *vwin);
// The Save popup of a bundle window's toolbar, or NULL for none.
GtkWidget *make_bundle_save_menu(struct windata_ *vwin);

#endif
