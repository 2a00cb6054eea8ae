// Cointegration against R: the Johansen test and the VECM in each
// deterministic case, the matrices and EC terms the windows read, the
// levels VAR a VECM implies, the commands, and bad set-ups.
#include <complex>
#include <vector>

#include <eigen3/Eigen/Dense>

#include "model_test_util.h"

namespace {

// Checks the Johansen cointegration test and vector error correction models against stored
// reference results, for five ways of treating the constant and trend. A fixture reloads the data
// for each test and offers two ways in: a direct estimation call and a run through the command
// interpreter. One table ties each deterministic case to its option and its key prefix, and the
// tests that cover every case loop over it. The remaining tests check p-values, the implied levels
// VAR, exogenous terms and refused set-ups.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

using mt::Mat;
using mt::Var;

// Relative agreement, with values that are zero in exact arithmetic
// compared on an absolute scale.
void expect_close(const double *got, const std::vector<double> &want, double tol,
                  const std::string &what)
{
    // A key missing from the map yields an empty vector, and the loop below would then compare
    // nothing and pass.
    ASSERT_FALSE(want.empty()) << what << " missing from the fixture";
    for (size_t i = 0; i < want.size(); i++) {
        // The floor sets how small a reference value may be before the comparison turns absolute.
        // With tol 1e-8, a wanted 2.0 allows a gap of 2e-8, while a wanted 0 allows 1e-6 * 1e-8 =
        // 1e-14 and causes no division by zero.
        const double scale = std::max(std::fabs(want[i]), 1e-6);
        EXPECT_LE(std::fabs(got[i] - want[i]) / scale, tol)
            << what << "[" << i << "]: got " << got[i] << ", want " << want[i];
    }
}

// The deterministic cases by option, with the fixture's key prefix.
struct DetCase { int jcase; sikvo_opt opt; const char *key; };
// The order follows the case numbers 1 to 5, which the key prefixes j1 to j5 repeat.
const DetCase det_cases[] = {
    {J_NO_CONST, OPT_N, "j1"},   {J_REST_CONST, OPT_R, "j2"}, {J_UNREST_CONST, OPT_NONE, "j3"},
    {J_REST_TREND, OPT_A, "j4"}, {J_UNREST_TREND, OPT_T, "j5"},
};

struct CointTest : ::testing::Test {
    mt::Dset d = mt::load_quarterly("models/vecm.txt");
    std::map<std::string, std::vector<double>> r = mt::load_results("models/vecm-results.txt");
    std::vector<int> list;

    void SetUp() override
    {
        list = mt::list_of(d.get(), "y1 y2 y3");
    }

    // Adds the quiet option when there is no printer. An error is recorded without stopping the
    // test, so the caller has to assert the pointer before using it.
    Var vecm(int order, int rank, sikvo_opt opt, PRN *prn = nullptr)
    {
        int err = 0;
        Var v(sikvo_VECM(order, rank, list.data(), d.get(), opt | (prn ? OPT_NONE : OPT_Q), prn, &err));
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        return v;
    }

    int run_line(const char *line, PRN *prn)
    {
        std::vector<char> buf(MAXLINE, '\0');
        sikvo_cmd cmd;
        sikvo_cmd_init(&cmd);
        exec_state s;
        sikvo_exec_state_init(&s, 0, buf.data(), &cmd, nullptr, prn);
        // The line is written after the state was set up because the state holds the buffer's
        // address. The "%s" keeps a percent sign in a command from being read as a format.
        snprintf(buf.data(), MAXLINE, "%s", line);
        int rc = sikvo_exec_line(&s, d.get());
        // Released before returning, whatever the return code, so callers can assert on the result
        // without leaking the state.
        sikvo_exec_state_destroy(&s);
        sikvo_cmd_free(&cmd);
        return rc;
    }
};

TEST_F(CointTest, JohansenStatisticsMatchRInEveryCase)
{
    for (const DetCase &c : det_cases) {
        // The test returns a record even when it fails and puts the error in v->err, so the
        // pointer and the error are checked separately.
        Var v(johansen_test(2, list.data(), d.get(), c.opt | OPT_Q, nullptr));
        ASSERT_TRUE(v);
        ASSERT_EQ(v->err, 0) << c.key << ": " << sikvo_errmsg_get();
        ASSERT_TRUE(v->jinfo);
        EXPECT_EQ(v->jinfo->jcase, c.jcase);
        EXPECT_EQ(v->T, 98);
        const std::string k = c.key;
        expect_close(v->jinfo->lambda->val, r[k + ".lambda"], 1e-8, k + " eigenvalues");
        expect_close(v->jinfo->trace->val, r[k + ".trace"], 1e-8, k + " trace");
        expect_close(v->jinfo->lmax->val, r[k + ".lmax"], 1e-8, k + " lmax");
    }
}

TEST_F(CointTest, VecmMatchesRInEveryCase)
{
    for (const DetCase &c : det_cases) {
        Var v = vecm(2, 1, c.opt);
        ASSERT_TRUE(v) << c.key;
        const std::string k = c.key;
        EXPECT_EQ(v->ci, VECM);
        EXPECT_EQ(sikvo_VECM_rank(v.get()), 1);
        expect_close(v->jinfo->Beta->val, r[k + ".beta"], 1e-7, k + " beta");
        expect_close(v->jinfo->Alpha->val, r[k + ".alpha"], 1e-7, k + " alpha");
        expect_close(v->B->val, r[k + ".coeff"], 1e-7, k + " coefficients");
        // The standard errors are compared for the first equation; the coefficient matrix above
        // covers all three.
        expect_close(v->models[0]->sderr, r[k + ".se1"], 1e-7, k + " equation 1 std. errors");
        mt::expect_rel(v->ll, r[k + ".ll"][0], 1e-9, k + " lnL");
    }
}

TEST_F(CointTest, RankTwoMatricesAndErrorCorrectionTerms)
{
    Var v = vecm(3, 2, OPT_NONE);
    ASSERT_TRUE(v);
    expect_close(v->jinfo->lambda->val, r["p3r2.lambda"], 1e-8, "eigenvalues");
    expect_close(v->B->val, r["p3r2.coeff"], 1e-7, "coefficients");
    mt::expect_rel(v->ll, r["p3r2.ll"][0], 1e-9, "lnL");
    int err = 0;
    Mat beta(sikvo_VAR_get_matrix(v.get(), 74, &err));
    Mat alpha(sikvo_VAR_get_matrix(v.get(), 73, &err));
    ASSERT_TRUE(beta && alpha);
    EXPECT_EQ(beta->rows, 3);
    // One column for each cointegrating vector, with one row for each of the three series, as this
    // case has no restricted term.
    EXPECT_EQ(beta->cols, 2);
    expect_close(beta->val, r["p3r2.beta"], 1e-7, "beta");
    expect_close(alpha->val, r["p3r2.alpha"], 1e-7, "alpha");
    EXPECT_NE(beta.get(), v->jinfo->Beta);   // a copy the caller owns

    // Terms are counted from 0, so index 1 is the second one, which the fixture calls ect2.
    double *ec = sikvo_VECM_get_EC(v.get(), 1, d.get(), &err);
    ASSERT_TRUE(ec) << sikvo_errmsg_get();
    // the regression at observation t uses the term at t - 1
    std::vector<double> got(ec + v->t1 - 1, ec + v->t2);
    expect_close(got.data(), r["p3r2.ect2"], 1e-7, "EC2");
    free(ec);

    Mat bad(sikvo_VAR_get_matrix(v.get(), 99, &err));
    EXPECT_FALSE(bad);
    EXPECT_EQ(err, ERR_INVALID_ARG);
    // With rank 2 the valid indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(sikvo_VECM_get_EC(v.get(), 2, d.get(), &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);
}

// The covariance of the free elements of beta, against R's Kronecker form
// checked there by a numerical Hessian of the likelihood.
TEST_F(CointTest, VarianceOfBetaMatchesR)
{
    struct Case { int order, rank; sikvo_opt opt; const char *key; int free_rows; };
    // Beta has a row for each series and one more for a restricted constant or trend.
    // Normalisation fixes as many rows as the rank, and the last column is what remains: 4 - 1 = 3
    // for j2 and j4, 3 - 2 = 1 for p3r2.
    const Case cases[] = {
        {2, 1, OPT_N, "j1", 2}, {2, 1, OPT_R, "j2", 3}, {2, 1, OPT_NONE, "j3", 2},
        {2, 1, OPT_A, "j4", 3}, {2, 1, OPT_T, "j5", 2}, {3, 2, OPT_NONE, "p3r2", 1},
    };
    for (const Case &c : cases) {
        Var v = vecm(c.order, c.rank, c.opt);
        ASSERT_TRUE(v) << c.key;
        // Starts at a value that is not success, so the check below proves that the call itself
        // sets the code to 0.
        int err = -1;
        Mat vb(sikvo_VAR_get_matrix(v.get(), 75, &err));
        ASSERT_TRUE(vb) << c.key << ": " << sikvo_errmsg_get();
        EXPECT_EQ(err, 0);
        // Each free row has one element per cointegrating vector: j2 has 3 * 1 = 3 free elements,
        // p3r2 has 1 * 2 = 2.
        const int k = c.free_rows * c.rank;
        ASSERT_EQ(vb->rows, k) << c.key;
        ASSERT_EQ(vb->cols, k) << c.key;
        expect_close(vb->val, r[std::string(c.key) + ".vbeta"], 1e-7, std::string(c.key) + " var(beta)");
    }
    // full rank without restricted terms: beta is the identity, nothing is free
    Var full = vecm(2, 3, OPT_NONE);
    ASSERT_TRUE(full);
    int err = 0;
    Mat none(sikvo_VAR_get_matrix(full.get(), 75, &err));
    EXPECT_FALSE(none);
    EXPECT_EQ(err, ERR_BAD_DATA);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "no free elements"), nullptr) << sikvo_errmsg_get();
}

// The statistic value whose Johansen p-value is p (the p-value falls in it).
double johansen_quantile(double p, int d, int jcase, int lmax)
{
    double lo = 0, hi = 1000;
    // Bisection on 0 to 1000. The p-value falls as the statistic grows, so a p-value still above p
    // moves the lower end up to the midpoint. Some 60 halvings already exhaust double precision
    // and the rest change nothing. A NaN p-value compares false each time and drives the result
    // towards 0.
    for (int i = 0; i < 200; i++) {
        const double mid = 0.5 * (lo + hi);
        (johansen_pvalue(mid, d, jcase, lmax) > p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST_F(CointTest, JohansenPValuesAgreeWithTabulatedQuantiles)
{
    // urca's tables, 1 to 10 common trends, at 10 and 5 per cent
    const struct { const char *key; int jcase, lmax; } tables[] = {
        {"cval2.trace", J_REST_CONST, 0}, {"cval2.eigen", J_REST_CONST, 1},
        {"cval4.trace", J_REST_TREND, 0}, {"cval4.eigen", J_REST_TREND, 1},
    };
    for (const auto &t : tables) {
        const std::vector<double> &cv = r[t.key];
        // Ten dimensions with three significance levels each; the first two levels are used.
        ASSERT_EQ(cv.size(), 30u) << t.key;
        for (int dim = 1; dim <= 10; dim++) {
            for (int c = 0; c < 2; c++) {
                // The table is stored by dimension, so two trends at 5 per cent are at 3 * (2 - 1)
                // + 1 = 4.
                const double want = cv[(size_t) (3 * (dim - 1) + c)];
                const double got = johansen_quantile(c == 0 ? 0.10 : 0.05, dim, t.jcase, t.lmax);
                // Compares the ratio, so the allowance is 2.5 per cent of the tabulated value
                // whatever its size.
                EXPECT_NEAR(got / want, 1.0, 0.025) << t.key << " d = " << dim << (c ? " 5%" : " 10%");
            }
        }
    }
    // one trend and an unrestricted constant or trend: exactly chi-square(1)
    for (int jcase : {J_UNREST_CONST, J_UNREST_TREND}) {
        for (int lmax : {0, 1}) {
            // The two statistics are the 5 and 10 per cent critical values of chi-square(1). With
            // a single trend the trace and the largest eigenvalue tests coincide, so both must
            // give the same p-values.
            EXPECT_NEAR(johansen_pvalue(3.841459, 1, jcase, lmax), 0.05, 0.002) << jcase;
            EXPECT_NEAR(johansen_pvalue(2.705543, 1, jcase, lmax), 0.10, 0.003) << jcase;
        }
    }
    // more trends need larger statistics; p-values fall as the statistic grows
    for (int jcase = J_NO_CONST; jcase <= J_UNREST_TREND; jcase++) {
        for (int lmax : {0, 1}) {
            // Stops one short of the maximum because the body also evaluates dim + 1.
            for (int dim = 1; dim < JOHANSEN_PVALUE_MAXDIM; dim++) {
                const double q = johansen_quantile(0.05, dim, jcase, lmax);
                EXPECT_LT(q, johansen_quantile(0.05, dim + 1, jcase, lmax)) << jcase << " " << dim;
                // A statistic 10 per cent below the 5 per cent quantile must have a p-value above
                // 0.05.
                EXPECT_GT(johansen_pvalue(0.9 * q, dim, jcase, lmax), 0.05) << jcase << " " << dim;
            }
        }
    }
    // outside the fitted range
    const struct { int dim, jcase; } bad[] = {{0, J_NO_CONST}, {JOHANSEN_PVALUE_MAXDIM + 1, J_NO_CONST},
                                           {2, 0}, {2, J_UNREST_TREND + 1}};
    for (const auto &b : bad) {
        EXPECT_TRUE(std::isnan(johansen_pvalue(10, b.dim, b.jcase, 0))) << b.dim << " " << b.jcase;
    }

    // the printed test carries them, one per rank and statistic
    auto pr = mt::buffer_prn();
    Var v(johansen_test(2, list.data(), d.get(), OPT_NONE, pr.get()));
    ASSERT_TRUE(v);
    const std::string text = sikvo_print_get_buffer(pr.get());
    char row[64];
    // The first row tests rank 0 among three series, which means three common trends, hence
    // dimension 3. The text is built with the printout's own format so that it can be searched for
    // as it stands.
    snprintf(row, sizeof row, "[%6.4f]", johansen_pvalue(v->jinfo->trace->val[0], 3, J_UNREST_CONST, 0));
    EXPECT_NE(text.find(row), std::string::npos) << text;
}

// The levels VAR that a VECM of rank r implies has n - r unit roots and
// the rest inside the unit circle; the impulse responses build on it.
TEST_F(CointTest, ImpliedVarHasOneUnitRootPerCommonTrend)
{
    for (int rank : {1, 2}) {
        Var v = vecm(2, rank, OPT_NONE);
        ASSERT_TRUE(v);
        // Eigen's default storage is by column, as the library's matrices are, so the memory can
        // be mapped without transposing.
        const Eigen::MatrixXd A = Eigen::Map<Eigen::MatrixXd>(v->A->val, v->A->rows, v->A->cols);
        // The companion matrix stacks three series at two lags, 3 * 2 = 6 rows.
        ASSERT_EQ(A.rows(), 6);
        Eigen::EigenSolver<Eigen::MatrixXd> es(A);
        int unit = 0;
        for (int i = 0; i < A.rows(); i++) {
            // Roots may come in complex pairs, so the modulus is what counts.
            const double m = std::abs(es.eigenvalues()(i));
            // Rounding moves a unit root slightly off 1, possibly above it, so roots this close
            // are counted and the strict bound applies to the others.
            if (std::fabs(m - 1.0) < 1e-8) unit++;
            else EXPECT_LT(m, 1.0) << "rank " << rank;
        }
        EXPECT_EQ(unit, 3 - rank) << "rank " << rank;
        int err = 0;
        Mat irf(sikvo_VAR_get_impulse_response(v.get(), 0, 1, 10, &err));
        EXPECT_TRUE(irf) << sikvo_errmsg_get();
    }
}

TEST_F(CointTest, CommandsPrintAndKeepTheVecm)
{
    auto pj = mt::buffer_prn();
    ASSERT_EQ(run_line("johansen 2 y1 y2 y3 --rc", pj.get()), 0) << sikvo_errmsg_get();
    const std::string tj = sikvo_print_get_buffer(pj.get());
    EXPECT_NE(tj.find("Case 2: Restricted constant"), std::string::npos) << tj;
    char row[64];
    // Width and decimals copy the table's layout, leading blanks included, so the match is on a
    // whole column entry.
    snprintf(row, sizeof row, "%12.4f", r["j2.trace"][0]);
    EXPECT_NE(tj.find(row), std::string::npos) << tj;

    auto pv = mt::buffer_prn();
    ASSERT_EQ(run_line("vecm 2 1 y1 y2 y3 --crt", pv.get()), 0) << sikvo_errmsg_get();
    const std::string tv = sikvo_print_get_buffer(pv.get());
    for (const char *want : {"VECM system, lag order 2", "Cointegration rank = 1",
                             "Case 4: Restricted trend", "alpha (adjustment vectors)", "EC1",
                             "d_y1_1"}) {
        EXPECT_NE(tv.find(want), std::string::npos) << want << "\n" << tv;
    }
    int type = 0;
    auto *v = static_cast<VAR_model *>(get_last_model(&type));
    ASSERT_EQ(type, OBJ_VAR);
    EXPECT_EQ(v->ci, VECM);
    mt::expect_rel(v->ll, r["j4.ll"][0], 1e-9, "lnL");
    // Emptying the slot frees the model, so v may not be used after this.
    set_as_last_model(nullptr, 0);
}

// A series of ones among the exogenous terms stands for the constant:
// restricted it gives case 2, unrestricted case 3.
TEST_F(CointTest, ExogenousListsEnterWhereTheyBelong)
{
    // Series are numbered from 0, so the count before the addition is the number the new series
    // will get.
    const int one = d->v;
    ASSERT_EQ(dataset_add_series(d.get(), 1), 0);
    g_strlcpy(d->varname[one], "one", VNAMELEN);
    for (int t = 0; t < d->n; t++) d->Z[one][t] = 1.0;
    // Terms after the first semicolon enter unrestricted, those after the second restricted to the
    // cointegrating relation. An empty middle part therefore leaves the first group empty.
    struct Case { const char *spec; const char *key; } cases[] = {
        {"y1 y2 y3 ; ; one", "j2"}, {"y1 y2 y3 ; one", "j3"}};
    for (const Case &c : cases) {
        std::vector<int> l = mt::list_of(d.get(), c.spec);
        int err = 0;
        // The option leaves out the built-in constant. With it, the series of ones would enter as
        // a second, collinear constant.
        Var v(sikvo_VECM(2, 1, l.data(), d.get(), OPT_N | OPT_Q, nullptr, &err));
        ASSERT_TRUE(v) << c.spec << ": " << sikvo_errmsg_get();
        const std::string k = c.key;
        expect_close(v->jinfo->lambda->val, r[k + ".lambda"], 1e-8, k + " eigenvalues");
        expect_close(v->jinfo->Alpha->val, r[k + ".alpha"], 1e-7, k + " alpha");
        mt::expect_rel(v->ll, r[k + ".ll"][0], 1e-9, k + " lnL");
    }
    std::vector<int> l = mt::list_of(d.get(), "y1 y2 y3 ; ; one");
    int err = 0;
    Var v(sikvo_VECM(2, 1, l.data(), d.get(), OPT_N | OPT_Q, nullptr, &err));
    ASSERT_TRUE(v);
    double *ec = sikvo_VECM_get_EC(v.get(), 0, d.get(), &err);
    ASSERT_TRUE(ec);
    const std::vector<double> &b = r["j2.beta"];
    // The term is beta times the levels plus the restricted series. Series 1 to 3 are y1 to y3,
    // and b[3] stands alone because the series of ones it multiplies is 1 at each observation.
    mt::expect_rel(ec[10], b[0] * d->Z[1][10] + b[1] * d->Z[2][10] + b[2] * d->Z[3][10] + b[3],
                   1e-9, "EC with the restricted series");
    free(ec);
}

TEST_F(CointTest, BadSetUpsFailWithoutAModel)
{
    std::vector<int> one = mt::list_of(d.get(), "y1");
    struct Case { const char *what; int order, rank; const int *l; sikvo_opt opt; int want; } cases[] = {
        {"rank 0", 2, 0, list.data(), OPT_NONE, ERR_INVALID_ARG},
        {"rank above n", 2, 4, list.data(), OPT_NONE, ERR_INVALID_ARG},
        {"order 0", 0, 1, list.data(), OPT_NONE, ERR_INVALID_ARG},
        {"one series", 2, 1, one.data(), OPT_NONE, ERR_ARG_COUNT},
        {"two cases", 2, 1, list.data(), OPT_N | OPT_T, ERR_BAD_OPTS},
        {"beyond the sample", 40, 1, list.data(), OPT_NONE, ERR_TOO_FEW_OBS},
    };
    for (const Case &c : cases) {
        int err = 0;
        // The list parameter is not const, so the cast is needed to pass the table's const
        // pointers.
        Var v(sikvo_VECM(c.order, c.rank, const_cast<int *>(c.l), d.get(), c.opt | OPT_Q, nullptr, &err));
        EXPECT_FALSE(v) << c.what;
        EXPECT_EQ(err, c.want) << c.what;
    }
    // Changes the dataset for the rest of the test, so it comes after the cases that need complete
    // data.
    d->Z[2][50] = NAN;
    Var t(johansen_test(2, list.data(), d.get(), OPT_Q, nullptr));
    // Unlike sikvo_VECM, which gives null on error, the Johansen test hands back a record that
    // carries the code and has no results attached.
    ASSERT_TRUE(t);
    EXPECT_EQ(t->err, ERR_MISSING_OBS);
    EXPECT_FALSE(t->jinfo);
    auto pr = mt::buffer_prn();
    // The command has to pass the error from that record on as its own return code.
    EXPECT_EQ(run_line("johansen 2 y1 y2 y3", pr.get()), ERR_MISSING_OBS);
}

} // namespace
