// Maximum likelihood of a block whose function is the log-likelihood of
// each observation: BFGS with a numerical (or the block's) gradient, then
// Newton steps; covariance from the outer product of the gradient, the
// Hessian (OPT_H) or the QML sandwich (OPT_R, HAC with the value "hac").
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "nls_internal.h"
#include "sikvo/exec.h"

namespace nlmod {

Eigen::VectorXd numeric_gradient(const criterion_fn &f, const Eigen::VectorXd &b)
{
    return models::numeric_gradient(f, b);
}

namespace {

// Newton steps with the Hessian from differences of the gradient, from
// close to the minimum, until the step is negligible. False when the
// point is no minimum: the Hessian is not positive definite there or the
// Newton decrement g'H^-1 g stays large.
bool newton_polish(const criterion_fn &f, const gradient_fn &grad, Eigen::VectorXd &b, double *fmin)
{
    const models::loglik_fn negf = [&f, &grad](const Eigen::VectorXd &t, Eigen::VectorXd *g) {
        if (g != nullptr) *g = -grad(t);
        return -f(t);
    };
    for (int it = 0; it < 20; it++) {
        Eigen::LDLT<Eigen::MatrixXd> ldlt(-models::numeric_hessian(negf, b));
        if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) return false;
        const Eigen::VectorXd g = grad(b);
        const Eigen::VectorXd step = -ldlt.solve(g);
        const double decrement = -g.dot(step);
        const Eigen::VectorXd bt = b + step;
        const double ft = f(bt);
        if (!std::isfinite(ft) || ft > *fmin + 1e-12 * (1.0 + std::fabs(*fmin))) {
            return decrement < 1e-8 * (1.0 + std::fabs(*fmin));
        }
        b = bt;
        *fmin = std::min(ft, *fmin);
        if (step.norm() < 1e-10 * (1.0 + b.norm())) return true;
    }
    return true;
}

} // namespace

int bfgs_minimize(nl_eval &ev, const criterion_fn &f, const gradient_fn &grad, Eigen::VectorXd &b,
                  double *fmin, int *iters)
{
    const Eigen::Index k = b.size();
    double fx = f(b);
    if (!std::isfinite(fx)) {
        sikvo_errmsg_sprintf("%s: the criterion is not finite at the starting values", ev.who);
        return ERR_MISSING;
    }
    Eigen::VectorXd g = grad(b);
    // the inverse Hessian; the first step moves no parameter by more than 1
    Eigen::MatrixXd H = Eigen::MatrixXd::Identity(k, k) / std::max(1.0, g.cwiseAbs().maxCoeff());
    bool scaled = false;
    const int maxit = max_iterations();
    const double tol = tolerance();
    bool done = false;
    for (*iters = 1; !done && *iters <= maxit; ++*iters) {
        int err = ev.check_stop();
        if (err) return err;
        Eigen::VectorXd d = -H * g;
        if (g.dot(d) >= 0) {             // not a descent direction: restart
            H.setIdentity();
            d = -g;
        }
        double step = 1.0, ft = NAN;
        Eigen::VectorXd bt;
        for (; step > 1e-12; step /= 2) {
            bt = b + step * d;
            ft = f(bt);
            if (std::isfinite(ft) && ft <= fx + 1e-4 * step * g.dot(d)) break;
        }
        if (!(step > 1e-12)) {
            done = g.norm() < 1e-5 * (1.0 + std::fabs(fx));
            break;
        }
        const Eigen::VectorXd gt = grad(bt);
        if (!gt.allFinite()) break;
        const Eigen::VectorXd s = bt - b, yv = gt - g;
        done = std::fabs(fx - ft) <= tol * (std::fabs(fx) + 1e-10);
        b = bt;
        fx = ft;
        g = gt;
        const double sy = s.dot(yv);
        if (sy > 1e-12 * s.norm() * yv.norm()) {
            const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(k, k);
            if (!scaled) H = I * (sy / yv.squaredNorm());
            scaled = true;
            H = (I - s * yv.transpose() / sy) * H * (I - yv * s.transpose() / sy) + s * s.transpose() / sy;
        }
    }
    if (!done || !newton_polish(f, grad, b, &fx)) {
        sikvo_errmsg_sprintf("%s: no convergence after %d iterations", ev.who, *iters - 1);
        return E_GENERIC;
    }
    *fmin = fx;
    return 0;
}

namespace {

// The log-likelihood contributions at b, NaN when any is not finite.
double total_ll(nl_eval &ev, const Eigen::VectorXd &b)
{
    Eigen::VectorXd ll;
    return ev.function(b, ll) ? NAN : ll.sum();
}

int mle_covariance(nl_eval &ev, const gradient_fn &grad, const Eigen::VectorXd &b, sikvo_opt opt, MODEL *m,
                   Eigen::MatrixXd &V)
{
    Eigen::MatrixXd G;
    if (ev.jacobian(b, G)) {
        sikvo_errmsg_sprintf("mle: the gradient is not finite at the estimates");
        return ERR_MISSING;
    }
    const Eigen::Index k = b.size();
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(k, k);
    if (!(opt & (OPT_H | OPT_R))) {
        Eigen::LDLT<Eigen::MatrixXd> opg(G.transpose() * G);
        if (opg.info() != Eigen::Success || !opg.isPositive()) {
            sikvo_errmsg_set("mle: the outer product of the gradient is singular");
            return ERR_SINGULAR;
        }
        V = opg.solve(I);
        return 0;
    }
    const models::loglik_fn llf = [&ev, &grad](const Eigen::VectorXd &t, Eigen::VectorXd *g) {
        if (g != nullptr) *g = -grad(t);
        return total_ll(ev, t);
    };
    Eigen::LDLT<Eigen::MatrixXd> ldlt(-models::numeric_hessian(llf, b));
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) {
        sikvo_errmsg_set("mle: the Hessian is not negative definite at the estimates");
        return ERR_SINGULAR;
    }
    V = ldlt.solve(I);
    if (opt & OPT_R) {
        const char *v = get_optval_string(MLE, OPT_R);
        const bool hac = v != nullptr && strcmp(v, "hac") == 0;
        m->robust = hac ? ROBUST_HAC : ROBUST_NONE;
        m->hac_lag = hac ? models::hac_bandwidth((int) G.rows()) : 0;
        V = models::robust_vcv(hac ? ROBUST_HAC : ROBUST_HC0, G, Eigen::VectorXd::Ones(G.rows()), V, m->hac_lag);
    }
    return 0;
}

} // namespace

int mle_estimate(nl_eval &ev, sikvo_opt opt, MODEL *m)
{
    const criterion_fn negll = [&ev](const Eigen::VectorXd &t) { return -total_ll(ev, t); };
    // minus the sum of the scores: the block's derivatives when it has them
    const gradient_fn grad = [&ev](const Eigen::VectorXd &t) {
        Eigen::MatrixXd G;
        return ev.jacobian(t, G) ? Eigen::VectorXd::Constant(t.size(), NAN)
                                 : Eigen::VectorXd(-G.colwise().sum().transpose());
    };
    Eigen::VectorXd b = ev.b0;
    double fmin = NAN;
    int err = bfgs_minimize(ev, negll, grad, b, &fmin, &m->iters);
    Eigen::MatrixXd V;
    if (!err) err = mle_covariance(ev, grad, b, opt, m, V);
    if (!err) err = fill_common(ev, b, V, opt, m);
    if (err) return err;
    m->lnL = -fmin;
    models::set_info_criteria(m);
    m->ess = m->sigma = m->rsq = m->adjrsq = m->fstt = m->chisq = m->ybar = m->sdy = NAN;
    m->dw = m->rho = NAN;
    ev.keep(b);
    return 0;
}

} // namespace nlmod
