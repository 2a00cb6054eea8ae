// The joint confidence region of two coefficients: the ellipse
// (b - b0)' V^-1 (b - b0) = c around the estimates, with the marginal
// t intervals of each coefficient as dashed lines.
#include <cmath>
#include <cstdio>
#include <string>
#include <Eigen/Dense>

#include "../plot/plot_internal.h"
#include "sikvo/modeltests.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// Writes a gnuplot script with its data inline: the ellipse outline, four dashed lines for the
// marginal intervals, and the point estimate. The inputs are checked and the covariance matrix
// factored before the plot file is opened, so a rejected call leaves no partial script. The three
// data blocks must follow the order of the plot command, each closed by its own "e" line.
constexpr int ELLIPSE_POINTS = 200;

// The blank line after the two points makes gnuplot break the curve, so separate segments in one
// block are not joined up.
void put_segment(FILE *fp, double x0, double y0, double x1, double y1)
{
    fprintf(fp, "%.10g %.10g\n%.10g %.10g\n\n", x0, y0, x1, y1);
}

} // namespace

int confidence_ellipse_plot(const sikvo_matrix *V, const double *b, double t, double c, double alpha,
                            const char *iname, const char *jname)
{
    // The negated comparisons also reject NaN critical values.
    if (V == nullptr || b == nullptr || V->rows != 2 || V->cols != 2 || !(c > 0) || !(t > 0) ||
        !(alpha > 0 && alpha < 1)) {
        sikvo_errmsg_set("confidence ellipse: the covariance matrix or the critical values are invalid");
        return ERR_INVALID_ARG;
    }
    Eigen::Matrix2d S;
    S << sikvo_matrix_get(V, 0, 0), sikvo_matrix_get(V, 0, 1), sikvo_matrix_get(V, 1, 0),
        sikvo_matrix_get(V, 1, 1);
    // Eigen's LLT reads only the lower triangle, so V is taken to be symmetric.
    Eigen::LLT<Eigen::Matrix2d> llt(S);
    if (llt.info() != Eigen::Success) {
        sikvo_errmsg_set("confidence ellipse: the covariance matrix is not positive definite");
        return ERR_INVALID_ARG;
    }
    const Eigen::Matrix2d L = llt.matrixL();
    const double r = std::sqrt(c), se0 = std::sqrt(S(0, 0)), se1 = std::sqrt(S(1, 1));
    int err = 0;
    FILE *fp = open_plot_input_file(PT_ELLIPSE, 0, &err);
    if (fp == nullptr) return err;
    const std::string xi = plotutil::gp_safe_text(iname ? iname : "b1");
    const std::string yj = plotutil::gp_safe_text(jname ? jname : "b2");
    // The numbers need a decimal point whatever the user's locale; the matching pop must run
    // before returning.
    sikvo_push_c_numeric_locale();
    fprintf(fp, "set title \"%.4g%% confidence ellipse and %.4g%% marginal intervals\"\n",
            100 * (1 - alpha), 100 * (1 - alpha));
    fprintf(fp, "set xlabel \"%s\"\nset ylabel \"%s\"\nset key off\n", xi.c_str(), yj.c_str());
    fputs("plot '-' using 1:2 with lines lt 1, '-' using 1:2 with lines dt 2 lt 2, "
          "'-' using 1:2 with points pt 7\n", fp);
    // The inclusive bound repeats the first angle at the end, which closes the curve.
    for (int k = 0; k <= ELLIPSE_POINTS; k++) {
        const double a = 2 * M_PI * k / ELLIPSE_POINTS;
        // With V = LL' and u on the unit circle, the offset rLu has quadratic form r^2 u'u = c, so
        // each point lies on the boundary.
        const Eigen::Vector2d p = Eigen::Vector2d(b[0], b[1]) + r * L * Eigen::Vector2d(std::cos(a), std::sin(a));
        fprintf(fp, "%.10g %.10g\n", p(0), p(1));
    }
    fputs("e\n", fp);
    const double x0 = b[0] - t * se0, x1 = b[0] + t * se0, y0 = b[1] - t * se1, y1 = b[1] + t * se1;
    const double ylo = b[1] - 1.2 * r * se1, yhi = b[1] + 1.2 * r * se1;
    const double xlo = b[0] - 1.2 * r * se0, xhi = b[0] + 1.2 * r * se0;
    put_segment(fp, x0, ylo, x0, yhi);
    put_segment(fp, x1, ylo, x1, yhi);
    put_segment(fp, xlo, y0, xhi, y0);
    put_segment(fp, xlo, y1, xhi, y1);
    fputs("e\n", fp);
    fprintf(fp, "%.10g %.10g\ne\n", b[0], b[1]);
    sikvo_pop_c_numeric_locale();
    return finalize_plot_input_file(fp);
}
