// Normality tests: Doornik-Hansen, Shapiro-Wilk (Royston's
// approximation), Lilliefors (Dallal-Wilkinson p-values) and
// Jarque-Bera.
#include <algorithm>

#include "sikvo/describe.h"
#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// Four normality tests share one path: copy the usable values, insist on a minimum count, reject a
// constant series, then write the statistic and p-value through the output pointers and return 0.
// When a test returns an error, its outputs have not been written. The final function maps option
// bits to these tests through a table, runs the selected ones in table order on the current sample
// range, and stops at the first error. Each success replaces the recorded last test result, so
// after several tests the last one run is what remains.
std::vector<double> finite_copy(const double *x, int n)
{
    return x ? finite_values(x, 0, n - 1) : std::vector<double>();
}

// The count is taken after finite_copy, so dropped values do not help a series reach the minimum.
// A null input arrives here as a count of zero.
int too_few_for(const char *what, int n, int need)
{
    if (n >= need) return 0;
    sikvo_errmsg_sprintf("%s: at least %d valid observations are needed", what, need);
    return ERR_TOO_FEW_OBS;
}

// Horner evaluation with the constant term first; nord counts coefficients, so it is one more than
// the degree. With g = {-2.273, 0.459} and x = 11 the result is -2.273 + 0.459 * 11 = 2.776.
double poly(const double *c, int nord, double x)
{
    double r = c[nord - 1];
    for (int j = nord - 2; j >= 0; j--) r = r * x + c[j];
    return r;
}

// Shapiro-Wilk coefficients for the upper half of the sorted sample.
std::vector<double> sw_coefficients(int n)
{
    // Both polynomials are taken in 1/sqrt(n) and have a zero constant, so the corrections fade as
    // the sample grows.
    static const double c1[6] = {0.0, 0.221157, -0.147981, -2.07119, 4.434685, -2.706056};
    static const double c2[6] = {0.0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633};
    // The middle value of an odd sample has weight zero and gets no entry: n = 7 gives three
    // coefficients.
    int nn2 = n / 2;
    std::vector<double> a((size_t) nn2);
    if (n == 3) {
        a[0] = std::sqrt(0.5);
        return a;
    }
    double summ2 = 0;
    for (int i = 0; i < nn2; i++) {
        // Approximate expected normal order statistics, smallest first, so these scores are
        // negative. For n = 10 the first probability is 0.625 / 10.25, about 0.061. The minus
        // signs further down make the final weights positive.
        a[i] = normal_cdf_inverse((i + 1 - 0.375) / (n + 0.25));
        summ2 += a[i] * a[i];
    }
    // The other half of the sample mirrors this one, hence the doubling.
    summ2 *= 2.0;
    double ssumm2 = std::sqrt(summ2), rsn = 1.0 / std::sqrt((double) n);
    double a1 = poly(c1, 6, rsn) - a[0] / ssumm2;
    int i1;
    double fac;
    // Above five observations the two outermost weights come from polynomials, otherwise only the
    // outermost. fac rescales the rest so that twice the sum of squared weights is 1. It needs the
    // raw scores, so a[0] and a[1] are overwritten only after it is computed.
    if (n > 5) {
        i1 = 2;
        double a2 = -a[1] / ssumm2 + poly(c2, 6, rsn);
        fac = std::sqrt((summ2 - 2 * a[0] * a[0] - 2 * a[1] * a[1]) / (1 - 2 * a1 * a1 - 2 * a2 * a2));
        a[1] = a2;
    } else {
        i1 = 1;
        fac = std::sqrt((summ2 - 2 * a[0] * a[0]) / (1 - 2 * a1 * a1));
    }
    a[0] = a1;
    for (int i = i1; i < nn2; i++) a[i] /= -fac;
    return a;
}

double sw_pvalue(double W, int n)
{
    static const double g[2] = {-2.273, 0.459};
    static const double c3[4] = {0.544, -0.39978, 0.025054, -6.714e-4};
    static const double c4[4] = {1.3822, -0.77857, 0.062767, -0.0020322};
    static const double c5[4] = {-1.5861, -0.31082, -0.083751, 0.0038915};
    static const double c6[3] = {-0.4803, -0.082676, 0.0030302};
    // Three observations have a closed form: W = 0.75 gives p = 0 and W = 1 gives p = 1. Rounding
    // just below the lower end is cut to zero.
    if (n == 3) {
        double p = 6.0 / M_PI * (std::asin(std::sqrt(W)) - M_PI / 3.0);
        return p < 0 ? 0.0 : p;
    }
    // A small W means a large y, so evidence against normality lies in the upper tail.
    double y = std::log(1.0 - W), m, s;
    if (n <= 11) {
        double gamma = poly(g, 2, n);
        // At or beyond gamma the next logarithm would have no valid argument, so a tiny p-value is
        // returned instead.
        if (y >= gamma) return 1e-99;
        y = -std::log(gamma - y);
        m = poly(c3, 4, n);
        s = std::exp(poly(c4, 4, n));
    } else {
        // Larger samples use polynomials in log n, smaller ones in n itself. In both, s is fitted
        // on the log scale and so stays positive.
        double xx = std::log((double) n);
        m = poly(c5, 4, xx);
        s = std::exp(poly(c6, 3, xx));
    }
    return normal_cdf_comp((y - m) / s);
}

double lilliefors_pvalue(double D, int n)
{
    double Kd = D, nd = n;
    // The formula is applied at no more than 100 observations, so larger samples have D rescaled
    // to that size. For n = 400 and D = 0.05, Kd is about 0.099.
    if (n > 100) {
        Kd = D * std::pow(n / 100.0, 0.49);
        nd = 100;
    }
    double p = std::exp(-7.01256 * Kd * Kd * (nd + 2.78019) + 2.99587 * Kd * std::sqrt(nd + 2.78019) -
                        0.122119 + 0.974598 / std::sqrt(nd) + 1.67997 / nd);
    if (p <= 0.1) return p;
    // Above 0.1 the exponential formula gives way to piecewise polynomials in this modified
    // statistic, built from the original D and n. For n = 100 and D = 0.05, KK is about 0.504,
    // which selects the branch up to 0.9 and gives p near 0.78.
    double KK = (std::sqrt((double) n) - 0.01 + 0.85 / std::sqrt((double) n)) * D;
    double K2 = KK * KK, K3 = K2 * KK, K4 = K3 * KK;
    if (KK <= 0.302) return 1.0;
    if (KK <= 0.5) return 2.76773 - 19.828315 * KK + 80.709644 * K2 - 138.55152 * K3 + 81.218052 * K4;
    if (KK <= 0.9) return -4.901232 + 40.662806 * KK - 97.490286 * K2 + 94.029866 * K3 - 32.355711 * K4;
    if (KK <= 1.31) return 6.198765 - 19.558097 * KK + 23.186922 * K2 - 12.234627 * K3 + 2.423045 * K4;
    return 0.0;
}

} // namespace

int doornik_hansen(const double *x, int n, double *stat, double *pval)
{
    std::vector<double> v = finite_copy(x, n);
    int err = too_few_for("Doornik-Hansen test", (int) v.size(), 8);
    if (err) return err;
    Moments m = moments(v);
    // Constancy is detected through a missing skewness.
    if (!ok(m.skew)) {
        sikvo_errmsg_set("Doornik-Hansen test: the series is constant");
        return ERR_INVALID_ARG;
    }
    double N = (double) v.size(), rb1 = m.skew, b1 = rb1 * rb1, b2 = m.xkurt + 3.0;
    // skewness, transformed towards normality
    double beta = 3.0 * (N * N + 27 * N - 70) * (N + 1) * (N + 3) / ((N - 2) * (N + 5) * (N + 7) * (N + 9));
    double w2 = -1.0 + std::sqrt(2.0 * (beta - 1.0));
    double delta = 1.0 / std::sqrt(std::log(std::sqrt(w2)));
    double y = rb1 * std::sqrt(((w2 - 1.0) / 2.0) * ((N + 1) * (N + 3)) / (6.0 * (N - 2)));
    double z1 = delta * std::log(y + std::sqrt(y * y + 1.0));
    // kurtosis, as a gamma variate conditional on the skewness
    double d = (N - 3) * (N + 1) * (N * N + 15 * N - 4);
    double a = (N - 2) * (N + 5) * (N + 7) * (N * N + 27 * N - 70) / (6.0 * d);
    // The factor N - 7 is positive only from eight observations on, which matches the minimum
    // demanded above.
    double c = (N - 7) * (N + 5) * (N + 7) * (N * N + 2 * N - 5) / (6.0 * d);
    double k = (N + 5) * (N + 7) * (N * N * N + 37 * N * N + 11 * N - 313) / (12.0 * d);
    double alpha = a + b1 * c;
    double chi = 2.0 * k * (b2 - 1.0 - b1);
    // The cube root brings the gamma variate close to a standard normal, so the two squared terms
    // can be summed and referred to a chi-square with 2 degrees of freedom.
    double z2 = (std::cbrt(chi / (2.0 * alpha)) - 1.0 + 1.0 / (9.0 * alpha)) * std::sqrt(9.0 * alpha);
    *stat = z1 * z1 + z2 * z2;
    *pval = chisq_cdf_comp(2, *stat);
    return 0;
}

int shapiro_wilk(const double *x, int n, double *W, double *pval)
{
    std::vector<double> v = finite_copy(x, n);
    int err = too_few_for("Shapiro-Wilk test", (int) v.size(), 3);
    if (!err && v.size() > 5000) {
        sikvo_errmsg_set("Shapiro-Wilk test: at most 5000 observations");
        err = ERR_INVALID_ARG;
    }
    if (err) return err;
    // The weights belong to ranks, so the sum below is meaningful only on sorted data.
    std::sort(v.begin(), v.end());
    int N = (int) v.size();
    if (!(v.back() > v.front())) {
        sikvo_errmsg_set("Shapiro-Wilk test: the series is constant");
        return ERR_INVALID_ARG;
    }
    std::vector<double> a = sw_coefficients(N);
    double num = 0;
    // Each weight multiplies the gap between a mirrored pair. With N = 5 the pairs are v[4] - v[0]
    // and v[3] - v[1], and v[2] drops out.
    for (int i = 0; i < N / 2; i++) num += a[i] * (v[N - 1 - i] - v[i]);
    Moments m = moments(v);
    // Turns the variance back into a sum of squares, relying on a divisor of N - 1. The cap at 1
    // that follows stops rounding from giving sw_pvalue the logarithm of a negative number.
    double ss = m.var * (N - 1);
    *W = std::min(1.0, num * num / ss);
    *pval = sw_pvalue(*W, N);
    return 0;
}

int lilliefors_test(const double *x, int n, double *D, double *pval)
{
    std::vector<double> v = finite_copy(x, n);
    int err = too_few_for("Lilliefors test", (int) v.size(), 5);
    if (err) return err;
    std::sort(v.begin(), v.end());
    Moments m = moments(v);
    if (!(m.sd > 0)) {
        sikvo_errmsg_set("Lilliefors test: the series is constant");
        return ERR_INVALID_ARG;
    }
    int N = (int) v.size();
    double dmax = 0;
    for (int i = 0; i < N; i++) {
        double F = normal_cdf((v[i] - m.mean) / m.sd);
        // The empirical distribution jumps at each point, so the gap is measured on both sides of
        // the step. For N = 5, i = 2 and F = 0.55 the candidates are 0.05 and 0.15.
        dmax = std::max({dmax, (i + 1.0) / N - F, F - (double) i / N});
    }
    *D = dmax;
    *pval = lilliefors_pvalue(dmax, N);
    return 0;
}

// Skewness and excess kurtosis are both zero under normality. With n = 60, skewness 0.5 and excess
// kurtosis 1, the statistic is 10 * (0.25 + 0.25) = 5.
int jarque_bera(const double *x, int n, double *stat, double *pval)
{
    std::vector<double> v = finite_copy(x, n);
    int err = too_few_for("Jarque-Bera test", (int) v.size(), 3);
    if (err) return err;
    Moments m = moments(v);
    if (!ok(m.skew)) {
        sikvo_errmsg_set("Jarque-Bera test: the series is constant");
        return ERR_INVALID_ARG;
    }
    *stat = m.n / 6.0 * (m.skew * m.skew + m.xkurt * m.xkurt / 4.0);
    *pval = chisq_cdf_comp(2, *stat);
    return 0;
}

int sikvo_normality_test(int v, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    // Clears the earlier result first, so a failure before any test completes cannot leave a stale
    // one behind.
    sikvo_set_last_test_result(NADBL, NADBL);
    int err = check_series(v, dset);
    if (err) return err;
    // Unrelated option bits are masked off so that they cannot suppress the default,
    // Doornik-Hansen. OPT_A overrides any individual choice.
    sikvo_opt which = opts & (OPT_A | OPT_D | OPT_W | OPT_L | OPT_J);
    if (which == 0) which = OPT_D;
    if (which & OPT_A) which = OPT_D | OPT_W | OPT_L | OPT_J;
    struct Test {
        sikvo_opt bit;
        const char *name, *stat;
        int (*fn)(const double *, int, double *, double *);
        bool chisq;
    } tests[] = {
        {OPT_D, "Doornik-Hansen test", "Chi-square(2)", doornik_hansen, true},
        {OPT_W, "Shapiro-Wilk W", "W", shapiro_wilk, false},
        {OPT_L, "Lilliefors test", "D", lilliefors_test, false},
        {OPT_J, "Jarque-Bera test", "Chi-square(2)", jarque_bera, true},
    };
    const double *x = dset->Z[v] + dset->t1;
    // Both ends of the sample range are included, hence the + 1.
    int n = dset->t2 - dset->t1 + 1;
    pprintf(prn, "\nTest for normality of %s:\n", dset->varname[v]);
    for (const auto &t : tests) {
        if (!(which & t.bit)) continue;
        double stat = NADBL, pv = NADBL;
        err = t.fn(x, n, &stat, &pv);
        // Reports of tests that already succeeded stay printed, and the last of their results
        // stays recorded.
        if (err) return err;
        if (t.chisq) pprintf(prn, "\n %s = %g, with p-value %g\n", t.name, stat, pv);
        else pprintf(prn, "\n %s: %s = %g, with p-value %g\n", t.name, t.stat, stat, pv);
        sikvo_set_last_test_result(stat, pv);
    }
    pputc(prn, '\n');
    return 0;
}
