// What the modules of generation share: the value type of the evaluator,
// the parsed tree, and the entry points between parser, evaluator,
// built-in functions and the variable store.
#ifndef SIKVO_GENR_INTERNAL_H
#define SIKVO_GENR_INTERNAL_H

#include <memory>
#include <string>
#include <vector>

#include "sikvo/bundle.h"
#include "sikvo/genr.h"

namespace genr {

/* A failure inside generation; caught at the public entry points. */
struct error {
    int code;
    std::string msg;
};

[[noreturn]] void fail(int code, const std::string &msg);
[[noreturn]] void type_mismatch(const std::string &what);

struct matrix_deleter {
    void operator()(sikvo_matrix *m) const noexcept { sikvo_matrix_free(m); }
};
struct bundle_deleter {
    void operator()(sikvo_bundle *b) const noexcept { sikvo_bundle_destroy(b); }
};
struct array_deleter {
    void operator()(sikvo_array *a) const noexcept { sikvo_array_destroy(a); }
};
using matrix_ptr = std::unique_ptr<sikvo_matrix, matrix_deleter>;
using bundle_ptr = std::unique_ptr<sikvo_bundle, bundle_deleter>;
using array_ptr = std::unique_ptr<sikvo_array, array_deleter>;

/* A value of the evaluator. A series either owns its values (s) or
   borrows a dataset series (ref, with its number in varnum), so reading a
   series costs no copy. */
struct value {
    int type = TYPE_NONE;
    double x = 0.0;
    std::vector<double> s;
    const double *ref = nullptr;
    int varnum = -1;
    std::shared_ptr<sikvo_matrix> m;
    std::string str;
    std::vector<int> list;
    std::shared_ptr<sikvo_bundle> b;
    std::shared_ptr<sikvo_array> a;

    const double *data() const { return ref ? ref : s.data(); }
};

value make_scalar(double x);
value make_series(std::vector<double> &&s);
value make_matrix(sikvo_matrix *m);
value make_string(std::string s);
value make_list(std::vector<int> l);
value make_bundle(sikvo_bundle *b);
value make_array(sikvo_array *a);
/* The value, owning everything it holds (a borrowed series is copied). */
value own(value v);
/* A scalar or a 1x1 matrix as a number; anything else fails. */
double as_scalar(const value &v, const char *what);
/* A matrix view of a scalar or matrix (a new 1x1 for a scalar). */
std::shared_ptr<sikvo_matrix> as_matrix(const value &v, const char *what);
const char *type_word(int type);

/* C values <-> evaluator values (to_c gives a deep copy). */
int to_c(const value &v, int n, sikvo_value *out);
value from_c(const sikvo_value *v, int n);

/* ---- the parsed tree ---- */

enum node_kind {
    N_NUM, N_STR, N_NAME, N_DOLLAR, N_NULL, N_EMPTY, N_UNARY, N_BINARY,
    N_TERNARY, N_CALL, N_INDEX, N_DOT, N_TRANSPOSE, N_MATRIX, N_BUNDLE, N_RANGE,
    N_REF  /* &name, an argument of a user function */
};

enum {
    OP_ADD = 1, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_POW, OP_DOTMUL, OP_DOTDIV,
    OP_DOTPOW, OP_KRON, OP_CAT, OP_VCAT, OP_EQ, OP_NE, OP_LT, OP_GT, OP_LE,
    OP_GE, OP_AND, OP_OR, OP_NOT, OP_NEG, OP_PLUS
};

/* A look-up of a user variable remembered where it is made (in a parsed
   name, in a compiled statement); it holds while the store's epoch is the
   one it was made in. */
struct var_cache {
    user_var *uv = nullptr;
    unsigned long epoch = 0;   /* 0: not made yet */
};

struct node {
    node_kind kind;
    int op = 0;
    double num = 0.0;
    std::string text;          /* name, string, key, or the source of an index */
    int pos = 0;               /* position in the source, 1-based */
    int fn = -1;               /* built-in function, -1 otherwise */
    std::vector<int> rowlens;  /* matrix literal: elements per row */
    std::vector<std::unique_ptr<node>> kids;
    mutable var_cache var;     /* N_NAME: the variable it names */
};
using node_ptr = std::unique_ptr<node>;

/* Parses an expression; fails with the position of a syntax error. */
node_ptr parse_expression(const std::string &src);

/* ---- evaluation ---- */

struct context {
    dataset_record *dset;
    PRN *prn;
    /* the expression is the whole right-hand side of a plain assignment,
       so a function may add observations to the dataset */
    bool may_extend = false;
};

value eval(const node &nd, context &cx);
/* The value of an expression made only of numbers, scalar variables and
   the operators on them, with no value object made; false (nothing
   evaluated that matters) for anything else, which eval then takes. */
bool eval_number(const node &nd, context &cx, double *out);
int series_number(const dataset_record *dset, const char *name);
int obs_from_label(const dataset_record *dset, const std::string &label);
/* Applies a sample: values outside t1..t2 become NaN. */
void mask_to_sample(std::vector<double> &s, const dataset_record *dset);

/* ---- built-in functions ---- */

int function_index(const std::string &name);
int function_count();
const char *function_name(int i);
value call_function(int fn, const node &call, context &cx);

/* stack(L, n[, offset]) (functions_stack.cpp) */
value fn_stack(const node &nd, context &cx, std::vector<value> &a);
/* mds(L, minlag, maxlag, type, theta) (functions_stack.cpp) */
value fn_mds(const node &nd, context &cx, std::vector<value> &a);
/* tdisagg(Y, X, s[, opts]) (tdisagg.cpp) */
value fn_tdisagg(const node &nd, context &cx, std::vector<value> &a);
/* regls(y, X[, parms]), regls_print(b) (functions_regls.cpp) */
value fn_regls(const node &nd, context &cx, std::vector<value> &a);
value fn_regls_print(const node &nd, context &cx, std::vector<value> &a);
value fn_regls_plot(const node &nd, context &cx, std::vector<value> &a);
/* dbnomics_fetch(code), dbnomics_query(op, ...) (functions_dbnomics.cpp) */
value fn_dbnomics_fetch(const node &nd, context &cx, std::vector<value> &a);
value fn_dbnomics_query(const node &nd, context &cx, std::vector<value> &a);

/* ---- the MPI functions (lib/src/mpi) ---- */

value fn_mpibarrier(const node &nd, context &cx, std::vector<value> &a);
value fn_mpibcast(const node &nd, context &cx, std::vector<value> &a);
value fn_mpireduce(const node &nd, context &cx, std::vector<value> &a);
value fn_mpiallred(const node &nd, context &cx, std::vector<value> &a);
value fn_mpisend(const node &nd, context &cx, std::vector<value> &a);
value fn_mpirecv(const node &nd, context &cx, std::vector<value> &a);

/* ---- lists ---- */

std::vector<int> parse_list_text(const std::string &text, dataset_record *dset);

/* ---- the variable store ---- */

user_var *find_var(const char *name);
/* find_var, answered from c while no variable has been added, removed or
   renamed and the level has not changed since c was filled. */
user_var *find_var_cached(const char *name, var_cache &c);
/* The value of the scalar of that name, or null when there is none. */
double *find_scalar_cached(const char *name, var_cache &c);
int store_var(const char *name, int type, void *data);

} // namespace genr

#endif

/* Members of bundles and arrays as evaluator values (copies go in; the
   getters lend the member). */
int genr_bundle_set_value(sikvo_bundle *b, const char *key, const genr::value &v, int n);
const genr::value *genr_bundle_get_value(const sikvo_bundle *b, const char *key);
int genr_array_set_value(sikvo_array *a, int i, const genr::value &v);
const genr::value *genr_array_get_value(const sikvo_array *a, int i);

namespace genr {
value binary_op(int op, value a, value b, const dataset_record *dset);
std::vector<int> dim_indices(const node &d, int len, context &cx);
std::vector<double> lag_of(const double *x, int k, const dataset_record *dset);
/* A series value over the dataset: a scalar spread over all observations. */
std::vector<double> series_values(const value &v, const dataset_record *dset, const char *what);
/* Adds a series named name (values NaN); its number. */
int add_series(dataset_record *dset, const char *name);
}
