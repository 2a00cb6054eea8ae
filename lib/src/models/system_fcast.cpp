// Forecasts of an equation system from its reduced form: the structural
// form y_t' Gamma = x_t' B + (lagged y)' A solved for each observation,
// lagged endogenous variables taken from the data (static) or from
// earlier forecasts (dynamic).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "models_internal.h"
#include "system_internal.h"
#include "var_internal.h"
#include "sikvo/forecast.h"
#include "sikvo/modelprint.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

int check_forecastable(const equation_system *sys, int k, int t1, int t2, const dataset_record *dset)
{
    if (sys == nullptr || sys->b == nullptr) {
        sikvo_errmsg_set("The system has not been estimated");
        return ERR_INVALID_ARG;
    }
    // make_structural_form builds Gamma only for a complete system; without it there is no reduced
    // form to solve.
    if (sys->Gamma == nullptr) {
        sikvo_errmsg_set("Forecasts need an equation or identity for each endogenous variable");
        return ERR_INVALID_ARG;
    }
    if (k < 0 || k >= sys->Gamma->rows) {
        sikvo_errmsg_sprintf("The system has no endogenous variable %d", k + 1);
        return ERR_INVALID_ARG;
    }
    // The range must lie inside the dataset, as the exogenous variables are read from it for each
    // forecast observation.
    if (dset == nullptr || t1 < 0 || t2 < t1 || t2 >= dset->n) {
        sikvo_errmsg_set("The forecast range is not valid");
        return ERR_INVALID_ARG;
    }
    return 0;
}

// The forecasts of every endogenous variable over t0..t2; lags of
// observations from dyn_start on come from earlier forecasts.
MatrixXd solve_range(const equation_system *sys, const std::vector<int> &endo, const dataset_record *dset,
                     int t0, int t2, int dyn_start)
{
    // Gamma does not vary over time, so one inverse serves the whole range.
    const MatrixXd Gi = varx::eigen_from(sys->Gamma).inverse();
    const MatrixXd B = varx::eigen_from(sys->Bx);
    // A system without lagged endogenous variables gets a matrix with no rows, and the lag loop
    // below is skipped.
    const MatrixXd A = sys->A ? varx::eigen_from(sys->A) : MatrixXd(0, Gi.cols());
    const int m = (int) endo.size();
    MatrixXd Y = MatrixXd::Constant(t2 - t0 + 1, m, NAN);
    for (int t = t0; t <= t2; t++) {
        VectorXd rhs = VectorXd::Zero(Gi.rows());
        for (int j = 1; j <= sys->xlist[0]; j++) {
            const int v = sys->xlist[j];
            // Series 0 stands for the constant and counts as 1 without being read.
            rhs += (v == 0 ? 1.0 : dset->Z[v][t]) * B.row(j - 1).transpose();
        }
        for (int r = 0; r < A.rows(); r++) {
            // alist[0] is the length, so pair r starts at 2r + 1: the variable's position in endo,
            // then the lag.
            const int p = sys->alist[2 * r + 1], lag = sys->alist[2 * r + 2], s = t - lag;
            double y = NAN;
            // Lags are positive, so row s was filled earlier in this loop; observations must be
            // solved in ascending order. With dyn_start 100 and t = 101, lag 1 uses the forecast
            // for 100 and lag 2 the data for 99. A lag that reaches before the first observation
            // stays NaN and makes that forecast missing.
            if (s >= dyn_start && s >= t0) y = Y(s - t0, p);
            else if (s >= 0) y = dset->Z[endo[(size_t) p]][s];
            rhs += y * A.row(r).transpose();
        }
        // Transposing y' Gamma = rhs' gives y = (Gamma^-1)' rhs, hence the transposed inverse.
        Y.row(t - t0) = (Gi.transpose() * rhs).transpose();
    }
    return Y;
}

} // namespace

FITRESID *get_system_forecast(void *obj, int ci, int k, int t1, int t2, int pre_n, dataset_record *dset,
                              sikvo_opt opt, int *err)
{
    // VAR and VECM objects have another type, so they must branch off before anything is cast to
    // an equation system.
    if (ci == VAR || ci == VECM) {
        int e = 0;
        FITRESID *fr = varx::var_forecast(static_cast<const VAR_model *>(obj), k, t1, t2, pre_n, dset, opt, &e);
        if (err) *err = e;
        return fr;
    }
    int e = 0;
    if (ci != SYSTEM) {
        sikvo_errmsg_set("Forecasts need a system, VAR or VECM");
        e = ERR_INVALID_ARG;
    } else {
        e = check_forecastable(static_cast<const equation_system *>(obj), k, t1, t2, dset);
    }
    if (e) {
        if (err) *err = e;
        return nullptr;
    }
    const auto *sys = static_cast<const equation_system *>(obj);
    const std::vector<int> endo = sysx::endogenous_list(sys);
    FITRESID *fr = varx::forecast_record_new(dset, endo[(size_t) k], false);
    if (fr == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    // Up to pre_n observations before t1 are computed as well, cut off at the start of the data:
    // t1 = 5 with pre_n = 8 starts at 0. A negative pre_n counts as 0.
    const int t0 = std::max(0, t1 - std::max(0, pre_n));
    // dynamic from t1 (OPT_D), never (OPT_S), else after the estimation sample
    const int dyn_start = (opt & OPT_D) ? t1 : (opt & OPT_S) ? dset->n : std::max(t1, sys->t2 + 1);
    // By default, with an estimation sample ending at 99, forecasts for 90 to 110 use actual lags
    // up to observation 99 and forecasts from 100 on.
    const MatrixXd Y = solve_range(sys, endo, dset, t0, t2, dyn_start);
    // OPT_S puts dyn_start at dset->n, beyond any valid t2, so the record is then marked as not
    // dynamic.
    varx::forecast_record_set(fr, varx::forecast_source{sys->ID, SYSTEM, sys->T}, t0, t1, t2, dyn_start <= t2);
    for (int t = t0; t <= t2; t++) {
        // The record is indexed by dataset observation, while Y starts at row 0 for t0.
        fr->fitted[t] = Y(t - t0, k);
        fr->resid[t] = fr->actual[t] - fr->fitted[t];
    }
    if (err) *err = 0;
    return fr;
}

namespace sysx {

// "fcast start end name" after a system, VAR or VECM (ci): the forecast
// of the endogenous variable name.
int fcast_command(exec_state *s, dataset_record *dset, void *obj, int ci)
{
    const sikvo_cmd *c = s->cmd;
    std::istringstream rest(c->parm2 ? c->parm2 : "");
    std::string end, name;
    rest >> end >> name;
    char lbl[OBSLEN];
    int t1 = -1, t2 = -1;
    // The range is given as text, so each observation's label is compared with both ends. A label
    // that matches nothing leaves -1, which the check below refuses.
    for (int t = 0; t < dset->n; t++) {
        model_obs_label(dset, t, lbl);
        if (c->param && !strcmp(lbl, c->param)) t1 = t;
        if (!strcmp(lbl, end.c_str())) t2 = t;
    }
    std::vector<int> endo;
    if (ci == SYSTEM) {
        endo = sysx::endogenous_list(static_cast<const equation_system *>(obj));
    } else {
        // ylist starts with its length, like the equation lists, so the variables begin at element
        // 1.
        const int *yl = static_cast<const VAR_model *>(obj)->ylist;
        endo.assign(yl + 1, yl + 1 + yl[0]);
    }
    int k = -1;
    for (size_t i = 0; i < endo.size(); i++) {
        if (sysx::var_name(dset, endo[i]) == name) k = (int) i;
    }
    // With t1 at least 0, the test t2 < t1 also catches an end label that was not found.
    if (t1 < 0 || t2 < t1 || k < 0) {
        sikvo_errmsg_set("fcast: after a system or VAR, give the range and an endogenous variable");
        return ERR_INVALID_ARG;
    }
    int err = 0;
    FITRESID *fr = get_system_forecast(obj, ci, k, t1, t2, 0, dset, c->opt, &err);
    if (!err && !(c->opt & OPT_Q)) err = text_print_forecast(fr, dset, c->opt & ~OPT_P, s->prn);
    free_fit_resid(fr);
    return err;
}

} // namespace sysx
