// The operations on each estimator's model by script: each pair of the
// table works, with its numbers checked, or fails with its reason; and
// the forecasts and re-estimates of the limited dependent variable models
// against R (scripts/make-model-ops-fixtures.R).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model_ops_table.h"
#include "model_test_util.h"
#include "script_fixture.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

using namespace model_ops;

struct ModelOps : dataset_script_fixture {
    // The row's data, then its model (saved as m0); false when either fails.
    bool estimate(const row &r)
    {
        if (script(data_lines(r.data), "data.inp") != 0) return false;
        if (r.data == TS_DATA) mark_midas_list(d.get());
        return script(saved_estimate(r, "m0"), "est.inp") == 0;
    }

    MODEL *last()
    {
        int type = 0;
        void *obj = get_last_model(&type);
        return type == OBJ_MODEL ? static_cast<MODEL *>(obj) : nullptr;
    }

    MODEL *saved()
    {
        int type = 0;
        return static_cast<MODEL *>(sikvo_get_object_and_type("m0", &type));
    }

    std::string printed() { return sikvo_print_get_buffer(prn); }

    // The squared z (or t) of a coefficient of the model.
    static double z2(const MODEL *pmod, const dataset_record *dset, const char *name)
    {
        const int i = sikvo_model_get_param_number(pmod, dset, name);
        return i < 0 ? NAN : std::pow(pmod->coeff[i] / pmod->sderr[i], 2);
    }

    void check_result(const row &r, op o);
};

// A model checked against R: its key in the fixture, its estimation and
// the relative tolerance.
struct r_case {
    const char *key, *estimate;
    double tol;
    const char *setup = "";   // lines between the data and the model
};

int finite_count(const double *x, int t1, int t2)
{
    int n = 0;
    for (int t = t1; t <= t2; t++) n += std::isfinite(x[t]) ? 1 : 0;
    return n;
}

// What an operation that works leaves behind, checked against what the
// models themselves say.
void ModelOps::check_result(const row &r, op o)
{
    MODEL *m0 = saved(), *now = last();
    ASSERT_NE(m0, nullptr);
    ASSERT_NE(now, nullptr);
    switch (o) {
    case FC_IN: case FC_OUT: {
        std::vector<double> fc = series("fc");
        ASSERT_EQ((int) fc.size(), d->n);
        int t1 = 0, t2 = 0, n = 0;
        for (int t = 0; t < d->n; t++) {
            if (!std::isfinite(fc[(size_t) t])) continue;
            if (n++ == 0) t1 = t;
            t2 = t;
        }
        EXPECT_GT(n, 0) << "no forecast" << printed();
        if (o == FC_IN) {
            // over the sample the forecast is the model's own fitted value
            for (int t = t1; t <= t2; t++) {
                if (!std::isfinite(m0->yhat[t])) continue;
                EXPECT_NEAR(fc[(size_t) t], m0->yhat[t], 1e-9 * (1 + std::fabs(m0->yhat[t]))) << "obs " << t + 1;
            }
        } else {
            EXPECT_GT(t1, m0->t2) << "the forecast is outside the sample";
        }
        break;
    }
    case OP_ADD: {
        // a new model with the variable, tested by the Wald statistic of
        // its coefficient there
        // (a multinomial model gets a coefficient per outcome: R checks it)
        ASSERT_NE(now, m0);
        const int extra = now->ncoeff - m0->ncoeff;
        EXPECT_GE(extra, 1);
        ASSERT_GE(m0->ntests, 1);
        const ModelTest &t = m0->tests[m0->ntests - 1];
        EXPECT_EQ(t.type, TEST_ADD);
        EXPECT_EQ(t.dfn, extra);
        if (extra == 1) EXPECT_NEAR(t.value, z2(now, d.get(), r.add), 1e-6 * t.value);
        break;
    }
    case OP_OMIT: {
        ASSERT_NE(now, m0);
        const int fewer = m0->ncoeff - now->ncoeff;
        EXPECT_GE(fewer, 1);
        EXPECT_LT(sikvo_model_get_param_number(now, d.get(), r.omit), 0);
        ASSERT_GE(m0->ntests, 1);
        const ModelTest &t = m0->tests[m0->ntests - 1];
        EXPECT_EQ(t.type, TEST_OMIT);
        EXPECT_EQ(t.dfn, fewer);
        if (fewer == 1) EXPECT_NEAR(t.value, z2(m0, d.get(), r.omit), 1e-6 * t.value);
        break;
    }
    case WALD: {
        // one restriction: the statistic is the squared z of b[2]
        const std::string out = printed();
        const size_t p = out.find("Test statistic:");
        ASSERT_NE(p, std::string::npos) << out;
        const size_t eq = out.find("= ", p);
        const double stat = atof(out.c_str() + eq + 2);
        const double want = std::pow(m0->coeff[1] / m0->sderr[1], 2);
        EXPECT_NEAR(stat, want, 1e-5 * want) << out;
        break;
    }
    case FULL: {
        // the restricted model replaces the last one, b[2] held at 0 with no
        // variance, the other coefficients estimated again; where the model
        // has a log-likelihood the likelihood-ratio test is twice the fall
        ASSERT_NE(now, m0);
        ASSERT_EQ(now->ncoeff, m0->ncoeff);
        EXPECT_EQ(now->coeff[1], 0.0);
        EXPECT_EQ(now->sderr[1], 0.0);
        for (int i = 0; i < now->ncoeff; i++) {
            if (i != 1) EXPECT_GT(now->sderr[i], 0.0) << "coefficient " << i;
        }
        const std::string out = printed();
        const size_t p = out.find("Likelihood ratio test: chi^2(1) = ");
        if (!std::isfinite(m0->lnL) || (m0->ci == OLS || m0->ci == WLS)) {
            EXPECT_EQ(p, std::string::npos) << out;
            break;
        }
        ASSERT_NE(p, std::string::npos) << out;
        const double lr = atof(out.c_str() + p + 34), want = 2 * (m0->lnL - now->lnL);
        EXPECT_GT(want, 0);
        EXPECT_NEAR(lr, want, 1e-5 * want) << out;
        break;
    }
    case YHAT: case UHAT: {
        std::vector<double> v = series(o == YHAT ? "yy" : "uu");
        ASSERT_EQ((int) v.size(), d->n);
        EXPECT_GT(finite_count(v.data(), m0->t1, m0->t2), m0->nobs / 2);
        break;
    }
    default:
        break;
    }
}

TEST_F(ModelOps, EveryEstimatorAndOperation)
{
    for (const row &r : rows) {
        for (int i = 0; i < N_OPS; i++) {
            const op o = (op) i;
            SCOPED_TRACE(std::string(r.name) + " / " + op_word(o));
            ASSERT_TRUE(estimate(r)) << sikvo_errmsg_get();
            std::string lines = op_lines(r, o);
            if (o == FC_IN || o == FC_OUT) lines += "smpl --full\nseries fc = $fcast\n";
            const int err = script(lines, "op.inp");
            if (r.refused[o] == nullptr) {
                EXPECT_EQ(err, 0) << sikvo_errmsg_get();
                if (err == 0) check_result(r, o);
            } else {
                EXPECT_NE(err, 0);
                const std::string msg = sikvo_errmsg_get();
                EXPECT_EQ(msg.substr(0, msg.find('\n')), op_word(o) + ": " + r.refused[o]);
            }
            sikvo_error_clear();
            sikvo_clear_object_stack();
        }
    }
}

// The forecasts outside the sample as R computes them: the latent mean
// of tobit and interval models, the median duration, the logistic curve
// and the index of an ordered logit.
TEST_F(ModelOps, ForecastsOfLimitedDependentModelsMatchR)
{
    auto ref = mt::load_results("models/modelops-results.txt");
    const r_case cases[] = {
        {"tobit.fc", "tobit yt X", 1e-6},
        {"intreg.fc", "intreg lo hi X", 1e-6},
        {"duration.fc", "duration dur X ; cens", 1e-5},
        {"logistic.fc", "logistic ys X --ymax=100", 1e-9},
        {"ologit.fc", "logit yo X", 1e-5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(script(data_lines(CS_DATA)), 0) << sikvo_errmsg_get();
        ASSERT_EQ(script(std::string(c.estimate) + " --quiet\nfcast 181 200 --quiet\nsmpl --full\nseries fc = $fcast\n"), 0)
            << sikvo_errmsg_get();
        std::vector<double> fc = series("fc");
        const std::vector<double> &want = ref.at(c.key);
        ASSERT_EQ(want.size(), 20u);
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_NEAR(fc[180 + i], want[i], c.tol * (1 + std::fabs(want[i]))) << "obs " << 181 + i;
        }
    }
}

// Regression errors autoregressive at lags 1 and 4 (ar-errors.txt) are
// forecast with their autoregression carried on from the last residuals,
// as R's conditional least squares fit forecasts them; within the sample
// the forecasts are the model's fitted values. With lag 1 alone the model
// is the AR(1)-errors model, whose forecasts and standard errors it gives.
TEST_F(ModelOps, ForecastsOfAutoregressiveErrorsMatchR)
{
    auto ref = mt::load_results("models/modelops-results.txt");
    const std::string data = "open \"" + test_fixture_path("models/ar-errors.txt") +
                             "\" --quiet\nsetobs 1 1 --time-series\nsmpl 1 180\n";
    const std::string fc = "fcast 181 200 --quiet\nsmpl --full\nseries fc = $fcast\nseries se = $fcse\n";
    ASSERT_EQ(script(data + "ar 1 4 ; ya const x1 x2 --quiet\nseries yy = $yhat\nfcast 6 180 --static --quiet\n"
                            "smpl --full\nseries fin = $fcast\nsmpl 1 180\n" + fc),
              0)
        << sikvo_errmsg_get();
    const std::vector<double> &b = ref.at("arerr.coeff"), &want = ref.at("arerr.fc");
    const MODEL *m = last();
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(m->coeff[i], b[(size_t) i], 1e-5 * (1 + std::fabs(b[(size_t) i])));
    ASSERT_NE(m->arinfo, nullptr);
    EXPECT_NEAR(m->arinfo->rho[0], b[3], 1e-5);
    EXPECT_NEAR(m->arinfo->rho[1], b[4], 1e-5);
    const std::vector<double> f = series("fc"), yy = series("yy"), fin = series("fin");
    ASSERT_EQ(want.size(), 20u);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_NEAR(f[180 + i], want[i], 1e-5 * (1 + std::fabs(want[i]))) << "obs " << 181 + i;
    }
    for (int t = 5; t < 180; t++) EXPECT_NEAR(fin[(size_t) t], yy[(size_t) t], 1e-9) << "obs " << t + 1;
    // one lag: the AR(1)-errors model's forecasts and standard errors
    ASSERT_EQ(script(data + "ar 1 ; ya const x1 x2 --quiet\n" + fc + "series fc_ar = fc\nseries se_ar = se\n"
                            "smpl 1 180\nar1 ya const x1 x2 --quiet\n" + fc),
              0)
        << sikvo_errmsg_get();
    const std::vector<double> f1 = series("fc_ar"), s1 = series("se_ar"), f2 = series("fc"), s2 = series("se");
    for (int t = 180; t < 200; t++) {
        EXPECT_NEAR(f1[(size_t) t], f2[(size_t) t], 1e-5) << "obs " << t + 1;
        EXPECT_NEAR(s1[(size_t) t], s2[(size_t) t], 1e-5) << "obs " << t + 1;
    }
    EXPECT_GT(s1[199], s1[180]);
}

// Adding z1 and omitting x2 re-estimate the model as R estimates it, and
// the Wald statistics are R's (over all of a variable's coefficients in
// the multinomial logit); an ARIMA model on lags 1 and 3 keeps its lags.
TEST_F(ModelOps, AddOmitOfLimitedDependentModelsMatchR)
{
    auto ref = mt::load_results("models/modelops-results.txt");
    const r_case cases[] = {
        {"tobit", "tobit yt X", 1e-5},
        {"intreg", "intreg lo hi X", 1e-5},
        {"duration", "duration dur X ; cens", 1e-4},
        {"logistic", "logistic ys X --ymax=100", 1e-8},
        {"rq", "quantreg 0.5 ys X", 1e-6},
        {"mnl", "logit ym X --multinomial", 1e-5},
        {"arima", "arima 1 0 0 ; yt X", 1e-4, "setobs 4 1950:1 --time-series\n"},
        {"arima13", "arima {1 3} 0 0 ; yt X", 1e-4, "setobs 4 1950:1 --time-series\n"},
    };
    for (const auto &c : cases) {
        for (bool adding : {true, false}) {
            const std::string k = std::string(c.key) + (adding ? ".add" : ".omit");
            SCOPED_TRACE(k);
            ASSERT_EQ(script(data_lines(CS_DATA) + "smpl --full\n"), 0) << sikvo_errmsg_get();
            sikvo_error_clear();
            ASSERT_EQ(script(std::string(c.setup) + "m0 <- " + std::string(c.estimate) + " --quiet\n" + (adding ? "add z1" : "omit x2") +
                             " --quiet\n"),
                      0)
                << sikvo_errmsg_get();
            MODEL *now = last(), *m0 = saved();
            ASSERT_NE(now, m0);
            const std::vector<double> &b = ref.at(k + ".coeff");
            ASSERT_GE(now->ncoeff, (int) b.size());
            mt::expect_vec(now->coeff, b, c.tol, "coefficients");
            if (ref.count(k + ".wald")) {
                ASSERT_GE(m0->ntests, 1);
                mt::expect_rel(m0->tests[m0->ntests - 1].value, ref.at(k + ".wald")[0], 10 * c.tol, "Wald");
            }
            sikvo_clear_object_stack();
        }
    }
}

// Restricted estimates of the models fitted by maximum likelihood, of
// 2SLS, LIML and IV GMM, of quantile regression and of least squares with estimated weights, as R fits them with the restrictions written into the design
// (scripts/make-restricted-ml-fixtures.R): A, equal slopes of x1 and x2;
// B, the slope of x1 held at 0.5; C, the selection slope of z1 held at 0.5;
// M and N, the same two on the slopes of x1 of a multinomial logit and
// probit; P and Q, equal slopes of value and capital and that of value
// held at 0.05, on the linear panel models of the balanced panel; V,
// alpha(1) + beta(1) = 0.95 in a GARCH(1,1); in MIDAS models H, equal
// coefficients of the high-frequency lags 1 and 2, S, the second
// exponential Almon parameter at 0, and T, the slope of the term at 1.5;
// d, e and r on a bivariate probit: the slopes of x1 equal across its
// equations, the first equation's slope of x2 held at 0.5, and rho = 0
// (where the test of rho = 0 is left out; under the other two it is the
// test within the restricted model).
TEST_F(ModelOps, RestrictedEstimatesMatchR)
{
    auto ref = mt::load_results("models/restricted-ml-results.txt");
    // the monthly values of a MIDAS term with weights 0.5, 0.3, 0.2 in ym
    const char *midas_series = "series hx2 = sin(0.7*obs)\n"
                               "series ym = yt + 1.5*(0.5*z1 + 0.3*dur + 0.2*hx2)\n"
                               "list HX = z1 dur hx2\n";
    const struct {
        const char *key, *estimate;
        double tol;
        const char *restrictions;
        const char *setup = "";
        data_kind data = CS_DATA;
    } cases[] = {
        {"logit", "logit yb1 X", 1e-7, "AB"},
        {"probit", "probit yb1 X", 1e-7, "AB"},
        {"poisson", "poisson yc X", 1e-7, "AB"},
        {"poisson_off", "poisson yc X ; lex", 1e-7, "AB", "series lex = log(1 + z1^2)\n"},
        {"negbin", "negbin yc X", 1e-6, "AB"},
        {"tobit", "tobit yt X", 1e-6, "AB"},
        {"tobit_qml", "tobit yt X --robust", 1e-6, "AB"},
        {"intreg", "intreg lo hi X", 1e-6, "AB"},
        {"duration", "duration dur X ; cens", 1e-6, "AB"},
        {"ologit", "logit yo X", 1e-5, "AB"},
        {"oprobit", "probit yo X", 1e-5, "AB"},
        {"heckit", "heckit yh X ; sel const x1 z1", 1e-5, "AC"},
        {"mnl", "logit ym X --multinomial", 1e-6, "MN"},
        // simulated with the unrestricted model's draws
        {"mnp", "probit ym X --multinomial", 1e-6, "MN"},
        {"tsls", "tsls yt X ; const x1 z1 ys", 1e-9, "AB"},
        {"tsls_hc1", "tsls yt X ; const x1 z1 ys --robust", 1e-9, "AB"},
        {"ivgmm", "tsls yt X ; const x1 z1 ys --gmm", 1e-9, "AB"},
        // A ties an exogenous to an endogenous coefficient
        {"liml", "tsls yt X ; const x1 z1 ys --liml", 1e-9, "AB"},
        {"liml_hc1", "tsls yt X ; const x1 z1 ys --liml --robust", 1e-9, "AB"},
        // R's standard errors come from a numeric Hessian of its optimiser
        {"arima", "arima 1 0 0 ; yt X", 1e-5, "AB", "setobs 4 1950:1 --time-series\n"},
        {"arima13", "arima {1 3} 0 0 ; yt X", 1e-5, "AB", "setobs 4 1950:1 --time-series\n"},
        {"arima13ma2", "arima {1 3} 0 {2} ; yt X", 1e-5, "AB", "setobs 4 1950:1 --time-series\n"},
        {"mpols", "mpols yt X", 1e-9, "AB"},
        {"logistic", "logistic ys X --ymax=100", 1e-9, "AB"},
        // rho converges to 1e-7 here, to 1e-12 in R
        {"ar1", "ar1 yt X", 1e-6, "AB", "setobs 4 1950:1 --time-series\n"},
        {"garch", "garch 1 1 ; z1 X", 1e-5, "ABV", "setobs 4 1950:1 --time-series\n"},
        {"garch_qml", "garch 1 1 ; z1 X --robust", 1e-5, "A", "setobs 4 1950:1 --time-series\n"},
        {"midas", "midasreg ym X ; mds(HX,0,2,0)", 1e-9, "ABH", midas_series, TS_DATA},
        {"midas_ea", "midasreg ym X ; mds(HX,0,2,1,2)", 1e-6, "ABST", midas_series, TS_DATA},
        {"midas_hx", "midasreg yt X ; mds(HX,2,4,1,2)", 1e-6, "BS", "smpl 1950:1 1994:4\n", TS_DATA},
        {"pooled", "panel inv X --pooled", 1e-9, "PQ", "", PANEL_DATA},
        {"fe", "panel inv X", 1e-9, "PQ", "", PANEL_DATA},
        {"re", "panel inv X --random-effects", 1e-9, "PQ", "", PANEL_DATA},
        {"biprobit", "biprobit yb1 yb2 X", 1e-6, "der"},
        {"lad", "lad ys X", 1e-9, "AB"},
        {"rq25", "quantreg 0.25 ys X", 1e-9, "AB"},
        {"rq_nid", "quantreg 0.5 ys X --robust", 1e-9, "AB"},
        {"hsk", "hsk yt X", 1e-9, "AB"},
        {"arch", "arch 1 yt X", 1e-9, "AB", "setobs 4 1950:1 --time-series\n"},
        // the iterations stop when the sum of squares settles to 1e-12
        {"ar14", "ar 1 4 ; yt X", 1e-6, "AB", "setobs 4 1950:1 --time-series\n"},
    };
    auto lines = [](char r) {
        switch (r) {
        case 'A': return " b[x1] - b[x2] = 0\n";
        case 'B': return " b[x1] = 0.5\n";
        case 'C': return " b[7] = 0.5\n";
        case 'M': return " b[2] - b[5] = 0\n";
        case 'P': return " b[value] - b[capital] = 0\n";
        case 'Q': return " b[value] = 0.05\n";
        case 'V': return " b[5] + b[6] = 0.95\n";
        case 'H': return " b[5] - b[6] = 0\n";
        case 'S': return " b[6] = 0\n";
        case 'T': return " b[4] = 1.5\n";
        case 'd': return " b[2] - b[5] = 0\n";
        case 'e': return " b[3] = 0.5\n";
        case 'r': return " b[7] = 0\n";
        default: return " b[2] = 0.5\n";
        }
    };
    for (const auto &c : cases) {
        for (const char *r = c.restrictions; *r; r++) {
            const std::string k = std::string(c.key) + "." + *r;
            SCOPED_TRACE(k);
            ASSERT_EQ(script(data_lines(c.data) + "smpl --full\n" + c.setup), 0) << sikvo_errmsg_get();
            if (c.data == TS_DATA) mark_midas_list(d.get());
            ASSERT_EQ(script(std::string("m0 <- ") + c.estimate + " --quiet\nrestrict --full --quiet\n" + lines(*r) +
                             "end restrict\n"),
                      0)
                << sikvo_errmsg_get();
            MODEL *now = last(), *m0 = saved();
            ASSERT_NE(now, m0);
            const std::vector<double> &b = ref.at(k + ".coeff");
            ASSERT_EQ(now->ncoeff, (int) b.size());
            mt::expect_vec(now->coeff, b, c.tol, "coefficients");
            mt::expect_vec(now->sderr, ref.at(k + ".se"), 100 * c.tol, "standard errors");
            if (ref.count(k + ".lnl")) mt::expect_rel(now->lnL, ref.at(k + ".lnl")[0], c.tol / 10, "log-likelihood");
            if (ref.count(k + ".lr_rho")) mt::expect_rel(now->chisq, ref.at(k + ".lr_rho")[0], 1e-5, "LR test of rho = 0");
            if (now->ci == BIPROBIT && *r == 'r') {
                EXPECT_FALSE(std::isfinite(now->chisq));
                EXPECT_EQ(now->rho, 0.0);
            }
            EXPECT_EQ(now->dfd, m0->dfd + 1);
            sikvo_clear_object_stack();
        }
    }
}

// The outer-product covariance of an ARIMA model is taken over the free
// parameters too: the restricted estimates are those of the Hessian
// covariance (the same likelihood), the tied coefficients share their
// standard error and the others have one of their own.
TEST_F(ModelOps, RestrictedArimaWithOuterProductCovariance)
{
    for (const char *lags : {"1", "{1 3}"}) {
        SCOPED_TRACE(lags);
        ASSERT_EQ(script(data_lines(TS_DATA) + "smpl --full\n"), 0) << sikvo_errmsg_get();
        std::vector<double> b[2];
        for (int opg = 0; opg < 2; opg++) {
            ASSERT_EQ(script(std::string("m0 <- arima ") + lags + " 0 0 ; yt X" + (opg ? " --opg" : "") +
                             " --quiet\nrestrict --full --quiet\n b[x1] - b[x2] = 0\nend restrict\n"),
                      0)
                << sikvo_errmsg_get();
            MODEL *now = last();
            ASSERT_NE(now, saved());
            b[opg].assign(now->coeff, now->coeff + now->ncoeff);
            const int k = now->ncoeff;
            EXPECT_NEAR(now->sderr[k - 1], now->sderr[k - 2], 1e-9 * now->sderr[k - 1]);
            for (int i = 0; i < k; i++) EXPECT_GT(now->sderr[i], 0.0) << "coefficient " << i;
            sikvo_clear_object_stack();
        }
        mt::expect_vec(b[1].data(), b[0], 1e-9, "coefficients");
    }
}

// Restrictions that cannot hold or cannot be imposed fail with a message
// and leave the model as it was.
TEST_F(ModelOps, BadRestrictionsOfMLModelsAreRefused)
{
    const char *ts = "setobs 4 1950:1 --time-series\n";
    const struct {
        const char *estimate, *lines, *message;
        const char *setup = "";
        data_kind data = CS_DATA;
    } cases[] = {
        {"logit yb1 X", " b[x1] = 0\n b[x1] = 1\n", "The restrictions are not linearly independent: they contradict each other"},
        {"tobit yt X", " b[x1] + b[x2] = 1\n 2*b[x1] + 2*b[x2] = 2\n", "The restrictions are not linearly independent"},
        {"poisson yc X", " b[const] = 0\n b[x1] = 0\n b[x2] = 1\n", "The restrictions fix every parameter of the model"},
        {"tobit yt X", " b[4] = 1\n", "The restricted estimates cannot be computed for these restrictions"},
        {"negbin yc X", " b[x1] - b[4] = 0\n", "The restricted estimates cannot be computed for these restrictions"},
        {"heckit yh X ; sel const x1 z1", " b[lambda] = 1\n", "The restricted estimates cannot be computed for these restrictions"},
        {"heckit yh X ; sel const x1 z1 --two-step", " b[x2] = 0\n", "a two-step Heckit model has no likelihood"},
        // alpha(0) must stay positive, alpha(1) and beta(1) not negative
        {"garch 1 1 ; z1 X", " b[4] = 0\n", "they leave no admissible values of the variance equation", ts},
        {"garch 1 1 ; z1 X", " b[5] + b[6] = -0.1\n", "they leave no admissible values of the variance equation", ts},
        // the restricted maximum has beta(1) = 0
        {"garch 1 1 ; z1 X", " b[5] = 0.2\n", "the likelihood rises toward the bound of beta(1) at zero", ts},
        // with the slope of the term at 0 its weights are not identified
        {"midasreg yt X ; mds(HX,2,4,1,2)", " b[4] = 0\n", "the parameters are not identified under the restrictions", "", TS_DATA},
        {"biprobit yb1 yb2 X", " b[2] - b[5] = 0\n b[5] - b[2] = 1\n", "they contradict each other"},
        {"probit ym X --multinomial", " b[2] = 0.5\n 2*b[2] = 1\n", "The restrictions are not linearly independent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.estimate) + ": " + c.lines);
        ASSERT_EQ(script(data_lines(c.data) + c.setup), 0) << sikvo_errmsg_get();
        if (c.data == TS_DATA) mark_midas_list(d.get());
        ASSERT_EQ(script(std::string("m0 <- ") + c.estimate + " --quiet\n"), 0) << sikvo_errmsg_get();
        MODEL *m0 = saved();
        EXPECT_NE(script("restrict --full --quiet\n" + std::string(c.lines) + "end restrict\n"), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos) << sikvo_errmsg_get();
        EXPECT_EQ(last(), m0);
        sikvo_error_clear();
        sikvo_clear_object_stack();
    }
}

// Fixed- and random-effects forecasts of the years after the sample:
// firms 1-5 over 1935-1941 estimate the model; their later years get the
// firm's own level as R computes it, firm 6 (not in the sample) no
// forecast and a note, and the sample keeps the fitted values.
TEST_F(ModelOps, PanelForecastsAfterTheSampleMatchR)
{
    auto ref = mt::load_results("models/modelops-results.txt");
    struct {
        const char *key, *option, *se_key;
    } cases[] = {
        {"panel.fe.fc", "", "panel.fe.se"},
        {"panel.re.fc", " --random-effects", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(script("open \"" + test_fixture_path("models/panel.txt") + "\" --quiet\n"
                         "setobs firm year --panel-vars\n"
                         "series y = firm < 6 && year <= 1941 ? inv : NA\n"
                         "m0 <- panel y const value capital" + c.option + " --quiet\n"
                         "fcast 1 60\n"
                         "series fc = $fcast\nseries se = $fcse\n"),
                  0)
            << sikvo_errmsg_get();
        EXPECT_NE(printed().find("Note: 10 observations belong to units that are not in the model's sample"),
                  std::string::npos) << printed();
        const std::vector<double> fc = series("fc"), se = series("se");
        const std::vector<double> &want = ref.at(c.key);
        ASSERT_EQ(want.size(), 15u);
        MODEL *m0 = saved();
        ASSERT_NE(m0, nullptr);
        size_t i = 0;
        for (int t = 0; t < 60; t++) {
            const int firm = t / 10 + 1, year = 1935 + t % 10;
            if (firm == 6) {
                EXPECT_FALSE(std::isfinite(fc[(size_t) t])) << "obs " << t + 1;
            } else if (year <= 1941) {
                EXPECT_NEAR(fc[(size_t) t], m0->yhat[t], 1e-9 * std::fabs(m0->yhat[t])) << "obs " << t + 1;
            } else {
                EXPECT_NEAR(fc[(size_t) t], want[i], 1e-8 * std::fabs(want[i])) << "obs " << t + 1;
                if (c.se_key != nullptr) {
                    const double s_want = ref.at(c.se_key)[i];
                    EXPECT_NEAR(se[(size_t) t], s_want, 1e-8 * s_want) << "obs " << t + 1;
                }
                i++;
            }
        }
        sikvo_clear_object_stack();
    }
}

// A MIDAS model with an unrestricted term takes low-frequency regressors
// in and out as R's least squares on the term's lags does; the series of
// a high-frequency term are refused with the reason.
TEST_F(ModelOps, AddOmitOfMidasRegressors)
{
    auto ref = mt::load_results("models/modelops-results.txt");
    struct {
        const char *line, *key, *refusal;
    } cases[] = {
        {"add yt", "midas.add", nullptr},
        {"omit x2", "midas.omit", nullptr},
        {"add z1", nullptr, "add: z1 is a high-frequency series: it enters a MIDAS model as a term mds(...) of a new estimate"},
        {"omit dur", nullptr, "omit: dur is in the high-frequency term of HX: estimate the model again without that term"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(script(data_lines(TS_DATA) + "smpl --full\nlist HX = dur yt2 z1\n"), 0) << sikvo_errmsg_get();
        mark_midas_list(d.get());
        ASSERT_EQ(script("m0 <- midasreg ys X ; mds(HX,1,3,0) --quiet\n"), 0) << sikvo_errmsg_get();
        const int err = script(std::string(c.line) + " --quiet\n");
        if (c.refusal != nullptr) {
            EXPECT_NE(err, 0);
            const std::string msg = sikvo_errmsg_get();
            EXPECT_EQ(msg.substr(0, msg.find('\n')), c.refusal);
        } else {
            ASSERT_EQ(err, 0) << sikvo_errmsg_get();
            MODEL *now = last(), *m0 = saved();
            ASSERT_NE(now, m0);
            mt::expect_vec(now->coeff, ref.at(std::string(c.key) + ".coeff"), 1e-9, "coefficients");
            ASSERT_GE(m0->ntests, 1);
            mt::expect_rel(m0->tests[m0->ntests - 1].value, ref.at(std::string(c.key) + ".wald")[0], 1e-7, "Wald");
        }
        sikvo_error_clear();
        sikvo_clear_object_stack();
    }
}

// A bivariate probit takes an added variable into each equation that
// lacks it and drops an omitted one from both: the new model is the one
// estimated directly with those lists, and the statistic is the Wald test
// of the variable's coefficients in the larger model.
TEST_F(ModelOps, AddOmitOfBivariateProbit)
{
    struct {
        const char *start, *line, *same_as, *restriction;
        int df;
    } cases[] = {
        {"biprobit yb1 yb2 X", "add z1", "biprobit yb1 yb2 X z1", "b[4] = 0\nb[8] = 0", 2},
        {"biprobit yb1 yb2 X z1", "omit z1", "biprobit yb1 yb2 X", "b[4] = 0\nb[8] = 0", 2},
        {"biprobit yb1 yb2 X ; const x1", "add x2", "biprobit yb1 yb2 X", "b[6] = 0", 1},
        {"biprobit yb1 yb2 X ; const x1", "omit x2", "biprobit yb1 yb2 const x1 ; const x1", "b[3] = 0", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.line);
        ASSERT_EQ(script(data_lines(CS_DATA) + "smpl --full\n"), 0) << sikvo_errmsg_get();
        const bool adding = c.line[0] == 'a';
        ASSERT_EQ(script(std::string("m0 <- ") + c.start + " --quiet\nm1 <- " + c.line + " --quiet\n"
                         + "m2 <- " + c.same_as + " --quiet\n"), 0) << sikvo_errmsg_get();
        int type = 0;
        MODEL *m0 = saved();
        auto *m1 = static_cast<MODEL *>(sikvo_get_object_and_type("m1", &type));
        auto *m2 = static_cast<MODEL *>(sikvo_get_object_and_type("m2", &type));
        ASSERT_TRUE(m0 != nullptr && m1 != nullptr && m2 != nullptr);
        ASSERT_EQ(m1->ncoeff, m2->ncoeff);
        mt::expect_vec(m1->coeff, std::vector<double>(m2->coeff, m2->coeff + m2->ncoeff), 1e-7, "coefficients");
        ASSERT_GE(m0->ntests, 1);
        const ModelTest t = m0->tests[m0->ntests - 1];
        EXPECT_EQ(t.dfn, c.df);
        // the restriction on the larger model gives the same statistic
        sikvo_print_reset_buffer(prn);
        ASSERT_EQ(script(std::string(adding ? c.same_as : c.start) + " --quiet\nrestrict\n" + c.restriction
                         + "\nend restrict\n"), 0) << sikvo_errmsg_get();
        const std::string out = printed();
        const size_t p = out.find("Test statistic:");
        ASSERT_NE(p, std::string::npos) << out;
        EXPECT_NEAR(t.value, atof(out.c_str() + out.find("= ", p) + 2), 1e-5 * t.value) << out;
        sikvo_clear_object_stack();
    }
}

// ARCH models and models with AR errors estimated again by add and omit
// keep their order or lags and their sample: the result is the model
// estimated directly on the new list (and not least squares on it).
TEST_F(ModelOps, AddOmitKeepOrdersAndLags)
{
    struct {
        const char *start, *line, *same_as;
    } cases[] = {
        {"arch 1 yt X", "add z1", "arch 1 yt X z1"},
        {"arch 2 yt X z1", "omit z1", "arch 2 yt X"},
        {"ar 1 4 ; yt X", "add z1", "ar 1 4 ; yt X z1"},
        {"ar 1 4 ; yt X z1", "omit z1", "ar 1 4 ; yt X"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.line);
        ASSERT_EQ(script(data_lines(TS_DATA) + "smpl --full\n"), 0) << sikvo_errmsg_get();
        ASSERT_EQ(script(std::string("m0 <- ") + c.start + " --quiet\nm1 <- " + c.line + " --quiet\n" + "m2 <- " +
                         c.same_as + " --quiet\n"),
                  0)
            << sikvo_errmsg_get();
        int type = 0;
        auto *m1 = static_cast<MODEL *>(sikvo_get_object_and_type("m1", &type));
        auto *m2 = static_cast<MODEL *>(sikvo_get_object_and_type("m2", &type));
        ASSERT_TRUE(m1 != nullptr && m2 != nullptr);
        EXPECT_EQ(m1->ci, m2->ci);
        EXPECT_EQ(m1->t1, m2->t1);
        EXPECT_EQ(m1->t2, m2->t2);
        ASSERT_EQ(m1->ncoeff, m2->ncoeff);
        mt::expect_vec(m1->coeff, std::vector<double>(m2->coeff, m2->coeff + m2->ncoeff), 1e-9, "coefficients");
        mt::expect_vec(m1->sderr, std::vector<double>(m2->sderr, m2->sderr + m2->ncoeff), 1e-9, "standard errors");
        if (m2->arinfo != nullptr) {
            ASSERT_NE(m1->arinfo, nullptr);
            mt::expect_vec(m1->arinfo->rho, std::vector<double>(m2->arinfo->rho, m2->arinfo->rho + 2), 1e-9, "rho");
        }
        sikvo_clear_object_stack();
    }
}

// Restricted estimates with estimated weights say where the weights come
// from; those of ordinary least squares say nothing of weights.
TEST_F(ModelOps, RestrictedWeightedEstimatesSayWhoseWeights)
{
    const char *note = "Restricted estimates at the weights from the unrestricted residuals";
    for (const char *est : {"hsk yt X", "arch 1 yt X", "ols yt X"}) {
        SCOPED_TRACE(est);
        ASSERT_EQ(script(data_lines(TS_DATA) + "smpl --full\n"), 0) << sikvo_errmsg_get();
        sikvo_print_reset_buffer(prn);
        ASSERT_EQ(script(std::string(est) + " --quiet\nrestrict --full\n b[x1] = 0.5\nend restrict\n"), 0)
            << sikvo_errmsg_get();
        const std::string out = printed();
        EXPECT_EQ(out.find(note) != std::string::npos, est[0] != 'o') << out;
        sikvo_clear_object_stack();
    }
}

} // namespace
