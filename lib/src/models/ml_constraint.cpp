// Maximum likelihood under linear restrictions by reparametrisation.
#include "ml_constraint.h"

#include <cmath>

namespace models {

namespace {

// Turns restrictions into a base point b0 and a null-space basis N, and converts points, gradients
// and covariances between full coefficients and the free part. The constraint in force is this
// thread-local pointer, which the two holder classes change and put back on destruction, and which
// active_constraint hands out by length. It points at the caller's object, which must outlive its
// holder, and holders must end in reverse order of creation.
thread_local const linear_constraint *current = nullptr;

const char *const other_scale = "The restricted estimates cannot be computed for these restrictions: the model "
                                "estimates some of the coefficients they involve on another scale";

} // namespace

Eigen::VectorXd linear_constraint::free_part(const Eigen::VectorXd &b) const
{
    // N has orthonormal columns, so for a b that breaks the restrictions this gives the nearest
    // point that keeps them. With b1 + b2 = 2, b0 is (1, 1), and b = (3, 1) comes back from full()
    // as (2, 0).
    return N.transpose() * (b - b0);
}

Eigen::VectorXd linear_constraint::full(const Eigen::VectorXd &t) const
{
    Eigen::VectorXd b = b0 + N * t;
    for (const auto &f : fixed) b(f.first) = f.second;
    return b;
}

Eigen::MatrixXd linear_constraint::full_covariance(const Eigen::MatrixXd &Vt) const
{
    return N * Vt * N.transpose();
}

int restricted_ls_fit(const linear_constraint &c, const Eigen::MatrixXd &X, const Eigen::VectorXd &y, ls_fit &fit)
{
    ls_fit free;
    // X b = X b0 + X N t, so moving the known part X b0 to the left leaves an ordinary regression
    // on t.
    int err = ls_solve(X * c.N, y - X * c.b0, free);
    if (err) return err;
    if ((Eigen::Index) free.kept.size() < c.N.cols()) {
        sikvo_errmsg_set("The regressors are collinear under the restrictions");
        return ERR_SINGULAR;
    }
    fit.b = c.full(free.b);
    fit.XtXi = c.full_covariance(free.XtXi);
    fit.u = y - X * fit.b;
    fit.ess = fit.u.squaredNorm();
    return 0;
}

void restrict_gmm_estimate(const linear_constraint &c, Eigen::VectorXd &b, Eigen::MatrixXd &B)
{
    // B is symmetric, so BR' stands for R B below. BR and RBR must come from the unrestricted B,
    // before it is changed.
    const Eigen::MatrixXd BR = B * c.R.transpose();
    const Eigen::LDLT<Eigen::MatrixXd> RBR(c.R * BR);
    b -= BR * RBR.solve(c.R * b - c.q);
    B -= BR * RBR.solve(BR.transpose());
    B = 0.5 * (B + B.transpose());
    for (const auto &[j, v] : c.fixed) {
        b(j) = v;
        B.row(j).setZero();
        B.col(j).setZero();
    }
}

int ls_fit_as_constrained(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, ls_fit &fit)
{
    const linear_constraint *c = active_constraint(X.cols());
    return c != nullptr ? restricted_ls_fit(*c, X, y, fit) : ls_solve(X, y, fit);
}

loglik_fn linear_constraint::over_free_part(const loglik_fn &f) const
{
    // The returned function keeps a copy of f but only a pointer to this constraint, which must
    // therefore outlive it.
    return [this, f](const Eigen::VectorXd &t, Eigen::VectorXd *g) {
        Eigen::VectorXd gb;
        const double ll = f(full(t), g != nullptr ? &gb : nullptr);
        if (g != nullptr) *g = N.transpose() * gb;
        return ll;
    };
}

int linear_constraint::on_parameters(const std::vector<Eigen::Index> &pos, Eigen::Index m,
                                     linear_constraint &out) const
{
    Eigen::MatrixXd Rp = Eigen::MatrixXd::Zero(R.rows(), m);
    for (Eigen::Index j = 0; j < R.cols(); j++) {
        const bool used = !R.col(j).isZero(0);
        // Columns are assigned, not added, so the positions must be distinct. The row (1, -1, 0)
        // with pos = {0, 2, -1} and m = 3 becomes (1, 0, -1).
        if (pos[(size_t) j] >= 0) Rp.col(pos[(size_t) j]) = R.col(j);
        else if (used) {
            sikvo_errmsg_set(other_scale);
            return ERR_INVALID_ARG;
        }
    }
    return make_linear_constraint(Rp, q, out);
}

const char *restrictions_on_other_scale()
{
    return other_scale;
}

int check_restriction_rank(const Eigen::MatrixXd &R, const Eigen::VectorXd &q)
{
    Eigen::FullPivLU<Eigen::MatrixXd> lu(R);
    lu.setThreshold(1e-10);
    if (lu.rank() == R.rows()) return 0;
    Eigen::MatrixXd Rq(R.rows(), R.cols() + 1);
    Rq << R, q;
    Eigen::FullPivLU<Eigen::MatrixXd> luq(Rq);
    luq.setThreshold(1e-10);
    // Adding q raises the rank only if no b satisfies all rows: b1 = 1 with b1 = 2 contradicts,
    // while b1 = 1 with 2 b1 = 2 only repeats.
    sikvo_errmsg_set(luq.rank() > lu.rank() ? "The restrictions are not linearly independent: they contradict each other"
                                            : "The restrictions are not linearly independent");
    return ERR_SINGULAR;
}

int make_linear_constraint(const Eigen::MatrixXd &R, const Eigen::VectorXd &q, linear_constraint &c)
{
    const Eigen::Index k = R.cols();
    int err = check_restriction_rank(R, q);
    if (err) return err;
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(R, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Index rank = R.rows();
    if (rank >= k) {
        sikvo_errmsg_set("The restrictions fix every parameter of the model: there is nothing left to estimate");
        return ERR_INVALID_ARG;
    }
    c.R = R;
    c.q = q;
    // Singular values come in decreasing order and R has full row rank here, so the last k - rank
    // columns of V span its null space.
    c.N = svd.matrixV().rightCols(k - rank);
    c.b0 = svd.solve(q);
    c.fixed.clear();
    for (Eigen::Index i = 0; i < R.rows(); i++) {
        Eigen::Index j = -1, nz = 0;
        for (Eigen::Index m = 0; m < k; m++) {
            if (R(i, m) != 0) {
                j = m;
                nz++;
            }
        }
        if (nz != 1) continue;
        const double v = q(i) / R(i, j) + 0.0;   // no negative zero
        c.fixed.emplace_back(j, v);
        c.N.row(j).setZero();
        c.b0(j) = v;
    }
    return 0;
}

constrained_ml::constrained_ml(const linear_constraint &c) : prev_(current)
{
    current = &c;
}

constrained_ml::~constrained_ml()
{
    current = prev_;
}

const linear_constraint *active_constraint(Eigen::Index k)
{
    // Length is the only test, so an unrelated parameter vector of the same length would match
    // too.
    return current != nullptr && current->size() == k ? current : nullptr;
}

constraint_set_aside::constraint_set_aside() : held_(current)
{
    current = nullptr;
}

constraint_set_aside::~constraint_set_aside()
{
    current = held_;
}

} // namespace models
