// Deep copies of model records, and the pieces callers copy between
// models (the sub-sample mask).
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "sikvo/strutils.h"

namespace {

// Duplicates a model so that the copy has its own arrays, strings, tests, dataset and data items.
// sikvo_model_copy first assigns the whole record, which brings over plain values such as the ID
// and sample bounds, and copy_members then replaces each pointer with a fresh block. The dup
// helpers treat a null source as a success with a null result, so optional members need no special
// case.
int packed_len(int k) { return k * (k + 1) / 2; }

// Copies n elements of src into a new block; true when src is NULL or the
// copy was made.
template <typename T>
bool dup_array(T **targ, const T *src, int n)
{
    *targ = nullptr;
    if (src == nullptr || n <= 0) return true;
    *targ = (T *) malloc(sizeof(T) * (size_t) n);
    if (*targ == nullptr) return false;
    memcpy(*targ, src, sizeof(T) * (size_t) n);
    return true;
}

bool dup_text(char **targ, const char *src)
{
    *targ = nullptr;
    if (src == nullptr) return true;
    *targ = sikvo_strdup(src);
    return *targ != nullptr;
}

bool dup_list(int **targ, const int *src)
{
    // The count in front is part of the block: {3, 1, 0, 2} has src[0] = 3 and takes 4 ints.
    return dup_array(targ, src, src != nullptr ? src[0] + 1 : 0);
}

bool copy_arinfo(MODEL *targ, const MODEL *src)
{
    targ->arinfo = nullptr;
    if (src->arinfo == nullptr) return true;
    auto *ai = (struct arinfo_ *) calloc(1, sizeof(struct arinfo_));
    if (ai == nullptr) return false;
    targ->arinfo = ai;
    // rho and sderr hold one value per lag in arlist, so its count gives their length; without an
    // arlist both stay null.
    const int n = src->arinfo->arlist ? src->arinfo->arlist[0] : 0;
    return dup_list(&ai->arlist, src->arinfo->arlist) && dup_array(&ai->rho, src->arinfo->rho, n) &&
           dup_array(&ai->sderr, src->arinfo->sderr, n);
}

bool copy_tests(MODEL *targ, const MODEL *src)
{
    targ->tests = nullptr;
    targ->ntests = 0;
    if (!dup_array(&targ->tests, src->tests, src->ntests)) return false;
    // The block copy also brought over src's param pointers. They are nulled before the texts are
    // duplicated, so targ does not share them.
    for (int i = 0; i < src->ntests; i++) targ->tests[i].param = nullptr;
    targ->ntests = src->ntests;
    for (int i = 0; i < src->ntests; i++) {
        if (!dup_text(&targ->tests[i].param, src->tests[i].param)) return false;
    }
    return true;
}

bool copy_params(MODEL *targ, const MODEL *src)
{
    // The record assignment left src's array and count here. Without the reset, strings_array_add
    // would append to src's own array.
    targ->params = nullptr;
    targ->nparams = 0;
    for (int i = 0; i < src->nparams; i++) {
        if (strings_array_add(&targ->params, &targ->nparams, src->params[i])) return false;
    }
    return true;
}

// Copies every pointer member: 0 or an error code with the message set. On
// failure the members copied so far are owned by targ, so freeing it frees
// them.
int copy_members(MODEL *targ, const MODEL *src)
{
    const int k = src->ncoeff, n = src->full_n;
    // Lengths differ by member: coeff and sderr have one value per coefficient, uhat, yhat and
    // missmask one per observation of the full dataset. xpx and vcv are packed triangles, so 3
    // coefficients take 3 * 4 / 2 = 6 values.
    bool ok = dup_array(&targ->submask, src->submask, src->submask_n) &&
              dup_array(&targ->missmask, src->missmask, n) && dup_list(&targ->list, src->list) &&
              dup_array(&targ->coeff, src->coeff, k) && dup_array(&targ->sderr, src->sderr, k) &&
              dup_array(&targ->uhat, src->uhat, n) && dup_array(&targ->yhat, src->yhat, n) &&
              dup_array(&targ->xpx, src->xpx, packed_len(k)) &&
              dup_array(&targ->vcv, src->vcv, packed_len(k)) && dup_text(&targ->dropped, src->dropped) &&
              dup_text(&targ->name, src->name) && dup_text(&targ->depvar, src->depvar) &&
              copy_arinfo(targ, src) && copy_tests(targ, src) && copy_params(targ, src);
    int err = ok ? 0 : ERR_NO_MEMORY;
    if (!err && src->dataset != nullptr) {
        targ->dataset = dataset_copy(src->dataset, &err);
        if (targ->dataset == nullptr && !err) err = ERR_NO_MEMORY;
    }
    // copy_data_items sets its own message, which may name the item at fault, so its result is
    // returned without passing the general message below.
    if (!err) return models::copy_data_items(targ, src);
    sikvo_errmsg_set("Out of memory");
    return err;
}

} // namespace

MODEL *sikvo_model_copy(const MODEL *src)
{
    if (src == nullptr) return nullptr;
    MODEL *targ = sikvo_model_new();
    if (targ == nullptr) {
        sikvo_errmsg_set("Out of memory");
        return nullptr;
    }
    *targ = *src;
    targ->refcount = 0;
    // Emptied so that copy_data_items builds a new array; otherwise sikvo_model_set_data would
    // find and replace src's own items.
    targ->n_data_items = 0;
    targ->data_items = nullptr;
    targ->dataset = nullptr;
    if (copy_members(targ, src) != 0) {
        sikvo_model_free(targ);
        return nullptr;
    }
    return targ;
}

// Replaces the mask of targ with a copy of src's. If src has none, targ ends up without one too
// and the call succeeds.
int copy_subsample_mask(const MODEL *src, MODEL *targ)
{
    if (src == nullptr || targ == nullptr) return ERR_INVALID_ARG;
    free(targ->submask);
    targ->submask = nullptr;
    // Zeroed before the copy is tried, so a failed allocation leaves a null mask with a matching
    // count of 0.
    targ->submask_n = 0;
    if (!dup_array(&targ->submask, src->submask, src->submask_n)) return ERR_NO_MEMORY;
    targ->submask_n = targ->submask != nullptr ? src->submask_n : 0;
    return 0;
}
