// Time-series filters over the current sample.
#include <cmath>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include "sikvo/filters.h"
#include "sikvo/strutils.h"

namespace {

// Stores the message and returns the error code in one expression, so callers can write a
// rejection as a single return. The matrix solvers below use it too, so a failed factorisation
// also reaches the caller as ERR_INVALID_ARG.
int bad_arg(const char *msg)
{
    sikvo_errmsg_set(msg);
    return ERR_INVALID_ARG;
}

/* The sample narrowed to its valid ends; missing values inside fail. */
int valid_range(const double *x, const dataset_record *dset, int *t1, int *t2)
{
    // Infinities count as missing here, just like NaN. With sample 0..3 and x = NaN, 5, 7, NaN the
    // range becomes 1..2. The outputs t1 and t2 are written only on success, so callers must test
    // the return value before using them.
    int a = dset->t1, b = dset->t2;
    while (a <= b && !std::isfinite(x[a])) a++;
    while (b >= a && !std::isfinite(x[b])) b--;
    if (a > b) {
        sikvo_errmsg_set("No valid observations in the sample");
        return ERR_MISSING;
    }
    for (int t = a; t <= b; t++) {
        if (!std::isfinite(x[t])) {
            sikvo_errmsg_set("The filter needs a sample without missing values inside");
            return ERR_MISSING;
        }
    }
    *t1 = a;
    *t2 = b;
    return 0;
}

// Fills the whole series, not just the sample, so that anything a filter does not reach reads as
// missing. Most filters call this before they have finished reading x, so x and out must not
// overlap there. It runs after the argument and range checks, which means a call rejected by those
// leaves out untouched.
void clear_out(double *out, const dataset_record *dset)
{
    for (int t = 0; t < dset->n; t++) out[t] = NAN;
}

/* Hodrick-Prescott trend of y[0..T-1]: (I + lambda D'D) tau = y with D the
   second-difference operator, solved as a sparse banded system. */
int hp_trend(const double *y, int T, double lambda, double *tau)
{
    // A second difference needs three points; with fewer there is no curvature to penalise and the
    // trend is the data itself.
    if (T < 3) {
        for (int i = 0; i < T; i++) tau[i] = y[i];
        return 0;
    }
    std::vector<Eigen::Triplet<double>> trip;
    // Each row of D adds a 3 x 3 block to lambda D'D. Neighbouring blocks overlap, and
    // setFromTriplets sums entries at the same position, which is what assembles the product. For
    // T = 3 the middle diagonal entry ends as 1 + 4 lambda.
    for (int i = 0; i < T - 2; i++) {
        const double d[3] = {1, -2, 1};
        for (int a = 0; a < 3; a++) {
            for (int b = 0; b < 3; b++) trip.emplace_back(i + a, i + b, lambda * d[a] * d[b]);
        }
    }
    // The identity part keeps the matrix positive definite for a positive lambda, which the LDLT
    // factorisation relies on; the callers check the sign of lambda.
    for (int i = 0; i < T; i++) trip.emplace_back(i, i, 1.0);
    Eigen::SparseMatrix<double> A(T, T);
    A.setFromTriplets(trip.begin(), trip.end());
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(A);
    if (solver.info() != Eigen::Success) return bad_arg("The HP filter could not be computed");
    Eigen::Map<const Eigen::VectorXd> yv(y, T);
    Eigen::VectorXd t = solver.solve(yv);
    for (int i = 0; i < T; i++) tau[i] = t(i);
    return 0;
}

} // namespace

int movavg_series(const double *x, double *out, const dataset_record *dset, int k, int centered)
{
    // A length greater than the valid sample is not an error: the loop below then never runs, and
    // the result is all missing with return code 0.
    if (k < 1) return bad_arg("movavg: the length must be at least 1");
    int t1, t2, err = valid_range(x, dset, &t1, &t2);
    if (err) return err;
    clear_out(out, dset);
    /* an even centred average is the average of two adjacent ones (2 x k) */
    bool two_by = centered && k % 2 == 0;
    // The window is t - back .. t + fwd. A trailing average of length 3 has back = 2 and fwd = 0,
    // a centred one of length 3 has 1 and 1, and a centred one of length 4 has 2 and 2, thus five
    // points.
    int back = centered ? k / 2 : k - 1, fwd = centered ? (two_by ? k / 2 : k / 2) : 0;
    for (int t = t1 + back; t + fwd <= t2; t++) {
        double s = 0;
        if (two_by) {
            for (int j = -back; j <= fwd; j++) {
                // Halving the two end points makes the k + 1 weights add up to k, so the division
                // by k below holds for both branches. For k = 4 they are 0.5, 1, 1, 1, 0.5.
                double w = (j == -back || j == fwd) ? 0.5 : 1.0;
                s += w * x[t + j];
            }
        } else {
            for (int j = -back; j <= fwd; j++) s += x[t + j];
        }
        out[t] = s / k;
    }
    return 0;
}

int exponential_movavg_series(const double *x, double *out, const dataset_record *dset,
                              double w, int n, double init)
{
    if (!(w > 0 && w <= 1)) return bad_arg("movavg: the weight must be in (0, 1]");
    int t1, t2, err = valid_range(x, dset, &t1, &t2);
    if (err) return err;
    // The count n is checked even when init is given and n goes unused.
    if (n < 0 || n > t2 - t1 + 1) return bad_arg("movavg: invalid number of initial observations");
    clear_out(out, dset);
    double prev = init;
    // A NaN init asks for a start value from the data: the mean of the first n observations, or of
    // the full valid range when n is 0.
    if (std::isnan(prev)) {
        int m = n == 0 ? t2 - t1 + 1 : n;
        prev = 0;
        for (int t = t1; t < t1 + m; t++) prev += x[t];
        prev /= m;
    }
    for (int t = t1; t <= t2; t++) {
        // The first observation is already blended with the start value. With w = 0.5, n = 1 and x
        // = 2, 4 the start is 2 and the output is 2, 3.
        prev = w * x[t] + (1 - w) * prev;
        out[t] = prev;
    }
    return 0;
}

int hp_filter(const double *x, double *out, const dataset_record *dset, double lambda, sikvo_opt)
{
    if (!(lambda > 0)) return bad_arg("hpfilt: lambda must be positive");
    int t1, t2, err = valid_range(x, dset, &t1, &t2);
    if (err) return err;
    clear_out(out, dset);
    return hp_trend(x + t1, t2 - t1 + 1, lambda, out + t1);
}

/* The one-sided trend at t is the end point of the two-sided trend of the
   data up to t. */
int oshp_filter(const double *x, double *out, const dataset_record *dset, double lambda, sikvo_opt)
{
    if (!(lambda > 0)) return bad_arg("hpfilt: lambda must be positive");
    int t1, t2, err = valid_range(x, dset, &t1, &t2);
    if (err) return err;
    clear_out(out, dset);
    std::vector<double> tau(t2 - t1 + 1);
    // Refits the trend on each growing prefix, so the cost is one sparse solve per observation.
    // The first two outputs equal the data, because hp_trend copies samples shorter than three.
    // The buffer tau is sized for the longest prefix and reused; only its last filled element is
    // kept.
    for (int t = t1; t <= t2 && !err; t++) {
        err = hp_trend(x + t1, t - t1 + 1, lambda, tau.data());
        out[t] = tau[t - t1];
    }
    return err;
}

// Default lag length by data frequency: 12 for pd 4, 36 for pd 12, otherwise 3. bkbp_filter loses
// this many observations at each end.
int get_bkbp_k(const dataset_record *dset)
{
    return dset->pd == 4 ? 12 : dset->pd == 12 ? 36 : 3;
}

void get_bkbp_periods(const dataset_record *dset, int *lo, int *hi)
{
    *lo = dset->pd == 4 ? 6 : dset->pd == 12 ? 18 : 2;
    *hi = dset->pd == 4 ? 32 : dset->pd == 12 ? 96 : 8;
}

int bkbp_filter(const double *x, double *out, const dataset_record *dset, int lo, int hi, int k)
{
    if (lo < 2 || hi <= lo || k < 1) return bad_arg("bkfilt: invalid periods or lag length");
    int t1, t2, err = valid_range(x, dset, &t1, &t2);
    if (err) return err;
    // The symmetric window spans 2k + 1 points, so k = 12 needs at least 25 valid observations.
    if (t2 - t1 + 1 < 2 * k + 1) {
        sikvo_errmsg_set("bkfilt: too few observations for this lag length");
        return ERR_TOO_FEW_OBS;
    }
    // Periods become angular frequencies, and the longer period gives the lower one. For lo = 6
    // and hi = 32, a[0] is 2/6 - 2/32, about 0.271.
    double w1 = 2 * M_PI / hi, w2 = 2 * M_PI / lo;
    std::vector<double> a(k + 1);
    a[0] = (w2 - w1) / M_PI;
    double sum = a[0];
    for (int j = 1; j <= k; j++) {
        a[j] = (std::sin(j * w2) - std::sin(j * w1)) / (M_PI * j);
        sum += 2 * a[j];
    }
    // Spreads the truncation error evenly over the 2k + 1 weights so that they sum to zero; a
    // constant series then filters to zero. The sum counts a[1]..a[k] twice because each serves
    // both a lag and a lead.
    double theta = -sum / (2 * k + 1);
    for (double &v : a) v += theta;
    clear_out(out, dset);
    for (int t = t1 + k; t <= t2 - k; t++) {
        double s = a[0] * x[t];
        for (int j = 1; j <= k; j++) s += a[j] * (x[t - j] + x[t + j]);
        out[t] = s;
    }
    return 0;
}

/* The m-th difference operator D, (T - m) x T. */
static Eigen::SparseMatrix<double> difference_operator(int T, int m)
{
    std::vector<double> c(m + 1);
    c[0] = 1;
    for (int k = 1; k <= m; k++) {
        // Multiplies the polynomial by (1 - L) in place. Going downwards matters, since c[j - 1]
        // must still hold its old value. For m = 2, c goes 1, 0, 0 to 1, -1, 0 to 1, -2, 1.
        for (int j = k; j > 0; j--) c[j] = c[j] - c[j - 1];
    }
    /* c now holds the coefficients of (1 - L)^m with alternating signs */
    std::vector<Eigen::Triplet<double>> trip;
    for (int i = 0; i < T - m; i++) {
        for (int j = 0; j <= m; j++) trip.emplace_back(i, i + j, c[m - j]);
    }
    Eigen::SparseMatrix<double> D(T - m, T);
    D.setFromTriplets(trip.begin(), trip.end());
    return D;
}

/* Pollock's Butterworth low-pass: the cycle is mu D'(|DD'| + mu DD')^(-1) D y
   with mu = cot(w/2)^(2m); the trend is what remains. */
int butterworth_filter(const double *x, double *out, const dataset_record *dset, int n, double cutoff)
{
    if (n < 1 || n > 16) return bad_arg("bwfilt: the order must be between 1 and 16");
    if (!(cutoff > 0 && cutoff < 180)) return bad_arg("bwfilt: the cut-off must be between 0 and 180 degrees");
    int t1, t2, err = valid_range(x, dset, &t1, &t2);
    if (err) return err;
    int T = t2 - t1 + 1;
    // Also keeps T - n positive, the row count of the difference operator.
    if (T <= 2 * n) {
        sikvo_errmsg_set("bwfilt: too few observations for this order");
        return ERR_TOO_FEW_OBS;
    }
    double w = cutoff * M_PI / 180.0;
    // A cut-off of 90 degrees gives tan(45 degrees) = 1 and so mu = 1; lower cut-offs raise mu and
    // smooth the trend more.
    double mu = std::pow(1.0 / std::tan(w / 2), 2 * n);
    Eigen::SparseMatrix<double> D = difference_operator(T, n);
    Eigen::SparseMatrix<double> S = D * D.transpose();
    Eigen::SparseMatrix<double> A = S.cwiseAbs() + mu * S;
    Eigen::Map<const Eigen::VectorXd> y(x + t1, T);
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(A);
    if (solver.info() != Eigen::Success) return bad_arg("bwfilt: the filter could not be computed");
    // Solves for a vector of length T - n, which D' then maps back to T values. The map y still
    // reads x when the output is written, so x must stay intact until the end.
    Eigen::VectorXd b = solver.solve(D * y);
    Eigen::VectorXd cycle = mu * (D.transpose() * b);
    clear_out(out, dset);
    for (int t = 0; t < T; t++) out[t1 + t] = y(t) - cycle(t);
    return 0;
}

/* Weights that rise from 1 in the middle fraction midfrac of the sample
   to wratio at both ends: quadratically (OPT_Q), as a cosine bell (OPT_B)
   or in one step (OPT_C). */
int poly_weights(double *w, int T, double wratio, double midfrac, sikvo_opt opt)
{
    if (T < 1 || !(wratio >= 1) || !(midfrac >= 0 && midfrac < 1)) {
        return bad_arg("Invalid weights for the polynomial trend");
    }
    double half = (T - 1) / 2.0, inner = midfrac * half;
    for (int t = 0; t < T; t++) {
        double dist = std::fabs(t - half);
        // Distance beyond the flat middle, scaled so that u is 1 at both sample ends. With T = 5
        // and midfrac = 0.5, half is 2 and inner is 1: the three middle points get 1 and the two
        // ends get wratio.
        double u = (half - inner) > 0 ? (dist - inner) / (half - inner) : 1.0;
        if (dist <= inner) {
            w[t] = 1.0;
        } else if (opt & OPT_C) {
            w[t] = wratio;
        } else if (opt & OPT_B) {
            w[t] = 1.0 + (wratio - 1.0) * (1.0 - std::cos(M_PI * u)) / 2.0;
        } else {
            // Reached when neither OPT_C nor OPT_B is set, so the quadratic shape is the default.
            // OPT_C wins if both are set.
            w[t] = 1.0 + (wratio - 1.0) * u * u;
        }
    }
    return 0;
}

namespace {

/* Weighted least squares of x on powers of (scaled) time through QR. */
int fit_poly(const double *x, double *out, const dataset_record *dset, int order, const double *w)
{
    int t1, t2, err = valid_range(x, dset, &t1, &t2);
    if (err) return err;
    int T = t2 - t1 + 1;
    if (order < 1 || order >= T) return bad_arg("polyfit: invalid order");
    Eigen::MatrixXd X(T, order + 1);
    Eigen::VectorXd y(T);
    std::vector<double> wt(T, 1.0);
    // A null w means equal weights; otherwise it holds wratio, midfrac and the option flags, in
    // that order.
    if (w != nullptr && (err = poly_weights(wt.data(), T, w[0], w[1], (sikvo_opt) w[2])) != 0) return err;
    for (int t = 0; t < T; t++) {
        // Time is mapped to [-1, 1] so that high powers stay bounded and the columns better
        // conditioned; T = 5 gives -1, -0.5, 0, 0.5, 1. Scaling both sides by the root of the
        // weight makes each squared residual count wt[t] times.
        double u = (2.0 * t - (T - 1)) / (T > 1 ? T - 1 : 1), p = 1, s = std::sqrt(wt[t]);
        for (int j = 0; j <= order; j++, p *= u) X(t, j) = p * s;
        y(t) = x[t1 + t] * s;
    }
    Eigen::VectorXd b = X.colPivHouseholderQr().solve(y);
    clear_out(out, dset);
    for (int t = 0; t < T; t++) {
        // Must repeat the time scaling used in the fit, as the coefficients belong to that scale.
        // The weight root is left out here, so the fitted values are in the units of x.
        double u = (2.0 * t - (T - 1)) / (T > 1 ? T - 1 : 1), p = 1, f = 0;
        for (int j = 0; j <= order; j++, p *= u) f += b(j) * p;
        out[t1 + t] = f;
    }
    return 0;
}

} // namespace

int weighted_poly_trend(const double *x, double *out, const dataset_record *dset, int order,
                        sikvo_opt opt, double wratio, double midfrac)
{
    // The flags travel as a double and are cast back in fit_poly, so the order of these three must
    // match its reading of w.
    const double w[3] = {wratio, midfrac, (double) opt};
    return fit_poly(x, out, dset, order, w);
}

int poly_trend(const double *x, double *out, const dataset_record *dset, int order)
{
    return fit_poly(x, out, dset, order, nullptr);
}

/* (1 - L)^d x with the binomial weights, over the data from the first
   valid value; diff = 0 applies (1 - L)^(-d). */
int fracdiff_series(const double *x, double *out, double d, int diff, int start,
                    const dataset_record *dset)
{
    (void) start;
    if (!std::isfinite(d)) return bad_arg("fracdiff: invalid order");
    int t1, t2, err = valid_range(x, dset, &t1, &t2);
    if (err) return err;
    if (!diff) d = -d;
    int T = t2 - t1 + 1;
    std::vector<double> w(T);
    w[0] = 1;
    // Recurrence for the binomial weights. For d = 1 it yields 1, -1, 0, 0, ..., the plain first
    // difference; for d = -1 all weights are 1, a running sum.
    for (int k = 1; k < T; k++) w[k] = w[k - 1] * (k - 1 - d) / k;
    clear_out(out, dset);
    for (int t = 0; t < T; t++) {
        double s = 0;
        // Uses all data back to the first valid value, so earlier values count as zero and the
        // first output equals the first observation. The work grows with the square of T.
        for (int k = 0; k <= t; k++) s += w[k] * x[t1 + t - k];
        out[t1 + t] = s;
    }
    return 0;
}

// Tabulates a gain function at 200 evenly spaced frequencies from 0 to pi inclusive: frequency in
// column 0, gain in column 1. A failed allocation skips the loop and returns null. The layout of p
// is a private agreement between each wrapper and its gain function.
static sikvo_matrix *gain_matrix(double (*gain)(double, const double *), const double *p)
{
    const int rows = 200;
    sikvo_matrix *m = sikvo_matrix_alloc(rows, 2);
    for (int i = 0; m != nullptr && i < rows; i++) {
        double w = M_PI * i / (rows - 1);
        sikvo_matrix_set(m, i, 0, w);
        sikvo_matrix_set(m, i, 1, gain(w, p));
    }
    return m;
}

static double hp_gain_at(double w, const double *p)
{
    // The squared gain of the second difference, which runs from 0 at w = 0 to 16 at w = pi. The
    // trend gain is therefore 1 at frequency zero and falls to 1 / (1 + 16 lambda).
    double s = 4 * std::pow(1 - std::cos(w), 2);
    double trend = 1 / (1 + p[0] * s);
    return p[1] ? 1 - trend : trend;
}

static double bw_gain_at(double w, const double *p)
{
    // The ratio is 1 at the cut-off, so the gain there is one half for any order. p[1] is in
    // radians, the same unit as w.
    double r = std::tan(w / 2) / std::tan(p[1] / 2);
    double trend = 1 / (1 + std::pow(r, 2 * p[0]));
    return p[2] ? 1 - trend : trend;
}

sikvo_matrix *hp_gain(double lambda, int hipass)
{
    double p[2] = {lambda, (double) hipass};
    return gain_matrix(hp_gain_at, p);
}

sikvo_matrix *butterworth_gain(int n, double cutoff, int hipass)
{
    double p[3] = {(double) n, cutoff, (double) hipass};
    return gain_matrix(bw_gain_at, p);
}
