// Placeholder for the analysis of daily imports, until it is built.
#include "sikvo/dataset.h"

// Nothing to offer: the imported daily rows stay as they are.
int analyse_daily_import(const dataset_record *dset, PRN *prn)
{
    return 0;
}
