// Confidence intervals for quantile-regression coefficients by inverting
// the regression rank-score test (Koenker 1994). For coefficient j the
// hypothesis beta_j = xi is tested on the fit of y - xi x_j on the other
// regressors; the statistic is a step function of xi, constant between
// the values where the optimal basis of that fit changes. We follow the
// fit along xi, vertex by vertex, away from the estimate in each
// direction until the statistic passes the critical value, and
// interpolate between the last vertex accepted and the first rejected.
#include <cfloat>
#include <algorithm>
#include <cmath>
#include <vector>

#include "models_internal.h"

namespace {

// The fit of y - xi x on X1 with basis h, as a line in xi: residuals
// r(xi) = r0 + (xi - xi0) s.
struct path_fit {
    std::vector<int> h;
    double xi0 = 0;
    Eigen::VectorXd r0, s;
    double stat = NAN;           // the rank-score statistic on the segment
};

struct rank_problem {
    const Eigen::MatrixXd &X1;
    const Eigen::VectorXd &x, &y;
    double tau;
    double scale;                // sqrt(qn tau (1 - tau))
};

// The sign a residual has just beyond xi0 in direction dir.
double sign_beyond(double r0, double s, double dir, double tol)
{
    if (std::fabs(r0) > tol) return r0 > 0 ? 1 : -1;
    return s * dir > 0 ? 1 : (s * dir < 0 ? -1 : 0);
}

// Sets f to the fit with basis h at xi0; false when h is singular or not
// optimal just beyond xi0 in direction dir (its rank scores leave [0, 1]).
bool try_basis(const rank_problem &P, const std::vector<int> &h, double xi0, double dir, path_fit &f)
{
    const int n = (int) P.y.size(), m = (int) h.size();
    Eigen::MatrixXd H(m, m);
    Eigen::VectorXd yh(m), xh(m);
    for (int j = 0; j < m; j++) {
        H.row(j) = P.X1.row(h[(size_t) j]);
        yh(j) = P.y(h[(size_t) j]) - xi0 * P.x(h[(size_t) j]);
        xh(j) = P.x(h[(size_t) j]);
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(H);
    if (!lu.isInvertible()) return false;
    f.h = h;
    f.xi0 = xi0;
    f.r0 = P.y - xi0 * P.x - P.X1 * lu.solve(yh);
    f.s = -P.x + P.X1 * lu.solve(xh);
    const double tol = 1e-9 * (1.0 + P.y.cwiseAbs().maxCoeff());
    std::vector<char> basic((size_t) n, 0);
    for (int i : h) basic[(size_t) i] = 1;
    // rank scores: 1 above the fit, 0 below, the basis from X1'a = (1 - tau) X1'1
    Eigen::VectorXd a = Eigen::VectorXd::Zero(n);
    Eigen::VectorXd rhs = (1.0 - P.tau) * P.X1.colwise().sum().transpose();
    for (int i = 0; i < n; i++) {
        if (basic[(size_t) i]) continue;
        const double sg = sign_beyond(f.r0(i), f.s(i), dir, tol);
        if (sg == 0) return false;
        a(i) = sg > 0 ? 1.0 : 0.0;
        rhs -= a(i) * P.X1.row(i).transpose();
    }
    const Eigen::VectorXd ah = lu.transpose().solve(rhs);
    for (int j = 0; j < m; j++) {
        if (ah(j) < -1e-9 || ah(j) > 1 + 1e-9) return false;
        a(h[(size_t) j]) = ah(j);
    }
    f.stat = P.x.dot((a.array() - (1.0 - P.tau)).matrix()) / P.scale;
    return true;
}

// From the observations fitted exactly at xi0 (more than the basis needs),
// the basis that is optimal beyond xi0 in direction dir. It may be the
// basis of the segment that ends there: a residual that changes sign
// moves the rank scores without a change of basis when they stay in [0, 1].
bool next_basis(const rank_problem &P, const std::vector<int> &zero, double xi0, double dir, path_fit &f)
{
    const int m = (int) P.X1.cols(), nz = (int) zero.size();
    if (nz < m) return false;
    // subsets of zero of size m, as index vectors in increasing order
    std::vector<int> pick((size_t) m);
    for (int i = 0; i < m; i++) pick[(size_t) i] = i;
    for (;;) {
        std::vector<int> h;
        for (int i : pick) h.push_back(zero[(size_t) i]);
        if (try_basis(P, h, xi0, dir, f)) return true;
        int i = m - 1;
        while (i >= 0 && pick[(size_t) i] == nz - m + i) i--;
        if (i < 0) return false;
        pick[(size_t) i]++;
        for (int j = i + 1; j < m; j++) pick[(size_t) j] = pick[(size_t) j - 1] + 1;
    }
}

// The end of the segment of f in direction dir and the observations whose
// residuals reach zero there; NaN when the segment does not end.
double segment_end(const path_fit &f, double dir, std::vector<int> &enter)
{
    const double tol = 1e-9 * (1.0 + f.r0.cwiseAbs().maxCoeff());
    std::vector<char> basic((size_t) f.r0.size(), 0);
    for (int i : f.h) basic[(size_t) i] = 1;
    std::vector<double> t((size_t) f.r0.size(), INFINITY);
    double best = INFINITY;
    for (Eigen::Index i = 0; i < f.r0.size(); i++) {
        if (basic[(size_t) i] || f.s(i) == 0 || std::fabs(f.r0(i)) <= tol) continue;
        t[(size_t) i] = -f.r0(i) / (f.s(i) * dir);
        if (t[(size_t) i] > 0) best = std::min(best, t[(size_t) i]);
    }
    enter.clear();
    if (!std::isfinite(best)) return NAN;
    const double xi = f.xi0 + dir * best;
    for (Eigen::Index i = 0; i < f.r0.size(); i++) {
        if (!basic[(size_t) i] && std::fabs(f.r0(i) + (xi - f.xi0) * f.s(i)) <= tol) enter.push_back((int) i);
    }
    return xi;
}

// One end of the interval for the coefficient estimated at b with the
// exact-fit observations zero; cutoff is the critical value.
double interval_end(const rank_problem &P, const std::vector<int> &zero, double b, double dir, double cutoff,
                    int *err)
{
    path_fit f;
    if (!next_basis(P, zero, b, dir, f)) {
        *err = ERR_SINGULAR;
        return NAN;
    }
    double xi_in = b, t_in = f.stat;
    const int maxit = 10 * (int) P.y.size();
    for (int it = 0; it < maxit; it++) {
        std::vector<int> enter;
        const double xi = segment_end(f, dir, enter);
        if (std::isnan(xi)) return dir * INFINITY;
        std::vector<int> z = f.h;
        z.insert(z.end(), enter.begin(), enter.end());
        path_fit g;
        if (!next_basis(P, z, xi, dir, g)) {
            *err = ERR_SINGULAR;
            return NAN;
        }
        if (std::fabs(g.stat) > cutoff) {
            // interpolated between the last vertex accepted and this one
            return xi_in + (xi - xi_in) * (cutoff - std::fabs(t_in)) / (std::fabs(g.stat) - std::fabs(t_in));
        }
        xi_in = xi;
        t_in = g.stat;
        f = g;
    }
    *err = E_GENERIC;
    return NAN;
}

} // namespace

namespace models {

int rq_rank_intervals(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, double tau, const Eigen::VectorXd &b,
                      const Eigen::VectorXd &qn, double level, Eigen::MatrixXd &ci)
{
    const int n = (int) X.rows(), k = (int) X.cols();
    if (k < 2) {
        sikvo_errmsg_set("Quantile regression: confidence intervals need at least two regressors");
        return ERR_INVALID_ARG;
    }
    const double cutoff = t_critval((1.0 - level) / 2, n - k);
    // the observations the estimate fits exactly
    const Eigen::VectorXd u = y - X * b;
    const double tol = 1e-9 * (1.0 + y.cwiseAbs().maxCoeff());
    std::vector<int> zero;
    for (int i = 0; i < n; i++) {
        if (std::fabs(u(i)) <= tol) zero.push_back(i);
    }
    if ((int) zero.size() != k) {
        sikvo_errmsg_set("Quantile regression: the solution is degenerate, the rank-inversion intervals "
                         "are not available");
        return ERR_SINGULAR;
    }
    ci.resize(k, 2);
    for (int j = 0; j < k; j++) {
        Eigen::MatrixXd X1(n, k - 1);
        X1 << X.leftCols(j), X.rightCols(k - 1 - j);
        const Eigen::VectorXd xj = X.col(j);
        const rank_problem P{X1, xj, y, tau, std::sqrt(qn(j) * tau * (1.0 - tau))};
        int err = 0;
        ci(j, 0) = interval_end(P, zero, b(j), -1.0, cutoff, &err);
        if (!err) ci(j, 1) = interval_end(P, zero, b(j), 1.0, cutoff, &err);
        if (err) {
            sikvo_errmsg_set("Quantile regression: the rank-inversion intervals could not be computed");
            return err;
        }
    }
    return 0;
}

} // namespace models
