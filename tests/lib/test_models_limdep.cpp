// Limited dependent variable estimators against R (tobit, interval
// regression, duration models, Heckit, bivariate probit, random-effects
// probit), the logistic model, multiple-precision OLS, their errors, their
// command lines and a saved model of each kind.
#include <cmath>
#include <functional>
#include <libxml/parser.h>

#include "model_test_util.h"
#include "script_fixture.h"
#include "sikvo/xmlutil.h"

namespace {

// Most tests here are plain TEST cases without a fixture, so the setup they share comes from this
// environment, which runs once before the first of them.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// The cross-section table, its -999 codes turned into missing values.
mt::Dset limdep_data()
{
    // Starts at series 1, as 0 is the constant. The code -999 is a whole number that a double
    // holds exactly, so comparing with == is sound.
    mt::Dset d = mt::load_table("models/limdep.txt");
    for (int v = 1; v < d->v; v++) {
        for (int t = 0; t < d->n; t++) if (d->Z[v][t] == -999) d->Z[v][t] = NAN;
    }
    return d;
}


// Lets a table row choose its estimator; the drivers behind it take the same four arguments, which
// run() passes on.
enum kind { K_TOBIT, K_INTREG, K_DURATION, K_HECKIT, K_BIPROBIT };

MODEL run(kind k, const int *l, dataset_record *d, sikvo_opt opt)
{
    switch (k) {
    case K_TOBIT: return tobit_driver(l, d, opt, nullptr);
    case K_INTREG: return interval_model(l, d, opt, nullptr);
    case K_DURATION: return duration_model(l, d, opt, nullptr);
    case K_HECKIT: return heckit_model(l, d, opt, nullptr);
    // Serves K_BIPROBIT. A new enumerator without a case of its own would also be estimated as a
    // bivariate probit.
    default: return biprobit_model(l, d, opt, nullptr);
    }
}

std::string printed(MODEL *m, const dataset_record *d)
{
    auto pr = mt::buffer_prn();
    EXPECT_EQ(printmodel(m, d, OPT_NONE, pr.get()), 0);
    return sikvo_print_get_buffer(pr.get());
}

// One loop for ten models: the row gives the estimator, the variable list, the options and a
// phrase that must appear in the printout, and its key leads to R's coefficients, standard errors
// and, where present, log-likelihood and normality test.
TEST(Limdep, MaximumLikelihoodMatchesR)
{
    auto r = mt::load_results("models/limdep-results.txt");
    mt::Dset d = limdep_data();
    // R's covariances come from its own Hessians (survreg's analytic one,
    // optimHess of a numerical integral for biprobit): 1e-5 for the errors
    struct Case {
        const char *key;
        kind k;
        const char *spec;
        sikvo_opt opt;
        const char *llimit, *rlimit;
        const char *title;
        // A default for rows that give no value of their own; only biprobit overrides it, with
        // 1e-5.
        double ctol = 2e-6;      // R's optimisers stop near 1e-7 in the coefficients
    } cases[] = {
        {"tobit", K_TOBIT, "yt const x1 x2", OPT_NONE, nullptr, nullptr, "Tobit"},
        {"tobit2", K_TOBIT, "yt2 const x1 x2", OPT_L | OPT_M, "0", "2", "at or above 2"},
        {"intreg", K_INTREG, "lo hi const x1 x2", OPT_NONE, nullptr, nullptr, "Lower limit: lo, Upper limit: hi"},
        {"weibull", K_DURATION, "dur const x1 x2 ; cens", OPT_NONE, nullptr, nullptr, "Duration (Weibull)"},
        {"exponential", K_DURATION, "dur const x1 x2 ; cens", OPT_E, nullptr, nullptr, "(exponential)"},
        {"loglogistic", K_DURATION, "dur const x1 x2 ; cens", OPT_L, nullptr, nullptr, "(log-logistic)"},
        {"lognormal", K_DURATION, "dur const x1 x2 ; cens", OPT_Z, nullptr, nullptr, "(log-normal)"},
        {"heckit2", K_HECKIT, "yh const x1 x2 ; sel const x1 z1", OPT_T, nullptr, nullptr, "Selection equation"},
        {"heckml", K_HECKIT, "yh const x1 x2 ; sel const x1 z1", OPT_NONE, nullptr, nullptr, "ML Heckit"},
        {"biprobit", K_BIPROBIT, "yb1 yb2 const x1 x2 ; const x1 z1", OPT_NONE, nullptr, nullptr,
         "Likelihood ratio test of rho = 0", 1e-5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Limits do not travel as arguments: the library keeps them per command and option, and
        // the driver picks them up. They must therefore be set before the call, and only for rows
        // that have them.
        if (c.llimit) set_optval_string(TOBIT, OPT_L, c.llimit);
        if (c.rlimit) set_optval_string(TOBIT, OPT_M, c.rlimit);
        std::vector<int> l = mt::list_of(d.get(), c.spec);
        mt::Model m(run(c.k, l.data(), d.get(), c.opt));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        const std::string k = c.key;
        ASSERT_EQ(m->ncoeff, (int) r[k + ".coeff"].size());
        mt::expect_vec(m->coeff, r[k + ".coeff"], c.ctol, k + " coeff");
        mt::expect_vec(m->sderr, r[k + ".se"], 1e-4, k + " se");
        // count() is asked first because operator[] would insert an empty vector for an absent
        // key, and its element 0 does not exist.
        if (r.count(k + ".lnl")) mt::expect_rel(m->lnL, r[k + ".lnl"][0], 1e-9, k + " lnL");
        // Censored observations and those without an observed outcome count as well, so the full
        // 200 are expected throughout.
        EXPECT_EQ(m->nobs, 200);
        if (r.count(k + ".normtest")) {
            // the conditional-moment test of normality comes with the estimate
            ASSERT_EQ(m->ntests, 1);
            EXPECT_EQ(m->tests[0].type, TEST_NORMAL);
            mt::expect_rel(m->tests[0].value, r[k + ".normtest"][0], 1e-5, k + " normality");
            auto pr = mt::buffer_prn();
            EXPECT_EQ(sikvo_model_get_normality_test(&m.m, pr.get()), 0);
        }
        EXPECT_NE(printed(&m.m, d.get()).find(c.title), std::string::npos) << printed(&m.m, d.get());
    }
}

// Checks what the models report besides coefficients: rho and sigma of the Heckit, rho and the
// likelihood ratio statistic of the bivariate probit, and the median duration. The pairs in the
// results file are read by position, rho first.
TEST(Limdep, AncillaryResultsMatchR)
{
    auto r = mt::load_results("models/limdep-results.txt");
    mt::Dset d = limdep_data();
    std::vector<int> hl = mt::list_of(d.get(), "yh const x1 x2 ; sel const x1 z1");
    for (const char *key : {"heckit2", "heckml"}) {
        mt::Model m(heckit_model(hl.data(), d.get(), std::string(key) == "heckit2" ? OPT_T : OPT_NONE, nullptr));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        mt::expect_rel(m->rho, r[std::string(key) + ".rho_sigma"][0], 1e-5, std::string(key) + " rho");
        mt::expect_rel(m->sigma, r[std::string(key) + ".rho_sigma"][1], 1e-5, std::string(key) + " sigma");
        // residuals only where the outcome is seen, fitted values everywhere
        const double *sel = d->Z[mt::series(d.get(), "sel")];
        for (int t = 0; t < d->n; t++) {
            // An exact equivalence: a finite residual for an unselected observation fails just as
            // a missing one for a selected observation does.
            EXPECT_EQ(std::isfinite(m->uhat[t]), sel[t] == 1) << t;
            EXPECT_TRUE(std::isfinite(m->yhat[t])) << t;
        }
    }
    std::vector<int> bl = mt::list_of(d.get(), "yb1 yb2 const x1 x2 ; const x1 z1");
    mt::Model b(biprobit_model(bl.data(), d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(b->errcode, 0) << sikvo_errmsg_get();
    mt::expect_rel(b->rho, r["biprobit.rho_lr"][0], 1e-5, "biprobit rho");
    mt::expect_rel(b->chisq, r["biprobit.rho_lr"][1], 1e-5, "biprobit LR");
    std::vector<int> wl = mt::list_of(d.get(), "dur const x1 x2 ; cens");
    mt::Model w(duration_model(wl.data(), d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(w->errcode, 0) << sikvo_errmsg_get();
    mt::expect_rel(w->yhat[0], r["weibull.median1"][0], 1e-6, "median duration");
    EXPECT_EQ(sikvo_model_get_int(&w.m, "cens_var"), mt::series(d.get(), "cens"));
}

// Three separate subjects: the logistic model with a default and a given maximum, the same model
// with unit effects on a panel, and multiple-precision OLS on data where ordinary double
// arithmetic loses digits.
TEST(Limdep, LogisticAndMultiplePrecisionOls)
{
    auto r = mt::load_results("models/limdep-results.txt");
    mt::Dset d = limdep_data();
    std::vector<int> l = mt::list_of(d.get(), "ys const x1 x2");
    // the shares lie below 100: that maximum is chosen when none is given
    struct Case { const char *key; sikvo_opt opt; double ymax; } cases[] = {
        {"logistic", OPT_NONE, 100}, {"logistic150", OPT_M, 150},
    };
    for (const Case &c : cases) {
        if (c.opt & OPT_M) set_optval_double(LOGISTIC, OPT_M, c.ymax);
        mt::Model m(logistic_driver(l.data(), d.get(), c.opt));
        ASSERT_EQ(m->errcode, 0) << c.key << ": " << sikvo_errmsg_get();
        mt::expect_vec(m->coeff, r[std::string(c.key) + ".coeff"], 1e-10, c.key);
        mt::expect_vec(m->sderr, r[std::string(c.key) + ".se"], 1e-10, c.key);
        EXPECT_EQ(sikvo_model_get_double(&m.m, "ymax", nullptr), c.ymax);
        // fitted shares stay inside (0, ymax) and the residuals are in shares
        const double *ys = d->Z[mt::series(d.get(), "ys")];
        for (int t = 0; t < d->n; t++) {
            EXPECT_TRUE(m->yhat[t] > 0 && m->yhat[t] < c.ymax) << t;
            // The model is linear in the log-odds, but its residuals are reported on the scale of
            // ys, after the fitted value has been transformed back.
            EXPECT_NEAR(m->uhat[t], ys[t] - m->yhat[t], 1e-12) << t;
        }
    }
    EXPECT_TRUE(std::isnan(sikvo_model_get_double(nullptr, "ymax", nullptr)));

    // unit fixed effects against the regression with a dummy for each unit,
    // whose degrees of freedom the within estimator must match
    mt::Dset pd = mt::load_table("models/limdep-panel.txt");
    // The text table carries no panel structure, so it is set by hand: 300 rows at 5 periods make
    // 60 units.
    pd->structure = STACKED_TIME_SERIES;
    pd->pd = 5;
    std::vector<int> fl = mt::list_of(pd.get(), "ysh const px pz");
    mt::Model fe(logistic_driver(fl.data(), pd.get(), OPT_F));
    ASSERT_EQ(fe->errcode, 0) << sikvo_errmsg_get();
    // The constant is absorbed by the unit effects, leaving px and pz. The 60 effects still cost
    // degrees of freedom: 300 - 2 - 60 = 238.
    ASSERT_EQ(fe->ncoeff, 2);
    mt::expect_vec(fe->coeff, r["logisticfe.coeff"], 1e-10, "fe coeff");
    mt::expect_vec(fe->sderr, r["logisticfe.se"], 1e-10, "fe se");
    mt::expect_rel(fe->ess, r["logisticfe.ess"][0], 1e-10, "fe ess");
    EXPECT_EQ(fe->dfd, 300 - 2 - 60);

    mt::Dset lg = mt::load_table("models/longley.txt");
    std::vector<int> ll = mt::list_of(lg.get(), "Employed const GNP_deflator GNP Unemployed Armed_Forces Population Year");
    mt::Model mp(mp_ols(ll.data(), lg.get(), OPT_NONE));
    ASSERT_EQ(mp->errcode, 0) << sikvo_errmsg_get();
    mt::expect_vec(mp->coeff, r["longley.coeff"], 1e-10, "longley coeff");
    mt::expect_vec(mp->sderr, r["longley.se"], 1e-10, "longley se");
    EXPECT_NE(printed(&mp.m, lg.get()).find("Multiple-Precision OLS"), std::string::npos);

    // an exact polynomial of degree 5 around x = 1000: its powers differ in
    // the 15th digit, yet the coefficients come back whole
    const int n = 20;
    // Eight series: 0 is the constant, 1 to 6 take the powers x^0 to x^5, and 7 the dependent
    // variable.
    mt::Dset poly(create_new_dataset(8, n, 0));
    for (int t = 0; t < n; t++) {
        // p runs through the powers of x. At x = 1000 the terms are 1, -1000, 1e6, and so on to
        // -1e15. The largest x is 1019, whose fifth power is about 1.1e15 and below 2^53, so the
        // regressors and y are exact whole numbers in double precision and the regression has no
        // rounding noise in its input.
        double x = 1000 + t, p = 1, y = 0;
        for (int j = 1; j <= 6; j++) {
            poly->Z[j][t] = p;
            y += (j % 2 ? 1.0 : -1.0) * p;   // 1 - x + x^2 - x^3 + x^4 - x^5
            p *= x;
        }
        poly->Z[7][t] = y;
    }
    // The first element is the number of entries that follow, then come the dependent variable 7
    // and the regressors. Series 1 already holds ones, so the constant 0 is left out.
    std::vector<int> pl{7, 7, 1, 2, 3, 4, 5, 6};
    mt::Model pm(mp_ols(pl.data(), poly.get(), OPT_NONE));
    ASSERT_EQ(pm->errcode, 0) << sikvo_errmsg_get();
    for (int j = 0; j < 6; j++) EXPECT_NEAR(pm->coeff[j], j % 2 ? -1.0 : 1.0, 1e-6) << j;
    // Tiny beside y, which is of the order of 1e15.
    EXPECT_LT(pm->ess, 1.0);
}

// Estimates the same panel model with different numbers of quadrature points. The count is part of
// the key, as in reprobit12, because R's values were computed for the same number of points and
// differ between them.
TEST(Limdep, RandomEffectsProbitAndLogitMatchR)
{
    mt::Dset d = mt::load_table("models/limdep-panel.txt");
    d->structure = STACKED_TIME_SERIES;
    d->pd = 5;
    std::vector<int> l = mt::list_of(d.get(), "yre const px pz");
    // R's probit maximum comes from optim alone; the logit's is polished by
    // Newton steps
    struct Case { int ci; const char *file, *key; int q; const char *title; double ctol, setol; } cases[] = {
        {PROBIT, "models/limdep-results.txt", "reprobit", 12, "Random-effects probit", 1e-5, 1e-4},
        {PROBIT, "models/limdep-results.txt", "reprobit", 32, "Random-effects probit", 1e-5, 1e-4},
        {LOGIT, "models/relogit-results.txt", "relogit", 12, "Random-effects logit", 1e-7, 1e-6},
        {LOGIT, "models/relogit-results.txt", "relogit", 24, "Random-effects logit", 1e-7, 1e-6},
    };
    for (const Case &c : cases) {
        auto r = mt::load_results(c.file);
        const std::string k = c.key + std::to_string(c.q);
        // The option value is stored per command, hence c.ci; it must be set again before each
        // call that passes OPT_G.
        set_optval_int(c.ci, OPT_G, c.q);
        mt::Model m(logit_probit(l.data(), d.get(), c.ci, OPT_E | OPT_G, nullptr));
        ASSERT_EQ(m->errcode, 0) << k << ": " << sikvo_errmsg_get();
        mt::expect_vec(m->coeff, r[k + ".coeff"], c.ctol, k + " coeff");
        mt::expect_vec(m->sderr, r[k + ".se"], c.setol, k + " se");
        mt::expect_rel(m->lnL, r[k + ".lnl"][0], 1e-9, k + " lnL");
        mt::expect_rel(m->chisq, r[k + ".lr"][0], 1e-6, k + " LR");
        EXPECT_EQ(sikvo_model_get_int(&m.m, "quadpoints"), c.q);
        EXPECT_NE(printed(&m.m, d.get()).find(c.title), std::string::npos);
        // fitted values are probabilities
        for (int t = 0; t < d->n; t++) EXPECT_TRUE(m->yhat[t] > 0 && m->yhat[t] < 1) << t;
    }
    auto r = mt::load_results("models/limdep-results.txt");
    mt::Model m8(logit_probit(l.data(), d.get(), PROBIT, OPT_E, nullptr));
    ASSERT_EQ(m8->errcode, 0) << sikvo_errmsg_get();
    // Without OPT_G the estimator uses 8 points, close enough to agree with the 32-point slope to
    // 5e-3.
    EXPECT_EQ(sikvo_model_get_int(&m8.m, "quadpoints"), 8);
    mt::expect_rel(m8->coeff[1], r["reprobit32.coeff"][1], 5e-3, "8 points");
    // the logit's effect on the logistic scale: rho against pi^2/3
    set_optval_int(LOGIT, OPT_G, 24);
    mt::Model lg(logit_probit(l.data(), d.get(), LOGIT, OPT_E | OPT_G, nullptr));
    // The coefficients are const, px, pz and then the standard deviation of the unit effect.
    const double su = lg->coeff[3];
    // The share of the unit effect in the total variance, where pi^2/3 is the variance of the
    // logistic distribution. An su of 1 would give 1 / (1 + 3.29), about 0.23.
    EXPECT_NEAR(lg->rho, su * su / (su * su + M_PI * M_PI / 3), 1e-12);
    // A single quadrature point is rejected as an invalid argument.
    set_optval_int(LOGIT, OPT_G, 1);
    mt::Model bad(logit_probit(l.data(), d.get(), LOGIT, OPT_E | OPT_G, nullptr));
    EXPECT_EQ(bad->errcode, ERR_INVALID_ARG);
}

// Collects refusals of the drivers: wrong lists, unsuitable data, and likelihoods that cannot be
// maximised. In each case the returned model must carry an error code, and where estimation fails
// its coefficient pointer is checked to be null.
TEST(Limdep, BadInputIsAnErrorWithoutModel)
{
    mt::Dset d = limdep_data();
    dataset_record *D = d.get();
    // The vector returned is a temporary that lives until the end of the full expression, so
    // taking .data() directly inside a driver call is valid; keeping that pointer for later would
    // not be.
    auto L = [D](const char *spec) { return mt::list_of(D, spec); };
    // Prepares the reversed limits, 2 from below and 0 from above, for the one case that passes
    // OPT_L | OPT_M. The other tobit cases in the table pass OPT_NONE and do not ask for them.
    set_optval_double(TOBIT, OPT_L, 2);
    set_optval_double(TOBIT, OPT_M, 0);
    struct Case { const char *what; std::function<MODEL()> run; int err; } cases[] = {
        {"tobit without regressors", [&] { return tobit_driver(L("yt").data(), D, OPT_NONE, nullptr); }, ERR_ARG_COUNT},
        {"tobit limits reversed", [&] { return tobit_driver(L("yt const x1").data(), D, OPT_L | OPT_M, nullptr); },
         ERR_INVALID_ARG},
        {"tobit collinear", [&] { return tobit_driver(L("yt const x1 x1").data(), D, OPT_NONE, nullptr); }, ERR_SINGULAR},
        {"intreg without regressors", [&] { return interval_model(L("lo hi").data(), D, OPT_NONE, nullptr); },
         ERR_ARG_COUNT},
        {"duration of negative values", [&] { return duration_model(L("x1 const x2").data(), D, OPT_NONE, nullptr); },
         ERR_INVALID_ARG},
        {"duration with two censoring series",
         [&] { return duration_model(L("dur const x2 ; cens sel").data(), D, OPT_NONE, nullptr); }, ERR_ARG_COUNT},
        {"heckit non-binary selection",
         [&] { return heckit_model(L("yh const x1 ; x2 const z1").data(), D, OPT_T, nullptr); }, ERR_INVALID_ARG},
        {"biprobit non-binary outcome", [&] { return biprobit_model(L("yb1 yt const x1").data(), D, OPT_NONE, nullptr); },
         ERR_INVALID_ARG},
        {"logistic outside (0, 100)", [&] { return logistic_driver(L("yt const x1").data(), D, OPT_NONE); },
         ERR_INVALID_ARG},
        {"fixed effects off a panel", [&] { return logistic_driver(L("ys const x1").data(), D, OPT_F); },
         ERR_INVALID_ARG},
        {"random effects off a panel",
         [&] { return logit_probit(L("yb1 const x1").data(), D, PROBIT, OPT_E, nullptr); }, ERR_INVALID_ARG},
    };
    for (Case &c : cases) {
        mt::Model m(c.run());
        EXPECT_EQ(m->errcode, c.err) << c.what << ": " << sikvo_errmsg_get();
        EXPECT_EQ(m->coeff, nullptr) << c.what;
    }
    // a likelihood without a maximum: the same outcome twice pushes rho to 1
    mt::Model same(biprobit_model(L("yb1 yb1 const x1").data(), D, OPT_NONE, nullptr));
    // Only failure as such is required, since the code may depend on how the iterations break
    // down.
    EXPECT_NE(same->errcode, 0);
    EXPECT_EQ(same->coeff, nullptr);
    // every observation censored
    set_optval_double(TOBIT, OPT_L, 100);
    mt::Model all(tobit_driver(L("yt const x1").data(), D, OPT_L, nullptr));
    EXPECT_NE(all->errcode, 0);
    EXPECT_EQ(all->coeff, nullptr);
    // too few observations for the parameters
    D->t2 = 2;
    // The sample now ends at index 2, so at most three observations face four parameters: three
    // coefficients and sigma.
    mt::Model few(tobit_driver(L("yt const x1 x2").data(), D, OPT_NONE, nullptr));
    EXPECT_EQ(few->errcode, ERR_TOO_FEW_OBS) << sikvo_errmsg_get();
    D->t2 = D->n - 1;
}

struct LimdepScript : dataset_script_fixture {
    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        // Takes the table out of its temporary owner with release() and gives it to the fixture,
        // so that one owner remains. The base class has to be set up first, or its own setup would
        // come after the replacement.
        d.reset(limdep_data().release());
    }
    // Casts without looking at the object type, which suits these tests because the commands they
    // run leave single-equation models.
    MODEL *last() { return static_cast<MODEL *>(get_last_model(nullptr)); }
};

// Goes through the command interpreter instead of the drivers: the commands must yield the same
// likelihoods, the options must be written back as flags, and omit must work on these estimators.
TEST_F(LimdepScript, CommandLinesEstimateAndRoundTrip)
{
    auto r = mt::load_results("models/limdep-results.txt");
    struct Case {
        const char *line;
        int ci;
        const char *key;         // its log-likelihood in the fixture
        const char *flags;       // what print_flags writes back (values are used up)
    } cases[] = {
        {"tobit yt2 0 x1 x2 --llimit=0 --rlimit=2 --quiet", TOBIT, "tobit2", " --quiet --llimit --rlimit"},
        {"intreg lo hi 0 x1 x2 --quiet", INTREG, "intreg", " --quiet"},
        {"duration dur 0 x1 x2 ; cens --lognormal --quiet", DURATION, "lognormal", " --quiet --lognormal"},
        {"heckit yh 0 x1 x2 ; sel 0 x1 z1 --quiet", HECKIT, "heckml", " --quiet"},
        {"biprobit yb1 yb2 0 x1 x2 ; 0 x1 z1 --quiet --robust", BIPROBIT, nullptr, " --quiet --robust"},
        {"heckit yh 0 x1 x2 ; sel 0 x1 z1 --two-step", HECKIT, nullptr, " --two-step"},
        {"logistic ys 0 x1 x2 --ymax=150", LOGISTIC, nullptr, " --ymax"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // $lnl is read in the same script, directly after the estimation it belongs to.
        ASSERT_EQ(script(std::string(c.line) + "\nscalar L = $lnl\n"), 0) << sikvo_errmsg_get();
        ASSERT_NE(last(), nullptr);
        EXPECT_EQ(last()->ci, c.ci);
        if (c.key) mt::expect_rel(sikvo_scalar_get_value("L", nullptr), r[std::string(c.key) + ".lnl"][0], 1e-9, c.key);
        EXPECT_STREQ(print_flags(last()->opt, c.ci), c.flags);
    }
    // Relies on the logistic line being the last entry of the table, so that its model is still
    // the last one.
    EXPECT_EQ(sikvo_model_get_double(last(), "ymax", nullptr), 150);
    // a Wald test of one regressor is its squared z; omitting it estimates the model again
    for (const char *est : {"tobit yt 0 x1 x2", "heckit yh 0 x1 x2 ; sel 0 x1 z1 --two-step"}) {
        SCOPED_TRACE(est);
        ASSERT_EQ(script(std::string(est) + " --quiet\n"), 0) << sikvo_errmsg_get();
        MODEL *m = last();
        // Index 2 is x2 in both commands, after the constant and x1.
        const double z = m->coeff[2] / m->sderr[2];
        ASSERT_EQ(script("omit x2 --test-only\n"), 0) << sikvo_errmsg_get();
        const std::string out = sikvo_print_get_buffer(prn);
        char want[64];
        // %g keeps six significant digits, the format the program's output has to match; a z of 2
        // would read "Chi-square(1) = 4".
        snprintf(want, sizeof want, "Chi-square(1) = %g", z * z);
        EXPECT_NE(out.find(want), std::string::npos) << out;
        // Saved first, because after the next omit the last model is a different object and m
        // should no longer be read.
        const int k = m->ncoeff, ci = m->ci;
        EXPECT_EQ(script("omit x2 --quiet\n"), 0) << sikvo_errmsg_get();
        ASSERT_NE(last(), m);
        EXPECT_EQ(last()->ci, ci);
        // In the Heckit command x2 appears in the outcome equation only, so there too just one
        // coefficient goes.
        EXPECT_EQ(last()->ncoeff, k - 1);
    }
    // the iterations on request
    ASSERT_EQ(script("intreg lo hi 0 x1 x2 --verbose --quiet\n"), 0) << sikvo_errmsg_get();
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("Newton iterations, log-likelihood -207.049"), std::string::npos)
        << sikvo_print_get_buffer(prn);
    // "NA" for a limit: no censoring from below, only the 28 values at 2
    ASSERT_EQ(script("tobit yt2 0 x1 x2 --llimit=NA --rlimit=2\n"), 0) << sikvo_errmsg_get();
    // No lower limit is recorded as minus infinity, not as a missing value.
    EXPECT_EQ(sikvo_model_get_double(last(), "llimit", nullptr), -INFINITY);
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("Censored observations: 28 at or above 2"),
              std::string::npos) << sikvo_print_get_buffer(prn);
    // with their values attached the options are written as the dialogs compose them
    set_optval_double(TOBIT, OPT_L, 0);
    set_optval_double(TOBIT, OPT_M, 2.5);
    // The order follows the program's own option table, not the order in this expression: --robust
    // comes out first.
    EXPECT_STREQ(print_flags(OPT_L | OPT_M | OPT_R, TOBIT), " --robust --llimit=0 --rlimit=2.5");
    set_optval_int(PROBIT, OPT_G, 12);
    EXPECT_STREQ(print_flags(OPT_E | OPT_G, PROBIT), " --random-effects --quadpoints=12");
    // The data are a plain cross-section, so random effects have no units to work with, and the
    // message has to mention the panel.
    ASSERT_EQ(script("probit yb1 0 x1 --random-effects --quadpoints=12\n"), ERR_INVALID_ARG);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "panel"), nullptr);
}

// Estimates a model of each kind, sends it through a saved session and compares the result.
// Identical printouts cover most of the content; the limits, the maximum and the censoring series
// are also compared one by one.
TEST(Limdep, SavedModelsReopenAsTheyWere)
{
    mt::Dset d = limdep_data();
    // Values are stored per command, so the tobit and the logistic maximum do not disturb each
    // other although both use OPT_M.
    set_optval_double(TOBIT, OPT_M, 2);
    set_optval_double(LOGISTIC, OPT_M, 150);
    struct Case { const char *what; std::function<MODEL(dataset_record *)> run; } cases[] = {
        {"tobit", [](dataset_record *D) { return tobit_driver(mt::list_of(D, "yt2 const x1 x2").data(), D, OPT_M, nullptr); }},
        {"intreg", [](dataset_record *D) { return interval_model(mt::list_of(D, "lo hi const x1").data(), D, OPT_NONE, nullptr); }},
        {"duration", [](dataset_record *D) { return duration_model(mt::list_of(D, "dur const x1 ; cens").data(), D, OPT_Z, nullptr); }},
        {"heckit", [](dataset_record *D) { return heckit_model(mt::list_of(D, "yh const x1 ; sel const z1").data(), D, OPT_T, nullptr); }},
        {"biprobit", [](dataset_record *D) { return biprobit_model(mt::list_of(D, "yb1 yb2 const x1").data(), D, OPT_NONE, nullptr); }},
        {"logistic", [](dataset_record *D) { return logistic_driver(mt::list_of(D, "ys const x1").data(), D, OPT_M); }},
        {"mpols", [](dataset_record *D) { return mp_ols(mt::list_of(D, "ys const x1").data(), D, OPT_NONE); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The round trip takes a pointer, so the model returned by value is copied into one
        // allocated by the library, to be released with sikvo_model_free.
        MODEL *m = sikvo_model_new();
        *m = c.run(d.get());
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        m->ID = 3;
        MODEL *back = mt::session_round_trip(m, d.get());
        ASSERT_NE(back, nullptr) << sikvo_errmsg_get();
        // the reopened model prints the same, limits, counts and names included
        EXPECT_EQ(printed(back, d.get()), printed(m, d.get()));
        for (const char *key : {"llimit", "rlimit", "ymax"}) {
            const double a = sikvo_model_get_double(m, key, nullptr), b = sikvo_model_get_double(back, key, nullptr);
            // A key the model does not have reads as NaN, and NaN never equals itself, so absence
            // on both sides needs its own test.
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << key;
        }
        EXPECT_EQ(sikvo_model_get_int(back, "cens_var"), sikvo_model_get_int(m, "cens_var"));
        // The reopened model is a separate object, so both are freed.
        sikvo_model_free(back);
        sikvo_model_free(m);
    }
}

} // namespace
