// Two diagnostics of a series drawn with their regression lines: the
// range-mean plot (does the spread grow with the level?) and the Hurst
// exponent by rescaled range; and the rmplot and hurst commands.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/describe.h"
#include "sikvo/plot.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"
#include "plot_internal.h"

namespace {

using namespace plotutil;

// Least squares of y on a constant and x, with the usual standard errors.
struct line_fit {
    // The line is y = a + b x; se_a and se_b belong to a and b, and df is the number of points
    // less the two estimated coefficients.
    double a = 0, b = 0, se_a = 0, se_b = 0;
    int df = 0;
};

// Works from deviations about the two means. y must be at least as long as x, and x must vary,
// because sxx divides both the slope and its variance. For x = 1, 2, 3 and y = 1, 2, 4: sxx = 2
// and sxy = 3, so b = 1.5, a = 7/3 - 3 = -0.667 and se_b = 0.289 on 1 degree of freedom.
line_fit simple_regression(const std::vector<double> &x, const std::vector<double> &y)
{
    const size_t m = x.size();
    double mx = 0, my = 0;
    for (size_t i = 0; i < m; i++) {
        mx += x[i];
        my += y[i];
    }
    mx /= m;
    my /= m;
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < m; i++) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    line_fit f;
    f.b = sxy / sxx;
    f.a = my - f.b * mx;
    double ssr = 0;
    for (size_t i = 0; i < m; i++) {
        const double e = y[i] - f.a - f.b * x[i];
        ssr += e * e;
    }
    f.df = (int) m - 2;
    // Two points are fitted exactly and leave no degrees of freedom; NAN then carries through to
    // both standard errors instead of a division by zero.
    const double s2 = f.df > 0 ? ssr / f.df : NAN;
    f.se_b = sqrt(s2 / sxx);
    // The second term is the uncertainty of the slope carried back from mean x to x = 0, so se_a
    // grows as the x values lie further from zero.
    f.se_a = sqrt(s2 * (1.0 / m + mx * mx / sxx));
    return f;
}

// The sample values of series v, refusing missing ones.
int complete_sample(int v, const dataset_record *dset, const char *cmd, std::vector<double> &x)
{
    // A list holds its count first and then the series numbers; wrapping v this way lets
    // check_list vet it before Z[v] is read.
    const int list[] = {1, v};
    int err = check_list(list, dset, 1);
    if (err) return err;
    for (int t = dset->t1; t <= dset->t2; t++) {
        // Infinities are refused as well as NaN. Because nothing is skipped, x[i] is observation
        // t1 + i, which range_mean_graph relies on when it labels its sub-samples.
        if (!isfinite(dset->Z[v][t])) {
            sikvo_errmsg_sprintf("%s: %s has missing values in the sample", cmd, dset->varname[v]);
            return ERR_MISSING;
        }
        x.push_back(dset->Z[v][t]);
    }
    return 0;
}

// Points (x, y) with the fitted line through them, written as a plot of
// type ptype.
int plot_with_fit(int ptype, const std::vector<double> &x, const std::vector<double> &y,
                  const line_fit &f, const char *title, const char *xlabel, const char *ylabel,
                  const char *fit_title)
{
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = ptype;
    int err = alloc_data(spec.get(), (int) x.size(), 2);
    // Column 0 takes x and column 1 takes y; the err test keeps the loop off a matrix that could
    // not be allocated.
    for (size_t i = 0; !err && i < x.size(); i++) {
        sikvo_matrix_set(spec->data, (int) i, 0, x[i]);
        sikvo_matrix_set(spec->data, (int) i, 1, y[i]);
    }
    // The points go in before the line, since lines[1] below is taken to be the fit.
    if (!err) err = add_item(spec.get(), 2, nullptr, GP_STYLE_POINTS);
    if (!err) err = add_fit_formula(spec.get(), f.a, f.b, ylabel, xlabel);
    if (err) return err;
    if (fit_title != nullptr) gp_line_set_title(&spec->lines[1], fit_title);
    spec->key_spec = GP_KEY_LEFT_TOP;
    plotspec_set_title(spec.get(), 0, title);
    plotspec_set_title(spec.get(), 1, xlabel);
    plotspec_set_title(spec.get(), 2, ylabel);
    return write_plot(spec.get());
}

// The length of the sub-samples of a range-mean plot: a year of a
// seasonal series, else about the square root of the sample size.
int range_mean_group_size(const dataset_record *dset, int n)
{
    // A period of 1 falls through to the square root rule, as sub-samples of one value would all
    // have range 0.
    if (is_time_series(dset) && dset->pd > 1) return dset->pd;
    // For n = 50 the root is 7.07, which gives sub-samples of 7.
    return (int) lround(sqrt((double) n));
}

} // namespace

// Cuts the sample into m consecutive blocks of k values, regresses the range of each on its mean
// and tests whether the slope is zero. With a null prn the table is left out, but the test result
// is still recorded and the plot written.
int range_mean_graph(int v, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    std::vector<double> x;
    int err = complete_sample(v, dset, "rmplot", x);
    if (err) return err;
    const bool trim = (opt & OPT_T) != 0;
    const int k = range_mean_group_size(dset, (int) x.size());
    // Integer division drops an incomplete block at the end: 50 values with k = 7 give m = 7, and
    // the last value is not used.
    const int m = k > 0 ? (int) x.size() / k : 0;
    // A range needs two values, and trimming takes two more away, hence 4. At least three blocks
    // leave the regression one degree of freedom, without which there is no standard error to test
    // with.
    if (k < (trim ? 4 : 2) || m < 3) {
        sikvo_errmsg_set("rmplot: the sample is too short for sub-samples");
        return ERR_TOO_FEW_OBS;
    }
    std::vector<double> range, mean;
    for (int g = 0; g < m; g++) {
        // Block g is a copy, so sorting it leaves the time order of x alone for the blocks that
        // follow.
        std::vector<double> sub(x.begin() + g * k, x.begin() + (g + 1) * k);
        std::sort(sub.begin(), sub.end());
        // After the sort the extremes are the two ends. The block 3, 9, 4, 5 becomes 4, 5, so its
        // range falls from 6 to 1 and its mean from 5.25 to 4.5.
        if (trim) sub = std::vector<double>(sub.begin() + 1, sub.end() - 1);
        double sum = 0;
        for (double a : sub) sum += a;
        range.push_back(sub.back() - sub.front());
        mean.push_back(sum / sub.size());
    }
    const line_fit f = simple_regression(mean, range);
    // The t ratio of the slope, on m - 2 degrees of freedom.
    const double pv = student_pvalue_2(f.df, f.b / f.se_b);
    if (prn != nullptr) {
        pprintf(prn, "\nRange-mean statistics for %s\n", dset->varname[v]);
        pprintf(prn, "using %d sub-samples of size %d%s\n\n", m, k,
                trim ? ", without the largest and smallest value of each" : "");
        char a[OBSLEN], b[OBSLEN];
        // The label of the last observation sets the width of both label columns. The heading is
        // padded by 2w + 5: two leading blanks, two labels and the three characters between them.
        const int w = (int) strlen(ntolabel(a, dset->t2, dset));
        pprintf(prn, "%*s%12s%12s\n", 2 * w + 5, "", "range", "mean");
        for (int g = 0; g < m; g++) {
            ntolabel(a, dset->t1 + g * k, dset);
            // Both ends are inclusive: with k = 4, block 1 runs from t1 + 4 to t1 + 7.
            ntolabel(b, dset->t1 + (g + 1) * k - 1, dset);
            pprintf(prn, "  %*s - %-*s%12g%12g\n", w, a, w, b, range[g], mean[g]);
        }
        pprintf(prn, "\nslope of range against mean = %g (standard error %g)\n", f.b, f.se_b);
        pprintf(prn, "p-value for H0: slope = 0 is %g\n\n", pv);
    }
    sikvo_set_last_test_result(f.b / f.se_b, pv);
    std::string title = std::string("range-mean plot for ") + series_label(dset, v);
    return plot_with_fit(PT_RANGE_MEAN, mean, range, f, title.c_str(), "mean", "range", nullptr);
}

namespace {

// With 64 observations the sizes are 64, 32, 16 and 8, which gives the regression four points and
// two degrees of freedom.
const int HURST_MIN_OBS = 64;
// The halving of sizes in hurst_exponent stops before a sub-sample gets shorter than this.
const int HURST_MIN_SIZE = 8;

// Range of the cumulated deviations from the mean over their standard
// deviation (divisor m).
double rescaled_range(const double *v, int m)
{
    double mean = 0;
    for (int i = 0; i < m; i++) mean += v[i];
    mean /= m;
    // lo and hi start at 0, so the starting point of the cumulated sum counts in the range. For 1,
    // 2, 3, 6 the mean is 3 and the sums are -2, -3, -3, 0: range 3, standard deviation sqrt(14 /
    // 4) = 1.871, result 1.604.
    double cum = 0, lo = 0, hi = 0, ss = 0;
    for (int i = 0; i < m; i++) {
        cum += v[i] - mean;
        lo = std::min(lo, cum);
        hi = std::max(hi, cum);
        ss += (v[i] - mean) * (v[i] - mean);
    }
    // When all deviations are zero this is 0 / 0, a NaN, which hurst_exponent reports as a
    // constant sub-sample.
    return (hi - lo) / sqrt(ss / m);
}

} // namespace

// Averages the rescaled range over sub-samples of each size and regresses its log on the log of
// the size; the slope is the estimate. The option argument is not used.
int hurst_exponent(int v, const dataset_record *dset, sikvo_opt, PRN *prn)
{
    std::vector<double> x;
    int err = complete_sample(v, dset, "hurst", x);
    if (err) return err;
    const int n = (int) x.size();
    if (n < HURST_MIN_OBS) {
        sikvo_errmsg_sprintf("hurst: the sample must hold at least %d observations", HURST_MIN_OBS);
        return ERR_TOO_FEW_OBS;
    }
    // sub-samples of size n, n/2, n/4, ... the mean R/S over each size's
    // non-overlapping sub-samples from the start
    std::vector<double> lsize, lrs;
    std::vector<int> sizes;
    // Odd sizes round down: n = 100 gives 100, 50, 25 and 12, and the next, 6, is below the
    // minimum.
    for (int m = n; m >= HURST_MIN_SIZE; m /= 2) {
        double sum = 0;
        int count = 0;
        // Only whole sub-samples count: with n = 100 and m = 12 there are 8 of them, and the last
        // 4 values are left out at that size.
        for (int j = 0; (j + 1) * m <= n; j++, count++) {
            const double rs = rescaled_range(x.data() + j * m, m);
            // One constant stretch ends the command, as its NaN would otherwise spoil the average
            // and the whole regression.
            if (!isfinite(rs)) {
                sikvo_errmsg_set("hurst: a sub-sample of the series is constant");
                return ERR_INVALID_ARG;
            }
            sum += rs;
        }
        sizes.push_back(m);
        lsize.push_back(log2((double) m));
        // This is the log of the average, not the average of logs, so exp2 in the table below
        // gives back RS(avg).
        lrs.push_back(log2(sum / count));
    }
    const line_fit f = simple_regression(lsize, lrs);
    if (prn != nullptr) {
        pprintf(prn, "\nRescaled range figures for %s\n", dset->varname[v]);
        pprintf(prn, "(logs are to base 2)\n\n");
        pprintf(prn, "%8s%12s%12s%12s\n", "size", "RS(avg)", "log(size)", "log(RS)");
        for (size_t i = 0; i < sizes.size(); i++) {
            pprintf(prn, "%8d%12g%12g%12g\n", sizes[i], exp2(lrs[i]), lsize[i], lrs[i]);
        }
        pprintf(prn, "\nRegression results (n = %d)\n\n", (int) sizes.size());
        pprintf(prn, "%12s%12s%12s\n", "", "coeff", "std. error");
        pprintf(prn, "%12s%12g%12g\n", "Intercept", f.a, f.se_a);
        pprintf(prn, "%12s%12g%12g\n\n", "Slope", f.b, f.se_b);
        pprintf(prn, "Estimated Hurst exponent = %g\n\n", f.b);
    }
    // The slope itself is stored as the statistic; no test is made here, so the p-value is NAN.
    sikvo_set_last_test_result(f.b, NAN);
    std::string title = std::string("Rescaled-range plot for ") + series_label(dset, v);
    char fit_title[64];
    // g_snprintf follows the locale, so the C one is in force while the title is built, to give a
    // decimal point.
    sikvo_push_c_numeric_locale();
    g_snprintf(fit_title, sizeof fit_title, "slope (Hurst exponent) = %.4g", f.b);
    sikvo_pop_c_numeric_locale();
    return plot_with_fit(PT_HURST, lsize, lrs, f, title.c_str(), "log2(sample size)", "log2(RS)",
                         fit_title);
}

namespace {

// Sets *v only when the list passes check_list and holds exactly one series; the handlers below
// use v only when the result is 0.
int one_series(exec_state *s, dataset_record *dset, int *v)
{
    const int *list = s->cmd->list;
    int err = check_list(list, dset, 1);
    if (!err && list[0] != 1) {
        sikvo_errmsg_sprintf("%s: give one series", sikvo_command_word(s->cmd->ci));
        err = ERR_ARG_COUNT;
    }
    if (!err) *v = list[1];
    return err;
}

int rmplot_handler(exec_state *s, dataset_record *dset)
{
    int v = 0, err = one_series(s, dset, &v);
    return err ? err : range_mean_graph(v, dset, s->cmd->opt, s->prn);
}

int hurst_handler(exec_state *s, dataset_record *dset)
{
    int v = 0, err = one_series(s, dset, &v);
    return err ? err : hurst_exponent(v, dset, s->cmd->opt, s->prn);
}

// OPT_T is the bit that range_mean_graph tests; hurst registers no options.
const sikvo_option_word rmplot_opts[] = {{OPT_T, "trim", OPTV_NONE}};

typedef int (*series_plot_fn)(int, const dataset_record *, sikvo_opt, PRN *);

struct rangemean_registrar {
    rangemean_registrar()
    {
        sikvo_register_command(RMPLOT, rmplot_handler);
        sikvo_register_options(RMPLOT, rmplot_opts, G_N_ELEMENTS(rmplot_opts));
        sikvo_register_command(HURST, hurst_handler);
        // Going through typed pointers makes the compiler check both signatures before the cast to
        // void * discards them. A change to either function's parameters must be matched by
        // whoever calls it through the plugin table.
        series_plot_fn rm = range_mean_graph, hu = hurst_exponent;
        register_builtin_plugin("range_mean_graph", (void *) rm);
        register_builtin_plugin("hurst_exponent", (void *) hu);
    }
};

// Constructing this object during static initialisation is what registers the commands; nothing
// else in the file refers to it.
const rangemean_registrar registrar;

} // namespace
