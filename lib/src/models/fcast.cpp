// Fitted values, forecasts with standard errors, and forecast statistics.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "models_internal.h"
#include "sikvo/forecast.h"
#include "sikvo/modelprint.h"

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

bool linear_family(int ci)
{
    return ci == OLS || ci == WLS || ci == HSK || ci == TSLS || ci == AR1;
}

} // namespace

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
    if (pmod == nullptr || pmod->coeff == nullptr || dset == nullptr) {
        sikvo_errmsg_set("There is no model to forecast from");
        e = ERR_INVALID_ARG;
    } else if ((!linear_family(pmod->ci) && pmod->ci != LOGIT && pmod->ci != PROBIT) ||
               (pmod->ci == LOGIT && (pmod->opt & OPT_M))) {
        e = sikvo_not_implemented("forecasts for this estimator");
    } else if (t1 < 0 || t2 >= dset->n || t1 > t2) {
        sikvo_errmsg_set("The forecast range is not valid");
        e = ERR_INVALID_ARG;
    }
    FITRESID *fr = e ? nullptr : fit_resid_new(pmod, dset);
    if (!e && fr == nullptr) e = ERR_NO_MEMORY;
    if (e) {
        if (err) *err = e;
        return nullptr;
    }
    fr->t1 = t1;
    fr->t2 = t2;
    fr->t0 = std::max(0, t1 - std::max(0, pre_n));
    fr->dynamic = (opt & OPT_D) ? 1 : 0;
    std::vector<int> x = models::model_xvars(pmod);
    const int k = pmod->ncoeff;
    Eigen::Map<const Eigen::VectorXd> b(pmod->coeff, k);
    Eigen::MatrixXd V = models::model_vcv(pmod);
    const bool ses = linear_family(pmod->ci);
    if (ses) fr->sderr = nan_series(dset->n);
    const double s2 = pmod->sigma * pmod->sigma;
    Eigen::VectorXd row, prev;
    for (int t = fr->t0; t <= t2; t++) {
        if (!row_known(dset, x, t, row)) continue;
        double xb = row.dot(b);
        if (pmod->ci == LOGIT) xb = 1.0 / (1.0 + std::exp(-xb));
        else if (pmod->ci == PROBIT) xb = models::normal_cdf(xb);
        else if (pmod->ci == AR1 && t > 0 && row_known(dset, x, t - 1, prev) &&
                 std::isfinite(fr->actual[t - 1]) && !(fr->dynamic && t - 1 >= t1)) {
            // the AR(1) error carries over from the last known residual
            xb += pmod->rho_gls * (fr->actual[t - 1] - prev.dot(b));
        }
        fr->fitted[t] = xb;
        fr->resid[t] = fr->actual[t] - xb;
        if (ses) fr->sderr[t] = std::sqrt(s2 + row.dot(V * row));
    }
    if (err) *err = 0;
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
    if (pmod == nullptr || dset == nullptr) return;
    if (pmod->ci == AR1 || pmod->ldepvar) *flags |= 2;
    if (pmod->t2 < dset->n - 1 && (*flags & 2)) *flags |= 1;
    if (dset->structure == TIME_SERIES) *flags |= 4;
    std::vector<int> x = models::model_xvars(pmod);
    Eigen::VectorXd row;
    int last = pmod->t2;
    while (last + 1 < dset->n && row_known(dset, x, last + 1, row)) last++;
    *st2max = last;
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

int text_print_fit_resid(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    if (fr == nullptr) return ERR_INVALID_ARG;
    char lbl[OBSLEN];
    pprintf(prn, "\nModel estimation range: %s - ", model_obs_label(dset, fr->t1, lbl));
    pprintf(prn, "%s\n\n", model_obs_label(dset, fr->t2, lbl));
    pprintf(prn, "%12s %14s %14s %14s\n\n", "", fr->depvar, "fitted", "residual");
    for (int t = fr->t1; t <= fr->t2; t++) {
        pprintf(prn, "%12s %14.6g %14.6g %14.6g\n", model_obs_label(dset, t, lbl), fr->actual[t],
                fr->fitted[t], fr->resid[t]);
    }
    pputc(prn, '\n');
    return 0;
}

int text_print_forecast(const FITRESID *fr, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (fr == nullptr) return ERR_INVALID_ARG;
    char lbl[OBSLEN];
    const bool ses = fr->sderr != nullptr;
    double crit = fr->asymp ? models::normal_critval(fr->alpha / 2) : models::t_critval(fr->alpha / 2, fr->df);
    pprintf(prn, "\n For %d%% confidence intervals, %s(%d, %g) = %.3f\n\n", (int) std::lround(100 * (1 - fr->alpha)),
            fr->asymp ? "z" : "t", fr->df, fr->alpha / 2, crit);
    pprintf(prn, "%12s %14s %14s", "", fr->depvar, "prediction");
    if (ses) pprintf(prn, " %14s %28s", "std. error", "confidence interval");
    pputs(prn, "\n\n");
    for (int t = fr->t0; t <= fr->t2; t++) {
        pprintf(prn, "%12s %14.6g %14.6g", model_obs_label(dset, t, lbl), fr->actual[t], fr->fitted[t]);
        if (ses && t >= fr->t1 && std::isfinite(fr->sderr[t])) {
            double h = crit * fr->sderr[t];
            pprintf(prn, " %14.6g %14.6g - %.6g", fr->sderr[t], fr->fitted[t] - h, fr->fitted[t] + h);
        }
        pputc(prn, '\n');
    }
    print_stats(fr, dset, opt, prn);
    return 0;
}
