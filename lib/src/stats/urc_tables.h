// Response-surface coefficients of the Dickey-Fuller tau distributions.
#ifndef SIKVO_URC_TABLES_H
#define SIKVO_URC_TABLES_H

namespace stats_detail {

enum { URC_NPROB = 221, URC_NIV = 6 };

// Per probability level: the quantile is b[0] + b[1]/T + b[2]/T^2
// (+ b[3]/T^3 when nvar is 4); b[4] is the standard error of the fit.
struct UrcTable {
    int nvar;
    double b[URC_NPROB][5];
};

// Probability levels and their standard normal quantiles.
extern const double urc_probs[URC_NPROB][2];
// By number of integrated variables (1 to 6) and case (none, constant,
// trend, trend squared).
extern const UrcTable urc_tables[URC_NIV][4];

} // namespace stats_detail

#endif
