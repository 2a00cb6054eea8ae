// Temporal disaggregation: a high-frequency series whose aggregates over
// blocks of s periods are given low-frequency values.
#ifndef SIKVO_TDISAGG_H
#define SIKVO_TDISAGG_H
#include "sikvo/api.h"

#include <string>
#include <vector>

#include "sikvo/print.h"

SIKVO_API_BEGIN

enum td_method { TD_CHOW_LIN, TD_FERNANDEZ, TD_DENTON_PFD, TD_DENTON_AFD };
enum td_aggtype { TD_SUM, TD_AVG, TD_FIRST, TD_LAST };

struct td_request {
    std::vector<double> y;   /* the N low-frequency values */
    std::vector<double> X;   /* T x m high-frequency covariates, column by column;
                                for Denton at most one column, the preliminary
                                series (none: a constant) */
    int T = 0;               /* high-frequency periods, at least N * s; those
                                after N * s are extrapolated */
    int m = 0;
    std::vector<std::string> xnames;   /* names of the covariates, for printing */
    int s = 0;               /* high-frequency periods per low-frequency one */
    td_method method = TD_CHOW_LIN;
    td_aggtype agg = TD_SUM;
    int det = 1;             /* regression: 0 none, 1 constant, 2 constant and trend */
    double rho = -1;         /* Chow-Lin: in (-1, 1) fixed, otherwise estimated by ML */
};

struct td_result {
    std::vector<double> x;      /* the T high-frequency values */
    std::vector<double> beta;   /* regression: deterministic terms, then covariates */
    std::vector<double> se;
    double rho = 0;             /* Chow-Lin */
    bool rho_estimated = false;
    double sigma2 = 0;
    double lnl = 0;
};

/* 0 and the result, or an error code with the message set. */
int temporal_disaggregate(const td_request &rq, td_result &out);

/* The regression estimates of a result, as verbose output shows them. */
void print_tdisagg_result(const td_request &rq, const td_result &res, PRN *prn);

SIKVO_API_END
#endif
