// Linear restrictions on the cointegrating vectors (beta) and adjustment
// coefficients (alpha) of a VECM, estimated by reduced-rank regression
// (Johansen): beta = H phi and alpha = A psi, the same restrictions for
// every vector, a vector's scale optionally fixed by one inhomogeneous
// restriction when the rank is 1; tested by likelihood ratio.
#include <cmath>
#include <string>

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

// The restrictions sorted: homogeneous ones on each cointegrating vector
// (beta) or each column of alpha, and the scale of the vector when the
// rank is 1.
struct restriction_form {
    MatrixXd H, A;               // beta = H phi, alpha = A psi
    VectorXd norm;               // norm' beta = norm_value (empty: none)
    double norm_value = 0;
};

// The rows of R for one block (beta or alpha) of the r columns of a
// matrix with m rows: the restrictions each column must satisfy, which
// must be the same for all columns.
int common_rows(const std::vector<VectorXd> &rows, int m, int r, MatrixXd &C)
{
    std::vector<std::vector<VectorXd>> by_col((size_t) r);
    for (const VectorXd &row : rows) {
        int col = -1;
        for (int j = 0; j < r; j++) {
            if (row.segment(j * m, m).cwiseAbs().maxCoeff() == 0) continue;
            if (col >= 0) return sikvo_not_implemented("restrictions across the vectors of a VECM");
            col = j;
        }
        by_col[(size_t) col].push_back(row.segment(col * m, m));
    }
    auto stack = [m](const std::vector<VectorXd> &v) {
        MatrixXd M((Eigen::Index) v.size(), m);
        for (size_t i = 0; i < v.size(); i++) M.row((Eigen::Index) i) = v[i].transpose();
        return M;
    };
    C = stack(by_col[0]);
    const Eigen::Index rank0 = Eigen::FullPivLU<MatrixXd>(C).rank();
    for (int j = 1; j < r; j++) {
        const MatrixXd Cj = stack(by_col[(size_t) j]);
        MatrixXd both(C.rows() + Cj.rows(), m);
        both << C, Cj;
        if (Eigen::FullPivLU<MatrixXd>(both).rank() != rank0 || Eigen::FullPivLU<MatrixXd>(Cj).rank() != rank0) {
            return sikvo_not_implemented("restrictions that differ between the vectors of a VECM");
        }
    }
    if (rank0 < C.rows()) {
        sikvo_errmsg_set("The restrictions are not linearly independent");
        return ERR_SINGULAR;
    }
    return 0;
}

int classify(const MatrixXd &R, const VectorXd &q, int m1, int n, int r, restriction_form &f)
{
    std::vector<VectorXd> beta_rows, alpha_rows;
    const int nb = m1 * r;
    for (Eigen::Index i = 0; i < R.rows(); i++) {
        const bool on_beta = R.row(i).head(nb).cwiseAbs().maxCoeff() > 0;
        const bool on_alpha = R.row(i).tail(n * r).cwiseAbs().maxCoeff() > 0;
        if (on_beta && on_alpha) {
            sikvo_errmsg_set("A restriction may involve beta or alpha, not both");
            return ERR_INVALID_ARG;
        }
        if (q(i) != 0) {
            if (on_alpha || r > 1 || f.norm.size() > 0) {
                return sikvo_not_implemented("inhomogeneous restrictions of this kind on a VECM");
            }
            f.norm = R.row(i).head(nb).transpose();
            f.norm_value = q(i);
            continue;
        }
        (on_beta ? beta_rows : alpha_rows).push_back(on_beta ? VectorXd(R.row(i).head(nb).transpose())
                                                             : VectorXd(R.row(i).tail(n * r).transpose()));
    }
    MatrixXd Cb, Ca;
    int err = common_rows(beta_rows, m1, r, Cb);
    if (!err) err = common_rows(alpha_rows, n, r, Ca);
    if (err) return err;
    f.H = null_space(Cb, m1);
    f.A = null_space(Ca, n);
    if (f.H.cols() < r || f.A.cols() < r) {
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
    if (!err) err = solve_restricted(vp, f, rf);
    if (!err) err = normalise(f, rf);
    if (err) return err;
    const double T = (double) vp.R0.rows();
    double lr = 0;
    for (int i = 0; i < r; i++) lr += T * std::log((1.0 - rf.lambda(i)) / (1.0 - vp.lambda(i)));
    const int df = r * (n - (int) f.A.cols()) + r * (m1 - (int) f.H.cols());
    const double pv = models::chisq_pvalue(lr, df);
    const double lr_ll = loglik(vp, rf.alpha, rf.beta);
    if (!(opt & OPT_I)) {
        pprintf(prn, "\nRestrictions on the VECM (cointegration rank %d):\n", r);
        for (size_t i = 0; i < texts.size(); i++) pprintf(prn, " %d: %s\n", (int) i + 1, texts[i].c_str());
        pprintf(prn, "\nUnrestricted loglikelihood (lu) = %.8g\n", var->ll);
        pprintf(prn, "Restricted loglikelihood (lr) = %.8g\n", lr_ll);
        pprintf(prn, "2 * (lu - lr) = %.10g\n", lr);
        pprintf(prn, "P(Chi-square(%d) > %g) = %g\n", df, lr, pv);
        if (!(opt & OPT_Q)) {
            print_matrix("Restricted cointegrating vectors (beta):", rf.beta, prn);
            print_matrix("Restricted adjustment vectors (alpha):", rf.alpha, prn);
        }
        pputc(prn, '\n');
    }
    if (restricted == nullptr) return 0;
    if (f.A.cols() < n) return sikvo_not_implemented("a restricted VECM with restrictions on alpha");
    *restricted = vp.fit_with_beta(rf.beta, &err);
    if (*restricted != nullptr) {
        // the unrestricted covariance of beta does not hold under the restrictions
        sikvo_matrix_free((*restricted)->jinfo->Bvar);
        (*restricted)->jinfo->Bvar = nullptr;
    }
    return err;
}

} // namespace varx
