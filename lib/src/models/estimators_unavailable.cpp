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

MODEL mp_ols(const int *, dataset_record *dset, sikvo_opt)
{
    return unavailable("mpols", dset);
}

MODEL midas_model(const int *, const char *, dataset_record *dset, sikvo_opt, PRN *)
{
    return unavailable("midasreg", dset);
}

MODEL dpd_model(const int *, const int *, const char *, dataset_record *dset, sikvo_opt, PRN *)
{
    return unavailable("dpanel", dset);
}

MODEL biprobit_model(const int *, dataset_record *dset, sikvo_opt, PRN *)
{
    return unavailable("biprobit", dset);
}

MODEL heckit_model(const int *, dataset_record *dset, sikvo_opt, PRN *)
{
    return unavailable("heckit", dset);
}

MODEL tobit_driver(const int *, dataset_record *dset, sikvo_opt, PRN *)
{
    return unavailable("tobit", dset);
}

MODEL interval_model(const int *, dataset_record *dset, sikvo_opt, PRN *)
{
    return unavailable("intreg", dset);
}

MODEL duration_model(const int *, dataset_record *dset, sikvo_opt, PRN *)
{
    return unavailable("duration", dset);
}

MODEL logistic_driver(const int *, dataset_record *dset, sikvo_opt)
{
    return unavailable("logistic", dset);
}
