// Plots of three series in space, and scatters of panel group means.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plot_internal.h"
#include "sikvo/dataset.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"

using namespace plotutil;

namespace {

// One observation with its three coordinates, taken from the first, second and third series of the
// list.
struct point3 {
    double x, y, z;
};

std::vector<point3> complete_points(const int *list, const dataset_record *dset)
{
    std::vector<point3> pts;
    for (int t = dset->t1; t <= dset->t2; t++) {
        point3 p{dset->Z[list[1]][t], dset->Z[list[2]][t], dset->Z[list[3]][t]};
        // An observation is dropped whole if one coordinate is missing, so the plotted points and
        // the fitted plane rest on the same data.
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
            pts.push_back(p);
        }
    }
    return pts;
}

void print_value(FILE *fp, double x)
{
    // The decimal point depends on the current locale, so the caller must have switched to the C
    // numeric locale first.
    fprintf(fp, "%.10g", x);
}

// The least-squares plane z = a + b x + c y through the points, as a
// gnuplot function of x and y; empty when x and y are collinear.
std::string ls_plane(const std::vector<point3> &pts)
{
    const double n = (double) pts.size();
    double mx = 0, my = 0, mz = 0;
    for (const point3 &p : pts) {
        mx += p.x / n;
        my += p.y / n;
        mz += p.z / n;
    }
    // Working with deviations from the means removes the constant, which leaves two equations in b
    // and c. The points (0,0,1), (1,0,3) and (0,1,4) give det = 1/3, b = 2, c = 3 and then a = 1.
    double sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0;
    for (const point3 &p : pts) {
        const double dx = p.x - mx, dy = p.y - my, dz = p.z - mz;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
        sxz += dx * dz;
        syz += dy * dz;
    }
    const double det = sxx * syy - sxy * sxy;
    // The determinant equals sxx * syy * (1 - r^2), with r the correlation of x and y, so the
    // limit is relative and doesn't depend on their units. A constant x or y makes both sides
    // zero, and the negated test then rejects it, as it does NaN.
    if (!(std::fabs(det) > 1e-12 * sxx * syy)) {
        return "";
    }
    const double b = (syy * sxz - sxy * syz) / det, c = (sxx * syz - sxy * sxz) / det;
    const double a = mz - b * mx - c * my;
    char f[160];
    // The brackets keep a negative slope valid in the formula, as in "1 + (-2)*x".
    snprintf(f, sizeof f, "%.10g + (%.10g)*x + (%.10g)*y", a, b, c);
    return f;
}

int write_3d_file(const int *list, const dataset_record *dset, const std::vector<point3> &pts,
                  const std::vector<std::string> &literal, bool fitted)
{
    int err = 0;
    FILE *fp = open_plot_input_file(PT_3D, 0, &err);
    if (fp == nullptr) {
        return err;
    }
    sikvo_push_c_numeric_locale();
    const char *axis[] = {"xlabel", "ylabel", "zlabel"};
    for (int i = 0; i < 3; i++) {
        fprintf(fp, "set %s \"%s\"\n", axis[i], gp_safe_text(series_label(dset, list[i + 1])).c_str());
    }
    fputs("set datafile missing \"?\"\nset style line 2 lc rgb \"#1f77b4\"\nset ticslevel 0\n", fp);
    // The user's commands come after the default settings, so they can override them, and before
    // splot, so they take effect on this plot.
    for (const std::string &l : literal) {
        fprintf(fp, "%s\n", l.c_str());
    }
    const std::string plane = fitted ? ls_plane(pts) : std::string();
    // The plane is empty either because no fit was asked for or because x and y are collinear; in
    // both cases the points are drawn alone.
    if (plane.empty()) {
        fputs("splot '-' using 1:2:3 notitle w p lt 2\n", fp);
    } else {
        fputs("set isosamples 20\nset key top right\n", fp);
        // Both items belong to one splot command, and the inline rows for '-' must follow the
        // complete command, not the item.
        fprintf(fp, "splot '-' using 1:2:3 title \"actual\" w p lt 2, %s title \"fitted (least squares)\" w l lt 1\n",
                plane.c_str());
    }
    for (const point3 &p : pts) {
        print_value(fp, p.x);
        fputc(' ', fp);
        print_value(fp, p.y);
        fputc(' ', fp);
        print_value(fp, p.z);
        fputc('\n', fp);
    }
    fputs("e\n", fp);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}

} // namespace

int gnuplot_3d(const int *list, const char *literal, const dataset_record *dset, sikvo_opt opt,
               int *interactive)
{
    int err = check_list(list, dset, 3);
    if (err) {
        return err;
    }
    if (list[0] != 3) {
        sikvo_errmsg_set("A 3-D plot needs three series");
        return ERR_ARG_COUNT;
    }
    std::vector<std::string> lines;
    // The commands are checked before a plot file is opened, so a refused one leaves no
    // half-written file.
    err = literal_commands(literal, lines);
    if (err) {
        return err;
    }
    std::vector<point3> pts = complete_points(list, dset);
    // A plane has three coefficients, so fewer than three points could not determine it.
    if (pts.size() < 3) {
        sikvo_errmsg_set("Too few observations");
        return ERR_TOO_FEW_OBS;
    }
    // The flag works both ways: the caller asks for a window through it and reads back whether to
    // expect one. A null pointer is accepted.
    if (interactive != nullptr && *interactive && gnuplot_window_terminal() == nullptr) {
        *interactive = 0;  // no window to rotate it in: shown as an image
    }
    return write_3d_file(list, dset, pts, lines, (opt & OPT_A) != 0);
}

namespace {

// The mean of x over the observations of each panel unit in the sample
// (NaN for a unit without valid values).
std::vector<double> unit_means(const double *x, const dataset_record *dset)
{
    // T is the number of observations per unit and must be at least 1, which the caller checks
    // before this division.
    int T = dset->pd;
    int u1 = dset->t1 / T, u2 = dset->t2 / T;
    std::vector<double> means;
    for (int u = u1; u <= u2; u++) {
        double sum = 0;
        int n = 0;
        // The bounds clip the first and last unit to the sample. With T = 4 and a sample from 2 to
        // 9, the units use 2 to 3, 4 to 7 and 8 to 9.
        for (int t = std::max(u * T, dset->t1); t <= std::min(u * T + T - 1, dset->t2); t++) {
            if (std::isfinite(x[t])) {
                sum += x[t];
                n++;
            }
        }
        // A unit without values still gets an entry, so position i is the same unit in the means
        // of each series.
        means.push_back(n > 0 ? sum / n : NAN);
    }
    return means;
}

} // namespace

int panel_means_XY_scatter(const int *list, const char *literal, const dataset_record *dset,
                           sikvo_opt)
{
    int err = check_list(list, dset, 2);
    if (err) {
        return err;
    }
    if (!dataset_is_panel(dset) || dset->pd < 1) {
        sikvo_errmsg_set("The dataset is not a panel");
        return ERR_INVALID_ARG;
    }
    std::vector<std::string> lines;
    err = literal_commands(literal, lines);
    if (err) {
        return err;
    }
    // The last series of the list is x and those before it are y variables. In the data matrix x
    // moves to column 0, and y variable j goes to column j.
    int k = list[0], xv = list[k];
    std::vector<double> xm = unit_means(dset->Z[xv], dset);
    int n = (int) xm.size();
    spec_ptr spec(plotspec_new());
    if (!spec) {
        return ERR_NO_MEMORY;
    }
    err = alloc_data(spec.get(), n, k);
    for (int i = 0; !err && i < n; i++) {
        sikvo_matrix_set(spec->data, i, 0, xm[i]);
    }
    for (int j = 1; !err && j < k; j++) {
        std::vector<double> ym = unit_means(dset->Z[list[j]], dset);
        for (int i = 0; i < n; i++) {
            sikvo_matrix_set(spec->data, i, j, ym[i]);
        }
        std::string title = std::string(series_label(dset, list[j])) + " (group means)";
        // With one y variable its name goes on the y axis below, so the item needs no title and
        // the key is switched off.
        err = add_item(spec.get(), 2, k > 2 ? title.c_str() : nullptr, GP_STYLE_POINTS);
    }
    if (err) {
        return err;
    }
    std::string xtitle = std::string(series_label(dset, xv)) + " (group means)";
    plotspec_set_title(spec.get(), 1, xtitle.c_str());
    if (k == 2) {
        std::string ytitle = std::string(series_label(dset, list[1])) + " (group means)";
        plotspec_set_title(spec.get(), 2, ytitle.c_str());
        spec->key_spec = GP_KEY_NONE;
    }
    err = set_literal_lines(spec.get(), lines);
    return err ? err : write_plot(spec.get());
}
