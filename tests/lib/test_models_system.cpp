// Equation systems against R (systemfit, and the likelihood maximised by
// optim for FIML) on Klein's model I and Kmenta's demand and supply
// system; the block as scripts run it, its accessors and its errors.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model_test_util.h"
#include "script_fixture.h"
#include "sikvo/xmlutil.h"

namespace {

// Registered during static initialisation, before main, so the library environment exists before
// the first fixture loads its tables; googletest takes over the object.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Gives the C destructor function to unique_ptr, so a system is released also when a fatal
// assertion leaves a test early.
struct SysFree {
    void operator()(equation_system *s) const { equation_system_destroy(s); }
};
using Sys = std::unique_ptr<equation_system, SysFree>;

// In an equation line the dependent variable comes first and 0 is the constant. Three equations
// with 4 regressors stack into 12 coefficients: 0 to 3 for consump, 4 to 7 for invest and 8 to 11
// for privWage. Tests below index the vector by these positions, so changing the order or length
// of a line shifts them.
const char *const klein_lines[] = {
    "equation consump 0 corpProf corpProfLag wages",
    "equation invest 0 corpProf corpProfLag capitalLag",
    "equation privWage 0 gnp gnpLag trend",
    "instr 0 govExp taxes govWage trend capitalLag corpProfLag gnpLag",
};
// Kept apart from the equations because the single-equation and SUR cases do without them. Tests
// pick entries by index, and index 3 has to remain the endog line.
const char *const klein_identities[] = {
    "identity gnp = consump + invest + govExp",
    "identity wages = privWage + govWage",
    "identity corpProf = gnp - taxes - privWage",
    "endog consump invest privWage gnp wages corpProf",
};

// Both tables are loaded anew for each test, so a change to the sample in one cannot reach
// another. The systems are given the dataset by pointer at each call and do not own it.
struct SystemTest : ::testing::Test {
    mt::Dset klein = mt::load_table("models/klein.txt");
    mt::Dset kmenta = mt::load_table("models/kmenta.txt");
    std::map<std::string, std::vector<double>> r = mt::load_results("models/system-results.txt");

    // Uses EXPECT and not ASSERT because googletest's fatal assertions return without a value and
    // so do not compile in a function that returns one. A bad line is reported and the rest are
    // still parsed.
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
        // Appended after the equations, so coefficient positions are the same with and without
        // identities.
        if (identities) lines.insert(lines.end(), std::begin(klein_identities), std::end(klein_identities));
        return build(start, klein.get(), lines);
    }
    // Demand and supply both have consump on the left, and price stands just on the right-hand
    // sides, so the endog line is what marks price as determined within the system.
    Sys kmenta_system(const char *start)
    {
        return build(start, kmenta.get(), {"equation consump 0 price income",
                                           "equation consump 0 price farmPrice trend",
                                           "endog consump price", "instr 0 income farmPrice trend"});
    }
    // An ASSERT in here leaves this helper and not the calling test, so the caller goes on after a
    // failure.
    void expect_fit(const equation_system *s, const std::string &key, double tol)
    {
        ASSERT_NE(s->b, nullptr);
        mt::expect_vec(s->b->val, r[key + ".coeff"], tol, key + " coeff");
        std::vector<double> se;
        // Standard errors are derived from the diagonal of the covariance matrix, which checks
        // that matrix against R at the same time.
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
        // The trace adds the method's key to failures raised inside expect_fit, where the case is
        // otherwise not visible.
        SCOPED_TRACE(c.key);
        Sys s = klein_system(c.start);
        ASSERT_EQ(equation_system_estimate(s.get(), klein.get(), c.opt | OPT_Q, nullptr), 0) << sikvo_errmsg_get();
        EXPECT_EQ(s->T, 21);
        EXPECT_EQ(s->neqns, 3);
        // Iterated SUR stops at a convergence limit, so it can agree with R less closely than the
        // methods computed in one pass.
        expect_fit(s.get(), c.key, c.opt & OPT_T ? 1e-6 : 1e-8);
        // The LIML row has this flag off, so no sigma entry is looked up for it.
        if (c.sigma) {
            mt::expect_vec(s->S->val, r[std::string(c.key) + ".sigma"], 1e-6, "sigma");
        }
        if (c.opt & OPT_T) {
            // More than one iteration shows that the option took effect; otherwise the row would
            // repeat plain SUR.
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
    // Three equations have 3 * 2 / 2 = 3 distinct error covariances, and the test sets them all to
    // zero, hence 3 degrees of freedom.
    EXPECT_NE(out.find("Chi-square(3) = 11.2479"), std::string::npos) << out;
}

TEST_F(SystemTest, FimlMaximisesTheLikelihoodAsROptimDoes)
{
    Sys km = kmenta_system("method=fiml");
    ASSERT_EQ(equation_system_estimate(km.get(), kmenta.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    mt::expect_rel(km->ll, r["kmenta.fiml.lnl"][0], 1e-9, "Kmenta lnL");
    // Near its maximum the likelihood is flat: a small error in the coefficients changes it by
    // roughly the square of that error. So the coefficients get a much wider tolerance than the
    // likelihood value.
    mt::expect_vec(km->b->val, r["kmenta.fiml.coeff"], 1e-5, "Kmenta coeff");
    std::vector<double> se;
    for (int i = 0; i < km->vcv->rows; i++) se.push_back(std::sqrt(sikvo_matrix_get(km->vcv, i, i)));
    // R's standard errors come from a numerical Hessian of the likelihood
    mt::expect_vec(se.data(), r["kmenta.fiml.se"], 1e-2, "Kmenta se");

    // Klein's model with its identities: the Jacobian covers all six
    // endogenous variables
    Sys kl = klein_system("method=fiml", true);
    ASSERT_EQ(equation_system_estimate(kl.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    // One-sided on purpose: stopping short of R's maximum is the failure looked for here, and the
    // next line bounds the distance in both directions.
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
    // The lines go to a system that already has its three equations, so the count after the loop
    // shows that a refused line leaves no partial equation behind.
    for (const auto &b : bad_lines) {
        int e = system_parse_line(s.get(), b.line, klein.get());
        EXPECT_NE(e, 0) << b.line;
        // For an unknown series any error code is accepted; the other rows must give exactly the
        // one listed.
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
    // This entry is the endog line alone. It names six endogenous variables while three equations
    // are given and no identity supplies the other three.
    lines.push_back(klein_identities[3]);
    Sys incomplete = build("method=fiml", klein.get(), lines);
    EXPECT_EQ(equation_system_estimate(incomplete.get(), klein.get(), OPT_Q, nullptr), ERR_INVALID_ARG);

    // too few observations for the regressors
    Sys few = klein_system("method=sur");
    // The sample shrinks after the system was built, so the range is taken from the dataset at
    // estimation. Four observations remain, no more than the 4 coefficients of a single equation.
    klein->t2 = 3;
    EXPECT_EQ(equation_system_estimate(few.get(), klein.get(), OPT_Q, nullptr), ERR_TOO_FEW_OBS);
    // Restores the full sample; the same system object must then estimate normally.
    klein->t2 = klein->n - 1;
    // a failed estimate leaves the system usable
    EXPECT_EQ(equation_system_estimate(few.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
}

TEST_F(SystemTest, CrossEquationRestrictionMatchesR)
{
    Sys s = klein_system("method=sur");
    ASSERT_EQ(equation_system_estimate(s.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    // A raw pointer that this test owns: finalize does not free it, so it is destroyed explicitly
    // below.
    sikvo_restriction *set = cross_restriction_set_start("restrict", s.get());
    ASSERT_NE(set, nullptr) << sikvo_errmsg_get();
    // The pair gives the equation first and then the coefficient, by name or by number counted
    // from 1. Entry 2 of the invest equation is corpProf, so the line equates the profit
    // coefficients of the first two equations.
    ASSERT_EQ(restriction_set_parse_line(set, "b[1,corpProf] - b[2,2] = 0", klein.get()), 0) << sikvo_errmsg_get();
    // There are three equations with 4 coefficients each, so equation 4 and coefficient 5 are out
    // of range. The refused lines must not add rows: the statistic below still has one degree of
    // freedom.
    const char *bad[] = {"b[4,1] = 0", "b[1,5] = 0", "b[1,nosuch] = 0"};
    for (const char *b : bad) EXPECT_NE(restriction_set_parse_line(set, b, klein.get()), 0) << b;
    auto pr = mt::buffer_prn();
    ASSERT_EQ(sikvo_restriction_finalize(set, klein.get(), OPT_NONE, pr.get()), 0) << sikvo_errmsg_get();
    destroy_restriction_set(set);
    EXPECT_NE(std::string(sikvo_print_get_buffer(pr.get())).find("chi^2(1)"), std::string::npos);
    // The set is already destroyed, yet the restriction holds in this second estimate, so finalize
    // must have passed it to the system.
    ASSERT_EQ(equation_system_estimate(s.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    expect_fit(s.get(), "klein.rsur", 1e-7);
    // Equality in the stacked vector: corpProf is at 1 in the first equation and at 4 + 1 = 5 in
    // the second.
    EXPECT_NEAR(s->b->val[1], s->b->val[5], 1e-10);

    // LIML and FIML take no restrictions
    system_set_method(s.get(), SYS_METHOD_FIML);
    EXPECT_NE(equation_system_estimate(s.get(), klein.get(), OPT_Q, nullptr), 0);
}

// There is no table of expected forecasts. The solved values are put back into the equations and
// identities, which must hold in each period, with endogenous variables on both sides taken from
// the same solution.
TEST_F(SystemTest, ForecastsSolveTheStructuralForm)
{
    // gnp(-1) makes the wage equation dynamic
    Sys s = build("method=3sls", klein.get(),
                  {"equation consump 0 corpProf corpProfLag wages", "equation invest 0 corpProf corpProfLag capitalLag",
                   "equation privWage 0 gnp gnp(-1) trend", klein_identities[0], klein_identities[1],
                   klein_identities[2], klein_identities[3],
                   "instr 0 govExp taxes govWage trend capitalLag corpProfLag gnp(-1)"});
    ASSERT_EQ(equation_system_estimate(s.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    EXPECT_EQ(s->order, 1);
    // The first observation has no lagged gnp, so estimation starts at index 1.
    EXPECT_EQ(s->t1, 1);
    const int t1 = 10, t2 = 20;
    auto fc = [&](int k, sikvo_opt opt) {
        int err = 0;
        FITRESID *f = get_system_forecast(s.get(), SYSTEM, k, t1, t2, 0, klein.get(), opt, &err);
        EXPECT_EQ(err, 0) << sikvo_errmsg_get();
        // Copied over the full length of the dataset before the forecast is freed, so the results
        // are indexed by observation number and not from t1.
        std::vector<double> v(f->fitted, f->fitted + klein->n);
        free_fit_resid(f);
        return v;
    };
    auto Z = [&](const char *name, int t) { return klein->Z[mt::series(klein.get(), name)][t]; };
    for (sikvo_opt opt : {OPT_S, OPT_D}) {
        std::vector<std::vector<double>> y;
        // k counts from 0 in the order of the endog line; the checks below rely on 3 being gnp, 4
        // wages and 5 corpProf.
        for (int k = 0; k < 6; k++) y.push_back(fc(k, opt));   // consump invest privWage gnp wages corpProf
        const double *b = s->b->val;
        for (int t = t1; t <= t2; t++) {
            // The two options differ here: a dynamic forecast feeds its own gnp of the previous
            // period back in after the first step, while a static one takes the observed value
            // each time.
            const double gnp_lag = (opt == OPT_D && t > t1) ? y[3][t - 1] : Z("gnp", t - 1);
            EXPECT_NEAR(y[0][t], b[0] + b[1] * y[5][t] + b[2] * Z("corpProfLag", t) + b[3] * y[4][t], 1e-8);
            // The wage equation is third, so its coefficients begin at 2 * 4 = 8.
            EXPECT_NEAR(y[2][t], b[8] + b[9] * y[3][t] + b[10] * gnp_lag + b[11] * Z("trend", t), 1e-8);
            EXPECT_NEAR(y[3][t], y[0][t] + y[1][t] + Z("govExp", t), 1e-8);
            EXPECT_NEAR(y[5][t], y[3][t] - Z("taxes", t) - y[2][t], 1e-8);
        }
        // Observations before the requested range are filled with NaN and not with fitted values.
        EXPECT_TRUE(std::isnan(y[0][t1 - 1]));
    }
    // At the first period both kinds use the observed lag and must agree. By the last one the
    // dynamic forecast has used its own values for ten steps, so the two must have drifted apart.
    EXPECT_NEAR(fc(0, OPT_S)[t1], fc(0, OPT_D)[t1], 1e-10);
    EXPECT_GT(std::fabs(fc(0, OPT_S)[t2] - fc(0, OPT_D)[t2]), 1e-6);

    int err = 0;
    // Six endogenous variables take the indices 0 to 5, so 6 is the first one out of range.
    EXPECT_EQ(get_system_forecast(s.get(), SYSTEM, 6, t1, t2, 0, klein.get(), OPT_S, &err), nullptr);
    EXPECT_NE(err, 0);
    Sys sur = klein_system("method=sur");
    ASSERT_EQ(equation_system_estimate(sur.get(), klein.get(), OPT_Q, nullptr), 0);
    // without the identities the system is not complete: no reduced form
    Sys incomplete = build("method=sur", klein.get(), {klein_lines[0], klein_lines[1], klein_identities[3]});
    // Estimation needs no complete system and succeeds, so the failure below belongs to the
    // forecast.
    ASSERT_EQ(equation_system_estimate(incomplete.get(), klein.get(), OPT_Q, nullptr), 0);
    EXPECT_EQ(get_system_forecast(incomplete.get(), SYSTEM, 0, t1, t2, 0, klein.get(), OPT_S, &err), nullptr);
    EXPECT_NE(err, 0);
}

std::string printed(const equation_system *s, const dataset_record *d)
{
    auto pr = mt::buffer_prn();
    sikvo_system_print(s, d, OPT_NONE, pr.get());
    // The returned string is built from the buffer before pr is destroyed.
    return sikvo_print_get_buffer(pr.get());
}

std::string xml_of(const equation_system *s)
{
    auto pr = mt::buffer_prn();
    EXPECT_EQ(equation_system_serialize(s, 3, pr.get()), 0);
    return sikvo_print_get_buffer(pr.get());
}

Sys from_xml(const std::string &xml, int *err)
{
    xmlDocPtr doc = nullptr;
    xmlNodePtr root = nullptr;
    *err = sikvo_xml_read_buffer(xml.c_str(), "sikvo-equation-system", &doc, &root);
    if (*err) return nullptr;
    Sys s(equation_system_from_XML(root, doc, err));
    // The document is freed while the system lives on and is used by the tests, so the loaded
    // system must not keep pointers into it.
    xmlFreeDoc(doc);
    return s;
}

// Replaces the first match and fails the test when there is none. Without that check a change in
// the saved format would leave the text undamaged, and the cause of the later failure would be
// hard to see. The string is taken by value, so the caller's copy stays intact.
std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
}

TEST_F(SystemTest, SessionXmlRoundTripAndDamage)
{
    // The name contains characters that XML must escape, so reading it back unchanged tests both
    // directions.
    Sys s = klein_system("method=3sls name=\"Klein <1>\"", true);
    ASSERT_EQ(equation_system_estimate(s.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    const std::string xml = xml_of(s.get());
    int err = 0;
    Sys back = from_xml(xml, &err);
    ASSERT_TRUE(back) << sikvo_errmsg_get();
    EXPECT_STREQ(back->name, "Klein <1>");
    EXPECT_EQ(back->nidents, 3);
    EXPECT_EQ(printed(back.get(), klein.get()), printed(s.get(), klein.get()));
    // Saving the loaded system again has to give the same text, which also covers fields that the
    // printout does not show.
    EXPECT_EQ(xml_of(back.get()), xml);
    // what the windows do with it: forecasts and tests
    FITRESID *f = get_system_forecast(back.get(), SYSTEM, 3, 5, 10, 0, klein.get(), OPT_S, &err);
    EXPECT_NE(f, nullptr) << sikvo_errmsg_get();
    free_fit_resid(f);
    auto pr = mt::buffer_prn();
    EXPECT_EQ(system_autocorrelation_test(back.get(), 1, OPT_NONE, pr.get()), 0) << sikvo_errmsg_get();

    // Each case damages one place and leaves the rest consistent. Dropping an equation list leaves
    // two equations for 12 coefficients, and the huge matrix would take 100000 * 100000 * 8 bytes,
    // about 80 GB, so its size has to be refused.
    const struct {
        const char *what;
        std::string xml;
    } cases[] = {
        {"sample past the data", replaced(xml, " full_n=\"21\"", " full_n=\"5\"")},
        {"unknown method", replaced(xml, " method=\"1\"", " method=\"9\"")},
        {"coefficients of the wrong size", replaced(xml, "<b rows=\"12\"", "<b rows=\"11\"")},
        {"an equation lost", replaced(xml, "<equation count=\"6\">5 5 0 2 3 6</equation>", "")},
        {"bad identity sign", replaced(xml, "<signs count=\"3\">1 1 1</signs>", "<signs count=\"3\">1 2 1</signs>")},
        {"huge matrix", replaced(xml, "<S rows=\"3\" cols=\"3\">", "<S rows=\"100000\" cols=\"100000\">")},
    };
    for (const auto &c : cases) {
        Sys bad = from_xml(c.xml, &err);
        EXPECT_FALSE(bad) << c.what;
        EXPECT_NE(err, 0) << c.what;
    }
}

TEST_F(SystemTest, ResidualPlotsCarryEachEquation)
{
    Sys s = klein_system("method=sur");
    ASSERT_EQ(equation_system_estimate(s.get(), klein.get(), OPT_Q, nullptr), 0) << sikvo_errmsg_get();
    // Asks for the file name and reads the file at each call, so it has to be called after one
    // plot and before the next.
    auto text = [] {
        std::ifstream in(sikvo_plotfile());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    ASSERT_EQ(sikvo_system_residual_plot(s.get(), SYSTEM, 0, klein.get()), 0) << sikvo_errmsg_get();
    const std::string all = text();
    for (const char *y : {"uhat consump", "uhat invest", "uhat privWage"}) {
        EXPECT_NE(all.find(y), std::string::npos) << y << "\n" << all;
    }
    // Equation numbers count from 1 here, and 0 in the call above means all of them. Number 2 is
    // invest, so the name of another equation must be absent; 4 is refused below.
    ASSERT_EQ(sikvo_system_residual_plot(s.get(), SYSTEM, 2, klein.get()), 0) << sikvo_errmsg_get();
    const std::string one = text();
    EXPECT_NE(one.find("invest"), std::string::npos);
    EXPECT_EQ(one.find("privWage"), std::string::npos);
    ASSERT_EQ(sikvo_system_residual_mplot(s.get(), SYSTEM, klein.get()), 0) << sikvo_errmsg_get();
    const std::string multi = text();
    // Three panels do not fit in a single row of two, so the grid is 2 by 2 with one cell left
    // empty.
    EXPECT_NE(multi.find("set multiplot layout 2,2"), std::string::npos) << multi;
    // every residual goes into the file: 21 rows for each of 3 panels
    size_t rows = 0;
    std::istringstream in(multi);
    // A data row consists of number characters and has at least one space. The space is needed
    // because the letter e is allowed for exponents, so a line with a lone "e", gnuplot's
    // end-of-data mark, would be counted without it.
    for (std::string line; std::getline(in, line);) rows += line.find_first_not_of("-0123456789. e") == std::string::npos && line.find(' ') != std::string::npos;
    EXPECT_EQ(rows, 63u);
    EXPECT_NE(sikvo_system_residual_plot(s.get(), SYSTEM, 4, klein.get()), 0);
    EXPECT_NE(sikvo_system_residual_plot(nullptr, SYSTEM, 0, klein.get()), 0);
}

struct SystemScript : dataset_script_fixture {
    void SetUp() override
    {
        // Runs first, because the dataset it prepares is the one replaced below.
        dataset_script_fixture::SetUp();
        mt::Dset k = mt::load_table("models/klein.txt");
        d.reset(k.release());
        d->structure = TIME_SERIES;
        // Yearly data from 1921 give the 21 observations the dates 1921 to 1941, which the fcast
        // commands refer to.
        d->pd = 1;
        d->sd0 = 1921;
        strcpy(d->stobs, "1921");
    }
    std::string out() { return sikvo_print_get_buffer(prn); }
};

// The whole model with its identities, shared by two tests. The accessor test needs them for the
// later FIML estimate, and the forecast test because gnp is determined by an identity and has no
// equation of its own.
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
                     "matrix se = $stderr\n"
                     "matrix V = $vcv\n"
                     "matrix S = $sigma\n"
                     "matrix U = $uhat\n"
                     "matrix G = $sysGamma\n"
                     "scalar ll = $lnl\n"),
              0)
        << out() << sikvo_errmsg_get();
    EXPECT_NE(out().find("Equation system, Klein model 1"), std::string::npos) << out();
    int type = 0;
    // The pointer is borrowed from the library's object stack and is valid until the stack is
    // cleared at the end of the test.
    auto *sys = static_cast<equation_system *>(sikvo_get_object_and_type("Klein model 1", &type));
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(type, OBJ_SYSTEM);
    EXPECT_EQ(sys->nidents, 3);
    const sikvo_matrix *b = get_matrix_by_name("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rows, 12);
    mt::expect_vec(b->val, r["klein.3sls.coeff"], 1e-8, "$coeff");
    const sikvo_matrix *se = get_matrix_by_name("se"), *V = get_matrix_by_name("V");
    ASSERT_TRUE(se != nullptr && V != nullptr);
    mt::expect_vec(se->val, r["klein.3sls.se"], 1e-6, "$stderr");
    // Checks the two accessors against each other: standard errors must be the square roots of the
    // diagonal of $vcv.
    for (int i = 0; i < V->rows; i++) EXPECT_DOUBLE_EQ(std::sqrt(sikvo_matrix_get(V, i, i)), se->val[i]);
    mt::expect_vec(get_matrix_by_name("S")->val, r["klein.3sls.sigma"], 1e-6, "$sigma");
    const sikvo_matrix *U = get_matrix_by_name("U");
    ASSERT_NE(U, nullptr);
    EXPECT_EQ(U->rows, 21);
    EXPECT_EQ(U->cols, 3);
    const sikvo_matrix *G = get_matrix_by_name("G");
    ASSERT_NE(G, nullptr);
    // Gamma is square, with a row and a column for each of the six endogenous variables: three
    // equations and three identities.
    EXPECT_EQ(G->rows, 6);
    EXPECT_EQ(G->cols, 6);

    // estimated again by name with another method
    ASSERT_EQ(script("estimate \"Klein model 1\" method=fiml --quiet\n"
                     "scalar llf = $lnl\n"),
              0)
        << out() << sikvo_errmsg_get();
    // Read through the pointer obtained earlier, so the command has to re-estimate the stored
    // system in place and not put a new object under the same name.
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
        // After an error no system may remain open, or the first command of the next case would be
        // taken for a line of the block.
        EXPECT_EQ(state.sys, nullptr) << c.text;
        sikvo_error_clear();
    }
}

TEST_F(SystemScript, RestrictionBlockAndForecastFollowTheSystem)
{
    auto r = mt::load_results("models/system-results.txt");
    ASSERT_EQ(script("system method=sur\n"
                     "  equation consump 0 corpProf corpProfLag wages\n"
                     "  equation invest 0 corpProf corpProfLag capitalLag\n"
                     "  equation privWage 0 gnp gnpLag trend\n"
                     "end system\n"
                     "restrict\n"
                     "  b[1,2] - b[2,corpProf] = 0\n"
                     "end restrict\n"
                     "matrix b = $coeff\n"
                     "bundle B = $model\n"),
              0)
        << out() << sikvo_errmsg_get();
    const sikvo_matrix *b = get_matrix_by_name("b");
    ASSERT_NE(b, nullptr);
    mt::expect_vec(b->val, r["klein.rsur.coeff"], 1e-7, "restricted $coeff");
    EXPECT_NE(out().find("Under 1 cross-equation restrictions"), std::string::npos) << out();

    // Makes the full model the latest system, replacing the SUR one without identities, so that
    // the forecast command can solve for gnp.
    ASSERT_EQ(script(klein_block), 0) << out() << sikvo_errmsg_get();
    ASSERT_EQ(script("fcast 1935 1941 gnp\n"), 0) << out() << sikvo_errmsg_get();
    EXPECT_NE(out().find("gnp"), std::string::npos) << out();
    EXPECT_NE(out().find("1941"), std::string::npos) << out();
    EXPECT_NE(script("fcast 1935 1941 nosuch\n"), 0);
    sikvo_clear_object_stack();
}

} // namespace
