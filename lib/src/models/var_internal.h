// Shared pieces of the VAR estimator, its analyses and its printers.
#ifndef SIKVO_VAR_INTERNAL_H
#define SIKVO_VAR_INTERNAL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <Eigen/Dense>

#include "sikvo/forecast.h"
#include "sikvo/modelprint.h"
#include "sikvo/var.h"

namespace varx {

// What a VAR command asks for, before any data are read.
struct var_spec {
    std::vector<int> y;          // endogenous series
    std::vector<int> x;          // exogenous series
    std::vector<int> lags;       // lags of the endogenous series
    int maxlag = 0;
    int detflags = 0;
    int nseas = 0;
};

bool seasonal_data(const dataset_record *dset);
// The position 0..pd-1 of observation t within its year.
int season_of(const dataset_record *dset, int t);
void johansen_info_free(johansen_info *j);
// The printed form of a VECM (sikvo_VAR_print hands it over).
void print_johansen(const VAR_model *var, const dataset_record *dset, PRN *prn);
int print_vecm(const VAR_model *var, const dataset_record *dset, sikvo_opt opt, PRN *prn);

int parse_spec(int order, const int *auxlist, const int *list, const dataset_record *dset,
               sikvo_opt opt, var_spec &sp);
int spec_ncoeff(const var_spec &sp);
// The set-up a VAR record was estimated from, checked against dset.
int spec_of(const VAR_model *var, const dataset_record *dset, var_spec &sp);
// The usable range within t1..t2 (missing values at the ends shorten it).
int spec_sample(const var_spec &sp, const dataset_record *dset, int t1, int t2, int *s1, int *s2);
Eigen::MatrixXd regressors(const var_spec &sp, const dataset_record *dset, int t1, int t2);
std::vector<std::string> regressor_names(const var_spec &sp, const dataset_record *dset);
std::vector<int> regressor_codes(const var_spec &sp);
int residuals_only(const var_spec &sp, const dataset_record *dset, int t1, int t2,
                   Eigen::MatrixXd &E);
double log_det(const Eigen::MatrixXd &S, int *err);
void set_criteria(double ll, int k, int T, double *aic, double *bic, double *hqc);
VAR_model *estimate(const var_spec &sp, const dataset_record *dset, int t1, int t2,
                    sikvo_opt opt, int *err);

// The reduced-rank regression of an estimated VECM, recomputed from the
// dataset: the differences (Z0), lagged levels with the restricted terms
// (Z1) and short-run regressors (Z2), the first two with the last
// partialled out (R0, R1), the unrestricted eigenvalues, and the VECM
// with other cointegrating vectors (a new record).
struct vecm_problem {
    Eigen::MatrixXd Z0, Z1, Z2, R0, R1;
    Eigen::VectorXd lambda;
    int rank = 0;
    std::function<VAR_model *(const Eigen::MatrixXd &beta, int *err)> fit_with_beta;
    // the same with the adjustments restricted to vec(alpha) = Ga psi + ga
    std::function<VAR_model *(const Eigen::MatrixXd &beta, const Eigen::MatrixXd &Ga, const Eigen::VectorXd &ga,
                              int *err)>
        fit_restricted;
    std::shared_ptr<void> owner;
};
int vecm_problem_of(const VAR_model *var, const dataset_record *dset, vecm_problem &vp);

// Tests the restrictions R [vec(beta); vec(alpha)] = q on a VECM (beta
// and alpha stacked by column) by likelihood ratio and prints the
// restricted estimates; with restricted not NULL the restricted VECM.
int vecm_restrict(const VAR_model *var, const Eigen::MatrixXd &R, const Eigen::VectorXd &q,
                  const std::vector<std::string> &texts, const dataset_record *dset, sikvo_opt opt, PRN *prn,
                  VAR_model **restricted);

// The companion matrix (n*p x n*p) of coefficients B laid out as the
// regressors of sp.
Eigen::MatrixXd companion_matrix(const Eigen::MatrixXd &B, const var_spec &sp);

sikvo_matrix *matrix_from(const Eigen::MatrixXd &M);
Eigen::MatrixXd eigen_from(const sikvo_matrix *m);

// Orthogonalised responses Theta_s (n x n), s = 0..h-1: element (i, j)
// is the response of variable i to shock j.
int orthogonal_responses(const VAR_model *var, int h, std::vector<Eigen::MatrixXd> &theta);

// Tests on a T x n residual matrix E, printed: the LM test for
// autocorrelation up to each lag 1..order (X the regressors of the
// auxiliary regressions), multivariate ARCH, and Doornik-Hansen joint
// normality.
int residual_autocorr_test(const Eigen::MatrixXd &E, const Eigen::MatrixXd &X, int order, PRN *prn);
int residual_arch_test(const Eigen::MatrixXd &E, int order, PRN *prn);
int residual_normality_test(const Eigen::MatrixXd &E, PRN *prn);

// A line of a printed header (TeX output gets a paragraph break after
// it), and a number in a printf format.
void head_line(PRN *prn, const std::string &s);
std::string fmt(const char *f, double x);

// A forecast record of series v, its actual values from the data and the
// rest (standard errors when with_se) missing; NULL when out of memory.
FITRESID *forecast_record_new(const dataset_record *dset, int v, bool with_se);
// The model a forecast comes from, and the range it covers.
struct forecast_source { int id, ci, df; };
void forecast_record_set(FITRESID *fr, const forecast_source &src, int t0, int t1, int t2, bool dynamic);
// Forecasts of equation k (0-based) over t1..t2 showing pre_n earlier
// observations: OPT_D dynamic from t1, OPT_S static, else dynamic after
// the estimation sample; standard errors from the moving-average form.
FITRESID *var_forecast(const VAR_model *var, int k, int t1, int t2, int pre_n, const dataset_record *dset,
                       sikvo_opt opt, int *err);

void print_lagsel(const Eigen::MatrixXd &crit, const dataset_record *dset, int t1, int t2, PRN *prn);
void print_after_estimate(const VAR_model *var, const dataset_record *dset, sikvo_opt opt, PRN *prn);

} // namespace varx

#endif
