// Lag series are made by the data area; until then a lag term in a list fails.
#include "sikvo/dataset.h"

int laggenr(int, int, dataset_record *)
{
    sikvo_not_implemented("lag series");
    return -1;
}
