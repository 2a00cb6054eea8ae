// Plots of a VAR's impulse responses (with bootstrap confidence bands)
// and of its forecast-error variance decompositions.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "var_internal.h"
#include "sikvo/plot.h"
#include "sikvo/random.h"
#include "sikvo/strutils.h"
#include "../plot/plot_internal.h"

namespace {

using plotutil::add_item;
using plotutil::alloc_data;
using plotutil::spec_ptr;

using responses = std::vector<Eigen::MatrixXd>;   // Theta_s, s = 0..h-1

// Index i counts from 0 within the VAR. A series number beyond the dataset's last gives "?"
// instead of a read past varname.
const char *vname(const VAR_model *var, const dataset_record *dset, int i)
{
    const int v = var->ylist[i + 1];
    return (dset != nullptr && v < dset->v) ? dset->varname[v] : "?";
}

// Shared by the three plotting entry points. alpha is the probability left outside the band, so
// 0.05 asks for a 95 percent band and 0 for none; 1 would leave a band of no coverage.
int check_args(const VAR_model *var, int h, double alpha, const dataset_record *dset)
{
    if (var == nullptr || var->A == nullptr || var->S == nullptr) {
        sikvo_errmsg_set("No VAR is available");
        return ERR_BAD_DATA;
    }
    if (h < 2) {
        sikvo_errmsg_set("The horizon must be at least 2");
        return ERR_INVALID_ARG;
    }
    if (alpha < 0 || alpha >= 1) {
        sikvo_errmsg_set("The confidence level must lie between 0 and 1");
        return ERR_INVALID_ARG;
    }
    return dset != nullptr ? 0 : ERR_NO_DATA;
}

// A VAR record lent to orthogonal_responses() for one bootstrap draw: it
// owns its companion and covariance matrices, borrows the ordering.
struct draw_record {
    // Value-initialised, so the fields not set below are zero or null.
    VAR_model v{};
    draw_record(const VAR_model *var, const Eigen::MatrixXd &A, const Eigen::MatrixXd &S)
    {
        v.ci = var->ci;
        v.neqns = var->neqns;
        v.order = var->order;
        // Borrowed from the estimated VAR, which must outlive this record. Each draw thus
        // identifies its shocks in the same order as the point estimates.
        v.ord = var->ord;
        v.A = varx::matrix_from(A);
        v.S = varx::matrix_from(S);
    }
    // Frees the two matrices made above and leaves v.ord alone.
    ~draw_record()
    {
        sikvo_matrix_free(v.A);
        sikvo_matrix_free(v.S);
    }
    // A copy would share v.A and v.S, and both destructors would free them.
    draw_record(const draw_record &) = delete;
    draw_record &operator=(const draw_record &) = delete;
};

// Residual bootstrap of the responses: artificial samples built by the
// estimated recursion from the actual initial values, with resampled
// (centred) residuals; the VAR re-estimated on each.
struct bootstrap {
    const VAR_model *var;
    varx::var_spec sp;
    Eigen::MatrixXd X, Y0, B, E;
    std::vector<std::pair<int, int>> lagcols;   // column -> (variable, lag); -1 fixed

    // Must succeed before draw() is called, as it fills all the fields that draw() reads besides
    // var.
    int setup(const dataset_record *dset)
    {
        int err = varx::spec_of(var, dset, sp);
        if (err) return err;
        X = varx::regressors(sp, dset, var->t1, var->t2);
        B = varx::eigen_from(var->B);
        E = varx::eigen_from(var->E);
        // Takes out the column means so that the resampled shocks average zero; otherwise they
        // would add a drift to every artificial sample.
        E.rowwise() -= E.colwise().mean();
        const int n = var->neqns, p = sp.maxlag;
        Y0.resize(p, n);
        for (int l = 0; l < p; l++) {
            // Holds the p observations just before the sample, oldest first: with t1 = 4 and p =
            // 2, row 0 is observation 2 and row 1 is observation 3.
            for (int j = 0; j < n; j++) Y0(l, j) = dset->Z[sp.y[(size_t) j]][var->t1 - p + l];
        }
        // Columns start out as fixed; only those of lagged endogenous variables are marked below.
        lagcols.assign((size_t) X.cols(), {-1, 0});
        const int c0 = (sp.detflags & VAR_DET_CONST) ? 1 : 0;
        const int nl = (int) sp.lags.size();
        for (int j = 0; j < n; j++) {
            // Lag columns follow the constant, grouped by variable. With a constant and lags 1 and
            // 2, column 3 = 1 + 1 * 2 + 0 is variable 1 at lag 1. This must match the layout of
            // regressors(), or draw() would overwrite the wrong columns.
            for (int li = 0; li < nl; li++) lagcols[(size_t) (c0 + j * nl + li)] = {j, sp.lags[(size_t) li]};
        }
        return 0;
    }

    // Makes one artificial sample, estimates the VAR on it by least squares and leaves its
    // responses in theta, replacing those of the draw before.
    int draw(int h, responses &theta)
    {
        const int T = (int) X.rows(), n = var->neqns, p = sp.maxlag;
        // Xs starts as a copy of the actual regressors, so the fixed columns keep their values and
        // only the lag columns are rewritten.
        Eigen::MatrixXd Ys(p + T, n), Xs = X;
        Ys.topRows(p) = Y0;
        // Must run forward in time, since each row's lags come from rows of Ys generated before
        // it. Sample period t is row p + t; with p = 2, lag 2 at t = 0 reads row 0, the oldest
        // initial value.
        for (int t = 0; t < T; t++) {
            for (size_t c = 0; c < lagcols.size(); c++) {
                const auto [j, l] = lagcols[c];
                if (j >= 0) Xs(t, (int) c) = Ys(p + t - l, j);
            }
            // Truncating a uniform number on 0..T gives a row index; the minimum covers a draw
            // that comes out as T.
            const int r = std::min(T - 1, (int) sikvo_rand_uniform(0, T));
            // One whole row of residuals is used for all equations, which preserves their
            // correlation within a period.
            Ys.row(p + t) = Xs.row(t) * B + E.row(r);
        }
        const Eigen::MatrixXd Y = Ys.bottomRows(T);
        const Eigen::MatrixXd Bs = Xs.colPivHouseholderQr().solve(Y);
        const Eigen::MatrixXd Es = Y - Xs * Bs;
        // The new coefficients go into companion form and the new residuals give the covariance,
        // so the bands reflect the uncertainty in both.
        draw_record rec(var, varx::companion_matrix(Bs, sp), Es.transpose() * Es / T);
        // Checked here because the constructor cannot report a failed allocation.
        if (rec.v.A == nullptr || rec.v.S == nullptr) return ERR_NO_MEMORY;
        return varx::orthogonal_responses(&rec.v, h, theta);
    }
};

// The quantile q of sorted values (linear interpolation).
double quantile(const std::vector<double> &v, double q)
{
    // For the values 10, 20, 30, 40, 50 and q = 0.3, pos is 1.2 and the result 20 + 0.2 * 10 = 22.
    // v must not be empty, as size() - 1 would wrap around.
    const double pos = q * (double) (v.size() - 1);
    const size_t lo = (size_t) std::floor(pos);
    // At q = 1, lo is already the last element, so hi is held there too.
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (pos - (double) lo) * (v[hi] - v[lo]);
}

// Bands of the responses from the bootstrap: lo and hi as Theta_s.
int bootstrap_bands(const VAR_model *var, const dataset_record *dset, int h, double alpha,
                    responses &lo, responses &hi)
{
    if (var->ci != VAR) {
        sikvo_errmsg_set("Bootstrap bands are available for a VAR only");
        return ERR_INVALID_ARG;
    }
    bootstrap bs{var, {}, {}, {}, {}, {}, {}};
    int err = bs.setup(dset);
    if (err) return err;
    // At least two replications, whatever the setting, so that there is a spread to take quantiles
    // from.
    const int reps = std::max(libset_get_int(BOOTREP), 2), n = var->neqns;
    // One list of draws for each matrix element at each horizon: element k of Theta_s is in list s
    // * n * n + k. With n = 2, element 3 at horizon 1 is in list 7. Memory grows with h * n * n *
    // reps.
    std::vector<std::vector<double>> vals((size_t) (h * n * n));
    responses theta;
    // The first failed draw ends the bootstrap; it is not skipped or replaced.
    for (int r = 0; r < reps && !err; r++) {
        err = bs.draw(h, theta);
        for (int s = 0; s < h && !err; s++) {
            for (int k = 0; k < n * n; k++) vals[(size_t) (s * n * n + k)].push_back(theta[(size_t) s](k));
        }
    }
    if (err) {
        sikvo_errmsg_set("Bootstrap of the impulse responses failed");
        return err;
    }
    lo.assign((size_t) h, Eigen::MatrixXd(n, n));
    hi.assign((size_t) h, Eigen::MatrixXd(n, n));
    for (int s = 0; s < h; s++) {
        for (int k = 0; k < n * n; k++) {
            std::vector<double> &v = vals[(size_t) (s * n * n + k)];
            // quantile() relies on sorted input.
            std::sort(v.begin(), v.end());
            // Splits alpha evenly between the tails: 0.1 takes the 0.05 and 0.95 quantiles. This
            // is done for each element and horizon by itself, so the band is pointwise and not
            // joint over the horizons.
            lo[(size_t) s](k) = quantile(v, alpha / 2);
            hi[(size_t) s](k) = quantile(v, 1 - alpha / 2);
        }
    }
    return 0;
}

std::string band_title(double alpha)
{
    char buf[64];
    // alpha = 0.1 reads as "90 percent confidence band".
    g_snprintf(buf, sizeof buf, "%g percent confidence band", 100 * (1 - alpha));
    return buf;
}

// Data columns: period, response; with a band, lower and upper limits
// (error bars repeat the response so that the bars sit on it).
int irf_spec(plotspec *spec, const responses &th, const responses *lo, const responses *hi,
             int i, int j, double alpha, int bars)
{
    const int h = (int) th.size(), band = lo != nullptr;
    // The period and response make two columns. Limits drawn as lines add two; error bars add
    // three, as they need their own centre.
    const int ncols = band ? (bars ? 5 : 4) : 2;
    int err = alloc_data(spec, h, ncols);
    if (err) return err;
    for (int s = 0; s < h; s++) {
        // c advances in the order in which the items are added below, and the two must stay in
        // step: each item takes its columns after those of the item before.
        int c = 0;
        sikvo_matrix_set(spec->data, s, c++, s);
        sikvo_matrix_set(spec->data, s, c++, th[(size_t) s](i, j));
        if (band && bars) sikvo_matrix_set(spec->data, s, c++, th[(size_t) s](i, j));
        if (band) {
            sikvo_matrix_set(spec->data, s, c++, (*lo)[(size_t) s](i, j));
            sikvo_matrix_set(spec->data, s, c++, (*hi)[(size_t) s](i, j));
        }
    }
    // With no band there is a single line, which needs no label as the key is switched off below.
    err = add_item(spec, 2, band ? "point estimate" : nullptr, GP_STYLE_LINES);
    if (!err && band && bars) err = add_item(spec, 4, band_title(alpha).c_str(), GP_STYLE_ERRORBARS);
    if (!err && band && !bars) {
        err = add_item(spec, 2, band_title(alpha).c_str(), GP_STYLE_LINES);
        // The upper limit gets no title, so the band has one entry in the key instead of two.
        if (!err) err = add_item(spec, 2, nullptr, GP_STYLE_LINES);
        for (int k = 1; !err && k <= 2; k++) {
            spec->lines[k].dash_type = 2;
            spec->lines[k].line_type = 2;
        }
    }
    if (err) return err;
    spec->lines[0].width = 2;
    spec->flags |= GPT_XZEROAXIS;
    spec->key_spec = band ? GP_KEY_RIGHT_TOP : GP_KEY_NONE;
    // Leaves half a period of margin on either side of periods 0..h-1: a horizon of 20 runs from
    // -0.5 to 19.5.
    spec->ranges[0][0] = -0.5;
    spec->ranges[0][1] = h - 0.5;
    plotspec_set_title(spec, 1, "periods");
    return 0;
}

// With alpha = 0 the bootstrap is skipped and lo and hi stay empty, so callers must then pass null
// for them.
int responses_and_bands(const VAR_model *var, int h, double alpha, const dataset_record *dset,
                        responses &th, responses &lo, responses &hi)
{
    int err = varx::orthogonal_responses(var, h, th);
    if (!err && alpha > 0) err = bootstrap_bands(var, dset, h, alpha, lo, hi);
    return err;
}

void put_number(FILE *fp, double x)
{
    // Values that are not finite become a question mark, because printed as nan or inf they would
    // not be plain numbers in the data.
    if (std::isfinite(x)) fprintf(fp, " %.10g", x);
    else fputs(" ?", fp);
}

// One inline data block: the period, then the given columns.
void put_block(FILE *fp, int h, const std::vector<const responses *> &cols, int i, int j)
{
    for (int s = 0; s < h; s++) {
        fprintf(fp, "%d", s);
        for (const responses *r : cols) put_number(fp, (*r)[(size_t) s](i, j));
        fputc('\n', fp);
    }
    // A line with a single e ends inline data in gnuplot; without it the next block or command
    // would be read as more data.
    fputs("e\n", fp);
}

// One panel of the combined plot: a shaded band or error bars under the
// response when there are bands.
void put_panel(FILE *fp, const responses &th, const responses *lo, const responses *hi, int i,
               int j, int bars)
{
    const int h = (int) th.size();
    // Each '-' in a plot command reads the next inline block, so the put_block() calls must follow
    // the order of the items in the command.
    if (lo == nullptr) {
        fputs("plot '-' using 1:2 w lines lw 2\n", fp);
        put_block(fp, h, {&th}, i, j);
    } else if (bars) {
        fputs("plot '-' using 1:2 w lines lw 2, '-' using 1:2:3:4 w errorbars lt 2\n", fp);
        put_block(fp, h, {&th}, i, j);
        // Error bars read the period, centre, lower and upper limit, hence the repeated response.
        put_block(fp, h, {&th, lo, hi}, i, j);
    } else {
        // The band comes first because gnuplot draws items in order, and the filled area would
        // otherwise cover the response line.
        fputs("plot '-' using 1:2:3 w filledcurves fc rgb \"#c8c8e8\", '-' using 1:2 w lines lw 2\n", fp);
        put_block(fp, h, {lo, hi}, i, j);
        put_block(fp, h, {&th}, i, j);
    }
}

// Expects D as laid out by sikvo_VAR_get_fcast_decomp(). Column 0, the standard error, is not
// plotted; the shares keep their column numbers, with the period put in column 0.
int fevd_lines_spec(plotspec *spec, const Eigen::MatrixXd &D, const VAR_model *var,
                    const dataset_record *dset)
{
    const int h = (int) D.rows(), n = var->neqns;
    int err = alloc_data(spec, h, n + 1);
    if (err) return err;
    for (int s = 0; s < h; s++) {
        // Row 0 is the one-step forecast, so the periods run from 1 to h here, not from 0 as for
        // the responses.
        sikvo_matrix_set(spec->data, s, 0, s + 1);
        for (int j = 0; j < n; j++) sikvo_matrix_set(spec->data, s, j + 1, D(s, j + 1));
    }
    for (int j = 0; j < n && !err; j++) err = add_item(spec, 2, vname(var, dset, j), GP_STYLE_LINES);
    if (err) return err;
    spec->key_spec = GP_KEY_RIGHT_TOP;
    spec->ranges[0][0] = 0.5;
    spec->ranges[0][1] = h + 0.5;
    // The shares are percentages that add up to 100 at each horizon, which fixes the scale.
    spec->ranges[1][0] = 0;
    spec->ranges[1][1] = 100;
    plotspec_set_title(spec, 1, "periods");
    return 0;
}

std::string fevd_title(const VAR_model *var, const dataset_record *dset, int k)
{
    return std::string("forecast variance decomposition for ") + vname(var, dset, k);
}

// Writes gnuplot commands directly: a stacked bar for each period, with one layer for each shock.
int fevd_bars_file(const Eigen::MatrixXd &D, const VAR_model *var, const dataset_record *dset,
                   int k)
{
    int err = 0;
    FILE *fp = open_plot_input_file(PT_FEVD, 0, &err);
    if (fp == nullptr) return err;
    const int h = (int) D.rows(), n = var->neqns;
    // Decimal points are needed whatever the user's locale, as a comma would break the numbers.
    // Nothing may return before the matching pop.
    sikvo_push_c_numeric_locale();
    fputs("set style data histogram\nset style histogram rowstacked\n"
          "set style fill solid 0.6\nset boxwidth 0.8\nset key outside right\n"
          "set yrange [0:100]\nset xlabel \"periods\"\n", fp);
    fprintf(fp, "set title \"%s\"\n", fevd_title(var, dset, k).c_str());
    fputs("plot \\\n", fp);
    for (int j = 0; j < n; j++) {
        // Only the first item takes tick labels from column 1, as the periods are the same for
        // all. Every item but the last ends in a comma and backslash, which carry the plot command
        // on to the next line.
        fprintf(fp, "'-' using 2%s title \"%s\"%s\n", j == 0 ? ":xtic(1)" : "", vname(var, dset, j),
                j < n - 1 ? ", \\" : "");
    }
    // One block for each shock, in the order of the items above; j + 1 skips the standard error
    // column.
    for (int j = 0; j < n; j++) {
        for (int s = 0; s < h; s++) {
            fprintf(fp, "%d", s + 1);
            put_number(fp, D(s, j + 1));
            fputc('\n', fp);
        }
        fputs("e\n", fp);
    }
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}

} // namespace

int sikvo_VAR_plot_impulse_response(VAR_model *var, int targ, int shock, int periods,
                                    double alpha, const dataset_record *dset, int bars)
{
    int err = check_args(var, periods, alpha, dset);
    if (err) return err;
    // Checked before the bootstrap, so that a wrong index fails at once and not after all the
    // replications.
    if (targ < 0 || targ >= var->neqns || shock < 0 || shock >= var->neqns) {
        sikvo_errmsg_set("VAR: a variable index is out of range");
        return ERR_INVALID_ARG;
    }
    responses th, lo, hi;
    err = responses_and_bands(var, periods, alpha, dset, th, lo, hi);
    if (err) return err;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_VAR_IRF;
    // Null limits tell irf_spec() that there is no band; the empty vectors must not be passed, as
    // it would index into them.
    err = irf_spec(spec.get(), th, alpha > 0 ? &lo : nullptr, alpha > 0 ? &hi : nullptr, targ, shock,
                   alpha, bars);
    if (err) return err;
    const std::string title = std::string("response of ") + vname(var, dset, targ) + " to a shock in " +
                              vname(var, dset, shock);
    plotspec_set_title(spec.get(), 0, title.c_str());
    return plotutil::write_plot(spec.get());
}

int sikvo_VAR_plot_multiple_irf(VAR_model *var, int periods, double alpha,
                                const dataset_record *dset, int bars)
{
    int err = check_args(var, periods, alpha, dset);
    if (err) return err;
    const int n = var->neqns;
    // The grid has n * n panels, so four variables already make 16.
    if (n > 4) {
        sikvo_errmsg_set("The combined plot takes at most four variables");
        return ERR_INVALID_ARG;
    }
    responses th, lo, hi;
    err = responses_and_bands(var, periods, alpha, dset, th, lo, hi);
    if (err) return err;
    FILE *fp = open_plot_input_file(PT_MULTI_IRF, 0, &err);
    if (fp == nullptr) return err;
    sikvo_push_c_numeric_locale();
    // Declares the mark that put_number() writes for values that are not finite. The settings come
    // before the panels and apply to all of them.
    fputs("set datafile missing \"?\"\nset xzeroaxis\nunset key\n", fp);
    fprintf(fp, "set xrange [-0.5:%g]\n", periods - 0.5);
    fprintf(fp, "set multiplot layout %d,%d\n", n, n);
    // gnuplot fills the layout row by row, so the outer loop must be over the responding variable:
    // row i shows the responses of variable i, column j the effects of shock j. The title names
    // the shock first.
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            fprintf(fp, "set title \"%s -> %s\"\n", vname(var, dset, j), vname(var, dset, i));
            put_panel(fp, th, alpha > 0 ? &lo : nullptr, alpha > 0 ? &hi : nullptr, i, j, bars);
        }
    }
    fputs("unset multiplot\n", fp);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}

int sikvo_VAR_plot_FEVD(VAR_model *var, int k, int periods, const dataset_record *dset, int bars)
{
    // There are no bands here, so alpha is passed as 0. The index k is checked by
    // sikvo_VAR_get_fcast_decomp().
    int err = check_args(var, periods, 0, dset);
    if (err) return err;
    sikvo_matrix *m = sikvo_VAR_get_fcast_decomp(var, k, periods, &err);
    // A null result with no error code means that the result matrix could not be allocated.
    if (m == nullptr) return err ? err : ERR_NO_MEMORY;
    const Eigen::MatrixXd D = varx::eigen_from(m);
    // D holds its own copy of the values, so m can go before either kind of plot is made.
    sikvo_matrix_free(m);
    if (bars) return fevd_bars_file(D, var, dset, k);
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_FEVD;
    err = fevd_lines_spec(spec.get(), D, var, dset);
    if (err) return err;
    plotspec_set_title(spec.get(), 0, fevd_title(var, dset, k).c_str());
    return plotutil::write_plot(spec.get());
}
