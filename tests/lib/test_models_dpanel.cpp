// Dynamic panel GMM against R's plm::pgmm on Arellano and Bond's UK
// employment panel (unbalanced): difference and system GMM, one and two
// steps, time dummies, collapsed instruments; robust and asymptotic
// standard errors, the AR(1)/AR(2), Sargan and Hansen tests and the Wald
// tests; the command, its printout and its errors.
#include <cctype>
#include <cmath>
#include <sstream>

#include "model_test_util.h"
#include "script_fixture.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// 140 firms over 1976-1984 (-999 where a firm has no row).
mt::Dset empluk()
{
    mt::Dset d = mt::load_table("models/empluk.txt");
    d->structure = STACKED_TIME_SERIES;
    d->pd = 9;
    for (int v = 1; v < d->v; v++) {
        for (int t = 0; t < d->n; t++) if (d->Z[v][t] == -999) d->Z[v][t] = NAN;
    }
    return d;
}

double item(const MODEL *m, const char *key)
{
    int err = 0;
    return sikvo_model_get_double(m, key, &err);
}

// A command list: numbers are lags, the rest series names.
std::vector<int> dlist(const dataset_record *d, const std::string &spec)
{
    std::vector<int> l{0};
    std::istringstream ss(spec);
    for (std::string w; ss >> w;) {
        l.push_back(w == ";" ? LISTSEP : isdigit((unsigned char) w[0]) ? std::stoi(w) : mt::series(d, w.c_str()));
    }
    l[0] = (int) l.size() - 1;
    return l;
}

const char *const diff_list = "2 ; n w w1 k ys ys1";
const char *const sys_list = "2 ; n w w1 k ys ys1 const";

TEST(Dpanel, EstimatesAndTestsMatchR)
{
    auto r = mt::load_results("models/dpanel-results.txt");
    mt::Dset d = empluk();
    struct Case { const char *key, *list; sikvo_opt opt; } cases[] = {
        {"d1", diff_list, OPT_NONE},
        {"d1td", diff_list, OPT_D},
        {"d2td", diff_list, OPT_T | OPT_D},
        {"d2c", diff_list, OPT_T | OPT_C},
        {"s1td", sys_list, OPT_L | OPT_D},
        {"s2td", sys_list, OPT_L | OPT_T | OPT_D},
        {"s2", diff_list, OPT_L | OPT_T},
        {"s2c", sys_list, OPT_L | OPT_T | OPT_D | OPT_C},
    };
    for (const Case &c : cases) {
        const std::string k = c.key;
        SCOPED_TRACE(k);
        std::vector<int> l = dlist(d.get(), c.list);
        mt::Model m(dpd_model(l.data(), nullptr, nullptr, d.get(), c.opt, nullptr));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        ASSERT_EQ(m->ncoeff, (int) r[k + ".coeff"].size());
        mt::expect_vec(m->coeff, r[k + ".coeff"], 1e-7, k + " coeff");
        mt::expect_vec(m->sderr, r[k + ".se"], 1e-6, k + " se");
        const std::vector<double> &ar = r[k + ".ar"], &h = r[k + ".hansen"], &dims = r[k + ".dims"];
        mt::expect_rel(item(&m.m, "AR1"), ar[0], 1e-6, k + " AR(1)");
        mt::expect_rel(item(&m.m, "AR2"), ar[2], 1e-5, k + " AR(2)");
        mt::expect_rel(item(&m.m, "hansen"), h[0], 1e-7, k + " Hansen");
        EXPECT_EQ(item(&m.m, "df_over"), h[1]);
        mt::expect_rel(item(&m.m, "wald"), r[k + ".wald"][0], 1e-6, k + " Wald");
        EXPECT_EQ(item(&m.m, "df_wald"), r[k + ".wald"][1]);
        EXPECT_EQ(item(&m.m, "n_inst"), dims[0]);
        EXPECT_EQ(m->nobs, (int) dims[2]);
        EXPECT_EQ(item(&m.m, "n_units"), 140);
        if (r.count(k + ".waldtd")) mt::expect_rel(item(&m.m, "wald_time"), r[k + ".waldtd"][0], 1e-6, k + " Wald td");
        if (r.count(k + ".sargan")) mt::expect_rel(item(&m.m, "sargan"), r[k + ".sargan"][0], 1e-7, k + " Sargan");
        // asymptotic standard errors: classical one-step, plain two-step
        mt::Model a(dpd_model(l.data(), nullptr, nullptr, d.get(), c.opt | OPT_A, nullptr));
        ASSERT_EQ(a->errcode, 0) << sikvo_errmsg_get();
        mt::expect_vec(a->coeff, r[k + ".coeff"], 1e-7, k + " coeff");
        mt::expect_vec(a->sderr, r[k + ".asyse"], 1e-6, k + " asymptotic se");
    }
}

TEST(Dpanel, BlockDiagonalFirstStepWeights)
{
    auto r = mt::load_results("models/dpanel-results.txt");
    mt::Dset d = empluk();
    std::vector<int> l = dlist(d.get(), sys_list);
    mt::Model m(dpd_model(l.data(), nullptr, nullptr, d.get(), OPT_L | OPT_D | OPT_X, nullptr));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    mt::expect_vec(m->coeff, r["s1td.gi.coeff"], 1e-7, "coeff");
    mt::expect_vec(m->sderr, r["s1td.gi.se"], 1e-6, "se");
}

TEST(Dpanel, ErrorsAreReported)
{
    mt::Dset d = empluk();
    struct Case { const char *list; sikvo_opt opt; int err; } cases[] = {
        {"n w", OPT_NONE, ERR_ARG_COUNT},          // no lags
        {"0 ; n w", OPT_NONE, ERR_INVALID_ARG},    // lag 0
        {"7 ; n w", OPT_NONE, ERR_TOO_FEW_OBS},    // more lags than the periods allow
        {"1 ; const w", OPT_NONE, ERR_INVALID_ARG},
        {"1 ; n w ; w ; k", OPT_NONE, ERR_ARG_COUNT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<int> l = dlist(d.get(), c.list);
        mt::Model m(dpd_model(l.data(), nullptr, nullptr, d.get(), c.opt, nullptr));
        EXPECT_EQ(m->errcode, c.err) << sikvo_errmsg_get();
    }
    d->structure = CROSS_SECTION;
    std::vector<int> l2 = dlist(d.get(), diff_list);
    mt::Model x(dpd_model(l2.data(), nullptr, nullptr, d.get(), OPT_NONE, nullptr));
    EXPECT_EQ(x->errcode, ERR_INVALID_ARG);
}

struct DpanelScript : dataset_script_fixture {
    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        mt::Dset g = empluk();
        d.reset(g.release());
    }
};

TEST_F(DpanelScript, CommandEstimatesAndPrints)
{
    auto r = mt::load_results("models/dpanel-results.txt");
    ASSERT_EQ(script("dpanel 2 ; n w w1 k ys ys1 --two-step --time-dummies\nmatrix b = $coeff\n"
                     "matrix se = $stderr\n"), 0)
        << sikvo_errmsg_get() << sikvo_print_get_buffer(prn);
    const std::string out = sikvo_print_get_buffer(prn);
    for (const char *part : {"2-step dynamic panel, using 611 observations", "Included 140 cross-sectional units",
                             "Windmeijer", "n(-1)", "n(-2)", "T9", "Number of instruments = 38",
                             "Test for AR(1) errors: z = -1.53845", "Hansen over-identification test: Chi-square(25)"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    }
    mt::expect_vec(get_matrix_by_name("b")->val, r["d2td.coeff"], 1e-7, "$coeff");
    mt::expect_vec(get_matrix_by_name("se")->val, r["d2td.se"], 1e-6, "$stderr");
    // system GMM, one step, on the command line
    ASSERT_EQ(script("dpanel 2 ; n w w1 k ys ys1 const --system --time-dummies\n"), 0) << sikvo_errmsg_get();
    const std::string sys = sikvo_print_get_buffer(prn);
    EXPECT_NE(sys.find("751 in levels"), std::string::npos) << sys;
    EXPECT_NE(sys.find("Sargan over-identification test"), std::string::npos) << sys;
    EXPECT_NE(script("dpanel 2 ; n w w1 k ys ys1 --bogus\n"), 0);
}

} // namespace
