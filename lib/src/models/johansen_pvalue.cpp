// Asymptotic p-values of the Johansen trace and lambda-max tests: each
// statistic's null distribution, for d common trends, is approximated by
// the gamma distribution with its mean and variance (Doornik 1998). The
// means and variances come from response surfaces in d fitted to
// simulations of the limiting Brownian functionals, d = 1..12, 5000
// draws of 400 steps each (scripts/make-johansen-surface.R).
#include <cmath>

#include <boost/math/special_functions/gamma.hpp>

#include "sikvo/var.h"

namespace {

// By case (J_NO_CONST .. J_UNREST_TREND): trace mean, trace variance on
// d^2, d, 1, [d == 1], [d == 2]; lambda-max mean, variance on d, 1,
// sqrt(d), [d == 1], [d == 2].
const double surface[5][4][5] = {
    {{1.86743, 0.0480236, -2.19023, 1.42927, 0.731468}, {3.05474, -2.20997, 4.66923, -3.36383, -1.65784},
     {5.3037, -5.41497, -0.107219, 1.37298, 0.38181}, {2.19036, -12.2296, 12.0608, 0.128581, -0.105078}},
    {{1.86533, 2.88135, -1.80364, 1.04979, 0.364846}, {2.94185, 3.25578, 1.41903, -0.754673, -0.962661},
     {5.40841, -1.19149, -0.598945, 0.374863, 0.0199532}, {3.40714, 1.45747, 4.74533, -2.74796, -2.02744}},
    {{1.87763, 1.76813, -2.87541, 0.227586, 0.0396554}, {2.95661, -0.000622876, 7.50781, -8.41036, -5.8123},
     {5.47553, -1.89994, -0.863698, -1.71396, -0.387292}, {4.34867, 8.37204, -0.830144, -9.83715, -4.16571}},
    {{1.857, 4.83136, -1.20717, 0.840735, 0.338034}, {2.08783, 14.6183, -19.2122, 12.9786, 7.72485},
     {5.30447, 0.829499, 0.00192941, 0.186023, 0.075938}, {1.57658, -3.83119, 12.2843, 0.442811, 0.107815}},
    {{1.85812, 3.8938, -5.06751, 0.302006, 0.117828}, {2.51301, 8.18778, -9.71999, 0.965252, 0.710491},
     {5.20458, -1.59716, 0.779653, -3.40066, -0.487254}, {0.90013, -11.9554, 17.3885, -4.38719, 1.03638}},
};

double response(const double *c, int d, bool lmax)
{
    const double x = d, one = d == 1, two = d == 2;
    if (lmax) return c[0] * x + c[1] + c[2] * std::sqrt(x) + c[3] * one + c[4] * two;
    return c[0] * x * x + c[1] * x + c[2] + c[3] * one + c[4] * two;
}

int gamma_params(int d, int jcase, int lmax, double *shape, double *scale)
{
    if (d < 1 || d > JOHANSEN_PVALUE_MAXDIM || jcase < J_NO_CONST || jcase > J_UNREST_TREND) return ERR_INVALID_ARG;
    const double(*c)[5] = surface[jcase - J_NO_CONST];
    const double m = response(c[lmax ? 2 : 0], d, lmax != 0), v = response(c[lmax ? 3 : 1], d, lmax != 0);
    if (!(m > 0 && v > 0)) return ERR_INVALID_ARG;
    *shape = m * m / v;
    *scale = v / m;
    return 0;
}

} // namespace

double johansen_pvalue(double stat, int d, int jcase, int lmax)
{
    double shape = 0, scale = 0;
    if (!std::isfinite(stat) || gamma_params(d, jcase, lmax, &shape, &scale)) return NAN;
    if (stat <= 0) return 1.0;
    return boost::math::gamma_q(shape, stat / scale);
}
