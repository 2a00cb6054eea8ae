/* Estimators: each returns the model by value; on failure its errcode is
   set (with the message in the library) and it holds no results. */
#ifndef SIKVO_ESTIMATORS_H
#define SIKVO_ESTIMATORS_H
#include "sikvo/api.h"

#include "sikvo/model.h"

SIKVO_API_BEGIN

/* OLS or WLS (ci) by QR; for WLS list[1] is the weight series. OPT_R:
   robust standard errors as the settings choose (HC or HAC). */
MODEL lsq(const int *list, dataset_record *dset, int ci, sikvo_opt opt);
/* Two-stage least squares: list is y x... LISTSEP z... */
MODEL ivreg(const int *list, dataset_record *dset, sikvo_opt opt);
/* Heteroskedasticity-corrected: WLS on exp of the fitted log squared residuals. */
MODEL hsk_model(const int *list, dataset_record *dset, sikvo_opt opt);
/* AR(1) errors: Cochrane-Orcutt (default), OPT_P Prais-Winsten, OPT_H Hildreth-Lu. */
MODEL ar1_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Binary logit or probit (ci); OPT_M multinomial logit; ordered when the
   dependent variable has more than two values and OPT_D is given. */
MODEL logit_probit(int *list, dataset_record *dset, int ci, sikvo_opt opt, PRN *prn);
/* Outcome probabilities of a multinomial logit at observations t1..t2:
   one row per observation (the matrix starts at t1), one column per
   outcome in ascending order; NaN where a regressor is missing. */
sikvo_matrix *mn_logit_probabilities(const MODEL *pmod, int t1, int t2, const dataset_record *dset,
                                     int *err);
/* Poisson or negative binomial (ci). */
MODEL count_model(const int *list, int ci, dataset_record *dset, sikvo_opt opt, PRN *prn);
MODEL lad_model(const int *list, dataset_record *dset, sikvo_opt opt);
MODEL quantreg_driver(const char *taus, const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
MODEL ar_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* The list ar_model takes, "lags ; y x...", from a parsed ar line's lags
   (its auxlist) and series (its list); the caller frees it. */
int *ar_command_list(const int *lags, const int *list);

/* Bootstrap analysis of coefficient k of an OLS model, B replications,
   intervals at level 1 - alpha: by default a percentile interval from
   resampled residuals; OPT_T a studentized interval; OPT_P the p-value of
   b[k] = 0 (the data replicated under that hypothesis); OPT_N normal
   errors in place of resampled residuals, OPT_W the wild bootstrap
   (residuals with random signs), OPT_X resampled (x, y) pairs; OPT_G
   plots the density of the replicated values; OPT_A keeps them for
   bootstrap_save_data. */
int bootstrap_analysis(MODEL *pmod, int k, int B, double alpha, const dataset_record *dset, sikvo_opt opt,
                       PRN *prn);
/* Writes the values kept by the last bootstrap analysis with OPT_A to a
   native data file, as one series named after the coefficient. */
int bootstrap_save_data(const char *fname);

/* ARIMA(p,d,q)(P,D,Q)s with a constant (unless OPT_N) and regressors:
   list "p d q ; [P D Q ;] y x..." (or "p q ; ..."), auxlist NULL or the
   specific lags "AR lags ; MA lags" when some are left out (p and q are
   then the highest). Exact ML by the Kalman filter, or conditional ML
   with OPT_C; OPT_Y leaves the regressors undifferenced, OPT_G takes the
   covariance from the outer product of the gradient, OPT_V logs the
   iterations into prn. */
MODEL arma(const int *list, const int *auxlist, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Every ARMA model up to the orders of list (as for arma) estimated,
   their log-likelihoods and criteria printed and, in *m, a matrix of
   rows p, q, loglik, AIC, BIC, HQC (the "gui_arma_select" plug-in). */
int arma_lag_select(const int *list, const dataset_record *dset, sikvo_opt opt, PRN *prn, sikvo_matrix **m);
/* GARCH(p, q) with normal errors: list "p q ; y x...", p the lags of the
   variance, q of the squared errors; a constant unless OPT_N. OPT_R: QML
   standard errors; OPT_Z: standardized residuals; OPT_V: iteration log
   into prn (kept there when the estimation fails). */
MODEL garch(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Dynamic panel model by GMM on a panel dataset. list: the lags of the
   dependent variable (p alone for lags 1..p), ';', the dependent variable
   and the regressors (0 the constant), and optionally ';' and the
   instruments that stand for the regressors (by default the regressors);
   with laglist given it holds the lags and list starts at the dependent
   variable. ispec (may be NULL) holds GMM-style instrument blocks,
   "GMM(series, minlag, maxlag)" for the equations in differences and
   "GMMlevel(series, minlag, maxlag)" (system GMM only) for those in
   levels; the dependent variable keeps its default blocks unless one
   names it, and without an instrument part in list the regressors no
   block names are their own instruments. Difference GMM, or with OPT_L system GMM;
   OPT_T two steps, OPT_D time dummies, OPT_C collapsed instruments,
   OPT_A asymptotic standard errors (else robust, Windmeijer-corrected
   after two steps), OPT_X block-diagonal first-step weights. */
MODEL dpd_model(const int *list, const int *laglist, const char *ispec, dataset_record *dset,
                sikvo_opt opt, PRN *prn);
/* Feasible GLS for ARCH(order) errors: OLS of list "y x...", the squared
   residuals on their lags, then WLS with the inverse fitted variances. */
MODEL arch_model(const int *list, int order, dataset_record *dset, sikvo_opt opt);

/* Least squares in multiple precision (GMP floats of get_mp_bits() bits). */
MODEL mp_ols(const int *list, dataset_record *dset, sikvo_opt opt);
MODEL midas_model(const int *list, const char *terms, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* The high-frequency lags minlag..maxlag of a MIDAS list weighted as the
   term type says by the parameters theta (for type 0, one weight per lag),
   over the dataset's sample (NaN elsewhere) into out. */
int midas_weighted_series(const int *list, int minlag, int maxlag, int type, const double *theta,
                          int ntheta, const dataset_record *dset, double *out);
MODEL panel_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
MODEL biprobit_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
MODEL heckit_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
MODEL tobit_driver(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
MODEL interval_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
MODEL duration_model(const int *list, dataset_record *dset, sikvo_opt opt, PRN *prn);
MODEL logistic_driver(const int *list, dataset_record *dset, sikvo_opt opt);
MODEL nl_model(dataset_record *dset, sikvo_opt opt, PRN *prn);
int nl_parse_line(int ci, const char *line, const dataset_record *dset, PRN *prn);
int anova(const int *list, const dataset_record *dset, sikvo_opt opt, PRN *prn);
/* The accuracy suite on the reference data sets in datadir's "nist"
   folder, reported to outfile (verbose 0, 1 or 2); also the plug-in
   "run_nist_tests". */
int run_nist_tests(const char *datadir, const char *outfile, int verbose);

SIKVO_API_END
#endif
