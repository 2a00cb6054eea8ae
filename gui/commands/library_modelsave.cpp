// Library module: the Save menus of model, VAR and system
// windows: fitted values, residuals and other series of the model, its
// scalar statistics and the model as a bundle.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_utils.h"
#include "menustate.h"
#include "session.h"
#include "settings.h"
#include "sikvo.h"

namespace {

// The recorded right-hand side of a saved series.
const char *series_accessor(int code)
{
    // Any code not listed ends up as $uhat, so a new series kind needs its own case or its
    // recorded line would name the residuals. The squared residuals are recorded as the product of
    // $uhat with itself.
    switch (code) {
    case M_YHAT: return "$yhat";
    case M_AHAT: return "$ahat";
    case M_H: return "$h";
    case M_UHAT2: return "$uhat*$uhat";
    default: return "$uhat";
    }
}

struct stat_item {
    int code;
    const char *descrip;
    const char *accessor;
};

// N_() only marks a description for translation; the lookup happens through _() when
// save_model_scalar builds its prompt. Each code here also needs a case in stat_value, otherwise
// the user is offered NaN as the value.
const stat_item stat_items[] = {
    {M_ESS, N_("Sum of squared residuals"), "$ess"},
    {M_RSQ, N_("Unadjusted R-squared"), "$rsq"},
    {M_SIGMA, N_("Standard error of the regression"), "$sigma"},
    {M_DF, N_("degrees of freedom"), "$df"},
    {M_LNL, N_("Log-likelihood"), "$lnl"},
    {M_AIC, N_("Akaike Information Criterion"), "$aic"},
    {M_BIC, N_("Schwarz Bayesian criterion"), "$bic"},
    {M_HQC, N_("Hannan-Quinn Information Criterion"), "$hqc"},
    {M_TRSQ, N_("T*R-squared"), "$trsq"},
};

// Null is not an error by itself: add_model_stat reads it together with M_MODEL as a request for
// the bundle and rejects other unknown codes.
const stat_item *find_stat(int code)
{
    for (const stat_item &s : stat_items) {
        if (s.code == code) {
            return &s;
        }
    }
    return nullptr;
}

double stat_value(const MODEL *pmod, int code)
{
    switch (code) {
    case M_ESS: return pmod->ess;
    case M_RSQ: return pmod->rsq;
    case M_SIGMA: return pmod->sigma;
    case M_DF: return pmod->dfd;
    case M_LNL: return pmod->lnL;
    case M_AIC: return pmod->criteria[0];
    case M_BIC: return pmod->criteria[1];
    case M_HQC: return pmod->criteria[2];
    // This one is computed rather than read from a field: 50 observations and an R-squared of 0.2
    // give 10.
    case M_TRSQ: return pmod->nobs * pmod->rsq;
    default: return NAN;
    }
}

// Asks for the name of a scalar or bundle taken from the model, with the
// default given in name; false when cancelled.
bool ask_object_name(int type, const char *prompt, char *name, windata_t *vwin)
{
    int canceled = 0;
    edit_dialog_ok_func ok = type == TYPE_BUNDLE ? set_bundle_name : set_scalar_name;
    // name itself goes to the dialog as the callback's data, so the default text is a separate
    // copy, freed once the blocking call has returned.
    gchar *deflt = g_strdup(name);
    blocking_edit_dialog(0, type == TYPE_BUNDLE ? _("add bundle") : _("add scalar"), prompt, deflt,
                         ok, name, 0, vwin_toplevel(vwin), &canceled);
    g_free(deflt);
    return !canceled;
}

// Returns 0 when stored, -1 when the user cancels and otherwise the error from sikvo_scalar_add;
// add_model_stat uses the sign to tell a silent end from one that needs a message. name must hold
// VNAMELEN bytes.
int save_model_scalar(MODEL *pmod, const stat_item &s, windata_t *vwin, char *name)
{
    const double x = stat_value(pmod, s.code);
    // Adding 1 skips the dollar sign, so "$ess" of model 3 proposes "ess_3".
    g_snprintf(name, VNAMELEN, "%s_%d", s.accessor + 1, pmod->ID);
    gchar *prompt = g_strdup_printf(_("Statistic from model %d\n%s (value = %g)\nName (max. %d characters):"),
                                    pmod->ID, _(s.descrip), x, VNAMELEN - 1);
    bool ok = ask_object_name(TYPE_SCALAR, prompt, name, vwin);
    g_free(prompt);
    if (!ok) {
        return -1;
    }
    int err = sikvo_scalar_add(name, x);
    if (!err) {
        // The line refers to the accessor, not to the number, and waits in libline until
        // add_model_stat puts it on the stack with the model's ID.
        lib_command_sprintf("%s %s = %s", "scalar", name, s.accessor);
    }
    return err;
}

int save_model_bundle(MODEL *pmod, windata_t *vwin, char *name)
{
    g_snprintf(name, VNAMELEN, "%s_%d", "model", pmod->ID);
    gchar *prompt = g_strdup_printf(_("Bundle from model %d\nName (max. %d characters):"), pmod->ID,
                                    VNAMELEN - 1);
    bool ok = ask_object_name(TYPE_BUNDLE, prompt, name, vwin);
    g_free(prompt);
    if (!ok) {
        return -1;
    }
    int err = 0;
    sikvo_bundle *b = bundle_from_model(pmod, dataset, &err);
    if (err) {
        return -1;   // ends without a message
    }
    err = user_var_add_or_replace(name, TYPE_BUNDLE, b);
    if (!err) {
        lib_command_sprintf("%s %s = %s", "bundle", name, "$model");
    }
    return err;
}

} // namespace

int save_fit_resid(windata_t *vwin, int code)
{
    auto *pmod = (MODEL *) vwin->data;
    if (pmod == nullptr) {
        return ERR_INVALID_ARG;
    }
    if (pmod->dataset != nullptr) {
        sikvo_errmsg_set(_("The model was estimated on other data than the current sample"));
        gui_errmsg(ERR_BAD_DATA);
        return ERR_BAD_DATA;
    }
    char vname[VNAMELEN] = "";
    char *descrip = nullptr;
    int err = 0;
    double *x = get_fit_or_resid(pmod, dataset, code, vname, &descrip, &err);
    if (err) {
        gui_errmsg(err);
        free(descrip);
        return err;
    }
    // vname is read again after this call for the recorded line, and descrip is passed by address,
    // so the free below acts on whatever pointer the call leaves there.
    err = add_named_series(x, vname, &descrip, vwin);
    free(descrip);
    if (err) {
        // Cancelling counts as a normal end and is returned as 0.
        return err == ERR_CANCEL ? 0 : err;
    }
    // The series has already been added here, so failing to build the line costs the log entry but
    // not the result.
    if (lib_command_sprintf("series %s = %s", vname, series_accessor(code)) >= 0) {
        add_model_command_to_stack(libline, pmod->ID, 0);
    }
    return 0;
}

void add_model_stat(MODEL *pmod, int code, windata_t *vwin)
{
    const stat_item *s = find_stat(code);
    if (pmod == nullptr || (s == nullptr && code != M_MODEL)) {
        dummy_call();
        return;
    }
    char name[VNAMELEN];
    int err = s != nullptr ? save_model_scalar(pmod, *s, vwin, name)
                           : save_model_bundle(pmod, vwin, name);
    if (err < 0) {
        return;
    }
    if (err) {
        gui_errmsg(err);
        return;
    }
    add_model_command_to_stack(libline, pmod->ID, 0);
    if (autoicon_on()) {
        view_session(nullptr, nullptr);
    }
}

void add_system_resid(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    int eq = 0;
    // The equation number in the action name counts from 0 while names and descriptions count from
    // 1: "resid 2" gives uhat3 for a VAR or VECM and uhat_s03 for another system.
    if (sscanf(gtk_action_get_name(action), "resid %d", &eq) != 1 || vwin->data == nullptr) {
        return;
    }
    int err = 0;
    double *x = nullptr;
    char vname[VNAMELEN];
    char *descrip = nullptr;
    if (vwin->role == VAR || vwin->role == VECM) {
        x = sikvo_VAR_get_resid_series((const VAR_model *) vwin->data, eq, &err);
        g_snprintf(vname, sizeof vname, "uhat%d", eq + 1);
        descrip = g_strdup_printf(vwin->role == VAR ? _("residual from VAR system, equation %d")
                                                    : _("residual from VECM system, equation %d"),
                                  eq + 1);
    } else {
        x = system_get_resid_series((const equation_system *) vwin->data, eq, dataset, &err);
        g_snprintf(vname, sizeof vname, "uhat_s%02d", eq + 1);
        descrip = g_strdup_printf(_("system residual, equation %d"), eq + 1);
    }
    if (err) {
        gui_errmsg(err);
        free(x);
        g_free(descrip);
        return;
    }
    add_named_series(x, vname, &descrip, vwin);
    g_free(descrip);
}
