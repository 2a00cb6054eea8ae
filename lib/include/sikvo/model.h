/* The single-equation model record, reference-counted. */
#ifndef SIKVO_MODEL_H
#define SIKVO_MODEL_H
#include "sikvo/api.h"

#include "sikvo/base.h"
#include "sikvo/dataset.h"
#include "sikvo/matrix.h"

SIKVO_API_BEGIN

typedef struct model_data_item_ model_data_item;

/* Autoregressive errors of an AR model: the lags and their estimates. */
struct arinfo_ {
    int *arlist;           /* the lags, a list */
    double *rho;           /* one per lag */
    double *sderr;
};

/* Kinds of test attached to a model. */
enum model_test_kind {
    TEST_ADD = 1, TEST_ARCH, TEST_AUTOCORR, TEST_CHOW, TEST_CUSUM, TEST_QLR,
    TEST_GROUPWISE, TEST_NORMAL = 8, TEST_OMIT, TEST_RESET, TEST_SQUARES,
    TEST_LOGS, TEST_WHITES, TEST_WHITES_NOX, TEST_BP, TEST_KOENKER,
    TEST_CUSUMSQ, TEST_COMFAC, TEST_XDEPEND, TEST_PANEL_AR, TEST_BDS = 30
};

/* The distribution of a test statistic. */
enum model_test_stat {
    TESTSTAT_NONE = 0, TESTSTAT_CHISQ = 1, TESTSTAT_F = 2, TESTSTAT_T = 3,
    TESTSTAT_HARVEY_COLLIER = 4, TESTSTAT_SUP_WALD = 5, TESTSTAT_Z = 10
};

typedef struct model_test_ {
    int type;              /* TEST_* */
    int teststat;          /* TESTSTAT_* */
    int order;             /* lag order, 0 when none */
    int dfn, dfd;          /* degrees of freedom (dfd for F only) */
    double value;          /* the statistic */
    double pvalue;         /* NaN when not available */
    char *param;           /* what was tested (names, a split), or NULL */
} ModelTest;

typedef struct sikvo_model_ {
    int ID;                /* model number, 0 for the scratch model */
    int refcount;
    int ci;                /* estimator command index */
    sikvo_opt opt;         /* option bits of the estimate */
    int t1, t2;            /* sample range used */
    int full_n;            /* length of the dataset when estimated */
    int nobs;
    char *submask;         /* sub-sample mask in force, or NULL */
    char *missmask;        /* observations skipped for missing values */
    int ncoeff, dfn, dfd;
    int *list;             /* count, depvar, regressors [, LISTSEP, ...] */
    int ifc;               /* model has an intercept */
    int nwt;               /* weight series (WLS), 0 when none */
    int aux;               /* auxiliary regression code */
    double *coeff;
    double *sderr;
    double *uhat;          /* full_n long, NaN outside the sample */
    double *yhat;
    double *xpx;           /* packed X'X inverse, or NULL */
    double *vcv;           /* packed covariance matrix, or NULL */
    double ess, tss, sigma;
    double rsq, adjrsq;
    double fstt, chisq;
    double lnL;
    double ybar, sdy;
    double criteria[3];    /* AIC, BIC, HQC */
    double dw, rho;
    struct arinfo_ *arinfo;
    int errcode;           /* 33: cancelled, silent */
    int robust;            /* standard errors: 0 classical, else ROBUST_* */
    int hac_lag;           /* bandwidth of HAC standard errors */
    char *dropped;         /* regressors dropped for collinearity, or NULL */
    int ldepvar;           /* position of a lagged dependent variable, 0 none */
    int ordered;           /* ordered logit/probit */
    int iters;             /* iterations of an iterative estimator */
    double rho_gls;        /* AR(1) estimators: the final rho */
    double ladsum;         /* LAD: sum of absolute residuals */
    double tau;            /* quantile regression: the quantile */
    double lnL0;           /* binary models: log-likelihood of the constant-only model */
    int correct;           /* binary models: cases correctly predicted */
    char *name;            /* NULL when unnamed */
    char *depvar;          /* name of the dependent variable */
    int nparams;
    char **params;         /* parameter names */
    int ntests;
    ModelTest *tests;      /* attached tests, owned */
    dataset_record *dataset;      /* data it was estimated on, when not the current */
    int n_data_items;
    model_data_item **data_items;
    int submask_n;         /* bytes in submask */
    int smpl_t1, smpl_t2;  /* sample range in force at estimation, */
    int smpl_kept;         /* ... valid only when this is set */
} MODEL;

typedef MODEL sikvo_model;

/* Kinds of robust standard errors. */
enum { ROBUST_NONE = 0, ROBUST_HC0 = 1, ROBUST_HC1, ROBUST_HC2, ROBUST_HC3, ROBUST_HC3A,
       ROBUST_HAC, ROBUST_ARELLANO /* clustered by panel unit */,
       ROBUST_CLUSTER /* clustered by the values of a series */ };

/* Index into a packed symmetric k x k matrix (upper triangle, by rows). */
int ijton(int i, int j, int k);

MODEL *sikvo_model_new(void);
void sikvo_model_init(MODEL *pmod, const dataset_record *dset);
MODEL *allocate_working_model(void);
void destroy_working_model(MODEL *pmod);
void clear_model(MODEL *pmod);
void sikvo_model_free(MODEL *pmod);
/* A deep copy of pmod (not on the stack, no references), or NULL with the
   message set when memory runs out or a data item cannot be copied. */
MODEL *sikvo_model_copy(const MODEL *pmod);
void sikvo_model_ref(MODEL *pmod);
int sikvo_model_unref(MODEL *pmod);

/* The value of a model accessor such as "$coeff", "$uhat" or "$ess" (key
   without the '$'): sets *type to TYPE_SCALAR (in *x), TYPE_MATRIX (a new
   matrix in *m) or TYPE_SERIES (a new array of dset->n values in *series).
   Returns 0 or an error code with the message set. */
int sikvo_model_accessor(const MODEL *pmod, const char *key, const dataset_record *dset,
                         int *type, double *x, sikvo_matrix **m, double **series);

/* ---- fields and checks the windows read ---- */
int sikvo_model_get_int(const MODEL *pmod, const char *key);
double sikvo_model_get_double(const MODEL *pmod, const char *key, int *err);
void *sikvo_model_get_data(const MODEL *pmod, const char *key);
/* Attaches ptr under key, replacing any item of that key; the model owns
   it and frees it with destroy (may be NULL). On failure ptr is freed. */
int sikvo_model_set_data(MODEL *pmod, const char *key, void *ptr, void (*destroy)(void *));
int sikvo_model_set_matrix_data(MODEL *pmod, const char *key, sikvo_matrix *m);
/* Attaches a text the model takes (freed with free). */
int sikvo_model_set_string_data(MODEL *pmod, const char *key, char *text);
void sikvo_model_free_data_items(MODEL *pmod);
int sikvo_model_get_depvar(const MODEL *pmod);
const char *sikvo_model_get_depvar_name(const MODEL *pmod, const dataset_record *dset);
int sikvo_model_get_param_name(const MODEL *pmod, const dataset_record *dset, int i, char *targ);
int sikvo_model_get_param_number(const MODEL *pmod, const dataset_record *dset, const char *name);
int *sikvo_model_get_x_list(const MODEL *pmod);
int *sikvo_model_get_secondary_list(const MODEL *pmod);
int sikvo_is_simple_OLS(const MODEL *pmod);
int highest_numbered_var_in_model(const MODEL *pmod, const dataset_record *dset);
int model_sample_problem(const MODEL *pmod, const dataset_record *dset);
int attach_subsample_to_model(MODEL *pmod, const dataset_record *dset);
/* Gives targ a copy of the sub-sample mask of src (NULL when src has none). */
int copy_subsample_mask(const MODEL *src, MODEL *targ);
/* The data to print pmod against: its own copy when it carries one, else
   the full dataset while the current one is sub-sampled, else NULL (use
   the current dataset). */
const dataset_record *fetch_full_dataset(const MODEL *pmod);
/* Appends the members of list to buf as numbers (" 1 0 2 ; 3"), never
   writing more than MODEL_LIST_STRLEN bytes in all. */
#define MODEL_LIST_STRLEN 512
void model_list_to_string(const int *list, char *buf);
/* Clustered standard errors are not computed in this build: no estimator
   accepts them and no model names a cluster series. */
int cluster_option_ok(int ci);
const char *sikvo_model_get_cluster_vname(const MODEL *pmod);
/* The fitted line "a+b*x" of an OLS model of y on a constant and xvar
   alone (a new string), else NULL. */
char *sikvo_model_get_fitted_formula(const MODEL *pmod, int xvar, const dataset_record *dset);
/* Panel models are not estimated in this build: always false. */
int panel_DW_pval_ok(const MODEL *pmod);
/* ARMA terms of a model: 0 for models without them. */
int arma_model_get_n_arma_coeffs(const MODEL *pmod);
int arma_model_nonseasonal_AR_order(const MODEL *pmod);
int arma_model_nonseasonal_MA_order(const MODEL *pmod);
/* The covariance block of the coefficients whose mask byte is non-zero
   (mask has ncoeff bytes), or NULL with *err set. */
sikvo_matrix *sikvo_vcv_matrix_from_model(const MODEL *pmod, const char *mask, int *err);
/* Gives the model its own copy of the data it was estimated on (its
   sample of the full data, its range), replacing any it had. */
int add_dataset_to_model(MODEL *pmod, const dataset_record *dset, sikvo_opt opt);
/* A panel model estimated on group means. */
int sikvo_is_between_model(const MODEL *pmod);
int model_test_ok(int ci, sikvo_opt opt, const MODEL *pmod, const dataset_record *dset);
/* The saved series that model_op_refusal answers for, beside commands. */
enum { MODEL_OP_YHAT = -1, MODEL_OP_UHAT = -2 };
/* Why the command op (FCAST, ADD, OMIT, RESTRICT; with OPT_F restricted
   estimates) or the saved series op does not apply to the model, NULL
   when it does. */
const char *model_op_refusal(const MODEL *pmod, int op, sikvo_opt opt);
/* 0 when op applies, else the message "word: reason" ("$yhat: reason")
   set and an error. */
int model_op_refuse(const MODEL *pmod, int op, sikvo_opt opt);
int command_ok_for_model(int ci, sikvo_opt opt, const MODEL *pmod);
/* Whether a bootstrap analysis of the coefficients suits estimator ci. */
int bootstrap_ok(int ci);
double coeff_pval(int ci, double x, int df);
void set_model_count(int n);
int get_model_count(void);
int model_count_plus(void);
void model_count_minus(MODEL *pmod);

/* ---- attached tests ---- */
ModelTest *model_test_new(int type);
void model_test_free(ModelTest *test);
void model_test_set_teststat(ModelTest *test, int code);
void model_test_set_dfn(ModelTest *test, int df);
void model_test_set_dfd(ModelTest *test, int df);
void model_test_set_order(ModelTest *test, int order);
void model_test_set_value(ModelTest *test, double x);
void model_test_set_pvalue(ModelTest *test, double p);
void model_test_set_param(ModelTest *test, const char *s);
/* Attaches test to pmod unless an equal one is there already (then frees
   it); returns whether it was attached. */
int maybe_add_test_to_model(MODEL *pmod, ModelTest *test);
void sikvo_model_print_last_test(const MODEL *pmod, PRN *prn);
void print_model_test(const ModelTest *test, PRN *prn);

/* The last model (or system, or VAR) estimated, which accessors refer to. */
void *get_last_model(int *type);
void set_as_last_model(void *obj, int type);

SIKVO_API_END
#endif
