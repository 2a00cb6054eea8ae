// Nonlinear least squares by Levenberg-Marquardt steps; covariance
// s^2 (J'J)^-1 from the Jacobian at the estimates, or a robust sandwich.
#include <cmath>
#include <cstdlib>

#include "models_internal.h"
#include "nls_internal.h"
#include "sikvo/genr.h"

namespace nlmod {

namespace {

// Fits the block's function to the left-side series by damped least-squares steps. A state holds
// the parameters being tried with the fitted values, residuals and sum of squares belonging to
// them, and evaluate() refreshes the last three from b, so b must be set first. The main loop
// takes a Jacobian at the current state, tests convergence and otherwise asks lm_step() for a
// better state. Only after convergence are the covariance and the model record filled and the
// estimates kept.
struct ls_state {
    Eigen::VectorXd b, f, u;
    double ssr = NAN;
};

// Returns non-zero when the function fails or the sum of squares overflows; the line search takes
// that as a rejected trial, the caller at the starting values as an error.
int evaluate(nl_eval &ev, const Eigen::VectorXd &y, ls_state &s)
{
    int err = ev.function(s.b, s.f);
    if (err) return err;
    s.u = y - s.f;
    s.ssr = s.u.squaredNorm();
    return std::isfinite(s.ssr) ? 0 : ERR_MISSING;
}

// Whether the residuals are (numerically) orthogonal to the columns of J:
// the relative offset |P u| / |u - P u| is tiny, or the fit is exact.
bool converged(const Eigen::MatrixXd &J, const ls_state &s, double tss)
{
    // With a practically exact fit the residuals are rounding noise, and their direction would
    // make the ratio below meaningless.
    if (s.ssr <= 1e-28 * (tss > 0 ? tss : 1.0)) return true;
    // The pivoted QR copes with a Jacobian whose columns are nearly dependent.
    const Eigen::VectorXd pu = J * J.colPivHouseholderQr().solve(s.u);
    const double p2 = pu.squaredNorm();
    // As Pu is a projection, |u - Pu|^2 equals ssr - p2. With ssr = 1 and p2 = 1e-20 the ratio is
    // 1e-10, which passes.
    return std::sqrt(p2 / std::max(s.ssr - p2, 1e-300)) < 1e-9;
}

// One Levenberg-Marquardt step from s, raising lambda until the sum of
// squares falls; false when no step helps.
bool lm_step(nl_eval &ev, const Eigen::VectorXd &y, const Eigen::MatrixXd &J, ls_state &s, double *lambda)
{
    const Eigen::MatrixXd A = J.transpose() * J;
    const Eigen::VectorXd g = J.transpose() * s.u;
    for (; *lambda < 1e16; *lambda *= 10) {
        Eigen::MatrixXd Al = A;
        // Damping in proportion to the diagonal keeps the step independent of the parameters'
        // units; a zero diagonal gets lambda itself, so that the matrix stays solvable.
        for (Eigen::Index i = 0; i < A.rows(); i++) Al(i, i) += *lambda * (A(i, i) > 0 ? A(i, i) : 1.0);
        ls_state t;
        t.b = s.b + Al.ldlt().solve(g);
        // Comparing strictly means that s changes only when the fit improves. If 1e-3 fails and
        // 1e-2 works, lambda is left at 1e-3 for the next call.
        if (evaluate(ev, y, t) == 0 && t.ssr < s.ssr) {
            s = t;
            *lambda = std::max(*lambda / 10, 1e-12);
            return true;
        }
    }
    return false;
}

void fill_nls(nl_eval &ev, const Eigen::VectorXd &y, const ls_state &s, MODEL *m)
{
    const int n = (int) y.size(), k = (int) s.b.size(), yv = current_series_index(ev.dset, ev.spec.lhs.c_str());
    models::reg_data rd;
    rd.y = y;
    rd.obs = ev.rows;
    rd.incomplete = ev.incomplete;
    m->list = models::make_list({yv});
    m->uhat = (double *) malloc(sizeof(double) * (size_t) ev.dset->n);
    m->yhat = (double *) malloc(sizeof(double) * (size_t) ev.dset->n);
    models::fill_series(m->uhat, ev.dset->n, rd, s.u);
    models::fill_series(m->yhat, ev.dset->n, rd, s.f);
    models::set_fit_stats(m, rd, s.u, s.ssr);
    const double tss = (y.array() - y.mean()).square().sum();
    m->tss = tss;
    m->rsq = 1.0 - s.ssr / tss;
    m->adjrsq = 1.0 - (1.0 - m->rsq) * (n - 1) / (double) (n - k);
    m->fstt = m->chisq = NAN;
    // The normal log-likelihood with the error variance put at ssr / n, not ssr / (n - k). For n =
    // 100 and ssr = 100 it is -50 * (1 + 1.8379), about -141.9.
    m->lnL = -0.5 * n * (1.0 + std::log(2 * M_PI) + std::log(s.ssr / n));
    models::set_info_criteria(m);
}

} // namespace

int nls_estimate(nl_eval &ev, sikvo_opt opt, MODEL *m)
{
    Eigen::VectorXd y;
    int err = ev.series(ev.spec.lhs, y);
    if (err) {
        sikvo_errmsg_sprintf("nls: missing values of %s in the sample", ev.spec.lhs.c_str());
        return err;
    }
    const double tss = (y.array() - y.mean()).square().sum();
    ls_state s;
    s.b = ev.b0;
    if (evaluate(ev, y, s)) {
        sikvo_errmsg_set("nls: the sum of squares is not finite at the starting values");
        return ERR_MISSING;
    }
    Eigen::MatrixXd J;
    double lambda = 1e-3;
    bool done = false;
    const int maxit = max_iterations();
    for (m->iters = 0; !err && !done && m->iters < maxit; m->iters++) {
        err = ev.check_stop();
        if (!err && ev.jacobian(s.b, J)) {
            sikvo_errmsg_set("nls: the derivatives are not finite at the current values");
            err = ERR_MISSING;
        }
        if (err) break;
        // The test comes before the step, so when the loop ends converged J still belongs to the
        // final s.b and can serve for the covariance.
        done = converged(J, s, tss);
        if (!done && !lm_step(ev, y, J, s, &lambda)) break;
    }
    if (err) return err;
    if (!done && (m->iters >= maxit || ev.jacobian(s.b, J) || !converged(J, s, tss))) {
        sikvo_errmsg_sprintf("nls: no convergence after %d iterations", m->iters);
        return E_GENERIC;
    }
    const int n = (int) y.size(), k = (int) s.b.size();
    Eigen::FullPivLU<Eigen::MatrixXd> lu(J.transpose() * J);
    if (!lu.isInvertible()) {
        sikvo_errmsg_set("nls: the Jacobian is singular at the estimates");
        return ERR_SINGULAR;
    }
    const Eigen::MatrixXd XtXi = lu.inverse();
    Eigen::MatrixXd V = XtXi * (s.ssr / (n - k));
    if (opt & OPT_R) {
        // J plays the part of the regressor matrix in the sandwich; the lag matters for HAC alone.
        m->robust = models::robust_kind_for(ev.dset);
        m->hac_lag = m->robust == ROBUST_HAC ? models::hac_bandwidth(n) : 0;
        V = models::robust_vcv(m->robust, J, s.u, XtXi, m->hac_lag);
    }
    err = fill_common(ev, s.b, V, opt, m);
    if (!err) {
        fill_nls(ev, y, s, m);
        // Reached only on success; after an error the destructor of ev puts the starting values
        // back.
        ev.keep(s.b);
    }
    return err;
}

} // namespace nlmod
