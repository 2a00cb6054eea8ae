// Least squares by Householder QR read straight from the data's columns.
// The rows are cut into ranges, one per thread; a range is reduced to
// the triangular factor of [X y] a block of rows at a time (the block
// stacked under the factor so far, then reduced again), and the factors
// of the ranges are stacked and reduced once more. Only a block of rows
// that fits the cache is ever copied, the result is that of Householder
// QR on the whole matrix, and dropping a collinear column works on the
// small factor alone.
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "models_internal.h"

namespace models {

namespace {

using Eigen::Index;

const Index BLOCK_ROWS = 512;
// Rows times columns below which one thread does all the work.
const double PARALLEL_CELLS = 1e6;

// Reduces a tall matrix in place to its triangular factor (on top).
void reduce(Eigen::Ref<Eigen::MatrixXd> A)
{
    Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(A);
    A.topRows(std::min(A.rows(), A.cols())).triangularView<Eigen::StrictlyLower>().setZero();
}

// The p x p triangular factor of rows [from, to) of the columns.
Eigen::MatrixXd factor_rows(const std::vector<const double *> &cols, Index from, Index to)
{
    const Index p = (Index) cols.size();
    Eigen::MatrixXd buf = Eigen::MatrixXd::Zero(p + BLOCK_ROWS, p);
    for (Index r0 = from; r0 < to; r0 += BLOCK_ROWS) {
        const Index m = std::min(BLOCK_ROWS, to - r0);
        for (Index j = 0; j < p; j++) {
            buf.col(j).segment(p, m) = Eigen::Map<const Eigen::VectorXd>(cols[(size_t) j] + r0, m);
        }
        reduce(buf.topRows(p + m));
    }
    return buf.topRows(p);
}

// Runs f(j, from, to) on the ranges of rows cut for the threads.
template <class F>
void each_range(Index n, Index p, F &&f)
{
    const Index hw = std::max<Index>(1, (Index) std::thread::hardware_concurrency());
    const Index parts = std::clamp<Index>((Index) ((double) n * (double) p / PARALLEL_CELLS), 1,
                                          std::min<Index>(hw, 16));
    std::vector<std::thread> threads;
    auto bounds = [n, parts](Index j) { return n / parts * j + std::min(j, n % parts); };
    for (Index j = 1; j < parts; j++) {
        try {
            threads.emplace_back([&f, j, &bounds] { f(j, bounds(j), bounds(j + 1)); });
        } catch (...) {
            f(j, bounds(j), bounds(j + 1));
        }
    }
    f(0, bounds(0), bounds(1));
    for (std::thread &t : threads) t.join();
}

// The triangular factor of [X y], all rows.
Eigen::MatrixXd factor_all(const ls_columns &c)
{
    std::vector<const double *> cols = c.x;
    cols.push_back(c.y);
    const Index p = (Index) cols.size();
    const Index hw = std::max<Index>(1, (Index) std::thread::hardware_concurrency());
    std::vector<Eigen::MatrixXd> parts((size_t) std::min<Index>(hw, 16));
    each_range(c.n, p, [&](Index j, Index from, Index to) { parts[(size_t) j] = factor_rows(cols, from, to); });
    parts.erase(std::remove_if(parts.begin(), parts.end(), [](const Eigen::MatrixXd &R) { return R.size() == 0; }),
                parts.end());
    if (parts.size() == 1) return parts[0];
    Eigen::MatrixXd stack((Index) parts.size() * p, p);
    for (size_t j = 0; j < parts.size(); j++) stack.middleRows((Index) j * p, p) = parts[j];
    reduce(stack);
    return stack.topRows(p);
}

// The factor of the columns kept (and y, the last column of R).
Eigen::MatrixXd keep_columns(const Eigen::MatrixXd &R, const std::vector<int> &kept)
{
    const Index p = R.cols();
    Eigen::MatrixXd A(p, (Index) kept.size() + 1);
    for (size_t j = 0; j < kept.size(); j++) A.col((Index) j) = R.col(kept[j]);
    A.col(A.cols() - 1) = R.col(p - 1);
    reduce(A);
    return A.topRows(A.cols());
}

// The first column whose pivot is negligible beside its norm, or -1.
int negligible_pivot(const Eigen::MatrixXd &R, const Eigen::VectorXd &norms, const std::vector<int> &kept)
{
    const double tol = 1e-9;
    for (int j = 0; j < (int) kept.size(); j++) {
        double scale = norms(kept[(size_t) j]);
        if (!(std::fabs(R(j, j)) > tol * scale) || scale == 0) return j;
    }
    return -1;
}

// u = y - X b over the columns kept, and its sum of squares.
double residuals(const ls_columns &c, const std::vector<int> &kept, const Eigen::VectorXd &b,
                 Eigen::VectorXd &u)
{
    u.resize(c.n);
    const Index hw = std::max<Index>(1, (Index) std::thread::hardware_concurrency());
    std::vector<double> ss((size_t) std::min<Index>(hw, 16), 0.0);
    each_range(c.n, (Index) kept.size() + 1, [&](Index j, Index from, Index to) {
        double s = 0;
        for (Index r0 = from; r0 < to; r0 += BLOCK_ROWS) {
            const Index m = std::min(BLOCK_ROWS, to - r0);
            auto seg = u.segment(r0, m);
            seg = Eigen::Map<const Eigen::VectorXd>(c.y + r0, m);
            for (size_t i = 0; i < kept.size(); i++) {
                seg -= b((Index) i) * Eigen::Map<const Eigen::VectorXd>(c.x[(size_t) kept[i]] + r0, m);
            }
            s += seg.squaredNorm();
        }
        ss[(size_t) j] = s;
    });
    double ess = 0;
    for (double s : ss) ess += s;
    return ess;
}

// X'(y - X b) over the columns kept, with the residuals and the sums
// carried in extended precision.
Eigen::VectorXd cross_residual(const ls_columns &c, const std::vector<int> &kept, const Eigen::VectorXd &b)
{
    using ext = long double;
    const size_t k = kept.size();
    const Index hw = std::max<Index>(1, (Index) std::thread::hardware_concurrency());
    std::vector<std::vector<ext>> part((size_t) std::min<Index>(hw, 16), std::vector<ext>(k, 0.0L));
    each_range(c.n, (Index) k + 1, [&](Index j, Index from, Index to) {
        std::vector<ext> r((size_t) BLOCK_ROWS);
        std::vector<ext> &acc = part[(size_t) j];
        for (Index r0 = from; r0 < to; r0 += BLOCK_ROWS) {
            const Index m = std::min(BLOCK_ROWS, to - r0);
            for (Index i = 0; i < m; i++) r[(size_t) i] = c.y[r0 + i];
            for (size_t q = 0; q < k; q++) {
                const double *x = c.x[(size_t) kept[q]] + r0;
                const ext bq = b((Index) q);
                for (Index i = 0; i < m; i++) r[(size_t) i] -= x[i] * bq;
            }
            for (size_t q = 0; q < k; q++) {
                const double *x = c.x[(size_t) kept[q]] + r0;
                ext s = 0;
                for (Index i = 0; i < m; i++) s += x[i] * r[(size_t) i];
                acc[q] += s;
            }
        }
    });
    Eigen::VectorXd g((Index) k);
    for (size_t q = 0; q < k; q++) {
        ext s = 0;
        for (const std::vector<ext> &a : part) s += a[q];
        g((Index) q) = (double) s;
    }
    return g;
}

// Refines b by the corrected semi-normal equations: the correction
// solves R'R d = X'(y - X b) with the right-hand side formed in extended
// precision. This wins back the digits that Householder QR loses on
// ill-conditioned problems with large residuals.
template <class Tri>
void refine(const ls_columns &c, const std::vector<int> &kept, const Tri &Rx, Eigen::VectorXd &b)
{
    const double eps = std::numeric_limits<double>::epsilon();
    for (int pass = 0; pass < 3; pass++) {
        Eigen::VectorXd d = Rx.solve(Rx.transpose().solve(cross_residual(c, kept, b)));
        b += d;
        if (!(d.cwiseAbs().maxCoeff() > 4 * eps * b.cwiseAbs().maxCoeff())) break;
    }
}

} // namespace

int ls_solve_columns(const ls_columns &c, ls_fit &fit)
{
    fit.kept.clear();
    for (int j = 0; j < (int) c.x.size(); j++) fit.kept.push_back(j);
    const Index k0 = (Index) c.x.size();
    if (c.n < k0) {
        sikvo_errmsg_sprintf("Insufficient observations: %d for %d parameters", (int) c.n, (int) k0);
        return ERR_TOO_FEW_OBS;
    }
    const Eigen::MatrixXd R0 = factor_all(c);
    // the norms of the columns of X are those of the columns of its factor
    const Eigen::VectorXd norms = R0.leftCols(k0).colwise().norm();
    Eigen::MatrixXd R = R0;
    for (;;) {
        const int drop = negligible_pivot(R, norms, fit.kept);
        if (drop < 0) break;
        fit.kept.erase(fit.kept.begin() + drop);
        if (fit.kept.empty()) {
            sikvo_errmsg_set("No regressors are left after dropping collinear ones");
            return ERR_SINGULAR;
        }
        R = keep_columns(R0, fit.kept);
    }
    const Index k = (Index) fit.kept.size();
    auto Rx = R.topLeftCorner(k, k).triangularView<Eigen::Upper>();
    fit.b = Rx.solve(R.col(k).head(k));
    if (c.refine) refine(c, fit.kept, Rx, fit.b);
    Eigen::MatrixXd Rinv = Rx.solve(Eigen::MatrixXd::Identity(k, k));
    fit.XtXi = Rinv * Rinv.transpose();
    fit.ess = residuals(c, fit.kept, fit.b, fit.u);
    return 0;
}

} // namespace models
