// Bundles (keyed members of any type) and arrays (ordered members of one
// type), and the bundle literal that the command log records.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "genr_internal.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using genr::value;

// One member of a bundle. The size field is kept apart from the value, because
// sikvo_bundle_get_data_full hands it out as stored; the note belongs to the key and survives a
// new value under that key.
struct bundle_item {
    value v;
    int size = 0;       /* series: number of values */
    std::string note;
};

// The std::map keeps members sorted by key, and the key array, the printout, the literal and the
// sorted item list take their order from it. Insertion order is not recorded.
struct sikvo_bundle_ {
    std::map<std::string, bundle_item> items;
    std::string creator;
    int btype = 0;
};

// An array has one container type, such as TYPE_STRINGS, while each element carries its own value
// type, here TYPE_STRING. element_type maps the first to the second, and genr_array_set_value uses
// that to check what comes in.
struct sikvo_array_ {
    int type;
    std::vector<value> elems;
};

// Copying a value copies its shared pointers, so the two would still point to one matrix, bundle
// or array. Each such pointer is therefore replaced by a copy of its target. Bundles and arrays
// call back into this function for their own members, so nesting of any depth is duplicated.
static value deep_copy(const value &v)
{
    value c = v;
    if (v.m) c.m.reset(sikvo_matrix_copy(v.m.get()), genr::matrix_deleter());
    if (v.b) c.b.reset(sikvo_bundle_copy(v.b.get()), genr::bundle_deleter());
    if (v.a) {
        int err = 0;
        c.a.reset(sikvo_array_copy(v.a.get(), &err), genr::array_deleter());
    }
    return c;
}

sikvo_bundle *sikvo_bundle_new(void)
{
    // The nothrow form makes a failed allocation return null, which sikvo_bundle_copy tests,
    // instead of throwing through the C interface.
    return new (std::nothrow) sikvo_bundle_;
}

void sikvo_bundle_destroy(sikvo_bundle *b)
{
    delete b;
}

// Copies the creator, the type number and the members with their sizes and notes. Values go
// through deep_copy, so a later change to either bundle leaves the other alone. A null source
// gives null, the same result as a failed allocation.
sikvo_bundle *sikvo_bundle_copy(const sikvo_bundle *b)
{
    if (b == nullptr) return nullptr;
    sikvo_bundle *c = sikvo_bundle_new();
    if (c == nullptr) return nullptr;
    c->creator = b->creator;
    c->btype = b->btype;
    for (const auto &[k, it] : b->items) {
        bundle_item ci;
        ci.v = deep_copy(it.v);
        ci.size = it.size;
        ci.note = it.note;
        c->items.emplace(k, std::move(ci));
    }
    return c;
}

// Removes the members and their notes but leaves the creator and the type number in place.
void sikvo_bundle_void_content(sikvo_bundle *b)
{
    if (b != nullptr) b->items.clear();
}

int sikvo_bundle_delete_data(sikvo_bundle *b, const char *key)
{
    // erase returns the number of members removed, so 0 means the key was absent. That is reported
    // as an error, like a null bundle or key.
    if (b == nullptr || key == nullptr || b->items.erase(key) == 0) {
        sikvo_errmsg_sprintf("The bundle has no member \"%s\"", key ? key : "");
        return ERR_INVALID_ARG;
    }
    return 0;
}

int sikvo_bundle_has_key(const sikvo_bundle *b, const char *key)
{
    return (b != nullptr && key != nullptr && b->items.count(key) > 0) ? 1 : 0;
}

int sikvo_bundle_has_content(const sikvo_bundle *b)
{
    return (b != nullptr && !b->items.empty()) ? 1 : 0;
}

int sikvo_bundle_n_keys(const sikvo_bundle *b)
{
    return b ? (int) b->items.size() : 0;
}

// Returns a new array of key copies in sorted order, owned by the caller. A null bundle gives an
// empty array, not null.
sikvo_array *sikvo_bundle_get_keys(const sikvo_bundle *b, int *err)
{
    sikvo_array *a = sikvo_array_new(TYPE_STRINGS, 0, err);
    if (a == nullptr || b == nullptr) return a;
    for (const auto &kv : b->items) a->elems.push_back(genr::make_string(kv.first));
    return a;
}

// Common end of the setters. An empty or null key is refused; a new key creates a member, and an
// existing one has its value and size replaced. The note is not touched, so setting x, giving it a
// note and setting x again keeps the note.
static int put(sikvo_bundle *b, const char *key, value v, int size = 0)
{
    if (b == nullptr || key == nullptr || *key == '\0') {
        sikvo_errmsg_set("Invalid bundle key");
        return ERR_INVALID_ARG;
    }
    bundle_item &it = b->items[key];
    it.v = std::move(v);
    it.size = size;
    return 0;
}

// Stores an independent copy of v. A series that only refers to outside storage through ref is
// first turned into one holding its own n values, since a bundle must not depend on the dataset's
// arrays staying where they are. For other types n is ignored and the recorded size is 0.
int genr_bundle_set_value(sikvo_bundle *b, const char *key, const value &v, int n)
{
    return put(b, key, deep_copy(v.type == TYPE_SERIES && v.ref
                                 ? genr::make_series(std::vector<double>(v.ref, v.ref + n))
                                 : v),
               v.type == TYPE_SERIES ? n : 0);
}

// Returns a pointer into the bundle, or null when there is no such key, without setting an error
// message. The pointer stays good until that member is deleted or the bundle is cleared or
// destroyed.
const value *genr_bundle_get_value(const sikvo_bundle *b, const char *key)
{
    if (b == nullptr || key == nullptr) return nullptr;
    auto it = b->items.find(key);
    return it == b->items.end() ? nullptr : &it->second.v;
}

int sikvo_bundle_set_string(sikvo_bundle *b, const char *key, const char *s)
{
    return put(b, key, genr::make_string(s ? s : ""));
}

int sikvo_bundle_set_int(sikvo_bundle *b, const char *key, int k)
{
    // make_scalar stores the number as a double in x; the type is then changed so that the member
    // reports itself as an integer while numeric readers still use x.
    value v = genr::make_scalar(k);
    v.type = TYPE_INT;
    return put(b, key, v);
}

int sikvo_bundle_set_scalar(sikvo_bundle *b, const char *key, double x)
{
    return put(b, key, genr::make_scalar(x));
}

int sikvo_bundle_set_matrix(sikvo_bundle *b, const char *key, const sikvo_matrix *m)
{
    // The caller keeps its matrix; the bundle gets a copy of its own.
    sikvo_matrix *c = sikvo_matrix_copy(m);
    if (c == nullptr) return ERR_NO_MEMORY;
    return put(b, key, genr::make_matrix(c));
}

int sikvo_bundle_set_note(sikvo_bundle *b, const char *key, const char *note)
{
    // The presence test must come first, because the indexing below would otherwise create an
    // empty member for an unknown key.
    if (b == nullptr || key == nullptr || b->items.count(key) == 0) return ERR_INVALID_ARG;
    b->items[key].note = note ? note : "";
    return 0;
}

// Takes over data, which must come from malloc for the types released here with free. Scalars,
// series, strings and lists are copied into the value and the block is freed at once; matrices,
// bundles and arrays are adopted as they are. With a type that is not accepted, the function
// returns early and data still belongs to the caller.
int sikvo_bundle_donate_data(sikvo_bundle *b, const char *key, void *data, int type, int size)
{
    value v;
    switch (type) {
    case TYPE_SCALAR: case TYPE_INT: case TYPE_BOOL:
        // Integers and booleans are also read as a double, so data must point to a double
        // whichever of the three types is given.
        v = genr::make_scalar(*(double *) data);
        v.type = type;
        free(data);
        break;
    case TYPE_SERIES: {
        double *x = (double *) data;
        v = genr::make_series(std::vector<double>(x, x + size));
        free(data);
        break;
    }
    case TYPE_MATRIX:
        v = genr::make_matrix((sikvo_matrix *) data);
        break;
    case TYPE_STRING:
        v = genr::make_string((char *) data);
        free(data);
        break;
    case TYPE_LIST: {
        int *l = (int *) data;
        // A C list holds its count in l[0] and its members from l[1] on. The block 2, 7, 9 becomes
        // the two-member list 7, 9.
        v = genr::make_list(std::vector<int>(l + 1, l + 1 + l[0]));
        free(data);
        break;
    }
    case TYPE_BUNDLE:
        v = genr::make_bundle((sikvo_bundle *) data);
        break;
    default:
        if (!sikvo_is_array_type(type)) {
            sikvo_errmsg_set("Invalid type for a bundle member");
            return ERR_INVALID_ARG;
        }
        v = genr::make_array((sikvo_array *) data);
    }
    return put(b, key, std::move(v), size);
}

// Looks up a key and reports a missing one in both the error message and err. On success err is
// left as it was, so callers must set it to 0 beforehand.
static const bundle_item *find_item(const sikvo_bundle *b, const char *key, int *err)
{
    const bundle_item *it = nullptr;
    if (b != nullptr && key != nullptr) {
        auto p = b->items.find(key);
        if (p != b->items.end()) it = &p->second;
    }
    if (it == nullptr) {
        sikvo_errmsg_sprintf("The bundle has no member \"%s\"", key ? key : "");
        if (err) *err = ERR_INVALID_ARG;
    }
    return it;
}

// Adds a type check to find_item. Besides an exact match, any scalar kind satisfies a request for
// another scalar kind, and TYPE_ARRAY accepts every specific array type. That is why the integer
// and boolean getters can ask for TYPE_SCALAR.
static const bundle_item *find_typed(const sikvo_bundle *b, const char *key, int type, int *err)
{
    const bundle_item *it = find_item(b, key, err);
    if (it == nullptr) return nullptr;
    bool ok = it->v.type == type ||
              (sikvo_is_scalar_type(type) && sikvo_is_scalar_type(it->v.type)) ||
              (type == TYPE_ARRAY && sikvo_is_array_type(it->v.type));
    if (!ok) {
        sikvo_errmsg_sprintf("Type mismatch: the bundle member \"%s\" is a %s", key,
                             genr::type_word(it->v.type));
        if (err) *err = ERR_INVALID_ARG;
        return nullptr;
    }
    return it;
}

// The text belongs to the bundle, so the caller must not free it, and must copy it if the member
// may be changed or deleted.
const char *sikvo_bundle_get_string(const sikvo_bundle *b, const char *key, int *err)
{
    const bundle_item *it = find_typed(b, key, TYPE_STRING, err);
    return it ? it->v.str.c_str() : nullptr;
}

double sikvo_bundle_get_scalar(const sikvo_bundle *b, const char *key, int *err)
{
    const bundle_item *it = find_typed(b, key, TYPE_SCALAR, err);
    return it ? it->v.x : NAN;
}

int sikvo_bundle_get_int(const sikvo_bundle *b, const char *key, int *err)
{
    const bundle_item *it = find_typed(b, key, TYPE_SCALAR, err);
    if (it == nullptr) return 0;
    double x = it->v.x;
    // Refuses a value the cast could not carry exactly: NA, an infinity, a fraction such as 2.5,
    // or a magnitude above 2147483647. Without this the conversion to int could be undefined.
    if (!std::isfinite(x) || x != std::floor(x) || std::fabs(x) > 2147483647.0) {
        sikvo_errmsg_sprintf("The bundle member \"%s\" is not an integer", key);
        if (err) *err = ERR_INVALID_ARG;
        return 0;
    }
    return (int) x;
}

int sikvo_bundle_get_bool(const sikvo_bundle *b, const char *key, int deflt)
{
    int err = 0;
    // The key is looked up before find_typed so that an absent member quietly gives the default,
    // with no error message set. A member of a non-scalar type also gives the default.
    const bundle_item *it = (b && key && b->items.count(key)) ? find_typed(b, key, TYPE_SCALAR, &err)
                                                             : nullptr;
    return it ? (it->v.x != 0.0) : deflt;
}

// Returns the bundle's own matrix, not a copy. The caller must not free it, and changes made
// through it show in the bundle.
sikvo_matrix *sikvo_bundle_get_matrix(const sikvo_bundle *b, const char *key, int *err)
{
    const bundle_item *it = find_typed(b, key, TYPE_MATRIX, err);
    return it ? it->v.m.get() : nullptr;
}

sikvo_bundle *sikvo_bundle_get_bundle(const sikvo_bundle *b, const char *key, int *err)
{
    const bundle_item *it = find_typed(b, key, TYPE_BUNDLE, err);
    return it ? it->v.b.get() : nullptr;
}

sikvo_array *sikvo_bundle_get_array(const sikvo_bundle *b, const char *key, int *err)
{
    const bundle_item *it = find_typed(b, key, TYPE_ARRAY, err);
    return it ? it->v.a.get() : nullptr;
}

/* Lists live in the bundle without their count; this gives the caller a
   list of its own, which it frees. */
int *sikvo_bundle_get_list(const sikvo_bundle *b, const char *key, int *err)
{
    const bundle_item *it = find_typed(b, key, TYPE_LIST, err);
    if (it == nullptr) return nullptr;
    int *l = sikvo_list_new((int) it->v.list.size());
    // The members go in from l[1], as the head of a C list is its count. The test of l skips the
    // loop when the allocation failed, and null is returned.
    for (size_t i = 0; l && i < it->v.list.size(); i++) l[i + 1] = it->v.list[i];
    return l;
}

double *sikvo_bundle_get_series(const sikvo_bundle *b, const char *key, int *len, int *err)
{
    const bundle_item *it = find_typed(b, key, TYPE_SERIES, err);
    if (it == nullptr) return nullptr;
    if (len) *len = (int) it->v.s.size();
    // The constness is cast away only to fit the C signature; the values are still the bundle's
    // storage and must not be freed.
    return const_cast<double *>(it->v.s.data());
}

// Generic access for callers that learn the type from the result. What the pointer means depends
// on type: a double for the three scalar kinds, the first value for a series, the text for a
// string, the object itself for the rest. The storage stays with the bundle.
void *sikvo_bundle_get_data_full(const sikvo_bundle *b, const char *key, int *type,
                                 int *size, int *err)
{
    const bundle_item *it = find_item(b, key, err);
    if (it == nullptr) return nullptr;
    if (type) *type = it->v.type;
    if (size) *size = it->size;
    const value &v = it->v;
    switch (v.type) {
    case TYPE_SCALAR: case TYPE_INT: case TYPE_BOOL: return (void *) &v.x;
    case TYPE_SERIES: return (void *) v.s.data();
    case TYPE_MATRIX: return v.m.get();
    case TYPE_STRING: return (void *) v.str.c_str();
    // This points to the first member, with no leading count, unlike the list made by
    // sikvo_bundle_get_list.
    case TYPE_LIST: return (void *) v.list.data();
    case TYPE_BUNDLE: return v.b.get();
    default: return v.a.get();
    }
}

const char *sikvo_bundle_get_note(const sikvo_bundle *b, const char *key)
{
    int err = 0;
    // Testing for the key first keeps a missing member from setting an error message, which
    // find_item would do. Missing and empty notes both return null.
    const bundle_item *it = (b && key && b->items.count(key)) ? find_item(b, key, &err) : nullptr;
    return (it && !it->note.empty()) ? it->note.c_str() : nullptr;
}

const char *sikvo_bundle_get_creator(const sikvo_bundle *b)
{
    return (b && !b->creator.empty()) ? b->creator.c_str() : nullptr;
}

void sikvo_bundle_set_creator(sikvo_bundle *b, const char *name)
{
    if (b != nullptr) b->creator = name ? name : "";
}

int sikvo_bundle_get_type(const sikvo_bundle *b)
{
    return b ? b->btype : 0;
}

/* ---- printing and the literal ---- */

static std::string number_text(double x)
{
    if (std::isnan(x)) return "NA";
    char buf[64];
    // A literal needs a decimal point whatever the user's locale, so the C numeric locale is in
    // force during formatting. The push and pop must stay paired. Seventeen significant digits are
    // enough to read the same double back; 0.1 is written as 0.10000000000000001.
    sikvo_push_c_numeric_locale();
    snprintf(buf, sizeof buf, "%.17g", x);
    sikvo_pop_c_numeric_locale();
    return buf;
}

// Puts a backslash before each quote and backslash, so that neither ends the string early. The
// text a"b becomes "a\"b".
static std::string quoted(const std::string &s)
{
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// Appends the literal of v to out and returns true, or returns false with out unchanged when the
// type has none, as for series, lists and arrays.
static bool literal_of(const value &v, std::string &out)
{
    switch (v.type) {
    case TYPE_SCALAR: case TYPE_INT: case TYPE_BOOL:
        out += number_text(v.x);
        return true;
    case TYPE_STRING:
        out += quoted(v.str);
        return true;
    case TYPE_MATRIX: {
        const sikvo_matrix *m = v.m.get();
        if (m->rows == 0 || m->cols == 0) {
            out += "{}";
            return true;
        }
        out += "{";
        for (int i = 0; i < m->rows; i++) {
            for (int j = 0; j < m->cols; j++) {
                if (j > 0) out += ",";
                out += number_text(sikvo_matrix_get(m, i, j));
            }
            // Columns are parted by commas and rows by semicolons, with none after the last row: a
            // 2 x 2 matrix reads {1,2;3,4}.
            if (i < m->rows - 1) out += ";";
        }
        out += "}";
        return true;
    }
    case TYPE_BUNDLE: {
        int err = 0;
        // Nested bundles recurse through the public function, which returns null as soon as a
        // member at any depth has no literal form.
        char *s = sikvo_bundle_write_constructor(v.b.get(), &err);
        if (s == nullptr) return false;
        out += s;
        free(s);
        return true;
    }
    default:
        return false;
    }
}

// Builds text such as _(n=3, s="abc") in key order and returns a malloc'd copy for the caller to
// free. One member without a literal form makes the whole call fail, with that member named in the
// message. A null bundle is written as _().
char *sikvo_bundle_write_constructor(const sikvo_bundle *b, int *err)
{
    std::string out = "_(";
    bool first = true;
    // As one arm of the conditional is a temporary, the loop runs over a copied map that lives
    // until the loop ends. That suffices for reading; no pointer into it may be kept.
    for (const auto &[k, it] : b ? b->items : std::map<std::string, bundle_item>{}) {
        if (!first) out += ", ";
        first = false;
        out += k + "=";
        if (!literal_of(it.v, out)) {
            sikvo_errmsg_sprintf("The bundle member \"%s\" (%s) has no literal form", k.c_str(),
                                 genr::type_word(it.v.type));
            if (err) *err = ERR_INVALID_ARG;
            return nullptr;
        }
    }
    out += ")";
    return sikvo_strdup(out.c_str());
}

void sikvo_bundle_print(const sikvo_bundle *b, PRN *prn)
{
    if (b == nullptr) return;
    if (b->items.empty()) {
        pputs(prn, "bundle: empty\n");
        return;
    }
    pputs(prn, "bundle:\n");
    for (const auto &[k, it] : b->items) {
        std::string lit;
        // Matrices are caught before literal_of so that only their dimensions are printed, not
        // their contents.
        if (it.v.type == TYPE_MATRIX) {
            pprintf(prn, " %s (matrix: %d x %d)\n", k.c_str(), it.v.m->rows, it.v.m->cols);
        } else if (literal_of(it.v, lit)) {
            pprintf(prn, " %s = %s\n", k.c_str(), lit.c_str());
        } else {
            pprintf(prn, " %s (%s)\n", k.c_str(), genr::type_word(it.v.type));
        }
    }
}

/* ---- arrays ---- */

static int element_type(int atype)
{
    switch (atype) {
    case TYPE_STRINGS: return TYPE_STRING;
    case TYPE_MATRICES: return TYPE_MATRIX;
    case TYPE_BUNDLES: return TYPE_BUNDLE;
    case TYPE_LISTS: return TYPE_LIST;
    case TYPE_ARRAYS: return TYPE_ARRAY;
    default: return TYPE_NONE;
    }
}

// Makes an array of n default elements: empty strings, null matrices, empty bundles, empty lists,
// or empty string arrays for an array of arrays. A type that is not an array type, or a negative
// n, gives null and an error; err is not written on success.
sikvo_array *sikvo_array_new(int type, int n, int *err)
{
    if (element_type(type) == TYPE_NONE || n < 0) {
        sikvo_errmsg_set("Invalid array type");
        if (err) *err = ERR_INVALID_ARG;
        return nullptr;
    }
    sikvo_array *a = new (std::nothrow) sikvo_array_;
    if (a == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    a->type = type;
    value empty;
    switch (element_type(type)) {
    case TYPE_STRING: empty = genr::make_string(""); break;
    case TYPE_MATRIX: empty = genr::make_matrix(sikvo_null_matrix_new()); break;
    case TYPE_BUNDLE: empty = genr::make_bundle(sikvo_bundle_new()); break;
    case TYPE_LIST: empty = genr::make_list({}); break;
    default: empty = genr::make_array(sikvo_array_new(TYPE_STRINGS, 0, nullptr)); break;
    }
    // Each element is copied from the pattern separately. Pushing the pattern itself would leave
    // the elements sharing one matrix or bundle.
    for (int i = 0; i < n; i++) a->elems.push_back(deep_copy(empty));
    return a;
}

void sikvo_array_destroy(sikvo_array *a)
{
    delete a;
}

sikvo_array *sikvo_array_copy(const sikvo_array *a, int *err)
{
    if (a == nullptr) {
        if (err) *err = ERR_INVALID_ARG;
        return nullptr;
    }
    sikvo_array *c = new (std::nothrow) sikvo_array_;
    if (c == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    c->type = a->type;
    for (const value &v : a->elems) c->elems.push_back(deep_copy(v));
    return c;
}

int sikvo_array_get_length(const sikvo_array *a)
{
    return a ? (int) a->elems.size() : 0;
}

int sikvo_array_get_type(const sikvo_array *a)
{
    return a ? a->type : TYPE_NONE;
}

// Returns the element's own storage, or null for an index outside 0 to length - 1. The caller must
// not free it.
void *sikvo_array_get_data(const sikvo_array *a, int i)
{
    if (a == nullptr || i < 0 || i >= (int) a->elems.size()) return nullptr;
    const value &v = a->elems[i];
    switch (v.type) {
    case TYPE_STRING: return (void *) v.str.c_str();
    case TYPE_MATRIX: return v.m.get();
    case TYPE_BUNDLE: return v.b.get();
    case TYPE_LIST: return nullptr;  /* lists through sikvo_array_get_list */
    default: return v.a.get();
    }
}

int *sikvo_array_get_list(const sikvo_array *a, int i)
{
    const value *v = genr_array_get_value(a, i);
    if (v == nullptr || v->type != TYPE_LIST) return nullptr;
    int *l = sikvo_list_new((int) v->list.size());
    for (size_t k = 0; l && k < v->list.size(); k++) l[k + 1] = v->list[k];
    return l;
}

sikvo_bundle *sikvo_array_get_bundle(const sikvo_array *a, int i)
{
    return (a && a->type == TYPE_BUNDLES) ? (sikvo_bundle *) sikvo_array_get_data(a, i) : nullptr;
}

// Stores a copy of v at the 0-based position i. An index equal to the length appends, so an array
// grows by one element at a time; with three elements, 3 is accepted and 4 is refused. The array
// itself must not be null.
int genr_array_set_value(sikvo_array *a, int i, const value &v)
{
    int want = element_type(a->type);
    // A matrix array also accepts a scalar, which is stored below as a matrix.
    bool ok = v.type == want || (want == TYPE_ARRAY && sikvo_is_array_type(v.type)) ||
              (want == TYPE_MATRIX && sikvo_is_scalar_type(v.type));
    if (!ok) {
        sikvo_errmsg_sprintf("Type mismatch: an array of %s cannot hold a %s",
                             genr::type_word(a->type), genr::type_word(v.type));
        return ERR_INVALID_ARG;
    }
    if (i < 0 || i > (int) a->elems.size()) {
        // The message gives the index as the user counts it, from 1.
        sikvo_errmsg_sprintf("Index %d is out of bounds", i + 1);
        return ERR_INVALID_ARG;
    }
    // The copy is complete before the array changes, so v may itself be an element of this same
    // array.
    value c = (want == TYPE_MATRIX && v.type != TYPE_MATRIX)
              ? genr::make_matrix(sikvo_matrix_copy(genr::as_matrix(v, "array").get()))
              : deep_copy(v);
    if (i == (int) a->elems.size()) {
        a->elems.push_back(std::move(c));
    } else {
        a->elems[i] = std::move(c);
    }
    return 0;
}

const value *genr_array_get_value(const sikvo_array *a, int i)
{
    return (a && i >= 0 && i < (int) a->elems.size()) ? &a->elems[i] : nullptr;
}

// Reads elem according to the array's type: text, a matrix, a bundle, a counted C list or an
// array. The caller keeps elem, since copies are stored; the checks on type and index are left to
// genr_array_set_value.
int sikvo_array_set_data(sikvo_array *a, int i, const void *elem)
{
    if (a == nullptr || elem == nullptr) return ERR_INVALID_ARG;
    value v;
    switch (element_type(a->type)) {
    case TYPE_STRING: v = genr::make_string((const char *) elem); break;
    case TYPE_MATRIX: v = genr::make_matrix(sikvo_matrix_copy((const sikvo_matrix *) elem)); break;
    case TYPE_BUNDLE: v = genr::make_bundle(sikvo_bundle_copy((const sikvo_bundle *) elem)); break;
    case TYPE_LIST: {
        const int *l = (const int *) elem;
        v = genr::make_list(std::vector<int>(l + 1, l + 1 + l[0]));
        break;
    }
    default: {
        int err = 0;
        v = genr::make_array(sikvo_array_copy((const sikvo_array *) elem, &err));
    }
    }
    return genr_array_set_value(a, i, v);
}

int sikvo_is_bundle(const char *name)
{
    return name != nullptr && get_bundle_by_name(name) != nullptr;
}

GList *sikvo_bundle_get_sorted_items(const sikvo_bundle *b)
{
    GList *items = nullptr;
    if (b == nullptr) return nullptr;
    // The items are allocated here, but their key, note and data point into the bundle. They are
    // usable only while those members stay unchanged, and whoever frees the list must leave these
    // pointers alone.
    for (const auto &[key, it] : b->items) {  // std::map: key order
        auto *bi = (bundled_item *) calloc(1, sizeof(bundled_item));
        if (bi == nullptr) break;
        int err = 0;
        bi->data = sikvo_bundle_get_data_full(b, key.c_str(), &bi->type, &bi->size, &err);
        bi->note = it.note.empty() ? nullptr : it.note.c_str();
        bi->key = key.c_str();
        // Prepending and reversing once at the end avoids walking to the tail of the list for each
        // member.
        items = g_list_prepend(items, bi);
    }
    return g_list_reverse(items);
}

// Finds a bundled series by the address of its values, not by name, and returns it as a new
// one-column matrix. The data argument must therefore be a pointer got from this same bundle, such
// as the one sikvo_bundle_get_data_full returns; equal values stored elsewhere do not match.
sikvo_matrix *bundle_get_virtual_object(const sikvo_bundle *b, int type, const void *data,
                                        const dataset_record *, int *err)
{
    if (err) *err = 0;
    static const std::map<std::string, bundle_item> none;
    for (const auto &[key, it] : b ? b->items : none) {  // by reference: data pointers stay
        if (it.v.type != type || type != TYPE_SERIES || (const void *) it.v.s.data() != data) continue;
        sikvo_matrix *m = sikvo_matrix_alloc((int) it.v.s.size(), 1);
        if (m == nullptr) {
            if (err) *err = ERR_NO_MEMORY;
            return nullptr;
        }
        std::copy(it.v.s.begin(), it.v.s.end(), m->val);
        return m;
    }
    sikvo_errmsg_set("No such bundled series");
    if (err) *err = ERR_INVALID_ARG;
    return nullptr;
}

// No state-space models in this library: only their bundles (type 1)
// would have names to give.
char **kalman_bundle_get_matrix_names(const sikvo_bundle *, int *n)
{
    if (n) *n = 0;
    return nullptr;
}

char **kalman_bundle_get_scalar_names(const sikvo_bundle *, int *n)
{
    if (n) *n = 0;
    return nullptr;
}
