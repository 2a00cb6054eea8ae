// Unit-root and cointegration tests: augmented Dickey-Fuller (also on
// GLS-detrended data), KPSS and Engle-Granger, with MacKinnon (1996)
// response-surface p-values.
#include <algorithm>
#include <cstring>

#include <Eigen/Dense>

#include "sikvo/cmd.h"
#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "stats_internal.h"
#include "urc_tables.h"

using namespace stats_detail;

// The p-value is read off a local quadratic fit of the normal quantiles
// of the tabulated probabilities on the tabulated quantiles for this
// sample size, over the nine quantiles nearest to tau, weighted by the
// precision of each quantile.
double mackinnon_pvalue(double tau, int n, int niv, int dcase)
{
    // niv and dcase are 1-based and index the tables directly, so values out of range give NADBL
    // instead of a lookup.
    if (!ok(tau) || niv < 1 || niv > URC_NIV || dcase < 1 || dcase > 4) return NADBL;
    const UrcTable &tb = urc_tables[niv - 1][dcase - 1];
    double q[URC_NPROB];
    for (int i = 0; i < URC_NPROB; i++) {
        const double *b = tb.b[i];
        q[i] = b[0];
        // With n = 0 only b[0] is used, which is the asymptotic quantile. adf_one_series relies on
        // this for the GLS test with a constant.
        if (n > 0) {
            double T = n;
            q[i] += b[1] / T + b[2] / (T * T) + (tb.nvar == 4 ? b[3] / (T * T * T) : 0.0);
        }
    }
    int imin = 0;
    for (int i = 1; i < URC_NPROB; i++) {
        if (std::fabs(q[i] - tau) < std::fabs(q[imin] - tau)) imin = i;
    }
    // Keeps nine levels in the window at either end of the table by sliding it inwards. For imin =
    // 2 it is 0..8; for imin = 219, lo starts at 215, hi is capped at 220 and lo moves back to
    // 212.
    int lo = std::max(0, imin - 4);
    int hi = std::min(URC_NPROB - 1, lo + 8);
    lo = hi - 8;
    Eigen::MatrixXd X(9, 3);
    Eigen::VectorXd y(9);
    for (int r = 0; r < 9; r++) {
        int i = lo + r;
        // Scaling both sides of a row by the inverse standard error turns the ordinary least
        // squares solve below into the weighted fit.
        double w = 1.0 / tb.b[i][4];
        X(r, 0) = w;
        X(r, 1) = w * q[i];
        X(r, 2) = w * q[i] * q[i];
        y(r) = w * urc_probs[i][1];
    }
    Eigen::Vector3d g = X.colPivHouseholderQr().solve(y);
    // The fitted quadratic gives a normal quantile at tau, and the normal distribution function
    // turns it into a probability.
    return normal_cdf(g(0) + g(1) * tau + g(2) * tau * tau);
}

namespace {

// Differencing uses up the first observation, so the result is one shorter than t1..t2 and its
// index 0 stands for t1 + 1.
std::vector<double> series_values(const dataset_record *dset, int v, int t1, int t2, bool diff)
{
    std::vector<double> y;
    for (int t = t1 + (diff ? 1 : 0); t <= t2; t++) y.push_back(diff ? dset->Z[v][t] - dset->Z[v][t - 1] : dset->Z[v][t]);
    return y;
}

// dcase runs from 1 to 4 and is not checked here. The same numbering selects the column of
// urc_tables and the deterministic terms in df_regression.
const char *case_name(int dcase)
{
    static const char *names[] = {"test without constant", "test with constant",
                                  "with constant and trend", "with constant and quadratic trend"};
    return names[dcase - 1];
}

const char *tau_name(int dcase)
{
    static const char *names[] = {"tau_nc", "tau_c", "tau_ct", "tau_ctt"};
    return names[dcase - 1];
}

// The statistics stay NADBL unless the regression succeeds, so err has to be looked at first.
// lastt is the t-ratio of the longest lag and also stays NADBL when k is 0.
struct DFResult {
    int err = 0;
    int nobs = 0, k = 0;
    double tau = NADBL, gamma = NADBL, aic = NADBL, bic = NADBL, lastt = NADBL;
    OLSResult ols;
    std::vector<std::string> names;
};

// Dickey-Fuller regression of dy on y(-1), deterministic terms and k
// lags of dy, over observations start..end of y (0-based, start > k).
DFResult df_regression(const std::vector<double> &y, int k, int dcase, int pd, bool seasonals,
                       int start)
{
    DFResult r;
    int n = (int) y.size();
    int nobs = n - start;
    r.k = k;
    r.nobs = nobs;
    std::vector<double> X, dy;
    std::vector<std::string> names;
    // Appends one whole column at a time, so X is stored by column. The order of the calls
    // matters: y(-1) must come first because its coefficient is read as b[0], and the lags must
    // come last because lastt reads the final column.
    auto column = [&](const std::string &name, auto f) {
        names.push_back(name);
        for (int t = start; t < n; t++) X.push_back(f(t));
    };
    column("y(-1)", [&](int t) { return y[t - 1]; });
    if (dcase >= 2) column("const", [](int) { return 1.0; });
    if (dcase >= 3) column("time", [&](int t) { return (double) (t - start + 1); });
    if (dcase >= 4) column("time^2", [&](int t) { double s = t - start + 1; return s * s; });
    if (seasonals && pd > 1 && dcase >= 2) {
        for (int j = 1; j < pd; j++) {
            // Centred dummies, for example 0.75 in season and -0.25 elsewhere when pd is 4. The
            // season is counted from the start of y, not from the calendar; with a constant
            // present the fit is the same whichever season comes first.
            column("S" + std::to_string(j), [&](int t) { return ((t % pd) == j ? 1.0 : 0.0) - 1.0 / pd; });
        }
    }
    // Lag k at observation t reaches back to y[t - k - 1], which is why start has to be greater
    // than k.
    for (int i = 1; i <= k; i++) {
        column("dy(-" + std::to_string(i) + ")", [&](int t) { return y[t - i] - y[t - i - 1]; });
    }
    for (int t = start; t < n; t++) dy.push_back(y[t] - y[t - 1]);
    int ncol = (int) names.size();
    r.ols = ols(dy, X, nobs, ncol);
    r.err = r.ols.err;
    if (r.err) return r;
    r.names = names;
    r.gamma = r.ols.b[0];
    r.tau = r.ols.b[0] / r.ols.se[0];
    // Gaussian log-likelihood at the variance estimate ssr / nobs. The criteria derived from it
    // can be compared between lag orders only if nobs is the same, which test_down arranges.
    double lnl = -0.5 * nobs * (1 + std::log(2 * M_PI) + std::log(r.ols.ssr / nobs));
    r.aic = -2 * lnl + 2 * ncol;
    r.bic = -2 * lnl + ncol * std::log((double) nobs);
    r.lastt = k > 0 ? r.ols.b[ncol - 1] / r.ols.se[ncol - 1] : NADBL;
    return r;
}

// The lag order chosen by testing down from kmax on the sample of kmax.
int test_down(const std::vector<double> &y, int kmax, int dcase, int pd, bool seas, const char *crit)
{
    // Any other criterion string, or none, means AIC.
    bool tstat = crit != nullptr && strcmp(crit, "tstat") == 0;
    bool bic = crit != nullptr && strcmp(crit, "BIC") == 0;
    int best = kmax;
    double bestc = INFINITY;
    for (int k = kmax; k >= 0; k--) {
        // Passing kmax + 1 as the start for each k holds the sample fixed, so the fits differ only
        // in their number of lags.
        DFResult r = df_regression(y, k, dcase, pd, seas, kmax + 1);
        if (r.err) continue;
        if (tstat) {
            // Stops at the first lag order whose longest lag is significant at the 10% level, or
            // at 0 if none is.
            if (k == 0 || std::fabs(r.lastt) > 1.645) return k;
            continue;
        }
        double c = bic ? r.bic : r.aic;
        // The strict comparison while k falls means that a tie keeps the longer lag. If no fit
        // succeeds, best is still kmax.
        if (c < bestc) { bestc = c; best = k; }
    }
    return best;
}

void print_regression(const DFResult &r, PRN *prn)
{
    pputs(prn, "\n              coefficient   std. error   t-ratio\n");
    for (size_t j = 0; j < r.names.size(); j++) {
        pprintf(prn, "  %-10s %12.6g %12.6g %9.3f\n", r.names[j].c_str(), r.ols.b[j], r.ols.se[j],
                r.ols.b[j] / r.ols.se[j]);
    }
    pputc(prn, '\n');
}

// ERS asymptotic critical values (10%, 5%, 1%) of the GLS test with trend.
const double gls_trend_crit[3] = {-2.57, -2.89, -3.48};

int adf_one_series(int order, int v, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    int t1, t2;
    int err = contiguous_sample(dset, v, &t1, &t2);
    if (err) return err;
    bool diff = (opts & OPT_F) != 0;
    bool gls = (opts & OPT_G) != 0;
    std::vector<double> y = series_values(dset, v, t1, t2, diff);
    int n = (int) y.size();
    // A negative order asks for the automatic rule, with n counted after any differencing: 12 lags
    // for 100 observations, 14 for 200.
    if (order < 0) order = (int) std::floor(12.0 * std::pow(n / 100.0, 0.25));
    // The regression loses order + 1 observations, and at least order + 5 must remain. With 4 lags
    // the shortest accepted series has 14 values.
    if (n - order - 1 < 5 + order) {
        sikvo_errmsg_sprintf("adf: insufficient observations for lag order %d", order);
        return ERR_TOO_FEW_OBS;
    }
    std::vector<int> cases;
    if (gls) {
        cases.push_back((opts & OPT_T) ? 3 : 2);
    } else {
        sikvo_opt bits[] = {OPT_N, OPT_C, OPT_T, OPT_R};
        // The position of a bit in the array gives the case number, so several options can be
        // combined and each gets its own regression. With none set, the constant case is used.
        for (int c = 0; c < 4; c++) if (opts & bits[c]) cases.push_back(c + 1);
        if (cases.empty()) cases.push_back(2);
    }
    std::string vname = std::string(diff ? "d_" : "") + dset->varname[v];
    pprintf(prn, "\n%s test for %s\n", gls ? "Augmented Dickey-Fuller (GLS)" : "Augmented Dickey-Fuller",
            vname.c_str());
    for (int dcase : cases) {
        std::vector<double> z = y;
        if (gls) {
            // quasi-differenced detrending (Elliott, Rothenberg and Stock)
            double abar = 1.0 - (dcase == 3 ? 13.5 : 7.0) / n;
            int kd = dcase == 3 ? 2 : 1;
            std::vector<double> ya(n), Za((size_t) n * kd);
            for (int t = 0; t < n; t++) {
                // The first observation is kept in levels, and so are its regressors, because it
                // has no predecessor to subtract. For n = 100 abar is 0.93 with a constant and
                // 0.865 with a trend.
                ya[t] = t == 0 ? y[0] : y[t] - abar * y[t - 1];
                Za[t] = t == 0 ? 1.0 : 1.0 - abar;
                if (kd == 2) Za[(size_t) n + t] = t == 0 ? 1.0 : (t + 1) - abar * t;
            }
            OLSResult d = ols(ya, Za, n, kd);
            if (d.err) return d.err;
            // The coefficients come from the quasi-differenced data but are applied to the levels
            // of y. As z is then already detrended, the Dickey-Fuller regression below runs as
            // case 1, without deterministic terms.
            for (int t = 0; t < n; t++) z[t] = y[t] - d.b[0] - (kd == 2 ? d.b[1] * (t + 1) : 0.0);
        }
        int k = order;
        if ((opts & OPT_E) && order > 0) {
            k = test_down(z, order, gls ? 1 : dcase, dset->pd, (opts & OPT_D) != 0,
                          get_optval_string(ADF, OPT_E));
        }
        // Fitted again from k + 1 instead of on the common sample of test_down. Going from 12 lags
        // down to 2 wins back ten observations.
        DFResult r = df_regression(z, k, gls ? 1 : dcase, dset->pd, (opts & OPT_D) != 0, k + 1);
        if (r.err) return r.err;
        double pv = NADBL;
        if (!gls) pv = mackinnon_pvalue(r.tau, r.nobs, 1, dcase);
        else if (dcase == 2) pv = mackinnon_pvalue(r.tau, 0, 1, 1);
        pprintf(prn, "\n  %s%s\n", case_name(dcase), (opts & OPT_D) ? " plus seasonal dummies" : "");
        if (opts & OPT_E) pprintf(prn, "  lag order chosen by testing down from %d\n", order);
        pprintf(prn, "  including %d lag%s of (1-L)%s\n", k, k == 1 ? "" : "s", vname.c_str());
        pprintf(prn, "  sample size %d\n", r.nobs);
        pputs(prn, "  unit-root null hypothesis: a = 1\n");
        if (opts & OPT_V) print_regression(r, prn);
        pprintf(prn, "  estimated value of (a - 1): %g\n", r.gamma);
        pprintf(prn, "  test statistic: %s = %g\n", tau_name(dcase), r.tau);
        if (ok(pv)) {
            pprintf(prn, "  %sp-value %.4g\n", gls ? "asymptotic " : "", pv);
        } else if (gls) {
            pprintf(prn, "  critical values: 10%% %.2f, 5%% %.2f, 1%% %.2f\n", gls_trend_crit[0],
                    gls_trend_crit[1], gls_trend_crit[2]);
        }
        // Each case overwrites the one before, so after several cases or series the last one
        // remains on record.
        sikvo_set_last_test_result(r.tau, pv);
    }
    return 0;
}

} // namespace

int adf_test(int order, const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    // Clears the earlier result first, so that a failed run does not leave the statistic of
    // another test behind.
    sikvo_set_last_test_result(NADBL, NADBL);
    int err = check_list(list, dset, 1);
    for (int i = 1; !err && i <= list[0]; i++) err = adf_one_series(order, list[i], dset, opts, prn);
    return err;
}

namespace {

// KPSS (1992) critical values at 10%, 5%, 2.5%, 1%: level and trend.
const double kpss_levels[4] = {0.10, 0.05, 0.025, 0.01};
// Row 0 is for the level case and row 1 for the trend case, with values rising as the levels in
// kpss_levels fall. kpss_pvalue depends on that order.
const double kpss_crit[2][4] = {{0.347, 0.463, 0.574, 0.739}, {0.119, 0.146, 0.176, 0.216}};

// Interpolated p-value within the table's range; outside it, the bound.
double kpss_pvalue(double stat, bool trend, int *beyond)
{
    const double *c = kpss_crit[trend ? 1 : 0];
    *beyond = 0;
    // beyond is 1 when the true p-value is above 0.10 and -1 when it is below 0.01; the printout
    // uses its sign to choose between > and <.
    if (stat < c[0]) { *beyond = 1; return kpss_levels[0]; }
    if (stat > c[3]) { *beyond = -1; return kpss_levels[3]; }
    for (int i = 0; i < 3; i++) {
        if (stat <= c[i + 1]) {
            // Linear interpolation between neighbouring critical values. A level statistic of 0.4
            // lies 0.457 of the way from 0.347 to 0.463, giving 0.10 - 0.457 * 0.05, about 0.077.
            double f = (stat - c[i]) / (c[i + 1] - c[i]);
            return kpss_levels[i] + f * (kpss_levels[i + 1] - kpss_levels[i]);
        }
    }
    return kpss_levels[3];
}

int kpss_one_series(int order, int v, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    int t1, t2;
    int err = contiguous_sample(dset, v, &t1, &t2);
    if (err) return err;
    bool trend = (opts & OPT_T) != 0;
    std::vector<double> y = series_values(dset, v, t1, t2, (opts & OPT_F) != 0);
    int n = (int) y.size();
    if (order < 0) order = (int) std::floor(4.0 * std::pow(n / 100.0, 0.25));
    if (n < 10 || order >= n / 2) {
        sikvo_errmsg_sprintf("kpss: insufficient observations for lag order %d", order);
        return ERR_TOO_FEW_OBS;
    }
    int kd = trend ? 2 : 1;
    bool seas = (opts & OPT_D) && dset->pd > 1;
    if (seas) kd += dset->pd - 1;
    std::vector<double> X((size_t) n * kd);
    for (int t = 0; t < n; t++) {
        X[t] = 1.0;
        int c = 1;
        // The increment of c moves on to the next column, so the trend and the dummies fill X in
        // the order in which kd counted them.
        if (trend) X[(size_t) n * c++ + t] = t + 1;
        for (int j = 1; seas && j < dset->pd; j++) {
            X[(size_t) n * c++ + t] = ((t % dset->pd) == j ? 1.0 : 0.0) - 1.0 / dset->pd;
        }
    }
    OLSResult r = ols(y, X, n, kd);
    if (r.err) return r.err;
    const std::vector<double> &e = r.uhat;
    double S = 0, eta = 0, s2 = 0;
    for (int t = 0; t < n; t++) {
        S += e[t];
        // eta sums the squared partial sums of the residuals, which grow large when shocks
        // accumulate instead of dying out.
        eta += S * S;
        s2 += e[t] * e[t];
    }
    for (int i = 1; i <= order; i++) {
        double g = 0;
        for (int t = i; t < n; t++) g += e[t] * e[t - i];
        // Long-run variance with Bartlett weights, doubled because each lag counts in both
        // directions. For order 4 the weights are 0.8, 0.6, 0.4 and 0.2.
        s2 += 2.0 * (1.0 - i / (order + 1.0)) * g;
    }
    s2 /= n;
    double stat = eta / ((double) n * n * s2);
    int beyond = 0;
    double pv = kpss_pvalue(stat, trend, &beyond);
    pprintf(prn, "\nKPSS test for %s%s%s\n", (opts & OPT_F) ? "d_" : "", dset->varname[v],
            trend ? " (including trend)" : "");
    if (seas) pputs(prn, "(with seasonal dummies)\n");
    pprintf(prn, "\nT = %d\nLag truncation parameter = %d\nTest statistic = %g\n\n", n, order, stat);
    pputs(prn, "                   10%      5%    2.5%      1%\n");
    pprintf(prn, "Critical values: %6.3f  %6.3f  %6.3f  %6.3f\n", kpss_crit[trend][0], kpss_crit[trend][1],
            kpss_crit[trend][2], kpss_crit[trend][3]);
    if (beyond > 0) pprintf(prn, "P-value > %g\n", pv);
    else if (beyond < 0) pprintf(prn, "P-value < %g\n", pv);
    else pprintf(prn, "Interpolated p-value %.3f\n", pv);
    if (opts & OPT_V) {
        pputs(prn, "\nRegression of the series on the deterministic terms:\n");
        for (int j = 0; j < kd; j++) pprintf(prn, "  b%d = %g (%g)\n", j, r.b[j], r.se[j]);
    }
    // Outside the table pv is only the bound, 0.10 or 0.01, and it is recorded as such.
    sikvo_set_last_test_result(stat, pv);
    return 0;
}

} // namespace

int kpss_test(int order, const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    sikvo_set_last_test_result(NADBL, NADBL);
    int err = check_list(list, dset, 1);
    for (int i = 1; !err && i <= list[0]; i++) err = kpss_one_series(order, list[i], dset, opts, prn);
    return err;
}

int engle_granger_test(int order, const int *list, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    sikvo_set_last_test_result(NADBL, NADBL);
    int err = check_list(list, dset, 2);
    if (err) return err;
    int m = list[0];
    // The number of series selects the table used for the p-value, so URC_NIV is a hard limit.
    if (m > URC_NIV) {
        sikvo_errmsg_sprintf("coint: at most %d series", URC_NIV);
        return ERR_INVALID_ARG;
    }
    // The options exclude one another here: OPT_N wins over OPT_R, OPT_R over OPT_T, and without
    // any of them a constant is included.
    int dcase = (opts & OPT_N) ? 1 : (opts & OPT_R) ? 4 : (opts & OPT_T) ? 3 : 2;
    // the observations where every series has a value
    std::vector<int> rows;
    for (int t = dset->t1; t <= dset->t2; t++) {
        bool all = true;
        for (int i = 1; i <= m && all; i++) all = ok(dset->Z[list[i]][t]);
        if (all) rows.push_back(t);
    }
    for (size_t i = 1; i < rows.size(); i++) {
        // Missing values at either end just shorten the sample; a gap inside it would break the
        // lags of the residual regression and is an error.
        if (rows[i] != rows[i - 1] + 1) {
            sikvo_errmsg_set("coint: missing values within the sample");
            return ERR_MISSING;
        }
    }
    int n = (int) rows.size();
    // Cases 1 to 4 have 0 to 3 deterministic columns, which precede the regressors in X. The
    // printout below uses the same offset: column kd belongs to list[2].
    int kd = dcase - 1;
    int ncol = kd + m - 1;
    if (order < 0) order = 0;
    if (n < ncol + order + 10) {
        sikvo_errmsg_set("coint: insufficient observations");
        return ERR_TOO_FEW_OBS;
    }
    std::vector<double> y(n), X((size_t) n * ncol);
    for (int r = 0; r < n; r++) {
        int t = rows[r];
        y[r] = dset->Z[list[1]][t];
        int c = 0;
        if (kd >= 1) X[(size_t) n * c++ + r] = 1.0;
        if (kd >= 2) X[(size_t) n * c++ + r] = r + 1;
        if (kd >= 3) X[(size_t) n * c++ + r] = (r + 1.0) * (r + 1.0);
        for (int i = 2; i <= m; i++) X[(size_t) n * c++ + r] = dset->Z[list[i]][t];
    }
    OLSResult cr = ols(y, X, n, ncol);
    if (cr.err) return cr.err;
    pprintf(prn, "\nCointegrating regression (%s)\n\n", case_name(dcase));
    pprintf(prn, "  dependent variable: %s, observations %d\n", dset->varname[list[1]], n);
    for (int j = 0; j < ncol; j++) {
        const char *name = j < kd ? (j == 0 ? "const" : j == 1 ? "time" : "time^2")
                                  : dset->varname[list[j - kd + 2]];
        pprintf(prn, "  %-12s %12.6g (%g)\n", name, cr.b[j], cr.se[j]);
    }
    int k = order;
    if ((opts & OPT_E) && order > 0) {
        k = test_down(cr.uhat, order, 1, dset->pd, false, get_optval_string(COINT, OPT_E));
    }
    // The residuals are tested without deterministic terms, since those were already in the
    // cointegrating regression. The p-value still needs dcase and m, as both change the
    // distribution of tau.
    DFResult r = df_regression(cr.uhat, k, 1, dset->pd, false, k + 1);
    if (r.err) return r.err;
    double pv = mackinnon_pvalue(r.tau, r.nobs, m, dcase);
    pprintf(prn, "\nDickey-Fuller test for the residuals (uhat), %d lag%s of (1-L)uhat\n", k, k == 1 ? "" : "s");
    pputs(prn, "  unit-root null hypothesis: no cointegration\n");
    if (opts & OPT_V) print_regression(r, prn);
    pprintf(prn, "  estimated value of (a - 1): %g\n", r.gamma);
    pprintf(prn, "  test statistic: %s(%d) = %g\n", tau_name(dcase), m, r.tau);
    pprintf(prn, "  p-value %.4g\n", pv);
    sikvo_set_last_test_result(r.tau, pv);
    return 0;
}
