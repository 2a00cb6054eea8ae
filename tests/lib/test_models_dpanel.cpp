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

struct Case {
    const char *key, *list, *blocks;
    sikvo_opt opt;
    double tol;                  // relative, of the coefficients (ten times it for the rest)
};

// One model against the fixture's numbers for key: estimates, robust and
// asymptotic standard errors, the tests and the counts.
void expect_as_r(const mt::Dset &d, std::map<std::string, std::vector<double>> &r, const Case &c)
{
    const std::string k = c.key;
    SCOPED_TRACE(k + " " + c.list + " " + (c.blocks ? c.blocks : ""));
    const double tol = c.tol, tol2 = 10 * c.tol;
    std::vector<int> l = dlist(d.get(), c.list);
    mt::Model m(dpd_model(l.data(), nullptr, c.blocks, d.get(), c.opt, nullptr));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    ASSERT_EQ(m->ncoeff, (int) r[k + ".coeff"].size());
    mt::expect_vec(m->coeff, r[k + ".coeff"], tol, k + " coeff");
    mt::expect_vec(m->sderr, r[k + ".se"], tol2, k + " se");
    const std::vector<double> &ar = r[k + ".ar"], &h = r[k + ".hansen"], &dims = r[k + ".dims"];
    mt::expect_rel(item(&m.m, "AR1"), ar[0], tol2, k + " AR(1)");
    mt::expect_rel(item(&m.m, "AR2"), ar[2], 10 * tol2, k + " AR(2)");
    mt::expect_rel(item(&m.m, "hansen"), h[0], tol, k + " Hansen");
    EXPECT_EQ(item(&m.m, "df_over"), h[1]);
    mt::expect_rel(item(&m.m, "wald"), r[k + ".wald"][0], tol2, k + " Wald");
    EXPECT_EQ(item(&m.m, "df_wald"), r[k + ".wald"][1]);
    EXPECT_EQ(item(&m.m, "n_inst"), dims[0]);
    EXPECT_EQ(m->nobs, (int) dims[2]);
    EXPECT_EQ(item(&m.m, "n_units"), 140);
    if (r.count(k + ".waldtd")) mt::expect_rel(item(&m.m, "wald_time"), r[k + ".waldtd"][0], tol2, k + " Wald td");
    if (r.count(k + ".sargan")) mt::expect_rel(item(&m.m, "sargan"), r[k + ".sargan"][0], tol, k + " Sargan");
    // asymptotic standard errors: classical one-step, plain two-step
    mt::Model a(dpd_model(l.data(), nullptr, c.blocks, d.get(), c.opt | OPT_A, nullptr));
    ASSERT_EQ(a->errcode, 0) << sikvo_errmsg_get();
    mt::expect_vec(a->coeff, r[k + ".coeff"], tol, k + " coeff");
    mt::expect_vec(a->sderr, r[k + ".asyse"], tol2, k + " asymptotic se");
}

TEST(Dpanel, EstimatesAndTestsMatchR)
{
    auto r = mt::load_results("models/dpanel-results.txt");
    mt::Dset d = empluk();
    const Case cases[] = {
        {"d1", diff_list, nullptr, OPT_NONE, 1e-7},
        {"d1td", diff_list, nullptr, OPT_D, 1e-7},
        {"d2td", diff_list, nullptr, OPT_T | OPT_D, 1e-7},
        {"d2c", diff_list, nullptr, OPT_T | OPT_C, 1e-7},
        {"s1td", sys_list, nullptr, OPT_L | OPT_D, 1e-7},
        {"s2td", sys_list, nullptr, OPT_L | OPT_T | OPT_D, 1e-7},
        {"s2", diff_list, nullptr, OPT_L | OPT_T, 1e-7},
        {"s2c", sys_list, nullptr, OPT_L | OPT_T | OPT_D | OPT_C, 1e-7},
    };
    for (const Case &c : cases) expect_as_r(d, r, c);
}

// GMM-style instruments for a regressor besides the dependent variable,
// limited lags of the dependent variable, and no regressor that is its
// own instrument. The first-step matrix of system GMM with time dummies
// is singular, and generalised inverses agree only to about 1e-7 there.
TEST(Dpanel, InstrumentBlocksMatchR)
{
    auto r = mt::load_results("models/dpanel-results.txt");
    mt::Dset d = empluk();
    const char *const noexo = "2 ; n w k", *const noexo_sys = "2 ; n w k const";
    const Case cases[] = {
        {"g.d1", diff_list, "GMM(w,2,3)", OPT_NONE, 1e-7},
        // the regressors' own instruments listed, the block written loosely
        {"g.d1", "2 ; n w w1 k ys ys1 ; w1 k ys ys1", "gmm( w , 2 , 3 )", OPT_NONE, 1e-7},
        {"g.d2td", diff_list, "GMM(n,2,4) GMM(w,2,3)", OPT_T | OPT_D, 1e-7},
        {"g.d2x", noexo, "GMM(w,2,3) GMM(k,2,3)", OPT_T, 1e-7},
        {"g.d1p", diff_list, "GMM(w,1,2)", OPT_NONE, 1e-7},
        {"g.s1td", sys_list, "GMM(w,2,3) GMMlevel(w,1,1)", OPT_L | OPT_D, 1e-6},
        {"g.s2c", sys_list, "GMM(w,2,3) GMMlevel(w,1,1)", OPT_L | OPT_T | OPT_D | OPT_C, 1e-6},
        {"g.s2x", noexo_sys, "GMM(w,2,3) GMMlevel(w,1,1) GMM(k,2,3) GMMlevel(k,1,1)", OPT_L | OPT_T | OPT_D, 1e-6},
    };
    for (const Case &c : cases) expect_as_r(d, r, c);
}

TEST(Dpanel, InstrumentBlockErrors)
{
    mt::Dset d = empluk();
    struct Bad { const char *list, *blocks; sikvo_opt opt; int err; const char *says; } cases[] = {
        {diff_list, "GMMlevel(w,1,1)", OPT_NONE, ERR_INVALID_ARG, "--system"},
        {diff_list, "GMM(wage,2,3)", OPT_NONE, ERR_UNKNOWN_SERIES, "'wage'"},
        {diff_list, "GMM(w,3,2)", OPT_NONE, ERR_INVALID_ARG, "GMM(w,3,2)"},
        {diff_list, "GMM(w,-1,2)", OPT_NONE, ERR_INVALID_ARG, "GMM(w,-1,2)"},
        {diff_list, "GMM(w,2)", OPT_NONE, ERR_PARSE, "GMM(w,2)"},
        {diff_list, "GMM(w,2,x)", OPT_NONE, ERR_INVALID_ARG, "GMM(w,2,x)"},
        {diff_list, "IV(w,2,3)", OPT_NONE, ERR_PARSE, "IV(w,2,3)"},
        {diff_list, "GMM(w,2,3", OPT_NONE, ERR_PARSE, "GMM(w,2,3"},
        {diff_list, "GMM(w,2,3) GMM(w,2,4)", OPT_NONE, ERR_INVALID_ARG, "second time"},
        {diff_list, "GMM(const,2,3)", OPT_NONE, ERR_UNKNOWN_SERIES, "const"},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.blocks);
        std::vector<int> l = dlist(d.get(), c.list);
        mt::Model m(dpd_model(l.data(), nullptr, c.blocks, d.get(), c.opt, nullptr));
        EXPECT_EQ(m->errcode, c.err) << sikvo_errmsg_get();
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.says), std::string::npos) << sikvo_errmsg_get();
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

TEST_F(DpanelScript, CommandTakesInstrumentBlocks)
{
    auto r = mt::load_results("models/dpanel-results.txt");
    ASSERT_EQ(script("dpanel 2 ; n w w1 k ys ys1 ; GMM(w, 2, 3)\nmatrix b = $coeff\n"), 0)
        << sikvo_errmsg_get() << sikvo_print_get_buffer(prn);
    const std::string out = sikvo_print_get_buffer(prn);
    EXPECT_NE(out.find("Number of instruments = 43"), std::string::npos) << out;
    mt::expect_vec(get_matrix_by_name("b")->val, r["g.d1.coeff"], 1e-7, "$coeff");
    ASSERT_EQ(script("dpanel 2 ; n w k const ; GMM(w,2,3) GMMlevel(w,1,1) GMM(k,2,3) GMMlevel(k,1,1) "
                     "--system --time-dummies --two-step\nmatrix b = $coeff\n"),
              0)
        << sikvo_errmsg_get();
    mt::expect_vec(get_matrix_by_name("b")->val, r["g.s2x.coeff"], 1e-6, "$coeff");
    struct Bad { const char *line, *says; } bad[] = {
        {"dpanel 2 ; n w GMM(w,2,3)\n", "after the ';'"},
        {"dpanel 2 ; n w ; GMMlevel(w,1,1)\n", "--system"},
        {"dpanel 2 ; n w ; GMM(w,2)\n", "GMM(w,2)"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.line);
        EXPECT_NE(script(b.line), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(b.says), std::string::npos) << sikvo_errmsg_get();
    }
}

// Restricted GMM as computed in R from pgmm's matrices
// (scripts/make-dpanel-fixtures.R), under U, b[w] + b[w1] = 0, and V,
// b[k] = 0.3: one-step difference GMM, two steps with time dummies, two-step
// system GMM; robust (Windmeijer-corrected after two steps) and asymptotic
// standard errors, the Hansen and Sargan tests on the degrees of freedom the
// restrictions give back. The second step keeps the unrestricted one-step
// weights, so with asymptotic standard errors the rise of the Hansen
// statistic is the Wald statistic of the restrictions.
TEST_F(DpanelScript, RestrictedEstimatesMatchR)
{
    auto r = mt::load_results("models/dpanel-results.txt");
    const struct {
        const char *key, *command;
        double tol;
    } models[] = {
        {"d1", "dpanel 2 ; n w w1 k ys ys1", 1e-7},
        {"d2td", "dpanel 2 ; n w w1 k ys ys1 --two-step --time-dummies", 1e-7},
        // the system's weights are a generalised inverse, which agrees with
        // R's to about 1e-8: relative 2e-6 on a coefficient of 0.004
        {"s2", "dpanel 2 ; n w w1 k ys ys1 --system --two-step", 5e-6},
    };
    const struct {
        const char *id, *line;
    } restrictions[] = {{"U", " b[w] + b[w1] = 0\n"}, {"V", " b[k] = 0.3\n"}};
    for (const auto &mc : models) {
        for (const auto &rc : restrictions) {
            for (bool asy : {false, true}) {
                const std::string k = std::string("r.") + mc.key + "." + rc.id;
                SCOPED_TRACE(k + (asy ? " asymptotic" : ""));
                sikvo_print_reset_buffer(prn);
                ASSERT_EQ(script(std::string("m0 <- ") + mc.command + (asy ? " --asymptotic" : "") +
                                 " --quiet\nrestrict --full --quiet\n" + rc.line + "end restrict\n"),
                          0)
                    << sikvo_errmsg_get();
                int type = 0;
                auto *m = static_cast<MODEL *>(get_last_model(&type));
                auto *m0 = static_cast<MODEL *>(sikvo_get_object_and_type("m0", &type));
                ASSERT_TRUE(m != nullptr && m0 != nullptr && m != m0);
                mt::expect_vec(m->coeff, r[k + ".coeff"], mc.tol, "coefficients");
                mt::expect_vec(m->sderr, r[k + (asy ? ".asyse" : ".se")], 10 * mc.tol, "standard errors");
                mt::expect_rel(item(m, "hansen"), r[k + ".hansen"][0], 10 * mc.tol, "Hansen");
                EXPECT_EQ(item(m, "df_over"), r[k + ".hansen"][1]);
                if (r.count(k + ".sargan")) mt::expect_rel(item(m, "sargan"), r[k + ".sargan"][0], 10 * mc.tol, "Sargan");
                EXPECT_EQ(m->dfd, m0->dfd + 1);
                if (asy && (m->opt & OPT_T)) {
                    const std::string out = sikvo_print_get_buffer(prn);
                    const size_t p = out.find("Test statistic: chi^2(1) = ");
                    ASSERT_NE(p, std::string::npos) << out;
                    mt::expect_rel(item(m, "hansen") - item(m0, "hansen"), atof(out.c_str() + p + 27), 1e-5,
                                   "rise of the Hansen statistic");
                }
                sikvo_clear_object_stack();
            }
        }
    }
}

// The restricted model says how it was estimated and keeps the
// instruments and sample of the model it restricts (blocks, system
// equations, a sample that starts later); restrictions that cannot hold
// are refused and leave the model as it was.
TEST_F(DpanelScript, RestrictedModelPrintsItsWeights)
{
    const char *const blocks[] = {
        "dpanel 2 ; n w k const ; GMM(w,2,3) GMMlevel(w,1,1) --system --time-dummies",
        "smpl firm > 20 --restrict\ndpanel 1 ; n w k ; GMM(n,2,3) --two-step --collapse",
    };
    for (const char *est : blocks) {
        SCOPED_TRACE(est);
        ASSERT_EQ(script(std::string("smpl --full\n") + est + " --quiet\nrestrict --full --quiet\n b[w] = 0\nend restrict\n"),
                  0)
            << sikvo_errmsg_get();
        int type = 0;
        auto *m = static_cast<MODEL *>(get_last_model(&type));
        ASSERT_NE(m, nullptr);
        // the unrestricted model estimated again has as many instruments
        // and observations
        MODEL *restricted = m;
        sikvo_model_ref(restricted);
        ASSERT_EQ(script(std::string("smpl --full\n") + est + " --quiet\n"), 0) << sikvo_errmsg_get();
        auto *u = static_cast<MODEL *>(get_last_model(&type));
        EXPECT_EQ(item(restricted, "n_inst"), item(u, "n_inst"));
        EXPECT_EQ(item(restricted, "df_over"), item(u, "df_over") + 1);
        EXPECT_EQ(restricted->nobs, u->nobs);
        EXPECT_EQ(restricted->t1, u->t1);
        sikvo_model_unref(restricted);
        sikvo_clear_object_stack();
    }
    ASSERT_EQ(script("smpl --full\n"), 0);
    sikvo_print_reset_buffer(prn);
    ASSERT_EQ(script("dpanel 2 ; n w w1 k ys ys1 --two-step\nrestrict --full\n b[k] = 0.3\nend restrict\n"), 0)
        << sikvo_errmsg_get();
    const std::string out = sikvo_print_get_buffer(prn);
    for (const char *part : {"Robust (Windmeijer-corrected) standard errors", "0.3              0         NA",
                             "Restricted GMM: the second-step weights and the Hansen test use the residuals of the "
                             "unrestricted one-step estimate",
                             "Hansen over-identification test: Chi-square(26)"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    }
    sikvo_print_reset_buffer(prn);
    ASSERT_EQ(script("m0 <- dpanel 2 ; n w w1 k ys ys1 --quiet\nrestrict --full\n b[k] = 0.3\nend restrict\n"), 0);
    EXPECT_NE(sikvo_print_get_buffer(prn), std::string());
    EXPECT_NE(std::string(sikvo_print_get_buffer(prn)).find("Restricted GMM at the one-step weights"), std::string::npos);
    int type = 0;
    ASSERT_EQ(script("m1 <- dpanel 2 ; n w w1 k ys ys1 --quiet\n"), 0);
    auto *m1 = static_cast<MODEL *>(sikvo_get_object_and_type("m1", &type));
    EXPECT_NE(script("restrict --full\n b[w] + b[w1] = 0\n 2*b[w] + 2*b[w1] = 1\nend restrict\n"), 0);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("they contradict each other"), std::string::npos)
        << sikvo_errmsg_get();
    EXPECT_EQ(get_last_model(&type), m1);
    sikvo_error_clear();
    sikvo_clear_object_stack();
}

// A model saved with the session and read back keeps its command and
// instrument blocks, so it gets the same restricted estimates.
TEST_F(DpanelScript, SavedModelGetsTheSameRestrictedEstimates)
{
    const std::string est = "dpanel 2 ; n w w1 k ys ys1 ; GMM(w,2,3) --two-step --quiet\n";
    const std::string restrict = "restrict --full --quiet\n b[w] + b[w1] = 0\nend restrict\nmatrix b = $coeff\n";
    ASSERT_EQ(script(est + restrict), 0) << sikvo_errmsg_get();
    const sikvo_matrix *b = get_matrix_by_name("b");
    ASSERT_NE(b, nullptr);
    const std::vector<double> direct(b->val, b->val + b->rows * b->cols);
    ASSERT_EQ(script(est), 0) << sikvo_errmsg_get();
    int type = 0;
    MODEL *back = mt::session_round_trip(static_cast<MODEL *>(get_last_model(&type)), d.get());
    ASSERT_NE(back, nullptr) << sikvo_errmsg_get();
    set_as_last_model(back, OBJ_MODEL);
    ASSERT_EQ(script(restrict), 0) << sikvo_errmsg_get();
    b = get_matrix_by_name("b");
    ASSERT_NE(b, nullptr);
    mt::expect_vec(b->val, direct, 1e-12, "coefficients");
    sikvo_clear_object_stack();
}

} // namespace
