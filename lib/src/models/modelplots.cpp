// Plots of a model's results: a GARCH model's residuals inside plus and
// minus one conditional standard deviation, and the Theil plot of
// predicted against actual values around the line of perfect forecasts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../plot/plot_internal.h"
#include "models_internal.h"
#include "sikvo/forecast.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// Builds gnuplot input with the data rows written inline after the plot command. Both plots check
// their arguments first, open the plot file, write settings and rows under the C numeric locale,
// and return what finalize_plot_input_file gives for the file. Errors found before the file is
// open return before the locale is pushed, so push and pop stay paired. The arrays fetched for the
// GARCH plot belong to this holder and are freed on each way out.
struct owned_values {
    double *x = nullptr;
    ~owned_values() { free(x); }
};

double plot_x(const dataset_record *dset, int t)
{
    // Without time series data the observations are numbered from 1, so index 0 is plotted at 1.
    return plotutil::is_time_series(dset) ? plotutil::time_x(dset, t) : (double) t + 1;
}

} // namespace

int garch_resid_plot(const MODEL *pmod, const dataset_record *dset)
{
    if (pmod == nullptr || dset == nullptr || pmod->ci != GARCH) {
        sikvo_errmsg_set("The plot of residuals and conditional deviations needs a GARCH model");
        return ERR_INVALID_ARG;
    }
    int err = 0;
    owned_values u, h;
    u.x = get_fit_or_resid(pmod, dset, M_UHAT, nullptr, nullptr, &err);
    if (!err) h.x = get_fit_or_resid(pmod, dset, M_H, nullptr, nullptr, &err);
    if (err) return err;
    FILE *fp = open_plot_input_file(PT_TIMESERIES, 0, &err);
    if (fp == nullptr) return err;
    const bool ts = plotutil::is_time_series(dset);
    sikvo_push_c_numeric_locale();
    fprintf(fp, "set key left top\nset xlabel \"%s\"\nset xzeroaxis\n", ts ? "" : "observation");
    fputs("plot '-' using 1:2 title \"residual\" with lines, "
          "'-' using 1:2 title \"+- sqrt(h(t))\" with lines dt 2, "
          "'-' using 1:2 notitle with lines dt 2\n", fp);
    // The model's range is cut to the dataset's, because t indexes arrays through both.
    const int t1 = std::max(pmod->t1, 0), t2 = std::min(pmod->t2, dset->n - 1);
    // Each '-' in the plot command reads its own block up to a line "e", so the blocks must come
    // in the same order: residual, lower band, upper band. A variance of 4 gives -2 in pass 1 and
    // 2 in pass 2.
    for (int part = 0; part < 3; part++) {
        for (int t = t1; t <= t2; t++) {
            const double y = part == 0 ? u.x[t] : (part == 1 ? -1 : 1) * std::sqrt(h.x[t]);
            if (std::isfinite(y)) fprintf(fp, "%.10g %.10g\n", plot_x(dset, t), y);
        }
        fputs("e\n", fp);
    }
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}

int theil_forecast_plot(const int *list, const dataset_record *dset)
{
    if (list == nullptr || list[0] != 2 || dset == nullptr || list[1] < 1 || list[2] < 1
        || list[1] >= dset->v || list[2] >= dset->v) {
        sikvo_errmsg_set("The Theil plot needs an actual and a predicted series");
        return ERR_INVALID_ARG;
    }
    const double *a = dset->Z[list[1]], *p = dset->Z[list[2]];
    double lo = INFINITY, hi = -INFINITY;
    int n = 0;
    for (int t = dset->t1; t <= dset->t2; t++) {
        // Pairs lacking either value are left out here and again when the rows are written, so the
        // range fits the plotted points. The pairs (1, 3) and (4, 2) give lo = 1 and hi = 4.
        if (std::isfinite(a[t]) && std::isfinite(p[t])) {
            lo = std::min(lo, std::min(a[t], p[t]));
            hi = std::max(hi, std::max(a[t], p[t]));
            n++;
        }
    }
    if (n < 2) {
        sikvo_errmsg_set("Too few observations for the Theil plot");
        return ERR_TOO_FEW_OBS;
    }
    int err = 0;
    FILE *fp = open_plot_input_file(PT_FIT_ACTUAL, 0, &err);
    if (fp == nullptr) return err;
    auto label = [dset](int v) {
        const char *d = series_get_display_name(dset, v);
        return plotutil::gp_safe_text(d != nullptr && *d ? d : dset->varname[v]);
    };
    const std::string xa = label(list[1]), yp = label(list[2]);
    sikvo_push_c_numeric_locale();
    fprintf(fp, "set xlabel \"%s\"\nset ylabel \"%s\"\nset key left top\n", xa.c_str(), yp.c_str());
    // Both axes share one range, which makes the line y = x run from corner to corner.
    fprintf(fp, "set xrange [%.10g:%.10g]\nset yrange [%.10g:%.10g]\n", lo, hi, lo, hi);
    fprintf(fp, "plot '-' using 1:2 title \"%s\" with points, x title \"actual = predicted\" with lines\n",
            yp.c_str());
    for (int t = dset->t1; t <= dset->t2; t++) {
        if (std::isfinite(a[t]) && std::isfinite(p[t])) fprintf(fp, "%.10g %.10g\n", a[t], p[t]);
    }
    // One end mark is enough: the second curve is the function x and reads no data.
    fputs("e\n", fp);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}
