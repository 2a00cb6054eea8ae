// A model's series offered for saving: residuals, fitted values and
// squared residuals, with a proposed name and description.
#include <cmath>
#include <cstdlib>
#include <string>

#include "models_internal.h"
#include "sikvo/forecast.h"

namespace {

// Turns a model's stored results into a series that can be added to the dataset. A table ties each
// series code to a name stem and a description format. get_fit_or_resid looks the code up, checks
// model and dataset, and returns a newly allocated array with a proposed name and description;
// genr_fit_resid calls it and stores the result under a name not yet taken.
struct fit_kind {
    int code;
    const char *stem;        // name stem, the model number follows
    const char *descr;       // description, with the model number
};

const fit_kind kinds[] = {
    {M_UHAT, "uhat", "residual from model %d"},
    {M_YHAT, "yhat", "fitted value from model %d"},
    {M_UHAT2, "usq", "squared residual from model %d"},
    {M_H, "h", "fitted variance from model %d"},
    {M_AHAT, "ahat", "per-unit effect from model %d"},
};

// The values behind a code: the residuals, the fitted values or a GARCH
// model's conditional variances.
const double *model_values(const MODEL *pmod, int code)
{
    if (pmod == nullptr) return nullptr;
    if (code == M_H) {
        const auto *h = (const sikvo_matrix *) sikvo_model_get_data(pmod, "garch_h");
        return h != nullptr ? h->val : nullptr;
    }
    return code == M_YHAT ? pmod->yhat : pmod->uhat;
}

const fit_kind *kind_of(int code)
{
    for (const fit_kind &k : kinds) {
        if (k.code == code) return &k;
    }
    return nullptr;
}

} // namespace

// On success the caller frees both the returned array and *descrip, and vname must have room for
// VNAMELEN characters. On failure the result is null and neither vname nor *descrip is written.
double *get_fit_or_resid(const MODEL *pmod, const dataset_record *dset, int code, char *vname,
                         char **descrip, int *err)
{
    int e = 0;
    const fit_kind *k = kind_of(code);
    // Can run before the null test because model_values returns null for a null model. For M_AHAT
    // it yields uhat, used only to test that the model has series at all.
    const double *src = model_values(pmod, code);
    if (pmod == nullptr || dset == nullptr) {
        sikvo_errmsg_set("There is no model");
        e = ERR_INVALID_ARG;
    } else if (k == nullptr) {
        e = sikvo_not_implemented("this model series");
    } else if ((code == M_YHAT || code == M_UHAT || code == M_UHAT2) &&
               (e = model_op_refuse(pmod, code == M_YHAT ? MODEL_OP_YHAT : MODEL_OP_UHAT, OPT_NONE)) != 0) {
        // the message is set
    } else if (code == M_H && src == nullptr) {
        sikvo_errmsg_set("The model has no conditional variance");
        e = ERR_INVALID_ARG;
    } else if (src == nullptr || pmod->full_n != dset->n) {
        sikvo_errmsg_set("The model's series do not match the current dataset");
        e = ERR_INVALID_ARG;
    }
    if (e) {
        if (err) *err = e;
        return nullptr;
    }
    double *x = code == M_AHAT ? models::ahat_series(pmod, dset)
                               : (double *) malloc(sizeof(double) * (size_t) dset->n);
    if (x == nullptr && code == M_AHAT) {
        sikvo_errmsg_set("The model has no per-unit effects");
        if (err) *err = ERR_INVALID_ARG;
        return nullptr;
    }
    if (x == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    // A series without one finite value is refused; isolated NaNs are kept.
    bool any = false;
    for (int t = 0; t < dset->n; t++) {
        if (code != M_AHAT) x[t] = code == M_UHAT2 ? src[t] * src[t] : src[t];
        any = any || std::isfinite(x[t]);
    }
    if (!any) {
        free(x);
        sikvo_errmsg_set("The model has no such values");
        if (err) *err = ERR_INVALID_ARG;
        return nullptr;
    }
    if (vname != nullptr) snprintf(vname, VNAMELEN, "%s%d", k->stem, pmod->ID);
    if (descrip != nullptr) {
        char buf[128];
        snprintf(buf, sizeof buf, k->descr, pmod->ID);
        *descrip = models::dupstr(buf);
    }
    if (err) *err = 0;
    return x;
}

int genr_fit_resid(const MODEL *pmod, dataset_record *dset, int code)
{
    char name[VNAMELEN];
    char *descr = nullptr;
    int err = 0;
    double *x = get_fit_or_resid(pmod, dset, code, name, &descr, &err);
    if (err) return err;
    // a name taken already gets a number
    std::string base = name, vname = base;
    // An index below dset->v means the name is in use. If uhat3 exists, uhat3_2 is tried, then
    // uhat3_3.
    for (int i = 2; series_index(dset, vname.c_str()) < dset->v; i++) {
        // The cut leaves five characters: the underscore, up to three digits and the terminator.
        vname = base.substr(0, VNAMELEN - 5) + "_" + std::to_string(i);
    }
    const int v = dataset_add_named_series(dset, vname.c_str(), x);
    free(x);
    if (v < 0) err = ERR_NO_MEMORY;
    else series_set_label(dset, v, descr);
    free(descr);
    return err;
}

int bootstrap_ok(int ci)
{
    return ci == OLS;
}
