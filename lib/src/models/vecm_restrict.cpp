// Linear restrictions on the cointegrating vectors (beta) and adjustment
// coefficients (alpha) of a VECM, tested by likelihood ratio: the same
// restrictions for every vector (beta = H phi, alpha = A psi) by
// reduced-rank regression (Johansen), general restrictions on beta
// (vec(beta) = G phi + g, each vector normalised) by switching between
// alpha and beta.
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

// The restrictions sorted. Restrictions on alpha are homogeneous and the
// same for every column: alpha = A psi. Those on beta either have the
// same form (beta = H phi, and at rank 1 one inhomogeneous restriction
// fixing the scale), solved by an eigen-problem, or are general:
// vec(beta) = G phi + g, estimated by switching between alpha and beta.
struct restriction_form {
    MatrixXd H, A;               // beta = H phi, alpha = A psi
    VectorXd norm;               // norm' beta = norm_value (empty: none)
    double norm_value = 0;
    bool general = false;
    MatrixXd G;                  // vec(beta) = G phi + g
    VectorXd g;
};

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
    const MatrixXd Rb = stack_rows(rows, m1 * r);
    const VectorXd qb = Eigen::Map<const VectorXd>(rhs.data(), (Eigen::Index) rhs.size());
    f.general = true;
    f.G = null_space(Rb, m1 * r);
    f.g = Rb.transpose() * (Rb * Rb.transpose()).ldlt().solve(qb);
    if (qb.cwiseAbs().maxCoeff() == 0) {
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

int classify(const MatrixXd &R, const VectorXd &q, int m1, int n, int r, restriction_form &f)
{
    std::vector<VectorXd> beta_rows, alpha_rows;
    std::vector<double> beta_rhs;
    int n_inhom = 0;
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
        if (on_alpha && q(i) != 0) return sikvo_not_implemented("inhomogeneous restrictions on alpha");
        if (on_alpha) {
            alpha_rows.push_back(R.row(i).tail(n * r).transpose());
            continue;
        }
        beta_rows.push_back(R.row(i).head(nb).transpose());
        beta_rhs.push_back(q(i));
        n_inhom += q(i) != 0;
    }
    MatrixXd Ca, Cb;
    if (!common_rows(alpha_rows, n, r, Ca)) {
        return sikvo_not_implemented("restrictions on alpha that differ between its columns");
    }
    f.A = null_space(Ca, n);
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

// General restrictions on beta, alpha = A psi: maximises the likelihood by
// switching between alpha given beta (generalised least squares) and beta
// given alpha and Omega, starting from the unrestricted vectors projected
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
    for (int it = 0; it < 5000; it++) {
        const VectorXd vb = f.G * phi + f.g;
        beta = Eigen::Map<const MatrixXd>(vb.data(), m1, r);
        const MatrixXd BSB = beta.transpose() * S11 * beta;
        const MatrixXd free_alpha = S01 * beta * BSB.inverse();
        const Eigen::LLT<MatrixXd> lo(Omega);
        const MatrixXd OiA = lo.solve(f.A);
        alpha = f.A * (f.A.transpose() * OiA).ldlt().solve(OiA.transpose() * free_alpha);
        Omega = S00 - S01 * beta * alpha.transpose() - alpha * beta.transpose() * S01.transpose()
                + alpha * BSB * alpha.transpose();
        int e = 0;
        const double ll = -varx::log_det(Omega, &e);
        if (e) return e;
        if (std::fabs(ll - prev) < 1e-14 * (1 + std::fabs(ll))) {
            rf.beta = beta;
            rf.alpha = alpha;
            return 0;
        }
        prev = ll;
        // beta given alpha and Omega
        const MatrixXd OiAl = Eigen::LLT<MatrixXd>(Omega).solve(alpha);
        const MatrixXd K = Eigen::kroneckerProduct(alpha.transpose() * OiAl, S11);
        const MatrixXd W = S01.transpose() * OiAl;
        const Eigen::Map<const VectorXd> v(W.data(), W.size());
        phi = (f.G.transpose() * K * f.G).ldlt().solve(f.G.transpose() * (v - K * f.g));
    }
    sikvo_errmsg_set("The restricted VECM did not converge");
    return E_GENERIC;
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
    const int df = r * (n - (int) f.A.cols()) + beta_df;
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
    *restricted = f.A.cols() < n ? vp.fit_restricted(rf.beta, f.A, &err) : vp.fit_with_beta(rf.beta, &err);
    if (*restricted != nullptr) {
        // the unrestricted covariance of beta does not hold under the restrictions
        sikvo_matrix_free((*restricted)->jinfo->Bvar);
        (*restricted)->jinfo->Bvar = nullptr;
    }
    return err;
}

} // namespace varx
