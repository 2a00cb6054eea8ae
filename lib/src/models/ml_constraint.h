// Linear restrictions R b = q on the parameters of a maximum-likelihood
// estimator, imposed by estimating the free part t of b = b0 + N t, where
// the columns of N span the null space of R and b0 satisfies the
// restrictions. While a constrained_ml holder lives, the shared ML drivers
// (Newton steps over a log-likelihood and the Fisher scoring of the
// generalised linear models) maximise over t whenever their parameter
// vector has the restrictions' length, and give back b with the covariance
// N V_t N' (and 2SLS regresses on the free part in its second stage). An
// estimator that goes through those drivers thus gives its
// restricted estimates without knowing of the restrictions.
#ifndef SIKVO_ML_CONSTRAINT_H
#define SIKVO_ML_CONSTRAINT_H

#include <vector>
#include <Eigen/Dense>

#include "models_internal.h"

namespace models {

struct linear_constraint {
    Eigen::MatrixXd R;
    Eigen::VectorXd q;
    Eigen::MatrixXd N;    // orthonormal basis of the null space of R (k x (k - rows of R))
    Eigen::VectorXd b0;   // the least-norm solution of R b = q
    // the coefficients a row of the restrictions fixes on its own, with
    // their values, so that they come back exactly
    std::vector<std::pair<Eigen::Index, double>> fixed;

    Eigen::Index size() const { return b0.size(); }
    Eigen::VectorXd free_part(const Eigen::VectorXd &b) const;
    Eigen::VectorXd full(const Eigen::VectorXd &t) const;
    Eigen::MatrixXd full_covariance(const Eigen::MatrixXd &Vt) const;
    // the log-likelihood of the free part, with its gradient
    loglik_fn over_free_part(const loglik_fn &f) const;
    // The same restrictions on an estimator's own parameter vector of
    // length m, where coefficient j is parameter pos[j] (-1: a function of
    // several parameters, which the restrictions must leave out).
    int on_parameters(const std::vector<Eigen::Index> &pos, Eigen::Index m, linear_constraint &out) const;
};

// The message of restrictions on a coefficient that an estimator reports
// as a function of several of its parameters.
const char *restrictions_on_other_scale();

// Fails with a message when the rows of R b = q are not independent
// (saying so when they contradict each other).
int check_restriction_rank(const Eigen::MatrixXd &R, const Eigen::VectorXd &q);

// The constraint of R b = q: fails with a message when the restrictions
// are not independent, contradict each other or fix every parameter.
int make_linear_constraint(const Eigen::MatrixXd &R, const Eigen::VectorXd &q, linear_constraint &c);

// Holds c as the constraint of the ML drivers for its lifetime (one at a
// time, on this thread).
class constrained_ml {
public:
    explicit constrained_ml(const linear_constraint &c);
    ~constrained_ml();
    constrained_ml(const constrained_ml &) = delete;
    constrained_ml &operator=(const constrained_ml &) = delete;

private:
    const linear_constraint *prev_;
};

// The constraint in force for a parameter vector of length k, or NULL.
// While a driver works on the free part it is set aside, so that the
// inner maximisation is not constrained again.
const linear_constraint *active_constraint(Eigen::Index k);

class constraint_set_aside {
public:
    constraint_set_aside();
    ~constraint_set_aside();
    constraint_set_aside(const constraint_set_aside &) = delete;
    constraint_set_aside &operator=(const constraint_set_aside &) = delete;

private:
    const linear_constraint *held_;
};

// The least-squares fit of y on X under c, in fit: the regression of
// y - X b0 on X N given back on the full coefficients, with (X'X)^-1 the
// covariance of b per unit of error variance and u = y - X b. Fails when
// the free part is not identified.
int restricted_ls_fit(const linear_constraint &c, const Eigen::MatrixXd &X, const Eigen::VectorXd &y, ls_fit &fit);

// A GMM estimate b with B = (X'Z A Z'X)^-1 moved onto c at the same
// weights A: b - B R'(R B R')^-1 (R b - q), and B becomes
// B - B R'(R B R')^-1 R B, the part in the directions c leaves free.
void restrict_gmm_estimate(const linear_constraint &c, Eigen::VectorXd &b, Eigen::MatrixXd &B);

// The least-squares fit of y on X, under the constraint in force for X's
// columns if there is one: for the estimators that iterate least squares
// on transformed data, so that each step is the restricted fit.
int ls_fit_as_constrained(const Eigen::MatrixXd &X, const Eigen::VectorXd &y, ls_fit &fit);

// The model pmod estimated again by its own estimator under R b = q (its
// coefficients), in out: by one of the ML drivers or, for 2SLS, by the
// restricted second stage. Fails with a message where the estimator does not
// impose the restrictions on the coefficients as they are reported (a
// restriction on a parameter it estimates on another scale).
int reestimate_restricted(const MODEL *pmod, dataset_record *dset, const Eigen::MatrixXd &R, const Eigen::VectorXd &q,
                          MODEL *out);

} // namespace models

#endif
