/* Equation systems: a set of equations, optionally with identities, that
   share one sample, estimated jointly (SUR, 3SLS, FIML) or equation by
   equation (OLS, TSLS, LIML).

   A system is written as a block:

     system method=3sls [name="..."]
       equation y1 0 x1 y2
       equation y2 0 x2 y1
       identity y3 = y1 + y2 - x3
       endog y1 y2 y3
       instr 0 x1 x2 x3
     end system

   "endog" and "instr" are optional: the endogenous variables default to
   the dependent variables of the equations and identities, the
   instruments to every other variable the equations name. */
#ifndef SIKVO_SYSTEM_H
#define SIKVO_SYSTEM_H
#include "sikvo/api.h"

#include "sikvo/cmd.h"
#include "sikvo/dataset.h"
#include "sikvo/forecast.h"
#include "sikvo/matrix.h"
#include "sikvo/print.h"

SIKVO_API_BEGIN

enum system_method {
    SYS_METHOD_SUR = 0,
    SYS_METHOD_3SLS,
    SYS_METHOD_FIML,
    SYS_METHOD_LIML,
    SYS_METHOD_OLS,
    SYS_METHOD_TSLS,
    SYS_METHOD_WLS,
    SYS_METHOD_MAX
};

/* One identity: lhs = sum of sign[i] * var[i]. */
typedef struct sys_identity_ {
    int lhs;
    int n;
    int *var;
    int *sign;             /* +1 or -1 */
} sys_identity;

struct equation_system_ {
    int refcount;
    int ID;                /* number among estimated objects, 0 before estimation */
    char *name;            /* NULL when unnamed */
    int method;            /* SYS_METHOD_* */
    sikvo_opt opt;         /* options of the last estimate: OPT_T iterated, OPT_V verbose */
    int t1, t2;            /* estimation sample */
    int T;                 /* observations used (fewer than t2 - t1 + 1 when some were missing) */
    int neqns;             /* stochastic equations */
    int nidents;           /* identities */
    int order;             /* highest lag among the variables (0 when none) */
    int iters;             /* iterations of an iterated estimate */
    int **lists;           /* equation i: count, dependent variable, regressors */
    sys_identity **idents;
    int *ylist;            /* endogenous variables (declared or implied) */
    int *ilist;            /* instruments (declared or implied) */
    int ylist_given;       /* "endog" line given */
    int ilist_given;       /* "instr" line given */
    int full_n;            /* length of the dataset when estimated */
    int pd;                /* its frequency: the default order of the residual tests */
    sikvo_matrix *b;       /* all coefficients stacked by equation (column) */
    sikvo_matrix *vcv;     /* their covariance */
    sikvo_matrix *S;       /* cross-equation residual covariance, neqns x neqns */
    sikvo_matrix *E;       /* residuals, (t2 - t1 + 1) x neqns: NaN rows at observations left out */
    sikvo_matrix *yhat;    /* fitted values, the same rows */
    sikvo_matrix *Xtest;   /* exogenous regressors at the T observations used, for the residual tests */
    sikvo_matrix *R;       /* cross-equation restrictions R b = q, or NULL */
    sikvo_matrix *q;
    double ll;             /* log-likelihood (Gaussian, at the estimates) */
    double ldet;           /* log-determinant of S */
    double X2;             /* LR statistic against a diagonal covariance, NaN when none */
    sikvo_matrix *Gamma;   /* structural form Y Gamma + X B = E: endogenous x all endogenous */
    sikvo_matrix *Bx;      /* exogenous and lagged variables x endogenous */
    sikvo_matrix *A;       /* lagged endogenous x endogenous (rows by ylist and lag) */
    int *xlist;            /* rows of Bx: exogenous variables */
    int *alist;            /* rows of A: lagged endogenous as (var, lag) pairs, 2 per row */
};

/* "sur", "3sls", ... (NULL outside the methods). */
const char *system_method_short_string(int method);
/* The method's full name, untranslated (NULL outside the methods). */
const char *system_method_full_string(int method);
/* The method of a short name, case ignored; SYS_METHOD_MAX when none. */
int system_method_from_string(const char *s);
/* Non-zero when the method can estimate the system (NULL: a new one). */
int system_supports_method(const equation_system *sys, int method);

/* ---- building a system ---- */

/* A new system from the text after "system": "method=%s" and
   "name=..." (quoted or one word) in any order, or nothing. name, when
   not NULL, names it. NULL with *err on a bad word. */
equation_system *equation_system_start(const char *line, const char *name, sikvo_opt opt, int *err);
/* Appends a stochastic equation (a copy of list: dependent variable,
   regressors, 0 for the constant). */
int equation_system_append(equation_system *sys, const int *list);
/* "equations Y [X]": one equation for each series of the named list Y,
   each with the regressors of the named list X (only the constant when
   X is NULL). */
int equation_system_append_multi(equation_system *sys, const char *name1, const char *name2,
                                 const dataset_record *dset);
/* One line of the block: "equation ...", "identity ...", "endog ...",
   "instr ...". */
int system_parse_line(equation_system *sys, const char *line, dataset_record *dset);
/* Checks the system and estimates it. opt holds the method in its low
   bits (as the dialogs give it) together with OPT_T (iterate), OPT_V
   (show iterations) and OPT_Q (no printing). The system stays valid
   after a failure. */
int equation_system_finalize(equation_system *sys, dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Estimates again with the system's method and the options (OPT_T,
   OPT_V, OPT_Q), under its restrictions when it has them. */
int equation_system_estimate(equation_system *sys, dataset_record *dset, sikvo_opt opt, PRN *prn);
int system_set_method(equation_system *sys, int method);
int system_set_name(equation_system *sys, const char *name);
void equation_system_destroy(equation_system *sys);
void equation_system_ref(equation_system *sys);
/* Drops one reference; the system is destroyed at zero. */
int equation_system_unref(equation_system *sys);

/* ---- what windows and accessors read ---- */

int sikvo_system_get_sample(const equation_system *sys, int *t1, int *t2);
/* The endogenous variables in the order that forecasts number them: the
   "endog" line when given, else the equations' dependent variables then
   the identities' left sides. A new list (count first), NULL when there
   is no system. */
int *system_get_endog_vars(const equation_system *sys);
/* Residuals of equation eq (0-based) as a new full-length series,
   missing outside the sample and where an observation was left out. */
double *system_get_resid_series(const equation_system *sys, int eq, const dataset_record *dset,
                                int *err);
/* $sample of the system as a new full-length series: 1 at the
   observations used, 0 elsewhere (outside its range, or left out for a
   missing value). */
double *system_get_sample_series(const equation_system *sys, const dataset_record *dset, int *err);
int highest_numbered_var_in_system(const equation_system *sys, const dataset_record *dset);
/* Number of coefficients of equation eq. */
int system_n_coeffs(const equation_system *sys, int eq);
/* A system accessor ("uhat", "yhat", "coeff", "stderr", "vcv", "sigma",
   "lnl", "T", "nobs", "sysA", "sysB", "sysGamma", "neqns"): a new matrix in
   *m or a scalar in *x; *type TYPE_MATRIX or TYPE_SCALAR. */
int system_accessor(const equation_system *sys, const char *key, int *type, double *x,
                    sikvo_matrix **m);

/* ---- printing and tests ---- */

/* The system's equations as a block of tuvik lines. */
int print_equation_system_info(const equation_system *sys, const dataset_record *dset,
                               sikvo_opt opt, PRN *prn);
/* The estimates: plain, TeX or RTF by the print object's format. */
int sikvo_system_print(const equation_system *sys, const dataset_record *dset, sikvo_opt opt,
                       PRN *prn);
int system_print_sigma(const equation_system *sys, PRN *prn);
/* Multivariate LM test for autocorrelation of the residuals up to each
   lag 1..order (0: the data frequency). */
int system_autocorrelation_test(equation_system *sys, int order, sikvo_opt opt, PRN *prn);
int system_arch_test(equation_system *sys, int order, sikvo_opt opt, PRN *prn);
/* Doornik-Hansen test of joint normality of the residuals. */
int system_normality_test(const equation_system *sys, PRN *prn);

/* ---- forecasts ---- */

/* Forecast of endogenous variable k (0-based, in the order of the
   endogenous list, identities included) over t1..t2, with pre_n
   observations of fitted values before t1, from the reduced form of the
   estimated system (ci SYSTEM; obj the system): OPT_S static (lags from
   the data), OPT_D dynamic from t1 (lags of endogenous variables from
   earlier forecasts), neither: dynamic after the estimation sample. No
   standard errors. */
FITRESID *get_system_forecast(void *obj, int ci, int k, int t1, int t2, int pre_n, dataset_record *dset,
                              sikvo_opt opt, int *err);

/* ---- plots (each writes a plot file) ---- */

/* Residuals of equation eq (1-based), or all in one plot (eq 0), over
   the estimation sample; ci is SYSTEM, VAR or VECM and obj the object. */
int sikvo_system_residual_plot(void *obj, int ci, int eq, const dataset_record *dset);
/* One small plot per equation. */
int sikvo_system_residual_mplot(void *obj, int ci, const dataset_record *dset);

/* ---- session files ---- */

/* The system as XML under the root "sikvo-equation-system" with the
   attribute "saveflags". */
int equation_system_serialize(const equation_system *sys, int saveflags, PRN *prn);
/* A system read back from that node (estimated again by the caller when
   it needs the results: only the equations and the estimates'
   summary are kept). */
equation_system *equation_system_from_XML(void *node, void *doc, int *err);

SIKVO_API_END
#endif
