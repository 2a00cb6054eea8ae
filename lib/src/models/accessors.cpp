// Model accessors ($coeff, $uhat, $ess, ...) and the last model.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "models_internal.h"

namespace {
// Looks up the results of a model by name and keeps track of the last model. sikvo_model_accessor
// tries the plain numbers first, then matrices, then series, and reports through *type which of
// its outputs it filled. The last model and its type are shared state that changes only in
// set_as_last_model, which trades a reference on the old object for one on the new.
void *last_model = nullptr;
int last_type = 0;

// Leaves *x alone and returns false if the key isn't a plain number, so the caller can go on to
// the other kinds. The comparison is case-sensitive.
bool scalar_value(const MODEL *pmod, const char *key, double *x)
{
    struct item { const char *key; double value; };
    const item items[] = {
        {"ess", pmod->ess}, {"rsq", pmod->rsq}, {"sigma", pmod->sigma},
        {"df", (double) pmod->dfd}, {"lnl", pmod->lnL}, {"aic", pmod->criteria[0]},
        {"bic", pmod->criteria[1]}, {"hqc", pmod->criteria[2]},
        {"trsq", pmod->nobs * pmod->rsq}, {"ncoeff", (double) pmod->ncoeff},
        {"T", (double) pmod->nobs}, {"nobs", (double) pmod->nobs},
        {"dw", pmod->dw}, {"rho", pmod->rho},
    };
    for (const item &it : items) {
        if (strcmp(key, it.key) == 0) {
            *x = it.value;
            return true;
        }
    }
    return false;
}

// If the model lacks the vector, the column has its normal length k but is filled with NAN.
sikvo_matrix *column_of(const double *v, int k)
{
    sikvo_matrix *m = sikvo_matrix_alloc(k, 1);
    for (int i = 0; m != nullptr && i < k; i++) m->val[i] = v ? v[i] : NAN;
    return m;
}

// Fills the whole k by k matrix, finding each entry in the model's storage through ijton.
// pmod->vcv must not be null; the accessor tests that first.
sikvo_matrix *vcv_matrix(const MODEL *pmod)
{
    const int k = pmod->ncoeff;
    sikvo_matrix *m = sikvo_matrix_alloc(k, k);
    for (int i = 0; m != nullptr && i < k; i++) {
        for (int j = 0; j < k; j++) sikvo_matrix_set(m, i, j, pmod->vcv[ijton(i, j, k)]);
    }
    return m;
}

// The result has the length of the dataset, or full_n without one. With full_n = 100 and a dataset
// of 120, the last 20 values would be NAN instead of being read past the end of src.
double *series_copy(const double *src, int full_n, const dataset_record *dset)
{
    const int n = dset ? dset->n : full_n;
    double *s = (double *) malloc(sizeof(double) * (size_t) (n > 0 ? n : 1));
    for (int t = 0; s != nullptr && t < n; t++) s[t] = (src && t < full_n) ? src[t] : NAN;
    return s;
}
// 1 at the observations the model used, 0 elsewhere: outside its range,
// left out for a missing value or of zero weight.
double *sample_series(const MODEL *pmod, const dataset_record *dset)
{
    const int n = dset ? dset->n : pmod->full_n;
    double *s = (double *) malloc(sizeof(double) * (size_t) (n > 0 ? n : 1));
    for (int t = 0; s != nullptr && t < n; t++) {
        // Both ends of the range count as used: t1 = 2 and t2 = 5 give four observations. The
        // limit of full_n also keeps the index into missmask within the model's length.
        bool used = t >= pmod->t1 && t <= pmod->t2 && t < pmod->full_n;
        if (used && pmod->missmask != nullptr) used = !pmod->missmask[t];
        // Weights are looked up in the dataset, so without one, or with a weight variable beyond
        // its last column, they don't affect the result.
        if (used && pmod->nwt > 0 && dset != nullptr && pmod->nwt < dset->v) used = dset->Z[pmod->nwt][t] != 0;
        s[t] = used ? 1.0 : 0.0;
    }
    return s;
}
} // namespace

// Takes the key with or without a leading "$". Matrices and the series copied here are new
// allocations that pass to the caller. On an error the outputs must not be relied on, as *type may
// already be set.
int sikvo_model_accessor(const MODEL *pmod, const char *key, const dataset_record *dset,
                         int *type, double *x, sikvo_matrix **m, double **series)
{
    if (key != nullptr && *key == '$') key++;
    // A model without coefficients is treated like no model at all.
    if (pmod == nullptr || pmod->ncoeff == 0) {
        sikvo_errmsg_sprintf("$%s: no model has been estimated", key ? key : "");
        return ERR_INVALID_ARG;
    }
    if (key == nullptr) return ERR_INVALID_ARG;
    if (scalar_value(pmod, key, x)) {
        *type = TYPE_SCALAR;
        return 0;
    }
    if (!strcmp(key, "coeff") || !strcmp(key, "stderr")) {
        *type = TYPE_MATRIX;
        *m = column_of(*key == 'c' ? pmod->coeff : pmod->sderr, pmod->ncoeff);
        return *m ? 0 : ERR_NO_MEMORY;
    }
    if (!strcmp(key, "vcv")) {
        if (pmod->vcv == nullptr) {
            sikvo_errmsg_set("$vcv: the model has no covariance matrix");
            return ERR_INVALID_ARG;
        }
        *type = TYPE_MATRIX;
        *m = vcv_matrix(pmod);
        return *m ? 0 : ERR_NO_MEMORY;
    }
    // the conditional variance of a GARCH model
    const auto *h = !strcmp(key, "h") ? (const sikvo_matrix *) sikvo_model_get_data(pmod, "garch_h") : nullptr;
    if (!strcmp(key, "h") && h == nullptr) {
        sikvo_errmsg_set("$h: the model has no conditional variance");
        return ERR_INVALID_ARG;
    }
    if (!strcmp(key, "uhat") || !strcmp(key, "yhat") || h != nullptr) {
        // The first letter is enough to tell uhat from yhat, as h is the one other key that gets
        // here. For h the check is skipped, since finding its data was the test.
        int err = h ? 0 : model_op_refuse(pmod, *key == 'u' ? MODEL_OP_UHAT : MODEL_OP_YHAT, OPT_NONE);
        if (err) return err;
        // Model series are indexed by observation, so with another length the values would land on
        // the wrong observations.
        if (dset != nullptr && dset->n != pmod->full_n) {
            sikvo_errmsg_sprintf("$%s: the model was estimated on a different sample", key);
            return ERR_INVALID_ARG;
        }
        *type = TYPE_SERIES;
        *series = series_copy(h ? h->val : *key == 'u' ? pmod->uhat : pmod->yhat, pmod->full_n, dset);
        return *series ? 0 : ERR_NO_MEMORY;
    }
    if (!strcmp(key, "sample")) {
        if (dset != nullptr && dset->n != pmod->full_n) {
            sikvo_errmsg_set("$sample: the model was estimated on a different sample");
            return ERR_INVALID_ARG;
        }
        *type = TYPE_SERIES;
        *series = sample_series(pmod, dset);
        return *series ? 0 : ERR_NO_MEMORY;
    }
    if (!strcmp(key, "ahat")) {
        *type = TYPE_SERIES;
        *series = models::ahat_series(pmod, dset);
        // A null result is reported as effects that aren't available, not as lack of memory.
        if (*series != nullptr) return 0;
        sikvo_errmsg_set("$ahat: the model has no per-unit effects for the current dataset");
        return ERR_INVALID_ARG;
    }
    if (!strcmp(key, "fcast") || !strcmp(key, "fcse")) {
        *type = TYPE_SERIES;
        return models::forecast_accessor(pmod, strcmp(key, "fcast") == 0 ? 'f' : 's', dset, series);
    }
    sikvo_errmsg_sprintf("$%s: not a model accessor", key);
    return ERR_INVALID_ARG;
}

// Adds no reference, so a caller that keeps the pointer beyond the next set_as_last_model needs
// one of its own. type may be null.
void *get_last_model(int *type)
{
    if (type != nullptr) {
        *type = last_type;
    }
    return last_model;
}

// Holds one reference on the last model, so that it outlives its windows.
void set_as_last_model(void *obj, int type)
{
    // Without this test, setting the same object again would drop its reference first and could
    // destroy it before the new one is taken.
    if (obj == last_model) {
        return;
    }
    if (last_model != nullptr) {
        sikvo_object_unref(last_model, last_type);
    }
    last_model = obj;
    // A null obj clears the last model, and the type goes back to 0 with it.
    last_type = obj ? type : 0;
    if (obj != nullptr) {
        sikvo_object_ref(obj, type);
    }
}
