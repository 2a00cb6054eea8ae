// tdisagg(Y, X, s[, opts]): the high-frequency values whose aggregates over
// blocks of s periods are the low-frequency values Y. Y is a series that
// repeats each low-frequency value over its block, or a matrix with one
// low-frequency series per column; X (or null) holds the high-frequency
// covariates, or for Denton the preliminary series, as a series, a list or
// a matrix. The options bundle takes "method", "aggtype", "det", "rho",
// "verbose" and "plot".
#include <cmath>
#include <cstring>
#include <string>

#include "genr_internal.h"
#include "sikvo/tdisagg.h"

namespace genr {

namespace {

// Pairs the spelling a user gives in the options bundle with the enumerator stored in the request.
struct option_names {
    const char *name;
    int code;
};

const option_names methods[] = {{"chow-lin", TD_CHOW_LIN}, {"fernandez", TD_FERNANDEZ},
                                {"denton-pfd", TD_DENTON_PFD}, {"denton-afd", TD_DENTON_AFD}};
const option_names aggtypes[] = {{"sum", TD_SUM}, {"avg", TD_AVG}, {"first", TD_FIRST}, {"last", TD_LAST}};

// K is deduced from the table passed in, so a row added to either table is searched with no other
// change. The match is exact, case included: "avg" gives TD_AVG while "Avg" fails. No return
// follows the last call, so the function relies on fail not coming back.
template <size_t K>
int pick(const option_names (&names)[K], const value &v, const char *key)
{
    if (v.type == TYPE_STRING) {
        for (const auto &n : names) {
            if (v.str == n.name) return n.code;
        }
    }
    std::string got = v.type == TYPE_STRING ? "\"" + v.str + "\"" : type_word(v.type);
    fail(ERR_INVALID_ARG, std::string("tdisagg: ") + got + " is not a valid " + key);
}

struct td_options {
    int verbose = 0;
};

/* The options bundle into the request. */
td_options read_options(const value &opts, td_request &rq)
{
    td_options o;
    // With no bundle the request keeps the defaults it was built with, and verbose stays 0.
    if (opts.type == TYPE_NONE) return o;
    if (opts.type != TYPE_BUNDLE) type_mismatch(std::string("tdisagg: the options must be a bundle, got ") + type_word(opts.type));
    int err = 0;
    array_ptr keys(sikvo_bundle_get_keys(opts.b.get(), &err));
    int n = keys ? sikvo_array_get_length(keys.get()) : 0;
    // Walking the keys that are present, rather than asking for the known names, is what lets a
    // misspelt option reach the error at the end of the chain.
    for (int i = 0; i < n; i++) {
        std::string key = (const char *) sikvo_array_get_data(keys.get(), i);
        const value &v = *genr_bundle_get_value(opts.b.get(), key.c_str());
        if (key == "method") {
            rq.method = (td_method) pick(methods, v, "method");
        } else if (key == "aggtype") {
            rq.agg = (td_aggtype) pick(aggtypes, v, "aggtype");
        } else if (key == "det") {
            double x = as_scalar(v, "tdisagg");
            // These inequalities also hold for NaN and for a value such as 1.5, which the cast
            // below would otherwise cut to 1.
            if (x != 0 && x != 1 && x != 2) fail(ERR_INVALID_ARG, "tdisagg: det must be 0, 1 or 2");
            rq.det = (int) x;
        } else if (key == "rho") {
            double x = as_scalar(v, "tdisagg");
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused along with the end points.
            if (!(x > -1 && x < 1)) fail(ERR_INVALID_ARG, "tdisagg: rho must lie between -1 and 1");
            rq.rho = x;
        } else if (key == "verbose") {
            o.verbose = (int) as_scalar(v, "tdisagg");
        } else if (key != "plot") {
            fail(ERR_INVALID_ARG, "tdisagg: unknown option \"" + key + "\"");
        }
    }
    return o;
}

// Accepts whole numbers from 2 to 1000: 4 passes, 2.5 fails the floor test. The range is tested
// before the cast, so the conversion to int cannot overflow.
int factor_arg(const value &v)
{
    double x = as_scalar(v, "tdisagg");
    if (!std::isfinite(x) || x != std::floor(x) || x < 2 || x > 1000) {
        fail(ERR_INVALID_ARG, "tdisagg: the expansion factor must be an integer of at least 2");
    }
    return (int) x;
}

/* The minor period (1..pd) of observation t of a time series. */
int minor_period(const dataset_record *d, int t)
{
    double frac = d->sd0 - std::floor(d->sd0);
    // The fraction of sd0 holds the starting period as decimal digits: 1990.2 with pd = 4 gives
    // 0.2 * 10 = 2, 1990.03 with pd = 12 gives 0.03 * 100 = 3. Rounding is needed because such
    // fractions have no exact binary form and truncation could give 2 for the latter.
    int m0 = (int) std::lround(frac * (d->pd < 10 ? 10 : d->pd < 100 ? 100 : 1000));
    // With m0 = 3, pd = 12 and t = 10 this is (2 + 10) % 12 + 1 = 1, the first period of the next
    // year.
    return (m0 - 1 + t) % d->pd + 1;
}

/* The first observation from t that starts a block of s sub-periods. */
int block_start(const dataset_record *d, int t, int s)
{
    // Blocks can be lined up with the calendar only when a whole number of them fits in pd. With
    // pd = 12 and s = 3, an observation in period 5 moves on two places to period 7; with s = 5, t
    // comes back unchanged. The loop takes at most s - 1 steps but may pass the end of the sample,
    // which the caller has to allow for.
    if (d->structure != TIME_SERIES || d->pd < 2 || d->pd % s != 0) return t;
    while ((minor_period(d, t) - 1) % s != 0) t++;
    return t;
}

/* The columns of the covariates (none for null), with their names. */
std::vector<const double *> covariate_series(const value &X, const dataset_record *d, td_request &rq)
{
    // The pointers lead into the dataset or into X itself, so both must stay in place until the
    // columns are copied. Names are pushed in step with columns, keeping the two in the same
    // order.
    std::vector<const double *> cols;
    if (X.type == TYPE_SERIES) {
        cols.push_back(X.data());
        rq.xnames.push_back(X.varnum > 0 ? d->varname[X.varnum] : "x");
    } else if (X.type == TYPE_LIST) {
        for (int i : X.list) {
            // Checked before i is used as an index into Z and varname; series 0 is refused too.
            if (i <= 0 || i >= d->v) fail(ERR_INVALID_ARG, "tdisagg: the list holds no valid series");
            cols.push_back(d->Z[i]);
            rq.xnames.push_back(d->varname[i]);
        }
    } else if (X.type != TYPE_NONE) {
        type_mismatch(std::string("tdisagg: with a series to disaggregate the covariates must be "
                                  "a series or a list, got ") + type_word(X.type));
    }
    return cols;
}

void run(td_request &rq, td_result &res, const td_options &o, PRN *prn)
{
    int err = temporal_disaggregate(rq, res);
    // A nonzero code becomes a failure of the whole call, so neither path goes on to copy an
    // unfinished result.
    if (err) fail(err, sikvo_errmsg_get());
    if (o.verbose > 0) print_tdisagg_result(rq, res, prn);
}

value disaggregate_series(const value &Y, const value &X, td_request &rq, const td_options &o, context &cx)
{
    const dataset_record *d = cx.dset;
    if (d == nullptr || d->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    const double *y = Y.data();
    int a = d->t1, b = d->t2;
    while (a <= b && !std::isfinite(y[a])) a++;
    while (b >= a && !std::isfinite(y[b])) b--;
    // Aligning after the missing ends are trimmed drops a leading part block, and the division
    // drops a trailing one: with a = 2, b = 12 and s = 3, 11 / 3 gives N = 3. If nothing finite
    // was found, a exceeds b and N is 0.
    a = block_start(d, a, rq.s);
    int N = a <= b ? (b - a + 1) / rq.s : 0;
    for (int j = 0; j < N; j++) {
        for (int k = 0; k < rq.s; k++) {
            double v = y[a + j * rq.s + k];
            // A NaN after the first value of a block is let through, so 5, NaN, 5 counts as 5. If
            // the first value is NaN, a number after it compares unequal and fails.
            if (v != y[a + j * rq.s] && !std::isnan(v)) {
                fail(ERR_INVALID_ARG, "tdisagg: the series to disaggregate is not constant within blocks of " +
                                          std::to_string(rq.s) + " observations");
            }
        }
        rq.y.push_back(y[a + j * rq.s]);
    }
    std::vector<const double *> cols = covariate_series(X, d, rq);
    // Covariates may run past the last whole block, and the result then runs on with them.
    // Starting from the end of the sample, the loop below steps back over observations where a
    // covariate is missing, but not into the N blocks: with a = 0, N = 8, s = 4 and covariates
    // valid up to 33, end is 33 and T is 34.
    int end = cols.empty() ? a + N * rq.s - 1 : d->t2;
    auto all_valid = [&cols](int t) {
        for (const double *c : cols) {
            if (!std::isfinite(c[t])) return false;
        }
        return true;
    };
    while (end >= a + N * rq.s && !all_valid(end)) end--;
    rq.T = std::max(0, end - a + 1);
    rq.m = (int) cols.size();
    // Columns are laid end to end, T values each, the same layout the matrix path takes from
    // xm->val.
    for (const double *c : cols) rq.X.insert(rq.X.end(), c + a, c + a + rq.T);
    td_result res;
    run(rq, res, o, cx.prn);
    // The result returns to its place at offset a; observations outside it stay NAN.
    std::vector<double> out(d->n, NAN);
    std::copy(res.x.begin(), res.x.end(), out.begin() + a);
    return make_series(std::move(out));
}

value disaggregate_matrix(const value &Y, const value &X, td_request &rq, const td_options &o, context &cx)
{
    const sikvo_matrix *ym = Y.m.get();
    std::shared_ptr<sikvo_matrix> xm;
    if (X.type == TYPE_MATRIX) {
        xm = X.m;
    } else if (X.type != TYPE_NONE) {
        type_mismatch(std::string("tdisagg: with a matrix to disaggregate the covariates must be "
                                  "a matrix, got ") + type_word(X.type));
    }
    int N = ym->rows;
    // Ten rows of Y with s = 4 give T = 40 when there are no covariates; otherwise T is their row
    // count.
    rq.T = xm ? xm->rows : N * rq.s;
    rq.m = xm ? xm->cols : 0;
    if (xm) rq.X.assign(xm->val, xm->val + (size_t) xm->rows * xm->cols);
    sikvo_matrix *out = sikvo_matrix_alloc(rq.T, ym->cols);
    if (out == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    // Owns the output while columns are being computed, so that an exception from run frees it;
    // release hands it on at the end.
    matrix_ptr hold(out);
    for (int c = 0; c < ym->cols; c++) {
        // Only y changes from one column to the next; the covariates and options in rq are shared.
        // The result is a new object each time.
        rq.y.assign(ym->val + (size_t) c * N, ym->val + (size_t) (c + 1) * N);
        td_result res;
        run(rq, res, o, cx.prn);
        std::copy(res.x.begin(), res.x.end(), out->val + (size_t) c * rq.T);
    }
    return make_matrix(hold.release());
}

} // namespace

value fn_tdisagg(const node &, context &cx, std::vector<value> &a)
{
    td_request rq;
    // Both paths cut their blocks by rq.s, so it is set first. The factor and the options are
    // checked before the type of the first argument is looked at.
    rq.s = factor_arg(a[2]);
    td_options o = read_options(a.size() > 3 ? a[3] : value{}, rq);
    if (a[0].type == TYPE_SERIES) return disaggregate_series(a[0], a[1], rq, o, cx);
    if (a[0].type == TYPE_MATRIX) return disaggregate_matrix(a[0], a[1], rq, o, cx);
    type_mismatch(std::string("tdisagg needs a series or a matrix to disaggregate, got ") + type_word(a[0].type));
}

} // namespace genr
