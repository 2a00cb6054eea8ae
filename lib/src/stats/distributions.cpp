// Distribution functions on Boost.Math. Right tails always go through
// complement(), never 1 - cdf, so that tiny p-values keep their digits.
#include <cmath>
#include <limits>

// With errors ignored, Boost's F quantile leaves a path GCC cannot prove
// initialised; it is not taken for arguments we pass (those are checked).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/distributions/weibull.hpp>

#include "sikvo/stats.h"
#include "sikvo/print.h"

namespace {

namespace bm = boost::math;
namespace bp = boost::math::policies;

// Domain errors come back as NaN rather than exceptions: these functions
// are called from C code and from the calculator with user input.
using quiet = bp::policy<bp::domain_error<bp::ignore_error>,
                         bp::pole_error<bp::ignore_error>,
                         bp::overflow_error<bp::ignore_error>,
                         bp::underflow_error<bp::ignore_error>,
                         bp::evaluation_error<bp::ignore_error>,
                         bp::discrete_quantile<bp::integer_round_up>>;

// Returned when an argument lies outside a function's domain or an evaluation fails. Callers have
// to test it with isnan, because comparisons such as p < a are simply false for NaN.
const double NADBL = std::numeric_limits<double>::quiet_NaN();

// True for NaN and both infinities. It screens the uniform limits, whose difference must be a
// finite width.
bool bad(double x) { return !std::isfinite(x); }

// Runs one Boost call and turns every failure into NADBL. The quiet policy already suppresses the
// error kinds it lists; the catch-all covers whatever still throws, so no exception crosses into a
// C caller.
template <class Fn>
double guarded(Fn fn)
{
    try {
        double r = fn();
        return std::isnan(r) ? NADBL : r;
    } catch (...) {
        return NADBL;
    }
}

// Accepts the open interval (0, 1). At 0 or 1 the quantile of an unbounded distribution is
// infinite, so both ends are refused. The negated form makes NaN count as bad too.
bool bad_prob(double a) { return !(a > 0.0 && a < 1.0); }

// Requires a value above zero and lets +infinity through. Besides degrees of freedom it also
// checks shapes, scales and the Poisson mean.
bool bad_df(double df) { return !(df > 0.0) || std::isnan(df); }

} // namespace

// Lower tail P(X <= x). Infinite x is allowed and gives 0 or 1; NaN is turned away before Boost is
// called.
double normal_cdf(double x)
{
    if (std::isnan(x)) return NADBL;
    return guarded([&] { return bm::cdf(bm::normal_distribution<double, quiet>(), x); });
}

double normal_cdf_comp(double x)
{
    if (std::isnan(x)) return NADBL;
    // Asking for the upper tail directly matters for large x: at x = 10 the cdf rounds to 1, so 1
    // - cdf would give 0, while the complement keeps a value near 7.6e-24.
    return guarded([&] {
        return bm::cdf(bm::complement(bm::normal_distribution<double, quiet>(), x));
    });
}

double normal_pdf(double x)
{
    if (std::isnan(x)) return NADBL;
    return guarded([&] { return bm::pdf(bm::normal_distribution<double, quiet>(), x); });
}

// Lower-tail quantile, so p = 0.975 gives about 1.96. normal_critval takes the right-tail area
// instead and gets the same point from 0.025.
double normal_cdf_inverse(double p)
{
    if (bad_prob(p)) return NADBL;
    return guarded([&] { return bm::quantile(bm::normal_distribution<double, quiet>(), p); });
}

// Acklam's rational approximation, refined by one Halley step.
double normal_quantile(double p)
{
    // Coefficients a and b are the numerator and denominator for the central region, c and d those
    // for the two tails. They belong together as fitted sets and are listed from the highest power
    // down, the order in which the nested Horner evaluation reads them.
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    double q, r, x;
    // The tails use q = sqrt(-2 log p) because the quantile grows roughly like that near 0. For p
    // = 0.01, q is about 3.035 and x about -2.326.
    if (p < 0.02425) {
        q = sqrt(-2 * log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p > 1 - 0.02425) {
        // Mirror image of the lower tail: p = 0.99 gives the same q as p = 0.01, and the leading
        // minus sign makes x positive.
        q = sqrt(-2 * log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else {
        // The central formula is odd in q, so p and 1 - p give opposite values and p = 0.5 gives
        // exactly 0.
        q = p - 0.5;
        r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    // Error of the approximation measured as a probability: the normal cdf at x, written with
    // erfc, minus the target p.
    double e = 0.5 * erfc(-x / sqrt(2.0)) - p;
    // Dividing e by the normal density at x turns it into a Newton step u; the next line adds the
    // second-order Halley correction. At p = 0.5 both e and u are 0 and x is left alone.
    double u = e * sqrt(2 * M_PI) * exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

double normal_pvalue_1(double z) { return normal_cdf_comp(z); }

// Doubles the tail beyond |z|, so the sign of z does not matter: 1.96 and -1.96 both give about
// 0.05. The cap at 1 absorbs rounding near z = 0, where the doubled tail reaches 1.
double normal_pvalue_2(double z)
{
    if (std::isnan(z)) return NADBL;
    double p = 2.0 * normal_cdf_comp(std::fabs(z));
    return p > 1.0 ? 1.0 : p;
}

// The point exceeded with probability a, so a = 0.025 gives about 1.96. For a two-sided test the
// caller must halve the level first.
double normal_critval(double a)
{
    if (bad_prob(a)) return NADBL;
    return guarded([&] {
        return bm::quantile(bm::complement(bm::normal_distribution<double, quiet>(), a));
    });
}

// Degrees of freedom come first and the statistic second, as in the other Student functions here.
// Swapped arguments would compile without complaint, since both are doubles. Fractional df are
// accepted.
double student_cdf(double df, double t)
{
    if (bad_df(df) || std::isnan(t)) return NADBL;
    return guarded([&] { return bm::cdf(bm::students_t_distribution<double, quiet>(df), t); });
}

double student_cdf_comp(double df, double t)
{
    if (bad_df(df) || std::isnan(t)) return NADBL;
    return guarded([&] {
        return bm::cdf(bm::complement(bm::students_t_distribution<double, quiet>(df), t));
    });
}

double student_pvalue_1(double df, double t) { return student_cdf_comp(df, t); }

// Symmetry about 0 lets the right tail of |t| stand for both tails. A NaN in either argument
// returns early and never reaches the cap.
double student_pvalue_2(double df, double t)
{
    if (bad_df(df) || std::isnan(t)) return NADBL;
    double p = 2.0 * student_cdf_comp(df, std::fabs(t));
    return p > 1.0 ? 1.0 : p;
}

double student_cdf_inverse(double df, double p)
{
    if (bad_df(df) || bad_prob(p)) return NADBL;
    return guarded([&] {
        return bm::quantile(bm::students_t_distribution<double, quiet>(df), p);
    });
}

// Inverse of student_cdf_comp in t: the right-tail area beyond the result is a.
double student_critval(double df, double a)
{
    if (bad_df(df) || bad_prob(a)) return NADBL;
    return guarded([&] {
        return bm::quantile(bm::complement(bm::students_t_distribution<double, quiet>(df), a));
    });
}

// Right-tail area 0.025 on one side means 5% over both, so this is the multiplier for a 95%
// confidence interval: about 2.06 for df = 25.
double tcrit95(int df) { return student_critval(df, 0.025); }

// Two-sided critical value for a correlation coefficient from n pairs. At least 3 pairs are needed
// so that n - 2 degrees of freedom stay positive.
double rhocrit(int n, double a)
{
    if (n < 3 || bad_prob(a)) return NADBL;
    double t = student_critval(n - 2, a / 2.0);
    // Solves t = r * sqrt(n - 2) / sqrt(1 - r * r) for r. With n = 27 and a = 0.05, t is about
    // 2.06 on 25 df and the result about 0.381.
    return t / std::sqrt(n - 2 + t * t);
}

double chisq_cdf(double df, double x)
{
    if (bad_df(df) || std::isnan(x)) return NADBL;
    // No mass lies below 0, so a negative x has a proper answer here instead of becoming a domain
    // error and NaN.
    if (x <= 0.0) return 0.0;
    return guarded([&] { return bm::cdf(bm::chi_squared_distribution<double, quiet>(df), x); });
}

double chisq_cdf_comp(double df, double x)
{
    if (bad_df(df) || std::isnan(x)) return NADBL;
    // Mirrors chisq_cdf: the whole distribution lies to the right of x <= 0.
    if (x <= 0.0) return 1.0;
    return guarded([&] {
        return bm::cdf(bm::complement(bm::chi_squared_distribution<double, quiet>(df), x));
    });
}

double chisq_critval(double df, double a)
{
    if (bad_df(df) || bad_prob(a)) return NADBL;
    return guarded([&] {
        return bm::quantile(bm::complement(bm::chi_squared_distribution<double, quiet>(df), a));
    });
}

double snedecor_cdf(double dfn, double dfd, double x)
{
    if (bad_df(dfn) || bad_df(dfd) || std::isnan(x)) return NADBL;
    if (x <= 0.0) return 0.0;
    return guarded([&] {
        return bm::cdf(bm::fisher_f_distribution<double, quiet>(dfn, dfd), x);
    });
}

// The numerator degrees of freedom come before the denominator ones; exchanging them gives a
// different distribution.
double snedecor_cdf_comp(double dfn, double dfd, double x)
{
    if (bad_df(dfn) || bad_df(dfd) || std::isnan(x)) return NADBL;
    if (x <= 0.0) return 1.0;
    return guarded([&] {
        return bm::cdf(bm::complement(bm::fisher_f_distribution<double, quiet>(dfn, dfd), x));
    });
}

double snedecor_critval(double dfn, double dfd, double a)
{
    if (bad_df(dfn) || bad_df(dfd) || bad_prob(a)) return NADBL;
    return guarded([&] {
        return bm::quantile(bm::complement(bm::fisher_f_distribution<double, quiet>(dfn, dfd), a));
    });
}

// The second parameter is a scale, not a rate: the mean is shape * scale.
double gamma_cdf_comp(double shape, double scale, double x)
{
    if (bad_df(shape) || bad_df(scale) || std::isnan(x)) return NADBL;
    if (x <= 0.0) return 1.0;
    return guarded([&] {
        return bm::cdf(bm::complement(bm::gamma_distribution<double, quiet>(shape, scale), x));
    });
}

double weibull_cdf_comp(double shape, double scale, double x)
{
    if (bad_df(shape) || bad_df(scale) || std::isnan(x)) return NADBL;
    if (x <= 0.0) return 1.0;
    return guarded([&] {
        return bm::cdf(bm::complement(bm::weibull_distribution<double, quiet>(shape, scale), x));
    });
}

// P(X >= k) for n trials with success probability p, counting k itself. The end values p = 0 and p
// = 1 are accepted.
double binomial_pvalue(double p, int n, int k)
{
    if (!(p >= 0.0 && p <= 1.0) || n < 1) return NADBL;
    // Settling k <= 0 and k > n here keeps k - 1 within 0 to n - 1, the range Boost accepts.
    if (k <= 0) return 1.0;
    if (k > n) return 0.0;
    return guarded([&] {
        // Boost's complement is P(X > k - 1), hence the shift by one to include k. For n = 10, p =
        // 0.5, k = 8 this is 56/1024, about 0.055.
        return bm::cdf(bm::complement(bm::binomial_distribution<double, quiet>(n, p), k - 1));
    });
}

// P(X >= k) with the same shift by one as binomial_pvalue, but with no upper cut-off, as a Poisson
// count is unbounded.
double poisson_pvalue(double lambda, int k)
{
    if (bad_df(lambda)) return NADBL;
    if (k <= 0) return 1.0;
    return guarded([&] {
        return bm::cdf(bm::complement(bm::poisson_distribution<double, quiet>(lambda), k - 1));
    });
}

// Approximate degrees of freedom for comparing two means with unequal variances; v1 and v2 are
// sample variances. Returns 0 for unusable input, which callers must check before using it as df.
int satterthwaite_df(double v1, int n1, double v2, int n2)
{
    if (n1 < 2 || n2 < 2 || !(v1 >= 0.0) || !(v2 >= 0.0)) return 0;
    double a = v1 / n1, b = v2 / n2;
    double den = a * a / (n1 - 1) + b * b / (n2 - 1);
    // Reached when both variances are 0, where the ratio would be 0/0; the pooled-variance count
    // is used instead.
    if (!(den > 0.0)) return n1 + n2 - 2;
    // Rounding down is the conservative choice. With v1 = 4, n1 = 10, v2 = 9, n2 = 15, a + b is 1
    // and den about 0.0435, so 22.99 becomes 22.
    return (int) std::floor((a + b) * (a + b) / den);
}

namespace {

bool is_count(double x) { return std::isfinite(x) && x >= 0 && x == std::floor(x); }

// Smallest k with P(X >= k) <= a, found by bisection on the monotone
// right tail between 0 and hi (P(X >= hi + 1) <= a is known).
template <class Tail>
double discrete_critval(Tail tail, double a, double hi)
{
    // The loop keeps tail(lo) > a and tail(hi) <= a. The caller must supply a hi that already
    // meets the second condition, because hi can be returned without being tested.
    double lo = 0.0;
    if (tail(0) <= a) return 0.0;
    while (hi - lo > 1.0) {
        // Flooring keeps mid a whole count strictly between lo and hi, so each pass shrinks the
        // interval. For n = 10, p = 0.5, a = 0.05, starting from hi = 11, mid runs 5, 8, 9 and the
        // result is 9.
        double mid = std::floor((lo + hi) / 2.0);
        if (tail(mid) <= a) hi = mid; else lo = mid;
    }
    return hi;
}

double binomial_critval(double p, double n, double a)
{
    if (!(p >= 0.0 && p <= 1.0) || !is_count(n) || n < 1 || bad_prob(a)) return NADBL;
    // When even n successes are too likely the answer is n + 1, whose
    // tail is empty: no attainable count is significant at a.
    auto tail = [&](double k) { return binomial_pvalue(p, (int) n, (int) k); };
    return discrete_critval(tail, a, n + 1);
}

double poisson_critval(double lambda, double a)
{
    if (bad_df(lambda) || bad_prob(a)) return NADBL;
    auto tail = [&](double k) { return poisson_pvalue(lambda, (int) k); };
    // Starts just above the mean and doubles until the tail is small enough. For lambda = 3 and a
    // = 0.05, hi goes from 4 to 8, and the bisection then settles on 7.
    double hi = std::ceil(lambda) + 1.0;
    while (tail(hi) > a) {
        hi *= 2.0;
        // The tail casts its argument to int, so doubling stops before hi can pass the largest
        // int.
        if (hi > 2e9) return NADBL;
    }
    return discrete_critval(tail, a, hi);
}

// Share of the interval to the right of x: 0.3 for x = 7 on 0 to 10. Infinite x is settled by the
// two comparisons before the division.
double uniform_pvalue(double lo, double hi, double x)
{
    if (bad(lo) || bad(hi) || !(hi > lo) || std::isnan(x)) return NADBL;
    if (x <= lo) return 1.0;
    if (x >= hi) return 0.0;
    return (hi - x) / (hi - lo);
}

} // namespace

// Right-tail probability for a distribution code. Continuous cases give P(X > x), while binomial
// and Poisson give P(X >= x). The parms array holds one or two values in a fixed order, for
// example p then n for the binomial.
double sikvo_get_pvalue(int dist, const double *parms, double x)
{
    // The normal case reads no parameters, so it alone may be called with a null array.
    if (parms == nullptr && dist != D_NORMAL) return NADBL;
    switch (dist) {
    case D_UNIFORM: return uniform_pvalue(parms[0], parms[1], x);
    case D_NORMAL: return normal_cdf_comp(x);
    case D_STUDENT: return student_cdf_comp(parms[0], x);
    case D_CHISQ: return chisq_cdf_comp(parms[0], x);
    case D_SNEDECOR: return snedecor_cdf_comp(parms[0], parms[1], x);
    case D_BINOMIAL:
        if (!is_count(parms[1]) || !is_count(x)) return NADBL;
        return binomial_pvalue(parms[0], (int) parms[1], (int) x);
    case D_POISSON:
        if (!is_count(x)) return NADBL;
        return poisson_pvalue(parms[0], (int) x);
    case D_WEIBULL: return weibull_cdf_comp(parms[0], parms[1], x);
    case D_GAMMA: return gamma_cdf_comp(parms[0], parms[1], x);
    default: return NADBL;
    }
}

// Inverse of sikvo_get_pvalue with the same parms layout. For the discrete cases the attained tail
// is usually below a, because counts move in steps.
double sikvo_get_critval(int dist, const double *parms, double a)
{
    if (parms == nullptr && dist != D_NORMAL) return NADBL;
    if (bad_prob(a)) return NADBL;
    switch (dist) {
    case D_UNIFORM:
        if (bad(parms[0]) || bad(parms[1]) || !(parms[1] > parms[0])) return NADBL;
        // Moves left from the maximum by the fraction a of the width: 7 for a = 0.3 on 0 to 10.
        return parms[1] - a * (parms[1] - parms[0]);
    case D_NORMAL: return normal_critval(a);
    case D_STUDENT: return student_critval(parms[0], a);
    case D_CHISQ: return chisq_critval(parms[0], a);
    case D_SNEDECOR: return snedecor_critval(parms[0], parms[1], a);
    case D_BINOMIAL: return binomial_critval(parms[0], parms[1], a);
    case D_POISSON: return poisson_critval(parms[0], a);
    case D_WEIBULL:
        if (bad_df(parms[0]) || bad_df(parms[1])) return NADBL;
        return guarded([&] {
            return bm::quantile(bm::complement(
                bm::weibull_distribution<double, quiet>(parms[0], parms[1]), a));
        });
    case D_GAMMA:
        if (bad_df(parms[0]) || bad_df(parms[1])) return NADBL;
        return guarded([&] {
            return bm::quantile(bm::complement(
                bm::gamma_distribution<double, quiet>(parms[0], parms[1]), a));
        });
    default: return NADBL;
    }
}

namespace {

// "t(25)", "Binomial (p = 0.5, n = 10)" and so on.
void print_dist_name(int dist, const double *parms, PRN *prn)
{
    // Reads up to two parameters without a null check; both printing functions substitute zeros
    // first.
    switch (dist) {
    case D_UNIFORM: pprintf(prn, "Uniform (min = %g, max = %g)", parms[0], parms[1]); break;
    case D_NORMAL: pputs(prn, "Standard normal"); break;
    case D_STUDENT: pprintf(prn, "t(%g)", parms[0]); break;
    case D_CHISQ: pprintf(prn, "Chi-square(%g)", parms[0]); break;
    case D_SNEDECOR: pprintf(prn, "F(%g, %g)", parms[0], parms[1]); break;
    case D_BINOMIAL: pprintf(prn, "Binomial (p = %g, n = %g)", parms[0], parms[1]); break;
    case D_POISSON: pprintf(prn, "Poisson (mean = %g)", parms[0]); break;
    case D_WEIBULL: pprintf(prn, "Weibull (shape = %g, scale = %g)", parms[0], parms[1]); break;
    case D_GAMMA: pprintf(prn, "Gamma (shape = %g, scale = %g)", parms[0], parms[1]); break;
    default: pputs(prn, "unknown distribution"); break;
    }
}

bool known_dist(int dist)
{
    switch (dist) {
    case D_UNIFORM: case D_NORMAL: case D_STUDENT: case D_CHISQ: case D_SNEDECOR:
    case D_BINOMIAL: case D_POISSON: case D_WEIBULL: case D_GAMMA:
        return true;
    default:
        return false;
    }
}

// Decides whether two-tailed figures are printed; doubling one tail is exact only when both tails
// match.
bool symmetric_dist(int dist) { return dist == D_NORMAL || dist == D_STUDENT; }

} // namespace

// Expects pv to be the right-tail value that sikvo_get_pvalue returns for the same arguments; it
// is printed, not recomputed. An undefined p-value gets a message and still counts as success.
int print_pvalue(int dist, const double *parms, double x, double pv, PRN *prn)
{
    static const double zero[2] = {0.0, 0.0};
    // Checked before any output, so an unknown code leaves nothing half printed.
    if (!known_dist(dist)) {
        sikvo_errmsg_sprintf("p-value: unknown distribution code %d", dist);
        return ERR_INVALID_ARG;
    }
    if (parms == nullptr) parms = zero;
    print_dist_name(dist, parms, prn);
    bool discrete = dist == D_BINOMIAL || dist == D_POISSON;
    if (std::isnan(pv)) {
        pputs(prn, ": p-value is not defined here\n");
        return 0;
    }
    if (discrete) {
        pprintf(prn, ":\n Prob(x >= %g) = %g\n", x, pv);
        // Since pv includes x itself, the remainder is the probability strictly below x.
        double below = 1.0 - pv;
        pprintf(prn, " Prob(x < %g) = %g\n", x, below < 0 ? 0.0 : below);
        return 0;
    }
    pprintf(prn, ": area to the right of %g = %g\n", x, pv);
    if (symmetric_dist(dist)) {
        // For negative x the smaller tail is on the left, so 1 - pv is doubled. With x = -1.96 and
        // pv = 0.975 this gives 0.05, and the complement is 0.95.
        double two = 2.0 * (x < 0 ? 1.0 - pv : pv);
        pprintf(prn, "(two-tailed value = %g; complement = %g)\n", two > 1 ? 1.0 : two,
                two > 1 ? 0.0 : 1.0 - two);
    } else {
        pprintf(prn, "(to the left: %g)\n", 1.0 - pv);
    }
    return 0;
}

// Prints c as given, so it has to come from the same dist, parms and a.
int print_critval(int dist, const double *parms, double a, double c, PRN *prn)
{
    static const double zero[2] = {0.0, 0.0};
    if (!known_dist(dist)) {
        sikvo_errmsg_sprintf("critical value: unknown distribution code %d", dist);
        return ERR_INVALID_ARG;
    }
    if (parms == nullptr) parms = zero;
    print_dist_name(dist, parms, prn);
    pprintf(prn, "\n right-tail probability = %g\n", a);
    if (dist == D_BINOMIAL || dist == D_POISSON) {
        pprintf(prn, "\n Critical value = %g (smallest x with Prob(X >= x) <= %g)\n", c, a);
        return 0;
    }
    pprintf(prn, " complementary probability = %g\n", 1.0 - a);
    // From a = 0.5 upwards, 2a would reach or exceed 1 and would not describe two separate tails.
    if (symmetric_dist(dist) && a < 0.5) {
        pprintf(prn, " two-tailed probability = %g\n", 2.0 * a);
    }
    pprintf(prn, "\n Critical value = %g\n", c);
    return 0;
}
