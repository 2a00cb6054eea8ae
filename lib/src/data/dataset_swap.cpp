// Public entry points for replacing and extending the contents of a
// dataset record with data read into a fresh one.
#include "sikvo/dataset.h"
#include "data_internal.h"

void dataset_replace_contents(dataset_record *dset, dataset_record *src)
{
    sikvo_data::dataset_take_contents(dset, src);
}

int dataset_append_from(dataset_record *dset, dataset_record *src, sikvo_opt opt, PRN *prn)
{
    return sikvo_data::merge_dataset(dset, src, opt, prn);
}
