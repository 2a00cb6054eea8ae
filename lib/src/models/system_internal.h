// Shared pieces of the equation-system estimator, printer and tests.
#ifndef SIKVO_SYSTEM_INTERNAL_H
#define SIKVO_SYSTEM_INTERNAL_H

#include <string>
#include <vector>
#include <Eigen/Dense>

#include "sikvo/system.h"

namespace sysx {

// The data of a system over its sample: for each equation its dependent
// variable and regressors, and the instruments, at the observations used
// (obs); those inside t1..t2 left out for a missing value are in dropped.
struct sys_data {
    int t1 = 0, t2 = -1;
    std::vector<int> obs, dropped;
    std::vector<Eigen::VectorXd> y;
    std::vector<Eigen::MatrixXd> Z;
    Eigen::MatrixXd X;           // instruments
};

// Checks the system (equations, identities, instruments) against dset.
int check_system(const equation_system *sys, const dataset_record *dset);
// The series the equations name, the identities and the instruments.
std::vector<int> all_variables(const equation_system *sys);
// The implied endogenous and instrument lists when none were given.
std::vector<int> endogenous_list(const equation_system *sys);
std::vector<int> instrument_list(const equation_system *sys);
// The series an estimate reads: the equations' variables and the
// instruments (the identities' only series are not among them).
std::vector<int> estimation_variables(const equation_system *sys);
// Reads the data at the observations within t1..t2 where every series of
// the estimate is present, the range trimmed to the first and last such
// observation. A system with a lag of an endogenous variable among its
// regressors refuses observations left out inside the range.
int read_data(const equation_system *sys, const dataset_record *dset, int t1, int t2, sys_data &d);
// Whether row i of the residual matrix (observation t1 + i) was used:
// rows left out for missing values hold NaN.
bool row_used(const equation_system *sys, int i);
// The number of observations inside t1..t2 left out for missing values.
int dropped_count(const equation_system *sys);
// The rows of a T x G matrix of the observations used, placed at their
// observations t1..t2 with NaN rows at those left out.
Eigen::MatrixXd spread_rows(const Eigen::MatrixXd &M, const sys_data &d);
// The used rows of the system's residual matrix.
Eigen::MatrixXd used_residuals(const equation_system *sys);

// Estimates by sys->method, filling the results of sys.
int estimate(equation_system *sys, dataset_record *dset, sikvo_opt opt, PRN *prn);
// The structural and reduced form matrices (Gamma, Bx, A) from the
// estimates; also the lagged-endogenous order.
int make_structural_form(equation_system *sys, const dataset_record *dset);

int first_coeff(const equation_system *sys, int eq);
// "fcast start end y" when the last model is this system, VAR or VECM (ci).
int fcast_command(exec_state *s, dataset_record *dset, void *obj, int ci);
void free_results(equation_system *sys);
// A new unestimated system with src's equations, identities, lists,
// method, options and restrictions, and no name; NULL without memory.
equation_system *copy_specification(const equation_system *src);
std::string var_name(const dataset_record *dset, int v);

} // namespace sysx

#endif
