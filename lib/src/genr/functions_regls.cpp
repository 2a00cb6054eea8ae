// regls(y, X[, parms]): regularised least squares of the series y on the
// list X, as a bundle; regls_print(b) prints such a bundle.
#include <string>

#include "genr_internal.h"
#include "sikvo/bundle.h"
#include "sikvo/regls.h"

namespace genr {

value fn_regls(const node &, context &cx, std::vector<value> &a)
{
    dataset_record *d = cx.dset;
    if (d == nullptr || d->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    if (a[0].type != TYPE_SERIES || a[0].varnum <= 0) {
        type_mismatch("regls needs a named series as its dependent variable");
    }
    std::vector<int> xl;
    if (a[1].type == TYPE_LIST) xl = a[1].list;
    else if (a[1].type == TYPE_SERIES && a[1].varnum > 0) xl = {a[1].varnum};
    else type_mismatch(std::string("regls needs a list of regressors, got ") + type_word(a[1].type));
    if (a.size() > 2 && a[2].type != TYPE_BUNDLE) {
        type_mismatch(std::string("regls needs a bundle of parameters, got ") + type_word(a[2].type));
    }
    std::vector<int> list(xl.size() + 1);
    list[0] = (int) xl.size();
    std::copy(xl.begin(), xl.end(), list.begin() + 1);
    int err = 0;
    sikvo_bundle *b = regls_bundle(a[0].varnum, list.data(), a.size() > 2 ? a[2].b.get() : nullptr,
                                   d, &err);
    if (b == nullptr) fail(err, sikvo_errmsg_get());
    return make_bundle(b);
}

value fn_regls_print(const node &, context &cx, std::vector<value> &a)
{
    if (a[0].type != TYPE_BUNDLE) type_mismatch("regls_print needs a bundle");
    if (!sikvo_bundle_has_key(a[0].b.get(), "B")) {
        fail(ERR_INVALID_ARG, "regls_print: the bundle holds no regls results");
    }
    regls_print(a[0].b.get(), cx.dset, cx.prn);
    return make_scalar(0);
}

} // namespace genr
