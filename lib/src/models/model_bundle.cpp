// Models and VARs as bundles: what a script gets when it reads the models
// of a session file.
#include <cstring>
#include <initializer_list>

#include "sikvo/bundle.h"
#include "sikvo/commands.h"
#include "sikvo/model.h"
#include "sikvo/system.h"
#include "sikvo/var.h"

namespace {

// The model's accessors that make up its bundle, under the same keys.
const char *const model_keys[] = {"ess", "rsq", "sigma", "df", "lnl", "aic", "bic", "hqc",
                                  "ncoeff", "T", "nobs", "dw", "coeff", "stderr", "vcv", "uhat", "yhat"};

// Asks the accessor for one item and stores it by the type that comes back: x, m and series are
// alternatives, and only the one matching type is used. A missing item counts as success, so the
// caller's loop goes on to the next key.
int put_accessor(sikvo_bundle *b, const MODEL *pmod, const char *key, const dataset_record *dset)
{
    int type = 0;
    double x = 0;
    sikvo_matrix *m = nullptr;
    double *series = nullptr;
    if (sikvo_model_accessor(pmod, key, dset, &type, &x, &m, &series) != 0) {
        sikvo_error_clear();   // a model without this item leaves it out
        return 0;
    }
    // A scalar is stored by value, while a matrix or series is donated, so it is not freed here.
    // dset is read only for a series, which takes its length from dset->n.
    if (type == TYPE_SCALAR) return sikvo_bundle_set_scalar(b, key, x);
    if (type == TYPE_MATRIX) return sikvo_bundle_donate_data(b, key, m, TYPE_MATRIX, 0);
    return sikvo_bundle_donate_data(b, key, series, TYPE_SERIES, dset->n);
}

// The parameter names and the regressor list, as $model also gives them.
int put_names(sikvo_bundle *b, const MODEL *pmod, const dataset_record *dset)
{
    int err = 0;
    sikvo_array *a = sikvo_array_new(TYPE_STRINGS, 0, &err);
    for (int i = 0; a != nullptr && !err && i < pmod->ncoeff; i++) {
        // The buffer starts empty on every pass, so one parameter's name cannot carry over to the
        // next. Index i is the coefficient's number, which fixes the order of parnames.
        char name[2 * VNAMELEN] = "";
        sikvo_model_get_param_name(pmod, dset, i, name);
        err = sikvo_array_set_data(a, i, name);
    }
    // A null array without an error code is reported as a memory failure, so the caller never sees
    // 0 here.
    if (a == nullptr || err) {
        sikvo_array_destroy(a);
        return err ? err : ERR_NO_MEMORY;
    }
    err = sikvo_bundle_donate_data(b, "parnames", a, TYPE_STRINGS, 0);
    // The list is fetched only once parnames is stored. A model that yields no list is still a
    // success, and its bundle has no xlist key.
    int *xlist = err ? nullptr : sikvo_model_get_x_list(pmod);
    if (xlist != nullptr) err = sikvo_bundle_donate_data(b, "xlist", xlist, TYPE_LIST, 0);
    return err;
}

// Skips a null matrix without error, so a bundle simply lacks the key for a matrix the estimator
// did not produce.
int put_matrix_copy(sikvo_bundle *b, const char *key, const sikvo_matrix *m)
{
    return m != nullptr ? sikvo_bundle_set_matrix(b, key, m) : 0;
}

// Values are all held as double, so callers cast counts such as neqns and one list type serves
// every scalar.
struct scalar_item {
    const char *key;
    double value;
};
// The matrix is borrowed from the estimated object and may be null.
struct matrix_item {
    const char *key;
    const sikvo_matrix *m;
};

// A new bundle of an estimated object: its command word, scalars and
// copies of its matrices; NULL with *err on failure.
sikvo_bundle *object_bundle(const char *command, std::initializer_list<scalar_item> scalars,
                            std::initializer_list<matrix_item> matrices, int *err)
{
    sikvo_bundle *b = sikvo_bundle_new();
    *err = b == nullptr ? ERR_NO_MEMORY : 0;
    if (b == nullptr) return nullptr;
    *err = sikvo_bundle_set_string(b, "command", command);
    // Once *err is set the remaining items are passed over, so the first error is the one reported
    // and a single cleanup below serves both loops.
    for (const scalar_item &s : scalars) {
        if (!*err) *err = sikvo_bundle_set_scalar(b, s.key, s.value);
    }
    for (const matrix_item &m : matrices) {
        if (!*err) *err = put_matrix_copy(b, m.key, m.m);
    }
    if (*err) {
        sikvo_bundle_destroy(b);
        return nullptr;
    }
    return b;
}

} // namespace

sikvo_bundle *bundle_from_model(const MODEL *pmod, const dataset_record *dset, int *err)
{
    sikvo_bundle *b = pmod != nullptr ? sikvo_bundle_new() : nullptr;
    *err = b == nullptr ? ERR_NO_MEMORY : 0;
    if (b == nullptr) return nullptr;
    *err = sikvo_bundle_set_string(b, "command", sikvo_command_word(pmod->ci));
    // The record counts observations from 0 and the bundle from 1: t1 = 0 and t2 = 99 are stored
    // as 1 and 100.
    if (!*err) *err = sikvo_bundle_set_int(b, "t1", pmod->t1 + 1);
    if (!*err) *err = sikvo_bundle_set_int(b, "t2", pmod->t2 + 1);
    if (!*err && pmod->depvar != nullptr) *err = sikvo_bundle_set_string(b, "depvar", pmod->depvar);
    // Each step runs only while *err is 0. Items the model lacks do not set it, so bundles of
    // different estimators can hold different sets of keys.
    for (const char *key : model_keys) {
        if (!*err) *err = put_accessor(b, pmod, key, dset);
    }
    if (!*err) *err = put_names(b, pmod, dset);
    if (*err) {
        sikvo_bundle_destroy(b);
        return nullptr;
    }
    return b;
}

namespace {

sikvo_bundle *bundle_from_equation_system(const equation_system *sys, int *err)
{
    // The sample bounds are shifted by one as in bundle_from_model, but stored here as scalars
    // rather than ints.
    sikvo_bundle *b = object_bundle("system",
                                    {{"neqns", (double) sys->neqns}, {"nidents", (double) sys->nidents},
                                     {"t1", sys->t1 + 1.0}, {"t2", sys->t2 + 1.0}, {"T", (double) sys->T},
                                     {"lnl", sys->ll}, {"ldet", sys->ldet}},
                                    {{"coeff", sys->b}, {"vcv", sys->vcv}, {"sigma", sys->S},
                                     {"uhat", sys->E}, {"yhat", sys->yhat}},
                                    err);
    // object_bundle leaves *err set when it returns null, so its failure and a failed method
    // string both end in the cleanup below.
    if (b != nullptr) *err = sikvo_bundle_set_string(b, "method", system_method_short_string(sys->method));
    if (*err) {
        sikvo_bundle_destroy(b);
        return nullptr;
    }
    return b;
}

} // namespace

// Accepts a system that has coefficients, or a VAR; the caller owns the returned bundle.
sikvo_bundle *bundle_from_system(void *obj, int type, int *err)
{
    // A system whose b is still null has not got estimates. It falls through to the next test,
    // where its type is not OBJ_VAR, and gets the error message there.
    if (obj != nullptr && type == OBJ_SYSTEM && static_cast<equation_system *>(obj)->b != nullptr) {
        return bundle_from_equation_system(static_cast<const equation_system *>(obj), err);
    }
    if (type != OBJ_VAR || obj == nullptr) {
        sikvo_errmsg_set("There are no estimates to put in a bundle");
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    const VAR_model *var = static_cast<const VAR_model *>(obj);
    // The command word comes from var->ci, so it names the command that built the object. A null
    // matrix among these is left out by put_matrix_copy.
    return object_bundle(sikvo_command_word(var->ci),
                         {{"neqns", (double) var->neqns}, {"order", (double) var->order}, {"t1", var->t1 + 1.0},
                          {"t2", var->t2 + 1.0}, {"T", (double) var->T}, {"ncoeff", (double) var->ncoeff},
                          {"lnl", var->ll}, {"ldet", var->ldet}, {"aic", var->AIC}, {"bic", var->BIC},
                          {"hqc", var->HQC}},
                         {{"coeff", var->B}, {"sigma", var->S}, {"uhat", var->E}, {"A", var->A}}, err);
}
