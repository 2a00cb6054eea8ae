// Calls of user functions from C: arguments pushed one by one with their
// types, the call run, and the result handed back in the type asked for.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "sikvo/bundle.h"
#include "sikvo/matrix.h"
#include "sikvo/strutils.h"
#include "pkg_internal.h"
#include "../tuvik/ufunc_internal.h"

// Collects arguments for a user function, runs it and hands back its result. A call is made by
// fncall_new or get_pkg_function_call, filled by the push functions, run by sikvo_function_exec
// and released by fncall_destroy. Arguments are deep copies owned by the call and cleared with it,
// while the function is only pointed to and must outlive the call. Series are the special case:
// they are pushed as names and become values only at execution, when the dataset is known.
struct fncall_ {
    ufunc *fn = nullptr;                 // borrowed
    std::vector<sikvo_value> args;
    ~fncall_()
    {
        for (auto &a : args) sikvo_value_clear(&a);
    }
};

namespace {

// A deep copy of value (of a variable's type) as a call argument.
int make_arg(int type, void *value, sikvo_value &a)
{
    a = sikvo_value{};
    // A null value is not an error: it gives an empty argument of type TYPE_NONE.
    if (value == nullptr || type == TYPE_NONE) return 0;
    a.type = type;
    if (sikvo_is_scalar_type(type)) {
        a.type = TYPE_SCALAR;
        // All scalar types end up as TYPE_SCALAR, and value must point to a double even when type
        // is TYPE_INT or TYPE_BOOL.
        a.x = *(double *) value;
    } else if (type == TYPE_STRING) {
        a.s = strdup((const char *) value);
    } else if (type == TYPE_MATRIX) {
        a.m = sikvo_matrix_copy((const sikvo_matrix *) value);
    } else if (type == TYPE_LIST) {
        a.list = sikvo_list_copy((const int *) value);
    } else if (type == TYPE_BUNDLE) {
        a.b = sikvo_bundle_copy((const sikvo_bundle *) value);
    } else if (sikvo_is_array_type(type)) {
        int err = 0;
        a.a = sikvo_array_copy((const sikvo_array *) value, &err);
        if (err) return err;
    } else {
        sikvo_errmsg_sprintf("An argument of type %d cannot be passed here", type);
        return ERR_INVALID_ARG;
    }
    // A null pointer from one of the copy functions shows up here and is taken as a lack of
    // memory. The caller clears a on failure.
    bool made = sikvo_is_scalar_type(type) || a.s || a.m || a.list || a.b || a.a;
    return made ? 0 : ERR_NO_MEMORY;
}

// A series argument is passed by name: the values of that series.
int series_arg(const char *name, dataset_record *dset, sikvo_value &a)
{
    // A missing dataset or name gives -1 and so ends in the same error as an unknown series.
    int v = dset && name ? current_series_index(dset, name) : -1;
    if (v < 0) {
        sikvo_errmsg_sprintf("%s: no such series", name ? name : "");
        return ERR_UNKNOWN_SERIES;
    }
    a.type = TYPE_SERIES;
    // The argument gets its own copy of all dset->n values, so clearing it later does not touch
    // the dataset.
    a.series = (double *) malloc(dset->n * sizeof(double));
    if (a.series == nullptr) return ERR_NO_MEMORY;
    memcpy(a.series, dset->Z[v], dset->n * sizeof(double));
    g_strlcpy(a.refname, name, VNAMELEN);
    return 0;
}

// Moves the result out of r: the pointer goes to the caller and r's field is set to null, so the
// later sikvo_value_clear in sikvo_function_exec cannot free it. On a mismatch r keeps its
// contents and they are freed there. For TYPE_INT and TYPE_BOOL, too, result must point to a
// double.
int store_result(sikvo_value &r, int rettype, void *result)
{
    if (result == nullptr || rettype == TYPE_NONE) return 0;
    if (rettype == TYPE_SCALAR || rettype == TYPE_INT || rettype == TYPE_BOOL) {
        if (!sikvo_is_scalar_type(r.type)) goto mismatch;
        *(double *) result = r.x;
        return 0;
    }
    switch (rettype) {
    case TYPE_BUNDLE:
        if (r.type != TYPE_BUNDLE) goto mismatch;
        *(sikvo_bundle **) result = r.b;
        r.b = nullptr;
        return 0;
    case TYPE_LIST:
        if (r.type != TYPE_LIST) goto mismatch;
        *(int **) result = r.list;
        r.list = nullptr;
        return 0;
    case TYPE_MATRIX:
        if (r.type != TYPE_MATRIX) goto mismatch;
        *(sikvo_matrix **) result = r.m;
        r.m = nullptr;
        return 0;
    case TYPE_STRING:
        if (r.type != TYPE_STRING) goto mismatch;
        *(char **) result = r.s;
        r.s = nullptr;
        return 0;
    default:
        if (!sikvo_is_array_type(rettype) || !sikvo_is_array_type(r.type)) goto mismatch;
        *(sikvo_array **) result = r.a;
        r.a = nullptr;
        return 0;
    }
mismatch:
    sikvo_errmsg_sprintf("The function returned %s, not %s", sikvo_type_get_name(r.type),
                         sikvo_type_get_name(rettype));
    return ERR_INVALID_ARG;
}

} // namespace

fncall *fncall_new(ufunc *fn, int)
{
    if (fn == nullptr) return nullptr;
    fncall *call = new fncall_;
    call->fn = fn;
    return call;
}

void fncall_destroy(fncall *call)
{
    delete call;
}

// A name, given directly or taken from the variable uv, makes this a reference argument: after the
// call its value is stored back under that name. Without one the argument is a plain copy.
int push_function_arg(fncall *call, const char *name, void *uv, int type, void *value)
{
    if (call == nullptr) return ERR_INVALID_ARG;
    sikvo_value a{};
    if (uv != nullptr && name == nullptr) name = user_var_get_name((user_var *) uv);
    int err = make_arg(type, value, a);
    if (!err && name != nullptr) {
        a.byref = 1;
        g_strlcpy(a.refname, name, VNAMELEN);
    }
    if (err) {
        sikvo_value_clear(&a);
        return err;
    }
    // From here the call owns what a points to, which is why a is cleared only on the error path
    // above.
    call->args.push_back(a);
    return 0;
}

int push_anon_function_arg(fncall *call, int type, void *value)
{
    return push_function_arg(call, nullptr, nullptr, type, value);
}

int push_function_args(fncall *call, ...)
{
    va_list ap;
    va_start(ap, call);
    int err = 0;
    // Arguments come as pairs of a type and a pointer, ended by a type of -1: TYPE_SCALAR, &x,
    // TYPE_STRING, s, -1 pushes two. Without the -1 the loop would read past the arguments. The
    // first failure stops it, and what was pushed before stays in the call.
    for (int type; !err && (type = va_arg(ap, int)) != -1;) {
        err = push_anon_function_arg(call, type, va_arg(ap, void *));
    }
    va_end(ap);
    return err;
}

int sikvo_function_exec(fncall *call, int rettype, dataset_record *dset, void *result, PRN *prn)
{
    if (call == nullptr || call->fn == nullptr) return ERR_INVALID_ARG;
    // series travel by name: their values are taken now, from this dataset
    for (size_t i = 0; i < call->args.size() && i < call->fn->params.size(); i++) {
        sikvo_value &a = call->args[i];
        int pt = call->fn->params[i].type;
        // Only a string handed to a series parameter is read as a series name; other arguments go
        // through unchanged.
        if ((pt == TYPE_SERIES || pt == TYPE_SERIES_REF) && a.type == TYPE_STRING) {
            // The name and the reference flag are saved first, because clearing a releases the
            // string and series_arg then fills a anew.
            std::string name = a.s ? a.s : "";
            int byref = a.byref;
            sikvo_value_clear(&a);
            int err = series_arg(name.c_str(), dset, a);
            if (err) return err;
            a.byref = byref;
        }
    }
    sikvo_value ret{};
    int err = sikvo_call_user_function(call->fn, call->args.data(), (int) call->args.size(), dset,
                                       &ret, prn);
    if (!err) {
        // reference arguments: their variables get the values the call left
        for (sikvo_value &a : call->args) {
            // An argument that is still empty after the call is skipped, so it does not overwrite
            // its variable. This runs only if the call worked, and an error here also keeps the
            // result from being stored.
            if (a.byref && a.refname[0] && a.type != TYPE_NONE) err = sikvo_value_store(&a, a.refname, dset);
            if (err) break;
        }
    }
    if (!err) err = store_result(ret, rettype, result);
    // Frees whatever store_result did not move out, including a result of the wrong type or one
    // nobody asked for.
    sikvo_value_clear(&ret);
    return err;
}

// A package already known by name is used first, and path is then ignored. Otherwise the package
// is loaded from path or, if that is null, from where it is installed. Returns null on failure; a
// returned call must be released with fncall_destroy.
fncall *get_pkg_function_call(const char *fname, const char *pkgname, const char *path)
{
    function_package *pkg = get_function_package_by_name(pkgname);
    if (pkg == nullptr) {
        std::string p = path ? path : pkg_find_installed(pkgname ? pkgname : "");
        if (p.empty()) {
            sikvo_errmsg_sprintf("The package %s is not installed", pkgname ? pkgname : "");
            return nullptr;
        }
        int err = 0;
        pkg = get_function_package_by_filename(p.c_str(), &err);
        if (err) return nullptr;
    }
    ufunc *fn = get_function_from_package(fname, pkg);
    if (fn == nullptr) {
        sikvo_errmsg_sprintf("%s: the package %s has no function %s", pkgname, pkgname, fname ? fname : "");
        return nullptr;
    }
    return fncall_new(fn, 0);
}
