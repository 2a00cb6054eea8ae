// The plotting commands: each builds a plotspec record from the data and
// writes it as the current plot file.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sikvo/cmd.h"
#include "sikvo/describe.h"
#include "sikvo/plot.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"
#include "plot_internal.h"

namespace plotutil {

const char *series_label(const dataset_record *dset, int v)
{
    const var_info *vi = dset->varinfo ? dset->varinfo[v] : nullptr;
    if (vi != nullptr && vi->display_name[0]) {
        return vi->display_name;
    }
    return dset->varname[v];
}

int check_list(const int *list, const dataset_record *dset, int min)
{
    if (dset == nullptr || dset->Z == nullptr) {
        sikvo_errmsg_set("No dataset is open");
        return ERR_NO_DATA;
    }
    if (list == nullptr || list[0] < min) {
        sikvo_errmsg_set("Too few series to plot");
        return ERR_ARG_COUNT;
    }
    for (int i = 1; i <= list[0]; i++) {
        if (list[i] <= 0 || list[i] >= dset->v) {
            sikvo_errmsg_sprintf("Series number %d is out of bounds", list[i]);
            return ERR_UNKNOWN_SERIES;
        }
    }
    return 0;
}

int is_time_series(const dataset_record *dset)
{
    return dset->structure == TIME_SERIES || dset->structure == SPECIAL_TIME_SERIES;
}

// The x value of observation t on a time axis: decimal years.
double time_x(const dataset_record *dset, int t)
{
    int pd = dset->pd > 0 ? dset->pd : 1;
    if (pd == 1 || !is_time_series(dset)) {
        return (is_time_series(dset) ? floor(dset->sd0) : 1.0) + t;
    }
    double year = floor(dset->sd0);
    int digits = pd >= 10 ? 100 : 10;
    int sub = (int) lround((dset->sd0 - year) * digits);
    if (sub < 1) sub = 1;
    return year + (sub - 1 + t) / (double) pd;
}

int add_item(plotspec *spec, int ncols, const char *title, int style)
{
    int err = plotspec_add_line(spec);
    if (err) return err;
    gp_line &line = spec->lines[spec->n_lines - 1];
    line.n_cols = (char) ncols;
    line.col_list = sikvo_consecutive_list_new(1, ncols);
    line.style = style;
    gp_line_set_title(&line, title);
    return 0;
}

int add_formula(plotspec *spec, const char *formula, const char *title, int style)
{
    int err = plotspec_add_line(spec);
    if (err) return err;
    gp_line &line = spec->lines[spec->n_lines - 1];
    gp_line_set_formula(&line, formula);
    gp_line_set_title(&line, title);
    line.style = style;
    return 0;
}

// The 5% band of a correlation, +- 1.96/sqrt(nobs), as two dashed lines.
int add_corr_band(plotspec *spec, int nobs)
{
    char band[64];
    sikvo_push_c_numeric_locale();
    g_snprintf(band, sizeof band, "%.6g", 1.96 / sqrt((double) nobs));
    sikvo_pop_c_numeric_locale();
    int err = add_formula(spec, band, "+- 1.96/T^0.5", GP_STYLE_LINES);
    if (!err) err = add_formula(spec, (std::string("-") + band).c_str(), nullptr, GP_STYLE_LINES);
    if (!err) spec->lines[spec->n_lines - 1].line_type = spec->lines[spec->n_lines - 2].line_type = 4;
    return err;
}

int alloc_data(plotspec *spec, int n, int cols)
{
    spec->data = sikvo_matrix_alloc(n, cols);
    if (spec->data == nullptr) return ERR_NO_MEMORY;
    spec->n_obs = spec->n_ok_obs = n;
    spec->n_data_cols = cols;
    return 0;
}

// Writes the plotspec as a new plot file; the file's path is then
// what sikvo_plotfile() gives.
int write_plot(plotspec *spec)
{
    int err = 0;
    if (spec->scale == 1.0) spec->scale = get_default_png_scale();
    FILE *fp = open_plot_input_file(PT_GENERIC, spec->flags, &err);
    if (fp == nullptr) return err;
    g_strlcpy(spec->file_name, sikvo_plotfile(), sizeof spec->file_name);
    err = plotspec_print(spec, fp);
    int ferr = finalize_plot_input_file(fp);
    return err ? err : ferr;
}

// Least-squares line through the complete pairs.
int ols_line(const double *y, const double *x, int n, double *a, double *b)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int m = 0;
    for (int t = 0; t < n; t++) {
        if (isnan(x[t]) || isnan(y[t])) continue;
        sx += x[t]; sy += y[t]; m++;
    }
    if (m < 3) return ERR_TOO_FEW_OBS;
    double mx = sx / m, my = sy / m;
    for (int t = 0; t < n; t++) {
        if (isnan(x[t]) || isnan(y[t])) continue;
        sxx += (x[t] - mx) * (x[t] - mx);
        sxy += (x[t] - mx) * (y[t] - my);
    }
    if (sxx <= 0) return ERR_SINGULAR;
    *b = sxy / sxx;
    *a = my - *b * mx;
    return 0;
}

// The least-squares line y = a + b x as the plot's fitted item.
int add_fit_formula(plotspec *spec, double a, double b, const char *yname, const char *xname)
{
    char formula[128], title[160];
    sikvo_push_c_numeric_locale();
    g_snprintf(formula, sizeof formula, "%.10g + %.10g*x", a, b);
    g_snprintf(title, sizeof title, "%s = %.3g %s %.3g*%s", yname, a, b < 0 ? "-" : "+", fabs(b), xname);
    sikvo_pop_c_numeric_locale();
    int err = add_formula(spec, formula, title, GP_STYLE_LINES);
    if (err) return err;
    spec->flags |= GPT_AUTO_FIT;
    spec->fit_kind = PLOT_FIT_OLS;
    spec->fit_coeffs[0] = sikvo_matrix_alloc(2, 1);
    if (spec->fit_coeffs[0]) {
        spec->fit_coeffs[0]->val[0] = a;
        spec->fit_coeffs[0]->val[1] = b;
    }
    return 0;
}

int add_fit_line(plotspec *spec, const dataset_record *dset, int yv, int xv)
{
    int n = dset->t2 - dset->t1 + 1;
    double a, b;
    if (ols_line(dset->Z[yv] + dset->t1, dset->Z[xv] + dset->t1, n, &a, &b) != 0) {
        spec->fit_kind = PLOT_FIT_NONE;
        return 0;
    }
    int err = add_fit_formula(spec, a, b, series_label(dset, yv), series_label(dset, xv));
    if (err) return err;
    spec->regression_list = sikvo_list_new(3);
    spec->regression_list[1] = yv;
    spec->regression_list[2] = 0;
    spec->regression_list[3] = xv;
    return 0;
}

// The commands of a "{ ... }" block, one per ";"; a command that could make
// gnuplot run a program or read another file is refused.
int literal_commands(const char *literal, std::vector<std::string> &out)
{
    std::string s = literal ? literal : "";
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    if (a == std::string::npos) return 0;
    s = s.substr(a, b - a + 1);
    if (!s.empty() && s.front() == '{') s.erase(0, 1);
    if (!s.empty() && s.back() == '}') s.pop_back();
    gchar **parts = g_strsplit(s.c_str(), ";", -1);
    int err = 0;
    for (int i = 0; parts[i] != nullptr && !err; i++) {
        gchar *cmd = g_strstrip(parts[i]);
        if (*cmd == '\0') continue;
        if (strlen(cmd) > GP_MAXLINE || gp_line_is_unsafe(cmd)) {
            sikvo_errmsg_sprintf("gnuplot: the command '%s' is not allowed", cmd);
            err = ERR_INVALID_ARG;
        } else {
            out.push_back(cmd);
        }
    }
    g_strfreev(parts);
    return err;
}

int set_literal_lines(plotspec *spec, const std::vector<std::string> &lines)
{
    if (lines.empty()) return 0;
    spec->literal_lines = strings_array_new((int) lines.size());
    if (spec->literal_lines == nullptr) return ERR_NO_MEMORY;
    spec->n_literal_lines = (int) lines.size();
    for (size_t i = 0; i < lines.size(); i++) spec->literal_lines[i] = sikvo_strdup(lines[i].c_str());
    return 0;
}

} // namespace plotutil

namespace {
using namespace plotutil;

int item_style(sikvo_opt opt, int ts)
{
    if (opt & OPT_M) return GP_STYLE_IMPULSES;
    if ((opt & OPT_O) || ts) return GP_STYLE_LINES;
    return GP_STYLE_POINTS;
}

// y series against time, or y series against the last series of the list.
int xy_plot(const int *list, const dataset_record *dset, sikvo_opt opt,
            const std::vector<std::string> &literal)
{
    int ts = (opt & OPT_T) != 0;
    int ny = ts ? list[0] : list[0] - 1;
    int xv = ts ? 0 : list[list[0]];
    int n = dset->t2 - dset->t1 + 1;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    int err = alloc_data(spec.get(), n, ny + 1);
    for (int t = 0; !err && t < n; t++) {
        int s = dset->t1 + t;
        sikvo_matrix_set(spec->data, t, 0, ts ? time_x(dset, s) : dset->Z[xv][s]);
        for (int i = 0; i < ny; i++) {
            sikvo_matrix_set(spec->data, t, i + 1, dset->Z[list[i + 1]][s]);
        }
    }
    int style = item_style(opt, ts);
    for (int i = 0; !err && i < ny; i++) {
        err = add_item(spec.get(), 2, ny > 1 || ts ? series_label(dset, list[i + 1]) : nullptr, style);
    }
    if (err) return err;
    if (ts) {
        spec->flags |= GPT_TS;
        spec->frequency = dset->pd;
        if (ny == 1) plotspec_set_title(spec.get(), 2, series_label(dset, list[1]));
    } else {
        plotspec_set_title(spec.get(), 1, dset->varname[xv]);
        if (ny == 1) {
            plotspec_set_title(spec.get(), 2, dset->varname[list[1]]);
            if (!(opt & OPT_F)) err = add_fit_line(spec.get(), dset, list[1], xv);
        }
    }
    if (!err && !ts && ny == 1) {
        spec->key_spec = GP_KEY_LEFT_TOP;
        if (spec->n_lines == 1) spec->key_spec = GP_KEY_NONE;
    }
    if (!err) err = set_literal_lines(spec.get(), literal);
    return err ? err : write_plot(spec.get());
}

// The residual of y on a constant and z; missing where either is.
std::vector<double> residual_on(const double *y, const double *z, int n, int *err)
{
    double a, b;
    std::vector<double> r(n, NAN);
    *err = ols_line(y, z, n, &a, &b);
    if (*err) {
        sikvo_errmsg_set("The control variable leaves nothing to plot");
        return r;
    }
    for (int t = 0; t < n; t++) {
        if (!isnan(y[t]) && !isnan(z[t])) r[t] = y[t] - a - b * z[t];
    }
    return r;
}

// y against x, both cleared of what a control variable z explains.
int control_plot(const int *list, const dataset_record *dset, const std::vector<std::string> &literal)
{
    if (list[0] != 3) {
        sikvo_errmsg_set("You must supply three variables");
        return ERR_ARG_COUNT;
    }
    int n = dset->t2 - dset->t1 + 1, yv = list[1], xv = list[2], zv = list[3];
    int err = 0;
    std::vector<double> ry = residual_on(dset->Z[yv] + dset->t1, dset->Z[zv] + dset->t1, n, &err);
    std::vector<double> rx = err ? ry : residual_on(dset->Z[xv] + dset->t1, dset->Z[zv] + dset->t1, n, &err);
    if (err) return err;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    err = alloc_data(spec.get(), n, 2);
    for (int t = 0; !err && t < n; t++) {
        bool ok = !isnan(rx[t]) && !isnan(ry[t]);
        sikvo_matrix_set(spec->data, t, 0, ok ? rx[t] : NAN);
        sikvo_matrix_set(spec->data, t, 1, ok ? ry[t] : NAN);
    }
    if (!err) err = add_item(spec.get(), 2, nullptr, GP_STYLE_POINTS);
    double a, b;
    if (!err && ols_line(ry.data(), rx.data(), n, &a, &b) == 0) {
        err = add_fit_formula(spec.get(), a, b, series_label(dset, yv), series_label(dset, xv));
    }
    if (err) return err;
    std::string title = std::string(series_label(dset, yv)) + " versus " + series_label(dset, xv) +
                        ", controlling for " + series_label(dset, zv);
    plotspec_set_title(spec.get(), 0, title.c_str());
    plotspec_set_title(spec.get(), 1, (std::string("adjusted ") + dset->varname[xv]).c_str());
    plotspec_set_title(spec.get(), 2, (std::string("adjusted ") + dset->varname[yv]).c_str());
    spec->key_spec = GP_KEY_LEFT_TOP;
    err = set_literal_lines(spec.get(), literal);
    return err ? err : write_plot(spec.get());
}

// y against x with the points split by a dummy (the last series).
int dummy_plot(const int *list, const dataset_record *dset)
{
    if (list[0] != 3) {
        sikvo_errmsg_set("--dummy needs y, x and the dummy variable");
        return ERR_ARG_COUNT;
    }
    int yv = list[1], xv = list[2], dv = list[3];
    int n = dset->t2 - dset->t1 + 1;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_DUMMY_SCATTER;
    int err = alloc_data(spec.get(), n, 3);
    for (int t = 0; !err && t < n; t++) {
        int s = dset->t1 + t;
        double d = dset->Z[dv][s];
        double y = dset->Z[yv][s];
        sikvo_matrix_set(spec->data, t, 0, dset->Z[xv][s]);
        sikvo_matrix_set(spec->data, t, 1, d == 0 ? y : NAN);
        sikvo_matrix_set(spec->data, t, 2, d != 0 && !isnan(d) ? y : NAN);
    }
    std::string t0 = std::string(series_label(dset, dv)) + " = 0";
    std::string t1 = std::string(series_label(dset, dv)) + " = 1";
    if (!err) err = add_item(spec.get(), 2, t0.c_str(), GP_STYLE_POINTS);
    if (!err) err = add_item(spec.get(), 2, t1.c_str(), GP_STYLE_POINTS);
    if (err) return err;
    plotspec_set_title(spec.get(), 1, dset->varname[xv]);
    plotspec_set_title(spec.get(), 2, dset->varname[yv]);
    return write_plot(spec.get());
}

double quantile(std::vector<double> &v, double p)
{
    // sorted v; linear interpolation between order statistics
    double h = (v.size() - 1) * p;
    size_t lo = (size_t) floor(h);
    size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (h - lo) * (v[hi] - v[lo]);
}

std::vector<double> complete_sorted(const double *x, int n)
{
    std::vector<double> v;
    for (int t = 0; t < n; t++) {
        if (!isnan(x[t]) && !isinf(x[t])) v.push_back(x[t]);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// One box: q1, whisker min, whisker max, q3, median, notch low, notch high.
void box_values(std::vector<double> &v, double *out)
{
    out[0] = quantile(v, 0.25);
    out[1] = v.front();
    out[2] = v.back();
    out[3] = quantile(v, 0.75);
    out[4] = quantile(v, 0.5);
    double half = 1.57 * (out[3] - out[0]) / sqrt((double) v.size());
    out[5] = out[4] - half;
    out[6] = out[4] + half;
}

struct box_group {
    std::string name;
    std::vector<double> values;
};

int boxplot_spec(std::vector<box_group> &groups, sikvo_opt opt, const char *xlabel)
{
    int k = (int) groups.size();
    for (auto &g : groups) {
        if (g.values.size() < 2) {
            sikvo_errmsg_sprintf("%s: too few observations for a boxplot", g.name.c_str());
            return ERR_TOO_FEW_OBS;
        }
    }
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_BOXPLOTS;
    int notches = (opt & OPT_O) != 0;
    int err = alloc_data(spec.get(), k, notches ? 8 : 6);
    std::string tics = "(";
    for (int i = 0; !err && i < k; i++) {
        double b[7];
        box_values(groups[i].values, b);
        sikvo_matrix_set(spec->data, i, 0, i + 1);
        for (int j = 0; j < (notches ? 7 : 5); j++) sikvo_matrix_set(spec->data, i, j + 1, b[j]);
        tics += (i ? ", \"" : "\"") + groups[i].name + "\" " + std::to_string(i + 1);
    }
    tics += ")";
    if (!err) err = add_item(spec.get(), 5, nullptr, GP_STYLE_CANDLESTICKS);
    if (!err) {
        spec->lines[0].whisker_width = 0.5f;
        err = add_item(spec.get(), 2, nullptr, GP_STYLE_CANDLESTICKS);
    }
    if (!err) {
        free(spec->lines[1].col_list);
        spec->lines[1].col_list = nullptr;
        gp_line_set_using(&spec->lines[1], "1:2:2:2:2");
    }
    if (!err && notches) err = add_item(spec.get(), 3, nullptr, GP_STYLE_ERRORBARS);
    if (err) return err;
    spec->lines[1].line_type = 1;
    spec->key_spec = GP_KEY_NONE;
    spec->x_tics_literal = sikvo_strdup(tics.c_str());
    spec->ranges[0][0] = 0.5;
    spec->ranges[0][1] = k + 0.5;
    spec->box_width = -0.3f;
    if (xlabel) plotspec_set_title(spec.get(), 1, xlabel);
    return write_plot(spec.get());
}

} // namespace

int gnuplot(const int *plotlist, const char *literal, const dataset_record *dset, sikvo_opt opt)
{
    int ts = (opt & OPT_T) != 0;
    int err = check_list(plotlist, dset, ts ? 1 : 2);
    if (err) return err;
    std::vector<std::string> lines;
    err = literal_commands(literal, lines);
    if (err) return err;
    if (opt & OPT_Z) {
        return dummy_plot(plotlist, dset);
    }
    if (opt & OPT_C) {
        return control_plot(plotlist, dset, lines);
    }
    return xy_plot(plotlist, dset, opt, lines);
}

int matrix_plot(const sikvo_matrix *m, const int *list, const char *literal, sikvo_opt opt)
{
    if (m == nullptr || m->rows < 1 || m->cols < 2) {
        sikvo_errmsg_set("matrix plot: a matrix of two or more columns is needed");
        return ERR_INVALID_ARG;
    }
    std::vector<int> cols;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] < 1 || list[i] > m->cols) return ERR_INVALID_ARG;
        cols.push_back(list[i] - 1);
    }
    for (int j = 0; list == nullptr && j < m->cols; j++) cols.push_back(j);
    if (cols.size() < 2) return ERR_ARG_COUNT;
    std::vector<std::string> lines;
    int err = literal_commands(literal, lines);
    if (err) return err;
    const char **names = sikvo_matrix_get_colnames(m);
    auto colname = [names](int j) {
        return names != nullptr ? std::string(names[j]) : "col" + std::to_string(j + 1);
    };
    // with OPT_O, lines for the columns its value names (all when none)
    const char *lined = (opt & OPT_O) ? get_optval_string(GNUPLOT, OPT_O) : nullptr;
    std::string with = lined != nullptr ? std::string(" ") + lined + " " : "";
    int ny = (int) cols.size() - 1, xc = cols.back();
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    err = alloc_data(spec.get(), m->rows, ny + 1);
    for (int t = 0; !err && t < m->rows; t++) {
        sikvo_matrix_set(spec->data, t, 0, m->val[t + xc * m->rows]);
        for (int i = 0; i < ny; i++) {
            sikvo_matrix_set(spec->data, t, i + 1, m->val[t + cols[i] * m->rows]);
        }
    }
    for (int i = 0; !err && i < ny; i++) {
        std::string name = colname(cols[i]);
        bool as_line = (opt & OPT_O) && (with.empty() || with.find(" " + name + " ") != std::string::npos);
        err = add_item(spec.get(), 2, name.c_str(), as_line ? GP_STYLE_LINES : GP_STYLE_POINTS);
    }
    if (!err) {
        plotspec_set_title(spec.get(), 1, colname(xc).c_str());
        spec->key_spec = GP_KEY_LEFT_TOP;
        err = set_literal_lines(spec.get(), lines);
    }
    return err ? err : write_plot(spec.get());
}

int plot_fitted_actual(const double *y, const double *yhat, const char *yname,
                       int t1, int t2, const dataset_record *dset)
{
    if (y == nullptr || yhat == nullptr || dset == nullptr || t2 < t1) {
        return ERR_INVALID_ARG;
    }
    int n = t2 - t1 + 1;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_FIT_ACTUAL;
    int err = alloc_data(spec.get(), n, 3);
    int ts = is_time_series(dset);
    for (int t = 0; !err && t < n; t++) {
        sikvo_matrix_set(spec->data, t, 0, ts ? time_x(dset, t1 + t) : t1 + t + 1);
        sikvo_matrix_set(spec->data, t, 1, y[t1 + t]);
        sikvo_matrix_set(spec->data, t, 2, yhat[t1 + t]);
    }
    if (!err) err = add_item(spec.get(), 2, "actual", GP_STYLE_LINES);
    if (!err) err = add_item(spec.get(), 2, "fitted", GP_STYLE_LINES);
    if (err) return err;
    if (ts) {
        spec->flags |= GPT_TS;
        spec->frequency = dset->pd;
    }
    std::string title = std::string("Actual and fitted ") + (yname ? yname : "y");
    plotspec_set_title(spec.get(), 0, title.c_str());
    return write_plot(spec.get());
}

// The (y, x) pairs of a multiple plot: with a separator "ys ; x" plots each
// y against x and "y ; xs" y against each x; without one every series but
// the last goes against the last, or each against time. x is 0 for time.
int plot_pairs(const int *list, const dataset_record *dset, int ts,
               std::vector<std::pair<int, int>> &pairs)
{
    int sep = 0;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] == LISTSEP) sep = i;
    }
    std::vector<int> left, right;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] != LISTSEP) (sep == 0 || i < sep ? left : right).push_back(list[i]);
    }
    std::vector<int> all(left);
    all.insert(all.end(), right.begin(), right.end());
    std::vector<int> checked(1, (int) all.size());
    checked.insert(checked.end(), all.begin(), all.end());
    int err = check_list(checked.data(), dset, ts && sep == 0 ? 1 : 2);
    if (err) return err;
    if (sep == 0) {
        if (ts) {
            for (int v : left) pairs.push_back({v, 0});
        } else {
            for (size_t i = 0; i + 1 < left.size(); i++) pairs.push_back({left[i], left.back()});
        }
    } else if (left.size() == 1 && !right.empty()) {
        for (int v : right) pairs.push_back({left[0], v});
    } else if (right.size() == 1 && !left.empty()) {
        for (int v : left) pairs.push_back({v, right[0]});
    } else {
        sikvo_errmsg_set("One side of ';' must be a single series");
        return ERR_INVALID_ARG;
    }
    return 0;
}

int multi_plots(const int *list, const dataset_record *dset, sikvo_opt opt)
{
    int ts = (opt & OPT_T) != 0;
    std::vector<std::pair<int, int>> pairs;
    int err = plot_pairs(list, dset, ts, pairs);
    if (err) return err;
    int np = (int) pairs.size();
    if (np > 16) {
        sikvo_errmsg_set("Too many plots: the maximum is 16");
        return ERR_INVALID_ARG;
    }
    FILE *fp = open_plot_input_file(PT_MULTI_SCATTER, 0, &err);
    if (fp == nullptr) return err;
    int cols = np <= 2 ? np : np <= 4 ? 2 : np <= 9 ? 3 : 4;
    int rows = (np + cols - 1) / cols;
    sikvo_push_c_numeric_locale();
    fputs("set datafile missing \"?\"\nunset key\n", fp);
    fprintf(fp, "set multiplot layout %d,%d\n", rows, cols);
    for (const auto &[yv, xv] : pairs) {
        fprintf(fp, "set title \"%s\"\n", dset->varname[yv]);
        if (xv > 0) fprintf(fp, "set xlabel \"%s\"\n", dset->varname[xv]);
        fprintf(fp, "plot '-' using 1:2 w %s\n", (opt & OPT_O) || ts ? "lines" : "points");
        for (int t = dset->t1; t <= dset->t2; t++) {
            double x = xv == 0 ? time_x(dset, t) : dset->Z[xv][t];
            double y = dset->Z[yv][t];
            if (isnan(x) || isnan(y)) fputs("? ?\n", fp);
            else fprintf(fp, "%.10g %.10g\n", x, y);
        }
        fputs("e\n", fp);
    }
    fputs("unset multiplot\n", fp);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}

namespace {
using namespace plotutil;

// Tic labels naming the rows or columns of the heat map.
void print_corrmat_tics(const VMatrix *c, const char *axis, FILE *fp)
{
    fprintf(fp, "set %s (", axis);
    for (int i = 0; i < c->dim; i++) {
        fprintf(fp, "%s\"%s\" %d", i > 0 ? ", " : "", c->names[i], i);
    }
    fputs(")\n", fp);
}

} // namespace

int plot_corrmat(const VMatrix *c, sikvo_opt opt)
{
    (void) opt;
    if (c == nullptr || c->dim < 2 || c->vec == nullptr || c->names == nullptr) {
        sikvo_errmsg_set("A heat map needs a correlation matrix of at least two series");
        return ERR_INVALID_ARG;
    }
    int m = c->dim;
    int err = 0;
    FILE *fp = open_plot_input_file(PT_HEATMAP, 0, &err);
    if (fp == nullptr) return err;
    sikvo_push_c_numeric_locale();
    fputs("unset key\nset border 0\nset tics scale 0\n", fp);
    fputs("set palette defined (-1 '#0000c0', 0 '#ffffff', 1 '#c00000')\n", fp);
    fputs("set cbrange [-1:1]\n", fp);
    // the first series at the top left, as in the printed matrix
    fprintf(fp, "set xrange [-0.5:%g]\nset yrange [%g:-0.5]\n", m - 0.5, m - 0.5);
    print_corrmat_tics(c, "xtics", fp);
    print_corrmat_tics(c, "ytics", fp);
    fputs("$data << EOD\n", fp);
    for (int i = 0; i < m; i++) {
        for (int j = 0; j < m; j++) {
            double r = c->vec[ijton(i, j, m)];
            if (isnan(r)) fprintf(fp, "%sNaN", j > 0 ? " " : "");
            else fprintf(fp, "%s%.10g", j > 0 ? " " : "", r);
        }
        fputc('\n', fp);
    }
    fputs("EOD\n", fp);
    fputs("plot $data matrix with image, \\\n", fp);
    fputs("  $data matrix using 1:2:(sprintf(\"%.2f\", $3)) with labels\n", fp);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}

namespace {

// One box per panel unit of the sample for one series.
int panel_boxplots(const int *list, const dataset_record *dset, sikvo_opt opt)
{
    if (list[0] != 1 || !dataset_is_panel(dset) || dset->pd < 1) {
        sikvo_errmsg_set("--panel needs one series of panel data");
        return ERR_INVALID_ARG;
    }
    int T = dset->pd;
    std::vector<box_group> groups;
    for (int u = dset->t1 / T; u <= dset->t2 / T; u++) {
        int s = std::max(u * T, dset->t1), e = std::min(u * T + T - 1, dset->t2);
        box_group g;
        g.name = std::to_string(u + 1);
        g.values = complete_sorted(dset->Z[list[1]] + s, e - s + 1);
        groups.push_back(g);
    }
    return boxplot_spec(groups, opt, dset->varname[list[1]]);
}

} // namespace

int boxplots(const int *list, const char *literal, const dataset_record *dset, sikvo_opt opt)
{
    (void) literal;
    int err = check_list(list, dset, 1);
    if (err) return err;
    int n = dset->t2 - dset->t1 + 1;
    std::vector<box_group> groups;
    if (opt & OPT_Z) {
        // the first series by the values of the second
        if (list[0] != 2) {
            sikvo_errmsg_set("--factorized needs a series and a discrete factor");
            return ERR_ARG_COUNT;
        }
        const double *y = dset->Z[list[1]] + dset->t1;
        const double *f = dset->Z[list[2]] + dset->t1;
        std::vector<double> levels = complete_sorted(f, n);
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        if (levels.size() > 30) {
            sikvo_errmsg_set("The factor has too many distinct values");
            return ERR_INVALID_ARG;
        }
        for (double lv : levels) {
            box_group g;
            char buf[64];
            g_snprintf(buf, sizeof buf, "%s=%g", dset->varname[list[2]], lv);
            g.name = buf;
            std::vector<double> sel;
            for (int t = 0; t < n; t++) if (f[t] == lv) sel.push_back(y[t]);
            g.values = complete_sorted(sel.data(), (int) sel.size());
            groups.push_back(g);
        }
        return boxplot_spec(groups, opt, dset->varname[list[1]]);
    }
    if (opt & OPT_P) {
        return panel_boxplots(list, dset, opt & ~OPT_P);
    }
    for (int i = 1; i <= list[0]; i++) {
        box_group g;
        g.name = dset->varname[list[i]];
        g.values = complete_sorted(dset->Z[list[i]] + dset->t1, n);
        groups.push_back(g);
    }
    return boxplot_spec(groups, opt, nullptr);
}

int xy_plot_with_control(const int *list, const char *literal, const dataset_record *dset, sikvo_opt)
{
    int err = check_list(list, dset, 3);
    std::vector<std::string> lines;
    if (!err) err = literal_commands(literal, lines);
    return err ? err : control_plot(list, dset, lines);
}

namespace {
using namespace plotutil;

// The p-quantile of sorted values, interpolating between order statistics.
double quantile_of(const std::vector<double> &v, double p)
{
    double pos = p * (v.size() - 1);
    size_t i = (size_t) floor(pos);
    if (i + 1 >= v.size()) return v.back();
    return v[i] + (pos - i) * (v[i + 1] - v[i]);
}

// The quantiles of two series against each other: every value of the
// shorter sample against the same quantile of the longer one.
int two_sample_qq(const int *list, const dataset_record *dset)
{
    int n = dset->t2 - dset->t1 + 1;
    std::vector<double> a = complete_sorted(dset->Z[list[1]] + dset->t1, n);
    std::vector<double> b = complete_sorted(dset->Z[list[2]] + dset->t1, n);
    if (a.size() < 3 || b.size() < 3) {
        sikvo_errmsg_set("Too few observations");
        return ERR_TOO_FEW_OBS;
    }
    bool a_short = a.size() <= b.size();
    const std::vector<double> &s = a_short ? a : b, &l = a_short ? b : a;
    int m = (int) s.size();
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_QQ;
    int err = alloc_data(spec.get(), m, 2);
    for (int i = 0; !err && i < m; i++) {
        double q = s.size() == l.size() ? l[i] : quantile_of(l, m > 1 ? (double) i / (m - 1) : 0.5);
        sikvo_matrix_set(spec->data, i, 0, a_short ? s[i] : q);
        sikvo_matrix_set(spec->data, i, 1, a_short ? q : s[i]);
    }
    if (!err) err = add_item(spec.get(), 2, nullptr, GP_STYLE_POINTS);
    if (!err) err = add_formula(spec.get(), "x", "y = x", GP_STYLE_LINES);
    if (err) return err;
    spec->key_spec = GP_KEY_NONE;
    plotspec_set_title(spec.get(), 0, "Q-Q plot");
    plotspec_set_title(spec.get(), 1, dset->varname[list[1]]);
    plotspec_set_title(spec.get(), 2, dset->varname[list[2]]);
    return write_plot(spec.get());
}

} // namespace

int qq_plot(const int *list, const dataset_record *dset, sikvo_opt opt)
{
    int err = check_list(list, dset, 1);
    if (err) return err;
    if (list[0] == 2) {
        return two_sample_qq(list, dset);
    }
    if (list[0] != 1) {
        sikvo_errmsg_set("qqplot takes one or two series");
        return ERR_ARG_COUNT;
    }
    int v = list[1];
    std::vector<double> x = complete_sorted(dset->Z[v] + dset->t1, dset->t2 - dset->t1 + 1);
    int n = (int) x.size();
    if (n < 3) {
        sikvo_errmsg_set("Too few observations");
        return ERR_TOO_FEW_OBS;
    }
    double mean = 0, ss = 0;
    for (double a : x) mean += a;
    mean /= n;
    for (double a : x) ss += (a - mean) * (a - mean);
    double sd = sqrt(ss / (n - 1));
    int standardize = (opt & OPT_Z) != 0;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_QQ;
    err = alloc_data(spec.get(), n, 2);
    for (int i = 0; !err && i < n; i++) {
        double z = normal_quantile((i + 0.5) / n);
        sikvo_matrix_set(spec->data, i, 0, (standardize || (opt & OPT_R)) ? z : mean + sd * z);
        sikvo_matrix_set(spec->data, i, 1, standardize ? (x[i] - mean) / sd : x[i]);
    }
    if (!err) err = add_item(spec.get(), 2, dset->varname[v], GP_STYLE_POINTS);
    if (err) return err;
    if (!(opt & OPT_R)) {
        err = add_formula(spec.get(), "x", "y = x", GP_STYLE_LINES);
    } else {
        char f[96];
        sikvo_push_c_numeric_locale();
        g_snprintf(f, sizeof f, "%.10g + %.10g*x", mean, sd);
        sikvo_pop_c_numeric_locale();
        err = add_formula(spec.get(), f, "normal", GP_STYLE_LINES);
    }
    if (err) return err;
    spec->key_spec = GP_KEY_NONE;
    plotspec_set_title(spec.get(), 0, (std::string("Q-Q plot for ") + dset->varname[v]).c_str());
    plotspec_set_title(spec.get(), 1, "Normal quantiles");
    plotspec_set_title(spec.get(), 2, standardize ? "standardized data" : "data");
    return write_plot(spec.get());
}

// A frequency distribution as bars of the given width at the midpoints.
int plot_freq_values(const double *mid, const double *freq, int nbins, double width,
                     const char *vname)
{
    if (mid == nullptr || freq == nullptr || nbins < 1) return ERR_INVALID_ARG;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_FREQ_SIMPLE;
    int err = alloc_data(spec.get(), nbins, 2);
    for (int i = 0; !err && i < nbins; i++) {
        sikvo_matrix_set(spec->data, i, 0, mid[i]);
        sikvo_matrix_set(spec->data, i, 1, freq[i]);
    }
    if (!err) err = add_item(spec.get(), 2, nullptr, GP_STYLE_BOXES);
    if (err) return err;
    spec->box_width = (float) -width;
    spec->fill_fraction = 0.6f;
    spec->key_spec = GP_KEY_NONE;
    plotspec_set_title(spec.get(), 1, vname);
    plotspec_set_title(spec.get(), 2, "relative frequency");
    return write_plot(spec.get());
}

int plot_correlogram(const double *acf, const double *pacf, int order, int nobs,
                     const char *vname)
{
    if (acf == nullptr || order < 1 || nobs < 1) return ERR_INVALID_ARG;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_CORRELOGRAM;
    int err = alloc_data(spec.get(), order, pacf ? 3 : 2);
    for (int k = 0; !err && k < order; k++) {
        sikvo_matrix_set(spec->data, k, 0, k + 1);
        sikvo_matrix_set(spec->data, k, 1, acf[k]);
        if (pacf) sikvo_matrix_set(spec->data, k, 2, pacf[k]);
    }
    if (!err) err = add_item(spec.get(), 2, "ACF", GP_STYLE_IMPULSES);
    if (!err && pacf) err = add_item(spec.get(), 2, "PACF", GP_STYLE_POINTS);
    if (!err) err = add_corr_band(spec.get(), nobs);
    if (err) return err;
    spec->lines[0].width = 3;
    spec->ranges[0][0] = 0;
    spec->ranges[0][1] = order + 0.5;
    spec->ranges[1][0] = -1;
    spec->ranges[1][1] = 1;
    spec->flags |= GPT_XZEROAXIS;
    spec->key_spec = GP_KEY_RIGHT_TOP;
    plotspec_set_title(spec.get(), 0, (std::string("Correlogram of ") + (vname ? vname : "")).c_str());
    plotspec_set_title(spec.get(), 1, "lag");
    return write_plot(spec.get());
}

int plot_periodogram(const double *dens, int nfreq, int nobs, const char *vname)
{
    if (dens == nullptr || nfreq < 1 || nobs < 2) return ERR_INVALID_ARG;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_PERIODOGRAM;
    int err = alloc_data(spec.get(), nfreq, 2);
    for (int k = 0; !err && k < nfreq; k++) {
        sikvo_matrix_set(spec->data, k, 0, 2.0 * M_PI * (k + 1) / nobs);
        sikvo_matrix_set(spec->data, k, 1, dens[k]);
    }
    if (!err) err = add_item(spec.get(), 2, nullptr, GP_STYLE_LINES);
    if (err) return err;
    spec->key_spec = GP_KEY_NONE;
    plotspec_set_title(spec.get(), 0, (std::string("Spectrum of ") + (vname ? vname : "")).c_str());
    plotspec_set_title(spec.get(), 1, "frequency (radians)");
    return write_plot(spec.get());
}

namespace {
using namespace plotutil;

// The density of the fitted distribution, scaled to relative frequencies
// of bins of width w.
std::string density_formula(int dist, double mean, double sd, double w)
{
    char f[256] = "";
    sikvo_push_c_numeric_locale();
    if (dist == D_NORMAL) {
        g_snprintf(f, sizeof f, "%.10g*exp(-(x-%.10g)**2/%.10g)", w / (sd * sqrt(2 * M_PI)),
                   mean, 2 * sd * sd);
    } else if (dist == D_GAMMA && mean > 0) {
        double k = mean * mean / (sd * sd), theta = sd * sd / mean;
        g_snprintf(f, sizeof f, "(x>0 ? %.10g*x**%.10g*exp(-x/%.10g) : 1/0)",
                   w / (tgamma(k) * pow(theta, k)), k - 1, theta);
    }
    sikvo_pop_c_numeric_locale();
    return f;
}

} // namespace

int plot_freq(const FreqDist *freq, int dist, sikvo_opt opt)
{
    (void) opt;
    if (freq == nullptr || freq->numbins < 1 || freq->n < 1) return ERR_INVALID_ARG;
    int k = freq->numbins;
    double w = (freq->endpt != nullptr) ? freq->endpt[1] - freq->endpt[0] : 1.0;
    if (freq->discrete && k > 1) w = 1.0;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = dist == D_NORMAL ? PT_FREQ_NORMAL : dist == D_GAMMA ? PT_FREQ_GAMMA
                                                                         : PT_FREQ_SIMPLE;
    int err = alloc_data(spec.get(), k, 2);
    for (int i = 0; !err && i < k; i++) {
        sikvo_matrix_set(spec->data, i, 0, freq->midpt[i]);
        sikvo_matrix_set(spec->data, i, 1, (double) freq->f[i] / freq->n);
    }
    std::string dens = density_formula(dist, freq->xbar, freq->sdx, w);
    if (!err) err = add_item(spec.get(), 2, dens.empty() ? nullptr : "relative frequency", GP_STYLE_BOXES);
    if (!err && !dens.empty()) {
        char title[128];
        sikvo_push_c_numeric_locale();
        if (dist == D_NORMAL) {
            g_snprintf(title, sizeof title, "N(%.5g,%.5g)", freq->xbar, freq->sdx);
        } else {
            g_snprintf(title, sizeof title, "gamma(%.5g,%.5g)", freq->xbar, freq->sdx);
        }
        sikvo_pop_c_numeric_locale();
        err = add_formula(spec.get(), dens.c_str(), title, GP_STYLE_LINES);
    }
    if (err) return err;
    spec->box_width = (float) -w;
    spec->fill_fraction = 0.6f;
    spec->key_spec = dens.empty() ? GP_KEY_NONE : GP_KEY_RIGHT_TOP;
    plotspec_set_title(spec.get(), 1, freq->varname);
    plotspec_set_title(spec.get(), 2, "relative frequency");
    return write_plot(spec.get());
}

int plot_corrgm(const Corrgram *corr)
{
    if (corr == nullptr || corr->acf == nullptr) return ERR_INVALID_ARG;
    return plot_correlogram(corr->acf, corr->pacf, corr->order, corr->n, corr->varname);
}

// ---- command handlers ----

namespace {
using namespace plotutil;

int gnuplot_handler(exec_state *s, dataset_record *dset)
{
    return gnuplot(s->cmd->list, nullptr, dset, s->cmd->opt);
}

int scatters_handler(exec_state *s, dataset_record *dset)
{
    return multi_plots(s->cmd->list, dset, s->cmd->opt);
}

int tsplots_handler(exec_state *s, dataset_record *dset)
{
    return multi_plots(s->cmd->list, dset, s->cmd->opt | OPT_T);
}

int boxplot_handler(exec_state *s, dataset_record *dset)
{
    return boxplots(s->cmd->list, nullptr, dset, s->cmd->opt);
}

int qqplot_handler(exec_state *s, dataset_record *dset)
{
    return qq_plot(s->cmd->list, dset, s->cmd->opt);
}

const sikvo_option_word gnuplot_opts[] = {
    {OPT_T, "time-series", OPTV_NONE}, {OPT_O, "with-lines", OPTV_NONE},
    {OPT_M, "with-impulses", OPTV_NONE}, {OPT_Z, "dummy", OPTV_NONE},
    {OPT_C, "control", OPTV_NONE}, {OPT_F, "fit", OPTV_REQUIRED},
};
const sikvo_option_word scatters_opts[] = {{OPT_O, "with-lines", OPTV_NONE}};
const sikvo_option_word boxplot_opts[] = {
    {OPT_O, "notches", OPTV_NONE}, {OPT_Z, "factorized", OPTV_NONE},
    {OPT_P, "panel", OPTV_NONE},
};
const sikvo_option_word qqplot_opts[] = {
    {OPT_Z, "z-scores", OPTV_NONE}, {OPT_R, "raw", OPTV_NONE},
};

struct plot_commands_registrar {
    plot_commands_registrar()
    {
        sikvo_register_command(GNUPLOT, gnuplot_handler);
        sikvo_register_options(GNUPLOT, gnuplot_opts, G_N_ELEMENTS(gnuplot_opts));
        sikvo_register_command(SCATTERS, scatters_handler);
        sikvo_register_options(SCATTERS, scatters_opts, G_N_ELEMENTS(scatters_opts));
        sikvo_register_command(BOXPLOT, boxplot_handler);
        sikvo_register_options(BOXPLOT, boxplot_opts, G_N_ELEMENTS(boxplot_opts));
        sikvo_register_command(QQPLOT, qqplot_handler);
        sikvo_register_options(QQPLOT, qqplot_opts, G_N_ELEMENTS(qqplot_opts));
        sikvo_register_command(TSPLOTS, tsplots_handler);
    }
};

const plot_commands_registrar registrar;

} // namespace

int plot_test_path(int ptype, const int *obs, const double *y, const double *lo, const double *hi,
                   int n, const char *title, const char *ytitle, const dataset_record *dset)
{
    if (obs == nullptr || y == nullptr || n < 1 || dset == nullptr) return ERR_INVALID_ARG;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = ptype;
    const bool band = lo != nullptr && hi != nullptr;
    int err = alloc_data(spec.get(), n, band ? 4 : 2);
    const int ts = is_time_series(dset);
    for (int i = 0; !err && i < n; i++) {
        sikvo_matrix_set(spec->data, i, 0, ts ? time_x(dset, obs[i]) : obs[i] + 1);
        sikvo_matrix_set(spec->data, i, 1, y[i]);
        if (band) {
            sikvo_matrix_set(spec->data, i, 2, lo[i]);
            sikvo_matrix_set(spec->data, i, 3, hi[i]);
        }
    }
    if (!err) err = add_item(spec.get(), 2, ytitle, GP_STYLE_LINES);
    if (!err && band) err = add_item(spec.get(), 2, "95% band", GP_STYLE_LINES);
    if (!err && band) err = add_item(spec.get(), 2, nullptr, GP_STYLE_LINES);
    if (err) return err;
    if (band) {
        spec->lines[1].dash_type = spec->lines[2].dash_type = 2;
        g_strlcpy(spec->lines[2].color, spec->lines[1].color, sizeof spec->lines[2].color);
        spec->lines[2].line_type = spec->lines[1].line_type = 2;
    }
    if (ts) {
        spec->flags |= GPT_TS;
        spec->frequency = dset->pd;
    }
    spec->key_spec = band ? GP_KEY_LEFT_TOP : GP_KEY_NONE;
    plotspec_set_title(spec.get(), 0, title);
    return write_plot(spec.get());
}

int plot_lorenz_curve(const double *x, int n, const char *vname)
{
    std::vector<double> v;
    for (int i = 0; x != nullptr && i < n; i++) {
        if (std::isfinite(x[i])) v.push_back(x[i]);
    }
    if (v.size() < 2) return ERR_TOO_FEW_OBS;
    std::sort(v.begin(), v.end());
    double total = 0;
    for (double a : v) total += a;
    if (!(total > 0)) return ERR_INVALID_ARG;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    const int m = (int) v.size();
    int err = alloc_data(spec.get(), m + 1, 2);
    double cum = 0;
    for (int i = 0; !err && i <= m; i++) {
        if (i > 0) cum += v[(size_t) i - 1];
        sikvo_matrix_set(spec->data, i, 0, (double) i / m);
        sikvo_matrix_set(spec->data, i, 1, cum / total);
    }
    if (!err) err = add_item(spec.get(), 2, "Lorenz curve", GP_STYLE_LINES);
    if (!err) err = add_formula(spec.get(), "x", "equality", GP_STYLE_LINES);
    if (err) return err;
    spec->lines[1].dash_type = 2;
    spec->key_spec = GP_KEY_LEFT_TOP;
    for (int a = 0; a < 2; a++) {
        spec->ranges[a][0] = 0;
        spec->ranges[a][1] = 1;
    }
    plotspec_set_title(spec.get(), 0, (std::string("Lorenz curve for ") + (vname ? vname : "")).c_str());
    plotspec_set_title(spec.get(), 1, "proportion of sample");
    return write_plot(spec.get());
}

int plot_xcorrgm(const double *r, int order, int nobs, const char *xname, const char *yname)
{
    if (r == nullptr || order < 1 || nobs < 1) return ERR_INVALID_ARG;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_XCORRGM;
    int err = alloc_data(spec.get(), 2 * order + 1, 2);
    for (int k = -order; !err && k <= order; k++) {
        sikvo_matrix_set(spec->data, k + order, 0, k);
        sikvo_matrix_set(spec->data, k + order, 1, r[k + order]);
    }
    if (!err) err = add_item(spec.get(), 2, nullptr, GP_STYLE_IMPULSES);
    if (!err) err = add_corr_band(spec.get(), nobs);
    if (err) return err;
    spec->lines[0].width = 3;
    spec->ranges[0][0] = -order - 0.5;
    spec->ranges[0][1] = order + 0.5;
    spec->ranges[1][0] = -1;
    spec->ranges[1][1] = 1;
    spec->flags |= GPT_XZEROAXIS;
    spec->key_spec = GP_KEY_RIGHT_TOP;
    std::string title = std::string("Correlations of ") + (xname ? xname : "") + " and lagged " + (yname ? yname : "");
    plotspec_set_title(spec.get(), 0, title.c_str());
    plotspec_set_title(spec.get(), 1, "lag");
    return write_plot(spec.get());
}
