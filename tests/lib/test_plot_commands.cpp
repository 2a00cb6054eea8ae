// Plotting commands run from scripts: each writes a plot file that the
// reader takes back, and multiple scatters pair the series on each side of
// the separator.
#include <memory>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "lib_env.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

struct dset_deleter {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};

struct PlotCommand : script_fixture {
    std::unique_ptr<dataset_record, dset_deleter> d{datainfo_new()};

    // Runs the line on the longley data; the text of the plot file it
    // wrote, or "" when it wrote none.
    std::string plot_of(const std::string &line, int *err)
    {
        std::string before = sikvo_plotfile();
        std::string p = write_script("p.inp", "open longley.sdx --quiet\n" + line + "\n");
        sikvo_print_reset_buffer(prn);
        *err = sikvo_run_script_file(&state, d.get(), p.c_str());
        std::string now = sikvo_plotfile();
        return now != before ? read_file(now) : "";
    }
};

size_t count_of(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
    return n;
}

} // namespace

TEST_F(PlotCommand, EachWritesAPlotTheReaderTakes)
{
    const struct {
        const char *line;
        int type;
    } cases[] = {
        {"gnuplot employed gnp", PT_GENERIC},
        {"gnuplot employed gnp --time-series", PT_GENERIC},
        {"boxplot employed gnp", PT_BOXPLOTS},
        {"qqplot employed", PT_QQ},
        {"freq employed --plot=display", PT_FREQ_SIMPLE},
        {"corrgm employed 4 --plot=display", PT_CORRELOGRAM},
        {"pergm employed --plot=display", PT_PERIODOGRAM},
        {"scatters employed ; gnp gnp_defl", PT_MULTI_SCATTER},
    };
    for (const auto &c : cases) {
        int err = 0;
        std::string text = plot_of(c.line, &err);
        ASSERT_EQ(err, 0) << c.line << ": " << sikvo_errmsg_get();
        ASSERT_FALSE(text.empty()) << c.line;
        plotspec *spec = plotspec_new();
        g_strlcpy(spec->file_name, sikvo_plotfile(), sizeof spec->file_name);
        EXPECT_EQ(plotspec_read_file(spec, d.get()), 0) << c.line << "\n" << text;
        EXPECT_EQ(spec->plot_type, c.type) << c.line;
        plotspec_destroy(spec);
    }
    // the periodogram of 16 observations has 8 frequencies; the
    // correlogram its 4 lags
    int err = 0;
    std::string text = plot_of("corrgm employed 4 --plot=display", &err);
    EXPECT_NE(text.find("\n4 "), std::string::npos) << text;
    EXPECT_EQ(plot_of("corrgm employed 4", &err), "");
    EXPECT_EQ(plot_of("pergm employed", &err), "");
}

// A correlation matrix is drawn as a heat map whose cells the reader gets
// back, row by row as printed; a single series has no map.
TEST_F(PlotCommand, CorrelationHeatMapIsReadBackWithItsCells)
{
    int err = 0;
    plot_of("", &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    const int lists[][5] = {{3, 1, 2, 3}, {4, 4, 1, 3, 2}};
    for (const int *list : lists) {
        VMatrix *c = corrlist(CORR, list, d.get(), OPT_NONE, &err);
        ASSERT_NE(c, nullptr) << sikvo_errmsg_get();
        ASSERT_EQ(plot_corrmat(c, OPT_NONE), 0) << sikvo_errmsg_get();
        plotspec *spec = plotspec_new();
        g_strlcpy(spec->file_name, sikvo_plotfile(), sizeof spec->file_name);
        EXPECT_EQ(plotspec_read_file(spec, d.get()), 0) << read_file(sikvo_plotfile());
        EXPECT_EQ(spec->plot_type, PT_HEATMAP);
        int m = c->dim;
        ASSERT_NE(spec->aux_data, nullptr);
        ASSERT_EQ(spec->aux_data->rows, m);
        ASSERT_EQ(spec->aux_data->cols, m);
        for (int i = 0; i < m; i++) {
            for (int j = 0; j < m; j++) {
                EXPECT_NEAR(sikvo_matrix_get(spec->aux_data, i, j), c->vec[ijton(i, j, m)],
                            1e-9) << i << "," << j;
            }
        }
        // the first series labels the first row and column
        std::string text = read_file(sikvo_plotfile());
        std::string first = std::string("(\"") + c->names[0] + "\" 0";
        EXPECT_EQ(count_of(text, first), 2u) << text;
        plotspec_destroy(spec);
        free_vmatrix(c);
    }
    const int one[] = {1, 2};
    VMatrix *c = corrlist(CORR, one, d.get(), OPT_NONE, &err);
    if (c != nullptr) {
        std::string before = sikvo_plotfile();
        EXPECT_EQ(plot_corrmat(c, OPT_NONE), ERR_INVALID_ARG);
        EXPECT_EQ(sikvo_plotfile(), before);
        free_vmatrix(c);
    }
    EXPECT_EQ(plot_corrmat(nullptr, OPT_NONE), ERR_INVALID_ARG);
}

// "y ; xs" plots y against each x, "ys ; x" each y against x; both sides
// with several series are refused.
TEST_F(PlotCommand, ScattersPairTheSeparatedLists)
{
    const struct {
        const char *line;
        int err;
        size_t panels;
        const char *first_title, *first_xlabel, *last_title, *last_xlabel;
    } cases[] = {
        {"scatters employed ; gnp gnp_defl population", 0, 3, "employed", "gnp", "employed", "population"},
        {"scatters employed unemployed ; gnp", 0, 2, "employed", "gnp", "unemployed", "gnp"},
        {"scatters employed unemployed gnp", 0, 2, "employed", "gnp", "unemployed", "gnp"},
        {"scatters employed unemployed ; gnp gnp_defl", ERR_INVALID_ARG, 0, "", "", "", ""},
        {"scatters employed ;", 1, 0, "", "", "", ""},
    };
    for (const auto &c : cases) {
        int err = 0;
        std::string text = plot_of(c.line, &err);
        if (c.err != 0) {
            EXPECT_NE(err, 0) << c.line;
            EXPECT_EQ(text, "") << c.line;
            continue;
        }
        ASSERT_EQ(err, 0) << c.line << ": " << sikvo_errmsg_get();
        EXPECT_EQ(count_of(text, "plot '-'"), c.panels) << text;
        size_t t1 = text.find("set title \"");
        ASSERT_NE(t1, std::string::npos) << text;
        EXPECT_EQ(text.compare(t1 + 11, strlen(c.first_title) + 1, std::string(c.first_title) + "\""), 0) << text;
        EXPECT_NE(text.find(std::string("set xlabel \"") + c.first_xlabel + "\""), std::string::npos) << text;
        size_t tn = text.rfind("set title \"");
        EXPECT_EQ(text.compare(tn + 11, strlen(c.last_title) + 1, std::string(c.last_title) + "\""), 0) << text;
        size_t xn = text.rfind("set xlabel \"");
        EXPECT_EQ(text.compare(xn + 12, strlen(c.last_xlabel) + 1, std::string(c.last_xlabel) + "\""), 0) << text;
    }
}

// Three series in space; with OPT_A the least-squares plane of the third
// on the first two is drawn too, unless those two are collinear.
TEST_F(PlotCommand, ThreeDPlotWithItsFittedPlane)
{
    d.reset(create_new_dataset(5, 30, 0));
    const char *names[] = {"x", "y", "z", "w"};
    for (int i = 0; i < 4; i++) g_strlcpy(d->varname[i + 1], names[i], VNAMELEN);
    for (int t = 0; t < 30; t++) {
        d->Z[1][t] = t;
        d->Z[2][t] = (t * 7) % 11;
        d->Z[3][t] = 1.5 + 2 * t - 0.25 * d->Z[2][t];   // an exact plane
        d->Z[4][t] = 3 * t + 1;                        // collinear with x
    }
    const struct {
        int list[4];
        sikvo_opt opt;
        const char *plane;   // nullptr: points only
    } cases[] = {
        {{3, 1, 2, 3}, OPT_NONE, nullptr},
        {{3, 1, 2, 3}, OPT_A, "1.5 + (2)*x + (-0.25)*y"},
        {{3, 1, 4, 3}, OPT_A, nullptr},
    };
    for (const auto &c : cases) {
        int interactive = 0;
        ASSERT_EQ(gnuplot_3d(c.list, nullptr, d.get(), c.opt, &interactive), 0) << sikvo_errmsg_get();
        const std::string text = read_file(sikvo_plotfile());
        EXPECT_EQ(count_of(text, "splot '-' using 1:2:3"), 1u) << text;
        if (c.plane != nullptr) {
            EXPECT_NE(text.find(c.plane), std::string::npos) << text;
            EXPECT_NE(text.find("fitted (least squares)"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("fitted"), std::string::npos) << text;
        }
    }
    const int two[] = {2, 1, 2};
    EXPECT_EQ(gnuplot_3d(two, nullptr, d.get(), OPT_A, nullptr), ERR_ARG_COUNT);
}
