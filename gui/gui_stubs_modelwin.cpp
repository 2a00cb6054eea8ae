// Placeholders for later modules (see gui_stubs_modelwin.h).
#include <glib/gi18n.h>

#include "gui_stubs_modelwin.h"
#include "notyet.h"

// Three kinds of answer are given. Menu actions pass their GtkAction to action_not_available_yet,
// toolbar and package commands name their feature through not_available_yet, and queries return 0
// or NULL in silence so that callers take the path for "no" or "none". For this check, 0 lets
// quitting go on.
int package_editor_exit_check(GtkWidget *) { return 0; }
// Answers that the window does not edit the named package, without looking at either argument.
int query_package_editor(GtkWidget *, const char *) { return 0; }

// Hands over the action itself instead of a fixed text, so this same body can serve the different
// menu items below; the user data is not needed.
void model_output_save(GtkAction *action, gpointer) { action_not_available_yet(action); }
void text_eqn_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
void model_copy_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
void model_revise_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
void display_fit_resid(GtkAction *action, gpointer) { action_not_available_yet(action); }
void gui_do_forecast(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_coeff_intervals(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_outcovmx(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_collin(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_leverage(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_anova(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_bootstrap(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_modtest(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_reset(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_resid_freq(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_chow_cusum(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_autocorr(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_dwpval(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_arch(GtkAction *action, gpointer) { action_not_available_yet(action); }
void do_panel_tests(GtkAction *action, gpointer) { action_not_available_yet(action); }
void model_tex_view(GtkAction *action, gpointer) { action_not_available_yet(action); }
void model_tex_copy(GtkAction *action, gpointer) { action_not_available_yet(action); }
void model_tex_save(GtkAction *action, gpointer) { action_not_available_yet(action); }
void tex_format_dialog(GtkAction *action, gpointer) { action_not_available_yet(action); }
void tau_plot_call(GtkAction *action, gpointer) { action_not_available_yet(action); }
void resid_plot(GtkAction *action, gpointer) { action_not_available_yet(action); }
void fit_actual_plot(GtkAction *action, gpointer) { action_not_available_yet(action); }
void fit_actual_splot(GtkAction *action, gpointer) { action_not_available_yet(action); }
void residual_correlogram_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
void residual_periodogram_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
void arma_spectrum_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
void midas_plot_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
void residual_qq_plot(GtkAction *action, gpointer) { action_not_available_yet(action); }
void outcome_probs_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
void x12_output_callback(GtkAction *action, gpointer) { action_not_available_yet(action); }
// Leaves the menu as the caller built it.
void maybe_add_packages_to_model_menus(struct windata_ *) {}
// Answers no for whatever model is given, without reading it.
int text_equation_ok(const MODEL *) { return 0; }
// 0 tells the caller that the sample was not restored, which holds because nothing is changed
// here.
int maybe_set_sample_from_model(struct windata_ *) { return 0; }

void text_find(GtkWidget *, gpointer) { not_available_yet(_("Find")); }
void text_find_again(GtkWidget *, gpointer) { not_available_yet(_("Find again")); }
void text_replace(GtkWidget *, gpointer) { not_available_yet(_("Replace")); }
void window_print(GtkWidget *, struct windata_ *) { not_available_yet(_("Print")); }
void window_copy(struct windata_ *, guint fmt)
{
    // The format only picks the wording: 64 gives the message about the selection, and other
    // values the one about the text. Nothing reaches the clipboard.
    not_available_yet(fmt == 64 ? _("Copy selection") : _("Copy text"));
}
void copy_format_dialog(struct windata_ *, int) { not_available_yet(_("Copy format dialog")); }
// 0 means that there is no choice of formats to offer.
int multiple_formats_ok(struct windata_ *) { return 0; }
void window_tex_callback(GtkWidget *, struct windata_ *) { not_available_yet(_("LaTeX")); }
void save_output_as_text_icon(struct windata_ *) { not_available_yet(_("Save to session as icon")); }
// Answers 0 in silence, since a query may be made while a toolbar is being built and a message
// there would interrupt the user.
int has_sortable_data(struct windata_ *) { return 0; }
int can_format_data(struct windata_ *) { return 0; }
// NULL stands for "no such function", so the result must be tested before use.
gpointer get_bundle_special_function(gpointer, const char *) { return nullptr; }
// As with the two menus below, NULL means there is no popup, and a caller must check for it before
// attaching the result to a button.
GtkWidget *make_bundle_content_menu(struct windata_ *) { return nullptr; }
// Returns without writing *disable, so the caller's own initial value stands.
GtkWidget *make_bundle_plot_menu(struct windata_ *, int *) { return nullptr; }
GtkWidget *make_bundle_save_menu(struct windata_ *) { return nullptr; }
void add_fcast_data(struct windata_ *, int which)
{
    // Only M_FCSE selects the text about standard errors; M_FCAST, like other values, gets the one
    // about the forecast. The dataset is not touched.
    not_available_yet(which == M_FCSE ? _("Saving forecast standard errors")
                                      : _("Saving the forecast"));
}
// Has no result to return, so the message is the only sign that no package was built.
void build_package_from_spec_file(struct windata_ *) { not_available_yet(_("Building packages")); }
// This and the next two pass on the value of not_available_yet, so the viewer that asked for the
// update learns the outcome from it; the edited text stays in the window and is not copied
// anywhere.
int update_sample_script(struct windata_ *) { return not_available_yet(_("Package editor")); }
int update_func_code(struct windata_ *) { return not_available_yet(_("Package editor")); }
int update_spk_help_text(struct windata_ *) { return not_available_yet(_("Package editor")); }
int real_do_kupod(const char *, sikvo_opt, gpointer)
{
    not_available_yet(_("Regularized least squares"));
    // The result of the message call is dropped because the caller needs this particular value:
    // with 2 the user's selections stay on screen after the message.
    return 2;
}
