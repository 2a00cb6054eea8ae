// Nonlinear estimators written as a block of lines: least squares
// (nls), maximum likelihood (mle) and GMM (gmm). The block names the
// function, its parameters (existing user scalars) and, for GMM, the
// orthogonality conditions; expressions are evaluated by genr with the
// parameter scalars set to the values being tried.
#ifndef SIKVO_NLS_INTERNAL_H
#define SIKVO_NLS_INTERNAL_H

#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <Eigen/Dense>

#include "sikvo/model.h"

namespace nlmod {

// A block as read, line by line.
struct nl_spec {
    int ci = 0;                          // NLS, MLE or GMM; 0 before a block
    std::string lhs;                     // left side of the function line
    std::string rhs;                     // its expression
    std::vector<std::string> params;     // parameter scalars, in order
    std::vector<std::string> derivs;     // per parameter, "" when none
    std::vector<std::pair<std::string, std::string>> orthog;  // residual ; instruments
    std::string weights;                 // name of the GMM weight matrix
    std::vector<std::string> lines;      // the accepted lines, for the model record
};

// Evaluation of a block's expressions over the rows used.
class nl_eval {
public:
    nl_eval(const nl_spec &spec, dataset_record *dset, const char *who);
    ~nl_eval();                          // puts back the starting values unless kept
    nl_eval(const nl_eval &) = delete;
    nl_eval &operator=(const nl_eval &) = delete;

    // Reads the starting values and fixes the rows: non-finite values of
    // the function at either end of the sample shorten it; inside it an
    // observation where a series the block names is missing is left out,
    // any other non-finite value is an error.
    int start();
    int set_params(const Eigen::VectorXd &b);
    // The expression over the rows used; non-zero when it fails or is not
    // finite on a row (no message: the caller decides).
    int series(const std::string &expr, Eigen::VectorXd &out);
    // The function line's expression at b.
    int function(const Eigen::VectorXd &b, Eigen::VectorXd &out);
    // d function / d b (rows x params): from the "deriv" lines when there
    // are any, else by central differences.
    int jacobian(const Eigen::VectorXd &b, Eigen::MatrixXd &J);
    // The estimates stay in the parameter scalars.
    void keep(const Eigen::VectorXd &b);
    // 0, or ERR_CANCEL with the message set once the user asked to stop;
    // the program's windows stay alive meanwhile.
    int check_stop();

    const nl_spec &spec;
    dataset_record *dset;
    const char *who;
    Eigen::VectorXd b0;                  // starting values
    int t1 = 0, t2 = -1;                 // the first and last row used
    std::vector<int> rows;               // dataset index of each row used
    std::vector<int> incomplete;         // observations in t1..t2 left out
    int nrows() const { return (int) rows.size(); }

private:
    bool kept = false;
};

// Iteration limit and tolerance from the settings.
int max_iterations();
double tolerance();

// The estimators, on a checked block; each fills m or returns an error
// with the message set.
int nls_estimate(nl_eval &ev, sikvo_opt opt, MODEL *m);
int mle_estimate(nl_eval &ev, sikvo_opt opt, MODEL *m);
int gmm_estimate(nl_eval &ev, sikvo_opt opt, MODEL *m);

// Minimizes f by BFGS with a numerical gradient; f returns NaN where it
// cannot be evaluated.
using criterion_fn = std::function<double(const Eigen::VectorXd &)>;
using gradient_fn = std::function<Eigen::VectorXd(const Eigen::VectorXd &)>;
int bfgs_minimize(nl_eval &ev, const criterion_fn &f, const gradient_fn &grad, Eigen::VectorXd &b,
                  double *fmin, int *iters);
Eigen::VectorXd numeric_gradient(const criterion_fn &f, const Eigen::VectorXd &b);

// What every nonlinear model records: coefficients, their covariance,
// names, sample, and the block text.
int fill_common(const nl_eval &ev, const Eigen::VectorXd &b, const Eigen::MatrixXd &V, sikvo_opt opt,
                MODEL *m);

} // namespace nlmod

#endif
