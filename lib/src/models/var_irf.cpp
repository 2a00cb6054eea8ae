// What the VAR windows read: sample, lists, residuals, the Cholesky
// ordering, impulse responses and variance decompositions.
#include <cmath>
#include <cstdlib>

#include "var_internal.h"

namespace {

// The code goes back through err, which may be null. On success err is left as it was, so callers
// set it to 0 first or overwrite it later.
int bad_var(const VAR_model *var, int *err)
{
    if (var == nullptr) {
        sikvo_errmsg_set("No VAR is available");
        if (err) *err = ERR_BAD_DATA;
        return 1;
    }
    return 0;
}

// Indices count from 0 but the message counts from 1: with three equations, index 3 is reported as
// variable 4.
bool index_ok(const VAR_model *var, int i, int *err)
{
    if (i >= 0 && i < var->neqns) return true;
    sikvo_errmsg_sprintf("VAR: variable %d is out of range", i + 1);
    if (err) *err = ERR_INVALID_ARG;
    return false;
}

// The ordering as a permutation; the natural order when none is set.
std::vector<int> ordering(const VAR_model *var)
{
    std::vector<int> ord((size_t) var->neqns);
    for (int i = 0; i < var->neqns; i++) ord[(size_t) i] = i;
    if (var->ord != nullptr) {
        for (int i = 0; i < var->neqns; i++) ord[(size_t) i] = (int) var->ord->val[i];
    }
    // Entry a is the variable in position a, so {1, 0} puts variable 1 first in the Cholesky
    // ordering.
    return ord;
}

bool is_permutation_vector(const sikvo_matrix *v, int n)
{
    // A row or a column will do, as long as it has exactly n elements.
    if (v == nullptr || (v->rows != 1 && v->cols != 1) || v->rows * v->cols != n) return false;
    std::vector<bool> seen((size_t) n, false);
    for (int i = 0; i < n; i++) {
        const double x = v->val[i];
        const int k = (int) x;
        // The x != k test turns away fractions such as 1.5. With n values, all whole, within
        // 0..n-1 and none repeated, each index must occur once. The range tests come before seen
        // is read, which keeps that lookup within bounds.
        if (x != k || k < 0 || k >= n || seen[(size_t) k]) return false;
        seen[(size_t) k] = true;
    }
    return true;
}

// K with K K' = S, lower triangular once the variables are put in order.
Eigen::MatrixXd shock_matrix(const VAR_model *var, int *err)
{
    const int n = var->neqns;
    const std::vector<int> ord = ordering(var);
    const Eigen::MatrixXd S = varx::eigen_from(var->S);
    Eigen::MatrixXd So(n, n);
    // Permutes S into the ordering, since the factorisation lets a shock act at once only on its
    // own position and later ones.
    for (int a = 0; a < n; a++) {
        for (int b = 0; b < n; b++) So(a, b) = S(ord[(size_t) a], ord[(size_t) b]);
    }
    Eigen::LLT<Eigen::MatrixXd> llt(So);
    if (llt.info() != Eigen::Success) {
        sikvo_errmsg_set("The residual covariance matrix is not positive definite");
        *err = ERR_SINGULAR;
        return Eigen::MatrixXd();
    }
    const Eigen::MatrixXd L = llt.matrixL();
    Eigen::MatrixXd K = Eigen::MatrixXd::Zero(n, n);
    // Puts rows and columns back in the record's own numbering, so callers never need the
    // ordering. With ord = {1, 0}, L(0, 1) = 0 lands in K(1, 0): variable 1, being first, does not
    // react on impact to shock 0.
    for (int a = 0; a < n; a++) {
        for (int b = 0; b < n; b++) K(ord[(size_t) a], ord[(size_t) b]) = L(a, b);
    }
    return K;
}

} // namespace

namespace varx {

// Needs the companion matrix A and the covariance S in the record, and uses the ordering when one
// is set. The other routines here that report responses or decompositions go through it. On an
// error theta keeps its old contents.
int orthogonal_responses(const VAR_model *var, int h, std::vector<Eigen::MatrixXd> &theta)
{
    int err = 0;
    if (bad_var(var, &err)) return err;
    if (h < 1) {
        sikvo_errmsg_set("The horizon must be at least 1");
        return ERR_INVALID_ARG;
    }
    const Eigen::MatrixXd K = shock_matrix(var, &err);
    if (err) return err;
    const int n = var->neqns;
    const Eigen::MatrixXd A = eigen_from(var->A);
    Eigen::MatrixXd Ah = Eigen::MatrixXd::Identity(A.rows(), A.cols());
    theta.clear();
    for (int s = 0; s < h; s++) {
        // Ah is A to the power s here, so the push must come before the multiplication. At s = 0
        // it is the identity and Theta_0 is K itself, the impact responses.
        theta.push_back(Ah.topLeftCorner(n, n) * K);
        Ah = A * Ah;
    }
    return 0;
}

} // namespace varx

// Gives an h x 1 matrix whose row s is the response of targ, s periods after the shock. The caller
// owns it.
sikvo_matrix *sikvo_VAR_get_impulse_response(const VAR_model *var, int targ, int shock, int h,
                                             int *err)
{
    if (bad_var(var, err) || !index_ok(var, targ, err) || !index_ok(var, shock, err)) return nullptr;
    std::vector<Eigen::MatrixXd> theta;
    int e = varx::orthogonal_responses(var, h, theta);
    if (err) *err = e;
    if (e) return nullptr;
    Eigen::MatrixXd r(h, 1);
    for (int s = 0; s < h; s++) r(s, 0) = theta[(size_t) s](targ, shock);
    return varx::matrix_from(r);
}

// Row s describes the forecast s + 1 steps ahead: column 0 its standard error, columns 1..n the
// percentage shares of the shocks. The caller owns the matrix.
sikvo_matrix *sikvo_VAR_get_fcast_decomp(const VAR_model *var, int targ, int h, int *err)
{
    if (bad_var(var, err) || !index_ok(var, targ, err)) return nullptr;
    std::vector<Eigen::MatrixXd> theta;
    int e = varx::orthogonal_responses(var, h, theta);
    if (err) *err = e;
    if (e) return nullptr;
    const int n = var->neqns;
    Eigen::MatrixXd r(h, n + 1);
    Eigen::VectorXd acc = Eigen::VectorXd::Zero(n);
    for (int s = 0; s < h; s++) {
        // Shocks are uncorrelated with unit variance, so squared responses add up over shocks and
        // horizons. If the first row of responses is (3, 4), acc is (9, 16), mse is 25, the
        // standard error 5 and the shares 36 and 64.
        acc += theta[(size_t) s].row(targ).transpose().array().square().matrix();
        const double mse = acc.sum();
        r(s, 0) = std::sqrt(mse);
        for (int j = 0; j < n; j++) r(s, j + 1) = 100.0 * acc(j) / mse;
    }
    return varx::matrix_from(r);
}

// On success the record takes over vec, which the caller must then neither free nor reuse; null
// restores the natural order. A rejected vec is not stored or freed and stays with the caller.
int sikvo_VAR_set_ordering(VAR_model *var, sikvo_matrix *vec)
{
    int err = 0;
    if (bad_var(var, &err)) return err;
    if (vec != nullptr && !is_permutation_vector(vec, var->neqns)) {
        sikvo_errmsg_sprintf("The ordering must be a permutation of 0 to %d", var->neqns - 1);
        return ERR_INVALID_ARG;
    }
    // Passing the matrix already held must not free it, or var->ord would be left dangling.
    if (vec != var->ord) sikvo_matrix_free(var->ord);
    var->ord = vec;
    return 0;
}

// Returns a copy for the caller to free, or null when the natural order applies.
sikvo_matrix *sikvo_VAR_get_ordering(const VAR_model *var)
{
    return (var != nullptr && var->ord != nullptr) ? sikvo_matrix_copy(var->ord) : nullptr;
}

// Five years of quarterly data, two years of monthly data, otherwise ten periods.
int default_VAR_horizon(const dataset_record *dset)
{
    const int pd = dset != nullptr ? dset->pd : 1;
    if (pd == 4) return 20;
    if (pd == 12) return 24;
    return 10;
}

int sikvo_VAR_get_n_equations(const VAR_model *var) { return var ? var->neqns : 0; }

// Lists hold their length in element 0, so equation k, counted from 0, is at k + 1. An index out
// of range gives 0.
int sikvo_VAR_get_variable_number(const VAR_model *var, int k)
{
    return (var != nullptr && k >= 0 && k < var->neqns) ? var->ylist[k + 1] : 0;
}

int sikvo_VAR_get_t1(const VAR_model *var) { return var ? var->t1 : 0; }
int sikvo_VAR_get_t2(const VAR_model *var) { return var ? var->t2 : 0; }
const int *sikvo_VAR_get_exo_list(const VAR_model *var) { return var ? var->xlist : nullptr; }

// Covers the endogenous, exogenous and restricted lists, skipping those that are null. The result
// is 0 when there is nothing to scan.
int sikvo_VAR_get_highest_variable(const VAR_model *var)
{
    int vmax = 0;
    for (const int *l : {var ? var->ylist : nullptr, var ? var->xlist : nullptr, var ? var->rlist : nullptr}) {
        for (int i = 1; l != nullptr && i <= l[0]; i++) vmax = std::max(vmax, l[i]);
    }
    return vmax;
}

int sikvo_var_get_sample(const VAR_model *var, int *t1, int *t2)
{
    int err = 0;
    if (bad_var(var, &err)) return err;
    if (t1) *t1 = var->t1;
    if (t2) *t2 = var->t2;
    return 0;
}

// The matrix still belongs to the record; callers must not free it.
const sikvo_matrix *sikvo_VAR_get_residual_matrix(const VAR_model *var)
{
    return var ? var->E : nullptr;
}

// Returns a series of full_n values from malloc, which the caller frees. It is aligned with the
// dataset, not with the estimation sample.
double *sikvo_VAR_get_resid_series(const VAR_model *var, int eq, int *err)
{
    if (err) *err = 0;
    if (bad_var(var, err) || !index_ok(var, eq, err)) return nullptr;
    double *u = (double *) malloc(sizeof(double) * (size_t) (var->full_n > 0 ? var->full_n : 1));
    if (u == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    for (int t = 0; t < var->full_n; t++) u[t] = NAN;
    // Row 0 of E is observation t1: with t1 = 4 it goes to u[4], and u[0] to u[3] stay missing.
    for (int t = 0; t < var->T; t++) u[var->t1 + t] = sikvo_matrix_get(var->E, t, eq);
    return u;
}

int sikvo_VECM_id(const VAR_model *var) { return var ? var->ID : 0; }
