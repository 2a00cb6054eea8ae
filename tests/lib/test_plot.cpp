// Plot files: what the plotting commands write, the reader, the terminal and
// bounds lines, gnuplot runs and the refusal of hostile files.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "plot_readback.h"
#include "temp_home.h"

namespace {


// Joins the two strings with nothing between them, so the directory string has to bring its own
// trailing separator for the result to lie inside that directory.
std::string dotpath(const char *name)
{
    return std::string(sikvo_dotdir()) + name;
}

// Creates the directory before writing, because g_file_set_contents does not make missing parents.
// A file of the same name is replaced whole, so the loops below can reuse one name as long as each
// case finishes reading before the next one writes.
std::string write_temp(const char *name, const std::string &text)
{
    std::string path = dotpath(name);
    g_mkdir_with_parents(sikvo_dotdir(), 0755);
    g_file_set_contents(path.c_str(), text.c_str(), (gssize) text.size(), nullptr);
    return path;
}

// Hands the record back to the library's own destructor, so a dataset is released even when an
// ASSERT leaves the test early. unique_ptr does not call the deleter for a null pointer.
struct dset_deleter {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
using dset_ptr = std::unique_ptr<dataset_record, dset_deleter>;

// Quarterly data from 2000:1: y = 1 + 2x + a small wiggle, a dummy d and a
// factor f with three levels.
dset_ptr quarterly_data(int n = 24)
{
    dset_ptr d(create_new_dataset(5, n, 0));
    // The position in this array is the series number used in the lists below: 1 is y, 2 is x, 3
    // is d and 4 is f.
    const char *names[] = {"const", "y", "x", "d", "f"};
    for (int i = 0; i < 5; i++) strcpy(d->varname[i], names[i]);
    d->structure = TIME_SERIES;
    d->pd = 4;
    // Year and quarter are written as year.period, so 2000.1 stands for the first quarter and is
    // not a tenth of a year.
    d->sd0 = 2000.1;
    d->t1 = 0;
    d->t2 = n - 1;
    for (int t = 0; t < n; t++) {
        d->Z[2][t] = t * 0.5;
        // The wiggle runs through -0.25, 0 and 0.25 as t % 3 goes from 0 to 2. At t = 4, x is 2
        // and the wiggle is 0, so y is 5; at t = 3, x is 1.5 and y is 3.75.
        d->Z[1][t] = 1 + 2 * d->Z[2][t] + ((t % 3) - 1) * 0.25;
        d->Z[3][t] = t % 2;
        d->Z[4][t] = t % 3;
    }
    // One missing y gives the tests a gap to look for: with the default 24 rows, 23 are complete.
    // The fixed index 5 means that n has to be at least 6.
    d->Z[1][5] = NAN;
    return d;
}

struct spec_deleter {
    void operator()(plotspec *s) const { plotspec_destroy(s); }
};
using spec_ptr = std::unique_ptr<plotspec, spec_deleter>;

// Runs the reader on a fresh spec and returns that spec even when reading failed, so that a test
// can inspect what a refused file left behind. Callers have to check *err before they rely on the
// contents. dset may be null, for files that are read without any dataset.
spec_ptr read_spec(const std::string &path, const dataset_record *dset, int *err)
{
    spec_ptr spec(plotspec_new());
    g_strlcpy(spec->file_name, path.c_str(), sizeof spec->file_name);
    *err = plotspec_read_file(spec.get(), dset);
    return spec;
}

// Takes the size from the PNG header without decoding the image. The result is 0 on success; it is
// 1, with *w and *h untouched, when the file is too short or lacks the signature.
int png_size(const std::string &path, int *w, int *h)
{
    std::string s = read_file(path);
    // The header begins with 8 signature bytes, a 4-byte chunk length and a 4-byte chunk type,
    // which puts the width at offset 16 and the height at 20, so 24 bytes are the least needed.
    // The comparison starts at offset 1 because the first signature byte is not a letter.
    if (s.size() < 24 || s.compare(1, 3, "PNG") != 0) return 1;
    // Assembles four bytes with the most significant first. The casts matter where char is signed:
    // 640 is stored as 0, 0, 2, 128, giving 2 * 256 + 128, while an uncast 128 would turn negative
    // and set all the high bits.
    auto be32 = [&](size_t k) {
        return ((unsigned char) s[k] << 24) | ((unsigned char) s[k + 1] << 16) |
               ((unsigned char) s[k + 2] << 8) | (unsigned char) s[k + 3];
    };
    *w = (int) be32(16);
    *h = (int) be32(20);
    return 0;
}

// One row of the table below: the command to run, what the reader should find in the file it
// wrote, and the pixel size of the drawn image. The name also becomes part of the test's name, so
// it has to stay unique once punctuation is replaced.
struct plot_kind {
    const char *name;
    std::function<int(const dataset_record *)> make;
    int type;
    int n_lines;
    int n_obs;
    int width, height;
};

// Builds the library's kind of list from plain series numbers and passes it to fn, which lets
// gnuplot and boxplots share the table's short form. The list is freed as soon as fn returns, so
// fn must not hold on to the pointer.
int list_plot(const dataset_record *d, std::initializer_list<int> vars, sikvo_opt opt,
              int (*fn)(const int *, const char *, const dataset_record *, sikvo_opt))
{
    int *list = sikvo_list_new((int) vars.size());
    // Filling starts at 1 because slot 0 of a list holds the number of elements; {1, 2} becomes 2,
    // 1, 2.
    int i = 1;
    for (int v : vars) list[i++] = v;
    int err = fn(list, nullptr, d, opt);
    free(list);
    return err;
}

// Five lags in each array, matching the count of 5 passed to plot_correlogram and the five rows
// expected from its file.
const double acf[] = {0.8, 0.6, 0.35, 0.1, -0.05};
const double pacf[] = {0.8, -0.1, 0.05, -0.2, 0.02};
const double mids[] = {1, 2, 3, 4};
// Serves twice: as the relative frequencies of the four bins in mids, where they add up to 1, and
// as the four ordinates of the periodogram.
const double freqs[] = {0.1, 0.4, 0.3, 0.2};

// A normal-looking distribution in four bins, and its gamma counterpart.
FreqDist *sample_freq(int dist)
{
    // Everything here is static because the returned struct points into these arrays after the
    // function has ended. Callers share that one struct and must not free it; a later call changes
    // its dist.
    static double mid[] = {1, 2, 3, 4};
    static double ends[] = {0.5, 1.5, 2.5, 3.5, 4.5};
    static int f[] = {2, 8, 7, 3};
    static FreqDist fd;
    strcpy(fd.varname, "x");
    fd.numbins = 4;
    fd.n = 20;
    // The figures agree with the bins: the counts 2, 8, 7 and 3 add up to n = 20, and (2*1 + 8*2 +
    // 7*3 + 3*4) / 20 = 51 / 20 = 2.55. Changing a count means changing these as well.
    fd.xbar = 2.55;
    fd.sdx = 0.9;
    fd.midpt = mid;
    fd.endpt = ends;
    fd.f = f;
    fd.dist = dist;
    return &fd;
}

// The third number in a row counts the rows written to the plot file, which need not be the length
// of the series. A boxplot of two series has 2 rows, one for each box, and y split by f has 3, one
// for each level. Line counts likewise include drawn extras: the scatter of one pair has 2, its
// points and its fit.
const plot_kind kinds[] = {
    {"time series", [](const dataset_record *d) { return list_plot(d, {1, 2}, OPT_T, gnuplot); },
     PT_GENERIC, 2, 24, 640, 480},
    {"scatter with fit", [](const dataset_record *d) { return list_plot(d, {1, 2}, OPT_NONE, gnuplot); },
     PT_GENERIC, 2, 24, 640, 480},
    {"impulses", [](const dataset_record *d) { return list_plot(d, {1, 2}, OPT_M | OPT_F, gnuplot); },
     PT_GENERIC, 1, 24, 640, 480},
    {"dummy", [](const dataset_record *d) { return list_plot(d, {1, 2, 3}, OPT_Z, gnuplot); },
     PT_DUMMY_SCATTER, 2, 24, 640, 480},
    {"boxplots", [](const dataset_record *d) { return list_plot(d, {1, 2}, OPT_O, boxplots); },
     PT_BOXPLOTS, 3, 2, 640, 480},
    {"factorized boxplots", [](const dataset_record *d) { return list_plot(d, {1, 4}, OPT_Z, boxplots); },
     PT_BOXPLOTS, 2, 3, 640, 480},
    {"qq plot", [](const dataset_record *d) {
         // A list of one series, y. Its missing value has no place among the quantiles, hence 23
         // rows and not 24.
         int list[] = {1, 1};
         return qq_plot(list, d, OPT_NONE);
     }, PT_QQ, 2, 23, 640, 480},
    {"fitted-actual", [](const dataset_record *d) {
         // The range 2 to 20 includes both ends, which gives 19 rows. The missing y at t = 5 lies
         // inside it and still counts as a row, unlike in the qq plot.
         return plot_fitted_actual(d->Z[1], d->Z[2], "y", 2, 20, d);
     }, PT_FIT_ACTUAL, 2, 19, 640, 480},
    {"frequency", [](const dataset_record *) { return plot_freq_values(mids, freqs, 4, 1.0, "x"); },
     PT_FREQ_SIMPLE, 1, 4, 640, 480},
    {"frequency with normal", [](const dataset_record *) { return plot_freq(sample_freq(D_NORMAL), D_NORMAL, 0); },
     PT_FREQ_NORMAL, 2, 4, 640, 480},
    {"frequency with gamma", [](const dataset_record *) { return plot_freq(sample_freq(D_GAMMA), D_GAMMA, 0); },
     PT_FREQ_GAMMA, 2, 4, 640, 480},
    {"correlogram", [](const dataset_record *) { return plot_correlogram(acf, pacf, 5, 100, "y"); },
     PT_CORRELOGRAM, 4, 5, 640, 480},
    {"periodogram", [](const dataset_record *) { return plot_periodogram(freqs, 4, 10, "y"); },
     PT_PERIODOGRAM, 1, 4, 640, 480},
};

// Needs no members of its own: each test gets its table row through GetParam and builds its own
// dataset, so the cases share no dataset or spec.
class PlotKinds : public ::testing::TestWithParam<plot_kind> {};

// Each kind: written by its command, read back, written again unchanged;
// then drawn by gnuplot into a PNG of the expected size, with a bounds file
// that the reader takes.
TEST_P(PlotKinds, RoundTripAndRender)
{
    const plot_kind &k = GetParam();
    dset_ptr d = quarterly_data();
    // The later steps all work from the file this command writes, so a failure here ends the case,
    // with the library's message attached.
    ASSERT_EQ(k.make(d.get()), 0) << sikvo_errmsg_get();
    std::string path = sikvo_plotfile();
    ASSERT_FALSE(path.empty());
    std::string first = read_file(path);
    int err = 0;
    spec_ptr spec = read_spec(path, d.get(), &err);
    ASSERT_EQ(err, 0) << first;
    EXPECT_EQ(spec->plot_type, k.type);
    EXPECT_EQ(spec->n_lines, k.n_lines);
    EXPECT_EQ(spec->n_obs, k.n_obs);
    // Comparing the whole text catches any setting that the reader drops or the writer renders
    // differently, including those with no expectation of their own here.
    EXPECT_EQ(print_spec(spec.get()), first);

    // Overwrites the command's file, since the spec's file name is that same path. The original
    // text was saved in first beforehand, so the comparison above is not affected.
    ASSERT_EQ(plotspec_write_file(spec.get(), 1), 0);
    ASSERT_EQ(gnuplot_make_image(spec->file_name), 0) << sikvo_errmsg_get();
    int w = 0, h = 0;
    // The image has a fixed name in the dot directory and is replaced by the next drawing, so its
    // size has to be read before anything else is drawn. Tests that draw cannot run side by side
    // on one dot directory.
    ASSERT_EQ(png_size(dotpath("sikvotmp.png"), &w, &h), 0);
    EXPECT_EQ(w, k.width);
    EXPECT_EQ(h, k.height);
    png_bounds b;
    // Has to follow the drawing, because the bounds describe the image just made.
    ASSERT_EQ(get_png_bounds_info(&b), 0);
    EXPECT_EQ(b.width, k.width);
    EXPECT_EQ(b.height, k.height);
    // The strict comparisons also catch a bounds record left at zero, which would pass a test for
    // equality or order alone.
    EXPECT_LT(b.xleft, b.xright);
    EXPECT_LT(b.ybot, b.ytop);
    EXPECT_LT(b.xmin, b.xmax);
    // Reading the bounds uses up their file, so stale bounds cannot be mistaken for those of a
    // later image.
    EXPECT_FALSE(g_file_test(dotpath("sikvotmp.png.bounds").c_str(), G_FILE_TEST_EXISTS));
    g_remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Plot, PlotKinds, ::testing::ValuesIn(kinds),
                         [](const auto &info) {
                             std::string s = info.param.name;
                             // GoogleTest takes letters, digits and underscores in the names of
                             // parameterised tests, so "fitted-actual" becomes "fitted_actual".
                             for (auto &c : s) if (!g_ascii_isalnum(c)) c = '_';
                             return s;
                         });

TEST(PlotCommands, ScatterCarriesTheOlsFit)
{
    dset_ptr d = quarterly_data();
    // Two elements follow the leading count: y for the vertical axis, then x for the horizontal
    // one.
    int list[] = {2, 1, 2};
    ASSERT_EQ(gnuplot(list, nullptr, d.get(), OPT_NONE), 0);
    int err = 0;
    spec_ptr spec = read_spec(sikvo_plotfile(), d.get(), &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(spec->fit_kind, PLOT_FIT_OLS);
    EXPECT_TRUE(spec->flags & GPT_AUTO_FIT);
    ASSERT_NE(spec->fit_coeffs[0], nullptr);
    // the wiggle ((t % 3) - 1) / 4 is orthogonal enough that the slope
    // stays close to 2; the exact values come from the normal equations
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int m = 0;
    for (int t = 0; t < d->n; t++) {
        // Rows without y have to stay out of both passes, or the sums would become NaN. The first
        // pass gathers the means over the 23 remaining rows and the second the deviations from
        // them, so the two must skip the same rows.
        if (std::isnan(d->Z[1][t])) continue;
        sx += d->Z[2][t]; sy += d->Z[1][t]; m++;
    }
    for (int t = 0; t < d->n; t++) {
        if (std::isnan(d->Z[1][t])) continue;
        sxx += (d->Z[2][t] - sx / m) * (d->Z[2][t] - sx / m);
        sxy += (d->Z[2][t] - sx / m) * (d->Z[1][t] - sy / m);
    }
    // The coefficient vector holds the intercept first and the slope second. The expected slope is
    // sxy / sxx, and the intercept is the mean of y less the slope times the mean of x.
    EXPECT_NEAR(spec->fit_coeffs[0]->val[1], sxy / sxx, 1e-8);
    EXPECT_NEAR(spec->fit_coeffs[0]->val[0], sy / m - sxy / sxx * sx / m, 1e-8);
    ASSERT_NE(spec->regression_list, nullptr);
    // After the count, the list holds the dependent series y in slot 1 and the regressor x in slot
    // 3.
    EXPECT_EQ(spec->regression_list[1], 1);
    EXPECT_EQ(spec->regression_list[3], 2);
    EXPECT_EQ(spec->n_ok_obs, 23);
    // The incomplete row stays in the matrix as NaN and is merely left out of n_ok_obs. Column 0
    // holds the x values, so y is in column 1.
    EXPECT_TRUE(std::isnan(sikvo_matrix_get(spec->data, 5, 1)));
}

TEST(PlotCommands, BadInputIsRefused)
{
    dset_ptr d = quarterly_data();
    // Both lists start with their count: one names a single series where a scatter needs a pair,
    // and bad asks for series 9 in a dataset that ends at 4.
    int one[] = {1, 1};
    int bad[] = {2, 1, 9};
    EXPECT_EQ(gnuplot(one, nullptr, d.get(), OPT_NONE), ERR_ARG_COUNT);
    EXPECT_EQ(gnuplot(bad, nullptr, d.get(), OPT_NONE), ERR_UNKNOWN_SERIES);
    EXPECT_EQ(gnuplot(one, nullptr, nullptr, OPT_T), ERR_NO_DATA);
    EXPECT_NE(sikvo_command_handler(GNUPLOT), nullptr);
    EXPECT_NE(sikvo_command_handler(BOXPLOT), nullptr);
    int n = 0;
    sikvo_command_options(GNUPLOT, &n);
    EXPECT_EQ(n, 6);
}

// Files that claim more than they hold, and hostile commands.
struct bad_file {
    // The err field is the exact code expected from the reader. The table tells 1 from 2, so a
    // file that is refused for another reason than the one its name gives can still fail its case.
    const char *name;
    const char *text;
    int err;
};

const bad_file bad_files[] = {
    {"literal count beyond the end",
     "# literal lines = 1000\nset grid\nplot \\\n'-' using 1:2 notitle\n1 2\ne\n", 2},
    {"literal block without end", "# start literal lines\nset grid\n$d << EOD\n1 2\nEOD\n", 2},
    {"huge bar count", "# n_bars = 100000\nplot \\\n'-' using 1:2 notitle\n1 2\ne\n", 2},
    {"short second block",
     "plot \\\n'-' using 1:2 notitle, \\\n'-' using 1:2 notitle\n1 2\n2 3\ne\n1 4\ne\n", 1},
    {"longer second block",
     "plot \\\n'-' using 1:2 notitle, \\\n'-' using 1:2 notitle\n1 2\ne\n1 4\n2 5\ne\n", 1},
    {"row with missing field", "plot \\\n'-' using 1:2 notitle\n1 2\n2\ne\n", 1},
    {"unhandled header line", "frobnicate\nplot \\\nx notitle\n", 1},
    {"no plot command", "set grid\n$d << EOD\n1 2\nEOD\n", 2},
    {"no data rows", "plot \\\nx notitle\n", 1},
    {"line type 9", "set linetype 9 lc rgb \"#ff0000\"\nplot \\\n'-' using 1:2 notitle\n1 2\ne\n", 1},
    {"bad timefmt", "set timefmt \"%Y\"\nplot \\\n'-' using 1:2 notitle\n1 2\ne\n", 1},
    // every data line would be written out a thousand million fields wide
    {"huge using column", "plot \\\n'-' using 1:1111111111111111113 notitle\n1 2\ne\n", 1},
};

class BadPlotFiles : public ::testing::TestWithParam<bad_file> {};

TEST_P(BadPlotFiles, AreRefused)
{
    // These files are read without a dataset, so the verdict rests on the text alone.
    std::string path = write_temp("bad.plt", GetParam().text);
    int err = 0;
    spec_ptr spec = read_spec(path, nullptr, &err);
    EXPECT_EQ(err, GetParam().err);
    // A refused file must leave no half-filled matrix in the spec, even when rows had already been
    // read before the error appeared, as with the longer second block.
    EXPECT_EQ(spec->data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Plot, BadPlotFiles, ::testing::ValuesIn(bad_files),
                         [](const auto &info) {
                             std::string s = info.param.name;
                             for (auto &c : s) if (!g_ascii_isalnum(c)) c = '_';
                             return s;
                         });

// A function item's formula ends at its title or at its style.
TEST(PlotReader, FormulaItems)
{
    struct {
        const char *item;
        // A null title means that the case makes no claim about it. The first case shows the
        // default: an item with neither title nor notitle is titled with its own formula.
        const char *formula, *title;
        int style;
    } cases[] = {
        {"1.0 w lines", "1.0", "1.0", GP_STYLE_LINES},
        {"x**2 notitle w lines", "x**2", nullptr, GP_STYLE_LINES},
        {"sin(x) with points title \"s\"", "sin(x)", "s", GP_STYLE_POINTS},
        {"normcdf(x) title \"normal CDF\" w lines", "normcdf(x)", "normal CDF", GP_STYLE_LINES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        // There are no data rows here, and bad_files expects a plain formula item without data to
        // be refused. The leading comment names a plot type that consists of curves, which is the
        // main difference between the two files.
        std::string text = std::string("# plot of curve\nplot \\\n") + c.item + "\n";
        int err = 0;
        spec_ptr spec = read_spec(write_temp("formula.plt", text), nullptr, &err);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        ASSERT_EQ(spec->n_lines, 1);
        EXPECT_STREQ(spec->lines[0].formula, c.formula);
        if (c.title != nullptr) {
            EXPECT_STREQ(spec->lines[0].title, c.title);
        }
        EXPECT_EQ(spec->lines[0].style, c.style);
    }
    // parametric items are pairs, whose comma does not part them
    std::string text = "# probability distribution\nset parametric\nset trange [-4.5:4.5]\n"
                       "plot \\\nt,stud(t,df1) title \"t(10)\" w lines, t,normal(t,0,1) title \"N\" w lines\n";
    int err = 0;
    spec_ptr spec = read_spec(write_temp("parametric.plt", text), nullptr, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    // Three commas lie outside brackets and quotes, and just the middle one parts the items.
    // Splitting at each of them would give four items, and counting those inside the function
    // calls still more.
    ASSERT_EQ(spec->n_lines, 2);
    EXPECT_STREQ(spec->lines[0].formula, "t,stud(t,df1)");
    EXPECT_STREQ(spec->lines[1].formula, "t,normal(t,0,1)");
}

TEST(PlotReader, OutOfRangeUserLinesAreIgnored)
{
    // The plot has one item, so of the three indices 0 is usable while 7 and -1 fall outside the
    // lines array. The file is still accepted, and the flag lands on item 0.
    std::string path = write_temp("user.plt",
        "# 3 user-defined lines: 0 7 -1\nplot \\\n'-' using 1:2 notitle\n1 2\n2 3\ne\n");
    int err = 0;
    spec_ptr spec = read_spec(path, nullptr, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(spec->n_lines, 1);
    EXPECT_EQ(spec->lines[0].line_flags, GP_LINE_USER);
}

// Several items on the command's own line are as many items; commas
// inside titles and function arguments do not split them.
TEST(PlotReader, ItemsOnOneLine)
{
    const struct {
        const char *text;
        std::vector<std::string> titles;
        std::vector<std::string> formulas;   // "" for a data item
        // Items share one x column and add their own columns to it. The first case needs 1 for x,
        // 1 for each of the two lines and 2 for the error bars, 5 in all; a function item adds
        // none.
        int data_cols;
        std::vector<int> styles;
    } cases[] = {
        {"plot '-' using 1:2 title \"y\" with lines, '-' using 1:2 title \"forecast\" with lines, "
         "'-' using 1:2:3 title \"95% interval\" with yerrorbars\n1 2\n2 3\ne\n1 4\n2 5\ne\n1 4 1\n2 5 1\ne\n",
         {"y", "forecast", "95% interval"}, {"", "", ""}, 5,
         {GP_STYLE_LINES, GP_STYLE_LINES, GP_STYLE_ERRORBARS}},
        {"plot '-' using 1:2 title \"a, b\" w points, atan2(x, 1) title \"f\" w lines\n1 2\n2 3\ne\n",
         {"a, b", "f"}, {"", "atan2(x, 1)"}, 2, {GP_STYLE_POINTS, GP_STYLE_LINES}},
        {"plot \\\n'-' using 1:2 title \"p\" w lines, \\\n'-' using 1:2 title \"q\" w lines\n1 2\ne\n1 3\ne\n",
         {"p", "q"}, {"", ""}, 3, {GP_STYLE_LINES, GP_STYLE_LINES}},
        {"set parametric\nplot t,sin(t) title \"curve\" w lines, '-' using 1:2 title \"d\" w points\n1 2\n2 3\ne\n",
         {"curve", "d"}, {"t,sin(t)", ""}, 2, {GP_STYLE_LINES, GP_STYLE_POINTS}},
    };
    for (const auto &c : cases) {
        int err = 0;
        spec_ptr spec = read_spec(write_temp("items.plt", c.text), nullptr, &err);
        ASSERT_EQ(err, 0) << c.text;
        // This has to stop the case on a mismatch, because the loop below uses n_lines to index
        // the expected vectors.
        ASSERT_EQ(spec->n_lines, (int) c.titles.size()) << c.text;
        for (int i = 0; i < spec->n_lines; i++) {
            const char *title = spec->lines[i].title;
            // A null pointer is turned into an empty string first, since building a std::string
            // from null is undefined. The tables can then write "" for a title or formula that is
            // absent.
            EXPECT_EQ(title != nullptr ? std::string(title) : std::string(), c.titles[i]) << c.text;
            const char *f = spec->lines[i].formula;
            EXPECT_EQ(f != nullptr ? std::string(f) : std::string(), c.formulas[i]) << c.text;
            EXPECT_EQ(spec->lines[i].style, c.styles[i]) << c.text << " item " << i;
        }
        EXPECT_EQ(spec->n_data_cols, c.data_cols) << c.text;
    }
}

// Labels are kept for at most 250 rows, and only when every row has one.
TEST(PlotReader, RowLabels)
{
    // The two loops give four files, and just the one with 250 rows and no gap keeps its labels.
    // That pins the limit as inclusive.
    for (int rows : {250, 251}) {
        for (int hole : {0, 1}) {
            std::string text = "plot \\\n'-' using 1:2 notitle\n";
            for (int t = 0; t < rows; t++) {
                text += std::to_string(t) + " " + std::to_string(2 * t);
                // With hole set, row 3 is the one row without a label, and that is enough to
                // discard the labels of all the others.
                if (!(hole && t == 3)) text += " # obs" + std::to_string(t);
                text += "\n";
            }
            text += "e\n";
            int err = 0;
            spec_ptr spec = read_spec(write_temp("labels.plt", text), nullptr, &err);
            ASSERT_EQ(err, 0);
            bool kept = rows <= 250 && !hole;
            EXPECT_EQ(spec->markers != nullptr, kept) << rows << " " << hole;
            if (kept) {
                // The stored label is the text after the comment sign, without the sign or the
                // space that follows it.
                EXPECT_STREQ(spec->markers[7], "obs7");
            }
        }
    }
}

TEST(PlotReader, HeaderSettings)
{
    // Many settings share one file so that their interplay is tested too: a repeated xtics line, a
    // grid set both outside and inside the literal block, and a line type that competes with an
    // item's own width.
    std::string path = write_temp("hdr.plt",
        "# timeseries 4 (letterbox)\n# scale = 2.5\n# fontspec: Sans,10\n"
        "set linetype 2 lc rgb \"#00ff00\" lw 3\n"
        "set xrange [*:10]\nset logscale y\nset xtics 1\nset xtics 2\nset grid ytics\n"
        "set label \"peak\" at 3,4 right\nset arrow from 0,0 to 1,1 nohead lt 0\n"
        "set title \"a \\\"b\\\"\"\n"
        "# start literal lines\nset grid\nset style line 1 lc rgb \"red\"\n# end literal lines\n"
        "plot \\\n'-' using 1:2 title \"y\" w lines lw 2, \\\n'-' using 1:2 notitle w points\n"
        "1 2\ne\n1 3\ne\n");
    int err = 0;
    spec_ptr spec = read_spec(path, nullptr, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(spec->frequency, 4);
    EXPECT_TRUE(spec->flags & GPT_TS);
    EXPECT_TRUE(spec->flags & GPT_LETTERBOX);
    // The 2.5 in the file is not taken over and the scale stays at 1, while the file as a whole is
    // still read without error.
    EXPECT_DOUBLE_EQ(spec->scale, 1.0);
    EXPECT_STREQ(spec->font, "Sans,10");
    // An asterisk in a range leaves that end to gnuplot, and the spec records this as NaN. The
    // other end keeps its number.
    EXPECT_TRUE(std::isnan(spec->ranges[0][0]));
    EXPECT_DOUBLE_EQ(spec->ranges[0][1], 10);
    EXPECT_DOUBLE_EQ(spec->log_bases[1], 10);
    // The second xtics line adds to the first instead of replacing it, and the two are joined by a
    // space.
    EXPECT_STREQ(spec->x_tics, "1 2");
    // The ytics line sets the horizontal grid alone; the other flag comes from the plain "set
    // grid" inside the literal block. That line is then absent from the literal lines, which is
    // why one remains below.
    EXPECT_EQ(spec->flags & (GPT_GRID_X | GPT_GRID_Y), GPT_GRID_X | GPT_GRID_Y);
    ASSERT_EQ(spec->n_labels, 1);
    EXPECT_STREQ(spec->labels[0].text, "peak");
    EXPECT_EQ(spec->labels[0].just, 2);
    ASSERT_EQ(spec->n_arrows, 1);
    // The flag for dots comes from line type 0. Equality also shows that nohead left the head flag
    // unset.
    EXPECT_EQ(spec->arrows[0].flags, GP_ARROW_DOTS);
    ASSERT_EQ(spec->n_literal_lines, 1);
    EXPECT_STREQ(spec->literal_lines[0], "set style line 1 lc rgb \"red\"");
    ASSERT_EQ(spec->n_lines, 2);
    EXPECT_FLOAT_EQ(spec->lines[0].width, 2.0f);     // its own width stays
    EXPECT_FLOAT_EQ(spec->lines[1].width, 3.0f);     // the style's width
    // Line type 2 belongs to the second item, which has index 1. Line types count from 1 and the
    // lines array from 0.
    EXPECT_STREQ(spec->lines[1].color, "#00ff00");
    EXPECT_EQ(spec->lines[0].style, GP_STYLE_LINES);
    EXPECT_STREQ(spec->lines[0].title, "y");
    // The file calls itself a time series, but no dataset is there to confirm it, so no fit can be
    // offered.
    EXPECT_EQ(spec->fit_kind, PLOT_FIT_NA);
}

struct set_case {
    const char *line;
    int err;
};

TEST(PlotReader, SetLines)
{
    const set_case cases[] = {
        {"set linetype 9 lc rgb \"#ff0000\"", 1},
        {"set xrange [a:b]", 1},
        {"set logscale y 1", 1},
        {"set timefmt \"%Y\"", 1},
        {"set linetype 1 lc rgb \"ab\"", 2},
        {"set xrange [1:2]", 0},
        {"set key right bottom", 0},
        {"set whatever 3", 0},
    };
    for (const auto &c : cases) {
        spec_ptr spec(plotspec_new());
        // Spec and styles are made afresh for each line, so that a setting from one case cannot
        // change the result of the next.
        gp_linestyle styles[GP_N_LINESTYLES] = {};
        EXPECT_EQ(parse_gp_set_line(spec.get(), c.line, styles, nullptr), c.err) << c.line;
    }
    spec_ptr spec(plotspec_new());
    int keep = 0;
    // No style array is passed here, just the flag. The flag goes to 1 for a line type that cannot
    // be used, which tells the caller to leave the line among the literal ones.
    EXPECT_EQ(parse_gp_set_line(spec.get(), "set linetype 9 lw 2", nullptr, &keep), 1);
    EXPECT_EQ(keep, 1);
    // Reset by hand so that the 1 below must come from this call. The grid line shows that the
    // flag does not exclude use: it is raised although the line also sets the spec's grid flag.
    keep = 0;
    parse_gp_set_line(spec.get(), "set grid ytics", nullptr, &keep);
    EXPECT_EQ(keep, 1);
    EXPECT_EQ(spec->flags & (GPT_GRID_X | GPT_GRID_Y), GPT_GRID_Y);
    EXPECT_EQ(parse_gp_unset_line(spec.get(), "unset key"), 0);
    EXPECT_EQ(spec->key_spec, GP_KEY_NONE);
    EXPECT_EQ(parse_gp_unset_line(spec.get(), "unset frob"), 1);
}

// A literal line type colours the item of that number when the item has
// no colour of its own, and leaves the literal lines; one the reader
// cannot use stays literal.
TEST(PlotReader, LiteralLineTypesColourTheirItems)
{
    std::string path = write_temp("literal_lt.plt",
        "# start literal lines\nset linetype 2 lc rgb \"#00ff00\" lw 2\nset linetype 9 lc rgb \"#0000ff\"\n"
        "# end literal lines\nplot \\\n'-' using 1:2 notitle w lines lt 1, \\\n"
        "'-' using 1:2 notitle w lines lt 2\n0 1\n1 2\ne\n0 3\n1 4\ne\n");
    int err = 0;
    spec_ptr spec = read_spec(path, nullptr, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(spec->n_lines, 2);
    // The first item has no matching line type, so its colour stays empty. The colour is a
    // character array in the item, so the test is for an empty string and not for null.
    EXPECT_STREQ(spec->lines[0].color, "");
    EXPECT_STREQ(spec->lines[1].color, "#00ff00");
    EXPECT_FLOAT_EQ(spec->lines[1].width, 2);
    ASSERT_EQ(spec->n_literal_lines, 1);
    EXPECT_STREQ(spec->literal_lines[0], "set linetype 9 lc rgb \"#0000ff\"");
}

// The bounds file that gnuplot writes beside the image.
TEST(PlotBounds, Reading)
{
    const struct {
        const char *text;
        int err;
        // The size comes from term_size, with the third number as divisor: 1280 960 2 gives 640 by
        // 480. Without that line both stay 0, which is not an error. A decimal comma is accepted,
        // so 10,25 reads as 10.25.
        int width, height;
        double xmax;
    } cases[] = {
        {"pixel_bounds: 52 614 27 465\ndata_bounds: 0 100 -1 1\nterm_size: 1280 960 2\n", 0, 640, 480, 100},
        {"pixel_bounds: 52 614 27 465\ndata_bounds: 0,5 10,25 -1 1\n", 0, 0, 0, 10.25},
        {"pixel_bounds: 0 0 0 0\ndata_bounds: 0 0 0 0\nterm_size: 640 480 0\n", 5, 0, 0, 0},
        {"pixel_bounds: 0 0 0 0\ndata_bounds: 0 10 0 1\n", 4, 0, 0, 10},
        {"pixel_bounds: 1 2\ndata_bounds: 0 10 0 1\n", 4, 0, 0, 10},
        {"", 4, 0, 0, 0},
    };
    for (const auto &c : cases) {
        std::string path = write_temp("b.bounds", c.text);
        // Left uninitialised on purpose of the checks below: the zeros they expect after an empty
        // or failed read must be put there by the reader. Values it did understand survive an
        // error, as xmax = 10 does in the rows with code 4.
        png_bounds b;
        EXPECT_EQ(read_png_bounds_file(path.c_str(), &b), c.err) << c.text;
        EXPECT_EQ(b.width, c.width) << c.text;
        EXPECT_EQ(b.height, c.height) << c.text;
        EXPECT_DOUBLE_EQ(b.xmax, c.xmax) << c.text;
    }
    png_bounds b;
    // A missing file has its own code, 3, apart from the 4 for a file that exists but holds
    // nothing usable.
    EXPECT_EQ(read_png_bounds_file(dotpath("no-such.bounds").c_str(), &b), 3);
}

TEST(PlotTerminal, LinesAndSizes)
{
    char buf[512];
    spec_ptr spec(plotspec_new());
    // The function fills buf and returns it, so the next check can look at buf directly.
    EXPECT_EQ(strncmp(get_png_line_for_plotspec(spec.get(), buf, sizeof buf), "set term png", 12), 0);
    EXPECT_NE(strstr(buf, "size 640,480"), nullptr);
    spec->plot_type = PT_ROOTS;
    spec->flags = GPT_LETTERBOX;
    EXPECT_NE(strstr(get_png_line_for_plotspec(spec.get(), buf, sizeof buf), "size 680,400"), nullptr);
    spec->flags = GPT_XL | GPT_LARGE;
    spec->scale = 1.2;
    spec->plot_type = PT_GENERIC;
    // Without the scale this size is 680 by 680, and 680 * 1.2 = 816. The same spec served the
    // earlier checks, so flags, scale and type are all set again before the call.
    EXPECT_NE(strstr(get_png_line_for_plotspec(spec.get(), buf, sizeof buf), "size 816,816"), nullptr);
    EXPECT_TRUE(set_print_line("set print 'x'"));
    EXPECT_TRUE(set_print_line("print \"pixel_bounds: \" . 1"));
    EXPECT_FALSE(set_print_line("print \"hello\""));
    // Inside a single-quoted gnuplot string a quote is written by doubling it, so the name does
    // not end at the apostrophe.
    EXPECT_STREQ(gp_quoted_filename("/tmp/it's.png", buf, sizeof buf), "'/tmp/it''s.png'");
}

// The window terminal is the best of those the gnuplot in use names; a
// program that cannot be asked has none.
TEST(PlotTerminal, WindowTerminalOfTheGnuplotInUse)
{
    // The expected terminal follows a fixed preference of wxt, then qt, then x11, not the order of
    // the answer: the first row lists qt before wxt and still expects wxt. Names have to match as
    // whole words, which is why wxtx yields nothing.
    struct { const char *answer; const char *window; int wxt; } cases[] = {
        {" dumb png qt wxt x11 svg", "wxt", 1},
        {" dumb png qt x11", "qt", 0},
        {" x11 pngcairo", "x11", 0},
        {" dumb pngcairo wxtx", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    int k = 0;
    for (const auto &c : cases) {
        // a new program each time, so that nothing is taken from an earlier answer
        std::string prog = dotpath("fakegp") + std::to_string(k++);
        std::string script = c.answer ? std::string("#!/bin/sh\necho '") + c.answer + "'\n"
                                      : std::string("#!/bin/sh\nexit 1\n");
        g_file_set_contents(prog.c_str(), script.c_str(), -1, nullptr);
        // g_file_set_contents does not make a file executable, and without that permission every
        // case would look like a failing program.
        g_chmod(prog.c_str(), 0755);
        set_sikvo_gnuplot_path(prog.c_str());
        const char *w = gnuplot_window_terminal();
        if (c.window == nullptr) {
            EXPECT_EQ(w, nullptr) << (c.answer ? c.answer : "failing program");
        } else {
            EXPECT_STREQ(w, c.window) << c.answer;
        }
        EXPECT_EQ(gnuplot_has_wxt(), c.wxt) << (c.answer ? c.answer : "failing program");
        g_remove(prog.c_str());
    }
    // Puts back the default, since the path is shared by the whole process and later tests draw
    // with the real gnuplot.
    set_sikvo_gnuplot_path(nullptr);
}

// Commands that would make gnuplot run programs or read other files.
TEST(PlotSafety, HostileFilesAreNotRun)
{
    std::string canary = dotpath("canary");
    const char *hostile[] = {
        "system(\"touch CANARY\")",
        "print system(\"touch CANARY\")",
        "!touch CANARY",
        "set title \"`touch CANARY`\"",
        "set output '| touch CANARY'",
        "set print \"|touch CANARY\"",
        "plot '< touch CANARY' using 1:2",
        "load 'CANARY'",
        "call 'CANARY'",
        "eval \"sys\".\"tem('touch CANARY')\"",
        "a = \"!touch CANARY\"; @a",
        "set grid; system 'touch CANARY'",
        "shell",
    };
    for (const char *h : hostile) {
        std::string line = h;
        size_t p = line.find("CANARY");
        // Puts the full path into the command so that a run would leave a file that can be found.
        // "shell" has no placeholder and is used as it stands.
        if (p != std::string::npos) line.replace(p, 6, canary);
        EXPECT_TRUE(gp_line_is_unsafe(line.c_str())) << line;
        std::string path = write_temp("hostile.plt",
            "set term pngcairo size 100,100\nset output '" + dotpath("h.png") + "'\n" + line +
            "\nplot x notitle\n");
        // The line is checked twice: alone by the predicate above, and here inside a file with
        // ordinary lines around it, where the run must be refused before gnuplot starts.
        EXPECT_EQ(gnuplot_make_image(path.c_str()), ERR_INVALID_ARG) << line;
        EXPECT_FALSE(g_file_test(canary.c_str(), G_FILE_TEST_EXISTS)) << line;
    }
    // These hold the same words and signs in places where they do nothing: inside a title, within
    // a longer keyword such as loadpath, in a comparison, or behind a comment sign.
    const char *harmless[] = {
        "set title \"system of equations; load it\"",
        "set loadpath",
        "plot '-' using 1:2 title \"a != b\"",
        "# system('x')",
        "set output 'a.png'",
    };
    for (const char *h : harmless) {
        EXPECT_FALSE(gp_line_is_unsafe(h)) << h;
    }
    // a literal block from outside loses the line before it is ever written
    std::string path = write_temp("lit.plt",
        "# start literal lines\nset style line 1 lc rgb \"red\"\nsystem(\"touch x\")\n"
        "# end literal lines\nplot \\\n'-' using 1:2 notitle\n1 2\ne\n");
    int err = 0;
    spec_ptr spec = read_spec(path, nullptr, &err);
    // The file is still accepted; just the one command is dropped, and the style line beside it is
    // kept.
    ASSERT_EQ(err, 0);
    ASSERT_EQ(spec->n_literal_lines, 1);
    EXPECT_EQ(print_spec(spec.get()).find("system"), std::string::npos);
}

// A plot file from outside never chooses where gnuplot writes: its output
// lines are recognised in every short form and dropped when it is read.
TEST(PlotSafety, OutputLinesOfOutsideFilesAreDropped)
{
    const char *output[] = {
        "set output '/tmp/x'", "set o '/tmp/x'", "set outp \"/tmp/x\"", "se o '/tmp/x'",
        "set print '/tmp/x'", "set pr '/tmp/x'", "set table '/tmp/x'", "set tab '/tmp/x'",
        "save '/tmp/x'", "sa var '/tmp/x'", "set grid; set print '/tmp/x'",
        "if (1) { set o '/tmp/x' }",
    };
    for (const char *l : output) EXPECT_TRUE(gp_line_sets_output(l)) << l;
    // Near misses for the short forms: offsets, object and origin also begin with "set o", and "sa
    // = 2" and "savings = 1" are assignments. Dropping these would lose legitimate settings.
    const char *other[] = {
        "set title \"set output\"", "set offsets 0, 0, 1, 1", "set object 1 rect",
        "set origin 0,0", "set parametric", "set tics out", "sa = 2", "savings = 1",
        "plot sin(x) title 'save'", "# set output 'x'", "print 1",
    };
    for (const char *l : other) EXPECT_FALSE(gp_line_sets_output(l)) << l;

    std::string victim = dotpath("victim.txt");
    const std::string kept = "set style line 1 lc rgb \"red\"";
    // Literal lines come in two forms, between start and end markers or as a counted run, and both
    // must drop the same two lines. The count of 3 covers them as they stand in the file, before
    // anything is dropped.
    for (const std::string &block : {"# start literal lines\n" + kept + "\nset print 'V'\nset o 'V'\n"
                                    "# end literal lines\n",
                                    "# literal lines = 3\n" + kept + "\nset print 'V'\nset o 'V'\n"}) {
        std::string text = block;
        // Each pass replaces the first placeholder that is left. The loop ends because the
        // inserted path does not itself contain the quoted letter searched for.
        for (size_t p; (p = text.find("'V'")) != std::string::npos;) text.replace(p, 3, "'" + victim + "'");
        std::string path = write_temp("outside.plt", text + "plot \\\n'-' using 1:2 notitle\n1 2\ne\n");
        int err = 0;
        spec_ptr spec = read_spec(path, nullptr, &err);
        ASSERT_EQ(err, 0) << block;
        ASSERT_EQ(spec->n_literal_lines, 1) << block;
        EXPECT_EQ(spec->literal_lines[0], kept);
        EXPECT_EQ(print_spec(spec.get()).find(victim), std::string::npos);
    }
}

// Axis formats from a plot file are used for the pointer's coordinates
// only when they take exactly one number.
TEST(PlotSafety, NumericAxisFormats)
{
    struct Case { const char *fmt; int ok; };
    // The value supplied is a double, so %d and %s would read an argument of the wrong type, and
    // %*g or two conversions would read one that was never passed. A doubled percent sign takes no
    // argument, which is why "%5.1f%%" passes. %lf is refused too, although C accepts it for a
    // double.
    const Case cases[] = {
        {"%g", 1}, {"%.2f", 1}, {"%#7.4g", 1}, {"%-+10.3e", 1}, {"%5.1f%%", 1}, {"x = %G", 1},
        {"%s", 0}, {"%n", 0}, {"%T", 0}, {"%L", 0}, {"%d", 0}, {"%f %f", 0}, {"", 0},
        {"no conversion", 0}, {"%", 0}, {"%.2", 0}, {"%*g", 0}, {"%lf", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(plot_format_is_numeric(c.fmt), c.ok) << c.fmt;
}

TEST(PlotSafety, GnuplotErrorsAreReported)
{
    std::string path = write_temp("broken.plt", "plot x with nonsense\n");
    // The command is harmless, so it gets as far as gnuplot, which rejects the style. A file that
    // does not exist gives a different code, so callers can tell the two apart.
    EXPECT_EQ(gnuplot_make_image(path.c_str()), ERR_EXTERNAL);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "gnuplot"), nullptr);
    EXPECT_EQ(gnuplot_make_image(dotpath("absent.plt").c_str()), ERR_FILE_OPEN);
}

} // namespace

namespace {

// A time-series spec made by hand with a shaded bar, a label, an arrow, a
// second axis and literal lines: everything the writer knows.
spec_ptr full_spec()
{
    spec_ptr spec(plotspec_new());
    spec->flags = GPT_TS | GPT_Y2AXIS | GPT_GRID_Y | GPT_XZEROAXIS | GPT_PRINT_MARKERS;
    spec->frequency = 4;
    spec->scale = 0.8;
    spec->font = g_strdup("DejaVu Sans,10");
    plotspec_set_title(spec.get(), 0, "Two series");
    spec->ranges[1][0] = -5;
    // NaN leaves the upper end to gnuplot while the lower one is fixed at -5, so the writer has to
    // handle a half-open range.
    spec->ranges[1][1] = NAN;
    spec->log_bases[0] = 0;
    spec->key_spec = GP_KEY_RIGHT_BOTTOM;
    strcpy(spec->y_format, "%.2f");
    spec->border = 3;
    // Has to be set before the allocation, which is given no count of its own and finds it in the
    // spec.
    spec->n_bars = 1;
    plotspec_allocate_bars(spec.get());
    plotspec_set_bar_info(spec.get(), 0, 2001.0, 2001.75);
    // Gives the bars the extent of the plot, x from 2000 to 2003 and y from -5 to 30, so the bar
    // from 2001.0 to 2001.75 lies well inside.
    plotspec_set_bars_limits(spec.get(), 2000, 2003, -5, 30);
    plotspec_add_label(spec.get());
    strcpy(spec->labels[0].text, "recession");
    spec->labels[0].x = 2001.2;
    spec->labels[0].y = 25;
    spec->labels[0].just = 1;
    plotspec_add_arrow(spec.get());
    // The values are the start point, the end point and the flags, in that order.
    spec->arrows[0] = {2000.5, 1, 2001, 10, GP_ARROW_HEAD};
    strings_array_add(&spec->literal_lines, &spec->n_literal_lines, "set style line 2 lc rgb \"red\"");
    spec->data = sikvo_matrix_alloc(12, 3);
    // Both counts are set to 12 although one value below is missing. The reader does its own
    // counting, so the spec read back has 11 complete rows.
    spec->n_obs = spec->n_ok_obs = 12;
    spec->n_data_cols = 3;
    spec->markers = strings_array_new_with_length(12, OBSLEN);
    spec->n_markers = 12;
    for (int t = 0; t < 12; t++) {
        sikvo_matrix_set(spec->data, t, 0, 2000 + t / 4.0);
        sikvo_matrix_set(spec->data, t, 1, t * 1.5);
        // A gap in the second series at t = 4 makes the writer produce a missing value in the
        // middle of a block.
        sikvo_matrix_set(spec->data, t, 2, t == 4 ? NAN : 30 - t);
        // Integer division is wanted here, unlike in the x value above: t = 5 gives 2000 + 1 and 5
        // % 4 + 1, so "2001:2", while its x is 2001.25.
        g_snprintf(spec->markers[t], OBSLEN, "%d:%d", 2000 + t / 4, t % 4 + 1);
    }
    for (int i = 0; i < 2; i++) {
        plotspec_add_line(spec.get());
        // The reference is taken after the line has been added and used within this pass alone,
        // since adding another line may move the array.
        gp_line &l = spec->lines[i];
        l.n_cols = 2;
        l.col_list = sikvo_consecutive_list_new(1, 2);
        l.style = i ? GP_STYLE_LINESPOINTS : GP_STYLE_LINES;
        gp_line_set_title(&l, i ? "b" : "a");
        l.width = i ? 2.5f : 1.0f;
        // The first line keeps its defaults and the second departs from them, so the round trip
        // covers both what is written and what is left out.
        if (i) {
            l.y_axis = 2;
            l.point_type = 7;
            strcpy(l.color, "#1f77b4");
            l.line_flags = GP_LINE_USER;
        }
    }
    return spec;
}

} // namespace

TEST(PlotReader, EverythingTheWriterKnowsRoundTrips)
{
    spec_ptr spec = full_spec();
    std::string first = print_spec(spec.get());
    std::string path = write_temp("full.plt", first);
    int err = 0;
    spec_ptr back = read_spec(path, nullptr, &err);
    ASSERT_EQ(err, 0) << first;
    // The spec itself is built by hand and need not equal the one read back in each field; what
    // has to hold is that both print the same text.
    EXPECT_EQ(print_spec(back.get()), first);
    EXPECT_EQ(back->n_bars, 1);
    ASSERT_NE(back->bars, nullptr);
    EXPECT_DOUBLE_EQ(sikvo_matrix_get(back->bars, 0, 1), 2001.75);
    EXPECT_EQ(back->n_ok_obs, 11);
    ASSERT_EQ(back->n_markers, 12);
    EXPECT_STREQ(back->markers[5], "2001:2");
    EXPECT_EQ(back->lines[1].y_axis, 2);
    EXPECT_EQ(back->lines[1].line_flags, GP_LINE_USER);
    EXPECT_DOUBLE_EQ(back->scale, 0.8);
    EXPECT_EQ(back->key_spec, GP_KEY_RIGHT_BOTTOM);
    // and gnuplot draws it at the scaled size
    g_strlcpy(back->file_name, path.c_str(), sizeof back->file_name);
    ASSERT_EQ(plotspec_write_file(back.get(), 1), 0);
    ASSERT_EQ(gnuplot_make_image(path.c_str()), 0) << sikvo_errmsg_get();
    png_bounds b;
    ASSERT_EQ(get_png_bounds_info(&b), 0);
    // The default 640 by 480 times the scale of 0.8 gives 512 by 384.
    EXPECT_EQ(b.width, 512);
    EXPECT_EQ(b.height, 384);
}

// Files with the data in a here-document name the columns each item uses.
TEST(PlotReader, HereDocumentData)
{
    std::string path = write_temp("heredoc.plt",
        "$data << EOD\n1 10 100 # a\n2 20 ? # b\n3 30 300 # c\nEOD\n"
        "plot \\\n$data using 1:3 title \"z\" w lines, \\\n$data using 1:2 title \"y\"\n");
    int err = 0;
    spec_ptr spec = read_spec(path, nullptr, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(spec->data_in_heredoc, 1);
    EXPECT_EQ(spec->n_obs, 3);
    ASSERT_EQ(spec->n_data_cols, 3);
    // Columns are stored in the order in which the items first use them, not in file order. The
    // items ask for 1:3 and then 1:2, so file columns 1, 3, 2 become matrix columns 0, 1, 2, and
    // matrix column 1 holds 10 times the second field.
    EXPECT_EQ(spec->data_col_list[1], 1);
    EXPECT_EQ(spec->data_col_list[2], 3);
    EXPECT_EQ(spec->data_col_list[3], 2);
    EXPECT_DOUBLE_EQ(sikvo_matrix_get(spec->data, 2, 1), 300);
    // The question mark in the second row stands for a missing value and becomes NaN.
    EXPECT_TRUE(std::isnan(sikvo_matrix_get(spec->data, 1, 1)));
    EXPECT_DOUBLE_EQ(sikvo_matrix_get(spec->data, 1, 2), 20);
    ASSERT_NE(spec->markers, nullptr);
    EXPECT_STREQ(spec->markers[2], "c");
}

// A plot read from a here-document is written back as one, its items
// naming the same columns; written, read and written again it is
// unchanged, and gnuplot draws it (bars included).
TEST(PlotReader, HereDocumentDataIsWrittenBackAsOne)
{
    const struct {
        const char *name, *text;
        // n_cols counts the columns that the items use. In the second case column 2 of the data
        // block is named by no item, so 2 remain of 3, and the bars block is not counted among
        // them.
        int n_cols, n_bars;
    } cases[] = {
        {"two items",
         "$data << EOD\n1 10 100 # a\n2 20 ? # b\n3 30 300 # c\nEOD\n"
         "plot \\\n$data using 1:3 title \"z\" w lines, \\\n$data using 1:2 title \"y\"\n", 3, 0},
        {"unused column and bars",
         "# n_bars = 1\n# timeseries 1\n$bars << EOB\n2001 0 1\n2002 0 1\nEOB\n"
         "$data << EOD\n2000 7 5\n2001 8 6\n2002 9 4\n2003 9 3\nEOD\n"
         "plot \\\n$bars every ::0::1 using 1:2:3 notitle w filledcurves, \\\n"
         "$data using 1:3 title \"w\" w lines\n", 2, 1},
    };
    for (const auto &c : cases) {
        int err = 0;
        spec_ptr spec = read_spec(write_temp("hd.plt", c.text), nullptr, &err);
        ASSERT_EQ(err, 0) << c.name;
        ASSERT_EQ(spec->n_data_cols, c.n_cols) << c.name;
        std::string first = print_spec(spec.get());
        EXPECT_NE(first.find("$data << EOD\n"), std::string::npos) << first;
        // Finding no inline marker shows that the writer did not fall back to the other form of
        // data, which would draw the same picture.
        EXPECT_EQ(first.find("'-'"), std::string::npos) << first;
        std::string path = write_temp("hd2.plt", first);
        spec_ptr back = read_spec(path, nullptr, &err);
        ASSERT_EQ(err, 0) << first;
        EXPECT_EQ(print_spec(back.get()), first) << c.name;
        ASSERT_EQ(back->n_bars, c.n_bars) << c.name;
        ASSERT_EQ(back->n_obs, spec->n_obs);
        ASSERT_EQ(back->n_data_cols, spec->n_data_cols);
        // Rows and columns are walked as one flat run of n_obs * n_data_cols values, after the
        // counts have been found equal. NaN never equals itself, so two missing values need their
        // own test.
        for (int k = 0; k < spec->n_obs * spec->n_data_cols; k++) {
            double a = spec->data->val[k], b = back->data->val[k];
            EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || a == b) << c.name << " " << k;
        }
        g_strlcpy(back->file_name, path.c_str(), sizeof back->file_name);
        ASSERT_EQ(plotspec_write_file(back.get(), 1), 0);
        EXPECT_EQ(gnuplot_make_image(path.c_str()), 0) << c.name << ": " << sikvo_errmsg_get();
        png_bounds b;
        EXPECT_EQ(get_png_bounds_info(&b), 0) << c.name;
    }
}

// Markers that depend on the dataset or on limits.
TEST(PlotReader, MarkerEdgeCases)
{
    const char *body = "plot \\\n'-' using 1:2 notitle\n1 2\n2 3\ne\n";
    // Two datasets that differ in their structure alone. They are declared before the table
    // because it borrows their pointers.
    dset_ptr ts = quarterly_data();
    dset_ptr xs = quarterly_data();
    xs->structure = CROSS_SECTION;
    // A file that says it is a time series gets PLOT_FIT_NONE, a fit that could be added, just
    // when the dataset is a time series too; a cross-section or no dataset gives PLOT_FIT_NA. A
    // scale of 0.5 is taken over, while 2.5 falls back to 1.
    const struct {
        const char *header;
        const dataset_record *dset;
        double scale;
        int fit_kind;
    } cases[] = {
        {"# scale = 2.5\n", nullptr, 1.0, PLOT_FIT_NONE},
        {"# scale = 0.5\n", nullptr, 0.5, PLOT_FIT_NONE},
        {"# timeseries 4\n", ts.get(), 1.0, PLOT_FIT_NONE},
        {"# timeseries 4\n", xs.get(), 1.0, PLOT_FIT_NA},
        {"# timeseries 4\n", nullptr, 1.0, PLOT_FIT_NA},
    };
    for (const auto &c : cases) {
        int err = 0;
        spec_ptr spec = read_spec(write_temp("m.plt", std::string(c.header) + body), c.dset, &err);
        ASSERT_EQ(err, 0) << c.header;
        EXPECT_DOUBLE_EQ(spec->scale, c.scale) << c.header;
        EXPECT_EQ(spec->fit_kind, c.fit_kind) << c.header;
    }
}

// Every style the editor offers: its shown name maps back to its number,
// and the file word is the one the reader takes.
TEST(PlotStyles, ShownNamesMapBackToTheirStyle)
{
    // The word goes into plot files and the shown name to the user. They differ in several rows,
    // such as boxes and bars, so each needs its own lookup.
    struct { int style; const char *word; const char *shown; } cases[] = {
        {GP_STYLE_LINES, "lines", "lines"},
        {GP_STYLE_POINTS, "points", "points"},
        {GP_STYLE_LINESPOINTS, "linespoints", "lines and points"},
        {GP_STYLE_IMPULSES, "impulses", "impulses"},
        {GP_STYLE_DOTS, "dots", "dots"},
        {GP_STYLE_STEPS, "steps", "steps"},
        {GP_STYLE_BOXES, "boxes", "bars"},
        {GP_STYLE_ERRORBARS, "errorbars", "error bars"},
        {GP_STYLE_FILLEDCURVE, "filledcurves", "filled curve"},
        {GP_STYLE_CANDLESTICKS, "candlesticks", "candlesticks"},
    };
    for (const auto &c : cases) {
        const gp_style_spec *s = get_style_spec(c.style);
        ASSERT_NE(s, nullptr) << c.style;
        EXPECT_STREQ(s->name, c.word);
        EXPECT_STREQ(s->trname, c.shown);
        EXPECT_EQ(gp_style_index_from_display_name(c.shown), c.style) << c.shown;
        EXPECT_EQ(gp_style_index_from_name(s->name), c.style) << c.word;
    }
    // The table holds styles 1 to 10, so the numbers just outside either end must give null and
    // not a neighbouring entry.
    EXPECT_EQ(get_style_spec(0), nullptr);
    EXPECT_EQ(get_style_spec(11), nullptr);
    // A file word is not accepted as a shown name where the two differ. An unknown name and a null
    // one both give GP_STYLE_NONE.
    EXPECT_EQ(gp_style_index_from_display_name("linespoints"), GP_STYLE_NONE);
    EXPECT_EQ(gp_style_index_from_display_name(nullptr), GP_STYLE_NONE);
}
