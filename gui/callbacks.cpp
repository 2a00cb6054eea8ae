// Shared callbacks of the menu actions.
#include <cstring>
#include <glib/gi18n.h>

#include "callbacks.h"
#include "dialogs.h"
#include "library.h"
#include "notyet.h"
#include "selector.h"
#include "sikvo.h"

// Turns the activation of a menu action into the dialog that serves it. Two callbacks do real
// work: call_selector looks the action's name up in a table and opens the selection dialog with
// that row's code, title and callback, and model_callback turns the name into an estimator code
// for the model specification dialog. Both depend on the action names used in the menus, so
// renaming an action there means changing the tables here. The remaining callbacks pass their
// action to the notice that the feature is not available yet.
void open_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void auto_store(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void fsave_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void email_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void newdata_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void open_script_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void open_session_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void prefs_dialog_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void start_R_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void do_nistcheck(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void worksheet_edit(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void varinfo_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void new_matrix_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void show_sample_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void restore_sample_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void pc_change_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void tdisagg_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void bds_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void sikvo_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

namespace {

// One row ties an action name to the code the selection dialog works with, its title and the
// function called with the selection. Titles are marked with N_ and translated on use; a null
// title is built in call_selector.
struct selector_action {
    const char *name;
    int code;
    const char *title;
    sr_callback callback;
};

// The actions that open the full selection dialog; the list-only
// selections and those of model windows come with their own dialogs.
const selector_action selector_actions[] = {
    {"ScatterPlot", ScatterPlot, N_("sikvo: define graph"), do_graph_from_selector},
    {"ImpulsePlot", ImpulsePlot, N_("sikvo: define graph"), do_graph_from_selector},
    {"FactorPlot", FactorPlot, N_("sikvo: define graph"), do_dummy_graph},
    {"FrischPlot", FrischPlot, N_("sikvo: define graph"), do_xyz_graph},
    {"ThreeDPlot", ThreeDPlot, N_("sikvo: define graph"), do_splot_from_selector},
    {"MultiXY", SCATTERS, N_("sikvo: define graph"), do_multi_plots},
    {"scatters", SCATTERS, N_("sikvo: define graph"), do_multi_plots},
    {"GR_FBOX", GR_FBOX, N_("sikvo: define graph"), do_factorized_command},
    {"Fsummary", Fsummary, N_("sikvo: factorized statistics"), do_factorized_command},
    {"ALAGSEL", ALAGSEL, N_("sikvo: ARIMA lag selection"), do_model},
    {"VLAGSEL", VLAGSEL, N_("sikvo: VAR lag selection"), do_vector_model},
    {"var", VAR, N_("sikvo: VAR"), do_vector_model},
    {"vecm", VECM, N_("sikvo: VECM"), do_vector_model},
    {"coint", COINT, N_("sikvo: cointegration test"), do_coint},
    {"coint2", COINT2, N_("sikvo: cointegration test"), do_coint},
    {"loess", LOESS, nullptr, do_nonparam_model},
    {"nadarwat", NADARWAT, nullptr, do_nonparam_model},
};

// Known names that get the "not available yet" notice in call_selector instead of the error box
// for an unknown action.
const char *list_only_actions[] = {"TSPlot", "MultiTS", "GR_BOX", "GR_QQ", "qqplot", "add",
                                   "omit", "coeffsum", "ConfEllipse", "VarOmit"};

// Tries the name as a command word first, then as a literal action name. The first pass stops at
// the first row with a matching code, so SCATTERS gives the MultiXY row; the "scatters" row has
// the same title and callback, so the result is equivalent.
const selector_action *find_selector_action(const char *name)
{
    int ci = sikvo_command_number(name);
    for (const selector_action &a : selector_actions) {
        // The test for a positive code keeps a name that is no command word from matching a row by
        // accident; such names are left to the second pass.
        if (ci > 0 && a.code == ci) {
            return &a;
        }
    }
    for (const selector_action &a : selector_actions) {
        if (strcmp(a.name, name) == 0) {
            return &a;
        }
    }
    return nullptr;
}

// Estimator variants that are not command words.
int model_variant_code(const char *name)
{
    static const struct {
        const char *name;
        int code;
    } variants[] = {
        {"PANEL_WLS", PANEL_WLS}, {"PANEL_B", PANEL_B}, {"ALAGSEL", ALAGSEL},
        {"VLAGSEL", VLAGSEL}, {"blogit", LOGIT}, {"ologit", OLOGIT}, {"mlogit", MLOGIT},
        {"bprobit", PROBIT}, {"oprobit", OPROBIT}, {"reprobit", REPROBIT},
        {"iv-liml", IV_LIML}, {"iv-gmm", IV_GMM}, {"countmod", COUNTMOD}, {"kupod", KUPOD},
        {"FE_LOGISTIC", FE_LOGISTIC},
    };
    // The comparison is exact and case matters; 0 tells the caller that the name is unknown.
    for (const auto &v : variants) {
        if (strcmp(v.name, name) == 0) {
            return v.code;
        }
    }
    return 0;
}

// Looks for one complete run of high-frequency series. An anchor of m periods at i must be
// followed by series whose periods fall by one down to 1: with m = 3 at i = 4, series 5 and 6 must
// have periods 2 and 1. The caller must have checked that dataset is not null.
bool dataset_has_midas_set(void)
{
    for (int i = 1; i < dataset->v; i++) {
        int m = series_is_midas_anchor(dataset, i);
        // The bound keeps the inner loop inside the dataset: for i = 4 and m = 3 the last series
        // read is 6, so v must be at least 7.
        if (m <= 0 || i + m > dataset->v) {
            continue;
        }
        bool ok = true;
        for (int k = 1; k < m && ok; k++) {
            ok = series_get_midas_period(dataset, i + k) == m - k;
        }
        if (ok) {
            return true;
        }
    }
    return false;
}

} // namespace

void call_selector(GtkAction *action, gpointer data)
{
    const char *name = gtk_action_get_name(action);
    const selector_action *a = find_selector_action(name);
    if (a == nullptr) {
        for (const char *s : list_only_actions) {
            if (strcmp(s, name) == 0) {
                action_not_available_yet(action);
                return;
            }
        }
        errbox(_("call_selector: code was not recognized"));
        return;
    }
    // The two nonparametric estimators have no title in the table, so theirs is put together from
    // the estimator's name. Both branches allocate, which lets one g_free below serve for either.
    gchar *title = a->title != nullptr
                       ? g_strdup(_(a->title))
                       : g_strdup_printf("sikvo: %s", a->code == LOESS ? _("Loess")
                                                                       : _("Nadaraya-Watson"));
    selection_dialog(a->code, title, nullptr, a->callback);
    g_free(title);
}

void xcorrgm_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void boxplot_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

// Command words are tried before the variant names. An unknown name, or no open dataset, ends the
// call without a message.
void model_callback(GtkAction *action, gpointer data)
{
    const char *name = gtk_action_get_name(action);
    int code = sikvo_command_number(name);
    if (code <= 0) {
        code = model_variant_code(name);
    }
    if (code <= 0 || dataset == nullptr) {
        return;
    }
    // This has to follow the null check above, because the search reads dataset directly.
    if (code == MIDASREG && !dataset_has_midas_set()) {
        warnbox(_("No MIDAS data were found in the current dataset"));
        return;
    }
    modelspec_dialog(code);
}

void install_pkg_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void edit_spk_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void new_spk_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void upload_package_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void edit_spec_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void about_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
