// Collinearity diagnostics after a model: Belsley-Kuh-Welsch against a
// hand computation in R (scripts/make-model-fixtures.R), the plug-ins the
// windows fetch by name, and which models the vif and bkw commands take.
#include "model_test_util.h"
#include "sikvo/describe.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

const char *longley_spec = "Employed const GNP_deflator GNP Unemployed Armed_Forces Population Year";

// The last result matrix as (row, column) values.
double last(int i, int j)
{
    const sikvo_matrix *m = sikvo_last_result_matrix();
    return m ? sikvo_matrix_get(m, i, j) : NAN;
}

// Variance proportions down to 1e-4 agree closely; the smaller ones
// come from nearly cancelling sums and agree to an absolute 1e-9.
void expect_bkw(const std::map<std::string, std::vector<double>> &ref, int k, double tol)
{
    const sikvo_matrix *m = sikvo_last_result_matrix();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rows, k);
    ASSERT_EQ(m->cols, k + 2);
    for (int j = 0; j < k; j++) {
        mt::expect_rel(last(j, 0), ref.at("lambda")[j], tol, "lambda " + std::to_string(j));
        mt::expect_rel(last(j, 1), ref.at("cond")[j], tol, "cond " + std::to_string(j));
        for (int r = 0; r < k; r++) {
            double want = ref.at("prop" + std::to_string(r))[j];
            std::string what = "prop " + std::to_string(r) + "," + std::to_string(j);
            if (want > 1e-4) mt::expect_rel(last(j, r + 2), want, tol, what);
            else EXPECT_NEAR(last(j, r + 2), want, 1e-9) << what;
        }
    }
}

TEST(Collinearity, BkwOnLongleyMatchesHandComputation)
{
    mt::Dset d = mt::load_table("models/longley.txt");
    auto ref = mt::load_results("models/longley-bkw.txt");
    std::vector<int> l = mt::list_of(d.get(), longley_spec);
    mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    auto pr = mt::buffer_prn();
    ASSERT_EQ(bkw_test(&m.m, d.get(), OPT_NONE, pr.get()), 0) << sikvo_errmsg_get();
    expect_bkw(ref, 7, 1e-7);
    const char *text = sikvo_print_get_buffer(pr.get());
    // the two largest condition indices pass 30; Year and the constant
    // share the largest
    EXPECT_NE(strstr(text, "Condition indices of 30 or more: 3"), nullptr) << text;
    EXPECT_NE(strstr(text, "Condition index 43275.0: variance proportions of 0.5 or more for const, GNP, "
                           "Unemployed, Year"), nullptr) << text;
}

// The main window's check hands over the inverse of X'X: the same
// diagnostics as from the model's data.
TEST(Collinearity, PluginsGiveTheSameDiagnostics)
{
    mt::Dset d = mt::load_table("models/small.txt");
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
    ASSERT_EQ(m->errcode, 0);
    auto pr = mt::buffer_prn();
    ASSERT_EQ(bkw_test(&m.m, d.get(), OPT_NONE, pr.get()), 0);
    std::vector<double> direct(sikvo_last_result_matrix()->val, sikvo_last_result_matrix()->val + 4 * 6);

    libsikvo_cleanup();  // the library's own plug-ins stay
    libsikvo_init();
    using bkw_fn = int (*)(const sikvo_matrix *, const char **, PRN *, int *);
    auto bkw = reinterpret_cast<bkw_fn>(get_plugin_function("bkw_matrix"));
    ASSERT_NE(bkw, nullptr);
    std::vector<int> xl = mt::list_of(d.get(), "const x1 x2 x3");
    int err = 0;
    mt::Mat X(sikvo_matrix_data_subset(xl.data(), d.get(), 0, d->n - 1, 2, &err));
    ASSERT_NE(X, nullptr);
    mt::Mat xtx(sikvo_matrix_XTX_new(X.get()));
    ASSERT_EQ(sikvo_invert_symmetric_matrix(xtx.get()), 0);
    const char *names[] = {"const", "x1", "x2", "x3"};
    ASSERT_EQ(bkw(xtx.get(), names, pr.get(), &err), 0);
    EXPECT_EQ(err, 0);
    for (size_t i = 0; i < direct.size(); i++) {
        EXPECT_NEAR(sikvo_last_result_matrix()->val[i], direct[i], 1e-9 * (1 + std::fabs(direct[i]))) << i;
    }
    using model_fn = int (*)(MODEL *, dataset_record *, sikvo_opt, PRN *);
    for (const char *name : {"compute_vifs", "compute_bkw"}) {
        auto fn = reinterpret_cast<model_fn>(get_plugin_function(name));
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(fn(&m.m, d.get(), OPT_G, pr.get()), 0) << name << ": " << sikvo_errmsg_get();
    }
    // a matrix that is not square is refused with an error code
    mt::Mat bad(sikvo_matrix_alloc(2, 3));
    EXPECT_NE(bkw(bad.get(), nullptr, pr.get(), &err), 0);
    EXPECT_NE(err, 0);
}

// vif and bkw as commands after each kind of model.
TEST(Collinearity, CommandsByModel)
{
    mt::Dset d = mt::load_table("models/small.txt");
    struct Case {
        int ci;
        const char *spec;
        int vif_err, bkw_err;
        const char *vif_text;  // printed, or the message of a refusal
    } cases[] = {
        {OLS, "y const x1 x2 x3", 0, 0, "Variance Inflation Factors"},
        {WLS, "wt y const x1 x2", 0, 0, "Variance Inflation Factors"},
        {TSLS, "y const x1 x2 ; const x1 x2 x3", 0, 0, "Variance Inflation Factors"},
        {OLS, "y const x1", ERR_INVALID_ARG, 0,
         "vif: the model needs at least two regressors besides the constant"},
        // collinearity of a quantile regression's regressors, no inflation factors
        {LAD, "y const x1 x2", ERR_INVALID_ARG, 0, "vif: not available for this model"},
        {OLS, "y const", ERR_INVALID_ARG, ERR_INVALID_ARG, "vif: not available for this model"},
    };
    auto run = [&](int ci, std::vector<int> *list, PRN *prn) {
        sikvo_cmd cmd{};
        cmd.ci = ci;
        cmd.list = list ? list->data() : nullptr;
        exec_state s{};
        s.cmd = &cmd;
        s.prn = prn;
        sikvo_error_clear();
        return sikvo_command_handler(ci)(&s, d.get());
    };
    for (const auto &c : cases) {
        std::vector<int> l = mt::list_of(d.get(), c.spec);
        auto pr = mt::buffer_prn();
        ASSERT_EQ(run(c.ci, &l, pr.get()), 0) << c.spec << ": " << sikvo_errmsg_get();
        for (int ci : {VIF, BKW}) {
            sikvo_print_reset_buffer(pr.get());
            int err = run(ci, nullptr, pr.get());
            EXPECT_EQ(err, ci == VIF ? c.vif_err : c.bkw_err) << c.spec << " " << ci;
            if (ci == VIF) {
                std::string shown = err ? sikvo_errmsg_get() : sikvo_print_get_buffer(pr.get());
                EXPECT_NE(shown.find(c.vif_text), std::string::npos) << c.spec << "\n" << shown;
            }
        }
    }
    set_as_last_model(nullptr, 0);
}

TEST(Collinearity, HausmanNeedsAPanelModel)
{
    sikvo_cmd cmd{};
    cmd.ci = HAUSMAN;
    exec_state s{};
    s.cmd = &cmd;
    EXPECT_EQ(sikvo_command_handler(HAUSMAN)(&s, nullptr), ERR_INVALID_ARG);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "needs a model estimated with panel"), nullptr) << sikvo_errmsg_get();
}

} // namespace
