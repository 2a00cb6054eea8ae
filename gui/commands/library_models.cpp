// Model estimation from the model dialogs: the dialog's choices
// become one tuvik command line, which the core parses and estimates; the
// result opens in a model window and the line goes to the command log.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "sikvo/plot.h"
#include "sikvo/libsikvo.h"
#include "fnsave.h"
#include "callbacks.h"
#include "textutil.h"
#include "dialogs_tasks.h"
#include "fncall.h"
#include "guiprint.h"
#include "helpfiles.h"
#include "session.h"
#include "series_view.h"
#include "bundle_menus.h"
#include "menustate.h"
#include "gui_utils.h"
#include "selector.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Pairs a command with its options because one dialog code may change both, as when a single
// command serves several dialogs.
struct model_choice {
    int ci;
    sikvo_opt opt;
};

// The command index and options a dialog code stands for.
model_choice map_model_code(int code, sikvo_opt opt)
{
    switch (code) {
    case OLS:
        // On panel data the OLS dialog is sent as the panel command with OPT_P; on other data the
        // code passes through unchanged.
        if (dataset != nullptr && dataset->structure == STACKED_TIME_SERIES) {
            return {PANEL, opt | OPT_P};
        }
        break;
    case ALAGSEL: return {ARIMA, opt | OPT_Z};
    case FE_LOGISTIC: return {LOGISTIC, opt | OPT_F};
    case OLOGIT: return {LOGIT, opt};
    case MLOGIT: return {LOGIT, opt | OPT_M};
    case OPROBIT: return {PROBIT, opt};
    case REPROBIT: return {PROBIT, opt | OPT_E};
    case IV_LIML: return {TSLS, opt | OPT_L};
    case IV_GMM: return {TSLS, opt | OPT_G};
    case COUNTMOD:
        // Either bit selects the negative binomial. OPT_N serves only that choice and is removed,
        // while OPT_M stays as an option of the command.
        if (opt & (OPT_M | OPT_N)) {
            return {NEGBIN, opt & ~OPT_N};
        }
        return {POISSON, opt};
    default: break;
    }
    return {code, opt};
}

// For a single term, a lead series "gdp_m3" suggests the name "gdp": the underscore stands third
// from the end and is cut off with what follows. In other cases the name is numbered by position,
// so the first term gets "HFL___1".
std::string midas_list_name(const midas_term &t, int i, int nterms)
{
    if (nterms == 1 && dataset != nullptr && t.leadvar > 0 && t.leadvar < dataset->v) {
        std::string s = dataset->varname[t.leadvar];
        size_t n = s.size();
        if (n > 3 && s[n - 3] == '_') {
            std::string base = s.substr(0, n - 3);
            // The short name is taken only when neither a series nor a user variable has it, so
            // that no existing object is replaced.
            if (current_series_index(dataset, base.c_str()) < 0 &&
                get_user_var_by_name(base.c_str()) == nullptr) {
                return base;
            }
        }
    }
    return "HFL___" + std::to_string(i + 1);
}

// The terms of a MIDAS model ("mds(...)" joined by blanks), or
// an error: 2 when they cannot be sent.
int midas_terms_text(midas_term *terms, sikvo_opt *opt, std::string &out)
{
    if (terms == nullptr) {
        return 2;
    }
    // The first term carries the count for the whole array. With no terms the output stays empty,
    // and the caller composes a line without them.
    int n = terms[0].nterms;
    if (n < 1) {
        return 0;
    }
    bool beta1 = false, all_u = true;
    for (int i = 0; i < n; i++) {
        beta1 = beta1 || terms[i].ptype == 5;
    }
    if (beta1) {
        if (n > 1) {
            errbox(_("One-parameter beta term cannot be combined with others"));
            return 2;
        }
        // Type 5 is sent as type 2 plus OPT_C. The option applies to the whole command, which is
        // why such a term must stand alone.
        terms[0].ptype = 2;
        *opt |= OPT_C;
    }
    // Tested after the rewrite above, so it sees the types that will be sent. Only when all are 0
    // is the short form used.
    for (int i = 0; i < n; i++) {
        all_u = all_u && terms[i].ptype == 0;
    }
    for (int i = 0; i < n; i++) {
        midas_term &t = terms[i];
        // A term without a name gets a list made for it, of fratio neighbouring series: leadvar 7
        // and fratio 3 give series 7, 8 and 9.
        if (t.name[0] == '\0') {
            std::string name = midas_list_name(t, i, n);
            int *list = sikvo_consecutive_list_new(t.leadvar, t.leadvar + t.fratio - 1);
            int err = list != nullptr ? remember_list(list, name.c_str(), nullptr) : ERR_NO_MEMORY;
            free(list);
            if (err) {
                gui_errmsg(err);
                return err;
            }
            user_var_privatize_by_name(name.c_str());
            g_strlcpy(t.name, name.c_str(), sizeof t.name);
            // the log defines the list the model line names, so that it replays
            std::string members;
            for (int v = t.leadvar; v < t.leadvar + t.fratio; v++) {
                members += std::string(" ") + dataset->varname[v];
            }
            // This overwrites libline, so the terms must be finished before do_model_choices
            // composes the model's own line. The log then has the list ahead of the model.
            lib_command_sprintf("list %s =%s", name.c_str(), members.c_str());
            record_command_verbatim();
        }
        gchar *s = nullptr;
        // With lags 1 to 9, a type 0 term named HFL___1 gives "mds(HFL___1,1,9,0)" when all terms
        // are of type 0, and "mds(HFL___1,1,9,0,null)" next to other types. Types outside 0, 2 and
        // 3 end with their parameter count.
        if (all_u) {
            s = g_strdup_printf("mds(%s,%d,%d,%d)", t.name, t.minlag, t.maxlag, t.ptype);
        } else if (t.ptype == 0 || t.ptype == 2 || t.ptype == 3) {
            s = g_strdup_printf("mds(%s,%d,%d,%d,null)", t.name, t.minlag, t.maxlag, t.ptype);
        } else {
            s = g_strdup_printf("mds(%s,%d,%d,%d,%d)", t.name, t.minlag, t.maxlag, t.ptype,
                                t.nparm);
        }
        out += (i > 0 ? " " : "") + std::string(s);
        g_free(s);
    }
    return 0;
}

// Parses the composed line into the command record and opens a print
// buffer for its output; 1 after showing why when either fails.
int parse_libline_for_output(PRN **prn)
{
    int err = parse_gui_command(libline, &libcmd, dataset);
    if (err) {
        gui_errmsg(err);
        return 1;
    }
    return bufopen(prn) ? 1 : 0;
}

// The same for the plain line "word list[options]" of command ci.
int compose_for_output(int ci, sikvo_opt opt, const char *list, PRN **prn)
{
    // On success the line has been parsed into libcmd and the caller owns the print; on failure
    // there is no print to destroy.
    if (lib_command_sprintf("%s %s%s", sikvo_command_word(ci), list, print_flags(opt, ci)) < 0) {
        return 1;
    }
    return parse_libline_for_output(prn);
}

// Takes list and options from the parsed command, so the table shown comes from the same line that
// is logged. The log gets it only after success.
int run_anova(int ci, sikvo_opt opt, const char *list)
{
    PRN *prn = nullptr;
    if (compose_for_output(ci, opt, list, &prn)) {
        return 1;
    }
    int err = anova(libcmd.list, dataset, libcmd.opt, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
    } else {
        gchar *title = sikvo_window_title(_("ANOVA"));
        view_buffer(prn, 78, 400, title, PRINT, nullptr);
        g_free(title);
        record_lib_command();
    }
    return err;
}

// Expects libcmd to be filled by a parse, and reports failure through the returned model's
// errcode, not separately. A new command needs a case here and in has_estimator.
MODEL run_estimator(int ci, PRN *prn)
{
    sikvo_cmd &c = libcmd;
    switch (ci) {
    case AR: {
        // ar_model takes the lags and the regression as one list, joined here for the call and
        // freed after it.
        int *full = ar_command_list(c.auxlist, c.list);
        MODEL m = ar_model(full, dataset, 0, prn);
        free(full);
        return m;
    }
    case AR1: return ar1_model(c.list, dataset, c.opt | OPT_G, prn);
    case ARCH: return arch_model(c.list, c.order, dataset, c.opt);
    case ARIMA: return arma(c.list, c.auxlist, dataset, c.opt, prn);
    case BIPROBIT: return biprobit_model(c.list, dataset, c.opt, prn);
    case DPANEL: return dpd_model(c.list, c.auxlist, c.parm2, dataset, c.opt, prn);
    case DURATION: return duration_model(c.list, dataset, c.opt, prn);
    case GARCH: return garch(c.list, dataset, c.opt, prn);
    case HECKIT: return heckit_model(c.list, dataset, c.opt, prn);
    case HSK: return hsk_model(c.list, dataset, c.opt);
    case INTREG: return interval_model(c.list, dataset, c.opt, prn);
    case LAD: return lad_model(c.list, dataset, c.opt);
    case LOGISTIC: return logistic_driver(c.list, dataset, c.opt);
    case LOGIT: case PROBIT: return logit_probit(c.list, dataset, ci, c.opt, prn);
    case MIDASREG: return midas_model(c.list, c.param, dataset, c.opt, prn);
    case MPOLS: return mp_ols(c.list, dataset, c.opt);
    case NEGBIN: case POISSON: return count_model(c.list, ci, dataset, c.opt, prn);
    case OLS: case WLS: return lsq(c.list, dataset, ci, c.opt);
    case PANEL: return panel_model(c.list, dataset, c.opt, prn);
    case QUANTREG: return quantreg_driver(c.param, c.list, dataset, c.opt, prn);
    case TOBIT: return tobit_driver(c.list, dataset, c.opt, prn);
    case TSLS: return ivreg(c.list, dataset, c.opt);
    default: break;
    }
    MODEL m;
    // The empty model is initialised first, so that the caller can print an error from it and free
    // it like any other.
    sikvo_model_init(&m, dataset);
    m.errcode = ERR_NOT_IMPL;
    return m;
}

// Must name the same commands as run_estimator; one missing here is refused by real_do_model
// before it can run.
bool has_estimator(int ci)
{
    switch (ci) {
    case AR: case AR1: case ARCH: case ARIMA: case BIPROBIT: case DPANEL: case DURATION:
    case GARCH: case HECKIT: case HSK: case INTREG: case LAD: case LOGISTIC: case LOGIT:
    case PROBIT: case MIDASREG: case MPOLS: case NEGBIN: case POISSON: case OLS: case WLS:
    case PANEL: case QUANTREG: case TOBIT: case TSLS:
        return true;
    default:
        return false;
    }
}

// The plugin's symbol is cast to this type, and the compiler cannot check it, so it has to match
// the plugin's own definition.
typedef int (*arma_select_fn)(const int *, const dataset_record *, sikvo_opt, PRN *,
                              sikvo_matrix **);

int arma_lag_selection(PRN *prn)
{
    arma_select_fn fn = (arma_select_fn) get_plugin_function("gui_arma_select");
    // This value stands as the error when the plugin function cannot be found.
    int err = 11;
    sikvo_matrix *result = nullptr;
    if (fn != nullptr) {
        err = fn(libcmd.list, dataset, libcmd.opt, prn, &result);
    }
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return err;
    }
    // The print and the result matrix go to the viewer here; on an error the print is destroyed
    // instead, so the caller has nothing left to release.
    view_buffer(prn, 72, 350, _("sikvo: ARIMA lag selection"), ALAGSEL, result);
    return 0;
}

// v0 is the number of series before the run. Only growth triggers a refresh of the list.
void maybe_refresh_series(int v0)
{
    if (dataset != nullptr && dataset->v > v0) {
        refresh_data();
    }
}

int do_model_choices(int code, sikvo_opt opt, const char *list, gpointer extra)
{
    if (list == nullptr) {
        return 1;
    }
    // Handled before the mapping, since it has its own runner and composes no model line here.
    if (code == KUPOD) {
        return real_do_kupod(list, opt, extra);
    }
    model_choice mc = map_model_code(code, opt);
    std::string terms;
    if (mc.ci == MIDASREG) {
        int err = midas_terms_text((midas_term *) extra, &mc.opt, terms);
        if (err) {
            return err;
        }
    }
    libcmd.opt = mc.opt;
    if (mc.ci == ANOVA) {
        return run_anova(mc.ci, mc.opt, list);
    }
    int n = 0;
    // MIDAS terms follow the ordinary list after a semicolon, as in "y 0 x ; mds(HFL___1,1,9,0)",
    // with the flags last.
    if (!terms.empty()) {
        n = lib_command_sprintf("%s %s ; %s%s", sikvo_command_word(mc.ci), list, terms.c_str(),
                                print_flags(mc.opt, mc.ci));
    } else {
        n = lib_command_sprintf("%s %s%s", sikvo_command_word(mc.ci), list,
                                print_flags(mc.opt, mc.ci));
    }
    return n < 0 ? 1 : real_do_model(mc.ci);
}

} // namespace

int model_output(MODEL *pmod, PRN *prn)
{
    if (pmod->errcode) {
        // A cancelled run is not reported as an error, but still counts as a failure. The model is
        // freed in both cases, so callers must not touch it after a nonzero return.
        if (pmod->errcode != ERR_CANCEL) {
            gui_errmsg(pmod->errcode);
        }
        sikvo_model_free(pmod);
        return 1;
    }
    printmodel(pmod, dataset, 0, prn);
    warnmsg(prn);
    return 0;
}

// On failure both the model and the print are gone and the result is NULL. On success the caller
// holds both and passes them to a window.
MODEL *estimate_and_print(const std::function<MODEL()> &fit, PRN *prn)
{
    MODEL *pmod = sikvo_model_new();
    if (pmod == nullptr) {
        nomem();
        sikvo_print_destroy(prn);
        return nullptr;
    }
    *pmod = fit();
    // The assignment above overwrote the whole structure, so the count is set to 0 afterwards.
    pmod->refcount = 0;
    if (model_output(pmod, prn)) {
        sikvo_print_destroy(prn);
        return nullptr;
    }
    return pmod;
}

// Works on libline, which must already hold the command for this action. A model gets its number,
// log entry and window only when estimation succeeds.
int real_do_model(int action)
{
    int v0 = dataset != nullptr ? dataset->v : 0;
    PRN *prn = nullptr;
    if (parse_libline_for_output(&prn)) {
        return 1;
    }
    int err = 0;
    // Lag selection gives a table, not a model, so it leaves before the estimator is chosen.
    if (action == ARIMA && (libcmd.opt & OPT_Z)) {
        return arma_lag_selection(prn);
    }
    if (!has_estimator(action)) {
        errbox(_("Sorry, not implemented yet!"));
        sikvo_print_destroy(prn);
        return 1;
    }
    MODEL *pmod = sikvo_model_new();
    if (pmod == nullptr) {
        nomem();
        sikvo_print_destroy(prn);
        return 1;
    }
    *pmod = run_estimator(action, prn);
    pmod->refcount = 0;
    err = model_output(pmod, prn);
    if (err) {
        // With OPT_V a failed GARCH run still shows what it printed, and the window then takes the
        // print.
        if (action == GARCH && (libcmd.opt & OPT_V)) {
            view_buffer(prn, 78, 400, _("sikvo: GARCH"), PRINT, nullptr);
        } else {
            sikvo_print_destroy(prn);
        }
        // The series count is checked after a failure too, because the run may have added series
        // before it stopped.
        maybe_refresh_series(v0);
        return 1;
    }
    if (action == AR1 && (libcmd.opt & OPT_H)) {
        register_graph();
    }
    // The number is drawn only after success, so failed runs use none up, and before recording,
    // which ties the log entry to it.
    pmod->ID = model_count_plus();
    real_record_lib_command(pmod->ID);
    attach_subsample_to_model(pmod, dataset);
    set_as_last_model(pmod, OBJ_MODEL);
    view_model(prn, pmod, nullptr);
    maybe_refresh_series(v0);
    return 0;
}

int do_model(selector *sr)
{
    if (selector_error(sr) || selector_list(sr) == nullptr) {
        return 1;
    }
    return do_model_choices(selector_code(sr), selector_get_opts(sr), selector_list(sr),
                            selector_get_extra_data(sr));
}

int do_model_from_list(int code, sikvo_opt opt, const char *list, gpointer extra)
{
    return do_model_choices(code, opt, list, extra);
}

// ---- VAR, VAR lag selection and VECM ----

namespace {

// Runs the composed VAR-family line; 0 or the error shown.
int run_vector_model(int ci, PRN *prn)
{
    // On an error the print is left for the caller to destroy; on success it has gone to a window.
    sikvo_cmd &c = libcmd;
    int err = 0;
    if (ci == VAR && (c.opt & OPT_L)) {
        sikvo_matrix *m = nullptr;
        err = gui_VAR_lagsel(c.order, c.list, dataset, c.opt, prn, &m);
        if (!err) {
            view_buffer(prn, 72, 350, _("sikvo: VAR lag selection"), VLAGSEL, m);
        }
        return err;
    }
    VAR_model *var = nullptr;
    if (ci == VAR) {
        var = sikvo_VAR(c.order, c.auxlist, c.list, dataset, c.opt, prn, &err);
    } else if (ci == VECM) {
        var = sikvo_VECM(c.order, c.aux, c.list, dataset, c.opt, prn, &err);
    } else {
        err = 1;
    }
    // A NULL result without an error code is treated as lack of memory, so the reference below is
    // never taken on NULL.
    if (!err && var == nullptr) {
        err = ERR_NO_MEMORY;
    }
    if (err) {
        if (var != nullptr) {
            sikvo_VAR_free(var);
        }
        return err;
    }
    // the window holds the one reference
    sikvo_VAR_ref(var);
    const char *title = ci == VAR ? _("sikvo: vector autoregression") : _("sikvo: VECM");
    // With no window to hold it, the reference just taken is dropped again.
    if (view_buffer(prn, 78, 450, title, ci, var) == nullptr) {
        sikvo_VAR_unref(var);
    }
    return 0;
}

} // namespace

int do_vector_model_from_list(int code, sikvo_opt opt, const char *list)
{
    if (list == nullptr) {
        return 1;
    }
    int ci = code;
    // Lag selection is a VAR command with OPT_L, and that bit later leads run_vector_model to the
    // selection branch.
    if (ci == VLAGSEL) {
        ci = VAR;
        opt |= OPT_L;
    }
    libcmd.opt = opt;
    PRN *prn = nullptr;
    if (compose_for_output(ci, opt, list, &prn)) {
        return 1;
    }
    int err = 0;
    // Checked before estimation, so an order too long for the sample gives a clear error without a
    // run.
    if (var_max_order(libcmd.list, dataset) < libcmd.order) {
        err = ERR_TOO_FEW_OBS;
    } else {
        err = run_vector_model(ci, prn);
    }
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
    } else {
        // Reached for models and lag selection alike, so both are logged, but only after success.
        record_lib_command();
    }
    return err;
}

int do_vector_model(selector *sr)
{
    if (selector_error(sr) || selector_list(sr) == nullptr) {
        return 1;
    }
    return do_vector_model_from_list(selector_code(sr), selector_get_opts(sr), selector_list(sr));
}

// ---- OLS fits offered from a plot ----

namespace {

// The regression list for the plot's fit kind, or empty after the
// error was shown.
std::vector<int> fit_list(const int *plist, int fit)
{
    // The first element counts the rest; y is read from place 1 and x from place 3. With y = 5, x
    // = 2 and a new series 9, the quadratic fit gives {4, 5, 0, 2, 9} and the inverse fit {3, 5,
    // 0, 9}.
    int y = plist[1], x = plist[3];
    if (fit == PLOT_FIT_QUADRATIC || fit == PLOT_FIT_INVERSE) {
        int v = fit == PLOT_FIT_QUADRATIC ? xpxgenr(x, x, dataset) : invgenr(x, dataset);
        if (v < 0) {
            nomem();
            return {};
        }
        // logged, so that a replay of the log has the regressor too
        const char *xname = dataset->varname[x];
        if (fit == PLOT_FIT_QUADRATIC) {
            lib_command_sprintf("series %s = %s^2", dataset->varname[v], xname);
        } else {
            lib_command_sprintf("series %s = 1/%s", dataset->varname[v], xname);
        }
        record_command_verbatim();
        if (fit == PLOT_FIT_QUADRATIC) {
            return {4, y, 0, x, v};
        }
        return {3, y, 0, v};
    }
    // Other fits use the plot's list as it is; the extra element is the count in front.
    return std::vector<int>(plist, plist + plist[0] + 1);
}

void estimate_fit(std::vector<int> &list)
{
    int err = 0;
    char *text = sikvo_list_to_string(list.data(), dataset, &err);
    if (err) {
        free(text);
        gui_errmsg(err);
        return;
    }
    int n = lib_command_sprintf("ols%s", text != nullptr ? text : "");
    free(text);
    PRN *prn = nullptr;
    if (n < 0 || parse_libline_for_output(&prn)) {
        return;
    }
    // The fit reads libcmd, which the parse just above has filled from the composed line.
    MODEL *pmod = estimate_and_print([] { return lsq(libcmd.list, dataset, OLS, libcmd.opt); }, prn);
    if (pmod == nullptr) {
        return;
    }
    pmod->ID = model_count_plus();
    // a plain entry: the log gets no model comment for it
    record_lib_command();
    attach_subsample_to_model(pmod, dataset);
    view_model(prn, pmod, nullptr);
}

} // namespace

void do_graph_model(const int *list, int fit)
{
    // At least three entries are needed, because fit_list reads plist[3].
    if (list == nullptr || list[0] < 3) {
        gui_errmsg(ERR_BAD_DATA);
        return;
    }
    int v0 = dataset != nullptr ? dataset->v : 0;
    std::vector<int> regl = fit_list(list, fit);
    if (!regl.empty()) {
        estimate_fit(regl);
    }
    // Runs even when the estimation failed, as fit_list may already have added a squared or
    // inverse series.
    maybe_refresh_series(v0);
}

// ---- the data a model was estimated on, for analyses ----

dataset_record *maybe_get_model_data(MODEL *pmod, sikvo_opt opt, int *err)
{
    *err = 0;
    // A between model was fitted on group means, so only its own dataset will do; without it the
    // result is NULL with the error set and shown.
    if (sikvo_is_between_model(pmod)) {
        if (pmod->dataset == nullptr) {
            sikvo_errmsg_set(_("The group-means dataset is not available"));
            *err = ERR_BAD_DATA;
            gui_errmsg(*err);
        }
        return pmod->dataset;
    }
    // When the current sample no longer suits the model, a dataset is attached to it and returned.
    // The mismatch is dealt with here, so any message about it is cleared first.
    if (model_sample_problem(pmod, dataset)) {
        sikvo_error_clear();
        *err = add_dataset_to_model(pmod, dataset, opt);
        if (*err) {
            gui_errmsg(*err);
            return nullptr;
        }
        return pmod->dataset;
    }
    return dataset;
}

// Undoes what an analysis added. An attached dataset is destroyed, except for a between model,
// which keeps its group means. With none attached, series from number n on are dropped, so n must
// be the count from before: with n = 10 and 12 series, the last two go.
void trim_dataset(MODEL *pmod, int n)
{
    if (pmod != nullptr && pmod->dataset != nullptr) {
        if (!sikvo_is_between_model(pmod)) {
            destroy_dataset(pmod->dataset);
            // Cleared so that the model does not keep a pointer to freed data.
            pmod->dataset = nullptr;
        }
    } else if (n > 0 && dataset != nullptr && dataset->v > n) {
        dataset_drop_last_variables(dataset, dataset->v - n);
    }
}
