// The test distributions the model code reports, from the shared
// distribution functions.
#include <cmath>

#include "models_internal.h"
#include "sikvo/stats.h"

namespace models {

// Thin wrappers put the statistic (or alpha) first and degrees of freedom after, the reverse of
// the shared functions they call; coeff_pval then picks normal or t by estimator.
double t_pvalue_2(double t, double df) { return student_pvalue_2(df, t); }
double f_pvalue(double F, double dfn, double dfd) { return snedecor_cdf_comp(dfn, dfd, F); }
double chisq_pvalue(double x, double df) { return chisq_cdf_comp(df, x); }
// The leading :: is required: unqualified, the name would find this wrapper itself and recurse
// without end.
double normal_cdf(double z) { return ::normal_cdf(z); }
double normal_pdf(double z) { return ::normal_pdf(z); }
double normal_pvalue_2(double z) { return ::normal_pvalue_2(z); }
double t_critval(double alpha, double df) { return student_critval(df, alpha); }
double normal_critval(double alpha) { return ::normal_critval(alpha); }

// Estimators whose coefficients are asymptotically normal report z.
bool reports_z(int ci)
{
    switch (ci) {
    case LOGIT: case PROBIT: case POISSON: case NEGBIN: case LAD: case QUANTREG:
    case TOBIT: case HECKIT: case INTREG: case DURATION: case BIPROBIT: case GARCH: case ARIMA: case MLE: case GMM: case DPANEL:
        return true;
    // An estimator not listed above gets t p-values, so a new asymptotically normal one must be
    // added there.
    default:
        return false;
    }
}

} // namespace models

double coeff_pval(int ci, double x, int df)
{
    // df matters only on the t branch: for LOGIT, x = 1.96 gives about 0.05 whatever df is.
    return models::reports_z(ci) ? models::normal_pvalue_2(x) : models::t_pvalue_2(x, df);
}
