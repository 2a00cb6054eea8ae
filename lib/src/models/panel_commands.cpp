// The panel commands: panel (estimation), and panspec and hausman, which
// compare pooled, fixed and random effects for the last model; dpanel.
#include <cstdlib>

#include "model_commands.h"
#include "models_internal.h"
#include "sikvo/commands.h"
#include "sikvo/estimators.h"
#include "sikvo/modeltests.h"
#include "sikvo/objstack.h"

namespace {

// Failure does not come back as a separate return value here: panel_model stores it in the errcode
// of the model it returns, and finish_estimate gets that model either way and supplies the
// command's result.
int do_panel(exec_state *s, dataset_record *dset)
{
    MODEL m = panel_model(s->cmd->list, dset, s->cmd->opt, s->prn);
    return models::finish_estimate(s, dset, m);
}

// Serves both PANSPEC and HAUSMAN. The command number only words the error message and goes to
// last_model_for; panel_diagnostics is called the same way for both, with OPT_NONE in place of the
// command's options.
int do_panel_diagnostics(exec_state *s, dataset_record *dset)
{
    const int ci = s->cmd->ci;
    int type = 0;
    auto *last = static_cast<MODEL *>(get_last_model(&type));
    // The object type is tested before ci is read, because the last object need not be a MODEL and
    // the cast above does not check.
    if (last == nullptr || type != OBJ_MODEL || last->ci != PANEL) {
        sikvo_errmsg_sprintf("%s: the test needs a model estimated with panel", sikvo_command_word(ci));
        return ERR_INVALID_ARG;
    }
    MODEL *pmod = nullptr;
    int err = models::last_model_for(ci, s->cmd->opt, dset, &pmod);
    return err ? err : panel_diagnostics(pmod, dset, OPT_NONE, s->prn);
}

// dpanel lags ; y x... [; instruments]: the lags come in the command's
// orders, the GMM(...) and GMMlevel(...) blocks of the instruments in its
// second parameter.
int do_dpanel(exec_state *s, dataset_record *dset)
{
    // The joined list is allocated for this call, so it is released as soon as dpd_model has
    // returned, whether or not estimation succeeded.
    int *full = ar_command_list(s->cmd->auxlist, s->cmd->list);
    MODEL m = dpd_model(full, nullptr, s->cmd->parm2, dset, s->cmd->opt, s->prn);
    free(full);
    return models::finish_estimate(s, dset, m);
}

// Option bits are reused between commands: OPT_X is dpdstyle here but unbalanced in the panel
// table, so a bit means something only together with its command.
const sikvo_option_word dpanel_options[] = {
    {OPT_T, "two-step", OPTV_NONE},     {OPT_L, "system", OPTV_NONE},
    {OPT_D, "time-dummies", OPTV_NONE}, {OPT_C, "collapse", OPTV_NONE},
    {OPT_A, "asymptotic", OPTV_NONE},   {OPT_X, "dpdstyle", OPTV_NONE},
    {OPT_V, "verbose", OPTV_NONE},      {OPT_Q, "quiet", OPTV_NONE},
};

// The table only names the options; check_options rejects bad combinations when the model is
// estimated. With none of pooled, random-effects, between or unit-weights given, estimate runs
// fixed effects.
const sikvo_option_word panel_options[] = {
    {OPT_P, "pooled", OPTV_NONE},         {OPT_F, "fixed-effects", OPTV_NONE},
    {OPT_U, "random-effects", OPTV_NONE}, {OPT_B, "between", OPTV_NONE},
    {OPT_H, "unit-weights", OPTV_NONE},   {OPT_D, "time-dummies", OPTV_NONE},
    {OPT_R, "robust", OPTV_NONE},         {OPT_E, "nerlove", OPTV_NONE},
    {OPT_X, "unbalanced", OPTV_NONE},     {OPT_V, "verbose", OPTV_NONE},
    {OPT_O, "vcv", OPTV_NONE},            {OPT_Q, "quiet", OPTV_NONE},
};

// Initialising this constant runs the lambda at program start, so no explicit call is needed to
// make the commands known.
const bool registered = [] {
    sikvo_register_command(PANEL, do_panel);
    sikvo_register_options(PANEL, panel_options);
    sikvo_register_command(DPANEL, do_dpanel);
    sikvo_register_options(DPANEL, dpanel_options);
    sikvo_register_command(PANSPEC, do_panel_diagnostics);
    sikvo_register_command(HAUSMAN, do_panel_diagnostics);
    return true;
}();

} // namespace
