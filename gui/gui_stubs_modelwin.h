// Functions of later modules that the window list, the model window and
// the viewer toolbars call; each keeps its name and signature until its
// owner replaces it in its own module and drops the line from here.
#ifndef GUI_STUBS_MODELWIN_H
#define GUI_STUBS_MODELWIN_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

// Non-zero when quitting must stop for the package editor w.
int package_editor_exit_check(GtkWidget *w);
// Non-zero when the package editor w edits the package pkgname.
int query_package_editor(GtkWidget *w, const char *pkgname);

// Actions of the model window's menus whose work is still to come (model
// tests, forecasts and analyses, revision, LaTeX output, plots, saving
// model results): each keeps its name and reports that it is not
// available yet.
void model_output_save(GtkAction *action, gpointer data);
void text_eqn_callback(GtkAction *action, gpointer data);
void model_copy_callback(GtkAction *action, gpointer data);
void model_revise_callback(GtkAction *action, gpointer data);
void display_fit_resid(GtkAction *action, gpointer data);
void gui_do_forecast(GtkAction *action, gpointer data);
void do_coeff_intervals(GtkAction *action, gpointer data);
void do_outcovmx(GtkAction *action, gpointer data);
void do_collin(GtkAction *action, gpointer data);
void do_leverage(GtkAction *action, gpointer data);
void do_anova(GtkAction *action, gpointer data);
void do_bootstrap(GtkAction *action, gpointer data);
void do_modtest(GtkAction *action, gpointer data);
void do_reset(GtkAction *action, gpointer data);
void do_resid_freq(GtkAction *action, gpointer data);
void do_chow_cusum(GtkAction *action, gpointer data);
void do_autocorr(GtkAction *action, gpointer data);
void do_dwpval(GtkAction *action, gpointer data);
void do_arch(GtkAction *action, gpointer data);
void do_panel_tests(GtkAction *action, gpointer data);
void model_stat_callback(GtkAction *action, gpointer data);
void fit_resid_callback(GtkAction *action, gpointer data);
void model_genr_callback(GtkAction *action, gpointer data);
void model_tex_view(GtkAction *action, gpointer data);
void model_tex_copy(GtkAction *action, gpointer data);
void model_tex_save(GtkAction *action, gpointer data);
void tex_format_dialog(GtkAction *action, gpointer data);
void tau_plot_call(GtkAction *action, gpointer data);
void resid_plot(GtkAction *action, gpointer data);
void fit_actual_plot(GtkAction *action, gpointer data);
void fit_actual_splot(GtkAction *action, gpointer data);
void residual_correlogram_callback(GtkAction *action, gpointer data);
void residual_periodogram_callback(GtkAction *action, gpointer data);
void arma_spectrum_callback(GtkAction *action, gpointer data);
void midas_plot_callback(GtkAction *action, gpointer data);
void residual_qq_plot(GtkAction *action, gpointer data);
void outcome_probs_callback(GtkAction *action, gpointer data);
void x12_output_callback(GtkAction *action, gpointer data);
// Package items of model menus: none until the package registry exists.
struct windata_;
void maybe_add_packages_to_model_menus(struct windata_ *vwin);
// Whether the model can be shown as an equation (TeX writers).
int text_equation_ok(const MODEL *pmod);
// Offers to restore the model's sample; non-zero when it was restored.
int maybe_set_sample_from_model(struct windata_ *vwin);

// Finders, replacing and printing of text.
void text_find(GtkWidget *w, gpointer data);
void text_find_again(GtkWidget *w, gpointer data);
void text_replace(GtkWidget *w, gpointer data);
void window_print(GtkWidget *w, struct windata_ *vwin);
// Copying and saving in several formats.
void window_copy(struct windata_ *vwin, guint fmt);
void copy_format_dialog(struct windata_ *vwin, int action);
int multiple_formats_ok(struct windata_ *vwin);
void window_tex_callback(GtkWidget *w, struct windata_ *vwin);
void file_save(struct windata_ *vwin, int action);
void save_output_as_text_icon(struct windata_ *vwin);
// Series views, bundles and package texts.
int has_sortable_data(struct windata_ *vwin);
int can_format_data(struct windata_ *vwin);
gpointer get_bundle_special_function(gpointer bundle, const char *key);
// Popup menus of a bundle window's toolbar (its members, its plots, its
// Save item), or NULL for none; the plot menu sets *disable when every plot
// is ruled out.
GtkWidget *make_bundle_content_menu(struct windata_ *vwin);
GtkWidget *make_bundle_plot_menu(struct windata_ *vwin, int *disable);
GtkWidget *make_bundle_save_menu(struct windata_ *vwin);
// Adds a forecast window's forecast (M_FCAST) or its standard errors
// (M_FCSE) to the dataset.
void add_fcast_data(struct windata_ *vwin, int which);
void build_package_from_spec_file(struct windata_ *vwin);
int update_sample_script(struct windata_ *vwin);
int update_func_code(struct windata_ *vwin);
int update_spk_help_text(struct windata_ *vwin);
// The regularized least-squares package: 2 keeps the dialog open.
int real_do_kupod(const char *list, sikvo_opt opt, gpointer extra);

#endif
