// Shared pieces of the dynamic panel estimator: what the command asks
// for, the stacked equations of each unit with their instruments and
// first-step weights, and what the printer adds for these models.
#ifndef SIKVO_DPANEL_INTERNAL_H
#define SIKVO_DPANEL_INTERNAL_H

#include <string>
#include <vector>
#include <Eigen/Dense>

#include "models_internal.h"

namespace dpd {

// GMM-style instruments of one series: its levels lagged minlag to maxlag
// periods for the equations in differences, or (level) its differences
// lagged as much for those in levels.
struct gmm_block {
    int var = 0;
    int minlag = 0, maxlag = 0;
    bool level = false;
};

struct spec {
    int yvar = 0;
    std::vector<int> lags;       // lags of the dependent variable, ascending
    std::vector<int> x;          // regressors, 0 the constant
    std::vector<int> z;          // instruments of the kind of the regressors
    std::vector<gmm_block> blocks;
    bool system = false;         // levels equations too
    bool time_dummies = false, collapse = false, two_step = false, asymptotic = false, dpd_style = false;
    int maxlag() const { return lags.back(); }
};

// The command's list: lags ; y x... [; instruments], or with laglist
// given y x... [; instruments]; the instrument blocks (may be null); the
// options of the command.
int parse_spec(const int *list, const int *laglist, const char *ispec, sikvo_opt opt, const dataset_record *dset,
               spec &sp);

// The blocks "GMM(series, minlag, maxlag)" and "GMMlevel(series, minlag,
// maxlag)" of ispec, in their order.
int parse_blocks(const char *ispec, const dataset_record *dset, std::vector<gmm_block> &blocks);

// One unit's equations: the differenced ones by period, then (system
// GMM) those in levels.
struct unit_eqs {
    Eigen::MatrixXd X, Z, H;     // regressors, instruments, first-step weights
    Eigen::VectorXd y;
    std::vector<int> obs;        // dataset observation of each row
    std::vector<int> period;
    int nd = 0;                  // rows in differences
};

struct panel_eqs {
    std::vector<unit_eqs> units;
    std::vector<std::string> names;      // of the regressors
    std::vector<int> dummy_cols;         // columns of the time dummies
    std::vector<int> const_cols;         // column of the constant, if any
    int nd = 0, nl = 0;                  // rows in differences and in levels
    int n_inst = 0;
};

// Builds the equations of every unit of the current sample; instruments
// that are zero for every unit are left out.
int build_equations(const spec &sp, const dataset_record *dset, panel_eqs &pe);

// What the printer writes for a dynamic panel model.
const char *estimator_name(const MODEL *pmod);
void add_heading_lines(const MODEL *pmod, std::vector<std::string> &lines);
void add_notes(const MODEL *pmod, std::vector<std::string> &notes);

} // namespace dpd

#endif
