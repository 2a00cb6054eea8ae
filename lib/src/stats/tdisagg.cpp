// Temporal disaggregation. The regression methods distribute the residual
// of a GLS regression of the low-frequency values on aggregated
// high-frequency regressors with the covariance of the high-frequency
// errors: AR(1) errors (Chow-Lin, rho fixed or by maximum likelihood) or
// random-walk errors (Fernandez). Denton keeps the movement of a
// preliminary series: it minimises the squared first differences of the
// additive (x - p) or proportional (x / p) gap under the aggregation
// constraint, without an initial condition.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include "sikvo/base.h"
#include "sikvo/tdisagg.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

int fail(int err, const char *msg)
{
    sikvo_errmsg_set(msg);
    return err;
}

/* Weight of the k-th high-frequency period in its block's aggregate. */
double agg_weight(td_aggtype agg, int k, int s)
{
    switch (agg) {
    case TD_SUM: return 1.0;
    case TD_AVG: return 1.0 / s;
    case TD_FIRST: return k == 0 ? 1.0 : 0.0;
    case TD_LAST: return k == s - 1 ? 1.0 : 0.0;
    }
    return 0.0;
}

/* C * M for the N x T aggregation matrix C. */
MatrixXd aggregate_rows(const MatrixXd &M, const td_request &rq, int N)
{
    MatrixXd out = MatrixXd::Zero(N, M.cols());
    if (M.cols() == 0) return out;   // no rows to take from an empty matrix
    for (int j = 0; j < N; j++) {
        for (int k = 0; k < rq.s; k++) {
            double w = agg_weight(rq.agg, k, rq.s);
            if (w != 0) out.row(j) += w * M.row(j * rq.s + k);
        }
    }
    return out;
}

/* Deterministic terms, then the covariates. */
MatrixXd regressors(const td_request &rq)
{
    int nd = rq.det >= 2 ? 2 : rq.det;
    MatrixXd X(rq.T, nd + rq.m);
    for (int t = 0; t < rq.T; t++) {
        if (nd > 0) X(t, 0) = 1.0;
        if (nd > 1) X(t, 1) = t + 1;
        for (int i = 0; i < rq.m; i++) X(t, nd + i) = rq.X[(size_t) i * rq.T + t];
    }
    return X;
}

/* V C' (T x N) for the covariance v(t, u) of the high-frequency errors. */
MatrixXd cov_times_ct(const td_request &rq, int N, const std::function<double(int, int)> &v)
{
    MatrixXd VC(rq.T, N);
    for (int j = 0; j < N; j++) {
        for (int t = 0; t < rq.T; t++) {
            double sum = 0;
            for (int k = 0; k < rq.s; k++) {
                double w = agg_weight(rq.agg, k, rq.s);
                if (w != 0) sum += w * v(t, j * rq.s + k);
            }
            VC(t, j) = sum;
        }
    }
    return VC;
}

struct gls_fit {
    VectorXd beta, se, x;
    double sigma2 = 0, lnl = -INFINITY;
    bool ok = false;
};

/* The GLS fit for one error covariance; with full, also the
   high-frequency values and standard errors. */
gls_fit gls(const td_request &rq, const MatrixXd &X, const MatrixXd &Xl,
            const std::function<double(int, int)> &v, bool full)
{
    int N = (int) rq.y.size();
    gls_fit f;
    MatrixXd VC = cov_times_ct(rq, N, v);
    MatrixXd Vc = aggregate_rows(VC, rq, N);
    Eigen::LLT<MatrixXd> llt(Vc);
    if (llt.info() != Eigen::Success) return f;
    VectorXd y = Eigen::Map<const VectorXd>(rq.y.data(), N);
    // without regressors nothing is solved for (the solvers take no
    // empty matrices)
    MatrixXd WX = Xl.cols() > 0 ? MatrixXd(llt.solve(Xl)) : MatrixXd(N, 0);
    MatrixXd XWX = Xl.transpose() * WX;
    Eigen::LDLT<MatrixXd> xwx(XWX);
    if (Xl.cols() > 0) {
        if (xwx.info() != Eigen::Success || xwx.rcond() < 1e-12) return f;
        f.beta = xwx.solve(WX.transpose() * y);
    } else {
        f.beta = VectorXd(0);
    }
    VectorXd u = y - Xl * f.beta;
    VectorXd Wu = llt.solve(u);
    f.sigma2 = u.dot(Wu) / N;
    double logdet = 2 * llt.matrixLLT().diagonal().array().log().sum();
    f.lnl = -0.5 * N * std::log(2 * M_PI * f.sigma2) - 0.5 * logdet - 0.5 * N;
    if (full) {
        f.x = X * f.beta + VC * Wu;
        f.se = VectorXd(f.beta.size());
        if (Xl.cols() > 0) {
            MatrixXd cov = f.sigma2 * xwx.solve(MatrixXd::Identity(Xl.cols(), Xl.cols()));
            f.se = cov.diagonal().array().sqrt();
        }
    }
    f.ok = true;
    return f;
}

std::function<double(int, int)> ar1_cov(double rho, int T)
{
    auto pw = std::make_shared<std::vector<double>>(T);
    double scale = 1.0 / (1.0 - rho * rho);
    for (int k = 0; k < T; k++) (*pw)[k] = k == 0 ? scale : (*pw)[k - 1] * rho;
    return [pw](int t, int u) { return (*pw)[std::abs(t - u)]; };
}

double chow_lin_lnl(const td_request &rq, const MatrixXd &X, const MatrixXd &Xl, double rho)
{
    gls_fit f = gls(rq, X, Xl, ar1_cov(rho, rq.T), false);
    return f.ok && std::isfinite(f.lnl) ? f.lnl : -INFINITY;
}

/* The rho in [0, 0.999] of largest likelihood: a grid, then golden
   sections around its best point. */
double chow_lin_rho(const td_request &rq, const MatrixXd &X, const MatrixXd &Xl)
{
    const double hi = 0.999, step = 0.01;
    double best = 0, best_ll = -INFINITY;
    for (int i = 0; i * step <= hi + 1e-12; i++) {
        double r = std::min(i * step, hi);
        double ll = chow_lin_lnl(rq, X, Xl, r);
        if (ll > best_ll) best_ll = ll, best = r;
    }
    double a = std::max(0.0, best - step), b = std::min(hi, best + step);
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = chow_lin_lnl(rq, X, Xl, c), fd = chow_lin_lnl(rq, X, Xl, d);
    while (b - a > 1e-11) {
        if (fc > fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a), fc = chow_lin_lnl(rq, X, Xl, c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a), fd = chow_lin_lnl(rq, X, Xl, d);
        }
    }
    double r = (a + b) / 2;
    return chow_lin_lnl(rq, X, Xl, r) >= best_ll ? r : best;
}

int regression_method(const td_request &rq, td_result &out)
{
    int N = (int) rq.y.size();
    MatrixXd X = regressors(rq);
    if (X.cols() >= N) return fail(ERR_TOO_FEW_OBS, "tdisagg: too few low-frequency observations for the regressors");
    MatrixXd Xl = aggregate_rows(X, rq, N);
    std::function<double(int, int)> v;
    if (rq.method == TD_FERNANDEZ) {
        v = [](int t, int u) { return (double) std::min(t, u) + 1; };
    } else {
        out.rho_estimated = !(rq.rho > -1 && rq.rho < 1);
        out.rho = out.rho_estimated ? chow_lin_rho(rq, X, Xl) : rq.rho;
        v = ar1_cov(out.rho, rq.T);
    }
    gls_fit f = gls(rq, X, Xl, v, true);
    if (!f.ok) return fail(ERR_SINGULAR, "tdisagg: the aggregated regressors are collinear");
    out.x.assign(f.x.data(), f.x.data() + f.x.size());
    out.beta.assign(f.beta.data(), f.beta.data() + f.beta.size());
    out.se.assign(f.se.data(), f.se.data() + f.se.size());
    out.sigma2 = f.sigma2;
    out.lnl = f.lnl;
    return 0;
}

/* Minimises (x - p)' A (x - p) subject to C x = y, A = G' D' D G with D
   the first differences and G = 1 (additive) or diag(1/p) (proportional). */
int denton(const td_request &rq, td_result &out)
{
    int N = (int) rq.y.size(), T = rq.T;
    std::vector<double> p(T, 1.0);
    if (rq.m > 0) p.assign(rq.X.begin(), rq.X.begin() + T);
    bool prop = rq.method == TD_DENTON_PFD;
    std::vector<double> g(T, 1.0);
    for (int t = 0; t < T && prop; t++) {
        if (p[t] == 0) return fail(ERR_INVALID_ARG, "tdisagg: the preliminary series has a zero value");
        g[t] = 1.0 / p[t];
    }
    std::vector<Eigen::Triplet<double>> trip;
    for (int t = 0; t < T; t++) {
        double d = (t > 0 ? 1.0 : 0.0) + (t < T - 1 ? 1.0 : 0.0);
        trip.emplace_back(t, t, d * g[t] * g[t]);
        if (t > 0) {
            trip.emplace_back(t, t - 1, -g[t] * g[t - 1]);
            trip.emplace_back(t - 1, t, -g[t] * g[t - 1]);
        }
    }
    for (int j = 0; j < N; j++) {
        for (int k = 0; k < rq.s; k++) {
            double w = agg_weight(rq.agg, k, rq.s);
            if (w == 0) continue;
            trip.emplace_back(T + j, j * rq.s + k, w);
            trip.emplace_back(j * rq.s + k, T + j, w);
        }
    }
    Eigen::SparseMatrix<double> K(T + N, T + N);
    K.setFromTriplets(trip.begin(), trip.end());
    K.makeCompressed();
    VectorXd rhs = VectorXd::Zero(T + N);
    /* A p: the first differences of G p, taken back through D' and G */
    for (int t = 0; t < T; t++) {
        double gp = g[t] * p[t];
        if (t > 0) rhs(t) += g[t] * (gp - g[t - 1] * p[t - 1]);
        if (t < T - 1) rhs(t) -= g[t] * (g[t + 1] * p[t + 1] - gp);
    }
    for (int j = 0; j < N; j++) rhs(T + j) = rq.y[j];
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
    lu.compute(K);
    if (lu.info() != Eigen::Success) return fail(ERR_SINGULAR, "tdisagg: the Denton system is singular");
    VectorXd sol = lu.solve(rhs);
    if (lu.info() != Eigen::Success || !sol.allFinite()) {
        return fail(ERR_SINGULAR, "tdisagg: the Denton system is singular");
    }
    out.x.assign(sol.data(), sol.data() + T);
    return 0;
}

} // namespace

int temporal_disaggregate(const td_request &rq, td_result &out)
{
    int N = (int) rq.y.size();
    if (rq.s < 2) return fail(ERR_INVALID_ARG, "tdisagg: the expansion factor must be at least 2");
    if (N < 1) return fail(ERR_TOO_FEW_OBS, "tdisagg: no low-frequency observations");
    if (rq.T < (long) N * rq.s) {
        return fail(ERR_INVALID_ARG, "tdisagg: the high-frequency data are shorter than the "
                                     "low-frequency data times the expansion factor");
    }
    if (rq.X.size() != (size_t) rq.T * rq.m) return fail(ERR_INVALID_ARG, "tdisagg: the covariates do not match");
    for (double v : rq.y) {
        if (!std::isfinite(v)) return fail(ERR_MISSING, "tdisagg: the low-frequency data have missing values");
    }
    for (double v : rq.X) {
        if (!std::isfinite(v)) return fail(ERR_MISSING, "tdisagg: the high-frequency data have missing values");
    }
    bool is_denton = rq.method == TD_DENTON_PFD || rq.method == TD_DENTON_AFD;
    if (is_denton && rq.m > 1) return fail(ERR_INVALID_ARG, "tdisagg: Denton takes a single preliminary series");
    if (rq.det < 0 || rq.det > 2) return fail(ERR_INVALID_ARG, "tdisagg: det must be 0, 1 or 2");
    out = td_result();
    return is_denton ? denton(rq, out) : regression_method(rq, out);
}

void print_tdisagg_result(const td_request &rq, const td_result &res, PRN *prn)
{
    if (prn == nullptr) return;
    static const char *names[] = {"Chow-Lin", "Fernandez", "Denton, proportional", "Denton, additive"};
    int N = (int) rq.y.size();
    pprintf(prn, "\nTemporal disaggregation (%s), %d low-frequency observations, factor %d\n",
            names[rq.method], N, rq.s);
    if (rq.method == TD_DENTON_PFD || rq.method == TD_DENTON_AFD) {
        pputc(prn, '\n');
        return;
    }
    if (rq.method == TD_CHOW_LIN) {
        pprintf(prn, "rho = %.6g (%s)\n", res.rho, res.rho_estimated ? "maximum likelihood" : "fixed");
    }
    pprintf(prn, "\n%14s %14s %14s %10s\n", "", "coefficient", "std. error", "z");
    int nd = rq.det >= 2 ? 2 : rq.det;
    for (size_t i = 0; i < res.beta.size(); i++) {
        std::string name = (int) i < nd ? (i == 0 ? "const" : "trend")
                         : (i - nd < rq.xnames.size() ? rq.xnames[i - nd] : "x" + std::to_string(i - nd + 1));
        pprintf(prn, "%14s %14.6g %14.6g %10.3f\n", name.c_str(), res.beta[i], res.se[i], res.beta[i] / res.se[i]);
    }
    pprintf(prn, "\nsigma^2 = %.6g, log-likelihood = %.6g\n\n", res.sigma2, res.lnl);
}
