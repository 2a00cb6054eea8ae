// The exact p-value of the Durbin-Watson statistic: DW < d exactly when
// the quadratic form sum (lambda_i - d) z_i^2 is negative, lambda the
// eigenvalues of M A M (M the residual maker, A the first-difference
// matrix); its distribution comes from Imhof's integral.
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <cmath>

#include "models_internal.h"
#include "sikvo/matrix.h"
#include "sikvo/modeltests.h"

namespace {

// Above this many observations the eigen-decomposition costs too much.
constexpr int DW_MAX_OBS = 3000;
// The bounds need no decomposition, only the integral over n terms.
constexpr int DW_MAX_BOUNDS_OBS = 5000;

// P(sum c_i z_i^2 > 0) by Imhof's formula.
double imhof_upper(const std::vector<double> &c)
{
    auto integrand = [&c](double u) {
        if (u == 0) {
            double s = 0;
            for (double ci : c) s += ci;
            return 0.5 * s;
        }
        double theta = 0, lrho = 0;
        for (double ci : c) {
            theta += 0.5 * std::atan(ci * u);
            lrho += 0.25 * std::log1p(ci * ci * u * u);
        }
        return std::sin(theta) / (u * std::exp(lrho));
    };
    double total = 0, err = 0;
    // the integrand decays like u^(-1 - m/2); integrate in widening pieces
    double a = 0, b = 1.0;
    for (int piece = 0; piece < 200; piece++) {
        const double part = boost::math::quadrature::gauss_kronrod<double, 61>::integrate(integrand, a, b, 15, 1e-14, &err);
        total += part;
        if (std::fabs(part) < 1e-15 * (1.0 + std::fabs(total)) && b > 10) break;
        a = b;
        b *= 2;
    }
    return 0.5 + total / M_PI;
}

// The d with P(sum (c_i - d) z_i^2 < 0) = alpha, by bisection: the
// probability grows with d from 0 (d at the smallest c) to 1 (the largest).
double dw_quantile(const std::vector<double> &c, double alpha)
{
    double lo = c.front(), hi = c.back();
    std::vector<double> shifted(c.size());
    for (int iter = 0; iter < 60 && hi - lo > 1e-9; iter++) {
        const double d = 0.5 * (lo + hi);
        for (size_t i = 0; i < c.size(); i++) shifted[i] = c[i] - d;
        if (1.0 - imhof_upper(shifted) < alpha) {
            lo = d;
        } else {
            hi = d;
        }
    }
    return 0.5 * (lo + hi);
}

// The plug-in "dw_lookup": a 1 x 4 matrix of dL, dU, n and k at 5 percent.
int dw_lookup_plugin(int n, int k, sikvo_matrix **pm)
{
    double dl = NAN, du = NAN;
    int err = dw_bounds(n, k, 0.05, &dl, &du);
    if (err) return err;
    sikvo_matrix *m = sikvo_matrix_alloc(1, 4);
    if (m == nullptr) return ERR_NO_MEMORY;
    m->val[0] = dl;
    m->val[1] = du;
    m->val[2] = n;
    m->val[3] = k;
    *pm = m;
    return 0;
}

const bool registered = [] {
    register_builtin_plugin("dw_lookup", reinterpret_cast<void *>(dw_lookup_plugin));
    return true;
}();

} // namespace

int dw_bounds(int n, int k, double alpha, double *dl, double *du)
{
    // the bounding statistics take the eigenvalues 2(1 - cos(pi j / n)) of
    // the difference matrix: the n - K smallest for dL, the largest for
    // dU (K = k + 1 coefficients with the constant)
    const int K = k + 1;
    if (k < 1 || n - K < 2 || n > DW_MAX_BOUNDS_OBS || !(alpha > 0 && alpha < 1)) {
        sikvo_errmsg_sprintf("Durbin-Watson bounds: need k >= 1 and k + 3 <= n <= %d", DW_MAX_BOUNDS_OBS);
        return ERR_INVALID_ARG;
    }
    std::vector<double> lower, upper;
    for (int j = 1; j <= n - K; j++) lower.push_back(2.0 * (1.0 - std::cos(M_PI * j / n)));
    for (int j = K; j <= n - 1; j++) upper.push_back(2.0 * (1.0 - std::cos(M_PI * j / n)));
    *dl = dw_quantile(lower, alpha);
    *du = dw_quantile(upper, alpha);
    return 0;
}

double get_DW_pvalue_for_model(MODEL *pmod, dataset_record *dset, int *err)
{
    int e = 0;
    models::reg_data rd;
    if (pmod != nullptr) e = models::need_consecutive_obs(pmod, dset, "The Durbin-Watson statistic");
    if (!e && (pmod == nullptr || (pmod->ci != OLS && pmod->ci != WLS) || !std::isfinite(pmod->dw))) {
        sikvo_errmsg_set("The Durbin-Watson p-value is available for least-squares models only");
        e = ERR_INVALID_ARG;
    }
    if (!e) e = models::model_data(pmod, dset, rd);
    const int n = e ? 0 : (int) rd.X.rows();
    if (!e && n > DW_MAX_OBS) {
        sikvo_errmsg_sprintf("Durbin-Watson p-value: at most %d observations", DW_MAX_OBS);
        e = ERR_INVALID_ARG;
    }
    if (err) *err = e;
    if (e) return NAN;
    Eigen::MatrixXd X = rd.X;
    if (rd.w.size() > 0) X = X.array().colwise() * rd.w.array().sqrt();
    const Eigen::MatrixXd Q = Eigen::HouseholderQR<Eigen::MatrixXd>(X).householderQ() * Eigen::MatrixXd::Identity(n, X.cols());
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < n; i++) {
        A(i, i) = (i == 0 || i == n - 1) ? 1.0 : 2.0;
        if (i > 0) A(i, i - 1) = A(i - 1, i) = -1.0;
    }
    const Eigen::MatrixXd M = Eigen::MatrixXd::Identity(n, n) - Q * Q.transpose();
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(M * A * M, Eigen::EigenvaluesOnly);
    // k eigenvalues are zero (the column space of X): drop the smallest k
    std::vector<double> c;
    for (int i = (int) X.cols(); i < n; i++) c.push_back(es.eigenvalues()(i) - pmod->dw);
    const double p = 1.0 - imhof_upper(c);
    return (p >= 0 && p <= 1) ? p : NAN;
}
