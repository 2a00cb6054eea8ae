/* The single-equation model record, reference-counted. */
#ifndef SIKVO_MODEL_H
#define SIKVO_MODEL_H

#include "sikvo/base.h"
#include "sikvo/dataset.h"
#include "sikvo/matrix.h"

typedef struct model_data_item_ model_data_item;
typedef struct model_test_ ModelTest;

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
    char *name;            /* NULL when unnamed */
    char *depvar;          /* name of the dependent variable */
    int nparams;
    char **params;         /* parameter names */
    int ntests;
    ModelTest *tests;      /* attached tests, owned */
    dataset_record *dataset;      /* data it was estimated on, when not the current */
    int n_data_items;
    model_data_item **data_items;
} MODEL;

typedef MODEL sikvo_model;

MODEL *sikvo_model_new(void);
void sikvo_model_init(MODEL *pmod, const dataset_record *dset);
MODEL *allocate_working_model(void);
void destroy_working_model(MODEL *pmod);
void clear_model(MODEL *pmod);
void sikvo_model_free(MODEL *pmod);
void sikvo_model_ref(MODEL *pmod);
int sikvo_model_unref(MODEL *pmod);

/* The value of a model accessor such as "$coeff", "$uhat" or "$ess" (key
   without the '$'): sets *type to TYPE_SCALAR (in *x), TYPE_MATRIX (a new
   matrix in *m) or TYPE_SERIES (a new array of dset->n values in *series).
   Returns 0 or an error code with the message set. */
int sikvo_model_accessor(const MODEL *pmod, const char *key, const dataset_record *dset,
                         int *type, double *x, sikvo_matrix **m, double **series);

/* The last model (or system, or VAR) estimated, which accessors refer to. */
void *get_last_model(int *type);
void set_as_last_model(void *obj, int type);

#endif
