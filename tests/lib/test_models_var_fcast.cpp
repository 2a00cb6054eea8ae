// Forecasts of VARs and VECMs against R: dynamic forecasts after and
// inside the sample with their moving-average standard errors, static
// one-step forecasts, exogenous and deterministic terms, the VECM's
// levels form, the fcast command, and bad requests.
#include <string>
#include <vector>

#include "model_test_util.h"
#include "script_fixture.h"

namespace {

// Static initialization registers the environment before any test runs, and googletest takes
// ownership of the pointer, so nothing here deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

using mt::Var;

// Lets a forecast be freed by the library's own function even when a failed ASSERT leaves a test
// early.
struct FitResidFree {
    void operator()(FITRESID *f) const { free_fit_resid(f); }
};
using Fcast = std::unique_ptr<FITRESID, FitResidFree>;

struct VarFcastTest : ::testing::Test {
    std::map<std::string, std::vector<double>> r = mt::load_results("models/var-fcast-results.txt");

    // A VAR of the given order on the sample ending at last (0-based).
    static Var var_on(dataset_record *d, const char *spec, int last, sikvo_opt opt)
    {
        const std::vector<int> list = mt::list_of(d, spec);
        // The end of the sample is moved only for the estimation. With last = 71, observations 72
        // to 79 stay out of it and can be forecast.
        d->t2 = last;
        int err = 0;
        Var v(sikvo_VAR(2, nullptr, list.data(), d, opt | OPT_Q, nullptr, &err));
        // Put back before anything is checked, whether or not the estimation failed, because the
        // forecasts ask for observations after last.
        d->t2 = d->n - 1;
        // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal
        // form; callers check the pointer themselves.
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        return v;
    }

    // k counts the endogenous variables from 0, and t1 and t2 are 0-based observations. v->ci
    // tells the library whether the untyped pointer is a VAR or a VECM.
    static Fcast forecast(const VAR_model *v, int k, int t1, int t2, int pre_n, dataset_record *d,
                          sikvo_opt opt, int *err)
    {
        return Fcast(get_system_forecast((void *) v, v->ci, k, t1, t2, pre_n, d, opt, err));
    }

    void expect_matches(const FITRESID *f, const std::string &key)
    {
        // A key absent from the results yields an empty vector here, which the size check below
        // then reports.
        const std::vector<double> &fc = r[key + ".fc"], &se = r[key + ".se"];
        ASSERT_EQ(fc.size(), (size_t) (f->t2 - f->t1 + 1)) << key;
        ASSERT_NE(f->sderr, nullptr) << key;
        // The library's arrays are indexed by observation and R's from 0, so for t1 = 72
        // fitted[72] is compared with fc[0]. Starting at t1 keeps any pre-forecast range out of
        // the comparison.
        for (int t = f->t1; t <= f->t2; t++) {
            mt::expect_rel(f->fitted[t], fc[(size_t) (t - f->t1)], 1e-8, key + " forecast");
            mt::expect_rel(f->sderr[t], se[(size_t) (t - f->t1)], 1e-8, key + " se");
        }
    }
};

TEST_F(VarFcastTest, VarForecastsMatchR)
{
    mt::Dset d = mt::load_quarterly("models/var.txt");
    Var v = var_on(d.get(), "y1 y2 y3", 71, OPT_NONE);
    // y3 stands after the semicolon and so is exogenous here; this VAR has two equations, and k
    // may only be 0 or 1.
    Var vx = var_on(d.get(), "y1 y2 ; y3", 71, OPT_T | OPT_D);
    ASSERT_TRUE(v && vx);
    struct Case { const char *key; const VAR_model *var; int k, t1; sikvo_opt opt; bool dynamic; };
    const Case cases[] = {
        {"dyn1", v.get(), 0, 72, OPT_NONE, true},      // beyond the sample by default
        {"dyn3", v.get(), 2, 66, OPT_D, true},         // dynamic from inside the sample
        {"static2", v.get(), 1, 60, OPT_S, false},     // one step ahead throughout
        {"exo2", vx.get(), 1, 72, OPT_NONE, true},     // exogenous, trend and seasonals
    };
    // All cases end at 79. dyn3 starts at 66 and so covers 14 periods, the first six of them
    // inside the estimation sample.
    for (const Case &c : cases) {
        // Starting from -1 means that the check passes only if the call itself writes 0.
        int err = -1;
        Fcast f = forecast(c.var, c.k, c.t1, 79, 0, d.get(), c.opt, &err);
        ASSERT_EQ(err, 0) << c.key << ": " << sikvo_errmsg_get();
        EXPECT_EQ(f->dynamic, (int) c.dynamic) << c.key;
        EXPECT_EQ(f->model_ci, VAR);
        // Element 0 of a list is its length, so variable k is found at k + 1: k = 2 reads
        // ylist[3].
        EXPECT_DOUBLE_EQ(f->actual[c.t1], d->Z[c.var->ylist[c.k + 1]][c.t1]) << c.key;
        expect_matches(f.get(), c.key);
    }
}

TEST_F(VarFcastTest, PreForecastRangeShowsFittedValuesWithoutIntervals)
{
    mt::Dset d = mt::load_quarterly("models/var.txt");
    Var v = var_on(d.get(), "y1 y2 y3", 71, OPT_NONE);
    ASSERT_TRUE(v);
    int err = -1;
    // A hundred periods before 72 would begin at -28, so the request has to be clipped.
    Fcast f = forecast(v.get(), 0, 72, 79, 100, d.get(), OPT_NONE, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_EQ(f->t0, v->t1);   // clipped to the estimation sample
    // In-sample fitted values are the actual values less the residuals.
    for (int t = v->t1; t < 72; t++) {
        // The residual matrix starts at the first sample observation, hence t - v->t1; its first
        // column belongs to the first equation.
        EXPECT_NEAR(f->fitted[t], d->Z[v->ylist[1]][t] - v->E->val[t - v->t1], 1e-10) << t;
        EXPECT_TRUE(std::isnan(f->sderr[t])) << t;
    }
    // Asking for the earlier range must leave the forecasts themselves as they were without it.
    expect_matches(f.get(), "dyn1");
}

TEST_F(VarFcastTest, VecmForecastsMatchRThroughTheLevelsForm)
{
    mt::Dset d = mt::load_quarterly("models/vecm.txt");
    const std::vector<int> list = mt::list_of(d.get(), "y1 y2 y3");
    d->t2 = 91;
    int err = 0;
    Var v(sikvo_VECM(2, 1, const_cast<int *>(list.data()), d.get(), OPT_Q, nullptr, &err));
    d->t2 = d->n - 1;
    ASSERT_TRUE(v) << sikvo_errmsg_get();
    // R's keys count the variables from 1, so k = 0 and 2 read "vecm1" and "vecm3".
    for (int k : {0, 2}) {
        Fcast f = forecast(v.get(), k, 92, 99, 0, d.get(), OPT_NONE, &err);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        EXPECT_EQ(f->model_ci, VECM);
        expect_matches(f.get(), "vecm" + std::to_string(k + 1));
    }
    // Static forecasts inside the sample are the data less the residuals.
    Fcast s = forecast(v.get(), 1, v->t1, 91, 0, d.get(), OPT_S, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    const int T = v->T;
    for (int t = v->t1; t <= 91; t++) {
        // Residuals are stored column by column with T rows each, so those of the second equation
        // begin at element T.
        EXPECT_NEAR(s->fitted[t], d->Z[v->ylist[2]][t] - v->E->val[T + t - v->t1], 1e-9) << t;
    }
}

TEST_F(VarFcastTest, BadRequestsFail)
{
    mt::Dset d = mt::load_quarterly("models/var.txt");
    Var v = var_on(d.get(), "y1 y2 y3", 71, OPT_NONE);
    ASSERT_TRUE(v);
    struct Case { int k, t1, t2; const char *what; };
    const Case cases[] = {
        {3, 72, 79, "no such variable"},   {-1, 72, 79, "negative variable"},
        {0, 1, 79, "before the sample"},   {0, 75, 74, "end before start"},
        {0, 72, 80, "past the data"},
    };
    // Here err starts at 0, so a nonzero value afterwards must come from the call. Three equations
    // allow k from 0 to 2, and the data end at observation 79.
    for (const Case &c : cases) {
        int err = 0;
        Fcast f = forecast(v.get(), c.k, c.t1, c.t2, 0, d.get(), OPT_NONE, &err);
        EXPECT_EQ(f, nullptr) << c.what;
        EXPECT_NE(err, 0) << c.what;
    }
    int err = 0;
    // The range is a valid one, which leaves the null model as the reason for the refusal.
    EXPECT_EQ(get_system_forecast(nullptr, VAR, 0, 72, 79, 0, d.get(), OPT_NONE, &err), nullptr);
    EXPECT_NE(err, 0);
}

struct VarFcastScript : dataset_script_fixture {
    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        d.reset(mt::load_quarterly("models/var.txt").release());
        // Counted in quarters from 1990:1, observation 72 is 2008:1 (18 years of 4) and 79 is
        // 2009:4, the dates given to fcast below.
        strcpy(d->stobs, "1990:1");
    }
    std::string out() { return sikvo_print_get_buffer(prn); }
};

TEST_F(VarFcastScript, FcastFollowsTheVar)
{
    d->t2 = 71;
    ASSERT_EQ(script("var 2 y1 y2 y3 --quiet\n"), 0) << out() << sikvo_errmsg_get();
    d->t2 = d->n - 1;
    // The command names no model and relies on the VAR that the previous script call left behind.
    ASSERT_EQ(script("fcast 2008:1 2009:4 y1\n"), 0) << out() << sikvo_errmsg_get();
    EXPECT_NE(out().find("2009:4"), std::string::npos) << out();
    EXPECT_NE(out().find("1.42377"), std::string::npos) << out();
    EXPECT_NE(script("fcast 2008:1 2009:4 nosuch\n"), 0);
    // Drops what the script stored, so that it does not outlive this test.
    sikvo_clear_object_stack();
}

} // namespace
