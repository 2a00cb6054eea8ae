// The command layer: commands composed from menus and dialogs, run in the core and recorded.
#ifndef LIBRARY_H
#define LIBRARY_H

#include <functional>
#include <gtk/gtk.h>

#include "winstack.h"
#include "selector.h"
#include "dlgutils.h"

int library_command_init(void);
void library_command_free(void);
void gui_exec_callback_init(void);
void display_selected(GtkAction *action, gpointer data);
void display_var(GtkAction *action, gpointer data);
// The string table of one string-valued series; 0 or the error.
int display_string_table(int v);
// A MIDAS list (or the named one when list is NULL): PRINT shows its
// values, PLOT its high-frequency plot.
void midas_list_callback(const int *list, const char *listname, int action);
// Runs a descriptive command (or GUI code) on the list given as text, or on
// the active series when the list is NULL.
void do_menu_op(int ci, const char *liststr, sikvo_opt opt, GtkWidget *parent);
void do_add_obs(GtkAction *action, gpointer data);
void do_remove_obs(GtkAction *action, gpointer data);
void string_tables(GtkAction *action, gpointer data);
void gui_transpose_data(GtkAction *action, gpointer data);
void gui_sort_data(GtkAction *action, gpointer data);
void gui_resample_data(GtkAction *action, gpointer data);
void logs_etc_callback(GtkAction *action, gpointer data);
void add_index(GtkAction *action, gpointer data);
void add_dummies(GtkAction *action, gpointer data);
// Dummies for a discrete series: v > 0 that series, v < 0 the selected
// series -v, 0 to choose one.
void add_discrete_dummies(int v);
// Logs, squares, lags, differences or standardised values (command
// index ci) of series v, or of the main window's selection when v is 0.
void add_logs_etc(int ci, int v, int midas);
void do_pad_daily(void);
void do_freq_dist(GtkAction *action, gpointer data);
void do_range_mean(GtkAction *action, gpointer data);
void ts_plot_callback(GtkAction *action, gpointer data);
void do_fractint(GtkAction *action, gpointer data);
void do_corrgm(GtkAction *action, gpointer data);
void do_pergm(GtkAction *action, gpointer data);
void do_tramo_x12a(GtkAction *action, gpointer data);
void do_hurst(GtkAction *action, gpointer data);
void dataset_info(GtkAction *action, gpointer data);
void markers_callback(GtkAction *action, gpointer data);
void labels_callback(GtkAction *action, gpointer data);
void count_missing(GtkAction *action, gpointer data);
void do_gini(GtkAction *action, gpointer data);
void do_qqplot(GtkAction *action, gpointer data);
void do_kernel(GtkAction *action, gpointer data);
void menu_op_action(GtkAction *action, gpointer data);
void drop_missing_data(GtkAction *action, gpointer data);
void perma_sample_callback(GtkAction *action, gpointer data);
void ur_callback(GtkAction *action, gpointer data);

// ---- the command buffer and its recording ----

// The program-wide command line (at most MAXLINE - 1 characters) and the
// command record parsed from it.
extern char libline[MAXLINE];
extern sikvo_cmd libcmd;

// Text as a tuvik string literal: quotes added, backslash and double quote
// escaped. NULL (and *err = ERR_INVALID_ARG when err is given) for text
// holding a line end, which no literal can carry.
gchar *tuvik_string_literal(const char *s, int *err);
// A number as tuvik reads it back exactly: C locale, round-trip digits,
// "inf"/"-inf" for infinities and "NA" for NaN.
gchar *tuvik_number(double x);
// The same into buf (at least 32 bytes); returns buf.
char *tuvik_number_into(char *buf, size_t size, double x);

// Composing: each refuses while a running script or console command is
// pumping events (the shared buffer belongs to the command that runs),
// and refuses a line that does not fit; in both cases libline is left
// empty and the result is negative.
int lib_command_sprintf(const char *format, ...) G_GNUC_PRINTF(1, 2);
int lib_command_strcpy(const char *s);
int lib_command_strcat(const char *s);
char *get_lib_cmdline(void);
sikvo_cmd *get_lib_cmd(void);
int lib_cmd_destroy_context(void);
void set_original_n(int n);
int get_original_n(void);

void real_record_lib_command(int model_id);
#define record_lib_command() real_record_lib_command(0)
int record_command_verbatim(void);
int record_model_command_verbatim(int model_id);
int record_command_block_from_buf(const char *buf, const char *startline,
                                  const char *endline, int model_id);
int *command_list_from_string(const char *s, int *err);
int user_fopen(const char *fname, char *fullname, PRN **pprn);
void errmsg_plus(int err, const char *plus);

// Non-zero (after telling the user) while a command that runs is pumping
// GUI events, so that an action started meanwhile must not compose one.
int gui_commands_blocked(void);
// Runs pending GUI events on behalf of a running command, at most every
// few milliseconds unless forced; actions started meanwhile are refused.
void gui_pump_events(int force);

// ---- the line executor ----

int gui_exec_line(exec_state *s, dataset_record *dset, GtkWidget *parent);
// OK handler of the one-line command dialog.
void do_minibuf(GtkWidget *button, edit_dialog_info *info);
int exec_line_with_output_handler(exec_state *s, dataset_record *dset, const char *title,
                                  windata_t **pvwin);
// Non-zero while a script started from the GUI runs.
int gui_script_running(void);

// ---- the script executor and script-output windows ----

int execute_script(const char *runfile, const char *buf, PRN *prn, int exec_code,
                   GtkWidget *parent);
// OK callbacks of the selection dialogs: 0 when the action ran.
int do_model(selector *sr);
int do_vector_model(selector *sr);
int do_coint(selector *sr);
int do_nonparam_model(selector *sr);
int do_graph_from_selector(selector *sr);
int do_dummy_graph(selector *sr);
int do_xyz_graph(selector *sr);
int do_splot_from_selector(selector *sr);
// Draws the 3-D plot of list (x, y, z): in a window gnuplot keeps open when
// interactive is set and gnuplot has a window terminal, else as a graph;
// errors are shown and returned.
int show_3d_plot(const int *list, const dataset_record *dset, sikvo_opt opt, int interactive);
int do_multi_plots(selector *sr);
int do_factorized_command(selector *sr);
int do_regular_boxplot(selector *sr);
int do_qq_from_selector(selector *sr);
// Boxplot of series v: OPT_O notched boxes; OPT_P one box per panel unit,
// OPT_S a single box, neither: per unit when every unit varies.
void do_boxplot_var(int v, sikvo_opt flags);

// Script runs (one at a time): a native script's text or file, and a piece
// of script text from a window.
void run_native_script(windata_t *vwin, const char *buf, const char *fname, int silent);
void run_script_fragment(windata_t *vwin, const char *buf);
int try_run_include(exec_state *s, char *runfile, char *buf, PRN *prn, GtkWidget *parent);
// Non-zero when the file is one of the scripts running now.
int script_is_running_file(const char *path);
int waiting_for_output(void);
GtkWidget *vwin_start_wait(windata_t *vwin);
int vwin_is_busy(windata_t *vwin);
void finalize_script_output_window(int role, gpointer data);
void finalize_reusable_output_window(windata_t *vwin);

// ---- the core's callback and streamed output ----

int gui_exec_callback(exec_state *s, void *ptr, int type);
int start_script_output_handler(PRN *prn, int role, const char *title, windata_t **pvwin);
void handle_flush_callback(sikvo_opt opt);
void clear_output_handler(void);
gboolean block_deletion(GtkWidget *w, GdkEvent *event, gpointer data);
void stop_wait_for_output(GtkWidget *w, gpointer data);
char *gui_get_input_line(char *line, FILE *fp, const char *buf, int *err);
void gui_output_line(const char *line, exec_state *s, PRN *prn);
int run_include_error(exec_state *s, const char *param, int err, PRN *prn);
int script_open_session_file(sikvo_cmd *cmd);
int script_delete_function_package(const char *action, const char *param, PRN *prn);
// The window receiving streamed output, or NULL.
windata_t *output_handler_window(void);
PRN *output_handler_prn(void);
// Set when the user refused to let a script's open close the current data.
int output_handler_close_at_end(void);

// ---- model estimation from the model dialogs ----

// One term of a MIDAS model as the MIDAS dialog hands it over;
// the first term's nterms counts the terms.
struct midas_term {
    int nterms;
    char name[32];   // "" when the dialog did not name the list
    int leadvar;     // first series of the term
    int fratio;      // number of series (the frequency ratio)
    int ptype;       // weighting type
    int minlag;
    int maxlag;
    int nparm;
};

int real_do_model(int action);
// OK handlers of the block editor for nonlinear models.
void do_nls_model(GtkWidget *button, edit_dialog_info *info);
void do_mle_model(GtkWidget *button, edit_dialog_info *info);
void do_gmm_model(GtkWidget *button, edit_dialog_info *info);
// The restriction block of a model, system or VECM window (data: the
// window), the system block (a new system), and the re-estimation of a
// saved system (data: the system).
void do_restrict(GtkWidget *button, edit_dialog_info *info);
void do_eqn_system(GtkWidget *button, edit_dialog_info *info);
void do_saved_eqn_system(GtkWidget *button, edit_dialog_info *info);
int model_output(MODEL *pmod, PRN *prn);
// Estimates into a new model record (not yet referenced) and prints it into
// prn. On failure (no memory, or the estimator's error, shown) prn is gone
// and the result is nullptr.
MODEL *estimate_and_print(const std::function<MODEL()> &fit, PRN *prn);
// do_model with the dialog's choices given directly.
int do_model_from_list(int code, sikvo_opt opt, const char *list, gpointer extra);
// do_vector_model with the dialog's choices given directly: VAR,
// VLAGSEL (lag selection) or VECM.
int do_vector_model_from_list(int code, sikvo_opt opt, const char *list);
// The OLS fit a plot shows (its list: y, 0, x), for the fit kinds
// linear, quadratic and inverse.
void do_graph_model(const int *list, int fit);
// The data an analysis of the model must use: the current dataset, the
// model's own copy when its sample no longer fits the current one (made
// here), or a between model's group means; NULL with *err set after the
// error was shown.
dataset_record *maybe_get_model_data(MODEL *pmod, sikvo_opt opt, int *err);
// After such an analysis: drops the model's own copy, or the series the
// analysis added beyond the first n.
void trim_dataset(MODEL *pmod, int n);

// Restricts the sample by a condition, a dummy's name or a random count
// (text), asking first when session models would be lost; 0 or the error
// shown.
int bool_subsample(const char *param, sikvo_opt opt, GtkWidget *dialog);

// ---- generation statements ----

// The typed text without leading blanks, decimal commas read as points
// where the locale uses them; NULL when empty.
gchar *get_genr_string(GtkWidget *entry, edit_dialog_info *info);
// Runs one statement, a leading type word giving its type.
int gui_run_genr(const char *line, dataset_record *dset, sikvo_opt opt, PRN *prn);
// Runs libline (over all observations with full_range), records it and
// refreshes what it made; the error was shown when non-zero.
int finish_genr(MODEL *pmod, edit_dialog_info *info, int full_range);
int do_range_dummy_genr(const char *line);

// No observations after the model's sample: 0 to go on (with observations
// added, *t2 moved on), non-zero to stop.
int out_of_sample_info(int add_ok, int *t2);

// Whether delimited data output leaves the observation labels out.
int get_csv_exclude_obs(void);
void set_csv_exclude_obs(int s);

// Runs an editor's script in an outside program: R, lp_solve, X-13.
void run_R_script(const char *buf, windata_t *vwin);
void call_lpsolve_function(const char *buf, const char *fname);
std::string lpsolve_model_name(const char *fname);
// The solution in the program's report: "model_name", "objective" and the
// "variables" and "constraints" columns named by their rows.
sikvo_bundle *lpsolve_result_bundle(const char *out, const std::string &model_name);
void run_x12a_script(const char *buf);

// Writes the data to fname in the format of the file action code; 0 or
// the error shown (also 0 when the user abandoned the save).
int do_store(char *fname, int action, gpointer data);
// Asks about a sub-sampled dataset before saving (SAVE_DATA), compacting
// (DataCompact) or expanding (DataExpand); non-zero when the caller must
// abandon its action.
int maybe_restore_full_data(int action);

int perma_sample_options(const char *param, int *list, dataset_record *dset, sikvo_opt opt,
                         PRN *prn, int *n_dropped, int *cancel);
// The highest series number that open model windows, session models or
// objects the core keeps use (0 for none); the name of a model that uses
// it, for messages.
int series_in_use_limit(void);
std::string series_in_use_holder(int limit);
// Drops from the list the series that may not be deleted (those up to the
// limit above); returns how many it dropped.
int maybe_prune_delete_list(int *list);
int do_add_markers(const char *fname);
int do_add_labels(const char *fname);
int do_save_markers(const char *fname);
int do_save_labels(const char *fname);
int do_local_pkg_install(const char *fname);
// The window that windows opened by a running "pkg" command take as parent.
extern GtkWidget *pkgview_parent;
void do_graph_var(int varnum);
void plot_from_selection(int code);
void delete_single_var(int id);
void delete_selected_vars(void);
void display_fit_resid(GtkAction *action, gpointer data);
void gui_do_forecast(GtkAction *action, gpointer data);
void do_coeff_intervals(GtkAction *action, gpointer data);
void do_outcovmx(GtkAction *action, gpointer data);
void do_collin(GtkAction *action, gpointer data);
void do_leverage(GtkAction *action, gpointer data);
void do_anova(GtkAction *action, gpointer data);
void do_bootstrap(GtkAction *action, gpointer data);
// OK of the sum-of-coefficients and confidence-ellipse selections of a
// model window.
int do_coeff_sum(selector *sr);
int do_confidence_region(selector *sr);
// Save of a leverage window: the chosen values as series.
void add_leverage_data(windata_t *vwin);
// The model a model window shows (data: the window), or NULL.
MODEL *window_model(gpointer data);
// True, after saying so, for a model that fits exactly (no test applies).
bool exact_fit(const MODEL *pmod);
// Appends the test attached last to the model window's text, once.
void update_model_tests(windata_t *vwin);
void do_modtest(GtkAction *action, gpointer data);
void do_reset(GtkAction *action, gpointer data);
void do_resid_freq(GtkAction *action, gpointer data);
void do_chow_cusum(GtkAction *action, gpointer data);
void do_autocorr(GtkAction *action, gpointer data);
void do_dwpval(GtkAction *action, gpointer data);
void do_arch(GtkAction *action, gpointer data);
void do_panel_tests(GtkAction *action, gpointer data);
void resid_plot(GtkAction *action, gpointer data);
void fit_actual_plot(GtkAction *action, gpointer data);
void fit_actual_splot(GtkAction *action, gpointer data);
void residual_correlogram_callback(GtkAction *action, gpointer data);
void residual_periodogram_callback(GtkAction *action, gpointer data);
void residual_qq_plot(GtkAction *action, gpointer data);
// Save items of model windows: a series of the model (M_UHAT, M_YHAT,
// M_UHAT2, M_H, M_AHAT) under a name the user gives, recorded against the
// model; a scalar statistic (M_ESS ... M_TRSQ) or the model as a bundle
// (M_MODEL).
int save_fit_resid(windata_t *vwin, int code);
void add_model_stat(MODEL *pmod, int code, windata_t *vwin);
// Save item of VAR, VECM and system windows: an equation's residuals.
void add_system_resid(GtkAction *action, gpointer data);
// OK of the VAR omit selection (0 closes it) and the VAR window's tests on
// the trend and the seasonal dummies.
int do_VAR_omit(selector *sr);
// OK of a model window's add and omit selections, and of the regressor
// selection of a Chow test on some regressors only, whose break (split
// observation or dummy series) set_chow_parms keeps with the window.
int do_add_omit(selector *sr);
int real_limited_chow(selector *sr);
void set_chow_parms(windata_t *vwin, int split, int dumv);
void VAR_omit_auto(GtkAction *action, gpointer data);
// Adds a forecast window's forecast (M_FCAST) or its standard errors
// (M_FCSE) to the dataset.
void add_fcast_data(struct windata_ *vwin, int which);

#endif
