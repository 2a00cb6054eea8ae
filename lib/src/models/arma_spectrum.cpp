// The spectrum an estimated ARMA model implies for the (differenced)
// dependent variable, drawn over the sample periodogram of that series.
// Both are on one scale: a periodogram ordinate's expectation is the
// spectral density at its frequency.
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../plot/plot_internal.h"
#include "arma_internal.h"
#include "sikvo/forecast.h"
#include "sikvo/strutils.h"

namespace {

// |1 + sum_k sign c_k e^{-i w k}|^2 for a polynomial whose element 0 is unused.
double poly_gain(const std::vector<double> &c, int sign, double w)
{
    std::complex<double> s(1.0, 0.0);
    for (size_t k = 1; k < c.size(); k++) {
        s += (double) sign * c[k] * std::polar(1.0, -w * (double) k);
    }
    return std::norm(s);
}

// The series the ARMA part describes: the differenced dependent variable
// less its constant and regressors, over the model's own sample.
int arma_part(const MODEL *pmod, const dataset_record *dset, const arima::spec &sp,
              const arima::coefs &c, std::vector<double> &z)
{
    dataset_record sub = *dset;
    sub.t1 = std::max(0, pmod->t1 - sp.n_lost() - (sp.conditional ? arima::css_skip(sp) : 0));
    sub.t2 = std::min(dset->n - 1, pmod->t2);
    arima::data dd;
    int err = arima::make_data(sp, &sub, dd);
    if (err) return err;
    Eigen::VectorXd b((Eigen::Index) dd.X.cols());
    Eigen::Index i = 0;
    if (sp.ifc) b(i++) = c.mu;
    for (Eigen::Index j = 0; j < c.beta.size(); j++) b(i++) = c.beta(j);
    const Eigen::VectorXd r = dd.X.cols() > 0 ? Eigen::VectorXd(dd.w - dd.X * b) : dd.w;
    z.assign(r.data(), r.data() + r.size());
    return 0;
}

// The periodogram of z (demeaned) at 2 pi j / n, j = 1 .. n/2.
std::vector<double> periodogram_of(const std::vector<double> &z)
{
    const size_t n = z.size();
    double mean = 0;
    for (double x : z) mean += x;
    mean /= (double) n;
    std::vector<double> out;
    for (size_t j = 1; j <= n / 2; j++) {
        const double w = 2.0 * M_PI * (double) j / (double) n;
        std::complex<double> s(0.0, 0.0);
        for (size_t t = 0; t < n; t++) s += (z[t] - mean) * std::polar(1.0, -w * (double) t);
        out.push_back(std::norm(s) / (2.0 * M_PI * (double) n));
    }
    return out;
}

} // namespace

int arma_spectrum_plot(MODEL *pmod, const dataset_record *dset, sikvo_opt)
{
    if (pmod == nullptr || dset == nullptr || pmod->coeff == nullptr) {
        sikvo_errmsg_set("The spectrum plot needs an estimated ARIMA model");
        return ERR_INVALID_ARG;
    }
    arima::spec sp;
    int err = arima::spec_from_model(pmod, sp);
    if (err) return err;
    if (sp.yvar < 1 || sp.yvar >= dset->v || pmod->full_n != dset->n) {
        sikvo_errmsg_set("The model's data are not those of the current dataset");
        return ERR_BAD_DATA;
    }
    const arima::coefs c = arima::unpack(sp, Eigen::Map<const Eigen::VectorXd>(pmod->coeff, pmod->ncoeff));
    std::vector<double> z;
    err = arma_part(pmod, dset, sp, c, z);
    if (err) return err;
    if (z.size() < 8) {
        sikvo_errmsg_set("Too few observations for a periodogram");
        return ERR_TOO_FEW_OBS;
    }
    const std::vector<double> ar = arima::ar_poly(sp, c), ma = arima::ma_poly(sp, c);
    const double s2 = pmod->sigma * pmod->sigma;
    const std::vector<double> pg = periodogram_of(z);
    const int nf = (int) pg.size();

    plotutil::spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_PERIODOGRAM;
    err = plotutil::alloc_data(spec.get(), nf, 3);
    for (int j = 0; !err && j < nf; j++) {
        const double w = 2.0 * M_PI * (j + 1) / (double) z.size();
        const double f = s2 / (2.0 * M_PI) * poly_gain(ma, 1, w) / poly_gain(ar, -1, w);
        sikvo_matrix_set(spec->data, j, 0, w);
        sikvo_matrix_set(spec->data, j, 1, pg[(size_t) j]);
        sikvo_matrix_set(spec->data, j, 2, f);
    }
    if (!err) err = plotutil::add_item(spec.get(), 2, "sample periodogram", GP_STYLE_IMPULSES);
    if (!err) err = plotutil::add_item(spec.get(), 2, "ARMA spectrum", GP_STYLE_LINES);
    if (err) return err;
    spec->lines[1].width = 2;
    spec->key_spec = GP_KEY_RIGHT_TOP;
    const char *yname = sp.yvar < dset->v ? plotutil::series_label(dset, sp.yvar) : "";
    std::string title = std::string("Spectrum of ") + yname;
    if (sp.d > 0 || sp.D > 0) title += " (differenced)";
    plotspec_set_title(spec.get(), 0, title.c_str());
    plotspec_set_title(spec.get(), 1, "frequency (radians)");
    return plotutil::write_plot(spec.get());
}
