// Correlograms (autocorrelations, partial autocorrelations, Ljung-Box
// Q) and periodograms, raw or with a Bartlett lag window.
#include <cstdlib>
#include <cstring>

#include "sikvo/describe.h"
#include "sikvo/plot.h"
#include "sikvo/stats.h"
#include "stats_internal.h"

using namespace stats_detail;

namespace {

// Autocovariances 0..m of x about its mean, divided by n.
std::vector<double> autocov(const std::vector<double> &x, int m)
{
    int n = (int) x.size();
    double mean = 0;
    for (double v : x) mean += v;
    mean /= n;
    std::vector<double> g((size_t) m + 1, 0.0);
    // The divisor stays n at every lag although only n - k products are summed, so callers must
    // keep n positive and m below n.
    for (int k = 0; k <= m; k++) {
        for (int t = k; t < n; t++) g[k] += (x[t] - mean) * (x[t - k] - mean);
        g[k] /= n;
    }
    return g;
}

// Partial autocorrelations by the Durbin-Levinson recursion.
std::vector<double> pacf_from_acf(const std::vector<double> &r, int m)
{
    std::vector<double> pacf((size_t) m), phi((size_t) m + 1, 0.0), prev((size_t) m + 1, 0.0);
    for (int k = 1; k <= m; k++) {
        // prev holds the coefficients of order k - 1, so num and den leave what lag k adds beyond
        // the shorter lags. With r[1] = 0.5 and r[2] = 0.4, step 2 gives 0.15 / 0.75 = 0.2.
        double num = r[k], den = 1.0;
        for (int j = 1; j < k; j++) {
            num -= prev[j] * r[k - j];
            den -= prev[j] * r[j];
        }
        phi[k] = num / den;
        // Reads prev because the new phi[j] and phi[k - j] each need the other's old value;
        // updating phi from itself would mix two orders.
        for (int j = 1; j < k; j++) phi[j] = prev[j] - phi[k] * prev[k - j];
        pacf[k - 1] = phi[k];
        prev = phi;
    }
    return pacf;
}

// Allocates with malloc because free_corrgram releases these arrays with free. Null means the
// allocation failed, and the caller has to check for it.
double *copy_out(const std::vector<double> &v)
{
    double *p = (double *) malloc(v.size() * sizeof(double));
    if (p) std::copy(v.begin(), v.end(), p);
    return p;
}

// Two-sided normal cut-offs, tried from the strictest down: an estimate of 0.2 with a standard
// error of 0.1 has z = 2 and gets two stars.
const char *stars(double r, double se)
{
    double z = std::fabs(r / se);
    return z > 2.5758 ? "***" : z > 1.96 ? "**" : z > 1.6449 ? "*" : "";
}

} // namespace

// Takes the smaller of 10 log10(n) and n / 5, so 100 observations give 20 lags and 50 give 10.
// Below five observations n / 5 is 0 in integer division, and n - 1 becomes the cap.
int auto_acf_order(int n)
{
    if (n < 2) return 0;
    int m = (int) std::floor(10.0 * std::log10((double) n));
    return std::max(1, std::min(m, n / 5 > 0 ? n / 5 : n - 1));
}

// Also accepts a half-built struct: corrgram_compute zeroes it with calloc, and free ignores null
// members.
void free_corrgram(Corrgram *c)
{
    if (c == nullptr) return;
    free(c->acf);
    free(c->pacf);
    free(c->q);
    free(c->qpval);
    free(c->bse);
    free(c);
}

// nparam: estimated parameters of a model whose residuals these are;
// they come off the degrees of freedom of Q.
static int corrgram_compute(int v, int order, int nparam, const dataset_record *dset, sikvo_opt opts,
                            Corrgram **out)
{
    *out = nullptr;
    int err = check_series(v, dset);
    int t1 = 0, t2 = 0;
    if (!err) err = contiguous_sample(dset, v, &t1, &t2);
    if (err) return err;
    std::vector<double> x(dset->Z[v] + t1, dset->Z[v] + t2 + 1);
    int n = (int) x.size();
    if (n < 4) {
        sikvo_errmsg_set("corrgm: insufficient observations");
        return ERR_TOO_FEW_OBS;
    }
    if (order <= 0) order = auto_acf_order(n);
    // Lag n would have no pairs of observations, and the Q sum below divides by n - k.
    if (order > n - 1) order = n - 1;
    std::vector<double> g = autocov(x, order);
    // Written as a negation so that a NaN variance is rejected along with zero, before g[0] is
    // used as a divisor.
    if (!(g[0] > 0)) {
        sikvo_errmsg_sprintf("%s is constant over the sample", dset->varname[v]);
        return ERR_INVALID_ARG;
    }
    std::vector<double> r((size_t) order + 1), acf((size_t) order), q((size_t) order), qp((size_t) order);
    std::vector<double> bse((size_t) order);
    double qsum = 0, r2 = 0;
    for (int k = 0; k <= order; k++) r[k] = g[k] / g[0];
    for (int k = 1; k <= order; k++) {
        acf[k - 1] = r[k];
        // Must come before r2 is updated, since the Bartlett error at lag k counts squared
        // autocorrelations only up to lag k - 1. With n = 100 and r[1] = 0.5 it is 0.1 at lag 1
        // and about 0.1225 at lag 2.
        bse[k - 1] = std::sqrt((1.0 + 2.0 * r2) / n);
        r2 += r[k] * r[k];
        qsum += r[k] * r[k] / (n - k);
        // With n = 100 and r[1] = 0.5, Q at lag 1 is 10200 * 0.25 / 99, about 25.76.
        q[k - 1] = n * (n + 2.0) * qsum;
        // Lags up to nparam have no degrees of freedom left, so their p-value is NADBL and
        // corrgram prints Q alone.
        int df = k - nparam;
        qp[k - 1] = df > 0 ? chisq_cdf_comp(df, q[k - 1]) : NADBL;
    }
    Corrgram *c = (Corrgram *) calloc(1, sizeof(Corrgram));
    if (c == nullptr) return ERR_NO_MEMORY;
    snprintf(c->varname, VNAMELEN, "%s", dset->varname[v]);
    c->n = n;
    c->order = order;
    c->plim = 1.96 / std::sqrt((double) n);
    c->acf = copy_out(acf);
    c->q = copy_out(q);
    c->qpval = copy_out(qp);
    if (!(opts & OPT_A)) c->pacf = copy_out(pacf_from_acf(r, order));
    if (opts & OPT_B) c->bse = copy_out(bse);
    // A null pacf or bse is a failure only if the options called for it; otherwise null tells
    // corrgram that the array was not requested.
    if (!c->acf || !c->q || !c->qpval || (!(opts & OPT_A) && !c->pacf) || ((opts & OPT_B) && !c->bse)) {
        free_corrgram(c);
        return ERR_NO_MEMORY;
    }
    *out = c;
    return 0;
}

int corrgram_values(int v, int order, const dataset_record *dset, sikvo_opt opts, Corrgram **out)
{
    return corrgram_compute(v, order, 0, dset, opts, out);
}

int corrgram(int v, int order, int nparam, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    Corrgram *c = nullptr;
    int err = corrgram_compute(v, order, nparam, dset, opts, &c);
    if (err) return err;
    pprintf(prn, "\nAutocorrelation function for %s\n", (opts & OPT_R) ? "the residuals" : c->varname);
    pputs(prn, "***, **, * indicate significance at the 1%, 5%, 10% levels\n");
    pputs(prn, (opts & OPT_B) ? "using Bartlett standard errors for ACF\n"
                              : "using standard error 1/T^0.5\n");
    pputs(prn, "\n  LAG      ACF          PACF         Q-stat. [p-value]\n\n");
    // The PACF is judged against this error even when the ACF uses Bartlett errors.
    double se = 1.0 / std::sqrt((double) c->n);
    for (int k = 0; k < c->order; k++) {
        double ase = c->bse ? c->bse[k] : se;
        pprintf(prn, "%5d %9.4f %-4s", k + 1, c->acf[k], stars(c->acf[k], ase));
        if (c->pacf) pprintf(prn, " %9.4f %-4s", c->pacf[k], stars(c->pacf[k], se));
        else pprintf(prn, " %14s", "");
        if (ok(c->qpval[k])) pprintf(prn, " %10.4f  [%5.3f]\n", c->q[k], c->qpval[k]);
        else pprintf(prn, " %10.4f\n", c->q[k]);
    }
    // Records the test at the highest lag, whose p-value may be NADBL. The values have to be read
    // before the struct is freed.
    sikvo_set_last_test_result(c->q[c->order - 1], c->qpval[c->order - 1]);
    free_corrgram(c);
    return 0;
}

int auto_spectrum_order(int n, sikvo_opt opts)
{
    if (n < 2) return 0;
    if (opts & OPT_O) return std::max(2, (int) std::floor(2.0 * std::sqrt((double) n)));
    return n / 2;
}

namespace {

// The spectral density at the frequencies 2 pi j / n, j = 1 .. n/2, with
// the Bartlett window length used (0 for none).
int spectral_density(const std::vector<double> &x, int bw, sikvo_opt opts, const char *name,
                     std::vector<double> &dens, int *window)
{
    int n = (int) x.size();
    if (n < 8) {
        sikvo_errmsg_set("pergm: insufficient observations");
        return ERR_TOO_FEW_OBS;
    }
    bool bartlett = (opts & OPT_O) != 0;
    // A window length outside 2..n/2 is replaced by the automatic one, not rejected; for n = 100
    // that is 20.
    if (bartlett && (bw < 2 || bw > n / 2)) bw = auto_spectrum_order(n, OPT_O);
    int m = bartlett ? std::min(bw, n - 1) : n - 1;
    std::vector<double> g = autocov(x, m);
    if (!(g[0] > 0)) {
        sikvo_errmsg_sprintf("%s is constant over the sample", name);
        return ERR_INVALID_ARG;
    }
    dens.clear();
    for (int j = 1; j <= n / 2; j++) {
        double w = 2.0 * M_PI * j / n, s = g[0];
        for (int k = 1; k <= m; k++) {
            // Bartlett weights fall linearly to zero at lag bw, for example 0.75 at lag 5 with bw
            // = 20. Without the window each lag up to n - 1 counts in full, which gives the raw
            // periodogram.
            double lag = bartlett ? 1.0 - (double) k / bw : 1.0;
            if (lag > 0) s += 2.0 * lag * g[k] * std::cos(w * k);
        }
        dens.push_back(s / (2.0 * M_PI));
    }
    *window = bartlett ? bw : 0;
    return 0;
}

int periodogram_values(const std::vector<double> &x, int bw, sikvo_opt opts, const char *name, PRN *prn)
{
    int n = (int) x.size();
    std::vector<double> dens;
    // On return bw holds the length really used, or 0 for a raw periodogram, which suppresses the
    // window line below.
    int err = spectral_density(x, bw, opts, name, dens, &bw);
    if (err) return err;
    pprintf(prn, "\nPeriodogram for %s\n", name);
    pprintf(prn, "Number of observations = %d\n", n);
    if (bw > 0) pprintf(prn, "Using Bartlett lag window, length %d\n", bw);
    const char *fhead = (opts & OPT_D) ? "degrees" : (opts & OPT_R) ? "radians" : "omega";
    pprintf(prn, "\n %6s %10s %10s %14s\n\n", "", fhead, "periods", (opts & OPT_L) ? "log spectral density" : "spectral density");
    for (int j = 1; j <= (int) dens.size(); j++) {
        double w = 2.0 * M_PI * j / n, s = dens[j - 1];
        double shown = (opts & OPT_L) ? std::log(s) : s;
        double f = (opts & OPT_D) ? w * 180.0 / M_PI : w;
        pprintf(prn, " %6d %10.5f %10.2f %14.5g\n", j, f, (double) n / j, shown);
    }
    // The plot gets the densities unlogged, even if the table showed logs under OPT_L.
    if (opts & OPT_P) {
        // "--plot": the density against the frequency
        return plot_periodogram(dens.data(), (int) dens.size(), n, name);
    }
    return 0;
}

} // namespace

int periodogram(int v, int bw, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    int err = check_series(v, dset);
    int t1 = 0, t2 = 0;
    if (!err) err = contiguous_sample(dset, v, &t1, &t2);
    if (err) return err;
    std::vector<double> x(dset->Z[v] + t1, dset->Z[v] + t2 + 1);
    return periodogram_values(x, bw, opts, dset->varname[v], prn);
}

int residual_periodogram(const double *x, int bw, const dataset_record *dset, sikvo_opt opts, PRN *prn)
{
    if (x == nullptr || dset == nullptr) return ERR_NO_DATA;
    std::vector<double> v = finite_values(x, dset->t1, dset->t2);
    return periodogram_values(v, bw, opts, "the residuals", prn);
}
