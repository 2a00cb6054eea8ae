// Shared pieces of the limited dependent variable estimators: the parts of
// a model list, maximum likelihood with per-observation scores, filling a
// model from ML estimates, and what the printer adds for these models.
#ifndef SIKVO_LIMDEP_INTERNAL_H
#define SIKVO_LIMDEP_INTERNAL_H

#include <functional>
#include <string>
#include <vector>
#include <Eigen/Dense>

#include "models_internal.h"

namespace limdep {

// The members of a model list between its separators (never empty: a
// list without separator gives one part).
std::vector<std::vector<int>> list_parts(const int *list);

// A log-likelihood that also gives its gradient (g) and the score of each
// observation or group, one row each (G); either may be NULL.
using score_fn = std::function<double(const Eigen::VectorXd &theta, Eigen::VectorXd *g, Eigen::MatrixXd *G)>;

struct ml_result {
    Eigen::VectorXd theta;
    Eigen::MatrixXd V;       // inverse of minus the Hessian, or the QML sandwich
    double lnL = 0;
    int iters = 0;
};

// Maximises f from theta by Newton steps. With OPT_R the covariance is the
// sandwich of the Hessian around the outer product of the scores; with
// OPT_V the iterations and the final log-likelihood go to prn.
int ml_estimate(const score_fn &f, const Eigen::VectorXd &theta, sikvo_opt opt, const char *who, ml_result &r,
                PRN *prn = nullptr);

// Fills the parts of an ML model every estimator here shares: the sample
// of rd, list, coefficients with their names and covariance, fitted values
// and residuals (one per row of rd), the log-likelihood and the criteria.
// nx is the number of regressors among the coefficients.
struct ml_fill {
    int ci = 0;
    sikvo_opt opt = 0;
    std::vector<int> list;
    Eigen::VectorXd coeff;
    Eigen::MatrixXd V;
    std::vector<std::string> names;
    Eigen::VectorXd yhat, uhat;
    double lnL = 0;
    int nx = 0, iters = 0;
};
void fill_model(MODEL *m, const models::reg_data &rd, const dataset_record *dset, const ml_fill &f);
// Takes the coefficients and covariance from r, where parameter k is the
// log of a scale: that one is reported as the scale, named name, with its
// delta-method variance.
void take_estimates_with_scale(ml_fill &f, const ml_result &r, int k, const char *name);
// The Wald chi-square that the slopes (the coefficients of the regressors
// xvars other than the constant) are zero.
double slopes_wald(const ml_fill &f, const std::vector<int> &xvars);

// Sets the model's error, frees what it holds and returns it.
MODEL failed(MODEL &m, int err);

// A number the model keeps under key (a 1 x 1 matrix item), read back by
// sikvo_model_get_double and sikvo_model_get_int.
int set_model_scalar(MODEL *m, const char *key, double x);
double model_scalar(const MODEL *m, const char *key);
// The error w of a duration model (log T = x'b + sigma w) at which half
// the spells have ended, for the model's options.
double duration_median_w(sikvo_opt opt);

// Wald chi-square of the hypothesis that the coefficients at idx are zero.
double wald_zero(const Eigen::VectorXd &b, const Eigen::MatrixXd &V, const std::vector<int> &idx);

// The upper- and lower-tail normal probabilities that stay accurate far
// in the tails, and log Phi(z).
double log_normal_cdf(double z);
// Phi(zb) - Phi(za) for za <= zb, either of them infinite.
double normal_interval(double za, double zb);
// The probability that two standard normals with correlation r are both
// below h and k.
double bvnorm_cdf(double h, double k, double r);


// Random-effects probit or logit (ci) by Gauss-Hermite quadrature (a
// panel dataset).
MODEL re_binary_model(const int *list, dataset_record *dset, int ci, sikvo_opt opt);
// Multinomial probit by simulated maximum likelihood (GHK).
MODEL mnp_model(const int *list, dataset_record *dset, sikvo_opt opt);

// What the printer writes for these models: the estimator's name (NULL for
// other models), headings after the dependent variable's, the label of the
// block of equations each coefficient belongs to, and notes under the
// statistics.
const char *estimator_name(const MODEL *pmod);
void add_heading_lines(const MODEL *pmod, const dataset_record *dset, std::vector<std::string> &lines);
void add_coeff_blocks(const MODEL *pmod, const dataset_record *dset, std::vector<std::string> &block);
void add_notes(const MODEL *pmod, std::vector<std::string> &notes);
// Whether estimator ci is estimated here by maximum likelihood.
bool is_ml_estimator(const MODEL *pmod);

} // namespace limdep

#endif
