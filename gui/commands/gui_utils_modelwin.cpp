// The model window: an estimated single-equation model's printed output
// under menus built for its estimator, kept in step with the dataset.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "notyet.h"
#include "gui_utils.h"
#include "base_utils.h"
#include "callbacks.h"
#include "dialogs.h"
#include "winstack.h"
#include "library.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "helpfiles.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "sikvo/libsikvo.h"
#include "textutil.h"
#include "bundle_menus.h"
#include "menustate.h"
#include "settings.h"
#include "sikvo.h"
#include "tabwin.h"
#include "textbuf.h"
#include "toolbar.h"
#include "viewers.h"
#include "session.h"
#include "gpt_control.h"
#include "cmdstack.h"
#include "selector.h"

namespace {

// Shows an estimated model's printed output in a window or tab whose menus depend on the estimator
// and the data. view_model makes the viewer, takes a reference on the model, builds the menus from
// the UI file and then fills in the text. Menu building first adds items and then greys those that
// do not apply, so the order of its steps matters. Each click on the menu bar runs
// check_model_menu, which compares the model's sample with the dataset's and may offer to restore
// it. The UI text, the LaTeX test and the equation option are shared by all model windows.
gchar *model_ui = nullptr;
gchar *model_ui_file = nullptr;  // tests only
// Negative means not tested yet; latex_is_ok then stores 0 or 1 here.
int latex_ok = -1;
// Either 0 for standard errors or OPT_T for t-ratios. A choice made in one model window sets the
// starting state of the menus built after it.
sikvo_opt tex_eqn_opt = 0;

#define CB(f) G_CALLBACK(f)

// Rows without a callback are menus and submenus. The names must match the action names in the UI
// file and the last parts of the menu paths used below, since a widget is found by its path.
GtkActionEntry model_items[] = {
    {"File", nullptr, N_("_File"), nullptr, nullptr, nullptr},
    {"SaveAs", "gtk-save-as", N_("_Save as..."), nullptr, nullptr, CB(model_output_save)},
    {"SaveAsIcon", nullptr, N_("Save to session as _icon"), nullptr, nullptr,
     CB(model_add_as_icon)},
    {"SaveAndClose", nullptr, N_("Save as icon and cl_ose"), nullptr, nullptr,
     CB(model_add_as_icon)},
    {"Print", "gtk-print", N_("_Print..."), nullptr, nullptr, CB(window_print)},
    {"TextEqn", nullptr, N_("View as equation"), nullptr, nullptr, CB(text_eqn_callback)},
    {"Close", "gtk-close", N_("_Close"), nullptr, nullptr, CB(close_model)},
    {"Edit", nullptr, N_("_Edit"), nullptr, nullptr, nullptr},
    {"Copy", "gtk-copy", N_("_Copy"), nullptr, nullptr, CB(model_copy_callback)},
    {"Revise", "gtk-edit", N_("_Modify model..."), nullptr, nullptr, CB(model_revise_callback)},
    {"Tests", nullptr, N_("_Tests"), nullptr, nullptr, nullptr},
    {"Save", nullptr, N_("_Save"), nullptr, nullptr, nullptr},
    {"Graphs", nullptr, N_("_Graphs"), nullptr, nullptr, nullptr},
    {"ResidPlot", nullptr, N_("_Residual plot"), nullptr, nullptr, nullptr},
    {"FittedActualPlot", nullptr, N_("_Fitted, actual plot"), nullptr, nullptr, nullptr},
    {"Analysis", nullptr, N_("_Analysis"), nullptr, nullptr, nullptr},
    {"DisplayAFR", nullptr, N_("_Display actual, fitted, residual"), nullptr, nullptr,
     CB(display_fit_resid)},
    {"Forecasts", nullptr, N_("_Forecasts..."), nullptr, nullptr, CB(gui_do_forecast)},
    {"ConfIntervals", nullptr, N_("_Confidence intervals for coefficients"), nullptr, nullptr,
     CB(do_coeff_intervals)},
    {"ConfEllipse", nullptr, N_("Confidence _ellipse..."), nullptr, nullptr, CB(call_selector)},
    {"Covariance", nullptr, N_("Coefficient covariance _matrix"), nullptr, nullptr,
     CB(do_outcovmx)},
    {"Collinearity", nullptr, N_("_Collinearity"), nullptr, nullptr, CB(do_collin)},
    {"Leverage", nullptr, N_("_Influential observations"), nullptr, nullptr, CB(do_leverage)},
    {"ANOVA", nullptr, N_("_ANOVA"), nullptr, nullptr, CB(do_anova)},
    {"Bootstrap", nullptr, N_("_Bootstrap..."), nullptr, nullptr, CB(do_bootstrap)},
};

// The names carry meaning beyond the menu: set_test_sensitivity reads them as a command word with
// an optional flag after a colon. In "modtest:s" the command is modtest and the flag is s, so a
// renamed row would also change which test is checked.
GtkActionEntry model_test_items[] = {
    {"omit", nullptr, N_("_Omit variables"), nullptr, nullptr, CB(call_selector)},
    {"add", nullptr, N_("_Add variables"), nullptr, nullptr, CB(call_selector)},
    {"coeffsum", nullptr, N_("_Sum of coefficients"), nullptr, nullptr, CB(call_selector)},
    {"restrict", nullptr, N_("_Linear restrictions"), nullptr, nullptr, CB(sikvo_callback)},
    {"modtest:s", nullptr, N_("Non-linearity (s_quares)"), nullptr, nullptr, CB(do_modtest)},
    {"modtest:l", nullptr, N_("Non-linearity (_logs)"), nullptr, nullptr, CB(do_modtest)},
    {"reset", nullptr, N_("_Ramsey's RESET"), nullptr, nullptr, CB(do_reset)},
    {"Hsk", nullptr, N_("_Heteroskedasticity"), nullptr, nullptr, nullptr},
    {"modtest:n", nullptr, N_("_Normality of residual"), nullptr, nullptr, CB(do_resid_freq)},
    {"chow", nullptr, N_("_Chow test"), nullptr, nullptr, CB(do_chow_cusum)},
    {"modtest:a", nullptr, N_("_Autocorrelation"), nullptr, nullptr, CB(do_autocorr)},
    {"dwpval", nullptr, N_("_Durbin-Watson p-value"), nullptr, nullptr, CB(do_dwpval)},
    {"modtest:h", nullptr, N_("A_RCH"), nullptr, nullptr, CB(do_arch)},
    {"bds", nullptr, N_("Non-linearity (_BDS)"), nullptr, nullptr, CB(do_resid_freq)},
    {"qlrtest", nullptr, N_("_QLR test"), nullptr, nullptr, CB(do_chow_cusum)},
    {"cusum", nullptr, N_("_CUSUM test"), nullptr, nullptr, CB(do_chow_cusum)},
    {"cusum:r", nullptr, N_("CUSUM_SQ test"), nullptr, nullptr, CB(do_chow_cusum)},
    {"modtest:c", nullptr, N_("_Common factor"), nullptr, nullptr, CB(do_modtest)},
    {"modtest:d", nullptr, N_("_Cross-sectional dependence"), nullptr, nullptr, CB(do_modtest)},
    {"panspec", nullptr, N_("_Panel specification"), nullptr, nullptr, CB(do_panel_tests)},
};

GtkActionEntry model_data_base_items[] = {
    {"bundle", nullptr, N_("_Model as bundle"), nullptr, nullptr, CB(model_stat_callback)},
    {"yhat", nullptr, N_("_Fitted values"), nullptr, nullptr, CB(fit_resid_callback)},
    {"uhat", nullptr, N_("_Residuals"), nullptr, nullptr, CB(fit_resid_callback)},
    {"uhat2", nullptr, N_("_Squared residuals"), nullptr, nullptr, CB(fit_resid_callback)},
};

// This table and the next both define "ahat" under different labels. add_save_items adds one or
// the other, so the callback gets the same name whichever estimator was used.
GtkActionEntry random_effects_data_items[] = {
    {"ahat", nullptr, N_("Individual effects"), nullptr, nullptr, CB(fit_resid_callback)},
};

GtkActionEntry fixed_effects_data_items[] = {
    {"ahat", nullptr, N_("Per-unit _constants"), nullptr, nullptr, CB(fit_resid_callback)},
};

GtkActionEntry ess_items[] = {
    {"ess", nullptr, N_("_Error sum of squares"), nullptr, nullptr, CB(model_stat_callback)},
    {"se", nullptr, N_("_Standard error of the regression"), nullptr, nullptr,
     CB(model_stat_callback)},
};

GtkActionEntry r_squared_items[] = {
    {"rsq", nullptr, N_("_R-squared"), nullptr, nullptr, CB(model_stat_callback)},
    {"trsq", nullptr, N_("_T*R-squared"), nullptr, nullptr, CB(model_stat_callback)},
};

GtkActionEntry lnl_data_items[] = {
    {"lnL", nullptr, N_("_Log likelihood"), nullptr, nullptr, CB(model_stat_callback)},
};

GtkActionEntry criteria_items[] = {
    {"AIC", nullptr, N_("_Akaike Information Criterion"), nullptr, nullptr,
     CB(model_stat_callback)},
    {"BIC", nullptr, N_("_Bayesian Information Criterion"), nullptr, nullptr,
     CB(model_stat_callback)},
    {"HQC", nullptr, N_("_Hannan-Quinn Information Criterion"), nullptr, nullptr,
     CB(model_stat_callback)},
};

GtkActionEntry garch_data_items[] = {
    {"h", nullptr, N_("_Predicted error variance"), nullptr, nullptr, CB(fit_resid_callback)},
};

GtkActionEntry define_var_items[] = {
    {"NewVar", nullptr, N_("Define _new variable..."), nullptr, nullptr,
     CB(model_genr_callback)},
};

GtkActionEntry base_hsk_items[] = {
    {"White", nullptr, N_("White's test"), nullptr, nullptr, CB(do_modtest)},
    {"WhiteSquares", nullptr, N_("White's test (squares only)"), nullptr, nullptr,
     CB(do_modtest)},
    {"BreuschPagan", nullptr, N_("Breusch-Pagan"), nullptr, nullptr, CB(do_modtest)},
    {"Koenker", nullptr, N_("Koenker"), nullptr, nullptr, CB(do_modtest)},
};

// The order matters: add_hsk_items passes the address of the second row to offer the groupwise
// test alone.
GtkActionEntry panel_hsk_items[] = {
    {"White", nullptr, N_("White's test"), nullptr, nullptr, CB(do_modtest)},
    {"Groupwise", nullptr, N_("_groupwise"), nullptr, nullptr, CB(do_modtest)},
};

// The action keeps the name "White" although the label names another test, so do_modtest is
// reached under the same action name as for the other estimators.
GtkActionEntry ivreg_hsk_items[] = {
    {"White", nullptr, N_("Pesaran-Taylor test"), nullptr, nullptr, CB(do_modtest)},
};

GtkActionEntry missing_tex_items[] = {
    {"LaTeX", nullptr, N_("_LaTeX"), nullptr, nullptr, nullptr},
    {"notex", nullptr, N_("No TeX"), nullptr, nullptr, CB(dummy_call)},
};

GtkActionEntry model_tex_items[] = {
    {"LaTeX", nullptr, N_("_LaTeX"), nullptr, nullptr, nullptr},
    {"TeXView", nullptr, N_("_View"), nullptr, nullptr, nullptr},
    {"TabView", nullptr, N_("_Tabular"), nullptr, nullptr, CB(model_tex_view)},
    {"EqnView", nullptr, N_("_Equation"), nullptr, nullptr, CB(model_tex_view)},
    {"TeXCopy", nullptr, N_("_Copy"), nullptr, nullptr, nullptr},
    {"TabCopy", nullptr, N_("_Tabular"), nullptr, nullptr, CB(model_tex_copy)},
    {"EqnCopy", nullptr, N_("_Equation"), nullptr, nullptr, CB(model_tex_copy)},
    {"TeXSave", nullptr, N_("_Save"), nullptr, nullptr, nullptr},
    {"TabSave", nullptr, N_("_Tabular"), nullptr, nullptr, CB(model_tex_save)},
    {"EqnSave", nullptr, N_("_Equation"), nullptr, nullptr, CB(model_tex_save)},
    {"EqnOpts", nullptr, N_("_Equation options"), nullptr, nullptr, nullptr},
    {"TabOpts", nullptr, N_("_Tabular options..."), nullptr, nullptr, CB(tex_format_dialog)},
};

// The last number in each row is the radio value that set_tex_eqn_opt reads back, 0 for standard
// errors and 1 for t-ratios.
GtkRadioActionEntry tex_eqn_items[] = {
    {"TeXstderrs", nullptr, N_("Show _standard errors"), nullptr, nullptr, 0},
    {"TeXtratios", nullptr, N_("Show _t-ratios"), nullptr, nullptr, 1},
};

// Used in place of the full LaTeX menu. The menu is greyed after merging, so it stays visible but
// cannot be opened.
const gchar *missing_tex_ui = "<ui>  <menubar>    <menu action='LaTeX'>      <menuitem "
                              "action='notex'/>    </menu>  </menubar></ui>";

// The action names here must be the ones in model_tex_items and tex_eqn_items, and the nesting
// gives the paths that add_latex_menu greys.
const gchar *model_tex_ui = "<ui>"
                            "  <menubar>"
                            "    <menu action='LaTeX'>"
                            "      <menu action='TeXView'>"
                            "        <menuitem action='TabView'/>"
                            "        <menuitem action='EqnView'/>"
                            "      </menu>"
                            "      <menu action='TeXCopy'>"
                            "        <menuitem action='TabCopy'/>"
                            "        <menuitem action='EqnCopy'/>"
                            "      </menu>"
                            "      <menu action='TeXSave'>"
                            "        <menuitem action='TabSave'/>"
                            "        <menuitem action='EqnSave'/>"
                            "      </menu>"
                            "      <menu action='EqnOpts'>"
                            "        <menuitem action='TeXstderrs'/>"
                            "        <menuitem action='TeXtratios'/>"
                            "      </menu>"
                            "      <menuitem action='TabOpts'/>"
                            "    </menu>"
                            "  </menubar>"
                            "</ui>";

// The length comes from the array's type, so a row added to a table is counted without further
// changes. A plain pointer does not compile here, which rules out a wrong count.
template <size_t N> int count_of(const GtkActionEntry (&)[N])
{
    return (int) N;
}

// A statistic that is NaN or infinite counts as absent, and the items that would show it are left
// out or greyed.
bool valid(double x)
{
    return std::isfinite(x);
}

// Special time series count as time series here, panel data do not; a null dataset gives false.
bool ts_data(void)
{
    return dataset != nullptr &&
           (dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES);
}

bool panel_data(void)
{
    return dataset != nullptr && dataset->structure == STACKED_TIME_SERIES;
}

bool ci_in(int ci, std::initializer_list<int> set)
{
    for (int c : set) {
        if (c == ci) {
            return true;
        }
    }
    return false;
}

bool has_data_item(const MODEL *pmod, const char *key)
{
    return sikvo_model_get_data(pmod, key) != nullptr;
}

// Quantile estimates over a sequence of tau values have no single set of coefficients or
// residuals. Such a model gets the tau plots, while its Tests, Save, Analysis and LaTeX menus are
// greyed.
bool tau_sequence(const MODEL *pmod)
{
    return (pmod->ci == LAD || pmod->ci == QUANTREG) && has_data_item(pmod, "rq_tauvec");
}

// Between-groups panel estimates carry the group means as their own data.
bool between_model(const MODEL *pmod)
{
    return pmod->ci == PANEL && (pmod->opt & OPT_B);
}

void set_on(windata_t *vwin, const char *path, bool s)
{
    flip(vwin->ui, path, s);
}

// The model window's items of the operations that an estimator may not
// allow, with the command each runs (or the saved series).
struct op_item {
    const char *path;
    int op;
};

// The squared residuals share the operation of the residuals, so the two are refused together and
// for the same reason.
const op_item op_items[] = {
    {"/menubar/Analysis/Forecasts", FCAST}, {"/menubar/Tests/add", ADD},
    {"/menubar/Tests/omit", OMIT},          {"/menubar/Tests/restrict", RESTRICT},
    {"/menubar/Save/yhat", MODEL_OP_YHAT},  {"/menubar/Save/uhat", MODEL_OP_UHAT},
    {"/menubar/Save/uhat2", MODEL_OP_UHAT},
};

// Greys the items of the operations the model does not allow, each with
// the reason as its tooltip (the command gives the same one).
void refuse_op_items(windata_t *vwin, const MODEL *pmod)
{
    for (const op_item &it : op_items) {
        GtkAction *a = gtk_ui_manager_get_action(vwin->ui, it.path);
        // An item missing from this window's menus gives a null action, which is passed over in
        // the same way as an allowed operation.
        const char *why = a != nullptr ? model_op_refusal(pmod, it.op, OPT_NONE) : nullptr;
        if (why == nullptr) {
            continue;
        }
        // The reason is a constant string, so it is copied before its first letter is raised.
        // g_ascii_toupper leaves bytes outside ASCII alone, so a translated text that starts with
        // such a letter is not damaged.
        gchar *tip = g_strdup(why);
        tip[0] = g_ascii_toupper(tip[0]);
        gtk_action_set_sensitive(a, FALSE);
        // menu items do not take their action's tooltip
        GtkWidget *w = gtk_ui_manager_get_widget(vwin->ui, it.path);
        if (w != nullptr) {
            gtk_widget_set_tooltip_text(w, tip);
        }
        g_free(tip);
    }
}

// Adds one item whose action name and label are built at run time. The name can carry an argument
// after a space, such as "r:xvar 5", which lets one callback serve many items.
void add_item(windata_t *vwin, const char *path, const std::string &name,
              const std::string &label, GCallback cb)
{
    // The entry borrows the text of the two strings, which need only last until the call below
    // returns.
    GtkActionEntry e = {name.c_str(), nullptr, label.c_str(), nullptr, nullptr, cb};
    vwin_menu_add_item(vwin, path, &e);
}

// GTK takes a single underscore in a label as the mark of a shortcut key, so those in a series
// name are doubled: x_1 goes in as x__1 and is shown as x_1. The index must already be known to
// lie inside the dataset.
std::string against_label(int v)
{
    gchar *name = double_underscores_new(dataset->varname[v]);
    gchar *s = g_strdup_printf(_("_Against %s"), name);
    std::string out = s;
    g_free(s);
    g_free(name);
    return out;
}

// Leaves out series 0, numbers outside the current dataset, which a model can still hold after
// series are deleted, and the series named "time", as a plot over time or observations has an item
// of its own.
bool plottable_series(int v)
{
    return dataset != nullptr && v > 0 && v < dataset->v && strcmp(dataset->varname[v], "time");
}

// Builds one plot item per regressor. The list holds its length at 0 and the dependent variable at
// 1, so position 2 becomes "tauseq 0" and position 4 "tauseq 2"; tau_plot_call reads that number
// back as the coefficient's index.
void add_tau_menu(windata_t *vwin, const MODEL *pmod)
{
    GtkActionEntry menu = {"TauMenu", nullptr, _("tau sequence"), nullptr, nullptr, nullptr};
    vwin_menu_add_menu(vwin, "/menubar/Graphs", &menu);
    for (int k = 2; k <= pmod->list[0]; k++) {
        int v = pmod->list[k];
        // The separator ends the regressors of the first part of the list.
        if (v == LISTSEP) {
            break;
        }
        gchar *name = double_underscores_new(dataset && v < dataset->v ? dataset->varname[v] : "?");
        add_item(vwin, "/menubar/Graphs/TauMenu", "tauseq " + std::to_string(k - 2), name,
                 CB(tau_plot_call));
        g_free(name);
    }
    // Nothing is put into these two submenus for a tau sequence, since add_graph_items is not
    // called for it.
    set_on(vwin, "/menubar/Graphs/ResidPlot", false);
    set_on(vwin, "/menubar/Graphs/FittedActualPlot", false);
}

// Offers a three-dimensional plot when the model has exactly two regressors besides a constant.
// The a and b values are series numbers, pa and pb the matching coefficient positions. With a
// constant and a list of 0, 5 and 7, the series are 5 and 7 and the positions 1 and 2.
void add_splot_item(windata_t *vwin, const MODEL *pmod, const int *xlist)
{
    int a = 0, b = 0, pa = 0, pb = 0;
    if (xlist[0] == 2 && !pmod->ifc) {
        a = xlist[1], b = xlist[2], pa = 0, pb = 1;
    } else if (xlist[0] == 3 && pmod->ifc) {
        a = xlist[2], b = xlist[3], pa = 1, pb = 2;
    } else {
        return;
    }
    char n1[VNAMELEN] = "", n2[VNAMELEN] = "";
    // A model that carries its own dataset names its parameters from there, because series numbers
    // in the open dataset need not refer to the same variables. Otherwise both series must still
    // exist, or the item is left out.
    if (pmod->dataset != nullptr) {
        sikvo_model_get_param_name(pmod, pmod->dataset, pa, n1);
        sikvo_model_get_param_name(pmod, pmod->dataset, pb, n2);
    } else if (a >= 0 && b >= 0 && dataset != nullptr && a < dataset->v && b < dataset->v) {
        g_strlcpy(n1, dataset->varname[a], VNAMELEN);
        g_strlcpy(n2, dataset->varname[b], VNAMELEN);
    } else {
        return;
    }
    vwin_menu_add_separator(vwin, "/menubar/Graphs/FittedActualPlot");
    gchar *s = g_strdup_printf(_("_Against %s and %s"), n1, n2);
    add_item(vwin, "/menubar/Graphs/FittedActualPlot", "splot", s, CB(fit_actual_splot));
    g_free(s);
}

// Fills the two plot submenus and then the residual diagnostics. Action names starting with "r:"
// go to resid_plot and those with "f:" to fit_actual_plot, each followed by the kind of plot and,
// for "xvar", the series number.
void add_graph_items(windata_t *vwin, const MODEL *pmod)
{
    const char *rpath = "/menubar/Graphs/ResidPlot";
    const char *fpath = "/menubar/Graphs/FittedActualPlot";
    int ci = pmod->ci;
    bool ts = ts_data();
    // These estimators get no plots against single regressors and no actual-fitted scatter. For
    // GMM and MLE this is a second guard, since build_model_menus does not call this method for
    // them.
    bool series_items = !ci_in(ci, {GMM, MLE, NLS, PANEL});
    const char *byobs = ts ? _("_Against time") : _("By _observation number");
    // The list is a new allocation owned by this method and is freed at its end; it may be null,
    // so each use checks it first.
    int *xlist = sikvo_model_get_x_list(pmod);

    if (!ts) {
        add_item(vwin, rpath, "r:box", _("_Boxplot"), CB(resid_plot));
    }
    add_item(vwin, rpath, "r:byobs", byobs, CB(resid_plot));
    // The dependent variable gets a residual plot as well, provided that the model has one and it
    // is still in the dataset.
    int dv = sikvo_model_get_depvar(pmod);
    if (series_items && dv > 0 && dataset != nullptr && dv < dataset->v) {
        add_item(vwin, rpath, "r:xvar " + std::to_string(dv), against_label(dv), CB(resid_plot));
    }
    for (int i = 1; series_items && xlist != nullptr && i <= xlist[0]; i++) {
        if (plottable_series(xlist[i])) {
            add_item(vwin, rpath, "r:xvar " + std::to_string(xlist[i]), against_label(xlist[i]),
                     CB(resid_plot));
        }
    }
    add_item(vwin, fpath, "f:byobs", byobs, CB(fit_actual_plot));
    if (series_items) {
        for (int i = 1; xlist != nullptr && i <= xlist[0]; i++) {
            if (plottable_series(xlist[i])) {
                add_item(vwin, fpath, "f:xvar " + std::to_string(xlist[i]),
                         against_label(xlist[i]), CB(fit_actual_plot));
            }
        }
        add_item(vwin, fpath, "f:theil", _("Actual vs. Fitted"), CB(fit_actual_plot));
    }
    vwin_menu_add_separator(vwin, "/menubar/Graphs");
    if (ts) {
        add_item(vwin, "/menubar/Graphs", "Correlogram", _("Residual _correlogram"),
                 CB(residual_correlogram_callback));
        add_item(vwin, "/menubar/Graphs", "Spectrum", _("Residual _periodogram"),
                 CB(residual_periodogram_callback));
    }
    // At most one of these two is added; an ARIMA model with the needed data takes the first.
    if (ci == ARIMA && has_data_item(pmod, "ainfo")) {
        add_item(vwin, "/menubar/Graphs", "ARMAspectrum", _("_Spectrum vs sample periodogram"),
                 CB(arma_spectrum_callback));
    } else if (has_data_item(pmod, "midas_coeffs")) {
        add_item(vwin, "/menubar/Graphs", "MIDAScoeffs", _("_MIDAS coefficients"),
                 CB(midas_plot_callback));
    }
    add_item(vwin, "/menubar/Graphs", "QQPlot", _("Residual _Q-Q plot"), CB(residual_qq_plot));
    if (xlist != nullptr) {
        add_splot_item(vwin, pmod, xlist);
        free(xlist);
    }
}

// Offers what can be saved from the model, leaving out statistics it does not have. The uhat item
// added here is also what check_model_menu looks at to learn whether the sample items are on.
void add_save_items(windata_t *vwin, const MODEL *pmod)
{
    const char *path = "/menubar/Save";
    int ci = pmod->ci;
    vwin_menu_add_items(vwin, path, model_data_base_items, count_of(model_data_base_items));
    if (has_data_item(pmod, "ahat")) {
        // Models with OPT_U get the label for individual effects, the others with this data the
        // one for per-unit constants.
        if (pmod->opt & OPT_U) {
            vwin_menu_add_items(vwin, path, random_effects_data_items, 1);
        } else {
            vwin_menu_add_items(vwin, path, fixed_effects_data_items, 1);
        }
    }
    // GARCH and multinomial logit have no meaningful error sum of squares in this menu, and so
    // they skip the R-squared items too.
    if (!(ci == GARCH || (ci == LOGIT && (pmod->opt & OPT_M)))) {
        vwin_menu_add_items(vwin, path, ess_items, count_of(ess_items));
        bool no_rsq = ci_in(ci, {ARIMA, DURATION, BIPROBIT, GARCH, HECKIT, LAD, LOGIT, MLE,
                                 NEGBIN, POISSON, PROBIT, TOBIT});
        if (!no_rsq && valid(pmod->rsq)) {
            vwin_menu_add_items(vwin, path, r_squared_items, count_of(r_squared_items));
        }
    }
    if (valid(pmod->lnL)) {
        vwin_menu_add_items(vwin, path, lnl_data_items, 1);
    }
    // The three criteria go in together, so one value that is not finite keeps all three out.
    if (valid(pmod->criteria[0]) && valid(pmod->criteria[1]) && valid(pmod->criteria[2])) {
        vwin_menu_add_items(vwin, path, criteria_items, count_of(criteria_items));
    }
    if (ci == GARCH) {
        vwin_menu_add_items(vwin, path, garch_data_items, 1);
    }
    vwin_menu_add_separator(vwin, path);
    vwin_menu_add_items(vwin, path, define_var_items, 1);
}

// Looks for the action at a path without changing anything; used before touching items that depend
// on the UI file or the estimator.
bool in_menus(windata_t *vwin, const char *path)
{
    return gtk_ui_manager_get_action(vwin->ui, path) != nullptr;
}

// The heteroskedasticity submenu goes in after RESET, and only for a
// model that has a test to put in it (an empty one shows a greyed
// "Empty").
void add_hsk_menu(windata_t *vwin)
{
    // Keeps a second call, or a UI file that already has the submenu, from producing it twice.
    if (in_menus(vwin, "/menubar/Tests/Hsk")) {
        return;
    }
    guint id = gtk_ui_manager_new_merge_id(vwin->ui);
    // With FALSE as the last argument GTK inserts after the item the path names. When RESET is
    // absent the path names the Tests menu itself, and the submenu goes at its end.
    const char *after = in_menus(vwin, "/menubar/Tests/reset") ? "/menubar/Tests/reset" : "/menubar/Tests";
    gtk_ui_manager_add_ui(vwin->ui, id, after, "Hsk", "Hsk", GTK_UI_MANAGER_MENU, FALSE);
}

// Picks the table of tests by data structure first, then by estimator. Panel data with an
// estimator other than OLS or fixed effects get no submenu at all, whatever model_test_ok would
// say. For other data, TSLS has its own test and the rest depend on whether White's test is
// allowed.
void add_hsk_items(windata_t *vwin, const MODEL *pmod)
{
    int ci = pmod->ci;
    GtkActionEntry *items = nullptr;
    int n = 0;
    if (panel_data()) {
        if (ci == OLS) {
            items = panel_hsk_items, n = count_of(panel_hsk_items);
        } else if (ci == PANEL && (pmod->opt & OPT_F)) {
            items = &panel_hsk_items[1], n = 1;
        }
    } else if (ci == TSLS) {
        items = ivreg_hsk_items, n = 1;
    } else if (model_test_ok(MODTEST, OPT_W, pmod, dataset)) {
        items = base_hsk_items, n = count_of(base_hsk_items);
    }
    if (items == nullptr) {
        return;
    }
    add_hsk_menu(vwin);
    vwin_menu_add_items(vwin, "/menubar/Tests/Hsk", items, n);
    // With one regressor, alone or beside a constant, there are no cross products to leave out, so
    // the squares-only form would repeat the full White test.
    if (items == base_hsk_items && (pmod->ncoeff == 1 || (pmod->ifc && pmod->ncoeff == 2))) {
        set_on(vwin, "/menubar/Tests/Hsk/WhiteSquares", false);
    }
}

void set_tex_eqn_opt(GtkRadioAction *action, GtkRadioAction *, gpointer)
{
    // The signal is tied to the radio group, and the value asked for is that of the group's
    // current member, so it does not matter which of the two items the signal came from.
    tex_eqn_opt = gtk_radio_action_get_current_value(action) ? (sikvo_opt) OPT_T : 0;
}

// A merge that fails is logged and the error freed, but the caller goes on; later lookups by path
// then find nothing for the menus that did not go in.
void merge_ui_string(windata_t *vwin, const char *ui, const char *what)
{
    GError *err = nullptr;
    gtk_ui_manager_add_ui_from_string(vwin->ui, ui, -1, &err);
    if (err != nullptr) {
        g_warning("%s: %s", what, err->message);
        g_error_free(err);
    }
}

GtkActionGroup *named_group(const char *name)
{
    GtkActionGroup *g = gtk_action_group_new(name);
    // The domain must be set before actions are added, because GTK translates the labels as it
    // adds them.
    gtk_action_group_set_translation_domain(g, "sikvo");
    return g;
}

// Adds either the working LaTeX menu or a greyed one. It is greyed when no LaTeX program is found,
// when estimation ended in an error, or for a tau sequence.
void add_latex_menu(windata_t *vwin, const MODEL *pmod)
{
    if (!latex_is_ok() || pmod->errcode != 0 || tau_sequence(pmod)) {
        GtkActionGroup *g = named_group("MissingTeX");
        gtk_action_group_add_actions(g, missing_tex_items, count_of(missing_tex_items), vwin);
        gtk_ui_manager_insert_action_group(vwin->ui, g, 0);
        g_object_unref(g);
        merge_ui_string(vwin, missing_tex_ui, "building menus failed");
        set_on(vwin, "/menubar/LaTeX", false);
        return;
    }
    GtkActionGroup *g = named_group("ModelTeX");
    gtk_action_group_add_actions(g, model_tex_items, count_of(model_tex_items), vwin);
    // The radio pair starts from the shared option, so the choice made in an earlier model window
    // carries over.
    gtk_action_group_add_radio_actions(g, tex_eqn_items, 2, tex_eqn_opt == OPT_T ? 1 : 0,
                                       CB(set_tex_eqn_opt), vwin);
    gtk_ui_manager_insert_action_group(vwin->ui, g, 0);
    // The UI manager holds its own reference to the group, so the one from named_group is given up
    // here.
    g_object_unref(g);
    merge_ui_string(vwin, model_tex_ui, "building LaTeX menu failed");
    // LAD estimates with coefficient intervals have neither the equation form nor the tabular
    // options; other models refused by the check below lose just the equation items.
    bool lad_intervals = pmod->ci == LAD && has_data_item(pmod, "coeff_intervals");
    if (lad_intervals || !command_ok_for_model(37, 0, pmod) || pmod->errcode) {
        for (const char *p : {"/menubar/LaTeX/TeXView/EqnView", "/menubar/LaTeX/TeXCopy/EqnCopy",
                              "/menubar/LaTeX/TeXSave/EqnSave", "/menubar/LaTeX/EqnOpts"}) {
            set_on(vwin, p, false);
        }
        if (lad_intervals) {
            set_on(vwin, "/menubar/LaTeX/TabOpts", false);
        }
    }
}

void plot_dummy_call(GtkRadioAction *action, GtkRadioAction *, gpointer p)
{
    windata_t *vwin = (windata_t *) p;
    // The value is the series number of the chosen dummy, or 0 for none. It is kept in the window
    // itself, so each model window has its own choice.
    vwin->active_var = gtk_radio_action_get_current_value(action);
}

// Adds a radio submenu for splitting the residual plot by a dummy regressor. It goes inside the
// residual plot submenu, so that submenu must be in the menus first.
void add_dummy_separation(windata_t *vwin, const MODEL *pmod)
{
    if (ci_in(pmod->ci, {ARIMA, GARCH, BIPROBIT, DPANEL, GMM, MLE, NLS, PANEL}) ||
        pmod->list == nullptr || pmod->list[0] <= 1 || dataset == nullptr) {
        return;
    }
    std::vector<int> dums;
    for (int i = 2; i <= pmod->list[0] && pmod->list[i] != LISTSEP; i++) {
        int v = pmod->list[i];
        // Whether a series is a dummy is judged over the dataset's current sample range when the
        // window is built, so a series that is 0/1 just there is offered too.
        if (v > 0 && v < dataset->v && sikvo_isdummy(dataset->t1, dataset->t2, dataset->Z[v])) {
            dums.push_back(v);
        }
    }
    if (dums.empty()) {
        return;
    }
    const char *rpath = "/menubar/Graphs/ResidPlot";
    vwin_menu_add_separator(vwin, rpath);
    GtkActionEntry menu = {"Separation", nullptr, _("Separation"), nullptr, nullptr, nullptr};
    vwin_menu_add_menu(vwin, rpath, &menu);
    // The first row stands for no separation and has value 0, which no dummy can have because
    // series 0 is excluded above. Dummies 4 and 9 give the values 0, 4 and 9.
    std::vector<std::string> names = {"none"}, labels = {_("none")};
    std::vector<int> values = {0};
    for (int v : dums) {
        names.push_back("dum " + std::to_string(v));
        gchar *s = g_strdup_printf(_("By %s"), dataset->varname[v]);
        labels.push_back(s);
        g_free(s);
        values.push_back(v);
    }
    // The entries point into the strings of names and labels. They are built in a second pass
    // because adding to those vectors could still move the strings and leave the pointers hanging.
    std::vector<GtkRadioActionEntry> entries;
    for (size_t i = 0; i < names.size(); i++) {
        entries.push_back({names[i].c_str(), nullptr, labels[i].c_str(), nullptr, nullptr,
                           values[i]});
    }
    vwin_menu_add_radios(vwin, "/menubar/Graphs/ResidPlot/Separation", entries.data(),
                         (int) entries.size(), 0, CB(plot_dummy_call));
}

// Sets each test item on or off by asking whether its command, with its flag, is allowed for this
// model on this data. Corrections for particular estimators follow the loop, because the loop
// would overwrite them.
void set_test_sensitivity(windata_t *vwin, const MODEL *pmod)
{
    int ci = pmod->ci;
    for (const GtkActionEntry &row : model_test_items) {
        std::string path = std::string("/menubar/Tests/") + row.name;
        // The heteroskedasticity submenu may not have been added, and the UI file decides on the
        // rest.
        if (!in_menus(vwin, path.c_str())) {
            continue;
        }
        bool on = false;
        char word[9] = "";
        char c = 0;
        // The width of 8 fits the nine-byte buffer with its terminator. "cusum:r" gives the word
        // cusum and the flag r; a name without a colon goes to the branches below.
        if (strchr(row.name, ':') != nullptr && sscanf(row.name, "%8[^:]:%c", word, &c) == 2) {
            on = model_test_ok(sikvo_command_number(word), opt_from_flag((unsigned char) c), pmod,
                               dataset);
        } else if (strcmp(row.name, "dwpval") == 0) {
            // the core has no exact p-value for panel models
            on = valid(pmod->dw) && ci == OLS;
        } else if (strcmp(row.name, "Hsk") == 0) {
            // Panel data ask about the panel form of the test and other data about White's, in
            // line with the items add_hsk_items chose. Random effects models are refused outright.
            on = !(ci == PANEL && (pmod->opt & OPT_U)) &&
                 model_test_ok(MODTEST, panel_data() ? OPT_P : OPT_W, pmod, dataset);
        } else {
            on = model_test_ok(sikvo_command_number(row.name), 0, pmod, dataset);
        }
        set_on(vwin, path.c_str(), on);
    }
    const bool hsk = in_menus(vwin, "/menubar/Tests/Hsk");
    // These exceptions override what the general check allowed. The submenu is touched just when
    // it was added.
    if (ci == GARCH) {
        if (hsk) {
            set_on(vwin, "/menubar/Tests/Hsk", false);
        }
    } else if (ci == PROBIT && (pmod->opt & OPT_E)) {
        set_on(vwin, "/menubar/Tests/modtest:n", false);
    } else if (between_model(pmod)) {
        set_on(vwin, "/menubar/Tests/coeffsum", false);
        if (hsk) {
            set_on(vwin, "/menubar/Tests/Hsk", false);
        }
    }
}

// Adds the items that belong to one kind of model and greys the standard ones that do not apply.
// The menu starts complete from the UI file, so an estimator not mentioned here keeps its items
// on.
void add_analysis_items(windata_t *vwin, const MODEL *pmod)
{
    const char *path = "/menubar/Analysis";
    int ci = pmod->ci;
    auto off = [&](const char *item) {
        set_on(vwin, (std::string(path) + "/" + item).c_str(), false);
    };
    if (ci_in(ci, {GMM, MLE, BIPROBIT})) {
        off("DisplayAFR");
    }
    // The two logit forms are told apart by data stored with the model; a logit model with neither
    // entry gets no extra item.
    if (ci == LOGIT && has_data_item(pmod, "multinom")) {
        add_item(vwin, path, "mnlprobs", _("Outcome probabilities"), CB(outcome_probs_callback));
    } else if (ci == LOGIT && has_data_item(pmod, "binary")) {
        add_item(vwin, path, "OddsRatios", _("Odds ratios"), CB(do_coeff_intervals));
    }
    // An ellipse needs a pair of coefficients.
    if (pmod->ncoeff == 1) {
        off("ConfEllipse");
    }
    // The decomposition needs an OLS fit with a constant and finite sums of squares.
    if (!(ci == OLS && pmod->ifc && valid(pmod->ess) && valid(pmod->tss))) {
        off("ANOVA");
    }
    if (!bootstrap_ok(ci)) {
        off("Bootstrap");
    }
    if (has_data_item(pmod, "null-model")) {
        off("ConfIntervals");
        off("Covariance");
    }
    // One menu item covers both collinearity checks, so it stays on if either of them can run.
    if (!(model_test_ok(VIF, 0, pmod, dataset) || model_test_ok(BKW, 0, pmod, dataset))) {
        off("Collinearity");
    }
    if (!model_test_ok(LEVERAGE, 0, pmod, dataset)) {
        off("Leverage");
    }
    if (ci == LAD && has_data_item(pmod, "coeff_intervals")) {
        off("ConfIntervals");
    }
    // When the low bit of the flags is set, the covariance item goes off and one for the outside
    // program's output is added, which x12_output_callback serves.
    if (ci == ARIMA && (sikvo_model_get_int(pmod, "arma_flags") & 1)) {
        off("Covariance");
        vwin_menu_add_separator(vwin, path);
        add_item(vwin, path, "x12aout", _("View X-12-ARIMA output"), CB(x12_output_callback));
    }
    // For the first three estimators the Graphs menu was never filled. Between-groups models need
    // the dataset of group means kept with them, and without it there is nothing to plot.
    if (ci_in(ci, {GMM, MLE, BIPROBIT}) || (between_model(pmod) && pmod->dataset == nullptr)) {
        set_on(vwin, "/menubar/Graphs", false);
    }
}

// Loads the UI text once and keeps it for later windows. After a failed read the text stays null,
// so the next model window tries again.
bool read_model_ui(void)
{
    if (model_ui == nullptr) {
        gchar *fname = model_ui_file != nullptr
                           ? g_strdup(model_ui_file)
                           : g_strdup_printf("%sui%csikvomodel.xml", sikvo_home(), G_DIR_SEPARATOR);
        // quietly: a missing file gets one message, below
        if (!g_file_get_contents(fname, &model_ui, nullptr, nullptr)) {
            model_ui = nullptr;
        }
        g_free(fname);
    }
    return model_ui != nullptr;
}

// Builds the menu bar in a fixed order: actions and UI text first, then items by estimator, then
// sensitivity. The UI text must have been read, which view_model makes sure of.
void build_model_menus(windata_t *vwin, MODEL *pmod)
{
    GtkActionGroup *g = named_group("ModelActions");
    gtk_action_group_add_actions(g, model_items, count_of(model_items), vwin);
    gtk_action_group_add_actions(g, model_test_items, count_of(model_test_items), vwin);
    vwin->ui = gtk_ui_manager_new();
    gtk_ui_manager_insert_action_group(vwin->ui, g, 0);
    // The UI manager keeps the group alive from here on.
    g_object_unref(g);
    merge_ui_string(vwin, model_ui, "building menus failed");

    int ci = pmod->ci;
    // For these estimators the graph items and most of the save items are left out;
    // add_analysis_items later greys their Graphs menu.
    bool heavy = ci_in(ci, {GMM, MLE, BIPROBIT});
    if (!heavy) {
        if (tau_sequence(pmod)) {
            add_tau_menu(vwin, pmod);
        } else {
            add_graph_items(vwin, pmod);
        }
        add_save_items(vwin, pmod);
    } else {
        vwin_menu_add_items(vwin, "/menubar/Save", model_data_base_items, count_of(model_data_base_items));
    }
    // The three estimators above get no heteroskedasticity submenu on panel data.
    if (!heavy || !panel_data()) {
        add_hsk_items(vwin, pmod);
    }
    maybe_add_packages_to_model_menus(vwin);
    add_latex_menu(vwin, pmod);
    set_on(vwin, "/menubar/File/TextEqn", text_equation_ok(pmod) != 0);
    add_dummy_separation(vwin, pmod);

    gtk_window_add_accel_group(GTK_WINDOW(vwin_toplevel(vwin)),
                               gtk_ui_manager_get_accel_group(vwin->ui));
    // The menu bar widget has to be stored before the click handler is connected and the bar is
    // packed at the end.
    vwin->toolbar = gtk_ui_manager_get_widget(vwin->ui, "/menubar");
    if (is_session_model(pmod)) {
        set_model_save_state(vwin, FALSE);
    }
    // Greying a whole menu makes work on its single items unnecessary, so a tau sequence skips
    // both sensitivity steps.
    if (tau_sequence(pmod)) {
        set_on(vwin, "/menubar/Tests", false);
        set_on(vwin, "/menubar/Save", false);
        set_on(vwin, "/menubar/Analysis", false);
    } else {
        if (ci == MPOLS) {
            set_on(vwin, "/menubar/Tests", false);
        } else {
            set_test_sensitivity(vwin, pmod);
        }
        add_analysis_items(vwin, pmod);
    }
    // This comes after set_test_sensitivity, which sets the add, omit and restrict items itself
    // and could switch a refused one back on.
    refuse_op_items(vwin, pmod);
    // Running the check on a click means the items are brought up to date when the user goes to
    // the menus, without the window having to follow changes of the sample.
    g_signal_connect(vwin->toolbar, "button-press-event", G_CALLBACK(check_model_menu), vwin);
    vwin_pack_toolbar(vwin);
}

// Puts the printed output into the window and destroys the printer, so the caller must not use it
// afterwards.
void fill_model_text(windata_t *vwin, PRN *prn, const MODEL *pmod)
{
    int width = 0, lines = 0;
    sikvo_print_get_size(prn, &width, &lines);
    bool in_tab = (vwin->flags & VW_IN_TAB) != 0;
    // Outside a tab, narrow output gets a width to match: 60 columns give 62. Output of 70 columns
    // or more, an unknown width and tabs use 72.
    int hsize = (!in_tab && width > 0 && width < 70) ? width + 2 : 72;
    create_text(vwin, hsize, 420, lines, FALSE);
    text_table_setup(vwin->vbox, vwin->text);
    const char *buf = sikvo_print_get_trimmed_buffer(prn);
    // The text lives in the printer's buffer, so it is put into the view before the printer goes;
    // a null buffer shows as empty text.
    textview_set_text(vwin->text, buf != nullptr ? buf : "");
    sikvo_print_destroy(prn);
    // Keeps the number of digits in force when this text was printed.
    g_object_set_data(G_OBJECT(vwin->text), "digits", GINT_TO_POINTER(get_sikvo_digits()));
    // Records how many tests the printed text already covers.
    vwin->n_model_tests = pmod->ntests;
    g_signal_connect(vwin->text, "button-press-event", G_CALLBACK(text_popup_handler), vwin);
}

// Greys the items that need the dataset's sample to agree with the model's. With all_tests set,
// tests, graphs and the remaining residual-based items go as well.
void switch_off_sample_items(windata_t *vwin, bool all_tests)
{
    for (const char *p : {"/menubar/Analysis/Forecasts", "/menubar/Save/yhat", "/menubar/Save/uhat",
                          "/menubar/Save/uhat2", "/menubar/Save/NewVar"}) {
        flip(vwin->ui, p, FALSE);
    }
    if (all_tests) {
        for (const char *p : {"/menubar/Tests", "/menubar/Analysis/DisplayAFR",
                              "/menubar/Analysis/Bootstrap", "/menubar/Graphs"}) {
            flip(vwin->ui, p, FALSE);
        }
    }
}

// A path that is not in the menus counts as insensitive.
bool path_sensitive(windata_t *vwin, const char *path)
{
    GtkAction *a = gtk_ui_manager_get_action(vwin->ui, path);
    return a != nullptr && gtk_action_get_sensitive(a);
}

} // namespace

// Looks for the program on the first call and keeps the answer, so a LaTeX installed while the
// program runs is not noticed.
int latex_is_ok(void)
{
    if (latex_ok < 0) {
        latex_ok = latex_program_path().empty() ? 0 : 1;
    }
    return latex_ok;
}

sikvo_opt get_tex_eqn_opt(void)
{
    return tex_eqn_opt;
}

// A tab is closed through the tab code, because its toplevel is shared with other models and
// destroying that would close them too.
void close_model(GtkAction *, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    if (vwin->flags & VW_IN_TAB) {
        tabwin_tab_destroy(vwin);
    } else {
        gtk_widget_destroy(vwin->toplevel);
    }
}

// Drops the cached text so that the next model window reads the named file; null goes back to the
// standard one. Windows already open keep their menus.
void model_ui_use_file(const char *fname)
{
    g_free(model_ui);
    model_ui = nullptr;
    g_free(model_ui_file);
    model_ui_file = fname != nullptr ? g_strdup(fname) : nullptr;
}

// Opens the viewer and takes over the printer on each path: it is destroyed here if no viewer
// could be made, otherwise by fill_model_text. Returns null if no viewer was made, and then no
// reference on the model has been taken.
windata_t *view_model(PRN *prn, MODEL *pmod, const char *title)
{
    windata_t *vwin = nullptr;
    if (use_tabbed_model_viewer()) {
        // A tab is labelled by the model's number, and the title passed in is used for separate
        // windows alone.
        gchar *t = g_strdup_printf(_("model %d"), pmod->ID);
        vwin = viewer_tab_new(MODEL_WINDOW, t, pmod);
        g_free(t);
    } else {
        gchar *t = title != nullptr ? g_strdup(title) : g_strdup_printf(_("sikvo: model %d"), pmod->ID);
        vwin = sikvo_viewer_new(MODEL_WINDOW, t, pmod);
        g_free(t);
    }
    if (vwin == nullptr) {
        sikvo_print_destroy(prn);
        return nullptr;
    }
    // The reference keeps the model alive while the window shows it, even if other holders let go
    // of it.
    sikvo_object_ref(pmod, 1);
    // Without the UI file the window still opens with its text but has no menus, and its ui stays
    // unset; check_model_menu tests for that.
    if (read_model_ui()) {
        build_model_menus(vwin, pmod);
    } else {
        errbox(_("building menus failed"));
    }
    fill_model_text(vwin, prn, pmod);
    if (vwin->flags & VW_IN_TAB) {
        show_tabbed_viewer(vwin);
    } else {
        // In tabs the key handler is not connected here, since the toplevel does not belong to
        // this model alone.
        g_signal_connect(vwin->toplevel, "key-press-event", G_CALLBACK(catch_viewer_key), vwin);
        gtk_widget_show_all(vwin->toplevel);
    }
    cursor_to_top(vwin);
    gtk_widget_grab_focus(vwin->text);
    return vwin;
}

// Brings the menus in step with the dataset just before they open. It returns FALSE on each path,
// so the click still reaches the menu bar. A tau sequence needs no update because its menus are
// fixed when built.
gboolean check_model_menu(GtkWidget *, GdkEventButton *, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    const MODEL *pmod = (const MODEL *) vwin->data;
    if (pmod == nullptr || vwin->ui == nullptr || tau_sequence(pmod)) {
        return FALSE;
    }
    // With no data open, items that would read the dataset are greyed, and there is no sample to
    // compare.
    if (dataset == nullptr || dataset->Z == nullptr) {
        for (const char *p : {"/menubar/File/SaveAsIcon", "/menubar/File/SaveAndClose",
                              "/menubar/Edit/Copy", "/menubar/Tests", "/menubar/Graphs",
                              "/menubar/Analysis"}) {
            flip(vwin->ui, p, FALSE);
        }
        return FALSE;
    }
    // The menus of these estimators were set when built and are not adjusted to the sample.
    if (ci_in(pmod->ci, {BIPROBIT, GMM, MLE, MPOLS})) {
        return FALSE;
    }
    // The state of the residuals item stands for the whole group of sample items, so no separate
    // flag is kept. For a model whose residuals may not be saved at all it reads as off.
    bool uhat_on = path_sensitive(vwin, "/menubar/Save/uhat");
    // The samples agree again, for instance after the user restored the range, so items greyed by
    // an earlier call are switched back on.
    if (!model_sample_problem(pmod, dataset)) {
        if (!uhat_on) {
            for (const char *p : {"/menubar/Analysis/Forecasts", "/menubar/Save/yhat",
                                  "/menubar/Save/uhat", "/menubar/Save/uhat2",
                                  "/menubar/Save/NewVar"}) {
                flip(vwin->ui, p, TRUE);
            }
            // The loop switched on the whole group, including operations this model never allows,
            // so the refusals have to be applied again.
            refuse_op_items(vwin, pmod);
        }
        return FALSE;
    }
    // The mismatch was found by a check that leaves an error message behind; it is cleared so that
    // it does not turn up with some later operation.
    sikvo_error_clear();
    // The items are already off, so the user has been asked before and is not asked again on each
    // click.
    if (!uhat_on) {
        return FALSE;
    }
    bool between = between_model(pmod);
    // RESAMPLED is a marker in place of a real mask: there is no sample that could be restored, so
    // the user is told and not asked.
    if (pmod->submask == RESAMPLED) {
        infobox(_("The model sample differs from the dataset sample,\n"
                  "so some menu options will be disabled."));
        // With resampled data even the tests and graphs cannot use the dataset as it stands.
        switch_off_sample_items(vwin, true);
    } else if (!between && maybe_set_sample_from_model(vwin)) {
        return FALSE;
    } else {
        switch_off_sample_items(vwin, false);
    }
    if (between) {
        flip(vwin->ui, "/menubar/Edit/Revise", FALSE);
    }
    return FALSE;
}

void model_output_save(GtkAction *, gpointer data)
{
    copy_format_dialog((windata_t *) data, TEXT_ACTION_SAVE);
}

// Prints the model as a text equation into a buffer and shows it beside the model window. On an
// error the buffer is destroyed here; otherwise it goes to the viewer.
void text_eqn_callback(GtkAction *, gpointer data)
{
    windata_t *vwin = (windata_t *) data;
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int err = text_print_equation((const MODEL *) vwin->data, dataset, OPT_NONE, prn);
    if (err) {
        sikvo_print_destroy(prn);
        gui_errmsg(err);
        return;
    }
    gchar *title = sikvo_window_title(_("equation"));
    view_buffer_with_parent(vwin, prn, 78, 200, title, PRINT, nullptr);
    g_free(title);
}

void model_copy_callback(GtkAction *, gpointer data)
{
    copy_format_dialog((windata_t *) data, TEXT_ACTION_COPY);
}

namespace {

// The estimation range of the window's object; non-zero when there is none.
int object_sample(windata_t *vwin, int *t1, int *t2)
{
    *t1 = *t2 = 0;
    if (vwin->role == MODEL_WINDOW) {
        const auto *pmod = (const MODEL *) vwin->data;
        *t1 = pmod->t1;
        *t2 = pmod->t2;
        // A single-equation model holds its range itself, so this branch cannot fail; the other
        // two pass on the result of the library call.
        return 0;
    }
    if (vwin->role == SYSTEM) {
        return sikvo_system_get_sample((const equation_system *) vwin->data, t1, t2);
    }
    if (vwin->role == VAR || vwin->role == VECM) {
        return sikvo_var_get_sample((const VAR_model *) vwin->data, t1, t2);
    }
    // Other kinds of window have no estimation range; model_revise_callback takes this error as a
    // sign to open the selector directly.
    return ERR_BAD_DATA;
}

// Writes a note to the command log, not a command, with the model's number when the window shows a
// single equation.
void log_restored_sample(windata_t *vwin)
{
    gchar *line = vwin->role == MODEL_WINDOW
                      ? g_strdup_printf("# restored sample from model %d\n",
                                        ((const MODEL *) vwin->data)->ID)
                      : g_strdup("# restored sample from model\n");
    add_command_to_stack(line, 0);
    g_free(line);
}

// Makes the dataset's sample that of the window's object. Returns 1 when that worked and 0 after
// showing an error, the reverse of the error codes used inside.
int restore_model_sample(windata_t *vwin)
{
    // The full sample comes first because the stored mask and the stored range both count
    // observations from the start of the whole dataset.
    int err = restore_full_sample(dataset, nullptr);
    if (err) {
        gui_errmsg(err);
        return 0;
    }
    const MODEL *pmod = vwin->role == MODEL_WINDOW ? (const MODEL *) vwin->data : nullptr;
    // A model estimated on a restricted set of observations is restored through its mask, and the
    // range below is not consulted.
    if (pmod != nullptr && pmod->submask != nullptr) {
        err = restrict_sample_from_mask(pmod->submask, dataset, OPT_NONE);
        if (err) {
            gui_errmsg(err);
            return 0;
        }
        log_restored_sample(vwin);
        return 1;
    }
    int t1, t2;
    err = object_sample(vwin, &t1, &t2);
    // If the model kept the sample range that was set when it was estimated, that range is
    // preferred to the one actually used, which lags can make shorter.
    if (!err && pmod != nullptr && pmod->smpl_kept) {
        t1 = pmod->smpl_t1;
        t2 = pmod->smpl_t2;
    }
    // Two zeros are what object_sample starts from, so they are taken to mean that no range is
    // known.
    if (!err && t1 == 0 && t2 == 0) {
        err = ERR_BAD_DATA;
    }
    // The dataset can have shrunk since estimation. With 40 observations the last valid index is
    // 39, so a range ending at 40 is refused.
    if (!err && (t1 < 0 || t2 >= dataset->n || t1 > t2)) {
        err = ERR_BAD_DATA;
    }
    if (err) {
        gui_errmsg(err);
        return 0;
    }
    // The whole range is already in force after the first step, so it is enough to record the
    // command. A narrower range is set here and noted in the log.
    if (t1 == 0 && t2 == dataset->n - 1) {
        lib_command_strcpy("smpl --full");
        record_command_verbatim();
    } else {
        dataset->t1 = t1;
        dataset->t2 = t2;
        log_restored_sample(vwin);
    }
    return 1;
}

// Whether the user asked for the model's own sample and got it.
bool ask_restore_model_sample(windata_t *vwin)
{
    // The question needs a window with an object and an open dataset; anything less counts as not
    // restored.
    if (vwin == nullptr || vwin->data == nullptr || dataset == nullptr) {
        return false;
    }
    int ans = yes_no_dialog(
        nullptr,
        _("The model sample differs from the dataset sample,\nso some menu options will be "
          "disabled.\n\nDo you want to restore the sample on which\nthis model was estimated?"),
        vwin->toplevel);
    // The sample is changed after a Yes and not before; a failed restore has already shown its own
    // message.
    if (ans != SIKVO_YES || !restore_model_sample(vwin)) {
        return false;
    }
    // The new sample affects the main window's menus, its label and the session's saved state, so
    // all three are refreshed.
    sample_related_menu_state();
    set_sample_label(dataset);
    mark_session_changed();
    return true;
}

} // namespace

// Whether the sample in force is the one the model was estimated on: the
// same restriction and the same range, not merely one that covers it (a
// wider range re-estimates on more observations).
static bool estimation_sample_in_force(const MODEL *pmod)
{
    if (model_sample_problem(pmod, dataset) != 0) {
        // The check leaves a message behind, and here a mismatch is an answer and not an error to
        // report.
        sikvo_error_clear();
        return false;
    }
    // The range set at estimation is the one to compare when it was kept. A model with lags may
    // have used 4 to 39 out of a sample of 0 to 39; comparing with 4 would report a difference
    // where there is none.
    if (pmod->smpl_kept) {
        return dataset->t1 == pmod->smpl_t1 && dataset->t2 == pmod->smpl_t2;
    }
    return dataset->t1 == pmod->t1 && dataset->t2 == pmod->t2;
}

// Opens the selection dialog filled from the model, so that it can be changed and estimated again.
// If the sample differs, the user is first asked to restore it, and declining ends the call
// without a dialog.
void model_revise_callback(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    if (vwin == nullptr || vwin->data == nullptr || dataset == nullptr) {
        return;
    }
    int t1, t2;
    if (object_sample(vwin, &t1, &t2) != 0) {
        // Without a known range there is nothing to compare, so the dialog opens straight away.
        selector_from_model(vwin);
        return;
    }
    bool same;
    if (vwin->role == MODEL_WINDOW) {
        same = estimation_sample_in_force((const MODEL *) vwin->data);
    } else {
        // systems keep only the range they used, which lags can narrow
        same = dataset->t1 <= t1 && t2 <= dataset->t2;
    }
    // The question is asked just when the samples differ, since the second condition is not
    // evaluated otherwise.
    if (same || ask_restore_model_sample(vwin)) {
        selector_from_model(vwin);
    }
}

void tau_plot_call(GtkAction *action, gpointer data)
{
    int k = 0;
    // Skips the word before the space and reads the coefficient index that add_tau_menu put into
    // the name, so "tauseq 2" gives 2. A name without a number plots nothing.
    if (sscanf(gtk_action_get_name(action), "%*s %d", &k) == 1) {
        gui_graph_handler(plot_tau_sequence((const MODEL *) ((windata_t *) data)->data, dataset, k));
    }
}

void arma_spectrum_callback(GtkAction *, gpointer data)
{
    auto *pmod = (MODEL *) ((windata_t *) data)->data;
    gui_graph_handler(arma_spectrum_plot(pmod, dataset, OPT_NONE));
}

void midas_plot_callback(GtkAction *, gpointer data)
{
    auto *pmod = (MODEL *) ((windata_t *) data)->data;
    // The matrix belongs to the model and must not be freed here.
    auto *c = (const sikvo_matrix *) sikvo_model_get_data(pmod, "midas_coeffs");
    if (c != nullptr) {
        gui_graph_handler(matrix_plot(c, nullptr,
                                      "{set title 'MIDAS coefficients'; set xlabel 'high-frequency lag'; "
                                      "set ylabel '';}",
                                      OPT_G | OPT_P | OPT_S));
    }
}

namespace {

// The outcome values of a multinomial model's "yvals" vector on the head
// line, then one row of probabilities per observation.
void print_outcome_probs(const MODEL *pmod, const sikvo_matrix *P, PRN *prn)
{
    pprintf(prn, _("\nEstimated outcome probabilities for %s\n\n"),
            sikvo_model_get_depvar_name(pmod, dataset));
    const int w = max_obs_marker_length(dataset);
    bufspace(w, prn);
    auto *yv = (const sikvo_matrix *) sikvo_model_get_data(pmod, "yvals");
    // A row and a column vector both hold their values one after the other, so one loop serves for
    // both; a full matrix is not printed as a heading.
    if (yv != nullptr && (yv->rows == 1 || yv->cols == 1)) {
        for (int j = 0; j < yv->rows * yv->cols; j++) {
            pprintf(prn, "%9g", yv->val[j]);
        }
    }
    pputc(prn, '\n');
    // The matrix knows the observation its first row stands for, and row i is labelled with t0 +
    // i.
    const int t0 = sikvo_matrix_get_t1(P);
    for (int i = 0; i < P->rows; i++) {
        print_obs_marker(t0 + i, dataset, w, prn);
        for (int j = 0; j < P->cols; j++) {
            // Matrices are stored column by column: with 40 rows, row 2 of column 1 is element 2 +
            // 1 * 40 = 42.
            const double p = P->val[i + j * P->rows];
            if (std::isfinite(p)) {
                pprintf(prn, "%9.4f", p);
            } else {
                // A missing probability prints as a blank of the same nine columns, which keeps
                // the following ones under their headings.
                pprintf(prn, "%9s", " ");
            }
        }
        pputc(prn, '\n');
    }
}

} // namespace

// Computes the probabilities over the model's own range, not the dataset's current one. The matrix
// belongs to this callback and is freed on each path after it is made; the printed buffer goes to
// the viewer.
void outcome_probs_callback(GtkAction *, gpointer data)
{
    auto *pmod = (MODEL *) ((windata_t *) data)->data;
    int err = 0;
    sikvo_matrix *P = mn_logit_probabilities(pmod, pmod->t1, pmod->t2, dataset, &err);
    if (err) {
        gui_errmsg(err);
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        sikvo_matrix_free(P);
        return;
    }
    print_outcome_probs(pmod, P, prn);
    sikvo_matrix_free(P);
    view_buffer(prn, 78, 400, _("Outcome probabilities"), PRINT, nullptr);
}

namespace {

// True when path names a file directly inside the dot folder: the only
// place where X-13 output kept with a model may be renamed.
bool in_dot_folder(const char *path)
{
    // Both folders are resolved by realpath, so symbolic links and ".." cannot make a path look as
    // if it were inside. The file's direct parent must be the dot folder itself; a subfolder does
    // not count.
    gchar *dir = g_path_get_dirname(path);
    char *real_dir = realpath(dir, nullptr);
    char *real_dot = realpath(sikvo_dotdir(), nullptr);
    // realpath gives null for a folder that does not exist, and the answer is then false.
    const bool inside = real_dir != nullptr && real_dot != nullptr && strcmp(real_dir, real_dot) == 0;
    // realpath allocates with malloc, so its results go to free, while the GLib string goes to
    // g_free.
    free(real_dot);
    free(real_dir);
    g_free(dir);
    return inside;
}

// The output of a model estimated through X-13 starts under a temporary
// name ("....XXXXXX"); it is given the model's number the first time it
// is shown so that it outlives the next estimation.
std::string keep_x12_output(MODEL *pmod, const char *path)
{
    const char *dot = strrchr(path, '.');
    // A temporary suffix is a dot and six characters, seven in all. The separator test rules out a
    // dot that belongs to a folder name. A path that fails any of the tests is shown under the
    // name it has.
    if (dot == nullptr || strlen(dot) != 7 || strchr(dot, G_DIR_SEPARATOR) != nullptr
        || !in_dot_folder(path)) {
        return path;
    }
    // The suffix is replaced by the model's number: "x.Ab12Cd" for model 3 becomes "x.3", which
    // has the wrong length for the test above and so is not renamed on the next call.
    std::string kept = std::string(path, (size_t) (dot - path)) + "." + std::to_string(pmod->ID);
    // If the file cannot be renamed the model keeps its old path, and that is what the caller
    // shows.
    if (sikvo_rename(path, kept.c_str()) != 0) {
        return path;
    }
    // The model must be given the new path, or the next call would look for a file that has moved.
    // From here on path, which came from the model's data, is not used again.
    sikvo_model_set_string_data(pmod, "x12a_output", sikvo_strdup(kept.c_str()));
    return kept;
}

} // namespace

void x12_output_callback(GtkAction *, gpointer data)
{
    auto *pmod = (MODEL *) ((windata_t *) data)->data;
    // The path is borrowed from the model; a missing or empty one gets a message and no viewer.
    const char *path = pmod != nullptr ? (const char *) sikvo_model_get_data(pmod, "x12a_output") : nullptr;
    if (path == nullptr || *path == '\0') {
        errbox(_("No X-13 output is kept with this model"));
        return;
    }
    const std::string shown = keep_x12_output(pmod, path);
    view_file(shown.c_str(), 0, 0, 78, 350, TEXT_FILE_VIEW);
}

// Gives the menu code the answer as 1 or 0, where 1 means that the sample was restored.
int maybe_set_sample_from_model(struct windata_ *vwin)
{
    return ask_restore_model_sample(vwin) ? 1 : 0;
}

