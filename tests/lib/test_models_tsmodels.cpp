// Univariate time-series estimators: ARIMA by exact and conditional ML,
// GARCH by ML and QML, ARCH by feasible GLS, against R.
#include "model_test_util.h"
#include "plot_readback.h"
#include "sikvo/forecast.h"

namespace {

// Checks the ARIMA, GARCH and ARCH estimators against reference numbers stored in a results file.
// Each test gives a command line and a dataset to a small wrapper that parses the line, picks the
// estimator from the parsed command and holds the resulting model until it goes out of scope. The
// tests then compare the model's fields, forecasts, plots or printed text with vectors looked up
// by key. Estimators read the sample range and the data from the dataset record, so a test that
// changes either does it before estimating.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Each call reads the file again, so every test has its own non-const map. Lookups by [] need
// that, and a key the file lacks gives an empty vector.
auto ref = [] { return mt::load_results("tsmodels/tsmodel-results.txt"); };

// A table as a time series of the given frequency.
mt::Dset ts_table(const char *name, int pd)
{
    mt::Dset d = mt::load_table(name);
    d->structure = TIME_SERIES;
    d->pd = pd;
    // The start date fixes the dates a printout shows. With monthly data it is January 1949, so a
    // model that loses 13 months begins in 1950:02.
    d->sd0 = pd == 12 ? 1949.01 : 1;
    return d;
}

// Estimates as close to R's as their precision allows: within a small
// part of their standard errors.
void expect_coeffs(const MODEL &m, const std::vector<double> &b, const std::vector<double> &se, double tol,
                   const std::string &what)
{
    // The loop below trusts this count: with fewer coefficients than reference values it would
    // read past the end. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ((size_t) m.ncoeff, b.size()) << what;
    for (size_t i = 0; i < b.size(); i++) {
        // The allowance scales with each standard error: with tol 1e-3 and a standard error of
        // 0.05 the estimate may differ by 0.00005. A NaN estimate fails too, because the
        // comparison is then false.
        EXPECT_LE(std::fabs(m.coeff[i] - b[i]), tol * se[i]) << what << "[" << i << "]: got " << m.coeff[i]
                                                              << ", want " << b[i];
    }
}

// Parses a command line as the program does and runs its estimator.
struct Estimate {
    sikvo_cmd cmd{};
    // Kept as a member so that a test can still read the estimation log after the estimator has
    // failed.
    mt::Prn prn = mt::buffer_prn();
    MODEL m{};
    // Reports failure through m.errcode and asserts nothing, so the same wrapper serves tests that
    // expect success and tests that expect an error.
    Estimate(const char *line, dataset_record *d)
    {
        sikvo_cmd_init(&cmd);
        // Command and model are both initialised before the early return below, because the
        // destructor clears both however the constructor ended.
        sikvo_model_init(&m, d);
        if (parse_gui_command(line, &cmd, d) != 0) {
            // The fallback code covers a parse failure that left cmd.err at 0; without it the test
            // would see errcode 0 and take the empty model for an estimated one.
            m.errcode = cmd.err ? cmd.err : E_GENERIC;
            return;
        }
        switch (cmd.ci) {
        case ARIMA: m = arma(cmd.list, cmd.auxlist, d, cmd.opt, prn.get()); break;
        case GARCH: m = garch(cmd.list, d, cmd.opt, prn.get()); break;
        // This estimator takes the lag order as a separate argument and gets no printer, so prn
        // stays empty after an arch line.
        case ARCH: m = arch_model(cmd.list, cmd.order, d, cmd.opt); break;
        // A line that parses as some other command must not pass for success with a blank model.
        default: m.errcode = E_GENERIC;
        }
    }
    ~Estimate()
    {
        // Frees what the model points to, so pointers taken from m, such as the coefficients or
        // attached matrices, are invalid once the Estimate goes out of scope.
        clear_model(&m);
        sikvo_cmd_free(&cmd);
    }
    std::string printed(dataset_record *d)
    {
        // A fresh buffer keeps the estimation log in prn out of the printout, so two printouts can
        // be compared as whole strings.
        auto p = mt::buffer_prn();
        printmodel(&m, d, OPT_NONE, p.get());
        return sikvo_print_get_buffer(p.get());
    }
};

TEST(TsModels, ArimaMatchesR)
{
    auto r = ref();
    // The local name hides the estimator function arma() in this test; the estimator is reached
    // through Estimate, where the name still means the function.
    mt::Dset arma = ts_table("tsmodels/arma.txt", 1);
    mt::Dset air = ts_table("tsmodels/airline.txt", 12);
    mt::Dset lev = ts_table("tsmodels/arima-levels.txt", 1);
    struct Case {
        const char *key;
        dataset_record *d;
        const char *line;
        int nobs;
    };
    // The last column is the number of observations left. The airline model loses 1 + 12 = 13
    // months to its two differences, 144 - 13 = 131; a single difference or a conditional AR(1)
    // loses one, 200 - 1 = 199; exact ML without differencing keeps all 200, even with the AR lags
    // 1 and 3.
    const Case cases[] = {
        {"ml21x", arma.get(), "arima 2 0 1 ; y x", 200},
        {"ar1nc", arma.get(), "arima 1 0 0 ; yd --nc", 200},
        {"airline", air.get(), "arima 0 1 1 ; 0 1 1 ; lp --nc", 131},
        {"ari110", lev.get(), "arima 1 1 0 ; cy", 199},
        {"gap13", arma.get(), "arima {1 3} 0 0 ; y", 200},
        {"css11", arma.get(), "arima 1 0 1 ; y --conditional", 199},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Estimate e(c.line, c.d);
        // Stops before the comparisons read coefficient arrays that a failed model doesn't have.
        // It ends the whole test, so later cases are not run.
        ASSERT_EQ(e.m.errcode, 0) << sikvo_errmsg_get();
        const std::string k = c.key;
        EXPECT_EQ(e.m.nobs, c.nobs);
        EXPECT_EQ(e.m.ci, ARIMA);
        expect_coeffs(e.m, r[k + ".coeff"], r[k + ".se"], 1e-3, k + " coeff");
        mt::expect_vec(e.m.sderr, r[k + ".se"], 1e-4, k + " se");
        // The log-likelihood is flat at its maximum: an estimate off by 1e-3 standard errors
        // lowers it by about 0.5 * 1e-6. It can therefore be held to a much tighter tolerance than
        // the coefficients.
        mt::expect_rel(e.m.lnL, r[k + ".lnl"][0], 1e-9, k + " lnL");
        // The fixture stores the innovation variance while the model stores its square root, hence
        // the product.
        mt::expect_rel(e.m.sigma * e.m.sigma, r[k + ".sigma2"][0], 1e-5, k + " s2");
    }
}

TEST(TsModels, ArimaForecastsMatchR)
{
    auto r = ref();
    mt::Dset arma = ts_table("tsmodels/arma.txt", 1);
    mt::Dset lev = ts_table("tsmodels/arima-levels.txt", 1);
    struct Case {
        const char *key;
        dataset_record *d;
        const char *line;
    };
    const Case cases[] = {
        {"fc.ar1", arma.get(), "arima 1 0 0 ; yd --nc"},
        {"fc.ari110", lev.get(), "arima 1 1 0 ; cy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Ends the estimation sample at observation 189, so that 190 to 199 are ten true
        // out-of-sample periods. The end is put back right after estimation, before anything can
        // leave the test.
        c.d->t2 = 189;
        Estimate e(c.line, c.d);
        c.d->t2 = 199;
        ASSERT_EQ(e.m.errcode, 0) << sikvo_errmsg_get();
        int err = 0;
        FITRESID *fr = get_forecast(&e.m, 190, 199, 0, c.d, OPT_NONE, &err);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        ASSERT_NE(fr->sderr, nullptr);
        const std::string k = c.key;
        // The forecast arrays are indexed by dataset observation, while the reference vector
        // starts at the first forecast. Adding 190 lines the two up.
        mt::expect_vec(fr->fitted + 190, r[k], 1e-5, k);
        mt::expect_vec(fr->sderr + 190, r[k + ".se"], 1e-5, k + " se");
        free_fit_resid(fr);
    }
}

TEST(TsModels, PrintoutShowsDifferencingMethodAndRoots)
{
    mt::Dset air = ts_table("tsmodels/airline.txt", 12);
    Estimate e("arima 0 1 1 ; 0 1 1 ; lp --nc", air.get());
    ASSERT_EQ(e.m.errcode, 0) << sikvo_errmsg_get();
    const std::string out = e.printed(air.get());
    // The first date follows from the differencing: January 1949 plus 1 + 12 lost months is
    // February 1950.
    for (const char *want : {"ARIMA, using observations 1950:02-1960:12", "Dependent variable: (1-L)(1-Ls) lp",
                             "Estimated using the Kalman filter (exact ML)", "theta_1", "Theta_1",
                             "Mean of innovations", "MA (seasonal)"}) {
        EXPECT_NE(out.find(want), std::string::npos) << want << " in\n" << out;
    }
    // the MA roots are 1 / theta: one each, real
    char root[32];
    // The MA polynomial is 1 + theta L, which is zero at L = -1 / theta, so a theta of -0.4 would
    // print as 2.5000. The text is built from the estimate itself, with the four decimals the
    // printout uses.
    snprintf(root, sizeof root, "%.4f", -1.0 / e.m.coeff[0]);
    EXPECT_NE(out.find(root), std::string::npos) << root << " in\n" << out;
    EXPECT_EQ(sikvo_model_get_int(&e.m, "arma_flags"), 2);
    EXPECT_EQ(sikvo_model_get_int(&e.m, "arima_D"), 1);
    EXPECT_EQ(sikvo_model_get_int(&e.m, "arma_Q"), 1);
    EXPECT_EQ(arma_model_nonseasonal_MA_order(&e.m), 1);
    // One nonseasonal and one seasonal MA term make two; --nc leaves out the constant.
    EXPECT_EQ(arma_model_get_n_arma_coeffs(&e.m), 2);
}

// The spectrum a model implies, drawn over the sample periodogram of the
// (differenced) series it describes, read back from the plot file.
TEST(TsModels, ArmaSpectrumPlotMatchesR)
{
    auto r = mt::load_results("tsmodels/arma-spectrum.txt");
    mt::Dset arma = ts_table("tsmodels/arma.txt", 1);
    mt::Dset air = ts_table("tsmodels/airline.txt", 12);
    const struct { const char *key; dataset_record *d; const char *line; } cases[] = {
        {"arma21", arma.get(), "arima 2 0 1 ; y"},
        {"airline", air.get(), "arima 0 1 1 ; 0 1 1 ; lp --nc"},
    };
    for (const auto &c : cases) {
        const std::string k = c.key;
        Estimate e(c.line, c.d);
        ASSERT_EQ(e.m.errcode, 0) << k;
        ASSERT_EQ(arma_spectrum_plot(&e.m, c.d, OPT_NONE), 0) << sikvo_errmsg_get();
        // Reads the plot just drawn, so it has to follow the plotting call before another plot is
        // made.
        Spec spec = read_back(c.d);
        const std::vector<double> &w = r[k + ".w"];
        // This check and the one on the columns guard the loop below, which reads three columns
        // (frequency, periodogram, model density) for each reference frequency.
        ASSERT_EQ((size_t) spec->n_obs, w.size()) << k;
        ASSERT_EQ(spec->n_lines, 2) << k;
        ASSERT_GE(spec->data->cols, 3) << k;
        for (size_t j = 0; j < w.size(); j++) {
            const int i = (int) j;
            EXPECT_NEAR(sikvo_matrix_get(spec->data, i, 0), w[j], 1e-9) << k << " " << j;
            // the periodogram needs no estimate: as exact as the file keeps it
            mt::expect_rel(sikvo_matrix_get(spec->data, i, 1), r[k + ".pgram"][j], 1e-8, k + " pgram");
            // the density moves with the estimates, which agree to about 1e-5
            mt::expect_rel(sikvo_matrix_get(spec->data, i, 2), r[k + ".spec"][j], 2e-3, k + " spec");
        }
    }
    // not an ARIMA model, or data that are not the model's: refused
    mt::Dset lev = ts_table("tsmodels/arma.txt", 1);
    Estimate ols_like("arima 1 0 0 ; y", lev.get());
    ASSERT_EQ(ols_like.m.errcode, 0);
    // Taken before the refused calls, so that the last check can show that neither of them put a
    // new plot file in place.
    const std::string before = sikvo_plotfile();
    const int ci = ols_like.m.ci;
    // Changes nothing but the command index of a model that is otherwise valid, so the refusal can
    // only come from the model type.
    ols_like.m.ci = OLS;
    EXPECT_EQ(arma_spectrum_plot(&ols_like.m, lev.get(), OPT_NONE), ERR_INVALID_ARG);
    // Restored so that the next refusal tests the foreign dataset alone and the model is cleared
    // under its true type.
    ols_like.m.ci = ci;
    EXPECT_EQ(arma_spectrum_plot(&ols_like.m, air.get(), OPT_NONE), ERR_BAD_DATA);
    EXPECT_EQ(sikvo_plotfile(), before);
}

TEST(TsModels, GarchMatchesR)
{
    auto r = ref();
    mt::Dset d = ts_table("tsmodels/garch.txt", 1);
    Estimate ml("garch 1 1 ; r", d.get());
    ASSERT_EQ(ml.m.errcode, 0) << sikvo_errmsg_get();
    expect_coeffs(ml.m, r["garch11.coeff"], r["garch11.se"], 1e-3, "garch coeff");
    mt::expect_vec(ml.m.sderr, r["garch11.se"], 1e-3, "garch se");
    mt::expect_rel(ml.m.lnL, r["garch11.lnl"][0], 1e-9, "garch lnL");
    // The matrix belongs to the model, so it is read here and not freed.
    auto *hm = (const sikvo_matrix *) sikvo_model_get_data(&ml.m, "garch_h");
    ASSERT_NE(hm, nullptr);
    const double *h = hm->val;
    // The fixture keeps just four of the conditional variances. at[i] is the observation in the
    // model's series and i the place in the fixture, so h[299] is compared with the third value.
    const int at[] = {0, 1, 299, 599};
    for (int i = 0; i < 4; i++) mt::expect_rel(h[at[i]], r["garch11.h"][(size_t) i], 1e-5, "h");
    // the QML sandwich changes the errors, not the estimates
    Estimate qml("garch 1 1 ; r --robust", d.get());
    ASSERT_EQ(qml.m.errcode, 0) << sikvo_errmsg_get();
    mt::expect_vec(qml.m.coeff, std::vector<double>(ml.m.coeff, ml.m.coeff + 4), 1e-12, "qml coeff");
    mt::expect_vec(qml.m.sderr, r["garch11.qmlse"], 1e-3, "qml se");
}

TEST(TsModels, ArchByFeasibleGlsMatchesR)
{
    auto r = ref();
    mt::Dset d = ts_table("tsmodels/garch.txt", 1);
    Estimate e("arch 2 r 0", d.get());
    ASSERT_EQ(e.m.errcode, 0) << sikvo_errmsg_get();
    EXPECT_EQ(e.m.ci, ARCH);
    // Two ARCH lags use up two of the 600 observations.
    EXPECT_EQ(e.m.nobs, 598);
    // Feasible GLS is a fixed run of least squares steps with no iterative maximiser, so the
    // results can agree far more closely than those of the ML tests.
    mt::expect_vec(e.m.coeff, r["arch2.coeff"], 1e-10, "arch coeff");
    mt::expect_vec(e.m.sderr, r["arch2.se"], 1e-9, "arch se");
    auto *a = (const sikvo_matrix *) sikvo_model_get_data(&e.m, "arch_coeffs");
    ASSERT_NE(a, nullptr);
    mt::expect_vec(a->val, r["arch2.alpha"], 1e-10, "arch alpha");
    // The dependent variable must be recorded as the series r itself, by its number in the
    // caller's dataset.
    EXPECT_EQ(sikvo_model_get_depvar(&e.m), mt::series(d.get(), "r"));
}

TEST(TsModels, LagSelectionTabulatesEveryOrder)
{
    mt::Dset d = ts_table("tsmodels/arma.txt", 1);
    sikvo_cmd cmd{};
    sikvo_cmd_init(&cmd);
    ASSERT_EQ(parse_gui_command("arima 2 0 1 ; y x --lagselect", &cmd, d.get()), 0);
    // The plugin lookup returns an untyped function, so the compiler can't check this cast. It
    // must match the plugin's own signature exactly, or the call below is undefined.
    auto fn = (int (*)(const int *, const dataset_record *, sikvo_opt, PRN *, sikvo_matrix **))
        get_plugin_function("gui_arma_select");
    ASSERT_NE(fn, nullptr);
    auto prn = mt::buffer_prn();
    sikvo_matrix *m = nullptr;
    ASSERT_EQ(fn(cmd.list, d.get(), cmd.opt, prn.get(), &m), 0) << sikvo_errmsg_get();
    mt::Mat held(m);
    // One row per pair of orders: p from 0 to 2 and q from 0 to 1 give 3 * 2 = 6.
    ASSERT_EQ(m->rows, 6);
    ASSERT_EQ(m->cols, 6);
    // the row of p = 2, q = 1 is the model estimated alone
    Estimate e("arima 2 0 1 ; y x", d.get());
    // Values are stored by column, so row i of column j is at i + j * 6. The largest orders are in
    // row 5: p at 5, q at 5 + 6 = 11, the log-likelihood at 17 and the BIC at 29.
    EXPECT_EQ(m->val[5], 2);
    EXPECT_EQ(m->val[5 + 6], 1);
    mt::expect_rel(m->val[5 + 2 * 6], e.m.lnL, 1e-10, "loglik");
    mt::expect_rel(m->val[5 + 4 * 6], e.m.criteria[1], 1e-10, "BIC");
    EXPECT_NE(strstr(sikvo_print_get_buffer(prn.get()), "'*' marks the best"), nullptr);
    sikvo_cmd_free(&cmd);
}

TEST(TsModels, BadOrdersAndListsFailWithoutAModel)
{
    mt::Dset d = ts_table("tsmodels/arma.txt", 1);
    mt::Dset g = ts_table("tsmodels/garch.txt", 1);
    struct Case {
        const char *line;
        dataset_record *d;
        int err;
        const char *msg;
    };
    const Case cases[] = {
        {"arima 1 0 1 ;", d.get(), ERR_ARG_COUNT, "no dependent variable"},
        {"arima 1 0 ; 1 0 1 ; y", d.get(), ERR_INVALID_ARG, "frequency above 1"},
        {"arima 1 0 1 ; y --x-12-arima", d.get(), ERR_NOT_IMPL, "not available"},
        {"arima 90 0 90 ; y", d.get(), ERR_TOO_FEW_OBS, "insufficient observations"},
        {"garch 1 0 ; r", g.get(), ERR_INVALID_ARG, "q >= 1"},
        {"garch 1 1 ;", g.get(), ERR_INVALID_ARG, "dependent variable"},
        {"arch 0 r 0", g.get(), ERR_INVALID_ARG, "at least 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Estimate e(c.line, c.d);
        // A line may fail in the parser or in the estimator; Estimate puts either error in
        // errcode, so the table needn't say which stage refuses it.
        EXPECT_EQ(e.m.errcode, c.err);
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.msg), nullptr) << sikvo_errmsg_get();
        EXPECT_EQ(e.m.coeff, nullptr);
    }
}

TEST(TsModels, GarchAtTheBoundaryFailsAndKeepsItsLog)
{
    // monthly airline growth: the ML estimate has alpha at 0 and beta at 1
    mt::Dset air = ts_table("tsmodels/airline.txt", 12);
    dataset_record *d = air.get();
    // Observation 0 has no predecessor and keeps its log level, so the sample must begin at 1.
    d->t1 = 1;
    const int lp = mt::series(d, "lp");
    // Runs from the end backwards because it overwrites the series in place: Z[t - 1] must still
    // be a log level when t is computed. Going forwards, observation 2 would subtract the growth
    // rate already stored at 1.
    for (int t = d->n - 1; t > 0; t--) d->Z[lp][t] = 100 * (d->Z[lp][t] - d->Z[lp][t - 1]);
    Estimate e("garch 1 1 ; lp --verbose", d);
    EXPECT_NE(e.m.errcode, 0);
    EXPECT_EQ(e.m.coeff, nullptr);
    EXPECT_NE(strstr(sikvo_print_get_buffer(e.prn.get()), "Iteration 1:"), nullptr);
}

TEST(TsModels, SavedModelsKeepWhatForecastsAndAccessorsRead)
{
    mt::Dset lev = ts_table("tsmodels/arima-levels.txt", 1);
    mt::Dset g = ts_table("tsmodels/garch.txt", 1);
    // The AR term is given as a lag list in braces, so the saved model has to bring back that form
    // of the specification as well.
    Estimate a("arima {1} 1 0 ; cy", lev.get());
    Estimate h("garch 1 1 ; r", g.get());
    for (Estimate *e : {&a, &h}) {
        dataset_record *d = e == &a ? lev.get() : g.get();
        ASSERT_EQ(e->m.errcode, 0) << sikvo_errmsg_get();
        int err = 0;
        MODEL *back = mt::session_round_trip(&e->m, d);
        ASSERT_NE(back, nullptr) << sikvo_errmsg_get();
        // The reloaded model must print exactly the same text. The lambda builds the second
        // printout in its own buffer and returns it as a string before that buffer is freed.
        EXPECT_EQ(e->printed(d), [&] {
            auto p = mt::buffer_prn();
            printmodel(back, d, OPT_NONE, p.get());
            return std::string(sikvo_print_get_buffer(p.get()));
        }());
        if (e == &a) {
            FITRESID *f0 = get_forecast(&e->m, 150, 199, 0, d, OPT_D, &err);
            FITRESID *f1 = get_forecast(back, 150, 199, 0, d, OPT_D, &err);
            ASSERT_NE(f1, nullptr) << sikvo_errmsg_get();
            // Exact equality is meant: saving and reloading may not lose a single digit. The last
            // of the 50 periods is compared.
            EXPECT_EQ(f0->fitted[199], f1->fitted[199]);
            EXPECT_EQ(f0->sderr[199], f1->sderr[199]);
            free_fit_resid(f0);
            free_fit_resid(f1);
        } else {
            int type = 0;
            double x = 0, *s0 = nullptr, *s1 = nullptr;
            sikvo_matrix *m = nullptr;
            // The accessor hands back a newly allocated series through the last argument, which
            // the caller frees below.
            ASSERT_EQ(sikvo_model_accessor(&e->m, "$h", d, &type, &x, &m, &s0), 0);
            ASSERT_EQ(sikvo_model_accessor(back, "$h", d, &type, &x, &m, &s1), 0);
            EXPECT_EQ(type, TYPE_SERIES);
            EXPECT_EQ(s0[300], s1[300]);
            // and the model window saves them as a series
            char name[VNAMELEN];
            double *saved = get_fit_or_resid(back, d, M_H, name, nullptr, &err);
            ASSERT_NE(saved, nullptr) << sikvo_errmsg_get();
            EXPECT_EQ(saved[300], s0[300]);
            free(saved);
            free(s0);
            free(s1);
        }
        // The reloaded model is separate from the one Estimate holds, so it needs its own release
        // in each pass.
        sikvo_model_free(back);
    }
}

} // namespace
