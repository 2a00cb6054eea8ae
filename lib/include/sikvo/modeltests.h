/* Tests on an estimated model. Each prints into prn (which may be NULL)
   unless OPT_I (silent); OPT_S attaches the result to the model. */
#ifndef SIKVO_MODELTESTS_H
#define SIKVO_MODELTESTS_H
#include "sikvo/api.h"

#include "sikvo/model.h"

SIKVO_API_BEGIN

/* Heteroskedasticity: White's test (OPT_X squares only), or with OPT_B
   Breusch-Pagan (OPT_R: Koenker's robust variant). */
int whites_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* LM test for autocorrelation up to order (0: the data frequency). */
int autocorr_test(MODEL *pmod, int order, dataset_record *dset, sikvo_opt opt, PRN *prn);
int arch_test(MODEL *pmod, int order, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Normality of the residuals (Jarque-Bera). */
int model_normality_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Prints the model's own normality test, computed with the estimates
   (binary probit: the conditional-moment test); an error when it has none. */
int sikvo_model_get_normality_test(const MODEL *pmod, PRN *prn);
/* RESET: squares and cubes of the fitted values (OPT_U squares only,
   OPT_C cubes only). */
int reset_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Chow test: a break at observation split (0-based), or on a dummy series. */
int chow_test(int split, MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
int chow_test_from_dummy(int dummy, MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Non-linearity: squares (aux 1) or logs (aux 2) of the regressors. */
int nonlinearity_test(MODEL *pmod, dataset_record *dset, int aux, sikvo_opt opt, PRN *prn);

/* Adding or omitting regressors: the new model goes into newm (it may be
   NULL for omit with OPT_W, the test only). 20: a warning, not an error. */
int add_test(MODEL *pmod, const int *addvars, dataset_record *dset, sikvo_opt opt, PRN *prn);
int add_test_full(MODEL *orig, MODEL *newm, const int *addvars, dataset_record *dset,
                  sikvo_opt opt, PRN *prn);
int omit_test(MODEL *pmod, const int *omitvars, dataset_record *dset, sikvo_opt opt, PRN *prn);
int omit_test_full(MODEL *orig, MODEL *newm, const int *omitvars, dataset_record *dset,
                   sikvo_opt opt, PRN *prn);

/* Variance inflation factors of the regressors. */
int print_vifs(MODEL *pmod, dataset_record *dset, PRN *prn);
/* Belsley-Kuh-Welsch collinearity diagnostics of the regressors; leaves
   the k x (k + 2) matrix of eigenvalues (largest first), condition
   indices and variance proportions as sikvo_last_result_matrix(). */
int bkw_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* The sum of the coefficients of list, with its standard error. */
int sikvo_sum_test(const int *list, MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Leverage, influence and DFFITS of each observation (printed), left as
   the rows x 3 matrix sikvo_last_result_matrix() (its t1 the model's, NaN
   for skipped observations); OPT_S saves all three as series. */
int leverage_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Writes the plot of the joint confidence region of two coefficients b
   with covariance V (2 x 2): the ellipse at c (2 F(2, df, alpha)) and the
   marginal intervals b +/- t se; names label the axes. */
int confidence_ellipse_plot(const sikvo_matrix *V, const double *b, double t, double c, double alpha,
                            const char *iname, const char *jname);
/* Saves the columns of such a matrix chosen by choice as the series
   "lever", "influ" and "dffits" (replacing series of those names). */
enum { LEV_LEVERAGE = 1, LEV_INFLUENCE = 2, LEV_DFFITS = 4, LEV_ALL = 7 };
int add_leverage_values_to_dataset(dataset_record *dset, const sikvo_matrix *m, sikvo_opt opt, int choice);

/* CUSUM of the recursive residuals with the Harvey-Collier test, or with
   OPT_R the CUSUMSQ path; OLS models only. */
int cusum_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* QLR test: the largest Chow F over the break points of the middle 70
   percent of the sample of an OLS model, with its asymptotic p-value;
   writes a plot of the F statistics unless OPT_Q or OPT_I. */
int QLR_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* The asymptotic p-value of a sup-Wald statistic X2 with df restrictions
   and trimming trim (each end) by the approximation of Andrews (1993),
   never below the chi-square p-value of X2. */
double qlr_asy_pvalue(double X2, int df, double trim);
/* Common factor test of a model with one lag of y and of each regressor:
   Wald test that the coefficients are those of a static model with AR(1)
   errors (OLS models only). */
int comfac_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);

/* The exact p-value of the Durbin-Watson statistic against positive
   autocorrelation, P(DW < dw), by Imhof's integral; NaN with *err set
   when it cannot be computed. */
double get_DW_pvalue_for_model(MODEL *pmod, dataset_record *dset, int *err);
/* Lower and upper bounds dL, dU of the Durbin-Watson statistic's critical
   value at level alpha (left tail) for n observations and k regressors
   besides the constant, from the exact distributions of the bounding
   statistics. Also the plug-in "dw_lookup" (n, k, &matrix) at 5 percent,
   giving the 1 x 4 matrix dL, dU, n, k. */
int dw_bounds(int n, int k, double alpha, double *dl, double *du);

/* Tests on panel models: groupwise heteroskedasticity; Wooldridge's test
   for first-order autocorrelation (the fixed-effects residuals of the
   model's specification regressed on their lag, rho = -1/(T-1) under the
   null, clustered standard error; linear models); Pesaran's CD test of
   cross-sectional dependence of the model's residuals; the panel
   diagnostics. OPT_S attaches the test, OPT_I prints nothing. */
int groupwise_hetero_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
int panel_autocorr_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
int panel_xdepend_test(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);
int panel_diagnostics(MODEL *pmod, dataset_record *dset, sikvo_opt opt, PRN *prn);

SIKVO_API_END
#endif
