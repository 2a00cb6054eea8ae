// The Levin-Lin-Chu (2002) test of a common unit root in a balanced
// panel: unit-by-unit ADF regressions give normalised residuals, whose
// pooled regression t-ratio is adjusted with the long-run to short-run
// deviation ratio and the mean and deviation factors of their Table 2.
#include <algorithm>
#include <iterator>

#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// Splits the sample of a panel into units, runs an ADF regression on each one, pools the scaled
// residuals and turns the pooled t-ratio into a z-score. Control runs from panel_units_data and
// unit_orders, which reject unsuitable input, to unit_adf and long_run_variance for each unit,
// then to the pooled sums and the table lookup in levin_lin_test. The enum values carry meaning as
// numbers: they index the columns of the adjustment table and equal the count of deterministic
// regressors.
enum Case { NO_CONST = 0, CONSTANT = 1, TREND = 2 };

// Levin, Lin and Chu (2002), Table 2: T, mean and standard deviation
// adjustments for the three deterministic cases.
struct Adjust { int T; double mu[3], sigma[3]; };
// The rows must stay in increasing order of T, because the lookup scans upwards for the first row
// that is long enough.
const Adjust adjustments[] = {
    {25, {0.004, -0.554, -0.703}, {1.049, 0.919, 1.003}},
    {30, {0.003, -0.546, -0.674}, {1.035, 0.889, 0.949}},
    {35, {0.002, -0.541, -0.653}, {1.027, 0.867, 0.906}},
    {40, {0.002, -0.537, -0.637}, {1.021, 0.850, 0.871}},
    {45, {0.001, -0.533, -0.624}, {1.017, 0.837, 0.842}},
    {50, {0.001, -0.531, -0.614}, {1.014, 0.826, 0.818}},
    {60, {0.001, -0.527, -0.598}, {1.011, 0.810, 0.780}},
    {70, {0.000, -0.524, -0.587}, {1.008, 0.798, 0.751}},
    {80, {0.000, -0.521, -0.578}, {1.007, 0.789, 0.728}},
    {90, {0.000, -0.520, -0.571}, {1.006, 0.782, 0.710}},
    {100, {0.000, -0.518, -0.566}, {1.005, 0.776, 0.695}},
    {250, {0.000, -0.509, -0.533}, {1.001, 0.742, 0.603}},
    {500, {0.000, -0.500, -0.500}, {1.000, 0.707, 0.500}},
};

// The adjustment for T periods: linear between the tabulated lengths,
// the end rows outside them.
void adjustment(int T, Case c, double *mu, double *sigma)
{
    // last points at the final row itself, not one past it, so that it can be read.
    const Adjust *first = std::begin(adjustments), *last = std::end(adjustments) - 1;
    if (T <= first->T || T >= last->T) {
        const Adjust *a = T <= first->T ? first : last;
        *mu = a->mu[c];
        *sigma = a->sigma[c];
        return;
    }
    // T now lies strictly between the first and last rows, so the scan stops inside the table and
    // never at the first row, which makes hi - 1 valid.
    const Adjust *hi = first;
    while (hi->T < T) hi++;
    const Adjust *lo = hi - 1;
    // The weight is the share of the way from lo to hi. T = 55 falls between 50 and 60, so w = 0.5
    // and the constant case gets mu = -0.529 and sigma = 0.818.
    double w = hi->T == T ? 1.0 : (double) (T - lo->T) / (hi->T - lo->T);
    *mu = lo->mu[c] + w * (hi->mu[c] - lo->mu[c]);
    *sigma = lo->sigma[c] + w * (hi->sigma[c] - lo->sigma[c]);
}

// Columns of a regression, column-major, built one column at a time.
struct Columns {
    explicit Columns(int rows) : n(rows) {}
    int n;
    std::vector<double> X;
    int k = 0;
    // Each column must hold exactly n values; a shorter or longer one would shift every column
    // after it in X.
    void add(const std::vector<double> &col) { X.insert(X.end(), col.begin(), col.end()); k++; }
    // Adds as many columns as the value of c: none, the ones, or the ones and a trend. The trend
    // starts at first_t + 1, so passing the zero-based period of the first row gives a trend in
    // one-based periods.
    void add_deterministic(Case c, int first_t)
    {
        if (c == NO_CONST) return;
        add(std::vector<double>((size_t) n, 1.0));
        if (c == TREND) {
            std::vector<double> trend;
            for (int i = 0; i < n; i++) trend.push_back(first_t + i + 1.0);
            add(trend);
        }
    }
};

// Residuals of y on the columns, or y itself when there are none.
std::vector<double> residuals(const std::vector<double> &y, const Columns &c, int *err)
{
    // *err is left as it was on this path, so callers must set it to 0 beforehand.
    if (c.k == 0) return y;
    OLSResult r = ols(y, c.X, c.n, c.k);
    *err = r.err;
    return r.uhat;
}

// One unit's ADF regression and the normalised auxiliary residuals.
struct UnitResult {
    // lrvar is filled in by levin_lin_test; the other fields come from unit_adf, and the estimates
    // keep NADBL if its main regression fails.
    double rho = NADBL, t = NADBL, sigma = NADBL, lrvar = NADBL;
    std::vector<double> e, v;  // of the difference and of the lagged level
    int err = 0;
};

// Regresses the difference on the lagged level, p lagged differences and the deterministic terms.
// It then removes all but the lagged level from both the difference and the level, which leaves
// the two residual series that the pooled regression needs.
UnitResult unit_adf(const std::vector<double> &y, int p, Case c)
{
    UnitResult u;
    // One observation is lost to differencing and p to the lags. With T = 25 and p = 2, n = 22 and
    // the first row is t = 3, whose second lag uses y[1] - y[0].
    const int T = (int) y.size(), n = T - p - 1;
    std::vector<double> dy(n), ly(n);
    for (int i = 0; i < n; i++) {
        int t = p + 1 + i;
        dy[i] = y[t] - y[t - 1];
        ly[i] = y[t - 1];
    }
    Columns aux(n);
    for (int j = 1; j <= p; j++) {
        std::vector<double> lag(n);
        for (int i = 0; i < n; i++) {
            int t = p + 1 + i - j;
            lag[i] = y[t] - y[t - 1];
        }
        aux.add(lag);
    }
    aux.add_deterministic(c, p + 1);
    Columns full(n);
    // The lagged level must be the first column, since its coefficient and standard error are read
    // from index 0 below.
    full.add(ly);
    full.X.insert(full.X.end(), aux.X.begin(), aux.X.end());
    full.k += aux.k;
    OLSResult r = ols(dy, full.X, n, full.k);
    if (r.err) {
        u.err = r.err;
        return u;
    }
    u.sigma = std::sqrt(r.ssr / n);
    u.rho = r.b[0];
    // sigma divides by n rather than by n - k, and this factor brings the standard error to the
    // same divisor. With n = 22 and four regressors it is sqrt(18/22), about 0.905.
    u.t = r.b[0] / (r.se[0] * std::sqrt((double) (n - full.k) / n));
    u.e = residuals(dy, aux, &u.err);
    if (!u.err) u.v = residuals(ly, aux, &u.err);
    // Scaling by the unit's own sigma puts units of different variance on one footing before they
    // are pooled. A zero sigma is caught by the caller before these values are used.
    for (double &x : u.e) x /= u.sigma;
    for (double &x : u.v) x /= u.sigma;
    return u;
}

// Long-run variance of the first difference of y (less its mean or
// trend), Bartlett weights up to lag 3.21 T^(1/3).
double long_run_variance(const std::vector<double> &y, Case c)
{
    const int T = (int) y.size(), n = T - 1;
    std::vector<double> dx(n);
    for (int i = 0; i < n; i++) dx[i] = y[i + 1] - y[i];
    if (c != NO_CONST) {
        Columns det(n);
        det.add_deterministic(c, 0);
        int err = 0;
        // dx is replaced by its residuals, so the sums below need no further centring.
        dx = residuals(dx, det, &err);
        if (err) return NADBL;
    }
    // For T = 27 this is 3.21 * 3 = 9.63, rounded to 10 lags.
    const int q = (int) std::lround(3.21 * std::cbrt((double) T));
    double s = 0.0;
    for (double x : dx) s += x * x;
    s /= n;
    // The second condition matters for short units: T = 5 gives q = 5 but only four differences,
    // so the sum stops at lag 3.
    for (int L = 1; L <= q && L < n; L++) {
        double g = 0.0;
        for (int i = L; i < n; i++) g += dx[i] * dx[i - L];
        // The weight falls linearly with the lag, from 10/11 at lag 1 to 1/11 at lag 10 when q =
        // 10. Dividing by n at each lag, not by n - L, goes with these weights to keep the
        // estimate from turning negative.
        s += 2.0 * (1.0 - L / (q + 1.0)) * g / n;
    }
    return s;
}

// The units of a balanced panel within the sample, each unit's values.
int panel_units_data(int v, const dataset_record *dset, std::vector<std::vector<double>> *units)
{
    const int T = dset->pd;
    if (!dataset_is_panel(dset) || T < 2) {
        sikvo_errmsg_set("levinlin: this test needs panel data");
        return ERR_INVALID_ARG;
    }
    // t1 must be the first row of a unit and t2 the last row of one. With T = 10, the range 20 to
    // 49 passes and holds three units. The check of T above has to come first, as T is the divisor
    // here.
    if (dset->t1 % T != 0 || (dset->t2 + 1) % T != 0) {
        sikvo_errmsg_set("levinlin: the sample must hold whole units of the panel");
        return ERR_INVALID_ARG;
    }
    for (int s = dset->t1; s <= dset->t2; s += T) {
        std::vector<double> y(dset->Z[v] + s, dset->Z[v] + s + T);
        if (std::any_of(y.begin(), y.end(), [](double x) { return !ok(x); })) {
            sikvo_errmsg_sprintf("levinlin: %s has missing values; the test needs a balanced panel",
                                 dset->varname[v]);
            return ERR_MISSING;
        }
        units->push_back(std::move(y));
    }
    if (units->size() < 2) {
        sikvo_errmsg_set("levinlin: the sample holds fewer than two units");
        return ERR_TOO_FEW_OBS;
    }
    return 0;
}

// plist[0] holds the count and the orders follow from index 1. One order is repeated for all
// units; otherwise the orders are matched to units by position.
int unit_orders(const int *plist, int nunits, int T, Case c, std::vector<int> *orders)
{
    if (plist == nullptr || (plist[0] != 1 && plist[0] != nunits)) {
        sikvo_errmsg_sprintf("levinlin: give one lag order, or one for each of the %d units", nunits);
        return ERR_ARG_COUNT;
    }
    for (int i = 0; i < nunits; i++) {
        int p = plist[plist[0] == 1 ? 1 : i + 1];
        // Requires more observations than regressors, which are the lagged level, p lags and c
        // deterministic terms. With T = 10 and a trend, p = 3 leaves 6 rows for 6 regressors and
        // is refused, while p = 2 leaves 7 for 5.
        if (p < 0 || T - p - 1 <= p + 1 + (int) c) {
            sikvo_errmsg_sprintf("levinlin: lag order %d does not suit units of %d periods", p, T);
            return ERR_TOO_FEW_OBS;
        }
        orders->push_back(p);
    }
    return 0;
}

const char *case_text(Case c)
{
    return c == NO_CONST ? "without constant" : c == TREND ? "with constant and trend" : "with constant";
}

} // namespace

int levin_lin_test(int v, const int *plist, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    int err = check_series(v, dset);
    std::vector<std::vector<double>> units;
    if (!err) err = panel_units_data(v, dset, &units);
    // OPT_N takes precedence over OPT_T when both are given; with neither, a constant is used.
    const Case c = (opts & OPT_N) ? NO_CONST : (opts & OPT_T) ? TREND : CONSTANT;
    const int N = (int) units.size(), T = dset->pd;
    std::vector<int> orders;
    if (!err) err = unit_orders(plist, N, T, c, &orders);
    if (err) return err;

    std::vector<UnitResult> res;
    std::vector<double> e, vv;
    double sbar = 0.0, pbar = 0.0;
    for (int i = 0; i < N; i++) {
        res.push_back(unit_adf(units[i], orders[i], c));
        // This reference holds only until the next push_back, which may move the vector's
        // contents.
        UnitResult &u = res.back();
        u.lrvar = long_run_variance(units[i], c);
        // The negated comparison also rejects a sigma that is not a number.
        if (u.err || !ok(u.lrvar) || !(u.sigma > 0.0)) {
            sikvo_errmsg_sprintf("levinlin: the regression for unit %d failed", i + 1);
            return u.err ? u.err : ERR_SINGULAR;
        }
        // Builds up the average over units of the long-run to short-run deviation ratio.
        sbar += std::sqrt(u.lrvar) / u.sigma / N;
        pbar += (double) orders[i] / N;
        e.insert(e.end(), u.e.begin(), u.e.end());
        vv.insert(vv.end(), u.v.begin(), u.v.end());
    }
    double svv = 0.0, sve = 0.0;
    for (size_t j = 0; j < e.size(); j++) {
        svv += vv[j] * vv[j];
        sve += vv[j] * e[j];
    }
    const double delta = sve / svv;
    double rss = 0.0;
    for (size_t j = 0; j < e.size(); j++) rss += (e[j] - delta * vv[j]) * (e[j] - delta * vv[j]);
    const double se = std::sqrt(rss / e.size() / svv), tdelta = delta / se;
    // N * Ttilde equals the number of pooled rows even when lag orders differ. Four units of 30
    // periods with orders 1, 1, 2, 2 give 28 + 28 + 27 + 27 = 110, and 4 * (30 - 1.5 - 1) = 110.
    const double Ttilde = T - pbar - 1.0, s2eps = rss / (N * Ttilde);
    double mu = NADBL, sig = NADBL;
    adjustment(T, c, &mu, &sig);
    // Under the null the pooled t-ratio is not centred on zero when there are deterministic terms.
    // The term in mu removes that shift and sig rescales what is left, so that z can be compared
    // with the standard normal. Small values speak against a unit root, hence the left tail.
    const double z = (tdelta - N * Ttilde * sbar / s2eps * se * mu) / sig;
    const double pv = normal_cdf(z);

    pprintf(prn, "\nLevin-Lin-Chu pooled ADF test for %s\n", dset->varname[v]);
    pprintf(prn, "Deterministics: %s\n", case_text(c));
    if (plist[0] == 1) pprintf(prn, "Lag order for the ADF regressions: %d\n", orders[0]);
    else pprintf(prn, "Mean lag order for the ADF regressions: %g\n", pbar);
    pprintf(prn, "Units: %d, periods: %d\n\n", N, T);
    if (opts & OPT_V) {
        pprintf(prn, "  %6s %4s %12s %10s %12s %12s\n", "unit", "lags", "rho", "t-ratio",
                "s.e. (short)", "s.e. (long)");
        for (int i = 0; i < N; i++) {
            pprintf(prn, "  %6d %4d %12.6g %10.4f %12.6g %12.6g\n", i + 1, orders[i], res[i].rho,
                    res[i].t, res[i].sigma, std::sqrt(res[i].lrvar));
        }
        pputc(prn, '\n');
    }
    pprintf(prn, "   coefficient   t-ratio      z-score\n");
    pprintf(prn, "   %11.5g %9.4f %12.5f [%.4f]\n\n", delta, tdelta, z, pv);
    pputs(prn, "Null hypothesis: every unit has a unit root (p-value of z, left tail)\n\n");
    sikvo_set_last_test_result(z, pv);
    return 0;
}
