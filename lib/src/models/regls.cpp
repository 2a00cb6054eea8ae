// Regularised least squares: coordinate descent for LASSO and the elastic
// net, a direct solve for ridge, on standardised data with warm starts
// along a path of penalties, and k-fold cross-validation.
#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>
#include <Eigen/Dense>

#include "sikvo/base.h"
#include "sikvo/bundle.h"
#include "sikvo/matrix.h"
#include "sikvo/random.h"
#include "sikvo/regls.h"
#include "sikvo/strutils.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Settings of one run, filled by read_spec; a key absent from the bundle leaves the default here.
// The entries of lfrac are fractions of lambda_max between 0 and 1, and their order is the column
// order of every path result.
struct regls_spec {
    double alpha = 1.0;
    std::vector<double> lfrac;
    bool xvalidate = false;
    int nfolds = 10;
    bool randfolds = false;
    bool use_1se = false;
    bool ridge_by_descent = false;   // ridge by coordinate descent, not the direct solve
};

// The data of one fit, standardised: x columns centred and scaled to
// variance 1 (over n), y centred and scaled likewise.
struct std_data {
    // A column without variance is centred but not scaled, and its xsd of 0 is the mark by which
    // the solvers and fit_path recognise it.
    MatrixXd X;
    VectorXd y;
    VectorXd xmean, xsd;
    double ymean = 0, ysd = 1;
};

// Divides by n, not n - 1, so that each scaled column satisfies x'x / n = 1. The update in
// coord_descent relies on this: it has no division by the column's own variance.
std_data standardise(const MatrixXd &X, const VectorXd &y)
{
    std_data s;
    const double n = (double) X.rows();
    s.xmean = X.colwise().mean();
    s.X = X.rowwise() - s.xmean.transpose();
    s.xsd = (s.X.colwise().squaredNorm() / n).cwiseSqrt();
    for (Eigen::Index j = 0; j < s.X.cols(); j++) {
        if (s.xsd(j) > 0) s.X.col(j) /= s.xsd(j);
    }
    s.ymean = y.mean();
    s.y = y.array() - s.ymean;
    s.ysd = std::sqrt(s.y.squaredNorm() / n);
    if (s.ysd > 0) s.y /= s.ysd;
    return s;
}

// Soft threshold, for g >= 0: moves z towards zero by g and returns exactly 0 inside [-g, g]. With
// g = 0.2, 0.7 gives 0.5, -0.7 gives -0.5 and 0.1 gives 0. The exact zeros are what the later
// nonzero counts test for.
double soft(double z, double g)
{
    return z > g ? z - g : (z < -g ? z + g : 0.0);
}

// Coordinate descent on the standardised problem at penalty lam (in
// standardised units); b holds the warm start and receives the result.
void coord_descent(const std_data &s, double lam, double alpha, VectorXd &b)
{
    const double n = (double) s.X.rows();
    // r is kept equal to y - X b throughout: each change of a coefficient is applied to r at once,
    // so a coordinate step costs one pass over the rows and no full product.
    VectorXd r = s.y - s.X * b;
    const double l1 = lam * alpha, denom = 1.0 + lam * (1.0 - alpha);
    for (int iter = 0; iter < 100000; iter++) {
        double maxd = 0;
        for (Eigen::Index j = 0; j < s.X.cols(); j++) {
            if (s.xsd(j) <= 0) continue;
            // Adding b(j) back gives the covariance of column j with the residual that leaves
            // column j out, because x'x / n = 1.
            double z = s.X.col(j).dot(r) / n + b(j);
            // The L1 part thresholds and the L2 part shrinks. With z = 0.7, lam = 0.4 and alpha =
            // 0.5, l1 is 0.2 and denom 1.2, so bj = 0.5 / 1.2, about 0.417.
            double bj = soft(z, l1) / denom;
            double d = bj - b(j);
            if (d != 0) {
                r -= d * s.X.col(j);
                b(j) = bj;
                maxd = std::max(maxd, d * d);
            }
        }
        // maxd is a squared change, so a sweep ends the descent when no standardised coefficient
        // moved by 1e-12 or more. The iteration cap bounds the loop if that is not reached.
        if (maxd < 1e-24) break;
    }
}

// Solves (X'X / n + lam I) b = X'y / n, the same problem coord_descent has at alpha = 0. The
// incoming b is overwritten and not used as a start.
void ridge_solve(const std_data &s, double lam, VectorXd &b)
{
    const double n = (double) s.X.rows();
    MatrixXd A = s.X.transpose() * s.X / n;
    A.diagonal().array() += lam;
    b = A.ldlt().solve(s.X.transpose() * s.y / n);
    for (Eigen::Index j = 0; j < s.X.cols(); j++) {
        // Columns without variance get 0 here as well, matching the skip in coord_descent when b
        // starts at zero.
        if (s.xsd(j) <= 0) b(j) = 0;
    }
}

// The largest useful penalty, in the units of the original y.
double lambda_max(const std_data &s, double alpha)
{
    // At a zero coefficient vector the L1 threshold must reach the largest |x'y| / n for all
    // slopes to stay zero. With that maximum 0.6, ysd = 2 and alpha = 0.5 the result is 2.4;
    // fit_path turns it into 1.2, and 1.2 * 0.5 is again 0.6. Ridge has no such point, so the
    // floor of 1e-3 on alpha keeps the value finite.
    const double n = (double) s.X.rows();
    double m = (s.X.transpose() * s.y).cwiseAbs().maxCoeff() / n;
    return m * s.ysd / std::max(alpha, 1e-3);
}

// Coefficients (intercept first) of the original data, one column per
// penalty (absolute values in lambdas).
MatrixXd fit_path(const MatrixXd &X, const VectorXd &y, const std::vector<double> &lambdas,
                  const regls_spec &spec)
{
    const double alpha = spec.alpha;
    std_data s = standardise(X, y);
    MatrixXd B = MatrixXd::Zero(X.cols() + 1, (Eigen::Index) lambdas.size());
    // b lives outside the loop so that each penalty starts from the solution of the one before it,
    // which shortens the descent when neighbouring penalties are close.
    VectorXd b = VectorXd::Zero(X.cols());
    for (size_t i = 0; i < lambdas.size(); i++) {
        // Scaling y by 1 / ysd scales the penalty in the same way. A constant y has ysd = 0 and
        // takes the branch below: all slopes zero and the intercept equal to the mean.
        double lam = s.ysd > 0 ? lambdas[i] / s.ysd : 0;
        if (s.ysd <= 0) {
            b.setZero();
        } else if (alpha == 0 && !spec.ridge_by_descent) {
            ridge_solve(s, lam, b);
        } else {
            coord_descent(s, lam, alpha, b);
        }
        VectorXd beta(X.cols());
        for (Eigen::Index j = 0; j < X.cols(); j++) {
            // Undoes both scalings: b = 0.5 with ysd = 4 and xsd = 2 is a slope of 1. The
            // intercept then follows from the means, since the fit passes through them.
            beta(j) = s.xsd(j) > 0 ? b(j) * s.ysd / s.xsd(j) : 0.0;
        }
        B(0, (Eigen::Index) i) = s.ymean - s.xmean.dot(beta);
        B.col((Eigen::Index) i).tail(X.cols()) = beta;
    }
    return B;
}

// Fractions equally spaced in logs, falling from 1 to 1e-4, or to 0.01 when wide is set. Three
// wide values are 1, 0.1 and 0.01. The falling order starts the warm starts at the all-zero end of
// a LASSO path.
std::vector<double> default_fractions(int nlambda, bool wide)
{
    std::vector<double> f((size_t) nlambda);
    double lo = std::log(wide ? 0.01 : 1e-4);
    for (int i = 0; i < nlambda; i++) {
        // A single fraction is handled apart because nlambda - 1 would be a zero divisor.
        f[(size_t) i] = nlambda == 1 ? 1.0 : std::exp(lo * i / (nlambda - 1));
    }
    return f;
}

// Fills spec from the parameter bundle, where p may be null and then the defaults hold. It needs n
// and k from the gathered data, so it must run after gather. Returns 0 or an error code.
int read_spec(const sikvo_bundle *p, int n, int k, regls_spec &spec)
{
    int e = 0;
    // A true "ridge" takes precedence: "alpha" is then not read at all.
    if (p != nullptr && sikvo_bundle_get_bool(p, "ridge", 0)) {
        spec.alpha = 0;
    } else if (p != nullptr && sikvo_bundle_has_key(p, "alpha")) {
        spec.alpha = sikvo_bundle_get_scalar(p, "alpha", &e);
    }
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too; the check on the fractions does the same.
    if (e || !(spec.alpha >= 0 && spec.alpha <= 1)) {
        sikvo_errmsg_set("regls: alpha must be between 0 and 1");
        return ERR_INVALID_ARG;
    }
    // "lfrac" may be a matrix, whose elements are taken in storage order, or a scalar. When it is
    // present, "nlambda" is ignored.
    if (p != nullptr && sikvo_bundle_has_key(p, "lfrac")) {
        int type = 0, size = 0;
        void *d = sikvo_bundle_get_data_full(p, "lfrac", &type, &size, &e);
        if (type == TYPE_MATRIX) {
            const sikvo_matrix *m = (const sikvo_matrix *) d;
            spec.lfrac.assign(m->val, m->val + (size_t) m->rows * m->cols);
        } else {
            spec.lfrac.push_back(sikvo_bundle_get_scalar(p, "lfrac", &e));
        }
    } else {
        int nl = p != nullptr && sikvo_bundle_has_key(p, "nlambda")
                     ? sikvo_bundle_get_int(p, "nlambda", &e) : 25;
        if (e || nl < 1) {
            sikvo_errmsg_set("regls: nlambda must be a positive integer");
            return ERR_INVALID_ARG;
        }
        // The path stops at the larger fraction 0.01 when there are no more observations than
        // regressors.
        spec.lfrac = default_fractions(nl, n <= k);
    }
    for (double f : spec.lfrac) {
        if (e || !(f >= 0 && f <= 1)) {
            sikvo_errmsg_set("regls: lambda fractions must be between 0 and 1");
            return ERR_INVALID_ARG;
        }
    }
    if (p != nullptr) {
        // With a single penalty there is nothing to choose between, so cross-validation is
        // switched off without an error.
        spec.xvalidate = sikvo_bundle_get_bool(p, "xvalidate", 0) && spec.lfrac.size() > 1;
        spec.randfolds = sikvo_bundle_get_bool(p, "randfolds", 0);
        spec.use_1se = sikvo_bundle_get_bool(p, "use_1se", 0);
        spec.ridge_by_descent = spec.alpha == 0 && sikvo_bundle_get_bool(p, "ccd", 0);
        if (sikvo_bundle_has_key(p, "nfolds")) spec.nfolds = sikvo_bundle_get_int(p, "nfolds", &e);
        if (sikvo_bundle_has_key(p, "seed")) {
            // The seed is set while the parameters are read, before fold_of_rows draws its random
            // numbers.
            sikvo_rand_set_seed((uint32_t) sikvo_bundle_get_scalar(p, "seed", &e));
        }
    }
    // At least 2 folds are needed for the division by nfolds - 1 in cross_validate, and at most n
    // so that no fold is empty.
    if (spec.xvalidate && (e || spec.nfolds < 2 || spec.nfolds > n)) {
        sikvo_errmsg_sprintf("regls: %d folds do not suit %d observations", spec.nfolds, n);
        return ERR_INVALID_ARG;
    }
    return e;
}

// The sample's complete observations of y and the regressors.
int gather(int yv, const std::vector<int> &xv, const dataset_record *d, MatrixXd &X, VectorXd &y)
{
    // A row is dropped when y or any candidate regressor is missing, so the whole path and all
    // folds use the same observations. Rows are collected first because the matrix sizes depend on
    // their number.
    std::vector<int> rows;
    for (int t = d->t1; t <= d->t2; t++) {
        bool ok = !std::isnan(d->Z[yv][t]);
        for (int v : xv) ok = ok && !std::isnan(d->Z[v][t]);
        if (ok) rows.push_back(t);
    }
    if (rows.size() < 3) {
        sikvo_errmsg_set("regls: too few complete observations");
        return ERR_TOO_FEW_OBS;
    }
    X.resize((Eigen::Index) rows.size(), (Eigen::Index) xv.size());
    y.resize((Eigen::Index) rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        y((Eigen::Index) i) = d->Z[yv][rows[i]];
        for (size_t j = 0; j < xv.size(); j++) {
            X((Eigen::Index) i, (Eigen::Index) j) = d->Z[xv[j]][rows[i]];
        }
    }
    return 0;
}

// Assigns contiguous blocks whose sizes differ by at most one: 10 rows in 3 folds give sizes 4, 3
// and 3. The optional Fisher-Yates shuffle permutes the labels, which leaves those sizes
// unchanged.
std::vector<int> fold_of_rows(int n, const regls_spec &spec)
{
    std::vector<int> fold((size_t) n);
    for (int i = 0; i < n; i++) fold[(size_t) i] = (int) ((long) i * spec.nfolds / n);
    if (spec.randfolds) {
        for (int i = n - 1; i > 0; i--) {
            int j = (int) (sikvo_rand_int() % (uint32_t) (i + 1));
            std::swap(fold[(size_t) i], fold[(size_t) j]);
        }
    }
    return fold;
}

// Mean and standard error of the out-of-fold MSE, per penalty.
MatrixXd cross_validate(const MatrixXd &X, const VectorXd &y, const std::vector<double> &lambdas,
                        const regls_spec &spec)
{
    const int n = (int) X.rows(), nl = (int) lambdas.size();
    std::vector<int> fold = fold_of_rows(n, spec);
    MatrixXd mse = MatrixXd::Zero(spec.nfolds, nl);
    for (int f = 0; f < spec.nfolds; f++) {
        std::vector<int> tr, te;
        for (int i = 0; i < n; i++) (fold[(size_t) i] == f ? te : tr).push_back(i);
        MatrixXd Xt(tr.size(), X.cols()), Xe(te.size(), X.cols());
        VectorXd yt(tr.size()), ye(te.size());
        for (size_t i = 0; i < tr.size(); i++) { Xt.row(i) = X.row(tr[i]); yt(i) = y(tr[i]); }
        for (size_t i = 0; i < te.size(); i++) { Xe.row(i) = X.row(te[i]); ye(i) = y(te[i]); }
        // Every fold uses the same absolute penalties, so column l means the same thing across
        // folds. fit_path standardises on the training rows alone, and its coefficients are in
        // original units, so they apply directly to the held-out rows.
        MatrixXd B = fit_path(Xt, yt, lambdas, spec);
        for (int l = 0; l < nl; l++) {
            VectorXd e = ye - (Xe * B.col(l).tail(X.cols())).array().matrix();
            e.array() -= B(0, l);
            mse(f, l) = e.squaredNorm() / (double) te.size();
        }
    }
    MatrixXd out(nl, 2);
    for (int l = 0; l < nl; l++) {
        double m = mse.col(l).mean();
        double v = (mse.col(l).array() - m).square().sum() / (spec.nfolds - 1);
        out(l, 0) = m;
        // The standard error treats the fold errors as a sample: fold values 1, 2 and 3 have mean
        // 2 and variance 1, which gives sqrt(1 / 3), about 0.577.
        out(l, 1) = std::sqrt(v / spec.nfolds);
    }
    return out;
}

// A straight copy works because Eigen's default storage and sikvo_matrix are both column by
// column, as mat_at also assumes.
sikvo_matrix *to_sikvo(const MatrixXd &M)
{
    sikvo_matrix *m = sikvo_matrix_alloc((int) M.rows(), (int) M.cols());
    if (m != nullptr) std::copy(M.data(), M.data() + M.size(), m->val);
    return m;
}

// If the allocation fails the key is left out of the bundle and no error is raised here.
void put_matrix(sikvo_bundle *b, const char *key, const MatrixXd &M)
{
    sikvo_matrix *m = to_sikvo(M);
    if (m != nullptr) sikvo_bundle_donate_data(b, key, m, TYPE_MATRIX, 0);
}

void put_list(sikvo_bundle *b, const char *key, const std::vector<int> &v)
{
    // Element 0 of a list is its length, so the values start at l + 1.
    int *l = sikvo_list_new((int) v.size());
    std::copy(v.begin(), v.end(), l + 1);
    sikvo_bundle_donate_data(b, key, l, TYPE_LIST, 0);
}

// The comparisons are exact, so only alpha of precisely 1 or 0 gets the special names. regls_print
// tests for the text "Elastic net"; change both together.
const char *estimator_name(double alpha)
{
    return alpha == 1 ? "LASSO" : (alpha == 0 ? "Ridge" : "Elastic net");
}

// Objective and R-squared of each column of B.
void put_fit_stats(sikvo_bundle *out, const MatrixXd &X, const VectorXd &y, const MatrixXd &B,
                   const std::vector<double> &lambdas, double alpha)
{
    const double n = (double) X.rows();
    std_data s = standardise(X, y);
    double tss = (y.array() - y.mean()).square().sum();
    MatrixXd crit(B.cols(), 1), r2(B.cols(), 1);
    for (Eigen::Index l = 0; l < B.cols(); l++) {
        VectorXd beta = B.col(l).tail(X.cols());
        VectorXd e = y - X * beta;
        e.array() -= B(0, l);
        double rss = e.squaredNorm();
        // beta * xsd is the standardised coefficient times ysd. Multiplying the standardised
        // objective by ysd squared gives rss / (2n) plus lambda times this penalty, in which the
        // squared term keeps one division by ysd and the absolute term none. The floor 1e-300
        // avoids 0 / 0 for a constant y.
        VectorXd bs = beta.cwiseProduct(s.xsd);
        double pen = (1 - alpha) / 2 * bs.squaredNorm() / std::max(s.ysd, 1e-300) +
                     alpha * bs.cwiseAbs().sum();
        crit(l, 0) = rss / (2 * n) + lambdas[(size_t) l] * pen;
        // R-squared is undefined for a constant y and is stored as NaN.
        r2(l, 0) = tss > 0 ? 1 - rss / tss : NAN;
    }
    put_matrix(out, "crit", crit);
    put_matrix(out, "R2", r2);
}

// Lists the regressors with nonzero slopes in column idx, after a leading 0 for the constant. Row
// j + 1 of B belongs to xv[j] because row 0 is the intercept. The stored "idx" counts from 1.
void put_choice(sikvo_bundle *out, const MatrixXd &B, const std::vector<int> &xv, int idx)
{
    std::vector<int> nz = {0};
    for (size_t j = 0; j < xv.size(); j++) {
        if (B((Eigen::Index) j + 1, idx) != 0) nz.push_back(xv[j]);
    }
    put_list(out, "nzX", nz);
    if (idx >= 0) {
        put_matrix(out, "b", B.col(idx));
        sikvo_bundle_set_int(out, "idx", idx + 1);
    }
}

int put_xvalidation(sikvo_bundle *out, const MatrixXd &XVC, const regls_spec &spec)
{
    Eigen::Index imin = 0;
    XVC.col(0).minCoeff(&imin);
    int i1se = (int) imin;
    // Takes the first penalty on the path whose mean error is within one standard error of the
    // minimum. For means 5, 3.2, 3 and 3.4 with a standard error of 0.5 at the minimum, the limit
    // is 3.5 and index 1 is chosen. The scan ends at imin, which itself always qualifies when its
    // values are finite.
    for (int l = 0; l <= (int) imin; l++) {
        if (XVC(l, 0) <= XVC(imin, 0) + XVC(imin, 1)) { i1se = l; break; }
    }
    put_matrix(out, "XVC", XVC);
    sikvo_bundle_set_int(out, "idxmin", (int) imin + 1);
    sikvo_bundle_set_int(out, "idx1se", i1se + 1);
    sikvo_bundle_set_scalar(out, "lfmin", spec.lfrac[(size_t) imin]);
    sikvo_bundle_set_scalar(out, "lf1se", spec.lfrac[(size_t) i1se]);
    return spec.use_1se ? i1se : (int) imin;
}

} // namespace

// Gathers the data, reads the settings, fits the path on the full sample and stores the results in
// a new bundle. Cross-validation only picks a column of that full-sample path; its fold
// coefficients are not kept. On bad input it returns null with *err set.
sikvo_bundle *regls_bundle(int yv, const int *xlist, const sikvo_bundle *parms,
                           const dataset_record *dset, int *err)
{
    *err = 0;
    std::vector<int> xv;
    for (int i = 1; xlist != nullptr && i <= xlist[0]; i++) {
        // The dependent variable, series 0 and indexes outside the dataset are dropped from the
        // list without an error.
        if (xlist[i] > 0 && xlist[i] < dset->v && xlist[i] != yv) xv.push_back(xlist[i]);
    }
    if (dset == nullptr || yv <= 0 || yv >= dset->v || xv.empty()) {
        sikvo_errmsg_set("regls: a dependent variable and at least one regressor are needed");
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    MatrixXd X;
    VectorXd y;
    regls_spec spec;
    *err = gather(yv, xv, dset, X, y);
    if (!*err) *err = read_spec(parms, (int) X.rows(), (int) X.cols(), spec);
    if (*err) return nullptr;

    double lmax = lambda_max(standardise(X, y), spec.alpha);
    std::vector<double> lambdas;
    for (double f : spec.lfrac) lambdas.push_back(f * lmax);
    MatrixXd B = fit_path(X, y, lambdas, spec);

    sikvo_bundle *out = sikvo_bundle_new();
    sikvo_bundle_set_string(out, "estimator", estimator_name(spec.alpha));
    sikvo_bundle_set_scalar(out, "alpha", spec.alpha);
    sikvo_bundle_set_int(out, "nobs", (int) X.rows());
    sikvo_bundle_set_string(out, "depvar", dset->varname[yv]);
    put_list(out, "xlist", xv);
    put_matrix(out, "lfrac", Eigen::Map<const VectorXd>(spec.lfrac.data(), (Eigen::Index) spec.lfrac.size()));
    put_matrix(out, "lambda", Eigen::Map<const VectorXd>(lambdas.data(), (Eigen::Index) lambdas.size()));
    sikvo_bundle_set_scalar(out, "lambda_max", lmax);
    put_matrix(out, "B", B);
    put_fit_stats(out, X, y, B, lambdas, spec.alpha);
    // -1 means that no penalty has been singled out: several were fitted and none chosen by
    // cross-validation.
    int idx = lambdas.size() == 1 ? 0 : -1;
    sikvo_bundle_set_int(out, "xvalidated", spec.xvalidate ? 1 : 0);
    if (spec.xvalidate) idx = put_xvalidation(out, cross_validate(X, y, lambdas, spec), spec);
    // Without a choice the last column is used, so "nzX" describes the final penalty on the path.
    // The "b" and "idx" stored along with it are then deleted, and regls_print shows no
    // coefficient block.
    put_choice(out, B, xv, idx < 0 ? (int) B.cols() - 1 : idx);
    if (idx < 0) {
        sikvo_bundle_delete_data(out, "b");
        sikvo_bundle_delete_data(out, "idx");
    }
    return out;
}

namespace {

// A null matrix or an index beyond its size gives NaN, so a table cell can be printed without a
// check by the caller.
double mat_at(const sikvo_matrix *m, int i, int j = 0)
{
    return m != nullptr && i < m->rows && j < m->cols ? m->val[i + j * m->rows] : NAN;
}

int nonzero_slopes(const sikvo_matrix *B, int col)
{
    int nz = 0;
    for (int i = 1; i < B->rows; i++) nz += B->val[i + col * B->rows] != 0;
    return nz;
}

void print_coefficients(const sikvo_bundle *b, const int *xl, const dataset_record *d, PRN *prn)
{
    int e = 0;
    const sikvo_matrix *coef = sikvo_bundle_get_matrix(b, "b", &e);
    // Back from the stored index, which counts from 1, to a column index for mat_at.
    int idx = sikvo_bundle_get_int(b, "idx", &e) - 1;
    const sikvo_matrix *lf = sikvo_bundle_get_matrix(b, "lfrac", &e);
    const sikvo_matrix *lam = sikvo_bundle_get_matrix(b, "lambda", &e);
    const sikvo_matrix *r2 = sikvo_bundle_get_matrix(b, "R2", &e);
    if (e) return;
    pprintf(prn, "lambda fraction %g, lambda = %g, R-squared = %.6f\n\n", mat_at(lf, idx),
            mat_at(lam, idx), mat_at(r2, idx));
    pprintf(prn, "  %-16s %14.8g\n", "const", coef->val[0]);
    for (int i = 1; i <= xl[0] && i < coef->rows; i++) {
        const char *name = xl[i] < d->v ? d->varname[xl[i]] : "?";
        // Zero slopes are left out of the list and only counted below it.
        if (coef->val[i] != 0) pprintf(prn, "  %-16s %14.8g\n", name, coef->val[i]);
    }
    int zeros = coef->rows - 1 - nonzero_slopes(coef, 0);
    if (zeros > 0) pprintf(prn, "\n  (%d coefficients are zero)\n", zeros);
    pputs(prn, "\n");
}

void print_path(const sikvo_bundle *b, PRN *prn)
{
    int e = 0;
    const sikvo_matrix *B = sikvo_bundle_get_matrix(b, "B", &e);
    const sikvo_matrix *lf = sikvo_bundle_get_matrix(b, "lfrac", &e);
    const sikvo_matrix *lam = sikvo_bundle_get_matrix(b, "lambda", &e);
    const sikvo_matrix *r2 = sikvo_bundle_get_matrix(b, "R2", &e);
    if (e || B->cols < 2) return;
    int e2 = 0;
    // "XVC" is there only after cross-validation, so its lookup has an error code of its own, and
    // the pointer decides whether the two extra columns are printed.
    const sikvo_matrix *xvc = sikvo_bundle_get_matrix(b, "XVC", &e2);
    pprintf(prn, "  %10s %14s %8s %10s", "lfrac", "lambda", "nonzero", "R-squared");
    if (xvc != nullptr) pprintf(prn, " %14s %12s", "mean MSE", "se");
    pputs(prn, "\n");
    for (int l = 0; l < B->cols; l++) {
        pprintf(prn, "  %10.6f %14.6g %8d %10.6f", mat_at(lf, l), mat_at(lam, l),
                nonzero_slopes(B, l), mat_at(r2, l));
        if (xvc != nullptr) pprintf(prn, " %14.6g %12.6g", mat_at(xvc, l, 0), mat_at(xvc, l, 1));
        pputs(prn, "\n");
    }
    pputs(prn, "\n");
}

} // namespace

void regls_print(const sikvo_bundle *b, const dataset_record *dset, PRN *prn)
{
    int e = 0;
    const char *est = sikvo_bundle_get_string(b, "estimator", &e);
    const char *dep = sikvo_bundle_get_string(b, "depvar", &e);
    int n = sikvo_bundle_get_int(b, "nobs", &e);
    // a copy of the bundle's list, freed on return
    std::unique_ptr<int, decltype(&free)> held(sikvo_bundle_get_list(b, "xlist", &e), &free);
    const int *xl = held.get();
    // One test covers the lookups above: e is checked before est and dep are used as strings.
    if (e || prn == nullptr || xl == nullptr) return;
    pprintf(prn, "\n%s, using %d observations\n", est, n);
    if (strcmp(est, "Elastic net") == 0) {
        pprintf(prn, "alpha = %g\n", sikvo_bundle_get_scalar(b, "alpha", &e));
    }
    pprintf(prn, "Dependent variable: %s, %d regressors, lambda_max = %g\n\n", dep, xl[0],
            sikvo_bundle_get_scalar(b, "lambda_max", &e));
    print_path(b, prn);
    if (sikvo_bundle_has_key(b, "XVC")) {
        pprintf(prn, "Cross-validation: minimum MSE at lambda fraction %g, "
                     "within one standard error at %g\n\n",
                sikvo_bundle_get_scalar(b, "lfmin", &e), sikvo_bundle_get_scalar(b, "lf1se", &e));
    }
    if (sikvo_bundle_has_key(b, "b")) print_coefficients(b, xl, dset, prn);
}
