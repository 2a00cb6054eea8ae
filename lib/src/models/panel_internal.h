// Shared pieces of the panel estimators and tests: the data of a panel
// regression arranged by unit, unit means, and the record of the panel
// statistics a model carries for printing.
#ifndef SIKVO_PANEL_INTERNAL_H
#define SIKVO_PANEL_INTERNAL_H

#include <map>
#include <string>
#include <vector>
#include <Eigen/Dense>

#include "models_internal.h"

namespace panel {

// The rows of a panel regression: the observations of the sample at which
// every series of the model has a value, in dataset order (so by unit).
struct panel_data {
    models::reg_data rd;
    std::vector<int> unit;       // unit (0..N-1) of each row
    std::vector<int> T;          // rows of each unit
    std::vector<int> unit_id;    // the dataset's number of each unit
    int N = 0;

    int n() const { return (int) rd.obs.size(); }
    bool balanced() const;
    int Tmin() const;
    int Tmax() const;
};

// Gathers y and the regressors; rows with a missing value are left out.
int gather_panel(int yvar, const std::vector<int> &xvars, const dataset_record *dset, panel_data &p);

// The means of each column of M by unit (N rows), and those means put
// back on every row of their unit (n rows).
Eigen::MatrixXd unit_means(const panel_data &p, const Eigen::MatrixXd &M);
Eigen::MatrixXd expand_means(const panel_data &p, const Eigen::MatrixXd &means);
// The unit means of each column of M on every row (n rows).
Eigen::MatrixXd row_means(const panel_data &p, const Eigen::MatrixXd &M);

// Cluster-robust (by unit) covariance for the rows of X with residuals u
// and (X'X)^-1, without a small-sample factor.
Eigen::MatrixXd cluster_vcv(const panel_data &p, const Eigen::MatrixXd &X, const Eigen::VectorXd &u,
                            const Eigen::MatrixXd &XtXi);

// The covariance of an estimate in pmod (its coefficients, ess and dfd
// set): classical, or with OPT_R clustered by unit. X are the rows of the
// regression as estimated (transformed), u its residuals.
void set_panel_vcv(MODEL *pmod, const panel_data &p, const Eigen::MatrixXd &X, const Eigen::VectorXd &u,
                   sikvo_opt opt);
// The columns of p's regressors for the series vars, in that order.
// Whether the model is being estimated again under restrictions on its k
// coefficients (its least-squares fits then impose them).
bool restricted(Eigen::Index k);
Eigen::MatrixXd kept_columns(const panel_data &p, const std::vector<int> &vars);

// The within (fixed-effects) regression of y on the columns of X that
// are not the constant and vary within units.
struct within_fit {
    std::vector<int> cols;       // columns of X used, in order
    Eigen::VectorXd b;
    Eigen::MatrixXd V;           // classical covariance, df n - N - k
    Eigen::VectorXd ahat;        // per-unit intercepts
    double ess = 0;
    int dfd = 0;
};
int fit_within(const panel_data &p, const std::vector<int> &xvars, within_fit &w);

// Panel statistics kept with a model (as a text item, so that copies and
// sessions keep them) and printed with it.
struct panel_info {
    int N = 0, Tmin = 0, Tmax = 0;
    double within_rsq = NAN;
    double F = NAN;              // differing group intercepts
    int F_dfn = 0, F_dfd = 0;
    double s2e = NAN, s2u = NAN, theta = NAN;   // random effects
    double bp = NAN;             // Breusch-Pagan LM
    double hausman = NAN;
    int hausman_df = 0;

    std::string to_text() const;
    static panel_info from_text(const char *s);
};
void set_panel_info(MODEL *pmod, const panel_info &info);
// The record of a panel model; false when it has none.
bool get_panel_info(const MODEL *pmod, panel_info &info);

// Attaches the units' effects as the model's "ahat": a matrix of a row
// per unit, holding the unit's number in the dataset and its effect.
void set_ahat(MODEL *pmod, const panel_data &p, const Eigen::VectorXd &per_unit);

// What the forecast of a fixed- or random-effects model adds to x'b for
// each unit seen in its estimation: the unit's intercept less the
// constant (fixed effects) or its predicted effect (random effects). For
// the fixed-effects forecast error each unit's rows and means of the
// regressors x over the estimation sample are kept too.
struct unit_forecast {
    double shift = 0;
    int T = 0;
    Eigen::VectorXd xbar;
};
struct unit_effects {
    bool fixed = false;
    std::map<int, unit_forecast> unit;   // by the dataset's unit number
    const unit_forecast *find(int u) const;
};
unit_effects model_unit_effects(const MODEL *pmod, const dataset_record *dset, const std::vector<int> &x);

// Random effects on p (the columns of X as in xvars): sets pmod.
int random_effects(MODEL *pmod, panel_data &p, const dataset_record *dset, sikvo_opt opt, panel_info &info);

// Breusch-Pagan LM statistic for unit effects from pooled residuals e.
double breusch_pagan_lm(const panel_data &p, const Eigen::VectorXd &e);

// Hausman statistic comparing the within estimates with the random-
// effects ones b_re (covariance V_re) over the within fit's columns;
// NaN when the difference of covariances is not positive definite.
double hausman_stat(const within_fit &w, const Eigen::VectorXd &b_re, const Eigen::MatrixXd &V_re);

} // namespace panel

#endif
