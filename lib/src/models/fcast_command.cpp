// The fcast command: forecasts from the last model.
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "models_internal.h"
#include "model_commands.h"
#include "sikvo/forecast.h"
#include "sikvo/genr.h"
#include "sikvo/modelprint.h"
#include "system_internal.h"
#include "sikvo/var.h"

namespace {

// The observation a label names: as the model output shows it, or as the
// dataset labels it (a panel's "unit:period", which the model window's
// forecast dialog records).
int obs_index(const char *text, const dataset_record *dset)
{
    char lbl[OBSLEN];
    for (int t = 0; text != nullptr && t < dset->n; t++) {
        if (strcmp(model_obs_label(dset, t, lbl), text) == 0) return t;
    }
    return text != nullptr ? dateton(text, dset) : -1;
}

// The range of "fcast [start end [name]]": given, else after the model's
// sample to the end of the data, else the model's own sample; name (when
// given) goes to *save.
int forecast_range(const sikvo_cmd *c, const MODEL *pmod, const dataset_record *dset, int *t1, int *t2,
                   std::string *save)
{
    if (c->param != nullptr && *c->param) {
        std::istringstream rest(c->parm2 ? c->parm2 : "");
        std::string end, extra;
        rest >> end >> *save >> extra;
        if (!extra.empty()) {
            sikvo_errmsg_set("fcast: too many arguments");
            return ERR_PARSE;
        }
        *t1 = obs_index(c->param, dset);
        *t2 = end.empty() ? -1 : obs_index(end.c_str(), dset);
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

// Puts the forecast into the series name (a new one, or the values of
// the existing one replaced), missing outside the forecast range.
int save_forecast(const FITRESID *fr, const std::string &name, dataset_record *dset)
{
    int err = check_varname(name.c_str());
    if (err) return err;
    std::vector<double> x((size_t) dset->n, NAN);
    for (int t = fr->t1; t <= fr->t2; t++) x[(size_t) t] = fr->fitted[t];
    int v = current_series_index(dset, name.c_str());
    if (v > 0) {
        std::copy(x.begin(), x.end(), dset->Z[v]);
    } else if ((v = dataset_add_named_series(dset, name.c_str(), x.data())) < 0) {
        return ERR_NO_MEMORY;
    }
    std::string label = "forecast of " + std::string(fr->depvar);
    series_set_label(dset, v, label.c_str());
    return 0;
}

int do_fcast(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    int type = 0;
    void *last = get_last_model(&type);
    if (last != nullptr && type == OBJ_SYSTEM) return sysx::fcast_command(s, dset, last, SYSTEM);
    if (last != nullptr && type == OBJ_VAR) {
        return sysx::fcast_command(s, dset, last, static_cast<VAR_model *>(last)->ci);
    }
    MODEL *pmod = nullptr;
    int err = models::last_model_for(FCAST, c->opt, dset, &pmod);
    int t1 = 0, t2 = 0;
    std::string save;
    if (!err) err = forecast_range(c, pmod, dset, &t1, &t2, &save);
    if (err) return err;
    FITRESID *fr = get_forecast(pmod, t1, t2, 0, dset, c->opt, &err);
    if (!err) models::remember_forecast(fr);
    if (!err && !save.empty()) err = save_forecast(fr, save, dset);
    if (!err && !(c->opt & OPT_Q) && save.empty()) err = text_print_forecast(fr, dset, c->opt, s->prn);
    free_fit_resid(fr);
    return err;
}

const sikvo_option_word fcast_options[] = {
    {OPT_D, "dynamic", OPTV_NONE},
    {OPT_S, "static", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE},
    {OPT_I, "integrate", OPTV_NONE},  // the level of a differenced dependent variable
    {OPT_X, "exp", OPTV_NONE},        // the level of a logged dependent variable
};

const bool registered = [] {
    sikvo_register_command(FCAST, do_fcast);
    sikvo_register_options(FCAST, fcast_options);
    return true;
}();

} // namespace
