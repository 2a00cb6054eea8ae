// Least squares in multiple precision: the cross-products, their inverse
// and the residuals are computed with GMP floats of get_mp_bits() bits, so
// that badly conditioned regressions keep their digits.
#include <cmath>
#include <vector>
#include <gmpxx.h>

#include "limdep_internal.h"
#include "ml_constraint.h"
#include "sikvo/estimators.h"

namespace {

using mp_matrix = std::vector<std::vector<mpf_class>>;

// Inverts the symmetric positive definite A in place by Gauss-Jordan
// elimination with partial pivoting; false when it is singular.
bool mp_invert(mp_matrix &A, mp_bitcnt_t bits)
{
    const size_t k = A.size();
    mp_matrix I(k, std::vector<mpf_class>(k, mpf_class(0, bits)));
    for (size_t i = 0; i < k; i++) I[i][i] = 1;
    for (size_t c = 0; c < k; c++) {
        size_t piv = c;
        for (size_t r = c + 1; r < k; r++) if (abs(A[r][c]) > abs(A[piv][c])) piv = r;
        // The pivot is the largest entry left in the column, so a zero here means the whole
        // remaining column is zero. On this return A is already partly reduced and must not be
        // used further by the caller.
        if (A[piv][c] == 0) return false;
        std::swap(A[c], A[piv]);
        std::swap(I[c], I[piv]);
        // d has to be a copy: the loop below turns A[c][c] itself into 1 at j == c, and later
        // columns would then be divided by 1.
        const mpf_class d = A[c][c];
        for (size_t j = 0; j < k; j++) {
            A[c][j] /= d;
            I[c][j] /= d;
        }
        for (size_t r = 0; r < k; r++) {
            if (r == c || A[r][c] == 0) continue;
            // Copied for the same reason as d, because the subtraction at j == c clears A[r][c]
            // while later columns still need the factor.
            const mpf_class f = A[r][c];
            for (size_t j = 0; j < k; j++) {
                A[r][j] -= f * A[c][j];
                I[r][j] -= f * I[c][j];
            }
        }
    }
    A = I;
    return true;
}

mp_matrix mp_zeros(size_t rows, size_t cols, mp_bitcnt_t bits)
{
    // The zero carries the precision into each element. GMP rounds a result to the precision of
    // its destination, so sums accumulated in these cells keep the requested bits.
    return mp_matrix(rows, std::vector<mpf_class>(cols, mpf_class(0, bits)));
}

// The least-squares coefficients b and the inverse cross-products A moved
// onto R b = q, in the same precision: b - A R' (R A R')^-1 (R b - q) and
// A - A R' (R A R')^-1 R A. False when R A R' is singular.
bool mp_restrict(std::vector<mpf_class> &b, mp_matrix &A, const models::linear_constraint &c, mp_bitcnt_t bits)
{
    const Eigen::MatrixXd &R = c.R;
    const size_t k = b.size(), m = (size_t) R.rows();
    // RA is R A, m by k, and S is R A R', m by m. A is symmetric, so RA read by columns also
    // serves as A R' further down.
    mp_matrix RA = mp_zeros(m, k, bits), S = mp_zeros(m, m, bits);
    for (size_t i = 0; i < m; i++) {
        for (size_t j = 0; j < k; j++) {
            for (size_t l = 0; l < k; l++) RA[i][j] += R((Eigen::Index) i, (Eigen::Index) l) * A[l][j];
        }
        for (size_t j = 0; j < m; j++) {
            for (size_t l = 0; l < k; l++) S[i][j] += RA[i][l] * R((Eigen::Index) j, (Eigen::Index) l);
        }
    }
    // Linearly dependent rows in R make S singular. This exit comes before b or A is written, so
    // both still hold the unrestricted results.
    if (!mp_invert(S, bits)) return false;
    std::vector<mpf_class> d(m, mpf_class(0, bits)), w(m, mpf_class(0, bits));
    for (size_t i = 0; i < m; i++) {
        // d is the amount by which the unrestricted coefficients miss the restrictions, R b - q.
        d[i] = -c.q((Eigen::Index) i);
        for (size_t l = 0; l < k; l++) d[i] += R((Eigen::Index) i, (Eigen::Index) l) * b[l];
    }
    mp_matrix G = mp_zeros(m, k, bits);   // (R A R')^-1 R A
    for (size_t i = 0; i < m; i++) {
        for (size_t l = 0; l < m; l++) w[i] += S[i][l] * d[l];
        for (size_t j = 0; j < k; j++) {
            for (size_t l = 0; l < m; l++) G[i][j] += S[i][l] * RA[l][j];
        }
    }
    // Both updates use RA, w and G, which were finished beforehand, so overwriting b and A in
    // place is harmless. With A = diag(2, 3), b = (1, 1) and the restriction b0 + b1 = 1: S = 5, d
    // = 1, w = 0.2, and b becomes (0.6, 0.4), which sums to 1. A becomes 1.2 on the diagonal and
    // -1.2 off it, so R A is zero.
    for (size_t a = 0; a < k; a++) {
        for (size_t i = 0; i < m; i++) b[a] -= RA[i][a] * w[i];
        for (size_t j = 0; j < k; j++) {
            for (size_t i = 0; i < m; i++) A[a][j] -= RA[i][a] * G[i][j];
        }
    }
    // a coefficient fixed on its own comes back exactly, with no variance
    for (const auto &f : c.fixed) {
        // The general formula could leave a rounding residue here, so the value is written
        // directly, and row and column j are both cleared to keep A symmetric.
        const size_t j = (size_t) f.first;
        b[j] = f.second;
        for (size_t a = 0; a < k; a++) A[a][j] = A[j][a] = 0;
    }
    return true;
}

// The regression statistics of least squares from the multiple-precision
// sums; the model's coefficients and covariance are set already.
void set_ls_stats(MODEL *m, const mpf_class &ess, const mpf_class &tss, double n)
{
    // dfd, dfn and ifc are read from the model below, so they must be set before this call.
    m->ess = ess.get_d();
    m->tss = tss.get_d();
    m->sigma = m->dfd > 0 ? mpf_class(sqrt(ess / m->dfd)).get_d() : NAN;
    // R-squared needs a constant in the model and a dependent variable that varies; otherwise the
    // ratio ess / tss has no meaning or divides by zero. With ess = 2, tss = 10, n = 12 and dfd =
    // 10, rsq is 0.8 and adjrsq is 1 - 0.2 * 11 / 10 = 0.78.
    if (m->ifc && tss > 0) {
        m->rsq = mpf_class(1 - ess / tss).get_d();
        m->adjrsq = m->dfd > 0 ? 1 - (1 - m->rsq) * (n - 1) / m->dfd : NAN;
        if (m->dfn > 0 && ess > 0) m->fstt = mpf_class(((tss - ess) / m->dfn) / (ess / m->dfd)).get_d();
    }
    // The normal log-likelihood with the error variance at its maximum-likelihood value ess / n,
    // not the ess / dfd behind sigma.
    m->lnL = -0.5 * n * (1 + std::log(2 * M_PI) + std::log(m->ess / n));
    models::set_info_criteria(m);
}

} // namespace

// The data are converted to GMP floats once, and the cross-products, inverse, coefficients and
// residuals stay in that precision; values drop to double as they are stored in the fill structure
// and the model.
MODEL mp_ols(const int *list, dataset_record *dset, sikvo_opt opt)
{
    MODEL m;
    sikvo_model_init(&m, dset);
    const auto parts = limdep::list_parts(list);
    if (parts.size() != 1 || parts[0].size() < 2) {
        sikvo_errmsg_set("mpols: a dependent variable and at least one regressor are needed");
        return limdep::failed(m, ERR_ARG_COUNT);
    }
    const std::vector<int> xv(parts[0].begin() + 1, parts[0].end());
    models::reg_data rd;
    int err = models::gather_data(parts[0][0], xv, 0, {}, dset, rd);
    const size_t n = (size_t) rd.X.rows(), k = (size_t) rd.X.cols();
    // Equality is refused too: with 3 observations for 3 parameters the error variance would be
    // divided by zero degrees of freedom.
    if (!err && n <= k) {
        sikvo_errmsg_sprintf("mpols: insufficient observations: %d for %d parameters", (int) n, (int) k);
        err = ERR_TOO_FEW_OBS;
    }
    if (err) return limdep::failed(m, err);
    // At least 64 bits, which exceeds the 53-bit significand of a double, so the data enter the
    // sums without rounding.
    const mp_bitcnt_t bits = (mp_bitcnt_t) std::max(64, get_mp_bits());
    // Stored by column, X[regressor][observation], the reverse of the index order in rd.X.
    std::vector<std::vector<mpf_class>> X(k, std::vector<mpf_class>(n, mpf_class(0, bits)));
    std::vector<mpf_class> y(n, mpf_class(0, bits));
    for (size_t i = 0; i < n; i++) {
        y[i] = rd.y((Eigen::Index) i);
        for (size_t j = 0; j < k; j++) X[j][i] = rd.X((Eigen::Index) i, (Eigen::Index) j);
    }
    mp_matrix A(k, std::vector<mpf_class>(k, mpf_class(0, bits)));
    std::vector<mpf_class> Xy(k, mpf_class(0, bits));
    for (size_t a = 0; a < k; a++) {
        for (size_t i = 0; i < n; i++) Xy[a] += X[a][i] * y[i];
        // The matrix is symmetric, so the upper triangle is summed and mirrored: for k = 3, six
        // sums fill nine cells.
        for (size_t b = a; b < k; b++) {
            for (size_t i = 0; i < n; i++) A[a][b] += X[a][i] * X[b][i];
            A[b][a] = A[a][b];
        }
    }
    // From here on A is the inverse of X'X, no longer the cross-products.
    if (!mp_invert(A, bits)) {
        sikvo_errmsg_set("mpols: the regressors are collinear");
        return limdep::failed(m, ERR_SINGULAR);
    }
    std::vector<mpf_class> b(k, mpf_class(0, bits));
    for (size_t a = 0; a < k; a++) for (size_t c = 0; c < k; c++) b[a] += A[a][c] * Xy[c];
    // estimated again under restrictions: restricted least squares
    const models::linear_constraint *rc = models::active_constraint((Eigen::Index) k);
    if (rc != nullptr && !mp_restrict(b, A, *rc, bits)) {
        sikvo_errmsg_set("mpols: the restrictions cannot be imposed");
        return limdep::failed(m, ERR_SINGULAR);
    }
    // Each restriction row removes one free parameter: 4 coefficients under 1 restriction leave 3,
    // which raises the residual degrees of freedom by one.
    const size_t free_k = rc != nullptr ? k - (size_t) rc->R.rows() : k;
    mpf_class ess(0, bits), ysum(0, bits), tss(0, bits);
    Eigen::VectorXd u(n);
    for (size_t i = 0; i < n; i++) {
        // The residual is formed in full precision and rounded once for u, since subtracting
        // nearly equal numbers in double would lose the digits this estimator is meant to keep.
        mpf_class e = y[i];
        for (size_t j = 0; j < k; j++) e -= b[j] * X[j][i];
        ess += e * e;
        ysum += y[i];
        u((Eigen::Index) i) = e.get_d();
    }
    const mpf_class ybar = ysum / (double) n;
    for (size_t i = 0; i < n; i++) tss += (y[i] - ybar) * (y[i] - ybar);
    const mpf_class s2 = ess / (double) (n - free_k);
    limdep::ml_fill f;
    f.ci = MPOLS;
    f.opt = opt;
    f.list = parts[0];
    f.coeff.resize((Eigen::Index) k);
    f.V.resize((Eigen::Index) k, (Eigen::Index) k);
    for (size_t a = 0; a < k; a++) {
        f.coeff((Eigen::Index) a) = b[a].get_d();
        for (size_t c = 0; c < k; c++) f.V((Eigen::Index) a, (Eigen::Index) c) = mpf_class(s2 * A[a][c]).get_d();
    }
    for (int v : xv) f.names.push_back(models::series_name(dset, v));
    f.uhat = u;
    f.yhat = rd.y - u;
    f.nx = (int) k;
    limdep::fill_model(&m, rd, dset, f);
    // Counted with free_k rather than k, and assigned before set_ls_stats, which divides by it.
    m.dfd = (int) (n - free_k);
    set_ls_stats(&m, ess, tss, (double) n);
    // The F statistic just computed compares the fit with a constant-only model without regard to
    // the restrictions, so it is not reported for a restricted estimate.
    if (rc != nullptr) m.fstt = NAN;
    limdep::set_model_scalar(&m, "mp_bits", (double) bits);
    return m;
}
