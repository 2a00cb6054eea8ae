// GARCH(p, q) with normal errors by maximum likelihood, and the ARCH(q)
// regression by feasible GLS.
//
// GARCH: y_t = x_t'b + u_t, h_t = alpha_0 + sum alpha_i u_{t-i}^2 + sum
// beta_j h_{t-j}; before the sample u^2 and h are the mean of u^2. The
// covariance is the inverse of minus the Hessian, or with OPT_R the QML
// sandwich H^-1 (G'G) H^-1 of Bollerslev and Wooldridge.
#include <cmath>
#include <cstdlib>
#include <string>

#include "ml_constraint.h"
#include "models_internal.h"
#include "sikvo/estimators.h"

namespace {

const double LN_2PI = 1.8378770664093453;

struct garch_spec {
    int p = 0, q = 0;                 // GARCH (h) and ARCH (u^2) orders
    int yvar = -1;
    std::vector<int> xvars;           // the mean's regressors, constant first when there is one
};

// "p q ; y x..." (or the ARCH order alone for arch): the orders, then the series.
int split_order_list(const int *list, const char *who, std::vector<int> &orders, std::vector<int> &vars)
{
    bool sep = false;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] == LISTSEP && !sep) sep = true;
        else (sep ? vars : orders).push_back(list[i]);
    }
    if (!sep || vars.empty() || vars[0] <= 0) {
        sikvo_errmsg_sprintf("%s: the orders must be followed by ; and the dependent variable", who);
        return ERR_INVALID_ARG;
    }
    return 0;
}

int parse_garch(const int *list, sikvo_opt opt, garch_spec &sp)
{
    std::vector<int> orders, vars;
    int err = split_order_list(list, "garch", orders, vars);
    if (err) return err;
    if (orders.size() != 2 || orders[0] < 0 || orders[1] < 1 || orders[0] + orders[1] > 10) {
        sikvo_errmsg_set("garch: the orders must be p >= 0 and q >= 1, at most 10 together");
        return ERR_INVALID_ARG;
    }
    sp.p = orders[0];
    sp.q = orders[1];
    sp.yvar = vars[0];
    if (!(opt & OPT_N)) sp.xvars.push_back(0);
    for (size_t i = 1; i < vars.size(); i++) {
        if (vars[i] != 0) sp.xvars.push_back(vars[i]);
    }
    return 0;
}

// The conditional variances and the log-likelihood contributions at
// theta = (b, alpha_0, alpha_1..q, beta_1..p); false where h is not
// positive or a variance parameter is negative.
bool garch_filter(const garch_spec &sp, const models::reg_data &rd, const Eigen::VectorXd &theta,
                  Eigen::VectorXd &u, Eigen::VectorXd &h, Eigen::VectorXd *ll)
{
    const Eigen::Index k = rd.X.cols(), n = rd.y.size();
    const Eigen::VectorXd v = theta.tail(1 + sp.q + sp.p);
    if (!(v(0) > 0) || (v.tail(v.size() - 1).array() < 0).any()) return false;
    u = rd.y - rd.X * theta.head(k);
    const double mvar = u.squaredNorm() / (double) n;
    h.resize(n);
    for (Eigen::Index t = 0; t < n; t++) {
        double x = v(0);
        for (int i = 1; i <= sp.q; i++) x += v(i) * (t - i >= 0 ? u(t - i) * u(t - i) : mvar);
        for (int j = 1; j <= sp.p; j++) x += v(sp.q + j) * (t - j >= 0 ? h(t - j) : mvar);
        if (!(x > 0) || !std::isfinite(x)) return false;
        h(t) = x;
    }
    if (ll != nullptr) *ll = -0.5 * (LN_2PI + h.array().log() + u.array().square() / h.array());
    return true;
}

double garch_loglik(const garch_spec &sp, const models::reg_data &rd, const Eigen::VectorXd &theta)
{
    Eigen::VectorXd u, h, ll;
    return garch_filter(sp, rd, theta, u, h, &ll) ? ll.sum() : NAN;
}

// Per-observation scores (rows) by central differences.
Eigen::MatrixXd garch_scores(const garch_spec &sp, const models::reg_data &rd, const Eigen::VectorXd &theta)
{
    Eigen::MatrixXd G(rd.y.size(), theta.size());
    Eigen::VectorXd u, h, lp, lm;
    for (Eigen::Index j = 0; j < theta.size(); j++) {
        const double d = 1e-6 * std::max(1.0, std::fabs(theta(j)));
        Eigen::VectorXd tp = theta, tm = theta;
        tp(j) += d;
        tm(j) -= d;
        if (!garch_filter(sp, rd, tp, u, h, &lp) || !garch_filter(sp, rd, tm, u, h, &lm)) {
            G.col(j).setConstant(NAN);
        } else {
            G.col(j) = (lp - lm) / (2 * d);
        }
    }
    return G;
}

Eigen::VectorXd garch_start(const garch_spec &sp, const models::reg_data &rd, int *err)
{
    models::ls_fit fit;
    *err = models::ls_solve(rd.X, rd.y, fit);
    if (!*err && fit.kept.size() < (size_t) rd.X.cols()) {
        sikvo_errmsg_set("garch: the regressors are collinear");
        *err = ERR_SINGULAR;
    }
    Eigen::VectorXd theta(rd.X.cols() + 1 + sp.q + sp.p);
    if (*err) return theta;
    const double mvar = fit.u.squaredNorm() / (double) rd.y.size();
    theta.head(rd.X.cols()) = fit.b;
    const double a = 0.1, b = sp.p > 0 ? 0.7 : 0.0;
    theta(rd.X.cols()) = mvar * (1 - a - b);
    for (int i = 1; i <= sp.q; i++) theta(rd.X.cols() + i) = a / sp.q;
    for (int j = 1; j <= sp.p; j++) theta(rd.X.cols() + sp.q + j) = b / sp.p;
    return theta;
}

// Whether the variance parameters of theta are admissible: alpha(0)
// positive, the other alphas and the betas not negative.
bool admissible(const garch_spec &sp, const Eigen::VectorXd &theta)
{
    const Eigen::VectorXd v = theta.tail(1 + sp.q + sp.p);
    return v(0) > 0 && (v.tail(v.size() - 1).array() >= 0).all();
}

// theta brought onto the restrictions c: projected onto R b = q and, where
// that leaves the variance parameters outside their bounds, moved by
// alternating projections onto the restrictions and onto the bounds (kept
// a little inside). False where no admissible point is found.
bool onto_restrictions(const garch_spec &sp, const models::linear_constraint &c, Eigen::VectorXd &theta)
{
    const Eigen::Index k = theta.size() - (1 + sp.q + sp.p);
    const double floor0 = 1e-3 * std::fabs(theta(k));
    Eigen::VectorXd x = c.full(c.free_part(theta));
    for (int it = 0; it < 2000 && !admissible(sp, x); it++) {
        x(k) = std::max(x(k), floor0);
        for (Eigen::Index i = k + 1; i < theta.size(); i++) x(i) = std::max(x(i), 1e-4);
        x = c.full(c.free_part(x));
    }
    theta = x;
    return admissible(sp, x);
}

std::string variance_name(const garch_spec &sp, Eigen::Index i)
{
    return i <= sp.q ? "alpha(" + std::to_string(i) + ")" : "beta(" + std::to_string(i - sp.q) + ")";
}

// The variance parameters the restrictions leave free that a failed
// search ended next to their bounds, as "alpha(1), beta(1)" (alpha(0)
// next to zero on the scale of its unrestricted estimate a0).
std::string at_bounds(const garch_spec &sp, const models::linear_constraint &c, const Eigen::VectorXd &theta,
                      double a0)
{
    const Eigen::Index k = theta.size() - (1 + sp.q + sp.p);
    std::string names;
    for (Eigen::Index i = 0; i <= sp.q + sp.p; i++) {
        const bool fixed = c.N.row(k + i).isZero(0);
        const double bound = i == 0 ? 1e-3 * a0 : 1e-3;
        if (fixed || theta(k + i) > bound) continue;
        names += (names.empty() ? "" : ", ") + variance_name(sp, i);
    }
    return names;
}

// The maximum under the restrictions c. The search starts from the
// better of the unrestricted estimates and the usual start, each brought
// onto the restrictions (the usual start alone can be far from the
// restricted maximum, and the estimates alone can break the bounds).
int restricted_maximum(const garch_spec &sp, const models::linear_constraint &c, const models::loglik_fn &f,
                       Eigen::VectorXd &theta, double *ll, int *iters, const models::iteration_logger *log)
{
    Eigen::VectorXd unrestricted = theta;
    {
        models::constraint_set_aside aside;
        if (models::newton_maximize(f, unrestricted, ll, iters, "garch", nullptr) != 0) unrestricted = theta;
        sikvo_error_clear();
    }
    Eigen::VectorXd best;
    double best_ll = -INFINITY;
    for (Eigen::VectorXd x : {unrestricted, theta}) {
        if (!onto_restrictions(sp, c, x)) continue;
        const double lx = f(x, nullptr);
        if (std::isfinite(lx) && lx > best_ll) {
            best = x;
            best_ll = lx;
        }
    }
    if (best.size() == 0) {
        sikvo_errmsg_set("The restricted estimates cannot be computed for these restrictions: they leave no "
                         "admissible values of the variance equation (alpha(0) positive, the other alphas and the "
                         "betas not negative)");
        return ERR_INVALID_ARG;
    }
    theta = best;
    int err = models::newton_maximize(f, theta, ll, iters, "garch", log);
    const double a0 = unrestricted(unrestricted.size() - (1 + sp.q + sp.p));
    const std::string bounds = err ? at_bounds(sp, c, theta, a0) : std::string();
    if (!bounds.empty()) {
        sikvo_errmsg_sprintf("garch: under the restrictions the likelihood rises toward the bound of %s at zero: the "
                             "restricted maximum is on the edge of the variance parameters, where maximum likelihood "
                             "gives no estimates with the usual standard errors", bounds.c_str());
    }
    return err;
}

std::vector<std::string> garch_param_names(const garch_spec &sp, const dataset_record *dset)
{
    std::vector<std::string> names;
    for (int v : sp.xvars) names.push_back(models::series_name(dset, v));
    for (int i = 0; i <= sp.q; i++) names.push_back("alpha(" + std::to_string(i) + ")");
    for (int j = 1; j <= sp.p; j++) names.push_back("beta(" + std::to_string(j) + ")");
    return names;
}

int fill_garch(MODEL *m, const garch_spec &sp, const models::reg_data &rd, const Eigen::VectorXd &theta,
               const Eigen::MatrixXd &V, const dataset_record *dset, sikvo_opt opt)
{
    Eigen::VectorXd u, h;
    garch_filter(sp, rd, theta, u, h, nullptr);
    m->ci = GARCH;
    m->opt = opt;
    m->ifc = !(opt & OPT_N);
    // the orders, then the series with the constant (if any) among the regressors
    std::vector<int> l{sp.p, sp.q, LISTSEP, sp.yvar};
    l.insert(l.end(), sp.xvars.begin(), sp.xvars.end());
    m->list = models::make_list(l);
    m->t1 = rd.t1;
    m->t2 = rd.t2;
    m->nobs = (int) rd.y.size();
    m->ncoeff = (int) theta.size();
    m->coeff = (double *) malloc(sizeof(double) * (size_t) m->ncoeff);
    for (int i = 0; i < m->ncoeff; i++) m->coeff[i] = theta(i);
    models::set_vcv(m, V);
    m->uhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    m->yhat = (double *) malloc(sizeof(double) * (size_t) dset->n);
    sikvo_matrix *hs = sikvo_matrix_alloc(dset->n, 1);
    if (hs == nullptr) return ERR_NO_MEMORY;
    const Eigen::VectorXd shown = (opt & OPT_Z) ? Eigen::VectorXd(u.array() / h.array().sqrt()) : u;
    models::fill_series(m->uhat, dset->n, rd, shown);
    models::fill_series(m->yhat, dset->n, rd, rd.y - u);
    models::fill_series(hs->val, dset->n, rd, h);
    m->lnL = garch_loglik(sp, rd, theta);
    m->ess = u.squaredNorm();
    m->sigma = std::sqrt(m->ess / m->nobs);
    m->ybar = rd.y.mean();
    m->sdy = std::sqrt((rd.y.array() - m->ybar).square().sum() / (m->nobs - 1));
    m->dfd = m->nobs - (int) rd.X.cols();
    m->dfn = (int) rd.X.cols() - m->ifc;
    m->rsq = m->adjrsq = m->fstt = m->chisq = m->dw = NAN;
    models::set_info_criteria(m);
    m->depvar = models::dupstr(models::series_name(dset, sp.yvar));
    if (opt & OPT_R) m->robust = ROBUST_HC0;
    models::set_param_names(m, garch_param_names(sp, dset));
    return sikvo_model_set_matrix_data(m, "garch_h", hs);
}

int garch_covariance(const garch_spec &sp, const models::reg_data &rd, const models::loglik_fn &f,
                     const Eigen::VectorXd &theta, sikvo_opt opt, Eigen::MatrixXd &V)
{
    int err = models::ml_covariance(f, theta, V, "garch");
    if (err || !(opt & OPT_R)) return err;
    const Eigen::MatrixXd G = garch_scores(sp, rd, theta);
    if (!G.allFinite()) {
        sikvo_errmsg_set("garch: the scores cannot be evaluated at the estimates");
        return ERR_SINGULAR;
    }
    V = V * (G.transpose() * G) * V;
    return 0;
}

} // namespace

MODEL garch(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    garch_spec sp;
    models::reg_data rd;
    int err = parse_garch(list, opt, sp);
    if (!err) err = models::gather_data(sp.yvar, sp.xvars, 0, {}, dset, rd, models::incomplete_obs::refuse);
    if (!err && rd.y.size() < (Eigen::Index) (sp.xvars.size() + sp.p + sp.q + 1) * 4) {
        sikvo_errmsg_set("garch: insufficient observations");
        err = ERR_TOO_FEW_OBS;
    }
    Eigen::VectorXd theta = err ? Eigen::VectorXd() : garch_start(sp, rd, &err);
    const models::loglik_fn f =
        models::with_numeric_gradient([&](const Eigen::VectorXd &t) { return garch_loglik(sp, rd, t); });
    const models::iteration_logger log = [prn](int it, double ll, const Eigen::VectorXd &t) {
        models::print_iteration(prn, it, ll, t);
    };
    double ll = NAN;
    Eigen::MatrixXd V;
    const models::iteration_logger *plog = (opt & OPT_V) ? &log : nullptr;
    const models::linear_constraint *c = err ? nullptr : models::active_constraint(theta.size());
    if (!err) {
        err = c != nullptr ? restricted_maximum(sp, *c, f, theta, &ll, &m.iters, plog)
                           : models::newton_maximize(f, theta, &ll, &m.iters, "garch", plog);
    }
    if (!err) err = garch_covariance(sp, rd, f, theta, opt, V);
    if (!err) err = fill_garch(&m, sp, rd, theta, V, dset, opt);
    if (err) {
        clear_model(&m);
        sikvo_model_init(&m, dset);
        m.errcode = err;
    }
    return m;
}

namespace {

// The rows from the q-th on, weighted by 1 / h.
models::reg_data weighted_tail(const models::reg_data &rd, int q, const Eigen::VectorXd &h)
{
    models::reg_data t = rd;
    const Eigen::Index m = rd.y.size() - q;
    t.y = rd.y.tail(m);
    t.X = rd.X.bottomRows(m);
    t.obs.assign(rd.obs.begin() + q, rd.obs.end());
    t.t1 = t.obs.front();
    t.w = h.cwiseInverse();
    return t;
}

} // namespace

MODEL arch_model(const int *list, int order, dataset_record *dset, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    models::reg_data rd;
    int err = 0;
    if (list == nullptr || list[0] < 1 || list[1] <= 0) {
        sikvo_errmsg_set("arch: no dependent variable was given");
        err = ERR_ARG_COUNT;
    } else if (order < 1) {
        sikvo_errmsg_set("arch: the order must be at least 1");
        err = ERR_INVALID_ARG;
    }
    if (!err) err = models::gather_data(list[1], std::vector<int>(list + 2, list + list[0] + 1), 0, {}, dset, rd,
                                      models::incomplete_obs::refuse);
    const Eigen::Index n = rd.y.size();
    if (!err && n <= rd.X.cols() + 2 * order + 1) {
        sikvo_errmsg_set("arch: insufficient observations");
        err = ERR_TOO_FEW_OBS;
    }
    models::ls_fit fit, aux;
    if (!err) err = models::ls_solve(rd.X, rd.y, fit);
    Eigen::VectorXd h;
    if (!err) {
        // the squared residuals on their own lags
        const Eigen::VectorXd u2 = fit.u.array().square();
        Eigen::MatrixXd Z(n - order, order + 1);
        Z.col(0).setOnes();
        for (int i = 1; i <= order; i++) Z.col(i) = u2.segment(order - i, n - order);
        err = models::ls_solve(Z, u2.tail(n - order), aux);
        if (!err) h = Z * aux.b;
    }
    if (!err && (h.array() <= 0).any()) {
        sikvo_errmsg_set("arch: some fitted variances are not positive, so the weights are undefined");
        err = E_GENERIC;
    }
    models::reg_data wd;
    if (!err) {
        wd = weighted_tail(rd, order, h);
        err = models::lsq_on_data(&m, wd, dset, ARCH, opt & OPT_R);
    }
    if (!err) {
        std::vector<int> l{order, LISTSEP};
        l.insert(l.end(), m.list + 1, m.list + m.list[0] + 1);
        free(m.list);
        m.list = models::make_list(l);
        m.opt = opt;
        sikvo_matrix *a = sikvo_matrix_alloc((int) aux.b.size(), 1);
        for (Eigen::Index i = 0; a != nullptr && i < aux.b.size(); i++) a->val[i] = aux.b(i);
        err = a ? sikvo_model_set_matrix_data(&m, "arch_coeffs", a) : ERR_NO_MEMORY;
    }
    if (err) {
        clear_model(&m);
        sikvo_model_init(&m, dset);
        m.errcode = err;
    }
    return m;
}
