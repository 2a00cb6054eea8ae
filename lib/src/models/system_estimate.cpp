// Estimating an equation system: stacked generalised least squares for
// OLS, TSLS, SUR, 3SLS and WLS (each equation's regressors, or their
// projections on the instruments, weighted by the inverse cross-equation
// covariance), LIML equation by equation, and FIML by maximising the
// log-likelihood concentrated over the covariance.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "models_internal.h"
#include "system_internal.h"
#include "var_internal.h"
#include "sikvo/estimators.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr int max_iterations = 250;
// Applied to |change| / (1 + |old value|), so it acts as a relative tolerance for large
// coefficients and an absolute one near zero. An old value of 1000 passes when it moves by less
// than about 1e-6.
constexpr double iter_tolerance = 1e-9;

struct sys_fit {
    // Coefficients of all equations in one vector, equation after equation, each in the order of
    // its regressor list. The rows and columns of V follow the same order.
    VectorXd b;
    MatrixXd V;
    MatrixXd U;        // residuals T x G
};

// FIML belongs here because its starting values are 3SLS estimates, which need the projected
// regressors.
bool uses_instruments(int method)
{
    return method == SYS_METHOD_3SLS || method == SYS_METHOD_TSLS || method == SYS_METHOD_LIML ||
           method == SYS_METHOD_FIML;
}

std::vector<int> offsets(const sysx::sys_data &d)
{
    // Start of each equation's coefficients in the stacked vector, with the total count as an
    // extra last entry. Equations with 3 and 2 regressors give 0, 3, 5, so off.back() is 5.
    std::vector<int> off{0};
    for (const MatrixXd &Z : d.Z) off.push_back(off.back() + (int) Z.cols());
    return off;
}

// The regressors projected on the instruments.
std::vector<MatrixXd> projected(const sysx::sys_data &d, int *err)
{
    // Column pivoting makes the factorisation reveal the rank, so collinear instruments are
    // refused here before any projection is formed.
    Eigen::ColPivHouseholderQR<MatrixXd> qr(d.X);
    std::vector<MatrixXd> W;
    if (qr.rank() < d.X.cols()) {
        sikvo_errmsg_set("The instruments are collinear");
        *err = ERR_SINGULAR;
        return W;
    }
    // X times the least-squares solution gives the fitted values of each regressor on the
    // instruments, without forming X'X.
    for (const MatrixXd &Z : d.Z) W.push_back(d.X * qr.solve(Z));
    return W;
}

// Works from the actual regressors d.Z even when the coefficients were estimated from projected
// ones. Residuals from the projections would give the wrong error variances for TSLS and 3SLS.
MatrixXd residuals(const sysx::sys_data &d, const VectorXd &b)
{
    const std::vector<int> off = offsets(d);
    MatrixXd U(d.y[0].size(), (Eigen::Index) d.y.size());
    for (size_t i = 0; i < d.y.size(); i++) {
        U.col((Eigen::Index) i) = d.y[i] - d.Z[i] * b.segment(off[i], (Eigen::Index) d.Z[i].cols());
    }
    return U;
}

// b = (W'(S^-1 x I)W)^-1 W'(S^-1 x I)y, with R b = q imposed when R has
// rows; V is the matching covariance.
int stacked_gls(const std::vector<MatrixXd> &W, const sysx::sys_data &d, const MatrixXd &Sinv,
                const MatrixXd &R, const VectorXd &q, sys_fit &f)
{
    const std::vector<int> off = offsets(d);
    const int G = (int) W.size(), K = off.back(), r = (int) R.rows();
    MatrixXd M = MatrixXd::Zero(K + r, K + r);
    VectorXd rhs = VectorXd::Zero(K + r);
    for (int i = 0; i < G; i++) {
        for (int j = 0; j < G; j++) {
            // Block (i, j) pairs the regressors of two equations, weighted by their element of the
            // inverse covariance. With projected regressors W_i'W_j equals W_i'Z_j, because
            // projecting twice changes nothing, so the same formula serves the
            // instrumental-variable methods.
            M.block(off[i], off[j], W[i].cols(), W[j].cols()) = Sinv(i, j) * W[i].transpose() * W[j];
            // Each equation's right-hand side collects every dependent variable, so this adds up
            // over j while the block of M above is set just once.
            rhs.segment(off[i], W[i].cols()) += Sinv(i, j) * W[i].transpose() * d.y[j];
        }
    }
    // The restrictions border the matrix with R and R', and the r extra unknowns are their
    // Lagrange multipliers. With 5 coefficients and 1 restriction, M is 6 x 6 and its last row
    // states R b = q.
    if (r > 0) {
        M.block(K, 0, r, K) = R;
        M.block(0, K, K, r) = R.transpose();
        rhs.tail(r) = q;
    }
    // The zero corner left by the restrictions makes M indefinite, so a Cholesky factorisation
    // would not do. Full pivoting also detects singularity, from collinear regressors or from
    // redundant restrictions.
    Eigen::FullPivLU<MatrixXd> lu(M);
    if (!lu.isInvertible()) {
        sikvo_errmsg_set(r > 0 ? "The restrictions cannot be imposed: the system is singular"
                               : "The system's regressors are collinear");
        return ERR_SINGULAR;
    }
    // The inverse is formed explicitly because its upper left K x K block is the covariance of b,
    // already reduced for the restrictions when there are any.
    const MatrixXd Mi = lu.inverse();
    // head(K) leaves out the multipliers.
    f.b = (Mi * rhs).head(K);
    f.V = Mi.topLeftCorner(K, K);
    f.U = residuals(d, f.b);
    return 0;
}

// Divides by T with no degrees-of-freedom correction, as the log-likelihood formulas below
// require.
MatrixXd cross_products(const MatrixXd &U)
{
    return U.transpose() * U / (double) U.rows();
}

// Each equation's error variance with the degrees-of-freedom correction.
MatrixXd diagonal_sigma(const MatrixXd &U, const sysx::sys_data &d, bool df_correct)
{
    MatrixXd S = MatrixXd::Zero(U.cols(), U.cols());
    const double T = (double) U.rows();
    for (Eigen::Index i = 0; i < U.cols(); i++) {
        // With 50 observations and 3 regressors the divisor is 47 when corrected and 50 otherwise.
        S(i, i) = U.col(i).squaredNorm() / (df_correct ? T - (double) d.Z[(size_t) i].cols() : T);
    }
    return S;
}

int invert(const MatrixXd &S, MatrixXd &Si)
{
    Eigen::LDLT<MatrixXd> ldlt(S);
    // A positive definite matrix has only positive pivots in this factorisation. The comparison is
    // negated so that a NaN minimum is refused as well.
    if (ldlt.info() != Eigen::Success || !(ldlt.vectorD().minCoeff() > 0)) {
        sikvo_errmsg_set("The cross-equation covariance matrix is singular");
        return ERR_SINGULAR;
    }
    Si = ldlt.solve(MatrixXd::Identity(S.rows(), S.cols()));
    return 0;
}

struct restrictions {
    MatrixXd R;
    VectorXd q;
};

// Without restrictions the result has zero rows but still K columns, which stacked_gls takes as
// nothing to impose.
restrictions restrictions_of(const equation_system *sys, int K)
{
    restrictions r;
    r.R.resize(0, K);
    r.q.resize(0);
    if (sys->R != nullptr && sys->R->cols == K) {
        r.R = varx::eigen_from(sys->R);
        r.q = varx::eigen_from(sys->q).col(0);
    }
    return r;
}

// Equation by equation (OLS, TSLS): the per-equation estimates, then
// their covariance from each equation's own error variance.
int single_equation(const std::vector<MatrixXd> &W, const sysx::sys_data &d, const restrictions &rs,
                    sys_fit &f)
{
    const int G = (int) W.size();
    // The first pass weights all equations equally and leaves the restrictions out, so the error
    // variances come from unrestricted residuals. The second pass weights by those variances.
    // Without restrictions it leaves b unchanged, as each equation's weight cancels, and only
    // gives V its scale; with restrictions across equations the weights also affect b.
    int err = stacked_gls(W, d, MatrixXd::Identity(G, G), MatrixXd(0, rs.R.cols()), VectorXd(0), f);
    MatrixXd Si;
    if (!err) err = invert(diagonal_sigma(f.U, d, true), Si);
    if (!err) err = stacked_gls(W, d, Si, rs.R, rs.q, f);
    return err;
}

// SUR, 3SLS and WLS: a first round equation by equation, then feasible
// GLS, repeated to convergence when iterating.
int feasible_gls(const std::vector<MatrixXd> &W, const sysx::sys_data &d, const restrictions &rs,
                 bool diagonal, bool iterate, int *iters, sys_fit &f)
{
    // the first round: least squares on the stacked equations, under the
    // restrictions when there are any
    const int G = (int) W.size();
    int err = stacked_gls(W, d, MatrixXd::Identity(G, G), rs.R, rs.q, f);
    *iters = 0;
    // Without iteration there is exactly one reweighting round after the first fit.
    for (int it = 1; !err && it <= (iterate ? max_iterations : 1); it++) {
        // For WLS the off-diagonal elements are zero, so equations differ in weight but do not
        // borrow information from each other.
        const MatrixXd S = diagonal ? diagonal_sigma(f.U, d, false) : cross_products(f.U);
        MatrixXd Si;
        err = invert(S, Si);
        // Saved before stacked_gls overwrites f.b, since the convergence test compares the two
        // rounds.
        const VectorXd old = f.b;
        if (!err) err = stacked_gls(W, d, Si, rs.R, rs.q, f);
        *iters = it;
        if (!err && iterate && ((f.b - old).cwiseAbs().array() / (1.0 + old.cwiseAbs().array())).maxCoeff()
                                   < iter_tolerance) {
            return 0;
        }
    }
    // When iterating, convergence returns from inside the loop, so arriving here without an error
    // means that the rounds ran out. That counts as a failure, and the last estimates are not
    // used.
    if (!err && iterate) {
        sikvo_errmsg_sprintf("The iterations did not converge after %d rounds", max_iterations);
        return E_GENERIC;
    }
    return err;
}

// LIML for each equation as tsls --liml gives it, on the system's sample.
int liml(const equation_system *sys, dataset_record *dset, const sysx::sys_data &d, sys_fit &f)
{
    const std::vector<int> inst = sysx::instrument_list(sys);
    const std::vector<int> off = offsets(d);
    const int K = off.back();
    f.b = VectorXd::Zero(K);
    f.V = MatrixXd::Zero(K, K);
    const int t1 = dset->t1, t2 = dset->t2;
    // ivreg reads its sample from the dataset, so the range is changed for the loop and put back
    // below. Errors leave through the loop condition; a return in between would leave the caller's
    // sample changed.
    dset->t1 = d.t1;
    dset->t2 = d.t2;
    // each equation on the system's observations, not on those where its
    // own series happen to be present
    std::vector<char> mask((size_t) dset->n, 0);
    // d.dropped holds dataset observation numbers, and a 1 marks an observation to leave out. The
    // mask must outlive same_sample, which is given a pointer into it.
    for (int t : d.dropped) mask[(size_t) t] = 1;
    const models::keep_model_sample same_sample(d.dropped.empty() ? nullptr : mask.data(), dset->n);
    int err = 0;
    for (int i = 0; i < sys->neqns && !err; i++) {
        // Element 0 of a list is its length, so the copy takes elements 1 to lists[i][0]: the
        // dependent variable and the regressors. The instruments follow after the separator, and
        // make_list puts the length back in front.
        std::vector<int> l(sys->lists[i] + 1, sys->lists[i] + 1 + sys->lists[i][0]);
        l.push_back(LISTSEP);
        l.insert(l.end(), inst.begin(), inst.end());
        int *list = models::make_list(l);
        MODEL m = ivreg(list, dset, OPT_L);
        free(list);
        const int k = (int) d.Z[(size_t) i].cols();
        err = m.errcode;
        // A different coefficient count would put the estimates in the wrong places of the stacked
        // vector, so it is an error rather than a smaller model.
        if (!err && (m.ncoeff != k || m.vcv == nullptr)) {
            sikvo_errmsg_sprintf("LIML: equation %d has collinear regressors", i + 1);
            err = ERR_SINGULAR;
        }
        if (!err) {
            const MatrixXd Vi = models::model_vcv(&m);
            for (int j = 0; j < k; j++) f.b(off[(size_t) i] + j) = m.coeff[j];
            // Only the diagonal blocks are filled; covariances between equations stay zero because
            // each equation is estimated alone.
            f.V.block(off[(size_t) i], off[(size_t) i], k, k) = Vi;
        }
        // Cleared on failure too, as each pass creates a new model.
        clear_model(&m);
    }
    dset->t1 = t1;
    dset->t2 = t2;
    if (!err) f.U = residuals(d, f.b);
    return err;
}

// Position of each endogenous variable, -1 for others.
int endo_position(const std::vector<int> &endo, int v)
{
    auto it = std::find(endo.begin(), endo.end(), v);
    return it == endo.end() ? -1 : (int) (it - endo.begin());
}

// Gamma of the structural form at coefficients b (see system.h).
MatrixXd gamma_matrix(const equation_system *sys, const std::vector<int> &endo, const VectorXd &b)
{
    const int m = (int) endo.size();
    MatrixXd G = MatrixXd::Zero(m, sys->neqns + sys->nidents);
    int k = 0;
    for (int i = 0; i < sys->neqns; i++) {
        const int *l = sys->lists[i];
        // One row per endogenous variable; one column per equation, then one per identity. The
        // left-hand variable must be in endo, since position -1 would index outside the matrix.
        G(endo_position(endo, l[1]), i) = 1.0;
        // k advances over exogenous regressors too, so that it stays in step with the stacked
        // coefficients.
        for (int j = 2; j <= l[0]; j++, k++) {
            const int p = endo_position(endo, l[j]);
            // Moving a regressor to the left-hand side turns its sign: y1 = 0.5 y2 + ... gives a
            // column with 1 at y1 and -0.5 at y2.
            if (p >= 0) G(p, i) -= b(k);
        }
    }
    for (int c = 0; c < sys->nidents; c++) {
        const sys_identity *id = sys->idents[c];
        G(endo_position(endo, id->lhs), sys->neqns + c) = 1.0;
        for (int j = 0; j < id->n; j++) {
            const int p = endo_position(endo, id->var[j]);
            // Identities work the same way with known coefficients: Y = C + I, all three
            // endogenous, gives 1 at Y and -1 at C and I.
            if (p >= 0) G(p, sys->neqns + c) -= id->sign[j];
        }
    }
    return G;
}

double log_abs_det(const MatrixXd &G)
{
    return std::log(std::fabs(G.fullPivLu().determinant()));
}

int fiml(const equation_system *sys, const sysx::sys_data &d, const std::vector<MatrixXd> &W,
         sikvo_opt opt, PRN *prn, int *iters, sys_fit &f)
{
    restrictions rs;
    // run_method has already refused restrictions for FIML, so the starting round gets an empty
    // set.
    rs.R.resize(0, offsets(d).back());
    // One 3SLS round supplies the starting values in f.b; its covariance and residuals are
    // replaced further down.
    int err = feasible_gls(W, d, rs, false, false, iters, f);
    if (err) return err;
    const std::vector<int> endo = sysx::endogenous_list(sys);
    const double T = (double) d.y[0].size();
    const int G = sys->neqns;
    const std::vector<int> off = offsets(d);
    // the coefficients of endogenous regressors: (equation, position, index in b)
    struct endo_coef {
        int eq, pos, k;
    };
    // Only these coefficients enter Gamma, so only they need the extra gradient term from its
    // determinant.
    std::vector<endo_coef> ec;
    for (int i = 0, k = 0; i < G; i++) {
        for (int j = 2; j <= sys->lists[i][0]; j++, k++) {
            const int p = endo_position(endo, sys->lists[i][j]);
            if (p >= 0) ec.push_back({i, p, k});
        }
    }
    const models::loglik_fn ll = [&](const VectorXd &b, VectorXd *g) {
        const MatrixXd U = residuals(d, b);
        const MatrixXd S = cross_products(U);
        Eigen::LDLT<MatrixXd> ldlt(S);
        const MatrixXd Gm = gamma_matrix(sys, endo, b);
        Eigen::FullPivLU<MatrixXd> lu(Gm);
        // The log-likelihood does not exist where S is not positive definite or Gamma is singular,
        // and NaN reports that. isInvertible is also false for a matrix that is not square, so a
        // system without an equation or identity for each endogenous variable ends here.
        if (ldlt.info() != Eigen::Success || !(ldlt.vectorD().minCoeff() > 0) || !lu.isInvertible()) {
            return (double) NAN;
        }
        const double ldS = ldlt.vectorD().array().log().sum();
        // The covariance has been replaced by its best value given b, U'U/T, which turns the
        // quadratic term into the constant T G / 2. The last term is the Jacobian of the change
        // from errors to endogenous variables.
        const double value = -0.5 * T * G * (1.0 + std::log(2.0 * M_PI)) - 0.5 * T * ldS +
                             T * std::log(std::fabs(lu.determinant()));
        if (g != nullptr) {
            const MatrixXd US = ldlt.solve(U.transpose()).transpose();   // U S^-1
            g->resize(b.size());
            for (int i = 0; i < G; i++) {
                // Derivative of -T/2 log|S|: each equation's regressors times its column of U
                // S^-1.
                g->segment(off[(size_t) i], d.Z[(size_t) i].cols()) = d.Z[(size_t) i].transpose() * US.col(i);
            }
            const MatrixXd Gi = lu.inverse();
            // The derivative of log|det Gamma| by element (p, i) is element (i, p) of the inverse.
            // The minus sign is there because Gamma holds -b.
            for (const endo_coef &e : ec) (*g)(e.k) -= T * Gi(e.eq, e.pos);
        }
        return value;
    };
    if (opt & OPT_V) pprintf(prn, "FIML: starting from the 3SLS estimates, log-likelihood %.8g\n", ll(f.b, nullptr));
    double value = NAN;
    err = models::newton_maximize(ll, f.b, &value, iters, "FIML");
    if (!err) err = models::ml_covariance(ll, f.b, f.V, "FIML");
    if (!err && (opt & OPT_V)) pprintf(prn, "FIML: %d iterations, log-likelihood %.8g\n\n", *iters, value);
    // f.U still holds the 3SLS residuals at this point and must match the new coefficients.
    if (!err) f.U = residuals(d, f.b);
    return err;
}

int run_method(equation_system *sys, dataset_record *dset, const sysx::sys_data &d, sikvo_opt opt, PRN *prn,
               sys_fit &f)
{
    const int method = sys->method;
    int err = 0;
    // Methods without instruments use the regressors themselves as W, so the same GLS code serves
    // both groups.
    std::vector<MatrixXd> W = uses_instruments(method) ? projected(d, &err) : d.Z;
    if (err) return err;
    const restrictions rs = restrictions_of(sys, offsets(d).back());
    // LIML and FIML never pass rs on, so restrictions would otherwise be dropped without notice.
    if (rs.R.rows() > 0 && (method == SYS_METHOD_LIML || method == SYS_METHOD_FIML)) {
        sikvo_errmsg_sprintf("Restrictions are not supported for %s", system_method_short_string(method));
        return E_GENERIC;
    }
    sys->iters = 0;
    switch (method) {
    case SYS_METHOD_OLS:
    case SYS_METHOD_TSLS:
        return single_equation(W, d, rs, f);
    case SYS_METHOD_SUR:
    case SYS_METHOD_3SLS:
    case SYS_METHOD_WLS:
        return feasible_gls(W, d, rs, method == SYS_METHOD_WLS, (opt & OPT_T) != 0, &sys->iters, f);
    case SYS_METHOD_LIML:
        return liml(sys, dset, d, f);
    case SYS_METHOD_FIML:
        return fiml(sys, d, W, opt, prn, &sys->iters, f);
    default:
        sikvo_errmsg_set("system: unknown estimation method");
        return ERR_INVALID_ARG;
    }
}

void store_results(equation_system *sys, const dataset_record *dset, const sysx::sys_data &d, const sys_fit &f)
{
    // Reached only after a successful fit, so a failed new estimation leaves the earlier matrices
    // in place.
    sysx::free_results(sys);
    const int T = (int) f.U.rows(), G = sys->neqns;
    MatrixXd Yh(T, G);
    for (int i = 0; i < G; i++) Yh.col(i) = d.y[(size_t) i] - f.U.col(i);
    const MatrixXd S = cross_products(f.U);
    sys->b = varx::matrix_from(f.b);
    // Averaging with the transpose removes the small asymmetry that rounding leaves in an inverse.
    sys->vcv = varx::matrix_from(0.5 * (f.V + f.V.transpose()));
    sys->S = varx::matrix_from(S);
    // residuals and fitted values line up with the observations t1..t2,
    // missing where an observation was left out
    sys->E = varx::matrix_from(sysx::spread_rows(f.U, d));
    sys->yhat = varx::matrix_from(sysx::spread_rows(Yh, d));
    sys->t1 = d.t1;
    sys->t2 = d.t2;
    sys->T = T;
    sys->full_n = dset->n;
    sys->pd = dset->pd > 1 ? dset->pd : 1;
    sys->Xtest = varx::matrix_from(d.X.cols() > 0 ? d.X : d.Z[0]);
    sys->ldet = log_abs_det(S);
    sys->ll = -0.5 * T * G * (1.0 + std::log(2.0 * M_PI)) - 0.5 * T * sys->ldet;
    const std::vector<int> endo = sysx::endogenous_list(sys);
    // The Jacobian term needs a square Gamma, that is, as many equations and identities as
    // endogenous variables, with each equation's left-hand variable among them. Otherwise the
    // log-likelihood is left without it.
    if ((int) endo.size() == G + sys->nidents) {
        bool complete = true;
        for (int i = 0; i < G; i++) complete = complete && endo_position(endo, sys->lists[i][1]) >= 0;
        if (complete) sys->ll += T * log_abs_det(gamma_matrix(sys, endo, f.b));
    }
    // Breusch-Pagan test of a diagonal covariance matrix: T times the sum
    // of the squared correlations below the diagonal
    sys->X2 = NAN;
    if (G > 1) {
        double x2 = 0;
        for (int i = 1; i < G; i++) {
            // With variances 4 and 1 and covariance 1 the squared correlation is 1 / (4 * 1) =
            // 0.25, so 40 observations give a statistic of 10.
            for (int j = 0; j < i; j++) x2 += S(i, j) * S(i, j) / (S(i, i) * S(j, j));
        }
        sys->X2 = T * x2;
    }
}

} // namespace

namespace sysx {

int estimate(equation_system *sys, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (dset->t2 < dset->t1) {
        sikvo_errmsg_set("The sample is empty");
        return ERR_TOO_FEW_OBS;
    }
    sys_data d;
    int err = read_data(sys, dset, dset->t1, dset->t2, d);
    if (!err && uses_instruments(sys->method) && d.X.cols() == 0) {
        sikvo_errmsg_set("The system has no instruments");
        err = ERR_INVALID_ARG;
    }
    sys_fit f;
    if (!err) err = run_method(sys, dset, d, opt, prn, f);
    // Checked before anything is stored, so NaN or infinite estimates never replace earlier
    // results.
    if (!err && !(f.b.allFinite() && f.V.allFinite())) {
        sikvo_errmsg_set("The system's estimates are not finite");
        err = ERR_SINGULAR;
    }
    if (err) return err;
    store_results(sys, dset, d, f);
    sys->opt = opt & (OPT_T | OPT_V);
    return make_structural_form(sys, dset);
}

int make_structural_form(equation_system *sys, const dataset_record *dset)
{
    const std::vector<int> endo = endogenous_list(sys);
    const VectorXd b = varx::eigen_from(sys->b).col(0);
    const int m = (int) endo.size(), ncol = sys->neqns + sys->nidents;
    // rows of A: (endogenous variable, lag); rows of B: other variables
    std::vector<std::pair<int, int>> lagged;
    std::vector<int> exo;
    // Finds the row for a variable, or adds one at its first appearance. A lag of an endogenous
    // variable goes to the rows of A, keyed by the parent's position and the lag: lag 2 of the
    // first endogenous variable is (0, 2). Everything else, lags of exogenous variables included,
    // goes to the rows of B.
    auto classify = [&](int v, int *row, bool *is_lag) {
        // Series 0 is the constant and has no lag to look up.
        const int lag = v > 0 ? series_get_lag(dset, v) : 0;
        const int parent = lag > 0 ? series_get_parent_id(dset, v) : -1;
        if (lag > 0 && parent > 0 && endo_position(endo, parent) >= 0) {
            const std::pair<int, int> key{endo_position(endo, parent), lag};
            auto it = std::find(lagged.begin(), lagged.end(), key);
            if (it == lagged.end()) it = lagged.insert(lagged.end(), key);
            *row = (int) (it - lagged.begin());
            *is_lag = true;
        } else {
            auto it = std::find(exo.begin(), exo.end(), v);
            if (it == exo.end()) it = exo.insert(exo.end(), v);
            *row = (int) (it - exo.begin());
            *is_lag = false;
        }
    };
    struct term {
        int col, row;
        bool lag;
        double coef;
    };
    // Terms are collected first because the row counts of A and B are known only once every
    // variable has been classified.
    std::vector<term> terms;
    for (int i = 0, k = 0; i < sys->neqns; i++) {
        for (int j = 2; j <= sys->lists[i][0]; j++, k++) {
            const int v = sys->lists[i][j];
            // Current endogenous variables are already in Gamma. k still advances, because the
            // loop header does it.
            if (endo_position(endo, v) >= 0) continue;
            term t{i, 0, false, b(k)};
            classify(v, &t.row, &t.lag);
            terms.push_back(t);
        }
    }
    for (int c = 0; c < sys->nidents; c++) {
        const sys_identity *id = sys->idents[c];
        for (int j = 0; j < id->n; j++) {
            if (endo_position(endo, id->var[j]) >= 0) continue;
            term t{sys->neqns + c, 0, false, (double) id->sign[j]};
            classify(id->var[j], &t.row, &t.lag);
            terms.push_back(t);
        }
    }
    MatrixXd A = MatrixXd::Zero((Eigen::Index) lagged.size(), ncol);
    MatrixXd B = MatrixXd::Zero((Eigen::Index) exo.size(), ncol);
    // Adding rather than assigning lets a variable that occurs twice in one equation or identity
    // have its coefficients summed.
    for (const term &t : terms) (t.lag ? A : B)(t.row, t.col) += t.coef;
    sys->order = 0;
    for (const auto &l : lagged) sys->order = std::max(sys->order, l.second);
    std::vector<int> al;
    // Flattened to position, lag, position, lag: the keys (0, 2) and (1, 1) become 0, 2, 1, 1.
    // solve_range reads the pairs back in this order.
    for (const auto &l : lagged) {
        al.push_back(l.first);
        al.push_back(l.second);
    }
    // the forms exist when every endogenous variable has its equation
    if (m != ncol) return 0;
    sys->Gamma = varx::matrix_from(gamma_matrix(sys, endo, b));
    sys->Bx = varx::matrix_from(B);
    // Null here means that there are no lagged endogenous variables, not a failure, so the check
    // below leaves A out.
    sys->A = lagged.empty() ? nullptr : varx::matrix_from(A);
    sys->xlist = models::make_list(exo);
    sys->alist = models::make_list(al);
    if (sys->Gamma == nullptr || sys->Bx == nullptr || sys->xlist == nullptr || sys->alist == nullptr) {
        return ERR_NO_MEMORY;
    }
    return 0;
}

} // namespace sysx
