// ARMA log-likelihoods of the differenced data less its mean: exact, by
// the Kalman filter on the state-space form with r = max(p, q + 1)
// states, and conditional on zero residuals before the first AR lags.
// The error variance is concentrated out of both.
#include <cmath>
#include <Eigen/Eigenvalues>

#include "arma_internal.h"

namespace arima {
namespace {

const double LN_2PI = 1.8378770664093453;

// Eigenvalues of the companion matrix whose first row is row.
Eigen::VectorXcd companion_eigenvalues(const std::vector<double> &row)
{
    const Eigen::Index n = (Eigen::Index) row.size();
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index j = 0; j < n; j++) C(0, j) = row[(size_t) j];
    for (Eigen::Index i = 1; i < n; i++) C(i, i - 1) = 1.0;
    return Eigen::EigenSolver<Eigen::MatrixXd>(C, false).eigenvalues();
}

// c_1..c_n with trailing zeros dropped.
std::vector<double> trimmed(const std::vector<double> &c)
{
    std::vector<double> v(c.begin() + 1, c.end());
    while (!v.empty() && v.back() == 0.0) v.pop_back();
    return v;
}

// Whether the roots of 1 - c_1 z - ... lie outside the unit circle.
bool stationary(const std::vector<double> &c)
{
    const std::vector<double> v = trimmed(c);
    if (v.empty()) return true;
    const Eigen::VectorXcd ev = companion_eigenvalues(v);
    for (Eigen::Index i = 0; i < ev.size(); i++) {
        if (!(std::abs(ev(i)) < 1.0 - 1e-9)) return false;
    }
    return true;
}

// Whether the roots of 1 + m_1 z + ... lie outside the unit circle.
bool invertible(const std::vector<double> &m)
{
    std::vector<double> c(m.size());
    for (size_t j = 1; j < m.size(); j++) c[j] = -m[j];
    return stationary(c);
}

// The demeaned data w - X (mu, beta).
Eigen::VectorXd demeaned(const spec &sp, const data &dd, const coefs &c)
{
    Eigen::VectorXd g(dd.X.cols());
    Eigen::Index i = 0;
    if (sp.ifc) g(i++) = c.mu;
    g.tail(c.beta.size()) = c.beta;
    return dd.w - dd.X * g;
}

// The state-space form: transition T = [c | I ; 0], shocks R = (1, m_1, ...).
struct ssform {
    int r = 1;
    Eigen::VectorXd c;       // first column of T
    Eigen::VectorXd R;
};

ssform make_form(const std::vector<double> &ar, const std::vector<double> &ma)
{
    ssform f;
    const int p = (int) ar.size() - 1, q = (int) ma.size() - 1;
    f.r = std::max(p, q + 1);
    f.c = Eigen::VectorXd::Zero(f.r);
    f.R = Eigen::VectorXd::Zero(f.r);
    for (int i = 0; i < p; i++) f.c(i) = ar[(size_t) i + 1];
    f.R(0) = 1.0;
    for (int j = 1; j <= q; j++) f.R(j) = ma[(size_t) j];
    return f;
}

// T A for the companion transition, in O(r^2).
Eigen::MatrixXd T_times(const ssform &f, const Eigen::MatrixXd &A)
{
    Eigen::MatrixXd out = f.c * A.row(0);
    if (f.r > 1) out.topRows(f.r - 1) += A.bottomRows(f.r - 1);
    return out;
}

// T P T'.
Eigen::MatrixXd sandwich(const ssform &f, const Eigen::MatrixXd &P)
{
    const Eigen::MatrixXd TP = T_times(f, P);
    return T_times(f, TP.transpose()).transpose();
}

// The unconditional state covariance: P = T P T' + R R', by doubling.
bool initial_covariance(const ssform &f, Eigen::MatrixXd &P)
{
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(f.r, f.r);
    A.col(0) = f.c;
    if (f.r > 1) A.topRightCorner(f.r - 1, f.r - 1).setIdentity();
    P = f.R * f.R.transpose();
    for (int it = 0; it < 200; it++) {
        P += A * P * A.transpose();
        A = (A * A).eval();
        const double a = A.cwiseAbs().maxCoeff();
        if (!std::isfinite(a)) return false;
        if (a < 1e-15) return true;
    }
    return false;
}

} // namespace

int css_skip(const spec &sp)
{
    return (sp.arlags.empty() ? 0 : sp.arlags.back()) + sp.P * sp.s;
}

double exact_loglik(const spec &sp, const data &dd, const Eigen::VectorXd &b, Eigen::VectorXd *e, double *s2)
{
    const coefs c = unpack(sp, b);
    const std::vector<double> ar = ar_poly(sp, c), ma = ma_poly(sp, c);
    if (!stationary(ar)) return NAN;
    const ssform f = make_form(ar, ma);
    Eigen::MatrixXd P;
    if (!initial_covariance(f, P)) return NAN;
    const Eigen::VectorXd z = demeaned(sp, dd, c);
    const Eigen::Index n = z.size();
    const Eigen::MatrixXd RR = f.R * f.R.transpose();
    Eigen::VectorXd a = Eigen::VectorXd::Zero(f.r), K(f.r);
    double S = 0, sumlog = 0;
    bool steady = false;
    if (e != nullptr) e->resize(n);
    for (Eigen::Index t = 0; t < n; t++) {
        const double v = z(t) - a(0), F = P(0, 0);
        if (!(F > 0) || !std::isfinite(v)) return NAN;
        S += v * v / F;
        sumlog += std::log(F);
        if (e != nullptr) (*e)(t) = v / std::sqrt(F);
        if (!steady) K = T_times(f, P.col(0)) / F;
        Eigen::VectorXd ta = f.c * a(0);
        if (f.r > 1) ta.head(f.r - 1) += a.tail(f.r - 1);
        a = ta + K * v;
        if (!steady) {
            Eigen::MatrixXd Pn = sandwich(f, P) + RR - K * K.transpose() * F;
            steady = (Pn - P).cwiseAbs().maxCoeff() < 1e-14;
            P = Pn;
        }
    }
    const double sig2 = S / (double) n;
    if (s2 != nullptr) *s2 = sig2;
    return -0.5 * ((double) n * (LN_2PI + 1.0 + std::log(sig2)) + sumlog);
}

double css_loglik(const spec &sp, const data &dd, const Eigen::VectorXd &b, Eigen::VectorXd *e, double *s2)
{
    const coefs c = unpack(sp, b);
    const std::vector<double> ar = ar_poly(sp, c), ma = ma_poly(sp, c);
    // the residual recursion explodes where the MA part is not invertible
    if (!invertible(ma)) return NAN;
    const Eigen::VectorXd z = demeaned(sp, dd, c);
    const Eigen::Index n = z.size(), k0 = css_skip(sp);
    const int p = (int) ar.size() - 1, q = (int) ma.size() - 1;
    Eigen::VectorXd u = Eigen::VectorXd::Zero(n);
    double ssq = 0;
    for (Eigen::Index t = k0; t < n; t++) {
        double x = z(t);
        for (int k = 1; k <= p; k++) x -= ar[(size_t) k] * z(t - k);
        for (int j = 1; j <= q && t - j >= k0; j++) x -= ma[(size_t) j] * u(t - j);
        u(t) = x;
        ssq += x * x;
    }
    if (!std::isfinite(ssq) || ssq <= 0) return NAN;
    if (e != nullptr) {
        *e = u;
        e->head(k0).setConstant(NAN);
    }
    const double nu = (double) (n - k0), sig2 = ssq / nu;
    if (s2 != nullptr) *s2 = sig2;
    return -0.5 * nu * (LN_2PI + 1.0 + std::log(sig2));
}

std::vector<std::complex<double>> poly_roots(const std::vector<double> &c, int sign)
{
    std::vector<double> row = trimmed(c);
    for (double &x : row) x *= -sign;
    std::vector<std::complex<double>> roots;
    if (row.empty()) return roots;
    const Eigen::VectorXcd ev = companion_eigenvalues(row);
    for (Eigen::Index i = 0; i < ev.size(); i++) roots.push_back(1.0 / ev(i));
    return roots;
}

} // namespace arima
