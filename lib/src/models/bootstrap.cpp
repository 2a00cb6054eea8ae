// Bootstrap analysis of one coefficient of an OLS model by resampling
// its residuals: a confidence interval (percentile or studentized) or the
// p-value of the hypothesis that the coefficient is zero; the replicated
// values can be saved afterwards.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "models_internal.h"
#include "sikvo/datafiles.h"
#include "sikvo/estimators.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "sikvo/random.h"

namespace {

// The values of the last analysis, for bootstrap_save_data.
struct boot_data {
    std::string name;
    std::vector<double> values;
};
// Filled by bootstrap_analysis only when OPT_A is given, and kept until the next such run replaces
// it.
boot_data last_boot;

// Coefficient k and its standard error on data y.
void estimate(const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> &qr, const Eigen::MatrixXd &XtXi,
              const Eigen::MatrixXd &X, const Eigen::VectorXd &y, int k, double *b, double *se)
{
    // The factorisation of X comes from the caller: when errors are resampled X stays fixed, so
    // one factorisation serves all replications and only y changes.
    const Eigen::VectorXd bb = qr.solve(y);
    // Dividing by rows minus columns needs more rows than columns; bootstrap_analysis refuses n <=
    // p before it gets here.
    const double s2 = (y - X * bb).squaredNorm() / (double) (X.rows() - X.cols());
    *b = bb(k);
    *se = std::sqrt(s2 * XtXi(k, k));
}

// Residuals drawn with replacement, normal draws of their variance
// (OPT_N), or each residual with a random sign (OPT_W, the wild bootstrap).
void draw_errors(const Eigen::VectorXd &u, double sd, sikvo_opt opt, Eigen::VectorXd &e)
{
    const int n = (int) u.size();
    for (int i = 0; i < n; i++) {
        if (opt & OPT_N) {
            e(i) = sikvo_rand_normal(0, sd);
        } else if (opt & OPT_W) {
            // The lowest bit of the draw picks the sign. Residual i stays with row i and keeps its
            // size, so error variances that differ between rows are preserved.
            e(i) = (sikvo_rand_int() & 1u) ? u(i) : -u(i);
        } else {
            e(i) = u((int) (sikvo_rand_int() % (uint32_t) n));
        }
    }
}

const char *method_name(sikvo_opt opt)
{
    if (opt & OPT_X) return "resampled data pairs";
    if (opt & OPT_W) return "wild bootstrap";
    if (opt & OPT_N) return "normal errors";
    return "resampled residuals";
}

// One replication of resampled (x, y) pairs: coefficient k and its
// standard error; false when the drawn rows are collinear.
bool pairs_estimate(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, int k, double *b, double *se)
{
    const int n = (int) X.rows();
    Eigen::MatrixXd Xs(n, X.cols());
    Eigen::VectorXd ys(n);
    for (int i = 0; i < n; i++) {
        // One index picks both the row of X and the value of y, so each pair stays together; the
        // same row may be drawn several times.
        const int r = (int) (sikvo_rand_int() % (uint32_t) n);
        Xs.row(i) = X.row(r);
        ys(i) = y(r);
    }
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(Xs);
    // The rank has to be checked before the inverse below, which does not exist when the drawn
    // rows leave the columns dependent, for example when a dummy is zero in all of them.
    if (qr.rank() < X.cols()) return false;
    const Eigen::MatrixXd XtXi = (Xs.transpose() * Xs).inverse();
    estimate(qr, XtXi, Xs, ys, k, b, se);
    return true;
}

// Returns 0 or an error code with the message already set. The null test comes first because the
// later tests read through pmod.
int check_args(const MODEL *pmod, int k, int B, double alpha, sikvo_opt opt)
{
    if (pmod == nullptr || !bootstrap_ok(pmod->ci) || pmod->coeff == nullptr) {
        sikvo_errmsg_set("Bootstrap analysis is available for OLS models only");
        return ERR_INVALID_ARG;
    }
    // Writing the test on alpha as a negation also rejects NaN, which fails both comparisons.
    if (k < 0 || k >= pmod->ncoeff || B < 1 || !(alpha > 0 && alpha < 1)) {
        sikvo_errmsg_set("Bootstrap analysis: invalid coefficient, replications or level");
        return ERR_INVALID_ARG;
    }
    if ((opt & OPT_P) && (opt & OPT_T)) {
        sikvo_errmsg_set("Bootstrap analysis: give either a p-value or a studentized interval");
        return ERR_BAD_OPTS;
    }
    return 0;
}

// Interpolates linearly between order statistics. With 5 values and p = 0.025, h = 0.1, so the
// result lies a tenth of the way from the smallest to the second. v is a copy, so sorting it
// leaves the caller's replications in the order drawn; it must not be empty.
double quantile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double h = p * (double) (v.size() - 1);
    const size_t i = (size_t) std::floor(h);
    return i + 1 < v.size() ? v[i] + (h - (double) i) * (v[i + 1] - v[i]) : v.back();
}

} // namespace

// Fits the model once for b0 and se0, builds B artificial data sets and refits each, then turns
// the collected coefficients or t-ratios into a p-value or an interval. Nothing is stored for
// bootstrap_save_data unless OPT_A is set and the run gets to its end.
int bootstrap_analysis(MODEL *pmod, int k, int B, double alpha, const dataset_record *dset, sikvo_opt opt,
                       PRN *prn)
{
    int err = check_args(pmod, k, B, alpha, opt);
    models::reg_data rd;
    if (!err) err = models::model_data(pmod, dset, rd);
    if (err) return err;
    const Eigen::MatrixXd &X = rd.X;
    const int n = (int) X.rows(), p = (int) X.cols();
    if (p != pmod->ncoeff || n <= p) {
        sikvo_errmsg_set("Bootstrap analysis: the model's data do not match its coefficients");
        return ERR_INVALID_ARG;
    }
    models::ls_fit lf;
    err = models::ls_solve(X, rd.y, lf);
    if (!err && (int) lf.kept.size() < p) {
        sikvo_errmsg_set("Bootstrap analysis: the regressors are collinear");
        err = ERR_SINGULAR;
    }
    if (err) return err;
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(X);
    const Eigen::MatrixXd &XtXi = lf.XtXi;
    double b0 = 0, se0 = 0;
    estimate(qr, XtXi, X, rd.y, k, &b0, &se0);
    // the data are replicated from the model, or under b[k] = 0 for a p-value
    Eigen::VectorXd fit;
    if (opt & OPT_P) {
        Eigen::MatrixXd X0(n, p - 1);
        // Column k is cut out, so the restricted fit uses the columns to its left and right. If it
        // was the only regressor, nothing is left to fit and the fitted values are zero.
        X0 << X.leftCols(k), X.rightCols(p - 1 - k);
        fit = p > 1 ? Eigen::VectorXd(X0 * X0.colPivHouseholderQr().solve(rd.y)) : Eigen::VectorXd::Zero(n);
    } else {
        fit = X * qr.solve(rd.y);
    }
    Eigen::VectorXd u = rd.y - fit;
    // Without a constant in the fit, residuals need not average zero. Left uncentred, the
    // resampled errors would carry that mean into each artificial y.
    u.array() -= u.mean();
    const double sd = std::sqrt(u.squaredNorm() / (n - p));
    std::vector<double> vals;
    vals.reserve((size_t) B);
    Eigen::VectorXd e(n);
    // r counts successes and tries counts attempts. A collinear draw of pairs uses up an attempt
    // only, and the limit of 10 per replication keeps the loop from running forever: B = 100
    // allows 1000 attempts.
    for (int r = 0, tries = 0; r < B && tries < 10 * B; tries++) {
        double b = 0, se = 0;
        if (opt & OPT_X) {
            // pairs are drawn from the data; a p-value centres on the estimate
            if (!pairs_estimate(X, rd.y, k, &b, &se)) continue;
            vals.push_back((opt & (OPT_P | OPT_T)) ? (b - b0) / se : b);
        } else {
            draw_errors(u, sd, opt, e);
            estimate(qr, XtXi, X, fit + e, k, &b, &se);
            // Under OPT_P the data were built with a zero coefficient, so b / se is already
            // centred; for OPT_T they were built around b0, which has to be subtracted.
            vals.push_back((opt & (OPT_P | OPT_T)) ? (opt & OPT_P ? b / se : (b - b0) / se) : b);
        }
        r++;
    }
    if ((int) vals.size() < B) {
        sikvo_errmsg_set("Bootstrap analysis: too many resampled data sets were collinear");
        return ERR_SINGULAR;
    }
    char name[VNAMELEN];
    sikvo_model_get_param_name(pmod, dset, k, name);
    pprintf(prn, "\nBootstrap analysis for the coefficient on %s (%d replications, %s)\n", name, B,
            method_name(opt));
    pprintf(prn, "OLS estimate = %g, standard error = %g\n", b0, se0);
    if (opt & OPT_P) {
        const double t0 = std::fabs(b0 / se0);
        // The share of replicated t-ratios at least as large in absolute value as the observed
        // one: 43 out of 1000 give 0.043.
        const double pv = (double) std::count_if(vals.begin(), vals.end(), [t0](double t) { return std::fabs(t) >= t0; }) / B;
        pprintf(prn, "Bootstrap p-value for the hypothesis that it is zero = %g\n", pv);
    } else {
        double lo = quantile(vals, alpha / 2), hi = quantile(vals, 1 - alpha / 2);
        if (opt & OPT_T) {
            // The quantiles swap roles: the upper one sets the lower limit. With b0 = 2, se0 = 0.5
            // and quantiles -1.8 and 2.4 the interval is 0.8 to 2.9. The old lo is saved because
            // the next line overwrites it.
            const double qlo = lo;
            lo = b0 - hi * se0;
            hi = b0 - qlo * se0;
        }
        pprintf(prn, "%g%% %s confidence interval = %g to %g\n", 100 * (1 - alpha),
                (opt & OPT_T) ? "studentized" : "percentile", lo, hi);
    }
    pputc(prn, '\n');
    if (opt & OPT_G) {
        // the distribution of the replicated coefficients (or t-ratios)
        const std::string label = std::string((opt & (OPT_P | OPT_T)) ? "bootstrap t-ratio of " : "bootstrap ") + name;
        err = kernel_density(vals.data(), B, 1.0, label.c_str(), OPT_NONE);
        if (err) return err;
    }
    if (opt & OPT_A) {
        last_boot.name = std::string("boot_") + name;
        last_boot.values = vals;
    }
    return 0;
}

int bootstrap_save_data(const char *fname)
{
    if (last_boot.values.empty()) {
        sikvo_errmsg_set("There are no bootstrap data to save");
        return ERR_NO_DATA;
    }
    const int B = (int) last_boot.values.size();
    // Two series are created and the values go in series 1; the list below holds its own length
    // first, then that series number.
    dataset_record *bd = create_new_dataset(2, B, 0);
    if (bd == nullptr) return ERR_NO_MEMORY;
    // The prefix can make the name longer than a series name may be, so it is cut to fit.
    g_strlcpy(bd->varname[1], last_boot.name.c_str(), VNAMELEN);
    std::copy(last_boot.values.begin(), last_boot.values.end(), bd->Z[1]);
    const int list[] = {1, 1};
    const int err = sikvo_write_sdx(fname, list, bd, OPT_NONE, 0);
    destroy_dataset(bd);
    return err;
}
