// stack(L, n[, offset]): the n observations from offset of each series of
// L, one block after another, as one series. It turns side-by-side time
// series into the series of a stacked panel; when that needs more
// observations than the dataset has, the dataset grows to hold them.
// mds(L, ...): the weighted high-frequency lags of a MIDAS list.
#include <cmath>
#include <string>

#include "genr_internal.h"
#include "sikvo/estimators.h"

namespace genr {

namespace {

int whole_arg(const value &v, const char *what)
{
    double x = as_scalar(v, "stack");
    if (!std::isfinite(x) || x != std::floor(x)) {
        fail(ERR_INVALID_ARG, std::string("stack: the ") + what + " must be an integer");
    }
    return (int) x;
}

std::vector<int> series_list(const value &v, const dataset_record *d)
{
    if (v.type == TYPE_SERIES && v.varnum > 0) return {v.varnum};
    if (v.type != TYPE_LIST) type_mismatch(std::string("stack needs a list of series, got ") + type_word(v.type));
    for (int i : v.list) {
        if (i <= 0 || i >= d->v) fail(ERR_INVALID_ARG, "stack: the list holds no valid series");
    }
    return v.list;
}

} // namespace

value fn_stack(const node &, context &cx, std::vector<value> &a)
{
    dataset_record *d = cx.dset;
    if (d == nullptr || d->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    std::vector<int> list = series_list(a[0], d);
    int n = whole_arg(a[1], "length");
    int offset = a.size() > 2 ? whole_arg(a[2], "offset") : 0;
    if (list.empty() || n < 1 || offset < 0 || offset + n > d->n) {
        fail(ERR_INVALID_ARG, "stack: " + std::to_string(n) + " observations from offset " +
                                  std::to_string(offset) + " are not within the " +
                                  std::to_string(d->n) + " of the dataset");
    }
    long need = (long) list.size() * n;
    if (need > 100000000L) fail(ERR_INVALID_ARG, "stack: the result would be too long");
    std::vector<double> out((size_t) std::max<long>(need, d->n), NAN);
    for (size_t k = 0; k < list.size(); k++) {
        const double *x = d->Z[list[k]];
        for (int s = 0; s < n; s++) out[k * (size_t) n + (size_t) s] = x[offset + s];
    }
    if (need > d->n) {
        // Only when stack() is the whole right-hand side: no other operand
        // then holds values of the dataset that growing it would move.
        if (!cx.may_extend) {
            fail(ERR_INVALID_ARG, "stack: the dataset is too short for the result; assign "
                                  "the stacked series on its own to extend it");
        }
        int err = dataset_add_observations(d, (int) (need - d->n), OPT_A);
        if (err) fail(err, sikvo_errmsg_get());
    }
    return make_series(std::move(out));
}

// mds(L, minlag, maxlag, type, theta): the weighted high-frequency lags
// of the MIDAS list L, as a term of a MIDAS regression adds them.
value fn_mds(const node &, context &cx, std::vector<value> &a)
{
    dataset_record *d = cx.dset;
    if (d == nullptr || d->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    if (a[0].type != TYPE_LIST) type_mismatch(std::string("mds needs a MIDAS list, got ") + type_word(a[0].type));
    std::vector<int> l = a[0].list;
    l.insert(l.begin(), (int) l.size());
    int k[3];
    for (int i = 0; i < 3; i++) {
        double x = as_scalar(a[(size_t) i + 1], "mds");
        if (!std::isfinite(x) || x != std::floor(x)) fail(ERR_INVALID_ARG, "mds: lags and type must be integers");
        k[i] = (int) x;
    }
    std::shared_ptr<sikvo_matrix> th = as_matrix(a[4], "mds");
    std::vector<double> out((size_t) d->n, NAN);
    int n = th->rows * th->cols;
    if (midas_weighted_series(l.data(), k[0], k[1], k[2], th->val, n, d, out.data()) != 0) {
        fail(ERR_INVALID_ARG, sikvo_errmsg_get());
    }
    return make_series(std::move(out));
}

} // namespace genr
