// The model record: creation, clearing and reference counts.
#include <cstdlib>
#include <cstring>

#include "sikvo/model.h"
#include "sikvo/strutils.h"

namespace {

// Creates, empties and frees model records and counts their holders. A new record starts with a
// count of 0, sikvo_model_ref adds a holder, and sikvo_model_unref frees the record when no other
// holder is left. clear_model releases the contents and sikvo_model_free then releases the record
// too. A static initializer registers the two wrappers as the operations for OBJ_MODEL.
void model_ref_op(void *p) { sikvo_model_ref(static_cast<MODEL *>(p)); }
int model_unref_op(void *p) { return sikvo_model_unref(static_cast<MODEL *>(p)); }

const bool ops_registered = [] {
    static const sikvo_object_ops ops{model_ref_op, model_unref_op};
    sikvo_register_object_ops(OBJ_MODEL, &ops);
    return true;
}();

} // namespace

// Overwrites pointers without freeing them, so a record with contents must go through clear_model.
void sikvo_model_init(MODEL *pmod, const dataset_record *dset)
{
    if (pmod == nullptr) {
        return;
    }
    memset(pmod, 0, sizeof *pmod);
    pmod->full_n = dset ? dset->n : 0;
}

MODEL *sikvo_model_new(void)
{
    MODEL *pmod = (MODEL *) malloc(sizeof *pmod);
    if (pmod != nullptr) {
        sikvo_model_init(pmod, nullptr);
    }
    return pmod;
}

MODEL *allocate_working_model(void)
{
    return sikvo_model_new();
}

void clear_model(MODEL *pmod)
{
    if (pmod == nullptr) {
        return;
    }
    free(pmod->submask);
    free(pmod->missmask);
    free(pmod->list);
    free(pmod->coeff);
    free(pmod->sderr);
    free(pmod->uhat);
    free(pmod->yhat);
    free(pmod->xpx);
    free(pmod->vcv);
    free(pmod->name);
    free(pmod->depvar);
    free(pmod->dropped);
    if (pmod->arinfo != nullptr) {
        free(pmod->arinfo->arlist);
        free(pmod->arinfo->rho);
        free(pmod->arinfo->sderr);
        free(pmod->arinfo);
    }
    // Each param is freed before the tests array that holds the pointers to them.
    for (int i = 0; i < pmod->ntests; i++) {
        free(pmod->tests[i].param);
    }
    free(pmod->tests);
    strings_array_free(pmod->params, pmod->nparams);
    destroy_dataset(pmod->dataset);
    sikvo_model_free_data_items(pmod);
    // sikvo_model_init zeroes the whole record; the count is carried across because clearing the
    // contents does not remove any holder.
    int refs = pmod->refcount;
    sikvo_model_init(pmod, nullptr);
    pmod->refcount = refs;
}

void sikvo_model_free(MODEL *pmod)
{
    if (pmod != nullptr) {
        clear_model(pmod);
        free(pmod);
    }
}

void destroy_working_model(MODEL *pmod)
{
    sikvo_model_free(pmod);
}

void sikvo_model_ref(MODEL *pmod)
{
    if (pmod != nullptr) {
        pmod->refcount++;
    }
}

int sikvo_model_unref(MODEL *pmod)
{
    if (pmod == nullptr) {
        return 0;
    }
    // A count of 2 becomes 1 and the model stays; at 1 or 0 the model is freed and 0 returned.
    if (pmod->refcount > 1) {
        return --pmod->refcount;
    }
    sikvo_model_free(pmod);
    return 0;
}
