// Kernel density estimates: the estimate on a grid of points, the plot of
// it, and the kdplot command.
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "plot_internal.h"

namespace {

using namespace plotutil;

// The grid size is fixed, so an estimate costs 200 kernel evaluations per finite observation,
// whatever the range of the data.
const int KD_POINTS = 200;
// This minimum also guarantees that the bandwidth rule gets a sorted vector that is not empty and
// an n - 1 above zero.
const int KD_MIN_OBS = 30;

// Quantile p of sorted values, interpolated between order statistics.
double sorted_quantile(const std::vector<double> &v, double p)
{
    // The position counts from zero: with 30 values and p = 0.25, h is 7.25, so the result lies a
    // quarter of the way from v[7] to v[8]. v must not be empty, since size() - 1 is unsigned and
    // would wrap round.
    double h = (v.size() - 1) * p;
    size_t lo = (size_t) floor(h);
    if (lo + 1 >= v.size()) return v.back();
    return v[lo] + (h - lo) * (v[lo + 1] - v[lo]);
}

// Silverman's rule of thumb: 0.9 min(sd, IQR/1.34) n^(-1/5), falling back
// on the sd, then |x1|, then 1 when the spread is zero.
double rule_of_thumb_bandwidth(const std::vector<double> &sorted, double first)
{
    const double n = (double) sorted.size();
    double mean = 0, ss = 0;
    for (double a : sorted) mean += a;
    mean /= n;
    for (double a : sorted) ss += (a - mean) * (a - mean);
    const double sd = sqrt(ss / (n - 1));
    const double iqr = sorted_quantile(sorted, 0.75) - sorted_quantile(sorted, 0.25);
    double lo = std::min(sd, iqr / 1.34);
    // The negated tests also catch NaN. The IQR can be zero while the sd is not, when the middle
    // half of the values are equal. A series of zeros falls through to 1.0, so the caller can
    // divide by the bandwidth.
    if (!(lo > 0)) lo = sd;
    if (!(lo > 0)) lo = fabs(first);
    if (!(lo > 0)) lo = 1.0;
    // With 32 values and a spread of 1, pow gives 0.5 and the bandwidth is 0.45.
    return 0.9 * lo * pow(n, -0.2);
}

double gaussian_kernel(double u)
{
    return exp(-0.5 * u * u) / sqrt(2 * M_PI);
}

// The Epanechnikov kernel scaled to unit variance: support |u| < sqrt(5).
double epanechnikov_kernel(double u)
{
    return fabs(u) < sqrt(5.0) ? 3.0 / (4.0 * sqrt(5.0)) * (1.0 - u * u / 5.0) : 0.0;
}

} // namespace

sikvo_matrix *kernel_density_matrix(const double *x, int n, double bwscale, sikvo_opt opt,
                                    double *bw, int *err)
{
    *err = 0;
    std::vector<double> v;
    double first = NAN;
    // A null x leaves v empty and so ends in the error for too few observations. The first finite
    // value has to be kept here, in data order, because the sort below loses it.
    for (int i = 0; x != nullptr && i < n; i++) {
        if (!isfinite(x[i])) continue;
        if (v.empty()) first = x[i];
        v.push_back(x[i]);
    }
    if ((int) v.size() < KD_MIN_OBS) {
        sikvo_errmsg_sprintf("A density estimate needs at least %d observations", KD_MIN_OBS);
        *err = ERR_TOO_FEW_OBS;
        return nullptr;
    }
    if (!(bwscale > 0) || !isfinite(bwscale)) {
        sikvo_errmsg_set("The bandwidth scale must be positive");
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    std::sort(v.begin(), v.end());
    const double h = bwscale * rule_of_thumb_bandwidth(v, first);
    double (*kernel)(double) = (opt & OPT_O) ? epanechnikov_kernel : gaussian_kernel;
    sikvo_matrix *m = sikvo_matrix_alloc(KD_POINTS, 2);
    if (m == nullptr) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    // The grid runs from 3h below the smallest value to 3h above the largest, both ends included,
    // hence the divisor of 199. The Epanechnikov kernel is zero by then, as its support ends at
    // about 2.24h, and the Gaussian has fallen to about 0.004.
    const double a = v.front() - 3 * h, step = (v.back() - v.front() + 6 * h) / (KD_POINTS - 1);
    for (int i = 0; i < KD_POINTS; i++) {
        const double at = a + i * step;
        double sum = 0;
        for (double xi : v) sum += kernel((at - xi) / h);
        sikvo_matrix_set(m, i, 0, at);
        sikvo_matrix_set(m, i, 1, sum / (v.size() * h));
    }
    if (bw != nullptr) *bw = h;
    return m;
}

int kernel_density(const double *x, int n, double bwscale, const char *label, sikvo_opt opt)
{
    int err = 0;
    double h = 0;
    sikvo_matrix *m = kernel_density_matrix(x, n, bwscale, opt, &h, &err);
    if (m == nullptr) return err;
    spec_ptr spec(plotspec_new());
    if (!spec) {
        sikvo_matrix_free(m);
        return ERR_NO_MEMORY;
    }
    spec->plot_type = PT_KDENSITY;
    // The spec holds the matrix from here on, so the early returns below don't free it; m stays
    // readable while spec lives.
    spec->data = m;
    spec->n_obs = spec->n_ok_obs = m->rows;
    spec->n_data_cols = 2;
    const bool epan = (opt & OPT_O) != 0;
    err = add_item(spec.get(), 2, epan ? "Epanechnikov kernel" : "Gaussian kernel", GP_STYLE_LINES);
    if (err) return err;
    std::string name = label ? label : "";
    plotspec_set_title(spec.get(), 0, ("Estimated density of " + name).c_str());
    plotspec_set_title(spec.get(), 1, name.c_str());
    char bwtext[64];
    // The C locale gives the bandwidth a decimal point where the user's locale would print a
    // comma.
    sikvo_push_c_numeric_locale();
    g_snprintf(bwtext, sizeof bwtext, "bandwidth = %.4g", h);
    sikvo_pop_c_numeric_locale();
    err = plotspec_add_label(spec.get());
    if (err) return err;
    gp_label &lb = spec->labels[spec->n_labels - 1];
    g_strlcpy(lb.text, bwtext, sizeof lb.text);
    // near the top right corner of the data
    double fmax = 0;
    for (int i = 0; i < m->rows; i++) fmax = std::max(fmax, sikvo_matrix_get(m, i, 1));
    lb.x = sikvo_matrix_get(m, m->rows - 1, 0);
    lb.y = 0.95 * fmax;
    lb.just = 2;
    spec->key_spec = GP_KEY_LEFT_TOP;
    spec->ranges[1][0] = 0;
    return write_plot(spec.get());
}

namespace {

int kdplot_handler(exec_state *s, dataset_record *dset)
{
    const int *list = s->cmd->list;
    int err = check_list(list, dset, 1);
    if (err) return err;
    if (list[0] != 1) {
        sikvo_errmsg_set("kdplot: give one series");
        return ERR_ARG_COUNT;
    }
    double scale = 1.0;
    if (s->cmd->opt & OPT_S) {
        scale = get_optval_double(KDPLOT, OPT_S, &err);
        if (err) return err;
    }
    const int v = list[1];
    // Moving the pointer to t1 makes the estimate cover the sample, both ends included. The scale
    // option has already become a number, so OPT_O is the one flag passed on.
    return kernel_density(dset->Z[v] + dset->t1, dset->t2 - dset->t1 + 1, scale, series_label(dset, v),
                          s->cmd->opt & OPT_O);
}

const sikvo_option_word kdplot_opts[] = {
    {OPT_S, "scale", OPTV_REQUIRED}, {OPT_O, "alt", OPTV_NONE},
};

typedef int (*kernel_density_fn)(const double *, int, double, const char *, sikvo_opt);

struct kdensity_registrar {
    kdensity_registrar()
    {
        sikvo_register_command(KDPLOT, kdplot_handler);
        sikvo_register_options(KDPLOT, kdplot_opts, G_N_ELEMENTS(kdplot_opts));
        // Assigning to a typed pointer first makes the compiler check the function's signature,
        // which the cast to void * then discards.
        kernel_density_fn fn = kernel_density;
        register_builtin_plugin("kernel_density", (void *) fn);
    }
};

const kdensity_registrar registrar;

} // namespace
