// Random-effects probit and logit on a panel: P(y_it = 1 | a_i) =
// F(x_it'b + a_i) with F the normal or the logistic distribution and a_i
// normal of standard deviation sigma_u, integrated out by Gauss-Hermite
// quadrature (OPT_G: the number of points, 8 by default). The parameters
// are b and log sigma_u; sigma_u is reported.
#include <cmath>
#include <map>
#include <string>

#include "limdep_internal.h"
#include "sikvo/commands.h"
#include "sikvo/estimators.h"
#include "sikvo/stats.h"

namespace {

// Gauss-Hermite nodes and weights for the weight exp(-x^2): the
// eigenvalues of the Jacobi matrix and the squared first components of
// its eigenvectors (Golub and Welsch).
void gauss_hermite(int q, Eigen::VectorXd &x, Eigen::VectorXd &w)
{
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(q, q);
    for (int i = 1; i < q; i++) J(i - 1, i) = J(i, i - 1) = std::sqrt(i / 2.0);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(J);
    x = es.eigenvalues();
    w = std::sqrt(M_PI) * es.eigenvectors().row(0).transpose().array().square();
}

// log F(e) and its derivative for the link.
struct link {
    bool logit;
    double log_cdf(double e) const { return logit ? -std::log1p(std::exp(-e)) : limdep::log_normal_cdf(e); }
    double dlog_cdf(double e) const
    {
        return logit ? 1.0 / (1.0 + std::exp(e)) : std::exp(std::log(normal_pdf(e)) - limdep::log_normal_cdf(e));
    }
    double cdf(double e) const { return std::exp(log_cdf(e)); }
};

struct re_problem {
    link F;
    const Eigen::MatrixXd &X;
    const Eigen::VectorXd &y;
    std::vector<std::pair<int, int>> groups;   // first row and row count of each unit
    Eigen::VectorXd nodes, weights;
};

double re_loglik(const re_problem &p, const Eigen::VectorXd &theta, Eigen::VectorXd *g, Eigen::MatrixXd *G)
{
    const Eigen::Index k = p.X.cols(), q = p.nodes.size();
    const double su = std::exp(theta(k));
    const Eigen::VectorXd xb = p.X * theta.head(k);
    Eigen::MatrixXd S((Eigen::Index) p.groups.size(), k + 1);
    double ll = 0;
    Eigen::VectorXd logP(q);
    Eigen::MatrixXd D(q, k + 1);   // d log P_j / d theta at each node
    for (size_t u = 0; u < p.groups.size(); u++) {
        const auto [r0, nr] = p.groups[u];
        for (Eigen::Index j = 0; j < q; j++) {
            const double a = std::sqrt(2.0) * su * p.nodes(j);
            double lp = 0, dsum = 0;
            Eigen::VectorXd dx = Eigen::VectorXd::Zero(k);
            for (int i = r0; i < r0 + nr; i++) {
                const double s = 2 * p.y(i) - 1, e = s * (xb(i) + a);
                lp += p.F.log_cdf(e);
                const double mr = s * p.F.dlog_cdf(e);
                dx += mr * p.X.row(i).transpose();
                dsum += mr;
            }
            logP(j) = lp + std::log(p.weights(j));
            D.row(j).head(k) = dx.transpose();
            D(j, k) = dsum * a;
        }
        const double mx = logP.maxCoeff();
        const Eigen::VectorXd pw = (logP.array() - mx).exp();
        const double tot = pw.sum();
        ll += mx + std::log(tot) - 0.5 * std::log(M_PI);
        S.row((Eigen::Index) u) = (pw.transpose() * D) / tot;
    }
    if (g != nullptr) *g = S.colwise().sum().transpose();
    if (G != nullptr) *G = S;
    return ll;
}

// Fitted values: the probability with the effect integrated out (in
// closed form for the probit).
Eigen::VectorXd integrated_probability(const re_problem &p, const Eigen::VectorXd &xb, double su)
{
    Eigen::VectorXd P(xb.size());
    for (Eigen::Index i = 0; i < xb.size(); i++) {
        if (!p.F.logit) {
            P(i) = normal_cdf(xb(i) / std::sqrt(1 + su * su));
            continue;
        }
        double s = 0;
        for (Eigen::Index j = 0; j < p.nodes.size(); j++) {
            s += p.weights(j) * p.F.cdf(xb(i) + std::sqrt(2.0) * su * p.nodes(j));
        }
        P(i) = s / std::sqrt(M_PI);
    }
    return P;
}

} // namespace

namespace limdep {

MODEL re_binary_model(const int *list, dataset_record *dset, int ci, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    const std::string who = std::string(ci == LOGIT ? "logit" : "probit") + " --random-effects";
    if (!dataset_is_panel(dset)) {
        sikvo_errmsg_sprintf("%s: the dataset must be a panel", who.c_str());
        return failed(m, ERR_INVALID_ARG);
    }
    int q = 8, err = 0;
    if (opt & OPT_G) {
        q = get_optval_int(ci, OPT_G, &err);
        if (err || q < 2 || q > 256) {
            sikvo_errmsg_sprintf("%s: the number of quadrature points must be between 2 and 256",
                                 sikvo_command_word(ci));
            return failed(m, ERR_INVALID_ARG);
        }
    }
    // the pooled model checks the list and the outcome and starts the estimate
    std::vector<int> l(list, list + list[0] + 1);
    MODEL pooled = logit_probit(l.data(), dset, ci, OPT_NONE, nullptr);
    if (pooled.errcode) return pooled;
    if (pooled.ordered) {
        clear_model(&pooled);
        sikvo_errmsg_sprintf("%s: the dependent variable must be binary (0 or 1)", who.c_str());
        return failed(m, ERR_INVALID_ARG);
    }
    const std::vector<int> x = models::model_xvars(&pooled);
    const int k = (int) x.size();
    Eigen::VectorXd theta(k + 1);
    for (int i = 0; i < k; i++) theta(i) = pooled.coeff[i];
    theta(k) = std::log(0.5);
    const double pooled_lnL = pooled.lnL;
    clear_model(&pooled);
    models::reg_data rd;
    err = models::gather_data(list[1], x, 0, {}, dset, rd);
    if (err) return failed(m, err);
    re_problem p{{ci == LOGIT}, rd.X, rd.y, {}, {}, {}};
    for (size_t i = 0; i < rd.obs.size(); i++) {
        const int unit = rd.obs[i] / dset->pd;
        if (i == 0 || unit != rd.obs[i - 1] / dset->pd) p.groups.push_back({(int) i, 0});
        p.groups.back().second++;
    }
    gauss_hermite(q, p.nodes, p.weights);
    ml_result r;
    err = ml_estimate([&p](const Eigen::VectorXd &t, Eigen::VectorXd *g, Eigen::MatrixXd *G) {
        return re_loglik(p, t, g, G);
    }, theta, opt, who.c_str(), r);
    if (err) return failed(m, err);
    const double su = std::exp(r.theta(k));
    ml_fill f;
    f.ci = ci;
    f.opt = opt;
    f.list = l;
    f.list.erase(f.list.begin());
    for (int v : x) f.names.push_back(models::series_name(dset, v));
    take_estimates_with_scale(f, r, k, "sigma_u");
    f.yhat = integrated_probability(p, rd.X * r.theta.head(k), su);
    f.uhat = rd.y - f.yhat;
    f.lnL = r.lnL;
    f.nx = k;
    f.iters = r.iters;
    fill_model(&m, rd, dset, f);
    // the share of the unit effect in the variance of the latent error
    m.rho = su * su / (su * su + (ci == LOGIT ? M_PI * M_PI / 3 : 1.0));
    m.lnL0 = pooled_lnL;
    m.chisq = 2 * (r.lnL - pooled_lnL);
    set_model_scalar(&m, "quadpoints", q);
    set_model_scalar(&m, "n_units", (double) p.groups.size());
    return m;
}

} // namespace limdep
