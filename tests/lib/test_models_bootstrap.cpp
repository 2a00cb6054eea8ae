// Bootstrap analysis of an OLS coefficient: intervals and p-values near
// the classical ones on normal-looking data, the same seed the same
// answer, the saved replications, and the refusals.
#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "model_test_util.h"

namespace {

// Bootstraps coefficients of a small regression and compares the printed intervals and p-values
// with classical formulas. The fixture loads the data and the variable list, and its run method
// seeds the generator, calls bootstrap_analysis and returns the report, from which the tests parse
// their numbers. Saved replications take another path: bootstrap_save_data receives only a file
// name, so it depends on a preceding analysis with OPT_A having kept them.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

class Bootstrap : public ::testing::Test {
protected:
    mt::Dset d = mt::load_table("models/small.txt");
    // Built from d, so it must stay declared after it: members are initialized in declaration
    // order.
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");

    std::string run(MODEL *pmod, int k, int B, sikvo_opt opt, int *err)
    {
        // Seeding on every call makes two runs with equal arguments comparable as whole texts,
        // which the repeat check in the interval test relies on.
        sikvo_rand_set_seed(99);
        auto pr = mt::buffer_prn();
        *err = bootstrap_analysis(pmod, k, B, 0.05, d.get(), opt, pr.get());
        return sikvo_print_get_buffer(pr.get());
    }
};

TEST_F(Bootstrap, IntervalsAndPValuesAreNearTheClassicalOnes)
{
    mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
    ASSERT_EQ(m->errcode, 0);
    const int B = 1999;
    // The 0.975 quantile leaves 2.5% in each tail, matching the level of 0.05 that run passes.
    const double t975 = student_cdf_inverse(m->dfd, 0.975);
    mt::Model hc(lsq(l.data(), d.get(), OLS, OPT_R));
    ASSERT_EQ(hc->errcode, 0);
    // Coefficient 0 is the constant and is skipped; 1 to 3 are x1 to x3.
    for (int k = 1; k < 4; k++) {
        const double b = m->coeff[k];
        for (sikvo_opt opt : std::vector<sikvo_opt>{OPT_NONE, OPT_T, OPT_N, OPT_W, OPT_X, OPT_X | OPT_T}) {
            // the wild and pairs bootstraps follow the robust standard error
            const bool robust = (opt & (OPT_W | OPT_X)) != 0;
            const double se = robust ? hc->sderr[k] : m->sderr[k];
            // With 26 degrees of freedom the quantile is about 2.06, so each limit may be off by
            // about 0.41 standard errors, or 0.62 for the wild and pairs variants.
            const double tol = (robust ? 0.3 : 0.2) * t975 * se;
            int err = 0;
            const std::string text = run(&m.m, k, B, opt, &err);
            ASSERT_EQ(err, 0) << sikvo_errmsg_get();
            const size_t at = text.find("confidence interval = ");
            ASSERT_NE(at, std::string::npos) << text;
            double lo = 0, hi = 0;
            ASSERT_EQ(sscanf(text.c_str() + at, "confidence interval = %lf to %lf", &lo, &hi), 2) << text;
            // within a fifth of the classical half-width
            EXPECT_NEAR(lo, b - t975 * se, tol) << k << " " << opt << "\n" << text;
            EXPECT_NEAR(hi, b + t975 * se, tol) << k << " " << opt << "\n" << text;
            EXPECT_EQ(run(&m.m, k, B, opt, &err), text) << "same seed, same result";
        }
        const double se = m->sderr[k];
        for (sikvo_opt opt : std::vector<sikvo_opt>{OPT_P, OPT_P | OPT_W, OPT_P | OPT_X}) {
            int err = 0;
            const std::string text = run(&m.m, k, B, opt, &err);
            ASSERT_EQ(err, 0);
            // The result of sscanf is not checked, but -1 lies outside the range of a p-value: if
            // parsing fails, the comparison below fails too.
            double pv = -1;
            const size_t at = text.find("zero = ");
            ASSERT_NE(at, std::string::npos) << text;
            sscanf(text.c_str() + at, "zero = %lf", &pv);
            const double pt = 2 * (1 - student_cdf(m->dfd, std::fabs(b / se)));
            // pairs and wild draws follow the robust test, further from the classical one
            const double slack = (opt & (OPT_X | OPT_W)) ? 0.1 : 0.03;
            // The allowance is three binomial standard errors of a share of B draws plus the
            // slack. For pt = 0.5 and B = 1999 that is 3 * 0.0112 + 0.03, about 0.064, or 0.134
            // for pairs and wild.
            EXPECT_NEAR(pv, pt, 3 * std::sqrt(pt * (1 - pt) / B) + slack) << k << " " << opt << "\n" << text;
        }
    }
}

TEST_F(Bootstrap, SavedReplicationsSpreadAsTheStandardError)
{
    mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
    int err = 0;
    run(&m.m, 1, 999, OPT_A, &err);
    ASSERT_EQ(err, 0);
    const std::string path = std::string(test_home_dir()) + "/boot.sdx";
    ASSERT_EQ(bootstrap_save_data(path.c_str()), 0) << sikvo_errmsg_get();
    mt::Dset back(datainfo_new());
    ASSERT_EQ(sikvo_read_sdx(path.c_str(), back.get(), OPT_B, nullptr), 0) << sikvo_errmsg_get();
    const int v = mt::series(back.get(), "boot_x1");
    ASSERT_GT(v, 0);
    ASSERT_EQ(back->n, 999);
    const std::vector<double> vals(back->Z[v], back->Z[v] + back->n);
    double mean = 0, ss = 0;
    for (double x : vals) mean += x / vals.size();
    for (double x : vals) ss += (x - mean) * (x - mean);
    const double sd = std::sqrt(ss / (vals.size() - 1));
    // The mean of 999 replications varies far less than a single one: four of its standard errors
    // are about 0.13 of the coefficient's.
    EXPECT_NEAR(mean, m->coeff[1], 4 * m->sderr[1] / std::sqrt(999.0));
    // resampled residuals have the variance ess/n, not ess/(n-k)
    EXPECT_NEAR(sd, m->sderr[1] * std::sqrt(26.0 / 30.0), 0.1 * m->sderr[1]);
}

TEST_F(Bootstrap, DistributionPlotIsTheDensityOfTheReplications)
{
    mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
    auto pr = mt::buffer_prn();
    sikvo_rand_set_seed(7);
    // OPT_G and OPT_A are combined so that one run must both write the plot and keep the
    // replications, which are saved at the end.
    ASSERT_EQ(bootstrap_analysis(&m.m, 1, 499, 0.05, d.get(), OPT_G | OPT_A, pr.get()), 0) << sikvo_errmsg_get();
    const std::string file = sikvo_plotfile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(gnuplot_file_check(file.c_str()), 0) << sikvo_errmsg_get();
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("bootstrap x1"), std::string::npos);
    const std::string saved = std::string(test_home_dir()) + "/bootg.sdx";
    ASSERT_EQ(bootstrap_save_data(saved.c_str()), 0);
}

TEST_F(Bootstrap, RefusesWhatItCannotDo)
{
    mt::Model ols(lsq(l.data(), d.get(), OLS, OPT_NONE));
    mt::Model lad(lad_model(l.data(), d.get(), OPT_NONE));
    // The model has four coefficients, so k = 4 is one past the end. OPT_P is refused here with
    // OPT_T, though it works with OPT_W and OPT_X above, and OPT_G is refused with 10 replications
    // but accepted with 499.
    const struct { MODEL *pmod; int k, B; sikvo_opt opt; } bad[] = {
        {&lad.m, 1, 99, OPT_NONE}, {&ols.m, 4, 99, OPT_NONE}, {&ols.m, -1, 99, OPT_NONE},
        {&ols.m, 1, 0, OPT_NONE},  {&ols.m, 1, 99, OPT_P | OPT_T}, {&ols.m, 1, 10, OPT_G},
        {nullptr, 0, 99, OPT_NONE},
    };
    for (const auto &b : bad) {
        auto pr = mt::buffer_prn();
        EXPECT_NE(bootstrap_analysis(b.pmod, b.k, b.B, 0.05, d.get(), b.opt, pr.get()), 0) << b.k << " " << b.opt;
    }
    auto pr = mt::buffer_prn();
    // A level must lie between 0 and 1, so 1.5 is refused even though the other arguments are
    // valid.
    EXPECT_NE(bootstrap_analysis(&ols.m, 1, 99, 1.5, d.get(), OPT_NONE, pr.get()), 0);
}

} // namespace
