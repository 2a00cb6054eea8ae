// The built-in functions of expressions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "genr_internal.h"
#include "sikvo/filters.h"
#include "sikvo/random.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"

namespace genr {

namespace {

using args_t = std::vector<value>;
using handler = value (*)(const node &, context &, args_t &);

bool is_num(int t)
{
    return t == TYPE_SCALAR || t == TYPE_BOOL || t == TYPE_INT;
}

// Fails when there is no dataset or when the dataset holds no data yet. The pointer returned is
// cx.dset itself, so after this call a handler may also use cx.dset directly.
const dataset_record *need_data(context &cx)
{
    if (cx.dset == nullptr || cx.dset->Z == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    return cx.dset;
}

// Accepts a double only when it holds a whole number: 3.0 passes as 3, while 2.5, NaN and infinity
// are refused rather than rounded. fn is used only in the error message.
int int_arg(const value &v, const char *fn)
{
    double x = as_scalar(v, fn);
    // The finite test is needed as well as the floor test, because infinity equals its own floor
    // and would pass as an integer.
    if (!std::isfinite(x) || x != std::floor(x)) {
        fail(ERR_INVALID_ARG, std::string(fn) + ": an integer argument is needed");
    }
    return (int) x;
}

/* f applied to each element of a scalar, series or matrix. */
template <class F>
value map1(const value &v, const char *fn, F f, int n)
{
    // A bool or an int comes back as a plain scalar, so the argument's own numeric type is not
    // kept.
    if (is_num(v.type)) return make_scalar(f(v.x));
    if (v.type == TYPE_SERIES) {
        // All n observations are computed, not just those in the current sample, so the result
        // stays valid if the sample is widened later.
        std::vector<double> out(n);
        const double *p = v.data();
        for (int t = 0; t < n; t++) out[t] = f(p[t]);
        return make_series(std::move(out));
    }
    if (v.type == TYPE_MATRIX) {
        // The work is done on a copy because the argument may share its matrix with a variable,
        // which must not change.
        sikvo_matrix *m = sikvo_matrix_copy(v.m.get());
        if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
        for (int i = 0; i < m->rows * m->cols; i++) m->val[i] = f(m->val[i]);
        return make_matrix(m);
    }
    type_mismatch(std::string(fn) + " needs a number, a series or a matrix, got " + type_word(v.type));
}

// Generates one handler per function. EXPR must be written in terms of x, the lambda's parameter.
// The name for error messages comes from the call node, because one handler can serve two names,
// as fn_log does for log and ln. The length is 0 without a dataset, which is enough for scalars
// and matrices, since map1 uses it only for series.
#define MATH1(NAME, EXPR)                                                  \
    value fn_##NAME(const node &nd, context &cx, args_t &a)                \
    {                                                                      \
        return map1(a[0], nd.text.c_str(), [](double x) { return EXPR; },  \
                    cx.dset ? cx.dset->n : 0);                             \
    }

// Arguments outside a function's domain give NaN or infinity instead of an error: log(-1) is NaN
// and log(0) is minus infinity. For negative numbers int and floor differ: -1.7 becomes -1 with
// int and -2 with floor. round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. ok,
// missing and misszero test with isfinite and so treat infinity like NaN, while zeromiss passes
// NaN through because NaN never equals 0.
MATH1(log, std::log(x))
MATH1(exp, std::exp(x))
MATH1(sqrt, std::sqrt(x))
MATH1(abs, std::fabs(x))
MATH1(int, std::trunc(x))
MATH1(floor, std::floor(x))
MATH1(ceil, std::ceil(x))
MATH1(round, std::round(x))
MATH1(sin, std::sin(x))
MATH1(cos, std::cos(x))
MATH1(tan, std::tan(x))
MATH1(atan, std::atan(x))
MATH1(cnorm, normal_cdf(x))
MATH1(dnorm, normal_pdf(x))
MATH1(qnorm, (x > 0 && x < 1) ? normal_cdf_inverse(x) : NAN)
MATH1(ok, std::isfinite(x) ? 1.0 : 0.0)
MATH1(missing, std::isfinite(x) ? 0.0 : 1.0)
MATH1(misszero, std::isfinite(x) ? x : 0.0)
MATH1(zeromiss, x == 0.0 ? NAN : x)

/* ---- series transformations ---- */

const double *series_arg(const value &v, const char *fn)
{
    // There is no conversion here: a scalar or a matrix is refused. The pointer returned is
    // borrowed from v and must not be used after v is gone.
    if (v.type != TYPE_SERIES) type_mismatch(std::string(fn) + " needs a series, got " + type_word(v.type));
    return v.data();
}

// Shared body of diff, ldiff and sdiff: each observation minus the one k periods earlier, in
// levels or in logs. With x going from 100 to 110, diff gives 10 and ldiff gives log(110) -
// log(100), about 0.0953. A missing value on either side makes the result NaN without any special
// test.
value diff_like(const node &nd, context &cx, args_t &a, int k, bool logs)
{
    const dataset_record *d = need_data(cx);
    const double *x = series_arg(a[0], nd.text.c_str());
    // lag_of is given the dataset as well as the values, so the lag is left to it instead of being
    // taken as x[t - k] here, which would run off the front of the array for t < k.
    std::vector<double> lag = lag_of(x, k, d), out(d->n);
    for (int t = 0; t < d->n; t++) {
        out[t] = logs ? std::log(x[t]) - std::log(lag[t]) : x[t] - lag[t];
    }
    return make_series(std::move(out));
}

value fn_diff(const node &nd, context &cx, args_t &a) { return diff_like(nd, cx, a, 1, false); }
value fn_ldiff(const node &nd, context &cx, args_t &a) { return diff_like(nd, cx, a, 1, true); }
value fn_sdiff(const node &nd, context &cx, args_t &a)
{
    // The seasonal lag is the data frequency, for example 4 when pd is 4. The lower bound of 1
    // keeps a pd of 0 from turning this into x minus itself.
    return diff_like(nd, cx, a, std::max(1, need_data(cx)->pd), false);
}

value fn_lag(const node &nd, context &cx, args_t &a)
{
    const dataset_record *d = need_data(cx);
    // The second argument is optional and defaults to one period.
    int k = a.size() > 1 ? int_arg(a[1], "lag") : 1;
    return make_series(lag_of(series_arg(a[0], nd.text.c_str()), k, d));
}

// Running sum that starts from zero at the first observation of the sample, t1, not at the first
// of the dataset. Observations outside the sample are NaN.
value fn_cum(const node &nd, context &cx, args_t &a)
{
    const dataset_record *d = need_data(cx);
    const double *x = series_arg(a[0], nd.text.c_str());
    std::vector<double> out(d->n, NAN);
    double sum = 0;
    for (int t = d->t1; t <= d->t2; t++) {
        // Missing values are not skipped: once x[t] is NaN the sum stays NaN up to the end of the
        // sample. For 1, 2, NaN, 4 the result is 1, 3, NaN, NaN.
        sum += x[t];
        out[t] = sum;
    }
    return make_series(std::move(out));
}

/* ---- statistics ---- */

/* The valid values of a series over the sample, or all elements of a
   matrix. */
std::vector<double> sample_values(const value &v, context &cx, const char *fn)
{
    // Common input step of the summary functions. Series and matrices are treated differently: a
    // series loses its non-finite values, while a matrix is taken whole, so a NaN element carries
    // through into its mean or sum. A scalar counts as a sample of one value. The result can be
    // empty for a series, and callers have to allow for that.
    std::vector<double> out;
    if (v.type == TYPE_SERIES) {
        // The range test on varnum comes first so that series_refuse_text is asked only about
        // numbers that exist in the dataset. Series 0 and values without such a number go straight
        // to the loop.
        const dataset_record *d = need_data(cx);
        // the codes of a series of strings are no numbers to summarise
        if (v.varnum > 0 && v.varnum < d->v && series_refuse_text(d, v.varnum) != 0) {
            fail(ERR_INVALID_ARG, std::string(fn) + ": " + sikvo_errmsg_get());
        }
        const double *x = v.data();
        for (int t = d->t1; t <= d->t2; t++) {
            if (std::isfinite(x[t])) out.push_back(x[t]);
        }
    } else if (v.type == TYPE_MATRIX) {
        out.assign(v.m->val, v.m->val + v.m->rows * v.m->cols);
    } else if (is_num(v.type)) {
        out.push_back(v.x);
    } else {
        type_mismatch(std::string(fn) + " needs a series or a matrix, got " + type_word(v.type));
    }
    return out;
}

// An empty sample gives NaN, which expressions treat as a missing value, rather than an error.
double mean_of(const std::vector<double> &x)
{
    if (x.empty()) return NAN;
    double s = 0;
    for (double v : x) s += v;
    return s / x.size();
}

// Sample variance with divisor n - 1, in two passes: the mean first, then the squared deviations.
// For 1, 2, 3, 4 the mean is 2.5, the squares add up to 5 and the result is 5/3. Fewer than two
// values give NaN, since the divisor would be zero.
double var_of(const std::vector<double> &x)
{
    if (x.size() < 2) return NAN;
    double m = mean_of(x), ss = 0;
    for (double v : x) ss += (v - m) * (v - m);
    return ss / (x.size() - 1);
}

value fn_mean(const node &nd, context &cx, args_t &a) { return make_scalar(mean_of(sample_values(a[0], cx, nd.text.c_str()))); }
value fn_var(const node &nd, context &cx, args_t &a) { return make_scalar(var_of(sample_values(a[0], cx, nd.text.c_str()))); }
// With fewer than two values var_of returns NaN and the square root passes it on, so no extra test
// is needed.
value fn_sd(const node &nd, context &cx, args_t &a) { return make_scalar(std::sqrt(var_of(sample_values(a[0], cx, nd.text.c_str())))); }
// For a series this counts the finite values in the sample; for a matrix it is the number of
// elements, NaN included. An empty sample gives 0 here, not NaN.
value fn_nobs(const node &nd, context &cx, args_t &a) { return make_scalar((double) sample_values(a[0], cx, nd.text.c_str()).size()); }

value fn_sum(const node &nd, context &cx, args_t &a)
{
    std::vector<double> x = sample_values(a[0], cx, nd.text.c_str());
    // The sum of no valid values is reported as missing, not as 0, in line with mean, min, max and
    // median.
    if (x.empty()) return make_scalar(NAN);
    double s = 0;
    for (double v : x) s += v;
    return make_scalar(s);
}

value extreme(const node &nd, context &cx, args_t &a, bool want_max)
{
    std::vector<double> x = sample_values(a[0], cx, nd.text.c_str());
    // max_element and min_element return the end iterator for an empty range, which must not be
    // dereferenced.
    if (x.empty()) return make_scalar(NAN);
    return make_scalar(want_max ? *std::max_element(x.begin(), x.end())
                                : *std::min_element(x.begin(), x.end()));
}

value fn_min(const node &nd, context &cx, args_t &a) { return extreme(nd, cx, a, false); }
value fn_max(const node &nd, context &cx, args_t &a) { return extreme(nd, cx, a, true); }

value fn_median(const node &nd, context &cx, args_t &a)
{
    std::vector<double> x = sample_values(a[0], cx, nd.text.c_str());
    if (x.empty()) return make_scalar(NAN);
    // sample_values returned a fresh vector, so sorting it in place leaves the argument's order
    // alone.
    std::sort(x.begin(), x.end());
    size_t n = x.size();
    // With an odd count the middle element is taken, with an even count the mean of the two middle
    // ones: 1, 3, 5, 9 gives (3 + 5) / 2 = 4. The empty case has to be dealt with before this,
    // because n / 2 - 1 would wrap around for n = 0.
    return make_scalar(n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2);
}

/* ---- matrices ---- */

sikvo_matrix *new_matrix(int r, int c)
{
    if (r < 0 || c < 0) fail(ERR_INVALID_ARG, "Invalid matrix dimensions");
    sikvo_matrix *m = sikvo_matrix_alloc(r, c);
    if (m == nullptr) fail(ERR_NO_MEMORY, "Out of memory!");
    return m;
}

value filled(args_t &a, double x, const char *fn)
{
    // With one argument the result is a column: zeros(3) is 3 by 1.
    int r = int_arg(a[0], fn), c = a.size() > 1 ? int_arg(a[1], fn) : 1;
    sikvo_matrix *m = new_matrix(r, c);
    sikvo_matrix_fill(m, x);
    return make_matrix(m);
}

value fn_zeros(const node &, context &, args_t &a) { return filled(a, 0.0, "zeros"); }
value fn_ones(const node &, context &, args_t &a) { return filled(a, 1.0, "ones"); }

value fn_I(const node &, context &, args_t &a)
{
    int n = int_arg(a[0], "I");
    // A negative size fails in new_matrix, before the fill or the loop is reached.
    sikvo_matrix *m = new_matrix(n, n);
    sikvo_matrix_fill(m, 0.0);
    for (int i = 0; i < n; i++) sikvo_matrix_set(m, i, i, 1.0);
    return make_matrix(m);
}

// Builds a row vector from the first argument towards the second. The step is given as a positive
// size and its sign is chosen from the direction, so seq(5, 1) counts down: 5, 4, 3, 2, 1.
value fn_seq(const node &, context &, args_t &a)
{
    double lo = as_scalar(a[0], "seq"), hi = as_scalar(a[1], "seq");
    double step = a.size() > 2 ? as_scalar(a[2], "seq") : 1.0;
    // Written as !(step > 0) and not as step <= 0 so that a NaN step is refused too. A zero step
    // would divide by zero below.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(step > 0)) fail(ERR_INVALID_ARG, "seq: invalid arguments");
    if (hi < lo) step = -step;
    // The small constant makes up for rounding in the division, which can land just under a whole
    // number and would then lose the last element. From 0 to 1 by 0.25 the quotient is 4, so there
    // are 5 elements; from 0 to 1 by 0.3 it is 3.33, so there are 4 and the last is 0.9. The
    // quotient is never negative, as step has the sign of hi - lo.
    int n = (int) std::floor((hi - lo) / step + 1e-9) + 1;
    sikvo_matrix *m = new_matrix(1, n);
    // Each element is computed from lo and its index instead of by repeated addition, so rounding
    // errors do not build up along the vector.
    for (int i = 0; i < n; i++) m->val[i] = lo + i * step;
    return make_matrix(m);
}

// Returns a shared pointer, so the caller holds a reference while it works. Where the handlers
// write mat_arg(...).get() inside a call, the temporary lives until the end of that full
// expression, which covers the library call but nothing after it.
std::shared_ptr<sikvo_matrix> mat_arg(const value &v, const char *fn)
{
    return as_matrix(v, fn);
}

// Turns a library result into a value or an error. A null matrix without an error code is reported
// as lack of memory, so the code passed to fail is not zero.
value checked(sikvo_matrix *m, int err)
{
    if (err || m == nullptr) fail(err ? err : ERR_NO_MEMORY, sikvo_errmsg_get());
    return make_matrix(m);
}

value fn_rows(const node &nd, context &cx, args_t &a)
{
    // For a series this is the length of the current sample, missing values included, whereas nobs
    // counts only the valid ones.
    if (a[0].type == TYPE_SERIES) return make_scalar(need_data(cx)->t2 - cx.dset->t1 + 1);
    return make_scalar(mat_arg(a[0], nd.text.c_str())->rows);
}

value fn_cols(const node &nd, context &, args_t &a)
{
    if (a[0].type == TYPE_SERIES) return make_scalar(1);
    return make_scalar(mat_arg(a[0], nd.text.c_str())->cols);
}

value fn_inv(const node &, context &, args_t &a)
{
    int err = 0;
    sikvo_matrix *m = sikvo_matrix_inverse_new(mat_arg(a[0], "inv").get(), &err);
    return checked(m, err);
}

value fn_det(const node &, context &, args_t &a)
{
    int err = 0;
    double d = sikvo_matrix_determinant(mat_arg(a[0], "det").get(), &err);
    // The error has to be tested separately, as a double has no value that could mark failure the
    // way a null matrix does.
    if (err) fail(err, sikvo_errmsg_get());
    return make_scalar(d);
}

value fn_tr(const node &, context &, args_t &a)
{
    auto m = mat_arg(a[0], "tr");
    // The trace is defined only for a square matrix, so the shape is settled before the library is
    // asked.
    if (m->rows != m->cols) fail(ERR_INVALID_ARG, "tr: the matrix must be square");
    return make_scalar(sikvo_matrix_trace(m.get()));
}

value fn_rank(const node &, context &, args_t &a)
{
    int err = 0;
    int r = sikvo_matrix_rank(mat_arg(a[0], "rank").get(), NAN, &err);
    if (err) fail(err, sikvo_errmsg_get());
    return make_scalar(r);
}

value fn_cholesky(const node &, context &, args_t &a)
{
    int err = 0;
    return checked(sikvo_matrix_cholesky_new(mat_arg(a[0], "cholesky").get(), &err), err);
}

value fn_qrdecomp(const node &, context &, args_t &a)
{
    int err = 0;
    return checked(sikvo_matrix_QR_new(mat_arg(a[0], "qrdecomp").get(), nullptr, &err), err);
}

value fn_eigensym(const node &, context &, args_t &a)
{
    int err = 0;
    auto m = mat_arg(a[0], "eigensym");
    // Looks at the pairs below the diagonal and stops at the first mismatch. The comparison is
    // exact, without a tolerance, so a matrix that is symmetric only up to rounding is refused,
    // and so is one with NaN off the diagonal. The loop condition skips a matrix that is not
    // square, since reading element (j, i) could then go out of bounds; such a matrix is passed on
    // to the library call.
    for (int i = 0; i < m->rows && m->rows == m->cols; i++) {
        for (int j = 0; j < i; j++) {
            if (sikvo_matrix_get(m.get(), i, j) != sikvo_matrix_get(m.get(), j, i)) {
                fail(ERR_INVALID_ARG, "eigensym: the matrix is not symmetric");
            }
        }
    }
    return checked(sikvo_symm_eigenvals_new(m.get(), nullptr, &err), err);
}

value fn_svd(const node &, context &, args_t &a)
{
    int err = 0;
    return checked(sikvo_matrix_svd_values(mat_arg(a[0], "svd").get(), &err), err);
}

value fn_transp(const node &, context &, args_t &a)
{
    return make_matrix(sikvo_matrix_transpose_new(mat_arg(a[0], "transp").get()));
}

// Shared body of sort, dsort and values. The kind of result depends on the input: a series gives a
// series, a one-row matrix stays a row, and other matrices become a single column. With distinct
// set the result is a column in each case, because the number of values left no longer matches the
// input's shape.
value sorted(const node &nd, context &cx, args_t &a, bool descending, bool distinct)
{
    std::vector<double> x;
    if (a[0].type == TYPE_SERIES) {
        x = sample_values(a[0], cx, nd.text.c_str());
    } else {
        auto m = mat_arg(a[0], nd.text.c_str());
        x.assign(m->val, m->val + m->rows * m->cols);
    }
    std::sort(x.begin(), x.end());
    // std::unique removes only neighbouring duplicates, so it must come after the sort: 2, 1, 2 is
    // first ordered to 1, 2, 2 and then cut to 1, 2.
    if (distinct) x.erase(std::unique(x.begin(), x.end()), x.end());
    if (descending) std::reverse(x.begin(), x.end());
    if (a[0].type == TYPE_SERIES && !distinct) {
        const dataset_record *d = cx.dset;
        std::vector<double> out(d->n, NAN);
        // Missing values were dropped by sample_values, so the sorted ones are packed from the
        // start of the sample and the rest stays NaN. With t1 = 2, t2 = 6 and three valid values,
        // positions 2 to 4 are filled and 5 and 6 are NaN. The index cannot pass t2, since x holds
        // at most one value per sample observation.
        for (size_t i = 0; i < x.size(); i++) out[d->t1 + i] = x[i];
        return make_series(std::move(out));
    }
    // The distinct case never keeps a row; its result is always a column.
    bool row = a[0].type == TYPE_MATRIX && a[0].m->rows == 1 && !distinct;
    sikvo_matrix *m = new_matrix(row ? 1 : (int) x.size(), row ? (int) x.size() : 1);
    std::copy(x.begin(), x.end(), m->val);
    return make_matrix(m);
}

value fn_sort(const node &nd, context &cx, args_t &a) { return sorted(nd, cx, a, false, false); }
value fn_dsort(const node &nd, context &cx, args_t &a) { return sorted(nd, cx, a, true, false); }
value fn_values(const node &nd, context &cx, args_t &a) { return sorted(nd, cx, a, false, true); }

/* ---- random numbers ---- */

// A template rather than a std::function: the draw is made per observation.
template <class F>
value random_series(context &cx, F draw)
{
    const dataset_record *d = need_data(cx);
    std::vector<double> out(d->n, NAN);
    // One draw per sample observation, in order. The number of draws taken from the generator
    // therefore depends on the sample, and with it the numbers that later calls get.
    for (int t = d->t1; t <= d->t2; t++) out[t] = draw();
    return make_series(std::move(out));
}

double opt_arg(args_t &a, size_t i, double deflt, const char *fn)
{
    // Only a missing trailing argument gets the default; one that is present must convert to a
    // scalar. opt_scalar further down also accepts an empty argument.
    return a.size() > i ? as_scalar(a[i], fn) : deflt;
}

value fn_normal(const node &, context &cx, args_t &a)
{
    // The parameters are read once, before the first draw, so a bad argument fails without using
    // up random numbers.
    double m = opt_arg(a, 0, 0, "normal"), s = opt_arg(a, 1, 1, "normal");
    return random_series(cx, [m, s] { return sikvo_rand_normal(m, s); });
}

value fn_uniform(const node &, context &cx, args_t &a)
{
    double lo = opt_arg(a, 0, 0, "uniform"), hi = opt_arg(a, 1, 1, "uniform");
    return random_series(cx, [lo, hi] { return sikvo_rand_uniform(lo, hi); });
}

/* The distribution letter of randgen, pvalue and critical: a bare word
   (N, t, X...) or a string. */
std::string dist_word(const node &arg, context &cx)
{
    // A bare word counts as a code only if no variable and no series has that name. Otherwise the
    // argument is evaluated, which lets a string variable hold the code. This is why the functions
    // that use it are marked raw in the table: evaluating an unknown name such as N beforehand
    // would not give its text.
    if (arg.kind == N_NAME && find_var(arg.text.c_str()) == nullptr &&
        series_number(cx.dset, arg.text.c_str()) < 0) {
        return arg.text;
    }
    value v = eval(arg, cx);
    if (v.type != TYPE_STRING) type_mismatch("the distribution must be a code such as N, t or X");
    return v.str;
}

// Maps the accepted spellings to a distribution code. The comparison is case-sensitive, so each
// spelling that should work needs its own entry: \"N\" and \"n\" are both listed, while \"T\" is
// not. An unknown word ends in fail, which does not return.
int dist_code(const std::string &w)
{
    static const struct { const char *w; int code; } codes[] = {
        {"u", D_UNIFORM}, {"U", D_UNIFORM}, {"uniform", D_UNIFORM},
        {"N", D_NORMAL}, {"n", D_NORMAL}, {"z", D_NORMAL}, {"normal", D_NORMAL},
        {"t", D_STUDENT}, {"X", D_CHISQ}, {"x", D_CHISQ}, {"c", D_CHISQ}, {"chi2", D_CHISQ},
        {"F", D_SNEDECOR}, {"f", D_SNEDECOR}, {"G", D_GAMMA}, {"g", D_GAMMA}, {"gamma", D_GAMMA},
        {"B", D_BINOMIAL}, {"b", D_BINOMIAL}, {"binomial", D_BINOMIAL},
        {"P", D_POISSON}, {"p", D_POISSON}, {"poisson", D_POISSON},
        {"W", D_WEIBULL}, {"w", D_WEIBULL}, {"weibull", D_WEIBULL},
    };
    for (const auto &c : codes) {
        if (w == c.w) return c.code;
    }
    fail(ERR_INVALID_ARG, "'" + w + "': unknown distribution");
}

// Number of parameters that pvalue and critical take before the x value. The normal distribution
// has none there, as it is taken in its standard form. A code added to dist_code without a case
// here is treated as having two.
int dist_nparams(int code)
{
    switch (code) {
    case D_NORMAL: return 0;
    case D_STUDENT: case D_CHISQ: case D_POISSON: return 1;
    default: return 2;
    }
}

value fn_randgen(const node &nd, context &cx, args_t &)
{
    if (nd.kids.size() < 2) fail(ERR_ARG_COUNT, "randgen: too few arguments");
    int code = dist_code(dist_word(*nd.kids[0], cx));
    double p[2] = {NAN, NAN};
    // dist_nparams gives 0 for the normal distribution, but here its mean and spread must both be
    // given, so the normal case is set to 2 by hand.
    size_t want = code == D_NORMAL || code == D_UNIFORM ? 2 : (size_t) dist_nparams(code);
    if (nd.kids.size() - 1 < want || nd.kids.size() - 1 > 2) {
        fail(ERR_ARG_COUNT, "randgen: wrong number of parameters for this distribution");
    }
    // Parameters are evaluated only after the code and the count have been accepted. The count
    // check above also keeps the index within p, which has room for two.
    for (size_t i = 1; i < nd.kids.size(); i++) p[i - 1] = as_scalar(eval(*nd.kids[i], cx), "randgen");
    double a = p[0], b = p[1];
    switch (code) {
    // Each lambda captures its parameters by value, and random_series calls it once per
    // observation. A separate return per distribution is needed because each lambda has its own
    // type and so its own instance of the template.
    case D_UNIFORM: return random_series(cx, [a, b] { return sikvo_rand_uniform(a, b); });
    case D_NORMAL: return random_series(cx, [a, b] { return sikvo_rand_normal(a, b); });
    case D_STUDENT: return random_series(cx, [a] { return sikvo_rand_student(a); });
    case D_CHISQ: return random_series(cx, [a] { return sikvo_rand_chisq(a); });
    case D_SNEDECOR: return random_series(cx, [a, b] { return sikvo_rand_F(a, b); });
    case D_GAMMA: return random_series(cx, [a, b] { return sikvo_rand_gamma(a, b); });
    case D_BINOMIAL:
        // The second parameter is the number of trials, so randgen(B, 0.3, 10) draws with
        // probability 0.3 and 10 trials. A NaN fails here as well, because it does not equal its
        // own floor.
        if (b != std::floor(b) || b < 0) fail(ERR_INVALID_ARG, "randgen: the number of trials must be an integer");
        return random_series(cx, [a, b] { return sikvo_rand_binomial(a, (int) b); });
    case D_POISSON: return random_series(cx, [a] { return sikvo_rand_poisson(a); });
    default: return random_series(cx, [a, b] { return sikvo_rand_weibull(a, b); });
    }
}

// Shared body of pvalue and critical. The arguments are the distribution code, then its
// parameters, then the point x: pvalue(t, 10, 2.2) has three nodes, one parameter p[0] = 10 and x
// = 2.2. The exact count is np + 2, so one for N is two nodes and for F it is four.
value dist_function(const node &nd, context &cx, bool pval)
{
    if (nd.kids.size() < 2) fail(ERR_ARG_COUNT, nd.text + ": too few arguments");
    int code = dist_code(dist_word(*nd.kids[0], cx));
    size_t np = (size_t) dist_nparams(code);
    if (nd.kids.size() != np + 2) fail(ERR_ARG_COUNT, nd.text + ": wrong number of parameters for this distribution");
    double p[2] = {0, 0};
    for (size_t i = 0; i < np; i++) p[i] = as_scalar(eval(*nd.kids[i + 1], cx), nd.text.c_str());
    // x always comes last, so its position moves with the number of parameters.
    double x = as_scalar(eval(*nd.kids[np + 1], cx), nd.text.c_str());
    return make_scalar(pval ? sikvo_get_pvalue(code, p, x) : sikvo_get_critval(code, p, x));
}

value fn_pvalue(const node &nd, context &cx, args_t &) { return dist_function(nd, cx, true); }
value fn_critical(const node &nd, context &cx, args_t &) { return dist_function(nd, cx, false); }

/* ---- filters ---- */

using filter_fn = std::function<int(const double *, double *, const dataset_record *)>;

// Common frame for the filters: checks the input, runs f and turns its error code into a failure.
// The output starts as NaN, so observations that f does not write are missing in the result.
value filtered(const value &x, context &cx, const char *fn, const filter_fn &f)
{
    const dataset_record *d = need_data(cx);
    const double *px = series_arg(x, fn);
    std::vector<double> out(d->n, NAN);
    int err = f(px, out.data(), d);
    if (err) fail(err, sikvo_errmsg_get());
    return make_series(std::move(out));
}

value fn_movavg(const node &nd, context &cx, args_t &a)
{
    double p = as_scalar(a[1], "movavg");
    // The second argument selects the method. A value strictly between 0 and 1, such as 0.3, is
    // the weight of an exponential average; anything else must be an integer and is the window
    // length, such as 5. A value of exactly 1 falls in the second group. The meaning of the third
    // argument changes with the method, too.
    if (p > 0 && p < 1) {
        int n = a.size() > 2 ? int_arg(a[2], "movavg") : 0;
        return filtered(a[0], cx, nd.text.c_str(), [p, n](const double *x, double *o, const dataset_record *d) {
            return exponential_movavg_series(x, o, d, p, n, NAN);
        });
    }
    int k = int_arg(a[1], "movavg");
    int centered = a.size() > 2 ? int_arg(a[2], "movavg") : 0;
    return filtered(a[0], cx, nd.text.c_str(), [k, centered](const double *x, double *o, const dataset_record *d) {
        return movavg_series(x, o, d, k, centered);
    });
}

// Scales the smoothing with the square of the data frequency: pd = 1 gives 100, pd = 4 gives 1600
// and pd = 12 gives 14400.
double default_lambda(const dataset_record *d)
{
    return 100.0 * d->pd * d->pd;
}

value fn_hpfilt(const node &nd, context &cx, args_t &a)
{
    const dataset_record *d = need_data(cx);
    // The default is used when the argument is missing, empty or NaN. NaN serves as the internal
    // mark for \"not given\", so these cases meet in the test below, and a caller can still reach
    // the third argument without choosing lambda.
    double lambda = a.size() > 1 && a[1].type != TYPE_NONE ? as_scalar(a[1], "hpfilt") : NAN;
    if (std::isnan(lambda)) lambda = default_lambda(d);
    bool one_sided = a.size() > 2 && as_scalar(a[2], "hpfilt") != 0;
    value trend = filtered(a[0], cx, nd.text.c_str(), [lambda, one_sided](const double *x, double *o,
                                                                          const dataset_record *ds) {
        return one_sided ? oshp_filter(x, o, ds, lambda, 0) : hp_filter(x, o, ds, lambda, 0);
    });
    const double *x = a[0].data();
    // The function returns what is left of x after the filter's output has been taken off, written
    // over that output to save a second array. Observations where the output is NaN stay NaN. a[0]
    // is known to be a series here, because filtered has already refused anything else.
    for (int t = 0; t < d->n; t++) trend.s[t] = x[t] - trend.s[t];
    return trend;
}

value fn_bkfilt(const node &nd, context &cx, args_t &a)
{
    const dataset_record *d = need_data(cx);
    int lo = 0, hi = 0;
    // The defaults are fetched first and then replaced one by one, so a call may give the lower
    // bound alone and keep the default upper one.
    get_bkbp_periods(d, &lo, &hi);
    if (a.size() > 1) lo = int_arg(a[1], "bkfilt");
    if (a.size() > 2) hi = int_arg(a[2], "bkfilt");
    int k = a.size() > 3 ? int_arg(a[3], "bkfilt") : get_bkbp_k(d);
    return filtered(a[0], cx, nd.text.c_str(), [lo, hi, k](const double *x, double *o, const dataset_record *ds) {
        return bkbp_filter(x, o, ds, lo, hi, k);
    });
}

value fn_bwfilt(const node &nd, context &cx, args_t &a)
{
    int n = int_arg(a[1], "bwfilt");
    double cutoff = as_scalar(a[2], "bwfilt");
    return filtered(a[0], cx, nd.text.c_str(), [n, cutoff](const double *x, double *o, const dataset_record *d) {
        return butterworth_filter(x, o, d, n, cutoff);
    });
}

value fn_polyfit(const node &nd, context &cx, args_t &a)
{
    int order = int_arg(a[1], "polyfit");
    return filtered(a[0], cx, nd.text.c_str(), [order](const double *x, double *o, const dataset_record *d) {
        return poly_trend(x, o, d, order);
    });
}

value fn_fracdiff(const node &nd, context &cx, args_t &a)
{
    double dd = as_scalar(a[1], "fracdiff");
    return filtered(a[0], cx, nd.text.c_str(), [dd](const double *x, double *o, const dataset_record *d) {
        return fracdiff_series(x, o, dd, 1, -1, d);
    });
}

/* Means by panel unit (pmean) or by period across units (pxmean). */
value panel_mean(const node &nd, context &cx, args_t &a, bool by_unit)
{
    const dataset_record *d = need_data(cx);
    if (d->structure != STACKED_TIME_SERIES || d->pd < 1) fail(ERR_INVALID_ARG, nd.text + ": this needs panel data");
    const double *x = series_arg(a[0], nd.text.c_str());
    // Units are stacked one after the other with T periods each, so the division t / T gives the
    // unit and the remainder t % T the period. With T = 4, observation 6 belongs to unit 1 and
    // period 2, both counted from 0.
    int T = d->pd, groups = by_unit ? d->n / T : T;
    std::vector<double> sum(groups, 0.0), cnt(groups, 0.0), out(d->n, NAN);
    auto group = [&](int t) { return by_unit ? t / T : t % T; };
    for (int t = d->t1; t <= d->t2; t++) {
        if (std::isfinite(x[t])) {
            sum[group(t)] += x[t];
            cnt[group(t)] += 1;
        }
    }
    for (int t = d->t1; t <= d->t2; t++) {
        int g = group(t);
        // An observation that is itself missing still gets the mean of its group; only a group
        // without any valid value in the sample gives NaN.
        out[t] = cnt[g] > 0 ? sum[g] / cnt[g] : NAN;
    }
    return make_series(std::move(out));
}

value fn_pmean(const node &nd, context &cx, args_t &a) { return panel_mean(nd, cx, a, true); }
value fn_pxmean(const node &nd, context &cx, args_t &a) { return panel_mean(nd, cx, a, false); }

/* ---- curve fits ---- */

double opt_scalar(const args_t &a, size_t i, const char *fn, double dflt)
{
    // An argument that is present but empty counts as missing, so options in the middle can be
    // left out while later ones are set.
    return a.size() > i && a[i].type != TYPE_NONE ? as_scalar(a[i], fn) : dflt;
}

// Frame shared by loess and nadarwat. fit is a plain function pointer, so the lambdas passed in
// cannot capture anything; that is why the argument vector is handed through, for them to read
// their options from index 2 on.
value curve_fit(const node &nd, context &cx, args_t &a,
                int (*fit)(const double *, const double *, const dataset_record *, double *, const args_t &))
{
    const dataset_record *d = need_data(cx);
    const double *y = series_arg(a[0], nd.text.c_str());
    const double *x = series_arg(a[1], nd.text.c_str());
    std::vector<double> out(d->n, NAN);
    int err = fit(y, x, d, out.data(), a);
    if (err) fail(err, sikvo_errmsg_get());
    return make_series(std::move(out));
}

value fn_loess(const node &nd, context &cx, args_t &a)
{
    return curve_fit(nd, cx, a, [](const double *y, const double *x, const dataset_record *d, double *o,
                                   const args_t &v) {
        // Read as a double and checked by hand, as opt_scalar has no integer form. NaN fails the
        // comparison too, so the cast below does not see it.
        double deg = opt_scalar(v, 2, "loess", 1);
        if (deg != std::floor(deg)) fail(ERR_INVALID_ARG, "loess: an integer argument is needed");
        double q = opt_scalar(v, 3, "loess", 0.5);
        int robust = opt_scalar(v, 4, "loess", 0) != 0;
        return sikvo_loess(y, x, (int) deg, q, robust, d, o);
    });
}

value fn_nadarwat(const node &nd, context &cx, args_t &a)
{
    return curve_fit(nd, cx, a, [](const double *y, const double *x, const dataset_record *d, double *o,
                                   const args_t &v) {
        double h = opt_scalar(v, 2, "nadarwat", 0);
        int loo = opt_scalar(v, 3, "nadarwat", 0) != 0;
        // The default for the trim comes from the program's settings and is read at each call, so
        // a changed setting takes effect at once.
        double trim = opt_scalar(v, 4, "nadarwat", libset_get_double(NADARWAT_TRIM));
        return nadaraya_watson(y, x, h, d, loo, trim, o);
    });
}

/* ---- strings ---- */

const std::string &str_arg(const value &v, const char *fn)
{
    // The reference returned points into v, so it stays valid only as long as the argument vector
    // does. The handlers that change the text take a copy first.
    if (v.type != TYPE_STRING) type_mismatch(std::string(fn) + " needs a string, got " + type_word(v.type));
    return v.str;
}

value fn_strlen(const node &, context &, args_t &a)
{
    const std::string &s = str_arg(a[0], "strlen");
    // Counts characters and not bytes: an accented letter stored as two bytes in UTF-8 counts as
    // one.
    return make_scalar((double) g_utf8_strlen(s.c_str(), -1));
}

value fn_toupper(const node &, context &, args_t &a)
{
    std::string s = str_arg(a[0], "toupper");
    // Only ASCII letters change. Working byte by byte is harmless for UTF-8 text, because the
    // bytes of multi-byte characters lie outside ASCII and are left as they are, regardless of the
    // locale.
    for (char &c : s) c = g_ascii_toupper(c);
    return make_string(s);
}

value fn_tolower(const node &, context &, args_t &a)
{
    std::string s = str_arg(a[0], "tolower");
    for (char &c : s) c = g_ascii_tolower(c);
    return make_string(s);
}

value fn_strstr(const node &, context &, args_t &a)
{
    const std::string &s = str_arg(a[0], "strstr"), &t = str_arg(a[1], "strstr");
    size_t p = s.find(t);
    // Returns the rest of the string from the first match on: strstr(\"gamma\", \"mm\") gives
    // \"mma\". No match gives an empty string, not an error.
    return make_string(p == std::string::npos ? "" : s.substr(p));
}

value fn_instring(const node &, context &, args_t &a)
{
    // The comparison becomes 1 or 0. An empty second string is found in any string, at position 0,
    // and so gives 1.
    return make_scalar(str_arg(a[0], "instring").find(str_arg(a[1], "instring")) != std::string::npos);
}

value fn_strsub(const node &, context &, args_t &a)
{
    std::string s = str_arg(a[0], "strsub");
    const std::string &from = str_arg(a[1], "strsub"), &to = str_arg(a[2], "strsub");
    // An empty search string matches at every position, so the loop below would keep inserting and
    // not come to an end.
    if (from.empty()) return make_string(s);
    // The search goes on behind the inserted text, so replacements are not searched again.
    // Replacing \"a\" by \"aa\" in \"aba\" gives \"aabaa\" and ends, although the new text
    // contains the old.
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
        s.replace(p, from.size(), to);
    }
    return make_string(s);
}

value fn_strstrip(const node &, context &, args_t &a)
{
    std::string s = str_arg(a[0], "strstrip");
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    // For a string that is empty or all white space both searches find nothing, and b would not be
    // a valid start for substr. Otherwise b and e are the first and last kept positions: \" ab \"
    // gives b = 1, e = 2 and a length of 2.
    return make_string(b == std::string::npos ? "" : s.substr(b, e - b + 1));
}

/* sprintf with the conversions %d, %i, %f, %g, %e, %s and %%, each taking
   one argument of the right type; the format is checked before any use. */
value fn_sprintf(const node &, context &, args_t &a)
{
    const std::string &fmt = str_arg(a[0], "sprintf");
    std::string out;
    // Argument 0 is the format itself, so the values to print start at 1.
    size_t next = 1;
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        // j runs over flags, width and precision up to the conversion letter. For \"%-8.3f\" it
        // stops at f, leaving \"%-8.3\" in spec. An asterisk is not among the accepted characters,
        // so it ends up as conv and is refused; snprintf would otherwise look for an extra
        // argument that is not passed.
        size_t j = i + 1;
        while (j < fmt.size() && strchr("-+ #0123456789.", fmt[j])) j++;
        if (j >= fmt.size()) fail(ERR_INVALID_ARG, "sprintf: incomplete conversion in the format");
        char conv = fmt[j];
        std::string spec = fmt.substr(i, j - i);
        // Moves to the conversion letter, so that the loop's own increment continues with the
        // character after it.
        i = j;
        if (conv == '%') {
            out += '%';
            continue;
        }
        if (!strchr("difgeEGxs", conv)) fail(ERR_INVALID_ARG, std::string("sprintf: invalid conversion '%") + conv + "'");
        if (next >= a.size()) fail(ERR_ARG_COUNT, "sprintf: too few arguments for the format");
        const value &v = a[next++];
        char buf[512];
        // Numbers are written with a decimal point whatever the user's locale, so the resulting
        // string can be read back as a number.
        sikvo_push_c_numeric_locale();
        if (conv == 's') {
            std::string s = v.type == TYPE_STRING ? v.str : "";
            if (v.type != TYPE_STRING) {
                // type_mismatch does not return, so the locale must be restored before the call.
                sikvo_pop_c_numeric_locale();
                type_mismatch("sprintf: %s needs a string");
            }
            snprintf(buf, sizeof buf, (spec + "s").c_str(), s.c_str());
        } else if (conv == 'd' || conv == 'i' || conv == 'x') {
            double x = as_scalar(v, "sprintf");
            // The value is passed as a long long, so the length modifier ll has to be added to the
            // specification for the two to agree. The fraction is cut off: 2.9 prints as 2.
            snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), (long long) x);
        } else {
            snprintf(buf, sizeof buf, (spec + conv).c_str(), as_scalar(v, "sprintf"));
        }
        sikvo_pop_c_numeric_locale();
        out += buf;
    }
    // Together with the test in the loop this makes the match exact: each conversion uses one
    // argument and none may be left over.
    if (next < a.size()) fail(ERR_ARG_COUNT, "sprintf: too many arguments for the format");
    return make_string(out);
}

/* ---- about names and values ---- */

std::string name_arg(const node &nd, context &cx)
{
    if (nd.kids.size() != 1) fail(ERR_ARG_COUNT, nd.text + ": one argument is needed");
    const node &a = *nd.kids[0];
    if (a.kind == N_NAME) return a.text;
    value v = eval(a, cx);
    if (v.type != TYPE_STRING) type_mismatch(nd.text + " needs a name");
    return v.str;
}

int type_of_name(const std::string &name, context &cx)
{
    return sikvo_type_from_name(name.c_str(), cx.dset);
}

value fn_defined(const node &nd, context &cx, args_t &)
{
    return make_scalar(type_of_name(name_arg(nd, cx), cx) != TYPE_NONE);
}

value fn_exists(const node &nd, context &cx, args_t &)
{
    int t = type_of_name(name_arg(nd, cx), cx);
    // The numbers are visible to scripts, so existing ones should stay as they are. 0 means that
    // there is no such name, and 7 covers the types without a number of their own.
    return make_scalar(t == TYPE_NONE ? 0 : t == TYPE_SERIES ? 2 : t == TYPE_SCALAR ? 1
                       : t == TYPE_MATRIX ? 3 : t == TYPE_LIST ? 4 : t == TYPE_STRING ? 5
                       : t == TYPE_BUNDLE ? 6 : 7);
}

value fn_typeof(const node &nd, context &cx, args_t &)
{
    return make_string(sikvo_type_get_name(type_of_name(name_arg(nd, cx), cx)));
}

value fn_nelem(const node &, context &, args_t &a)
{
    const value &v = a[0];
    switch (v.type) {
    case TYPE_LIST: return make_scalar((double) v.list.size());
    case TYPE_MATRIX: return make_scalar(v.m->rows * v.m->cols);
    case TYPE_BUNDLE: return make_scalar(sikvo_bundle_n_keys(v.b.get()));
    case TYPE_STRING: return make_scalar((double) g_utf8_strlen(v.str.c_str(), -1));
    // The array types are recognised by the array pointer being set and not by listing each type.
    // Scalars and series have no array and end in the type error.
    default:
        if (v.a) return make_scalar(sikvo_array_get_length(v.a.get()));
        type_mismatch(std::string("nelem does not apply to a ") + type_word(v.type));
    }
}

value fn_inlist(const node &, context &cx, args_t &a)
{
    if (a[0].type != TYPE_LIST) type_mismatch("inlist needs a list first");
    // The item may be a series, the name of a series or an ID number; each is reduced to an ID
    // before the search.
    int v = -1;
    if (a[1].type == TYPE_SERIES) v = a[1].varnum;
    else if (a[1].type == TYPE_STRING) v = series_number(cx.dset, a[1].str.c_str());
    else v = int_arg(a[1], "inlist");
    auto it = std::find(a[0].list.begin(), a[0].list.end(), v);
    // Returns the position counted from 1, so that 0 can mean \"not in the list\". For the list 3,
    // 5, 8 the ID 5 gives 2.
    return make_scalar(it == a[0].list.end() ? 0 : (double) (it - a[0].list.begin() + 1));
}

value fn_obsnum(const node &nd, context &cx, args_t &)
{
    // The label is read from the text of the argument node, which is why obsnum is marked raw:
    // evaluation would try to compute something from it.
    int t = obs_from_label(need_data(cx), nd.kids.at(0)->text);
    // Observations are counted from 0 internally and from 1 in scripts. An unknown label gives NaN
    // instead of an error.
    return make_scalar(t < 0 ? NAN : t + 1);
}

value fn_varnum(const node &, context &cx, args_t &a)
{
    int v = series_number(need_data(cx), str_arg(a[0], "varnum").c_str());
    // An unknown name gives a missing value, so a script can test for it with ok() or missing().
    return make_scalar(v < 0 ? NAN : v);
}

value fn_varname(const node &, context &cx, args_t &a)
{
    int v = int_arg(a[0], "varname");
    // The bounds test has to come before the array access. ID 0 is accepted.
    if (v < 0 || v >= need_data(cx)->v) fail(ERR_INVALID_ARG, "varname: no such series");
    return make_string(cx.dset->varname[v]);
}

value fn_defarray(const node &, context &, args_t &a)
{
    if (a.empty()) fail(ERR_ARG_COUNT, "defarray needs at least one element");
    // The first element decides the type of the array. A number counts as a matrix, so defarray(1,
    // 2) makes an array of matrices, and an element that is itself an array gives an array of
    // arrays.
    int t = a[0].type == TYPE_STRING ? TYPE_STRINGS : a[0].type == TYPE_MATRIX || is_num(a[0].type)
            ? TYPE_MATRICES : a[0].type == TYPE_BUNDLE ? TYPE_BUNDLES : a[0].type == TYPE_LIST
            ? TYPE_LISTS : sikvo_is_array_type(a[0].type) ? TYPE_ARRAYS : TYPE_NONE;
    if (t == TYPE_NONE) type_mismatch(std::string("an array cannot hold a ") + type_word(a[0].type));
    int err = 0;
    value arr = make_array(sikvo_array_new(t, 0, &err));
    for (size_t i = 0; i < a.size(); i++) {
        // The array starts with length 0 and is filled from index 0 upwards, so each element is
        // set at the current end.
        err = genr_array_set_value(arr.a.get(), (int) i, a[i]);
        if (err) fail(err, sikvo_errmsg_get());
    }
    return arr;
}

// One row per function name. Argument counts are checked against min_args and max_args before the
// handler runs, so handlers that are not raw may use the required arguments a[0], a[1] and so on
// without testing the size; optional ones still need the test.
struct fn_entry {
    const char *name;
    handler fn;
    int min_args;
    int max_args;   /* -1: any */
    // When set, the handler gets an empty argument vector and must work from the call's nodes,
    // evaluating those it needs.
    bool raw;       /* the function reads its argument nodes itself */
};

// A function's index is its position here, so an index is valid only for this order of rows. To
// add a function, write a handler with the common signature and add a row; an alias such as ln is
// just a second row with the same handler. The limits must agree with the highest argument the
// handler reads, since further arguments are refused before it is called.
const fn_entry table[] = {
    {"log", fn_log, 1, 1, false}, {"ln", fn_log, 1, 1, false}, {"exp", fn_exp, 1, 1, false},
    {"sqrt", fn_sqrt, 1, 1, false}, {"abs", fn_abs, 1, 1, false}, {"int", fn_int, 1, 1, false},
    {"floor", fn_floor, 1, 1, false}, {"ceil", fn_ceil, 1, 1, false},
    {"round", fn_round, 1, 1, false}, {"sin", fn_sin, 1, 1, false}, {"cos", fn_cos, 1, 1, false},
    {"tan", fn_tan, 1, 1, false}, {"atan", fn_atan, 1, 1, false},
    {"cnorm", fn_cnorm, 1, 1, false}, {"dnorm", fn_dnorm, 1, 1, false},
    {"qnorm", fn_qnorm, 1, 1, false},
    {"diff", fn_diff, 1, 1, false}, {"ldiff", fn_ldiff, 1, 1, false},
    {"sdiff", fn_sdiff, 1, 1, false}, {"cum", fn_cum, 1, 1, false}, {"lag", fn_lag, 1, 2, false},
    {"mean", fn_mean, 1, 1, false}, {"sd", fn_sd, 1, 1, false}, {"var", fn_var, 1, 1, false},
    {"sum", fn_sum, 1, 1, false}, {"min", fn_min, 1, 1, false}, {"max", fn_max, 1, 1, false},
    {"median", fn_median, 1, 1, false}, {"nobs", fn_nobs, 1, 1, false},
    {"ok", fn_ok, 1, 1, false}, {"missing", fn_missing, 1, 1, false},
    {"misszero", fn_misszero, 1, 1, false}, {"zeromiss", fn_zeromiss, 1, 1, false},
    {"zeros", fn_zeros, 1, 2, false}, {"ones", fn_ones, 1, 2, false}, {"seq", fn_seq, 2, 3, false},
    {"I", fn_I, 1, 1, false}, {"rows", fn_rows, 1, 1, false}, {"cols", fn_cols, 1, 1, false},
    {"inv", fn_inv, 1, 1, false}, {"det", fn_det, 1, 1, false}, {"tr", fn_tr, 1, 1, false},
    {"rank", fn_rank, 1, 1, false}, {"cholesky", fn_cholesky, 1, 1, false},
    {"qrdecomp", fn_qrdecomp, 1, 1, false}, {"eigensym", fn_eigensym, 1, 1, false},
    {"svd", fn_svd, 1, 1, false}, {"transp", fn_transp, 1, 1, false},
    {"sort", fn_sort, 1, 1, false}, {"dsort", fn_dsort, 1, 1, false},
    {"values", fn_values, 1, 1, false},
    {"normal", fn_normal, 0, 2, false}, {"uniform", fn_uniform, 0, 2, false},
    {"randgen", fn_randgen, 2, 3, true}, {"pvalue", fn_pvalue, 2, 4, true},
    {"critical", fn_critical, 2, 4, true},
    {"movavg", fn_movavg, 2, 3, false}, {"hpfilt", fn_hpfilt, 1, 3, false},
    {"bkfilt", fn_bkfilt, 1, 4, false}, {"bwfilt", fn_bwfilt, 3, 3, false},
    {"polyfit", fn_polyfit, 2, 2, false}, {"fracdiff", fn_fracdiff, 2, 2, false},
    {"pmean", fn_pmean, 1, 1, false}, {"pxmean", fn_pxmean, 1, 1, false},
    {"loess", fn_loess, 2, 5, false}, {"nadarwat", fn_nadarwat, 2, 5, false},
    {"tdisagg", fn_tdisagg, 3, 4, false}, {"dbnomics_fetch", fn_dbnomics_fetch, 1, 1, false},
    {"dbnomics_query", fn_dbnomics_query, 1, 6, false},
    {"regls", fn_regls, 2, 3, false}, {"regls_print", fn_regls_print, 1, 1, false},
    {"regls_plot", fn_regls_plot, 1, 3, false},
    {"stack", fn_stack, 2, 3, false}, {"mds", fn_mds, 5, 5, false},
    {"strlen", fn_strlen, 1, 1, false}, {"sprintf", fn_sprintf, 1, -1, false},
    {"toupper", fn_toupper, 1, 1, false}, {"tolower", fn_tolower, 1, 1, false},
    {"strstr", fn_strstr, 2, 2, false}, {"instring", fn_instring, 2, 2, false},
    {"strsub", fn_strsub, 3, 3, false}, {"strstrip", fn_strstrip, 1, 1, false},
    {"defined", fn_defined, 1, 1, true}, {"exists", fn_exists, 1, 1, true},
    {"typeof", fn_typeof, 1, 1, true}, {"nelem", fn_nelem, 1, 1, false},
    {"inlist", fn_inlist, 2, 2, false}, {"obsnum", fn_obsnum, 1, 1, true},
    {"varnum", fn_varnum, 1, 1, false}, {"varname", fn_varname, 1, 1, false},
    {"defarray", fn_defarray, 1, -1, false},
    {"mpibarrier", fn_mpibarrier, 0, 0, false}, {"mpibcast", fn_mpibcast, 1, 2, true},
    {"mpireduce", fn_mpireduce, 2, 3, false}, {"mpiallred", fn_mpiallred, 2, 2, false},
    {"mpisend", fn_mpisend, 2, 2, false}, {"mpirecv", fn_mpirecv, 1, 1, false},
};

} // namespace

// Linear, case-sensitive search that returns -1 for an unknown name. If a name were entered twice,
// the first row would win.
int function_index(const std::string &name)
{
    for (size_t i = 0; i < sizeof table / sizeof table[0]; i++) {
        if (name == table[i].name) return (int) i;
    }
    return -1;
}

int function_count()
{
    return (int) (sizeof table / sizeof table[0]);
}

// Returns null outside the table, so callers can also loop until they get null. The string belongs
// to the table and must not be freed.
const char *function_name(int i)
{
    return (i >= 0 && i < function_count()) ? table[i].name : nullptr;
}

// fn must be an index obtained from function_index with a result of 0 or more; it is not checked
// here.
value call_function(int fn, const node &call, context &cx)
{
    const fn_entry &e = table[fn];
    int n = (int) call.kids.size();
    // The count is checked before any argument is evaluated, so a call with the wrong number of
    // arguments fails without side effects from them.
    if (n < e.min_args || (e.max_args >= 0 && n > e.max_args)) {
        fail(ERR_ARG_COUNT, std::string(e.name) + ": wrong number of arguments (" + std::to_string(n) + ")");
    }
    args_t args;
    if (!e.raw) {
        args.reserve(n);
        // Arguments are evaluated from left to right, which matters when they draw random numbers
        // or have other effects.
        for (const auto &k : call.kids) args.push_back(eval(*k, cx));
    }
    return e.fn(call, cx, args);
}

} // namespace genr
