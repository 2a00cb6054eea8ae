// Named data items a model carries beyond its fixed fields (the tau
// sequence of a quantile regression, the outcomes of a multinomial logit).
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "sikvo/strutils.h"

// Keeps a list of keyed items on a model, each with the functions that destroy and copy its data.
// sikvo_model_set_data adds or replaces an item and clears its copier; the matrix, string and
// copyable setters call it first and then install one through set_copier. copy_data_items uses
// these copiers to duplicate a model's items, and the matrix lookups use them to recognize
// matrices.
struct model_data_item_ {
    char *key;
    void *ptr;
    // Null when the model does not own ptr; the data is then left alone on replacement and
    // release.
    void (*destroy)(void *);
    void *(*copy)(const void *);  /* NULL: the item cannot be copied */
};

namespace {

void free_item(model_data_item *item)
{
    if (item->destroy != nullptr) item->destroy(item->ptr);
    free(item->key);
    free(item);
}

// Returns the index, or -1 if absent. Keys are unique because sikvo_model_set_data replaces an
// item whose key is already there.
int find_item(const MODEL *pmod, const char *key)
{
    for (int i = 0; i < pmod->n_data_items; i++) {
        if (strcmp(pmod->data_items[i]->key, key) == 0) return i;
    }
    return -1;
}

void destroy_matrix(void *p) { sikvo_matrix_free(static_cast<sikvo_matrix *>(p)); }
// Its address also marks an item as a matrix, so matrices meant for matrix_data_items must be
// stored with this copier.
void *copy_matrix(const void *p) { return sikvo_matrix_copy(static_cast<const sikvo_matrix *>(p)); }
void *copy_text(const void *p) { return sikvo_strdup(static_cast<const char *>(p)); }

void set_copier(MODEL *pmod, const char *key, void *(*copy)(const void *))
{
    const int i = find_item(pmod, key);
    if (i >= 0) pmod->data_items[i]->copy = copy;
}

} // namespace

// The pointer is still owned by the model and lasts until the item is replaced or freed.
void *sikvo_model_get_data(const MODEL *pmod, const char *key)
{
    if (pmod == nullptr || key == nullptr) return nullptr;
    const int i = find_item(pmod, key);
    return i < 0 ? nullptr : pmod->data_items[i]->ptr;
}

// Takes over ptr whatever the outcome: on failure it is passed to destroy, if given, so the caller
// must not free it again.
int sikvo_model_set_data(MODEL *pmod, const char *key, void *ptr, void (*destroy)(void *))
{
    if (pmod == nullptr || key == nullptr || ptr == nullptr) {
        if (destroy != nullptr && ptr != nullptr) destroy(ptr);
        return ERR_INVALID_ARG;
    }
    const int i = find_item(pmod, key);
    if (i >= 0) {
        model_data_item *item = pmod->data_items[i];
        // Storing the same pointer again must not destroy it, or the item would be left holding
        // freed data.
        if (item->destroy != nullptr && item->ptr != ptr) item->destroy(item->ptr);
        item->ptr = ptr;
        item->destroy = destroy;
        // The old copier may not suit the new data, so the item cannot be copied until set_copier
        // is called.
        item->copy = nullptr;
        return 0;
    }
    auto *item = (model_data_item *) calloc(1, sizeof(model_data_item));
    auto **items = (model_data_item **) realloc(pmod->data_items,
                                                 sizeof(model_data_item *) * (size_t) (pmod->n_data_items + 1));
    // realloc may have moved the array, so the new address is kept even if another allocation
    // failed. The count is unchanged, and the spare slot is not read.
    if (items != nullptr) pmod->data_items = items;
    if (item == nullptr || items == nullptr || (item->key = strdup(key)) == nullptr) {
        // key is null on each path to here, so only the item itself needs freeing.
        free(item);
        if (destroy != nullptr) destroy(ptr);
        return ERR_NO_MEMORY;
    }
    item->ptr = ptr;
    item->destroy = destroy;
    pmod->data_items[pmod->n_data_items++] = item;
    return 0;
}

int sikvo_model_set_matrix_data(MODEL *pmod, const char *key, sikvo_matrix *m)
{
    int err = sikvo_model_set_data(pmod, key, m, destroy_matrix);
    if (!err) set_copier(pmod, key, copy_matrix);
    return err;
}

// text is released with free, so it must come from malloc or a function that allocates with it.
int sikvo_model_set_string_data(MODEL *pmod, const char *key, char *text)
{
    int err = sikvo_model_set_data(pmod, key, text, free);
    if (!err) set_copier(pmod, key, copy_text);
    return err;
}

int models::set_copyable_data(MODEL *pmod, const char *key, void *ptr, void (*destroy)(void *),
                              void *(*copy)(const void *))
{
    int err = sikvo_model_set_data(pmod, key, ptr, destroy);
    if (!err) set_copier(pmod, key, copy);
    return err;
}

int models::copy_data_items(MODEL *targ, const MODEL *src)
{
    for (int i = 0; i < src->n_data_items; i++) {
        const model_data_item *item = src->data_items[i];
        // One item without a copier makes the whole copy fail instead of being dropped silently.
        if (item->copy == nullptr) {
            sikvo_errmsg_sprintf("The model's \"%s\" data cannot be copied", item->key);
            return ERR_INVALID_ARG;
        }
        void *dup = item->copy(item->ptr);
        // The duplicate is handed to targ here; if storing it fails, sikvo_model_set_data has
        // already destroyed it.
        int err = dup != nullptr ? sikvo_model_set_data(targ, item->key, dup, item->destroy) : ERR_NO_MEMORY;
        if (!err) set_copier(targ, item->key, item->copy);
        if (err) {
            sikvo_errmsg_set("Out of memory");
            return err;
        }
    }
    return 0;
}

// Lists matrices in the order they were added. Keys and matrices are borrowed, so the result must
// not outlive the items.
std::vector<std::pair<const char *, const sikvo_matrix *>> models::matrix_data_items(const MODEL *pmod)
{
    std::vector<std::pair<const char *, const sikvo_matrix *>> v;
    for (int i = 0; pmod != nullptr && i < pmod->n_data_items; i++) {
        const model_data_item *item = pmod->data_items[i];
        if (item->copy == copy_matrix) v.emplace_back(item->key, static_cast<const sikvo_matrix *>(item->ptr));
    }
    return v;
}

const sikvo_matrix *models::matrix_data_item(const MODEL *pmod, const char *key)
{
    const int i = (pmod != nullptr && key != nullptr) ? find_item(pmod, key) : -1;
    // An item of that name holding something else gives null, which keeps the cast below from
    // being applied to other data.
    if (i < 0 || pmod->data_items[i]->copy != copy_matrix) return nullptr;
    return static_cast<const sikvo_matrix *>(pmod->data_items[i]->ptr);
}

void sikvo_model_free_data_items(MODEL *pmod)
{
    if (pmod == nullptr) return;
    for (int i = 0; i < pmod->n_data_items; i++) free_item(pmod->data_items[i]);
    free(pmod->data_items);
    // Resetting both fields leaves an empty list, so the model can take new items or be freed
    // again.
    pmod->data_items = nullptr;
    pmod->n_data_items = 0;
}
