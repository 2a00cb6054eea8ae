// Adding and omitting regressors for the estimators beyond least
// squares: the re-estimated model and the Wald test against R
// (scripts/make-addomit-fixtures.R).
#include <functional>

#include "model_test_util.h"

namespace {

// Estimates models on fixture data, adds or drops a regressor, and compares the outcome with
// stored R results. The table-driven test covers the route that re-estimates into a second model;
// the others cover the LM variant, the refusal for a multi-quantile model and the normality test a
// probit carries. Test results are read from the tests array of the model that was tested, not
// from the re-estimated one. The library environment is registered during static initialization,
// so it is in place before any test runs.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

struct AddOmitCase {
    const char *key;      // fixture prefix: <key>.coeff, <key>.test
    const char *table;
    const char *spec;     // the model tested
    const char *vars;     // added or omitted
    bool add;
    // Wraps estimators with different signatures behind one call, so that a single loop can drive
    // them all.
    std::function<MODEL(int *, dataset_record *)> estimate;
    int stat;             // TESTSTAT_CHISQ or TESTSTAT_F
    // Applied alike to coefficients, statistic and p-value. It runs from 1e-8 for the tsls rows to
    // 1e-4 for negbin.
    double tol;
};

TEST(AddOmit, ReestimatesAndTestsAsR)
{
    auto r = mt::load_results("models/addomit-results.txt");
    // In the tsls rows the names after the semicolon are the instruments. With const, x1 and x2
    // against four instruments, adding x3, itself an instrument, gives four regressors and an
    // exactly identified equation. The ar1 row marks the data as a time series before estimating.
    const AddOmitCase cases[] = {
        {"tsls.omit", "models/small.txt", "y const x1 x2 ; const x1 x3 wt", "x2", false, [](int *l, dataset_record *d) { return ivreg(l, d, OPT_NONE); }, TESTSTAT_F, 1e-8},
        {"tsls.add", "models/small.txt", "y const x1 x2 ; const x1 x3 wt", "x3", true, [](int *l, dataset_record *d) { return ivreg(l, d, OPT_NONE); }, TESTSTAT_F, 1e-8},
        {"hsk.omit", "models/small.txt", "y const x1 x2 x3", "x3", false, [](int *l, dataset_record *d) { return hsk_model(l, d, OPT_NONE); }, TESTSTAT_F, 1e-8},
        {"lad.omit", "models/small.txt", "y const x1 x2 x3", "x3", false, [](int *l, dataset_record *d) { return lad_model(l, d, OPT_NONE); }, TESTSTAT_CHISQ, 1e-8},
        {"logit.omit", "models/binary.txt", "yb const x1 x2", "x2", false, [](int *l, dataset_record *d) { return logit_probit(l, d, LOGIT, OPT_NONE, nullptr); }, TESTSTAT_CHISQ, 1e-7},
        {"probit.add", "models/binary.txt", "yb const x1", "x2", true, [](int *l, dataset_record *d) { return logit_probit(l, d, PROBIT, OPT_NONE, nullptr); }, TESTSTAT_CHISQ, 1e-6},
        {"poisson.omit", "models/count-offset.txt", "yo const x1 x2 ; lex", "x2", false, [](int *l, dataset_record *d) { return count_model(l, POISSON, d, OPT_NONE, nullptr); }, TESTSTAT_CHISQ, 1e-7},
        {"negbin.omit", "models/count-offset.txt", "yo const x1 x2 ; lex", "x1", false, [](int *l, dataset_record *d) { return count_model(l, NEGBIN, d, OPT_NONE, nullptr); }, TESTSTAT_CHISQ, 1e-4},
        {"ar1.omit", "models/var.txt", "y1 const y2 y3", "y3", false, [](int *l, dataset_record *d) { d->structure = TIME_SERIES; return ar1_model(l, d, OPT_NONE, nullptr); }, TESTSTAT_F, 1e-5},
    };
    for (const AddOmitCase &c : cases) {
        SCOPED_TRACE(c.key);
        // The data are loaded afresh for each row, so the structure set by the ar1 row cannot
        // reach another one.
        mt::Dset d = mt::load_table(c.table);
        std::vector<int> l = mt::list_of(d.get(), c.spec), v = mt::list_of(d.get(), c.vars);
        mt::Model m(c.estimate(l.data(), d.get()));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        MODEL newm;
        sikvo_model_init(&newm, d.get());
        auto pr = mt::buffer_prn();
        int err = c.add ? add_test_full(&m.m, &newm, v.data(), d.get(), OPT_S, pr.get())
                        : omit_test_full(&m.m, &newm, v.data(), d.get(), OPT_S, pr.get());
        // The wrapping comes before the assertion on err because a failing ASSERT returns from the
        // test at once, and nothing below it would run.
        mt::Model nm(newm);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        EXPECT_EQ(nm->ci, m->ci);
        EXPECT_EQ(nm->nobs, m->nobs);
        const std::string k = c.key;
        mt::expect_vec(nm->coeff, r[k + ".coeff"], c.tol, "coefficients");
        ASSERT_GE(m->ntests, 1);
        // The newest test is the last entry. Index 0 would be wrong for probit.add, where the
        // model already holds the normality test from its estimation; this is also why the count
        // is only required to be at least 1.
        const ModelTest &t = m->tests[m->ntests - 1];
        EXPECT_EQ(t.type, c.add ? TEST_ADD : TEST_OMIT);
        EXPECT_EQ(t.teststat, c.stat);
        // The first element of a list is its length, so the degrees of freedom equal the number of
        // variables tested, here 1 in each row.
        EXPECT_EQ(t.dfn, v[0]);
        mt::expect_rel(t.value, r[k + ".test"][0], c.tol, "statistic");
        mt::expect_rel(t.pvalue, r[k + ".test"][1], c.tol, "p-value");
    }
}

TEST(AddOmit, LmTestOfAddedRegressors)
{
    auto r = mt::load_results("models/addomit-results.txt");
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2"), x3 = mt::list_of(d.get(), "x3");
    mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
    auto pr = mt::buffer_prn();
    // The LM form needs no second model: the original one is passed alone and receives the result.
    // A fresh OLS model has no tests yet, hence the exact count of 1 below.
    ASSERT_EQ(add_test(&m.m, x3.data(), d.get(), OPT_L | OPT_S, pr.get()), 0) << sikvo_errmsg_get();
    ASSERT_EQ(m->ntests, 1);
    EXPECT_EQ(m->tests[0].teststat, TESTSTAT_CHISQ);
    mt::expect_rel(m->tests[0].value, r["ols.add.lm"][0], 1e-10, "LM");
    mt::expect_rel(m->tests[0].pvalue, r["ols.add.lm"][1], 1e-10, "p-value");
    EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), "LM test"), nullptr);

    // The LM form is refused for the heteroskedasticity-corrected model, although the table above
    // shows that the same kind of model accepts the re-estimating omission.
    mt::Model h(hsk_model(l.data(), d.get(), OPT_NONE));
    EXPECT_EQ(add_test(&h.m, x3.data(), d.get(), OPT_L, nullptr), ERR_INVALID_ARG);
}

TEST(AddOmit, RefusedWithMessage)
{
    mt::Dset d = mt::load_table("models/mnlogit.txt");
    std::vector<int> l = mt::list_of(d.get(), "ym const x1 x2"), x2 = mt::list_of(d.get(), "x2");
    // Two quantiles in one call give a model with two sets of estimates, which is what both calls
    // below must refuse.
    mt::Model rq(quantreg_driver("{0.25,0.5}", l.data(), d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(rq->errcode, 0) << sikvo_errmsg_get();
    MODEL newm;
    sikvo_model_init(&newm, d.get());
    // Clearing first ensures that the message compared below was set by the omission and not by an
    // earlier call.
    sikvo_error_clear();
    EXPECT_EQ(omit_test_full(&rq.m, &newm, x2.data(), d.get(), OPT_NONE, nullptr), ERR_INVALID_ARG);
    EXPECT_STREQ(sikvo_errmsg_get(), "omit: the model holds estimates for several quantiles: estimate one "
                                     "quantile at a time for this");
    EXPECT_EQ(add_test_full(&rq.m, &newm, x2.data(), d.get(), OPT_NONE, nullptr), ERR_INVALID_ARG);
    // A refusal must leave the model as it was, with no half-made test attached.
    EXPECT_EQ(rq->ntests, 0);
    clear_model(&newm);
}

// The probit carries its conditional-moment normality test from the
// estimation; a logit has none.
TEST(ProbitNormality, ComputedWithTheEstimates)
{
    auto r = mt::load_results("models/addomit-results.txt");
    mt::Dset d = mt::load_table("models/binary.txt");
    std::vector<int> l = mt::list_of(d.get(), "yb const x1 x2");
    mt::Model probit(logit_probit(l.data(), d.get(), PROBIT, OPT_NONE, nullptr));
    mt::Model logit(logit_probit(l.data(), d.get(), LOGIT, OPT_NONE, nullptr));
    ASSERT_EQ(probit->errcode, 0) << sikvo_errmsg_get();
    // The count is checked before anything asks for the test, which shows that the estimation
    // itself stored it.
    ASSERT_EQ(probit->ntests, 1);
    const ModelTest &t = probit->tests[0];
    EXPECT_EQ(t.type, TEST_NORMAL);
    EXPECT_EQ(t.teststat, TESTSTAT_CHISQ);
    EXPECT_EQ(t.dfn, 2);
    mt::expect_rel(t.value, r["probit.cm"][0], 1e-6, "statistic");
    mt::expect_rel(t.pvalue, r["probit.cm"][1], 1e-6, "p-value");

    auto pr = mt::buffer_prn();
    EXPECT_EQ(sikvo_model_get_normality_test(&probit.m, pr.get()), 0);
    EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), "normality"), nullptr) << sikvo_print_get_buffer(pr.get());
    // The availability check has to agree with the call above: true for the probit, false for the
    // logit further down.
    EXPECT_TRUE(model_test_ok(MODTEST, OPT_N, &probit.m, d.get()));

    // The earlier message is wiped so that the non-empty one expected below can only come from the
    // logit's refusal.
    sikvo_error_clear();
    EXPECT_NE(sikvo_model_get_normality_test(&logit.m, pr.get()), 0);
    EXPECT_STRNE(sikvo_errmsg_get(), "");
    EXPECT_FALSE(model_test_ok(MODTEST, OPT_N, &logit.m, d.get()));
}

} // namespace
