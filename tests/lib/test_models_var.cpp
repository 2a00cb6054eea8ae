// Vector autoregressions against R: estimates, criteria, impulse
// responses under two orderings, variance decompositions, lag selection,
// and the errors of bad model set-ups.
#include <regex>
#include <vector>

#include "model_test_util.h"

namespace {

// Checks vector autoregressions of three series against stored reference results, from the
// estimates to impulse responses, variance decompositions and lag selection. A fixture loads the
// data and the references afresh for each test and has a helper that runs the estimation, so a
// test may damage its dataset without affecting the others. The last test goes through the command
// interpreter instead and picks up the VAR from the library's last-model slot, which it empties
// again when done.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

using mt::Mat;
using mt::Var;

struct VarTest : ::testing::Test {
    mt::Dset d = mt::load_quarterly("models/var.txt");
    std::map<std::string, std::vector<double>> r = mt::load_results("models/var-results.txt");
    std::vector<int> list;

    void SetUp() override
    {
        list = mt::list_of(d.get(), "y1 y2 y3");
    }

    // Without a printer the quiet option is added. A failure is recorded but doesn't stop the
    // test, so callers assert that the result is not null before using it.
    Var estimate(int order, sikvo_opt opt, PRN *prn = nullptr)
    {
        int err = 0;
        Var v(sikvo_VAR(order, nullptr, list.data(), d.get(), opt | (prn ? OPT_NONE : OPT_Q), prn, &err));
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        return v;
    }
};

TEST_F(VarTest, EstimatesMatchR)
{
    Var v = estimate(2, OPT_NONE);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->neqns, 3);
    EXPECT_EQ(v->T, 78);
    // Two lags use up observations 0 and 1, so the sample starts at 2.
    EXPECT_EQ(v->t1, 2);
    mt::expect_rel(v->ll, r["var.ll"][0], 1e-10, "lnL");
    const double crit[] = {v->AIC, v->BIC, v->HQC};
    mt::expect_vec(crit, r["var.crit"], 1e-10, "criteria");
    // The covariance matrix is symmetric, so it makes no difference whether the fixture was
    // written by row or by column.
    mt::expect_vec(v->S->val, r["var.sigma"], 1e-9, "sigma");
    for (int i = 0; i < 3; i++) {
        const std::string k = "var.eq" + std::to_string(i + 1);
        mt::expect_vec(v->models[i]->coeff, r[k + ".coeff"], 1e-9, k + " coeff");
        mt::expect_vec(v->models[i]->sderr, r[k + ".se"], 1e-9, k + " se");
    }
    Var vt = estimate(2, OPT_T);
    ASSERT_TRUE(vt);
    mt::expect_vec(vt->models[0]->coeff, r["vart.eq1.coeff"], 1e-8, "trend coeff");
    mt::expect_rel(vt->ll, r["vart.ll"][0], 1e-10, "trend lnL");
}

TEST_F(VarTest, PrintedZeroRestrictionTestsMatchR)
{
    auto pr = mt::buffer_prn();
    Var v = estimate(2, OPT_NONE, pr.get());
    ASSERT_TRUE(v);
    const std::string out = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(out.find("VAR system, lag order 2"), std::string::npos);
    EXPECT_NE(out.find("Equation 3: OLS"), std::string::npos);
    // Each equation has a constant and 3 * 2 lags, 7 coefficients, which leaves 78 - 7 = 71
    // denominator degrees of freedom; the 2 counts the lags of y2 being tested.
    std::regex re("All lags of y2 +F\\(2, 71\\) = +([-0-9.e+]+) \\[([0-9.]+)\\]");
    auto it = std::sregex_iterator(out.begin(), out.end(), re);
    for (int i = 1; i <= 3; i++, ++it) {
        // Checked before the iterator is dereferenced, as an equation missing from the printout
        // would leave it at the end.
        ASSERT_NE(it, std::sregex_iterator()) << "equation " << i;
        const std::vector<double> &want = r["var.eq" + std::to_string(i) + ".granger2"];
        // The numbers are read back from printed text with few digits, so the tolerance is far
        // looser than for values taken from the record.
        mt::expect_rel(std::stod((*it)[1]), want[0], 1e-4, "F");
        EXPECT_NEAR(std::stod((*it)[2]), want[1], 1e-4);
    }
}

TEST_F(VarTest, ImpulseResponsesAndDecompositionsMatchR)
{
    Var v = estimate(2, OPT_NONE);
    ASSERT_TRUE(v);
    // Series are counted from 0 in the calls and from 1 in the keys, so target 0 and shock 1
    // belong to key 1.2.
    struct Case { int targ, shock; const char *key; std::vector<double> ord; } cases[] = {
        {0, 1, "var.irf.1.2", {}},
        {2, 0, "var.irf.3.1", {}},
        {0, 1, "var.irf_ord.1.2", {2, 0, 1}},
    };
    for (const Case &c : cases) {
        Mat o;
        if (!c.ord.empty()) {
            o.reset(sikvo_matrix_alloc(1, 3));
            for (int i = 0; i < 3; i++) o->val[i] = c.ord[i];
        }
        // The release hands the matrix over to the VAR, which keeps it. An empty ord leaves o
        // null, which asks for the default ordering.
        ASSERT_EQ(sikvo_VAR_set_ordering(v.get(), o.release()), 0);
        int err = 0;
        Mat m(sikvo_VAR_get_impulse_response(v.get(), c.targ, c.shock, 6, &err));
        ASSERT_EQ(err, 0) << c.key;
        mt::expect_vec(m->val, r[c.key], 1e-9, c.key);
    }
    // the ordering is kept as set; the decomposition below is under it
    Mat got(sikvo_VAR_get_ordering(v.get()));
    // Null drops the ordering 2, 0, 1 set by the last case, so the decomposition is computed under
    // the default ordering.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->val[0], 2);
    ASSERT_EQ(sikvo_VAR_set_ordering(v.get(), nullptr), 0);
    int err = 0;
    Mat fe(sikvo_VAR_get_fcast_decomp(v.get(), 1, 5, &err));
    ASSERT_EQ(err, 0);
    // rows: period; columns: std. error then shares; R wrote it by rows
    const std::vector<double> &want = r["var.fevd.2"];
    for (int s = 0; s < 5; s++) {
        for (int j = 0; j < 4; j++) mt::expect_rel(sikvo_matrix_get(fe.get(), s, j), want[s * 4 + j], 1e-9, "fevd");
    }
}

TEST_F(VarTest, LagSelectionMatchesR)
{
    sikvo_matrix *raw = nullptr;
    auto pr = mt::buffer_prn();
    ASSERT_EQ(gui_VAR_lagsel(4, list.data(), d.get(), OPT_NONE, pr.get(), &raw), 0) << sikvo_errmsg_get();
    Mat m(raw);
    ASSERT_EQ(m->rows, 4);
    // R: by order, lnL AIC BIC HQC; the LR p-values from order 2
    const std::vector<double> &want = r["var.lagsel"], &lr = r["var.lagsel.lr"];
    // Column 1 holds the p-value of the LR test against the order one lower; order 1 has nothing
    // to be tested against.
    EXPECT_TRUE(std::isnan(sikvo_matrix_get(m.get(), 0, 1)));
    for (int p = 0; p < 4; p++) {
        for (int c : {0, 2, 3, 4}) {
            // The reference rows have no LR column, so table columns 0, 2, 3, 4 map to 0, 1, 2, 3.
            // For order 2 (p = 1) and column 3, the BIC, that is 1 * 4 + 2 = 6.
            mt::expect_rel(sikvo_matrix_get(m.get(), p, c), want[p * 4 + (c ? c - 1 : 0)], 1e-9, "lagsel");
        }
        if (p > 0) mt::expect_rel(sikvo_matrix_get(m.get(), p, 1), lr[p - 1], 1e-7, "LR");
    }
    EXPECT_NE(std::string(sikvo_print_get_buffer(pr.get())).find("loglik"), std::string::npos);
}

TEST_F(VarTest, BadSetUpsFailWithoutARecord)
{
    const int maxp = var_max_order(list.data(), d.get());
    EXPECT_GT(maxp, 2);
    std::vector<int> none = mt::list_of(d.get(), "const");
    struct Case { const char *what; int order; const int *l; int want; } cases[] = {
        {"order 0", 0, list.data(), ERR_INVALID_ARG},
        {"beyond the sample", maxp + 1, list.data(), ERR_TOO_FEW_OBS},
        {"no endogenous series", 2, none.data(), ERR_ARG_COUNT},
    };
    for (const Case &c : cases) {
        int err = 0;
        Var v(sikvo_VAR(c.order, nullptr, c.l, d.get(), OPT_Q, nullptr, &err));
        EXPECT_FALSE(v) << c.what;
        EXPECT_EQ(err, c.want) << c.what;
    }
    d->Z[2][40] = NAN;
    int err = 0;
    Var v(sikvo_VAR(2, nullptr, list.data(), d.get(), OPT_Q, nullptr, &err));
    EXPECT_FALSE(v);
    EXPECT_EQ(err, ERR_MISSING_OBS);
    // Any finite number will do, because the model estimated next serves just to test the ordering
    // check and is not compared with R.
    d->Z[2][40] = 0;
    Var ok = estimate(1, OPT_NONE);
    ASSERT_TRUE(ok);
    Mat bad(sikvo_matrix_alloc(1, 3));
    // Series 0 appears twice and series 2 not at all, so this is not a permutation.
    bad->val[0] = 0, bad->val[1] = 0, bad->val[2] = 1;
    // Passed with get, not release: a refused ordering stays with the caller, and Mat frees it.
    EXPECT_EQ(sikvo_VAR_set_ordering(ok.get(), bad.get()), ERR_INVALID_ARG);
}

TEST_F(VarTest, CommandLineEstimatesAndKeepsTheVar)
{
    std::vector<char> buf(MAXLINE, '\0');
    sikvo_cmd cmd;
    sikvo_cmd_init(&cmd);
    exec_state s;
    auto pr = mt::buffer_prn();
    sikvo_exec_state_init(&s, 0, buf.data(), &cmd, nullptr, pr.get());
    snprintf(buf.data(), MAXLINE, "var 2 y1 y2 y3 --impulse-responses --variance-decomp");
    int rc = sikvo_exec_line(&s, d.get());
    // State and command are released before the return code is asserted, so a failing command
    // still gets cleaned up.
    sikvo_exec_state_destroy(&s);
    sikvo_cmd_free(&cmd);
    ASSERT_EQ(rc, 0) << sikvo_errmsg_get();
    const std::string out = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(out.find("Responses of y3"), std::string::npos);
    EXPECT_NE(out.find("Decomposition of variance for y1"), std::string::npos);
    int type = 0;
    auto *v = static_cast<VAR_model *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_VAR);
    mt::expect_rel(v->ll, r["var.ll"][0], 1e-10, "lnL");
    double *u = sikvo_VAR_get_resid_series(v, 0, nullptr);
    // The series has the length of the dataset and is padded with NaN before the sample.
    // Observation 2, the first one used, is row 0 of the residual matrix.
    EXPECT_TRUE(std::isnan(u[1]));
    EXPECT_EQ(u[2], sikvo_matrix_get(v->E, 0, 0));
    free(u);
    // The last-model slot owns the VAR, so emptying it ends the life of v and keeps the model from
    // reaching later tests.
    set_as_last_model(nullptr, 0);
}

} // namespace
