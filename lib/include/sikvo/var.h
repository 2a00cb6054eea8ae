/* Vector autoregressions: estimation by equation-wise least squares,
   lag-order selection, impulse responses under a Cholesky ordering and
   forecast-error variance decompositions. */
#ifndef SIKVO_VAR_H
#define SIKVO_VAR_H
#include "sikvo/api.h"

#include "sikvo/cmd.h"
#include "sikvo/matrix.h"
#include "sikvo/model.h"

SIKVO_API_BEGIN

/* Deterministic terms of a VAR (VAR_model.detflags). */
enum { VAR_DET_CONST = 1, VAR_DET_TREND = 2, VAR_DET_SEAS = 4 };

/* Deterministic cases of a cointegration test or an error-correction
   model: options --nc (OPT_N), --rc (OPT_R), none (unrestricted
   constant), --crt (OPT_A), --ct (OPT_T). */
enum {
    J_NO_CONST = 1,      /* no constant */
    J_REST_CONST,        /* constant in the cointegrating relations only */
    J_UNREST_CONST,      /* unrestricted constant */
    J_REST_TREND,        /* trend in the relations, unrestricted constant */
    J_UNREST_TREND       /* unrestricted constant and trend */
};

/* Asymptotic p-value of the Johansen trace (lmax 0) or lambda-max (lmax
   1) statistic with d = n - r common trends in case jcase, by a gamma
   approximation; NaN when d is outside 1..JOHANSEN_PVALUE_MAXDIM. */
#define JOHANSEN_PVALUE_MAXDIM 12
double johansen_pvalue(double stat, int d, int jcase, int lmax);

/* What the Johansen reduced-rank regression found. */
typedef struct johansen_info_ {
    int jcase;             /* J_* */
    int rank;              /* cointegration rank (0 for a test) */
    int m1;                /* rows of a cointegrating vector (n + restricted terms) */
    double T;              /* observations */
    sikvo_matrix *lambda;  /* n eigenvalues, largest first */
    sikvo_matrix *trace;   /* trace statistic for rank 0..n-1 */
    sikvo_matrix *lmax;    /* lambda-max statistic for rank 0..n-1 */
    sikvo_matrix *Beta;    /* m1 x rank, normalised (eigenvectors m1 x n for a test) */
    sikvo_matrix *Alpha;   /* n x rank adjustment coefficients */
    sikvo_matrix *Bvar;    /* covariance of the free elements of Beta (rows rank+1..m1, by column) */
} johansen_info;

struct VAR_model_ {
    int ci;                /* VAR (VECM for an error-correction model) */
    int refcount;
    int ID;
    int neqns;             /* number of equations */
    int order;             /* lag order */
    int t1, t2;            /* estimation sample */
    int T;                 /* observations used */
    int full_n;            /* length of the dataset when estimated */
    int ncoeff;            /* coefficients per equation */
    int detflags;          /* VAR_DET_* */
    int nseas;             /* seasonal dummies (frequency - 1), 0 when none */
    int robust;            /* robust standard errors in the equations */
    int *ylist;            /* endogenous series */
    int *xlist;            /* exogenous series (no constant), or NULL */
    int *rlist;            /* restricted exogenous series (VECM), NULL here */
    int *lags;             /* specific lags when there are gaps, else NULL */
    sikvo_matrix *A;       /* companion matrix, n*p x n*p */
    sikvo_matrix *B;       /* coefficients, ncoeff x neqns */
    sikvo_matrix *E;       /* residuals, T x neqns */
    sikvo_matrix *S;       /* residual covariance E'E / T */
    sikvo_matrix *ord;     /* Cholesky ordering, or NULL for the natural one */
    MODEL **models;        /* the equations */
    double ldet;           /* log determinant of S */
    double ll;             /* log-likelihood */
    double AIC, BIC, HQC;  /* per observation */
    char *name;
    johansen_info *jinfo;  /* cointegration test or VECM, NULL for a VAR */
    int err;               /* error of a test record, 0 when none */
};

/* Estimates a VAR of the given order on list (endogenous [; exogenous]);
   auxlist, when not NULL, gives specific lags. OPT_N: no constant,
   OPT_T: trend, OPT_D: seasonal dummies, OPT_R: robust standard errors,
   OPT_L: lag selection only (returns NULL with *err 0 after printing),
   OPT_I / OPT_F: also print impulse responses / decompositions, OPT_Q:
   no printing. */
VAR_model *sikvo_VAR(int order, int *auxlist, const int *list, const dataset_record *dset,
                     sikvo_opt opt, PRN *prn, int *err);
/* A vector error-correction model of lag order order (in levels) and
   cointegration rank rank, by maximum likelihood; list and options as
   for johansen_test, with OPT_Q no printing. */
VAR_model *sikvo_VECM(int order, int rank, int *list, const dataset_record *dset,
                      sikvo_opt opt, PRN *prn, int *err);
/* The Johansen cointegration test of the series in list (endogenous
   [; unrestricted exogenous [; restricted exogenous]]) at lag order
   order, deterministic case by option (see J_*), OPT_D seasonals, OPT_Q
   no printing. Returns the record holding the results (its err set on
   failure) or NULL when out of memory. */
VAR_model *johansen_test(int order, const int *list, const dataset_record *dset, sikvo_opt opt,
                         PRN *prn);
/* Matrices of a VECM by code: 73 alpha, 74 beta, 75 variance of beta. */
sikvo_matrix *sikvo_VAR_get_matrix(const VAR_model *var, int code, int *err);
/* The accessor key ("coeff", "stderr", "vcv", "sigma", "uhat", "compan",
   "jalpha", "jbeta", "jvbeta" or a scalar such as "lnl") of a VAR or VECM:
   *type is TYPE_SCALAR with *x or TYPE_MATRIX with a new *m. $coeff and
   $stderr have one column per equation; $vcv is the covariance of
   vec($coeff). dset is needed for robust covariances. */
int var_accessor(const VAR_model *var, const char *key, const dataset_record *dset, int *type, double *x,
                 sikvo_matrix **m);
/* Error-correction term j (0-based) as a new full-length series. */
double *sikvo_VECM_get_EC(const VAR_model *var, int j, const dataset_record *dset, int *err);
/* Criteria by lag order 1..order: rows lnL, p-value of the LR test
   against one lag less, AIC, BIC, HQC. Printed into prn. */
int gui_VAR_lagsel(int order, const int *list, const dataset_record *dset, sikvo_opt opt,
                   PRN *prn, sikvo_matrix **m);
/* The highest lag order the current sample allows for list. */
int var_max_order(const int *list, const dataset_record *dset);
void sikvo_VAR_free(VAR_model *var);
void sikvo_VAR_ref(VAR_model *var);
void sikvo_VAR_unref(VAR_model *var);

/* ---- what the windows read ---- */
int sikvo_VAR_get_n_equations(const VAR_model *var);
int sikvo_VAR_get_variable_number(const VAR_model *var, int k);
int sikvo_VAR_get_t1(const VAR_model *var);
int sikvo_VAR_get_t2(const VAR_model *var);
const int *sikvo_VAR_get_exo_list(const VAR_model *var);
int sikvo_VAR_get_highest_variable(const VAR_model *var);
int sikvo_var_get_sample(const VAR_model *var, int *t1, int *t2);
const sikvo_matrix *sikvo_VAR_get_residual_matrix(const VAR_model *var);
/* Residuals of equation eq as a new full-length series (NaN outside). */
double *sikvo_VAR_get_resid_series(const VAR_model *var, int eq, int *err);
int sikvo_VECM_rank(const VAR_model *var);
int sikvo_VECM_id(const VAR_model *var);
/* Keeps vec (a permutation of 0..n-1) as the Cholesky ordering; NULL
   restores the natural order. */
int sikvo_VAR_set_ordering(VAR_model *var, sikvo_matrix *vec);
/* A copy of the ordering, or NULL when it is the natural one. */
sikvo_matrix *sikvo_VAR_get_ordering(const VAR_model *var);
int default_VAR_horizon(const dataset_record *dset);

/* Responses of variable targ to a one-standard-deviation orthogonal shock
   in variable shock, periods 1..h (h x 1, impact first). */
sikvo_matrix *sikvo_VAR_get_impulse_response(const VAR_model *var, int targ, int shock, int h,
                                             int *err);
/* Variance decomposition of targ over periods 1..h: h x (n + 1), the
   forecast standard error first, then the percent due to each shock. */
sikvo_matrix *sikvo_VAR_get_fcast_decomp(const VAR_model *var, int targ, int h, int *err);

/* ---- plots (each writes a plot file) ---- */
/* The inverse roots of the VAR (eigenvalues of its companion matrix) in
   polar form with the unit circle; each row labelled "real,imaginary". */
int sikvo_VAR_roots_plot(const VAR_model *var);
/* The error-correction terms of a VECM over its estimation sample. */
int sikvo_VECM_combined_EC_plot(const VAR_model *var, const dataset_record *dset);

/* ---- printing (plain, RTF and CSV by the print object's format) ---- */
int sikvo_VAR_print(const VAR_model *var, const dataset_record *dset, sikvo_opt opt, PRN *prn);
int sikvo_VAR_print_sigma(const VAR_model *var, PRN *prn);
int sikvo_VAR_print_all_impulse_responses(const VAR_model *var, const dataset_record *dset, int h,
                                          PRN *prn);
int sikvo_VAR_print_all_fcast_decomps(const VAR_model *var, const dataset_record *dset, int h,
                                      PRN *prn);
int sikvo_VAR_print_impulse_response(const VAR_model *var, int targ, int h,
                                     const dataset_record *dset, PRN *prn);
int sikvo_VAR_print_fcast_decomp(const VAR_model *var, int targ, int h, const dataset_record *dset,
                                 PRN *prn);

/* ---- tests on a VAR (printed into prn) ---- */

/* LM (Breusch-Godfrey) tests for residual autocorrelation up to each lag
   1..order (0: the data frequency), with Rao's F form. */
int sikvo_VAR_autocorrelation_test(VAR_model *var, int order, const dataset_record *dset,
                                   sikvo_opt opt, PRN *prn);
/* Multivariate ARCH LM tests up to each lag 1..order. */
int sikvo_VAR_arch_test(VAR_model *var, int order, const dataset_record *dset, sikvo_opt opt,
                        PRN *prn);
/* The Doornik-Hansen test of joint normality of the residuals. */
int sikvo_VAR_normality_test(const VAR_model *var, const dataset_record *dset, PRN *prn);
/* Wald test that the terms in list (exogenous series, 0 for the
   constant) or, with a NULL list, the trend (OPT_T) or the seasonal
   dummies (OPT_E) are zero in every equation. */
int sikvo_VAR_wald_omit_test(VAR_model *var, const int *list, const dataset_record *dset,
                             sikvo_opt opt, PRN *prn);
/* The Wald test of list, then the VAR estimated on the same sample
   without those terms (printed unless OPT_Q). */
VAR_model *sikvo_VAR_omit_test(VAR_model *var, const int *list, const dataset_record *dset,
                               sikvo_opt opt, PRN *prn, int *err);

/* ---- plots (each writes a plot file, see sikvo_plotfile()) ---- */

/* Response of variable targ to a shock in shock over periods 0..h-1;
   with alpha > 0, a 1 - alpha bootstrap band (replications from the
   setting BOOTREP, drawn from the program's generator) as error bars
   (bars non-zero) or lines. */
int sikvo_VAR_plot_impulse_response(VAR_model *var, int targ, int shock, int h, double alpha,
                                    const dataset_record *dset, int bars);
/* All responses in one n x n multiple plot (at most four variables). */
int sikvo_VAR_plot_multiple_irf(VAR_model *var, int h, double alpha, const dataset_record *dset,
                                int bars);
/* The variance decomposition of variable k over periods 1..h: stacked
   bars (bars non-zero) or lines. */
int sikvo_VAR_plot_FEVD(VAR_model *var, int k, int h, const dataset_record *dset, int bars);

SIKVO_API_END
#endif
