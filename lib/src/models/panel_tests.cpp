// Tests on panel models. Panel estimators are not part of this build, so
// no model can reach these; they fail through the normal error path.
#include "sikvo/modeltests.h"

int groupwise_hetero_test(MODEL *, dataset_record *, sikvo_opt, PRN *)
{
    return sikvo_not_implemented("groupwise heteroskedasticity test");
}

int panel_autocorr_test(MODEL *, dataset_record *, sikvo_opt, PRN *)
{
    return sikvo_not_implemented("panel autocorrelation test");
}

int panel_diagnostics(MODEL *, dataset_record *, sikvo_opt, PRN *)
{
    return sikvo_not_implemented("panel diagnostics");
}
