// The accessors a script reads after var and vecm ($coeff, $stderr, $vcv,
// $sigma and the rest) against R's multivariate regressions, and their
// errors.
#include <cmath>
#include <vector>

#include "model_test_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

using mt::Mat;

struct VarAccessors : ::testing::Test {
    std::map<std::string, std::vector<double>> r = mt::load_results("models/accessor-results.txt");

    void TearDown() override { set_as_last_model(nullptr, 0); }

    // The VAR becomes the last model, which owns it from here on.
    VAR_model *keep(VAR_model *var)
    {
        set_as_last_model(var, OBJ_VAR);
        return var;
    }

    // The value of an expression on the last model.
    Mat get(dataset_record *d, const char *expr, int *err)
    {
        *err = 0;
        return Mat(generate_matrix(expr, d, err));
    }

    void expect_matrix(dataset_record *d, const char *expr, const std::string &key, int rows, int cols,
                       double tol)
    {
        SCOPED_TRACE(key);
        int err = 0;
        Mat m = get(d, expr, &err);
        ASSERT_EQ(err, 0) << sikvo_errmsg_get();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->rows, rows);
        EXPECT_EQ(m->cols, cols);
        mt::expect_vec(m->val, r[key], tol, key);
    }
};

TEST_F(VarAccessors, VarMatricesMatchR)
{
    mt::Dset d = mt::load_quarterly("models/var.txt");
    std::vector<int> list = mt::list_of(d.get(), "y1 y2 y3");
    struct Case { sikvo_opt opt; const char *expr, *key; int rows, cols; } cases[] = {
        {OPT_NONE, "$coeff", "var.coeff", 7, 3},
        {OPT_NONE, "$stderr", "var.stderr", 7, 3},
        {OPT_NONE, "$vcv", "var.vcv", 21, 21},
        {OPT_NONE, "$sigma", "var.sigma", 3, 3},
        // robust: HAC within and across the equations
        {OPT_R, "$vcv", "var.hac.vcv", 21, 21},
    };
    for (const Case &c : cases) {
        int err = 0;
        ASSERT_TRUE(keep(sikvo_VAR(2, nullptr, list.data(), d.get(), c.opt | OPT_Q, nullptr, &err)))
            << sikvo_errmsg_get();
        expect_matrix(d.get(), c.expr, c.key, c.rows, c.cols, 1e-8);
    }
    // the robust covariance's diagonal gives the equations' robust errors
    int err = 0;
    VAR_model *v = keep(sikvo_VAR(2, nullptr, list.data(), d.get(), OPT_R | OPT_Q, nullptr, &err));
    ASSERT_TRUE(v);
    Mat V = get(d.get(), "$vcv", &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    for (int i = 0; i < 21; i++) {
        mt::expect_rel(std::sqrt(sikvo_matrix_get(V.get(), i, i)), v->models[i / 7]->sderr[i % 7], 1e-10,
                       "robust se");
    }
    // scalars and residuals
    Mat sc = get(d.get(), "{$T, $neqns, $ncoeff, $lnl}", &err);
    ASSERT_TRUE(sc) << sikvo_errmsg_get();
    EXPECT_EQ(sc->val[0], 78);
    EXPECT_EQ(sc->val[2], 7);
    mt::expect_rel(sc->val[3], v->ll, 1e-12, "lnL");
    Mat U = get(d.get(), "$uhat", &err);
    ASSERT_TRUE(U);
    EXPECT_EQ(U->rows, 78);
    EXPECT_EQ(U->cols, 3);
    EXPECT_EQ(get(d.get(), "$jbeta", &err), nullptr);
    EXPECT_NE(err, 0);
    EXPECT_EQ(get(d.get(), "$nosuch", &err), nullptr);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("not an accessor of a VAR"), std::string::npos);
}

TEST_F(VarAccessors, VecmMatricesMatchR)
{
    mt::Dset d = mt::load_quarterly("models/vecm.txt");
    std::vector<int> list = mt::list_of(d.get(), "y1 y2 y3");
    int err = 0;
    ASSERT_TRUE(keep(sikvo_VECM(2, 1, list.data(), d.get(), OPT_Q, nullptr, &err))) << sikvo_errmsg_get();
    // the short-run regression given the cointegrating vector
    expect_matrix(d.get(), "$coeff", "vecm.coeff", 5, 3, 1e-8);
    expect_matrix(d.get(), "$stderr", "vecm.stderr", 5, 3, 1e-8);
    expect_matrix(d.get(), "$vcv", "vecm.vcv", 15, 15, 1e-7);
    expect_matrix(d.get(), "$sigma", "vecm.sigma", 3, 3, 1e-9);
    expect_matrix(d.get(), "$jbeta", "vecm.beta", 3, 1, 1e-8);
}

} // namespace
