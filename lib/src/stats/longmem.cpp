// Cross-correlograms, long memory (log-periodogram and local Whittle
// estimates of fractional integration) and the Gini coefficient.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "sikvo/plot.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// Estimates fractional integration from the low frequencies of a series, measures inequality with
// the Gini coefficient and correlates two series over leads and lags. For the first, series_values
// copies out a gap-free stretch, periodogram_ordinates transforms it, and gph and local_whittle
// each estimate d from the same ordinates. Each of the three tasks has a function that returns
// numbers and a second one that calls it and prints. The printing functions for integration and
// Gini also store the last test result.
int series_values(int v, const dataset_record *dset, std::vector<double> &x, int *t1)
{
    int err = check_series(v, dset);
    int t2 = 0;
    if (!err) err = contiguous_sample(dset, v, t1, &t2);
    if (!err) x.assign(dset->Z[v] + *t1, dset->Z[v] + t2 + 1);
    return err;
}

// Periodogram ordinates I(w_j) = |sum x_t e^(-i w_j t)|^2 / (2 pi n), j = 1..m.
std::vector<double> periodogram_ordinates(const std::vector<double> &x, int m)
{
    const int n = (int) x.size();
    double mean = 0;
    // Dividing each term keeps the running sum on the scale of the data.
    for (double v : x) mean += v / n;
    std::vector<double> I((size_t) m);
    for (int j = 1; j <= m; j++) {
        const double w = 2.0 * M_PI * j / n;
        std::complex<double> s = 0;
        // At these frequencies a constant sums to zero over the sample, so removing the mean does
        // not change the ordinate in theory; it limits rounding error when the level is large. The
        // direct sum costs n steps for each ordinate.
        for (int t = 0; t < n; t++) s += (x[(size_t) t] - mean) * std::polar(1.0, -w * t);
        I[(size_t) j - 1] = std::norm(s) / (2.0 * M_PI * n);
    }
    return I;
}

// Log-periodogram regression: d and its standard error.
void gph(const std::vector<double> &I, int n, double *d, double *se)
{
    const int m = (int) I.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    std::vector<double> xr((size_t) m), yr((size_t) m);
    for (int j = 1; j <= m; j++) {
        const double w = 2.0 * M_PI * j / n, s = std::sin(w / 2);
        // The minus sign and the square make the slope of the regression equal to d itself, with
        // no rescaling afterwards.
        xr[(size_t) j - 1] = -std::log(4.0 * s * s);
        yr[(size_t) j - 1] = std::log(I[(size_t) j - 1]);
        sx += xr[(size_t) j - 1];
        sy += yr[(size_t) j - 1];
    }
    const double mx = sx / m, my = sy / m;
    for (int j = 0; j < m; j++) {
        sxx += (xr[(size_t) j] - mx) * (xr[(size_t) j] - mx);
        sxy += (xr[(size_t) j] - mx) * (yr[(size_t) j] - my);
    }
    *d = sxy / sxx;
    double ssr = 0;
    for (int j = 0; j < m; j++) {
        // my and mx stand in for the intercept, so two parameters are fitted. The divisor m - 2
        // below therefore needs m of at least 3, which fractint_values enforces.
        const double e = yr[(size_t) j] - my - *d * (xr[(size_t) j] - mx);
        ssr += e * e;
    }
    *se = std::sqrt(ssr / (m - 2) / sxx);
}

double whittle_objective(const std::vector<double> &I, int n, double d)
{
    const int m = (int) I.size();
    double s = 0, slog = 0;
    for (int j = 1; j <= m; j++) {
        const double w = 2.0 * M_PI * j / n;
        s += std::pow(w, 2 * d) * I[(size_t) j - 1];
        slog += std::log(w);
    }
    return std::log(s / m) - 2.0 * d * slog / m;
}

// The local Whittle estimate: the minimum over (-0.5, 1) by golden section.
double local_whittle(const std::vector<double> &I, int n)
{
    // g is about 0.618 and satisfies g * g = 1 - g. That is why one of the two inner points can be
    // reused after each cut, at the price of a single new evaluation.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = -0.499, b = 0.999;
    // The first inner points are about 0.073 and 0.427, with c always to the left of e.
    double c = b - g * (b - a), e = a + g * (b - a);
    double fc = whittle_objective(I, n, c), fe = whittle_objective(I, n, e);
    // Each pass keeps 0.618 of the interval, so going from 1.498 to 1e-12 takes about 59 passes.
    // The width shrinks whatever the objective returns, so the loop ends even if the values cannot
    // be compared.
    while (b - a > 1e-12) {
        if (fc < fe) {
            // The minimum lies left of e. The order of the assignments matters: e must be copied
            // to b before it is overwritten by c, and c is recomputed last.
            b = e; e = c; fe = fc;
            c = b - g * (b - a);
            fc = whittle_objective(I, n, c);
        } else {
            // The mirror case, also taken on a tie: the minimum is sought right of c, and the old
            // e becomes the new c.
            a = c; c = e; fc = fe;
            e = a + g * (b - a);
            fe = whittle_objective(I, n, e);
        }
    }
    return 0.5 * (a + b);
}

} // namespace

// vals must have room for five numbers: the GPH estimate and its standard error, the Whittle
// estimate and its standard error, and the number of ordinates used. Nothing is written to it on
// an error.
int fractint_values(int v, int order, const dataset_record *dset, double *vals)
{
    std::vector<double> x;
    int t1 = 0;
    int err = series_values(v, dset, x, &t1);
    if (err) return err;
    const int n = (int) x.size();
    // An order of zero or less selects the default, the whole part of the square root of n; 200
    // observations give 14.
    const int m = order > 0 ? order : (int) std::floor(std::sqrt((double) n));
    // The lower limit leaves the GPH regression a degree of freedom. The upper one keeps
    // frequencies at or below pi, beyond which the periodogram of a real series only repeats
    // itself.
    if (m < 3 || m > n / 2) {
        sikvo_errmsg_sprintf("fractint: the order must be from 3 to %d", n / 2);
        return ERR_INVALID_ARG;
    }
    const std::vector<double> I = periodogram_ordinates(x, m);
    gph(I, n, &vals[0], &vals[1]);
    vals[2] = local_whittle(I, n);
    // This asymptotic standard error depends on m alone: m = 16 gives 0.125.
    vals[3] = 1.0 / (2.0 * std::sqrt((double) m));
    vals[4] = m;
    return 0;
}

int fractint(int v, int order, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    double r[5];
    int err = fractint_values(v, order, dset, r);
    // Without a printer the function stops here, so no test result is stored either.
    if (err || prn == nullptr) return err;
    pprintf(prn, "\nFractional integration test for %s\n", dset->varname[v]);
    const bool gph_only = (opts & OPT_G) != 0;
    if (!gph_only) {
        pprintf(prn, "\nLocal Whittle Estimator (m = %d)\n", (int) r[4]);
        pprintf(prn, "  Estimated degree of integration = %.5f (%.5f)\n", r[2], r[3]);
        pprintf(prn, "  test statistic: z = %.5f, with p-value %.4f\n", r[2] / r[3], normal_pvalue_2(r[2] / r[3]));
    }
    const double t = r[0] / r[1];
    pprintf(prn, "\nGPH test (m = %d)\n", (int) r[4]);
    pprintf(prn, "  Estimated degree of integration = %.5f (%.5f)\n", r[0], r[1]);
    pprintf(prn, "  test statistic: t(%d) = %.5f, with p-value %.4f\n\n", (int) r[4] - 2, t,
            student_pvalue_2(r[4] - 2, t));
    // The stored result is the one printed first: the Whittle z by default, the GPH t-ratio under
    // OPT_G.
    sikvo_set_last_test_result(gph_only ? t : r[2] / r[3],
                               gph_only ? student_pvalue_2(r[4] - 2, t) : normal_pvalue_2(r[2] / r[3]));
    return 0;
}

double gini_coefficient(int v, const dataset_record *dset, int *err)
{
    *err = check_series(v, dset);
    if (*err) return NADBL;
    std::vector<double> x = finite_values(dset->Z[v], dset->t1, dset->t2);
    // Ascending order is needed because the weights below are ranks, and it also puts the smallest
    // value in x[0] for the sign check.
    std::sort(x.begin(), x.end());
    const int n = (int) x.size();
    double sum = 0, wsum = 0;
    for (int i = 0; i < n; i++) {
        sum += x[(size_t) i];
        wsum += (i + 1.0) * x[(size_t) i];
    }
    // The count is tested first, so x[0] is not read from an empty vector.
    if (n < 2 || x[0] < 0 || !(sum > 0)) {
        sikvo_errmsg_set("gini: the series must be non-negative, with a positive sum");
        *err = ERR_INVALID_ARG;
        return NADBL;
    }
    // For the values 1, 2, 3, 4 the sum is 10 and the weighted sum 30, which gives 60/40 - 5/4 =
    // 0.25. Equal values give 0.
    return 2.0 * wsum / (n * sum) - (n + 1.0) / n;
}

int gini(int v, const dataset_record *dset, sikvo_opt, PRN *prn)
{
    int err = 0;
    const double g = gini_coefficient(v, dset, &err);
    if (err) return err;
    const int n = (int) finite_values(dset->Z[v], dset->t1, dset->t2).size();
    pprintf(prn, "\nGini coefficient for %s\n\n", dset->varname[v]);
    pprintf(prn, "  Sample Gini coefficient = %g\n", g * n / (n - 1.0));
    pprintf(prn, "  Estimate of population value = %g\n\n", g);
    // No p-value belongs to this coefficient, so NADBL is stored in its place.
    sikvo_set_last_test_result(g, NADBL);
    if (sikvo_no_plots()) return 0;
    return plot_lorenz_curve(dset->Z[v] + dset->t1, dset->t2 - dset->t1 + 1, dset->varname[v]);
}

// r must have room for 2 * order + 1 values; lag k goes to r[k + order], so lag 0 sits in the
// middle. Rows at either end where one of the series is missing are trimmed first, but a gap
// further in is an error.
int xcorrgram_values(int x, int y, int order, const dataset_record *dset, double *r)
{
    int err = check_series(x, dset);
    if (!err) err = check_series(y, dset);
    if (err) return err;
    int t1 = dset->t1, t2 = dset->t2;
    while (t1 <= t2 && !(ok(dset->Z[x][t1]) && ok(dset->Z[y][t1]))) t1++;
    while (t2 >= t1 && !(ok(dset->Z[x][t2]) && ok(dset->Z[y][t2]))) t2--;
    const int n = t2 - t1 + 1;
    for (int t = t1; t <= t2; t++) {
        if (!ok(dset->Z[x][t]) || !ok(dset->Z[y][t])) {
            sikvo_errmsg_set("xcorrgm: missing values inside the sample");
            return ERR_MISSING_OBS;
        }
    }
    // If no row has both values, n is 0 and any order fails here, before the divisions by n.
    if (order < 1 || order >= n - 1) {
        sikvo_errmsg_sprintf("xcorrgm: the lag order must be from 1 to %d", n - 2);
        return ERR_INVALID_ARG;
    }
    double mx = 0, my = 0, sxx = 0, syy = 0;
    for (int t = t1; t <= t2; t++) mx += dset->Z[x][t] / n, my += dset->Z[y][t] / n;
    for (int t = t1; t <= t2; t++) {
        sxx += (dset->Z[x][t] - mx) * (dset->Z[x][t] - mx);
        syy += (dset->Z[y][t] - my) * (dset->Z[y][t] - my);
    }
    for (int k = -order; k <= order; k++) {
        double s = 0;
        for (int t = t1; t <= t2; t++) {
            // A positive k pairs x with an earlier y, so a peak there means that y leads x. Pairs
            // that reach outside the trimmed range are dropped.
            if (t - k >= t1 && t - k <= t2) s += (dset->Z[x][t] - mx) * (dset->Z[y][t - k] - my);
        }
        // The divisor uses the full range at every lag, not just the overlapping rows, which keeps
        // the values within -1 and 1.
        r[k + order] = s / std::sqrt(sxx * syy);
    }
    return 0;
}

int xcorrgram(const int *list, int order, const dataset_record *dset, sikvo_opt, PRN *prn)
{
    if (list == nullptr || list[0] != 2) {
        sikvo_errmsg_set("xcorrgm: two series are needed");
        return ERR_ARG_COUNT;
    }
    // A negative order must not reach the size calculation; it is clamped here and then refused by
    // xcorrgram_values.
    std::vector<double> r((size_t) (2 * std::max(order, 0) + 1));
    int err = xcorrgram_values(list[1], list[2], order, dset, r.data());
    if (err) return err;
    pprintf(prn, "\nCross-correlation function for %s and %s\n\n", dset->varname[list[1]],
            dset->varname[list[2]]);
    pprintf(prn, "  LAG      XCF\n\n");
    int n = 0;
    // Gaps inside the range have been refused by now, so this count equals the length of the
    // trimmed range.
    for (int t = dset->t1; t <= dset->t2; t++) n += ok(dset->Z[list[1]][t]) && ok(dset->Z[list[2]][t]);
    const double se = 1.0 / std::sqrt((double) n);
    for (int k = -order; k <= order; k++) {
        // The stars use two-sided normal limits for 1, 5 and 10 per cent. With n = 100 the
        // standard error is 0.1, so a correlation of 0.2 gives z = 2 and two stars.
        const double v = r[(size_t) (k + order)], z = std::fabs(v / se);
        pprintf(prn, "  %3d  %7.4f %s\n", k, v, z > 2.5758 ? "***" : z > 1.96 ? "**" : z > 1.6449 ? "*" : "");
    }
    pputc(prn, '\n');
    if (sikvo_no_plots()) return 0;
    return plot_xcorrgm(r.data(), order, n, dset->varname[list[1]], dset->varname[list[2]]);
}
