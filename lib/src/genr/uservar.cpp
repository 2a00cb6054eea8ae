// The store of user variables (scalars, matrices, strings, lists, bundles,
// arrays) with its levels: a function call runs one level deeper, sees
// only its own level, and leaving the level drops its variables.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "genr_internal.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

// Keeps each user variable as a separately allocated record in one vector, tagged with the call
// level it was created at. Look-ups by name see only the current level, so one name can exist at
// several levels at once. Adding a value hands it to the store, which frees it by type on
// deletion, on replacement or when its level is popped; the getters lend pointers without giving
// up ownership. Changes to the set of records, to a name or to the level move an epoch on, which
// makes remembered look-ups stale. Private matrices sit in a list of their own, outside the
// levels.
struct user_var_ {
    char name[VNAMELEN];
    int type;
    int level;
    // Keeps the variable out of listings, counts and callback events; look-ups by name still find
    // it.
    int hidden;
    // Owned by the record; type decides how it is read and freed, so the two must change together.
    void *ptr;
};

namespace {

// A static inside a function is built at first use, so the store is ready even if called during
// the start-up of another source file.
std::vector<user_var *> &vars()
{
    static std::vector<user_var *> v;
    return v;
}

int level_now = 0;
/* Bumped by every change to which variables exist or are visible; look-ups
   remembered under an older epoch are made again. */
unsigned long epoch_now = 1;

void store_changed()
{
    epoch_now++;
}

// Scalars, strings and lists take the last branch, so their memory must come from malloc or a
// compatible allocator, not from new.
void free_value(int type, void *ptr)
{
    switch (type) {
    case TYPE_MATRIX: sikvo_matrix_free((sikvo_matrix *) ptr); break;
    case TYPE_BUNDLE: sikvo_bundle_destroy((sikvo_bundle *) ptr); break;
    default:
        if (sikvo_is_array_type(type)) {
            sikvo_array_destroy((sikvo_array *) ptr);
        } else {
            free(ptr);
        }
    }
}

// Event 1 follows an addition and 2 precedes a removal. Only visible variables at level 0 are
// reported, so what a function does with its own variables raises no events.
void notify(const user_var *uv, int event)
{
    USER_VAR_FUNC fn = get_user_var_callback();
    if (fn != nullptr && uv->level == 0 && !uv->hidden) fn(uv->name, uv->type, event);
}

// All array types count as one kind, so asking for an array of one element type also finds an
// array of another.
bool same_kind(int a, int b)
{
    return a == b || (sikvo_is_array_type(a) && sikvo_is_array_type(b));
}

void destroy_var(user_var *uv)
{
    free_value(uv->type, uv->ptr);
    free(uv);
}

} // namespace

namespace genr {

user_var *find_var(const char *name)
{
    if (name == nullptr) return nullptr;
    for (user_var *uv : vars()) {
        if (uv->level == level_now && strcmp(uv->name, name) == 0) return uv;
    }
    return nullptr;
}

// The name is not compared with the one remembered, so a cache must serve a single name. A failed
// look-up is remembered as well, as null, until the epoch moves. Since the epoch starts at 1, a
// cache holding epoch 0 is looked up afresh.
user_var *find_var_cached(const char *name, var_cache &c)
{
    if (c.epoch != epoch_now) {
        c.uv = find_var(name);
        c.epoch = epoch_now;
    }
    return c.uv;
}

// The type is tested on each call and the pointer read from the record, not the cache, so a value
// replaced in place is seen without a new epoch.
double *find_scalar_cached(const char *name, var_cache &c)
{
    user_var *uv = find_var_cached(name, c);
    return (uv != nullptr && uv->type == TYPE_SCALAR) ? (double *) uv->ptr : nullptr;
}

} // namespace genr

user_var *get_user_var_by_name(const char *name)
{
    return genr::find_var(name);
}

user_var *get_user_var_of_type_by_name(const char *name, int type)
{
    user_var *uv = genr::find_var(name);
    return (uv != nullptr && same_kind(uv->type, type)) ? uv : nullptr;
}

// Matches the address of the value, not its contents, and searches every level, unlike the
// look-ups by name.
user_var *get_user_var_by_data(const void *data)
{
    for (user_var *uv : vars()) {
        if (data != nullptr && uv->ptr == data) return uv;
    }
    return nullptr;
}

const char *user_var_get_name_by_data(const void *data)
{
    user_var *uv = get_user_var_by_data(data);
    return uv ? uv->name : nullptr;
}

const char *user_var_get_name(const user_var *uv) { return uv ? uv->name : nullptr; }
int user_var_get_type(const user_var *uv) { return uv ? uv->type : TYPE_NONE; }
void *user_var_get_value(const user_var *uv) { return uv ? uv->ptr : nullptr; }
// A null variable reports 0, which is also the level of the main program.
int user_var_get_level(const user_var *uv) { return uv ? uv->level : 0; }

double user_var_get_scalar_value(const user_var *uv)
{
    return (uv && uv->type == TYPE_SCALAR) ? *(double *) uv->ptr : NAN;
}

// The name is checked first, so it is known to fit when copied. Remembered look-ups for both the
// old and the new name would be wrong afterwards, hence the new epoch.
int user_var_set_name(user_var *uv, const char *name)
{
    if (uv == nullptr || check_varname(name) != 0) return ERR_INVALID_ARG;
    snprintf(uv->name, VNAMELEN, "%s", name);
    store_changed();
    return 0;
}

int user_var_privatize_by_name(const char *name)
{
    user_var *uv = genr::find_var(name);
    if (uv == nullptr) return ERR_UNKNOWN_SERIES;
    uv->hidden = 1;
    return 0;
}

// Does no checking of its own: callers must have made sure the name is free at this level. The
// value belongs to the store from here on, and is freed even when the record cannot be allocated.
static int add_var(const char *name, int type, void *value)
{
    user_var *uv = (user_var *) calloc(1, sizeof *uv);
    if (uv == nullptr) {
        free_value(type, value);
        return ERR_NO_MEMORY;
    }
    snprintf(uv->name, VNAMELEN, "%s", name);
    uv->type = type;
    uv->level = level_now;
    uv->ptr = value;
    vars().push_back(uv);
    store_changed();
    // Sent once the record is in the vector, so a callback that looks the name up finds it.
    notify(uv, 1);
    return 0;
}

// Takes over the value whether or not it succeeds, so the caller must not free or use it after an
// error.
int user_var_add(const char *name, int type, void *value)
{
    if (name == nullptr || *name == '\0' || value == nullptr) {
        free_value(type, value);
        sikvo_errmsg_set("A variable needs a name and a value");
        return ERR_INVALID_ARG;
    }
    if (genr::find_var(name) != nullptr) {
        free_value(type, value);
        sikvo_errmsg_sprintf("The name '%s' is already in use", name);
        return ERR_INVALID_ARG;
    }
    return add_var(name, type, value);
}

/* Replacing with a value of another type is a delete and an add, so that
   the program's listing of variables by type stays right. */
int user_var_add_or_replace(const char *name, int type, void *value)
{
    user_var *uv = genr::find_var(name);
    if (uv == nullptr) return user_var_add(name, type, value);
    if (value == nullptr) return ERR_INVALID_ARG;
    // Types are compared exactly here, so going from one array type to another also takes the
    // delete and add route, with event 2 followed by event 1.
    if (uv->type != type) {
        int err = user_var_delete(uv);
        return err ? err : add_var(name, type, value);
    }
    // Passing back the pointer already stored is allowed, and the test keeps it from being freed
    // while still in use. The record stays the same, so remembered look-ups remain valid and no
    // epoch change is needed.
    if (uv->ptr != value) {
        free_value(uv->type, uv->ptr);
        uv->ptr = value;
    }
    return 0;
}

// Searches by address before touching the record, so a pointer that is not in the store gives an
// error without being read.
int user_var_delete(user_var *uv)
{
    auto &v = vars();
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == uv) {
            // told while the variable can still be found, so that whatever
            // shows it can let go of it first
            notify(uv, 2);
            v.erase(v.begin() + (long) i);
            store_changed();
            destroy_var(uv);
            return 0;
        }
    }
    return ERR_UNKNOWN_SERIES;
}

int user_var_delete_by_name(const char *name, PRN *prn)
{
    user_var *uv = genr::find_var(name);
    if (uv == nullptr) {
        sikvo_errmsg_sprintf("The symbol '%s' is undefined", name ? name : "");
        return ERR_UNKNOWN_SERIES;
    }
    int err = user_var_delete(uv);
    if (!err && prn != nullptr) pprintf(prn, "Deleted %s\n", name);
    return err;
}

int sikvo_is_user_var(const char *name)
{
    return genr::find_var(name) != nullptr;
}

int push_user_var_level(void)
{
    // The variables of the calling level drop out of sight, so look-ups remembered there must not
    // be reused.
    store_changed();
    return ++level_now;
}

int pop_user_var_level(void)
{
    // Level 0 cannot be popped; its variables go through deletion or destroy_user_vars.
    if (level_now == 0) return 0;
    store_changed();
    auto &v = vars();
    // Runs backwards so that erasing entry i does not shift the entries still to be visited. No
    // events are sent, since notify reports level 0 only.
    for (size_t i = v.size(); i-- > 0;) {
        if (v[i]->level == level_now) {
            destroy_var(v[i]);
            v.erase(v.begin() + (long) i);
        }
    }
    return --level_now;
}

int current_user_var_level(void)
{
    return level_now;
}

// Clears all levels at once without sending events, and returns to level 0 even when called from
// inside a function level.
void destroy_user_vars(void)
{
    for (user_var *uv : vars()) destroy_var(uv);
    vars().clear();
    store_changed();
    level_now = 0;
    destroy_private_matrices();
}

// The list cells belong to the caller, but the records they point to stay in the store: free the
// list with g_list_free, not its contents. An empty result is null, which is GLib's empty list.
GList *user_var_list_for_type(int type)
{
    GList *list = nullptr;
    for (user_var *uv : vars()) {
        if (uv->level == level_now && !uv->hidden && same_kind(uv->type, type)) {
            list = g_list_append(list, uv);
        }
    }
    return list;
}

// The names are not copies; they point into the records and last only as long as the variables do.
GList *user_var_names_for_type(int type)
{
    GList *list = nullptr;
    for (user_var *uv : vars()) {
        if (uv->level == level_now && !uv->hidden && same_kind(uv->type, type)) {
            list = g_list_append(list, uv->name);
        }
    }
    return list;
}

static int count_of(int type)
{
    int n = 0;
    for (user_var *uv : vars()) {
        n += (uv->level == level_now && !uv->hidden && same_kind(uv->type, type));
    }
    return n;
}

int n_user_matrices(void) { return count_of(TYPE_MATRIX); }
int n_user_bundles(void) { return count_of(TYPE_BUNDLE); }
int n_user_scalars(void) { return count_of(TYPE_SCALAR); }
int n_user_lists(void) { return count_of(TYPE_LIST); }

int sikvo_type_from_name(const char *name, const dataset_record *dset)
{
    // A series takes precedence over a user variable of the same name.
    if (dset != nullptr && genr::series_number(dset, name) >= 0) return TYPE_SERIES;
    user_var *uv = genr::find_var(name);
    return uv ? uv->type : TYPE_NONE;
}

// Returns 0 for a usable name, otherwise an error code with the reason in the error message. "x_1"
// has a valid form, "_x" and "2x" fail on the first character, and "x.1" fails on the dot. Whether
// a variable already has the name is not tested here.
int check_varname(const char *name)
{
    if (name == nullptr || *name == '\0') {
        sikvo_errmsg_set("A name is needed");
        return ERR_INVALID_ARG;
    }
    // One place in the VNAMELEN buffer is kept for the terminating zero.
    if (strlen(name) >= VNAMELEN) {
        sikvo_errmsg_sprintf("'%s': name is too long (max %d characters)", name, VNAMELEN - 1);
        return ERR_INVALID_ARG;
    }
    if (!g_ascii_isalpha(name[0])) {
        sikvo_errmsg_sprintf("'%s': the name must start with a letter", name);
        return ERR_INVALID_ARG;
    }
    for (const char *p = name; *p; p++) {
        if (!g_ascii_isalnum(*p) && *p != '_') {
            sikvo_errmsg_sprintf("'%s': the name contains an illegal character '%c'", name, *p);
            return ERR_INVALID_ARG;
        }
    }
    // Compared with case, so "TRUE" is refused and "True" is not.
    static const char *reserved[] = {"const", "obs", "NA", "null", "inf", "nan", "TRUE", "FALSE",
                                     "dataset", "series", "scalar", "matrix", "string", "list",
                                     "bundle", "genr", "strings", "matrices", "bundles", "lists",
                                     "arrays"};
    for (const char *r : reserved) {
        if (strcmp(name, r) == 0) {
            sikvo_errmsg_sprintf("'%s' is a reserved word", name);
            return ERR_INVALID_ARG;
        }
    }
    if (genr::function_index(name) >= 0) {
        sikvo_errmsg_sprintf("'%s' is the name of a built-in function", name);
        return ERR_INVALID_ARG;
    }
    return 0;
}

const char *temp_name_for_bundle(void)
{
    return "bundle___";
}

/* ---- by type ---- */

sikvo_matrix *get_matrix_by_name(const char *name)
{
    user_var *uv = get_user_var_of_type_by_name(name, TYPE_MATRIX);
    return uv ? (sikvo_matrix *) uv->ptr : nullptr;
}

sikvo_bundle *get_bundle_by_name(const char *name)
{
    user_var *uv = get_user_var_of_type_by_name(name, TYPE_BUNDLE);
    return uv ? (sikvo_bundle *) uv->ptr : nullptr;
}

const char *get_string_by_name(const char *name)
{
    user_var *uv = get_user_var_of_type_by_name(name, TYPE_STRING);
    return uv ? (const char *) uv->ptr : nullptr;
}

// Moves the bundle out of the store: the record is freed but the bundle is not, and the caller
// becomes its owner. On failure *err is set if err is given; on success it is left untouched.
sikvo_bundle *sikvo_bundle_pull_from_stack(const char *name, int *err)
{
    user_var *uv = get_user_var_of_type_by_name(name, TYPE_BUNDLE);
    if (uv == nullptr) {
        sikvo_errmsg_sprintf("%s: no such bundle", name ? name : "");
        if (err) *err = ERR_BAD_DATA;
        return nullptr;
    }
    // As in user_var_delete, listeners are told while the name can still be looked up.
    notify(uv, 2);
    sikvo_bundle *b = (sikvo_bundle *) uv->ptr;
    auto &v = vars();
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == uv) v.erase(v.begin() + (long) i);
    }
    store_changed();
    free(uv);
    return b;
}

// On success the store owns m and has freed the old matrix, unless they are the same one. On
// failure m still belongs to the caller.
int user_matrix_replace_matrix_by_name(const char *name, sikvo_matrix *m)
{
    user_var *uv = get_user_var_of_type_by_name(name, TYPE_MATRIX);
    if (uv == nullptr || m == nullptr) {
        sikvo_errmsg_sprintf("%s: no such matrix", name ? name : "");
        return ERR_UNKNOWN_SERIES;
    }
    if (uv->ptr != m) sikvo_matrix_free((sikvo_matrix *) uv->ptr);
    uv->ptr = m;
    return 0;
}

// Stores a copy, so the caller keeps m; an existing variable of that name is replaced whatever its
// type.
int copy_matrix_as(const sikvo_matrix *m, const char *name, int)
{
    sikvo_matrix *c = sikvo_matrix_copy(m);
    if (c == nullptr) return ERR_NO_MEMORY;
    return user_var_add_or_replace(name, TYPE_MATRIX, c);
}

namespace {
struct private_matrix {
    std::string name;
    sikvo_matrix *m;
};
std::vector<private_matrix> &private_matrices()
{
    static std::vector<private_matrix> p;
    return p;
}
} // namespace

// Takes ownership of m on success. A second matrix under the same name frees the first, so
// pointers obtained earlier from genr_private_matrix then no longer hold.
int private_matrix_add(sikvo_matrix *m, const char *name)
{
    if (m == nullptr || name == nullptr) return ERR_INVALID_ARG;
    for (auto &p : private_matrices()) {
        if (p.name == name) {
            if (p.m != m) sikvo_matrix_free(p.m);
            p.m = m;
            return 0;
        }
    }
    private_matrices().push_back({name, m});
    return 0;
}

sikvo_matrix *genr_private_matrix(const char *name)
{
    for (auto &p : private_matrices()) {
        if (p.name == name) return p.m;
    }
    return nullptr;
}

void destroy_private_matrices(void)
{
    for (auto &p : private_matrices()) sikvo_matrix_free(p.m);
    private_matrices().clear();
}

/* ---- scalars ---- */

int sikvo_scalar_add(const char *name, double x)
{
    int err = check_varname(name);
    if (err) return err;
    double *p = (double *) malloc(sizeof(double));
    if (p == nullptr) return ERR_NO_MEMORY;
    *p = x;
    return user_var_add(name, TYPE_SCALAR, p);
}

int sikvo_is_scalar(const char *name)
{
    return get_user_var_of_type_by_name(name, TYPE_SCALAR) != nullptr;
}

double sikvo_scalar_get_value(const char *name, int *err)
{
    user_var *uv = get_user_var_of_type_by_name(name, TYPE_SCALAR);
    if (uv == nullptr) {
        sikvo_errmsg_sprintf("%s: no such scalar", name ? name : "");
        if (err) *err = ERR_UNKNOWN_SERIES;
        return NAN;
    }
    return *(double *) uv->ptr;
}

// Writes into the existing cell, so pointers from find_scalar_cached stay good and see the new
// value.
int sikvo_scalar_set_value(const char *name, double x)
{
    user_var *uv = get_user_var_of_type_by_name(name, TYPE_SCALAR);
    if (uv == nullptr) {
        sikvo_errmsg_sprintf("%s: no such scalar", name ? name : "");
        return ERR_UNKNOWN_SERIES;
    }
    *(double *) uv->ptr = x;
    return 0;
}

/* ---- named lists ---- */

int *get_list_by_name(const char *name)
{
    user_var *uv = get_user_var_of_type_by_name(name, TYPE_LIST);
    return uv ? (int *) uv->ptr : nullptr;
}

int remember_list(const int *list, const char *name, PRN *prn)
{
    if (list == nullptr || name == nullptr || *name == '\0') {
        sikvo_errmsg_set("A list needs a name");
        return ERR_INVALID_ARG;
    }
    if (get_user_var_by_name(name) == nullptr) {
        /* Helper lists such as "HFL___1" may use any name the program
           picks; only a clash with a function name is refused. */
        if (genr::function_index(name) >= 0) return check_varname(name);
    }
    // The store frees its lists, so it needs a copy of its own; the caller keeps the one passed
    // in.
    int *copy = sikvo_list_copy(list);
    if (copy == nullptr) return ERR_NO_MEMORY;
    int err = user_var_add_or_replace(name, TYPE_LIST, copy);
    if (!err && prn != nullptr) pprintf(prn, "Added list %s\n", name);
    return err;
}

// Covers all levels and hidden lists too, since a list held by a calling function still refers to
// its series. Element 0 is the count and members start at 1: {3, 2, 7, 5} gives 7. Separators are
// skipped, and with no members at all the result is 0.
int max_varno_in_saved_lists(void)
{
    int vmax = 0;
    for (user_var *uv : vars()) {
        if (uv->type != TYPE_LIST) continue;
        const int *l = (const int *) uv->ptr;
        for (int k = 1; l != nullptr && k <= l[0]; k++) {
            if (l[k] != LISTSEP && l[k] > vmax) vmax = l[k];
        }
    }
    return vmax;
}

// Finds a list at the current level whose m members are i, i + 1 and so on: m = 3 and i = 5 match
// {3, 5, 6, 7} but not {3, 5, 7, 6}. If several match, the one stored first wins. The name
// returned belongs to the record.
const char *get_listname_by_consecutive_content(int m, int i)
{
    for (user_var *uv : vars()) {
        if (uv->level != level_now || uv->type != TYPE_LIST) continue;
        const int *l = (const int *) uv->ptr;
        if (l[0] != m) continue;
        bool ok = true;
        for (int k = 1; k <= m && ok; k++) ok = (l[k] == i + k - 1);
        if (ok) return uv->name;
    }
    return nullptr;
}

// Returns a newly allocated string, which the caller releases with g_free.
char *name_conflict_message(const char *name, int type)
{
    return g_strdup_printf("The name %s is already in use", name);
}
