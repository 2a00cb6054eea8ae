// Forecasts from a least-squares model: values and standard errors
// against R's predict(), forecast statistics, and the fcast command.
#include "model_test_util.h"
#include "sikvo/forecast.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

class Fcast : public ::testing::Test {
protected:
    mt::Dset d = mt::load_table("models/small.txt");
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/small-results.txt");

    // OLS on the first 25 observations; the last five are forecast.
    MODEL fit()
    {
        std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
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
    int err = -1;
    FITRESID *fr = get_forecast(&m.m, 25, 29, 0, d.get(), OPT_NONE, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    mt::expect_vec(fr->fitted + 25, ref["fc.fit"], 1e-8, "forecast");
    mt::expect_vec(fr->sderr + 25, ref["fc.se"], 1e-8, "forecast se");

    int n = 0;
    double *s = forecast_stats(fr->actual, fr->fitted, 25, 29, &n, OPT_NONE, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(n, 5);
    mt::expect_vec(s, ref["fc.stats"], 1e-8, "ME MSE MAE MPE MAPE U1");
    // the three proportions split the mean squared error
    EXPECT_NEAR(s[6] + s[7] + s[8], 1.0, 1e-10);
    free(s);

    auto pr = mt::buffer_prn();
    ASSERT_EQ(text_print_forecast(fr, d.get(), OPT_NONE, pr.get()), 0);
    const char *text = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(strstr(text, "t(21, 0.025)"), nullptr) << text;
    EXPECT_NE(strstr(text, "Forecast evaluation statistics (T = 5)"), nullptr) << text;
    free_fit_resid(fr);
}

TEST_F(Fcast, RangesAndGaps)
{
    mt::Model m(fit());
    int err = 0;
    EXPECT_EQ(get_forecast(&m.m, 28, 40, 0, d.get(), OPT_NONE, &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);

    // a missing regressor leaves a hole; the statistics use the longest run
    d->Z[mt::series(d.get(), "x2")][27] = NAN;
    FITRESID *fr = get_forecast(&m.m, 25, 29, 2, d.get(), OPT_NONE, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(fr->t0, 23);
    EXPECT_TRUE(std::isnan(fr->fitted[27]));
    int a = 0, b = 0;
    ASSERT_EQ(fcast_get_continuous_range(fr, &a, &b), 0);
    EXPECT_EQ(a, 25);
    EXPECT_EQ(b, 26);
    int flags = 0, dmax = 0, smax = 0;
    forecast_options_for_model(&m.m, d.get(), &flags, &dmax, &smax);
    EXPECT_EQ(smax, 26);   // regressors known up to observation 27 (index 26)
    free_fit_resid(fr);
}

TEST_F(Fcast, CommandForecastsAfterTheSample)
{
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    d->t2 = 24;
    sikvo_cmd cmd{};
    cmd.ci = OLS;
    cmd.opt = OPT_Q;
    cmd.list = l.data();
    auto pr = mt::buffer_prn();
    exec_state s{};
    s.cmd = &cmd;
    s.prn = pr.get();
    ASSERT_EQ(sikvo_command_handler(OLS)(&s, d.get()), 0);
    d->t2 = d->n - 1;
    cmd.ci = FCAST;
    cmd.opt = OPT_NONE;
    cmd.list = nullptr;
    ASSERT_EQ(sikvo_command_handler(FCAST)(&s, d.get()), 0) << sikvo_errmsg_get();
    const char *text = sikvo_print_get_buffer(pr.get());
    char first[32];
    snprintf(first, sizeof first, "%14.6g", ref["fc.fit"][0]);
    EXPECT_NE(strstr(text, first), nullptr) << text;
    cmd.param = const_cast<char *>("30");
    cmd.parm2 = const_cast<char *>("26");
    EXPECT_EQ(sikvo_command_handler(FCAST)(&s, d.get()), ERR_INVALID_ARG);
}

} // namespace
