// Revising an estimated model: the remembered choices are filled from the
// model, VAR or VECM of a window and its model dialog opens with
// them; systems and nonlinear models go to their block editors.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <glib/gi18n.h>

#include "callbacks.h"
#include "lagpref.h"
#include "library.h"
#include "selector_priv.h"
#include "sikvo.h"
#include "winstack.h"

namespace {

// Frees the list held in the slot and makes the slot the owner of the new one. Callers therefore
// pass a freshly allocated list that nobody else frees, or null to leave the slot empty. Passing
// the list already in the slot would leave it dangling.
void replace_list(int **slot, int *list)
{
    free(*slot);
    *slot = list;
}

// Same ownership rule as replace_list, for the remembered lag strings: the old text is freed and
// the new one, which may be null, belongs to the slot from here on.
void replace_text(char **slot, char *text)
{
    free(*slot);
    *slot = text;
}

int valid_series(int v)
{
    // Series 0 is the constant, so 0 can double as "no series" in the remembered fields. With
    // dataset->v at 5, an ID of 4 is kept while 5, -1 and 0 all give 0.
    return (v > 0 && v < dataset->v) ? v : 0;
}

int series_by_stored_name(const MODEL *pmod, const char *key)
{
    const char *name = (const char *) sikvo_model_get_data(pmod, key);
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    // The dataset may have changed since the model was estimated, so whatever the lookup yields
    // goes through the range check: the result is an existing series or 0.
    return valid_series(series_index(dataset, name));
}

// The specific lags of an ARMA polynomial of order p from the model's mask.
char *arma_lags_from_mask(const MODEL *pmod, const char *key, int p)
{
    const char *mask = (const char *) sikvo_model_get_data(pmod, key);
    if (p == 0 || mask == nullptr) {
        return nullptr;
    }
    int *list = lag_list_from_mask(mask, p);
    // The int list is only a step on the way to the text and is freed here; the string goes to the
    // caller, who hands it to replace_text. Null means that the model has no mask for this
    // polynomial or that its order is 0.
    char *s = list != nullptr ? sikvo_list_to_numeric_string(list) : nullptr;
    free(list);
    return s;
}

void revise_arima(const MODEL *pmod)
{
    int flags = sikvo_model_get_int(pmod, "arma_flags");
    // This test is inverted: OPT_C is set when the bit with value 2 is absent. Flags of 1 give
    // OPT_C together with arma_x12, flags of 2 give neither.
    if (!(flags & 2)) {
        sel_mem.model_opt |= OPT_C;
    }
    if (flags & 1) {
        sel_mem.arma_x12 = 1;
    }
    if (pmod->opt & OPT_G) {
        sel_mem.arma_hessian = 0;
    }
    if (pmod->opt & OPT_Y) {
        sel_mem.arima_xdiff = 0;
    }
    sel_mem.model_opt |= pmod->opt & OPT_L;
    sel_mem.arma_p = arma_model_nonseasonal_AR_order(pmod);
    sel_mem.arma_q = arma_model_nonseasonal_MA_order(pmod);
    sel_mem.arima_d = sikvo_model_get_int(pmod, "arima_d");
    sel_mem.arma_P = sikvo_model_get_int(pmod, "arma_P");
    sel_mem.arma_Q = sikvo_model_get_int(pmod, "arma_Q");
    sel_mem.arima_D = sikvo_model_get_int(pmod, "arima_D");
    sel_mem.arma_const = pmod->ifc;
    // The orders must be stored before these two lines, because arma_p and arma_q tell the helper
    // how far to read each mask. A model without a mask clears the lag text left by an earlier
    // one.
    replace_text(&sel_mem.arlags, arma_lags_from_mask(pmod, "pmask", sel_mem.arma_p));
    replace_text(&sel_mem.malags, arma_lags_from_mask(pmod, "qmask", sel_mem.arma_q));
}

void first_option_of(const MODEL *pmod, std::initializer_list<sikvo_opt> bits)
{
    // Takes over one option at most, and the order of the list decides which. For AR1, called with
    // OPT_P and OPT_H, a model that carried both bits would hand on only OPT_P.
    for (sikvo_opt b : bits) {
        if (pmod->opt & b) {
            sel_mem.model_opt |= b;
            return;
        }
    }
}

// Command and dialog codes are two families of one number range.
int pick(unsigned cond, int yes, int no)
{
    // Being a plain function, it evaluates both alternatives before the choice, so nested calls
    // run even when their result is dropped. That does no harm while the arguments only read the
    // model.
    return cond ? yes : no;
}

double finite_or(double x, double other)
{
    return std::isfinite(x) ? x : other;
}

// The model's own choices; returns the dialog code.
// The first high-frequency term of a MIDAS model: its list, lags, type
// and number of parameters, as the term dialog starts from them.
void restore_midas_term(const MODEL *pmod)
{
    auto *info = (const sikvo_array *) sikvo_model_get_data(pmod, "midas_info");
    // Only element 0 is read, as the dialog starts from a single term. A model without term
    // information returns below before any remembered field is touched.
    sikvo_bundle *b = info != nullptr && sikvo_array_get_length(info) > 0
                      ? sikvo_array_get_bundle(info, 0) : nullptr;
    if (b == nullptr) {
        return;
    }
    int err = 0;
    const char *lname = sikvo_bundle_get_string(b, "lname", &err);
    if (!err && lname != nullptr) {
        g_strlcpy(sel_mem.mds_listname, lname, sizeof sel_mem.mds_listname);
    }
    // The position of a key is its index in mds_quad: minlag goes to 0, maxlag to 1, type to 2 and
    // nparm to 3. Reordering the keys would shift the stored values.
    const char *keys[] = {"minlag", "maxlag", "type", "nparm"};
    for (int i = 0; i < 4; i++) {
        // The error is reset for each key so that one missing entry leaves just its own slot
        // unchanged and does not block the keys after it.
        err = 0;
        int k = sikvo_bundle_get_int(b, keys[i], &err);
        if (!err) {
            sel_mem.mds_quad[i] = k;
        }
    }
}

int restore_by_command(const MODEL *pmod)
{
    sikvo_opt o = pmod->opt;
    int *sec = nullptr;
    int ci = pmod->ci;
    // Each case copies what is special to its command into sel_mem. Cases that break use the
    // command code itself as dialog code; those that return pick a variant, such as QUANTREG for a
    // LAD model with "rq" set.
    switch (ci) {
    case AR: {
        const int *ar = pmod->arinfo != nullptr ? pmod->arinfo->arlist : nullptr;
        replace_text(&sel_mem.arlags, ar != nullptr ? sikvo_list_to_numeric_string(ar) : nullptr);
        break;
    }
    case AR1: first_option_of(pmod, {OPT_P, OPT_H}); break;
    case ARCH: sel_mem.default_order = sikvo_model_get_int(pmod, "arch_order"); break;
    case ARIMA: revise_arima(pmod); break;
    case BIPROBIT:
        // Element 0 of a list is its count, so this test makes sure that element 2 exists before
        // it is read as the second dependent variable.
        if (pmod->list != nullptr && pmod->list[0] > 2) {
            sel_mem.y2var = valid_series(pmod->list[2]);
        }
        replace_list(&sel_mem.instlist, sikvo_model_get_secondary_list(pmod));
        break;
    case DPANEL: sel_mem.model_opt |= o & (OPT_A | OPT_D | OPT_T | OPT_L | OPT_X | OPT_C); break;
    case DURATION:
        first_option_of(pmod, {OPT_E, OPT_L, OPT_Z});
        sel_mem.censvar = valid_series(sikvo_model_get_int(pmod, "cens_var"));
        break;
    case GARCH:
        // A GARCH list begins with its two orders, so they are read from positions 1 and 2 and not
        // from named model data.
        if (pmod->list != nullptr && pmod->list[0] >= 2) {
            sel_mem.garch_p = pmod->list[1];
            sel_mem.garch_q = pmod->list[2];
        }
        sel_mem.garch_const = pmod->ifc;
        sel_mem.model_opt |= o & OPT_F;
        break;
    case HECKIT:
        sec = sikvo_model_get_secondary_list(pmod);
        // The secondary list is split: its first entry is the selection variable and the rest its
        // regressors. For a list of three entries 7, 0 and 4, selvar becomes 7, and 0 and 4 are
        // copied to instlist. The copy is why the original can be freed below.
        if (sec != nullptr && sec[0] > 0) {
            sel_mem.selvar = valid_series(sec[1]);
            replace_list(&sel_mem.instlist, sikvo_list_copy_from_pos(sec, 2));
        }
        free(sec);
        sel_mem.model_opt |= o & OPT_T;
        break;
    case LAD: return pick(sikvo_model_get_int(pmod, "rq"), QUANTREG, LAD);
    case LOGISTIC: return pick(o & OPT_F, FE_LOGISTIC, LOGISTIC);
    case LOGIT:
        // "ordered" is tested first, so it decides even if "multinom" were set too; a model with
        // neither is the binary LOGIT.
        return pick(sikvo_model_get_int(pmod, "ordered"), OLOGIT,
                    pick(sikvo_model_get_int(pmod, "multinom"), MLOGIT, LOGIT));
    case NEGBIN:
    case POISSON:
        if (ci == NEGBIN) {
            // Both count models share the COUNTMOD dialog, so the option bit has to tell them
            // apart: OPT_M or OPT_N for negative binomial, neither of them for Poisson.
            sel_mem.model_opt |= (o & OPT_M) ? OPT_M : OPT_N;
        }
        sel_mem.offvar = valid_series(sikvo_model_get_int(pmod, "offset_var"));
        return COUNTMOD;
    case PANEL: {
        int code = PANEL;
        // The first matching bit wins. Fixed and random effects stay in the PANEL dialog and
        // differ by option, while weighted least squares and the between model have dialog codes
        // of their own.
        if (o & OPT_F) {
            sel_mem.model_opt |= OPT_F;
        } else if (o & OPT_U) {
            // random effects with the method it was estimated by
            sel_mem.model_opt |= o & (OPT_U | OPT_E | OPT_X);
        } else if (o & OPT_H) {
            code = PANEL_WLS;
        } else if (o & OPT_B) {
            code = PANEL_B;
        }
        sel_mem.model_opt |= o & OPT_D;
        return code;
    }
    case PROBIT:
        return pick(sikvo_model_get_int(pmod, "ordered"), OPROBIT,
                    pick(o & OPT_E, REPROBIT, PROBIT));
    case TOBIT: {
        double lo = sikvo_model_get_double(pmod, "llimit", nullptr);
        double hi = sikvo_model_get_double(pmod, "rlimit", nullptr);
        // With no finite limit at all the dialog gets the usual censoring from below at 0.
        // Otherwise NAN marks the open side: limits of minus infinity and 10 become NAN and 10.
        if (!std::isfinite(lo) && !std::isfinite(hi)) {
            sel_mem.tobit_lo = 0;
            sel_mem.tobit_hi = NAN;
        } else {
            sel_mem.tobit_lo = finite_or(lo, NAN);
            sel_mem.tobit_hi = finite_or(hi, NAN);
        }
        break;
    }
    case TSLS:
        replace_list(&sel_mem.instlist, sikvo_model_get_secondary_list(pmod));
        return pick(o & OPT_L, IV_LIML, pick(o & OPT_G, IV_GMM, TSLS));
    case WLS: sel_mem.wtvar = valid_series(pmod->nwt); break;
    case MIDASREG:
        sel_mem.model_opt |= o & OPT_L;
        restore_midas_term(pmod);
        break;
    default: break;
    }
    return ci;
}

void revise_single_model(windata_t *vwin)
{
    auto *pmod = (MODEL *) vwin->data;
    // These models leave for their editor before any remembered choice is overwritten, since a
    // list-based dialog can't show their equations.
    if (pmod->ci == GMM || pmod->ci == MLE || pmod->ci == NLS) {
        revise_nl_model(pmod, vwin->toplevel);
        return;
    }
    // Stays -1 when the dependent variable is no longer a valid series; the lag preferences below
    // then receive -1, and default_y keeps its former value.
    int y = -1;
    if (pmod->ci == INTREG) {
        sel_mem.lovar = series_by_stored_name(pmod, "lovar");
        sel_mem.hivar = series_by_stored_name(pmod, "hivar");
    } else {
        int dv = sikvo_model_get_depvar(pmod);
        if (dv > 0 && dv < dataset->v) {
            sel_mem.default_y = y = dv;
        }
    }
    replace_list(&sel_mem.xlist, sikvo_model_get_x_list(pmod));
    // Has to run before the lag preferences are set, because for BIPROBIT, HECKIT and TSLS it
    // fills the instlist that they are read from.
    int code = restore_by_command(pmod);
    sel_mem.model_opt |= pmod->opt & OPT_R;
    const char *cv = sikvo_model_get_cluster_vname(pmod);
    if (cv != nullptr && *cv != '\0') {
        g_strlcpy(sel_mem.cluster_var, cv, sizeof sel_mem.cluster_var);
        sel_mem.model_opt |= OPT_C;
    } else {
        // Without this the cluster variable of a model revised earlier would stay in the
        // remembered choices.
        sel_mem.cluster_var[0] = '\0';
    }
    // Lags of the dependent variable are switched off in both contexts first, so the settings of
    // an earlier dialog do not linger when the block below is skipped.
    enable_lags_for_context(LAG_Y_X, 0);
    enable_lags_for_context(LAG_Y_W, 0);
    bool secondary = pmod->ci == BIPROBIT || pmod->ci == HECKIT || pmod->ci == TSLS;
    if (dated_data() && (sel_mem.xlist != nullptr || secondary)) {
        // instlist is passed on for the three two-list commands only; for others it may still hold
        // the list of a model revised before.
        set_lag_prefs_from_model(pmod->ci == INTREG ? -1 : y, sel_mem.xlist,
                                 secondary ? sel_mem.instlist : nullptr);
    }
    selection_dialog(code, _("sikvo: specify model"), nullptr, do_model);
}

int *joined_exogenous(const VAR_model *var)
{
    // The result keeps two parts around a separator, with rlist in the second. If xlist is 3 4 and
    // rlist is 5, it is 3 4 ; 5. With rlist alone the first part is empty, so that its terms are
    // not taken for xlist terms. The list is new in each case, as vecxlist will own it.
    if (var->rlist != nullptr && var->xlist != nullptr) {
        return sikvo_lists_join_with_separator(var->xlist, var->rlist);
    }
    if (var->rlist != nullptr) {
        return sikvo_lists_join_with_separator(sikvo_null_list(), var->rlist);
    }
    return var->xlist != nullptr ? sikvo_list_copy(var->xlist) : nullptr;
}

void revise_var(windata_t *vwin)
{
    auto *var = (VAR_model *) vwin->data;
    sel_mem.varconst = (var->detflags & VAR_DET_CONST) != 0;
    sel_mem.vartrend = (var->detflags & VAR_DET_TREND) != 0;
    sel_mem.want_seasonals = (var->detflags & VAR_DET_SEAS) != 0;
    if (var->robust) {
        // Plain assignment is enough here because selector_from_model has just cleared the
        // options.
        sel_mem.model_opt = OPT_R;
    }
    replace_list(&sel_mem.veclist, sikvo_list_copy(var->ylist));
    replace_list(&sel_mem.vecxlist, joined_exogenous(var));
    // Reads the list stored one line above, so the two lines can't be swapped.
    set_lag_prefs_from_VAR(var->lags, sel_mem.vecxlist);
    sel_mem.default_order = var->order;
    int code = VAR;
    if (var->ci == VECM) {
        code = VECM;
        sel_mem.jrank = sikvo_VECM_rank(var);
        // the combo counts the cases from 0
        sel_mem.jcase = var->jinfo != nullptr ? var->jinfo->jcase - J_NO_CONST : 0;
        // the record holds the order in levels, as the dialog shows it
    }
    selection_dialog(code, code == VECM ? _("sikvo: VECM") : _("sikvo: VAR"), nullptr,
                     do_vector_model);
}

} // namespace

void selector_from_model(windata_t *vwin)
{
    if (vwin == nullptr || vwin->data == nullptr || dataset == nullptr) {
        return;
    }
    // Options are gathered with |= further down, so they must start from zero. They are cleared
    // again at the end, so that bits taken from this model do not reach a dialog opened later. A
    // window of another role opens nothing.
    sel_mem.model_opt = 0;
    if (vwin->role == SYSTEM) {
        revise_system_model((equation_system *) vwin->data, vwin->toplevel);
    } else if (vwin->role == VAR || vwin->role == VECM) {
        revise_var(vwin);
    } else if (vwin->role == MODEL_WINDOW) {
        revise_single_model(vwin);
    }
    sel_mem.model_opt = 0;
}
