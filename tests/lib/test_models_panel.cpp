// Panel estimators (pooled, fixed and random effects, between, groupwise
// WLS) and the panel tests against R's plm on Grunfeld's data, balanced
// and with rows missing; their errors; the panel commands.
#include "model_test_util.h"
#include "script_fixture.h"
#include "sikvo/forecast.h"

namespace {

// Registration happens as a side effect of initializing this variable, before any test runs.
// GoogleTest owns the environment from then on, so it must not be deleted through env.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Six firms over ten years, stacked by firm; unbalanced leaves out the
// rows the fixture script names (firm 2 in 1944, firm 4 in 1935-36,
// firm 5 in 1940) by marking the investment missing.
mt::Dset grunfeld(bool unbalanced)
{
    // The structure and the period count are set by hand on the loaded table. With pd at 10, unit
    // u (from 0) occupies rows 10u to 10u + 9, and the tests index rows on that basis.
    mt::Dset d = mt::load_table("models/panel.txt");
    d->structure = STACKED_TIME_SERIES;
    d->pd = 10;
    if (unbalanced) {
        const int inv = mt::series(d.get(), "inv");
        // Rows count from 0 and each firm's first row is 1935: row 19 is firm 2's tenth year, 30
        // and 31 are firm 4's first two, 45 is firm 5's sixth. That leaves 56 of 60 rows, and
        // eight for firm 4.
        for (int t : {19, 30, 31, 45}) d->Z[inv][t] = NAN;
    }
    return d;
}

// A number of the panel record the model carries ("key=value ...").
double panel_item(const MODEL *pmod, const std::string &key)
{
    const char *s = static_cast<const char *>(sikvo_model_get_data(pmod, "panel_info"));
    // A missing record or key gives NAN, which equals nothing, so an EXPECT_EQ on the result fails
    // instead of passing by accident.
    if (s == nullptr) return NAN;
    // The leading space lets the first key be found by the same " key=" pattern as the later ones.
    // Matching both the space and the equals sign keeps "F" from hitting "F_dfn" or a key that
    // merely ends in F.
    const std::string text = std::string(" ") + s;
    const size_t at = text.find(" " + key + "=");
    // The 2 skips the space and the equals sign around the key. g_ascii_strtod reads a decimal
    // point whatever the locale, and stops at the space before the next item.
    return at == std::string::npos ? NAN : g_ascii_strtod(text.c_str() + at + key.size() + 2, nullptr);
}

std::string printed(MODEL *pmod, const dataset_record *d)
{
    auto pr = mt::buffer_prn();
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(printmodel(pmod, d, OPT_NONE, pr.get()), 0);
    return sikvo_print_get_buffer(pr.get());
}

TEST(Panel, EstimatorsMatchR)
{
    auto r = mt::load_results("models/panel-results.txt");
    // One row per estimator and option set. The key, prefixed with "bal." or "unb.", selects the
    // reference coefficients; title is text the printed model must contain, which for some rows is
    // a test's heading rather than the estimator's name.
    struct Case {
        const char *key;
        sikvo_opt opt;
        const char *se_key;     // the standard errors' entry
        int first_se;           // the first coefficient they cover
        const char *title;
    };
    // Rows that share a key differ only in OPT_R: the robust option must leave the coefficients
    // alone and change the standard errors. For robust fixed effects the comparison starts at
    // coefficient 1, so the constant's error is not checked.
    const Case cases[] = {
        {"pooled", OPT_P, "pooled.se", 0, "Pooled OLS"},
        {"pooled", OPT_P | OPT_R, "pooled.robse", 0, "clustered by unit"},
        {"fe", OPT_NONE, "fe.se", 0, "Fixed-effects"},
        {"fe", OPT_R, "fe.robse", 1, "clustered by unit"},
        {"between", OPT_B, "between.se", 0, "Between-groups"},
        {"re", OPT_U, "re.se", 0, "Random-effects (GLS)"},
        {"re_bc", OPT_U | OPT_X, "re_bc.se", 0, "Breusch-Pagan test"},
        {"nerlove", OPT_U | OPT_E, "nerlove.se", 0, "Hausman test"},
        {"wls", OPT_H, "wls.se", 0, "WLS"},
    };
    for (bool unb : {false, true}) {
        mt::Dset d = grunfeld(unb);
        std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
        for (const Case &c : cases) {
            const std::string k = std::string(unb ? "unb." : "bal.") + c.key;
            const std::string what = k + " " + c.se_key;
            mt::Model m(panel_model(l.data(), d.get(), c.opt, nullptr));
            // Fatal, since a failed model has a null coeff and the comparisons below would read
            // through it.
            ASSERT_EQ(m->errcode, 0) << what << ": " << sikvo_errmsg_get();
            ASSERT_EQ(m->ncoeff, 3) << what;
            // The between estimator works on one mean per firm, hence 6 observations even when
            // rows are missing; the others use every complete row, 60 or 56.
            EXPECT_EQ(m->nobs, (c.opt & OPT_B) ? 6 : unb ? 56 : 60) << what;
            mt::expect_vec(m->coeff, r[k + ".coeff"], 1e-8, what + " coeff");
            mt::expect_vec(m->sderr + c.first_se, r[std::string(unb ? "unb." : "bal.") + c.se_key], 1e-8,
                           what + " se");
            EXPECT_NE(printed(&m.m, d.get()).find(c.title), std::string::npos) << what;
        }
    }
}

TEST(Panel, FixedEffectsStatisticsAndEffects)
{
    auto r = mt::load_results("models/panel-results.txt");
    for (const char *tag : {"bal", "unb"}) {
        const bool unb = tag[0] == 'u';
        mt::Dset d = grunfeld(unb);
        std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
        mt::Model m(panel_model(l.data(), d.get(), OPT_NONE, nullptr));
        ASSERT_EQ(m->errcode, 0) << tag << ": " << sikvo_errmsg_get();
        const std::string k = tag;
        mt::expect_rel(m->ess, r[k + ".fe.ess"][0], 1e-10, k + " ess");
        mt::expect_rel(m->lnL, r[k + ".fe.lnl"][0], 1e-10, k + " lnL");
        // The reference holds the F statistic, then its numerator and denominator degrees of
        // freedom. Six intercepts and two slopes leave 60 - 8 = 52 in the balanced panel and 56 -
        // 8 = 48 in the unbalanced one; the model's own dfd must agree.
        const std::vector<double> &F = r[k + ".fe.ftest"];
        mt::expect_rel(panel_item(&m.m, "F"), F[0], 1e-8, k + " F");
        EXPECT_EQ(panel_item(&m.m, "F_dfn"), F[1]);
        EXPECT_EQ(panel_item(&m.m, "F_dfd"), F[2]);
        EXPECT_EQ(m->dfd, (int) F[2]);
        // per-unit intercepts, on every used row of the unit
        int type = 0;
        // The accessor reports through type which of the three outputs it filled. A series comes
        // back in ahat as an array the caller must free.
        double x = 0, *ahat = nullptr;
        sikvo_matrix *mat = nullptr;
        ASSERT_EQ(sikvo_model_accessor(&m.m, "$ahat", d.get(), &type, &x, &mat, &ahat), 0) << sikvo_errmsg_get();
        ASSERT_EQ(type, TYPE_SERIES);
        // Ownership is taken at once, so the array is released even if a later fatal assertion
        // leaves the test early.
        std::unique_ptr<double, decltype(&free)> hold(ahat, free);
        for (int u = 0; u < 6; u++) {
            for (int t = u * 10; t < u * 10 + 10; t++) {
                const double a = ahat[t];
                // The unit's intercept is expected on rows that entered the estimation and NaN on
                // the others: in the unbalanced panel row 19 is NaN while rows 10 to 18 carry firm
                // 2's value.
                if (std::isfinite(d->Z[mt::series(d.get(), "inv")][t])) {
                    mt::expect_rel(a, r[k + ".fe.ahat"][(size_t) u], 1e-8, k + " ahat");
                } else {
                    EXPECT_TRUE(std::isnan(a)) << k << " row " << t;
                }
            }
        }
        // the same values offered for saving as a series
        char name[VNAMELEN] = "";
        int err = -1;
        double *saved = get_fit_or_resid(&m.m, d.get(), M_AHAT, name, nullptr, &err);
        ASSERT_NE(saved, nullptr) << sikvo_errmsg_get();
        for (int t = 0; t < d->n; t++) {
            // NaN never compares equal to itself, so missing rows need their own check. The
            // remaining values must be identical, not merely close.
            if (std::isnan(ahat[t])) EXPECT_TRUE(std::isnan(saved[t])) << t;
            else EXPECT_EQ(saved[t], ahat[t]) << t;
        }
        free(saved);
        // fitted plus residual gives the data back
        const int inv = mt::series(d.get(), "inv");
        for (int t = 0; t < d->n; t++) {
            if (std::isfinite(d->Z[inv][t])) EXPECT_NEAR(m->yhat[t] + m->uhat[t], d->Z[inv][t], 1e-9);
            else EXPECT_TRUE(std::isnan(m->uhat[t]));
        }
        const std::string out = printed(&m.m, d.get());
        EXPECT_NE(out.find("Test for differing group intercepts"), std::string::npos);
        // Firm 4 with its two missing years gives the minimum of 8; firms that lost nothing give
        // the maximum of 10.
        EXPECT_NE(out.find(unb ? "minimum 8, maximum 10" : "Time-series length = 10"), std::string::npos) << out;
    }
}

TEST(Panel, RandomEffectsComponentsAndTests)
{
    auto r = mt::load_results("models/panel-results.txt");
    struct Case { const char *key; sikvo_opt opt; };
    const Case cases[] = {{"re", OPT_U}, {"re_bc", OPT_U | OPT_X}, {"nerlove", OPT_U | OPT_E}};
    for (const char *tag : {"bal", "unb"}) {
        mt::Dset d = grunfeld(tag[0] == 'u');
        std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
        for (const Case &c : cases) {
            const std::string k = std::string(tag) + "." + c.key;
            mt::Model m(panel_model(l.data(), d.get(), c.opt, nullptr));
            ASSERT_EQ(m->errcode, 0) << k << ": " << sikvo_errmsg_get();
            // The reference lists the idiosyncratic variance first and the variance of the unit
            // effects second.
            const std::vector<double> &s2 = r[k + ".sigma2"];
            mt::expect_rel(panel_item(&m.m, "s2e"), s2[0], 1e-9, k + " s2e");
            mt::expect_rel(panel_item(&m.m, "s2u"), s2[1], 1e-9, k + " s2u");
            // The reference is looked up by panel alone, so all three ways of estimating the
            // variance components must report the same Breusch-Pagan statistic.
            mt::expect_rel(panel_item(&m.m, "bp"), r[std::string(tag) + ".bp"][0], 1e-9, k + " bp");
        }
        const std::string k = tag;
        mt::Model re(panel_model(l.data(), d.get(), OPT_U, nullptr));
        mt::expect_rel(re->lnL, r[k + ".re.lnl"][0], 1e-10, k + " lnL");
        mt::expect_rel(panel_item(&re.m, "hausman"), r[k + ".hausman"][0], 1e-7, k + " hausman");
        // One degree of freedom for each slope, value and capital; the constant is not part of the
        // comparison.
        EXPECT_EQ(panel_item(&re.m, "hausman_df"), 2);
        // the composite residuals: y less the regression part
        const int inv = mt::series(d.get(), "inv"), val = mt::series(d.get(), "value"),
                  cap = mt::series(d.get(), "capital");
        for (int t = 0; t < d->n; t++) {
            if (!std::isfinite(d->Z[inv][t])) continue;
            // Built from the data as loaded, not the quasi-demeaned data, so the residual still
            // contains the unit effect. The coefficients follow the order of the list: const,
            // value, capital.
            const double xb = re->coeff[0] + re->coeff[1] * d->Z[val][t] + re->coeff[2] * d->Z[cap][t];
            EXPECT_NEAR(re->uhat[t], d->Z[inv][t] - xb, 1e-9);
        }
    }
}

TEST(Panel, TimeDummiesAddPeriodEffects)
{
    auto r = mt::load_results("models/panel-results.txt");
    for (const char *tag : {"bal", "unb"}) {
        mt::Dset d = grunfeld(tag[0] == 'u');
        std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
        mt::Model m(panel_model(l.data(), d.get(), OPT_D, nullptr));
        ASSERT_EQ(m->errcode, 0) << tag << ": " << sikvo_errmsg_get();
        // Ten years give nine dummies, one year serving as the base: 1 + 2 + 9 = 12.
        ASSERT_EQ(m->ncoeff, 12) << "const, two slopes, nine period dummies";
        const std::string k = tag;
        // The comparison starts after the constant, at the slopes, and runs on into the period
        // dummies.
        mt::expect_vec(m->coeff + 1, r[k + ".fe_td.coeff"], 1e-8, k + " coeff");
        mt::expect_vec(m->sderr + 1, r[k + ".fe_td.se"], 1e-8, k + " se");
        EXPECT_GT(mt::series(d.get(), "dt_10"), 0);
        // estimating again from the model's list adds no second set
        mt::Model again(panel_model(m->list, d.get(), OPT_D, nullptr));
        // The dummies are already series of the dataset and members of the list passed in; a
        // second set of nine would make 21 coefficients.
        EXPECT_EQ(again->ncoeff, 12);
    }
}

TEST(Panel, ErrorsAreReported)
{
    mt::Dset d = grunfeld(false);
    // Loaded without setting structure and pd, unlike what grunfeld() returns, so that it is not
    // taken for a panel.
    mt::Dset xs = mt::load_table("models/panel.txt");
    std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
    std::vector<int> lx = mt::list_of(xs.get(), "inv const value capital");
    std::vector<int> bad = mt::list_of(d.get(), "inv");
    // one unit: no fixed effects, no random effects; the firm number does
    // not vary within a unit
    mt::Dset one = grunfeld(false);
    // Ends the sample at row 9, the last year of firm 1. Lists built from d still fit this
    // dataset, because both load the same table.
    one->t2 = 9;
    std::vector<int> lfirm = mt::list_of(d.get(), "inv const firm");
    struct Case {
        const char *what;
        dataset_record *d;
        const int *list;
        sikvo_opt opt;
        int err;
    };
    // The cases borrow raw pointers, so the datasets and lists above must outlive them. In the
    // last one the firm number equals its own unit mean, so demeaning turns the only regressor
    // into zeros.
    const Case cases[] = {
        {"not a panel", xs.get(), lx.data(), OPT_NONE, ERR_INVALID_ARG},
        {"no regressor", d.get(), bad.data(), OPT_NONE, ERR_ARG_COUNT},
        {"two estimators", d.get(), l.data(), OPT_U | OPT_B, ERR_BAD_OPTS},
        {"nerlove without random effects", d.get(), l.data(), OPT_E, ERR_BAD_OPTS},
        {"fixed effects of one unit", one.get(), l.data(), OPT_NONE, ERR_TOO_FEW_OBS},
        {"random effects of one unit", one.get(), l.data(), OPT_U, ERR_TOO_FEW_OBS},
        {"between with more parameters than units", one.get(), l.data(), OPT_B, ERR_TOO_FEW_OBS},
        {"nothing varies within units", d.get(), lfirm.data(), OPT_U, ERR_INVALID_ARG},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that a message left by the previous one can't satisfy the
        // check for a non-empty message.
        sikvo_error_clear();
        mt::Model m(panel_model(c.list, c.d, c.opt, nullptr));
        EXPECT_EQ(m->errcode, c.err) << c.what;
        EXPECT_STRNE(sikvo_errmsg_get(), "") << c.what;
        EXPECT_EQ(m->coeff, nullptr) << c.what;
    }
}

TEST(Panel, GroupwiseHeteroskedasticityMatchesR)
{
    auto r = mt::load_results("models/panel-results.txt");
    for (const char *tag : {"bal", "unb"}) {
        mt::Dset d = grunfeld(tag[0] == 'u');
        std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
        mt::Model m(panel_model(l.data(), d.get(), OPT_P, nullptr));
        auto pr = mt::buffer_prn();
        // The test runs on the pooled model and must leave its result among the model's own tests,
        // where the statistic and degrees of freedom are read back.
        ASSERT_EQ(groupwise_hetero_test(&m.m, d.get(), OPT_S, pr.get()), 0) << sikvo_errmsg_get();
        ASSERT_EQ(m->ntests, 1);
        const std::vector<double> &g = r[std::string(tag) + ".groupwise"];
        mt::expect_rel(m->tests[0].value, g[0], 1e-9, std::string(tag) + " W");
        EXPECT_EQ(m->tests[0].dfn, (int) g[1]);
    }
}

TEST(Panel, OmitReestimatesAndPooledModelsForecast)
{
    auto r = mt::load_results("models/panel-results.txt");
    for (const char *tag : {"bal", "unb"}) {
        const std::string k = tag;
        mt::Dset d = grunfeld(tag[0] == 'u');
        std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
        // Holds only the series to drop, not a model list with a dependent variable.
        std::vector<int> cap = mt::list_of(d.get(), "capital");
        mt::Model fe(panel_model(l.data(), d.get(), OPT_NONE, nullptr));
        MODEL reduced;
        sikvo_model_init(&reduced, d.get());
        auto pr = mt::buffer_prn();
        ASSERT_EQ(omit_test_full(&fe.m, &reduced, cap.data(), d.get(), OPT_NONE, pr.get()), 0) << sikvo_errmsg_get();
        mt::Model red(reduced);
        // The reduced model must again be a panel model with a constant and one slope, so index 1
        // is the coefficient on value.
        EXPECT_EQ(red->ci, PANEL);
        ASSERT_EQ(red->ncoeff, 2);
        mt::expect_rel(red->coeff[1], r[k + ".fe_value.coeff"][0], 1e-8, k + " omit coeff");
        mt::expect_rel(red->sderr[1], r[k + ".fe_value.se"][0], 1e-8, k + " omit se");

        // forecasts: the pooled model's fit; fixed effects' fitted values, with the unit effects
        mt::Model pooled(panel_model(l.data(), d.get(), OPT_P, nullptr));
        int err = 0;
        FITRESID *f = get_forecast(&pooled.m, 0, d->n - 1, 0, d.get(), OPT_NONE, &err);
        ASSERT_NE(f, nullptr) << sikvo_errmsg_get();
        const int val = mt::series(d.get(), "value"), capital = mt::series(d.get(), "capital");
        // The first row, one in the middle and the last. None is among the rows blanked in the
        // unbalanced panel, which matters below where the actual investment is needed.
        for (int t : {0, 33, 59}) {
            const double xb = pooled->coeff[0] + pooled->coeff[1] * d->Z[val][t] + pooled->coeff[2] * d->Z[capital][t];
            EXPECT_NEAR(f->fitted[t], xb, 1e-9) << t;
            // A forecast's standard error adds the uncertainty of the coefficients to the error
            // variance, so it must exceed sigma.
            EXPECT_GT(f->sderr[t], pooled->sigma) << t;
        }
        free_fit_resid(f);
        f = get_forecast(&fe.m, 0, d->n - 1, 0, d.get(), OPT_NONE, &err);
        ASSERT_NE(f, nullptr) << sikvo_errmsg_get();
        for (int t : {0, 33, 59}) {
            const double y = d->Z[mt::series(d.get(), "inv")][t];
            // The actual value less the residual is the model's own fit, unit effect included; the
            // slopes and the common constant alone would not reproduce it.
            EXPECT_NEAR(f->fitted[t], y - fe->uhat[t], 1e-9) << t;
        }
        free_fit_resid(f);
    }
}

TEST(Panel, SessionFilesKeepThePanelRecord)
{
    mt::Dset d = grunfeld(true);
    std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
    // Fixed effects, random effects and pooled, in that order.
    for (sikvo_opt opt : {OPT_NONE, OPT_U, OPT_P}) {
        mt::Model m(panel_model(l.data(), d.get(), opt, nullptr));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        MODEL *back = mt::session_round_trip(&m.m, d.get());
        ASSERT_NE(back, nullptr) << sikvo_errmsg_get();
        // Comparing whole printouts covers whatever the report shows, including what it draws from
        // the panel record.
        EXPECT_EQ(printed(back, d.get()), printed(&m.m, d.get())) << opt;
        // Only the models with unit effects carry "ahat"; the pooled one must come back without
        // it.
        const bool effects = opt != OPT_P;
        EXPECT_EQ(sikvo_model_get_data(back, "ahat") != nullptr, effects) << opt;
        if (effects) {
            int type = 0;
            double x = 0, *a = nullptr, *b = nullptr;
            sikvo_matrix *mat = nullptr;
            ASSERT_EQ(sikvo_model_accessor(&m.m, "$ahat", d.get(), &type, &x, &mat, &a), 0);
            ASSERT_EQ(sikvo_model_accessor(back, "$ahat", d.get(), &type, &x, &mat, &b), 0);
            for (int t = 0; t < d->n; t++) {
                if (std::isnan(a[t])) EXPECT_TRUE(std::isnan(b[t])) << t;
                else EXPECT_EQ(a[t], b[t]) << t;
            }
            free(a);
            free(b);
        }
        // The restored model is a separate allocation that belongs to the test.
        sikvo_model_free(back);
    }
}

struct PanelScript : dataset_script_fixture {
    void SetUp() override
    {
        // The base fixture is set up first, then its dataset is replaced by the balanced panel.
        // The release passes ownership on, so only d frees it.
        dataset_script_fixture::SetUp();
        mt::Dset g = grunfeld(false);
        d.reset(g.release());
    }
};

TEST_F(PanelScript, CommandsEstimateAndCompare)
{
    auto r = mt::load_results("models/panel-results.txt");
    ASSERT_EQ(script("panel inv const value capital --random-effects\nscalar ll = $lnl\n"), 0)
        << sikvo_errmsg_get() << sikvo_print_get_buffer(prn);
    std::string out = sikvo_print_get_buffer(prn);
    EXPECT_NE(out.find("Random-effects (GLS)"), std::string::npos) << out;
    EXPECT_NE(out.find("Hausman test"), std::string::npos) << out;

    // panspec works from the model estimated just before it. That pooled model also stays current
    // for the modtest script further down, so the order of these scripts matters.
    ASSERT_EQ(script("panel inv const value capital --pooled\npanspec\n"), 0) << sikvo_errmsg_get();
    out = sikvo_print_get_buffer(prn);
    char h[64];
    // The reference is formatted with %g, six significant digits, to be searched for as text in
    // the output.
    snprintf(h, sizeof h, "H = %g", r["bal.hausman"][0]);
    EXPECT_NE(out.find(h), std::string::npos) << out;
    EXPECT_NE(out.find("Joint significance of differing group means"), std::string::npos) << out;

    ASSERT_EQ(script("modtest --panel\n"), 0) << sikvo_errmsg_get();
    // Six degrees of freedom, one for each firm.
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("Chi-square(6)"), std::string::npos);
    // hausman does the same comparison; a between model cannot be compared
    ASSERT_EQ(script("hausman\n"), 0) << sikvo_errmsg_get();
    // the per-unit constants of a fixed-effects model as a series
    ASSERT_EQ(script("panel inv const value capital\nseries a = $ahat\n"), 0) << sikvo_errmsg_get();
    // Row 0 belongs to firm 1, so it must hold the first of the reference intercepts.
    EXPECT_NEAR(series("a")[0], r["bal.fe.ahat"][0], 1e-8);
    EXPECT_NE(script("panel inv const value capital --between\npanspec\n"), 0);
    // Two estimators in one command are refused, as panel_model refuses the combined options.
    EXPECT_NE(script("panel inv const value capital --between --pooled\n"), 0);
}

} // namespace
