// Dataset calls that generation makes before the dataset area supplies them.
#include "sikvo/dataset.h"

int dataset_add_series(dataset_record *, int)
{
    return sikvo_not_implemented("dataset_add_series");
}
