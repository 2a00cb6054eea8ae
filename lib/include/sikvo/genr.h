/* Expressions (generation), values, user variables and named lists, and
   the hook by which expressions call user functions. */
#ifndef SIKVO_GENR_H
#define SIKVO_GENR_H
#include "sikvo/api.h"

#include "sikvo/base.h"
#include "sikvo/dataset.h"
#include "sikvo/matrix.h"

SIKVO_API_BEGIN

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
    char refname[VNAMELEN];/* the variable an argument names, else "" */
    int byref;             /* passed by reference (&name) */
} sikvo_value;

void sikvo_value_clear(sikvo_value *v);
/* Stores v under name at the current level: a series into the dataset
   (the series of that name, made when missing), any other value as a
   user variable; what v holds moves. */
int sikvo_value_store(sikvo_value *v, const char *name, dataset_record *dset);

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

/* A line parsed once and run many times (the lines of a loop). */
typedef struct genr_compiled_ genr_compiled;
genr_compiled *genr_compile(const char *line, int gtype, int *err);
int genr_exec(genr_compiled *g, dataset_record *dset, PRN *prn);
void genr_compiled_free(genr_compiled *g);

/* The model, system or VAR (kind 1, 2, 3) that accessors refer to. */
void set_genr_model(void *obj, int kind);
void unset_genr_model(void);
int get_genr_model_ID(void);

int word_is_genr_alias(const char *word);
/* The type a declaration word gives ("series", "scalar", ...), or 0. */
int sikvo_get_gen_type(const char *word);
/* Non-zero for the words that "genr" alone turns into series. */
int genr_special_word(const char *text);
int gen_func_count(void);
const char *gen_func_name(int i);
/* The first built-in function whose name starts with partial, or NULL. */
const char *sikvo_function_complete(const char *partial);

/* One column per listed series over t1..t2, the series' names as column
   names. missmode 1 drops observations with a missing value, 2 keeps them
   as NaN, 0 fails on them. */
sikvo_matrix *sikvo_matrix_data_subset(const int *list, const dataset_record *dset,
                                       int t1, int t2, int missmode, int *err);

/* ---- types ---- */

const char *sikvo_type_get_name(int type);
int sikvo_type_from_string(const char *word);
int sikvo_type_mismatch(int wanted, int given);
int sikvo_is_scalar_type(int type);
int sikvo_is_array_type(int type);
/* Content group: 1 scalars, 2 series, 3 matrices, 4 strings, 5 bundles,
   6 arrays, 7 lists; 0 for other types. */
int sikvo_type_get_order(int type);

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
int user_var_delete(user_var *uv);
int sikvo_is_user_var(const char *name);
user_var *get_user_var_by_data(const void *data);
const char *user_var_get_name_by_data(const void *data);
int user_var_set_name(user_var *uv, const char *name);
/* Hides a helper variable from listings. */
int user_var_privatize_by_name(const char *name);
/* New lists of the variables (user_var*) or of their names (borrowed) of a
   type, top level, in order of creation; free with g_list_free. */
GList *user_var_list_for_type(int type);
GList *user_var_names_for_type(int type);
int n_user_matrices(void);
int n_user_bundles(void);
int n_user_scalars(void);
int n_user_lists(void);
/* The type of an existing object (series or variable) of that name, or 0. */
int sikvo_type_from_name(const char *name, const dataset_record *dset);
/* A new text saying that name is taken by an object of the given type. */
char *name_conflict_message(const char *name, int type);
/* 0 when name may name a new object; else an error with the message set. */
int check_varname(const char *name);
const char *temp_name_for_bundle(void);
sikvo_matrix *get_matrix_by_name(const char *name);
int user_matrix_replace_matrix_by_name(const char *name, sikvo_matrix *m);
int copy_matrix_as(const sikvo_matrix *m, const char *name, int flag);
int private_matrix_add(sikvo_matrix *m, const char *name);
void destroy_private_matrices(void);
const char *get_string_by_name(const char *name);
/* Function calls run one level deeper; leaving a level drops its variables. */
int push_user_var_level(void);
int pop_user_var_level(void);
int current_user_var_level(void);
void destroy_user_vars(void);

/* The user scalars, strings, matrices and bundles as one file in the
   folder dirname, and back; a variable that cannot be written or read is
   reported in the result after the others were done. */
int serialize_user_vars(const char *dirname);
int deserialize_user_vars(const char *dirname);

int sikvo_scalar_add(const char *name, double x);
int sikvo_is_scalar(const char *name);
double sikvo_scalar_get_value(const char *name, int *err);
int sikvo_scalar_set_value(const char *name, double x);

/* The highest series number in any named list (0 when none). */
int max_varno_in_saved_lists(void);
/* Named lists: the core's own copy, not to be freed. */
int *get_list_by_name(const char *name);
int remember_list(const int *list, const char *name, PRN *prn);
const char *get_listname_by_consecutive_content(int m, int i);
int n_user_lists(void);

/* ---- user functions (supplied by the executor) ---- */

typedef struct ufunc_ ufunc;

ufunc *get_user_function_by_name(const char *name);
/* Runs fn with the given arguments; the returned value goes into *ret
   (type TYPE_NONE for a void function). */
int sikvo_call_user_function(ufunc *fn, sikvo_value *args, int nargs,
                             dataset_record *dset, sikvo_value *ret, PRN *prn);

SIKVO_API_END
#endif
