// The estimation and model-test commands: options and handlers.
#include <cstdlib>
#include <cstring>
#include <string>

#include "models_internal.h"
#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/estimators.h"
#include "sikvo/modelprint.h"
#include "sikvo/objstack.h"
#include "model_commands.h"

namespace models {

// Moves an estimated model into a new record, numbers it, prints it
// unless quiet and makes it the last model.
int finish_estimate(exec_state *s, dataset_record *dset, MODEL &m)
{
    // Estimators report failure inside the record. The code is saved first because clear_model
    // zeroes errcode along with everything else.
    if (m.errcode) {
        int err = m.errcode;
        clear_model(&m);
        return err;
    }
    MODEL *pmod = sikvo_model_new();
    if (pmod == nullptr) {
        clear_model(&m);
        return ERR_NO_MEMORY;
    }
    *pmod = m;
    // The assignment above copied the pointers, not the arrays, so pmod now owns them and m must
    // not be cleared from here on. The count is set to 0 because no holder has been added yet.
    pmod->refcount = 0;
    // The number is taken only after the error checks, so a failed estimation does not use one up.
    pmod->ID = model_count_plus();
    attach_subsample_to_model(pmod, dset);
    const sikvo_opt opt = s->cmd->opt;
    if (!(opt & OPT_Q)) printmodel(pmod, dset, opt, s->prn);
    return keep_estimated_object(s, pmod, OBJ_MODEL);
}

// Makes obj the last model whether or not it was given a name. With a savename it is also stacked
// under that name, and the callback runs only if that worked. When stacking fails the error is
// returned, though obj has already been set as the last model.
int keep_estimated_object(exec_state *s, void *obj, int type)
{
    set_as_last_model(obj, type);
    const char *name = s->cmd->savename;
    if (*name == '\0') return 0;
    int err = sikvo_stack_object_as(obj, type, name);
    if (!err) sikvo_exec_callback(s, obj, type);
    return err;
}

namespace {

// Runs the checks shared by the last and the named model, in order: refusal of the operation,
// fitness of the model for the command, then agreement with the current sample. The first failure
// is returned.
int model_ready_for(int ci, sikvo_opt opt, const dataset_record *dset, MODEL *pmod)
{
    if (ci == FCAST || ci == ADD || ci == OMIT || ci == RESTRICT) {
        int err = model_op_refuse(pmod, ci, opt);
        if (err) return err;
    }
    if (!model_test_ok(ci, opt, pmod, dset)) {
        // If a least squares model passes for BKW but not for VIF, the number of regressors is
        // given as the cause; any other mismatch gets the general message.
        if (ci == VIF && is_linear_ls(pmod->ci) && model_test_ok(BKW, opt, pmod, dset)) {
            sikvo_errmsg_set("vif: the model needs at least two regressors besides the constant");
        } else {
            sikvo_errmsg_sprintf("%s: not available for this model", sikvo_command_word(ci));
        }
        return ERR_INVALID_ARG;
    }
    return model_sample_problem(pmod, dset);
}

} // namespace

// The last single-equation model, or an error.
int last_model_for(int ci, sikvo_opt opt, const dataset_record *dset, MODEL **pmod)
{
    int type = 0;
    void *obj = get_last_model(&type);
    // A last object of another type, such as a VAR, is treated like having no model at all.
    if (obj == nullptr || type != OBJ_MODEL) {
        sikvo_errmsg_set("Can't do this: no model has been estimated yet");
        return ERR_INVALID_ARG;
    }
    *pmod = static_cast<MODEL *>(obj);
    // *pmod is already set when these checks run, so a caller has to go by the return code and not
    // by the pointer.
    return model_ready_for(ci, opt, dset, *pmod);
}

// The saved single-equation model of that name (quotes around it allowed),
// or an error.
int named_model_for(int ci, sikvo_opt opt, const char *name, const dataset_record *dset,
                    MODEL **pmod)
{
    std::string nm = name;
    // The length test keeps a lone quote from matching as both first and last character. A quoted
    // m1 has 4 characters, and substr(1, 2) leaves m1.
    if (nm.size() >= 2 && nm.front() == '"' && nm.back() == '"') nm = nm.substr(1, nm.size() - 2);
    int type = 0;
    void *obj = sikvo_get_object_and_type(nm.c_str(), &type);
    if (obj == nullptr) {
        sikvo_errmsg_sprintf("%s: no such object", nm.c_str());
        return ERR_INVALID_ARG;
    }
    // The name exists but belongs to another kind of object; casting it to MODEL would read the
    // wrong layout.
    if (type != OBJ_MODEL) {
        sikvo_errmsg_sprintf("%s: %s is not a single-equation model", sikvo_command_word(ci),
                             nm.c_str());
        return ERR_INVALID_ARG;
    }
    *pmod = static_cast<MODEL *>(obj);
    return model_ready_for(ci, opt, dset, *pmod);
}

} // namespace models

namespace {

using models::finish_estimate;

// Registered for every estimation command below. The letters O, R, Q and S are not used again in
// the tables that follow, so these can be combined with any of them.
const sikvo_option_word ls_options[] = {
    {OPT_O, "vcv", OPTV_NONE},
    {OPT_R, "robust", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE},
    {OPT_S, "simple-print", OPTV_NONE},
};

// Registered for OLS and WLS only; OPT_C stands for other words in the ARIMA and MIDASREG tables,
// so a handler must read it together with the command index.
const sikvo_option_word cluster_options[] = {
    {OPT_C, "cluster", OPTV_REQUIRED},
};

const sikvo_option_word ar1_options[] = {
    {OPT_P, "pwe", OPTV_NONE},
    {OPT_H, "hilu", OPTV_NONE},
};

// Shared by LOGIT and PROBIT. OPT_M is model1 for NEGBIN, which is why that command has a table of
// its own.
const sikvo_option_word binary_options[] = {
    {OPT_M, "multinomial", OPTV_NONE},
    {OPT_D, "ordered", OPTV_NONE},
    {OPT_E, "random-effects", OPTV_NONE},
    {OPT_G, "quadpoints", OPTV_REQUIRED},
};

const sikvo_option_word negbin_options[] = {
    {OPT_M, "model1", OPTV_NONE},
};

// The value after intervals may be left out, unlike those of cluster and quadpoints.
const sikvo_option_word quantreg_options[] = {
    {OPT_I, "intervals", OPTV_OPTIONAL},
};

// OPT_Z here sends the command to lag selection in do_arima; under GARCH the same letter is
// stdresid.
const sikvo_option_word arima_options[] = {
    {OPT_N, "nc", OPTV_NONE},
    {OPT_C, "conditional", OPTV_NONE},
    {OPT_V, "verbose", OPTV_NONE},
    {OPT_G, "opg", OPTV_NONE},
    {OPT_Y, "y-diff-only", OPTV_NONE},
    {OPT_X, "x-12-arima", OPTV_NONE},
    {OPT_Z, "lagselect", OPTV_NONE},
};

const sikvo_option_word garch_options[] = {
    {OPT_N, "nc", OPTV_NONE},
    {OPT_V, "verbose", OPTV_NONE},
    {OPT_Z, "stdresid", OPTV_NONE},
    {OPT_F, "fcp", OPTV_NONE},
};

const sikvo_option_word midas_options[] = {
    {OPT_L, "levenberg", OPTV_NONE},
    {OPT_C, "clamp-beta", OPTV_NONE},
};

const sikvo_option_word tsls_options[] = {
    {OPT_L, "liml", OPTV_NONE},
    {OPT_G, "gmm", OPTV_NONE},
};

// AR has its lags in auxlist and its regression in list, while ar_model takes one list. The joined
// list is temporary and freed once the model is back.
MODEL ar_with_lags(const sikvo_cmd *c, dataset_record *dset, PRN *prn)
{
    int *full = ar_command_list(c->auxlist, c->list);
    MODEL m = ar_model(full, dset, c->opt, prn);
    free(full);
    return m;
}

// Runs the estimator of the command's index.
MODEL estimate_for(const sikvo_cmd *c, dataset_record *dset, PRN *prn)
{
    // Where one function serves two commands, c->ci is passed on to tell them apart. Failure comes
    // back in the model's errcode, which finish_estimate examines.
    switch (c->ci) {
    case TSLS: return ivreg(c->list, dset, c->opt);
    case HSK: return hsk_model(c->list, dset, c->opt);
    case AR1: return ar1_model(c->list, dset, c->opt, prn);
    case LOGIT: case PROBIT: return logit_probit(c->list, dset, c->ci, c->opt, prn);
    case POISSON: case NEGBIN: return count_model(c->list, c->ci, dset, c->opt, prn);
    case LAD: return lad_model(c->list, dset, c->opt);
    case QUANTREG: return quantreg_driver(c->param, c->list, dset, c->opt, prn);
    case AR: return ar_with_lags(c, dset, prn);
    case ARIMA: return arma(c->list, c->auxlist, dset, c->opt, prn);
    case GARCH: return garch(c->list, dset, c->opt, prn);
    case ARCH: return arch_model(c->list, c->order, dset, c->opt);
    case MIDASREG: return midas_model(c->list, c->param, dset, c->opt, prn);
    // OLS and WLS have no case of their own and arrive here.
    default: return lsq(c->list, dset, c->ci, c->opt);
    }
}

int do_estimate(exec_state *s, dataset_record *dset)
{
    // every estimator, whatever way it gathers its data, takes numbers
    const int *list = s->cmd->list;
    // list[0] is the number of entries. Entries of 0 or less, or at dset->v and above, are passed
    // over, since series_refuse_text is asked only about series numbers from 1 to dset->v - 1. The
    // first refusal stops the command before anything is estimated.
    for (int i = 1; list != nullptr && dset != nullptr && i <= list[0]; i++) {
        if (list[i] > 0 && list[i] < dset->v) {
            int err = series_refuse_text(dset, list[i]);
            if (err) return err;
        }
    }
    MODEL m = estimate_for(s->cmd, dset, s->prn);
    return finish_estimate(s, dset, m);
}

// arima with --lagselect compares models instead of estimating one.
int do_arima(exec_state *s, dataset_record *dset)
{
    // With OPT_Z no model record comes back, so finish_estimate is not reached and nothing is
    // numbered or saved by it.
    if (!(s->cmd->opt & OPT_Z)) return do_estimate(s, dset);
    return arma_lag_select(s->cmd->list, dset, s->cmd->opt, s->prn, nullptr);
}

// The lambda runs during static initialization, so the commands are registered without an explicit
// call; the bool only gives it something to initialize.
const bool registered = [] {
    for (int ci : {OLS, WLS, TSLS, HSK, AR1, LOGIT, PROBIT, POISSON, NEGBIN, LAD, QUANTREG, AR, ARIMA, GARCH, ARCH}) {
        sikvo_register_command(ci, do_estimate);
        sikvo_register_options(ci, ls_options);
    }
    sikvo_register_options(OLS, cluster_options);
    sikvo_register_options(WLS, cluster_options);
    sikvo_register_options(AR1, ar1_options);
    sikvo_register_options(LOGIT, binary_options);
    sikvo_register_options(PROBIT, binary_options);
    sikvo_register_options(TSLS, tsls_options);
    sikvo_register_options(NEGBIN, negbin_options);
    sikvo_register_options(QUANTREG, quantreg_options);
    sikvo_register_options(ARIMA, arima_options);
    // The loop has already registered do_estimate for ARIMA, so this line must stay after it for
    // do_arima to take its place.
    sikvo_register_command(ARIMA, do_arima);
    sikvo_register_options(GARCH, garch_options);
    // MIDASREG is outside the loop and therefore needs its handler and ls_options registered here.
    sikvo_register_command(MIDASREG, do_estimate);
    sikvo_register_options(MIDASREG, ls_options);
    sikvo_register_options(MIDASREG, midas_options);
    return true;
}();

} // namespace

// Joins lags and regression list around a LISTSEP. Lags {2, 1, 4} and list {3, 5, 0, 6} give the
// elements 1, 4, LISTSEP, 5, 0, 6; the two leading counts are dropped. A null list adds nothing,
// but the separator is still put in. The caller frees the result.
int *ar_command_list(const int *lags, const int *list)
{
    std::vector<int> l;
    for (int i = 1; lags != nullptr && i <= lags[0]; i++) l.push_back(lags[i]);
    l.push_back(LISTSEP);
    for (int i = 1; list != nullptr && i <= list[0]; i++) l.push_back(list[i]);
    return models::make_list(l);
}
