// Fitted curves, shaded bars, literal commands, the control-variable
// scatter and two-sample Q-Q plots.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "temp_home.h"
#include "test_stats_util.h"

namespace {

// Builds plots in memory or through the plotting calls, then checks them both as specs and as what
// the plot file gives back. For the fits, scatter makes a bare spec, plotspec_add_fit extends it,
// and read_back writes it to the dot directory and loads the file into a fresh spec. The command
// tests start from a dataset made by data3: a plotting call writes the current plot file and
// last_plot parses it. Specs and datasets sit in unique_ptr aliases, so an ASSERT that returns
// early still releases them.
struct spec_deleter {
    void operator()(plotspec *s) const { plotspec_destroy(s); }
};
using spec_ptr = std::unique_ptr<plotspec, spec_deleter>;

struct dset_deleter {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using dset_ptr = std::unique_ptr<dataset_record, dset_deleter>;

// A scatter of y = f(x) at x = 1..n, no curve yet.
spec_ptr scatter(double (*f)(double), int n = 12)
{
    spec_ptr spec(plotspec_new());
    // The matrix is stored column by column, so with n rows x fills val[0..n-1] and y starts at
    // val[n]. With n = 12, the point x = 3 is val[2] and its y is val[14].
    spec->data = sikvo_matrix_alloc(n, 2);
    spec->n_obs = spec->n_ok_obs = n;
    spec->n_data_cols = 2;
    for (int t = 0; t < n; t++) {
        double x = t + 1;
        spec->data->val[t] = x;
        spec->data->val[t + n] = f(x);
    }
    plotspec_add_line(spec.get());
    spec->lines[0].n_cols = 2;
    spec->lines[0].col_list = sikvo_consecutive_list_new(1, 2);
    spec->lines[0].style = GP_STYLE_POINTS;
    strcpy(spec->y_var_name, "y");
    strcpy(spec->x_var_name, "x");
    return spec;
}

// Writes the spec and parses the result into a new one, so whatever the caller finds in the
// returned spec came through the file. The path stays in both file_name fields, which lets a test
// read the text again or rewrite the same file. The checks are EXPECTs because gtest's ASSERT
// macros only work in functions returning void.
spec_ptr read_back(plotspec *spec, const char *name)
{
    std::string path = std::string(sikvo_dotdir()) + name;
    g_mkdir_with_parents(sikvo_dotdir(), 0755);
    g_strlcpy(spec->file_name, path.c_str(), sizeof spec->file_name);
    EXPECT_EQ(plotspec_write_file(spec, 0), 0);
    spec_ptr again(plotspec_new());
    g_strlcpy(again->file_name, path.c_str(), sizeof again->file_name);
    EXPECT_EQ(plotspec_read_file(again.get(), nullptr), 0);
    return again;
}

// Makes a dataset of n observations with the constant as series 0 and y, x, z as series 1 to 3;
// the lists in the tests use these numbers. The callbacks are plain function pointers, so the
// lambdas passed in cannot capture anything.
dset_ptr data3(int n, double (*y)(int), double (*x)(int), double (*z)(int))
{
    dset_ptr d(create_new_dataset(4, n, 0));
    const char *names[] = {"const", "y", "x", "z"};
    for (int i = 0; i < 4; i++) strcpy(d->varname[i], names[i]);
    for (int t = 0; t < n; t++) {
        d->Z[1][t] = y(t);
        d->Z[2][t] = x(t);
        d->Z[3][t] = z(t);
    }
    return d;
}

// Parses the library's current plot file, so a plotting call must have succeeded just before;
// otherwise the spec describes an earlier plot or the read fails. The dataset is handed to the
// reader, unlike in read_back.
spec_ptr last_plot(const dataset_record *d)
{
    spec_ptr spec(plotspec_new());
    g_strlcpy(spec->file_name, sikvo_plotfile(), sizeof spec->file_name);
    EXPECT_EQ(plotspec_read_file(spec.get(), d), 0);
    return spec;
}

} // namespace

// Data that lie exactly on each curve give back its coefficients, and the
// written file gives them back again.
TEST(PlotFit, ExactCurvesAreRecoveredAndSurviveTheFile)
{
    // Each case holds the fit kind, a noiseless curve, its coefficients with the constant first,
    // and the index in fit_coeffs where that kind keeps them. For the log-linear case the
    // coefficients belong to log y: exp(0.2 + 0.3x) must give 0.2 and 0.3.
    const struct {
        int kind;
        double (*f)(double);
        std::vector<double> want;
        int slot;
    } cases[] = {
        {PLOT_FIT_OLS, [](double x) { return 1.5 - 2 * x; }, {1.5, -2}, 0},
        {PLOT_FIT_QUADRATIC, [](double x) { return 1 + 0.5 * x - 0.25 * x * x; }, {1, 0.5, -0.25}, 1},
        {PLOT_FIT_CUBIC, [](double x) { return 2 - x + 0.1 * x * x + 0.01 * x * x * x; }, {2, -1, 0.1, 0.01}, 2},
        {PLOT_FIT_INVERSE, [](double x) { return 3 + 4 / x; }, {3, 4}, 3},
        {PLOT_FIT_LOGLIN, [](double x) { return exp(0.2 + 0.3 * x); }, {0.2, 0.3}, 4},
        {PLOT_FIT_LINLOG, [](double x) { return -1 + 2 * log(x); }, {-1, 2}, 5},
    };
    for (const auto &c : cases) {
        spec_ptr spec = scatter(c.f);
        ASSERT_EQ(plotspec_add_fit(spec.get(), c.kind), 0) << c.kind << sikvo_errmsg_get();
        ASSERT_EQ(spec->n_lines, 2);
        EXPECT_TRUE(plotspec_line_is_formula(spec.get(), 1));
        EXPECT_TRUE(spec->flags & GPT_AUTO_FIT);
        const sikvo_matrix *b = spec->fit_coeffs[c.slot];
        ASSERT_NE(b, nullptr);
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_NEAR(b->val[i], c.want[i], 1e-8) << c.kind;
        spec_ptr again = read_back(spec.get(), "fit.plt");
        EXPECT_EQ(again->fit_kind, c.kind);
        ASSERT_NE(again->fit_coeffs[c.slot], nullptr) << c.kind;
        for (size_t i = 0; i < c.want.size(); i++) {
            EXPECT_NEAR(again->fit_coeffs[c.slot]->val[i], c.want[i], 1e-8) << c.kind;
        }
    }
    // Two points are too few for a cubic, which has four coefficients, and for loess. The line
    // count afterwards shows that a refused fit leaves no half-made line behind.
    spec_ptr spec = scatter([](double x) { return x; }, 2);
    EXPECT_EQ(plotspec_add_fit(spec.get(), PLOT_FIT_CUBIC), ERR_TOO_FEW_OBS);
    EXPECT_EQ(plotspec_add_fit(spec.get(), PLOT_FIT_LOESS), ERR_TOO_FEW_OBS);
    EXPECT_EQ(spec->n_lines, 1);
}

std::string file_text(const plotspec *spec)
{
    return read_file(spec->file_name);
}

// The loess curve of a scatter (unsorted x with ties and outliers) is R's
// robust loess of degree 1 over half the points; it is drawn as a third
// data column sorted by x, comes back from the file, and gives way to a
// least-squares line again.
TEST(PlotFit, LoessCurveMatchesRAndSurvivesTheFile)
{
    std::vector<double> x = fixture_series("smooth_values.txt", "x");
    std::vector<double> y = fixture_series("smooth_values.txt", "y");
    std::vector<double> want = fixture_series("smooth_values.txt", "loess_1_0.5_1");
    ASSERT_EQ(x.size(), 40u);
    ASSERT_EQ(want.size(), 40u);
    // The zero function only gives the spec its shape of 40 rows and two columns; the loop below
    // overwrites both columns with the fixture's values.
    spec_ptr spec = scatter([](double) { return 0.0; }, 40);
    for (int t = 0; t < 40; t++) {
        spec->data->val[t] = x[t];
        spec->data->val[t + 40] = y[t];
    }
    ASSERT_EQ(plotspec_add_fit(spec.get(), PLOT_FIT_LOESS), 0) << sikvo_errmsg_get();
    ASSERT_EQ(spec->n_lines, 2);
    // A loess curve has no formula, so its values must go into the data matrix as a third column.
    // With 40 rows that column starts at val[80], the offset used below.
    ASSERT_EQ(spec->data->cols, 3);
    EXPECT_FALSE(plotspec_line_is_formula(spec.get(), 1));
    for (int t = 0; t < 40; t++) EXPECT_NEAR(spec->data->val[t + 80], want[t], 1e-9) << t;

    spec_ptr again = read_back(spec.get(), "loess.plt");
    // The text has to be taken now: again carries the same file name, so writing it below replaces
    // the file that spec wrote.
    std::string first = file_text(spec.get());
    EXPECT_NE(first.find("# loess automatic fit"), std::string::npos) << first;
    EXPECT_NE(first.find("using 1:2 smooth unique title \"loess fit\" w lines"), std::string::npos) << first;
    EXPECT_EQ(again->fit_kind, PLOT_FIT_LOESS);
    ASSERT_EQ(again->n_lines, 2);
    ASSERT_EQ(again->data->cols, 3);
    for (int t = 0; t < 40; t++) EXPECT_NEAR(again->data->val[t + 80], want[t], 1e-9) << t;
    ASSERT_EQ(plotspec_write_file(again.get(), 0), 0);
    // Writing the spec that was read back must give the same bytes, so nothing is lost or
    // reformatted on a round trip.
    EXPECT_EQ(file_text(again.get()), first);
    ASSERT_EQ(plotspec_write_file(again.get(), 1), 0);
    EXPECT_EQ(gnuplot_make_image(again->file_name), 0) << sikvo_errmsg_get();

    // Replacing loess by least squares must also drop the third data column, or the matrix would
    // keep values that no line uses.
    ASSERT_EQ(plotspec_add_fit(again.get(), PLOT_FIT_OLS), 0) << sikvo_errmsg_get();
    EXPECT_EQ(again->data->cols, 2);
    EXPECT_TRUE(plotspec_line_is_formula(again.get(), 1));
    spec_ptr ols = read_back(again.get(), "ols.plt");
    EXPECT_EQ(ols->fit_kind, PLOT_FIT_OLS);
    EXPECT_EQ(ols->n_data_cols, 2);
    // and back to loess from a formula
    ASSERT_EQ(plotspec_add_fit(ols.get(), PLOT_FIT_LOESS), 0);
    EXPECT_EQ(ols->data->cols, 3);
}

TEST(PlotFit, HiddenFitIsNotDrawn)
{
    spec_ptr spec = scatter([](double x) { return 2 * x; });
    ASSERT_EQ(plotspec_add_fit(spec.get(), PLOT_FIT_OLS), 0);
    // The flag affects only what is written. The spec keeps its fit, so clearing the flag brings
    // the curve back without another plotspec_add_fit.
    spec->flags |= GPT_FIT_HIDDEN;
    spec_ptr again = read_back(spec.get(), "hidden.plt");
    EXPECT_EQ(again->n_lines, 1);
    spec->flags &= ~GPT_FIT_HIDDEN;
    again = read_back(spec.get(), "shown.plt");
    EXPECT_EQ(again->n_lines, 2);
    // a hidden loess curve takes its data block with it
    ASSERT_EQ(plotspec_add_fit(spec.get(), PLOT_FIT_LOESS), 0);
    spec->flags |= GPT_FIT_HIDDEN;
    again = read_back(spec.get(), "hidden-loess.plt");
    EXPECT_EQ(again->n_lines, 1);
    // With the loess column left out of the file, the reader must see just the two columns and 12
    // points of the scatter.
    EXPECT_EQ(again->n_data_cols, 2);
    EXPECT_EQ(again->n_obs, 12);
}

TEST(PlotBars, DatePairsBecomeBarsInsideTheRange)
{
    std::string path = std::string(sikvo_dotdir()) + "bars.txt";
    g_mkdir_with_parents(sikvo_dotdir(), 0755);
    // The file mixes a comment, year:month pairs and decimal years, so the three bars cover both
    // date forms.
    g_file_set_contents(path.c_str(), "# recessions\n1980:01 1980:07\n1990:07 1991:03\n2001.25 2001.75\n", -1,
                        nullptr);
    spec_ptr spec(plotspec_new());
    // Between 1985 and 2000 only the 1990:07 to 1991:03 pair remains: the first bar ends in 1980
    // and the last begins in 2001.25. The wider range further down takes in all three.
    ASSERT_EQ(plotspec_add_bars_info(spec.get(), 1985, 2000, 0, 10, path.c_str()), 0) << sikvo_errmsg_get();
    ASSERT_EQ(spec->n_bars, 1);
    // Month m becomes the fraction (m - 1) / 12, so 1990:07 is 1990.5 and 1991:03 is about
    // 1991.167.
    EXPECT_NEAR(spec->bars->val[0], 1990 + 6.0 / 12, 1e-12);
    EXPECT_NEAR(spec->bars->val[1], 1991 + 2.0 / 12, 1e-12);
    ASSERT_EQ(plotspec_add_bars_info(spec.get(), 1970, 2010, 0, 10, path.c_str()), 0);
    EXPECT_EQ(spec->n_bars, 3);
    // The good first line must not hide the bad second one, and the message has to name the line
    // where reading failed.
    g_file_set_contents(path.c_str(), "1990:07 1991:03\nnot a date\n", -1, nullptr);
    EXPECT_EQ(plotspec_add_bars_info(spec.get(), 1970, 2010, 0, 10, path.c_str()), ERR_BAD_DATA);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "line 2"), nullptr);
}

TEST(PlotCommands, LiteralCommandsAreKeptAndUnsafeOnesRefused)
{
    dset_ptr d = data3(10, [](int t) { return 1.0 * t * t; }, [](int t) { return 1.0 * t; },
                       [](int t) { return 1.0 * (t % 3); });
    // A list begins with its own length. Here two series follow: y (1) and then x (2).
    int list[] = {2, 1, 2};
    ASSERT_EQ(gnuplot(list, "{ set key left top; set grid; }", d.get(), OPT_NONE), 0) << sikvo_errmsg_get();
    std::string text = read_file(sikvo_plotfile());
    EXPECT_NE(text.find("set grid"), std::string::npos) << text;
    // These literals would run a shell command, pipe the output, load another script, or use
    // gnuplot's backquote substitution. Each must be refused with a message as well as an error
    // code.
    const char *bad[] = {"{ system 'rm -rf x' }", "{ set output '|cat' }", "{ load 'other.gp' }",
                         "{ set title `id` }"};
    for (const char *lit : bad) {
        EXPECT_EQ(gnuplot(list, lit, d.get(), OPT_NONE), ERR_INVALID_ARG) << lit;
        EXPECT_NE(strstr(sikvo_errmsg_get(), "not allowed"), nullptr) << lit;
    }
}

// The slope of the adjusted scatter is the coefficient of x in the
// regression of y on x and z (the Frisch-Waugh-Lovell result), checked
// against the library's own least squares.
TEST(PlotCommands, ControlScatterSlopeIsThePartialCoefficient)
{
    dset_ptr d = data3(20, [](int t) { return 1 + 0.5 * t + 3 * sin(t) + 0.1 * (t % 4); },
                       [](int t) { return 0.5 * t + cos(t); }, [](int t) { return sin(t) + 0.05 * t; });
    // t2 is the last observation of the sample, counted from 0, so 19 takes in all 20.
    d->t2 = 19;
    // With OPT_C the third series is the control: y against x, both adjusted for z.
    int list[] = {3, 1, 2, 3};
    ASSERT_EQ(gnuplot(list, nullptr, d.get(), OPT_C), 0) << sikvo_errmsg_get();
    spec_ptr spec = last_plot(d.get());
    ASSERT_NE(spec->fit_coeffs[0], nullptr);
    // The regression list is y, constant, x, z, so coeff[0] is the constant and coeff[1] the
    // coefficient of x that the plot's slope must match.
    int reg[] = {4, 1, 0, 2, 3};
    MODEL m = lsq(reg, d.get(), OLS, OPT_NONE);
    ASSERT_EQ(m.errcode, 0);
    EXPECT_NEAR(spec->fit_coeffs[0]->val[1], m.coeff[1], 1e-8);
    // Both plotted variables are residuals from regressions with a constant and average zero, so
    // the fitted line passes through the origin.
    EXPECT_NEAR(spec->fit_coeffs[0]->val[0], 0, 1e-8);
    clear_model(&m);
    int two[] = {2, 1, 2};
    EXPECT_EQ(xy_plot_with_control(two, nullptr, d.get(), OPT_NONE), ERR_ARG_COUNT);
}

TEST(PlotCommands, TwoSeriesQQPlotPairsTheirQuantiles)
{
    dset_ptr d = data3(5, [](int t) { return 10.0 - t; }, [](int t) { return t * 2.0; },
                       [](int t) { return t == 2 ? NAN : 1.0 * t; });
    d->t2 = 4;
    // The first series goes on the horizontal axis, sorted: y runs 10 down to 6 but is expected as
    // 6 to 10. z lacks its third value, leaving 0, 1, 3, 4, so y is read at four evenly spaced
    // quantiles. Their positions among its five sorted values are 0, 4/3, 8/3 and 4, which
    // interpolate to 6, 7.333, 8.667 and 10.
    const struct {
        int a, b;
        std::vector<double> x, y;
    } cases[] = {
        {1, 2, {6, 7, 8, 9, 10}, {0, 2, 4, 6, 8}},
        // z has four values: each against the same quantile of y
        {1, 3, {6, 7 + 1.0 / 3, 8 + 2.0 / 3, 10}, {0, 1, 3, 4}},
    };
    for (const auto &c : cases) {
        int list[] = {2, c.a, c.b};
        ASSERT_EQ(qq_plot(list, d.get(), OPT_NONE), 0) << sikvo_errmsg_get();
        spec_ptr spec = last_plot(d.get());
        // The row count must be right before the loop runs, since the checks index the matrix by
        // the expected length.
        ASSERT_EQ(spec->n_obs, (int) c.x.size());
        for (size_t i = 0; i < c.x.size(); i++) {
            EXPECT_NEAR(spec->data->val[i], c.x[i], 1e-9) << c.b << " row " << i;
            EXPECT_NEAR(spec->data->val[i + spec->data->rows], c.y[i], 1e-9) << c.b << " row " << i;
        }
    }
    int three[] = {3, 1, 2, 3};
    EXPECT_EQ(qq_plot(three, d.get(), OPT_NONE), ERR_ARG_COUNT);
}
