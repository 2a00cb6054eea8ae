// Fitted curves of scatter plots: least squares of y on a polynomial or a
// transform of x, written as the plot's second item so that gnuplot draws
// the curve and the reader finds its coefficients again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sikvo/plot.h"
#include "sikvo/stats.h"
#include "sikvo/strutils.h"

namespace {

// The regressors of each fit as functions of x; the fit of the log of y
// (semilog) works on transformed y.
int n_terms(int kind)
{
    switch (kind) {
    case PLOT_FIT_QUADRATIC: return 3;
    case PLOT_FIT_CUBIC: return 4;
    default: return 2;
    }
}

double regressor(int kind, int j, double x)
{
    if (j == 0) return 1.0;
    if (kind == PLOT_FIT_INVERSE) return 1.0 / x;
    if (kind == PLOT_FIT_LINLOG) return log(x);
    return pow(x, j);
}

bool usable(int kind, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (kind == PLOT_FIT_INVERSE && x == 0) return false;
    if (kind == PLOT_FIT_LINLOG && x <= 0) return false;
    if (kind == PLOT_FIT_LOGLIN && y <= 0) return false;
    return true;
}

// Solves the normal equations by Gaussian elimination with pivoting;
// the regressors are few and well scaled by construction.
int solve(std::vector<double> &a, std::vector<double> &b, int k)
{
    for (int c = 0; c < k; c++) {
        int p = c;
        for (int r = c + 1; r < k; r++) if (fabs(a[r * k + c]) > fabs(a[p * k + c])) p = r;
        if (fabs(a[p * k + c]) < 1e-12 * (1 + fabs(a[0]))) return ERR_SINGULAR;
        for (int j = 0; j < k; j++) std::swap(a[c * k + j], a[p * k + j]);
        std::swap(b[c], b[p]);
        for (int r = c + 1; r < k; r++) {
            double f = a[r * k + c] / a[c * k + c];
            for (int j = c; j < k; j++) a[r * k + j] -= f * a[c * k + j];
            b[r] -= f * b[c];
        }
    }
    for (int c = k - 1; c >= 0; c--) {
        for (int j = c + 1; j < k; j++) b[c] -= a[c * k + j] * b[j];
        b[c] /= a[c * k + c];
    }
    return 0;
}

int least_squares(const plotspec *spec, int kind, std::vector<double> &coef)
{
    const sikvo_matrix *d = spec->data;
    const int k = n_terms(kind);
    std::vector<double> xtx(k * k, 0.0), xty(k, 0.0), row(k);
    int n = 0;
    for (int t = 0; t < d->rows; t++) {
        double x = d->val[t], y = d->val[t + d->rows];
        if (!usable(kind, x, y)) continue;
        if (kind == PLOT_FIT_LOGLIN) y = log(y);
        for (int j = 0; j < k; j++) row[j] = regressor(kind, j, x);
        for (int i = 0; i < k; i++) {
            xty[i] += row[i] * y;
            for (int j = 0; j < k; j++) xtx[i * k + j] += row[i] * row[j];
        }
        n++;
    }
    if (n <= k) {
        sikvo_errmsg_set("Too few observations for the fitted curve");
        return ERR_TOO_FEW_OBS;
    }
    int err = solve(xtx, xty, k);
    if (err) {
        sikvo_errmsg_set("The fitted curve cannot be computed from these data");
        return err;
    }
    coef = xty;
    return 0;
}

std::string num(double x)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    return g_ascii_formatd(buf, sizeof buf, "%.10g", x);
}

// The formula in the form the reader takes the coefficients back from.
std::string fit_formula(int kind, const std::vector<double> &b)
{
    switch (kind) {
    case PLOT_FIT_QUADRATIC: return num(b[0]) + " + " + num(b[1]) + "*x + " + num(b[2]) + "*x**2";
    case PLOT_FIT_CUBIC:
        return num(b[0]) + " + " + num(b[1]) + "*x + " + num(b[2]) + "*x**2 + " + num(b[3]) + "*x**3";
    case PLOT_FIT_INVERSE: return num(b[0]) + " + " + num(b[1]) + "/x";
    case PLOT_FIT_LOGLIN: return "exp(" + num(b[0]) + " + " + num(b[1]) + "*x)";
    case PLOT_FIT_LINLOG: return num(b[0]) + " + " + num(b[1]) + "*log(x)";
    default: return num(b[0]) + " + " + num(b[1]) + "*x";
    }
}

std::string fit_title(const plotspec *spec, int kind, const std::vector<double> &b)
{
    const char *y = spec->y_var_name[0] ? spec->y_var_name : "Y";
    const char *x = spec->x_var_name[0] ? spec->x_var_name : "X";
    char buf[256];
    switch (kind) {
    case PLOT_FIT_QUADRATIC: g_snprintf(buf, sizeof buf, "%s = %.3g + %.3g %s + %.3g %s^2", y, b[0], b[1], x, b[2], x); break;
    case PLOT_FIT_CUBIC: g_snprintf(buf, sizeof buf, "%s = %.3g + %.3g %s + %.3g %s^2 + %.3g %s^3", y, b[0], b[1], x, b[2], x, b[3], x); break;
    case PLOT_FIT_INVERSE: g_snprintf(buf, sizeof buf, "%s = %.3g + %.3g (1/%s)", y, b[0], b[1], x); break;
    case PLOT_FIT_LOGLIN: g_snprintf(buf, sizeof buf, "ln(%s) = %.3g + %.3g %s", y, b[0], b[1], x); break;
    case PLOT_FIT_LINLOG: g_snprintf(buf, sizeof buf, "%s = %.3g + %.3g ln(%s)", y, b[0], b[1], x); break;
    default: g_snprintf(buf, sizeof buf, "%s = %.3g + %.3g %s", y, b[0], b[1], x);
    }
    return buf;
}

int fit_slot(int kind)
{
    static const int slot[] = {-1, 0, 1, 2, 3, -1, 4, 5};
    return (kind >= 0 && kind <= PLOT_FIT_LINLOG) ? slot[kind] : -1;
}

// The loess curve: degree 1 over half of the points, with robustness
// iterations, so that a few outliers do not bend it.
const int loess_degree = 1;
const double loess_span = 0.5;

// A loess fit is no formula: its values become a third data column drawn
// as the second item. The item exists (and has its column) only when the
// plot holds just the scatter and, perhaps, an earlier fit.
bool is_fit_data_line(const plotspec *spec)
{
    return spec->n_lines == 2 && !plotspec_line_is_formula(spec, 1) && spec->data->cols == 3 &&
           gp_line_data_columns(spec, 0) == 2 && gp_line_data_columns(spec, 1) == 2;
}

int set_data_columns(plotspec *spec, int cols)
{
    sikvo_matrix *d = spec->data;
    if (d->cols == cols) return 0;
    sikvo_matrix *m = sikvo_matrix_alloc(d->rows, cols);
    if (m == nullptr) return ERR_NO_MEMORY;
    for (int k = 0; k < d->rows * cols; k++) {
        m->val[k] = k < d->rows * d->cols ? d->val[k] : NAN;
    }
    sikvo_matrix_free(spec->data);
    spec->data = m;
    spec->n_data_cols = cols;
    return 0;
}

int loess_fit(plotspec *spec)
{
    const sikvo_matrix *d = spec->data;
    if (gp_line_data_columns(spec, 0) != 2 || d->cols > 3 || (d->cols == 3 && !is_fit_data_line(spec)) ||
        (spec->n_lines >= 2 && d->cols == 2 && !plotspec_line_is_formula(spec, 1)) || spec->n_lines > 2) {
        sikvo_errmsg_set("A loess fit needs a plot of one y series against x");
        return ERR_INVALID_ARG;
    }
    dataset_record sample{};
    sample.n = d->rows;
    sample.t1 = 0;
    sample.t2 = d->rows - 1;
    std::vector<double> fitted(d->rows);
    int err = sikvo_loess(d->val + d->rows, d->val, loess_degree, loess_span, 1, &sample, fitted.data());
    if (err) return err;
    if (spec->n_lines < 2 && (err = plotspec_add_line(spec)) != 0) return err;
    const int n = d->rows;
    // (d is gone once the matrix has grown)
    if ((err = set_data_columns(spec, 3)) != 0) return err;
    for (int t = 0; t < n; t++) {
        double v = fitted[t];
        spec->data->val[t + 2 * n] = std::isfinite(v) ? v : NAN;
    }
    gp_line *line = &spec->lines[1];
    gp_line_set_formula(line, nullptr);
    free(line->col_list);
    line->col_list = nullptr;
    gp_line_set_using(line, nullptr);
    line->n_cols = 2;
    gp_line_set_title(line, "loess fit");
    line->style = GP_STYLE_LINES;
    spec->fit_kind = PLOT_FIT_LOESS;
    spec->flags |= GPT_AUTO_FIT;
    spec->flags &= ~GPT_FIT_HIDDEN;
    return 0;
}

} // namespace

int plotspec_add_fit(plotspec *spec, int kind)
{
    if (spec == nullptr || spec->data == nullptr || spec->data->cols < 2 || spec->n_lines < 1) {
        sikvo_errmsg_set("The plot has no data for a fitted curve");
        return ERR_INVALID_ARG;
    }
    if (kind == PLOT_FIT_LOESS) return loess_fit(spec);
    if (fit_slot(kind) < 0) return ERR_INVALID_ARG;
    std::vector<double> b;
    sikvo_push_c_numeric_locale();
    int err = least_squares(spec, kind, b);
    std::string formula = err ? "" : fit_formula(kind, b);
    std::string title = err ? "" : fit_title(spec, kind, b);
    sikvo_pop_c_numeric_locale();
    if (err) return err;
    const bool was_loess = is_fit_data_line(spec) && spec->fit_kind == PLOT_FIT_LOESS;
    if (spec->n_lines >= 2 && !plotspec_line_is_formula(spec, 1) && !was_loess) {
        sikvo_errmsg_set("The plot's second item holds data, not a fitted curve");
        return ERR_INVALID_ARG;
    }
    if (was_loess) {
        // the loess column goes; the curve is a formula again
        if ((err = set_data_columns(spec, 2)) != 0) return err;
        spec->lines[1].n_cols = 0;
    }
    if (spec->n_lines < 2 && (err = plotspec_add_line(spec)) != 0) return err;
    gp_line *line = &spec->lines[1];
    gp_line_set_formula(line, formula.c_str());
    gp_line_set_title(line, title.c_str());
    line->style = GP_STYLE_LINES;
    int s = fit_slot(kind);
    sikvo_matrix_free(spec->fit_coeffs[s]);
    spec->fit_coeffs[s] = sikvo_matrix_alloc((int) b.size(), 1);
    if (spec->fit_coeffs[s] != nullptr) {
        for (size_t i = 0; i < b.size(); i++) spec->fit_coeffs[s]->val[i] = b[i];
    }
    spec->fit_kind = kind;
    spec->flags |= GPT_AUTO_FIT;
    spec->flags &= ~GPT_FIT_HIDDEN;
    return 0;
}
