// Shared helpers of the estimators, tests and printers.
#ifndef SIKVO_MODELS_INTERNAL_H
#define SIKVO_MODELS_INTERNAL_H

#include <functional>
#include <string>
#include <vector>
#include <Eigen/Dense>

#include "sikvo/model.h"
#include "sikvo/print.h"
#include "sikvo/cmd.h"

struct FITRESID_;

namespace models {

// Upper-tail probabilities; NaN for arguments outside the domain.
double t_pvalue_2(double t, double df);
double f_pvalue(double F, double dfn, double dfd);
double chisq_pvalue(double x, double df);
double normal_pvalue_2(double z);
double normal_cdf(double z);
// The TeX form of print_coeff_table.
void tex_print_coeff_table(int k, const char *const *names, const double *b, const double *se,
                           int nstats, const char *const *statnames, const double *stats, PRN *prn);
double normal_pdf(double z);
double t_critval(double alpha, double df);   // upper alpha quantile
double normal_critval(double alpha);         // upper alpha quantile
bool reports_z(int ci);

// The observations a regression uses and its data: rows are the
// observations t1..t2 of the dataset that are used.
struct reg_data {
    int t1 = 0, t2 = -1;
    std::vector<int> obs;        // dataset index of each row
    std::vector<int> incomplete; // observations inside t1..t2 left out for a missing value
    Eigen::MatrixXd X;           // empty when the columns are borrowed
    std::vector<const double *> xcols;   // the regressors in the dataset, borrowed
    bool refine = false;         // the fit refined in extended precision
    Eigen::VectorXd y;
    Eigen::VectorXd w;           // weights (WLS), empty otherwise
    int yvar = 0;
    std::vector<int> xvars;
};

// What becomes of an observation inside the sample that lacks one of the
// values a model needs: estimators on the complete observations leave it
// out; those whose recursions run over consecutive observations (ARMA,
// GARCH, AR errors, lags of the dependent variable) cannot, and refuse.
enum class incomplete_obs { skip, refuse };

struct gather_opts {
    bool borrow_x = false;       // X left empty, xcols into the dataset, when rows are consecutive
    incomplete_obs holes = incomplete_obs::skip;
    const char *mask = nullptr;  // observations also left out (a model's missmask)
    int mask_n = 0;              // its length, at most the dataset's
};

// Reads y and the regressors for the current sample. Missing values at
// either end of the sample shorten it; an observation inside it with a
// missing value is left out (listed in rd.incomplete) or an error, as
// holes says. With wvar > 0, observations of zero weight are left out.
int gather_data(int yvar, const std::vector<int> &xvars, int wvar,
                const std::vector<int> &extra, const dataset_record *dset, reg_data &rd,
                incomplete_obs holes = incomplete_obs::skip);
// The same over the range t1..t2 instead of the dataset's sample.
int gather_data_range(int yvar, const std::vector<int> &xvars, int wvar,
                      const std::vector<int> &extra, const dataset_record *dset, int t1, int t2,
                      reg_data &rd, const gather_opts &go = gather_opts());
// The data of an estimated linear model, over its own sample and without
// the observations it left out.
int model_data(const MODEL *pmod, const dataset_record *dset, reg_data &rd);
// While one lives, every gather also leaves out the observations set in
// mask (n bytes, a model's missmask): a model re-estimated with other
// regressors keeps the sample of the original.
class keep_model_sample {
public:
    explicit keep_model_sample(const MODEL *pmod);
    keep_model_sample(const char *mask, int n);
    ~keep_model_sample();
    keep_model_sample(const keep_model_sample &) = delete;
    keep_model_sample &operator=(const keep_model_sample &) = delete;
private:
    const char *prev_mask_;
    int prev_n_;
};
// Whether a regressor is a lag of y, which ties each observation to the
// one before.
bool has_lag_of(const dataset_record *dset, int yvar, const std::vector<int> &xvars);
// The first of vars missing at observation t, -1 when all are present.
int first_missing_var(const dataset_record *dset, const std::vector<int> &vars, int t);
// The error of a model that needs consecutive observations and meets a
// hole at observation t (in series v, or v < 0 when not known).
int refuse_hole(const dataset_record *dset, int v, int t);
// Gives the model the range of rd and, when rd left observations out
// inside it, the mask of them (missmask, dset->n bytes).
void set_model_sample(MODEL *pmod, const reg_data &rd, const dataset_record *dset);
// The number of observations the model left out for missing values.
int model_incomplete_count(const MODEL *pmod);
// Refuses, with a message naming what, a model whose observations are
// not consecutive because some were left out for missing values.
int need_consecutive_obs(const MODEL *pmod, const dataset_record *dset, const char *what);

// Least squares by Householder QR: drops regressors that are exact linear
// combinations of earlier ones (their positions go to *dropped).
struct ls_fit {
    Eigen::VectorXd b;
    Eigen::MatrixXd XtXi;        // (X'X)^-1
    Eigen::VectorXd u;           // residuals
    std::vector<int> kept;       // columns of X kept
    double ess = 0;
};
int ls_solve(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, ls_fit &fit);
// The same on columns held elsewhere (borrowed), each of n rows; with
// refine, the coefficients are refined in extended precision, which
// wins back the digits lost on ill-conditioned problems with large
// residuals (and makes the residuals of an exact fit exactly zero).
struct ls_columns {
    std::vector<const double *> x;
    const double *y = nullptr;
    Eigen::Index n = 0;
    bool refine = false;
};
int ls_solve_columns(const ls_columns &c, ls_fit &fit);

// Maximum likelihood with an analytic gradient: f returns the
// log-likelihood at theta and, when g is not NULL, its gradient.
using loglik_fn = std::function<double(const Eigen::VectorXd &, Eigen::VectorXd *)>;
Eigen::MatrixXd numeric_hessian(const loglik_fn &f, const Eigen::VectorXd &theta);
// Called after each iteration with its number, the log-likelihood and
// the parameters (for iteration logs).
using iteration_logger = std::function<void(int, double, const Eigen::VectorXd &)>;
// Central differences of f at b, steps 1e-6 (1 + |b_j|).
using scalar_fn = std::function<double(const Eigen::VectorXd &)>;
Eigen::VectorXd numeric_gradient(const scalar_fn &f, const Eigen::VectorXd &b);
// f with its gradient by numeric_gradient.
loglik_fn with_numeric_gradient(scalar_fn f);
// A line of an iteration log: its number, the log-likelihood, the parameters.
void print_iteration(PRN *prn, int it, double ll, const Eigen::VectorXd &b);
int newton_maximize(const loglik_fn &f, Eigen::VectorXd &theta, double *ll, int *iters, const char *who,
                    const iteration_logger *log = nullptr);
// The inverse of minus the Hessian at theta.
int ml_covariance(const loglik_fn &f, const Eigen::VectorXd &theta, Eigen::MatrixXd &V, const char *who);

// Runs the model's estimator again on list over the model's sample, with
// the option values it was estimated with.
MODEL reestimate(const MODEL *orig, const std::vector<int> &list, dataset_record *dset);

// Ordered logit or probit (ci); the dependent variable has more than two
// values.
bool is_ordered_outcome(const int *list, const dataset_record *dset);
MODEL ordered_model(const int *list, dataset_record *dset, int ci, sikvo_opt opt);

// Recursive residuals of y on X: one for each row after the first k.
int recursive_residuals(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, Eigen::VectorXd &w);

// Multinomial logit (the lowest outcome the base) and the outcomes of
// such a model, sorted.
MODEL mnl_model(const int *list, dataset_record *dset, sikvo_opt opt);
std::vector<double> mn_outcomes(const MODEL *pmod, const dataset_record *dset);

// Negative binomial counts: NegBin 2, or NegBin 1 with OPT_M.
MODEL negbin_model(const int *list, dataset_record *dset, sikvo_opt opt);

// Exact quantile-tau regression coefficients of y on X (full column rank).
int rq_fit(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, double tau, Eigen::VectorXd &b);
// Rank-inversion confidence intervals (k x 2: lower, upper) at the given
// level for the coefficients b of that fit; qn holds the denominators of
// the rank-score statistics.
int rq_rank_intervals(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, double tau, const Eigen::VectorXd &b,
                      const Eigen::VectorXd &qn, double level, Eigen::MatrixXd &ci);
// The coefficient table of a quantile regression over several quantiles
// or with confidence intervals; false (nothing printed) for other models.
bool print_rq_table(const MODEL *pmod, const dataset_record *dset, PRN *prn);

// Conditional-moment normality test of a binary probit with regressors X,
// outcomes y and coefficients b: chi-square(2).
double probit_normality_stat(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, const Eigen::VectorXd &b);

// The last forecast of the fcast command, for the accessors $fcast and
// $fcse of its model: remember it; forecast_accessor gives a copy of the
// forecasts (which 'f') or standard errors ('s'), dset->n long.
void remember_forecast(const FITRESID_ *fr);
int forecast_accessor(const MODEL *pmod, char which, const dataset_record *dset, double **series);

// Residuals of y regressed on X, with the ess; no dropping report.
double aux_ess(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, Eigen::VectorXd *u = nullptr,
               double *rsq = nullptr);

// The regressors of a model (after any LISTSEP nothing is regressor).
std::vector<int> model_xvars(const MODEL *pmod);
// Least squares linear in the regressors: OLS, WLS, HSK, AR1, TSLS.
bool is_linear_ls(int ci);
// For each regressor the lag of the dependent variable it is, 0 for others.
std::vector<int> depvar_lag_orders(const MODEL *pmod, const dataset_record *dset);
// 1-based position among the coefficients of the first regressor that is
// a lag of the dependent variable, 0 when none.
int lagged_depvar_position(const MODEL *pmod, const dataset_record *dset);
int model_yvar(const MODEL *pmod);

// Copies of strings and lists with malloc, for the C records.
char *dupstr(const std::string &s);
int *make_list(const std::vector<int> &v);

// Regression statistics common to every linear model.
void set_fit_stats(MODEL *pmod, const reg_data &rd, const Eigen::VectorXd &u, double ess);
void set_info_criteria(MODEL *pmod);
// Wald F of all coefficients but the constant, from covariance V.
void set_overall_F(MODEL *pmod, const std::vector<int> &xvars, const Eigen::VectorXd &b,
                   const Eigen::MatrixXd &V);
void set_param_names(MODEL *pmod, const dataset_record *dset, const std::vector<int> &xvars);
void set_param_names(MODEL *pmod, const std::vector<std::string> &names);

// Sets the covariance matrix, standard errors from a full k x k matrix.
void set_vcv(MODEL *pmod, const Eigen::MatrixXd &V);
Eigen::MatrixXd model_vcv(const MODEL *pmod);

// Puts per-row values into a full-length series (NaN outside).
void fill_series(double *dst, int n, const reg_data &rd, const Eigen::VectorXd &v);

// The default HAC bandwidth for T observations.
int hac_bandwidth(int T);
// Sandwich covariance of kind ROBUST_* for X, residuals u, (X'X)^-1.
Eigen::MatrixXd robust_vcv(int kind, const Eigen::MatrixXd &X, const Eigen::VectorXd &u,
                           const Eigen::MatrixXd &XtXi, int hac_lag);
// The cross block of two equations with the same regressors X and
// residuals ua and ub (robust_vcv when they are the same).
Eigen::MatrixXd robust_cross_vcv(int kind, const Eigen::MatrixXd &X, const Eigen::VectorXd &ua,
                                 const Eigen::VectorXd &ub, const Eigen::MatrixXd &XtXi, int hac_lag);
// The kind of robust errors the settings choose for the dataset.
int robust_kind_for(const dataset_record *dset);

// Runs OLS/WLS on explicit data into pmod (used by the estimators built
// on least squares). ci is the estimator, opt its options.
int lsq_on_data(MODEL *pmod, reg_data &rd, const dataset_record *dset, int ci, sikvo_opt opt);

const char *series_name(const dataset_record *dset, int v);

// The panel lines of a printed panel model: its heading (replaced), its
// further statistics and its notes (appended).
void panel_heading(std::vector<std::string> &heading, const MODEL *pmod);
void panel_stats(std::vector<std::pair<std::string, double>> &stats, const MODEL *pmod);
void panel_notes(std::vector<std::string> &notes, const MODEL *pmod);
// The per-unit effects of a panel model on the rows it used (NaN
// elsewhere), a new array of dset->n values; NULL when it has none.
double *ahat_series(const MODEL *pmod, const dataset_record *dset);

// Adds a test record to a model when opt carries OPT_S.
void attach_test(MODEL *pmod, sikvo_opt opt, int type, int stat, int order, int dfn,
                 int dfd, double value, double pvalue, const char *param);

// Makes obj the last model and, when the command gave a save name
// ("name <- ..."), puts it on the stack of named objects under that name
// and tells the program (callback with the object and its type).
int keep_estimated_object(exec_state *s, void *obj, int type);

// ARIMA, GARCH and ARCH printing: the dependent variable as differenced,
// heading lines, statistics and notes of their own.
std::string ts_depvar_label(const MODEL *pmod, const dataset_record *dset);
bool arima_differenced(const MODEL *pmod);
void ts_heading(const MODEL *pmod, std::vector<std::string> &lines);
void ts_stats(const MODEL *pmod, std::vector<std::pair<std::string, double>> &stats);
void ts_notes(const MODEL *pmod, std::vector<std::string> &notes);
// ARIMA forecasts over fr's range into fr: one step ahead before ds,
// dynamic from ds on.
int arima_forecast(const MODEL *pmod, const dataset_record *dset, FITRESID_ *fr, int ds);
// Nonlinear least squares: the function at the estimates over the whole
// dataset (NaN where it cannot be evaluated); forecasts over fr's range;
// the last observation from the model's end on where the function is
// known.
int nls_function_values(const MODEL *pmod, dataset_record *dset, std::vector<double> &out);
int nls_forecast(const MODEL *pmod, dataset_record *dset, FITRESID_ *fr);
int nls_forecast_end(const MODEL *pmod, dataset_record *dset);
// Forecasts of a MIDAS regression over fr's range.
int midas_forecast(const MODEL *pmod, const dataset_record *dset, FITRESID_ *fr);
// The high-frequency terms of a MIDAS model as they are given to the
// estimator ("mds(HX,1,3,0) ..."), so that it can be estimated again with
// other low-frequency regressors.
std::string midas_terms_text(const MODEL *pmod);
// The name of the list of the model's high-frequency term that holds
// series v, or "" when none does.
std::string midas_term_holding(const MODEL *pmod, int v);
// A dynamic panel model estimated again by the command it keeps.
MODEL dpd_rerun(const MODEL *orig, dataset_record *dset);

// Sets a data item that model copies copy with copy (ptr is the item's
// own; it is destroyed on failure).
int set_copyable_data(MODEL *pmod, const char *key, void *ptr, void (*destroy)(void *),
                      void *(*copy)(const void *));
// Copies src's data items into targ (which has none); fails with the
// message set when an item has no copier.
int copy_data_items(MODEL *targ, const MODEL *src);
// The model's matrix data items with their keys, in the order they were set.
std::vector<std::pair<const char *, const sikvo_matrix *>> matrix_data_items(const MODEL *pmod);
// The matrix item of that key, NULL when there is none or it is no matrix.
const sikvo_matrix *matrix_data_item(const MODEL *pmod, const char *key);

} // namespace models

#endif
