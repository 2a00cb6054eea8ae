// The model record: creation, clearing and reference counts.
#include <cstdlib>
#include <cstring>

#include "sikvo/model.h"
#include "sikvo/strutils.h"

struct model_data_item_ {
    char *key;
    char *text;
};

namespace {

void free_data_items(MODEL *pmod)
{
    for (int i = 0; i < pmod->n_data_items; i++) {
        free(pmod->data_items[i]->key);
        free(pmod->data_items[i]->text);
        free(pmod->data_items[i]);
    }
    free(pmod->data_items);
}

void model_ref_op(void *p) { sikvo_model_ref(static_cast<MODEL *>(p)); }
int model_unref_op(void *p) { return sikvo_model_unref(static_cast<MODEL *>(p)); }

const bool ops_registered = [] {
    static const sikvo_object_ops ops{model_ref_op, model_unref_op};
    sikvo_register_object_ops(OBJ_MODEL, &ops);
    return true;
}();

} // namespace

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
    for (int i = 0; i < pmod->ntests; i++) {
        free(pmod->tests[i].param);
    }
    free(pmod->tests);
    strings_array_free(pmod->params, pmod->nparams);
    destroy_dataset(pmod->dataset);
    free_data_items(pmod);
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
    if (pmod->refcount > 1) {
        return --pmod->refcount;
    }
    sikvo_model_free(pmod);
    return 0;
}

void *sikvo_model_get_data(const MODEL *pmod, const char *key)
{
    for (int i = 0; pmod != nullptr && key != nullptr && i < pmod->n_data_items; i++) {
        if (strcmp(pmod->data_items[i]->key, key) == 0) {
            return pmod->data_items[i]->text;
        }
    }
    return nullptr;
}

int sikvo_model_set_string_data(MODEL *pmod, const char *key, const char *text)
{
    if (pmod == nullptr || key == nullptr) {
        return ERR_INVALID_ARG;
    }
    for (int i = 0; i < pmod->n_data_items; i++) {
        model_data_item *item = pmod->data_items[i];
        if (strcmp(item->key, key) != 0) {
            continue;
        }
        free(item->text);
        item->text = nullptr;
        if (text != nullptr && (item->text = strdup(text)) == nullptr) {
            return ERR_NO_MEMORY;
        }
        if (text == nullptr) {
            free(item->key);
            free(item);
            pmod->data_items[i] = pmod->data_items[--pmod->n_data_items];
        }
        return 0;
    }
    if (text == nullptr) {
        return 0;
    }
    auto *item = (model_data_item *) calloc(1, sizeof(model_data_item));
    auto **items = (model_data_item **) realloc(pmod->data_items,
                                                 sizeof(model_data_item *) * (size_t) (pmod->n_data_items + 1));
    if (items != nullptr) {
        pmod->data_items = items;
    }
    if (item == nullptr || items == nullptr || (item->key = strdup(key)) == nullptr ||
        (item->text = strdup(text)) == nullptr) {
        if (item != nullptr) {
            free(item->key);
        }
        free(item);
        return ERR_NO_MEMORY;
    }
    pmod->data_items[pmod->n_data_items++] = item;
    return 0;
}
