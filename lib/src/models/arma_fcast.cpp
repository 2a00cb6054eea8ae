// ARIMA forecasts: the ARMA recursion on the differenced series less its
// mean, with the levels rebuilt by undoing the differencing. Standard
// errors come from the MA weights of the whole (integrated) model; the
// uncertainty of the coefficients is left out.
#include <cmath>

#include "arma_internal.h"
#include "models_internal.h"
#include "sikvo/forecast.h"

namespace {

// (1-L)^d (1-L^s)^D as 1 + delta_1 L + ...
std::vector<double> difference_poly(const arima::spec &sp)
{
    std::vector<double> p{1.0};
    for (int i = 0; i < sp.d + sp.D; i++) {
        const size_t k = i < sp.d ? 1 : (size_t) sp.s;
        std::vector<double> q(p.size() + k, 0.0);
        for (size_t j = 0; j < p.size(); j++) {
            q[j] += p[j];
            q[j + k] -= p[j];
        }
        p = q;
    }
    return p;
}

// sum_k poly_k x_{t-k}, NaN when a value is missing or before the data.
double filtered(const std::vector<double> &poly, const double *x, int t)
{
    double s = 0;
    for (size_t k = 0; k < poly.size(); k++) {
        if (poly[k] == 0) continue;
        if (t - (int) k < 0 || !std::isfinite(x[t - (int) k])) return NAN;
        s += poly[k] * x[t - (int) k];
    }
    return s;
}

// MA weights psi_0..psi_{n-1} of ma(L) / (ar(L) delta(L)).
std::vector<double> psi_weights(const std::vector<double> &ar, const std::vector<double> &ma,
                                const std::vector<double> &delta, int n)
{
    // the whole AR side as x_t = sum phi_k x_{t-k}
    std::vector<double> a(ar.size() + delta.size() - 1, 0.0);
    for (size_t i = 0; i < ar.size(); i++) {
        const double ai = i == 0 ? 1.0 : -ar[i];
        for (size_t j = 0; j < delta.size(); j++) a[i + j] += ai * delta[j];
    }
    std::vector<double> psi((size_t) std::max(n, 1), 0.0);
    psi[0] = 1.0;
    for (int h = 1; h < n; h++) {
        double x = h < (int) ma.size() ? ma[(size_t) h] : 0.0;
        for (int k = 1; k <= h && k < (int) a.size(); k++) x -= a[(size_t) k] * psi[(size_t) (h - k)];
        psi[(size_t) h] = x;
    }
    return psi;
}

struct arima_fc {
    arima::spec sp;
    arima::coefs c;
    std::vector<double> ar, ma, delta;
};

// The mean of the differenced series at t: mu + x'beta, the regressors
// differenced when the model differences them.
double mean_at(const arima_fc &f, const dataset_record *dset, int t)
{
    double g = f.sp.ifc ? f.c.mu : 0.0;
    for (size_t j = 0; j < f.sp.xvars.size(); j++) {
        const double *x = dset->Z[f.sp.xvars[j]];
        const double v = f.sp.xdiff ? filtered(f.delta, x, t) : x[t];
        g += f.c.beta((Eigen::Index) j) * v;
    }
    return g;
}

} // namespace

namespace models {

int arima_forecast(const MODEL *pmod, const dataset_record *dset, FITRESID *fr, int ds)
{
    arima_fc f;
    int err = arima::spec_from_model(pmod, f.sp);
    if (err) return err;
    f.c = arima::unpack(f.sp, Eigen::Map<const Eigen::VectorXd>(pmod->coeff, pmod->ncoeff));
    f.ar = arima::ar_poly(f.sp, f.c);
    f.ma = arima::ma_poly(f.sp, f.c);
    f.delta = difference_poly(f.sp);
    const int n = dset->n;
    std::vector<double> y(dset->Z[f.sp.yvar], dset->Z[f.sp.yvar] + n), z((size_t) n, 0.0), e((size_t) n, 0.0);
    const std::vector<double> psi = psi_weights(f.ar, f.ma, f.delta, fr->t2 - ds + 2);
    for (int t = 0; t <= fr->t2; t++) {
        const bool ahead = t >= ds;
        // the ARMA prediction of z_t from its past and the past innovations
        double zf = 0;
        for (size_t k = 1; k < f.ar.size() && (int) k <= t; k++) zf += f.ar[k] * z[(size_t) t - k];
        for (size_t j = 1; j < f.ma.size() && (int) j <= t; j++) zf += f.ma[j] * e[(size_t) t - j];
        const double g = mean_at(f, dset, t);
        const bool in_model = !ahead && t >= pmod->t1 && t <= pmod->t2 && std::isfinite(pmod->uhat[t]);
        if (!ahead) {
            const double w = filtered(f.delta, y.data(), t);
            const bool known = std::isfinite(w) && std::isfinite(g);
            z[(size_t) t] = known ? w - g : 0.0;
            e[(size_t) t] = in_model ? pmod->uhat[t] : (known && t > pmod->t2 ? z[(size_t) t] - zf : 0.0);
        }
        double past = 0;   // sum of delta_k y_{t-k} for k >= 1
        for (size_t k = 1; k < f.delta.size(); k++) past += f.delta[k] * ((int) k <= t ? y[(size_t) t - k] : NAN);
        const double yf = in_model ? pmod->yhat[t] : zf + g - past;
        if (ahead) {
            z[(size_t) t] = zf;
            y[(size_t) t] = yf;
        }
        if (t < fr->t0) continue;
        fr->fitted[t] = yf;
        fr->resid[t] = fr->actual[t] - yf;
        const int h = ahead ? t - ds + 1 : 1;
        double v = 0;
        for (int i = 0; i < h; i++) v += psi[(size_t) i] * psi[(size_t) i];
        if (fr->sderr != nullptr && std::isfinite(yf)) fr->sderr[t] = pmod->sigma * std::sqrt(v);
    }
    return 0;
}

} // namespace models
