// Instrumental-variables estimators (2SLS, LIML, GMM) and multinomial
// logit against R (scripts/make-estimator-fixtures.R).
#include "model_test_util.h"
#include "sikvo/forecast.h"

namespace {

// The anonymous namespace gives this variable internal linkage, so the same name in another test
// source does not clash.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Holds a table of 30 observations and two sets of R results, since the reference values for 2SLS
// sit in a different file from those for the other estimators. Tests that need other data load
// their own table.
class Estimators : public ::testing::Test {
protected:
    mt::Dset d = mt::load_table("models/small.txt");
    std::map<std::string, std::vector<double>> small = mt::load_results("models/small-results.txt");
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/estim-results.txt");

    std::string printed(MODEL *pmod, const dataset_record *ds)
    {
        auto pr = mt::buffer_prn();
        printmodel(pmod, ds, OPT_NONE, pr.get());
        return sikvo_print_get_buffer(pr.get());
    }
};

TEST_F(Estimators, InstrumentalVariablesMatchR)
{
    // The semicolon separates regressors from instruments. x2 is missing from the second part and
    // so is endogenous, with x3 and wt as its outside instruments. Four instruments for three
    // coefficients over-identify the equation, which is what lets the three estimators differ.
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 ; const x1 x3 wt");
    const struct {
        sikvo_opt opt;
        const char *key, *name;
        const std::map<std::string, std::vector<double>> *fixture;
    } cases[] = {
        {OPT_NONE, "tsls", "TSLS", &small},
        {OPT_L, "liml", "LIML", &ref},
        {OPT_G, "gmm", "GMM", &ref},
    };
    for (const auto &c : cases) {
        const std::string key = c.key;
        mt::Model m(ivreg(l.data(), d.get(), c.opt));
        ASSERT_EQ(m->errcode, 0) << key << ": " << sikvo_errmsg_get();
        // The map is reached through a pointer to const, which rules out operator[]; at() throws
        // if the key is absent from the chosen file.
        mt::expect_vec(m->coeff, c.fixture->at(key + ".coeff"), 1e-8, key + " coeff");
        mt::expect_vec(m->sderr, c.fixture->at(key + ".se"), 1e-8, key + " se");
        // residuals at the estimates, not at the first stage
        const int t = 11;
        // The fit uses x2 itself. Residuals built from the first-stage prediction of x2 would
        // differ from this and fail the comparison.
        const double fit = m->coeff[0] + m->coeff[1] * d->Z[mt::series(d.get(), "x1")][t] +
                           m->coeff[2] * d->Z[mt::series(d.get(), "x2")][t];
        EXPECT_NEAR(m->uhat[t], d->Z[mt::series(d.get(), "y")][t] - fit, 1e-10) << key;
        std::string text = printed(&m.m, d.get());
        EXPECT_NE(text.find(std::string(c.name) + ", using observations 1-30"), std::string::npos) << text;
        EXPECT_NE(text.find("Instruments: const x1 x3 wt"), std::string::npos) << text;
    }
    mt::Model both(ivreg(l.data(), d.get(), OPT_L | OPT_G));
    EXPECT_EQ(both->errcode, ERR_BAD_OPTS);
    // LIML with exactly identified equations is 2SLS
    std::vector<int> just = mt::list_of(d.get(), "y const x1 x2 ; const x1 x3");
    // Three instruments now face three coefficients, so the over-identifying restriction is gone
    // and both estimators must give the same coefficients.
    mt::Model a(ivreg(just.data(), d.get(), OPT_NONE)), b(ivreg(just.data(), d.get(), OPT_L));
    ASSERT_EQ(a->errcode + b->errcode, 0);
    for (int i = 0; i < 3; i++) mt::expect_rel(b->coeff[i], a->coeff[i], 1e-9, "just-identified LIML");
}

TEST_F(Estimators, MultinomialLogitMatchesR)
{
    mt::Dset dm = mt::load_table("models/mnlogit.txt");
    std::vector<int> l = mt::list_of(dm.get(), "ym const x1 x2");
    mt::Model m(logit_probit(l.data(), dm.get(), LOGIT, OPT_M, nullptr));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    // Outcome 0 is the base, so outcomes 1 and 2 have three coefficients each: 2 * 3 = 6.
    ASSERT_EQ(m->ncoeff, 6);
    mt::expect_vec(m->coeff, ref["mnl.coeff"], 1e-8, "coeff");
    mt::expect_vec(m->sderr, ref["mnl.se"], 1e-7, "se");
    mt::expect_rel(m->lnL, ref["mnl.lnl"][0], 1e-10, "lnL");
    EXPECT_EQ(sikvo_model_get_int(&m.m, "multinom"), 1);
    // the null model: each outcome at its sample share
    double l0 = 0;
    // Sums n_j * log(n_j / 30) over the outcomes. Counts of 10, 10 and 10, for instance, would
    // give 30 * log(1/3), about -32.96.
    for (double nj : ref["mnl.counts"]) l0 += nj * std::log(nj / 30);
    mt::expect_rel(m->lnL0, l0, 1e-12, "lnL0");
    // fitted values are outcomes
    for (int t = 0; t < 30; t++) {
        const double f = m->yhat[t];
        EXPECT_TRUE(f == 0 || f == 1 || f == 2) << t;
    }
    std::string text = printed(&m.m, dm.get());
    // The printout has one block of coefficients per outcome other than the base, and the blocks
    // must come in ascending order.
    const size_t b1 = text.find("ym = 1"), b2 = text.find("ym = 2");
    ASSERT_NE(b1, std::string::npos) << text;
    ASSERT_NE(b2, std::string::npos) << text;
    EXPECT_LT(b1, b2);
    EXPECT_NE(text.find("Multinomial Logit"), std::string::npos) << text;
    EXPECT_NE(text.find("correctly predicted"), std::string::npos) << text;
    // forecasts are refused rather than computed as for a binary logit
    EXPECT_FALSE(command_ok_for_model(FCAST, OPT_NONE, &m.m));
    int err = 0;
    // The call bypasses the command check above and must refuse by itself, with a null result and
    // an error code.
    FITRESID *f = get_forecast(&m.m, 0, 29, 0, dm.get(), OPT_NONE, &err);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(err, 0);
    free_fit_resid(f);
}

// The simulated likelihood is R's with the same GHK recursion and draws;
// R's covariance comes from numDeriv's Hessian of it.
TEST_F(Estimators, MultinomialProbitMatchesR)
{
    auto r = mt::load_results("models/mnprobit-results.txt");
    // Hides the fixture's d. This table has four outcomes, 0 to 3, and is modified at the end of
    // the test without touching the shared one.
    mt::Dset d = mt::load_table("models/mnprobit.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2");
    mt::Model m(logit_probit(l.data(), d.get(), PROBIT, OPT_M, nullptr));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    // Three outcomes besides the base times three regressors; parameters of the error covariance
    // would show up here as extra coefficients.
    ASSERT_EQ(m->ncoeff, 9);
    mt::expect_vec(m->coeff, r["mnp.coeff"], 1e-6, "coeff");
    mt::expect_vec(m->sderr, r["mnp.se"], 1e-5, "se");
    mt::expect_rel(m->lnL, r["mnp.lnl"][0], 1e-9, "lnL");
    // the simulation is close to the exact likelihood
    EXPECT_NEAR(m->lnL, r["mnp.exact_lnl"][0], 0.1);
    EXPECT_EQ(sikvo_model_get_int(&m.m, "multinom"), 1);
    for (int t = 0; t < d->n; t++) EXPECT_TRUE(m->yhat[t] >= 0 && m->yhat[t] <= 3 && m->yhat[t] == (int) m->yhat[t]);
    const std::string text = printed(&m.m, d.get());
    for (const char *part : {"Multinomial Probit", "y = 1", "y = 3", "GHK, 200 Halton draws", "correctly predicted"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    // neither forecasts nor re-estimation without a regressor
    EXPECT_FALSE(command_ok_for_model(FCAST, OPT_NONE, &m.m));
    EXPECT_FALSE(model_test_ok(MODTEST, OPT_N, &m.m, d.get()));
    // two outcomes are a binary probit's business
    std::vector<int> b = mt::list_of(d.get(), "y const x1");
    // Collapses the outcomes in place, 0 and 1 to 0, 2 and 3 to 1. This has to stay behind the
    // checks on the four-outcome model, which print it with the same dataset.
    for (int t = 0; t < d->n; t++) d->Z[mt::series(d.get(), "y")][t] = d->Z[mt::series(d.get(), "y")][t] > 1;
    mt::Model two(logit_probit(b.data(), d.get(), PROBIT, OPT_M, nullptr));
    EXPECT_EQ(two->errcode, ERR_INVALID_ARG);
    // The message must name the probit command, although the logit form is requested through the
    // same function and option.
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("probit --multinomial"), std::string::npos) << sikvo_errmsg_get();
}

// Compares the fitted probability of each outcome with two R references, then checks the alignment
// of a later start, a missing regressor and the refusals.
TEST_F(Estimators, MultinomialOutcomeProbabilitiesMatchR)
{
    auto pr = mt::load_results("models/rq-mnl-results.txt");
    mt::Dset dm = mt::load_table("models/mnlogit.txt");
    std::vector<int> l = mt::list_of(dm.get(), "ym const x1 x2");
    mt::Model m(logit_probit(l.data(), dm.get(), LOGIT, OPT_M, nullptr));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    const auto *yv = static_cast<const sikvo_matrix *>(sikvo_model_get_data(&m.m, "yvals"));
    ASSERT_NE(yv, nullptr);
    ASSERT_EQ(yv->rows * yv->cols, 3);
    EXPECT_EQ(yv->val[2], 2.0);
    ASSERT_NE(sikvo_model_get_data(&m.m, "multinom"), nullptr);
    // the whole sample, and a later start: rows follow the matrix's first observation
    for (int t1 : {0, 7}) {
        // Starts at a nonzero value, so finding 0 afterwards proves that the call set it.
        int err = -1;
        mt::Mat P(mn_logit_probabilities(&m.m, t1, 29, dm.get(), &err));
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        ASSERT_NE(P, nullptr);
        ASSERT_EQ(P->rows, 30 - t1);
        ASSERT_EQ(P->cols, 3);
        EXPECT_EQ(sikvo_matrix_get_t1(P.get()), t1);
        for (int i = 0; i < P->rows; i++) {
            for (int j = 0; j < 3; j++) {
                // Both arrays are stored by column, but the reference has 30 rows per outcome and
                // P only 30 - t1. With t1 = 7, i = 0 and j = 1 the reference index is 30 + 7 = 37,
                // while P has 23 rows and is read at 23.
                const size_t at = (size_t) (j * 30 + t1 + i);
                const double got = P->val[i + j * P->rows];
                EXPECT_NEAR(got, pr["mnlprob.exact"][at], 1e-9) << "t " << t1 + i << " outcome " << j;
                EXPECT_NEAR(got, pr["mnlprob.nnet"][at], 1e-6) << "nnet, t " << t1 + i << " outcome " << j;
            }
        }
    }
    // a missing regressor leaves its row empty
    dm->Z[mt::series(dm.get(), "x2")][4] = NAN;
    int err = 0;
    // The model was estimated before the hole was made, so only the prediction meets it. Starting
    // at 0 makes the matrix row equal the observation: row 4 is empty, row 5 is not.
    mt::Mat P(mn_logit_probabilities(&m.m, 0, 29, dm.get(), &err));
    ASSERT_NE(P, nullptr);
    EXPECT_TRUE(std::isnan(P->val[4]));
    EXPECT_FALSE(std::isnan(P->val[5]));
    // other models and bad ranges are refused
    mt::Model ols(lsq(l.data(), dm.get(), OLS, OPT_NONE));
    // In turn: a model that is no multinomial logit, a start after the end, an end one past the
    // last index 29, and a negative start.
    struct { MODEL *pmod; int t1, t2; } bad[] = {{&ols.m, 0, 29}, {&m.m, 5, 3}, {&m.m, 0, 30}, {&m.m, -1, 10}};
    for (const auto &b : bad) {
        err = 0;
        EXPECT_EQ(mn_logit_probabilities(b.pmod, b.t1, b.t2, dm.get(), &err), nullptr);
        EXPECT_NE(err, 0);
    }
}

// Two ways an outcome can be unsuitable: a binary series has too few categories, and the
// continuous y has values that are not whole numbers. The message has to say which.
TEST_F(Estimators, MultinomialLogitRefusesUnsuitableOutcomes)
{
    mt::Dset db = mt::load_table("models/binary.txt");
    std::vector<int> lb = mt::list_of(db.get(), "yb const x1 x2");
    mt::Model two(logit_probit(lb.data(), db.get(), LOGIT, OPT_M, nullptr));
    EXPECT_EQ(two->errcode, ERR_INVALID_ARG);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "at least three outcomes"), nullptr) << sikvo_errmsg_get();
    std::vector<int> ly = mt::list_of(d.get(), "y const x1");
    mt::Model frac(logit_probit(ly.data(), d.get(), LOGIT, OPT_M, nullptr));
    EXPECT_EQ(frac->errcode, ERR_INVALID_ARG);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "whole-number"), nullptr) << sikvo_errmsg_get();
}

TEST_F(Estimators, CountModelsTakeAnOffset)
{
    mt::Dset dc = mt::load_table("models/count-offset.txt");
    // The series after the semicolon is the offset. It enters the linear predictor with its
    // coefficient fixed at 1 and so adds no estimate.
    std::vector<int> l = mt::list_of(dc.get(), "yo const x1 x2 ; lex");
    const struct {
        int ci;
        const char *key;
        double tol_b, tol_se;
    } cases[] = {{POISSON, "poisoff", 1e-8, 1e-7}, {NEGBIN, "nboff", 1e-6, 1e-4}};
    for (const auto &c : cases) {
        const std::string key = c.key;
        mt::Model m(count_model(l.data(), c.ci, dc.get(), OPT_NONE, nullptr));
        ASSERT_EQ(m->errcode, 0) << key << ": " << sikvo_errmsg_get();
        mt::expect_vec(m->coeff, ref[key + ".coeff"], c.tol_b, key + " coeff");
        mt::expect_vec(m->sderr, ref[key + ".se"], c.tol_se, key + " se");
        mt::expect_rel(m->lnL, ref[key + ".lnl"][0], 1e-9, key + " lnL");
        EXPECT_EQ(sikvo_model_get_int(&m.m, "offset_var"), mt::series(dc.get(), "lex")) << key;
        // the fitted mean carries the exposure
        const int t = 4;
        const double eta = m->coeff[0] + m->coeff[1] * dc->Z[mt::series(dc.get(), "x1")][t] +
                           m->coeff[2] * dc->Z[mt::series(dc.get(), "x2")][t] + dc->Z[mt::series(dc.get(), "lex")][t];
        EXPECT_NEAR(m->yhat[t], std::exp(eta), 1e-9 * std::exp(eta)) << key;
    }
    // Two offsets, and a semicolon with nothing after it, are both malformed lists.
    for (const char *bad : {"yo const x1 ; lex x2", "yo const x1 ;"}) {
        std::vector<int> lb = mt::list_of(dc.get(), bad);
        mt::Model m(count_model(lb.data(), POISSON, dc.get(), OPT_NONE, nullptr));
        EXPECT_EQ(m->errcode, ERR_INVALID_ARG) << bad;
    }
}

// The robust option may change the standard errors only, so the coefficients are compared with the
// plain fit for exact equality and the errors with R.
TEST_F(Estimators, QuantileRobustErrorsMatchR)
{
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    for (const char *tau : {"0.2", "0.55", "0.75"}) {
        // Turns "0.55" into the key rqnid55. Rounding matters because the product with 100 need
        // not be a whole number in floating point, and a plain cast would cut one just below it
        // down.
        const std::string key = std::string("rqnid") + std::to_string((int) std::lround(atof(tau) * 100));
        mt::Model iid(quantreg_driver(tau, l.data(), d.get(), OPT_NONE, nullptr));
        mt::Model rob(quantreg_driver(tau, l.data(), d.get(), OPT_R, nullptr));
        ASSERT_EQ(rob->errcode, 0) << key << ": " << sikvo_errmsg_get();
        for (int i = 0; i < 4; i++) EXPECT_EQ(rob->coeff[i], iid->coeff[i]) << key;
        mt::expect_vec(rob->sderr, ref[key + ".se"], 1e-8, key + " se");
        EXPECT_NE(printed(&rob.m, d.get()).find("Robust standard errors"), std::string::npos) << key;
    }
    // With 30 observations a quantile this close to 0 is refused when robust errors are asked for.
    mt::Model edge(quantreg_driver("0.02", l.data(), d.get(), OPT_R, nullptr));
    EXPECT_EQ(edge->errcode, ERR_INVALID_ARG);
}

} // namespace

namespace {

TEST(ModelSeries, ResidualsFittedAndSquaresAreOfferedAndSaved)
{
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
    // Set by hand because lsq is called directly here; the number ends up in the names and
    // descriptions, as in uhat7.
    m->ID = 7;
    const struct {
        int code;
        const char *name, *descr;
    } cases[] = {
        {M_UHAT, "uhat7", "residual from model 7"},
        {M_YHAT, "yhat7", "fitted value from model 7"},
        {M_UHAT2, "usq7", "squared residual from model 7"},
    };
    const int y = mt::series(d.get(), "y");
    for (const auto &c : cases) {
        char name[VNAMELEN] = "";
        char *descr = nullptr;
        int err = -1;
        // Fills the caller's name buffer and hands over two allocations, the values and the
        // description, which are freed at the end of the loop body.
        double *x = get_fit_or_resid(&m.m, d.get(), c.code, name, &descr, &err);
        ASSERT_EQ(err, 0) << c.name;
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(descr, c.descr);
        for (int t = 0; t < 30; t++) {
            const double u = m->uhat[t];
            const double want = c.code == M_UHAT ? u : c.code == M_YHAT ? d->Z[y][t] - u : u * u;
            EXPECT_NEAR(x[t], want, 1e-12) << c.name << " " << t;
        }
        free(x);
        free(descr);
    }
    // saved twice: the second copy gets a new name, the data stay
    const int v0 = d->v;
    ASSERT_EQ(genr_fit_resid(&m.m, d.get(), M_UHAT), 0);
    ASSERT_EQ(genr_fit_resid(&m.m, d.get(), M_UHAT), 0);
    // The old series count v0 is also the index of the first series added, so the two copies sit
    // at v0 and v0 + 1.
    ASSERT_EQ(d->v, v0 + 2);
    EXPECT_STREQ(d->varname[v0], "uhat7");
    EXPECT_STRNE(d->varname[v0 + 1], "uhat7");
    EXPECT_STREQ(series_get_label(d.get(), v0), "residual from model 7");
    EXPECT_EQ(d->Z[v0 + 1][3], m->uhat[3]);
    int err = 0;
    // per-unit effects belong to panel models only
    EXPECT_EQ(get_fit_or_resid(&m.m, d.get(), M_AHAT, nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);
    EXPECT_TRUE(bootstrap_ok(OLS));
    EXPECT_FALSE(bootstrap_ok(LOGIT));
}

} // namespace
