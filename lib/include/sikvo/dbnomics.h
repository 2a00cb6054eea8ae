/* DB.NOMICS, through its web API (version 22) at the address of the
   setting "dbnomics_url". Codes are escaped before they reach an
   address; every failure sets a message naming the code it concerns. */
#ifndef SIKVO_DBNOMICS_H
#define SIKVO_DBNOMICS_H
#include "sikvo/api.h"

#include "sikvo/genr.h"
#include "sikvo/print.h"

SIKVO_API_BEGIN

/* One series with its observations, from its code "provider/dataset/
   series": "provider_code", "dataset_code", "series_code", "series_name",
   "frequency", "period" (strings), "value" (column vector, NaN for
   missing) and "T" (the number of observations). A code with "%XX"
   escapes, as command logs record codes, is read unescaped. */
sikvo_bundle *dbnomics_get_series_bundle(const char *code, int *err);
/* Prints a series bundle: its code, name, frequency and observations. */
void dbnomics_print_series(const sikvo_bundle *b, PRN *prn);

/* The providers: bundles of "code", "name" (and "region", "website"
   when the service gives them). */
sikvo_array *dbnomics_get_providers(int *err);
/* A provider's category tree: a node bundle of "provider", "codes" and
   "names" (strings, its children in order) and "children" (the child
   node bundles, each with "code", "name" and, for a category, its own
   "codes", "names" and "children"). */
sikvo_bundle *dbnomics_get_provider_tree(const char *provider, int *err);
/* The child node "code" of a tree node (searched below it too). */
sikvo_bundle *dbnomics_tree_child(const sikvo_bundle *node, const char *code, int *err);
/* All datasets of a provider: "provider", "codes", "names". */
sikvo_bundle *dbnomics_get_datasets(const char *provider, int *err);
/* One page of a dataset's series: bundles of "code" and "name", the first
   also "num_found" (the dataset's number of series). */
sikvo_array *dbnomics_get_dataset_series(const char *provider, const char *dataset, int limit,
                                         int offset, int *err);
/* A search: in one dataset when provider and dataset are given (bundles
   of "code" and "name", the first with "ntot", the number of matches),
   else everywhere (bundles of "provider_code", "code" and "name", the
   first with "ntot"). No match gives an empty array. */
sikvo_array *dbnomics_search(const char *key, const char *provider, const char *dataset,
                             int limit, int offset, int *err);
/* Prints the dimensions of a dataset and their values. */
int dbnomics_print_dimensions(const char *provider, const char *dataset, PRN *prn);

SIKVO_API_END
#endif
