// A model as a bundle ($model): its statistics, coefficients, covariance
// matrix, residuals and fitted values under the accessor names.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sikvo/bundle.h"
#include "sikvo/commands.h"
#include "sikvo/matrix.h"
#include "sikvo/model.h"

namespace {

// The matrix and series accessors of the model, each under its own name;
// those the model lacks (no covariance matrix, another sample) are left out.
int put_accessors(sikvo_bundle *b, const MODEL *pmod, const dataset_record *dset)
{
    for (const char *key : {"coeff", "stderr", "vcv", "uhat", "yhat"}) {
        int type = TYPE_NONE;
        double x = NAN;
        sikvo_matrix *m = nullptr;
        double *series = nullptr;
        if (sikvo_model_accessor(pmod, key, dset, &type, &x, &m, &series) != 0) {
            sikvo_error_clear();
            continue;
        }
        int err = (type == TYPE_MATRIX) ? sikvo_bundle_donate_data(b, key, m, TYPE_MATRIX, 0)
                  : (type == TYPE_SERIES) ? sikvo_bundle_donate_data(b, key, series, TYPE_SERIES,
                                                                     dset ? dset->n : pmod->full_n)
                  : 0;
        if (err) return err;
    }
    return 0;
}

int put_parnames(sikvo_bundle *b, const MODEL *pmod, const dataset_record *dset)
{
    int err = 0;
    sikvo_array *a = sikvo_array_new(TYPE_STRINGS, 0, &err);
    for (int i = 0; a != nullptr && !err && i < pmod->ncoeff; i++) {
        char name[VNAMELEN * 2] = "";
        sikvo_model_get_param_name(pmod, dset, i, name);
        err = sikvo_array_set_data(a, i, name);
    }
    if (!err && a != nullptr) return sikvo_bundle_donate_data(b, "parnames", a, TYPE_STRINGS, 0);
    sikvo_array_destroy(a);
    return err ? err : ERR_NO_MEMORY;
}

int fill(sikvo_bundle *b, const MODEL *pmod, const dataset_record *dset)
{
    const struct { const char *key; double x; } scalars[] = {
        {"ess", pmod->ess},         {"tss", pmod->tss},        {"sigma", pmod->sigma},
        {"rsq", pmod->rsq},         {"adjrsq", pmod->adjrsq},  {"lnl", pmod->lnL},
        {"aic", pmod->criteria[0]}, {"bic", pmod->criteria[1]}, {"hqc", pmod->criteria[2]},
        {"dw", pmod->dw},           {"rho", pmod->rho},        {"fstt", pmod->fstt},
        {"ybar", pmod->ybar},       {"sdy", pmod->sdy},
    };
    int err = 0;
    for (const auto &s : scalars) {
        if (!err && std::isfinite(s.x)) err = sikvo_bundle_set_scalar(b, s.key, s.x);
    }
    const struct { const char *key; int k; } ints[] = {
        {"ID", pmod->ID},         {"ci", pmod->ci},       {"nobs", pmod->nobs},
        {"T", pmod->nobs},        {"ncoeff", pmod->ncoeff}, {"df", pmod->dfd},
        {"dfn", pmod->dfn},       {"ifc", pmod->ifc},     {"t1", pmod->t1 + 1},
        {"t2", pmod->t2 + 1},
    };
    for (const auto &s : ints) {
        if (!err) err = sikvo_bundle_set_int(b, s.key, s.k);
    }
    const char *word = sikvo_command_word(pmod->ci);
    if (!err && word) err = sikvo_bundle_set_string(b, "command", word);
    const char *dep = sikvo_model_get_depvar_name(pmod, dset);
    if (!err && dep) err = sikvo_bundle_set_string(b, "depvar", dep);
    if (!err && pmod->name) err = sikvo_bundle_set_string(b, "name", pmod->name);
    if (!err) err = put_accessors(b, pmod, dset);
    int *xlist = sikvo_model_get_x_list(pmod);
    if (!err && xlist) err = sikvo_bundle_donate_data(b, "xlist", xlist, TYPE_LIST, 0);
    else free(xlist);
    if (!err) err = put_parnames(b, pmod, dset);
    return err;
}

} // namespace

sikvo_bundle *bundle_from_model(const MODEL *pmod, const dataset_record *dset, int *err)
{
    int e = 0;
    sikvo_bundle *b = nullptr;
    if (pmod == nullptr || pmod->ncoeff == 0) {
        sikvo_errmsg_set("$model: no model has been estimated");
        e = ERR_INVALID_ARG;
    } else if ((b = sikvo_bundle_new()) == nullptr) {
        e = ERR_NO_MEMORY;
    } else if ((e = fill(b, pmod, dset)) != 0) {
        sikvo_bundle_destroy(b);
        b = nullptr;
    }
    if (err) *err = e;
    return b;
}
