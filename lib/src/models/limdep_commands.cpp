// The commands of the limited dependent variable estimators and of
// multiple-precision OLS: their options and handlers.
#include "limdep_internal.h"
#include "model_commands.h"
#include "sikvo/commands.h"
#include "sikvo/estimators.h"

namespace {

// Connects seven estimation commands to one shared handler while static objects are being
// initialised. The handler picks the estimator by command index and passes the resulting model to
// models::finish_estimate, whose result it returns. Option tables are tied to a command index, so
// one flag can mean different things: OPT_L is a limit for TOBIT but a distribution for DURATION.
const sikvo_option_word common_options[] = {
    {OPT_O, "vcv", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE},
    {OPT_S, "simple-print", OPTV_NONE},
};

const sikvo_option_word ml_options[] = {
    {OPT_R, "robust", OPTV_NONE},
    {OPT_V, "verbose", OPTV_NONE},
};

const sikvo_option_word tobit_options[] = {
    {OPT_L, "llimit", OPTV_REQUIRED},
    {OPT_M, "rlimit", OPTV_REQUIRED},
};

const sikvo_option_word heckit_options[] = {
    {OPT_T, "two-step", OPTV_NONE},
};

const sikvo_option_word duration_options[] = {
    {OPT_E, "exponential", OPTV_NONE},
    {OPT_L, "loglogistic", OPTV_NONE},
    {OPT_Z, "lognormal", OPTV_NONE},
};

const sikvo_option_word logistic_options[] = {
    {OPT_M, "ymax", OPTV_REQUIRED},
    {OPT_F, "fixed-effects", OPTV_NONE},
    {OPT_R, "robust", OPTV_NONE},
};

MODEL estimate_for(const sikvo_cmd *c, dataset_record *dset, PRN *prn)
{
    switch (c->ci) {
    case TOBIT: return tobit_driver(c->list, dset, c->opt, prn);
    case INTREG: return interval_model(c->list, dset, c->opt, prn);
    case HECKIT: return heckit_model(c->list, dset, c->opt, prn);
    case DURATION: return duration_model(c->list, dset, c->opt, prn);
    case BIPROBIT: return biprobit_model(c->list, dset, c->opt, prn);
    case LOGISTIC: return logistic_driver(c->list, dset, c->opt);
    // MPOLS is the one registered index without a case of its own. A command added to the
    // registration loop needs a case here, or it would be run as multiple-precision OLS.
    default: return mp_ols(c->list, dset, c->opt);
    }
}

int do_limdep_estimate(exec_state *s, dataset_record *dset)
{
    MODEL m = estimate_for(s->cmd, dset, s->prn);
    return models::finish_estimate(s, dset, m);
}

const bool registered = [] {
    for (int ci : {TOBIT, INTREG, HECKIT, DURATION, BIPROBIT, LOGISTIC, MPOLS}) {
        sikvo_register_command(ci, do_limdep_estimate);
        sikvo_register_options(ci, common_options);
        // LOGISTIC lists "robust" in its own table, and neither excluded estimator is given the
        // printer that the others receive.
        if (ci != LOGISTIC && ci != MPOLS) sikvo_register_options(ci, ml_options);
    }
    sikvo_register_options(TOBIT, tobit_options);
    sikvo_register_options(HECKIT, heckit_options);
    sikvo_register_options(DURATION, duration_options);
    sikvo_register_options(LOGISTIC, logistic_options);
    return true;
}();

} // namespace
