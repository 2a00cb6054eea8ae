// Univariate time-series estimators: ARIMA by exact and conditional ML,
// GARCH by ML and QML, ARCH by feasible GLS, against R.
#include "model_test_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

auto ref = [] { return mt::load_results("tsmodels/tsmodel-results.txt"); };

// A table as a time series of the given frequency.
mt::Dset ts_table(const char *name, int pd)
{
    mt::Dset d = mt::load_table(name);
    d->structure = TIME_SERIES;
    d->pd = pd;
    d->sd0 = pd == 12 ? 1949.01 : 1;
    return d;
}

// Estimates as close to R's as their precision allows: within a small
// part of their standard errors.
void expect_coeffs(const MODEL &m, const std::vector<double> &b, const std::vector<double> &se, double tol,
                   const std::string &what)
{
    ASSERT_EQ((size_t) m.ncoeff, b.size()) << what;
    for (size_t i = 0; i < b.size(); i++) {
        EXPECT_LE(std::fabs(m.coeff[i] - b[i]), tol * se[i]) << what << "[" << i << "]: got " << m.coeff[i]
                                                              << ", want " << b[i];
    }
}

// Parses a command line as the program does and runs its estimator.
struct Estimate {
    sikvo_cmd cmd{};
    mt::Prn prn = mt::buffer_prn();
    MODEL m{};
    Estimate(const char *line, dataset_record *d)
    {
        sikvo_cmd_init(&cmd);
        sikvo_model_init(&m, d);
        if (parse_gui_command(line, &cmd, d) != 0) {
            m.errcode = cmd.err ? cmd.err : E_GENERIC;
            return;
        }
        switch (cmd.ci) {
        case ARIMA: m = arma(cmd.list, cmd.auxlist, d, cmd.opt, prn.get()); break;
        case GARCH: m = garch(cmd.list, d, cmd.opt, prn.get()); break;
        case ARCH: m = arch_model(cmd.list, cmd.order, d, cmd.opt); break;
        default: m.errcode = E_GENERIC;
        }
    }
    ~Estimate()
    {
        clear_model(&m);
        sikvo_cmd_free(&cmd);
    }
    std::string printed(dataset_record *d)
    {
        auto p = mt::buffer_prn();
        printmodel(&m, d, OPT_NONE, p.get());
        return sikvo_print_get_buffer(p.get());
    }
};

TEST(TsModels, ArimaMatchesR)
{
    auto r = ref();
    mt::Dset arma = ts_table("tsmodels/arma.txt", 1);
    mt::Dset air = ts_table("tsmodels/airline.txt", 12);
    mt::Dset lev = ts_table("tsmodels/arima-levels.txt", 1);
    struct Case {
        const char *key;
        dataset_record *d;
        const char *line;
        int nobs;
    };
    const Case cases[] = {
        {"ml21x", arma.get(), "arima 2 0 1 ; y x", 200},
        {"ar1nc", arma.get(), "arima 1 0 0 ; yd --nc", 200},
        {"airline", air.get(), "arima 0 1 1 ; 0 1 1 ; lp --nc", 131},
        {"ari110", lev.get(), "arima 1 1 0 ; cy", 199},
        {"gap13", arma.get(), "arima {1 3} 0 0 ; y", 200},
        {"css11", arma.get(), "arima 1 0 1 ; y --conditional", 199},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Estimate e(c.line, c.d);
        ASSERT_EQ(e.m.errcode, 0) << sikvo_errmsg_get();
        const std::string k = c.key;
        EXPECT_EQ(e.m.nobs, c.nobs);
        EXPECT_EQ(e.m.ci, ARIMA);
        expect_coeffs(e.m, r[k + ".coeff"], r[k + ".se"], 1e-3, k + " coeff");
        mt::expect_vec(e.m.sderr, r[k + ".se"], 1e-4, k + " se");
        mt::expect_rel(e.m.lnL, r[k + ".lnl"][0], 1e-9, k + " lnL");
        mt::expect_rel(e.m.sigma * e.m.sigma, r[k + ".sigma2"][0], 1e-5, k + " s2");
    }
}

TEST(TsModels, GarchMatchesR)
{
    auto r = ref();
    mt::Dset d = ts_table("tsmodels/garch.txt", 1);
    Estimate ml("garch 1 1 ; r", d.get());
    ASSERT_EQ(ml.m.errcode, 0) << sikvo_errmsg_get();
    expect_coeffs(ml.m, r["garch11.coeff"], r["garch11.se"], 1e-3, "garch coeff");
    mt::expect_vec(ml.m.sderr, r["garch11.se"], 1e-3, "garch se");
    mt::expect_rel(ml.m.lnL, r["garch11.lnl"][0], 1e-9, "garch lnL");
    const double *h = (const double *) sikvo_model_get_data(&ml.m, "garch_h");
    ASSERT_NE(h, nullptr);
    const int at[] = {0, 1, 299, 599};
    for (int i = 0; i < 4; i++) mt::expect_rel(h[at[i]], r["garch11.h"][(size_t) i], 1e-5, "h");
    // the QML sandwich changes the errors, not the estimates
    Estimate qml("garch 1 1 ; r --robust", d.get());
    ASSERT_EQ(qml.m.errcode, 0) << sikvo_errmsg_get();
    mt::expect_vec(qml.m.coeff, std::vector<double>(ml.m.coeff, ml.m.coeff + 4), 1e-12, "qml coeff");
    mt::expect_vec(qml.m.sderr, r["garch11.qmlse"], 1e-3, "qml se");
}

TEST(TsModels, ArchByFeasibleGlsMatchesR)
{
    auto r = ref();
    mt::Dset d = ts_table("tsmodels/garch.txt", 1);
    Estimate e("arch 2 r 0", d.get());
    ASSERT_EQ(e.m.errcode, 0) << sikvo_errmsg_get();
    EXPECT_EQ(e.m.ci, ARCH);
    EXPECT_EQ(e.m.nobs, 598);
    mt::expect_vec(e.m.coeff, r["arch2.coeff"], 1e-10, "arch coeff");
    mt::expect_vec(e.m.sderr, r["arch2.se"], 1e-9, "arch se");
    auto *a = (const sikvo_matrix *) sikvo_model_get_data(&e.m, "arch_coeffs");
    ASSERT_NE(a, nullptr);
    mt::expect_vec(a->val, r["arch2.alpha"], 1e-10, "arch alpha");
    EXPECT_EQ(sikvo_model_get_depvar(&e.m), mt::series(d.get(), "r"));
}

} // namespace
