// Correlation and covariance matrices, principal components and
// Mahalanobis distances.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <Eigen/Dense>

#include "sikvo/cmd.h"
#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"
#include "stats_internal.h"

using namespace stats_detail;

// Position of element (i, j) in the upper triangle of a symmetric m x m matrix packed by rows. For
// m = 4, (0, 0) is 0, (1, 3) is 4 - 1 + 3 = 6 and (3, 3) is 9, the last of ten. The swap makes (3,
// 1) find the same element as (1, 3). Both indices must lie in 0..m-1.
int ijton(int i, int j, int m)
{
    if (i > j) std::swap(i, j);
    return m * i - i * (i + 1) / 2 + j;
}

// Also used on half-built matrices, where members not yet allocated are null. The names are freed
// with c->dim, so dim must be set before names.
void free_vmatrix(VMatrix *c)
{
    if (c == nullptr) return;
    strings_array_free(c->names, c->dim);
    free(c->vec);
    free(c->list);
    free(c->xbar);
    free(c->ssx);
    free(c);
}

namespace {

VMatrix *vmatrix_new(int ci, const int *list, const dataset_record *dset)
{
    int m = list[0];
    // Zeroed memory leaves xbar and ssx null until fill_listwise sets them; save_components tests
    // for that.
    VMatrix *c = (VMatrix *) calloc(1, sizeof(VMatrix));
    if (c == nullptr) return nullptr;
    c->ci = ci;
    c->dim = m;
    c->t1 = dset->t1;
    c->t2 = dset->t2;
    c->names = strings_array_new_with_length(m, VNAMELEN);
    // Only the upper triangle is stored: four series need 10 numbers. The values are left unset
    // for one of the fill functions.
    c->vec = (double *) malloc((size_t) (m * (m + 1) / 2) * sizeof(double));
    c->list = sikvo_list_copy(list);
    if (c->names == nullptr || c->vec == nullptr || c->list == nullptr) {
        free_vmatrix(c);
        return nullptr;
    }
    // list is 1-based with its count first, hence i + 1. Names that are too long are cut to fit.
    for (int i = 0; i < m; i++) snprintf(c->names[i], VNAMELEN, "%s", dset->varname[list[i + 1]]);
    return c;
}

// Correlation of x and y over the observations where both are finite.
double pair_corr(const double *x, const double *y, int t1, int t2, int *n)
{
    // The means come from a first pass over the same pairs as the second, so a value of x whose
    // partner is missing affects neither the mean nor the sums.
    double sx = 0, sy = 0;
    int k = 0;
    for (int t = t1; t <= t2; t++) {
        if (ok(x[t]) && ok(y[t])) { sx += x[t]; sy += y[t]; k++; }
    }
    *n = k;
    if (k < 2) return NADBL;
    double mx = sx / k, my = sy / k, sxx = 0, syy = 0, sxy = 0;
    for (int t = t1; t <= t2; t++) {
        if (ok(x[t]) && ok(y[t])) {
            double dx = x[t] - mx, dy = y[t] - my;
            sxx += dx * dx; syy += dy * dy; sxy += dx * dy;
        }
    }
    // A series that is constant over the shared observations has no correlation and gives a
    // missing value, which print_corrmat shows as NA.
    return (sxx > 0 && syy > 0) ? sxy / std::sqrt(sxx * syy) : NADBL;
}

// Rows t of the sample complete for every series of list, as an
// n x m matrix.
Eigen::MatrixXd complete_rows(const int *list, const dataset_record *dset, std::vector<int> *rows)
{
    // Row r of the result came from observation keep[r]. get_mahal_distances uses this through
    // rows to put its distances back at the right dates; callers that don't need it pass null.
    int m = list[0];
    std::vector<int> keep;
    for (int t = dset->t1; t <= dset->t2; t++) {
        bool all = true;
        for (int i = 1; i <= m && all; i++) all = ok(dset->Z[list[i]][t]);
        if (all) keep.push_back(t);
    }
    Eigen::MatrixXd X((Eigen::Index) keep.size(), m);
    for (size_t r = 0; r < keep.size(); r++) {
        for (int i = 0; i < m; i++) X((Eigen::Index) r, i) = dset->Z[list[i + 1]][keep[r]];
    }
    if (rows) *rows = keep;
    return X;
}

// Each coefficient uses all observations its own pair has, so different cells may rest on
// different samples. c->n is the smallest of these counts.
int fill_pairwise(VMatrix *c, const dataset_record *dset)
{
    int m = c->dim, nmin = dset->t2 - dset->t1 + 1;
    for (int i = 0; i < m; i++) {
        for (int j = i; j < m; j++) {
            int n = 0;
            const double *x = dset->Z[c->list[i + 1]], *y = dset->Z[c->list[j + 1]];
            double r = (i == j) ? 1.0 : pair_corr(x, y, c->t1, c->t2, &n);
            // The diagonal is 1 by definition, but the call is still needed for its count of the
            // series' valid values; with a single series it is the only count there is.
            if (i == j) pair_corr(x, x, c->t1, c->t2, &n);
            c->vec[ijton(i, j, m)] = r;
            nmin = std::min(nmin, n);
        }
    }
    c->n = nmin;
    c->missing = nmin < dset->t2 - dset->t1 + 1;
    if (nmin < 2) {
        sikvo_errmsg_set("Insufficient observations for correlations");
        return ERR_TOO_FEW_OBS;
    }
    return 0;
}

// Uses one common set of rows for all cells, unlike fill_pairwise, so the result is a proper
// covariance or correlation matrix without negative eigenvalues beyond rounding. It also keeps the
// means and scales that save_components needs later.
int fill_listwise(VMatrix *c, const dataset_record *dset, bool covariance)
{
    Eigen::MatrixXd X = complete_rows(c->list, dset, nullptr);
    int n = (int) X.rows(), m = c->dim;
    c->n = n;
    c->missing = n < dset->t2 - dset->t1 + 1;
    // Must come before the division by n - 1 below.
    if (n < 2) {
        sikvo_errmsg_set("Insufficient observations for correlations");
        return ERR_TOO_FEW_OBS;
    }
    Eigen::RowVectorXd mean = X.colwise().mean();
    // X is centred in place, so S is the plain cross-product over n - 1.
    X.rowwise() -= mean;
    Eigen::MatrixXd S = (X.transpose() * X) / (n - 1);
    c->xbar = (double *) malloc((size_t) m * sizeof(double));
    c->ssx = (double *) malloc((size_t) m * sizeof(double));
    // Nothing is freed on the error returns, because corrlist releases the whole matrix.
    if (c->xbar == nullptr || c->ssx == nullptr) return ERR_NO_MEMORY;
    for (int i = 0; i < m; i++) {
        c->xbar[i] = mean(i);
        // ssx holds standard deviations here, not sums of squares. The loop below and
        // save_components divide by them.
        c->ssx[i] = std::sqrt(S(i, i));
        // Checked for all series before any cell is divided. A constant series is refused for a
        // covariance matrix too.
        if (!(S(i, i) > 0)) {
            sikvo_errmsg_sprintf("%s is constant over the sample", c->names[i]);
            return ERR_INVALID_ARG;
        }
    }
    for (int i = 0; i < m; i++) {
        for (int j = i; j < m; j++) {
            double v = S(i, j);
            c->vec[ijton(i, j, m)] = covariance ? v : v / (c->ssx[i] * c->ssx[j]);
        }
    }
    return 0;
}

} // namespace

// PCA takes complete rows and, with OPT_C, covariances; any other ci gives pairwise correlations.
// The result is null exactly when the error code is non-zero, and otherwise the caller releases it
// with free_vmatrix.
VMatrix *corrlist(int ci, const int *list, const dataset_record *dset, sikvo_opt opts, int *err)
{
    int e = check_list(list, dset, ci == PCA ? 2 : 1);
    VMatrix *c = e ? nullptr : vmatrix_new(ci == PCA ? PCA : CORR, list, dset);
    // A null matrix without an earlier error can only mean that allocation failed; an error from
    // check_list keeps its own code.
    if (!e && c == nullptr) e = ERR_NO_MEMORY;
    if (!e) {
        e = (ci == PCA) ? fill_listwise(c, dset, (opts & OPT_C) != 0) : fill_pairwise(c, dset);
        // This mark tells call_pca_plugin which title to print and save_components not to divide
        // by the standard deviations.
        if (ci == PCA && (opts & OPT_C)) c->ci = COVAR_MATRIX;
    }
    if (e) {
        free_vmatrix(c);
        c = nullptr;
    }
    if (err) *err = e;
    return c;
}

void print_corrmat(const VMatrix *c, const dataset_record *dset, PRN *prn)
{
    if (c == nullptr) return;
    int m = c->dim;
    bool corr = c->ci == CORR;
    pputc(prn, '\n');
    if (corr) {
        print_sample_line("Correlation coefficients", c->t1, c->t2, dset, prn);
        if (c->missing) pputs(prn, "(missing values were skipped)\n");
        int n = c->t2 - c->t1 + 1;
        pprintf(prn, "5%% critical value (two-tailed) = %.4f for n = %d\n\n", rhocrit(n, 0.05), n);
    } else {
        pputs(prn, "Covariance matrix\n\n");
    }
    // The upper triangle in blocks of five columns, row names at the right.
    for (int b0 = 0; b0 < m; b0 += 5) {
        // Seven series print as columns 0 to 4, then 5 and 6.
        int b1 = std::min(m, b0 + 5);
        for (int j = b0; j < b1; j++) pprintf(prn, "%13s", c->names[j]);
        pputc(prn, '\n');
        // Rows from b1 on would be blank in this block, as they lie wholly below the diagonal.
        for (int i = 0; i < b1; i++) {
            for (int j = b0; j < b1; j++) {
                if (j < i) {
                    pprintf(prn, "%13s", "");
                } else {
                    double v = c->vec[ijton(i, j, m)];
                    if (!ok(v)) pprintf(prn, "%13s", "NA");
                    else if (corr) pprintf(prn, "%13.4f", v);
                    else pputs(prn, fmt_num(v, 5, 13).c_str());
                }
            }
            pprintf(prn, "  %s\n", c->names[i]);
        }
        pputc(prn, '\n');
    }
}

namespace {

// Adds the series called name, or replaces the one of that name.
int save_named_series(dataset_record *dset, const char *name, const double *x, const char *label)
{
    int v = series_index(dset, name);
    // Index 0 is never replaced, and an index outside the dataset counts as not found.
    if (v > 0 && v < dset->v) {
        std::vector<double> copy(x, x + dset->n);
        int err = dataset_replace_series(dset, v, copy.data(), label, 0);
        if (err) return err;
    } else {
        v = dataset_add_named_series(dset, name, x);
        if (v < 0) return ERR_NO_MEMORY;
        series_set_label(dset, v, label);
    }
    return 0;
}

// Saves the first nsave components as PC1, PC2...: the loadings applied to
// the series (standardized for a correlation matrix) at each observation
// of the sample where all of them are present.
int save_components(const VMatrix *c, const Eigen::VectorXd &lam, const Eigen::MatrixXd &V, int nsave,
                    dataset_record *dset)
{
    const int m = c->dim;
    // Matrices filled by fill_pairwise have no means or scales and end here.
    if (dset == nullptr || c->list == nullptr || c->xbar == nullptr || c->ssx == nullptr) {
        sikvo_errmsg_set("The components cannot be saved without their data");
        return ERR_INVALID_ARG;
    }
    // One buffer serves all components. It covers the full dataset, not only the sample, because a
    // series needs a value for every observation.
    std::vector<double> x((size_t) dset->n);
    for (int k = 0; k < nsave; k++) {
        for (int t = 0; t < dset->n; t++) {
            double s = (t < dset->t1 || t > dset->t2) ? NADBL : 0.0;
            for (int i = 0; i < m && std::isfinite(s); i++) {
                const double z = dset->Z[c->list[i + 1]][t];
                // With mean 10, standard deviation 4 and loading 0.5, a value of 12 adds 0.25 for
                // a correlation matrix and 1 for a covariance matrix, where the units are kept.
                s = std::isfinite(z) ? s + V(i, k) * (z - c->xbar[i]) / (c->ci == COVAR_MATRIX ? 1.0 : c->ssx[i])
                                     : NADBL;
            }
            x[(size_t) t] = s;
        }
        char name[VNAMELEN], label[128];
        snprintf(name, sizeof name, "PC%d", k + 1);
        snprintf(label, sizeof label, "Component with eigenvalue = %.4f", lam(k));
        // A failure stops the loop, but components already saved stay in the dataset.
        int err = save_named_series(dset, name, x.data(), label);
        if (err) return err;
    }
    return 0;
}

} // namespace

int save_mahal_distances(const MahalDist *d, dataset_record *dset)
{
    // The distances hold one value per dataset observation, so a dataset whose length has changed
    // since they were computed is refused.
    if (d == nullptr || dset == nullptr || d->n != dset->n) {
        sikvo_errmsg_set("The distances do not match the dataset");
        return ERR_INVALID_ARG;
    }
    return save_named_series(dset, "mdist", d->d, "Mahalanobis distances");
}

// Either saves components, with OPT_D, or prints the analysis; saving returns before anything is
// printed. The matrix remains the caller's.
int call_pca_plugin(VMatrix *c, dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    if (c == nullptr || c->dim < 2) {
        sikvo_errmsg_set("Principal components need at least two series");
        return ERR_INVALID_ARG;
    }
    int m = c->dim;
    Eigen::MatrixXd S(m, m);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < m; j++) S(i, j) = c->vec[ijton(i, j, m)];
    // The solver returns eigenvalues in ascending order, each with its eigenvector in the column
    // of the same number.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(S);
    if (es.info() != Eigen::Success) {
        sikvo_errmsg_set("The eigen-analysis failed");
        return E_GENERIC;
    }
    // descending order; loadings signed so that the largest is positive
    Eigen::VectorXd lam = es.eigenvalues().reverse();
    // The columns must be reversed together with the eigenvalues, or lam(k) would no longer belong
    // to column k.
    Eigen::MatrixXd V = es.eigenvectors().rowwise().reverse();
    // An eigenvector's sign is arbitrary, so one is fixed to make output repeatable: (-0.8, 0.6)
    // becomes (0.8, -0.6).
    for (int k = 0; k < m; k++) {
        Eigen::Index imax;
        V.col(k).cwiseAbs().maxCoeff(&imax);
        if (V(imax, k) < 0) V.col(k) *= -1.0;
    }
    if (opts & OPT_D) {
        // all components, a given number, or those with eigenvalues above 1
        int nsave = 0, err = 0;
        const char *count = get_optval_string(PCA, OPT_O);
        // OPT_A wins over a given number. With neither, the loop stops at the first eigenvalue of
        // 1 or less, which suffices because they are in descending order: 2.1, 1.2, 0.7 saves two.
        if (opts & OPT_A) {
            nsave = m;
        } else if (count != nullptr && *count) {
            nsave = get_optval_int(PCA, OPT_O, &err);
        } else {
            while (nsave < m && lam(nsave) > 1.0) nsave++;
        }
        if (err || nsave < 0 || nsave > m) {
            sikvo_errmsg_sprintf("pca: the number of components to save must be between 1 and %d", m);
            return ERR_INVALID_ARG;
        }
        return save_components(c, lam, V, nsave, dset);
    }
    // The eigenvalues sum to the trace, which is m for a correlation matrix: with three series an
    // eigenvalue of 1.5 is a proportion of 0.5.
    double total = lam.sum();
    pprintf(prn, "\nPrincipal Components Analysis\n\n");
    pprintf(prn, "Eigenanalysis of the %s matrix\n\n",
            c->ci == COVAR_MATRIX ? "Covariance" : "Correlation");
    pputs(prn, "Component  Eigenvalue  Proportion   Cumulative\n");
    double cum = 0;
    for (int k = 0; k < m; k++) {
        cum += lam(k) / total;
        pprintf(prn, " %5d %12.4f %11.4f %12.4f\n", k + 1, lam(k), lam(k) / total, cum);
    }
    pputs(prn, "\nEigenvectors (component loadings)\n\n");
    pprintf(prn, "%-13s", "");
    for (int k = 0; k < m; k++) {
        char head[16];
        snprintf(head, sizeof head, "PC%d", k + 1);
        pprintf(prn, "%9s", head);
    }
    pputc(prn, '\n');
    for (int i = 0; i < m; i++) {
        pprintf(prn, "%-13s", c->names[i]);
        for (int k = 0; k < m; k++) pprintf(prn, "%9.3f", V(i, k));
        pputc(prn, '\n');
    }
    return 0;
}

// Accepts null and half-built objects, which get_mahal_distances relies on when an allocation
// fails.
void free_mahal_dist(MahalDist *d)
{
    if (d == nullptr) return;
    free(d->list);
    free(d->d);
    free(d);
}

// The array still belongs to d: it must not be freed by the caller and is gone after
// free_mahal_dist.
const double *mahal_dist_get_distances(const MahalDist *d) { return d ? d->d : nullptr; }

const int *mahal_dist_get_varlist(const MahalDist *d) { return d ? d->list : nullptr; }

// Computes each complete observation's distance from the sample means, scaled by the inverse
// covariance matrix, and prints the table as it goes. The caller releases the result with
// free_mahal_dist; on failure it is null and the code goes to err, if given.
MahalDist *get_mahal_distances(const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn, int *err)
{
    int e = check_list(list, dset, 1);
    MahalDist *md = nullptr;
    std::vector<int> rows;
    Eigen::MatrixXd X;
    if (!e) {
        X = complete_rows(list, dset, &rows);
        // Centred rows span at most n - 1 dimensions, so with no more rows than series the
        // covariance matrix is singular.
        if (X.rows() <= list[0]) {
            sikvo_errmsg_set("Insufficient observations for Mahalanobis distances");
            e = ERR_TOO_FEW_OBS;
        }
    }
    if (!e) {
        int n = (int) X.rows();
        Eigen::RowVectorXd mean = X.colwise().mean();
        X.rowwise() -= mean;
        Eigen::MatrixXd S = X.transpose() * X / (n - 1);
        Eigen::LDLT<Eigen::MatrixXd> ldlt(S);
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(S, Eigen::EigenvaluesOnly);
        double lmin = es.eigenvalues().minCoeff(), lmax = es.eigenvalues().maxCoeff();
        // The limit is relative to the largest eigenvalue, so rescaling all the data together
        // doesn't change the verdict. Written as a negation, the test also refuses NaN and an
        // all-zero matrix.
        if (ldlt.info() != Eigen::Success || !(lmin > 1e-12 * lmax)) {
            sikvo_errmsg_set("The covariance matrix is singular");
            e = ERR_SINGULAR;
        } else {
            // Zeroed so that the cleanup below can free whichever members were allocated.
            md = (MahalDist *) calloc(1, sizeof(MahalDist));
            if (md) {
                md->n = dset->n;
                md->list = sikvo_list_copy(list);
                md->d = (double *) malloc((size_t) dset->n * sizeof(double));
            }
            if (!md || !md->list || !md->d) {
                free_mahal_dist(md);
                md = nullptr;
                e = ERR_NO_MEMORY;
            }
        }
        if (md) {
            // Observations outside the sample or with a missing value are not in rows and keep
            // this marker.
            for (int t = 0; t < dset->n; t++) md->d[t] = NADBL;
            for (int r = 0; r < n; r++) {
                Eigen::VectorXd x = X.row(r).transpose();
                // x is already centred. Solving avoids forming the inverse; for one series with
                // variance 4 and deviation 3 this is sqrt(3 * 0.75) = 1.5. rows turns the matrix
                // row back into a dataset index.
                md->d[rows[(size_t) r]] = std::sqrt(x.dot(ldlt.solve(x)));
            }
            pputc(prn, '\n');
            print_sample_line("Mahalanobis distances from the centroid", dset->t1, dset->t2, dset, prn);
            pprintf(prn, "using the variables:\n");
            for (int i = 1; i <= list[0]; i++) pprintf(prn, " %s", dset->varname[list[i]]);
            pputs(prn, "\n\n");
            if (opts & OPT_V) {
                pputs(prn, "Covariance matrix:\n");
                for (int i = 0; i < list[0]; i++) {
                    for (int j = 0; j < list[0]; j++) pputs(prn, fmt_num(S(i, j), 5, 13).c_str());
                    pputc(prn, '\n');
                }
                pputc(prn, '\n');
            }
            // Lists the whole sample, including observations left without a distance.
            for (int t = dset->t1; t <= dset->t2; t++) {
                pprintf(prn, "%8s %s\n", obs_label(t, dset).c_str(), fmt_num(md->d[t], 6, 10).c_str());
            }
        }
    }
    if (err) *err = e;
    return md;
}
