// Equation systems against R (systemfit, and the likelihood maximised by
// optim for FIML) on Klein's model I and Kmenta's demand and supply
// system; the block as scripts run it, its accessors and its errors.
#include <memory>
#include <string>
#include <vector>

#include "model_test_util.h"
#include "script_fixture.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

struct SysFree {
    void operator()(equation_system *s) const { equation_system_destroy(s); }
};
using Sys = std::unique_ptr<equation_system, SysFree>;

const char *const klein_lines[] = {
    "equation consump 0 corpProf corpProfLag wages",
    "equation invest 0 corpProf corpProfLag capitalLag",
    "equation privWage 0 gnp gnpLag trend",
    "instr 0 govExp taxes govWage trend capitalLag corpProfLag gnpLag",
};
const char *const klein_identities[] = {
    "identity gnp = consump + invest + govExp",
    "identity wages = privWage + govWage",
    "identity corpProf = gnp - taxes - privWage",
    "endog consump invest privWage gnp wages corpProf",
};

struct SystemTest : ::testing::Test {
    mt::Dset klein = mt::load_table("models/klein.txt");
    mt::Dset kmenta = mt::load_table("models/kmenta.txt");
    std::map<std::string, std::vector<double>> r = mt::load_results("models/system-results.txt");

    Sys build(const char *start, dataset_record *d, const std::vector<const char *> &lines)
    {
        int err = 0;
        Sys s(equation_system_start(start, nullptr, OPT_NONE, &err));
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        for (const char *l : lines) EXPECT_EQ(system_parse_line(s.get(), l, d), 0) << l << ": " << sikvo_errmsg_get();
        return s;
    }
    Sys klein_system(const char *start, bool identities = false)
    {
        std::vector<const char *> lines(std::begin(klein_lines), std::end(klein_lines));
        if (identities) lines.insert(lines.end(), std::begin(klein_identities), std::end(klein_identities));
        return build(start, klein.get(), lines);
    }
    Sys kmenta_system(const char *start)
    {
        return build(start, kmenta.get(), {"equation consump 0 price income",
                                           "equation consump 0 price farmPrice trend",
                                           "endog consump price", "instr 0 income farmPrice trend"});
    }
    void expect_fit(const equation_system *s, const std::string &key, double tol)
    {
        ASSERT_NE(s->b, nullptr);
        mt::expect_vec(s->b->val, r[key + ".coeff"], tol, key + " coeff");
        std::vector<double> se;
        for (int i = 0; i < s->vcv->rows; i++) se.push_back(std::sqrt(sikvo_matrix_get(s->vcv, i, i)));
        mt::expect_vec(se.data(), r[key + ".se"], tol, key + " se");
    }
};

TEST_F(SystemTest, LinearMethodsMatchR)
{
    const struct {
        const char *start;
        sikvo_opt opt;
        const char *key;
        bool sigma;
    } cases[] = {
        {"method=ols", OPT_NONE, "klein.ols", true},
        {"method=tsls", OPT_NONE, "klein.tsls", true},
        {"method=sur", OPT_NONE, "klein.sur", true},
        {"method=sur", OPT_T, "klein.itsur", true},
        {"method=3sls", OPT_NONE, "klein.3sls", true},
        {"method=liml", OPT_NONE, "klein.liml", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        Sys s = klein_system(c.start);
        ASSERT_EQ(equation_system_estimate(s.get(), klein.get(), c.opt | OPT_Q, nullptr), 0) << sikvo_errmsg_get();
        EXPECT_EQ(s->T, 21);
        EXPECT_EQ(s->neqns, 3);
        expect_fit(s.get(), c.key, c.opt & OPT_T ? 1e-6 : 1e-8);
        if (c.sigma) {
            mt::expect_vec(s->S->val, r[std::string(c.key) + ".sigma"], 1e-6, "sigma");
        }
        if (c.opt & OPT_T) {
            EXPECT_GT(s->iters, 1);
        }
    }
}

TEST_F(SystemTest, SurLikelihoodAndDiagonalityTestMatchR)
{
    Sys s = klein_system("method=sur");
    ASSERT_EQ(equation_system_estimate(s.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    mt::expect_rel(s->ll, r["klein.sur.lnl"][0], 1e-10, "lnL");
    mt::expect_rel(s->X2, r["klein.sur.bp"][0], 1e-8, "Breusch-Pagan");
    auto pr = mt::buffer_prn();
    ASSERT_EQ(sikvo_system_print(s.get(), klein.get(), OPT_NONE, pr.get()), 0);
    const std::string out = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(out.find("Equation 3: Seemingly Unrelated Regressions"), std::string::npos) << out;
    EXPECT_NE(out.find("Dependent variable: privWage"), std::string::npos);
    EXPECT_NE(out.find("Chi-square(3) = 11.2479"), std::string::npos) << out;
}

TEST_F(SystemTest, FimlMaximisesTheLikelihoodAsROptimDoes)
{
    Sys km = kmenta_system("method=fiml");
    ASSERT_EQ(equation_system_estimate(km.get(), kmenta.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    mt::expect_rel(km->ll, r["kmenta.fiml.lnl"][0], 1e-9, "Kmenta lnL");
    mt::expect_vec(km->b->val, r["kmenta.fiml.coeff"], 1e-5, "Kmenta coeff");
    std::vector<double> se;
    for (int i = 0; i < km->vcv->rows; i++) se.push_back(std::sqrt(sikvo_matrix_get(km->vcv, i, i)));
    // R's standard errors come from a numerical Hessian of the likelihood
    mt::expect_vec(se.data(), r["kmenta.fiml.se"], 1e-2, "Kmenta se");

    // Klein's model with its identities: the Jacobian covers all six
    // endogenous variables
    Sys kl = klein_system("method=fiml", true);
    ASSERT_EQ(equation_system_estimate(kl.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    EXPECT_GE(kl->ll, r["klein.fiml.lnl"][0] - 1e-7);
    mt::expect_rel(kl->ll, r["klein.fiml.lnl"][0], 1e-7, "Klein lnL");
    mt::expect_vec(kl->b->val, r["klein.fiml.coeff"], 1e-3, "Klein coeff");
}

TEST_F(SystemTest, SetUpErrorsAreReported)
{
    int err = 0;
    EXPECT_EQ(equation_system_start("method=bogus", nullptr, OPT_NONE, &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);

    Sys s = klein_system("method=3sls");
    const struct {
        const char *line;
        int err;
    } bad_lines[] = {
        {"equation nosuch 0 corpProf", ERR_UNKNOWN_SERIES},
        {"equation consump", ERR_ARG_COUNT},
        {"identity gnp consump + invest", ERR_PARSE},
        {"identity gnp = consump +", ERR_PARSE},
        {"equations", ERR_ARG_COUNT},
        {"ols consump 0 wages", E_GENERIC},
    };
    for (const auto &b : bad_lines) {
        int e = system_parse_line(s.get(), b.line, klein.get());
        EXPECT_NE(e, 0) << b.line;
        if (b.err != ERR_UNKNOWN_SERIES) {
            EXPECT_EQ(e, b.err) << b.line;
        }
    }
    EXPECT_EQ(s->neqns, 3);

    // an equation with more regressors than instruments
    Sys under = build("method=tsls", klein.get(), {"equation consump 0 corpProf wages", "instr 0 govExp"});
    EXPECT_EQ(equation_system_estimate(under.get(), klein.get(), OPT_Q, nullptr), ERR_INVALID_ARG);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("not identified"), std::string::npos);

    // FIML needs an equation or identity for each endogenous variable
    std::vector<const char *> lines(std::begin(klein_lines), std::end(klein_lines));
    lines.push_back(klein_identities[3]);
    Sys incomplete = build("method=fiml", klein.get(), lines);
    EXPECT_EQ(equation_system_estimate(incomplete.get(), klein.get(), OPT_Q, nullptr), ERR_INVALID_ARG);

    // too few observations for the regressors
    Sys few = klein_system("method=sur");
    klein->t2 = 3;
    EXPECT_EQ(equation_system_estimate(few.get(), klein.get(), OPT_Q, nullptr), ERR_TOO_FEW_OBS);
    klein->t2 = klein->n - 1;
    // a failed estimate leaves the system usable
    EXPECT_EQ(equation_system_estimate(few.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
}

struct SystemScript : dataset_script_fixture {
    void SetUp() override
    {
        dataset_script_fixture::SetUp();
        mt::Dset k = mt::load_table("models/klein.txt");
        d.reset(k.release());
        d->structure = TIME_SERIES;
        d->pd = 1;
        d->sd0 = 1921;
        strcpy(d->stobs, "1921");
    }
    std::string out() { return sikvo_print_get_buffer(prn); }
};

const char *const klein_block =
    "system method=3sls name=\"Klein model 1\"\n"
    "  equation consump 0 corpProf corpProfLag wages\n"
    "  equation invest 0 corpProf corpProfLag capitalLag\n"
    "  equation privWage 0 gnp gnpLag trend\n"
    "  identity gnp = consump + invest + govExp\n"
    "  identity wages = privWage + govWage\n"
    "  identity corpProf = gnp - taxes - privWage\n"
    "  endog consump invest privWage gnp wages corpProf\n"
    "  instr 0 govExp taxes govWage trend capitalLag corpProfLag gnpLag\n"
    "end system\n";

TEST_F(SystemScript, BlockEstimatesNamesAndServesAccessors)
{
    auto r = mt::load_results("models/system-results.txt");
    ASSERT_EQ(script(std::string(klein_block) +
                     "matrix b = $coeff\n"
                     "matrix S = $sigma\n"
                     "matrix U = $uhat\n"
                     "matrix G = $sysGamma\n"
                     "scalar ll = $lnl\n"),
              0)
        << out() << sikvo_errmsg_get();
    EXPECT_NE(out().find("Equation system, Klein model 1"), std::string::npos) << out();
    int type = 0;
    auto *sys = static_cast<equation_system *>(sikvo_get_object_and_type("Klein model 1", &type));
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(type, OBJ_SYSTEM);
    EXPECT_EQ(sys->nidents, 3);
    const sikvo_matrix *b = get_matrix_by_name("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rows, 12);
    mt::expect_vec(b->val, r["klein.3sls.coeff"], 1e-8, "$coeff");
    const sikvo_matrix *U = get_matrix_by_name("U");
    ASSERT_NE(U, nullptr);
    EXPECT_EQ(U->rows, 21);
    EXPECT_EQ(U->cols, 3);
    const sikvo_matrix *G = get_matrix_by_name("G");
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->rows, 6);
    EXPECT_EQ(G->cols, 6);

    // estimated again by name with another method
    ASSERT_EQ(script("estimate \"Klein model 1\" method=fiml --quiet\n"
                     "scalar llf = $lnl\n"),
              0)
        << out() << sikvo_errmsg_get();
    mt::expect_rel(sys->ll, r["klein.fiml.lnl"][0], 1e-7, "FIML lnL");
    EXPECT_EQ(sys->method, SYS_METHOD_FIML);
    sikvo_clear_object_stack();
}

TEST_F(SystemScript, BlockErrorsDropTheSystem)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"system method=sur\nend system\n", "No system was specified"},
        {"system method=sur\nequation consump 0 wages\nols consump 0 wages\nend system\n",
         "not valid within equation system"},
        {"system method=nosuch\n", "unknown estimation method"},
        {"estimate nosuch\n", "no equation system of that name"},
    };
    for (const auto &c : cases) {
        EXPECT_NE(script(c.text), 0) << c.text;
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos)
            << c.text << ": " << sikvo_errmsg_get();
        EXPECT_EQ(state.sys, nullptr) << c.text;
        sikvo_error_clear();
    }
}

} // namespace
