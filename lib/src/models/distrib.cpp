// Tail probabilities of the test distributions the model code reports.
#include <cmath>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "models_internal.h"

namespace models {

namespace bm = boost::math;
using quiet_policy = bm::policies::policy<bm::policies::domain_error<bm::policies::ignore_error>,
                                          bm::policies::overflow_error<bm::policies::ignore_error>,
                                          bm::policies::evaluation_error<bm::policies::ignore_error>>;

double t_pvalue_2(double t, double df)
{
    if (!std::isfinite(t) || !(df > 0)) return NAN;
    bm::students_t_distribution<double, quiet_policy> d(df);
    return 2.0 * bm::cdf(bm::complement(d, std::fabs(t)));
}

double f_pvalue(double F, double dfn, double dfd)
{
    if (!std::isfinite(F) || F < 0 || !(dfn > 0) || !(dfd > 0)) return NAN;
    bm::fisher_f_distribution<double, quiet_policy> d(dfn, dfd);
    return bm::cdf(bm::complement(d, F));
}

double chisq_pvalue(double x, double df)
{
    if (!std::isfinite(x) || x < 0 || !(df > 0)) return NAN;
    bm::chi_squared_distribution<double, quiet_policy> d(df);
    return bm::cdf(bm::complement(d, x));
}

double normal_cdf(double z)
{
    if (std::isnan(z)) return NAN;
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

double normal_pdf(double z)
{
    return std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI);
}

double normal_pvalue_2(double z)
{
    if (!std::isfinite(z)) return NAN;
    return std::erfc(std::fabs(z) / std::sqrt(2.0));
}

double t_critval(double alpha, double df)
{
    if (!(alpha > 0 && alpha < 1) || !(df > 0)) return NAN;
    bm::students_t_distribution<double, quiet_policy> d(df);
    return bm::quantile(bm::complement(d, alpha));
}

double normal_critval(double alpha)
{
    if (!(alpha > 0 && alpha < 1)) return NAN;
    bm::normal_distribution<double, quiet_policy> d;
    return bm::quantile(bm::complement(d, alpha));
}


// Estimators whose coefficients are asymptotically normal report z.
bool reports_z(int ci)
{
    switch (ci) {
    case LOGIT: case PROBIT: case POISSON: case NEGBIN: case LAD: case QUANTREG:
    case LOGISTIC: case TOBIT: case HECKIT: case GARCH: case ARIMA: case MLE: case GMM:
        return true;
    default:
        return false;
    }
}

} // namespace models

double coeff_pval(int ci, double x, int df)
{
    return models::reports_z(ci) ? models::normal_pvalue_2(x) : models::t_pvalue_2(x, df);
}
