// Estimators beyond least squares: TSLS, logit, probit and Poisson
// against R, AR(1) estimation, and their errors.
#include "model_test_util.h"

namespace {

// Initialising a namespace-scope variable registers the environment before main runs the tests.
// googletest takes ownership of the object, so nothing here deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

auto ref = [] { return mt::load_results("models/small-results.txt"); };

TEST(Estimators, MatchR)
{
    auto r = ref();
    // The cases hold plain pointers into these three tables, so the tables must stay alive until
    // the loop ends.
    mt::Dset small = mt::load_table("models/small.txt");
    mt::Dset binary = mt::load_table("models/binary.txt");
    mt::Dset count = mt::load_table("models/count.txt");
    struct Case {
        const char *key;
        dataset_record *d;
        const char *spec;
        int ci;
        // When set, the results file must also have a "<key>.lnl" entry; the .coeff and .se
        // entries are needed for each case.
        bool has_lnl;
    };
    // In the tsls spec the names after ";" are the instruments. x2 is missing from them and so is
    // the instrumented regressor, while x3 and wt stand in for it: four instruments for three
    // coefficients, one more than needed.
    const Case cases[] = {
        {"tsls", small.get(), "y const x1 x2 ; const x1 x3 wt", TSLS, false},
        {"logit", binary.get(), "yb const x1 x2", LOGIT, true},
        {"probit", binary.get(), "yb const x1 x2", PROBIT, true},
        {"poisson", count.get(), "yc const x1 x2", POISSON, true},
    };
    for (const Case &c : cases) {
        std::vector<int> l = mt::list_of(c.d, c.spec);
        MODEL est;
        switch (c.ci) {
        case TSLS: est = ivreg(l.data(), c.d, OPT_NONE); break;
        case POISSON: est = count_model(l.data(), POISSON, c.d, OPT_NONE, nullptr); break;
        // LOGIT and PROBIT share this branch through c.ci. A case for another estimator needs its
        // own label, or it would be sent to logit_probit.
        default: est = logit_probit(l.data(), c.d, c.ci, OPT_NONE, nullptr);
        }
        mt::Model m(est);
        // A failed estimate has no coefficients to compare, so the test must stop here; the
        // remaining cases are then not run.
        ASSERT_EQ(m->errcode, 0) << c.key << ": " << sikvo_errmsg_get();
        const std::string k = c.key;
        mt::expect_vec(m->coeff, r[k + ".coeff"], 1e-8, k + " coeff");
        // R's glm takes the information matrix from its last iteration's
        // working weights, a step behind the estimate: 1e-7 for the errors
        mt::expect_vec(m->sderr, r[k + ".se"], 1e-7, k + " se");
        if (c.has_lnl) mt::expect_rel(m->lnL, r[k + ".lnl"][0], 1e-9, k + " lnL");
        auto pr = mt::buffer_prn();
        ASSERT_EQ(printmodel(&m.m, c.d, OPT_NONE, pr.get()), 0);
        // The text to look for comes from estimator_string, so a change of wording there needs no
        // change here. Only the presence of the name is checked, not the layout.
        EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), estimator_string(&m.m, nullptr)), nullptr);
    }
}

TEST(Estimators, NegativeBinomialMatchesR)
{
    auto r = mt::load_results("models/negbin-results.txt");
    mt::Dset d = mt::load_table("models/negbin.txt");
    std::vector<int> l = mt::list_of(d.get(), "yn const x1 x2");
    // NB2 against MASS::glm.nb; both variants against a direct
    // maximisation in R whose Hessian comes from differences of the
    // gradient, as ours does: 1e-5 for the standard errors
    struct Case { const char *key, *coeff_key; sikvo_opt opt; double ctol; } cases[] = {
        {"nb2", "glmnb", OPT_NONE, 1e-8},
        {"nb1", "nb1", OPT_M, 1e-6},
    };
    for (const Case &c : cases) {
        mt::Model m(count_model(l.data(), NEGBIN, d.get(), c.opt, nullptr));
        ASSERT_EQ(m->errcode, 0) << c.key << ": " << sikvo_errmsg_get();
        // const, x1 and x2 fill coeff[0] to coeff[2]; the fourth parameter, at index 3, must be
        // the one named "alpha" below.
        ASSERT_EQ(m->ncoeff, 4);
        const std::string k = c.key;
        mt::expect_vec(m->coeff, r[std::string(c.coeff_key) + ".coeff"], c.ctol, k + " coeff");
        mt::expect_vec(m->sderr, r[k + ".se"], 1e-5, k + " se");
        mt::expect_rel(m->lnL, r[k + ".lnl"][0], 1e-10, k + " lnL");
        char name[VNAMELEN];
        sikvo_model_get_param_name(&m.m, d.get(), 3, name);
        EXPECT_STREQ(name, "alpha");
    }
}

TEST(Estimators, OrderedLogitAndProbitMatchR)
{
    auto r = mt::load_results("models/ordered-results.txt");
    mt::Dset d = mt::load_table("models/ordered.txt");
    std::vector<int> l = mt::list_of(d.get(), "yo const x1 x2");
    // polr stops at BFGS's default tolerance (1e-4 against it); the
    // reference is its estimate refined with the analytic gradient
    for (int ci : {LOGIT, PROBIT}) {
        const std::string k = ci == LOGIT ? "ologit" : "oprobit";
        mt::Model m(logit_probit(l.data(), d.get(), ci, OPT_NONE, nullptr));
        ASSERT_EQ(m->errcode, 0) << k << ": " << sikvo_errmsg_get();
        // The call has the same form as for a binary variable and no option asks for the ordered
        // model, so this flag shows that it was chosen from the data.
        EXPECT_EQ(m->ordered, 1);
        // Two slopes and three cut points. The const in the list gets no coefficient of its own:
        // x1 and x2 are at 0 and 1 and the cuts at 2 to 4, so index 4 is "cut3".
        ASSERT_EQ(m->ncoeff, 5);
        mt::expect_vec(m->coeff, r[k + ".polr"], 1e-4, k + " coeff (polr)");
        mt::expect_vec(m->coeff, r[k + ".coeff"], 1e-7, k + " coeff");
        mt::expect_vec(m->sderr, r[k + ".se"], 1e-6, k + " se");
        mt::expect_rel(m->lnL, r[k + ".lnl"][0], 1e-9, k + " lnL");
        char name[VNAMELEN];
        sikvo_model_get_param_name(&m.m, d.get(), 4, name);
        EXPECT_STREQ(name, "cut3");
        auto pr = mt::buffer_prn();
        ASSERT_EQ(printmodel(&m.m, d.get(), OPT_NONE, pr.get()), 0);
        EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), "Ordered"), nullptr);
    }
}

TEST(Estimators, ArErrorsAtChosenLagsMatchR)
{
    auto r = mt::load_results("models/ar-results.txt");
    mt::Dset d = mt::load_table("models/var.txt");
    d->structure = TIME_SERIES;
    std::vector<int> l = mt::list_of(d.get(), "y1 const y2 y3");
    // The lags come first, then the separator, then the regression list without its own count.
    // Element 0 is a placeholder until the length is known: three entries before the variables and
    // four variables give a vector of 8, so full[0] becomes 7.
    std::vector<int> full{0, 1, 3, LISTSEP};
    full.insert(full.end(), l.begin() + 1, l.end());
    full[0] = (int) full.size() - 1;
    mt::Model m(ar_model(full.data(), d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    mt::expect_vec(m->coeff, r["ar.coeff"], 1e-8, "ar coeff");
    mt::expect_vec(m->sderr, r["ar.se"], 1e-8, "ar se");
    ASSERT_NE(m->arinfo, nullptr);
    mt::expect_vec(m->arinfo->rho, r["ar.rho"], 1e-8, "rho");
    mt::expect_vec(m->arinfo->sderr, r["ar.rhose"], 1e-8, "rho se");
    mt::expect_rel(m->ess, r["ar.ess"][0], 1e-10, "ess");
    auto pr = mt::buffer_prn();
    ASSERT_EQ(printmodel(&m.m, d.get(), OPT_NONE, pr.get()), 0);
    // The label carries the lag, not the position: the second coefficient prints as rho(3) because
    // lag 2 was left out.
    EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), "rho(3) = "), nullptr);
    std::vector<int> nolags = l;
    mt::Model bad(ar_model(nolags.data(), d.get(), OPT_NONE, nullptr));
    EXPECT_EQ(bad->errcode, ERR_INVALID_ARG);   // no ";": the constant is read as lag 0
}

TEST(Estimators, Ar1RhoIsTheResidualAutocorrelationAtTheEstimate)
{
    mt::Dset d = mt::load_table("models/small.txt");
    // Without this the table counts as cross-section data, which ar1_model refuses with
    // ERR_INVALID_ARG, as BadInputGivesErrorAndNoModel checks.
    d->structure = TIME_SERIES;
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2");
    for (sikvo_opt opt : {OPT_NONE, OPT_P, OPT_H}) {
        mt::Model m(ar1_model(l.data(), d.get(), opt, nullptr));
        ASSERT_EQ(m->errcode, 0) << opt << ": " << sikvo_errmsg_get();
        // l[0] is the count and l[2] the constant, so the regressors with data to look up start at
        // l[3].
        int y = l[1], x1 = l[3], x2 = l[4];
        std::vector<double> u;
        for (int t = 0; t < d->n; t++) {
            // The residuals are rebuilt from the data and the returned coefficients, not read from
            // the model, so that rho and the coefficients are checked against each other.
            u.push_back(d->Z[y][t] - m->coeff[0] - m->coeff[1] * d->Z[x1][t] - m->coeff[2] * d->Z[x2][t]);
        }
        // This is the slope of u[t] on u[t-1] without a constant. For residuals 1, 2, 1 num is 2 +
        // 2 = 4 and den is 1 + 4 = 5, giving 0.8; the last residual is not squared into den.
        double num = 0, den = 0;
        for (size_t t = 1; t < u.size(); t++) {
            num += u[t] * u[t - 1];
            den += u[t - 1] * u[t - 1];
        }
        EXPECT_NEAR(m->rho_gls, num / den, 1e-6) << opt;
        // Only OPT_P keeps the first observation; the other two lose it to the lag, leaving 29 of
        // 30.
        EXPECT_EQ(m->nobs, (opt & OPT_P) ? 30 : 29) << opt;
    }
}

TEST(Estimators, BadInputGivesErrorAndNoModel)
{
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> logit_y = mt::list_of(d.get(), "y const x1");
    // Three regressors against two instruments, const and x3, so the equation is not identified.
    std::vector<int> under = mt::list_of(d.get(), "y const x1 x2 ; const x3");
    std::vector<int> nosep = mt::list_of(d.get(), "y const x1 x2");
    struct Case { const char *what; MODEL m; int err; };
    // All the estimates run while the array is built, before the first expectation. They are bare
    // MODEL values, which is why the loop clears each one by hand.
    Case cases[] = {
        {"logit of a non-binary variable", logit_probit(logit_y.data(), d.get(), LOGIT, OPT_NONE, nullptr), ERR_INVALID_ARG},
        {"poisson of a non-count", count_model(logit_y.data(), POISSON, d.get(), OPT_NONE, nullptr), ERR_INVALID_ARG},
        {"tsls with too few instruments", ivreg(under.data(), d.get(), OPT_NONE), ERR_INVALID_ARG},
        {"tsls without instruments", ivreg(nosep.data(), d.get(), OPT_NONE), ERR_PARSE},
        {"ar1 on cross-section data", ar1_model(nosep.data(), d.get(), OPT_NONE, nullptr), ERR_INVALID_ARG},
        {"heckit without a selection equation", heckit_model(nosep.data(), d.get(), OPT_NONE, nullptr), ERR_ARG_COUNT},
    };
    for (Case &c : cases) {
        EXPECT_EQ(c.m.errcode, c.err) << c.what;
        // A failed estimator still returns a MODEL by value; the error code and the null
        // coefficient pointer are what tell it from a usable one.
        EXPECT_EQ(c.m.coeff, nullptr) << c.what;
        clear_model(&c.m);
    }
}

} // namespace
