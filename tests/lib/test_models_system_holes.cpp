// Equation systems on data with holes: every method estimates on the
// observations where all the series it reads are present (against R's
// systemfit on those rows, made by scripts/make-system-holes-fixtures.R),
// says how many it left out, and its residuals, fitted values, sample,
// plots, session record, tests and forecasts line up with the data.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "model_test_util.h"
#include "script_fixture.h"
#include "sikvo/xmlutil.h"

namespace {

// Google Test takes ownership of the environment, so nothing here deletes it. The variable exists
// only to make the registration run during static initialisation, before the first test starts.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Klein's model I with holes at 1921 (capitalLag: the range starts in
// 1922), 1925 (consump), 1929 (corpProf), 1933 (trend) and 1936 (govExp,
// an instrument only).
const char *const klein_equations =
    "  equation consump 0 corpProf corpProfLag wages\n"
    "  equation invest 0 corpProf corpProfLag capitalLag\n"
    "  equation privWage 0 gnp gnpLag trend\n";
// govExp and taxes stand in no equation, so a hole in either can cost an observation only where
// this list is part of the system. That is why the methods with instruments lose one year more
// than the others.
const char *const klein_instruments = "  instr 0 govExp taxes govWage trend capitalLag corpProfLag gnpLag\n";
// The six endogenous series are the three left-hand sides of the equations and the three series
// the identities define: gnp, wages and corpProf.
const char *const klein_identities =
    "  identity gnp = consump + invest + govExp\n"
    "  identity wages = privWage + govWage\n"
    "  identity corpProf = gnp - taxes - privWage\n"
    "  endog consump invest privWage gnp wages corpProf\n";
// These two lists go to smpl --no-missing, which then removes by hand the rows a system with holes
// has to drop itself. They must name each series the equations read, and the second one the
// instruments too, so a change to the equations has to be repeated here.
const char *const klein_eq_series = "consump corpProf corpProfLag wages invest capitalLag privWage gnp gnpLag trend";
const char *const klein_iv_series =
    "consump corpProf corpProfLag wages invest capitalLag privWage gnp gnpLag trend govExp taxes govWage";

const int dropped_eq[] = {1925, 1929, 1933};
// The instrument-only year 1936 comes last on purpose: the first three entries are then the years
// lost without instruments, and the first test selects that prefix by its length. 1921 is absent
// because it lies before the estimation range and is not counted as dropped.
const int dropped_iv[] = {1925, 1929, 1933, 1936};

// Each test gets its own fixture, which opens a data file by script, runs system blocks on it and
// reads the results back through the script language's accessors. The reference values are looked
// up with operator[], which needs a non-const map and yields an empty vector for an unknown key,
// so keys must match the results file exactly.
struct SystemHoles : dataset_script_fixture {
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/system-holes-results.txt");

    // The last model and the object stack outlive a single test, so they are emptied before the
    // base class takes down its own part. Otherwise a system from one test could be met by the
    // next.
    void TearDown() override
    {
        set_as_last_model(nullptr, 0);
        sikvo_clear_object_stack();
        dataset_script_fixture::TearDown();
    }

    // ASSERT_EQ returns from this helper only, so a failed open is recorded but the calling test
    // runs on. The setobs line gives the Klein rows their years; the Kmenta data are opened
    // without it.
    void open(const char *name, bool annual_from_1921)
    {
        std::string s = "open \"" + std::string(test_fixture_path(name)) + "\" --quiet\n";
        if (annual_from_1921) s += "setobs 1 1921 --time-series\n";
        ASSERT_EQ(script(s), 0) << sikvo_errmsg_get();
    }

    // Puts the script text together: block("sur", false) gives the method line, the three
    // equations and "end system". The options are appended directly to "end system", so they must
    // begin with a blank.
    static std::string block(const char *method, bool iv, bool identities = false, const char *options = "")
    {
        return std::string("system method=") + method + "\n" + klein_equations + (iv ? klein_instruments : "") +
               (identities ? klein_identities : "") + "end system" + options + "\n";
    }

    // Gives null when the last model is missing or is not a system. The tests never free the
    // pointer, and they fetch it again after a new estimation, since that puts another system in
    // its place.
    equation_system *last_system()
    {
        int type = 0;
        void *obj = get_last_model(&type);
        return type == OBJ_SYSTEM ? static_cast<equation_system *>(obj) : nullptr;
    }

    // The buffer is copied into the returned string before pr goes out of scope.
    std::string printed(const equation_system *s)
    {
        auto pr = mt::buffer_prn();
        sikvo_system_print(s, d.get(), OPT_NONE, pr.get());
        return sikvo_print_get_buffer(pr.get());
    }

    // The value of expr kept as the user matrix name (replaced by the
    // next one of that name).
    const sikvo_matrix *matrix(const std::string &expr, const std::string &name = "mchk")
    {
        // on failure: no rows, and NaN for whatever a comparison reads
        static std::vector<double> nans(1000, NAN);
        // Static, because its address is returned and must stay valid after the call.
        static const sikvo_matrix empty{0, 0, nans.data(), 0, nullptr};
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. The same holds for scalar().
        EXPECT_EQ(script("matrix " + name + " = " + expr + "\n"), 0) << expr << ": " << sikvo_errmsg_get();
        const sikvo_matrix *m = get_matrix_by_name(name.c_str());
        return m != nullptr ? m : &empty;
    }

    // The value travels through the script variable schk, which each call overwrites; that does no
    // harm, because the number is returned by value.
    double scalar(const std::string &expr)
    {
        EXPECT_EQ(script("scalar schk = " + expr + "\n"), 0) << expr << ": " << sikvo_errmsg_get();
        return sikvo_scalar_get_value("schk", nullptr);
    }

    // The observation of a year of the annual data.
    static int obs(int year) { return year - 1921; }
};

TEST_F(SystemHoles, EstimatesOnTheCompleteObservationsMatchR)
{
    // iv adds the instruments and with them the fourth dropped year. sigma says whether the error
    // covariance and the residuals are compared with R as well, which is not done for LIML.
    struct Case {
        const char *method;
        bool iv;
        const char *key;
        bool sigma;
    };
    const Case cases[] = {
        {"ols", false, "klein.ols", true},   {"tsls", true, "klein.tsls", true}, {"sur", false, "klein.sur", true},
        {"3sls", true, "klein.3sls", true},  {"liml", true, "klein.liml", false},
    };
    open("models/klein-holes.csv", true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        ASSERT_EQ(script(block(c.method, c.iv)), 0) << sikvo_errmsg_get();
        // Copied at once, because scalar() and matrix() below run scripts of their own.
        const std::string out = sikvo_print_get_buffer(prn);
        const int n = (int) ref[c.iv ? "klein.iv.nobs" : "klein.eq.nobs"][0];
        const int dropped = c.iv ? 4 : 3;
        // Searching for both lines as one string also checks that the note directly follows the
        // range. The range stays 1922-1941, 20 years, although T is only 17 without instruments or
        // 16 with them.
        EXPECT_NE(out.find("Observations 1922-1941 (T = " + std::to_string(n) +
                           ")\nMissing or incomplete observations dropped: " + std::to_string(dropped)),
                  std::string::npos)
            << out;
        EXPECT_EQ(scalar("$nobs"), n);
        // $sample is 1 at an observation used and 0 elsewhere, so its sum has to equal the number
        // of observations.
        EXPECT_EQ(scalar("sum($sample)"), n);
        mt::expect_vec(matrix("$coeff")->val, ref[std::string(c.key) + ".coeff"], 1e-8, "coeff");
        mt::expect_vec(matrix("$stderr")->val, ref[std::string(c.key) + ".se"], 1e-8, "se");
        if (c.sigma) mt::expect_vec(matrix("$sigma")->val, ref[std::string(c.key) + ".sigma"], 1e-6, "sigma");
        // the residuals stand at their observations, missing at those left out
        const sikvo_matrix *U = matrix("$uhat");
        // One row for each year of the range, not for each observation used. The loop below
        // depends on this when it turns row i into the year 1922 + i.
        ASSERT_EQ(U->rows, 20);
        const std::vector<double> &u1 = ref[std::string(c.key) + ".uhat1"];
        if (!c.sigma) continue;
        // k counts through R's residuals, which exist only for the rows used, while i counts
        // through the whole range. The years 1922 to 1924 take u1[0] to u1[2], 1925 takes none,
        // and 1926 takes u1[3].
        size_t k = 0;
        for (int i = 0; i < U->rows; i++) {
            const int year = 1922 + i;
            const bool left_out = std::find(std::begin(dropped_iv), std::begin(dropped_iv) + dropped, year) !=
                                  std::begin(dropped_iv) + dropped;
            EXPECT_EQ(std::isnan(sikvo_matrix_get(U, i, 0)), left_out) << year;
            // The hole of 1925 is in consump, which the third equation does not read, yet its
            // residual must be missing too: an observation is left out of the whole system, not of
            // single equations.
            EXPECT_EQ(std::isnan(sikvo_matrix_get(U, i, 2)), left_out) << year;
            if (!left_out && k < u1.size()) {
                EXPECT_NEAR(sikvo_matrix_get(U, i, 0), u1[k++], 1e-8) << year;
            }
        }
        // Fails if R has more residuals than there were years to match them with, which the bound
        // on k in the loop would otherwise hide.
        EXPECT_EQ(k, u1.size());
    }
    // The loop ended with LIML, so SUR is estimated again to become the last system, on which the
    // accessors and the restriction below work.
    ASSERT_EQ(script(block("sur", false)), 0);
    mt::expect_rel(scalar("$lnl"), ref["klein.sur.lnl"][0], 1e-10, "lnL");
    mt::expect_rel(last_system()->X2, ref["klein.sur.bp"][0], 1e-8, "Breusch-Pagan");

    // the restriction across equations is imposed on the same observations
    ASSERT_EQ(script("restrict\n  b[1,corpProf] - b[2,corpProf] = 0\nend restrict\n"), 0) << sikvo_errmsg_get();
    mt::expect_vec(matrix("$coeff")->val, ref["klein.rsur.coeff"], 1e-7, "restricted coeff");
    mt::expect_vec(matrix("$stderr")->val, ref["klein.rsur.se"], 1e-7, "restricted se");
    EXPECT_EQ(scalar("$nobs"), 17);

    // FIML of Kmenta's system: the likelihood R's optim maximises on the
    // complete rows
    open("models/kmenta-holes.csv", false);
    // Both equations have consump on the left, so it takes the endog line to name price as the
    // second endogenous variable.
    ASSERT_EQ(script("system method=fiml\n  equation consump 0 price income\n"
                     "  equation consump 0 price farmPrice trend\n  endog consump price\n"
                     "  instr 0 income farmPrice trend\nend system\n"),
              0)
        << sikvo_errmsg_get();
    EXPECT_EQ(scalar("$nobs"), ref["kmenta.nobs"][0]);
    mt::expect_rel(scalar("$lnl"), ref["kmenta.fiml.lnl"][0], 1e-9, "FIML lnL");
    // Much looser than the bound on the likelihood: near a maximum the likelihood is flat, so
    // coefficients that differ slightly between two optimisers leave it almost unchanged.
    mt::expect_vec(matrix("$coeff")->val, ref["kmenta.fiml.coeff"], 1e-5, "FIML coeff");
    // Estimates the system just defined by another method, without stating its equations again.
    ASSERT_EQ(script("estimate method=3sls --quiet\n"), 0) << sikvo_errmsg_get();
    mt::expect_vec(matrix("$coeff")->val, ref["kmenta.3sls.coeff"], 1e-8, "Kmenta 3SLS coeff");
}

// Each method with the holes in its sample and on the sample restricted
// to the complete observations beforehand: the same estimates, the note
// and the missing residuals only in the first.
TEST_F(SystemHoles, EveryMethodWithAndWithoutHolesInTheSample)
{
    struct Case {
        const char *method;
        bool iv, identities;
        int dropped;
    };
    const Case cases[] = {
        {"ols", false, false, 3}, {"wls", false, false, 3}, {"sur", false, false, 3}, {"tsls", true, false, 4},
        {"3sls", true, false, 4}, {"liml", true, false, 4}, {"fiml", true, true, 4},
    };
    open("models/klein-holes.csv", true);
    for (const Case &c : cases) {
        // Lives across both passes: the pass with holes fills it and the pass without compares
        // against it, so true must come first in the inner loop.
        std::vector<double> with_holes;
        for (bool holes : {true, false}) {
            SCOPED_TRACE(std::string(c.method) + (holes ? " with holes" : " on the complete observations"));
            // Lifts the restriction the previous method left behind; without it the next pass
            // "with holes" would start on a sample that no longer has any.
            std::string s = "smpl --full\n";
            if (!holes) s += std::string("smpl --no-missing ") + (c.iv ? klein_iv_series : klein_eq_series) + "\n";
            ASSERT_EQ(script(s + block(c.method, c.iv, c.identities)), 0) << sikvo_errmsg_get();
            const std::string out = sikvo_print_get_buffer(prn);
            const int T = 20 - c.dropped;
            EXPECT_EQ(scalar("$nobs"), T);
            // Compares two truth values: the note must be absent exactly when the sample has no
            // holes.
            EXPECT_EQ(out.find("Missing or incomplete") == std::string::npos, !holes) << out;
            if (holes) {
                EXPECT_NE(out.find("Missing or incomplete observations dropped: " + std::to_string(c.dropped)),
                          std::string::npos);
            }
            // Two names, because both matrices are read side by side below; under the default name
            // the second would replace the first.
            const sikvo_matrix *U = matrix("$uhat", "U"), *Yh = matrix("$yhat", "Yh");
            // With holes the matrix spans the 20 years of the range; on the restricted sample it
            // has just the T rows that are left, for example 17 for OLS and 16 for 3SLS.
            ASSERT_EQ(U->rows, holes ? 20 : T);
            ASSERT_EQ(Yh->rows, U->rows);
            int missing = 0;
            for (int i = 0; i < U->rows; i++) {
                missing += std::isnan(sikvo_matrix_get(U, i, 1));
                EXPECT_EQ(std::isnan(sikvo_matrix_get(U, i, 1)), std::isnan(sikvo_matrix_get(Yh, i, 1)));
            }
            EXPECT_EQ(missing, holes ? c.dropped : 0);
            const sikvo_matrix *b = matrix("$coeff");
            // A copy, because the next call of matrix() replaces the matrix b points to.
            const std::vector<double> now(b->val, b->val + b->rows);
            if (holes) {
                with_holes = now;
            } else {
                ASSERT_EQ(now.size(), with_holes.size());
                // FIML, the one case with identities, is found by iteration, so its two runs are
                // allowed to differ more than those of the other methods.
                mt::expect_vec(now.data(), with_holes, c.identities ? 1e-6 : 1e-9, "same estimates");
            }
        }
    }
}

TEST_F(SystemHoles, ResidualsPlotsAndSessionRecordLineUp)
{
    open("models/klein-holes.csv", true);
    ASSERT_EQ(script(block("3sls", true, true)), 0) << sikvo_errmsg_get();
    equation_system *sys = last_system();
    ASSERT_NE(sys, nullptr);
    // a saved residual series: missing outside the range and at the
    // observations left out
    int err = 0;
    // Equation 1, counted from 0, is the one for invest. The series has one value for each
    // observation of the data set, and the caller frees it.
    double *u = system_get_resid_series(sys, 1, d.get(), &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    const std::vector<double> used = series("invest");
    for (int t = 0; t < d->n; t++) {
        // t = 0 is 1921, which lies before the range; the other missing values are the four years
        // dropped with instruments.
        const bool left_out = t == 0 || std::find(std::begin(dropped_iv), std::end(dropped_iv), 1921 + t) !=
                                            std::end(dropped_iv);
        EXPECT_EQ(std::isnan(u[t]), left_out) << 1921 + t;
        if (!left_out) {
            // Residual plus fitted value must give back the data. The series is indexed by
            // observation but yhat by row of the range, hence the shift by t1: with the range
            // starting at 1922, the year 1923 is t = 2 and row 1.
            EXPECT_NEAR(u[t] + sikvo_matrix_get(sys->yhat, t - sys->t1, 1), used[(size_t) t], 1e-9);
        }
    }
    free(u);
    EXPECT_EQ(script("series s = $sample\n"), 0) << sikvo_errmsg_get();
    const std::vector<double> s = series("s");
    EXPECT_EQ(s[(size_t) obs(1921)], 0);
    EXPECT_EQ(s[(size_t) obs(1922)], 1);
    EXPECT_EQ(s[(size_t) obs(1936)], 0);

    // the plots break their lines at the observations left out
    auto plot_text = [] {
        // Reads the plot file as it stands, so it has to be called after each plot and before the
        // next one.
        std::ifstream in(sikvo_plotfile());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    ASSERT_EQ(sikvo_system_residual_plot(sys, SYSTEM, 0, d.get()), 0) << sikvo_errmsg_get();
    const std::string combined = plot_text();
    // A year left out is written with a question mark as its value; a printed NaN must not reach
    // the plot file.
    EXPECT_NE(combined.find("1925 ?"), std::string::npos) << combined;
    EXPECT_EQ(combined.find("nan"), std::string::npos) << combined;
    ASSERT_EQ(sikvo_system_residual_mplot(sys, SYSTEM, d.get()), 0) << sikvo_errmsg_get();
    const std::string multi = plot_text();
    // The line breaks on both sides require a line with the year and one value only, as each
    // equation has its own block here.
    EXPECT_NE(multi.find("\n1936 ?\n"), std::string::npos) << multi;
    EXPECT_EQ(multi.find("nan"), std::string::npos) << multi;

    // the session record keeps the observations left out
    auto pr = mt::buffer_prn();
    ASSERT_EQ(equation_system_serialize(sys, 0, pr.get()), 0);
    const std::string xml = sikvo_print_get_buffer(pr.get());
    // Returns null with *e set when the text cannot be read or the system is refused. The document
    // is freed either way, as xmlFreeDoc accepts null, so the system handed back must not depend
    // on it.
    auto read_back = [](const std::string &x, int *e) {
        xmlDocPtr doc = nullptr;
        xmlNodePtr root = nullptr;
        equation_system *back = nullptr;
        *e = sikvo_xml_read_buffer(x.c_str(), "sikvo-equation-system", &doc, &root);
        if (!*e) back = equation_system_from_XML(root, doc, e);
        xmlFreeDoc(doc);
        return back;
    };
    equation_system *back = read_back(xml, &err);
    ASSERT_NE(back, nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(printed(back), printed(sys));
    EXPECT_NE(printed(back).find("Missing or incomplete observations dropped: 4"), std::string::npos);
    // A system read back must also be able to forecast, not just print the same. Number 3, counted
    // from 0, is the place of gnp in the endog line.
    FITRESID *f = get_system_forecast(back, SYSTEM, 3, obs(1922), obs(1941), 0, d.get(), OPT_S, &err);
    EXPECT_NE(f, nullptr) << sikvo_errmsg_get();
    free_fit_resid(f);
    equation_system_destroy(back);
    // a record whose residuals and fitted values disagree on the
    // observations used, or whose count of them is wrong, is refused
    const size_t at = xml.find("<yhat");
    ASSERT_NE(at, std::string::npos);
    std::string damaged = xml;
    const size_t v = damaged.find("nan", at);
    ASSERT_NE(v, std::string::npos);
    damaged.replace(v, 3, "1.5");
    // The second record changes only the count: the text up to the T attribute, then T="17", then
    // whatever follows the old closing quote. The 4 skips the blank, the T, the equals sign and
    // the opening quote. The true count is 20 - 4 = 16.
    for (const std::string &x : {damaged, xml.substr(0, xml.find(" T=\"")) + " T=\"17\"" +
                                              xml.substr(xml.find('"', xml.find(" T=\"") + 4) + 1)}) {
        back = read_back(x, &err);
        EXPECT_EQ(back, nullptr);
        EXPECT_NE(err, 0);
        equation_system_destroy(back);
    }
}

TEST_F(SystemHoles, TestsAndForecastsAfterASystemWithHoles)
{
    open("models/klein-holes.csv", true);
    ASSERT_EQ(script(block("3sls", true, true)), 0) << sikvo_errmsg_get();
    equation_system *sys = last_system();
    ASSERT_NE(sys, nullptr);
    // lagged residuals would reach across the holes
    auto pr = mt::buffer_prn();
    // One lag is enough for the refusal: the residual of 1926 would need that of 1925, which does
    // not exist.
    for (int which = 0; which < 2; which++) {
        const int err = which == 0 ? system_autocorrelation_test(sys, 1, OPT_NONE, pr.get())
                                   : system_arch_test(sys, 1, OPT_NONE, pr.get());
        EXPECT_EQ(err, ERR_MISSING_OBS) << which;
        EXPECT_NE(std::string(sikvo_errmsg_get()).find("needs consecutive residuals"), std::string::npos)
            << sikvo_errmsg_get();
    }
    // normality takes the residuals used, as the system estimated on the
    // complete observations has them
    ASSERT_EQ(system_normality_test(sys, pr.get()), 0) << sikvo_errmsg_get();
    // This holds all that was written to pr so far, so the comparison below also requires that the
    // two refused tests printed nothing.
    const std::string normal = sikvo_print_get_buffer(pr.get());
    ASSERT_EQ(script(std::string("smpl --no-missing ") + klein_iv_series + "\n" + block("3sls", true, true)), 0);
    auto pr2 = mt::buffer_prn();
    ASSERT_EQ(system_normality_test(last_system(), pr2.get()), 0) << sikvo_errmsg_get();
    EXPECT_EQ(normal, sikvo_print_get_buffer(pr2.get()));
    // The same test passes once the incomplete rows are outside the sample, so the refusal above
    // depends on holes within it.
    EXPECT_EQ(system_autocorrelation_test(last_system(), 1, OPT_NONE, pr2.get()), 0) << sikvo_errmsg_get();

    // forecasts wherever the exogenous series are present: 1925 and 1929
    // lack endogenous values only, 1933 and 1936 an exogenous one
    ASSERT_EQ(script("smpl --full\n" + block("3sls", true, true)), 0);
    int err = 0;
    FITRESID *f = get_system_forecast(last_system(), SYSTEM, 3, obs(1922), obs(1941), 0, d.get(), OPT_S, &err);
    ASSERT_NE(f, nullptr) << sikvo_errmsg_get();
    for (int year = 1922; year <= 1941; year++) {
        const bool gap = year == 1933 || year == 1936;
        // fitted is indexed by observation of the data set, not from the start of the forecast
        // range.
        EXPECT_EQ(std::isnan(f->fitted[obs(year)]), gap) << year;
    }
    free_fit_resid(f);
    ASSERT_EQ(script("fcast 1922 1941 gnp\n"), 0) << sikvo_errmsg_get();
    const std::string table = sikvo_print_get_buffer(prn);
    // The years without a forecast keep their row in the table, but no NaN may be printed in it.
    EXPECT_EQ(table.find("nan"), std::string::npos) << table;
    EXPECT_NE(table.find("1936"), std::string::npos) << table;

    // a lag of an endogenous variable ties each observation to the one
    // before: such a system refuses holes inside its sample
    const std::string dynamic = "system method=sur\n  equation consump 0 corpProf wages\n"
                                "  equation privWage 0 gnp privWage(-1) trend\nend system\n";
    // Clears the 3SLS system, so that the null expected below shows that the refused system was
    // not kept as the last model.
    set_as_last_model(nullptr, 0);
    EXPECT_EQ(script(dynamic), ERR_MISSING_OBS);
    EXPECT_EQ(last_system(), nullptr);
    const std::string msg = sikvo_errmsg_get();
    // The message names the first hole in the sample, here the missing consump of 1925.
    EXPECT_NE(msg.find("at observation 1925"), std::string::npos) << msg;
    EXPECT_NE(msg.find("consecutive"), std::string::npos) << msg;
    // From 1934 on the one hole left is in govExp, which this system does not read, so the same
    // block succeeds.
    ASSERT_EQ(script("smpl 1934 1941\n" + dynamic), 0) << sikvo_errmsg_get();
}

} // namespace
