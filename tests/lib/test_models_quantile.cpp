// LAD and quantile regression against R's exact fits, iid standard errors
// and rank-inversion intervals, over one quantile or several, and the
// errors of bad quantiles and bad interval requests.
#include "model_test_util.h"
#include "script_fixture.h"

namespace {

// Fits quantile regressions on a small table and compares coefficients, standard errors and
// intervals with stored R results. Most tests call quantreg_driver directly with the quantiles as
// text and read the returned model; one goes through the script command. An interval's level isn't
// an argument of the driver: it is stored with set_optval_double beforehand, and OPT_I asks for
// it. This variable exists so that the library environment is registered during static
// initialisation, before the tests run; GoogleTest then owns the object.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Each case is checked by its estimates and also by the minimised objective, recomputed from the
// residuals.
TEST(Quantile, FitsAndErrorsMatchR)
{
    auto r = mt::load_results("models/rq-results.txt");
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    // A null tau selects lad_model instead of the driver. t2 is the last observation used, counted
    // from 0 and inclusive, so the first case fits 29 rows and the others 30.
    struct Case { const char *key; const char *tau; int t2; } cases[] = {
        {"rq50", nullptr, 28},      // LAD
        {"rq20", "0.2", 29},
        {"rq55", "{0.55}", 29},
        {"rq75", "0.75", 29},
    };
    for (const Case &c : cases) {
        // The sample end is read from the dataset, so it has to be set before estimation.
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
        // A residual is weighted by tau if it is not negative and by tau - 1 if it is, so no term
        // is below zero. At tau 0.2 a residual of 5 adds 1 and one of -5 adds 4.
        for (int t = 0; t <= c.t2; t++) check += m->uhat[t] * (tau - (m->uhat[t] < 0));
        mt::expect_rel(check, r[k + ".check"][0], 1e-10, k + " check function");
        // At tau 0.5 each term is half the absolute residual, hence the factor 2.
        if (!c.tau) mt::expect_rel(m->ladsum, 2 * check, 1e-10, "LAD sum of absolute residuals");
        auto pr = mt::buffer_prn();
        ASSERT_EQ(printmodel(&m.m, d.get(), OPT_NONE, pr.get()), 0);
    }
}

TEST(Quantile, BadQuantilesAreRefused)
{
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1");
    // Quantiles must lie strictly between 0 and 1, so 0 itself is refused, as are text that is no
    // number and an empty set.
    for (const char *tau : {"1.5", "0", "abc", "", "{}"}) {
        mt::Model m(quantreg_driver(tau, l.data(), d.get(), OPT_NONE, nullptr));
        EXPECT_NE(m->errcode, 0) << tau;
        // A refused model must carry no coefficients that a caller could mistake for estimates.
        EXPECT_EQ(m->coeff, nullptr) << tau;
    }
}

// Gives null when the model holds nothing under the key. The matrix stays with the model: don't
// free it or use it after the model is gone.
const sikvo_matrix *item(MODEL *pmod, const char *key)
{
    return static_cast<const sikvo_matrix *>(sikvo_model_get_data(pmod, key));
}

// The text is copied into the returned string before the print buffer is released. The check is an
// EXPECT because an ASSERT can't be used in a function that returns a value.
std::string printed(MODEL *pmod, const dataset_record *d)
{
    auto pr = mt::buffer_prn();
    EXPECT_EQ(printmodel(pmod, d, OPT_NONE, pr.get()), 0);
    return sikvo_print_get_buffer(pr.get());
}

TEST(Quantile, SeveralQuantilesMatchR)
{
    auto r = mt::load_results("models/rq-mnl-results.txt");
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    mt::Model m(quantreg_driver("{0.3, 0.6, 0.75}", l.data(), d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    const sikvo_matrix *tv = item(&m.m, "rq_tauvec"), *seq = item(&m.m, "rq_sequence");
    ASSERT_NE(tv, nullptr);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(tv->rows, 3);
    EXPECT_EQ(tv->val[1], 0.6);
    // Four coefficients at three quantiles make 12 rows, with the quantile varying fastest:
    // coefficient j at quantile i is in row 3 * j + i.
    ASSERT_EQ(seq->rows, 12);
    ASSERT_EQ(seq->cols, 2);
    mt::expect_vec(seq->val, r["seq.coeff"], 1e-9, "coefficients by tau");
    // Matrices are stored by column, so the standard errors start right after the 12 coefficients.
    mt::expect_vec(seq->val + 12, r["seq.se"], 1e-9, "std. errors by tau");
    // the model's own estimates are those at the first tau
    for (int j = 0; j < 4; j++) mt::expect_rel(m->coeff[j], seq->val[3 * j], 1e-14, "first tau");
    EXPECT_EQ(m->tau, 0.3);
    const std::string text = printed(&m.m, d.get());
    // With several quantiles the printout is a table with a row for each tau, so the single tau
    // line and the check function sum must be absent.
    EXPECT_EQ(text.find("tau = "), std::string::npos) << text;
    EXPECT_NE(text.find("0.600"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sum of check function"), std::string::npos) << text;
    // one quantile carries no sequence
    mt::Model one(quantreg_driver("0.6", l.data(), d.get(), OPT_NONE, nullptr));
    EXPECT_EQ(item(&one.m, "rq_tauvec"), nullptr);
}

TEST(Quantile, RankInversionIntervalsMatchR)
{
    auto r = mt::load_results("models/rq-mnl-results.txt");
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    // The keys name the quantile, the level and the error assumption: OPT_R goes with the nid
    // references, and its absence with the iid ones.
    const struct {
        const char *tau;
        double level;
        sikvo_opt robust;
        const char *key;
    } cases[] = {
        {"0.25", 0.9, OPT_NONE, "ci.25.90.iid"},
        {"0.6", 0.9, OPT_NONE, "ci.60.90.iid"},
        {"0.6", 0.95, OPT_NONE, "ci.60.95.iid"},
        {"0.4", 0.9, OPT_R, "ci.40.90.nid"},
        {"0.75", 0.8, OPT_R, "ci.75.80.nid"},
    };
    for (const auto &c : cases) {
        const std::string k = c.key;
        // The stored level stays until it is set again, so each case sets its own before the fit.
        set_optval_double(QUANTREG, OPT_I, c.level);
        mt::Model m(quantreg_driver(c.tau, l.data(), d.get(), OPT_I | c.robust, nullptr));
        ASSERT_EQ(m->errcode, 0) << k << ": " << sikvo_errmsg_get();
        mt::expect_vec(m->coeff, r[k + ".coeff"], 1e-9, k + " coeff");
        const sikvo_matrix *ci = item(&m.m, "coeff_intervals");
        ASSERT_NE(ci, nullptr) << k;
        mt::expect_vec(ci->val, r[k + ".bounds"], 1e-8, k + " bounds");
        const std::string text = printed(&m.m, d.get());
        char head[64];
        snprintf(head, sizeof head, "With %g percent confidence intervals", 100 * c.level);
        EXPECT_NE(text.find(head), std::string::npos) << text;
    }
    // over several quantiles the bounds go into the sequence
    set_optval_double(QUANTREG, OPT_I, 0.9);
    mt::Model s(quantreg_driver("0.3 0.7", l.data(), d.get(), OPT_I, nullptr));
    ASSERT_EQ(s->errcode, 0) << sikvo_errmsg_get();
    const sikvo_matrix *seq = item(&s.m, "rq_sequence");
    ASSERT_NE(seq, nullptr);
    // With intervals the standard errors give way to two columns, so the three hold coefficient,
    // lower bound and upper bound.
    ASSERT_EQ(seq->cols, 3);
    for (int t = 0; t < 2; t++) {
        const std::vector<double> &want = r[t == 0 ? "seqci.30" : "seqci.70"];
        for (int j = 0; j < 4; j++) {
            // The sequence has 8 rows, so offsets 8 and 16 begin the second and third columns. For
            // j = 1 and t = 1 the lower bound is at 2 + 1 + 8 = 11. The reference lists four lower
            // bounds and then four upper ones.
            mt::expect_rel(seq->val[2 * j + t + 8], want[(size_t) j], 1e-8, "sequence lower");
            mt::expect_rel(seq->val[2 * j + t + 16], want[(size_t) j + 4], 1e-8, "sequence upper");
        }
    }
}

// Starts with no data of its own; each script opens the table itself.
struct QuantileScript : dataset_script_fixture {};

TEST_F(QuantileScript, IntervalLevelComesFromTheOption)
{
    const std::string open = std::string("open ") + test_fixture_path("models/small.txt") + "\n";
    // The bare option must give 90 percent even straight after a run at 95, so a level given once
    // must not carry over. Without the option the table shows standard errors.
    const struct { const char *opt, *want; } cases[] = {
        {" --intervals=0.95", "With 95 percent"},
        {" --intervals", "With 90 percent"},
        {"", "std. error"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(script(open + "quantreg 0.6 y const x1 x2 x3" + c.opt + "\n"), 0) << c.opt << sikvo_errmsg_get();
        const std::string out = sikvo_print_get_buffer(prn);
        EXPECT_NE(out.find(c.want), std::string::npos) << c.opt << "\n" << out;
    }
}

TEST(Quantile, BadIntervalRequestsAreRefused)
{
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2");
    std::vector<int> only_const = mt::list_of(d.get(), "y const");
    // The level must be strictly between 0 and 1, so 1.0 is refused as well.
    for (double level : {1.5, -0.2, 1.0}) {
        set_optval_double(QUANTREG, OPT_I, level);
        mt::Model m(quantreg_driver("0.5", l.data(), d.get(), OPT_I, nullptr));
        EXPECT_EQ(m->errcode, ERR_INVALID_ARG) << level;
        EXPECT_EQ(m->coeff, nullptr) << level;
    }
    // A valid level is put back first, so that the refusal that follows can only come from the
    // list, whose sole regressor is the constant.
    set_optval_double(QUANTREG, OPT_I, 0.9);
    mt::Model one(quantreg_driver("0.5", only_const.data(), d.get(), OPT_I, nullptr));
    EXPECT_NE(one->errcode, 0);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "at least two regressors"), nullptr) << sikvo_errmsg_get();
}

} // namespace
