// What callers read of a model: named fields, parameter names, lists,
// sample checks, which tests and commands suit it, model numbers.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <vector>

#include "arma_internal.h"
#include "limdep_internal.h"
#include "models_internal.h"
#include "sikvo/strutils.h"

namespace {

// The orders and lags of an ARIMA model, false for other models.
bool arima_spec_of(const MODEL *pmod, arima::spec &sp)
{
    if (pmod == nullptr || pmod->ci != ARIMA) return false;
    const bool ok = arima::spec_from_model(pmod, sp) == 0;
    // Callers take false to mean that the model has no such orders, so the message from the failed
    // reading is dropped instead of surfacing later with an unrelated command.
    if (!ok) sikvo_error_clear();
    return ok;
}

} // namespace

namespace models {

// Decides which tests model_test_ok offers for a model. AR, ARCH and MPOLS are not in the set, so
// tests that depend on it alone are not offered for them.
bool is_linear_ls(int ci)
{
    return ci == OLS || ci == WLS || ci == HSK || ci == AR1 || ci == TSLS;
}

} // namespace models

namespace {
// The last model number given out, shared by the whole process. The functions below are what
// change it, and they keep it from going under zero.
int model_count = 0;

using models::is_linear_ls;

// A multinomial or random-effects logit or probit.
bool multinomial_or_re(const MODEL *pmod)
{
    return (pmod->ci == LOGIT || pmod->ci == PROBIT) && (pmod->opt & (OPT_M | OPT_E));
}

// Panel data does not count as a time series here, and neither does a null dataset.
bool is_time_series(const dataset_record *dset)
{
    return dset != nullptr && (dset->structure == TIME_SERIES || dset->structure == SPECIAL_TIME_SERIES);
}

// A number kept as a 1 x 1 matrix item, NaN when there is none.
double scalar_item(const MODEL *pmod, const char *key)
{
    // The shape is checked so that a larger item under the same key is not reduced silently to its
    // first cell.
    const sikvo_matrix *m = models::matrix_data_item(pmod, key);
    return (m != nullptr && m->rows == 1 && m->cols == 1) ? m->val[0] : NAN;
}

// When a subsample is in force, fullset holds the whole data, and the masks have one byte for each
// of its observations. dset must not be null.
int full_length(const dataset_record *dset)
{
    return dset->fullset != nullptr ? dset->fullset->n : dset->n;
}
} // namespace

void set_model_count(int n) { model_count = n < 0 ? 0 : n; }
int get_model_count(void) { return model_count; }
// Raises before returning, so the first model after a count of 0 gets number 1.
int model_count_plus(void) { return ++model_count; }

// Takes back a number only if it was the last one given. With a count of 5, a model numbered 5
// brings it to 4, while a model numbered 3 changes nothing, since lowering the count would give
// out a number twice. A null model takes back the last number unconditionally.
void model_count_minus(MODEL *pmod)
{
    if (pmod == nullptr) {
        if (model_count > 0) model_count--;
    } else if (pmod->ID == model_count && model_count > 0) {
        model_count--;
        // With its ID cleared, a second call for the same model cannot lower the count again.
        pmod->ID = 0;
    }
}

// Returns 0 for a null argument, an unknown key or a key that does not suit the estimator, so a
// caller cannot tell these from a stored zero.
int sikvo_model_get_int(const MODEL *pmod, const char *key)
{
    if (pmod == nullptr || key == nullptr) return 0;
    if (!strcmp(key, "ldepvar")) return pmod->ldepvar;
    if (!strcmp(key, "ordered")) return pmod->ordered;
    if (!strcmp(key, "multinom")) return (pmod->ci == LOGIT || pmod->ci == PROBIT) && (pmod->opt & OPT_M) ? 1 : 0;
    if (!strcmp(key, "iters")) return pmod->iters;
    if (!strcmp(key, "rq")) return pmod->ci == QUANTREG;
    // The first entry of an ARCH model's list is the order and not a series.
    if (!strcmp(key, "arch_order")) return pmod->ci == ARCH && pmod->list != nullptr ? pmod->list[1] : 0;
    arima::spec sp;
    // The specification is built only for these prefixes, and a model that is not ARIMA answers 0
    // at once. The comparisons are case-sensitive: "arima_d" and "arima_D" are different keys. A
    // key with the prefix that matches none of them goes on to the matrix items.
    if (!strncmp(key, "arma_", 5) || !strncmp(key, "arima_", 6)) {
        if (!arima_spec_of(pmod, sp)) return 0;
        if (!strcmp(key, "arma_flags")) return sp.conditional ? 0 : 2;
        if (!strcmp(key, "arima_d")) return sp.d;
        if (!strcmp(key, "arima_D")) return sp.D;
        if (!strcmp(key, "arma_P")) return sp.P;
        if (!strcmp(key, "arma_Q")) return sp.Q;
    }
    // The offset is the entry right after the separator. The loop stops one short of the end so
    // that i + 1 stays inside the list: for the entries 1, 2, LISTSEP, 7 it returns 7. A model
    // without a separator falls through to the lookup below.
    if (!strcmp(key, "offset_var") && (pmod->ci == POISSON || pmod->ci == NEGBIN) && pmod->list != nullptr) {
        for (int i = 1; i < pmod->list[0]; i++) {
            if (pmod->list[i] == LISTSEP) return pmod->list[i + 1];
        }
    }
    // numbers an estimator keeps as 1 x 1 matrices ("cens_var")
    const double x = scalar_item(pmod, key);
    // The cast drops the fraction, so 2.9 gives 2; NaN and infinity give 0 because converting them
    // to int is undefined.
    return std::isfinite(x) ? (int) x : 0;
}

// The three named fields answer only for their own estimator; for another model the same key is
// looked up among the matrix items.
double sikvo_model_get_double(const MODEL *pmod, const char *key, int *err)
{
    double x = NAN;
    if (pmod != nullptr && key != nullptr) {
        if (!strcmp(key, "ladsum") && pmod->ci == LAD) x = pmod->ladsum;
        else if (!strcmp(key, "rho_gls") && pmod->ci == AR1) x = pmod->rho_gls;
        else if (!strcmp(key, "tau") && pmod->ci == QUANTREG) x = pmod->tau;
        else x = scalar_item(pmod, key);   // "llimit", "rlimit", "ymax", ...
    }
    // NaN is the sign of failure, so a stored value that is itself NaN is also reported as an
    // error.
    if (err != nullptr) *err = std::isnan(x) ? ERR_INVALID_ARG : 0;
    return x;
}

int sikvo_model_get_depvar(const MODEL *pmod)
{
    return models::model_yvar(pmod);
}

// The name kept in the model wins over a lookup in the dataset. The pointer can be the model's own
// string, so the caller must not free it or use it after the model is gone.
const char *sikvo_model_get_depvar_name(const MODEL *pmod, const dataset_record *dset)
{
    if (pmod == nullptr) return "";
    if (pmod->depvar != nullptr) return pmod->depvar;
    return models::series_name(dset, models::model_yvar(pmod));
}

// targ must have room for VNAMELEN bytes, and it is emptied before the other checks so that it
// holds a valid string on failure.
int sikvo_model_get_param_name(const MODEL *pmod, const dataset_record *dset, int i, char *targ)
{
    if (targ == nullptr) return ERR_INVALID_ARG;
    *targ = '\0';
    if (pmod == nullptr || i < 0 || i >= pmod->ncoeff) return ERR_INVALID_ARG;
    // A stored name comes first, then the name of the regressor in the same position. A
    // coefficient with neither is called "?", which still counts as success.
    const char *s = (pmod->params && i < pmod->nparams) ? pmod->params[i] : nullptr;
    if (s == nullptr) {
        std::vector<int> x = models::model_xvars(pmod);
        s = i < (int) x.size() ? models::series_name(dset, x[i]) : "?";
    }
    g_strlcpy(targ, s, VNAMELEN);
    return 0;
}

// Searches by the names sikvo_model_get_param_name produces, so both functions agree on what a
// coefficient is called, including the cut at VNAMELEN. With duplicate names the first position is
// returned, and -1 means not found.
int sikvo_model_get_param_number(const MODEL *pmod, const dataset_record *dset, const char *name)
{
    char buf[VNAMELEN];
    for (int i = 0; pmod != nullptr && name != nullptr && i < pmod->ncoeff; i++) {
        if (sikvo_model_get_param_name(pmod, dset, i, buf) == 0 && !strcmp(buf, name)) return i;
    }
    return -1;
}

int *sikvo_model_get_x_list(const MODEL *pmod)
{
    if (pmod == nullptr || pmod->list == nullptr) return nullptr;
    return models::make_list(models::model_xvars(pmod));
}

// Collects what follows the first separator: the entries 1, 0, LISTSEP, 3, 4 give 3 and 4. Any
// further separators are dropped. Null means there was no separator, which differs from an empty
// second part.
int *sikvo_model_get_secondary_list(const MODEL *pmod)
{
    if (pmod == nullptr || pmod->list == nullptr) return nullptr;
    std::vector<int> z;
    bool after = false;
    for (int i = 1; i <= pmod->list[0]; i++) {
        if (pmod->list[i] == LISTSEP) after = true;
        else if (after) z.push_back(pmod->list[i]);
    }
    return after ? models::make_list(z) : nullptr;
}

// A list count of 3 leaves room for the dependent variable, the constant and one regressor.
int sikvo_is_simple_OLS(const MODEL *pmod)
{
    return pmod != nullptr && pmod->ci == OLS && pmod->ncoeff == 2 && pmod->ifc &&
           pmod->list != nullptr && pmod->list[0] == 3;
}

int highest_numbered_var_in_model(const MODEL *pmod, const dataset_record *dset)
{
    int vmax = 0;
    for (int i = 1; pmod != nullptr && pmod->list != nullptr && i <= pmod->list[0]; i++) {
        if (pmod->list[i] > vmax && (dset == nullptr || pmod->list[i] < dset->v)) vmax = pmod->list[i];
    }
    // The loop covers only the list, so nwt has to be compared separately.
    if (pmod != nullptr && pmod->nwt > vmax) vmax = pmod->nwt;
    return vmax;
}

// Returns 0 when the model's observations can be matched with the current data, otherwise sets a
// message.
int model_sample_problem(const MODEL *pmod, const dataset_record *dset)
{
    if (pmod == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    const int n = full_length(dset);
    // RESAMPLED is a marker in place of a mask and must not be read as an array, so such data
    // counts as having none.
    bool model_sub = pmod->submask != nullptr, data_sub = dset->submask != nullptr &&
                                                          dset->submask != RESAMPLED;
    bool same = model_sub == data_sub &&
                (!model_sub || memcmp(pmod->submask, dset->submask, (size_t) n) == 0);
    // observations added at the end since the estimate, as for a forecast
    // out of sample, leave the model's own observations where they were
    bool grown = !model_sub && !data_sub && pmod->full_n < dset->n;
    // Without masks on either side, a model with full_n = 100 passes for 112 observations but not
    // for 90. With masks the lengths must agree exactly, because growth is accepted only for
    // unmasked data.
    if (!same || (pmod->full_n != dset->n && !grown)) {
        sikvo_errmsg_set("The model was estimated on a different sample from the current one");
        return ERR_INVALID_ARG;
    }
    return 0;
}

int sikvo_is_between_model(const MODEL *pmod)
{
    return pmod != nullptr && pmod->ci == PANEL && (pmod->opt & OPT_B) != 0;
}

// Records the sample in force at estimation, which model_sample_problem later compares with the
// current one. The old mask is released first, so the function may be called again for the same
// model.
int attach_subsample_to_model(MODEL *pmod, const dataset_record *dset)
{
    if (pmod == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    free(pmod->submask);
    pmod->submask = nullptr;
    pmod->submask_n = 0;
    // the range the model used can be narrower (lags, missing values), so
    // the one in force is what a later revision has to come back to
    pmod->smpl_t1 = dset->t1;
    pmod->smpl_t2 = dset->t2;
    pmod->smpl_kept = 1;
    // With no real mask to copy this is already success: the range has been recorded and the mask
    // stays null.
    if (dset->submask == nullptr || dset->submask == RESAMPLED) return 0;
    const int n = full_length(dset);
    pmod->submask = (char *) malloc((size_t) n);
    if (pmod->submask == nullptr) return ERR_NO_MEMORY;
    // The model gets its own copy because the dataset's mask can change or go away while the model
    // lives on.
    memcpy(pmod->submask, dset->submask, (size_t) n);
    pmod->submask_n = n;
    return 0;
}

// Here opt holds the options of the test and pmod->opt those of the estimate, and the same flag
// means different things in each: OPT_B in pmod->opt marks a between-groups model, while in opt it
// selects a test. Anything not listed is refused.
int model_test_ok(int ci, sikvo_opt opt, const MODEL *pmod, const dataset_record *dset)
{
    if (pmod == nullptr || pmod->errcode || pmod->ncoeff == 0) return 0;
    const int mci = pmod->ci;
    switch (ci) {
    case ADD: case OMIT: case RESTRICT:
        // Asks the same function as the command does, so an item is offered exactly when the
        // command would accept it.
        return model_op_refusal(pmod, ci, opt) == nullptr;
    case COEFFSUM:
        return is_linear_ls(mci) || mci == LOGIT || mci == PROBIT || mci == POISSON || mci == NEGBIN;
    case MODTEST:
        // the common factor restriction is a property of AR(1) errors
        // estimated by Cochrane-Orcutt or Hildreth-Lu, not of Prais-Winsten
        if (opt & OPT_C) return mci == AR1 && !(pmod->opt & OPT_P);
        // The options are tried in order and the first match decides, so moving a line changes the
        // result when several are given.
        if (opt & OPT_P) {
            return (mci == PANEL && !(pmod->opt & (OPT_B | OPT_U))) || (mci == OLS && dataset_is_panel(dset));
        }
        if ((opt & (OPT_A | OPT_D)) && dataset_is_panel(dset)) {
            return mci == OLS || (mci == PANEL && !(pmod->opt & OPT_B));
        }
        // Reached only when the data is not a panel, and there this option has no test.
        if (opt & OPT_D) return 0;
        if (opt & OPT_N) return is_linear_ls(mci) || (mci == PROBIT && !pmod->ordered && !multinomial_or_re(pmod));
        // On panel data OPT_A was settled above; here it needs a linear model and time-ordered
        // data.
        if (opt & (OPT_A | OPT_H)) return is_linear_ls(mci) && is_time_series(dset);
        if (opt & (OPT_W | OPT_X | OPT_B)) return mci == OLS;
        return is_linear_ls(mci);
    case RESET: case CHOW: case LEVERAGE:
        return mci == OLS;
    case CUSUM: case QLRTEST:
        return mci == OLS && is_time_series(dset);
    case VIF:
        // At least two coefficients besides the constant are needed: ncoeff = 3 with a constant
        // leaves 2 and passes, while ncoeff = 2 with a constant does not.
        return is_linear_ls(mci) && pmod->ncoeff - pmod->ifc >= 2;
    case BKW:
        // GARCH: over the mean equation; others without a regressor per
        // coefficient: over the coefficients' covariance
        if (mci == GARCH) return models::model_xvars(pmod).size() >= 2;
        return pmod->ncoeff >= 2 && (is_linear_ls(mci) || pmod->vcv != nullptr);
    case BDS:
        return is_linear_ls(mci) && pmod->uhat != nullptr;
    case FCAST:
        return model_op_refusal(pmod, FCAST, opt) == nullptr;
    case EQNPRINT: case TABPRINT:
        return command_ok_for_model(ci, opt, pmod);
    case PANSPEC: case HAUSMAN:
        return mci == PANEL && !(pmod->opt & OPT_B);
    default:
        return 0;
    }
}

// The default allows, the opposite of model_test_ok, so a command that does not suit every model
// needs its own case here.
int command_ok_for_model(int ci, sikvo_opt opt, const MODEL *pmod)
{
    (void) opt;
    if (pmod == nullptr || pmod->errcode || pmod->ncoeff == 0) return 0;
    switch (ci) {
    case EQNPRINT:
        return !((pmod->ci == LOGIT || pmod->ci == PROBIT) && (pmod->opt & OPT_M)) && !pmod->ordered;
    case FCAST:
        return model_op_refusal(pmod, FCAST, opt) == nullptr;
    default:
        return 1;
    }
}

const dataset_record *fetch_full_dataset(const MODEL *pmod)
{
    if (pmod == nullptr) return nullptr;
    // A dataset attached to the model takes precedence over the one currently open.
    return pmod->dataset != nullptr ? pmod->dataset : current_full_dataset();
}

// Appends to what buf already holds, so buf must be a terminated string with room for
// MODEL_LIST_STRLEN bytes. The entries 1, LISTSEP, 2 add " 1 ; 2".
void model_list_to_string(const int *list, char *buf)
{
    if (list == nullptr || buf == nullptr) return;
    size_t len = strlen(buf);
    for (int i = 1; i <= list[0]; i++) {
        char item[16];
        if (list[i] == LISTSEP) {
            snprintf(item, sizeof item, " ;");
        } else {
            snprintf(item, sizeof item, " %d", list[i]);
        }
        const size_t n = strlen(item);
        // Stops before an item that would leave no room for the terminator, so a long list is cut
        // between items and never inside a number.
        if (len + n >= MODEL_LIST_STRLEN) break;
        // The extra byte copies the terminator, which keeps buf a valid string after each item.
        memcpy(buf + len, item, n + 1);
        len += n;
    }
}

// Least squares takes --cluster=series on cross-section data.
int cluster_option_ok(int ci) { return ci == OLS || ci == WLS; }

const char *sikvo_model_get_cluster_vname(const MODEL *pmod)
{
    // The name is reported only while the standard errors are the clustered ones, even if an item
    // of that name is attached.
    if (pmod == nullptr || pmod->robust != ROBUST_CLUSTER) return nullptr;
    return static_cast<const char *>(sikvo_model_get_data(pmod, "cluster_vname"));
}

int panel_DW_pval_ok(const MODEL *) { return 0; }

// No estimator of this build has ARMA terms.
int arma_model_get_n_arma_coeffs(const MODEL *pmod)
{
    arima::spec sp;
    return arima_spec_of(pmod, sp) ? sp.n_arma() : 0;
}

int arma_model_nonseasonal_AR_order(const MODEL *pmod)
{
    arima::spec sp;
    return arima_spec_of(pmod, sp) ? sp.p : 0;
}

int arma_model_nonseasonal_MA_order(const MODEL *pmod)
{
    arima::spec sp;
    return arima_spec_of(pmod, sp) ? sp.q : 0;
}

// Returns the covariances of the coefficients whose mask byte is not zero, or null with the code
// in *err. The mask must have ncoeff entries, and err may be null.
sikvo_matrix *sikvo_vcv_matrix_from_model(const MODEL *pmod, const char *mask, int *err)
{
    int e = 0;
    std::vector<int> keep;
    if (pmod == nullptr || pmod->vcv == nullptr || mask == nullptr) {
        sikvo_errmsg_set("The model has no covariance matrix");
        e = ERR_INVALID_ARG;
    } else {
        for (int i = 0; i < pmod->ncoeff; i++) {
            // keep maps a row of the result to a coefficient: a mask of 1, 0, 1 gives 0 and 2, so
            // the result is 2 by 2 and its cell (0, 1) is the covariance of coefficients 0 and 2.
            if (mask[i]) keep.push_back(i);
        }
        if (keep.empty()) {
            sikvo_errmsg_set("No coefficients were selected");
            e = ERR_INVALID_ARG;
        }
    }
    sikvo_matrix *V = e ? nullptr : sikvo_matrix_alloc((int) keep.size(), (int) keep.size());
    if (!e && V == nullptr) e = ERR_NO_MEMORY;
    for (size_t i = 0; V != nullptr && i < keep.size(); i++) {
        for (size_t j = 0; j < keep.size(); j++) {
            // vcv stores one packed triangle, and ijton turns a pair of coefficients into its
            // index there. Every cell is set, so the result is a full square matrix.
            sikvo_matrix_set(V, (int) i, (int) j, pmod->vcv[ijton(keep[i], keep[j], pmod->ncoeff)]);
        }
    }
    if (err != nullptr) *err = e;
    return V;
}
