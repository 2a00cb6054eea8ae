// MIDAS regression against R: each kind of high-frequency term on the same
// lag matrix (scripts/make-midas-fixtures.R), and the refusals of bad terms.
#include "model_test_util.h"

namespace {

// Checks MIDAS regressions against stored R results on one small quarterly dataset. Each test
// loads the results and passes them to midas_data, which builds the dataset and registers the list
// X with the library; the terms such as mds(X,1,6,0) look that list up by name, so it must exist
// before midas_model is called. The estimates are then compared with R, rebuilt from the weighted
// lags with midas_weighted_series, or read back from the data attached to the model. The last test
// expects a nonzero error code and an exact message for each bad term.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Quarterly y and z with the monthly x as the MIDAS list X (x_m3 x_m2
// x_m1: the last month first).
mt::Dset midas_data(const std::map<std::string, std::vector<double>> &r)
{
    // The size of z sets the number of quarters n, so x must hold at least 3n monthly values.
    const std::vector<double> &x = r.at("data.x"), &z = r.at("data.z"), &y = r.at("data.y");
    const int n = (int) z.size();
    mt::Dset d(create_new_dataset(6, n, 0));
    const char *names[] = {"y", "z", "x_m3", "x_m2", "x_m1"};
    for (int i = 0; i < 5; i++) strcpy(d->varname[i + 1], names[i]);
    for (int t = 0; t < n; t++) {
        // A y shorter than n is aligned with the end of the sample, and the quarters before its
        // first value become NaN. With n = 40 and 38 values, for example, quarters 0 and 1 are
        // missing and y[0] goes to t = 2.
        d->Z[1][t] = t >= n - (int) y.size() ? y[(size_t) (t - (n - (int) y.size()))] : NAN;
        d->Z[2][t] = z[(size_t) t];
        // Each quarter takes three months in reverse order: for t = 1 the series 3, 4 and 5 get
        // x[5], x[4] and x[3].
        for (int j = 0; j < 3; j++) d->Z[3 + j][t] = x[(size_t) (3 * t + 2 - j)];
    }
    d->structure = TIME_SERIES;
    d->pd = 4;
    d->sd0 = 2000.1;
    // The first element is the count, followed by the series numbers. The order matters, since the
    // high-frequency lags run through the list from its first member, the latest month.
    const int set[] = {3, 3, 4, 5};
    sikvo_list_set_midas(set, d.get());
    // The name makes the list reachable from the term strings; the mark set just before is what
    // lets it pass as a MIDAS list there.
    EXPECT_EQ(remember_list(set, "X", nullptr), 0);
    return d;
}

TEST(Midas, EachTermTypeMatchesR)
{
    auto r = mt::load_results("models/midas-results.txt");
    mt::Dset d = midas_data(r);
    // The terms that are linear in their parameters, the unrestricted and the Almon polynomial
    // ones, are held to 1e-9; the two with nonlinear weights are found by iteration and get 1e-6.
    struct {
        const char *key;
        const char *terms;
        double tol;
    } cases[] = {
        {"umidas", "mds(X, 1, 6, 0)", 1e-9},
        {"almonp", "mds(X,1,6,4,3)", 1e-9},
        {"nealmon", "mds(X,1,6,1,2)", 1e-6},
        {"beta0", "mds(X,1,6,2,null)", 1e-6},
    };
    const std::vector<int> list = mt::list_of(d.get(), "y const z");
    for (const auto &c : cases) {
        mt::Model m(midas_model(list.data(), c.terms, d.get(), OPT_NONE, nullptr));
        ASSERT_EQ(m.m.errcode, 0) << c.key << ": " << sikvo_errmsg_get();
        // Lag 0 is the last month of the quarter, 3t + 2, so lag 6 is month 3t - 4. That is
        // negative for t = 0 and t = 1, and the first usable quarter is t = 2.
        EXPECT_EQ(m.m.nobs, 38) << c.key << ": two quarters lack lag 6";
        const std::string k = c.key;
        // The count is asserted first because the comparisons that follow go through both vectors
        // element by element.
        ASSERT_EQ((size_t) m.m.ncoeff, r.at(k + ".coeff").size()) << k;
        mt::expect_vec(m.m.coeff, r.at(k + ".coeff"), c.tol, k + ".coeff");
        // Standard errors get a hundred times the tolerance of the coefficients, so 1e-6 becomes
        // 1e-4.
        mt::expect_vec(m.m.sderr, r.at(k + ".se"), 100 * c.tol, k + ".se");
        // The sum of squared residuals is held in ess; it is compared just for the keys that have
        // one in the results.
        if (r.count(k + ".ssr")) mt::expect_rel(m.m.ess, r.at(k + ".ssr")[0], c.tol, k + ".ssr");
    }
}

// mds() weights the lags as the estimator does: with the estimated
// parameters it rebuilds the fitted values.
TEST(Midas, MdsRebuildsTheFittedValues)
{
    auto r = mt::load_results("models/midas-results.txt");
    mt::Dset d = midas_data(r);
    const std::vector<int> list = mt::list_of(d.get(), "y const z");
    struct {
        const char *terms;
        int type, nslope; // coefficients before the weights: const, z and the slope
    } cases[] = {{"mds(X,1,6,1,2)", 1, 3}, {"mds(X,1,6,2,null)", 2, 3}, {"mds(X,1,6,0)", 0, 2}};
    for (const auto &c : cases) {
        mt::Model m(midas_model(list.data(), c.terms, d.get(), OPT_NONE, nullptr));
        ASSERT_EQ(m.m.errcode, 0) << c.terms;
        const double *b = m.m.coeff;
        // What remains after the leading coefficients are the weight parameters. For
        // mds(X,1,6,1,2) there are five coefficients, so 5 - 3 = 2; the unrestricted term has
        // eight and no slope, so 8 - 2 = 6, one for each lag.
        int ntheta = m.m.ncoeff - c.nslope;
        std::vector<double> hf((size_t) d->n);
        const int set[] = {3, 3, 4, 5};
        ASSERT_EQ(midas_weighted_series(set, 1, 6, c.type, b + c.nslope, ntheta, d.get(), hf.data()), 0);
        // An unrestricted term carries its scale in the lag coefficients themselves, so its
        // weighted series enters with factor 1.
        double slope = c.nslope == 3 ? b[2] : 1.0;
        // The comparison stays within the estimation range, because the quarters before it lack
        // some of the lags.
        for (int t = m.m.t1; t <= m.m.t2; t++) {
            double fit = b[0] + b[1] * d->Z[2][t] + slope * hf[(size_t) t];
            EXPECT_NEAR(fit, m.m.yhat[t], 1e-10) << c.terms << " t " << t;
        }
    }
    const int set[] = {3, 3, 4, 5};
    double two[] = {1, 2};
    std::vector<double> out((size_t) d->n);
    // Type 0 wants one parameter per lag, 6 - 1 + 1 = 6, so a vector of two must be refused.
    EXPECT_NE(midas_weighted_series(set, 1, 6, 0, two, 2, d.get(), out.data()), 0);
    EXPECT_STREQ(sikvo_errmsg_get(), "mds: the parameter vector needs 6 elements");
}

// A quarter where z is missing is left out: the unrestricted MIDAS fit is
// then the least-squares fit on the lags as separate series, which leaves
// out the same quarter; a lag of y among the regressors refuses the hole.
TEST(Midas, AHoleIsLeftOutUnlessALagOfYNeedsItConsecutive)
{
    auto r = mt::load_results("models/midas-results.txt");
    mt::Dset d = midas_data(r);
    // Quarter 20 lies inside the estimation range, so the hole costs one observation: 38 becomes
    // 37.
    d->Z[2][20] = NAN;
    const std::vector<int> list = mt::list_of(d.get(), "y const z");
    mt::Model m(midas_model(list.data(), "mds(X,1,6,0)", d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(m.m.errcode, 0) << sikvo_errmsg_get();
    EXPECT_EQ(m.m.nobs, 37);
    EXPECT_TRUE(std::isnan(m.m.uhat[20]));
    // the six lags as series of their own, then OLS on them
    const int set[] = {3, 3, 4, 5};
    std::vector<int> ols = list;
    for (int L = 1; L <= 6; L++) {
        double unit[6] = {0, 0, 0, 0, 0, 0};
        // A unit vector as parameters picks out a single lag: for L = 3 it is 0, 0, 1, 0, 0, 0,
        // and the result is lag 3 alone.
        unit[L - 1] = 1;
        ASSERT_EQ(dataset_add_series(d.get(), 1), 0);
        // The new series is the last one, so its number has to be taken after the dataset has
        // grown.
        const int v = d->v - 1;
        snprintf(d->varname[v], VNAMELEN, "hf%d", L);
        ASSERT_EQ(midas_weighted_series(set, 1, 6, 0, unit, 6, d.get(), d->Z[v]), 0);
        ols.push_back(v);
    }
    // Element 0 must again equal the number of entries after the lags are appended: y, const, z
    // and six lags make 9.
    ols[0] = (int) ols.size() - 1;
    mt::Model o(lsq(ols.data(), d.get(), OLS, OPT_NONE));
    ASSERT_EQ(o.m.errcode, 0) << sikvo_errmsg_get();
    EXPECT_EQ(o.m.nobs, m.m.nobs);
    ASSERT_EQ(o.m.ncoeff, m.m.ncoeff);
    mt::expect_vec(m.m.coeff, std::vector<double>(o.m.coeff, o.m.coeff + o.m.ncoeff), 1e-9, "coeff");

    std::vector<int> dyn = mt::list_of(d.get(), "y const z");
    int ylag = laggenr(1, 1, d.get());
    ASSERT_GT(ylag, 0);
    dyn.push_back(ylag);
    dyn[0] = (int) dyn.size() - 1;
    mt::Model refused(midas_model(dyn.data(), "mds(X,1,6,0)", d.get(), OPT_NONE, nullptr));
    EXPECT_EQ(refused.m.errcode, ERR_MISSING_OBS);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("consecutive"), std::string::npos) << sikvo_errmsg_get();
}

// Each term's list, lags, type and parameter count, and its coefficient
// on every high-frequency lag, stay with the model and its copies.
TEST(Midas, TermsAndLagCoefficientsAreKeptWithTheModel)
{
    auto r = mt::load_results("models/midas-results.txt");
    mt::Dset d = midas_data(r);
    const std::vector<int> list = mt::list_of(d.get(), "y const z");
    const struct {
        const char *terms;
        // For type 0 the expected nparm is 0, although the term adds a coefficient for each lag.
        int minlag, maxlag, type, nparm;
    } cases[] = {{"mds(X, 1, 6, 0)", 1, 6, 0, 0}, {"mds(X,2,6,1,2)", 2, 6, 1, 2}};
    for (const auto &c : cases) {
        mt::Model m(midas_model(list.data(), c.terms, d.get(), OPT_NONE, nullptr));
        ASSERT_EQ(m.m.errcode, 0) << c.terms << ": " << sikvo_errmsg_get();
        MODEL *copy = sikvo_model_copy(&m.m);
        ASSERT_NE(copy, nullptr) << sikvo_errmsg_get();
        // The original and the copy go through the same checks, which shows that the attached
        // array and matrix are carried over by sikvo_model_copy.
        for (const MODEL *pm : {(const MODEL *) &m.m, (const MODEL *) copy}) {
            auto *info = (const sikvo_array *) sikvo_model_get_data(pm, "midas_info");
            ASSERT_NE(info, nullptr) << c.terms;
            ASSERT_EQ(sikvo_array_get_length(info), 1);
            const sikvo_bundle *b = sikvo_array_get_bundle(info, 0);
            int err = 0;
            EXPECT_STREQ(sikvo_bundle_get_string(b, "lname", &err), "X");
            EXPECT_EQ(sikvo_bundle_get_int(b, "minlag", &err), c.minlag);
            EXPECT_EQ(sikvo_bundle_get_int(b, "maxlag", &err), c.maxlag);
            EXPECT_EQ(sikvo_bundle_get_int(b, "type", &err), c.type);
            EXPECT_EQ(sikvo_bundle_get_int(b, "nparm", &err), c.nparm);
            EXPECT_EQ(err, 0);
            auto *lc = (const sikvo_matrix *) sikvo_model_get_data(pm, "midas_coeffs");
            ASSERT_NE(lc, nullptr);
            // One row per lag, with the coefficient in column 0 and the lag number in column 1:
            // lags 2 to 6 give five rows, numbered from 2.
            ASSERT_EQ(lc->rows, c.maxlag - c.minlag + 1);
            ASSERT_EQ(lc->cols, 2);
            EXPECT_STREQ(sikvo_matrix_get_colnames(lc)[0], "X");
            double sum = 0;
            for (int i = 0; i < lc->rows; i++) {
                EXPECT_EQ(sikvo_matrix_get(lc, i, 1), c.minlag + i);
                sum += sikvo_matrix_get(lc, i, 0);
            }
            if (c.type == 0) {
                // unrestricted: the lag coefficients are the estimates after const and z
                for (int i = 0; i < lc->rows; i++) EXPECT_DOUBLE_EQ(sikvo_matrix_get(lc, i, 0), pm->coeff[2 + i]);
            } else {
                // normalized weights times the term's slope
                EXPECT_NEAR(sum, pm->coeff[2], 1e-12);
            }
        }
        sikvo_model_free(copy);
    }
}

TEST(Midas, BadTermsAreRefusedWithAReason)
{
    auto r = mt::load_results("models/midas-results.txt");
    mt::Dset d = midas_data(r);
    // ZX is a registered list but was not marked as MIDAS, so it must be refused just like the
    // unknown name Q, even though x_m3 is one of its members.
    const int notset[] = {2, 2, 3};
    remember_list(notset, "ZX", nullptr);
    const std::vector<int> list = mt::list_of(d.get(), "y const z");
    struct {
        const char *terms;
        const char *message;
    } cases[] = {
        {"", "midasreg: no high-frequency terms were given"},
        {"mds(Q,1,6,0)", "mds: 'Q' is not a MIDAS list"},
        {"mds(ZX,1,6,0)", "mds: 'ZX' is not a MIDAS list"},
        {"mds(X,6,1,0)", "mds: the last lag is below the first"},
        {"mds(X,1,6,7)", "mds: invalid type 7"},
        {"mds(X,1,6,1,null)", "mds: the number of parameters is needed"},
        {"mds(X,1,6,4,9)", "mds: invalid number of parameters"},
        {"mds(X,1,6)", "mds: expected 4 or 5 arguments"},
        {"X", "midasreg: expected a term mds(...)"},
        {"mds(X,1,60,0)", "midasreg: too few observations"},
    };
    for (const auto &c : cases) {
        mt::Model m(midas_model(list.data(), c.terms, d.get(), OPT_NONE, nullptr));
        EXPECT_NE(m.m.errcode, 0) << c.terms;
        // The whole message is compared, so a change to its wording in the library must be
        // repeated in the table.
        EXPECT_STREQ(sikvo_errmsg_get(), c.message) << c.terms;
    }
}

} // namespace
