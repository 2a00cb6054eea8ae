// CUSUM and CUSUMSQ tests of parameter stability from the recursive
// residuals of an OLS model; CUSUM carries the Harvey-Collier t test.
#include <cmath>
#include <vector>

#include "models_internal.h"
#include "sikvo/modelprint.h"
#include "sikvo/modeltests.h"
#include "sikvo/plot.h"

namespace models {

// For each row t after the first k, fits the model on the rows before it and takes the error in
// predicting row t, scaled to the variance of a single error. With stable parameters and regular
// errors the results are uncorrelated with equal variance. w(0) belongs to row k.
int recursive_residuals(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, Eigen::VectorXd &w)
{
    const int n = (int) X.rows(), k = (int) X.cols();
    if (n - k < 3) {
        sikvo_errmsg_set("Too few observations for recursive residuals");
        return ERR_TOO_FEW_OBS;
    }
    w.resize(n - k);
    for (int t = k; t < n; t++) {
        Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(X.topRows(t));
        // The first k rows alone must determine the k coefficients. A dummy that is still zero in
        // all of them, for example, ends the test here.
        if (qr.rank() < k) {
            sikvo_errmsg_set("The first observations do not identify the model");
            return ERR_SINGULAR;
        }
        const Eigen::VectorXd b = qr.solve(y.head(t));
        const Eigen::MatrixXd XtXi = (X.topRows(t).transpose() * X.topRows(t)).inverse();
        const Eigen::RowVectorXd x = X.row(t);
        // The root adds the uncertainty of b to that of y(t). With a constant only and y starting
        // 1, 3: b = 1 and w(0) = 2 / sqrt(2) = 1.414.
        w(t - k) = (y(t) - x.dot(b)) / std::sqrt(1.0 + x * XtXi * x.transpose());
    }
    return 0;
}

} // namespace models

namespace {

// The 95% bound of the CUSUM path at its i-th of m points.
double cusum_bound(int i, int m)
{
    // i counts from zero, hence i + 1. For m = 25 the bound grows in a straight line from 5.12 at
    // the first point to 14.22 at the last.
    return 0.948 * (std::sqrt((double) m) + 2.0 * (i + 1) / std::sqrt((double) m));
}

void print_cusum(const Eigen::VectorXd &path, const models::reg_data &rd, int k, bool squares,
                 const dataset_record *dset, PRN *prn)
{
    const int m = (int) path.size();
    pprintf(prn, squares ? "\nCUSUMSQ test for stability of parameters\n\n"
                         : "\nCUSUM test for stability of parameters\n\n");
    if (!squares) {
        pprintf(prn, "Cumulated sum of scaled recursive residuals, with the 95%% bounds\n\n");
    } else {
        pprintf(prn, "Cumulated sum of squared recursive residuals (share of the total)\n\n");
    }
    for (int i = 0; i < m; i++) {
        char obs[OBSLEN];
        // The first k observations have no recursive residual, so point i of the path belongs to
        // observation k + i of the sample.
        model_obs_label(dset, rd.obs[(size_t) (k + i)], obs);
        if (squares) {
            pprintf(prn, "%10s %10.4f\n", obs, path(i));
        } else {
            const double bound = cusum_bound(i, m);
            pprintf(prn, "%10s %10.4f %s\n", obs, path(i), std::fabs(path(i)) > bound ? "*" : "");
        }
    }
}

// The path over its observations; CUSUM with its 95% band.
int plot_cusum(const Eigen::VectorXd &path, const models::reg_data &rd, int k, bool squares,
               const dataset_record *dset)
{
    const int m = (int) path.size();
    std::vector<int> obs((size_t) m);
    std::vector<double> lo((size_t) m), hi((size_t) m);
    for (int i = 0; i < m; i++) {
        obs[(size_t) i] = rd.obs[(size_t) (k + i)];
        hi[(size_t) i] = cusum_bound(i, m);
        lo[(size_t) i] = -hi[(size_t) i];
    }
    // Null pointers in place of the band tell the plot to draw the CUSUMSQ path without one.
    return plot_test_path(PT_CUSUM, obs.data(), path.data(), squares ? nullptr : lo.data(),
                          squares ? nullptr : hi.data(), m, squares ? "CUSUMSQ plot" : "CUSUM plot",
                          squares ? "CUSUMSQ" : "CUSUM", dset);
}

} // namespace

int cusum_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (pmod == nullptr || pmod->ci != OLS) {
        sikvo_errmsg_set("This test only implemented for OLS models");
        return ERR_INVALID_ARG;
    }
    models::reg_data rd;
    // The residuals build on the order of the observations, so the check for gaps comes before the
    // data are fetched.
    int err = models::need_consecutive_obs(pmod, dset, (opt & OPT_R) ? "The CUSUMSQ test" : "The CUSUM test");
    if (!err) err = models::model_data(pmod, dset, rd);
    Eigen::VectorXd w;
    if (!err) err = models::recursive_residuals(rd.X, rd.y, w);
    if (err) return err;
    const int m = (int) w.size(), k = (int) rd.X.cols();
    const double mean = w.mean(), sd = std::sqrt((w.array() - mean).square().sum() / (m - 1));
    const bool squares = (opt & OPT_R) != 0;
    Eigen::VectorXd path(m);
    double acc = 0;
    const double ssq = w.squaredNorm();
    for (int i = 0; i < m; i++) {
        acc += squares ? w(i) * w(i) : w(i);
        // The squared path is a share of the total and ends at 1: w = (1, -1, 2) gives 0.17, 0.33,
        // 1. The plain path is measured in standard deviations of w.
        path(i) = squares ? acc / ssq : acc / sd;
    }
    if (!(opt & OPT_I) && prn != nullptr) print_cusum(path, rd, k, squares, dset, prn);
    if (!squares) {
        // A t test that the recursive residuals have mean zero; it equals the last point of the
        // CUSUM path divided by sqrt(m).
        const double hc = std::sqrt((double) m) * mean / sd;
        const double pv = models::t_pvalue_2(hc, m - 1);
        if (!(opt & OPT_I) && prn != nullptr) {
            pprintf(prn, "\nHarvey-Collier t(%d) = %g with p-value %.4g\n\n", m - 1, hc, pv);
        }
        models::attach_test(pmod, opt, TEST_CUSUM, TESTSTAT_HARVEY_COLLIER, 0, m - 1, 0, hc, pv, nullptr);
    }
    // OPT_I suppresses both the printing and the plot, OPT_Q the plot alone.
    return ((opt & (OPT_Q | OPT_I)) || sikvo_no_plots()) ? 0 : plot_cusum(path, rd, k, squares, dset);
}
