// Forecasts as comma-separated text and as interval bands around a simple
// regression line, and that line as a formula for plots.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../plot/plot_internal.h"

#include "models_internal.h"
#include "sikvo/datafiles.h"
#include "sikvo/describe.h"
#include "sikvo/forecast.h"
#include "sikvo/modelprint.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// NaN and infinities both become the NA string set for CSV output. Finite values get up to 15
// significant digits, so 0.1 is written as 0.1 and not with trailing binary noise.
std::string csv_value(double x)
{
    if (!std::isfinite(x)) return get_csv_na_write_string();
    char buf[32];
    snprintf(buf, sizeof buf, "%.15g", x);
    return buf;
}

// Wraps the text in quotes and doubles each quote inside it, so a"b becomes "a""b" and commas in a
// label cannot split a field. s must not be null.
std::string csv_text(const char *s)
{
    std::string out = "\"";
    for (const char *p = s; *p; p++) {
        if (*p == '"') out += '"';
        out += *p;
    }
    return out + "\"";
}

} // namespace

int csv_print_forecast(const FITRESID *fr, const dataset_record *dset, PRN *prn)
{
    if (fr == nullptr || fr->actual == nullptr || fr->fitted == nullptr || prn == nullptr) {
        sikvo_errmsg_set("There is no forecast to print");
        return ERR_INVALID_ARG;
    }
    const bool ses = fr->sderr != nullptr;
    double crit = 0;
    // alpha is split over both tails: 0.05 looks up the critical value for 0.025. The normal
    // distribution serves asymptotic standard errors, Student's t with fr->df the others.
    if (ses) crit = fr->asymp ? models::normal_critval(fr->alpha / 2) : models::t_critval(fr->alpha / 2, fr->df);
    pprintf(prn, "\"obs\",%s,\"prediction\"", csv_text(fr->depvar).c_str());
    if (ses) pputs(prn, ",\"std. error\",\"low\",\"high\"");
    pputc(prn, '\n');
    // Rows begin at t0 when it lies before t1, so observations ahead of the forecast range are
    // listed too.
    const int t0 = fr->t0 < fr->t1 ? fr->t0 : fr->t1;
    for (int t = t0; t <= fr->t2 && t < fr->full_n; t++) {
        char label[OBSLEN];
        model_obs_label(dset, t, label);
        pprintf(prn, "%s,%s,%s", csv_text(label).c_str(), csv_value(fr->actual[t]).c_str(),
                csv_value(fr->fitted[t]).c_str());
        if (ses) {
            const double se = fr->sderr[t];
            // Without a finite fitted value and standard error both limits are written as NA; the
            // fields stay in place, so each row matches the header.
            const bool known = std::isfinite(se) && std::isfinite(fr->fitted[t]);
            pprintf(prn, ",%s,%s,%s", csv_value(se).c_str(),
                    csv_value(known ? fr->fitted[t] - crit * se : NAN).c_str(),
                    csv_value(known ? fr->fitted[t] + crit * se : NAN).c_str());
        }
        pputc(prn, '\n');
    }
    return 0;
}

// Returns a newly allocated string for the caller to release, or null when the model is not such a
// line or xvar is not its regressor.
char *sikvo_model_get_fitted_formula(const MODEL *pmod, int xvar, const dataset_record *)
{
    // a straight line: OLS of y on a constant and xvar alone
    if (pmod == nullptr || pmod->errcode || pmod->ci != OLS || pmod->list == nullptr || pmod->list[0] != 3 ||
        pmod->ncoeff != 2 || pmod->coeff == nullptr) {
        return nullptr;
    }
    const int *l = pmod->list;
    int ci = -1, xi = -1;
    // list[1] is the dependent variable, so the term at list position i has coefficient i - 2.
    // With the list {3, 5, 0, 7} and xvar 7, ci becomes 0 and xi 1. The constant may stand in
    // either place.
    for (int i = 2; i <= 3; i++) {
        if (l[i] == 0) ci = i - 2;
        else if (l[i] == xvar) xi = i - 2;
    }
    if (ci < 0 || xi < 0) return nullptr;
    char buf[128];
    // The + flag prints the sign of the slope, which doubles as the operator: 2 and -0.5 give
    // "2-0.5*x".
    snprintf(buf, sizeof buf, "%.10g%+.10g*x", pmod->coeff[ci], pmod->coeff[xi]);
    return sikvo_strdup(buf);
}

// Hands out the stored matrix itself, not a copy, with its const removed. Either output pointer
// may be null; with no matrix the type is 0 and the error ERR_NO_DATA.
void *get_last_result_data(int *type, int *err)
{
    const sikvo_matrix *m = sikvo_last_result_matrix();
    if (type != nullptr) *type = m != nullptr ? TYPE_MATRIX : 0;
    if (err != nullptr) *err = m != nullptr ? 0 : ERR_NO_DATA;
    return const_cast<sikvo_matrix *>(m);
}

int plot_simple_fcast_bands(const MODEL *pmod, const FITRESID *fr, const dataset_record *dset, sikvo_opt)
{
    if (pmod == nullptr || fr == nullptr || dset == nullptr || fr->sderr == nullptr || !sikvo_is_simple_OLS(pmod)) {
        sikvo_errmsg_set("Forecast bands are drawn for a regression on one variable with standard errors");
        return ERR_INVALID_ARG;
    }
    // The regressor is whichever of the two terms is not the constant, series 0.
    const int xv = pmod->list[3] != 0 ? pmod->list[3] : pmod->list[2];
    std::vector<std::array<double, 4>> rows;  // x, actual, fitted, half-width
    const double crit = fr->asymp ? models::normal_critval(fr->alpha / 2) : models::t_critval(fr->alpha / 2, fr->df);
    for (int t = fr->t1; t <= fr->t2 && t < dset->n && t < fr->full_n; t++) {
        const double x = dset->Z[xv][t];
        // A missing actual value does not drop the row, since the fitted line and the band can
        // still be drawn there.
        if (std::isfinite(x) && std::isfinite(fr->fitted[t]) && std::isfinite(fr->sderr[t])) {
            rows.push_back({x, fr->actual[t], fr->fitted[t], crit * fr->sderr[t]});
        }
    }
    if (rows.size() < 2) {
        sikvo_errmsg_set("Too few forecasts to draw bands");
        return ERR_INVALID_ARG;
    }
    // Gnuplot joins points in the order they arrive, so the rows must run by x, not by
    // observation, or the line and band would double back.
    std::sort(rows.begin(), rows.end());
    int err = 0;
    FILE *fp = open_plot_input_file(PT_FCAST, 0, &err);
    if (fp == nullptr) return err;
    const std::string y = plotutil::gp_safe_text(fr->depvar), x = plotutil::gp_safe_text(dset->varname[xv]);
    // Numbers in the plot file need a decimal point whatever the user's locale; the pop below must
    // be reached once this is pushed.
    sikvo_push_c_numeric_locale();
    fprintf(fp, "set xlabel \"%s\"\nset ylabel \"%s\"\nset key left top\n", x.c_str(), y.c_str());
    fprintf(fp, "plot '-' using 1:2 title \"%s\" with points, '-' using 1:2 title \"fitted\" with lines, "
                "'-' using 1:2:3 title \"%g%% interval\" with filledcurves fs transparent solid 0.2\n",
            y.c_str(), 100 * (1 - fr->alpha));
    // The inline blocks must follow the order of the '-' entries in the plot command: actual,
    // fitted, band. Each is closed by a line holding "e".
    for (const auto &r : rows) {
        if (std::isfinite(r[1])) fprintf(fp, "%.10g %.10g\n", r[0], r[1]);
    }
    fputs("e\n", fp);
    for (const auto &r : rows) fprintf(fp, "%.10g %.10g\n", r[0], r[2]);
    fputs("e\n", fp);
    for (const auto &r : rows) fprintf(fp, "%.10g %.10g %.10g\n", r[0], r[2] - r[3], r[2] + r[3]);
    fputs("e\n", fp);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}

int plot_fcast_with_bands(const FITRESID *fr, const dataset_record *dset, sikvo_opt opt)
{
    if (fr == nullptr || dset == nullptr || fr->actual == nullptr || fr->fitted == nullptr) {
        sikvo_errmsg_set("There is no forecast to plot");
        return ERR_INVALID_ARG;
    }
    // OPT_H extends the plot back to t0 when that is earlier; the band still starts at t1.
    const int t0 = (opt & OPT_H) ? std::min(fr->t0, fr->t1) : fr->t1;
    // The last index is clipped to both the dataset and the forecast arrays: with n = 100 and
    // full_n = 90 it is at most 89.
    const int end = std::min(fr->t2, std::min(dset->n, fr->full_n) - 1);
    if (end < t0) {
        sikvo_errmsg_set("Too few forecasts to plot");
        return ERR_INVALID_ARG;
    }
    const bool ts = plotutil::is_time_series(dset);
    auto xval = [&](int t) { return ts ? plotutil::time_x(dset, t) : (double) t + 1; };
    const bool ses = fr->sderr != nullptr;
    const double crit = !ses ? 0 : fr->asymp ? models::normal_critval(fr->alpha / 2)
                                             : models::t_critval(fr->alpha / 2, fr->df);
    int err = 0;
    FILE *fp = open_plot_input_file(PT_FCAST, 0, &err);
    if (fp == nullptr) return err;
    const std::string y = plotutil::gp_safe_text(fr->depvar);
    const double level = 100 * (1 - fr->alpha);
    sikvo_push_c_numeric_locale();
    fprintf(fp, "set key left top\nset xlabel \"%s\"\n", ts ? "" : "observation");
    std::string plot = "plot '-' using 1:2 title \"" + y + "\" with lines, '-' using 1:2 title \"forecast\" with lines";
    char band[160] = "";
    // OPT_F takes precedence over OPT_L, and error bars are the fallback. The number of '-'
    // entries added here, two for OPT_L and one otherwise, must equal the number of blocks
    // band_rows writes below.
    if (ses && (opt & OPT_F)) {
        snprintf(band, sizeof band, ", '-' using 1:2:3 title \"%g%% interval\" with filledcurves fs transparent solid 0.2", level);
    } else if (ses && (opt & OPT_L)) {
        snprintf(band, sizeof band, ", '-' using 1:2 title \"%g%% interval\" with lines dt 2, '-' using 1:2 notitle with lines dt 2", level);
    } else if (ses) {
        snprintf(band, sizeof band, ", '-' using 1:2:3 title \"%g%% interval\" with yerrorbars", level);
    }
    fprintf(fp, "%s%s\n", plot.c_str(), band);
    for (int t = t0; t <= end; t++) {
        if (std::isfinite(fr->actual[t])) fprintf(fp, "%.10g %.10g\n", xval(t), fr->actual[t]);
    }
    fputs("e\n", fp);
    for (int t = t0; t <= end; t++) {
        if (std::isfinite(fr->fitted[t])) fprintf(fp, "%.10g %.10g\n", xval(t), fr->fitted[t]);
    }
    fputs("e\n", fp);
    // Part 0 writes three columns: low and high for a filled band, or centre and half-width for
    // error bars. Parts 1 and 2 write the lower and upper line. With f = 10 and h = 2 these are "8
    // 12", "10 2", 8 and 12. It reads fr->sderr, so it may be called only when ses holds.
    auto band_rows = [&](int part) {
        for (int t = fr->t1; t <= end; t++) {
            const double f = fr->fitted[t], h = crit * fr->sderr[t];
            if (!std::isfinite(f) || !std::isfinite(h)) continue;
            if (part == 0) fprintf(fp, "%.10g %.10g %.10g\n", xval(t), (opt & OPT_F) ? f - h : f, (opt & OPT_F) ? f + h : h);
            else fprintf(fp, "%.10g %.10g\n", xval(t), part == 1 ? f - h : f + h);
        }
        fputs("e\n", fp);
    };
    // Repeats the choice made for the plot command, so OPT_F together with OPT_L still sends a
    // single block.
    if (ses && (opt & OPT_L) && !(opt & OPT_F)) {
        band_rows(1);
        band_rows(2);
    } else if (ses) {
        band_rows(0);
    }
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}
