// Maximum likelihood by Newton steps for estimators whose gradient is
// analytic: the Hessian comes from central differences of the gradient.
#include <cmath>

#include "models_internal.h"

namespace models {

Eigen::MatrixXd numeric_hessian(const loglik_fn &f, const Eigen::VectorXd &theta)
{
    const Eigen::Index m = theta.size();
    Eigen::MatrixXd H(m, m);
    for (Eigen::Index j = 0; j < m; j++) {
        const double h = 1e-5 * (1.0 + std::fabs(theta(j)));
        Eigen::VectorXd tp = theta, tm = theta, gp, gm;
        tp(j) += h;
        tm(j) -= h;
        f(tp, &gp);
        f(tm, &gm);
        H.col(j) = (gp - gm) / (2 * h);
    }
    return 0.5 * (H + H.transpose());
}

int newton_maximize(const loglik_fn &f, Eigen::VectorXd &theta, double *ll, int *iters,
                    const char *who, const iteration_logger *log)
{
    Eigen::VectorXd g;
    *ll = f(theta, &g);
    if (!std::isfinite(*ll)) {
        sikvo_errmsg_sprintf("%s: the log-likelihood is not finite at the starting values", who);
        return E_GENERIC;
    }
    for (int it = 1; it <= 200; it++) {
        Eigen::LDLT<Eigen::MatrixXd> ldlt(-numeric_hessian(f, theta));
        const bool newton = ldlt.info() == Eigen::Success && ldlt.isPositive();
        const Eigen::VectorXd step = newton ? ldlt.solve(g) : Eigen::VectorXd(g / (1.0 + g.norm()));
        const double old = *ll;
        bool moved = false;
        for (double lambda = 1.0; lambda > 1e-10 && !moved; lambda /= 2) {
            Eigen::VectorXd gt, trial = theta + lambda * step;
            const double lt = f(trial, &gt);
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
        if (newton && g.cwiseAbs().maxCoeff() < 1e-9 * (1.0 + std::fabs(*ll))
            && step.norm() < 1e-7 * (1 + theta.norm())) {
            return 0;
        }
    }
    sikvo_errmsg_sprintf("%s: the maximum likelihood iterations did not converge", who);
    return E_GENERIC;
}

int ml_covariance(const loglik_fn &f, const Eigen::VectorXd &theta, Eigen::MatrixXd &V,
                  const char *who)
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

} // namespace models
