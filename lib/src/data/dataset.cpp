// Making and freeing the dataset record.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sikvo/dataset.h"
#include "sikvo/strutils.h"

void datainfo_init(dataset_record *dset)
{
    if (dset == nullptr) {
        return;
    }
    memset(dset, 0, sizeof *dset);
    dset->pd = 1;
    dset->sd0 = 1.0;
    strcpy(dset->stobs, "1");
    strcpy(dset->endobs, "1");
    dset->structure = CROSS_SECTION;
}

dataset_record *datainfo_new(void)
{
    dataset_record *dset = (dataset_record *) malloc(sizeof *dset);
    if (dset != nullptr) {
        datainfo_init(dset);
    }
    return dset;
}

static var_info *var_info_new(void)
{
    return (var_info *) calloc(1, sizeof(var_info));
}

static void var_info_free(var_info *vi)
{
    if (vi != nullptr) {
        free(vi->label);
        free(vi);
    }
}

int dataset_allocate_varnames(dataset_record *dset)
{
    int v = dset->v;
    dset->varname = strings_array_new_with_length(v, VNAMELEN);
    dset->varinfo = (var_info **) calloc((size_t) v, sizeof(var_info *));
    if (dset->varname == nullptr || dset->varinfo == nullptr) {
        return ERR_NO_MEMORY;
    }
    for (int i = 0; i < v; i++) {
        dset->varinfo[i] = var_info_new();
        if (dset->varinfo[i] == nullptr) {
            return ERR_NO_MEMORY;
        }
    }
    strcpy(dset->varname[0], "const");
    return 0;
}

void dataset_obs_info_default(dataset_record *dset)
{
    dset->pd = 1;
    dset->sd0 = 1.0;
    dset->structure = CROSS_SECTION;
    strcpy(dset->stobs, "1");
    snprintf(dset->endobs, OBSLEN, "%d", dset->n);
    dset->t1 = 0;
    dset->t2 = dset->n - 1;
}

dataset_record *create_new_dataset(int nvars, int nobs, int markers)
{
    if (nvars < 1 || nobs < 0) {
        return nullptr;
    }
    dataset_record *dset = datainfo_new();
    if (dset == nullptr) {
        return nullptr;
    }
    dset->v = nvars;
    dset->n = nobs;
    dset->Z = (double **) calloc((size_t) nvars, sizeof(double *));
    int err = (dset->Z == nullptr) ? ERR_NO_MEMORY : 0;
    for (int i = 0; i < nvars && !err; i++) {
        dset->Z[i] = (double *) malloc((size_t) (nobs > 0 ? nobs : 1) * sizeof(double));
        if (dset->Z[i] == nullptr) {
            err = ERR_NO_MEMORY;
        } else {
            for (int t = 0; t < nobs; t++) {
                dset->Z[i][t] = (i == 0) ? 1.0 : NAN;
            }
        }
    }
    if (!err) {
        err = dataset_allocate_varnames(dset);
    }
    if (!err && markers) {
        dset->S = strings_array_new_with_length(nobs, OBSLEN);
        dset->markers = 1;
        if (dset->S == nullptr) err = ERR_NO_MEMORY;
    }
    if (err) {
        destroy_dataset(dset);
        return nullptr;
    }
    dataset_obs_info_default(dset);
    return dset;
}

void free_Z(dataset_record *dset)
{
    if (dset == nullptr || dset->Z == nullptr) {
        return;
    }
    for (int i = 0; i < dset->v; i++) {
        free(dset->Z[i]);
    }
    free(dset->Z);
    dset->Z = nullptr;
}

void clear_datainfo(dataset_record *dset, int code)
{
    (void) code;
    if (dset == nullptr) {
        return;
    }
    if (dset->S != nullptr) {
        strings_array_free(dset->S, dset->n);
        dset->S = nullptr;
    }
    if (dset->varname != nullptr) {
        strings_array_free(dset->varname, dset->v);
        dset->varname = nullptr;
    }
    if (dset->varinfo != nullptr) {
        for (int i = 0; i < dset->v; i++) {
            var_info_free(dset->varinfo[i]);
        }
        free(dset->varinfo);
        dset->varinfo = nullptr;
    }
    free(dset->descrip);
    dset->descrip = nullptr;
    if (dset->submask != RESAMPLED) {
        free(dset->submask);
    }
    dset->submask = nullptr;
    free(dset->restriction);
    dset->restriction = nullptr;
    free(dset->mapfile);
    dset->mapfile = nullptr;
    free(dset->padmask);
    dset->padmask = nullptr;
    dset->markers = 0;
}

void destroy_dataset(dataset_record *dset)
{
    if (dset == nullptr) {
        return;
    }
    free_Z(dset);
    clear_datainfo(dset, 0);
    free(dset);
}
