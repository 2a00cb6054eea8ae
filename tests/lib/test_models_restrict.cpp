// Linear restrictions, the QLR test and the common factor test against R
// (scripts/make-estimator-fixtures.R), and the restrict block of scripts.
#include <glib.h>
#include <functional>
#include <glib/gstdio.h>
#include <cmath>

#include "model_test_util.h"
#include "plot_readback.h"

namespace {

// The initializer runs before main, so googletest has the environment registered before any test
// starts. googletest owns and deletes the object; the variable exists just to make the call
// happen.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

using Results = std::map<std::string, std::vector<double>>;

// unique_ptr skips the deleter for a null pointer, so a set that could not be started needs no
// special handling.
struct SetFree {
    void operator()(sikvo_restriction *s) const { destroy_restriction_set(s); }
};
using Set = std::unique_ptr<sikvo_restriction, SetFree>;

// googletest builds a new fixture for each test, so a test may shorten the sample or swap the
// table without restoring it. The last model and the named models live in the library instead and
// outlast the fixture, which is why some tests end by clearing the object stack.
class Restrict : public ::testing::Test {
protected:
    mt::Dset d = mt::load_table("models/small.txt");
    Results ref = mt::load_results("models/estim-results.txt");
    // Must stay declared after d: members are initialised in declaration order, and this
    // initializer reads d. The order of the names also fixes the coefficient numbers used below:
    // b1 is const, b2 is x1, b3 is x2 and b4 is x3.
    std::vector<int> full = mt::list_of(d.get(), "y const x1 x2 x3");

    MODEL fit() { return lsq(full.data(), d.get(), OLS, OPT_NONE); }

    // A set of the given lines on pmod, or NULL at the first bad line.
    Set make_set(MODEL *pmod, const std::vector<const char *> &lines, int *err)
    {
        // The start line "restrict" opens a set without any restriction in it; a start line may
        // also be the first restriction itself, as the logit test does.
        Set s(eqn_restriction_set_start("restrict", pmod, d.get(), OPT_NONE));
        *err = s ? 0 : ERR_INVALID_ARG;
        // After the first failure the remaining lines are passed over, so err keeps the code of
        // the first bad line and its message is not replaced by a later one.
        for (const char *l : lines) {
            if (!*err) *err = restriction_set_parse_line(s.get(), l, d.get());
        }
        // The move is needed because s is an lvalue inside the conditional expression and a
        // unique_ptr cannot be copied. On error s goes out of scope here and frees the partly
        // filled set.
        return *err ? nullptr : std::move(s);
    }

    // Runs a script through the executor on the table; its output in out.
    int run_script(const std::string &text, std::string &out)
    {
        std::string path = std::string(test_home_dir()) + "/restrict.inp";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the executor opens the file. The same path is overwritten by each run.
        std::ofstream(path) << text;
        sikvo_cmd cmd;
        sikvo_cmd_init(&cmd);
        char line[MAXLINE] = "";
        auto pr = mt::buffer_prn();
        exec_state s{};
        // State, command and line buffer are new for each call. What one script leaves to the next
        // is therefore held by the library or by d, and several tests rely on that to continue
        // with an earlier model.
        sikvo_exec_state_init(&s, 0, line, &cmd, nullptr, pr.get());
        int err = sikvo_run_script_file(&s, d.get(), path.c_str());
        // Copied before pr is released, and also when the script failed, so that callers can add
        // the output to their failure message.
        out = sikvo_print_get_buffer(pr.get());
        sikvo_exec_state_destroy(&s);
        sikvo_cmd_free(&cmd);
        return err;
    }
};

// The five spellings reduce to two hypotheses. For restr2 they are b2 + b3 = 0 and b4 = 0.5:
// "2*b[4] = 1" gives 1/2, and "b4 - 0.25 = 0.25" moves the constant across to give 0.5. For restr1
// it is b1 = 2*b2, where "2 b[2]" is a product written without the asterisk.
TEST_F(Restrict, TestAndRestrictedEstimatesMatchR)
{
    struct Case {
        const char *key;
        std::vector<const char *> lines;
    };
    // the same restrictions in the several ways of writing them
    const Case cases[] = {
        {"restr2", {"b[x1] + b[x2] = 0", "b[x3] = 0.5"}},
        {"restr2", {"b2 = -b3", "2*b[4] = 1"}},
        {"restr2", {" b[2] + b[3] = 0  # the slopes cancel", "b4 - 0.25 = 0.25"}},
        {"restr1", {"b1 - 2*b[x1] = 0"}},
        {"restr1", {"b[const] = 2 b[2]"}},
    };
    for (const Case &c : cases) {
        const std::string key = c.key;
        mt::Model m(fit());
        int err = 0;
        Set s = make_set(&m.m, c.lines, &err);
        // A fatal check, because s is null after a parse error and the calls below need a set.
        ASSERT_EQ(err, 0) << key << ": " << sikvo_errmsg_get();
        EXPECT_EQ(restriction_set_count(s.get()), (int) c.lines.size());
        MODEL r;
        sikvo_model_init(&r, d.get());
        // NaN equals nothing, so a statistic that the call left unwritten cannot pass for a
        // plausible number.
        double F = NAN, pv = NAN;
        ASSERT_EQ(sikvo_restriction_finalize_full(s.get(), d.get(), OPT_F | OPT_I, nullptr, &r, &F, &pv), 0)
            << key << ": " << sikvo_errmsg_get();
        mt::Model rm(r);
        mt::expect_rel(F, ref[key + ".F"][0], 1e-8, key + " F");
        mt::expect_rel(pv, ref[key + ".F"][1], 1e-8, key + " p-value");
        const std::vector<double> &b = ref[key + ".coeff"], &se = ref[key + ".se"];
        ASSERT_EQ(rm->ncoeff, (int) b.size());
        for (size_t i = 0; i < b.size(); i++) {
            mt::expect_rel(rm->coeff[i], b[i], 1e-8, key + " coeff " + std::to_string(i));
            // A coefficient fixed outright, such as b4 = 0.5, has no sampling error. Its reference
            // is exactly zero, which gives a relative tolerance no scale, so equality is required
            // instead.
            if (se[i] == 0) EXPECT_EQ(rm->sderr[i], 0.0) << key << " se " << i;
            else mt::expect_rel(rm->sderr[i], se[i], 1e-8, key + " se " + std::to_string(i));
        }
        // 30 observations less 4 coefficients leave 26 degrees of freedom, and each restriction
        // gives one back: 27 for restr1 and 28 for restr2.
        EXPECT_EQ(rm->dfd, 26 + (int) c.lines.size()) << key;
        // The count comes first because operator[] on a missing key would insert an empty vector,
        // and [0] would then read past its end.
        if (ref.count(key + ".ess")) mt::expect_rel(rm->ess, ref[key + ".ess"][0], 1e-10, key + " ess");
        // the residuals are those of the restricted coefficients
        const int x1 = mt::series(d.get(), "x1"), x2 = mt::series(d.get(), "x2"), x3 = mt::series(d.get(), "x3");
        const int t = 7;
        const double fitted = rm->coeff[0] + rm->coeff[1] * d->Z[x1][t] + rm->coeff[2] * d->Z[x2][t] +
                              rm->coeff[3] * d->Z[x3][t];
        EXPECT_NEAR(rm->uhat[t], d->Z[mt::series(d.get(), "y")][t] - fitted, 1e-10) << key;
    }
}

// A logit model has no F test from sums of squares, so the statistic is compared as a chi-square
// with one degree of freedom for the one restriction. No model is requested from the finalize
// call, and the printout must not contain restricted estimates.
TEST_F(Restrict, MaximumLikelihoodModelsGetAWaldChiSquare)
{
    mt::Dset db = mt::load_table("models/binary.txt");
    std::vector<int> l = mt::list_of(db.get(), "yb const x1 x2");
    mt::Model m(logit_probit(l.data(), db.get(), LOGIT, OPT_NONE, nullptr));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    Set s(eqn_restriction_set_start("b[x1] + b[x2] = 0", &m.m, db.get(), OPT_NONE));
    ASSERT_TRUE(s) << sikvo_errmsg_get();
    auto pr = mt::buffer_prn();
    double W = NAN, pv = NAN;
    ASSERT_EQ(sikvo_restriction_finalize_full(s.get(), db.get(), OPT_NONE, pr.get(), nullptr, &W, &pv), 0);
    mt::expect_rel(W, ref["logit.wald"][0], 1e-6, "Wald");
    mt::expect_rel(pv, ref["logit.wald"][1], 1e-6, "p-value");
    const char *text = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(strstr(text, "chi^2(1) = "), nullptr) << text;
    EXPECT_EQ(strstr(text, "Restricted estimates"), nullptr) << text;
}

TEST_F(Restrict, BadRestrictionsAreRefusedWithAMessage)
{
    struct Case {
        std::vector<const char *> lines;
        int err;              // from parsing, or 0 when the finalize must fail
        const char *message;
    };
    // Four coefficients numbered from 1 make both b5 and b0 out of range. In "b2 - b[x1] = 1" the
    // two names mean the same coefficient, so the left side cancels to nothing. "b2 = 0" with
    // "2*b[x1] = 1" passes line by line, since the dependence shows up when the two rows are taken
    // together in the finalize step.
    const Case cases[] = {
        {{"b[x9] = 0"}, ERR_INVALID_ARG, "no such coefficient"},
        {{"b5 = 0"}, ERR_INVALID_ARG, "no such coefficient"},
        {{"b0 = 0"}, ERR_INVALID_ARG, "no such coefficient"},
        {{"b[x1] + = 0"}, ERR_PARSE, "Syntax error"},
        {{"b[x1] == 0"}, ERR_PARSE, "one '='"},
        {{"b[x1] + b[x2]"}, ERR_PARSE, "one '='"},
        {{"b[x1 = 0"}, ERR_PARSE, "Unmatched"},
        {{"b2 - b[x1] = 1"}, ERR_INVALID_ARG, "involves no coefficient"},
        {{"x1 = 0"}, ERR_PARSE, "Syntax error"},
        {{"b2 = 0", "2*b[x1] = 1"}, 0, "not linearly independent"},
        {{}, 0, "No restrictions were specified"},
    };
    for (const Case &c : cases) {
        // Names the case in failure messages; back() on an empty vector is undefined, so the case
        // without lines gets its own label.
        const std::string what = c.lines.empty() ? "(none)" : c.lines.back();
        mt::Model m(fit());
        int err = 0;
        Set s = make_set(&m.m, c.lines, &err);
        // A parse error leaves s null, so finalize is called just for the cases that are meant to
        // parse.
        if (c.err) {
            EXPECT_EQ(err, c.err) << what;
        } else {
            ASSERT_EQ(err, 0) << what;
            EXPECT_NE(sikvo_restriction_finalize(s.get(), d.get(), OPT_I, nullptr), 0) << what;
        }
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.message), nullptr) << what << ": " << sikvo_errmsg_get();
        // Clears the message so that the next case cannot match text left over from this one.
        sikvo_error_clear();
    }
    // The result can be compared as a raw pointer: a refused start returns null and there is
    // nothing to free.
    EXPECT_EQ(eqn_restriction_set_start("b1 = 0", nullptr, d.get(), OPT_NONE), nullptr);
}

TEST_F(Restrict, ScriptBlocksTestAndReplaceTheModel)
{
    std::string out;
    ASSERT_EQ(run_script("ols y const x1 x2 x3 --quiet\n"
                         "restrict\n b[x1] + b[x2] = 0\n b[x3] = 0.5\nend restrict\n"
                         "scalar after = $ncoeff\n",
                         out), 0) << sikvo_errmsg_get() << out;
    EXPECT_NE(out.find("Restriction set\n 1: b[x1] + b[x2] = 0\n 2: b[x3] = 0.5"), std::string::npos) << out;
    EXPECT_NE(out.find("F(2, 26) = 0.929419"), std::string::npos) << out;
    EXPECT_NE(out.find("Restricted estimates"), std::string::npos) << out;
    MODEL *last = static_cast<MODEL *>(get_last_model(nullptr));
    ASSERT_NE(last, nullptr);
    // The number is copied now because the next script puts another model in this place; the
    // pointer is fetched again afterwards for the same reason.
    const int unrestricted_id = last->ID;
    EXPECT_EQ(last->dfd, 26);   // a test alone leaves the model

    // This script estimates nothing itself. It restricts the model that the first script left
    // behind, and with --full the restricted model takes its place: one restriction moves the
    // degrees of freedom from 26 to 27.
    ASSERT_EQ(run_script("restrict --full\nb1 - 2*b[x1] = 0\nend restrict\n", out), 0)
        << sikvo_errmsg_get() << out;
    last = static_cast<MODEL *>(get_last_model(nullptr));
    EXPECT_NE(last->ID, unrestricted_id);
    EXPECT_EQ(last->dfd, 27);
    mt::expect_rel(last->ess, ref["restr1.ess"][0], 1e-10, "--full ess");

    // an error inside the block ends it: the next lines are commands again
    EXPECT_NE(run_script("ols y const x1 x2 x3 --quiet\nrestrict\nb[nosuch] = 1\n", out), 0);
    // If the block were still open, this line would be read as a restriction and fail. The "end
    // restrict" that follows must fail for the opposite reason, having no block to close.
    ASSERT_EQ(run_script("scalar s = 2\n", out), 0) << sikvo_errmsg_get();
    EXPECT_NE(run_script("end restrict\n", out), 0);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "no restriction block is open"), nullptr) << sikvo_errmsg_get();
    EXPECT_NE(run_script("restrict\nend restrict\n", out), 0);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "No restrictions were specified"), nullptr) << sikvo_errmsg_get();
}

TEST_F(Restrict, NamedModelIsTestedNotTheLastOne)
{
    std::string out;
    // The model estimated last contains neither x1 nor x3, so the first block can succeed just by
    // finding m1. The name "second one" contains a space and must be quoted both where it is given
    // and where it is used.
    ASSERT_EQ(run_script("m1 <- ols y const x1 x2 x3 --quiet\n"
                         "\"second one\" <- ols y const x1 --quiet\n"
                         "ols y const x2 --quiet\n"
                         "restrict m1\n b[x1] + b[x2] = 0\n b[x3] = 0.5\nend restrict\n"
                         "restrict \"second one\" --quiet\n b[x1] = 0\nend restrict\n",
                         out), 0) << sikvo_errmsg_get() << out;
    EXPECT_NE(out.find("F(2, 26) = 0.929419, with p-value = 0.407507"), std::string::npos) << out;
    // The second model has 2 coefficients, so its denominator is 30 - 2 = 28.
    EXPECT_NE(out.find("F(1, 28) = "), std::string::npos) << out;
    // the last model is still the one estimated last
    MODEL *last = static_cast<MODEL *>(get_last_model(nullptr));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->ncoeff, 2);
    // Entries of the list start at index 1: y, const, x2, so the regressor that tells this model
    // from the others is at index 3.
    EXPECT_EQ(last->list[3], mt::series(d.get(), "x2"));

    // --full makes the restricted model the last one
    ASSERT_EQ(run_script("restrict m1 --full --quiet\nb1 - 2*b[x1] = 0\nend restrict\n", out), 0)
        << sikvo_errmsg_get() << out;
    last = static_cast<MODEL *>(get_last_model(nullptr));
    EXPECT_EQ(last->dfd, 27);
    mt::expect_rel(last->ess, ref["restr1.ess"][0], 1e-10, "--full ess");

    struct Bad {
        const char *script;
        const char *message;
    };
    // The order matters: m1 has to exist until the last row frees it and then asks for it. The
    // middle row shows that finding an object by name is not enough, because a VAR is refused by
    // its type.
    const Bad bad[] = {
        {"restrict nosuch\n", "nosuch: no such object"},
        {"v <- var 1 y x1 --quiet\nrestrict v\n", "v is not a single-equation model"},
        {"m1.free\nrestrict m1\n", "m1: no such object"},
    };
    for (const Bad &b : bad) {
        EXPECT_NE(run_script(b.script, out), 0) << b.script;
        EXPECT_NE(strstr(sikvo_errmsg_get(), b.message), nullptr) << b.script << sikvo_errmsg_get();
        sikvo_error_clear();
    }
    // Named models belong to the library, not to the fixture, so without this a later test could
    // still find them.
    sikvo_clear_object_stack();
}

TEST_F(Restrict, NamedLogitGetsTheWaldTest)
{
    mt::Dset db = mt::load_table("models/binary.txt");
    // run_script works on d, so the table is swapped here. The list in full still holds series
    // numbers of the old table, so fit() must not be used after this line.
    d = std::move(db);
    std::string out;
    // The least squares model comes second and lacks x2, so a chi-square result has to come from
    // the named logit and not from the last model.
    ASSERT_EQ(run_script("lg <- logit yb const x1 x2 --quiet\nols yb const x1 --quiet\n"
                         "restrict lg\nb[x1] + b[x2] = 0\nend restrict\n",
                         out), 0) << sikvo_errmsg_get() << out;
    char want[64];
    // %g keeps six significant digits, so the match depends on the script printing the statistic
    // in the same format.
    snprintf(want, sizeof want, "chi^2(1) = %g", ref["logit.wald"][0]);
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    sikvo_clear_object_stack();
}

// Dates the table yearly from 1990, so observation index t is the year 1990 + t. The checks of
// break years and plot rows depend on this.
class Stability : public Restrict {
protected:
    // A fatal failure in SetUp keeps the test body from running on undated data.
    void SetUp() override { ASSERT_EQ(simple_set_obs(d.get(), 1, "1990", OPT_T), 0); }
};

TEST_F(Stability, QlrMaximumAndBreakMatchR)
{
    mt::Model m(fit());
    auto pr = mt::buffer_prn();
    ASSERT_EQ(QLR_test(&m.m, d.get(), OPT_S, pr.get()), 0) << sikvo_errmsg_get();
    ASSERT_EQ(m->ntests, 1);
    const ModelTest &t = m->tests[0];
    mt::expect_rel(t.value, ref["qlr.max"][0], 1e-8, "max F");
    EXPECT_EQ(t.dfn, 4);
    // Both regimes estimate 4 coefficients of their own, so 30 - 2 * 4 = 22 degrees of freedom
    // remain; the 4 in the numerator are the coefficients allowed to shift.
    EXPECT_EQ(t.dfd, 22);
    // The p-value function takes the chi-square form, which is the stored F times its 4
    // restrictions.
    EXPECT_DOUBLE_EQ(t.pvalue, qlr_asy_pvalue(4 * t.value, 4, 0.15));
    // the break is at the first observation of the second regime
    const std::string at = "at observation " + std::to_string(1990 + (int) ref["qlr.max"][1]);
    EXPECT_STREQ(t.param, at.c_str());
    EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), "The maximum F(4, 22) = 1.26058 occurs at observation 2004"),
              nullptr) << sikvo_print_get_buffer(pr.get());

    // the plot holds the F path of every break point tried
    gchar *text = nullptr;
    ASSERT_TRUE(g_file_get_contents(sikvo_plotfile(), &text, nullptr, nullptr)) << sikvo_plotfile();
    std::string plot = text;
    g_free(text);
    const std::vector<double> &F = ref["qlr.F"];
    std::map<int, double> path;
    std::istringstream lines(plot);
    for (std::string l; std::getline(lines, l);) {
        int year = 0;
        double f = 0;
        // Keeps the lines that begin with an integer and a second number; the lower bound on the
        // year drops other numeric lines of the plot file, such as settings or small counts.
        if (sscanf(l.c_str(), "%d %lf", &year, &f) == 2 && year >= 1990) path[year] = f;
    }
    int found = 0;
    for (size_t i = 0; i < F.size(); i++) {
        // The first break tried is 1995, so F[i] belongs to the year 1995 + i. A missing year and
        // a wrong value both leave found short of the full count.
        auto it = path.find(1995 + (int) i);
        found += it != path.end() && std::fabs(it->second - F[i]) <= 1e-8 * F[i];
    }
    EXPECT_EQ(found, (int) F.size()) << plot;
}

// The asymptotic critical values of the QLR statistic with 15 percent
// trimming, in F form (chi-square over the restrictions), as tabulated
// in the literature: each should get p-values of 10, 5 and 1 percent.
TEST_F(Stability, QlrPvaluesAgreeWithPublishedCriticalValues)
{
    const struct { int q; double c10, c05, c01; } table[] = {
        {1, 7.12, 8.68, 12.16}, {2, 5.00, 5.86, 7.78}, {3, 4.09, 4.71, 6.02},
        {4, 3.59, 4.09, 5.12}, {5, 3.26, 3.66, 4.53},
    };
    for (const auto &r : table) {
        // The table is in F form, so it is multiplied by q first: for q = 4 the 5 percent value
        // 4.09 becomes 16.36, whose p-value must lie within 0.004 of 0.05.
        EXPECT_NEAR(qlr_asy_pvalue(r.q * r.c10, r.q, 0.15), 0.10, 0.006) << r.q;
        EXPECT_NEAR(qlr_asy_pvalue(r.q * r.c05, r.q, 0.15), 0.05, 0.004) << r.q;
        EXPECT_NEAR(qlr_asy_pvalue(r.q * r.c01, r.q, 0.15), 0.01, 0.0012) << r.q;
    }
    // small statistics: a probability, never below the pointwise one
    for (double x : {0.01, 0.5, 2.0, 4.0}) {
        const double p = qlr_asy_pvalue(x, 3, 0.15);
        EXPECT_LE(p, 1.0) << x;
        // The statistic is a maximum over many break points, so exceeding x is at least as likely
        // as for one fixed break point, which is the plain chi-square tail.
        EXPECT_GE(p, chisq_cdf_comp(3, x)) << x;
    }
    EXPECT_TRUE(std::isnan(qlr_asy_pvalue(-1, 2, 0.15)));
}

TEST_F(Stability, QlrRefusesOtherModelsAndShortSamples)
{
    // The vector from list_of is a temporary that lives until the end of the full expression, so
    // its data pointer stays valid during the estimation.
    mt::Model w(lsq(mt::list_of(d.get(), "wt y const x1 x2 x3").data(), d.get(), WLS, OPT_NONE));
    EXPECT_EQ(QLR_test(&w.m, d.get(), OPT_I, nullptr), ERR_INVALID_ARG);
    d->t2 = 6;   // 7 observations cannot hold two regimes of 4 coefficients
    mt::Model m(fit());
    // Seven observations are enough for the regression itself, so the refusal below comes from the
    // test and not from the fit.
    ASSERT_EQ(m->errcode, 0);
    EXPECT_EQ(QLR_test(&m.m, d.get(), OPT_I, nullptr), ERR_TOO_FEW_OBS);
}

TEST_F(Stability, ComfacMatchesR)
{
    mt::Dset v = mt::load_table("models/var.txt");
    ASSERT_EQ(simple_set_obs(v.get(), 4, "1990:1", OPT_T), 0);
    std::vector<int> l = mt::list_of(v.get(), "y1 const y2 y3");
    // Two ways of estimating the AR(1) model have to reach the same rho, and so the same test. The
    // two regressors y2 and y3 give the 2 numerator degrees of freedom.
    for (sikvo_opt o : {OPT_NONE, OPT_H}) {
        mt::Model m(ar1_model(l.data(), v.get(), o, nullptr));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        EXPECT_NEAR(m->rho_gls, ref["comfac.rho"][0], 1e-6);
        ASSERT_EQ(comfac_test(&m.m, v.get(), OPT_S | OPT_I, nullptr), 0) << sikvo_errmsg_get();
        ASSERT_EQ(m->ntests, 1);
        EXPECT_EQ(m->tests[0].dfn, 2);
        EXPECT_EQ(m->tests[0].dfd, 73);
        mt::expect_rel(m->tests[0].value, ref["comfac"][0], 1e-6, "comfac F");
        mt::expect_rel(m->tests[0].pvalue, ref["comfac"][1], 1e-6, "comfac p-value");
    }
    mt::Model pw(ar1_model(l.data(), v.get(), OPT_P, nullptr));
    EXPECT_EQ(comfac_test(&pw.m, v.get(), OPT_I, nullptr), ERR_INVALID_ARG);
    mt::Model ols(lsq(l.data(), v.get(), OLS, OPT_NONE));
    EXPECT_EQ(comfac_test(&ols.m, v.get(), OPT_I, nullptr), ERR_INVALID_ARG);
}

} // namespace

namespace {

// Each entry runs one test, and the plot it wrote is read back and counted. The CUSUM plots have
// 30 - 4 = 26 points, one per observation after the first 4, while the QLR plot has 21, one per
// break point tried.
TEST_F(Stability, StabilityTestsWriteTheirPlots)
{
    mt::Model m(fit());
    const struct {
        std::function<int()> run;
        int type, lines, points;
    } cases[] = {
        {[&] { return cusum_test(&m.m, d.get(), OPT_NONE, nullptr); }, PT_CUSUM, 3, 26},
        {[&] { return cusum_test(&m.m, d.get(), OPT_R, nullptr); }, PT_CUSUM, 1, 26},
        {[&] { return QLR_test(&m.m, d.get(), OPT_NONE, nullptr); }, PT_GENERIC, 1, 21},
    };
    for (const auto &c : cases) {
        reset_plot_count();
        ASSERT_EQ(c.run(), 0) << sikvo_errmsg_get();
        auto spec = read_back(d.get());
        EXPECT_EQ(spec->plot_type, c.type);
        EXPECT_EQ(spec->n_lines, c.lines);
        EXPECT_EQ(spec->n_obs, c.points);
        EXPECT_TRUE(spec->flags & GPT_TS);
    }
    // quiet runs write nothing
    std::string before = sikvo_plotfile();
    ASSERT_EQ(QLR_test(&m.m, d.get(), OPT_Q, nullptr), 0);
    EXPECT_EQ(before, sikvo_plotfile());
}

// The residual bootstrap of the restricted model: the same seed gives the
// same p-value; with normal errors it is near the F test's own; a false
// restriction is rejected by every replication.
TEST_F(Restrict, BootstrapPValueIsReproducibleAndNearTheFTest)
{
    mt::Model m(fit());
    const struct { std::vector<const char *> lines; double pmax; } cases[] = {
        {{"b[x3] = 0.5"}, 1.0},
        {{"b[x1] + b[x2] = 0"}, 1.0},
        {{"b[x2] = -1", "b[x3] = 0"}, 1.0},
        {{"b[x1] = 0"}, 1e-6},
    };
    const int B = 1999;
    for (const auto &c : cases) {
        const std::string what = c.lines[0];
        int err = 0;
        double F = 0, pF = 0, p1 = 0, p2 = 0;
        Set s = make_set(&m.m, c.lines, &err);
        ASSERT_EQ(err, 0) << what;
        ASSERT_EQ(sikvo_restriction_finalize_full(s.get(), d.get(), OPT_I, nullptr, nullptr, &F, &pF), 0);
        // The bound sorts the cases: 1.0 asks for little, while 1e-6 makes sure the false
        // restriction really reaches the branch below that expects exactly zero.
        ASSERT_LT(pF, c.pmax) << what;
        for (double *p : {&p1, &p2}) {
            // Both the seed and the replication count are set again inside the loop: the first run
            // advances the generator, and the count holds for one finalize call.
            sikvo_rand_set_seed(4711);
            ASSERT_EQ(sikvo_restriction_set_boot_params(B, OPT_NONE), 0);
            auto pr = mt::buffer_prn();
            ASSERT_EQ(sikvo_restriction_finalize_full(s.get(), d.get(), OPT_NONE, pr.get(), nullptr, nullptr, p), 0)
                << what << ": " << sikvo_errmsg_get();
            EXPECT_NE(std::string(sikvo_print_get_buffer(pr.get())).find("Bootstrap p-value"), std::string::npos);
        }
        EXPECT_EQ(p1, p2) << what;
        if (pF < 1e-6) {
            // With 1999 draws and a probability below one in a million, no replication is expected
            // to reach the observed F, so the share is exactly zero.
            EXPECT_EQ(p1, 0.0) << what;
        } else {
            // three standard errors of a share of B draws, and the error of
            // resampling 30 residuals
            EXPECT_NEAR(p1, pF, 3 * std::sqrt(pF * (1 - pF) / B) + 0.03) << what;
        }
        // the replications apply to one test only
        double again = 0;
        // The set has been finalized three times by now and is still usable. With no new count
        // set, this call must return the F test's p-value to the last bit.
        ASSERT_EQ(sikvo_restriction_finalize_full(s.get(), d.get(), OPT_I, nullptr, nullptr, nullptr, &again), 0);
        EXPECT_EQ(again, pF) << what;
    }
}

TEST_F(Restrict, BootstrapNeedsClassicalLeastSquares)
{
    EXPECT_EQ(sikvo_restriction_set_boot_params(-1, OPT_NONE), ERR_INVALID_ARG);
    mt::Model hc(lsq(full.data(), d.get(), OLS, OPT_R));
    int err = 0;
    Set s = make_set(&hc.m, {"b[x3] = 0"}, &err);
    ASSERT_EQ(err, 0);
    // A valid count is accepted here without regard to any model. The refusal comes at finalize,
    // where the model with robust standard errors is known.
    ASSERT_EQ(sikvo_restriction_set_boot_params(99, OPT_NONE), 0);
    EXPECT_EQ(sikvo_restriction_finalize(s.get(), d.get(), OPT_I, nullptr), ERR_INVALID_ARG);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "classical"), nullptr) << sikvo_errmsg_get();
}

} // namespace
