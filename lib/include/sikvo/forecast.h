/* Fitted values and forecasts of single-equation models. */
#ifndef SIKVO_FORECAST_H
#define SIKVO_FORECAST_H
#include "sikvo/api.h"

#include "sikvo/model.h"

SIKVO_API_BEGIN

typedef struct FITRESID_ {
    int model_ID;
    int model_ci;
    int asymp;             /* standard errors are asymptotic (z) */
    int dynamic;           /* 1 when forecast dynamically */
    double *actual;        /* full_n long, NaN where unknown */
    double *fitted;
    double *resid;
    double *sderr;         /* NULL: no intervals */
    double sigma;          /* residual standard error of the model */
    double alpha;          /* 1 - confidence level (0.05), set by the GUI */
    int pmax;              /* decimals, PMAX_NOT_AVAILABLE for %g */
    int df;
    int t0;                /* first observation shown (pre-forecast range) */
    int t1, t2;            /* the forecast range */
    int full_n;
    char depvar[VNAMELEN];
    int unknown;           /* forecasts left missing: the unit of a panel
                              model's observation is not in its sample */
} FITRESID;

/* The model's actual and fitted values over its sample. */
FITRESID *get_fit_resid(const MODEL *pmod, const dataset_record *dset, int *err);
/* Forecast of t1..t2 (0-based), showing pre_n observations before t1;
   OPT_D dynamic, OPT_S static, neither: dynamic after the model's
   sample; OPT_X the level of a logged dependent variable, OPT_I of a
   differenced one (no standard errors). Linear models, binary and count models (probability, mean),
   ordered models (the index x'b); standard errors for OLS, WLS, TSLS and AR1. */
FITRESID *get_forecast(MODEL *pmod, int t1, int t2, int pre_n, dataset_record *dset,
                       sikvo_opt opt, int *err);
/* Recursive k-step forecasts of t1..t2 from an OLS model: each from the
   model re-estimated over its first observation to t-k (dynamic when it
   has lags of its dependent variable); no standard errors. */
FITRESID *recursive_OLS_k_step_fcast(MODEL *pmod, dataset_record *dset, int t1, int t2, int k,
                                     int pre_n, int *err);
void free_fit_resid(FITRESID *fr);
/* A model's series of kind code (M_UHAT residuals, M_YHAT fitted values,
   M_UHAT2 squared residuals), dset->n long with NaN outside the model's
   sample, or NULL with *err set; vname (VNAMELEN bytes) and *descrip (a
   new string) get a proposed name and description when not NULL. */
double *get_fit_or_resid(const MODEL *pmod, const dataset_record *dset, int code, char *vname,
                         char **descrip, int *err);
/* Appends that series to the dataset under its proposed name (numbered
   when the name is taken) and description. */
int genr_fit_resid(const MODEL *pmod, dataset_record *dset, int code);
/* The longest run of t1..t2 where actual and forecast are both known. */
int fcast_get_continuous_range(const FITRESID *fr, int *t1, int *t2);

/* Flags: 1 automatic dynamic out of sample, 2 dynamic possible, 4 room
   to add observations, 8 differenced dependent variable, 16 logged. */
void forecast_options_for_model(MODEL *pmod, const dataset_record *dset, int *flags,
                                int *dt2max, int *st2max);

/* ME, MSE, MAE, MPE, MAPE, Theil's U (U2 with OPT_T), bias, regression
   and disturbance proportions over t1..t2; *n the observations used.
   A new array of 9, NaN where undefined. */
double *forecast_stats(const double *actual, const double *fitted, int t1, int t2, int *n,
                       sikvo_opt opt, int *err);

int text_print_fit_resid(const FITRESID *fr, const dataset_record *dset, PRN *prn);
/* The plot of a forecast: actual values and forecasts (with OPT_H the
   fitted values of the pre-forecast range too) and, when there are
   standard errors, the interval as error bars, as low and high lines
   (OPT_L) or as a shaded area (OPT_F). */
int plot_fcast_with_bands(const FITRESID *fr, const dataset_record *dset, sikvo_opt opt);
/* Prints a forecast; with OPT_P also writes its plot (above). */
/* Writes the plot of a GARCH model's residuals between plus and minus the
   conditional standard deviation. */
int garch_resid_plot(const MODEL *pmod, const dataset_record *dset);
/* Writes the spectrum an ARIMA model implies for its (differenced)
   dependent variable over the sample periodogram of that series, both as
   densities at the frequencies 2 pi j / T. */
int arma_spectrum_plot(MODEL *pmod, const dataset_record *dset, sikvo_opt opt);
/* Writes the plot of predicted (list[2]) against actual (list[1]) values
   over the sample, with the line where they are equal. */
int theil_forecast_plot(const int *list, const dataset_record *dset);
/* Writes the plot of coefficient k of a quantile regression estimated at
   several quantiles, with its confidence band, against the quantile. */
int plot_tau_sequence(const MODEL *pmod, const dataset_record *dset, int k);
int text_print_forecast(const FITRESID *fr, const dataset_record *dset, sikvo_opt opt, PRN *prn);
/* The forecast table as comma-separated text: observation, actual,
   prediction and, with standard errors, the error and the interval at the
   record's alpha; missing values as the CSV missing-value string. */
int csv_print_forecast(const FITRESID *fr, const dataset_record *dset, PRN *prn);
/* Writes the plot of a simple regression's forecasts against its regressor:
   the actual values, the fitted line and the interval band at the record's
   alpha (the record needs standard errors). */
int plot_simple_fcast_bands(const MODEL *pmod, const FITRESID *fr, const dataset_record *dset, sikvo_opt opt);

SIKVO_API_END
#endif
