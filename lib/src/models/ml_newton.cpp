// Maximum likelihood by Newton steps for estimators whose gradient is
// analytic: the Hessian comes from central differences of the gradient.
#include <cmath>

#include "ml_constraint.h"
#include "models_internal.h"

namespace models {

// Maximises log-likelihoods by damped Newton steps and inverts the information matrix, with
// derivatives by central differences. The two entry points, newton_maximize and ml_covariance, ask
// for the constraint in force; if there is one, they run the same inner routine on the free part
// and map the result back. ml_covariance differentiates at the point it is given, so it needs the
// maximum found under the same constraint.
Eigen::VectorXd numeric_gradient(const scalar_fn &f, const Eigen::VectorXd &b)
{
    Eigen::VectorXd g(b.size());
    for (Eigen::Index j = 0; j < b.size(); j++) {
        const double h = 1e-6 * (1.0 + std::fabs(b(j)));
        Eigen::VectorXd bp = b, bm = b;
        bp(j) += h;
        bm(j) -= h;
        g(j) = (f(bp) - f(bm)) / (2 * h);
    }
    return g;
}

loglik_fn with_numeric_gradient(scalar_fn f)
{
    return [f](const Eigen::VectorXd &b, Eigen::VectorXd *g) {
        // The gradient costs two evaluations of f per parameter, so it is computed only on
        // request.
        if (g != nullptr) *g = numeric_gradient(f, b);
        return f(b);
    };
}

void print_iteration(PRN *prn, int it, double ll, const Eigen::VectorXd &b)
{
    pprintf(prn, "Iteration %d: log-likelihood = %.10g\n  parameters:", it, ll);
    for (Eigen::Index i = 0; i < b.size(); i++) pprintf(prn, " %.6g", b(i));
    pputc(prn, '\n');
}

Eigen::MatrixXd numeric_hessian(const loglik_fn &f, const Eigen::VectorXd &theta)
{
    const Eigen::Index m = theta.size();
    Eigen::MatrixXd H(m, m);
    for (Eigen::Index j = 0; j < m; j++) {
        // The step grows with the parameter, so that it is not lost in rounding for a large one:
        // 1e-5 at 0, 1e-3 at 99.
        const double h = 1e-5 * (1.0 + std::fabs(theta(j)));
        Eigen::VectorXd tp = theta, tm = theta, gp, gm;
        tp(j) += h;
        tm(j) -= h;
        f(tp, &gp);
        f(tm, &gm);
        H.col(j) = (gp - gm) / (2 * h);
    }
    // Differencing leaves H(i, j) and H(j, i) slightly apart; the average makes the matrix exactly
    // symmetric for the factorisations that follow.
    return 0.5 * (H + H.transpose());
}

namespace {

// The Newton step (-H)^-1 g. Where -H is not positive definite, a growing
// multiple of its diagonal is added until it is (Levenberg-Marquardt).
Eigen::VectorXd ascent_step(const Eigen::MatrixXd &negH, const Eigen::VectorXd &g, bool *newton)
{
    Eigen::LDLT<Eigen::MatrixXd> ldlt(negH);
    *newton = ldlt.info() == Eigen::Success && ldlt.isPositive();
    if (*newton) return ldlt.solve(g);
    // The floor keeps the damping effective where a diagonal entry is zero: a diagonal of (4, 0)
    // gives d = (4, 5e-8).
    const Eigen::VectorXd d = negH.diagonal().cwiseAbs().cwiseMax(1e-8 * (1.0 + negH.diagonal().cwiseAbs().maxCoeff()));
    for (double mu = 1e-4; mu < 1e8; mu *= 10) {
        Eigen::MatrixXd A = negH;
        A.diagonal() += mu * d;
        Eigen::LLT<Eigen::MatrixXd> llt(A);
        if (llt.info() == Eigen::Success) return llt.solve(g);
    }
    // If no damping worked, the step follows the gradient with a length below 1, for example 0.75
    // when the norm of g is 3.
    return g / (1.0 + g.norm());
}

int maximize_free(const loglik_fn &f, Eigen::VectorXd &theta, double *ll, int *iters, const char *who,
                  const iteration_logger *log)
{
    Eigen::VectorXd g;
    *ll = f(theta, &g);
    if (!std::isfinite(*ll)) {
        sikvo_errmsg_sprintf("%s: the log-likelihood is not finite at the starting values", who);
        return E_GENERIC;
    }
    for (int it = 1; it <= 200; it++) {
        bool newton = false;
        const Eigen::VectorXd step = ascent_step(-numeric_hessian(f, theta), g, &newton);
        const double old = *ll;
        bool moved = false;
        for (double lambda = 1.0; lambda > 1e-10 && !moved; lambda /= 2) {
            Eigen::VectorXd gt, trial = theta + lambda * step;
            const double lt = f(trial, &gt);
            // A fall within rounding is accepted, 1e-9 at a log-likelihood of -1000, since near
            // the maximum the changes are smaller than the rounding error. A trial that is not
            // finite is rejected and the step halved.
            if (std::isfinite(lt) && lt >= old - 1e-12 * std::fabs(old)) {
                theta = trial;
                g = gt;
                *ll = lt;
                moved = true;
            }
        }
        *iters = it;
        if (!moved) break;
        if (log != nullptr) (*log)(it, *ll, theta);
        // A damped step can be short far from a maximum, so convergence counts only after a pure
        // Newton step. The length tested is that of the full step, not of the part taken after
        // halving.
        if (newton && g.cwiseAbs().maxCoeff() < 1e-9 * (1.0 + std::fabs(*ll))
            && step.norm() < 1e-7 * (1 + theta.norm())) {
            return 0;
        }
    }
    sikvo_errmsg_sprintf("%s: the maximum likelihood iterations did not converge", who);
    return E_GENERIC;
}

int information_inverse(const loglik_fn &f, const Eigen::VectorXd &theta, Eigen::MatrixXd &V, const char *who)
{
    const Eigen::Index m = theta.size();
    Eigen::LDLT<Eigen::MatrixXd> ldlt(-numeric_hessian(f, theta));
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) {
        sikvo_errmsg_sprintf("%s: the information matrix is not positive definite", who);
        return ERR_SINGULAR;
    }
    V = ldlt.solve(Eigen::MatrixXd::Identity(m, m));
    return 0;
}

} // namespace

int newton_maximize(const loglik_fn &f, Eigen::VectorXd &theta, double *ll, int *iters,
                    const char *who, const iteration_logger *log)
{
    const linear_constraint *c = active_constraint(theta.size());
    if (c == nullptr) return maximize_free(f, theta, ll, iters, who, log);
    // c must be read before this line, because active_constraint returns null from here until the
    // function returns.
    constraint_set_aside aside;
    const iteration_logger full_log = [c, log](int it, double l, const Eigen::VectorXd &t) { (*log)(it, l, c->full(t)); };
    Eigen::VectorXd t = c->free_part(theta);
    const int err = maximize_free(c->over_free_part(f), t, ll, iters, who, log != nullptr ? &full_log : nullptr);
    // Written back on failure too, so theta then holds the last point reached, with the
    // restrictions imposed.
    theta = c->full(t);
    return err;
}

int ml_covariance(const loglik_fn &f, const Eigen::VectorXd &theta, Eigen::MatrixXd &V,
                  const char *who)
{
    const linear_constraint *c = active_constraint(theta.size());
    if (c == nullptr) return information_inverse(f, theta, V, who);
    constraint_set_aside aside;
    Eigen::MatrixXd Vt;
    const int err = information_inverse(c->over_free_part(f), c->free_part(theta), Vt, who);
    if (!err) V = c->full_covariance(Vt);
    return err;
}

} // namespace models
