// The QLR test: the largest Chow F over the break points of the middle 70
// percent of the sample, with its asymptotic p-value.
#include <cmath>
#include <string>
#include <vector>

#include "models_internal.h"
#include "sikvo/modelprint.h"
#include "sikvo/modeltests.h"
#include "sikvo/plot.h"

namespace {

// Fits the model separately before and after each candidate row and takes the largest resulting F
// as evidence of a break. QLR_test gathers the data and bounds the search, chow_path records the F
// values, and the maximum goes to qlr_asy_pvalue before the result is printed, attached to the
// model and plotted. Rows in the path index the gathered data, so rd.obs must translate them
// before they are shown.
constexpr double QLR_TRIM = 0.15;

struct qlr_path {
    std::vector<int> rows;     // first row of the second regime
    std::vector<double> F;
};

double ess_of(const Eigen::MatrixXd &X, const Eigen::VectorXd &y)
{
    return models::aux_ess(X, y);
}

// Chow F statistics for a break at each admissible row.
int chow_path(const models::reg_data &rd, int lo, int hi, qlr_path &path)
{
    const int n = (int) rd.y.size(), k = (int) rd.X.cols();
    const double ess_r = ess_of(rd.X, rd.y);
    const int dfd = n - 2 * k;
    for (int tau = lo; tau <= hi; tau++) {
        // tau is also the size of the first regime: with n = 100 and tau = 40 the halves are rows
        // 0 to 39 and 40 to 99.
        const double ess_u = ess_of(rd.X.topRows(tau), rd.y.head(tau)) +
                             ess_of(rd.X.bottomRows(n - tau), rd.y.tail(n - tau));
        // One failed half ends the whole search, and a zero sum would be a zero divisor below.
        if (!std::isfinite(ess_u) || ess_u <= 0) {
            sikvo_errmsg_set("QLR test: a sub-sample regression could not be estimated");
            return ERR_SINGULAR;
        }
        path.rows.push_back(tau);
        // With ess_r = 120, ess_u = 100, k = 2 and dfd = 96, F is 10 / (100 / 96) = 9.6.
        path.F.push_back(((ess_r - ess_u) / k) / (ess_u / dfd));
    }
    return 0;
}

int write_qlr_plot(const qlr_path &path, const models::reg_data &rd, const dataset_record *dset)
{
    std::vector<int> obs;
    for (int r : path.rows) obs.push_back(rd.obs[(size_t) r]);
    return plot_test_path(PT_GENERIC, obs.data(), path.F.data(), nullptr, nullptr, (int) obs.size(),
                          "Chow F-test for break", "F", dset);
}

} // namespace

double qlr_asy_pvalue(double X2, int df, double trim)
{
    // The negated comparisons also reject NaN.
    if (!(X2 > 0) || df < 1 || !(trim > 0 && trim < 0.5)) return NAN;
    const double c = X2, p = df;
    const double lambda = ((1 - trim) * (1 - trim)) / (trim * trim);
    // Summed in logs so that large powers and gamma values do not overflow.
    const double lead = std::exp(0.5 * p * std::log(c) - 0.5 * c - 0.5 * p * std::log(2.0) - std::lgamma(0.5 * p));
    const double approx = lead * ((1 - p / c) * std::log(lambda) + 2 / c);
    // the supremum is at least the statistic at any one point
    const double floor = models::chisq_pvalue(c, p);
    // The approximation can go negative when c is below p, and the floor then takes over.
    double pv = std::isfinite(approx) ? std::max(approx, floor) : floor;
    return std::min(pv, 1.0);
}

int QLR_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (pmod == nullptr || pmod->ci != OLS) {
        sikvo_errmsg_set("This test only implemented for OLS models");
        return ERR_INVALID_ARG;
    }
    models::reg_data rd;
    int err = models::model_data(pmod, dset, rd);
    if (err) return err;
    const int n = (int) rd.y.size(), k = (int) rd.X.cols();
    // Each regime needs at least k rows: n = 20 and k = 5 give lo = 5 and hi = 15, although
    // trimming alone would allow fewer.
    const int lo = std::max((int) std::ceil(QLR_TRIM * n), k);
    const int hi = std::min(n - lo, n - k);
    if (hi < lo || n - 2 * k <= 0) {
        sikvo_errmsg_set("QLR test: insufficient observations");
        return ERR_TOO_FEW_OBS;
    }
    qlr_path path;
    err = chow_path(rd, lo, hi, path);
    if (err) return err;
    size_t best = 0;
    for (size_t i = 1; i < path.F.size(); i++) {
        // The strict comparison keeps the earliest row on a tie.
        if (path.F[i] > path.F[best]) best = i;
    }
    const double Fmax = path.F[best];
    // Multiplying by k puts F on the chi-square scale.
    const double pv = qlr_asy_pvalue(k * Fmax, k, QLR_TRIM);
    char obs[OBSLEN];
    model_obs_label(dset, rd.obs[(size_t) path.rows[best]], obs);
    if (!(opt & OPT_I)) {
        pprintf(prn, "\nQuandt likelihood ratio test for structural break at an unknown point,\n"
                     "with %d percent trimming:\n", (int) std::lround(100 * QLR_TRIM));
        pprintf(prn, "  The maximum F(%d, %d) = %g occurs at observation %s\n", k, n - 2 * k, Fmax, obs);
        pprintf(prn, "  Asymptotic p-value = %.6g for chi-square(%d) = %g\n\n", pv, k, k * Fmax);
    }
    const std::string where = std::string("at observation ") + obs;
    models::attach_test(pmod, opt, TEST_QLR, TESTSTAT_SUP_WALD, 0, k, n - 2 * k, Fmax, pv, where.c_str());
    if (!(opt & (OPT_Q | OPT_I)) && !sikvo_no_plots()) {
        // A plotting error is returned even though the test is already attached.
        err = write_qlr_plot(path, rd, dset);
    }
    return err;
}
