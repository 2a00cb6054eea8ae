// Principal components and Mahalanobis distances saved as series, against
// R's prcomp and mahalanobis (scripts/make-estimator-fixtures.R).
#include "model_test_util.h"

namespace {

// Calls the library's command handlers on a small table and checks the series they add to it. The
// number of series before and after a run tells whether a result was appended, replaced or not
// saved at all. Because runs change the dataset, the order of steps within a test matters.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

class SavedSeries : public ::testing::Test {
protected:
    // Members are initialised in this order, and x looks its names up in d, so d must stay ahead
    // of it.
    mt::Dset d = mt::load_table("models/small.txt");
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/estim-results.txt");
    std::vector<int> x = mt::list_of(d.get(), "x1 x2 x3");

    int run(int ci, sikvo_opt opt)
    {
        sikvo_cmd cmd{};
        cmd.ci = ci;
        cmd.opt = opt;
        // The list is not copied here: the handler works on the fixture's own vector.
        cmd.list = x.data();
        exec_state s{};
        s.cmd = &cmd;
        return sikvo_command_handler(ci)(&s, d.get());
    }

    void expect_series(const char *name, const std::vector<double> &want, const std::string &what)
    {
        const int v = mt::series(d.get(), name);
        ASSERT_GT(v, 0) << what << ": no " << name;
        ASSERT_EQ(want.size(), 30u) << what;
        // The tolerance is absolute near zero and relative for large values: a reference of 100
        // allows 1.01e-7.
        for (int t = 0; t < 30; t++) EXPECT_NEAR(d->Z[v][t], want[(size_t) t], 1e-9 * (1 + std::fabs(want[(size_t) t]))) << what << " " << t;
    }
};

TEST_F(SavedSeries, PrincipalComponentsMatchR)
{
    const struct {
        sikvo_opt opt;
        const char *key;
        int saved;   // components saved
    } cases[] = {
        {OPT_A, "pcacorr", 3},
        {OPT_A | OPT_C, "pcacov", 3},
        {OPT_O, "pcacorr", 1},   // no count: those with eigenvalues above 1
    };
    for (const auto &c : cases) {
        const std::string key = c.key;
        mt::Dset fresh = mt::load_table("models/small.txt");
        // A new table for each case keeps components saved by the previous one from being
        // replaced, which would upset the count v0 + c.saved.
        d.swap(fresh);
        const int v0 = d->v;
        ASSERT_EQ(run(PCA, c.opt), 0) << key << ": " << sikvo_errmsg_get();
        ASSERT_EQ(d->v, v0 + c.saved) << key;
        expect_series("PC1", ref[key + ".pc1"], key);
        if (c.saved == 3) expect_series("PC3", ref[key + ".pc3"], key);
        char label[64];
        snprintf(label, sizeof label, "Component with eigenvalue = %.4f", ref[key + ".eig"][0]);
        EXPECT_STREQ(series_get_label(d.get(), mt::series(d.get(), "PC1")), label);
    }
    // saved again: the series are replaced, not added
    const int v = d->v;
    ASSERT_EQ(set_optval_int(PCA, OPT_O, 2), 0);
    ASSERT_EQ(run(PCA, OPT_O), 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->v, v + 1);   // PC1 replaced, PC2 new
    // Three series yield at most three components, so a request for four is refused.
    ASSERT_EQ(set_optval_int(PCA, OPT_O, 4), 0);
    EXPECT_EQ(run(PCA, OPT_O), ERR_INVALID_ARG);
}

TEST_F(SavedSeries, MahalanobisDistancesMatchR)
{
    const int v0 = d->v;
    ASSERT_EQ(run(MAHAL, OPT_NONE), 0);
    EXPECT_EQ(d->v, v0);
    ASSERT_EQ(run(MAHAL, OPT_S), 0) << sikvo_errmsg_get();
    ASSERT_EQ(d->v, v0 + 1);
    expect_series("mdist", ref["mahal"], "mahal");
    // mdist exists by now, so saving again must leave the count at v0 + 1.
    ASSERT_EQ(run(MAHAL, OPT_S), 0);
    EXPECT_EQ(d->v, v0 + 1);
}

} // namespace
