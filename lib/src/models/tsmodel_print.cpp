// What the printed ARIMA, GARCH and ARCH models add to the common layout:
// the differenced dependent variable, the method, the innovation
// statistics, the AR and MA roots, the ARCH regression.
#include <cmath>
#include <complex>
#include <cstdio>

#include "arma_internal.h"
#include "models_internal.h"

namespace {

// The polynomial 1 - sum c_i z^i of the given coefficients at the given lags.
std::vector<double> factor(const std::vector<double> &coef, const std::vector<int> &lags, int sign)
{
    std::vector<double> c{1.0};
    for (size_t i = 0; i < lags.size(); i++) {
        if ((int) c.size() <= lags[i]) c.resize((size_t) lags[i] + 1, 0.0);
        c[(size_t) lags[i]] = sign * coef[i];
    }
    return c;
}

std::vector<int> one_to(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; i++) v.push_back(i);
    return v;
}

// One block of the roots table: its label and a row per root.
void root_rows(std::string &out, const char *label, const std::vector<double> &c, int sign)
{
    const std::vector<std::complex<double>> roots = arima::poly_roots(c, sign);
    if (roots.empty()) return;
    out += std::string("  ") + label + "\n";
    int i = 1;
    for (auto z : roots) {
        // a real root has no imaginary part, not -0
        if (std::fabs(z.imag()) < 1e-12 * (1 + std::abs(z))) z = {z.real(), 0.0};
        const double f = std::atan2(z.imag(), z.real()) / (2 * M_PI);
        char buf[160];
        snprintf(buf, sizeof buf, "    Root %2d %12.4f %12.4f %12.4f %12.4f\n", i++, z.real(), z.imag(),
                 std::abs(z), f);
        out += buf;
    }
}

std::string roots_table(const MODEL *pmod)
{
    arima::spec sp;
    if (arima::spec_from_model(pmod, sp) != 0 || sp.n_arma() == 0) return "";
    const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(pmod->coeff, pmod->ncoeff);
    const arima::coefs c = arima::unpack(sp, b);
    std::string t;
    // the AR factors as 1 - phi(z) (the sign of poly_roots for AR), the MA ones as 1 + theta(z)
    root_rows(t, "AR", factor(c.phi, sp.arlags, 1), -1);
    root_rows(t, "AR (seasonal)", factor(c.Phi, one_to(sp.P), 1), -1);
    root_rows(t, "MA", factor(c.theta, sp.malags, 1), 1);
    root_rows(t, "MA (seasonal)", factor(c.Theta, one_to(sp.Q), 1), 1);
    char head[160];
    snprintf(head, sizeof head, "%13s %12s %12s %12s %12s\n", "", "Real", "Imaginary", "Modulus", "Frequency");
    return std::string(head) + "  " + std::string(62, '-') + "\n" + t;
}

// Mean and standard deviation of the model's residuals over its sample.
void innovation_stats(const MODEL *pmod, double *mean, double *sd)
{
    double s = 0, ss = 0;
    int n = 0;
    for (int t = pmod->t1; pmod->uhat != nullptr && t <= pmod->t2; t++) {
        if (!std::isfinite(pmod->uhat[t])) continue;
        s += pmod->uhat[t];
        ss += pmod->uhat[t] * pmod->uhat[t];
        n++;
    }
    *mean = n > 0 ? s / n : NAN;
    *sd = n > 1 ? std::sqrt((ss - n * *mean * *mean) / (n - 1)) : NAN;
}

} // namespace

namespace models {

bool arima_differenced(const MODEL *pmod)
{
    arima::spec sp;
    return arima::spec_from_model(pmod, sp) == 0 && sp.d + sp.D > 0;
}

std::string ts_depvar_label(const MODEL *pmod, const dataset_record *dset)
{
    const std::string y = sikvo_model_get_depvar_name(pmod, dset);
    arima::spec sp;
    if (pmod->ci != ARIMA || arima::spec_from_model(pmod, sp) != 0) return y;
    std::string d;
    if (sp.d > 0) d += sp.d > 1 ? "(1-L)^" + std::to_string(sp.d) : "(1-L)";
    if (sp.D > 0) d += sp.D > 1 ? "(1-Ls)^" + std::to_string(sp.D) : "(1-Ls)";
    return d.empty() ? y : d + " " + y;
}

void ts_heading(const MODEL *pmod, std::vector<std::string> &lines)
{
    if (pmod->ci == ARIMA) {
        lines.push_back((pmod->opt & OPT_C) ? "Estimated using least squares (conditional ML)"
                                            : "Estimated using the Kalman filter (exact ML)");
    }
    if (pmod->ci == GARCH && (pmod->opt & OPT_R)) lines.push_back("QML standard errors");
}

void ts_stats(const MODEL *pmod, std::vector<std::pair<std::string, double>> &stats)
{
    if (pmod->ci == ARIMA) {
        double m, sd;
        innovation_stats(pmod, &m, &sd);
        stats.push_back({"Mean of innovations", m});
        stats.push_back({"S.D. of innovations", sd});
    } else if (pmod->ci == GARCH) {
        // alpha(0) / (1 - sum of the other variance parameters)
        const int k = pmod->ncoeff;
        const int nv = pmod->list[1] + pmod->list[2] + 1;
        double s = 0;
        for (int i = k - nv + 1; i < k; i++) s += pmod->coeff[i];
        stats.push_back({"Unconditional error variance", s < 1 ? pmod->coeff[k - nv] / (1 - s) : NAN});
    }
}

void ts_notes(const MODEL *pmod, std::vector<std::string> &notes)
{
    if (pmod->ci == ARIMA) {
        const std::string t = roots_table(pmod);
        if (!t.empty()) notes.push_back(t);
    } else if (pmod->ci == ARCH) {
        auto *a = (const sikvo_matrix *) sikvo_model_get_data(pmod, "arch_coeffs");
        std::string s = "ARCH regression of the squared residuals:";
        for (int i = 0; a != nullptr && i < a->rows; i++) {
            char buf[64];
            snprintf(buf, sizeof buf, " alpha(%d) = %.6g", i, a->val[i]);
            s += buf;
        }
        if (a != nullptr) notes.push_back(s);
    }
}

} // namespace models
