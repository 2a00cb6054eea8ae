// Plots that carry computed diagnostics: kernel densities, range-mean and
// Hurst plots, and the inverse roots and error-correction terms of VARs
// and VECMs. Numbers against scripts/make-plot-fixtures.R; each plot read
// back by the plot reader (which keeps ten significant digits).
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "model_test_util.h"
#include "plot_readback.h"
#include "script_fixture.h"

namespace {

// Checks computed diagnostics against reference numbers that ref() loads from a results file,
// which also supplies the input series for the script-driven tests. A test runs a command or calls
// the library directly, parses the resulting plot file into a plotspec and compares its columns,
// formulas or labels with the reference; printed output is matched against text formatted from the
// same numbers. read_back() takes no argument and reads the current plot file, so it has to come
// right after the run it checks.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

std::map<std::string, std::vector<double>> &ref()
{
    // Loaded once, on the first call, and shared by the tests. Keys must exist in the file,
    // because operator[] adds an empty vector for an unknown one and indexing that reads out of
    // bounds. References into the map stay valid when other keys are looked up, so tests can hold
    // several at once.
    static auto r = mt::load_results("plot/plot_values.txt");
    return r;
}

// A dataset of one series "x" with the fixture's values, pd and start.
mt::Dset one_series(const char *key, int pd, const char *start)
{
    const std::vector<double> &v = ref()[key];
    // Two variables are needed because x is stored at index 1.
    mt::Dset d(create_new_dataset(2, (int) v.size(), 0));
    g_strlcpy(d->varname[1], "x", VNAMELEN);
    for (size_t t = 0; t < v.size(); t++) d->Z[1][t] = v[t];
    // With a null start the dataset keeps the structure it was created with and pd is not used.
    if (start != nullptr) simple_set_obs(d.get(), pd, start, OPT_T);
    return d;
}

struct Diagnostics : dataset_script_fixture {
    // Runs the line on a dataset of the fixture series key.
    int run_on(const char *key, int pd, const char *start, const std::string &line)
    {
        // release() gives up the raw dataset and the fixture's own pointer type, named through
        // decltype, takes it over, so it has one owner at a time. Each call replaces the whole
        // dataset, and changes made by an earlier script go with it.
        d = decltype(d)(one_series(key, pd, start).release());
        return script(line + "\n");
    }
    std::string out() { return sikvo_print_get_buffer(prn); }
};

TEST_F(Diagnostics, KernelDensityMatchesR)
{
    const std::vector<double> &x = ref()["kd.data"];
    const struct { double scale; sikvo_opt opt; const char *key; } cases[] = {
        {1.0, OPT_NONE, "kd.gauss"}, {1.5, OPT_O, "kd.epan"},
    };
    for (const auto &c : cases) {
        int err = 0;
        double bw = 0;
        mt::Mat m(kernel_density_matrix(x.data(), (int) x.size(), c.scale, c.opt, &bw, &err));
        ASSERT_TRUE(m) << sikvo_errmsg_get();
        // The reference holds the unscaled bandwidth, so the second case expects 1.5 times that
        // value.
        mt::expect_rel(bw, c.scale * ref()["kd.bw"][0], 1e-12, "bandwidth");
        ASSERT_EQ(m->rows, 200);
        const std::vector<double> &gx = ref()[std::string(c.key) + ".x"];
        const std::vector<double> &gf = ref()[std::string(c.key) + ".f"];
        // Column 0 holds the grid points and column 1 the density at each.
        for (int i = 0; i < 200; i++) {
            EXPECT_NEAR(sikvo_matrix_get(m.get(), i, 0), gx[i], 1e-12) << c.key << " " << i;
            EXPECT_NEAR(sikvo_matrix_get(m.get(), i, 1), gf[i], 1e-12) << c.key << " " << i;
        }
    }
    // R's density() bins the data first, so it agrees only closely
    int err = 0;
    mt::Mat m(kernel_density_matrix(x.data(), (int) x.size(), 1.0, OPT_NONE, nullptr, &err));
    const std::vector<double> &rd = ref()["kd.gauss.rdensity"];
    for (int i = 0; i < 200; i++) EXPECT_NEAR(sikvo_matrix_get(m.get(), i, 1), rd[i], 2e-3) << i;
}

// Missing values are skipped; too few values or a bad scale are refused.
TEST_F(Diagnostics, KernelDensityRefusesBadInput)
{
    std::vector<double> x = ref()["kd.data"];
    std::vector<double> with_na = x;
    // The missing value goes between the fifth and sixth values, leaving the valid ones and their
    // order unchanged. The two densities must therefore be exactly equal, not just close.
    with_na.insert(with_na.begin() + 5, NAN);
    int err = 0;
    mt::Mat a(kernel_density_matrix(x.data(), (int) x.size(), 1.0, OPT_NONE, nullptr, &err));
    mt::Mat b(kernel_density_matrix(with_na.data(), (int) with_na.size(), 1.0, OPT_NONE, nullptr, &err));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(sikvo_matrix_get(a.get(), 17, 1), sikvo_matrix_get(b.get(), 17, 1));
    // The rows with 30 values expect the scale's error, not the count's. NaN needs its own row
    // because a test such as scale <= 0 is false for it.
    const struct { int n; double scale; int want; } bad[] = {
        {29, 1.0, ERR_TOO_FEW_OBS}, {30, 0.0, ERR_INVALID_ARG}, {30, -1.0, ERR_INVALID_ARG},
        {30, NAN, ERR_INVALID_ARG},
    };
    for (const auto &c : bad) {
        mt::Mat m(kernel_density_matrix(x.data(), c.n, c.scale, OPT_NONE, nullptr, &err));
        EXPECT_FALSE(m);
        EXPECT_EQ(err, c.want) << c.n << " " << c.scale;
    }
}

TEST_F(Diagnostics, KdplotCommandAndPluginWriteTheDensity)
{
    ASSERT_EQ(run_on("kd.data", 1, nullptr, "kdplot x --alt --scale=1.5"), 0) << sikvo_errmsg_get();
    Spec spec = read_back();
    EXPECT_EQ(spec->plot_type, PT_KDENSITY);
    ASSERT_EQ(spec->n_obs, 200);
    const std::vector<double> &gf = ref()["kd.epan.f"];
    // Every twentieth point is compared, with a wider tolerance than the direct call gets, since
    // these values have been through the plot file.
    for (int i = 0; i < 200; i += 20) EXPECT_NEAR(sikvo_matrix_get(spec->data, i, 1), gf[i], 1e-9) << i;
    EXPECT_NE(read_file(sikvo_plotfile()).find("Epanechnikov kernel"), std::string::npos);

    typedef int (*kd_fn)(const double *, int, double, const char *, sikvo_opt);
    // The cast is unchecked, so kd_fn must match the plug-in's real signature exactly.
    kd_fn fn = reinterpret_cast<kd_fn>(get_plugin_function("kernel_density"));
    ASSERT_NE(fn, nullptr);
    const std::vector<double> &x = ref()["kd.data"];
    ASSERT_EQ(fn(x.data(), (int) x.size(), 1.0, "eruptions", OPT_NONE), 0);
    spec = read_back();
    EXPECT_NEAR(sikvo_matrix_get(spec->data, 100, 1), ref()["kd.gauss.f"][100], 1e-9);
    EXPECT_STREQ(spec->titles[1], "eruptions");

    const std::string before = sikvo_plotfile();
    EXPECT_EQ(script("smpl 1 29\nkdplot x\n"), ERR_TOO_FEW_OBS);
    // The sample is reset first, so the bad scale is the only thing left to refuse.
    EXPECT_EQ(script("smpl full\nkdplot x --scale=abc\n"), ERR_INVALID_ARG);
    // Neither failed command may have written a new plot file.
    EXPECT_EQ(sikvo_plotfile(), before);
}

// The range-mean statistics of the airline data by year, plain and
// trimmed, printed and drawn with the fitted line.
TEST_F(Diagnostics, RangeMeanMatchesR)
{
    const struct { const char *line; const char *key; } cases[] = {
        {"rmplot x", "rm"}, {"rmplot x --trim", "rm.trim"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(run_on("rm.data", 12, "1949:01", c.line), 0) << sikvo_errmsg_get();
        const std::string k = c.key;
        Spec spec = read_back();
        EXPECT_EQ(spec->plot_type, PT_RANGE_MEAN);
        // Monthly data is grouped by year, giving one point for each of twelve years.
        ASSERT_EQ(spec->n_obs, 12);
        for (int g = 0; g < 12; g++) {
            mt::expect_rel(sikvo_matrix_get(spec->data, g, 0), ref()[k + ".mean"][g], 1e-9, k + " mean");
            mt::expect_rel(sikvo_matrix_get(spec->data, g, 1), ref()[k + ".range"][g], 1e-9, k + " range");
        }
        ASSERT_EQ(spec->n_lines, 2);
        double a = 0, b = 0;
        // The fitted line is stored as a formula, not as data, so its intercept and slope are
        // parsed from the text. sscanf returns 2 only if both numbers were read.
        ASSERT_EQ(sscanf(spec->lines[1].formula, "%lf + %lf", &a, &b), 2) << spec->lines[1].formula;
        mt::expect_rel(a, ref()[k + ".coef"][0], 1e-9, k + " intercept");
        mt::expect_rel(b, ref()[k + ".coef"][1], 1e-9, k + " slope");
        char want[128];
        // The expected text is built with %g, which keeps six significant digits, so differences
        // beyond those do not normally show.
        snprintf(want, sizeof want, "slope of range against mean = %g (standard error %g)",
                 ref()[k + ".coef"][1], ref()[k + ".se"][1]);
        EXPECT_NE(out().find(want), std::string::npos) << out();
        snprintf(want, sizeof want, "p-value for H0: slope = 0 is %g", ref()[k + ".pvalue"][0]);
        EXPECT_NE(out().find(want), std::string::npos) << out();
        EXPECT_NE(out().find("1949:01 - 1949:12"), std::string::npos) << out();
    }
}

TEST_F(Diagnostics, HurstExponentMatchesR)
{
    ASSERT_EQ(run_on("hurst.data", 1, "1700", "hurst x"), 0) << sikvo_errmsg_get();
    Spec spec = read_back();
    EXPECT_EQ(spec->plot_type, PT_HURST);
    const std::vector<double> &sizes = ref()["hurst.sizes"], &rs = ref()["hurst.rs"];
    ASSERT_EQ(spec->n_obs, (int) sizes.size());
    for (int i = 0; i < spec->n_obs; i++) {
        // Both axes are base 2 logarithms, so a sample size of 8 is plotted at 3.
        mt::expect_rel(sikvo_matrix_get(spec->data, i, 0), std::log2(sizes[i]), 1e-9, "log size");
        mt::expect_rel(sikvo_matrix_get(spec->data, i, 1), std::log2(rs[i]), 1e-9, "log RS");
    }
    char want[128];
    snprintf(want, sizeof want, "Estimated Hurst exponent = %g", ref()["hurst.coef"][1]);
    EXPECT_NE(out().find(want), std::string::npos) << out();
    // The exponent is the slope of the fitted line, so coef[1] has to appear twice: in the
    // sentence above and in this table row, whose fields are each twelve wide.
    snprintf(want, sizeof want, "%12s%12g%12g", "Slope", ref()["hurst.coef"][1], ref()["hurst.se"][1]);
    EXPECT_NE(out().find(want), std::string::npos) << out();
}

// Both commands need one complete series and enough of it; the plug-ins
// the menus fetch are these same functions.
TEST_F(Diagnostics, RangeMeanAndHurstRefuseBadInput)
{
    // Each line may carry setup commands before the one under test, whose error is the one
    // expected. run_on() builds a new dataset for every row, so the missing value or the series z
    // of one row does not reach the next. A constant series has no variation to measure and is
    // refused.
    const struct { const char *line; int want; } cases[] = {
        {"smpl 1 40\nhurst x", ERR_TOO_FEW_OBS},
        {"smpl 1 8\nrmplot x", ERR_TOO_FEW_OBS},
        {"x[3] = NA\nhurst x", ERR_MISSING},
        {"x[3] = NA\nrmplot x", ERR_MISSING},
        {"series z = 5\nhurst z", ERR_INVALID_ARG},
        {"series z = 5\nrmplot z x", ERR_ARG_COUNT},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run_on("hurst.data", 1, "1700", c.line), c.want) << c.line;
    }
    typedef int (*series_fn)(int, const dataset_record *, sikvo_opt, PRN *);
    series_fn rm = reinterpret_cast<series_fn>(get_plugin_function("range_mean_graph"));
    series_fn hu = reinterpret_cast<series_fn>(get_plugin_function("hurst_exponent"));
    ASSERT_TRUE(rm && hu);
    // The empty line runs no command; the call is there to load the monthly series for the direct
    // calls below, which name x by its index, 1.
    run_on("rm.data", 12, "1949:01", "");
    EXPECT_EQ(rm(1, d.get(), OPT_T, prn), 0);
    EXPECT_EQ(read_back()->plot_type, PT_RANGE_MEAN);
    EXPECT_EQ(hu(1, d.get(), OPT_NONE, prn), 0);
    EXPECT_EQ(read_back()->plot_type, PT_HURST);
}

// These tests call the library directly instead of running scripts. gtest builds a new fixture
// object for each test, so the data and the list are loaded afresh each time.
struct VarPlots : ::testing::Test {
    mt::Dset d = mt::load_quarterly("models/var.txt");
    std::vector<int> list;
    void SetUp() override
    {
        list = mt::list_of(d.get(), "y1 y2 y3");
    }
};

// The roots come back from the plot file as the window lists them: the
// row label gives real and imaginary parts, the data angle and modulus.
TEST_F(VarPlots, RootsPlotMatchesR)
{
    int err = 0;
    mt::Var v(sikvo_VAR(2, nullptr, list.data(), d.get(), OPT_Q, nullptr, &err));
    ASSERT_TRUE(v) << sikvo_errmsg_get();
    ASSERT_EQ(sikvo_VAR_roots_plot(v.get()), 0) << sikvo_errmsg_get();
    Spec spec = read_back();
    EXPECT_EQ(spec->plot_type, PT_ROOTS);
    EXPECT_TRUE(spec->flags & GPT_POLAR);
    const std::vector<double> &re = ref()["var.roots.re"], &im = ref()["var.roots.im"],
                              &mod = ref()["var.roots.mod"];
    // Three series with two lags give 3 times 2 = 6 roots.
    ASSERT_EQ(spec->n_obs, 6);
    ASSERT_EQ(spec->n_markers, 6);
    for (int i = 0; i < 6; i++) {
        double a = 0, b = 0;
        ASSERT_EQ(sscanf(spec->markers[i], "%lf,%lf", &a, &b), 2) << spec->markers[i];
        // The tolerance is half a unit in the fourth decimal, which allows for labels rounded to
        // four places. Roots are compared by position, so the reference must list them in the same
        // order, conjugates included.
        EXPECT_NEAR(a, re[i], 5e-5) << i;
        EXPECT_NEAR(b, im[i], 5e-5) << i;
        mt::expect_rel(sikvo_matrix_get(spec->data, i, 1), mod[i], 1e-9, "modulus");
        // A root of 0.3 + 0.4i would have modulus 0.5 in column 1 and angle 0.927 in column 0.
        EXPECT_NEAR(sikvo_matrix_get(spec->data, i, 0), std::arg(std::complex<double>(re[i], im[i])), 1e-8);
    }
    EXPECT_EQ(sikvo_VAR_roots_plot(nullptr), ERR_INVALID_ARG);
}

TEST_F(VarPlots, CombinedEcPlotDrawsEachTerm)
{
    mt::Dset dv = mt::load_table("models/vecm.txt");
    // The time structure is set by hand, quarterly from the start of 1990, before the model is
    // estimated; the plot is later expected to carry the time-series flag.
    dv->structure = TIME_SERIES;
    dv->pd = 4;
    dv->sd0 = 1990.1;
    std::vector<int> vl = mt::list_of(dv.get(), "y1 y2 y3");
    for (int rank : {1, 2}) {
        int err = 0;
        mt::Var v(sikvo_VECM(2, rank, vl.data(), dv.get(), OPT_Q, nullptr, &err));
        ASSERT_TRUE(v) << sikvo_errmsg_get();
        ASSERT_EQ(sikvo_VECM_combined_EC_plot(v.get(), dv.get()), 0) << sikvo_errmsg_get();
        Spec spec = read_back();
        ASSERT_EQ(spec->n_lines, rank);
        // The plot covers the estimation sample, both ends included.
        ASSERT_EQ(spec->n_obs, v->t2 - v->t1 + 1);
        EXPECT_TRUE(spec->flags & GPT_TS);
        for (int j = 0; j < rank; j++) {
            double *ec = sikvo_VECM_get_EC(v.get(), j, dv.get(), &err);
            ASSERT_NE(ec, nullptr);
            for (int t = 0; t < spec->n_obs; t += 7) {
                // Column 0 is the time axis, so term j is in column j + 1. Plot rows count from
                // the start of the sample but ec is indexed by dataset observation, hence the t1
                // offset. The tolerance is absolute near zero and grows with the value: for a term
                // of 100 it is about 1e-6.
                EXPECT_NEAR(sikvo_matrix_get(spec->data, t, j + 1), ec[v->t1 + t], 1e-8 * (1 + std::fabs(ec[v->t1 + t])));
            }
            // The array belongs to the caller, so it is released on each pass.
            free(ec);
        }
    }
    int err = 0;
    mt::Var var(sikvo_VAR(2, nullptr, list.data(), d.get(), OPT_Q, nullptr, &err));
    // A plain VAR has no error-correction terms to draw, so it is refused.
    EXPECT_EQ(sikvo_VECM_combined_EC_plot(var.get(), d.get()), ERR_INVALID_ARG);
}

} // namespace
