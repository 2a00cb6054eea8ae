// The estimation and model-test commands: options and handlers.
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/estimators.h"
#include "sikvo/modelprint.h"
#include "model_commands.h"

namespace models {

// Moves an estimated model into a new record, numbers it, prints it
// unless quiet and makes it the last model.
int finish_estimate(exec_state *s, dataset_record *dset, MODEL &m)
{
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
    pmod->refcount = 0;
    pmod->ID = model_count_plus();
    attach_subsample_to_model(pmod, dset);
    const sikvo_opt opt = s->cmd->opt;
    if (!(opt & OPT_Q)) printmodel(pmod, dset, opt, s->prn);
    set_as_last_model(pmod, OBJ_MODEL);
    return 0;
}

// The last single-equation model, or an error.
int last_model_for(int ci, sikvo_opt opt, const dataset_record *dset, MODEL **pmod)
{
    int type = 0;
    void *obj = get_last_model(&type);
    if (obj == nullptr || type != OBJ_MODEL) {
        sikvo_errmsg_set("Can't do this: no model has been estimated yet");
        return ERR_INVALID_ARG;
    }
    *pmod = static_cast<MODEL *>(obj);
    if (!model_test_ok(ci, opt, *pmod, dset)) {
        sikvo_errmsg_sprintf("%s: not available for this model", sikvo_command_word(ci));
        return ERR_INVALID_ARG;
    }
    return model_sample_problem(*pmod, dset);
}

} // namespace models

namespace {

using models::finish_estimate;

const sikvo_option_word ls_options[] = {
    {OPT_O, "vcv", OPTV_NONE},
    {OPT_R, "robust", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE},
    {OPT_S, "simple-print", OPTV_NONE},
};

int do_ols(exec_state *s, dataset_record *dset)
{
    MODEL m = lsq(s->cmd->list, dset, s->cmd->ci, s->cmd->opt);
    return finish_estimate(s, dset, m);
}

// Commands whose estimator this build lacks fail with their own name.
int do_unavailable(exec_state *s, dataset_record *)
{
    return sikvo_not_implemented(sikvo_command_word(s->cmd->ci));
}

const bool registered = [] {
    for (int ci : {OLS, WLS}) {
        sikvo_register_command(ci, do_ols);
        sikvo_register_options(ci, ls_options, (int) (sizeof ls_options / sizeof ls_options[0]));
    }
    for (int ci : {ARIMA, GARCH, ARCH, MPOLS, MIDASREG, PANEL, DPANEL, BIPROBIT, HECKIT, TOBIT,
                   INTREG, DURATION, LOGISTIC, NLS, MLE, GMM, ANOVA, VECM, SYSTEM}) {
        sikvo_register_command(ci, do_unavailable);
    }
    return true;
}();

} // namespace
