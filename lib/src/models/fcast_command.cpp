// The fcast command: forecasts from the last model.
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "model_commands.h"
#include "sikvo/forecast.h"
#include "sikvo/modelprint.h"

namespace {

int obs_index(const char *text, const dataset_record *dset)
{
    char lbl[OBSLEN];
    for (int t = 0; text != nullptr && t < dset->n; t++) {
        if (strcmp(model_obs_label(dset, t, lbl), text) == 0) return t;
    }
    return -1;
}

// The range of "fcast [start end]": given, else after the model's sample
// to the end of the data, else the model's own sample.
int forecast_range(const sikvo_cmd *c, const MODEL *pmod, const dataset_record *dset, int *t1, int *t2)
{
    if (c->param != nullptr && *c->param) {
        *t1 = obs_index(c->param, dset);
        *t2 = c->parm2 ? obs_index(c->parm2, dset) : -1;
        if (*t1 < 0 || *t2 < *t1) {
            sikvo_errmsg_set("fcast: the forecast range is not valid");
            return ERR_INVALID_ARG;
        }
        return 0;
    }
    *t1 = pmod->t2 < dset->n - 1 ? pmod->t2 + 1 : pmod->t1;
    *t2 = dset->n - 1;
    return 0;
}

int do_fcast(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    MODEL *pmod = nullptr;
    int err = models::last_model_for(FCAST, c->opt, dset, &pmod);
    int t1 = 0, t2 = 0;
    if (!err) err = forecast_range(c, pmod, dset, &t1, &t2);
    if (err) return err;
    FITRESID *fr = get_forecast(pmod, t1, t2, 0, dset, c->opt, &err);
    if (!err && !(c->opt & OPT_Q)) err = text_print_forecast(fr, dset, c->opt, s->prn);
    free_fit_resid(fr);
    return err;
}

const sikvo_option_word fcast_options[] = {
    {OPT_D, "dynamic", OPTV_NONE},
    {OPT_S, "static", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE},
};

const bool registered = [] {
    sikvo_register_command(FCAST, do_fcast);
    sikvo_register_options(FCAST, fcast_options, 3);
    return true;
}();

} // namespace
