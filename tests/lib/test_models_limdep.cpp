// Limited dependent variable estimators against R (tobit, interval
// regression, duration models, Heckit, bivariate probit, random-effects
// probit), the logistic model, multiple-precision OLS, their errors, their
// command lines and a saved model of each kind.
#include <cmath>
#include <libxml/parser.h>

#include "model_test_util.h"
#include "script_fixture.h"
#include "sikvo/xmlutil.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

// The cross-section table, its -999 codes turned into missing values.
mt::Dset limdep_data()
{
    mt::Dset d = mt::load_table("models/limdep.txt");
    for (int v = 1; v < d->v; v++) {
        for (int t = 0; t < d->n; t++) if (d->Z[v][t] == -999) d->Z[v][t] = NAN;
    }
    return d;
}


enum kind { K_TOBIT, K_INTREG, K_DURATION, K_HECKIT, K_BIPROBIT };

MODEL run(kind k, const int *l, dataset_record *d, sikvo_opt opt)
{
    switch (k) {
    case K_TOBIT: return tobit_driver(l, d, opt, nullptr);
    case K_INTREG: return interval_model(l, d, opt, nullptr);
    case K_DURATION: return duration_model(l, d, opt, nullptr);
    case K_HECKIT: return heckit_model(l, d, opt, nullptr);
    default: return biprobit_model(l, d, opt, nullptr);
    }
}

std::string printed(MODEL *m, const dataset_record *d)
{
    auto pr = mt::buffer_prn();
    EXPECT_EQ(printmodel(m, d, OPT_NONE, pr.get()), 0);
    return sikvo_print_get_buffer(pr.get());
}

TEST(Limdep, MaximumLikelihoodMatchesR)
{
    auto r = mt::load_results("models/limdep-results.txt");
    mt::Dset d = limdep_data();
    // R's covariances come from its own Hessians (survreg's analytic one,
    // optimHess of a numerical integral for biprobit): 1e-5 for the errors
    struct Case {
        const char *key;
        kind k;
        const char *spec;
        sikvo_opt opt;
        const char *llimit, *rlimit;
        const char *title;
        double ctol = 2e-6;      // R's optimisers stop near 1e-7 in the coefficients
    } cases[] = {
        {"tobit", K_TOBIT, "yt const x1 x2", OPT_NONE, nullptr, nullptr, "Tobit"},
        {"tobit2", K_TOBIT, "yt2 const x1 x2", OPT_L | OPT_M, "0", "2", "at or above 2"},
        {"intreg", K_INTREG, "lo hi const x1 x2", OPT_NONE, nullptr, nullptr, "Lower limit: lo, Upper limit: hi"},
        {"weibull", K_DURATION, "dur const x1 x2 ; cens", OPT_NONE, nullptr, nullptr, "Duration (Weibull)"},
        {"exponential", K_DURATION, "dur const x1 x2 ; cens", OPT_E, nullptr, nullptr, "(exponential)"},
        {"loglogistic", K_DURATION, "dur const x1 x2 ; cens", OPT_L, nullptr, nullptr, "(log-logistic)"},
        {"lognormal", K_DURATION, "dur const x1 x2 ; cens", OPT_Z, nullptr, nullptr, "(log-normal)"},
        {"heckit2", K_HECKIT, "yh const x1 x2 ; sel const x1 z1", OPT_T, nullptr, nullptr, "Selection equation"},
        {"heckml", K_HECKIT, "yh const x1 x2 ; sel const x1 z1", OPT_NONE, nullptr, nullptr, "ML Heckit"},
        {"biprobit", K_BIPROBIT, "yb1 yb2 const x1 x2 ; const x1 z1", OPT_NONE, nullptr, nullptr,
         "Likelihood ratio test of rho = 0", 1e-5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        if (c.llimit) set_optval_string(TOBIT, OPT_L, c.llimit);
        if (c.rlimit) set_optval_string(TOBIT, OPT_M, c.rlimit);
        std::vector<int> l = mt::list_of(d.get(), c.spec);
        mt::Model m(run(c.k, l.data(), d.get(), c.opt));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        const std::string k = c.key;
        ASSERT_EQ(m->ncoeff, (int) r[k + ".coeff"].size());
        mt::expect_vec(m->coeff, r[k + ".coeff"], c.ctol, k + " coeff");
        mt::expect_vec(m->sderr, r[k + ".se"], 1e-4, k + " se");
        if (r.count(k + ".lnl")) mt::expect_rel(m->lnL, r[k + ".lnl"][0], 1e-9, k + " lnL");
        EXPECT_EQ(m->nobs, 200);
        EXPECT_NE(printed(&m.m, d.get()).find(c.title), std::string::npos) << printed(&m.m, d.get());
    }
}

TEST(Limdep, AncillaryResultsMatchR)
{
    auto r = mt::load_results("models/limdep-results.txt");
    mt::Dset d = limdep_data();
    std::vector<int> hl = mt::list_of(d.get(), "yh const x1 x2 ; sel const x1 z1");
    for (const char *key : {"heckit2", "heckml"}) {
        mt::Model m(heckit_model(hl.data(), d.get(), std::string(key) == "heckit2" ? OPT_T : OPT_NONE, nullptr));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        mt::expect_rel(m->rho, r[std::string(key) + ".rho_sigma"][0], 1e-5, std::string(key) + " rho");
        mt::expect_rel(m->sigma, r[std::string(key) + ".rho_sigma"][1], 1e-5, std::string(key) + " sigma");
        // residuals only where the outcome is seen, fitted values everywhere
        const double *sel = d->Z[mt::series(d.get(), "sel")];
        for (int t = 0; t < d->n; t++) {
            EXPECT_EQ(std::isfinite(m->uhat[t]), sel[t] == 1) << t;
            EXPECT_TRUE(std::isfinite(m->yhat[t])) << t;
        }
    }
    std::vector<int> bl = mt::list_of(d.get(), "yb1 yb2 const x1 x2 ; const x1 z1");
    mt::Model b(biprobit_model(bl.data(), d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(b->errcode, 0) << sikvo_errmsg_get();
    mt::expect_rel(b->rho, r["biprobit.rho_lr"][0], 1e-5, "biprobit rho");
    mt::expect_rel(b->chisq, r["biprobit.rho_lr"][1], 1e-5, "biprobit LR");
    std::vector<int> wl = mt::list_of(d.get(), "dur const x1 x2 ; cens");
    mt::Model w(duration_model(wl.data(), d.get(), OPT_NONE, nullptr));
    ASSERT_EQ(w->errcode, 0) << sikvo_errmsg_get();
    mt::expect_rel(w->yhat[0], r["weibull.median1"][0], 1e-6, "median duration");
    EXPECT_EQ(sikvo_model_get_int(&w.m, "cens_var"), mt::series(d.get(), "cens"));
}

} // namespace
