// Forecasts from a least-squares model: values and standard errors
// against R's predict(), forecast statistics, and the fcast command.
#include "model_test_util.h"
#include "script_fixture.h"
#include "sikvo/forecast.h"

#include <functional>

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// googletest builds a new fixture object for each test, so the missing values that some tests
// write into d do not reach the others.
class Fcast : public ::testing::Test {
protected:
    mt::Dset d = mt::load_table("models/small.txt");
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/small-results.txt");

    // OLS on the first 25 observations; the last five are forecast.
    MODEL fit()
    {
        std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
        // Sample limits are zero-based and inclusive: 0 to 24 are the 25 observations used, 25 to
        // 29 the five left over. The limit is put back before returning so that callers work with
        // the whole table again.
        d->t2 = 24;
        MODEL m = lsq(l.data(), d.get(), OLS, OPT_NONE);
        d->t2 = d->n - 1;
        return m;
    }
};

TEST_F(Fcast, OutOfSampleValuesAndErrorsMatchR)
{
    mt::Model m(fit());
    ASSERT_EQ(m->errcode, 0);
    // Starting from a nonzero value makes the check below fail if get_forecast does not set err.
    int err = -1;
    FITRESID *fr = get_forecast(&m.m, 25, 29, 0, d.get(), OPT_NONE, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    // The arrays in FITRESID are indexed by observation of the dataset, not from the start of the
    // forecast, hence the offset of 25.
    mt::expect_vec(fr->fitted + 25, ref["fc.fit"], 1e-8, "forecast");
    mt::expect_vec(fr->sderr + 25, ref["fc.se"], 1e-8, "forecast se");

    int n = 0;
    double *s = forecast_stats(fr->actual, fr->fitted, 25, 29, &n, OPT_NONE, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(n, 5);
    // The six statistics named in the message are s[0] to s[5]; the proportions follow them at
    // s[6] to s[8].
    mt::expect_vec(s, ref["fc.stats"], 1e-8, "ME MSE MAE MPE MAPE U1");
    // the three proportions split the mean squared error
    EXPECT_NEAR(s[6] + s[7] + s[8], 1.0, 1e-10);
    // forecast_stats hands over the array, and it is released with free, while the FITRESID has
    // its own function, free_fit_resid.
    free(s);

    auto pr = mt::buffer_prn();
    ASSERT_EQ(text_print_forecast(fr, d.get(), OPT_NONE, pr.get()), 0);
    const char *text = sikvo_print_get_buffer(pr.get());
    // 25 observations less four coefficients leave 21 degrees of freedom, and 0.025 in each tail
    // makes a 95 percent interval.
    EXPECT_NE(strstr(text, "t(21, 0.025)"), nullptr) << text;
    EXPECT_NE(strstr(text, "Forecast evaluation statistics (T = 5)"), nullptr) << text;
    free_fit_resid(fr);
}

TEST_F(Fcast, RangesAndGaps)
{
    mt::Model m(fit());
    int err = 0;
    // The table ends at index 29, so a range up to 40 must be refused outright rather than cut
    // short.
    EXPECT_EQ(get_forecast(&m.m, 28, 40, 0, d.get(), OPT_NONE, &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);

    // a missing regressor leaves a hole; the statistics use the longest run
    d->Z[mt::series(d.get(), "x2")][27] = NAN;
    // The fourth argument asks for two observations ahead of the forecast range, so t0 is 25 - 2 =
    // 23 while the forecast itself still starts at 25.
    FITRESID *fr = get_forecast(&m.m, 25, 29, 2, d.get(), OPT_NONE, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(fr->t0, 23);
    EXPECT_TRUE(std::isnan(fr->fitted[27]));
    int a = 0, b = 0;
    // The hole at 27 splits 25 to 29 into 25-26 and 28-29. Both runs have two observations and the
    // earlier one is returned; the two observations before the range do not lengthen it.
    ASSERT_EQ(fcast_get_continuous_range(fr, &a, &b), 0);
    EXPECT_EQ(a, 25);
    EXPECT_EQ(b, 26);
    int flags = 0, dmax = 0, smax = 0;
    forecast_options_for_model(&m.m, d.get(), &flags, &dmax, &smax);
    EXPECT_EQ(smax, 26);   // regressors known up to observation 27 (index 26)
    free_fit_resid(fr);
}

// The hole of a missing value prints as missing values print elsewhere, in
// the forecast table and in the table of actual, fitted and residual.
TEST_F(Fcast, MissingValuesPrintAsNA)
{
    mt::Model m(fit());
    int err = 0;
    // Both holes are made after the estimate and lie beyond its sample, which ends at 24, so the
    // coefficients do not change. The missing x2 removes a forecast; the missing y removes only an
    // actual value.
    d->Z[mt::series(d.get(), "x2")][27] = NAN;
    d->Z[mt::series(d.get(), "y")][26] = NAN;
    FITRESID *fc = get_forecast(&m.m, 25, 29, 2, d.get(), OPT_NONE, &err);
    ASSERT_EQ(err, 0);
    // From here on this variable hides the fixture's fit() method, so the model has to be
    // estimated before it.
    FITRESID *fit = get_fit_resid(&m.m, d.get(), &err);
    ASSERT_NE(fit, nullptr);
    ASSERT_NE(fit->actual, nullptr);
    // Each hole is in a different column and a different row, so every column has to cope with a
    // missing value by itself.
    fit->actual[fit->t1 + 1] = NAN;
    fit->fitted[fit->t1 + 2] = NAN;
    fit->resid[fit->t1 + 3] = NAN;
    auto pr = mt::buffer_prn();
    ASSERT_EQ(text_print_forecast(fc, d.get(), OPT_NONE, pr.get()), 0);
    ASSERT_EQ(text_print_fit_resid(fit, d.get(), pr.get()), 0);
    std::string text = sikvo_print_get_buffer(pr.get());
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    // one NA each: y at 27 and the forecast at 28; then the three made above
    size_t n = 0;
    // The leading space keeps letters inside a longer word from being counted. Both tables went to
    // the same buffer, so the total is 2 + 3.
    for (size_t p = text.find(" NA"); p != std::string::npos; p = text.find(" NA", p + 1)) n++;
    EXPECT_EQ(n, 5u) << text;
    free_fit_resid(fc);
    free_fit_resid(fit);
}

TEST_F(Fcast, CommandForecastsAfterTheSample)
{
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    d->t2 = 24;
    // The command is filled in by hand in place of the script parser; the braces zero the fields
    // that are not set.
    sikvo_cmd cmd{};
    cmd.ci = OLS;
    cmd.opt = OPT_Q;
    cmd.list = l.data();
    auto pr = mt::buffer_prn();
    exec_state s{};
    s.cmd = &cmd;
    s.prn = pr.get();
    // The fcast command below is given no model of its own and works from the one this command
    // leaves behind, so the order of the two calls matters.
    ASSERT_EQ(sikvo_command_handler(OLS)(&s, d.get()), 0);
    // The whole table must be in the sample again, or there would be no observations after the
    // estimate to forecast. No range is given, so the command has to find 25 to 29 by itself.
    d->t2 = d->n - 1;
    cmd.ci = FCAST;
    cmd.opt = OPT_NONE;
    cmd.list = nullptr;
    ASSERT_EQ(sikvo_command_handler(FCAST)(&s, d.get()), 0) << sikvo_errmsg_get();
    const char *text = sikvo_print_get_buffer(pr.get());
    char first[32];
    // The reference is formatted with the width and digits of the table's column, since the search
    // is for exact text. A change of the printed format must be made here too.
    snprintf(first, sizeof first, "%14.6g", ref["fc.fit"][0]);
    EXPECT_NE(strstr(text, first), nullptr) << text;
    // The start lies after the end, so the handler must refuse the range. The cast is needed
    // because the fields are plain char pointers to what are string literals here.
    cmd.param = const_cast<char *>("30");
    cmd.parm2 = const_cast<char *>("26");
    EXPECT_EQ(sikvo_command_handler(FCAST)(&s, d.get()), ERR_INVALID_ARG);
}

} // namespace

namespace {

// Forecasts of each estimator against R's predict() or the R formula of
// the forecast (scripts/make-fcast-fixtures.R).
struct EstimatorCase {
    const char *key;      // fixture prefix: <key>.fit, <key>.se
    const char *table;
    const char *spec;
    // The wrapper gives estimators with different parameter lists one signature, so that the loop
    // can call them all alike.
    std::function<MODEL(int *, dataset_record *)> estimate;
    int t1, t2;           // estimation sample
    int f1, f2;           // forecast range
    // False means that the forecast must have no standard errors at all, not that they go
    // unchecked.
    bool se;
    double tol;
};

TEST(FcastEstimators, ForecastsMatchR)
{
    auto r = mt::load_results("models/fcast-results.txt");
    // The wls list starts with the weight, ahead of y. In the count models the name after ";" is
    // the offset, not an instrument. Only the two ordered models forecast the sample they were
    // estimated on, 0 to 29; the others estimate on 0 to 24 and forecast 25 to 29.
    const EstimatorCase cases[] = {
        {"wls", "models/small.txt", "wt y const x1 x2 x3", [](int *l, dataset_record *d) { return lsq(l, d, WLS, OPT_NONE); }, 0, 24, 25, 29, true, 1e-8},
        {"tsls", "models/small.txt", "y const x1 x2 ; const x1 x3 wt", [](int *l, dataset_record *d) { return ivreg(l, d, OPT_NONE); }, 0, 24, 25, 29, true, 1e-8},
        {"hsk", "models/small.txt", "y const x1 x2 x3", [](int *l, dataset_record *d) { return hsk_model(l, d, OPT_NONE); }, 0, 24, 25, 29, false, 1e-8},
        {"lad", "models/small.txt", "y const x1 x2 x3", [](int *l, dataset_record *d) { return lad_model(l, d, OPT_NONE); }, 0, 24, 25, 29, false, 1e-8},
        {"logit", "models/binary.txt", "yb const x1 x2", [](int *l, dataset_record *d) { return logit_probit(l, d, LOGIT, OPT_NONE, nullptr); }, 0, 24, 25, 29, false, 1e-7},
        {"probit", "models/binary.txt", "yb const x1 x2", [](int *l, dataset_record *d) { return logit_probit(l, d, PROBIT, OPT_NONE, nullptr); }, 0, 24, 25, 29, false, 1e-7},
        {"poisson", "models/count-offset.txt", "yo const x1 x2 ; lex", [](int *l, dataset_record *d) { return count_model(l, POISSON, d, OPT_NONE, nullptr); }, 0, 24, 25, 29, false, 1e-7},
        {"negbin", "models/count-offset.txt", "yo const x1 x2 ; lex", [](int *l, dataset_record *d) { return count_model(l, NEGBIN, d, OPT_NONE, nullptr); }, 0, 24, 25, 29, false, 1e-6},
        {"ologit", "models/ordered.txt", "yo const x1 x2", [](int *l, dataset_record *d) { return logit_probit(l, d, LOGIT, OPT_NONE, nullptr); }, 0, 29, 0, 29, false, 1e-6},
        {"oprobit", "models/ordered.txt", "yo const x1 x2", [](int *l, dataset_record *d) { return logit_probit(l, d, PROBIT, OPT_NONE, nullptr); }, 0, 29, 0, 29, false, 1e-6},
    };
    for (const EstimatorCase &c : cases) {
        SCOPED_TRACE(c.key);
        mt::Dset d = mt::load_table(c.table);
        std::vector<int> l = mt::list_of(d.get(), c.spec);
        // The limits apply to the estimate alone and are reset right after it, so that the
        // forecast can reach past the estimation sample.
        d->t1 = c.t1;
        d->t2 = c.t2;
        mt::Model m(c.estimate(l.data(), d.get()));
        d->t1 = 0;
        d->t2 = d->n - 1;
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        int err = -1;
        FITRESID *fr = get_forecast(&m.m, c.f1, c.f2, 0, d.get(), OPT_NONE, &err);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        const std::string k = c.key;
        mt::expect_vec(fr->fitted + c.f1, r[k + ".fit"], c.tol, "forecast");
        // The test that decides whether the command is allowed for a model must agree with what
        // get_forecast can do; an estimator added to one has to be added to the other.
        EXPECT_TRUE(command_ok_for_model(FCAST, OPT_NONE, &m.m));
        // Comparing the two truth values checks both directions: errors are present when expected
        // and absent when not. The printed intervals are checked the same way below.
        EXPECT_EQ(fr->sderr != nullptr, c.se);
        if (c.se) mt::expect_vec(fr->sderr + c.f1, r[k + ".se"], c.tol, "forecast se");
        auto pr = mt::buffer_prn();
        ASSERT_EQ(text_print_forecast(fr, d.get(), OPT_NONE, pr.get()), 0);
        const char *text = sikvo_print_get_buffer(pr.get());
        EXPECT_EQ(strstr(text, "confidence intervals") != nullptr, c.se) << text;
        // Holds for the two ordered models, where 0 <= 29, and not for the rest, where 25 > 24.
        if (c.f1 <= m->t2) {
            // a static forecast over the sample gives the fitted values
            for (int t = c.f1; t <= c.f2; t++) EXPECT_NEAR(fr->fitted[t], m->yhat[t], 1e-12) << t;
        }
        free_fit_resid(fr);
    }
}

// y1 on const, y1(-1), y2 (lagged dependent variable) and y1 on const,
// y2 with AR(1) errors, on the time-series table.
class FcastDynamic : public ::testing::Test {
protected:
    mt::Dset d = mt::load_table("models/var.txt");
    std::map<std::string, std::vector<double>> r = mt::load_results("models/fcast-results.txt");
    int ylag = 0;

    void SetUp() override
    {
        d->structure = TIME_SERIES;
        d->pd = 1;
        // laggenr returns the number of the new series, whose name in the specs is y1_1. Series 0
        // is the constant, so a valid number is positive; a failure here keeps the test body from
        // running.
        ylag = laggenr(mt::series(d.get(), "y1"), 1, d.get());
        ASSERT_GT(ylag, 0);
    }
    // The sample is narrowed for the estimate and widened again before returning, also when the
    // estimate fails, so the caller can check errcode afterwards. A spec with a lag or a
    // difference has to start at 1, as observation 0 has no predecessor.
    MODEL estimate(const char *spec, int t1, int t2, bool ar1)
    {
        std::vector<int> l = mt::list_of(d.get(), spec);
        d->t1 = t1;
        d->t2 = t2;
        MODEL m = ar1 ? ar1_model(l.data(), d.get(), OPT_NONE, nullptr) : lsq(l.data(), d.get(), OLS, OPT_NONE);
        d->t1 = 0;
        d->t2 = d->n - 1;
        return m;
    }
    // The samples used with this helper end at 69, so it covers the ten observations that follow.
    // It needs both a .fit and a .se entry for the key.
    void expect_forecast(MODEL *m, sikvo_opt opt, const std::string &key, double tol)
    {
        int err = -1;
        FITRESID *fr = get_forecast(m, 70, 79, 0, d.get(), opt, &err);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        mt::expect_vec(fr->fitted + 70, r[key + ".fit"], tol, key);
        mt::expect_vec(fr->sderr + 70, r[key + ".se"], tol, key + " se");
        free_fit_resid(fr);
    }
};

TEST_F(FcastDynamic, LaggedDependentVariable)
{
    mt::Model m(estimate("y1 const y1_1 y2", 1, 69, false));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    // The position counts the regressors from 1: const is 1, y1_1 is 2.
    EXPECT_EQ(m->ldepvar, 2);
    // Both kinds agree at 70, where the lag is the known y1 at 69. From 71 on the static forecast
    // uses the actual y1 of the observation before, and the dynamic one its own earlier forecast.
    expect_forecast(&m.m, OPT_S, "ldep.static", 1e-8);
    expect_forecast(&m.m, OPT_D, "ldep.dyn", 1e-8);
    expect_forecast(&m.m, OPT_NONE, "ldep.dyn", 1e-8);   // dynamic after the sample

    int flags = 0, dmax = 0, smax = 0;
    forecast_options_for_model(&m.m, d.get(), &flags, &dmax, &smax);
    // All three low bits must be set; bits above them are masked out and not checked here.
    EXPECT_EQ(flags & 7, 7);
    EXPECT_EQ(dmax, 79);

    int err = -1;
    // With three steps, the forecast for observation 60 may rest on y1 only up to 57. It differs
    // from a dynamic forecast from one fixed origin in that the origin moves along with each
    // observation.
    FITRESID *fr = recursive_OLS_k_step_fcast(&m.m, d.get(), 60, 79, 3, 0, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    mt::expect_vec(fr->fitted + 60, r["ldep.rk3"], 1e-8, "recursive 3-step");
    EXPECT_EQ(fr->sderr, nullptr);
    free_fit_resid(fr);
}

TEST_F(FcastDynamic, Ar1ErrorsCarryOver)
{
    mt::Model m(estimate("y1 const y2", 0, 69, true));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    mt::expect_rel(m->rho_gls, r["ar1.rho"][0], 1e-6, "rho");
    // The static forecast adds rho times the actual residual of the observation before. The
    // dynamic one only knows the residual at 69, so its correction is rho times that at 70 and rho
    // squared times it at 71, and fades from there.
    expect_forecast(&m.m, OPT_S, "ar1.static", 1e-5);
    expect_forecast(&m.m, OPT_D, "ar1.dyn", 1e-5);
    // fitted values are on the scale of y
    const int y = mt::series(d.get(), "y1");
    // If the fitted values were left in the transformed regression, the sum would give y[t] - rho
    // * y[t-1] rather than y[t].
    for (int t = m->t1; t <= m->t2; t++) EXPECT_NEAR(m->yhat[t] + m->uhat[t], d->Z[y][t], 1e-10) << t;
    int flags = 0, dmax = 0, smax = 0;
    forecast_options_for_model(&m.m, d.get(), &flags, &dmax, &smax);
    EXPECT_EQ(flags & 3, 3);
}

// Level forecasts of a logged and of a differenced dependent variable,
// p = 20 + y1 + y2.
TEST_F(FcastDynamic, LevelOfLoggedOrDifferencedDependentVariable)
{
    const int y1 = mt::series(d.get(), "y1"), y2 = mt::series(d.get(), "y2");
    std::vector<double> p((size_t) d->n);
    // p has to stay positive for its log to exist, and the added 20 lifts it clear of the negative
    // values that y1 and y2 may take.
    for (int t = 0; t < d->n; t++) p[(size_t) t] = 20 + d->Z[y1][t] + d->Z[y2][t];
    ASSERT_GT(dataset_add_named_series(d.get(), "p", p.data()), 0);
    // Each list is a count of 1 followed by the number of p.
    std::vector<int> lg{1, mt::series(d.get(), "p")}, df{1, mt::series(d.get(), "p")};
    ASSERT_EQ(list_loggenr(lg.data(), d.get()), 0);
    ASSERT_EQ(list_diffgenr(df.data(), DIFF, d.get()), 0);
    struct Case { const char *spec; int t1; sikvo_opt opt; const char *key; int flag; };
    // d_p starts at 1 because the first difference has no value at 0. Its level is built up from
    // changes: the dynamic forecast adds them to the last known p at 69, the static one adds each
    // to the actual p of the observation before.
    const Case cases[] = {
        {"l_p const y3", 0, OPT_X, "level.log", 16},
        {"d_p const y3", 1, OPT_I, "level.diff.dyn", 8},
        {"d_p const y3", 1, OPT_I | OPT_S, "level.diff.static", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        mt::Model m(estimate(c.spec, c.t1, 69, false));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        int flags = 0, dmax = 0, smax = 0;
        forecast_options_for_model(&m.m, d.get(), &flags, &dmax, &smax);
        // 24 is 8 + 16, so the comparison also demands that the bit of the other transformation is
        // clear: a logged variable must not be offered as a differenced one, nor the reverse.
        EXPECT_EQ(flags & 24, c.flag);
        int err = -1;
        FITRESID *fr = get_forecast(&m.m, 70, 79, 0, d.get(), c.opt, &err);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        mt::expect_vec(fr->fitted + 70, r[c.key], 1e-10, "level");
        // The result must describe p itself, not l_p or d_p: its name, its actual values and the
        // scale of the forecast.
        EXPECT_STREQ(fr->depvar, "p");
        EXPECT_EQ(fr->actual[75], p[75]);
        EXPECT_EQ(fr->sderr, nullptr);
        free_fit_resid(fr);
    }
    // the level of a series that is neither
    mt::Model m(estimate("y1 const y3", 0, 69, false));
    int err = 0;
    // y1 is a plain series with no level behind it, so asking for one is an error and not a silent
    // forecast of y1.
    EXPECT_EQ(get_forecast(&m.m, 70, 79, 0, d.get(), OPT_X, &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);
}

// fcast with a series name saves the forecast; $fcast and $fcse give the
// last forecast of the model.
using FcastScript = dataset_script_fixture;

TEST_F(FcastScript, SavesTheForecastAndItsErrors)
{
    // The regression leaves out the squared term, so the fit is not exact and the standard errors
    // are clearly above zero. Script observations count from 1: "smpl 1 25" is index 0 to 24 and
    // "fcast 26 30" is 25 to 29.
    ASSERT_EQ(script("nulldata 30\nsetobs 1 1 --time-series\nseries x = obs\n"
                     "series y = 1 + 0.5*x + 0.01*x^2\nsmpl 1 25\nols y const x\nsmpl --full\n"
                     "fcast 26 30 yf\nfcast 26 30 --quiet\nseries se = $fcse\nseries f2 = $fcast\n"),
              0) << sikvo_errmsg_get() << sikvo_print_get_buffer(prn);
    std::vector<double> yf = series("yf"), f2 = series("f2"), se = series("se");
    ASSERT_EQ(yf.size(), 30u);
    // Outside the forecast range the saved series is missing, not filled with fitted values.
    EXPECT_TRUE(std::isnan(yf[24]));
    for (int t = 25; t < 30; t++) {
        // yf was saved by the first fcast and f2 read after the second. The same model and range
        // must give identical numbers, so no tolerance is allowed.
        EXPECT_EQ(yf[(size_t) t], f2[(size_t) t]) << t;
        EXPECT_GT(se[(size_t) t], 0) << t;
    }
    EXPECT_STREQ(series_get_label(d.get(), current_series_index(d.get(), "yf")), "forecast of y");

    // observations added after the estimate can be forecast
    ASSERT_EQ(script("nulldata 20\nsetobs 4 1990:1\nseries x = obs\nseries y = 2 + 0.5*x\n"
                     "ols y const x\ndataset addobs 4\nseries x = obs\n"
                     "fcast 1995:1 1995:4 --static\nseries f3 = $fcast\n"),
              0) << sikvo_errmsg_get() << sikvo_print_get_buffer(prn);
    // Twenty quarters from 1990:1 end at 1994:4, so the four added ones are 1995:1 to 1995:4,
    // index 20 to 23. The script sets x again because the new rows need a regressor value. At
    // index 23 x is 24, and the forecast is 2 + 12 = 14.
    std::vector<double> f3 = series("f3");
    ASSERT_EQ(f3.size(), 24u);
    EXPECT_NEAR(f3[23], 2 + 0.5 * 24, 1e-9);
    EXPECT_NE(script("nulldata 20\nseries y = normal()\nols y const\nsmpl 1 10\n"
                     "smpl y > 0 --restrict\nfcast 1 3\n"),
              0);

    struct Case { const char *line; int err; };
    const Case bad[] = {
        {"fcast 26 30 yf more\n", ERR_PARSE},
        {"fcast 26 30 1yf\n", ERR_INVALID_ARG},
        {"ols y const\nseries s = $fcse\n", ERR_INVALID_ARG},
    };
    for (const Case &c : bad) {
        // Clearing first makes sure that the message found below belongs to this line and not to
        // an earlier failure.
        sikvo_error_clear();
        EXPECT_NE(script(c.line), 0) << c.line;
        EXPECT_STRNE(sikvo_errmsg_get(), "") << c.line;
    }
}

TEST(FcastErrors, RefusedWithMessage)
{
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2");
    mt::Model ols(lsq(l.data(), d.get(), OLS, OPT_NONE));
    // Each call is wrapped in a function so that it runs inside the loop, just after the old error
    // has been cleared.
    struct Case { const char *what; std::function<FITRESID *(int *)> run; int err; };
    // The table ends at index 29, so a range up to 30 is one too far. In the last case a two-step
    // forecast for observation 3 could use only 0 and 1, two observations for three coefficients.
    const Case cases[] = {
        {"no model", [&](int *e) { return get_forecast(nullptr, 0, 5, 0, d.get(), OPT_NONE, e); }, ERR_INVALID_ARG},
        {"range outside the data", [&](int *e) { return get_forecast(&ols.m, 20, 30, 0, d.get(), OPT_NONE, e); }, ERR_INVALID_ARG},
        {"range reversed", [&](int *e) { return get_forecast(&ols.m, 9, 8, 0, d.get(), OPT_NONE, e); }, ERR_INVALID_ARG},
        {"estimator without forecasts", [&](int *e) {
             // The estimator code is swapped on the shared model just for this call. It must be
             // put back before returning, since later cases and the cleanup use the same model.
             ols->ci = MLE;
             FITRESID *f = get_forecast(&ols.m, 0, 5, 0, d.get(), OPT_NONE, e);
             ols->ci = OLS;
             return f; }, ERR_INVALID_ARG},
        {"recursive from a non-OLS model", [&](int *e) {
             ols->ci = WLS;
             FITRESID *f = recursive_OLS_k_step_fcast(&ols.m, d.get(), 20, 29, 1, 0, e);
             ols->ci = OLS;
             return f; }, ERR_INVALID_ARG},
        {"recursive with too few observations", [&](int *e) { return recursive_OLS_k_step_fcast(&ols.m, d.get(), 3, 29, 2, 0, e); }, ERR_INVALID_ARG},
    };
    for (const Case &c : cases) {
        // Starting from 0 means that the refusing call itself has to set the code, besides
        // returning null and leaving a message.
        int err = 0;
        sikvo_error_clear();
        EXPECT_EQ(c.run(&err), nullptr) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_STRNE(sikvo_errmsg_get(), "") << c.what;
    }
}

} // namespace
