// GMM on the orthogonality conditions of a block: the residual series
// times each instrument, averaged over the sample. One step with the
// given weights (identity when none), two steps (OPT_T) or iterated to
// convergence (OPT_I) with the inverse of the moments' covariance as the
// new weights; Hansen's J test when there are more conditions than
// parameters.
#include <cmath>
#include <cstdlib>

#include "models_internal.h"
#include "nls_internal.h"
#include "sikvo/genr.h"

namespace nlmod {

namespace {

// What the steps share. Z is filled once by read_instruments() and then stays fixed, while W is
// replaced at every re-weighting; criterion() always uses the W in force.
struct gmm_problem {
    nl_eval &ev;
    Eigen::MatrixXd Z;                   // rows x conditions: the instruments
    Eigen::MatrixXd W;                   // weights of the current step
};

// Puts the instruments of all orthog lines side by side in the order given, so lines with 2 and 3
// series make 5 columns. A weights matrix must follow the same order. Rows match those of the
// evaluator, so Z lines up with the residuals.
int read_instruments(gmm_problem &p)
{
    std::vector<Eigen::VectorXd> cols;
    for (const auto &o : p.ev.spec.orthog) {
        int err = 0;
        int *list = generate_list(o.second.c_str(), p.ev.dset, GMM, &err);
        for (int i = 1; !err && i <= list[0]; i++) {
            Eigen::VectorXd z(p.ev.nrows());
            for (int r = 0; r < p.ev.nrows(); r++) z(r) = p.ev.dset->Z[list[i]][p.ev.rows[(size_t) r]];
            if (!z.allFinite()) {
                sikvo_errmsg_sprintf("gmm: missing values of %s in the sample", p.ev.dset->varname[list[i]]);
                err = ERR_MISSING;
            }
            cols.push_back(z);
        }
        free(list);
        if (err) return err;
    }
    p.Z.resize(p.ev.nrows(), (Eigen::Index) cols.size());
    for (size_t j = 0; j < cols.size(); j++) p.Z.col((Eigen::Index) j) = cols[j];
    return 0;
}

// The moment contributions (rows x conditions) at b.
int moments(gmm_problem &p, const Eigen::VectorXd &b, Eigen::MatrixXd &F)
{
    Eigen::VectorXd e;
    int err = p.ev.function(b, e);
    // Each row of instruments is scaled by that row's residual: e = 2 with instruments 1 and 3
    // gives 2 and 6.
    if (!err) F = p.Z.array().colwise() * e.array();
    return err;
}

// A failed evaluation gives NAN in every entry, because the functions built on this one return
// numbers and have no room for an error code.
Eigen::VectorXd mean_moments(gmm_problem &p, const Eigen::VectorXd &b)
{
    Eigen::MatrixXd F;
    if (moments(p, b, F)) return Eigen::VectorXd::Constant(p.Z.cols(), NAN);
    return F.colwise().mean().transpose();
}

// The quadratic form g'Wg, without the factor n, which gmm_estimate() applies for the J statistic.
// It is NAN where the moments cannot be computed.
double criterion(gmm_problem &p, const Eigen::VectorXd &b)
{
    const Eigen::VectorXd g = mean_moments(p, b);
    return g.allFinite() ? g.dot(p.W * g) : NAN;
}

// S = F'F / n, the covariance of the moments (heteroskedasticity-robust).
int moment_covariance(gmm_problem &p, const Eigen::VectorXd &b, Eigen::MatrixXd &S)
{
    Eigen::MatrixXd F;
    int err = moments(p, b, F);
    if (!err) S = F.transpose() * F / (double) F.rows();
    return err;
}

// Needs Z to be read already, since the number of its columns fixes the size of W.
int initial_weights(gmm_problem &p)
{
    const Eigen::Index m = p.Z.cols();
    p.W = Eigen::MatrixXd::Identity(m, m);
    if (p.ev.spec.weights.empty()) return 0;
    const sikvo_matrix *w = get_matrix_by_name(p.ev.spec.weights.c_str());
    if (w == nullptr || w->rows != m || w->cols != m) {
        sikvo_errmsg_sprintf("gmm: the weights must be a %d x %d matrix", (int) m, (int) m);
        return ERR_INVALID_ARG;
    }
    for (Eigen::Index i = 0; i < m; i++) {
        // The values are stored by columns: with m = 3, row 1 and column 2 are at 1 + 2 * 3 = 7.
        for (Eigen::Index j = 0; j < m; j++) p.W(i, j) = w->val[i + j * m];
    }
    return 0;
}

// Sets W to the inverse of S at b. When S is singular W stays as it was and the error ends the
// steps.
int optimal_weights(gmm_problem &p, const Eigen::VectorXd &b)
{
    Eigen::MatrixXd S;
    int err = moment_covariance(p, b, S);
    Eigen::FullPivLU<Eigen::MatrixXd> lu(S);
    if (!err && !lu.isInvertible()) {
        sikvo_errmsg_set("gmm: the covariance of the moments is singular");
        err = ERR_SINGULAR;
    }
    if (!err) p.W = lu.inverse();
    return err;
}

// Minimises the criterion with the current W, starting from b and leaving the result there. The
// count is added to iters, so the model reports the total over all steps.
int minimize(gmm_problem &p, Eigen::VectorXd &b, double *q, int *iters)
{
    const criterion_fn f = [&p](const Eigen::VectorXd &t) { return criterion(p, t); };
    const gradient_fn grad = [&f](const Eigen::VectorXd &t) { return numeric_gradient(f, t); };
    int it = 0;
    int err = bfgs_minimize(p.ev, f, grad, b, q, &it);
    *iters += it;
    return err;
}

// The estimates after the steps the options ask for.
int run_steps(gmm_problem &p, sikvo_opt opt, Eigen::VectorXd &b, double *q, int *iters)
{
    int err = minimize(p, b, q, iters);
    if (err || !(opt & (OPT_T | OPT_I))) return err;
    // Two-step is the same loop with a single round: one re-weighting and one more minimisation.
    const int maxrounds = (opt & OPT_I) ? max_iterations() : 1;
    for (int round = 0; round < maxrounds; round++) {
        const Eigen::VectorXd prev = b;
        err = optimal_weights(p, b);
        if (!err) err = minimize(p, b, q, iters);
        // The change is measured relative to the size of the estimates: with a norm of 4 it must
        // be at most 5e-9. When this holds, q is the criterion under the last weights.
        if (err || ((b - prev).norm() <= 1e-9 * (1.0 + prev.norm()))) return err;
    }
    if (opt & OPT_I) {
        sikvo_errmsg_sprintf("gmm: the iterated estimates did not converge in %d rounds", maxrounds);
        return E_GENERIC;
    }
    return 0;
}

// One step: (G'WG)^-1 G'W S W G (G'WG)^-1 / n; after re-weighting
// (efficient GMM): (G'S^-1 G)^-1 / n; G the derivative of the mean moments
// and S their covariance, both at the estimates.
int gmm_covariance(gmm_problem &p, const Eigen::VectorXd &b, bool efficient, Eigen::MatrixXd &V)
{
    const Eigen::Index m = p.Z.cols(), k = b.size();
    Eigen::MatrixXd G(m, k), S;
    for (Eigen::Index j = 0; j < k; j++) {
        const double h = 1e-6 * (1.0 + std::fabs(b(j)));
        Eigen::VectorXd bp = b, bm = b;
        bp(j) += h;
        bm(j) -= h;
        // If the moments cannot be evaluated at a shifted point, the column is NAN and the
        // finiteness test on G below turns it into an error.
        G.col(j) = (mean_moments(p, bp) - mean_moments(p, bm)) / (2 * h);
    }
    int err = moment_covariance(p, b, S);
    Eigen::FullPivLU<Eigen::MatrixXd> slu(S);
    if (!err && efficient && !slu.isInvertible()) {
        sikvo_errmsg_set("gmm: the covariance of the moments is singular");
        return ERR_SINGULAR;
    }
    // The efficient form takes S afresh at the final estimates, not the weights of the last step,
    // which came from the estimates before them. The one-step form must use the weights actually
    // minimised with.
    const Eigen::MatrixXd W = efficient ? Eigen::MatrixXd(slu.inverse()) : p.W;
    Eigen::FullPivLU<Eigen::MatrixXd> lu(G.transpose() * W * G);
    if (!err && (!G.allFinite() || !lu.isInvertible())) {
        sikvo_errmsg_set("gmm: the parameters are not identified at the estimates");
        err = ERR_SINGULAR;
    }
    if (err) return err;
    const Eigen::MatrixXd B = lu.inverse();
    // B is (G'WG)^-1. With W = S^-1 the long product reduces to B itself, so the efficient case
    // needs only the division by n.
    V = (efficient ? B : Eigen::MatrixXd(B * G.transpose() * W * S * W * G * B)) / (double) p.ev.nrows();
    return 0;
}

} // namespace

// Runs the steps in the order they depend on each other: instruments, weights, estimates,
// covariance, record. Fewer conditions than parameters are refused at the start, since infinitely
// many points could then satisfy them.
int gmm_estimate(nl_eval &ev, sikvo_opt opt, MODEL *m)
{
    gmm_problem p{ev, {}, {}};
    int err = read_instruments(p);
    if (!err && p.Z.cols() < (Eigen::Index) ev.spec.params.size()) {
        sikvo_errmsg_sprintf("gmm: %d orthogonality conditions cannot identify %d parameters", (int) p.Z.cols(),
                             (int) ev.spec.params.size());
        err = ERR_INVALID_ARG;
    }
    if (!err) err = initial_weights(p);
    Eigen::VectorXd b = ev.b0;
    double q = NAN;
    if (!err) err = run_steps(p, opt, b, &q, &m->iters);
    Eigen::MatrixXd V;
    if (!err) err = gmm_covariance(p, b, (opt & (OPT_T | OPT_I)) != 0, V);
    if (!err) err = fill_common(ev, b, V, opt, m);
    if (err) return err;
    Eigen::VectorXd e;
    // Evaluated again at b because the differences for G left the scalars, and the last residuals,
    // at a shifted point.
    ev.function(b, e);
    m->ess = e.squaredNorm();
    m->sigma = std::sqrt(m->ess / m->dfd);
    m->uhat = (double *) malloc(sizeof(double) * (size_t) ev.dset->n);
    // Residuals are stored for the whole dataset, with NAN outside the rows used.
    for (int t = 0; m->uhat != nullptr && t < ev.dset->n; t++) m->uhat[t] = NAN;
    for (int r = 0; m->uhat != nullptr && r < ev.nrows(); r++) {
        m->uhat[ev.rows[(size_t) r]] = e(r);
    }
    const int overid = (int) (p.Z.cols() - b.size());
    // With 5 conditions and 3 parameters overid is 2; n = 100 and q = 0.04 give J = 4 on 2 degrees
    // of freedom. After a single step n * q is not chi-square in general, so none is reported, nor
    // with exact identification, where nothing is left to test.
    m->chisq = (opt & (OPT_T | OPT_I)) && overid > 0 ? ev.nrows() * q : NAN;
    m->dfn = overid;
    m->lnL = m->rsq = m->adjrsq = m->fstt = m->ybar = m->sdy = m->dw = m->rho = NAN;
    m->criteria[0] = m->criteria[1] = m->criteria[2] = NAN;
    // Comes last, so that any earlier error return leaves the estimates unkept.
    ev.keep(b);
    return 0;
}

} // namespace nlmod
