/* Regularised least squares: LASSO, ridge and the elastic net, on a
   single penalty or a path of them, with optional cross-validation. */
#ifndef SIKVO_REGLS_H
#define SIKVO_REGLS_H
#include "sikvo/api.h"

#include "sikvo/dataset.h"
#include "sikvo/genr.h"
#include "sikvo/print.h"

SIKVO_API_BEGIN

/* Estimates y (series number yv) on the series of xlist (the constant,
   when listed, is dropped: the intercept is always estimated and never
   penalised) over the current sample, skipping observations with a
   missing value.

   The regressors are standardised (variance over n) and the objective is
     RSS / 2n + lambda * ((1 - alpha) / 2 * sy * |b|^2 + alpha * |b|_1)
   for the coefficients of the original data, sy the standard deviation
   of y, with lambda = lfrac * lambda_max (the smallest lambda that sets
   every slope to zero; for ridge the one of alpha = 0.001).

   Parameters (all optional): "ridge" (int 1: alpha 0), "alpha" (scalar,
   default 1), "lfrac" (a single lambda fraction, scalar or vector) or
   "nlambda" (int, default 25: fractions from 1 down to 1e-4, or to 0.01
   when there are not more observations than regressors, evenly on the
   log scale), "xvalidate" (int 1), "nfolds" (int, default 10),
   "randfolds" (int 1: folds drawn at random), "use_1se" (int 1: choose
   the largest lambda within one standard error of the best), "seed"
   (scalar, for random folds), "ccd" (int 1: ridge by coordinate descent
   instead of the direct solve; LASSO and the elastic net always use it).

   The result: "estimator" ("LASSO", "Ridge", "Elastic net"), "alpha",
   "nobs", "depvar", "xlist", "lfrac" and "lambda" (column vectors),
   "lambda_max", "B" (intercept then slopes, one column per lambda),
   "crit" (the objective) and "R2" per lambda, "nzX" (the constant and
   the regressors with a non-zero coefficient at the chosen lambda), and,
   for a single lambda or after cross-validation, "b" (the chosen
   coefficients) and "idx" (its 1-based column); "xvalidated" (1 after
   cross-validation). Cross-validation adds
   "XVC" (mean and standard error of the out-of-fold MSE per lambda),
   "idxmin", "idx1se", "lfmin", "lf1se". NULL with *err and a message on
   failure. */
sikvo_bundle *regls_bundle(int yv, const int *xlist, const sikvo_bundle *parms,
                           const dataset_record *dset, int *err);

/* Prints the bundle's summary: the chosen coefficients, or the path. */
void regls_print(const sikvo_bundle *b, const dataset_record *dset, PRN *prn);

SIKVO_API_END
#endif
