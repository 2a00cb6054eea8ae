// Forecasts of a VAR, or of a VECM through the levels VAR it implies:
// y_t = A_1 y_{t-1} + ... + A_p y_{t-p} + d_t, with d_t the constant,
// trend, seasonal and exogenous terms read from the data. Standard errors
// of the dynamic forecast come from the moving-average form.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "models_internal.h"
#include "var_internal.h"
#include "sikvo/forecast.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// What the recursion needs of the record, read once.
struct levels_form {
    int n = 0, p = 0;
    MatrixXd C;      // companion matrix
    MatrixXd B;      // coefficients, regressors by equation
    MatrixXd AbR;    // VECM: alpha times the restricted rows of beta
    MatrixXd S;      // residual covariance
};

levels_form levels_of(const VAR_model *var)
{
    levels_form f;
    f.n = var->neqns;
    f.p = var->order;
    f.C = varx::eigen_from(var->A);
    f.B = varx::eigen_from(var->B);
    f.S = varx::eigen_from(var->S);
    const johansen_info *j = var->jinfo;
    if (var->ci == VECM && j != nullptr && j->m1 > f.n) {
        const MatrixXd beta = varx::eigen_from(j->Beta);
        f.AbR = varx::eigen_from(j->Alpha) * beta.bottomRows(j->m1 - f.n).transpose();
    }
    return f;
}

// Adds row r of B times x to d and moves r on.
void add_term(const levels_form &f, int &r, double x, VectorXd &d)
{
    if (x != 0) d += x * f.B.row(r).transpose();
    r++;
}

int list_len(const int *list) { return list ? list[0] : 0; }

VectorXd var_terms(const VAR_model *var, const levels_form &f, const dataset_record *dset, int t)
{
    VectorXd d = VectorXd::Zero(f.n);
    int r = 0;
    if (var->detflags & VAR_DET_CONST) add_term(f, r, 1.0, d);
    r += f.n * (var->lags ? var->lags[0] : var->order);
    for (int i = 1; i <= list_len(var->xlist); i++) add_term(f, r, dset->Z[var->xlist[i]][t], d);
    if (var->detflags & VAR_DET_TREND) add_term(f, r, t + 1, d);
    for (int s = 0; s < var->nseas; s++) add_term(f, r, varx::season_of(dset, t) == s, d);
    return d;
}

VectorXd vecm_terms(const VAR_model *var, const levels_form &f, const dataset_record *dset, int t)
{
    const int jcase = var->jinfo->jcase;
    VectorXd d = VectorXd::Zero(f.n);
    int r = 0;
    if (jcase >= J_UNREST_CONST) add_term(f, r, 1.0, d);
    r += f.n * (f.p - 1);
    if (jcase == J_UNREST_TREND) add_term(f, r, t + 1, d);
    for (int s = 0; s < var->nseas; s++) add_term(f, r, varx::season_of(dset, t) == s, d);
    for (int i = 1; i <= list_len(var->xlist); i++) add_term(f, r, dset->Z[var->xlist[i]][t], d);
    if (f.AbR.cols() > 0) {
        VectorXd z(f.AbR.cols());
        int c = 0;
        if (jcase == J_REST_CONST) z(c++) = 1.0;
        if (jcase == J_REST_TREND) z(c++) = t;
        for (int i = 1; i <= list_len(var->rlist); i++) z(c++) = dset->Z[var->rlist[i]][t - 1];
        d += f.AbR * z;
    }
    return d;
}

// Forecasts of all variables over t0..t2; lags of observations from
// dyn_start on come from earlier forecasts.
MatrixXd recursion(const VAR_model *var, const levels_form &f, const dataset_record *dset, int t0, int t2,
                   int dyn_start)
{
    MatrixXd Y = MatrixXd::Constant(t2 - t0 + 1, f.n, NAN);
    for (int t = t0; t <= t2; t++) {
        VectorXd y = var->ci == VECM ? vecm_terms(var, f, dset, t) : var_terms(var, f, dset, t);
        for (int l = 1; l <= f.p; l++) {
            const int s = t - l;
            VectorXd lag(f.n);
            for (int i = 0; i < f.n; i++) {
                lag(i) = (s >= dyn_start && s >= t0) ? Y(s - t0, i) : dset->Z[var->ylist[i + 1]][s];
            }
            y += f.C.block(0, (l - 1) * f.n, f.n, f.n) * lag;
        }
        Y.row(t - t0) = y.transpose();
    }
    return Y;
}

// The h-step forecast variance of variable k, h = 1..H:
// sum over i < h of (Psi_i S Psi_i')(k, k), Psi_i the top-left block of C^i.
std::vector<double> ma_variances(const levels_form &f, int k, int H)
{
    std::vector<double> v;
    MatrixXd Ci = MatrixXd::Identity(f.C.rows(), f.C.cols());
    double sum = 0;
    for (int h = 0; h < H; h++) {
        const VectorXd psi = Ci.block(k, 0, 1, f.n).transpose();
        sum += psi.dot(f.S * psi);
        v.push_back(sum);
        Ci = f.C * Ci;
    }
    return v;
}

int check_request(const VAR_model *var, int k, int t1, int t2, const dataset_record *dset)
{
    if (var == nullptr || var->A == nullptr || var->B == nullptr || var->S == nullptr
        || (var->ci == VECM && var->jinfo == nullptr)) {
        sikvo_errmsg_set("No VAR is available");
        return ERR_INVALID_ARG;
    }
    if (k < 0 || k >= var->neqns) {
        sikvo_errmsg_sprintf("The VAR has no variable %d", k + 1);
        return ERR_INVALID_ARG;
    }
    // observations added after the end (for forecasting) leave the VAR's data as they were
    const bool grown = dset != nullptr && dset->n > var->full_n && !dataset_is_subsampled(dset);
    if (dset == nullptr || dset->Z == nullptr || (dset->n != var->full_n && !grown)) {
        sikvo_errmsg_set("The dataset has changed since the VAR was estimated");
        return ERR_BAD_DATA;
    }
    if (t1 < var->t1) {
        sikvo_errmsg_set("The forecast range starts before the estimation sample");
        return ERR_INVALID_ARG;
    }
    if (t2 < t1 || t2 >= dset->n) {
        sikvo_errmsg_set("The forecast range is not valid");
        return ERR_INVALID_ARG;
    }
    return 0;
}

} // namespace

namespace varx {

// A forecast record of series v: actual values from the data, the rest
// missing until filled.
FITRESID *forecast_record_new(const dataset_record *dset, int v, bool with_se)
{
    FITRESID *fr = (FITRESID *) calloc(1, sizeof(FITRESID));
    if (fr == nullptr) return nullptr;
    fr->asymp = 1;
    fr->full_n = dset->n;
    double **series[] = {&fr->actual, &fr->fitted, &fr->resid, &fr->sderr};
    bool ok = true;
    for (int i = 0; i < (with_se ? 4 : 3); i++) {
        double *x = (double *) malloc(sizeof(double) * (size_t) (dset->n > 0 ? dset->n : 1));
        for (int t = 0; x != nullptr && t < dset->n; t++) x[t] = NAN;
        *series[i] = x;
        ok = ok && x != nullptr;
    }
    if (!ok) {
        free_fit_resid(fr);
        return nullptr;
    }
    fr->sigma = NAN;
    fr->alpha = 0.05;
    fr->pmax = PMAX_NOT_AVAILABLE;
    g_strlcpy(fr->depvar, models::series_name(dset, v), VNAMELEN);
    for (int t = 0; t < dset->n; t++) fr->actual[t] = dset->Z[v][t];
    return fr;
}

void forecast_record_set(FITRESID *fr, const forecast_source &src, int t0, int t1, int t2, bool dynamic)
{
    fr->model_ID = src.id;
    fr->model_ci = src.ci;
    fr->df = src.df;
    fr->dynamic = dynamic;
    fr->t0 = t0;
    fr->t1 = t1;
    fr->t2 = t2;
}

FITRESID *var_forecast(const VAR_model *var, int k, int t1, int t2, int pre_n, const dataset_record *dset,
                       sikvo_opt opt, int *err)
{
    *err = check_request(var, k, t1, t2, dset);
    if (*err) return nullptr;
    FITRESID *fr = forecast_record_new(dset, var->ylist[k + 1], true);
    if (fr == nullptr) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    const levels_form f = levels_of(var);
    const int t0 = std::max(var->t1, t1 - std::max(0, pre_n));
    // dynamic from t1 (OPT_D), never (OPT_S), else after the estimation sample
    const int dyn_start = (opt & OPT_D) ? t1 : (opt & OPT_S) ? dset->n : std::max(t1, var->t2 + 1);
    const MatrixXd Y = recursion(var, f, dset, t0, t2, dyn_start);
    const std::vector<double> v = ma_variances(f, k, std::max(1, t2 - dyn_start + 1));
    forecast_record_set(fr, forecast_source{var->ID, var->ci, var->T}, t0, t1, t2, dyn_start <= t2);
    for (int t = t0; t <= t2; t++) {
        fr->fitted[t] = Y(t - t0, k);
        fr->resid[t] = fr->actual[t] - fr->fitted[t];
        if (t >= t1) fr->sderr[t] = std::sqrt(v[(size_t) std::max(0, t - dyn_start)]);
    }
    return fr;
}

} // namespace varx
