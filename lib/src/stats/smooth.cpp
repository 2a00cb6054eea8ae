// Nonparametric curve fits of one series on another: loess (local
// polynomial regression with tricube weights and optional bisquare
// robustness iterations) and Nadaraya-Watson kernel regression with a
// Gaussian kernel. Both fit on the complete observations of the current
// sample and leave every other observation of the output missing.
#include <algorithm>
#include <cmath>

#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

struct Sample {
    std::vector<double> x, y;
    std::vector<int> t;
};

Sample complete_obs(const double *y, const double *x, const dataset_record *dset)
{
    Sample s;
    for (int t = dset->t1; t <= dset->t2; t++) {
        if (ok(x[t]) && ok(y[t])) {
            s.x.push_back(x[t]);
            s.y.push_back(y[t]);
            s.t.push_back(t);
        }
    }
    return s;
}

int check_inputs(const double *y, const double *x, const dataset_record *dset, double *fitted, const char *who)
{
    if (dset == nullptr || dset->n <= 0 || y == nullptr || x == nullptr || fitted == nullptr) {
        sikvo_errmsg_sprintf("%s: no data", who);
        return ERR_NO_DATA;
    }
    return 0;
}

// Constant term of the weighted least-squares polynomial of degree d in
// u = (x - x0) / h, that is the fitted value at x0. When the local
// design is singular (too few distinct x with weight) the degree is
// lowered, as a local constant is always estimable.
double local_poly(const Sample &s, const std::vector<double> &w, double x0, double h, int d)
{
    for (; d >= 0; d--) {
        int k = d + 1;
        double A[3][3] = {}, b[3] = {};
        for (size_t j = 0; j < s.x.size(); j++) {
            if (w[j] <= 0) continue;
            double u = (s.x[j] - x0) / h, p[3] = {1.0, u, u * u};
            for (int r = 0; r < k; r++) {
                b[r] += w[j] * p[r] * s.y[j];
                for (int c = 0; c < k; c++) A[r][c] += w[j] * p[r] * p[c];
            }
        }
        // Cholesky; a pivot lost to rounding means a rank-deficient design
        double L[3][3] = {};
        bool singular = false;
        for (int r = 0; r < k && !singular; r++) {
            for (int c = 0; c <= r; c++) {
                double v = A[r][c];
                for (int m = 0; m < c; m++) v -= L[r][m] * L[c][m];
                if (r == c) {
                    if (!(v > 1e-10 * A[r][r]) || A[r][r] <= 0) singular = true;
                    else L[r][r] = std::sqrt(v);
                } else {
                    L[r][c] = v / L[c][c];
                }
            }
        }
        if (singular) continue;
        double z[3], beta[3];
        for (int r = 0; r < k; r++) {
            double v = b[r];
            for (int m = 0; m < r; m++) v -= L[r][m] * z[m];
            z[r] = v / L[r][r];
        }
        for (int r = k - 1; r >= 0; r--) {
            double v = z[r];
            for (int m = r + 1; m < k; m++) v -= L[m][r] * beta[m];
            beta[r] = v / L[r][r];
        }
        return beta[0];
    }
    return NADBL;
}

// One pass of the local fits at every point, with robustness weights rw.
void loess_pass(const Sample &s, int d, double q, const std::vector<double> &rw, std::vector<double> &fit)
{
    int n = (int) s.x.size();
    int nq = std::min(n, (int) std::floor(n * q));
    std::vector<double> dist(n), w(n);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) dist[j] = std::fabs(s.x[j] - s.x[i]);
        std::vector<double> sorted = dist;
        std::nth_element(sorted.begin(), sorted.begin() + (nq - 1), sorted.end());
        double h = sorted[nq - 1];
        // beyond the whole sample the neighbourhood grows with the span
        if (q > 1) h *= std::sqrt(q);
        for (int j = 0; j < n; j++) {
            double r = h > 0 ? dist[j] / h : (dist[j] == 0 ? 0.0 : 1.0);
            double c = r < 1 ? 1 - r * r * r : 0.0;
            w[j] = rw[j] * c * c * c;
        }
        fit[i] = local_poly(s, w, s.x[i], h > 0 ? h : 1.0, d);
    }
}

// Median of the absolute values (the mean of the two middle ones for an
// even count).
double median_abs(std::vector<double> v)
{
    for (double &e : v) e = std::fabs(e);
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Bisquare weights of the residuals scaled by six times their median
// absolute value; false when the fit is already exact.
bool robust_weights(const Sample &s, const std::vector<double> &fit, std::vector<double> &rw)
{
    size_t n = s.y.size();
    std::vector<double> res(n);
    for (size_t j = 0; j < n; j++) res[j] = s.y[j] - fit[j];
    double cmad = 6 * median_abs(res);
    if (!(cmad > 0)) return false;
    for (size_t j = 0; j < n; j++) {
        double r = std::fabs(res[j]);
        if (r <= 0.001 * cmad) rw[j] = 1;
        else if (r > 0.999 * cmad) rw[j] = 0;
        else {
            double u = r / cmad;
            rw[j] = (1 - u * u) * (1 - u * u);
        }
    }
    return true;
}

void spread(const Sample &s, const std::vector<double> &fit, const dataset_record *dset, double *out)
{
    for (int t = 0; t < dset->n; t++) out[t] = NADBL;
    for (size_t j = 0; j < s.t.size(); j++) out[s.t[j]] = fit[j];
}

double sd_of(const std::vector<double> &v)
{
    double m = 0, ss = 0;
    for (double e : v) m += e;
    m /= v.size();
    for (double e : v) ss += (e - m) * (e - m);
    return std::sqrt(ss / (v.size() - 1));
}

} // namespace

int sikvo_loess(const double *y, const double *x, int d, double q, int robust, const dataset_record *dset,
                double *fitted)
{
    if (int err = check_inputs(y, x, dset, fitted, "loess")) return err;
    if (d < 0 || d > 2) {
        sikvo_errmsg_sprintf("loess: the polynomial degree must be 0, 1 or 2 (got %d)", d);
        return ERR_INVALID_ARG;
    }
    if (!(q > 0) || !std::isfinite(q)) {
        sikvo_errmsg_sprintf("loess: the bandwidth must be a positive fraction of the sample (got %g)", q);
        return ERR_INVALID_ARG;
    }
    Sample s = complete_obs(y, x, dset);
    int n = (int) s.x.size();
    if (n < d + 2) {
        sikvo_errmsg_sprintf("loess: at least %d usable observations are needed (%d here)", d + 2, n);
        return ERR_TOO_FEW_OBS;
    }
    if (std::floor(n * q) < d + 1) {
        sikvo_errmsg_sprintf("loess: the bandwidth %g is too small for %d observations", q, n);
        return ERR_INVALID_ARG;
    }
    std::vector<double> rw(n, 1.0), fit(n);
    // four passes in all when robust, as in Cleveland's procedure
    int passes = robust ? 4 : 1;
    for (int p = 0; p < passes; p++) {
        loess_pass(s, d, q, rw, fit);
        if (p + 1 < passes && !robust_weights(s, fit, rw)) break;
    }
    spread(s, fit, dset, fitted);
    return 0;
}

int nadaraya_watson(const double *y, const double *x, double h, const dataset_record *dset, int loo, double trim,
                    double *fitted)
{
    if (int err = check_inputs(y, x, dset, fitted, "nadarwat")) return err;
    Sample s = complete_obs(y, x, dset);
    int n = (int) s.x.size();
    if (n < 2) {
        sikvo_errmsg_sprintf("nadarwat: at least 2 usable observations are needed (%d here)", n);
        return ERR_TOO_FEW_OBS;
    }
    if (h == 0) h = 1.06 * sd_of(s.x) * std::pow((double) n, -0.2);
    if (!(h > 0) || !std::isfinite(h)) {
        sikvo_errmsg_sprintf("nadarwat: the bandwidth must be positive (got %g)", h);
        return ERR_INVALID_ARG;
    }
    if (!(trim > 0)) {
        sikvo_errmsg_sprintf("nadarwat: the trim parameter must be positive (got %g)", trim);
        return ERR_INVALID_ARG;
    }
    std::vector<double> fit(n);
    for (int i = 0; i < n; i++) {
        double sw = 0, swy = 0;
        for (int j = 0; j < n; j++) {
            if (loo && j == i) continue;
            double u = (s.x[j] - s.x[i]) / h;
            if (std::fabs(u) > trim) continue;
            double w = std::exp(-0.5 * u * u);
            sw += w;
            swy += w * s.y[j];
        }
        // no neighbour within the trim: nothing to average
        fit[i] = sw > 0 ? swy / sw : NADBL;
    }
    spread(s, fit, dset, fitted);
    return 0;
}
