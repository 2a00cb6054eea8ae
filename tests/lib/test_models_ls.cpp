// Least squares: OLS and WLS against R, robust standard errors, Longley,
// collinearity, missing values and the ols command.
#include "model_test_util.h"

namespace {

// Checks the least squares estimator by fitting small tables and comparing the results with
// reference files loaded by key. Most tests go through the Small fixture, whose fit() turns a
// string of series names into a list for lsq(), while expect_stats() compares a whole fit with the
// reference values under one key prefix. The Longley and StRD tests load their own tables, and the
// command test enters through the command handler instead. The dataset is rebuilt for each test,
// but library settings, option values and the model count are shared by the whole process, so
// tests set them before fitting. The environment registered here has to exist before the test run
// starts, hence the namespace-scope initializer.
const auto *env = ::testing::AddGlobalTestEnvironment(new mt::LibEnv);

class Small : public ::testing::Test {
protected:
    // GoogleTest constructs a new fixture for each test, so a test may append series, write NaN or
    // move the sample without affecting the next one.
    mt::Dset d = mt::load_table("models/small.txt");
    std::map<std::string, std::vector<double>> ref = mt::load_results("models/small-results.txt");

    // Options that take a value carry only their flag in opt; the value itself must be stored with
    // set_optval_string() under the same ci before this call.
    MODEL fit(const char *spec, int ci = OLS, sikvo_opt opt = OPT_NONE)
    {
        std::vector<int> l = mt::list_of(d.get(), spec);
        return lsq(l.data(), d.get(), ci, opt);
    }

    // The reference file must hold every key built here from the prefix p, for example ols.coeff,
    // ols.se, ols.pval and ols.ess. Scalars are stored as vectors, so their first element is read.
    void expect_stats(const MODEL &m, const std::string &p)
    {
        const double tol = 1e-8;
        mt::expect_vec(m.coeff, ref[p + ".coeff"], tol, p + " coeff");
        mt::expect_vec(m.sderr, ref[p + ".se"], tol, p + " se");
        for (int i = 0; i < m.ncoeff; i++) {
            // The p-value is computed from the ratio of estimate to standard error with the
            // model's own ci and dfd, so this also fails when the residual degrees of freedom are
            // wrong.
            mt::expect_rel(coeff_pval(m.ci, m.coeff[i] / m.sderr[i], m.dfd), ref[p + ".pval"][i], tol,
                           p + " pval");
        }
        const std::pair<const char *, double> scalars[] = {
            {".ess", m.ess}, {".rsq", m.rsq}, {".adjrsq", m.adjrsq}, {".F", m.fstt},
            {".sigma", m.sigma}, {".lnl", m.lnL}, {".aic", m.criteria[0]},
            {".bic", m.criteria[1]}, {".hqc", m.criteria[2]},
        };
        for (const auto &s : scalars) mt::expect_rel(s.second, ref[p + s.first][0], tol, p + s.first);
    }
};

TEST_F(Small, OlsMatchesR)
{
    mt::Model m(fit("y const x1 x2 x3"));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    EXPECT_EQ(m->nobs, 30);
    EXPECT_EQ(m->ncoeff, 4);
    // 30 observations less 4 coefficients.
    EXPECT_EQ(m->dfd, 26);
    expect_stats(m.m, "ols");
    mt::expect_rel(m->dw, ref["ols.dw"][0], 1e-8, "dw");
    // residuals and fitted values add up to the dependent variable
    int y = mt::series(d.get(), "y");
    // The full loop works because the sample covers the whole table; outside a shortened sample
    // uhat would be NaN.
    for (int t = 0; t < d->n; t++) EXPECT_NEAR(m->uhat[t] + m->yhat[t], d->Z[y][t], 1e-10);
}

TEST_F(Small, WlsMatchesR)
{
    // For WLS the list starts with the weight series, ahead of the dependent variable, and the
    // model records its ID in nwt.
    mt::Model m(fit("wt y const x1 x2 x3", WLS));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    EXPECT_EQ(m->nwt, mt::series(d.get(), "wt"));
    expect_stats(m.m, "wls");
}

TEST_F(Small, RobustStandardErrorsMatchSandwich)
{
    struct Case { int hc_version; int structure; const char *key; };
    // OPT_R is the same in all cases: the data structure selects between the HC and HAC
    // estimators, and hc_version selects the variant for cross sections.
    const Case cases[] = {
        {0, CROSS_SECTION, "ols.HC0"}, {1, CROSS_SECTION, "ols.HC1"},
        {2, CROSS_SECTION, "ols.HC2"}, {3, CROSS_SECTION, "ols.HC3"},
        {1, TIME_SERIES, "ols.HAC3"},   // bandwidth 3 for 30 observations
    };
    for (const Case &c : cases) {
        // The HC version is a library setting and not an argument of lsq(), so it has to be set
        // before the fit.
        libset_set_int(HC_VERSION, c.hc_version);
        d->structure = c.structure;
        mt::Model m(fit("y const x1 x2 x3", OLS, OPT_R));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        mt::expect_vec(m->sderr, ref[c.key], 1e-8, c.key);
        // the classical coefficients are unchanged
        mt::expect_vec(m->coeff, ref["ols.coeff"], 1e-8, "coeff");
    }
    // The setting outlives this fixture, so it is put back for later tests.
    libset_set_int(HC_VERSION, 1);
    d->structure = CROSS_SECTION;
}

// Clustering by g (1 for observations 1-5, 2 for 6-10, ...), for OLS and
// WLS; a cluster series with a gap or a single value is refused.
TEST_F(Small, ClusteredStandardErrorsMatchSandwich)
{
    auto cl = mt::load_results("models/cluster-results.txt");
    // The new series takes the old count as its ID, so Z, varname and varinfo each need room for
    // one more pointer. They grow with realloc, and the entries come from the C allocator too.
    int g = d->v;
    double **Z = (double **) realloc(d->Z, sizeof(double *) * (size_t) (d->v + 1));
    d->Z = Z;
    d->Z[g] = (double *) malloc(sizeof(double) * (size_t) d->n);
    // Integer division makes blocks of five: t = 0 to 4 gives 1, and t = 25 to 29 gives 6, so
    // there are six clusters.
    for (int t = 0; t < d->n; t++) d->Z[g][t] = t / 5 + 1;
    d->varname = (char **) realloc(d->varname, sizeof(char *) * (size_t) (d->v + 1));
    d->varname[g] = strdup("g");
    d->varinfo = (var_info **) realloc(d->varinfo, sizeof(var_info *) * (size_t) (d->v + 1));
    d->varinfo[g] = (var_info *) calloc(1, sizeof(var_info));
    // The count is raised last, once data, name and info are all in place for the new ID.
    d->v++;
    struct Case { int ci; const char *spec; const char *key; };
    for (const Case &c : {Case{OLS, "y const x1 x2 x3", "ols.CL"}, Case{WLS, "wt y const x1 x2 x3", "wls.CL"}}) {
        // The cluster name is stored per command, so it is set for OLS and for WLS in turn.
        set_optval_string(c.ci, OPT_C, "g");
        mt::Model m(fit(c.spec, c.ci, OPT_C));
        ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
        mt::expect_vec(m->sderr, cl[c.key], 1e-9, c.key);
        // Clustering changes only the standard errors; the estimates must equal those of the plain
        // fit.
        mt::expect_vec(m->coeff, ref[c.ci == OLS ? "ols.coeff" : "wls.coeff"], 1e-8, "coeff");
        EXPECT_STREQ(sikvo_model_get_cluster_vname(&m.m), "g");
        EXPECT_EQ(sikvo_model_get_int(&m.m, "n_clusters"), (int) cl["ncluster"][0]);
    }
    struct Bad { double first; const char *name; const char *msg; };
    // The first case puts a gap in g. The second writes back the 1 that is already there, so only
    // the unknown name can cause the error.
    for (const Bad &b : {Bad{NAN, "g", "missing values"}, Bad{1, "nosuch", "needs the name of a series"}}) {
        double keep = d->Z[g][0];
        d->Z[g][0] = b.first;
        set_optval_string(OLS, OPT_C, b.name);
        mt::Model m(fit("y const x1 x2 x3", OLS, OPT_C));
        EXPECT_NE(m->errcode, 0) << b.msg;
        EXPECT_NE(strstr(sikvo_errmsg_get(), b.msg), nullptr) << sikvo_errmsg_get();
        d->Z[g][0] = keep;
    }
    // A constant series forms a single cluster. The name is set again below because the loop left
    // "nosuch" stored.
    for (int t = 0; t < d->n; t++) d->Z[g][t] = 1;
    set_optval_string(OLS, OPT_C, "g");
    mt::Model one(fit("y const x1 x2 x3", OLS, OPT_C));
    EXPECT_NE(strstr(sikvo_errmsg_get(), "fewer than two values"), nullptr) << sikvo_errmsg_get();
}

TEST_F(Small, CollinearRegressorIsDroppedWithNote)
{
    // x4 = x1 + 2 x2 is an exact combination of earlier regressors
    int x1 = mt::series(d.get(), "x1"), x2 = mt::series(d.get(), "x2");
    int x4 = d->v;
    double **Z = (double **) realloc(d->Z, sizeof(double *) * (size_t) (d->v + 1));
    d->Z = Z;
    d->Z[x4] = (double *) malloc(sizeof(double) * (size_t) d->n);
    for (int t = 0; t < d->n; t++) d->Z[x4][t] = d->Z[x1][t] + 2 * d->Z[x2][t];
    d->varname = (char **) realloc(d->varname, sizeof(char *) * (size_t) (d->v + 1));
    d->varname[x4] = strdup("x4");
    d->varinfo = (var_info **) realloc(d->varinfo, sizeof(var_info *) * (size_t) (d->v + 1));
    d->varinfo[x4] = (var_info *) calloc(1, sizeof(var_info));
    d->v++;

    // The order decides which column goes. With x1 and x4 already in, x2 = (x4 - x1) / 2 adds
    // nothing, so x2 is dropped and not x4. Four of the five regressors remain and span the same
    // space as const, x1, x2 and x3.
    mt::Model m(fit("y const x1 x4 x2 x3"));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    EXPECT_EQ(m->ncoeff, 4);
    ASSERT_NE(m->dropped, nullptr);
    EXPECT_STREQ(m->dropped, "x2");
    auto pr = mt::buffer_prn();
    printmodel(&m.m, d.get(), OPT_NONE, pr.get());
    EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), "Omitted due to exact collinearity: x2"), nullptr);
    // same fit as the regression without the redundant column
    mt::expect_rel(m->ess, ref["ols.ess"][0], 1e-8, "ess");
}

TEST_F(Small, BadSamplesGiveErrorsAndNoModel)
{
    int y = mt::series(d.get(), "y");
    struct Case { const char *what; int t_missing; int t1, t2; int err; };
    // Sample bounds are inclusive. Observations 0 to 3 with a hole at 1 leave 3 for 4 parameters,
    // and 0 to 2 also give 3. A t_missing of -1 means no hole.
    const Case cases[] = {
        {"a hole leaves fewer observations than parameters", 1, 0, 3, ERR_TOO_FEW_OBS},
        {"fewer observations than parameters", -1, 0, 2, ERR_TOO_FEW_OBS},
    };
    for (const Case &c : cases) {
        double saved = c.t_missing >= 0 ? d->Z[y][c.t_missing] : 0;
        if (c.t_missing >= 0) d->Z[y][c.t_missing] = NAN;
        d->t1 = c.t1;
        d->t2 = c.t2;
        mt::Model m(fit("y const x1 x2 x3"));
        EXPECT_EQ(m->errcode, c.err) << c.what;
        EXPECT_EQ(m->coeff, nullptr) << c.what;
        EXPECT_NE(*sikvo_errmsg_get(), '\0') << c.what;
        // The value is restored so that the next case fails for its own reason only.
        if (c.t_missing >= 0) d->Z[y][c.t_missing] = saved;
    }
    d->t1 = 0;
    d->t2 = d->n - 1;
}

TEST_F(Small, MissingValuesAtTheEndsShortenTheSample)
{
    int x1 = mt::series(d.get(), "x1");
    d->Z[x1][0] = NAN;
    d->Z[x1][29] = NAN;
    mt::Model m(fit("y const x1 x2 x3"));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    // With observations 0 and 29 missing, the sample runs from 1 to 28, which is 28 observations.
    // The residuals keep the dataset's indexing, so the trimmed ends hold NaN.
    EXPECT_EQ(m->t1, 1);
    EXPECT_EQ(m->t2, 28);
    EXPECT_EQ(m->nobs, 28);
    EXPECT_TRUE(std::isnan(m->uhat[0]));
    EXPECT_TRUE(std::isnan(m->uhat[29]));
}

TEST(Longley, OlsAgreesToNineDigits)
{
    mt::Dset d = mt::load_table("models/longley.txt");
    auto ref = mt::load_results("models/longley-results.txt");
    std::vector<int> l = mt::list_of(d.get(),
        "Employed const GNP_deflator GNP Unemployed Armed_Forces Population Year");
    mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
    ASSERT_EQ(m->errcode, 0) << sikvo_errmsg_get();
    // These regressors are nearly but not exactly collinear, so the collinearity check must keep
    // all of them.
    EXPECT_EQ(m->dropped, nullptr);
    mt::expect_vec(m->coeff, ref["coeff"], 1e-9, "coeff");
    mt::expect_vec(m->sderr, ref["se"], 1e-9, "se");
    mt::expect_rel(m->ess, ref["ess"][0], 1e-9, "ess");
}

// The StRD linear regression problems, from the easy Longley to the badly
// conditioned fifth-degree polynomials of Wampler, against their certified
// values: every coefficient, standard error, the residual standard
// deviation and R-squared to nine digits or more. A certified zero asks
// for less than 1e-9 in absolute value.
TEST(StRD, CertifiedValuesToNineDigits)
{
    auto cert = mt::load_results("models/strd-certified.txt");
    struct Case { const char *name; const char *spec; };
    const Case cases[] = {
        {"longley", "y const x1 x2 x3 x4 x5 x6"}, {"wampler1", "y const x x2 x3 x4 x5"},
        {"wampler2", "y const x x2 x3 x4 x5"},     {"wampler3", "y const x x2 x3 x4 x5"},
        {"wampler4", "y const x x2 x3 x4 x5"},     {"wampler5", "y const x x2 x3 x4 x5"},
    };
    // Counts matching digits as minus log10 of the relative error: 1.000000002 against 1 has error
    // 2e-9 and scores about 8.7, which fails the limit of 9. An exact match counts as 16, avoiding
    // the logarithm of zero. A NaN result yields NaN and fails the comparison as well.
    auto digits = [](double got, double want) {
        double err = want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
        return err == 0 ? 16.0 : -std::log10(err);
    };
    for (const Case &c : cases) {
        mt::Dset d = mt::load_table((std::string("models/strd-") + c.name + ".txt").c_str());
        std::vector<int> l = mt::list_of(d.get(), c.spec);
        mt::Model m(lsq(l.data(), d.get(), OLS, OPT_NONE));
        ASSERT_EQ(m->errcode, 0) << c.name << ": " << sikvo_errmsg_get();
        // The list holds a leading count and the dependent variable besides the regressors, hence
        // the 2. For the Wampler problems 8 - 2 = 6, so a dropped power of x is caught here.
        ASSERT_EQ(m->ncoeff, (int) l.size() - 2) << c.name;
        const std::string p = c.name;
        const std::pair<const char *, const double *> vecs[] = {{".coeff", m->coeff}, {".se", m->sderr}};
        for (const auto &v : vecs) {
            const std::vector<double> &want = cert[p + v.first];
            // Stops before indexing if the certified vector has another length; a key absent from
            // the file would give an empty one.
            ASSERT_EQ((int) want.size(), m->ncoeff) << p + v.first;
            for (int i = 0; i < m->ncoeff; i++) {
                EXPECT_GE(digits(v.second[i], want[(size_t) i]), 9.0)
                    << p << v.first << "[" << i << "]: got " << v.second[i] << ", certified " << want[(size_t) i];
            }
        }
        EXPECT_GE(digits(m->sigma, cert[p + ".sigma"][0]), 9.0) << p << " sigma: got " << m->sigma;
        EXPECT_GE(digits(m->rsq, cert[p + ".rsq"][0]), 9.0) << p << " rsq: got " << m->rsq;
    }
}

// The ols command: estimates, prints, numbers the model, stacks it and
// serves the accessors.
TEST_F(Small, OlsCommandStacksAndPrints)
{
    std::vector<int> l = mt::list_of(d.get(), "y const x1 x2 x3");
    sikvo_cmd cmd{};
    // The command only points to the list, so l must outlive every handler call below.
    cmd.ci = OLS;
    cmd.list = l.data();
    auto pr = mt::buffer_prn();
    exec_state s{};
    s.cmd = &cmd;
    s.prn = pr.get();
    // Resetting the count makes this "Model 1" whichever tests ran earlier.
    set_model_count(0);
    sikvo_cmd_handler h = sikvo_command_handler(OLS);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h(&s, d.get()), 0) << sikvo_errmsg_get();
    const char *text = sikvo_print_get_buffer(pr.get());
    EXPECT_NE(strstr(text, "Model 1: OLS, using observations 1-30"), nullptr) << text;
    EXPECT_NE(strstr(text, "Dependent variable: y"), nullptr);
    EXPECT_NE(strstr(text, "x2"), nullptr);
    int type = 0;
    // The pointer refers to the model held as last model by the library, so it is not wrapped in
    // mt::Model as the directly fitted ones are.
    MODEL *pmod = static_cast<MODEL *>(get_last_model(&type));
    ASSERT_NE(pmod, nullptr);
    EXPECT_EQ(type, OBJ_MODEL);
    EXPECT_EQ(pmod->ID, 1);

    int vtype = 0;
    double x = 0;
    sikvo_matrix *cm = nullptr;
    // The accessor reports through vtype which output it filled: cm for a matrix, which the caller
    // frees, or x for a scalar. Names work with the dollar sign, as here, or without it, as for
    // ess below.
    ASSERT_EQ(sikvo_model_accessor(pmod, "$coeff", d.get(), &vtype, &x, &cm, nullptr), 0);
    ASSERT_EQ(vtype, TYPE_MATRIX);
    mt::expect_vec(cm->val, ref["ols.coeff"], 1e-8, "$coeff");
    sikvo_matrix_free(cm);
    ASSERT_EQ(sikvo_model_accessor(pmod, "ess", d.get(), &vtype, &x, &cm, nullptr), 0);
    EXPECT_EQ(vtype, TYPE_SCALAR);
    mt::expect_rel(x, ref["ols.ess"][0], 1e-8, "$ess");
    EXPECT_NE(sikvo_model_accessor(pmod, "nonsense", d.get(), &vtype, &x, &cm, nullptr), 0);

    // an estimator that fails says so by name and leaves the last model
    cmd.ci = TOBIT;
    // The flags go in the command and their values in the option store. The pair 5 and 1 is
    // refused with ERR_INVALID_ARG.
    cmd.opt = OPT_L | OPT_M;
    set_optval_double(TOBIT, OPT_L, 5);
    set_optval_double(TOBIT, OPT_M, 1);
    EXPECT_EQ(sikvo_command_handler(TOBIT)(&s, d.get()), ERR_INVALID_ARG);
    EXPECT_NE(strstr(sikvo_errmsg_get(), "tobit"), nullptr);
    // Comparing pointers shows that the failed command neither replaced nor removed the OLS model.
    EXPECT_EQ(get_last_model(nullptr), pmod);
}

TEST_F(Small, PrintsInEachFormat)
{
    mt::Model m(fit("y const x1 x2 x3"));
    ASSERT_EQ(m->errcode, 0);
    struct Case { int format; const char *expect; };
    // Each entry is a fragment typical of its format. Adding FORMAT_EQN to FORMAT_TEX prints an
    // equation instead of a table, with the sign of the negative constant set before the term and
    // the standard error beneath the estimate.
    const Case cases[] = {
        {FORMAT_RTF, "{\\rtf1"},
        {FORMAT_CSV, "x1,0.66561422393926"},
        {FORMAT_TEX, "\\begin{tabular}{lrrrr}"},
        {FORMAT_TEX | FORMAT_EQN, "\\widehat{\\rm y} = -\\underset{(1.155)}{0.140881}"},
    };
    for (const Case &c : cases) {
        // A new buffer for each format keeps text from an earlier one from satisfying the search.
        auto pr = mt::buffer_prn();
        sikvo_print_set_format(pr.get(), c.format);
        ASSERT_EQ(printmodel(&m.m, d.get(), OPT_NONE, pr.get()), 0);
        EXPECT_NE(strstr(sikvo_print_get_buffer(pr.get()), c.expect), nullptr)
            << c.format << ":\n" << sikvo_print_get_buffer(pr.get());
    }
}

} // namespace
