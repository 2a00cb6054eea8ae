// Plots of a VAR or VECM: the inverse roots of the companion matrix
// against the unit circle, and the error-correction terms over time.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>
#include <Eigen/Eigenvalues>

#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "var_internal.h"
#include "../plot/plot_internal.h"

namespace {

using namespace plotutil;

// The eigenvalues of the companion matrix by decreasing modulus; of a
// complex pair the one with the positive imaginary part first.
std::vector<std::complex<double>> companion_roots(const VAR_model *var)
{
    // The second argument, false, skips the eigenvectors; only the eigenvalues are plotted.
    Eigen::EigenSolver<Eigen::MatrixXd> es(varx::eigen_from(var->A), false);
    std::vector<std::complex<double>> r;
    // Failure is reported as an empty vector, which sikvo_VAR_roots_plot turns into ERR_SINGULAR.
    if (es.info() != Eigen::Success) return r;
    for (Eigen::Index i = 0; i < es.eigenvalues().size(); i++) r.push_back(es.eigenvalues()(i));
    const double tol = 1e-12;
    std::sort(r.begin(), r.end(), [tol](const std::complex<double> &a, const std::complex<double> &b) {
        const double ma = std::abs(a), mb = std::abs(b);
        // The two members of a complex pair have equal moduli up to rounding, so a plain
        // comparison could put either first. Within the tolerance, which is relative for moduli
        // above 1 and absolute below, the imaginary part decides: 0.5+0.3i comes before 0.5-0.3i.
        if (std::fabs(ma - mb) > tol * std::max(1.0, ma)) return ma > mb;
        return a.imag() > b.imag();
    });
    return r;
}

// A root as the "real,imaginary" row label the plot window reads back.
void root_label(const std::complex<double> &z, char *buf)
{
    // The comma separates the two parts, so the decimal mark must be a point: under a
    // decimal-comma locale 0.5 and 0.3 would print as "0,5000,0,3000". Keep the push and pop
    // paired, with no return between them.
    sikvo_push_c_numeric_locale();
    // The return value is the length the whole text would have had, so OBSLEN or more means the
    // label was cut. It is then written again with three significant digits.
    if (g_snprintf(buf, OBSLEN, "%.4f,%.4f", z.real(), z.imag()) >= OBSLEN) {
        g_snprintf(buf, OBSLEN, "%.3g,%.3g", z.real(), z.imag());
    }
    sikvo_pop_c_numeric_locale();
}

int check_var(const VAR_model *var)
{
    if (var == nullptr || var->A == nullptr || var->neqns < 1) {
        sikvo_errmsg_set("No VAR estimates to plot");
        return ERR_INVALID_ARG;
    }
    return 0;
}

} // namespace

int sikvo_VAR_roots_plot(const VAR_model *var)
{
    int err = check_var(var);
    if (err) return err;
    const std::vector<std::complex<double>> roots = companion_roots(var);
    if (roots.empty()) {
        sikvo_errmsg_set("The roots of the VAR could not be found");
        return ERR_SINGULAR;
    }
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    spec->plot_type = PT_ROOTS;
    const int m = (int) roots.size();
    err = alloc_data(spec.get(), m, 2);
    if (!err) {
        spec->markers = strings_array_new_with_length(m, OBSLEN);
        if (spec->markers == nullptr) err = ERR_NO_MEMORY;
        else spec->n_markers = m;
    }
    // Starting from 1 keeps the whole unit circle in view when every root lies inside it. With a
    // largest modulus of 0.8 the axes run to 1.05 either way, with 1.2 to 1.26.
    double rmax = 1.0;
    for (int i = 0; !err && i < m; i++) {
        // polar coordinates: angle, then modulus
        sikvo_matrix_set(spec->data, i, 0, std::arg(roots[i]));
        sikvo_matrix_set(spec->data, i, 1, std::abs(roots[i]));
        root_label(roots[i], spec->markers[i]);
        rmax = std::max(rmax, std::abs(roots[i]));
    }
    if (!err) err = add_item(spec.get(), 2, nullptr, GP_STYLE_POINTS);
    // In polar coordinates the constant 1 is the circle of radius one. A root outside it belongs
    // to an explosive system.
    if (!err) err = add_formula(spec.get(), "1", nullptr, GP_STYLE_LINES);
    if (err) return err;
    spec->lines[0].point_type = 7;
    spec->flags |= GPT_POLAR | GPT_XZEROAXIS | GPT_YZEROAXIS;
    spec->border = 0;
    spec->key_spec = GP_KEY_NONE;
    g_strlcpy(spec->x_tics, "none", sizeof spec->x_tics);
    g_strlcpy(spec->y_tics, "none", sizeof spec->y_tics);
    for (int a = 0; a < 2; a++) {
        spec->ranges[a][0] = -1.05 * rmax;
        spec->ranges[a][1] = 1.05 * rmax;
    }
    plotspec_set_title(spec.get(), 0, "VAR inverse roots in relation to the unit circle");
    return write_plot(spec.get());
}

int sikvo_VECM_combined_EC_plot(const VAR_model *var, const dataset_record *dset)
{
    int err = check_var(var);
    if (err) return err;
    if (var->ci != VECM || var->jinfo == nullptr || var->jinfo->rank < 1) {
        sikvo_errmsg_set("This is not a VECM");
        return ERR_INVALID_ARG;
    }
    // The record keeps observation indices, not the data, so a dataset shortened since estimation
    // must be refused before var->t1 to var->t2 are used on it.
    if (dset == nullptr || dset->Z == nullptr || var->t2 >= dset->n) {
        sikvo_errmsg_set("The VECM's data are no longer there");
        return ERR_NO_DATA;
    }
    const int rank = var->jinfo->rank, n = var->t2 - var->t1 + 1;
    spec_ptr spec(plotspec_new());
    if (!spec) return ERR_NO_MEMORY;
    // Column 0 holds the time variable and column j + 1 the error-correction term of cointegrating
    // relation j.
    err = alloc_data(spec.get(), n, rank + 1);
    for (int t = 0; !err && t < n; t++) {
        sikvo_matrix_set(spec->data, t, 0, time_x(dset, var->t1 + t));
    }
    for (int j = 0; !err && j < rank; j++) {
        double *ec = sikvo_VECM_get_EC(var, j, dset, &err);
        if (ec == nullptr) break;
        // The series is indexed by dataset observation while the plot rows start at 0: with t1 =
        // 4, row 0 takes ec[4].
        for (int t = 0; t < n; t++) sikvo_matrix_set(spec->data, t, j + 1, ec[var->t1 + t]);
        free(ec);
        std::string title = rank > 1 ? "EC " + std::to_string(j + 1) : std::string("EC term");
        err = add_item(spec.get(), 2, title.c_str(), GP_STYLE_LINES);
    }
    if (err) return err;
    if (is_time_series(dset)) {
        spec->flags |= GPT_TS;
        spec->frequency = dset->pd;
    }
    spec->flags |= GPT_XZEROAXIS;
    spec->key_spec = rank > 1 ? GP_KEY_LEFT_TOP : GP_KEY_NONE;
    plotspec_set_title(spec.get(), 0, rank > 1 ? "Error-correction terms" : "Error-correction term");
    return write_plot(spec.get());
}
