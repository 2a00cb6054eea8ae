// Model accessors ($coeff, $uhat, $ess, ...) and the last model.
#include "sikvo/model.h"

namespace {
void *last_model = nullptr;
int last_type = 0;
}

int sikvo_model_accessor(const MODEL *pmod, const char *key, const dataset_record *dset,
                         int *type, double *x, sikvo_matrix **m, double **series)
{
    (void) pmod; (void) dset; (void) type; (void) x; (void) m; (void) series;
    return sikvo_not_implemented(key ? key : "model accessor");
}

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
    if (obj == last_model) {
        return;
    }
    if (last_model != nullptr) {
        sikvo_object_unref(last_model, last_type);
    }
    last_model = obj;
    last_type = obj ? type : 0;
    if (obj != nullptr) {
        sikvo_object_ref(obj, type);
    }
}
