// Wooldridge's test for autocorrelation in panel data and Pesaran's CD
// test of cross-sectional dependence against plm's pwartest and pcdtest
// on Grunfeld's ten firms, balanced and with rows missing at the ends of
// units; the commands that run them and their errors.
#include "model_test_util.h"
#include "script_fixture.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Ten firms over twenty years; unbalanced leaves out what the fixture
// script names (firm 2 before 1938, firm 5 after 1950, firm 9 in 1935).
mt::Dset grunfeld(bool unbalanced)
{
    mt::Dset d = mt::load_table("models/grunfeld.txt");
    d->structure = STACKED_TIME_SERIES;
    d->pd = 20;
    if (unbalanced) {
        const int inv = mt::series(d.get(), "inv");
        for (int y = 0; y < 3; y++) d->Z[inv][20 + y] = NAN;
        for (int y = 16; y < 20; y++) d->Z[inv][80 + y] = NAN;
        d->Z[inv][160] = NAN;
    }
    return d;
}

TEST(PanelTests, AutocorrelationAndDependenceMatchR)
{
    auto r = mt::load_results("models/paneltest-results.txt");
    struct Case { const char *key; sikvo_opt est; bool wooldridge; int test_type; } cases[] = {
        {"fe.cd", OPT_NONE, false, TEST_XDEPEND},
        {"pooled.cd", OPT_P, false, TEST_XDEPEND},
        // a pooled model is tested on the fixed-effects residuals of its
        // specification
        {"wooldridge", OPT_NONE, true, TEST_PANEL_AR},
        {"wooldridge", OPT_P, true, TEST_PANEL_AR},
    };
    for (const char *tag : {"bal", "unbal"}) {
        mt::Dset d = grunfeld(tag[0] == 'u');
        std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
        for (const Case &c : cases) {
            const std::string k = std::string(tag) + "." + c.key;
            SCOPED_TRACE(k + (c.est & OPT_P ? " pooled" : ""));
            const std::vector<double> &want = r[k];
            ASSERT_FALSE(want.empty());
            mt::Model m(panel_model(l.data(), d.get(), c.est, nullptr));
            ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
            auto pr = mt::buffer_prn();
            int err = c.wooldridge ? panel_autocorr_test(&m.m, d.get(), OPT_S, pr.get())
                                   : panel_xdepend_test(&m.m, d.get(), OPT_S, pr.get());
            ASSERT_EQ(err, 0) << sikvo_errmsg_get();
            ASSERT_EQ(m->ntests, 1);
            const ModelTest &t = m->tests[0];
            EXPECT_EQ(t.type, c.test_type);
            mt::expect_rel(t.value, want[0], 1e-9, k + " statistic");
            const std::string out = sikvo_print_get_buffer(pr.get());
            if (c.wooldridge) {
                EXPECT_EQ(t.dfn, 1);
                EXPECT_EQ(t.dfd, (int) want[2]);
                mt::expect_rel(t.pvalue, want[3], 1e-6, k + " p-value");
                EXPECT_NE(out.find("Wooldridge test for autocorrelation"), std::string::npos) << out;
            } else {
                mt::expect_rel(t.pvalue, want[1], 1e-7, k + " p-value");
                char avg[64];
                snprintf(avg, sizeof avg, "Average absolute correlation = %.3f", want[2]);
                EXPECT_NE(out.find(avg), std::string::npos) << out;
            }
            // the attached test prints with its title
            auto lp = mt::buffer_prn();
            sikvo_model_print_last_test(&m.m, lp.get());
            EXPECT_NE(std::string(sikvo_print_get_buffer(lp.get())).find(c.wooldridge ? "F(1, " : "z = "),
                      std::string::npos);
        }
    }
}

TEST(PanelTests, ErrorsAreReported)
{
    mt::Dset d = grunfeld(false);
    std::vector<int> l = mt::list_of(d.get(), "inv const value capital");
    mt::Model between(panel_model(l.data(), d.get(), OPT_B, nullptr));
    ASSERT_EQ(between->errcode, 0);
    EXPECT_EQ(panel_autocorr_test(&between.m, d.get(), OPT_NONE, nullptr), ERR_INVALID_ARG);
    // a model on a dataset that is not a panel
    mt::Model fe(panel_model(l.data(), d.get(), OPT_NONE, nullptr));
    d->structure = CROSS_SECTION;
    EXPECT_EQ(panel_xdepend_test(&fe.m, d.get(), OPT_NONE, nullptr), ERR_INVALID_ARG);
    EXPECT_EQ(panel_autocorr_test(&fe.m, d.get(), OPT_NONE, nullptr), ERR_INVALID_ARG);
    // two periods leave no lag regression to test
    d->structure = STACKED_TIME_SERIES;
    for (int t = 0; t < d->n; t++) {
        if (t % 20 >= 2) d->Z[mt::series(d.get(), "inv")][t] = NAN;
    }
    mt::Model short_fe(panel_model(l.data(), d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(short_fe->errcode, 0) << sikvo_errmsg_get();
    EXPECT_EQ(panel_autocorr_test(&short_fe.m, d.get(), OPT_NONE, nullptr), ERR_TOO_FEW_OBS);
}

struct PanelTestScript : dataset_script_fixture {
    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        mt::Dset g = grunfeld(false);
        d.reset(g.release());
    }
};

TEST_F(PanelTestScript, ModtestRunsThePanelTests)
{
    auto r = mt::load_results("models/paneltest-results.txt");
    ASSERT_EQ(script("panel inv const value capital --quiet\nmodtest --autocorr\nmodtest --xdepend\n"), 0)
        << sikvo_errmsg_get();
    const std::string out = sikvo_print_get_buffer(prn);
    char f[64], z[64];
    snprintf(f, sizeof f, "F(1, 188) = %g", r["bal.wooldridge"][0]);
    snprintf(z, sizeof z, "z = %g", r["bal.fe.cd"][0]);
    EXPECT_NE(out.find(f), std::string::npos) << out;
    EXPECT_NE(out.find(z), std::string::npos) << out;
    // OLS on the panel: the same tests
    ASSERT_EQ(script("ols inv const value capital --quiet\nmodtest --xdepend --quiet\n"), 0) << sikvo_errmsg_get();
    snprintf(z, sizeof z, "z = %g", r["bal.pooled.cd"][0]);
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find(z), std::string::npos);
}

} // namespace
