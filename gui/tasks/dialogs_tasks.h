// The task dialogs: sample and range, forecasts, the Chow test and panel
// plots, new series, formats of copied and typeset output, pasted data,
// database descriptions and delimited text.
#ifndef DIALOGS_TASKS_H
#define DIALOGS_TASKS_H

#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

void database_description_dialog(const char *fname);
// Compaction (dialogs_compact.cpp): *target 0 asks for the dataset's new
// frequency, else it is the frequency of the dataset a series of
// frequency spd goes into; *method 0 afterwards: cancelled. Expansion:
// *target -1 afterwards: cancelled.
void data_compact_dialog(int spd, int *target, int *week_start, int *method, int *repday,
                         GtkWidget *parent);
void data_expand_dialog(int *target, GtkWidget *parent);
int paste_data_dialog(int *append);
// Formats of output (dialogs_tasks_format.cpp): the format chosen for a
// copy (action 1) or save (action 2) of a window; the TeX column formats of
// model tables; the model table's layout (-1 cancel, 0 OK: the caller
// applies the values written into its variables).
void tex_format_dialog(GtkAction *action, gpointer data);
void copy_format_dialog(struct windata_ *vwin, int action);
int model_table_dialog(int *colheads, int *use_tstats, int *do_pvals, int *do_asts,
                       int *figs, char *fmt, GtkWidget *parent);
void range_dummy_dialog(GtkAction *action, gpointer data);
void sample_range_dialog(GtkAction *action, gpointer data);
void sample_restrict_dialog(GtkAction *action, gpointer data);
void spk_open_dialog(const char *fname);
// The add-on front ends' option dialogs (dialogs_addons.cpp): the map
// display (-1 cancel, 0 OK; names start with "none", or NULL when no
// series can be mapped; *series gets the chosen series' number), the
// advanced settings of regularised least squares (edits opts on OK), and
// the code of a DB.NOMICS series (-1 cancel, 0 with a new *code).
int map_options_dialog(GList *names, int deflt, sikvo_bundle *opts, int *series);
void kupod_advanced_dialog(sikvo_bundle *opts, GtkWidget *parent);
int dbnomics_dialog(char **code, GtkWidget *parent);

// Temporal disaggregation of series v (dialogs_tdisagg.cpp): the dialog
// makes, runs and records the line itself. td_pattern: 0 when x is
// constant within each block of k observations from t1 to t2, 2 when a
// block varies, ERR_MISSING when a block starts with a missing value.
void tdisagg_dialog(int v);
int td_pattern(const double *x, int t1, int t2, int k);
// The settings of one MIDAS term: 0 on OK (the values written through the
// pointers), -1 when cancelled; others: the term list holds other terms.
int midas_term_dialog(const char *name, int m, int *lag_from, int *lag_to, int *ptype,
                      int *nparam, int others, GtkWidget *parent);

// Delimited text: the export options (-1 cancel, 0 OK) and, before a
// delimited data file is read, how its first column is taken (-1 cancel,
// 0 observation information when its heading suits, 1 an ordinary series).
int csv_options_dialog(int ci, int datatype, GtkWidget *parent);
int csv_open_dialog(const char *fname);

// ---- observation ranges ----

// One per range dialog, freed when its dialog is destroyed.
struct rsetting {
    sikvo_opt opt;             // option bits of the command; 64: panel plot
    dataset_record dset;       // private description (panel plot: the units)
    GtkWidget *dialog;         // borrowed: the record belongs to it
    GtkWidget *obs_label;      // borrowed, or null
    GtkAdjustment *start_adj;  // borrowed
    GtkAdjustment *end_adj;    // borrowed
    GtkWidget *start_spin;     // borrowed, or null
    GtkWidget *end_spin;       // borrowed, or null
    GtkWidget *combo;          // borrowed: dummy series, or null
    GtkWidget *cond_entry;     // borrowed: the restriction, or null
    int use_markers;
    gpointer data;             // the forecast dialog's pre-forecast adjustment
    MODEL *model;              // borrowed, or null
    int *t1_out;               // borrowed, or null
    int *t2_out;               // borrowed, or null
};

// Null (after "Out of memory!") when the record cannot be made.
rsetting *rset_new(int code, gpointer data, MODEL *pmod, int *t1_out, int *t2_out,
                   const char *title, GtkWidget *parent);
void free_rsetting(GtkWidget *w, rsetting *rset);
// A box of a start spinner and, unless emin and emax are both 0, an end
// spinner tied to it. style 1: title above the box; 2: title in the box.
GtkWidget *obs_spinbox(rsetting *rset, const char *title, const char *slabel,
                       const char *elabel, int smin, int smax, int sval, int emin, int emax,
                       int eval, int style);
int update_obs_label(GtkWidget *w, rsetting *rset);
// OK of the forecast and Chow dialogs: the spinners' values go where
// t1_out and t2_out point. A typed label outside the range is refused
// with a message and the dialog stays open.
void set_obs_from_dialog(GtkWidget *w, rsetting *rset);
int set_sample_from_dialog(GtkWidget *w, rsetting *rset);
// The 0/1 dummies of the current sample, in series order; *thisdum gets
// the position of the series selected in the main window, else 0.
std::vector<int> get_dummy_list(int *thisdum);

// Cancel and OK (the default, running handler) in a dialog's button row;
// the row.
GtkWidget *add_ok_and_cancel(GtkWidget *dlg, GCallback handler, gpointer data);

// Forecast dialogs: -1 when cancelled.
int forecast_dialog(int t1min, int t1max, int *t1, int t2min, int t2max, int *t2, int *k,
                    int pmin, int pmax, int *p, int flags, sikvo_opt *optp, double *conf,
                    MODEL *pmod, GtkWidget *parent);
int simple_forecast_dialog(int *t1, int *t2, GtkWidget *parent);
void dialog_add_confidence_selector(GtkWidget *dlg, double *conf, int *style);
void dialog_add_iters_spin(GtkWidget *dlg, int *iters);
int add_obs_dialog(const char *blurb, int allow_dim, int *dim, GtkWidget *parent);

int chow_dialog(int tmin, int tmax, int *t, int *dumv, sikvo_opt *optp, GtkWidget *parent);

// The bootstrap options of a model (coefficient chosen when pp is given)
// or of a restriction: 0 on OK, -1 when cancelled. The BDS test of series
// v, run on OK (attached to the model of vwin when given). The cluster
// choice of robust standard errors: 1 cluster by cname, 0 not, -1 cancel.
int bootstrap_dialog(windata_t *vwin, int *pp, int *pB, sikvo_opt *popt);
void bdstest_dialog(int v, windata_t *vwin);
int hc_config_dialog(char *cname, sikvo_opt flags, int robust, GtkWidget *parent);
int panel_graph_dialog(int *u1, int *u2);

// ---- new series ----

// which: 0 percent change, 1 index values.
void single_percent_change_dialog(int v, int which);
void multi_percent_change_dialog(int which);
void percent_change_dialog(const int *list);
void index_values_dialog(const int *list);
// which: 0 time mean, 1 cross-sectional mean.
void panel_mean_dialog(int v, int which);
GtkWidget *new_varname_entry(GtkWidget *vbox, const char *source, const char *prefix);
// A new valid name, or null after giving the entry the focus.
gchar *entry_get_vname(GtkWidget *dlg, GtkWidget *entry);
// The prefix, '_' and at most 28 characters of the source name.
std::string auto_transform_name(const char *source, const char *prefix);

#endif
