// Values of the evaluator, their conversion to and from the library's C
// values, and the names of types.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "genr_internal.h"
#include "sikvo/strutils.h"

namespace genr {

// Builds the evaluator's values, converts them to and from the C struct sikvo_value, and keeps the
// table of type names with the rules on which types go together. Inside the namespace most errors
// are thrown through fail, while to_c and the sikvo_ functions return codes, so exceptions come
// from one side and codes from the other. Conversion copies in both directions: a C value owns its
// data until sikvo_value_store moves it into a variable or sikvo_value_clear frees it.
void fail(int code, const std::string &msg)
{
    throw error{code, msg};
}

// Doesn't return, as fail throws. as_scalar and as_matrix rely on this, since they end with this
// call and have no return after it.
void type_mismatch(const std::string &what)
{
    fail(ERR_INVALID_ARG, "Type mismatch: " + what);
}

value make_scalar(double x)
{
    value v;
    v.type = TYPE_SCALAR;
    v.x = x;
    return v;
}

// Takes the vector by move, so the caller's vector must not be used for its contents afterwards.
value make_series(std::vector<double> &&s)
{
    value v;
    v.type = TYPE_SERIES;
    v.s = std::move(s);
    return v;
}

// Takes ownership of m, which is released by matrix_deleter with the last value that shares it.
// Null is reported as lack of memory, so the result of an allocation can be passed in untested.
value make_matrix(sikvo_matrix *m)
{
    if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    value v;
    v.type = TYPE_MATRIX;
    v.m.reset(m, matrix_deleter());
    return v;
}

value make_string(std::string s)
{
    value v;
    v.type = TYPE_STRING;
    v.str = std::move(s);
    return v;
}

value make_list(std::vector<int> l)
{
    value v;
    v.type = TYPE_LIST;
    v.list = std::move(l);
    return v;
}

// Takes b over as make_matrix does with its matrix: copies of the value share one bundle, and the
// caller must not destroy it.
value make_bundle(sikvo_bundle *b)
{
    if (b == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    value v;
    v.type = TYPE_BUNDLE;
    v.b.reset(b, bundle_deleter());
    return v;
}

value make_array(sikvo_array *a)
{
    if (a == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    value v;
    // The type is the array's own, such as TYPE_STRINGS, so the value can't claim a type that
    // differs from its contents.
    v.type = sikvo_array_get_type(a);
    v.a.reset(a, array_deleter());
    return v;
}

// Passes a value through unless it is a series that points to data elsewhere through ref. That one
// can't be made independent here, because its length isn't among the arguments.
value own(value v)
{
    if (v.type == TYPE_SERIES && v.ref != nullptr) {
        fail(ERR_INVALID_ARG, "internal: a borrowed series needs its length");
    }
    return v;
}

// Accepts a 1 by 1 matrix as its one element; a 1 by 2 matrix throws. The text in what starts the
// message, as in "what needs a scalar, got matrix".
double as_scalar(const value &v, const char *what)
{
    if (v.type == TYPE_SCALAR || v.type == TYPE_BOOL || v.type == TYPE_INT) return v.x;
    if (v.type == TYPE_MATRIX && v.m->rows == 1 && v.m->cols == 1) return v.m->val[0];
    type_mismatch(std::string(what) + " needs a scalar, got " + type_word(v.type));
}

// A matrix is returned shared and not copied, so writing to the result changes v as well. A scalar
// gets a new 1 by 1 matrix that is independent of v.
std::shared_ptr<sikvo_matrix> as_matrix(const value &v, const char *what)
{
    if (v.type == TYPE_MATRIX) return v.m;
    if (v.type == TYPE_SCALAR || v.type == TYPE_BOOL || v.type == TYPE_INT) {
        sikvo_matrix *m = sikvo_matrix_alloc(1, 1);
        if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
        m->val[0] = v.x;
        return std::shared_ptr<sikvo_matrix>(m, matrix_deleter());
    }
    type_mismatch(std::string(what) + " needs a matrix, got " + type_word(v.type));
}

// Gives a word that fits in a message even for a type without a name, where sikvo_type_get_name
// returns an empty string.
const char *type_word(int type)
{
    const char *s = sikvo_type_get_name(type);
    return (s && *s) ? s : "nothing";
}

// Shifts the elements by one, as C lists have their count in element 0: {4, 7} goes to list[1] = 4
// and list[2] = 7. Returns null if the allocation failed.
static int *c_list(const std::vector<int> &l)
{
    int *list = sikvo_list_new((int) l.size());
    for (size_t i = 0; list != nullptr && i < l.size(); i++) list[i + 1] = l[i];
    return list;
}

// Fills *out with copies, to be released with sikvo_value_clear. What *out held before is
// overwritten and not freed, so it must be empty or cleared. For a series, n is the number of
// values read from v, which must have that many.
int to_c(const value &v, int n, sikvo_value *out)
{
    *out = sikvo_value{};
    out->type = v.type;
    switch (v.type) {
    case TYPE_NONE:
        return 0;
    case TYPE_SCALAR: case TYPE_BOOL: case TYPE_INT:
        out->x = v.x;
        return 0;
    case TYPE_SERIES:
        // Asks for room for at least one value, because malloc(0) may return null and an empty
        // series would then look like a lack of memory.
        out->series = (double *) malloc((size_t) (n > 0 ? n : 1) * sizeof(double));
        if (out->series == nullptr) return ERR_NO_MEMORY;
        memcpy(out->series, v.data(), (size_t) n * sizeof(double));
        return 0;
    case TYPE_MATRIX:
        out->m = sikvo_matrix_copy(v.m.get());
        return out->m ? 0 : ERR_NO_MEMORY;
    case TYPE_STRING:
        out->s = sikvo_strdup(v.str.c_str());
        return out->s ? 0 : ERR_NO_MEMORY;
    case TYPE_LIST:
        out->list = c_list(v.list);
        return out->list ? 0 : ERR_NO_MEMORY;
    case TYPE_BUNDLE:
        out->b = sikvo_bundle_copy(v.b.get());
        return out->b ? 0 : ERR_NO_MEMORY;
    default:
        if (v.a) {
            int err = 0;
            out->a = sikvo_array_copy(v.a.get(), &err);
            return err;
        }
        return ERR_INVALID_ARG;
    }
}

// The counterpart of to_c: *v keeps its data and the result has its own. Bool and int become
// TYPE_SCALAR, so those types don't survive a round trip. A copy that comes back null makes the
// make_ functions throw.
value from_c(const sikvo_value *v, int n)
{
    switch (v->type) {
    case TYPE_SCALAR: case TYPE_BOOL: case TYPE_INT:
        return make_scalar(v->x);
    case TYPE_SERIES:
        return make_series(std::vector<double>(v->series, v->series + n));
    case TYPE_MATRIX:
        return make_matrix(sikvo_matrix_copy(v->m));
    case TYPE_STRING:
        return make_string(v->s ? v->s : "");
    case TYPE_LIST: {
        std::vector<int> l;
        // Starts at 1 to step over the count. A null list gives an empty one.
        for (int i = 1; v->list && i <= v->list[0]; i++) l.push_back(v->list[i]);
        return make_list(l);
    }
    case TYPE_BUNDLE:
        return make_bundle(sikvo_bundle_copy(v->b));
    default:
        if (v->a) {
            int err = 0;
            return make_array(sikvo_array_copy(v->a, &err));
        }
        return value{};
    }
}

} // namespace genr

// Puts a C value into the dataset or among the user variables under name. Matrices, strings,
// lists, bundles and arrays are moved out of *v, so it no longer has them after the call; scalars
// and series are left in it.
int sikvo_value_store(sikvo_value *v, const char *name, dataset_record *dset)
{
    if (v == nullptr || name == nullptr || *name == '\0') return ERR_INVALID_ARG;
    int err = 0;
    if (v->type == TYPE_SERIES) {
        if (dset == nullptr || v->series == nullptr) return ERR_NO_DATA;
        int i = current_series_index(dset, name);
        if (i > 0) {
            // An existing series is overwritten in place with dset->n values, so v->series must
            // have been made for this dataset's length. Index 0 doesn't count as found.
            memcpy(dset->Z[i], v->series, dset->n * sizeof(double));
            dset->modflag = 1;
        } else if (dataset_add_named_series(dset, name, v->series) < 0) {
            err = ERR_NO_MEMORY;
        }
    } else if (sikvo_is_scalar_type(v->type)) {
        err = sikvo_is_scalar(name) ? sikvo_scalar_set_value(name, v->x) : sikvo_scalar_add(name, v->x);
    } else {
        void *data = nullptr;
        int type = v->type;
        switch (type) {
        // The pointer is set to null as the data is taken, so that a later sikvo_value_clear
        // doesn't free what now belongs to the variable.
        case TYPE_MATRIX: data = v->m; v->m = nullptr; break;
        case TYPE_STRING: data = v->s; v->s = nullptr; break;
        case TYPE_LIST: data = v->list; v->list = nullptr; break;
        case TYPE_BUNDLE: data = v->b; v->b = nullptr; break;
        default:
            if (v->a == nullptr) return ERR_INVALID_ARG;
            type = sikvo_array_get_type(v->a);
            data = v->a;
            v->a = nullptr;
            break;
        }
        if (data == nullptr) return ERR_INVALID_ARG;
        err = user_var_add_or_replace(name, type, data);
    }
    return err;
}

// Frees the pointers of all kinds without looking at the type, then resets the struct, so nothing
// dangling is left and it can be filled again.
void sikvo_value_clear(sikvo_value *v)
{
    if (v == nullptr) return;
    free(v->series);
    sikvo_matrix_free(v->m);
    free(v->s);
    free(v->list);
    sikvo_bundle_destroy(v->b);
    sikvo_array_destroy(v->a);
    *v = sikvo_value{};
}

/* ---- type names ---- */

namespace {
struct type_name {
    int type;
    const char *word;
};
// Read in both directions, by sikvo_type_get_name and sikvo_type_from_string, so a word must
// appear once. References are spelled with a space before the star.
const type_name type_names[] = {
    {TYPE_BOOL, "bool"}, {TYPE_INT, "int"}, {TYPE_UNSIGNED, "unsigned"},
    {TYPE_OBS, "obs"}, {TYPE_LIST, "list"}, {TYPE_SCALAR, "scalar"},
    {TYPE_STRING, "string"}, {TYPE_SERIES, "series"}, {TYPE_MATRIX, "matrix"},
    {TYPE_SCALAR_REF, "scalar *"}, {TYPE_SERIES_REF, "series *"},
    {TYPE_MATRIX_REF, "matrix *"}, {TYPE_LIST_REF, "list *"},
    {TYPE_BUNDLE, "bundle"}, {TYPE_BUNDLE_REF, "bundle *"},
    {TYPE_ARRAY, "array"}, {TYPE_STRINGS, "strings"}, {TYPE_MATRICES, "matrices"},
    {TYPE_BUNDLES, "bundles"}, {TYPE_LISTS, "lists"}, {TYPE_ARRAYS, "arrays"},
    {TYPE_STRING_REF, "string *"}, {TYPE_STRINGS_REF, "strings *"},
    {TYPE_MATRICES_REF, "matrices *"}, {TYPE_BUNDLES_REF, "bundles *"},
    {TYPE_LISTS_REF, "lists *"}, {TYPE_VOID, "void"}, {TYPE_NUMERIC, "numeric"},
};
} // namespace

// Returns a constant string that must not be freed, and "" rather than null for a type not in the
// table.
const char *sikvo_type_get_name(int type)
{
    for (const auto &t : type_names) {
        if (t.type == type) return t.word;
    }
    return "";
}

// Trailing blanks are dropped first, so "matrix  " is found, but leading ones are not. An unknown
// word gives TYPE_NONE.
int sikvo_type_from_string(const char *word)
{
    if (word == nullptr) return TYPE_NONE;
    std::string w(word);
    while (!w.empty() && w.back() == ' ') w.pop_back();
    for (const auto &t : type_names) {
        if (w == t.word) return t.type;
    }
    // These reference types are also accepted without the space that the table has: "matrix*" and
    // "matrix *" give the same type.
    if (w == "series*") return TYPE_SERIES_REF;
    if (w == "matrix*") return TYPE_MATRIX_REF;
    if (w == "scalar*") return TYPE_SCALAR_REF;
    if (w == "bundle*") return TYPE_BUNDLE_REF;
    if (w == "list*") return TYPE_LIST_REF;
    if (w == "string*") return TYPE_STRING_REF;
    return TYPE_NONE;
}

// Wider than what as_scalar accepts, since unsigned and obs count here too.
int sikvo_is_scalar_type(int type)
{
    return type == TYPE_BOOL || type == TYPE_INT || type == TYPE_UNSIGNED ||
           type == TYPE_OBS || type == TYPE_SCALAR;
}

int sikvo_is_array_type(int type)
{
    return type == TYPE_STRINGS || type == TYPE_MATRICES || type == TYPE_BUNDLES ||
           type == TYPE_LISTS || type == TYPE_ARRAYS || type == TYPE_ARRAY;
}

// Returns 0 if a value of type given may be used where wanted is asked for, and 1 if not. The
// order of the arguments matters: a scalar will do for a matrix, but a matrix won't do for a
// scalar.
int sikvo_type_mismatch(int wanted, int given)
{
    if (wanted == given) return 0;
    if (sikvo_is_scalar_type(wanted) && sikvo_is_scalar_type(given)) return 0;
    if (wanted == TYPE_NUMERIC) {
        return (sikvo_is_scalar_type(given) || given == TYPE_SERIES || given == TYPE_MATRIX) ? 0 : 1;
    }
    if (wanted == TYPE_SERIES && sikvo_is_scalar_type(given)) return 0;
    if (wanted == TYPE_MATRIX && sikvo_is_scalar_type(given)) return 0;
    if (wanted == TYPE_SERIES_REF && given == TYPE_SERIES) return 0;
    if (wanted == TYPE_LIST && given == TYPE_SERIES) return 0;
    return 1;
}

// A rank by kind and not by exact type: all scalar types share 1 and all array types share 6.
// Types outside these groups get 0.
int sikvo_type_get_order(int type)
{
    if (sikvo_is_scalar_type(type)) return 1;
    if (sikvo_is_array_type(type)) return 6;
    switch (type) {
    case TYPE_SERIES: case TYPE_NAMED_SERIES: return 2;
    case TYPE_MATRIX: return 3;
    case TYPE_STRING: return 4;
    case TYPE_BUNDLE: return 5;
    case TYPE_LIST: return 7;
    default: return 0;
    }
}
