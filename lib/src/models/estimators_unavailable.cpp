// Estimators this build does not provide: each fails through the normal
// error path, naming its command.
#include "sikvo/estimators.h"
#include "sikvo/var.h"

namespace {

MODEL unavailable(const char *what, const dataset_record *dset)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    m.errcode = sikvo_not_implemented(what);
    return m;
}

} // namespace

MODEL midas_model(const int *, const char *, dataset_record *dset, sikvo_opt, PRN *)
{
    return unavailable("midasreg", dset);
}

