// The GUI's side of the official add-ons: DB.NOMICS through the
// "dbnomics" package, regularised least squares through "kupod", and the
// main window's map display.
#ifndef FNCALL_ADDONS_H
#define FNCALL_ADDONS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "update.h"
#include "winstack.h"

// A call of function fname of the add-on ("dbnomics" or "kupod"), found
// once per run; NULL after the error was shown.
fncall *get_addon_function_call(const char *addon, const char *fname);

int dbnomics_get_series_call(const char *code);
int dbnomics_get_dimensions_call(const char *provider, const char *dataset);
sikvo_array *dbnomics_get_providers_call(int *err);
sikvo_array *dbnomics_search_call(const char *key, const char *provider, const char *dataset,
                                  int limit, int offset, int *err);
sikvo_bundle *dbnomics_provider_get_data(const char *provider, int role, int *err);
sikvo_bundle *dbnomics_category_get_data(sikvo_bundle *tree, const char *path, int *err);
sikvo_array *dbnomics_probe_series(const char *provider, const char *dataset, int limit,
                                   int offset, int *err);

#endif
