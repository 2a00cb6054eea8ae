// LAD and quantile regression against R's exact fits and iid standard
// errors, and the errors of bad quantiles.
#include "model_test_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

TEST(Quantile, FitsAndErrorsMatchR)
{
    auto r = mt::load_results("models/rq-results.txt");
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    struct Case { const char *key; const char *tau; int t2; } cases[] = {
        {"rq50", nullptr, 28},      // LAD
        {"rq20", "0.2", 29},
        {"rq55", "{0.55}", 29},
        {"rq75", "0.75", 29},
    };
    for (const Case &c : cases) {
        d->t2 = c.t2;
        MODEL est = c.tau ? quantreg_driver(c.tau, l.data(), d.get(), OPT_NONE, nullptr)
                          : lad_model(l.data(), d.get(), OPT_NONE);
        mt::Model m(est);
        ASSERT_EQ(m->errcode, 0) << c.key << ": " << sikvo_errmsg_get();
        const std::string k = c.key;
        mt::expect_vec(m->coeff, r[k + ".coeff"], 1e-9, k + " coeff");
        mt::expect_vec(m->sderr, r[k + ".se"], 1e-9, k + " se");
        double check = 0;
        const double tau = c.tau ? m->tau : 0.5;
        for (int t = 0; t <= c.t2; t++) check += m->uhat[t] * (tau - (m->uhat[t] < 0));
        mt::expect_rel(check, r[k + ".check"][0], 1e-10, k + " check function");
        if (!c.tau) mt::expect_rel(m->ladsum, 2 * check, 1e-10, "LAD sum of absolute residuals");
        auto pr = mt::buffer_prn();
        ASSERT_EQ(printmodel(&m.m, d.get(), OPT_NONE, pr.get()), 0);
    }
}

TEST(Quantile, BadQuantilesAreRefused)
{
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1");
    for (const char *tau : {"1.5", "0", "abc", "", "{}"}) {
        mt::Model m(quantreg_driver(tau, l.data(), d.get(), OPT_NONE, nullptr));
        EXPECT_NE(m->errcode, 0) << tau;
        EXPECT_EQ(m->coeff, nullptr) << tau;
    }
}

} // namespace
