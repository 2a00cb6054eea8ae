// Tests on an estimated model against R (lmtest and hand-built
// regressions), their attachment to the model and their commands.
#include <functional>
#include "model_test_util.h"

namespace {

// Kept at namespace scope so that the library environment is registered before main runs the
// tests.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Data, reference values and regressor list are loaded anew for each test, so a test may add a
// series or change the data structure without touching the others.
class Tests : public ::testing::Test {
protected:
    mt::Dset d = mt::load_table("models/small.txt");
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/small-results.txt");
    // Must stay below d: members are initialised in the order of their declaration, and this one
    // looks up the names in d.
    std::vector<int> full = mt::list_of(d.get(), "y const x1 x2 x3");

    // OLS without options. A failure shows in the errcode of the model returned, not in a return
    // code.
    MODEL fit(const std::vector<int> &l) { return lsq(l.data(), d.get(), OLS, OPT_NONE); }

    // Runs a command on the data by hand-filled record; returns its code.
    int run(int ci, const std::vector<int> *list, sikvo_opt opt, const char *param, PRN *prn)
    {
        // The braces set each field to zero or null, so a handler finds defined values in those
        // not filled here.
        sikvo_cmd cmd{};
        cmd.ci = ci;
        cmd.opt = opt;
        // The record takes non-const pointers, so the const is cast away here and for the
        // parameter below. A command without a list gets null.
        cmd.list = list ? const_cast<int *>(list->data()) : nullptr;
        cmd.param = const_cast<char *>(param);
        exec_state s{};
        s.cmd = &cmd;
        s.prn = prn;
        return sikvo_command_handler(ci)(&s, d.get());
    }
};

TEST_F(Tests, StatisticsAndPvaluesMatchR)
{
    std::vector<int> x3 = mt::list_of(d.get(), "x3");
    struct Case {
        const char *key;
        // One signature for test functions with different arguments; the lambdas bind the lag
        // order, the break or the list.
        std::function<int(MODEL *, dataset_record *)> run;
    };
    // OPT_S attaches the result to the model, and that is where the loop reads it from, since
    // nothing is printed.
    const sikvo_opt o = OPT_S | OPT_I;
    // The 15 in the Chow case is an observation counted from 0, so it stands for the sixteenth, as
    // in the name of its reference value.
    const Case cases[] = {
        {"bp", [&](MODEL *m, dataset_record *ds) { return whites_test(m, ds, o | OPT_B, nullptr); }},
        {"koenker", [&](MODEL *m, dataset_record *ds) { return whites_test(m, ds, o | OPT_B | OPT_R, nullptr); }},
        {"white", [&](MODEL *m, dataset_record *ds) { return whites_test(m, ds, o, nullptr); }},
        {"lm2F", [&](MODEL *m, dataset_record *ds) { return autocorr_test(m, 2, ds, o, nullptr); }},
        {"arch2", [&](MODEL *m, dataset_record *ds) { return arch_test(m, 2, ds, o, nullptr); }},
        {"reset", [&](MODEL *m, dataset_record *ds) { return reset_test(m, ds, o, nullptr); }},
        {"reset2", [&](MODEL *m, dataset_record *ds) { return reset_test(m, ds, o | OPT_U, nullptr); }},
        {"chow16", [&](MODEL *m, dataset_record *ds) { return chow_test(15, m, ds, o, nullptr); }},
        {"jb", [&](MODEL *m, dataset_record *ds) { return model_normality_test(m, ds, o, nullptr); }},
        {"omit", [&](MODEL *m, dataset_record *ds) { return omit_test(m, x3.data(), ds, o, nullptr); }},
    };
    for (const Case &c : cases) {
        // A new model for each case, so that tests[0] can only be the result of that case.
        mt::Model m(fit(full));
        ASSERT_EQ(m->errcode, 0);
        ASSERT_EQ(c.run(&m.m, d.get()), 0) << c.key << ": " << sikvo_errmsg_get();
        ASSERT_EQ(m->ntests, 1) << c.key;
        mt::expect_rel(m->tests[0].value, ref[c.key][0], 1e-8, std::string(c.key) + " statistic");
        mt::expect_rel(m->tests[0].pvalue, ref[c.key][1], 1e-8, std::string(c.key) + " p-value");
    }
}

TEST_F(Tests, AttachedTestsAreKeptOnceAndPrinted)
{
    mt::Model m(fit(full));
    ASSERT_EQ(whites_test(&m.m, d.get(), OPT_S | OPT_I, nullptr), 0);
    // The same test a second time must not add a second entry, which is why one is expected after
    // three calls.
    ASSERT_EQ(whites_test(&m.m, d.get(), OPT_S | OPT_I, nullptr), 0);
    ASSERT_EQ(whites_test(&m.m, d.get(), OPT_I, nullptr), 0);   // not attached
    EXPECT_EQ(m->ntests, 1);
    auto pr = mt::buffer_prn();
    // Printing the model has to show the attached test as well, with its name and null hypothesis.
    printmodel(&m.m, d.get(), OPT_NONE, pr.get());
    const char *text = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(strstr(text, "White's test for heteroskedasticity"), nullptr) << text;
    EXPECT_NE(strstr(text, "Null hypothesis: heteroskedasticity not present"), nullptr);
}

TEST_F(Tests, VifAndCoefficientSumMatchR)
{
    mt::Model m(fit(full));
    auto pr = mt::buffer_prn();
    ASSERT_EQ(print_vifs(&m.m, d.get(), pr.get()), 0);
    const char *names[] = {"x1", "x2", "x3"};
    for (int i = 0; i < 3; i++) {
        char line[64];
        // Builds the expected line in the layout of the printout: the name right-aligned in 12
        // columns and the value in 8 with three decimals, so 1.5 would read 1.500. R's value is
        // thereby compared to three decimals.
        snprintf(line, sizeof line, "%12s %8.3f", names[i], ref["vif"][i]);
        EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), line), nullptr) << line;
    }
    // Emptied so that the search below sees only the output of the sum test.
    sikvo_print_reset_buffer(pr.get());
    std::vector<int> l12 = mt::list_of(d.get(), "x1 x2");
    ASSERT_EQ(sikvo_sum_test(l12.data(), &m.m, d.get(), OPT_NONE, pr.get()), 0);
    char expect[128];
    // %g keeps six significant digits, and the two lines are matched as one string, so the
    // standard error must directly follow the sum.
    snprintf(expect, sizeof expect, "Sum of coefficients = %g\n   Standard error = %g", ref["sum12"][0],
             ref["sum12"][1]);
    EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), expect), nullptr) << sikvo_print_get_buffer(pr.get());
}

TEST_F(Tests, BadRequestsFailWithMessage)
{
    mt::Model m(fit(full));
    // A series that is in the data but not in the model, so the request fails on the model and not
    // on an unknown name.
    std::vector<int> absent = mt::list_of(d.get(), "wt");
    struct Case { const char *what; std::function<int()> run; };
    // The cases share one model, so a refused request must leave it usable for the next. A break
    // at index 0 would leave no observation before it.
    const Case cases[] = {
        {"break outside the sample", [&] { return chow_test(0, &m.m, d.get(), OPT_I, nullptr); }},
        {"omit a variable not in the model", [&] { return omit_test(&m.m, absent.data(), d.get(), OPT_I, nullptr); }},
        {"add a variable already there",
         [&] { std::vector<int> x1 = mt::list_of(d.get(), "x1"); return add_test(&m.m, x1.data(), d.get(), OPT_I, nullptr); }},
        {"chow on a non-dummy", [&] { return chow_test_from_dummy(mt::series(d.get(), "x1"), &m.m, d.get(), OPT_I, nullptr); }},
        {"autocorrelation beyond the data", [&] { return autocorr_test(&m.m, 40, d.get(), OPT_I, nullptr); }},
    };
    for (const Case &c : cases) {
        // Without this, a message left by the case before could pass for the one expected here.
        sikvo_error_clear();
        EXPECT_NE(c.run(), 0) << c.what;
        EXPECT_NE(*sikvo_errmsg_get(), '\0') << c.what;
    }
    EXPECT_EQ(m->ntests, 0);
}

// The Chow test on some regressors only: the named list given to --limit-to
// picks the coefficients that may break, by split or by dummy; a list that
// names no regressor of the model is refused.
TEST_F(Tests, ChowLimitedToChosenRegressorsMatchesR)
{
    int err = 0;
    int *x13 = sikvo_list_from_varnames("x1, x3", d.get(), &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(remember_list(x13, "chow_args_", nullptr), 0);
    // Freed as soon as it is stored, although the loop below still uses the list by name, so the
    // stored list must not depend on this memory.
    free(x13);
    std::vector<int> wt = mt::list_of(d.get(), "wt");
    ASSERT_EQ(remember_list(wt.data(), "chow_wt_", nullptr), 0);
    ASSERT_EQ(dataset_add_series(d.get(), 1), 0);
    // The added series is the last one, so its number is the new count less one.
    const int dum = d->v - 1;
    strcpy(d->varname[dum], "dum");
    // The dummy is 1 from index 15 on, the same break as the split at 15, so both forms must give
    // the same F and share one reference value.
    for (int t = 0; t < d->n; t++) d->Z[dum][t] = t >= 15 ? 1 : 0;
    struct Case { const char *list; bool dummy; bool ok; };
    const Case cases[] = {
        {"chow_args_", false, true}, {"chow_args_", true, true},
        {"chow_wt_", false, false}, {"no_such_list", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + (c.dummy ? " dummy" : " split"));
        // Supplies the value of --limit-to for the call that follows, so it is pushed again in
        // each round.
        ASSERT_EQ(push_option_param(CHOW, OPT_L, c.list), 0);
        mt::Model m(fit(full));
        sikvo_error_clear();
        int rc = c.dummy ? chow_test_from_dummy(dum, &m.m, d.get(), OPT_D | OPT_L | OPT_S | OPT_I, nullptr)
                         : chow_test(15, &m.m, d.get(), OPT_L | OPT_S | OPT_I, nullptr);
        // Both bad lists must fail with a message and attach nothing: wt exists but is no
        // regressor, and no_such_list was never stored.
        if (!c.ok) {
            EXPECT_NE(rc, 0);
            EXPECT_NE(*sikvo_errmsg_get(), '\0');
            EXPECT_EQ(m->ntests, 0);
            continue;
        }
        ASSERT_EQ(rc, 0) << sikvo_errmsg_get();
        ASSERT_EQ(m->ntests, 1);
        // One degree of freedom for each coefficient that may break, here x1 and x3. A break in
        // all four coefficients of the model would give 4.
        EXPECT_EQ(m->tests[0].dfn, 2);
        mt::expect_rel(m->tests[0].value, ref["chow16x13"][0], 1e-8, "limited chow F");
        mt::expect_rel(m->tests[0].pvalue, ref["chow16x13"][1], 1e-8, "limited chow p-value");
    }
    // A single unknown name makes the whole list fail: the result is null and the error code says
    // why.
    EXPECT_EQ(sikvo_list_from_varnames("x1 nosuch", d.get(), &err), nullptr);
    EXPECT_EQ(err, ERR_UNKNOWN_SERIES);
}

// The commands work on the last model: add makes a new one, omit
// --test-only leaves it, modtest attaches its test.
TEST_F(Tests, CommandsWorkOnTheLastModel)
{
    auto pr = mt::buffer_prn();
    set_as_last_model(nullptr, 0);
    EXPECT_NE(run(MODTEST, nullptr, OPT_N, nullptr, pr.get()), 0);   // no model yet

    // Restarts the numbering, so that the base model is Model 1 and the one made by add is Model
    // 2, as the printed text is checked for.
    set_model_count(0);
    std::vector<int> base = mt::list_of(d.get(), "y const x1 x2");
    ASSERT_EQ(run(OLS, &base, OPT_Q, nullptr, pr.get()), 0);
    std::vector<int> x3 = mt::list_of(d.get(), "x3");
    // The list names only the variable to add; the rest of the specification comes from the last
    // model.
    ASSERT_EQ(run(ADD, &x3, OPT_NONE, nullptr, pr.get()), 0) << sikvo_errmsg_get();
    MODEL *m2 = static_cast<MODEL *>(get_last_model(nullptr));
    EXPECT_EQ(m2->ID, 2);
    EXPECT_EQ(m2->ncoeff, 4);
    // With x3 added, the regressors are those of the full model, so R's coefficients for that
    // model apply.
    mt::expect_vec(m2->coeff, ref["ols.coeff"], 1e-8, "added model");
    const char *text = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(strstr(text, "Test on Model 1:"), nullptr) << text;
    EXPECT_NE(strstr(text, "Model 2: OLS"), nullptr);

    ASSERT_EQ(run(OMIT, &x3, OPT_W, nullptr, pr.get()), 0);
    // With --test-only the last model must be the very same object, now carrying the test, and not
    // a re-estimated copy.
    EXPECT_EQ(get_last_model(nullptr), m2);
    EXPECT_EQ(m2->ntests, 1);
    mt::expect_rel(m2->tests[0].value, ref["omit"][0], 1e-8, "omit F");

    EXPECT_NE(run(MODTEST, nullptr, OPT_A, "2", pr.get()), 0);   // not time series
    // Set by hand so that the request refused just above is accepted without any other change.
    d->structure = TIME_SERIES;
    ASSERT_EQ(run(MODTEST, nullptr, OPT_A, "2", pr.get()), 0) << sikvo_errmsg_get();
    // The command counts observations from 1, so "16" is the break that chow_test takes as 15.
    ASSERT_EQ(run(CHOW, nullptr, OPT_NONE, "16", pr.get()), 0) << sikvo_errmsg_get();
    // The tests stand in the order they were run: omit, autocorrelation, Chow. That is why
    // tests[2] is the Chow test.
    EXPECT_EQ(m2->ntests, 3);
    mt::expect_rel(m2->tests[2].value, ref["chow16"][0], 1e-8, "chow F");
    EXPECT_NE(run(CHOW, nullptr, OPT_NONE, "99", pr.get()), 0);
    // modtest without an option has no test to run and must say so with its own error code.
    EXPECT_EQ(run(MODTEST, nullptr, OPT_NONE, nullptr, pr.get()), ERR_BAD_OPTS);
}

} // namespace

namespace {

TEST_F(Tests, DurbinWatsonExactPvalueMatchesR)
{
    std::vector<int> one = mt::list_of(d.get(), "y const x1");
    // Each pair joins a regressor list with the key of its reference, which holds the statistic
    // first and the p-value second. The lists are passed by address, so they are not copied.
    for (const auto &c : {std::make_pair(&full, "dwpval"), std::make_pair(&one, "dwpval1")}) {
        mt::Model m(fit(*c.first));
        ASSERT_EQ(m->errcode, 0);
        const std::vector<double> &want = ref[c.second];
        mt::expect_rel(m->dw, want[0], 1e-10, std::string(c.second) + " statistic");
        int err = 0;
        double p = get_DW_pvalue_for_model(&m.m, d.get(), &err);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        // R's pan algorithm and our Imhof integral agree to their accuracy
        EXPECT_NEAR(p, want[1], 1e-7) << c.second;
    }
    mt::Model logit(count_model(mt::list_of(d.get(), "y const").data(), POISSON, d.get(), OPT_NONE, nullptr));
    int err = 0;
    // A Poisson model has no exact Durbin-Watson p-value: the function returns NaN and sets the
    // error code, and both are checked.
    EXPECT_TRUE(std::isnan(get_DW_pvalue_for_model(&logit.m, d.get(), &err)));
    EXPECT_NE(err, 0);
}

} // namespace

namespace {

TEST_F(Tests, CusumRecursiveResidualsAndHarveyCollierMatchR)
{
    mt::Model m(fit(full));
    ASSERT_EQ(m->errcode, 0);
    {
        auto pr = mt::buffer_prn();
        ASSERT_EQ(cusum_test(&m.m, d.get(), OPT_S, pr.get()), 0) << sikvo_errmsg_get();
        ASSERT_EQ(m->ntests, 1);
        const ModelTest &t = m->tests[0];
        EXPECT_EQ(t.type, TEST_CUSUM);
        mt::expect_rel(t.value, ref["harvey"][0], 1e-9, "Harvey-Collier");
        mt::expect_rel(t.pvalue, ref["harvey"][1], 1e-9, "Harvey-Collier p");
        // the printed path is the cumulated recursive residuals over their
        // standard deviation: its last value is sqrt(m) times the statistic
        const std::vector<double> &w = ref["recresid"];
        double mean = 0, ss = 0, acc = 0;
        for (double x : w) mean += x / w.size();
        // The comma joins two updates in one pass: the squared deviations for the variance and the
        // plain sum, which is the end of the path.
        for (double x : w) ss += (x - mean) * (x - mean), acc += x;
        // The sum is m times the mean, and the statistic is the mean over sd / sqrt(m), hence the
        // factor sqrt(m). With m = 16 and a statistic of 2 the path would end at 8.
        const double last = acc / std::sqrt(ss / (w.size() - 1));
        char want[32];
        snprintf(want, sizeof want, "%10.4f", last);
        EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), want), nullptr) << want;
    }
    auto pr = mt::buffer_prn();
    ASSERT_EQ(cusum_test(&m.m, d.get(), OPT_R, pr.get()), 0);
    // The cumulated squares are shown as a share of their total, so the path must end at 1,
    // printed here in ten columns with four decimals.
    EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), "    1.0000"), nullptr);
    mt::Model pois(count_model(mt::list_of(d.get(), "y const").data(), POISSON, d.get(), OPT_NONE, nullptr));
    // The test needs a least-squares fit, so a Poisson model is refused as an invalid argument.
    EXPECT_EQ(cusum_test(&pois.m, d.get(), OPT_NONE, nullptr), ERR_INVALID_ARG);
}

} // namespace
