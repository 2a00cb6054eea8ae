/* Expressions (generation), values, user variables and named lists, and
   the hook by which expressions call user functions. */
#ifndef SIKVO_GENR_H
#define SIKVO_GENR_H

#include "sikvo/base.h"
#include "sikvo/dataset.h"
#include "sikvo/matrix.h"

typedef struct user_var_ user_var;
typedef struct sikvo_bundle_ sikvo_bundle;
typedef struct sikvo_array_ sikvo_array;

/* A value of any type, as expressions produce them and as they pass to
   and from user functions. What it holds, it owns. */
typedef struct sikvo_value_ {
    int type;              /* TYPE_* */
    double x;              /* TYPE_SCALAR, TYPE_BOOL, TYPE_INT */
    double *series;        /* TYPE_SERIES: dset->n values */
    sikvo_matrix *m;       /* TYPE_MATRIX */
    char *s;               /* TYPE_STRING */
    int *list;             /* TYPE_LIST */
    sikvo_bundle *b;       /* TYPE_BUNDLE */
    sikvo_array *a;        /* TYPE_ARRAY and its kin */
    char refname[VNAMELEN];/* an argument passed by reference (&name), else "" */
} sikvo_value;

void sikvo_value_clear(sikvo_value *v);

/* ---- generation ---- */

/* Runs an assignment or declaration ("x = expr", "series y = log(x)",
   "x += 1"); gtype is the declared type, TYPE_UNDECLARED when none. */
int generate(const char *line, dataset_record *dset, int gtype, sikvo_opt opt, PRN *prn);
double generate_scalar(const char *expr, dataset_record *dset, int *err);
double generate_boolean(const char *expr, dataset_record *dset, PRN *prn, int *err);
/* A new array of dset->n values. */
double *generate_series(const char *expr, dataset_record *dset, PRN *prn, int *err);
int *generate_list(const char *expr, dataset_record *dset, int ci, int *err);
sikvo_matrix *generate_matrix(const char *expr, dataset_record *dset, int *err);
char *generate_string(const char *expr, dataset_record *dset, int *err);
int generate_value(const char *expr, dataset_record *dset, sikvo_value *v, PRN *prn);
int generate_void(const char *expr, dataset_record *dset, PRN *prn);
int genr_get_last_output_type(void);

/* ---- user variables ---- */

user_var *get_user_var_by_name(const char *name);
user_var *get_user_var_of_type_by_name(const char *name, int type);
const char *user_var_get_name(const user_var *uv);
int user_var_get_type(const user_var *uv);
void *user_var_get_value(const user_var *uv);
double user_var_get_scalar_value(const user_var *uv);
int user_var_get_level(const user_var *uv);
/* Adds or replaces a variable at the current level; takes the value. */
int user_var_add_or_replace(const char *name, int type, void *value);
int user_var_add(const char *name, int type, void *value);
int user_var_delete_by_name(const char *name, PRN *prn);
int sikvo_is_user_var(const char *name);
/* Function calls run one level deeper; leaving a level drops its variables. */
int push_user_var_level(void);
int pop_user_var_level(void);
int current_user_var_level(void);
void destroy_user_vars(void);

int sikvo_scalar_add(const char *name, double x);
int sikvo_is_scalar(const char *name);
double sikvo_scalar_get_value(const char *name, int *err);
int sikvo_scalar_set_value(const char *name, double x);

/* Named lists: the core's own copy, not to be freed. */
int *get_list_by_name(const char *name);
int remember_list(const int *list, const char *name, PRN *prn);
int n_user_lists(void);

/* Bundles shown in windows, and the user variable that holds an object. */
void sikvo_bundle_destroy(sikvo_bundle *b);
const char *sikvo_bundle_get_creator(sikvo_bundle *b);
user_var *get_user_var_by_data(const void *data);

/* ---- user functions (supplied by the executor) ---- */

typedef struct ufunc_ ufunc;

ufunc *get_user_function_by_name(const char *name);
/* Runs fn with the given arguments; the returned value goes into *ret
   (type TYPE_NONE for a void function). */
int sikvo_call_user_function(ufunc *fn, sikvo_value *args, int nargs,
                             dataset_record *dset, sikvo_value *ret, PRN *prn);

#endif
