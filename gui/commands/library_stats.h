// The main window's statistics and series actions: descriptive
// statistics, correlograms, unit-root and cointegration tests,
// nonparametric fits, new series from formulas, seasonal adjustment and
// the direct changes of series.
#ifndef LIBRARY_STATS_H
#define LIBRARY_STATS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "selector.h"
#include "dlgutils.h"
#include "winstack.h"

// ---- descriptive statistics and correlograms ----

// OK of the series choice of the descriptive actions: 1 without a list.
int menu_op_wrapper(selector *sr);
// Correlogram of the active series, or with resid of the last series of
// dset (model residuals, nparam their ARMA terms).
void real_do_corrgm(dataset_record *dset, int resid, int nparam, GtkWidget *parent);
void real_do_pergm(dataset_record *dset, int resid, GtkWidget *parent);
// Cross-correlogram of the dialog's two series, or of the main window's
// selection when sr is NULL; the core's code (1 when nothing to do).
int do_xcorrgm(selector *sr);
// Time-series plot of one series, recorded; the caller shows it.
int regular_ts_plot(int v);
// Asks which series of the list text goes on the X axis and moves it last
// (text rewritten in place); 0, 1 when cancelled, or an error code.
int maybe_reorder_list(char *liststr, GtkWidget *parent);
// The same with options shown under the choice (their bits set as chosen).
int maybe_reorder_list_with_opts(char *liststr, dialog_opts *opts, GtkWidget *parent);
// Save buttons of the Mahalanobis and principal-components windows.
void add_mahalanobis_data(windata_t *vwin);
void add_pca_data(windata_t *vwin);

// ---- unit roots and cointegration ----

void unit_root_test(int ci);
// A labelled combo of the test-down criteria; changes go to *idx.
GtkWidget *adf_test_down_selector(int ci, int *idx);

// ---- nonparametric fits ----

int add_nonparam_data(windata_t *vwin);
void do_nonparam_plot(windata_t *vwin);
// The fitted values of a fit's bundle (the bundle's own array), or NULL
// after a message.
const double *nonparam_retrieve_fitted(sikvo_bundle *b);

// ---- new series from formulas ----

int is_full_genr_command(const char *s);
void do_genr(GtkWidget *w, edit_dialog_info *info);
void do_selector_genr(GtkWidget *w, edit_dialog_info *info);
void do_fncall_genr(GtkWidget *w, edit_dialog_info *info);
void do_model_genr(GtkWidget *w, edit_dialog_info *info);

// ---- seasonal adjustment ----

void real_do_tramo_x12a(int v, int tramo);
void display_tx_output(const char *fname, int graph_ok, int tramo, int oldv, sikvo_opt opt);
void display_x13a_warning(const char *path, int err);
void x13a_help(void);

// ---- editing, deleting and adding series ----

// Adds the values (one per observation) as a new series or replaces the
// series of that name; mode 1 hands the array over, 0 copies it. 0 or
// the error shown.
int add_or_replace_series(double *x, const char *vname, const char *descrip, int mode);
int add_or_replace_series_data(const double *x, int t1, int t2, const char *vname,
                               const char *descrip);
// Sets the observations equal to val missing in series v (0: all
// series), over the whole range; the number set.
int real_do_setmiss(double val, int v);
void do_global_setmiss(GtkWidget *w, edit_dialog_info *info);
void do_variable_setmiss(GtkWidget *w, edit_dialog_info *info);
int do_rename_variable(int v, const char *newname, GtkWidget *parent);
void record_varlabel_change(int v, int desc, int display);
// The highest series number that windows, the session or saved objects
// use: series up to it must keep their numbers.
int max_untouchable_series_ID(void);
// Deletes series v, or the main window's selection with 0.
void real_delete_vars(int v);
// Offers the new series x under the proposed name and description, which
// the user may change, and adds it (taking x; freed when cancelled or on
// failure): 0, ERR_CANCEL or the error.
int add_named_series(double *x, char *vname, char **descrip, windata_t *vwin);
// Saves a column vector (a bundle's member key, its note) as a series,
// after asking its name and description; 0 also when cancelled.
int save_bundled_series(const sikvo_matrix *v, const char *key, const char *note, windata_t *vwin);
void VECM_add_EC_data(GtkAction *action, gpointer data);
void set_scalar_name(GtkWidget *w, edit_dialog_info *info);
void set_bundle_name(GtkWidget *w, edit_dialog_info *info);

#endif
