// Fitted values, forecasts with standard errors, and forecast statistics.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "limdep_internal.h"
#include "models_internal.h"
#include "panel_internal.h"
#include "sikvo/estimators.h"
#include "sikvo/forecast.h"
#include "sikvo/modelprint.h"
#include "sikvo/strutils.h"

namespace {

double *nan_series(int n)
{
    double *x = (double *) malloc(sizeof(double) * (size_t) (n > 0 ? n : 1));
    for (int t = 0; x != nullptr && t < n; t++) x[t] = NAN;
    return x;
}

FITRESID *fit_resid_new(const MODEL *pmod, const dataset_record *dset)
{
    FITRESID *fr = (FITRESID *) calloc(1, sizeof *fr);
    if (fr == nullptr) return nullptr;
    fr->model_ID = pmod->ID;
    fr->model_ci = pmod->ci;
    fr->asymp = models::reports_z(pmod->ci);
    fr->full_n = dset->n;
    fr->actual = nan_series(dset->n);
    fr->fitted = nan_series(dset->n);
    fr->resid = nan_series(dset->n);
    fr->sigma = pmod->sigma;
    fr->alpha = 0.05;
    fr->pmax = PMAX_NOT_AVAILABLE;
    fr->df = pmod->dfd;
    g_strlcpy(fr->depvar, sikvo_model_get_depvar_name(pmod, dset), VNAMELEN);
    int y = models::model_yvar(pmod);
    for (int t = 0; y >= 0 && t < dset->n; t++) fr->actual[t] = dset->Z[y][t];
    return fr;
}

bool row_known(const dataset_record *dset, const std::vector<int> &x, int t, Eigen::VectorXd &row)
{
    row.resize((Eigen::Index) x.size());
    for (size_t j = 0; j < x.size(); j++) {
        double v = dset->Z[x[j]][t];
        if (!std::isfinite(v)) return false;
        row((Eigen::Index) j) = v;
    }
    return true;
}

// How the index x'b of a model becomes its forecast: the latent or
// regression-equation mean for censored and selection models, the median
// duration, the logistic curve up to its ceiling; fixed- and
// random-effects panel models give their fitted values where they have
// them and elsewhere add each unit's effect to x'b.
enum class fc_kind { linear, logit_prob, probit_prob, count, ordered_index, logistic, duration_median, unit_effect };

int forecast_kind(const MODEL *pmod, fc_kind *kind)
{
    int err = model_op_refuse(pmod, FCAST, OPT_NONE);
    if (err) return err;
    switch (pmod->ci) {
    case PANEL: *kind = (pmod->opt & OPT_P) ? fc_kind::linear : fc_kind::unit_effect; break;
    case POISSON: case NEGBIN: *kind = fc_kind::count; break;
    case LOGIT: case PROBIT:
        *kind = pmod->ordered ? fc_kind::ordered_index : pmod->ci == LOGIT ? fc_kind::logit_prob : fc_kind::probit_prob;
        break;
    case LOGISTIC: *kind = fc_kind::logistic; break;
    case DURATION: *kind = fc_kind::duration_median; break;
    default: *kind = fc_kind::linear; break;   // NLS: the function evaluated, no index
    }
    return 0;
}

// Estimators whose forecasts get standard errors: sigma^2 (over the
// weight for WLS) plus the variance of x'b. A random-effects forecast
// holds the predicted unit effect, whose error that sum leaves out.
bool has_forecast_se(const MODEL *pmod)
{
    const int ci = pmod->ci;
    return ci == OLS || ci == WLS || ci == TSLS || ci == AR1 || ci == AR || (ci == PANEL && !(pmod->opt & OPT_U));
}

// The autoregressive errors of AR(1) and `ar` models: u_t = sum rho_j u_{t - lag_j} + e_t.
struct ar_errors {
    std::vector<int> lags;
    std::vector<double> rho;
    bool empty() const { return lags.empty(); }
};

// The lag polynomial 1 - c_1 L^l_1 - c_2 L^l_2 ... of the given lags.
std::vector<double> lag_polynomial(const std::vector<int> &lags, const std::vector<double> &c)
{
    std::vector<double> a{1.0};
    for (size_t j = 0; j < lags.size(); j++) {
        if (lags[j] <= 0) continue;
        if ((int) a.size() <= lags[j]) a.resize((size_t) lags[j] + 1, 0.0);
        a[(size_t) lags[j]] -= c[j];
    }
    return a;
}

// MA weights psi_0..psi_{n-1} of the model's autoregression: the lags of
// the dependent variable among the regressors, times the polynomial of
// autoregressive errors.
std::vector<double> psi_weights(const std::vector<int> &lags, const Eigen::VectorXd &b, const ar_errors &ar, int n)
{
    std::vector<double> a = lag_polynomial(lags, std::vector<double>(b.data(), b.data() + lags.size()));
    if (!ar.empty()) {
        const std::vector<double> e = lag_polynomial(ar.lags, ar.rho);
        std::vector<double> p(a.size() + e.size() - 1, 0.0);
        for (size_t i = 0; i < a.size(); i++) {
            for (size_t k = 0; k < e.size(); k++) p[i + k] += a[i] * e[k];
        }
        a = p;
    }
    std::vector<double> psi((size_t) std::max(n, 1), 0.0);
    psi[0] = 1.0;
    for (int h = 1; h < n; h++) {
        for (int j = 1; j <= h && j < (int) a.size(); j++) psi[(size_t) h] -= a[(size_t) j] * psi[(size_t) (h - j)];
    }
    return psi;
}

// Everything a forecast reads of the model.
struct fc_model {
    const MODEL *pmod = nullptr;
    const dataset_record *dset = nullptr;
    fc_kind kind = fc_kind::linear;
    std::vector<int> x, lags;
    Eigen::VectorXd b;
    Eigen::MatrixXd V;
    ar_errors ar;            // AR(1) errors, `ar` models
    int offset = 0;          // count models
    int weight = 0;          // WLS
    double ymax = 1;         // logistic
    double median_w = 0;     // duration: the error at which half the spells end
    bool dynamic = false;    // lagged dependent variable or autoregressive errors
    panel::unit_effects effects;
};

fc_model describe(const MODEL *pmod, const dataset_record *dset, fc_kind kind)
{
    fc_model f;
    f.pmod = pmod;
    f.dset = dset;
    f.kind = kind;
    f.x = models::model_xvars(pmod);
    const Eigen::Index k = (Eigen::Index) f.x.size();
    f.b = Eigen::Map<const Eigen::VectorXd>(pmod->coeff, k);
    f.V = models::model_vcv(pmod);
    f.lags = models::depvar_lag_orders(pmod, dset);
    if (pmod->ci == AR1) f.ar = {{1}, {pmod->rho_gls}};
    for (int j = 1; pmod->ci == AR && pmod->arinfo != nullptr && j <= pmod->arinfo->arlist[0]; j++) {
        f.ar.lags.push_back(pmod->arinfo->arlist[j]);
        f.ar.rho.push_back(pmod->arinfo->rho[j - 1]);
    }
    if (kind == fc_kind::count) f.offset = std::max(0, sikvo_model_get_int(pmod, "offset_var"));
    if (pmod->ci == WLS) f.weight = pmod->nwt;
    if (kind == fc_kind::logistic) f.ymax = limdep::model_scalar(pmod, "ymax");
    if (kind == fc_kind::duration_median) f.median_w = limdep::duration_median_w(pmod->opt);
    if (kind == fc_kind::unit_effect) f.effects = panel::model_unit_effects(pmod, dset, f.x);
    bool ylag = false;
    for (int L : f.lags) ylag |= L > 0;
    f.dynamic = kind == fc_kind::linear && (ylag || !f.ar.empty() || pmod->ci == ARIMA);
    return f;
}

// The forecast of an index value xb at t.
double index_to_forecast(const fc_model &f, const Eigen::VectorXd &row, int t)
{
    const Eigen::Index k = row.size();
    switch (f.kind) {
    case fc_kind::logit_prob: return 1.0 / (1.0 + std::exp(-row.dot(f.b)));
    case fc_kind::probit_prob: return models::normal_cdf(row.dot(f.b));
    case fc_kind::count: {
        const double off = f.offset > 0 ? f.dset->Z[f.offset][t] : 0.0;
        return std::exp(row.dot(f.b.head(k)) + off);
    }
    case fc_kind::ordered_index: return row.dot(f.b.head(k));
    case fc_kind::logistic: return f.ymax / (1.0 + std::exp(-row.dot(f.b)));
    case fc_kind::duration_median: return std::exp(row.dot(f.b) + f.pmod->sigma * f.median_w);
    case fc_kind::unit_effect: {
        if (t >= f.pmod->t1 && t <= f.pmod->t2 && std::isfinite(f.pmod->yhat[t])) return f.pmod->yhat[t];
        const panel::unit_forecast *u = f.effects.find(t / f.dset->pd);
        return u != nullptr ? row.dot(f.b) + u->shift : NAN;
    }
    case fc_kind::linear: break;
    }
    return row.dot(f.b);
}

// Error variance at t: sigma^2, over the weight for WLS.
double error_variance(const fc_model &f, int t)
{
    const double s2 = f.pmod->sigma * f.pmod->sigma;
    if (f.weight <= 0) return s2;
    const double w = t >= 0 ? f.dset->Z[f.weight][t] : NAN;
    return w > 0 ? s2 / w : NAN;
}

// The forecast variance of a fixed-effects model at t: the error, the
// unit's intercept (sigma^2 / T_i) and the slopes at x less the unit's
// means, where the constant drops out.
double unit_effect_variance(const fc_model &f, const Eigen::VectorXd &row, int t)
{
    const panel::unit_forecast *u = f.effects.find(t / f.dset->pd);
    if (u == nullptr || u->T < 1) return NAN;
    const Eigen::VectorXd d = row - u->xbar;
    const double s2 = f.pmod->sigma * f.pmod->sigma;
    return s2 * (1.0 + 1.0 / u->T) + d.dot(f.V * d);
}

// The regressors at t, with forecasts in place of lags of the dependent
// variable that reach the dynamic part (from ds on).
bool forecast_row(const fc_model &f, const FITRESID *fr, int t, int ds, Eigen::VectorXd &row)
{
    row.resize((Eigen::Index) f.x.size());
    for (size_t j = 0; j < f.x.size(); j++) {
        const int L = f.dynamic ? f.lags[j] : 0;
        const double v = (L > 0 && t - L >= ds) ? fr->fitted[t - L] : f.dset->Z[f.x[j]][t];
        if (!std::isfinite(v)) return false;
        row((Eigen::Index) j) = v;
    }
    return true;
}

// Residual at t with the actual regressors (for autoregressive errors).
double actual_resid(const fc_model &f, int t)
{
    Eigen::VectorXd row;
    if (t < 0) return 0.0;   // before the data the error is at its mean
    if (!row_known(f.dset, f.x, t, row)) return NAN;
    return f.dset->Z[models::model_yvar(f.pmod)][t] - row.dot(f.b);
}

// The autoregressive error's forecast at t and its derivative in b, from
// the actual residuals before ds and the forecasts from ds on (where the
// error is at its mean before the data).
struct ar_error_path {
    std::vector<double> u;
    std::vector<Eigen::VectorXd> du;
    explicit ar_error_path(const fc_model &f) : u(f.ar.empty() ? 0 : (size_t) f.dset->n, NAN), du(u.size()) {}

    void step(const fc_model &f, int t, int ds)
    {
        double ut = 0;
        Eigen::VectorXd dut = Eigen::VectorXd::Zero(f.b.size());
        Eigen::VectorXd row;
        for (size_t j = 0; j < f.ar.lags.size(); j++) {
            const int s = t - f.ar.lags[j];
            if (s < 0) continue;
            if (s < ds) {
                ut += f.ar.rho[j] * actual_resid(f, s);
                if (row_known(f.dset, f.x, s, row)) dut -= f.ar.rho[j] * row;
            } else {
                ut += f.ar.rho[j] * u[(size_t) s];
                if (du[(size_t) s].size() == dut.size()) dut += f.ar.rho[j] * du[(size_t) s];
            }
        }
        u[(size_t) t] = ut;
        du[(size_t) t] = dut;
    }
};

// Forecasts t0..t2 into fr: static before ds, dynamic from ds on. The
// dynamic forecast error variance at step h is the MA sum
// sigma^2 (psi_0^2 + ... + psi_{h-1}^2) plus the variance of the
// coefficient part at that step (g'Vg, g the regressors with forecasts in
// place of unknown lags, plus the derivative of the autoregressive error's
// forecast in the coefficients).
void run_forecast(const fc_model &f, FITRESID *fr, int ds)
{
    const std::vector<double> psi = psi_weights(f.lags, f.b, f.ar, fr->t2 - ds + 2);
    ar_error_path ar(f);
    Eigen::VectorXd row;
    for (int t = fr->t0; t <= fr->t2; t++) {
        if (!forecast_row(f, fr, t, ds, row)) continue;
        double yf = index_to_forecast(f, row, t);
        Eigen::VectorXd g = row;
        const int h = t >= ds ? t - ds + 1 : 1;
        if (!f.ar.empty()) {
            ar.step(f, t, ds);
            yf += ar.u[(size_t) t];
            g += ar.du[(size_t) t];
        }
        fr->fitted[t] = yf;
        fr->resid[t] = fr->actual[t] - yf;
        if (f.kind == fc_kind::unit_effect && t >= fr->t1 && !std::isfinite(yf)) fr->unknown++;
        if (fr->sderr == nullptr) continue;
        if (f.kind == fc_kind::unit_effect) {
            fr->sderr[t] = std::sqrt(unit_effect_variance(f, row, t));
            continue;
        }
        double var = g.dot(f.V * g);
        for (int i = 0; i < h; i++) var += psi[(size_t) i] * psi[(size_t) i] * error_variance(f, t - i);
        fr->sderr[t] = std::sqrt(var);
    }
}

// OPT_X: the forecast of the level of a logged dependent variable, the
// exponential of the forecast; OPT_I: of a differenced one, the level
// before plus the forecast change, accumulated over the dynamic part.
// Level forecasts carry no standard errors (their intervals are not
// symmetric).
int forecast_level(FITRESID *fr, const MODEL *pmod, const dataset_record *dset, sikvo_opt opt, int ds)
{
    const int y = models::model_yvar(pmod);
    const bool logs = (opt & OPT_X) && series_is_log(dset, y, nullptr);
    const bool diff = (opt & OPT_I) && is_standard_diff(dset, y, nullptr);
    const int p = series_get_parent_id(dset, y);
    if ((!logs && !diff) || p < 0) {
        sikvo_errmsg_set("fcast: the dependent variable is not the log or the difference of a series");
        return ERR_INVALID_ARG;
    }
    for (int t = fr->t0; t <= fr->t2; t++) {
        const double before = t - 1 >= ds && t - 1 >= fr->t0 ? fr->fitted[t - 1] : t > 0 ? dset->Z[p][t - 1] : NAN;
        fr->fitted[t] = logs ? std::exp(fr->fitted[t]) : before + fr->fitted[t];
        fr->actual[t] = dset->Z[p][t];
        fr->resid[t] = fr->actual[t] - fr->fitted[t];
    }
    free(fr->sderr);
    fr->sderr = nullptr;
    g_strlcpy(fr->depvar, dset->varname[p], VNAMELEN);
    return 0;
}

} // namespace

namespace models {
namespace {

struct remembered {
    int model_ID = -1;
    std::vector<double> fc, se;
} last_fcast;

} // namespace

void remember_forecast(const FITRESID *fr)
{
    last_fcast = remembered{};
    if (fr == nullptr) return;
    last_fcast.model_ID = fr->model_ID;
    last_fcast.fc.assign((size_t) fr->full_n, NAN);
    last_fcast.se.assign((size_t) fr->full_n, NAN);
    for (int t = fr->t1; t <= fr->t2; t++) {
        last_fcast.fc[(size_t) t] = fr->fitted[t];
        if (fr->sderr != nullptr) last_fcast.se[(size_t) t] = fr->sderr[t];
    }
}

int forecast_accessor(const MODEL *pmod, char which, const dataset_record *dset, double **series)
{
    const char *key = which == 'f' ? "$fcast" : "$fcse";
    const std::vector<double> &v = which == 'f' ? last_fcast.fc : last_fcast.se;
    if (last_fcast.model_ID != pmod->ID || dset == nullptr || (int) v.size() != dset->n) {
        sikvo_errmsg_sprintf("%s: there is no forecast from this model", key);
        return ERR_INVALID_ARG;
    }
    *series = (double *) malloc(sizeof(double) * v.size());
    if (*series == nullptr) return ERR_NO_MEMORY;
    std::copy(v.begin(), v.end(), *series);
    return 0;
}

} // namespace models

void free_fit_resid(FITRESID *fr)
{
    if (fr == nullptr) return;
    free(fr->actual);
    free(fr->fitted);
    free(fr->resid);
    free(fr->sderr);
    free(fr);
}

FITRESID *get_fit_resid(const MODEL *pmod, const dataset_record *dset, int *err)
{
    int e = (pmod == nullptr || pmod->yhat == nullptr || dset == nullptr || pmod->full_n != dset->n)
                ? ERR_INVALID_ARG : 0;
    FITRESID *fr = e ? nullptr : fit_resid_new(pmod, dset);
    if (!e && fr == nullptr) e = ERR_NO_MEMORY;
    if (e == ERR_INVALID_ARG) sikvo_errmsg_set("The model's fitted values do not match the current data");
    if (!e) {
        for (int t = 0; t < dset->n; t++) {
            fr->fitted[t] = pmod->yhat[t];
            fr->resid[t] = pmod->uhat[t];
        }
        fr->t0 = fr->t1 = pmod->t1;
        fr->t2 = pmod->t2;
    }
    if (err) *err = e;
    return fr;
}

FITRESID *get_forecast(MODEL *pmod, int t1, int t2, int pre_n, dataset_record *dset, sikvo_opt opt,
                       int *err)
{
    int e = 0;
    fc_kind kind = fc_kind::linear;
    if (pmod == nullptr || pmod->coeff == nullptr || dset == nullptr) {
        sikvo_errmsg_set("There is no model to forecast from");
        e = ERR_INVALID_ARG;
    } else if ((e = forecast_kind(pmod, &kind)) != 0) {
        // the message is set
    } else if (t1 < 0 || t2 >= dset->n || t1 > t2) {
        sikvo_errmsg_set("The forecast range is not valid");
        e = ERR_INVALID_ARG;
    }
    FITRESID *fr = e ? nullptr : fit_resid_new(pmod, dset);
    if (!e && fr == nullptr) e = ERR_NO_MEMORY;
    if (err) *err = e;
    if (e) return nullptr;
    const fc_model f = describe(pmod, dset, kind);
    fr->t1 = t1;
    fr->t2 = t2;
    fr->t0 = std::max(0, t1 - std::max(0, pre_n));
    // static up to ds, dynamic from there: --dynamic from the start,
    // --static never, otherwise after the estimation sample
    const int dyn_start = (opt & OPT_D) ? t1 : (opt & OPT_S) ? dset->n : std::max(t1, pmod->t2 + 1);
    const int ds = f.dynamic ? dyn_start : dset->n;
    fr->dynamic = ds <= t2 ? 1 : 0;
    if (has_forecast_se(pmod) || pmod->ci == ARIMA) fr->sderr = nan_series(dset->n);
    if (pmod->ci == ARIMA) e = models::arima_forecast(pmod, dset, fr, ds);
    else if (pmod->ci == NLS) e = models::nls_forecast(pmod, dset, fr);
    else if (pmod->ci == MIDASREG) e = models::midas_forecast(pmod, dset, fr);
    else run_forecast(f, fr, ds);
    if (!e) e = (opt & (OPT_X | OPT_I)) ? forecast_level(fr, pmod, dset, opt, dyn_start) : 0;
    if (e) {
        free_fit_resid(fr);
        fr = nullptr;
    }
    if (err) *err = e;
    return fr;
}

namespace {

// Forecasts of the model re-estimated by OLS over its first observation
// to t-k: the k-step forecast of t, dynamic when the model has lags of
// its dependent variable.
double k_step_forecast(const MODEL *pmod, dataset_record *dset, int t, int k, int *err)
{
    const int save1 = dset->t1, save2 = dset->t2;
    dset->t1 = pmod->t1;
    dset->t2 = t - k;
    MODEL m = lsq(pmod->list, dset, OLS, OPT_NONE);
    dset->t1 = save1;
    dset->t2 = save2;
    double y = NAN;
    *err = m.errcode;
    if (!*err) {
        FITRESID *fr = get_forecast(&m, t - k + 1, t, 0, dset, OPT_D, err);
        if (fr != nullptr) y = fr->fitted[t];
        free_fit_resid(fr);
    }
    clear_model(&m);
    return y;
}

} // namespace

FITRESID *recursive_OLS_k_step_fcast(MODEL *pmod, dataset_record *dset, int t1, int t2, int k, int pre_n,
                                     int *err)
{
    int e = 0;
    if (pmod == nullptr || pmod->coeff == nullptr || dset == nullptr || pmod->ci != OLS) {
        sikvo_errmsg_set("Recursive k-step forecasts need an OLS model");
        e = ERR_INVALID_ARG;
    } else if (k < 1 || t1 < 0 || t2 >= dset->n || t1 > t2 || t1 - k < pmod->t1 + pmod->ncoeff) {
        sikvo_errmsg_set("The forecast range is not valid");
        e = ERR_INVALID_ARG;
    }
    FITRESID *fr = e ? nullptr : fit_resid_new(pmod, dset);
    if (!e && fr == nullptr) e = ERR_NO_MEMORY;
    for (int t = t1; !e && t <= t2; t++) {
        fr->fitted[t] = k_step_forecast(pmod, dset, t, k, &e);
        fr->resid[t] = fr->actual[t] - fr->fitted[t];
    }
    if (e) {
        free_fit_resid(fr);
        fr = nullptr;
    } else {
        fr->t1 = t1;
        fr->t2 = t2;
        fr->t0 = std::max(0, t1 - std::max(0, pre_n));
        fr->dynamic = 1;
    }
    if (err) *err = e;
    return fr;
}

int fcast_get_continuous_range(const FITRESID *fr, int *t1, int *t2)
{
    int best = 0, bs = -1, start = -1;
    for (int t = fr->t1; t <= fr->t2 + 1; t++) {
        bool ok = t <= fr->t2 && std::isfinite(fr->actual[t]) && std::isfinite(fr->fitted[t]);
        if (ok && start < 0) start = t;
        if (!ok && start >= 0) {
            if (t - start > best) { best = t - start; bs = start; }
            start = -1;
        }
    }
    *t1 = bs;
    *t2 = bs + best - 1;
    return best > 0 ? 0 : ERR_MISSING;
}

void forecast_options_for_model(MODEL *pmod, const dataset_record *dset, int *flags, int *dt2max,
                                int *st2max)
{
    *flags = 0;
    *dt2max = *st2max = dset ? dset->n - 1 : -1;
    fc_kind kind;
    if (pmod == nullptr || pmod->coeff == nullptr || dset == nullptr || forecast_kind(pmod, &kind) != 0) {
        sikvo_error_clear();
        return;
    }
    const fc_model f = describe(pmod, dset, kind);
    if (f.dynamic) *flags |= 2;
    if (f.dynamic && pmod->t2 < dset->n - 1) *flags |= 1;
    if (dset->structure == TIME_SERIES || dset->structure == SPECIAL_TIME_SERIES) *flags |= 4;
    const int y = models::model_yvar(pmod);
    if (is_standard_diff(dset, y, nullptr)) *flags |= 8;
    if (series_is_log(dset, y, nullptr)) *flags |= 16;
    // static: every regressor known; dynamic: lags of the dependent
    // variable may be forecasts
    auto known = [&](int t, bool dyn) {
        for (size_t j = 0; j < f.x.size(); j++) {
            if (!(dyn && f.lags[j] > 0) && !std::isfinite(dset->Z[f.x[j]][t])) return false;
        }
        return f.offset <= 0 || std::isfinite(dset->Z[f.offset][t]);
    };
    if (pmod->ci == NLS) {
        *st2max = *dt2max = models::nls_forecast_end(pmod, const_cast<dataset_record *>(dset));
        return;
    }
    int last = pmod->t2;
    while (last + 1 < dset->n && known(last + 1, false)) last++;
    *st2max = last;
    while (f.dynamic && last + 1 < dset->n && known(last + 1, true)) last++;
    *dt2max = last;
}

double *forecast_stats(const double *y, const double *f, int t1, int t2, int *n, sikvo_opt opt, int *err)
{
    double *s = (double *) malloc(9 * sizeof(double));
    if (s == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    for (int i = 0; i < 9; i++) s[i] = NAN;
    double me = 0, mse = 0, mae = 0, mpe = 0, mape = 0, sy = 0, sf = 0, syy = 0, sff = 0, syf = 0;
    double u2n = 0, u2d = 0;
    int m = 0, mp = 0;
    for (int t = t1; t <= t2; t++) {
        if (!std::isfinite(y[t]) || !std::isfinite(f[t])) continue;
        double e = y[t] - f[t];
        m++;
        me += e; mse += e * e; mae += std::fabs(e);
        if (y[t] != 0) { mpe += 100 * e / y[t]; mape += 100 * std::fabs(e / y[t]); mp++; }
        sy += y[t]; sf += f[t]; syy += y[t] * y[t]; sff += f[t] * f[t]; syf += y[t] * f[t];
        if (t > t1 && std::isfinite(y[t - 1]) && y[t - 1] != 0) {
            u2n += std::pow((f[t] - y[t]) / y[t - 1], 2);
            u2d += std::pow((y[t] - y[t - 1]) / y[t - 1], 2);
        }
    }
    *n = m;
    if (m == 0) {
        if (err) *err = ERR_MISSING;
        sikvo_errmsg_set("No observations with both actual and forecast values");
        return s;
    }
    me /= m; mse /= m; mae /= m;
    s[0] = me; s[1] = mse; s[2] = mae;
    if (mp == m) { s[3] = mpe / m; s[4] = mape / m; }
    s[5] = (opt & OPT_T) ? (u2d > 0 ? std::sqrt(u2n / u2d) : NAN)
                         : std::sqrt(mse) / (std::sqrt(sff / m) + std::sqrt(syy / m));
    double my = sy / m, mf = sf / m;
    double vy = syy / m - my * my, vf = sff / m - mf * mf, cyf = syf / m - my * mf;
    if (mse > 0) {
        double r = (vy > 0 && vf > 0) ? cyf / std::sqrt(vy * vf) : 0;
        s[6] = (mf - my) * (mf - my) / mse;
        s[7] = std::pow(std::sqrt(vf) - r * std::sqrt(vy), 2) / mse;
        s[8] = (1 - r * r) * vy / mse;
    }
    if (err) *err = 0;
    return s;
}

namespace {

void print_stats(const FITRESID *fr, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    int a, b, n = 0, e = 0;
    if (fcast_get_continuous_range(fr, &a, &b) != 0 || b - a < 1) return;
    sikvo_opt so = (dset && dset->structure == TIME_SERIES) ? OPT_T : OPT_NONE;
    double *s = forecast_stats(fr->actual, fr->fitted, a, b, &n, so | (opt & OPT_D), &e);
    if (s == nullptr) return;
    const char *labels[] = {"Mean Error", "Mean Squared Error", "Mean Absolute Error",
                            "Mean Percentage Error", "Mean Absolute Percentage Error",
                            so ? "Theil's U2" : "Theil's U1", "Bias proportion, UM",
                            "Regression proportion, UR", "Disturbance proportion, UD"};
    pprintf(prn, "\n  Forecast evaluation statistics (T = %d)\n\n", n);
    for (int i = 0; i < 9; i++) {
        if (std::isfinite(s[i])) pprintf(prn, "  %-32s %12.5g\n", labels[i], s[i]);
    }
    pputc(prn, '\n');
    free(s);
}

} // namespace

namespace {

// A column of the fit and forecast tables; a missing value shows as NA.
void put_value(PRN *prn, double x)
{
    if (std::isfinite(x)) pprintf(prn, " %14.6g", x);
    else pprintf(prn, " %14s", "NA");
}

// The observations' column: 12 characters, or as wide as the longest
// label of t1..t2 (markers can be longer).
int label_width(const dataset_record *dset, int t1, int t2)
{
    char lbl[OBSLEN];
    int w = 12;
    for (int t = t1; t <= t2; t++) w = std::max(w, (int) g_utf8_strlen(model_obs_label(dset, t, lbl), -1));
    return w;
}

void put_label(PRN *prn, const dataset_record *dset, int t, int width)
{
    char lbl[OBSLEN];
    model_obs_label(dset, t, lbl);
    pprintf(prn, "%*s", get_utf_width(lbl, width), lbl);
}

} // namespace

int text_print_fit_resid(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    if (fr == nullptr) return ERR_INVALID_ARG;
    char lbl[OBSLEN];
    pprintf(prn, "\nModel estimation range: %s - ", model_obs_label(dset, fr->t1, lbl));
    pprintf(prn, "%s\n\n", model_obs_label(dset, fr->t2, lbl));
    const int w = label_width(dset, fr->t1, fr->t2);
    pprintf(prn, "%*s %14s %14s %14s\n\n", w, "", fr->depvar, "fitted", "residual");
    for (int t = fr->t1; t <= fr->t2; t++) {
        put_label(prn, dset, t, w);
        for (double x : {fr->actual[t], fr->fitted[t], fr->resid[t]}) put_value(prn, x);
        pputc(prn, '\n');
    }
    pputc(prn, '\n');
    return 0;
}

int text_print_forecast(const FITRESID *fr, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (fr == nullptr) return ERR_INVALID_ARG;
    const bool ses = fr->sderr != nullptr;
    double crit = fr->asymp ? models::normal_critval(fr->alpha / 2) : models::t_critval(fr->alpha / 2, fr->df);
    const int level = (int) std::lround(100 * (1 - fr->alpha));
    if (ses && fr->asymp) {
        pprintf(prn, "\n For %d%% confidence intervals, z(%g) = %.3f\n", level, fr->alpha / 2, crit);
    } else if (ses) {
        pprintf(prn, "\n For %d%% confidence intervals, t(%d, %g) = %.3f\n", level, fr->df, fr->alpha / 2, crit);
    }
    pputc(prn, '\n');
    const int w = label_width(dset, fr->t0, fr->t2);
    pprintf(prn, "%*s %14s %14s", w, "", fr->depvar, "prediction");
    if (ses) pprintf(prn, " %14s %28s", "std. error", "confidence interval");
    pputs(prn, "\n\n");
    for (int t = fr->t0; t <= fr->t2; t++) {
        put_label(prn, dset, t, w);
        for (double x : {fr->actual[t], fr->fitted[t]}) put_value(prn, x);
        if (ses && t >= fr->t1 && std::isfinite(fr->sderr[t])) {
            double h = crit * fr->sderr[t];
            pprintf(prn, " %14.6g %14.6g - %.6g", fr->sderr[t], fr->fitted[t] - h, fr->fitted[t] + h);
        }
        pputc(prn, '\n');
    }
    if (fr->unknown > 0) {
        pprintf(prn, "\n  Note: %d observations belong to units that are not in the model's sample; their effects "
                     "are not estimated, so they have no forecast\n", fr->unknown);
    }
    print_stats(fr, dset, opt, prn);
    return (opt & OPT_P) ? plot_fcast_with_bands(fr, dset, opt) : 0;
}
