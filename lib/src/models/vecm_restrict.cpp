// Linear restrictions on the cointegrating vectors (beta) and adjustment
// coefficients (alpha) of a VECM, tested by likelihood ratio: the same
// restrictions for every vector (beta = H phi, alpha = A psi) by
// reduced-rank regression (Johansen), general restrictions on beta
// (vec(beta) = G phi + g, each vector normalised) and on alpha
// (vec(alpha) = Ga psi + ga, different for each column) by switching
// between alpha and beta.
#include <cmath>
#include <string>
#include <unsupported/Eigen/KroneckerProduct>

#include "models_internal.h"
#include "var_internal.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// A basis of the null space of the rows of R (k columns).
MatrixXd null_space(const MatrixXd &R, int k)
{
    if (R.rows() == 0) return MatrixXd::Identity(k, k);
    Eigen::FullPivLU<MatrixXd> lu(R);
    // (a trivial kernel comes back as one zero column)
    return lu.rank() == k ? MatrixXd(k, 0) : MatrixXd(lu.kernel());
}

// The restrictions sorted. Restrictions on alpha are either homogeneous
// and the same for every column (alpha = A psi) or general. Those on
// beta either have the same form (beta = H phi, and at rank 1 one
// inhomogeneous restriction fixing the scale), solved by an
// eigen-problem, or are general: vec(beta) = G phi + g. General ones are
// estimated by switching between alpha and beta.
struct restriction_form {
    MatrixXd H, A;               // beta = H phi, alpha = A psi
    VectorXd norm;               // norm' beta = norm_value (empty: none)
    double norm_value = 0;
    bool general = false;
    bool alpha_general = false;  // alpha not of the form A psi
    MatrixXd G;                  // vec(beta) = G phi + g
    VectorXd g;
    MatrixXd Ga;                 // vec(alpha) = Ga psi + ga (A psi when common)
    VectorXd ga;
};

// The solutions of R x = q: x = N phi + x0 (x0 the shortest).
void affine_solutions(const MatrixXd &R, const std::vector<double> &q, int k, MatrixXd &N, VectorXd &x0)
{
    N = null_space(R, k);
    x0 = VectorXd::Zero(k);
    if (R.rows() == 0) return;
    const VectorXd qv = Eigen::Map<const VectorXd>(q.data(), (Eigen::Index) q.size());
    x0 = R.transpose() * (R * R.transpose()).ldlt().solve(qv);
}

MatrixXd stack_rows(const std::vector<VectorXd> &v, int m)
{
    MatrixXd M((Eigen::Index) v.size(), m);
    for (size_t i = 0; i < v.size(); i++) M.row((Eigen::Index) i) = v[i].transpose();
    return M;
}

// The rows for one block (beta or alpha: r columns of m rows) when each
// involves one column and every column has the same restrictions: those
// of one column, in C; false otherwise.
bool common_rows(const std::vector<VectorXd> &rows, int m, int r, MatrixXd &C)
{
    std::vector<std::vector<VectorXd>> by_col((size_t) r);
    for (const VectorXd &row : rows) {
        int col = -1;
        for (int j = 0; j < r; j++) {
            if (row.segment(j * m, m).cwiseAbs().maxCoeff() == 0) continue;
            if (col >= 0) return false;
            col = j;
        }
        by_col[(size_t) col].push_back(row.segment(col * m, m));
    }
    C = stack_rows(by_col[0], m);
    const Eigen::Index rank0 = Eigen::FullPivLU<MatrixXd>(C).rank();
    for (int j = 1; j < r; j++) {
        const MatrixXd Cj = stack_rows(by_col[(size_t) j], m);
        MatrixXd both(C.rows() + Cj.rows(), m);
        both << C, Cj;
        if (Eigen::FullPivLU<MatrixXd>(both).rank() != rank0 || Eigen::FullPivLU<MatrixXd>(Cj).rank() != rank0) {
            return false;
        }
    }
    return true;
}

int general_beta(const std::vector<VectorXd> &rows, const std::vector<double> &rhs, int m1, int r,
                 restriction_form &f)
{
    f.general = true;
    affine_solutions(stack_rows(rows, m1 * r), rhs, m1 * r, f.G, f.g);
    if (f.g.cwiseAbs().maxCoeff() == 0) {
        sikvo_errmsg_set("Restrictions that differ between the cointegrating vectors need a normalisation of "
                         "each, such as b[1,1] = 1");
        return ERR_INVALID_ARG;
    }
    if (f.G.cols() > r * (m1 - r)) {
        sikvo_errmsg_set("The restrictions do not identify the cointegrating vectors");
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Restrictions on alpha that differ between its columns or fix values:
// beta's restrictions take the general form too, with no normalisation
// needed (alpha's restrictions may be all that pins the vectors down).
int general_alpha(const std::vector<VectorXd> &beta_rows, const std::vector<double> &beta_rhs,
                  const std::vector<VectorXd> &alpha_rows, const std::vector<double> &alpha_rhs, int m1, int n,
                  int r, restriction_form &f)
{
    f.general = f.alpha_general = true;
    affine_solutions(stack_rows(beta_rows, m1 * r), beta_rhs, m1 * r, f.G, f.g);
    affine_solutions(stack_rows(alpha_rows, n * r), alpha_rhs, n * r, f.Ga, f.ga);
    for (int j = 0; j < r; j++) {
        const bool zero_alpha = f.Ga.middleRows(j * n, n).cwiseAbs().maxCoeff() == 0 &&
                                f.ga.segment(j * n, n).cwiseAbs().maxCoeff() == 0;
        const bool zero_beta = f.G.middleRows(j * m1, m1).cwiseAbs().maxCoeff() == 0 &&
                               f.g.segment(j * m1, m1).cwiseAbs().maxCoeff() == 0;
        if (zero_alpha || zero_beta) {
            sikvo_errmsg_sprintf("The restrictions leave fewer than %d free cointegrating vectors", r);
            return ERR_INVALID_ARG;
        }
    }
    return 0;
}

int classify(const MatrixXd &R, const VectorXd &q, int m1, int n, int r, restriction_form &f)
{
    std::vector<VectorXd> beta_rows, alpha_rows;
    std::vector<double> beta_rhs, alpha_rhs;
    int n_inhom = 0, n_alpha_inhom = 0;
    const int nb = m1 * r;
    if (Eigen::FullPivLU<MatrixXd>(R).rank() < R.rows()) {
        sikvo_errmsg_set("The restrictions are not linearly independent");
        return ERR_SINGULAR;
    }
    for (Eigen::Index i = 0; i < R.rows(); i++) {
        const bool on_beta = R.row(i).head(nb).cwiseAbs().maxCoeff() > 0;
        const bool on_alpha = R.row(i).tail(n * r).cwiseAbs().maxCoeff() > 0;
        if (on_beta && on_alpha) {
            sikvo_errmsg_set("A restriction may involve beta or alpha, not both");
            return ERR_INVALID_ARG;
        }
        if (on_alpha) {
            alpha_rows.push_back(R.row(i).tail(n * r).transpose());
            alpha_rhs.push_back(q(i));
            n_alpha_inhom += q(i) != 0;
            continue;
        }
        beta_rows.push_back(R.row(i).head(nb).transpose());
        beta_rhs.push_back(q(i));
        n_inhom += q(i) != 0;
    }
    MatrixXd Ca, Cb;
    if (n_alpha_inhom > 0 || !common_rows(alpha_rows, n, r, Ca)) {
        return general_alpha(beta_rows, beta_rhs, alpha_rows, alpha_rhs, m1, n, r, f);
    }
    f.A = null_space(Ca, n);
    f.Ga = Eigen::kroneckerProduct(MatrixXd::Identity(r, r), f.A);
    f.ga = VectorXd::Zero(n * r);
    int err = 0;
    if (n_inhom == 0 && common_rows(beta_rows, m1, r, Cb)) {
        f.H = null_space(Cb, m1);
    } else if (r == 1 && n_inhom == 1) {
        // one restriction fixes the scale, the others are common
        std::vector<VectorXd> hom;
        for (size_t i = 0; i < beta_rows.size(); i++) {
            if (beta_rhs[i] == 0) hom.push_back(beta_rows[i]);
            else {
                f.norm = beta_rows[i];
                f.norm_value = beta_rhs[i];
            }
        }
        f.H = null_space(stack_rows(hom, m1), m1);
    } else {
        err = general_beta(beta_rows, beta_rhs, m1, r, f);
    }
    if (err) return err;
    if ((!f.general && f.H.cols() < r) || f.A.cols() < r) {
        sikvo_errmsg_sprintf("The restrictions leave fewer than %d free cointegrating vectors", r);
        return ERR_INVALID_ARG;
    }
    return 0;
}

// The restricted reduced-rank regression.
struct restricted_fit {
    VectorXd lambda;             // restricted eigenvalues, largest first
    MatrixXd beta, alpha;
};

int solve_restricted(const varx::vecm_problem &vp, const restriction_form &f, restricted_fit &rf)
{
    const double T = (double) vp.R0.rows();
    const int r = vp.rank;
    // condition on the part of the differences alpha cannot load on
    const MatrixXd B = null_space(f.A.transpose(), (int) f.A.rows());
    MatrixXd RA = vp.R0 * f.A, RK = vp.R1;
    if (B.cols() > 0) {
        const MatrixXd R0B = vp.R0 * B;
        Eigen::ColPivHouseholderQR<MatrixXd> qr(R0B);
        RA -= R0B * qr.solve(RA);
        RK -= R0B * qr.solve(RK);
    }
    const MatrixXd Saa = RA.transpose() * RA / T, Sak = RA.transpose() * RK / T, Skk = RK.transpose() * RK / T;
    const MatrixXd HSH = f.H.transpose() * Skk * f.H;
    Eigen::LLT<MatrixXd> llt(HSH), laa(Saa);
    if (llt.info() != Eigen::Success || laa.info() != Eigen::Success) {
        sikvo_errmsg_set("The moment matrices of the restricted VECM are singular");
        return ERR_SINGULAR;
    }
    const MatrixXd Li = llt.matrixL().solve(MatrixXd::Identity(HSH.rows(), HSH.cols()));
    MatrixXd C = Li * f.H.transpose() * Sak.transpose() * laa.solve(Sak * f.H) * Li.transpose();
    C = 0.5 * (C + C.transpose());
    Eigen::SelfAdjointEigenSolver<MatrixXd> es(C);
    const int s = (int) C.rows();
    rf.lambda.resize(r);
    MatrixXd V(f.H.rows(), r);
    for (int k = 0; k < r; k++) {
        rf.lambda(k) = es.eigenvalues()(s - 1 - k);
        V.col(k) = f.H * (Li.transpose() * es.eigenvectors().col(s - 1 - k));
    }
    // V' Skk V = I: alpha = A (A'A)^-1 Sak V
    const MatrixXd psi = (f.A.transpose() * f.A).ldlt().solve(Sak * V);
    rf.alpha = f.A * psi;
    rf.beta = V;
    return 0;
}

// Scales or rotates the vectors as the unrestricted VECM does (the first
// rank rows the identity), or to the inhomogeneous restriction; alpha
// follows so that alpha beta' stays the same.
int normalise(const restriction_form &f, restricted_fit &rf)
{
    const int r = (int) rf.beta.cols();
    MatrixXd M;
    if (f.norm.size() > 0) {
        const double c = f.norm.dot(rf.beta.col(0));
        if (std::fabs(c) < 1e-12 * rf.beta.cwiseAbs().maxCoeff()) {
            sikvo_errmsg_set("The restricted cointegrating vector cannot take the given scale");
            return ERR_SINGULAR;
        }
        M = MatrixXd::Constant(1, 1, f.norm_value / c);
    } else {
        Eigen::FullPivLU<MatrixXd> lu(rf.beta.topRows(r));
        if (!lu.isInvertible()) return 0;   // left as the eigenvectors give them
        M = lu.inverse();
    }
    rf.beta = rf.beta * M;
    rf.alpha = rf.alpha * M.inverse().transpose();
    if (f.norm.size() == 0) rf.beta.topRows(r).setIdentity();
    return 0;
}

// The log-likelihood at alpha and beta, the short-run coefficients
// concentrated out.
double loglik(const varx::vecm_problem &vp, const MatrixXd &alpha, const MatrixXd &beta)
{
    const MatrixXd E = vp.R0 - vp.R1 * beta * alpha.transpose();
    const double T = (double) E.rows();
    const int n = (int) E.cols();
    int err = 0;
    const double ld = varx::log_det(E.transpose() * E / T, &err);
    return -0.5 * T * (n * (1.0 + std::log(2.0 * M_PI)) + ld);
}

// General restrictions: maximises the likelihood by switching between
// alpha given beta and Omega and beta given alpha and Omega (generalised
// least squares each), starting from the unrestricted vectors projected
// on the restrictions.
int switching(const varx::vecm_problem &vp, const restriction_form &f, restricted_fit &rf)
{
    const double T = (double) vp.R0.rows();
    const int r = vp.rank, m1 = (int) vp.R1.cols();
    const MatrixXd S00 = vp.R0.transpose() * vp.R0 / T, S01 = vp.R0.transpose() * vp.R1 / T;
    const MatrixXd S11 = vp.R1.transpose() * vp.R1 / T;
    restriction_form free_form;
    free_form.H = MatrixXd::Identity(m1, m1);
    free_form.A = MatrixXd::Identity(S00.rows(), S00.rows());
    restricted_fit start;
    int err = solve_restricted(vp, free_form, start);
    if (err) return err;
    const Eigen::Map<const VectorXd> b0(start.beta.data(), start.beta.size());
    VectorXd phi = f.G.colPivHouseholderQr().solve(b0 - f.g);
    MatrixXd beta, alpha, Omega = S00;
    double prev = -INFINITY;
    VectorXd prev_phi = VectorXd::Constant(phi.size(), INFINITY);
    for (int it = 0; it < 50000; it++) {
        const VectorXd vb = f.G * phi + f.g;
        beta = Eigen::Map<const MatrixXd>(vb.data(), m1, r);
        const MatrixXd BSB = beta.transpose() * S11 * beta;
        const MatrixXd Oi = Eigen::LLT<MatrixXd>(Omega).solve(MatrixXd::Identity(Omega.rows(), Omega.cols()));
        const MatrixXd Ka = Eigen::kroneckerProduct(BSB, Oi);
        const MatrixXd Wa = Oi * S01 * beta;
        const Eigen::Map<const VectorXd> va(Wa.data(), Wa.size());
        const VectorXd psi = (f.Ga.transpose() * Ka * f.Ga).ldlt().solve(f.Ga.transpose() * (va - Ka * f.ga));
        const VectorXd vec_alpha = f.Ga * psi + f.ga;
        alpha = Eigen::Map<const MatrixXd>(vec_alpha.data(), Omega.rows(), r);
        Omega = S00 - S01 * beta * alpha.transpose() - alpha * beta.transpose() * S01.transpose()
                + alpha * BSB * alpha.transpose();
        int e = 0;
        const double ll = -varx::log_det(Omega, &e);
        if (e) return e;
        // switching converges slowly along flat directions: the vectors
        // as well as the likelihood must have settled
        const double step = (phi - prev_phi).cwiseAbs().maxCoeff();
        if (std::fabs(ll - prev) < 1e-14 * (1 + std::fabs(ll)) && step < 1e-11 * (1 + phi.cwiseAbs().maxCoeff())) {
            rf.beta = beta;
            rf.alpha = alpha;
            return 0;
        }
        prev = ll;
        prev_phi = phi;
        // beta given alpha and Omega
        const MatrixXd OiAl = Oi * alpha;
        const MatrixXd K = Eigen::kroneckerProduct(alpha.transpose() * OiAl, S11);
        const MatrixXd W = S01.transpose() * OiAl;
        const Eigen::Map<const VectorXd> v(W.data(), W.size());
        phi = (f.G.transpose() * K * f.G).ldlt().solve(f.G.transpose() * (v - K * f.g));
    }
    sikvo_errmsg_set("The restricted VECM did not converge");
    return E_GENERIC;
}

// The number of free elements of Pi = alpha beta' under general
// restrictions: the rank of the derivatives of vec(Pi) in the free
// numbers of alpha and beta, at the estimate.
int free_pi_elements(const restriction_form &f, const restricted_fit &rf)
{
    const Eigen::Index n = rf.alpha.rows(), m1 = rf.beta.rows(), r = rf.beta.cols();
    MatrixXd J(n * m1, f.Ga.cols() + f.G.cols());
    for (Eigen::Index c = 0; c < f.Ga.cols(); c++) {
        const VectorXd v = f.Ga.col(c);
        const MatrixXd dPi = Eigen::Map<const MatrixXd>(v.data(), n, r) * rf.beta.transpose();
        J.col(c) = Eigen::Map<const VectorXd>(dPi.data(), dPi.size());
    }
    for (Eigen::Index c = 0; c < f.G.cols(); c++) {
        const VectorXd v = f.G.col(c);
        const MatrixXd dPi = rf.alpha * Eigen::Map<const MatrixXd>(v.data(), m1, r).transpose();
        J.col(f.Ga.cols() + c) = Eigen::Map<const VectorXd>(dPi.data(), dPi.size());
    }
    Eigen::ColPivHouseholderQR<MatrixXd> qr(J);
    qr.setThreshold(1e-9);
    return (int) qr.rank();
}

void print_matrix(const char *title, const MatrixXd &M, PRN *prn)
{
    pprintf(prn, "\n%s\n", title);
    for (Eigen::Index i = 0; i < M.rows(); i++) {
        for (Eigen::Index j = 0; j < M.cols(); j++) pprintf(prn, "%14.6g", M(i, j));
        pputc(prn, '\n');
    }
}

} // namespace

namespace varx {

int vecm_restrict(const VAR_model *var, const MatrixXd &R, const VectorXd &q, const std::vector<std::string> &texts,
                  const dataset_record *dset, sikvo_opt opt, PRN *prn, VAR_model **restricted)
{
    vecm_problem vp;
    int err = vecm_problem_of(var, dset, vp);
    if (err) return err;
    const int r = vp.rank, n = (int) vp.R0.cols(), m1 = (int) vp.R1.cols();
    restriction_form f;
    err = classify(R, q, m1, n, r, f);
    restricted_fit rf;
    if (!err) err = f.general ? switching(vp, f, rf) : solve_restricted(vp, f, rf);
    if (!err && !f.general) err = normalise(f, rf);
    if (err) return err;
    const double T = (double) vp.R0.rows(), lr_ll = loglik(vp, rf.alpha, rf.beta);
    double lr = 0;
    if (f.general) {
        lr = 2 * (var->ll - lr_ll);
    } else {
        for (int i = 0; i < r; i++) lr += T * std::log((1.0 - rf.lambda(i)) / (1.0 - vp.lambda(i)));
    }
    // the free elements of beta: r (m1 - r) once identified
    const int beta_df = f.general ? r * (m1 - r) - (int) f.G.cols() : r * (m1 - (int) f.H.cols());
    const int df = f.alpha_general ? r * (n + m1 - r) - free_pi_elements(f, rf) : r * (n - (int) f.A.cols()) + beta_df;
    const double pv = df > 0 ? models::chisq_pvalue(lr, df) : NAN;
    if (!(opt & OPT_I)) {
        pprintf(prn, "\nRestrictions on the VECM (cointegration rank %d):\n", r);
        for (size_t i = 0; i < texts.size(); i++) pprintf(prn, " %d: %s\n", (int) i + 1, texts[i].c_str());
        pprintf(prn, "\nUnrestricted loglikelihood (lu) = %.8g\n", var->ll);
        pprintf(prn, "Restricted loglikelihood (lr) = %.8g\n", lr_ll);
        pprintf(prn, "2 * (lu - lr) = %.10g\n", lr);
        if (df > 0) pprintf(prn, "P(Chi-square(%d) > %g) = %g\n", df, lr, pv);
        else pputs(prn, "The restrictions only identify the vectors: nothing to test\n");
        if (!(opt & OPT_Q)) {
            print_matrix("Restricted cointegrating vectors (beta):", rf.beta, prn);
            print_matrix("Restricted adjustment vectors (alpha):", rf.alpha, prn);
        }
        pputc(prn, '\n');
    }
    if (restricted == nullptr) return 0;
    const bool alpha_restricted = f.alpha_general || f.A.cols() < n;
    *restricted = alpha_restricted ? vp.fit_restricted(rf.beta, f.Ga, f.ga, &err) : vp.fit_with_beta(rf.beta, &err);
    if (*restricted != nullptr) {
        // the unrestricted covariance of beta does not hold under the restrictions
        sikvo_matrix_free((*restricted)->jinfo->Bvar);
        (*restricted)->jinfo->Bvar = nullptr;
    }
    return err;
}

} // namespace varx
