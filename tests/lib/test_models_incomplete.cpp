// Estimation on data with holes: the estimators use the complete
// observations (against R's na.omit fits, made by
// scripts/make-incomplete-fixtures.R), say how many they dropped and line
// up their series; those that need consecutive observations refuse; the
// tests after such a model; smpl --no-missing with a list.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "model_test_util.h"
#include "script_fixture.h"

namespace {

// Static initialisation runs this registration before main starts the tests. Google Test takes
// ownership of the object and sets it up once, so nothing here deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Base for the tests on tables with holes. The R results are keyed by table, estimator and
// quantity, such as "cs.ols.coeff". Tests run commands through script() and then inspect the model
// left behind as the last one.
struct Holes : dataset_script_fixture {
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/holes-results.txt");

    void TearDown() override
    {
        // The last model is library state, not a member of the fixture. Left in place, it would
        // still be found by last_model() in a later test.
        set_as_last_model(nullptr, 0);
        dataset_script_fixture::TearDown();
    }

    // Opens a fixture table: "cs" a cross-section, "ts" annual from 1961,
    // "panel" units by periods.
    void open(const std::string &tag)
    {
        std::string s = "open \"" + std::string(test_fixture_path(("models/holes-" + tag + ".csv").c_str())) +
                        "\" --quiet\n";
        // Starting at 1961 fixes the dates the tests rely on: observation 15 is 1975, since 1961 +
        // 14 = 1975.
        if (tag == "ts") s += "setobs 1 1961 --time-series\n";
        if (tag == "panel") s += "setobs unit period --panel-vars\n";
        // A failed ASSERT returns from this helper only; the calling test goes on with whatever
        // data are loaded.
        ASSERT_EQ(script(s), 0) << sikvo_errmsg_get();
    }

    // Anything but a single model gives null, so callers check before they dereference. The model
    // stays the library's: it is not freed here, and the next estimation replaces it as the last
    // one.
    MODEL *last_model()
    {
        int type = 0;
        void *obj = get_last_model(&type);
        return type == OBJ_MODEL ? static_cast<MODEL *>(obj) : nullptr;
    }

    std::string printed(MODEL *pmod)
    {
        auto pr = mt::buffer_prn();
        printmodel(pmod, d.get(), OPT_NONE, pr.get());
        return sikvo_print_get_buffer(pr.get());
    }

    // Stores the expression in the series chk and reads that back, so accessors such as $uhat
    // refer to whichever model is last at the time of the call. EXPECT is used because ASSERT does
    // not compile in a function that returns a value.
    std::vector<double> series_of(const std::string &expr)
    {
        EXPECT_EQ(script("series chk = " + expr + "\n"), 0) << expr << ": " << sikvo_errmsg_get();
        return series("chk");
    }

    // The observations (0-based) where any of the named series is missing.
    std::vector<int> incomplete_rows(const std::vector<std::string> &names, int t1, int t2)
    {
        std::vector<int> rows;
        for (int t = t1; t <= t2; t++) {
            for (const std::string &n : names) {
                int v = current_series_index(d.get(), n.c_str());
                if (v > 0 && std::isnan(d->Z[v][t])) {
                    rows.push_back(t);
                    // Without the break an observation missing in two of the series would be
                    // listed twice, and the hole count would no longer agree with nobs.
                    break;
                }
            }
        }
        return rows;
    }
};

// Runs the same estimators on the cross-section and the time series. After R's numbers come the
// model's own books: holes counted directly in the data must agree with nobs, the printed note,
// $sample and the NA pattern of residuals and fitted values.
TEST_F(Holes, EstimatesOnTheCompleteObservationsMatchR)
{
    struct Case {
        const char *key;
        const char *command;
        // Instruments belong in this list too: a hole in z1 or z2 costs tsls an observation just
        // as one in y does.
        std::vector<std::string> vars;   // the series the model needs
        bool has_se, has_lnl;
        double tol;                      // the iterations of nls stop short of 1e-8
    };
    const std::vector<Case> cases = {
        {"ols", "ols y const x1 x2", {"y", "x1", "x2"}, true, false, 1e-8},
        {"tsls", "tsls y const x1 x3 ; const x1 z1 z2", {"y", "x1", "x3", "z1", "z2"}, true, false, 1e-8},
        {"logit", "logit yb const x1 x2", {"yb", "x1", "x2"}, true, true, 1e-8},
        {"probit", "probit yb const x1 x2", {"yb", "x1", "x2"}, true, true, 1e-8},
        {"poisson", "poisson yc const x1 x2", {"yc", "x1", "x2"}, true, true, 1e-8},
        {"tobit", "tobit yt const x1 x2", {"yt", "x1", "x2"}, true, true, 1e-8},
        {"lad", "lad y const x1 x2", {"y", "x1", "x2"}, false, false, 1e-8},
        {"nls", "scalar a = 1\nscalar b = 1\nscalar g = 1\nnls y = a + b*x1^g\n  deriv a = 1\n"
                "  deriv b = x1^g\n  deriv g = b*x1^g*log(x1)\nend nls",
         {"y", "x1"}, true, false, 1e-6},
    };
    for (const char *tag : {"cs", "ts"}) {
        open(tag);
        for (const Case &c : cases) {
            const std::string k = std::string(tag) + "." + c.key;
            SCOPED_TRACE(k);
            // For nls the option lands on the closing "end nls" line, because it is appended to
            // the whole command block.
            ASSERT_EQ(script(std::string(c.command) + " --quiet\n"), 0) << sikvo_errmsg_get();
            MODEL *m = last_model();
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->nobs, (int) ref[k + ".nobs"][0]);
            mt::expect_vec(m->coeff, ref[k + ".coeff"], c.tol, "coeff");
            // glm's errors come from the working weights of its last
            // iteration, a step behind the estimate
            if (c.has_se) mt::expect_vec(m->sderr, ref[k + ".se"], c.has_lnl ? 1e-7 : c.tol, "se");
            if (c.has_lnl) mt::expect_rel(m->lnL, ref[k + ".lnl"][0], 1e-9, "lnL");

            // the holes between the first and last observation used are the ones dropped
            const std::vector<int> holes = incomplete_rows(c.vars, m->t1, m->t2);
            EXPECT_FALSE(holes.empty());
            // Worked for ols on the cross-section: the first of 80 observations lacks x2 and lies
            // before the sample, so t1 = 1, t2 = 79 and the span is 79. Holes remain at
            // observations 7, 15, 30 and 38, which leaves 79 - 4 = 75.
            EXPECT_EQ(m->t2 - m->t1 + 1 - (int) holes.size(), m->nobs);
            const std::string note = "Missing or incomplete observations dropped: " + std::to_string(holes.size());
            EXPECT_NE(printed(m).find(note), std::string::npos) << printed(m);
            const std::vector<double> used = series_of("$sample"), uhat = series_of("$uhat"),
                                      yhat = series_of("$yhat");
            ASSERT_EQ((int) used.size(), d->n);
            int nused = 0;
            for (int t = 0; t < d->n; t++) {
                // The hole list covers t1 to t2 only; a missing observation before or after that
                // span is caught by the range tests.
                const bool hole = std::find(holes.begin(), holes.end(), t) != holes.end();
                const bool inside = t >= m->t1 && t <= m->t2 && !hole;
                EXPECT_EQ(used[t], inside ? 1.0 : 0.0) << "obs " << t + 1;
                if (hole || t < m->t1 || t > m->t2) {
                    EXPECT_TRUE(std::isnan(uhat[t]) && std::isnan(yhat[t])) << "obs " << t + 1;
                }
                nused += used[t] == 1.0;
            }
            EXPECT_EQ(nused, m->nobs);
            EXPECT_EQ(script("scalar nn = $nobs\n"), 0);
            EXPECT_EQ(sikvo_scalar_get_value("nn", nullptr), (double) m->nobs);
        }
    }
}

// Data for the estimators beyond the common ones, made by the program.
const char *const simulated = R"(nulldata 200
set seed 7
series x1 = normal()
series x2 = uniform()
series z1 = normal()
series e = normal()
series y = 1 + 0.5*x1 - x2 + e
series yb = (0.3 + x1 - x2 + normal()) > 0
series yb2 = (x1 + 0.5*z1 + 0.5*e + normal()) > 0
series yo = (y > 0) + (y > 1) + (y > 2)
series ym = (x1 + normal() > 0) + (x2 + normal() > 0.5)
series yc = floor(exp(0.3 + 0.4*x1) * uniform() * 3)
series s = (0.2 + x1 + z1 + normal()) > 0
series yh = s ? y : NA
series lo = floor(y)
series hi = lo + 1
series dur = exp(0.5 + 0.3*x1 + 0.5*normal())
series cens = uniform() > 0.8
series ys = 100 / (1 + exp(-(0.3 + x1))) * (0.9 + 0.1*uniform())
series w = 0.5 + uniform()
series lex = log(1 + uniform())
)";

// Estimates each model twice: on the full data, where the estimator itself has to skip the holes,
// and after smpl --restrict has removed them beforehand. The second run is the reference for the
// first, so no R results are needed.
TEST_F(Holes, EveryEstimatorUsesTheObservationsARestrictedSampleWouldKeep)
{
    ASSERT_EQ(script(simulated), 0) << sikvo_errmsg_get();
    // Returns the data column itself, so the assignments below write into the dataset. They follow
    // the simulation script, which is why y and s, computed from x1, stay complete.
    auto Z = [this](const char *name) { return d->Z[current_series_index(d.get(), name)]; };
    // holes in the regressors, and one in a series that only some models use
    Z("x1")[9] = NAN;
    Z("x2")[49] = NAN;
    for (const char *v : {"yb2", "yo", "ym", "yc", "dur", "ys", "w", "lex", "cens"}) Z(v)[99] = NAN;
    Z("z1")[150] = NAN;
    Z("lo")[120] = Z("hi")[120] = NAN;   // an interval with no bound at all
    // Starts past row 99, clear of the holes made up to there. Rows with s = 0 have no yh by
    // construction and are not incomplete for heckit, hence the test for s = 1.
    for (int t = 100; t < d->n; t++) {
        if (Z("s")[t] == 1) {
            Z("yh")[t] = NAN;   // a selected observation without its outcome
            break;
        }
    }
    // The condition complete keeps the rows the estimator should use and names only series with
    // holes: biprobit leaves out yb, which has none. For heckit a row with s = 0 needs just x1 and
    // z1, so the missing x2 in row 49 matters only if s is 1 there.
    struct Case { const char *command, *complete; double tol; };
    const Case cases[] = {
        {"heckit yh const x1 x2 ; s const x1 z1", "ok(x1) && ok(z1) && (s == 0 || (ok(yh) && ok(x2)))", 1e-7},
        {"heckit yh const x1 x2 ; s const x1 z1 --two-step", "ok(x1) && ok(z1) && (s == 0 || (ok(yh) && ok(x2)))",
         1e-9},
        {"intreg lo hi const x1 x2", "ok(x1) && ok(x2) && (ok(lo) || ok(hi))", 1e-7},
        {"biprobit yb yb2 const x1 x2", "ok(x1) && ok(x2) && ok(yb2)", 1e-6},
        {"logit yo const x1 x2", "ok(x1) && ok(x2) && ok(yo)", 1e-7},
        {"probit yo const x1 x2", "ok(x1) && ok(x2) && ok(yo)", 1e-7},
        {"logit ym const x1 x2 --multinomial", "ok(x1) && ok(x2) && ok(ym)", 1e-7},
        {"negbin yc const x1 x2", "ok(x1) && ok(x2) && ok(yc)", 1e-6},
        {"poisson yc const x1 ; lex", "ok(x1) && ok(yc) && ok(lex)", 1e-7},
        {"duration dur const x1 ; cens", "ok(x1) && ok(dur) && ok(cens)", 1e-6},
        {"logistic ys const x1", "ok(x1) && ok(ys)", 1e-9},
        {"hsk y const x1 x2", "ok(x1) && ok(x2)", 1e-9},
        {"wls w y const x1 x2", "ok(x1) && ok(x2) && ok(w)", 1e-9},
        {"quantreg 0.3 y const x1 x2", "ok(x1) && ok(x2)", 1e-9},
        {"tobit yo const x1 x2", "ok(x1) && ok(x2) && ok(yo)", 1e-7},
        {"lad y const x1 x2 --robust", "ok(x1) && ok(x2)", 1e-9},
        {"scalar b0 = 0\nscalar b1 = 0\nmle ll = yc*(b0 + b1*x1) - exp(b0 + b1*x1)\n  params b0 b1\nend mle",
         "ok(x1) && ok(yc)", 1e-7},
        {"scalar c0 = 0\nscalar c1 = 0\nscalar c2 = 0\nmatrix W0 = I(3)\n"
         "gmm e = y - c0 - c1*x1 - c2*x2\n  orthog e ; const x1 z1\n  weights W0\n  params c0 c1 c2\nend gmm",
         "ok(x1) && ok(x2) && ok(z1)", 1e-7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // The previous case left the sample restricted. The mle and gmm entries reset their
        // starting values inside the command, so both runs begin at the same point.
        ASSERT_EQ(script(std::string("smpl --full\n") + c.command + " --quiet\n"), 0) << sikvo_errmsg_get();
        MODEL *m = last_model();
        ASSERT_NE(m, nullptr);
        // Copied out, because the second estimation replaces the last model.
        const std::vector<double> b(m->coeff, m->coeff + m->ncoeff), se(m->sderr, m->sderr + m->ncoeff);
        const int n = m->nobs;
        EXPECT_NE(printed(m).find("Missing or incomplete observations dropped: "), std::string::npos) << printed(m);
        ASSERT_EQ(script(std::string("smpl ") + c.complete + " --restrict\n" + c.command + " --quiet\n"), 0)
            << sikvo_errmsg_get();
        m = last_model();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->nobs, n);
        ASSERT_EQ(m->ncoeff, (int) b.size());
        mt::expect_vec(m->coeff, b, c.tol, "coeff");
        mt::expect_vec(m->sderr, se, 100 * c.tol, "se");
        // With the holes already outside the sample nothing is left to drop, and the note must
        // disappear.
        EXPECT_EQ(printed(m).find("Missing or incomplete"), std::string::npos) << printed(m);
    }
    ASSERT_EQ(script("smpl --full\n"), 0);
}

// The number of observations comes from the results file, but the 5 dropped ones are written into
// the test; a regenerated table with other holes needs that number changed.
TEST_F(Holes, RandomEffectsOnAPanelWithHolesMatchR)
{
    open("panel");
    ASSERT_EQ(script("panel y const x1 x2 --random-effects --unbalanced --quiet\n"), 0) << sikvo_errmsg_get();
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nobs, (int) ref["panel.re.nobs"][0]);
    mt::expect_vec(m->coeff, ref["panel.re.coeff"], 1e-8, "coeff");
    mt::expect_vec(m->sderr, ref["panel.re.se"], 1e-8, "se");
    EXPECT_NE(printed(m).find("Missing or incomplete observations dropped: 5"), std::string::npos) << printed(m);
}

// Models built on lags or recursions must fail and name the first hole, while the others skip
// holes. The date depends on the series in the model: y alone gives 1975, and adding x1 moves it
// back to 1967.
TEST_F(Holes, EstimatorsThatNeedConsecutiveObservationsRefuse)
{
    // y is missing at 1975 (obs 15), x1 at 1967 and 1998, x2 at 1961 and 1990
    struct Case { const char *command; bool refuses; const char *first_hole; };
    const Case cases[] = {
        {"arima 1 0 0 ; y const", true, "1975"},
        {"arima 1 0 1 ; y const x1", true, "1967"},
        {"garch 1 1 ; y const", true, "1975"},
        {"arch 1 y const x1", true, "1967"},
        {"ar 1 ; y const x1", true, "1967"},
        {"ar1 y const x1", true, "1967"},
        {"ar1 y const x1 --pwe", true, "1967"},
        {"ols y const y(-1) x1", true, "1967"},
        {"var 2 y x3", true, "1975"},
        {"vecm 2 1 y x3", true, "1975"},
        {"ols y const x1 x2", false, ""},
        {"wls x3 y const x1", false, ""},
        {"hsk y const x1 x2", false, ""},
        {"tsls y const x1 x3 ; const x1 z1 z2", false, ""},
        {"quantreg 0.25 y const x1 x2", false, ""},
        {"mpols y const x1 x2", false, ""},
        {"logit yb const x1 x2 --robust", false, ""},
    };
    open("ts");
    ASSERT_EQ(script("series x3 = abs(x3) + 0.1\n"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared so that the null check after a refusal means something: the previous case's
        // model would otherwise still be there.
        set_as_last_model(nullptr, 0);
        const int err = script(std::string(c.command) + " --quiet\n");
        if (!c.refuses) {
            EXPECT_EQ(err, 0) << sikvo_errmsg_get();
            ASSERT_NE(last_model(), nullptr);
            EXPECT_GT(last_model()->nobs, 0);
            continue;
        }
        EXPECT_EQ(err, ERR_MISSING_OBS);
        EXPECT_EQ(last_model(), nullptr);
        const std::string msg = sikvo_errmsg_get();
        EXPECT_NE(msg.find(std::string("at observation ") + c.first_hole), std::string::npos) << msg;
        EXPECT_NE(msg.find("consecutive"), std::string::npos) << msg;
    }
    // the same estimators run on a stretch without holes
    ASSERT_EQ(script("smpl 1999 2020\narima 1 0 0 ; y const --quiet\nar1 y const x1 --quiet\n"), 0)
        << sikvo_errmsg_get();
}

// Covers commands that start from a finished model with dropped rows: some refuse, the auxiliary
// regressions and omit keep the model's own sample, and forecasts stay aligned with their dates.
TEST_F(Holes, TestsAfterAModelWithDroppedObservations)
{
    open("ts");
    ASSERT_EQ(script("ols y const x1 x2 x3 --quiet\nscalar n0 = $nobs\n"), 0) << sikvo_errmsg_get();
    // residuals that are no consecutive series
    for (const char *t : {"modtest 1 --autocorr --quiet", "modtest 1 --arch --quiet", "cusum --quiet"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(script(std::string(t) + "\n"), ERR_MISSING_OBS);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find("consecutive"), std::string::npos) << sikvo_errmsg_get();
    }
    // the others on the estimation sample: the auxiliary regression has
    // the model's observations; omit keeps them although x1 had holes
    ASSERT_EQ(script("modtest --white --quiet\nmodtest --normality --quiet\nreset --quiet\n"), 0)
        << sikvo_errmsg_get();
    ASSERT_EQ(script("ols y const x1 x2 x3 --quiet\nomit x1 --quiet\nscalar n1 = $nobs\n"), 0) << sikvo_errmsg_get();
    EXPECT_EQ(sikvo_scalar_get_value("n1", nullptr), sikvo_scalar_get_value("n0", nullptr));
    MODEL *m = last_model();
    ASSERT_NE(m, nullptr);
    // Dropped are 1967, 1975, 1990 and 1998; 1961 lies before the first observation used. Without
    // x1 only 1975 and 1990 are holes, so a sample chosen afresh would print 2 here.
    EXPECT_NE(printed(m).find("Missing or incomplete observations dropped: 4"), std::string::npos) << printed(m);
    // forecasts line up with their observations; a missing one shows as NA
    ASSERT_EQ(script("ols y const x1 x2 --quiet\nfcast 1965 1976 --static\n"), 0) << sikvo_errmsg_get();
    const std::string table = sikvo_print_get_buffer(prn);
    EXPECT_EQ(table.find("nan"), std::string::npos) << table;
    // Picks the table line of one observation and splits it at blanks. Searching for the newline
    // and indentation as well ties the match to the start of a line; a date not found gives an
    // empty vector.
    auto row = [&table](const std::string &obs) {
        const size_t at = table.find("\n" + std::string(8, ' ') + obs);
        std::istringstream line(at == std::string::npos ? "" : table.substr(at + 1, table.find('\n', at + 1) - at - 1));
        std::vector<std::string> fields;
        for (std::string f; line >> f;) fields.push_back(f);
        return fields;
    };
    // x1 is missing in 1967: no forecast; y in 1975: a forecast without its actual
    EXPECT_EQ(row("1967"), (std::vector<std::string>{"1967", "6.157", "NA"})) << table;
    const std::vector<std::string> r1975 = row("1975");
    ASSERT_GE(r1975.size(), 3u) << table;
    EXPECT_EQ(r1975[1], "NA");
    EXPECT_TRUE(std::isfinite(std::stod(r1975[2]))) << table;
    // a variable added with holes of its own would change the sample
    ASSERT_EQ(script("series z9 = z2\nz9[20] = NA\nols y const x1 x2 --quiet\n"), 0);
    // z9 is missing at an observation the model used, so the larger model could not keep the same
    // rows.
    EXPECT_EQ(script("add z9 --quiet\n"), ERR_MISSING_OBS);
}

// Counts what smpl --no-missing leaves of 80 rows. The three holes of y and x1 lie in different
// rows, so 80 - 3 = 77; the empty list looks at the whole dataset and leaves 71.
TEST_F(Holes, NoMissingUsesTheListedSeries)
{
    open("cs");
    struct Case { const char *list; int n; };
    const Case cases[] = {
        {"y x1", 77},        // y at 15, x1 at 7 and 38
        {"yb", 79},
        {"x2 yt", 77},       // x2 at 1 and 30, yt at 21
        {"", 71},            // every series
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_EQ(script(std::string("smpl --full\nsmpl --no-missing ") + c.list + "\nscalar nn = $nobs\n"), 0)
            << sikvo_errmsg_get();
        EXPECT_EQ(sikvo_scalar_get_value("nn", nullptr), c.n);
    }
    // An unknown name has to be an error; treated as an empty list it would silently select on the
    // whole dataset.
    EXPECT_NE(script("smpl --full\nsmpl --no-missing nosuch\n"), 0);
    ASSERT_EQ(script("smpl --full\n"), 0);
}

} // namespace
