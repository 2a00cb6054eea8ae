/* The layout number of a dataset, for windows that hold its series or
   observation numbers: they remember it and compare before they use them. */
#ifndef SIKVO_LAYOUT_H
#define SIKVO_LAYOUT_H
#include "sikvo/api.h"

SIKVO_API_BEGIN

struct dataset_record_;

/* A number that changes whenever series or observations of the dataset
   are added, dropped or moved, or its sample is swapped; no two datasets
   share one. 0 for NULL. */
unsigned long dataset_layout_number(const struct dataset_record_ *dset);

SIKVO_API_END
#endif
