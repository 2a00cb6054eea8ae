// Library module: a model window's display of actual, fitted
// and residual values and its residual and fitted-actual plots. The plots
// add the residuals or fitted values as a series for the moment and drop
// it again afterwards.
#include <cstdio>
#include <cstdlib>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// The number after the action name's first word ("r:xvar 3"), 0 when none.
int action_number(GtkAction *action)
{
    // The skipped word does not count as a match, so success is 1. A name such as "r:box" has no
    // number and gives 0, while a negative number is returned as it is and has a meaning in
    // fit_actual_plot.
    int x = 0;
    if (action == nullptr || sscanf(gtk_action_get_name(action), "%*s %d", &x) != 1) {
        return 0;
    }
    return x;
}

bool time_like(const dataset_record *dset, bool panel_too)
{
    const int s = dset->structure;
    // The caller decides about panels: residual plots count stacked time series as time-like,
    // fitted plots do not.
    return s == TIME_SERIES || s == SPECIAL_TIME_SERIES || (panel_too && s == STACKED_TIME_SERIES);
}

// The plot's result: registered when drawn, shown when not.
void plot_done(int err)
{
    if (err) {
        gui_errmsg(err);
    } else {
        register_graph();
    }
}

// Appends the model's series of kind code to dset; its number, or -1
// after the error was shown.
int append_model_series(const MODEL *pmod, dataset_record *dset, int code)
{
    int err = genr_fit_resid(pmod, dset, code);
    if (err) {
        gui_errmsg(err);
        return -1;
    }
    // The new series is the last one, so its number is the count less one: a dataset that grows
    // from 5 to 6 series gets number 5. The count must be read after genr_fit_resid.
    return dset->v - 1;
}

// Drops what a plot added: the model's own copy of the data, or the
// series beyond the first n of the current dataset.
void drop_added(MODEL *pmod, dataset_record *dset, int n)
{
    // Exactly one of the two arguments is in effect. A model's own copy is passed as the model
    // with 0, the current dataset as a null model with the count n to go back to.
    trim_dataset(dset == dataset ? nullptr : pmod, dset == dataset ? n : 0);
}

int residual_plot_on(MODEL *pmod, dataset_record *dset, int uv, int xv, int dummy, bool box)
{
    sikvo_opt opt = OPT_R | (dummy > 0 ? OPT_Z : OPT_NONE);
    if (pmod->ci == GARCH && (opt & OPT_Z)) {
        series_set_display_name(dset, uv, _("standardized residual"));
        opt &= ~OPT_R;
    }
    if (box) {
        // A box plot takes the residual alone. For a panel sample with several units, OPT_P
        // replaces the options gathered so far.
        int list[2] = {1, uv};
        return boxplots(list, nullptr, dset, multi_unit_panel_sample(dset) ? OPT_P : opt);
    }
    // The count in list[0] grows as variables are added. With residual 7, x variable 3 and dummy 4
    // the list ends as {3, 7, 3, 4}; without an x variable the dummy moves up to {2, 7, 4}.
    int list[4] = {1, uv, 0, 0};
    if (xv > 0) {
        list[++list[0]] = xv;
    } else {
        opt |= OPT_T;
        if (time_like(dset, true) || dset->structure == SPECIAL_TIME_SERIES) {
            opt |= OPT_O;
        }
    }
    if (dummy > 0) {
        list[++list[0]] = dummy;
    }
    return gnuplot(list, nullptr, dset, opt);
}

int fitted_plot_on(MODEL *pmod, dataset_record *dset, int xv, int *added_from)
{
    const int y = sikvo_model_get_depvar(pmod);
    if (xv > 0) {
        // When the fit can be written as a formula in x, no series has to be added: the curve is
        // drawn from the formula, and 0 stands in the list where the fitted series would be.
        char *formula = sikvo_model_get_fitted_formula(pmod, xv, dset);
        if (formula != nullptr) {
            int list[4] = {3, 0, y, xv};
            int err = gnuplot(list, formula, dset, OPT_A);
            free(formula);
            return err;
        }
    }
    *added_from = dset->v;
    const int fv = append_model_series(pmod, dset, M_YHAT);
    // The error has already been shown, so -1 tells fit_actual_plot not to report it again through
    // plot_done.
    if (fv < 0) {
        return -1;
    }
    if (xv > 0) {
        int list[4] = {3, fv, y, xv};
        return gnuplot(list, nullptr, dset, OPT_A);
    }
    sikvo_opt opt = OPT_A | OPT_T;
    if (time_like(dset, false)) {
        opt |= OPT_O;
    }
    int list[3] = {2, fv, y};
    return gnuplot(list, nullptr, dset, opt);
}

} // namespace

void display_fit_resid(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *pmod = (MODEL *) vwin->data;
    int err = 0;
    // The result is either the current dataset or a copy belonging to the model. The comparisons
    // with dataset below tell which, since only the copy is released here.
    dataset_record *dset = maybe_get_model_data(pmod, OPT_NONE, &err);
    PRN *prn = nullptr;
    if (err || bufopen(&prn)) {
        return;
    }
    FITRESID *fr = get_fit_resid(pmod, dset, &err);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        if (dset != dataset) {
            trim_dataset(pmod, 0);
        }
        return;
    }
    text_print_fit_resid(fr, dset, prn);
    // With a copy, the viewer gets only the finished text, so fr and the copy can be released at
    // once. With the current dataset, fr is handed to the viewer and must not be freed here.
    if (dset != dataset) {
        free_fit_resid(fr);
        view_buffer_with_parent(vwin, prn, 78, 350, _("sikvo: display data"), PRINT, nullptr);
        trim_dataset(pmod, 0);
    } else {
        view_buffer(prn, 78, 350, _("sikvo: display data"), FIT_RESID_VIEW, fr);
    }
}

void resid_plot(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *pmod = (MODEL *) vwin->data;
    const int dummy = vwin->active_var;
    // This case has a plot of its own that works on the current dataset. No series is added, so it
    // returns before the cleanup below.
    if (pmod->ci == GARCH && !(pmod->opt & OPT_Z)) {
        plot_done(garch_resid_plot(pmod, dataset));
        return;
    }
    const bool box = action != nullptr && strcmp(gtk_action_get_name(action), "r:box") == 0;
    const int xv = box ? 0 : action_number(action);
    int err = 0;
    dataset_record *dset = maybe_get_model_data(pmod, OPT_F, &err);
    if (err) {
        return;
    }
    // The count is taken before the residual is added, since drop_added needs it to find the way
    // back.
    const int n0 = dset->v;
    const int uv = append_model_series(pmod, dset, M_UHAT);
    if (uv >= 0) {
        g_strlcpy(dset->varname[uv], _("residual"), VNAMELEN);
        const char *yname = sikvo_model_get_depvar_name(pmod, dset);
        if (yname != nullptr && *yname != '\0') {
            gchar *label = g_strdup_printf(_("residual for %s"), yname);
            series_set_label(dset, uv, label);
            g_free(label);
        }
        plot_done(residual_plot_on(pmod, dset, uv, xv, dummy, box));
    }
    // Also reached when the series could not be appended, so that the model's copy of the data is
    // still released.
    drop_added(pmod, dset, n0);
}

void fit_actual_plot(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *pmod = (MODEL *) vwin->data;
    int err = 0;
    dataset_record *dset = maybe_get_model_data(pmod, OPT_NONE, &err);
    if (err) {
        return;
    }
    const int n0 = dset->v;
    const int xv = action_number(action);
    // A negative number in the action name asks for the same plot as "f:theil": actual against
    // predicted values, with no x variable.
    const bool theil = (action != nullptr && strcmp(gtk_action_get_name(action), "f:theil") == 0)
                       || xv < 0;
    if (theil) {
        const int fv = append_model_series(pmod, dset, M_YHAT);
        if (fv >= 0) {
            gchar *dname = g_strdup_printf(_("predicted %s"),
                                           sikvo_model_get_depvar_name(pmod, dset));
            series_set_display_name(dset, fv, dname);
            g_free(dname);
            int list[3] = {2, sikvo_model_get_depvar(pmod), fv};
            plot_done(theil_forecast_plot(list, dset));
        }
    } else {
        int from = n0;
        err = fitted_plot_on(pmod, dset, xv, &from);
        // Zero and positive results go to plot_done, which registers the graph or shows the error.
        if (err >= 0) {
            plot_done(err);
        }
    }
    drop_added(pmod, dset, n0);
}

void fit_actual_splot(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *pmod = (MODEL *) vwin->data;
    int *xlist = sikvo_model_get_x_list(pmod);
    if (xlist == nullptr) {
        return;
    }
    int list[4] = {3, 0, 0, sikvo_model_get_depvar(pmod)};
    // Two regressors besides the constant are needed. With a constant, xlist {3, 0, 4, 6} gives 6
    // and 4 as the first two plot variables; without one, {2, 4, 6} gives the same pair.
    const bool ok = pmod->ifc ? xlist[0] >= 3 : xlist[0] >= 2;
    if (ok) {
        list[1] = pmod->ifc ? xlist[3] : xlist[2];
        list[2] = pmod->ifc ? xlist[2] : xlist[1];
    }
    free(xlist);
    int err = 0;
    // With too few regressors no data are fetched, and the null pointer ends the function quietly
    // below.
    dataset_record *dset = ok ? maybe_get_model_data(pmod, OPT_NONE, &err) : nullptr;
    if (dset == nullptr || err) {
        return;
    }
    show_3d_plot(list, dset, OPT_A, 1);
    // No series was added, so the present count is passed: the current dataset keeps all its
    // series, and only a copy made for the model is released.
    drop_added(pmod, dset, dset->v);
}

namespace {

// The correlogram (or with spectrum the periodogram) of the residuals.
void residual_series_view(windata_t *vwin, bool spectrum)
{
    auto *pmod = (MODEL *) vwin->data;
    int err = 0;
    dataset_record *dset = maybe_get_model_data(pmod, OPT_G, &err);
    if (err) {
        return;
    }
    const int n0 = dset->v;
    if (append_model_series(pmod, dset, M_UHAT) >= 0) {
        if (spectrum) {
            real_do_pergm(dset, 1, vwin_toplevel(vwin));
        } else {
            // For ARIMA the number of estimated ARMA coefficients is passed along to the
            // correlogram; other models pass 0.
            real_do_corrgm(dset, 1, pmod->ci == ARIMA ? arma_model_get_n_arma_coeffs(pmod) : 0,
                           vwin_toplevel(vwin));
        }
    }
    // Runs whether or not the residuals could be added, after the view has been made from them.
    drop_added(pmod, dset, n0);
}

} // namespace

void residual_correlogram_callback(GtkAction *, gpointer data)
{
    residual_series_view((windata_t *) data, false);
}

void residual_periodogram_callback(GtkAction *, gpointer data)
{
    residual_series_view((windata_t *) data, true);
}
