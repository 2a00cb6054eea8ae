// Multinomial probit by simulated maximum likelihood: the utility of each
// outcome is x'b_j plus an independent standard normal error, b_0 = 0 for
// the lowest outcome (the base). The probability of the outcome chosen is
// a normal orthant probability in the differences of the utilities from
// it, simulated by the GHK recursion with Halton draws (the same draws at
// every iteration, so the simulated likelihood is smooth), with its
// gradient by differentiating the recursion. The draws belong to the rows
// of the sample, so a fit under linear restrictions (over their free part,
// by the shared Newton driver) simulates with the same draws.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "limdep_internal.h"
#include "ml_constraint.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr int n_draws = 200;

// Element n (from 1) of the Halton sequence of base b.
double halton(long n, int b)
{
    double f = 1, r = 0;
    while (n > 0) {
        f /= b;
        r += f * (double) (n % b);
        n /= b;
    }
    return r;
}

struct mnp_problem {
    const MatrixXd &X;
    std::vector<int> cls;        // outcome of each row, 0 the base
    int J = 0;
    std::vector<MatrixXd> draws; // per dimension: n_draws x rows uniforms
    std::vector<MatrixXd> M;     // per outcome: the differences against it

    std::vector<MatrixXd> C;     // per outcome: Cholesky factor of the differences' covariance

    int k() const { return (int) X.cols(); }
};

// The differences of the utilities of the other outcomes from outcome c,
// as a map of the differences from the base.
MatrixXd differences_from(int c, int J)
{
    MatrixXd M = MatrixXd::Zero(J - 1, J - 1);
    if (c == 0) return MatrixXd::Identity(J - 1, J - 1);
    int row = 0;
    for (int other = 0; other < J; other++) {
        if (other == c) continue;
        if (other > 0) M(row, other - 1) = 1;
        M(row, c - 1) = -1;
        row++;
    }
    return M;
}

mnp_problem make_problem(const MatrixXd &X, const std::vector<int> &cls, int J)
{
    static const int primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    mnp_problem p{X, cls, J, {}, {}, {}};
    const Eigen::Index n = X.rows();
    for (int d = 0; d < J - 2; d++) {
        MatrixXd U(n_draws, n);
        for (Eigen::Index i = 0; i < n; i++) {
            for (int r = 0; r < n_draws; r++) U(r, i) = halton((long) i * n_draws + r + 1, primes[d]);
        }
        p.draws.push_back(std::move(U));
    }
    // independent unit-variance errors: the differences from the base have
    // covariance I + 11'
    const MatrixXd Omega = MatrixXd::Identity(J - 1, J - 1) + MatrixXd::Ones(J - 1, J - 1);
    for (int c = 0; c < J; c++) {
        p.M.push_back(differences_from(c, J));
        p.C.push_back(Eigen::LLT<MatrixXd>(p.M.back() * Omega * p.M.back().transpose()).matrixL());
    }
    return p;
}

// The standard normal distribution function and density.
double phi_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double phi_pdf(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); }

// The GHK simulation of P(w < 0) for w normal with mean m and covariance
// C C' (C lower triangular), with the draws of row i; with dm not NULL
// also its derivatives in m.
double ghk(const mnp_problem &p, const MatrixXd &C, const VectorXd &m, Eigen::Index i, VectorXd *dm)
{
    const int D = (int) m.size();
    double sum = 0;
    VectorXd z(D), pd(D), gsum = VectorXd::Zero(D);
    MatrixXd dz(D, D), dp(D, D);
    for (int r = 0; r < n_draws; r++) {
        for (int d = 0; d < D; d++) {
            double t = -m(d);
            for (int e = 0; e < d; e++) t -= C(d, e) * z(e);
            t /= C(d, d);
            pd(d) = phi_cdf(t);
            const double u = d < D - 1 ? p.draws[(size_t) d](r, i) : 0.0;
            if (d < D - 1) z(d) = normal_quantile(std::max(u * pd(d), 1e-300));
            if (dm == nullptr) continue;
            VectorXd dt = VectorXd::Zero(D);
            dt(d) = -1;
            for (int e = 0; e < d; e++) dt -= C(d, e) * dz.col(e);
            dp.col(d) = phi_pdf(t) / C(d, d) * dt;
            if (d < D - 1) dz.col(d) = u * dp.col(d) / phi_pdf(z(d));
        }
        sum += pd.prod();
        for (int d = 0; dm != nullptr && d < D; d++) {
            double others = 1;
            for (int e = 0; e < D; e++) others *= e == d ? 1.0 : pd(e);
            gsum += others * dp.col(d);
        }
    }
    if (dm != nullptr) *dm = gsum / n_draws;
    return sum / n_draws;
}

// The simulated probability of each row's outcome, or with outcome >= 0
// of that outcome for every row; with S not NULL the scores of the rows'
// log-probabilities.
VectorXd probabilities(const mnp_problem &p, const VectorXd &theta, int outcome = -1, MatrixXd *S = nullptr)
{
    const Eigen::Map<const MatrixXd> B(theta.data(), p.k(), p.J - 1);
    const MatrixXd mu = p.X * B;
    VectorXd P(p.X.rows()), dm;
    if (S != nullptr) S->resize(p.X.rows(), theta.size());
    for (Eigen::Index i = 0; i < p.X.rows(); i++) {
        const int c = outcome >= 0 ? outcome : p.cls[(size_t) i];
        const MatrixXd &M = p.M[(size_t) c];
        P(i) = ghk(p, p.C[(size_t) c], M * mu.row(i).transpose(), i, S ? &dm : nullptr);
        if (S == nullptr) continue;
        // m = M B' x: the coefficients of equation j move m along column j of M
        const VectorXd gj = M.transpose() * dm / std::max(P(i), 1e-300);
        for (int j = 0; j < p.J - 1; j++) S->row(i).segment(j * p.k(), p.k()) = gj(j) * p.X.row(i);
    }
    return P;
}

double loglik(const mnp_problem &p, const VectorXd &theta, VectorXd *g, MatrixXd *G)
{
    MatrixXd S;
    const bool derivs = g != nullptr || G != nullptr;
    const VectorXd P = probabilities(p, theta, -1, derivs ? &S : nullptr);
    if (g != nullptr) *g = S.colwise().sum().transpose();
    if (G != nullptr) *G = S;
    return P.array().max(1e-300).log().sum();
}

std::vector<std::string> param_names(const mnp_problem &p, const std::vector<int> &x, const dataset_record *dset)
{
    std::vector<std::string> names;
    for (int j = 1; j < p.J; j++) {
        for (int v : x) names.push_back(models::series_name(dset, v));
    }
    return names;
}

} // namespace

namespace limdep {

MODEL mnp_model(const int *list, dataset_record *dset, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    // the multinomial logit checks the list and the outcomes and starts the
    // estimate (restrictions in force are the probit's, not the logit's)
    MODEL mnl = [&] {
        models::constraint_set_aside aside;
        return models::mnl_model(list, dset, OPT_NONE);
    }();
    if (mnl.errcode) {
        std::string msg = sikvo_errmsg_get();
        const size_t at = msg.find("logit");
        if (at != std::string::npos) msg.replace(at, 5, "probit");
        sikvo_errmsg_set(msg.c_str());
        return mnl;
    }
    const std::vector<int> x = models::model_xvars(&mnl);
    const std::vector<double> vals = models::mn_outcomes(&mnl, dset);
    const double l0 = mnl.lnL0;
    VectorXd start(mnl.ncoeff);
    for (int i = 0; i < mnl.ncoeff; i++) start(i) = mnl.coeff[i];
    clear_model(&mnl);
    models::reg_data rd;
    int err = models::gather_data(list[1], x, 0, {}, dset, rd);
    if (err) return failed(m, err);
    std::vector<int> cls((size_t) rd.y.size());
    for (Eigen::Index i = 0; i < rd.y.size(); i++) {
        cls[(size_t) i] = (int) (std::lower_bound(vals.begin(), vals.end(), rd.y(i)) - vals.begin());
    }
    const int J = (int) vals.size();
    const mnp_problem p = make_problem(rd.X, cls, J);
    // logit coefficients on the scale of unit-variance normal errors
    const VectorXd theta = start * std::sqrt(6.0) / M_PI;
    ml_result r;
    err = ml_estimate([&p](const VectorXd &t, VectorXd *g, MatrixXd *G) { return loglik(p, t, g, G); }, theta,
                      opt, "probit --multinomial", r);
    if (err) return failed(m, err);
    ml_fill f;
    f.ci = PROBIT;
    f.opt = opt | OPT_M;
    f.list = {rd.yvar};
    f.list.insert(f.list.end(), x.begin(), x.end());
    f.coeff = r.theta;
    f.V = r.V;
    f.names = param_names(p, x, dset);
    // fitted: the most probable outcome
    MatrixXd P(rd.y.size(), J);
    for (int c = 0; c < J; c++) P.col(c) = probabilities(p, r.theta, c);
    f.yhat.resize(rd.y.size());
    int correct = 0;
    for (Eigen::Index i = 0; i < rd.y.size(); i++) {
        Eigen::Index best = 0;
        P.row(i).maxCoeff(&best);
        f.yhat(i) = vals[(size_t) best];
        correct += (int) best == cls[(size_t) i];
    }
    f.uhat = VectorXd::Constant(rd.y.size(), NAN);
    f.lnL = r.lnL;
    f.nx = (int) x.size();
    f.iters = r.iters;
    fill_model(&m, rd, dset, f);
    m.correct = correct;
    m.lnL0 = l0;
    m.chisq = 2 * (r.lnL - l0);
    m.dfn = (f.nx - m.ifc) * (J - 1);
    m.rsq = 1.0 - r.lnL / l0;
    m.adjrsq = 1.0 - (r.lnL - m.ncoeff) / l0;
    sikvo_matrix *yv = sikvo_matrix_alloc(J, 1);
    if (yv != nullptr) {
        std::copy(vals.begin(), vals.end(), yv->val);
        sikvo_model_set_matrix_data(&m, "yvals", yv);
    }
    set_model_scalar(&m, "mnp_draws", n_draws);
    return m;
}

} // namespace limdep
