/* Bundles (keyed collections of values of any type) and arrays (ordered
   collections of strings, matrices, bundles or lists). */
#ifndef SIKVO_BUNDLE_H
#define SIKVO_BUNDLE_H
#include "sikvo/api.h"

#include "sikvo/genr.h"
#include "sikvo/model.h"

SIKVO_API_BEGIN

sikvo_bundle *sikvo_bundle_new(void);
void sikvo_bundle_destroy(sikvo_bundle *b);
sikvo_bundle *sikvo_bundle_copy(const sikvo_bundle *b);
void sikvo_bundle_void_content(sikvo_bundle *b);
int sikvo_bundle_delete_data(sikvo_bundle *b, const char *key);
int sikvo_bundle_has_key(const sikvo_bundle *b, const char *key);
int sikvo_bundle_has_content(const sikvo_bundle *b);
int sikvo_bundle_n_keys(const sikvo_bundle *b);
/* The keys in sorted order, as a TYPE_STRINGS array. */
sikvo_array *sikvo_bundle_get_keys(const sikvo_bundle *b, int *err);

int sikvo_bundle_set_string(sikvo_bundle *b, const char *key, const char *s);
int sikvo_bundle_set_int(sikvo_bundle *b, const char *key, int k);
int sikvo_bundle_set_scalar(sikvo_bundle *b, const char *key, double x);
int sikvo_bundle_set_matrix(sikvo_bundle *b, const char *key, const sikvo_matrix *m);
int sikvo_bundle_set_note(sikvo_bundle *b, const char *key, const char *note);
/* Takes the data: a double* (scalar), sikvo_matrix*, char*, int* list,
   sikvo_bundle*, sikvo_array*, or a double* of size values (series). */
int sikvo_bundle_donate_data(sikvo_bundle *b, const char *key, void *data, int type, int size);

/* Getters: the bundle's own data (borrowed); a missing key or a member of
   another type sets *err. */
const char *sikvo_bundle_get_string(const sikvo_bundle *b, const char *key, int *err);
int sikvo_bundle_get_int(const sikvo_bundle *b, const char *key, int *err);
int sikvo_bundle_get_bool(const sikvo_bundle *b, const char *key, int deflt);
double sikvo_bundle_get_scalar(const sikvo_bundle *b, const char *key, int *err);
sikvo_matrix *sikvo_bundle_get_matrix(const sikvo_bundle *b, const char *key, int *err);
sikvo_bundle *sikvo_bundle_get_bundle(const sikvo_bundle *b, const char *key, int *err);
int *sikvo_bundle_get_list(const sikvo_bundle *b, const char *key, int *err);
sikvo_array *sikvo_bundle_get_array(const sikvo_bundle *b, const char *key, int *err);
double *sikvo_bundle_get_series(const sikvo_bundle *b, const char *key, int *len, int *err);
void *sikvo_bundle_get_data_full(const sikvo_bundle *b, const char *key, int *type,
                                 int *size, int *err);
const char *sikvo_bundle_get_note(const sikvo_bundle *b, const char *key);
const char *sikvo_bundle_get_creator(const sikvo_bundle *b);
void sikvo_bundle_set_creator(sikvo_bundle *b, const char *name);
int sikvo_bundle_get_type(const sikvo_bundle *b);
void sikvo_bundle_print(const sikvo_bundle *b, PRN *prn);
/* A bundle literal "_(key=value, ...)" that rebuilds b when run; NULL
   (with *err set) for members that have no literal form. */
char *sikvo_bundle_write_constructor(const sikvo_bundle *b, int *err);
sikvo_bundle *get_bundle_by_name(const char *name);
/* 1 when name is a bundle variable. */
int sikvo_is_bundle(const char *name);
/* A member as sikvo_bundle_get_sorted_items lists it; data, note and key
   are the bundle's. size is non-zero for a series held as its values. */
typedef struct bundled_item_ {
    int type;
    int size;
    void *data;
    const char *note;
    const char *key;
} bundled_item;
/* The members in key order: a new GList of bundled_item (free with
   g_list_free_full(list, free)). */
GList *sikvo_bundle_get_sorted_items(const sikvo_bundle *b);
/* A member held in converted form (a series: its data pointer as listed
   above) as a new column vector. */
sikvo_matrix *bundle_get_virtual_object(const sikvo_bundle *b, int type, const void *data,
                                        const dataset_record *dset, int *err);
/* Names of the matrices and scalars of a state-space bundle, NULL for
   every other bundle (state-space models are not built here). */
char **kalman_bundle_get_matrix_names(const sikvo_bundle *b, int *n);
char **kalman_bundle_get_scalar_names(const sikvo_bundle *b, int *n);
/* Takes the bundle variable off the stack: the caller owns it. */
sikvo_bundle *sikvo_bundle_pull_from_stack(const char *name, int *err);

sikvo_array *sikvo_array_new(int type, int n, int *err);
void sikvo_array_destroy(sikvo_array *a);
sikvo_array *sikvo_array_copy(const sikvo_array *a, int *err);
int sikvo_array_get_length(const sikvo_array *a);
int sikvo_array_get_type(const sikvo_array *a);
/* The element (borrowed): char*, sikvo_matrix*, sikvo_bundle* or
   sikvo_array*; NULL for a list (see sikvo_array_get_list). */
void *sikvo_array_get_data(const sikvo_array *a, int i);
/* A new copy of a list element, the count in element 0. */
int *sikvo_array_get_list(const sikvo_array *a, int i);
sikvo_bundle *sikvo_array_get_bundle(const sikvo_array *a, int i);
/* Stores a copy of elem at i (0-based); i == length appends. */
int sikvo_array_set_data(sikvo_array *a, int i, const void *elem);

/* A model as a bundle ($model): "command", "t1", "t2" (1-based), "depvar",
   the parameter names "parnames", the regressors "xlist" and the
   model's accessors ("coeff", "stderr", "vcv", "uhat", "yhat", "ess",
   "rsq", "lnl", ...) under their own names. NULL with *err on failure. */
sikvo_bundle *bundle_from_model(const MODEL *pmod, const dataset_record *dset, int *err);
/* A VAR (type OBJ_VAR) as a bundle: "command", "neqns", "order", "t1",
   "t2", "T", "ncoeff", "lnl", "ldet", "aic", "bic", "hqc", and the
   matrices "coeff", "sigma", "uhat" and "A"; an estimated equation system
   (OBJ_SYSTEM) as "command", "method", "neqns", "nidents", "t1", "t2",
   "T", "lnl", "ldet" and the matrices "coeff", "vcv", "sigma", "uhat" and
   "yhat". */
sikvo_bundle *bundle_from_system(void *obj, int type, int *err);

SIKVO_API_END
#endif
