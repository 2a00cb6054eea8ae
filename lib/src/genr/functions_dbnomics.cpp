// dbnomics_fetch(code): a DB.NOMICS series as a bundle; dbnomics_query(op,
// ...): the other requests of the service, which the "dbnomics" add-on
// wraps in functions of its own.
#include <string>

#include "genr_internal.h"
#include "sikvo/bundle.h"
#include "sikvo/dbnomics.h"

namespace genr {

namespace {

// The reference points into the argument vector, so a c_str() taken from it, as fn_dbnomics_query
// does, stays good while that vector is unchanged. Positions count from 0 here and from 1 in the
// message: i = 2 is reported as argument 3.
const std::string &text_arg(const std::vector<value> &a, size_t i, const char *op)
{
    if (i >= a.size() || a[i].type != TYPE_STRING) {
        type_mismatch(std::string("dbnomics_query ") + op + ": argument " + std::to_string(i + 1) +
                      " should be a string");
    }
    return a[i].str;
}

int int_at(const std::vector<value> &a, size_t i, int dflt)
{
    return i < a.size() ? (int) as_scalar(a[i], "dbnomics_query") : dflt;
}

const sikvo_bundle *bundle_at(const std::vector<value> &a, size_t i, const char *op)
{
    if (i >= a.size() || a[i].type != TYPE_BUNDLE) {
        type_mismatch(std::string("dbnomics_query ") + op + ": argument " + std::to_string(i + 1) +
                      " should be a bundle");
    }
    return a[i].b.get();
}

// A null result is an error even when the request set no code: ERR_NO_DATA then takes the place of
// 0.
value checked(sikvo_bundle *b, int err)
{
    if (b == nullptr) fail(err ? err : ERR_NO_DATA, sikvo_errmsg_get());
    return make_bundle(b);
}

value checked(sikvo_array *a, int err)
{
    if (a == nullptr) fail(err ? err : ERR_NO_DATA, sikvo_errmsg_get());
    return make_array(a);
}

// A series bundle, or on failure one with "error" 1 and "errmsg".
value soft_series(const std::string &code)
{
    int err = 0;
    sikvo_bundle *b = dbnomics_get_series_bundle(code.c_str(), &err);
    if (b == nullptr) {
        b = sikvo_bundle_new();
        // The message has to be read before sikvo_error_clear() wipes it. After that the failure
        // is known only from the bundle, so a script can test "error" and carry on.
        sikvo_bundle_set_string(b, "errmsg", sikvo_errmsg_get());
        sikvo_error_clear();
    }
    sikvo_bundle_set_int(b, "error", err ? 1 : 0);
    return make_bundle(b);
}

} // namespace

value fn_dbnomics_fetch(const node &, context &, std::vector<value> &a)
{
    int err = 0;
    sikvo_bundle *b = dbnomics_get_series_bundle(text_arg(a, 0, "fetch").c_str(), &err);
    return checked(b, err);
}

value fn_dbnomics_query(const node &, context &cx, std::vector<value> &a)
{
    // Argument 0 names the request; the request's own arguments start at 1.
    const std::string op = text_arg(a, 0, "");
    int err = 0;
    auto s = [&](size_t i) { return text_arg(a, i, op.c_str()).c_str(); };
    if (op == "providers") return checked(dbnomics_get_providers(&err), err);
    if (op == "tree") return checked(dbnomics_get_provider_tree(s(1), &err), err);
    if (op == "datasets") return checked(dbnomics_get_datasets(s(1), &err), err);
    if (op == "child") return checked(dbnomics_tree_child(bundle_at(a, 1, "child"), s(2), &err), err);
    if (op == "series") {
        return checked(dbnomics_get_dataset_series(s(1), s(2), int_at(a, 3, 100), int_at(a, 4, 0), &err),
                       err);
    }
    if (op == "search") {
        // The two null pointers are the places that "dsearch" fills from arguments 2 and 3, so the
        // optional numbers sit at 2 and 3 here but at 4 and 5 there.
        return checked(dbnomics_search(s(1), nullptr, nullptr, int_at(a, 2, 100), int_at(a, 3, 0), &err),
                       err);
    }
    if (op == "dsearch") {
        return checked(dbnomics_search(s(1), s(2), s(3), int_at(a, 4, 100), int_at(a, 5, 0), &err), err);
    }
    // Where dbnomics_fetch raises an error for a series it cannot get, "get" returns a bundle
    // either way.
    if (op == "get") return soft_series(s(1));
    if (op == "print") {
        dbnomics_print_series(bundle_at(a, 1, "print"), cx.prn);
        return make_scalar(0);
    }
    if (op == "dimensions") {
        err = dbnomics_print_dimensions(s(1), s(2), cx.prn);
        if (err) fail(err, sikvo_errmsg_get());
        return make_scalar(0);
    }
    fail(ERR_INVALID_ARG, "dbnomics_query: unknown request '" + op + "'");
}

} // namespace genr
