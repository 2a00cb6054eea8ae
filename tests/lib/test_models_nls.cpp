// Nonlinear blocks (nls, mle, gmm) against R, their errors, and the
// blocks of scripts.
#include "model_test_util.h"
#include "script_fixture.h"

namespace {

// Feeds nonlinear estimation blocks to the library line by line and compares the estimates,
// standard errors and fit statistics with R. The parameters are user scalars: set_start gives them
// their starting values, run_block passes the lines to the parser and then estimates, and the
// estimates are left in the same scalars. Because these scalars and the weight matrix W0 are
// global, each case sets its start anew and the tests that use run_block end by destroying the
// user variables. Further tests cover forecasts, failing blocks, saving a model, and blocks run
// from a script.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// Each call loads the results again and returns a map of its own.
auto ref = [] { return mt::load_results("models/nls-results.txt"); };

const char *const power_nls = "nls y = b0 + b1*x^b2";
const char *const poisson_ll = "mle ll = yc*(b0 + b1*x1 + b2*x2) - exp(b0 + b1*x1 + b2*x2)";
const char *const iv_gmm = "gmm e = y - b0 - b1*x1 - b2*x2";

// Starting values of the parameters b0, b1, b2.
void set_start(double b0, double b1, double b2)
{
    const std::pair<const char *, double> start[] = {{"b0", b0}, {"b1", b1}, {"b2", b2}};
    for (const auto &p : start) {
        // The function runs once per case, so from the second case on the scalars exist and are
        // overwritten instead of added.
        if (sikvo_is_scalar(p.first)) sikvo_scalar_set_value(p.first, p.second);
        else sikvo_scalar_add(p.first, p.second);
    }
}

int block_ci(const std::string &first)
{
    // The first three letters of the opening line choose the estimator. When they name no command
    // the lookup gives 0 and NLS is used, so a block with a wrong opening line can still be handed
    // to the parser, which is expected to refuse it.
    const int ci = sikvo_command_number(first.substr(0, 3).c_str());
    return ci ? ci : NLS;
}

// Feeds the lines to the core as the block editor does; the estimate.
MODEL run_block(dataset_record *d, const std::vector<std::string> &lines, sikvo_opt opt, int *perr)
{
    const int ci = block_ci(lines[0]);
    for (const std::string &l : lines) {
        // The first refused line ends the block: the later lines are not fed and nl_model is not
        // called. The caller still gets an initialised model carrying the error code, so it can be
        // wrapped and inspected like an estimated one.
        if ((*perr = nl_parse_line(ci, l.c_str(), d, nullptr)) != 0) {
            MODEL m;
            sikvo_model_init(&m, d);
            m.errcode = *perr;
            return m;
        }
    }
    MODEL m = nl_model(d, opt, nullptr);
    *perr = m.errcode;
    return m;
}

// The GMM weights of the first step, (Z'Z/n)^-1, as the matrix W0.
void add_first_step_weights(const std::vector<double> &w)
{
    sikvo_matrix *m = sikvo_matrix_alloc(4, 4);
    // The matrix is symmetric, so copying the 16 values straight through gives the same result by
    // rows or by columns.
    for (int i = 0; i < 16; i++) m->val[i] = w[(size_t) i];
    user_var_add_or_replace("W0", TYPE_MATRIX, m);
}

TEST(NonlinearBlocks, MatchR)
{
    auto r = ref();
    mt::Dset power = mt::load_table("models/nls.txt");
    mt::Dset count = mt::load_table("models/count.txt");
    mt::Dset small = mt::load_table("models/small.txt");
    // W0 has to exist before a gmm block is parsed, since its weights line refers to the matrix by
    // name.
    add_first_step_weights(r["gmm.W0"]);
    const std::vector<std::string> nls_derivs = {"deriv b0 = 1", "deriv b1 = x^b2",
                                                 "deriv b2 = b1*x^b2*log(x)"};
    const std::vector<std::string> mle_derivs = {"deriv b0 = yc - exp(b0 + b1*x1 + b2*x2)",
                                                 "deriv b1 = (yc - exp(b0 + b1*x1 + b2*x2))*x1",
                                                 "deriv b2 = (yc - exp(b0 + b1*x1 + b2*x2))*x2"};
    const std::vector<std::string> params = {"params b0 b1 b2"};
    // Four instruments for three parameters leave one overidentifying restriction, which is what
    // the J statistic tests, and they call for a 4 x 4 weight matrix.
    const std::vector<std::string> orthog = {"orthog e ; const x1 x3 wt", "weights W0", "params b0 b1 b2"};
    struct Case {
        const char *what;
        dataset_record *d;
        const char *first;
        // This is a reference, so the vectors of lines above must outlive the table.
        const std::vector<std::string> &rest;
        sikvo_opt opt;
        const char *coeff, *se;
        double se_tol;
    };
    // the Hessian of mle comes from differences of the gradient: 1e-5
    const Case cases[] = {
        {"nls numerical", power.get(), power_nls, params, OPT_NONE, "nls.coeff", "nls.se", 1e-6},
        {"nls derivatives", power.get(), power_nls, nls_derivs, OPT_NONE, "nls.coeff", "nls.se", 1e-6},
        {"nls robust", power.get(), power_nls, nls_derivs, OPT_R, "nls.coeff", "nls.hc1", 1e-6},
        {"mle opg", count.get(), poisson_ll, params, OPT_NONE, "mle.coeff", "mle.se_opg", 1e-6},
        {"mle opg derivatives", count.get(), poisson_ll, mle_derivs, OPT_NONE, "mle.coeff", "mle.se_opg", 1e-6},
        {"mle hessian", count.get(), poisson_ll, params, OPT_H, "mle.coeff", "mle.se_hessian", 1e-5},
        {"mle qml derivatives", count.get(), poisson_ll, mle_derivs, OPT_R, "mle.coeff", "mle.se_qml", 1e-5},
        {"gmm one-step", small.get(), iv_gmm, orthog, OPT_NONE, "gmm1.coeff", "gmm1.se", 1e-6},
        {"gmm two-step", small.get(), iv_gmm, orthog, OPT_T, "gmm2.coeff", "gmm2.se", 1e-6},
        {"gmm iterated", small.get(), iv_gmm, orthog, OPT_I, "gmmi.coeff", "gmmi.se", 1e-6},
    };
    set_optval_string(MLE, OPT_R, "");
    for (const Case &c : cases) {
        // The previous case left its estimates in the scalars; without a reset the next one would
        // start at or near a solution. The exponent of the power curve starts at 0.5, while the
        // slope b2 of the other models starts at 0.
        set_start(1, 1, block_ci(c.first) == NLS ? 0.5 : 0);
        std::vector<std::string> lines{c.first};
        lines.insert(lines.end(), c.rest.begin(), c.rest.end());
        int err = 0;
        mt::Model m(run_block(c.d, lines, c.opt, &err));
        ASSERT_EQ(err, 0) << c.what << ": " << sikvo_errmsg_get();
        ASSERT_EQ(m->ncoeff, 3) << c.what;
        EXPECT_EQ(m->ci, block_ci(c.first)) << c.what;
        mt::expect_vec(m->coeff, r[c.coeff], 1e-6, std::string(c.what) + " coeff");
        mt::expect_vec(m->sderr, r[c.se], c.se_tol, std::string(c.what) + " se");
        // the estimates stay in the parameter scalars
        int e = 0;
        // Index 1 of the R coefficients is b1, matching the order b0, b1, b2 used in the blocks.
        mt::expect_rel(sikvo_scalar_get_value("b1", &e), r[c.coeff][1], 1e-6, std::string(c.what) + " b1");
        char name[VNAMELEN];
        sikvo_model_get_param_name(&m.m, c.d, 2, name);
        EXPECT_STREQ(name, "b2") << c.what;
        const char *info = (const char *) sikvo_model_get_data(&m.m, "nlinfo");
        ASSERT_NE(info, nullptr) << c.what;
        // The stored text must begin with the function line and also contain the last line of the
        // block, so both ends of it are checked.
        EXPECT_EQ(std::string(info).find(c.first), 0u) << c.what;
        EXPECT_NE(strstr(info, c.rest.back().c_str()), nullptr) << c.what;
        switch (m->ci) {
        case NLS:
            mt::expect_rel(m->ess, r["nls.ssr"][0], 1e-9, "nls ssr");
            mt::expect_rel(m->rsq, r["nls.rsq"][0], 1e-9, "nls rsq");
            mt::expect_rel(m->lnL, r["nls.lnl"][0], 1e-9, "nls lnL");
            break;
        case MLE:
            mt::expect_rel(m->lnL, r["mle.lnl"][0], 1e-10, "mle lnL");
            break;
        default:
            // Among the gmm cases the option is nonzero for the two-step and iterated ones, and
            // each is compared with its own J statistic.
            if (c.opt) {
                mt::expect_rel(m->chisq, r[c.opt == OPT_T ? "gmm2.J" : "gmmi.J"][0], 1e-6, "gmm J");
            } else {
                EXPECT_TRUE(std::isnan(m->chisq)) << "no J test after one step";
            }
        }
        auto pr = mt::buffer_prn();
        ASSERT_EQ(printmodel(&m.m, c.d, OPT_NONE, pr.get()), 0);
        // The printed model must name its estimator, which also shows that the printer handles
        // each of these model types.
        EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), estimator_string(&m.m, nullptr)), nullptr);
    }
    // Removes b0, b1, b2 and W0 so that a later test does not find them.
    destroy_user_vars();
}

// Out of sample the forecast is the function at the estimates, as R
// computes them; the parameter scalars keep what they held before it.
TEST(NonlinearBlocks, ForecastsMatchR)
{
    auto r = mt::load_results("models/nls-fcast.txt");
    mt::Dset power = mt::load_table("models/nls.txt");
    dataset_record *d = power.get();
    ASSERT_EQ(d->n, 40);
    // Observations 0 to 33 are used for the fit and the last six, 34 to 39, are held out for the
    // forecast.
    d->t2 = 33;
    set_start(1.3, 3.6, 0.55);
    int err = 0;
    mt::Model m(run_block(d, {power_nls, "params b0 b1 b2"}, OPT_NONE, &err));
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    mt::expect_vec(m->coeff, r["fcast.coeff"], 1e-6, "coeff");
    // The sample is widened again after the estimation, so that the forecast range lies inside it.
    d->t2 = d->n - 1;
    // A value far from the estimate shows where the forecast takes its parameters from: with 99
    // for b1 it would miss R's numbers. The same value must be there again after the call.
    sikvo_scalar_set_value("b1", 99);
    int flags = 0, dt2 = 0, st2 = 0;
    forecast_options_for_model(&m.m, d, &flags, &dt2, &st2);
    // With the sample reaching to the end of the data, the last forecast observation is n - 1 =
    // 39.
    EXPECT_EQ(st2, 39);
    FITRESID *fr = get_forecast(&m.m, 34, 39, 0, d, OPT_NONE, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    // The fitted array is indexed by observation, so the first forecast is found at offset 34.
    mt::expect_vec(fr->fitted + 34, r["fcast.yhat"], 1e-6, "forecasts");
    EXPECT_DOUBLE_EQ(fr->actual[35], d->Z[1][35]);
    free_fit_resid(fr);
    EXPECT_EQ(sikvo_scalar_get_value("b1", &err), 99.0);
    // a parameter that is no longer a scalar: an error, no forecast
    user_var_delete_by_name("b2", nullptr);
    // The estimates are still in the model, but the forecast evaluates the function by parameter
    // name, so the missing scalar must stop it and be named in the message.
    fr = get_forecast(&m.m, 34, 39, 0, d, OPT_NONE, &err);
    EXPECT_NE(err, 0);
    EXPECT_EQ(fr, nullptr);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("b2"), std::string::npos) << sikvo_errmsg_get();
    destroy_user_vars();
}

TEST(NonlinearBlocks, BadBlocksFailWithoutModel)
{
    mt::Dset power = mt::load_table("models/nls.txt");
    mt::Dset small = mt::load_table("models/small.txt");
    // The message field is a fragment to be found in the error text, so the rest of the wording is
    // free to change.
    struct Case {
        const char *what;
        dataset_record *d;
        std::vector<std::string> lines;
        const char *msg;
        int maxiter = 0;           // bfgs_maxiter for the case, 0 the default
        bool stop = false;         // a stop request is pending
    };
    const Case cases[] = {
        {"unknown parameter", power.get(), {power_nls, "params b0 b1 bz"}, "'bz' is not a scalar"},
        {"unknown deriv parameter", power.get(), {power_nls, "deriv bz = 1"}, "'bz' is not a scalar"},
        {"no params", power.get(), {power_nls}, "no parameters"},
        {"partial derivatives", power.get(), {power_nls, "deriv b0 = 1", "params b1 b2"}, "no derivative"},
        {"unknown line", power.get(), {power_nls, "orthog e ; const"}, "unexpected line"},
        {"lines before the function", power.get(), {"params b0 b1"}, "must begin"},
        {"no series on the left", power.get(), {"nls yy = b0*x", "params b0"}, "not a series"},
        {"non-finite criterion", power.get(), {"nls y = b0 + log(-b1*x)", "params b0 b1"}, "not finite"},
        {"non-finite likelihood", power.get(), {"mle ll = log(-b0*x)", "params b0"}, "not finite"},
        {"gmm without conditions", small.get(), {iv_gmm, "params b0 b1 b2"}, "orthogonality"},
        {"gmm weights of the wrong size", small.get(), {iv_gmm, "orthog e ; const x1 x3", "weights W0",
                                                        "params b0 b1 b2"}, "3 x 3"},
        {"nls no convergence", power.get(), {power_nls, "params b0 b1 b2"}, "no convergence", 1},
        {"mle no convergence", power.get(), {"mle ll = -(y - b0 - b1*x^b2)^2", "params b0 b1 b2"},
         "no convergence", 1},
        {"stopped", power.get(), {power_nls, "params b0 b1 b2"}, "Stopped", 0, true},
    };
    // A 4 x 4 matrix is right for four instruments; the case with three, const, x1 and x3, uses it
    // to provoke the size error.
    add_first_step_weights(std::vector<double>(16, 1.0));
    for (const Case &c : cases) {
        set_start(1, 1, 0.5);
        // The limit is set for every case, so the single iteration of the convergence cases does
        // not carry over to the one after them.
        libset_set_int(BFGS_MAXITER, c.maxiter ? c.maxiter : 500);
        // The request is pending before the first line is fed and must be used up by the time the
        // block has failed.
        set_user_stop(c.stop ? 1 : 0);
        int err = 0;
        mt::Model m(run_block(c.d, c.lines, OPT_NONE, &err));
        EXPECT_NE(err, 0) << c.what;
        // A failed block must leave no coefficients, whether it was refused by the parser or
        // stopped during estimation.
        EXPECT_EQ(m->coeff, nullptr) << c.what;
        EXPECT_NE(strstr(sikvo_errmsg_get(), c.msg), nullptr) << c.what << ": " << sikvo_errmsg_get();
        EXPECT_EQ(get_user_stop(), 0) << c.what << ": a stop request is used once";
        int e = 0;
        // The value 0.5 from set_start must survive even when the iterations had begun, so trial
        // values may not remain in the scalars.
        EXPECT_EQ(sikvo_scalar_get_value("b2", &e), 0.5) << c.what << ": the starting values stay";
        // nothing of the failed block is left for the next one
        mt::Model next(nl_model(c.d, OPT_NONE, nullptr));
        // Calling the estimator with no lines fed has to fail; a success would mean that it picked
        // up the old block.
        EXPECT_NE(next->errcode, 0) << c.what;
    }
    // The limit is a library setting, so it is put back to 500 for the tests that follow.
    libset_set_int(BFGS_MAXITER, 500);
    destroy_user_vars();
}

TEST(NonlinearBlocks, SavedModelKeepsItsBlock)
{
    mt::Dset power = mt::load_table("models/nls.txt");
    set_start(1, 1, 0.5);
    int err = 0;
    mt::Model m(run_block(power.get(), {power_nls, "params b0 b1 b2"}, OPT_NONE, &err));
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    // The model that comes back is separate from m and is freed at the end of the test.
    MODEL *back = mt::session_round_trip(&m.m, power.get());
    ASSERT_NE(back, nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(back->ci, NLS);
    // Exact equality is intended: saving and loading must not round the coefficients.
    EXPECT_EQ(back->coeff[2], m->coeff[2]);
    const char *info = (const char *) sikvo_model_get_data(back, "nlinfo");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, (const char *) sikvo_model_get_data(&m.m, "nlinfo"));
    sikvo_model_free(back);
    destroy_user_vars();
}

struct NonlinearScript : dataset_script_fixture {};

TEST_F(NonlinearScript, BlocksEstimateAtTheirEndLine)
{
    auto r = ref();
    // Put before each script, these lines open the data and set the starting values again, so the
    // scripts do not depend on what an earlier one left in the scalars.
    const std::string open = "open \"" + test_fixture_path("models/nls.txt") + "\"\n"
                             "scalar b0 = 1\nscalar b1 = 1\nscalar b2 = 0.5\n";
    ASSERT_EQ(script(open + "nls y = b0 + b1*x^b2   # the power curve\n"
                            "  deriv b0 = 1\n  deriv b1 = x^b2\n  deriv b2 = b1*x^b2*log(x)\n"
                            "end nls --robust\n"),
              0)
        << sikvo_errmsg_get();
    int type = 0;
    // The pointer is kept for the failing scripts below, where the last model must still be this
    // same object.
    MODEL *pmod = (MODEL *) get_last_model(&type);
    ASSERT_NE(pmod, nullptr);
    ASSERT_EQ(pmod->ci, NLS);
    // The option stands on the end line, so this shows that it reaches the estimation, as do the
    // HC1 standard errors compared below.
    EXPECT_TRUE(pmod->opt & OPT_R);
    mt::expect_vec(pmod->coeff, r["nls.coeff"], 1e-6, "script coeff");
    mt::expect_vec(pmod->sderr, r["nls.hc1"], 1e-6, "script se");
    EXPECT_NE(strstr(sikvo_print_get_buffer(prn), "NLS"), nullptr);

    // an error inside a block closes it: the end line then has no block
    const struct {
        const char *what, *text;
    } bad[] = {
        {"unknown parameter", "nls y = b0 + b1*x^b2\n  params b0 b1 bz\nend nls\n"},
        {"unknown option", "nls y = b0 + b1*x^b2\n  params b0 b1 b2\nend nls --nonesuch\n"},
        {"end without block", "end nls\n"},
    };
    for (const auto &b : bad) {
        // The text after the opening lines decides the outcome, since the same opening lines
        // already ran without error in the script above.
        EXPECT_NE(script(open + b.text), 0) << b.what;
        EXPECT_EQ(get_last_model(&type), pmod) << b.what << ": no new model";
    }
}

} // namespace
