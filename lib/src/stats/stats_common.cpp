// Helpers shared by the statistics modules.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>

#include <Eigen/Dense>

#include "sikvo/describe.h"
#include "stats_internal.h"

namespace stats_detail {

// Validates series numbers and lists, trims samples, and computes quantiles, moments, ranks and
// least-squares fits for statistics code. The checkers set an error message and return a code;
// check_series and check_list add a refusal of text series on top of their _any variants. The
// numeric helpers expect vectors already stripped of missing values and leave NaN where a result
// cannot be computed. The last part keeps state that outlives a call: the latest test statistic
// with its p-value, and one owned result matrix.
int check_series(int v, const dataset_record *dset)
{
    int err = check_series_any(v, dset);
    return err ? err : series_refuse_text(dset, v);
}

int check_series_any(int v, const dataset_record *dset)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n <= 0) {
        sikvo_errmsg_set("No data are open");
        return ERR_NO_DATA;
    }
    // Series 0 is refused here: with dset->v = 3 only 1 and 2 pass.
    if (v < 1 || v >= dset->v) {
        sikvo_errmsg_sprintf("Series number %d is out of range", v);
        return ERR_UNKNOWN_SERIES;
    }
    return 0;
}

int check_list(const int *list, const dataset_record *dset, int min_len, bool allow_const)
{
    int err = check_list_any(list, dset, min_len, allow_const);
    // err is tested before list[0] is read, because a null list has already failed by then.
    for (int i = 1; !err && i <= list[0]; i++) {
        if (list[i] > 0) err = series_refuse_text(dset, list[i]);
    }
    return err;
}

int check_list_any(const int *list, const dataset_record *dset, int min_len, bool allow_const)
{
    if (list == nullptr || list[0] < min_len) {
        sikvo_errmsg_sprintf("This command needs at least %d series", min_len);
        return ERR_ARG_COUNT;
    }
    for (int i = 1; i <= list[0]; i++) {
        // The constant skips check_series_any, so the data pointers are tested here; without them
        // a 0 falls through and gets the no-data error.
        if (allow_const && list[i] == 0 && dset != nullptr && dset->Z != nullptr) continue;
        int err = check_series_any(list[i], dset);
        if (err) return err;
    }
    return 0;
}

// The sample of a series from its first to its last valid value within
// t1..t2; a gap inside is an error.
int contiguous_sample(const dataset_record *dset, int v, int *pt1, int *pt2)
{
    const double *x = dset->Z[v];
    int t1 = dset->t1, t2 = dset->t2;
    while (t1 <= t2 && !ok(x[t1])) t1++;
    while (t2 >= t1 && !ok(x[t2])) t2--;
    // If no value is valid, t1 has run to t2 + 1 and this loop is skipped: the caller gets an
    // empty range with return code 0.
    for (int t = t1; t <= t2; t++) {
        if (!ok(x[t])) {
            sikvo_errmsg_sprintf("%s: missing values within the sample", dset->varname[v]);
            return ERR_MISSING;
        }
    }
    *pt1 = t1;
    *pt2 = t2;
    return 0;
}

std::vector<double> finite_values(const double *x, int t1, int t2)
{
    std::vector<double> v;
    v.reserve(t2 >= t1 ? (size_t) (t2 - t1 + 1) : 0);
    for (int t = t1; t <= t2; t++) {
        if (ok(x[t])) v.push_back(x[t]);
    }
    return v;
}

std::string obs_label(int t, const dataset_record *dset)
{
    // ntolabel gives the marker, the date of dated data, or the number.
    char buf[OBSLEN + 16];
    return ntolabel(buf, t, dset);
}

void print_sample_line(const char *what, int t1, int t2, const dataset_record *dset, PRN *prn)
{
    // The temporary label strings live until the whole call ends, so their c_str() pointers stay
    // valid while it prints.
    pprintf(prn, "%s, using the observations %s - %s\n", what, obs_label(t1, dset).c_str(),
            obs_label(t2, dset).c_str());
}

double quantile_sorted(const std::vector<double> &s, double p)
{
    int n = (int) s.size();
    if (n == 0) return NADBL;
    // For n = 4 and p = 0.25 this gives 0.25, a quarter of the way from s[0] to s[1].
    double pos = p * (n + 1) - 1.0;  /* 0-based */
    if (pos <= 0.0) return s.front();
    // Stopping at the last index also keeps s[lo + 1] below in range.
    if (pos >= n - 1) return s.back();
    int lo = (int) std::floor(pos);
    double frac = pos - lo;
    return s[lo] + frac * (s[lo + 1] - s[lo]);
}

Moments moments(const std::vector<double> &x)
{
    Moments m;
    m.n = (int) x.size();
    if (m.n == 0) return m;
    double sum = 0.0;
    for (double v : x) sum += v;
    m.mean = sum / m.n;
    double s2 = 0.0, s3 = 0.0, s4 = 0.0;
    for (double v : x) {
        double d = v - m.mean;
        s2 += d * d;
        s3 += d * d * d;
        s4 += d * d * d * d;
    }
    // A single value has a mean but leaves var and sd as NaN.
    if (m.n > 1) {
        m.var = s2 / (m.n - 1);
        m.sd = std::sqrt(m.var);
    }
    // Equal values give s2 = 0, and the ratios below would divide by zero, so skewness and
    // kurtosis stay NaN. They use divisor n, unlike the variance.
    if (s2 > 0.0) {
        double m2 = s2 / m.n;
        m.skew = (s3 / m.n) / std::pow(m2, 1.5);
        m.xkurt = (s4 / m.n) / (m2 * m2) - 3.0;
    }
    return m;
}

std::vector<double> ranks(const std::vector<double> &x, double *tiesum)
{
    int n = (int) x.size();
    std::vector<int> idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    // Sorting indices rather than values lets each rank be written back to its original position.
    // The values must not be NaN, which would break the ordering.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return x[a] < x[b]; });
    std::vector<double> r(n);
    double ts = 0.0;
    for (int i = 0; i < n;) {
        int j = i;
        while (j + 1 < n && x[idx[j + 1]] == x[idx[i]]) j++;
        // For 10, 20, 20, 30 the tie spans i = 1 to j = 2, so both get 2.5, and it adds 8 - 2 = 6
        // to ts; an untied value adds 0.
        double avg = (i + j) / 2.0 + 1.0;
        for (int k = i; k <= j; k++) r[idx[k]] = avg;
        double t = j - i + 1;
        ts += t * t * t - t;
        i = j + 1;
    }
    if (tiesum) *tiesum = ts;
    return r;
}

std::string fmt_num(double x, int digits, int width)
{
    char buf[64];
    // Infinities also print as NA, since ok accepts finite values only.
    if (!ok(x)) {
        snprintf(buf, sizeof buf, "%*s", width, "NA");
    } else {
        snprintf(buf, sizeof buf, "%*.*g", width, digits, x);
    }
    return buf;
}

OLSResult ols(const std::vector<double> &y, const std::vector<double> &X, int n, int k)
{
    OLSResult r;
    r.n = n;
    r.k = k;
    // n equal to k is refused too, as s2 divides by n - k.
    if (n <= k || k < 1) {
        sikvo_errmsg_set("Insufficient observations for the regression");
        r.err = ERR_TOO_FEW_OBS;
        return r;
    }
    // The maps read the caller's vectors in place and do not check sizes: X needs n * k values and
    // y needs n.
    Eigen::Map<const Eigen::MatrixXd> Xm(X.data(), n, k);
    Eigen::Map<const Eigen::VectorXd> ym(y.data(), n);
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(Xm);
    if (qr.rank() < k) {
        sikvo_errmsg_set("The regressors are exactly collinear");
        r.err = ERR_SINGULAR;
        return r;
    }
    Eigen::VectorXd b = qr.solve(ym);
    Eigen::VectorXd u = ym - Xm * b;
    r.ssr = u.squaredNorm();
    r.s2 = r.ssr / (n - k);
    // (X'X)^{-1} = P R^{-1} R^{-T} P'
    Eigen::MatrixXd R = qr.matrixR().topLeftCorner(k, k).triangularView<Eigen::Upper>();
    Eigen::MatrixXd Rinv = R.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(k, k));
    // The factorisation reordered the columns, so the permutation is undone to make V(j, j) belong
    // to regressor j.
    Eigen::MatrixXd V = qr.colsPermutation() * (Rinv * Rinv.transpose()) *
                        qr.colsPermutation().transpose();
    r.b.assign(b.data(), b.data() + k);
    r.uhat.assign(u.data(), u.data() + n);
    r.se.resize(k);
    for (int j = 0; j < k; j++) r.se[j] = std::sqrt(r.s2 * V(j, j));
    return r;
}

} // namespace stats_detail

namespace {
double last_stat = stats_detail::NADBL, last_pval = stats_detail::NADBL;
}

void sikvo_last_test_result(double *stat, double *pval)
{
    if (stat) *stat = last_stat;
    if (pval) *pval = last_pval;
}

void sikvo_set_last_test_result(double stat, double pval)
{
    last_stat = stat;
    last_pval = pval;
}

namespace {
struct MatrixFree { void operator()(sikvo_matrix *m) const noexcept { sikvo_matrix_free(m); } };
std::unique_ptr<sikvo_matrix, MatrixFree> last_matrix;
}

const sikvo_matrix *sikvo_last_result_matrix(void)
{
    // The caller borrows this pointer; it is valid until the next sikvo_set_last_result_matrix
    // call.
    return last_matrix.get();
}

void sikvo_set_last_result_matrix(sikvo_matrix *m)
{
    // Takes ownership of m and frees the matrix held before; null just empties the slot.
    last_matrix.reset(m);
}
