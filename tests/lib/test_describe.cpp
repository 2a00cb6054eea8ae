// Summary statistics, correlation matrices, principal components and
// Mahalanobis distances, against reference values computed
// independently (scripts/make-stats-fixtures.R), and the commands that
// print them.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"
#include "test_stats_util.h"

namespace {

// Compares the library's statistics with stored reference numbers and searches the printed output
// of the matching commands. Registering the environment in a namespace-scope initialiser puts it
// in place before the tests run, and GoogleTest takes ownership of the object. The fixture loads
// the dataset dset and the table ref, whose keys join a series or topic and a statistic, as in
// "x.mean" or "corr.xy". Lists passed to library functions start with their length, while those
// given to run hold only series numbers. Results are released with the free function of their type
// before the pointer is used again.
const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

// SetUp runs before each test on a new fixture object, so tests here can overwrite values or add
// series without preparing the data for the next one.
struct FixtureData : StatsData {
    void SetUp() override { load("describe_values.txt"); }
};

TEST_F(FixtureData, SummaryRecordMatchesReference)
{
    // Two series, numbers 1 and 3, which the reference table calls x and z. The results are
    // indexed by position in this list, so z is entry 1.
    int list[] = {2, 1, 3};
    int err = 0;
    Summary *s = get_summary(list, dset, 0, nullptr, &err);
    ASSERT_NE(s, nullptr) << sikvo_errmsg_get();
    const char *names[] = {"x", "z"};
    for (int i = 0; i < 2; i++) {
        // Builds the reference key from the series name and the field, for example "z.median".
        auto want = [&](const char *f) { return ref[std::string(names[i]) + "." + f]; };
        struct { const char *field; double got; } cols[] = {
            {"mean", s->mean[i]}, {"median", s->median[i]}, {"sd", s->sd[i]},
            {"skew", s->skew[i]}, {"xkurt", s->xkurt[i]}, {"min", s->low[i]},
            {"max", s->high[i]}, {"cv", s->cv[i]}, {"p05", s->perc05[i]},
            {"p95", s->perc95[i]}, {"iqr", s->iqr[i]},
        };
        for (const auto &c : cols) expect_rel(c.got, want(c.field), 1e-8, std::string(names[i]) + "." + c.field);
    }
    EXPECT_EQ(s->misscount[0], 0);
    EXPECT_EQ(s->misscount[1], 2);
    EXPECT_TRUE(summary_has_missing_values(s));
    free_summary(s);

    // The sample narrows what is summarised; n is the one series' count.
    dset->t1 = 10;
    // Both ends belong to the sample: rows 10 to 19 are ten observations, and with one z value
    // missing n is 9.
    dset->t2 = 19;
    int one[] = {1, 3};
    s = get_summary(one, dset, OPT_S, nullptr, &err);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->n, 9);
    EXPECT_EQ(s->misscount[0], 1);
    EXPECT_EQ(s->opt, OPT_S);
    free_summary(s);
}

TEST_F(FixtureData, SummaryErrors)
{
    int err = 0;
    int bad[] = {1, 42};
    EXPECT_EQ(get_summary(bad, dset, 0, nullptr, &err), nullptr);
    EXPECT_EQ(err, ERR_UNKNOWN_SERIES);
    // With no valid value left in z, the summary must fail with ERR_MISSING instead of returning a
    // record of NaNs.
    for (int t = 0; t < dset->n; t++) dset->Z[3][t] = NAN;
    int z[] = {1, 3};
    EXPECT_EQ(get_summary(z, dset, 0, nullptr, &err), nullptr);
    EXPECT_EQ(err, ERR_MISSING);
}

TEST_F(FixtureData, SummaryCommandPrintsEachForm)
{
    int err = 0;
    std::string all = run(SUMMARY, {}, 0, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    // The printed range counts observations from 1, although rows are numbered from 0 in the data.
    EXPECT_NE(all.find("Summary statistics, using the observations 1 - 40"), std::string::npos) << all;
    EXPECT_NE(all.find("(missing values were skipped)"), std::string::npos);
    EXPECT_NE(all.find("Ex. kurtosis"), std::string::npos);
    EXPECT_NE(all.find("Missing obs."), std::string::npos);

    std::string simple = run(SUMMARY, {1, 2}, OPT_S, &err);
    EXPECT_NE(simple.find("S.D."), std::string::npos) << simple;
    // The short form replaces the table of higher moments, so this heading must be absent.
    EXPECT_EQ(simple.find("Ex. kurtosis"), std::string::npos) << simple;
    EXPECT_NE(simple.find("10.032"), std::string::npos) << simple;  // mean of x

    std::string one = run(SUMMARY, {3}, 0, &err);
    // For a single series the heading gives its own count of valid values: 40 rows less 2 missing.
    EXPECT_NE(one.find("for the variable 'z' (38 valid observations)"), std::string::npos) << one;
    EXPECT_NE(one.find("Missing obs."), std::string::npos) << one;
}

TEST_F(FixtureData, CorrelationsArePairwiseAndPacked)
{
    int list[] = {3, 1, 2, 3};
    int err = 0;
    VMatrix *c = corrlist(CORR, list, dset, 0, &err);
    ASSERT_NE(c, nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(c->dim, 3);
    EXPECT_TRUE(c->missing);
    EXPECT_STREQ(c->names[2], "z");
    expect_rel(c->vec[ijton(0, 1, 3)], ref["corr.xy"], 1e-10, "xy");
    // The indices may come in either order: (2, 0) lies below the diagonal and has to find the
    // stored (0, 2) entry.
    expect_rel(c->vec[ijton(2, 0, 3)], ref["corr.xz"], 1e-10, "xz");
    expect_rel(c->vec[ijton(1, 2, 3)], ref["corr.yz"], 1e-10, "yz");
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(c->vec[ijton(i, i, 3)], 1.0);
    // packed upper triangle, row by row: (0,0) (0,1) (0,2) (1,1) (1,2) (2,2)
    EXPECT_EQ(ijton(0, 2, 3), 2);
    // Row 0 takes three slots, so row 1 starts at slot 3 with its diagonal entry.
    EXPECT_EQ(ijton(1, 1, 3), 3);
    EXPECT_EQ(ijton(2, 2, 3), 5);
    free_vmatrix(c);

    std::string out = run(CORR, {1, 2, 3}, 0, &err);
    EXPECT_EQ(err, 0);
    // The critical value is based on 40 observations, even though z has two missing values.
    EXPECT_NE(out.find("5% critical value (two-tailed) = 0.3120 for n = 40"), std::string::npos) << out;
    EXPECT_NE(out.find("0.8801"), std::string::npos) << out;
}

TEST_F(FixtureData, SevenSeriesPrintInTwoBlocks)
{
    // Series 1 and 2 are repeated as columns 6 and 7. That gives seven columns and makes x and y
    // appear in the headings of both blocks.
    int list[] = {7, 1, 2, 3, 4, 5, 1, 2};
    int err = 0;
    VMatrix *c = corrlist(CORR, list, dset, 0, &err);
    ASSERT_NE(c, nullptr);
    std::string out = printed([&](PRN *p) { print_corrmat(c, dset, p); return 0; });
    free_vmatrix(c);
    // second block: the names of columns 6 and 7 head it, and all seven rows end in a name
    std::istringstream in(out);
    std::string line;
    int headers = 0;
    while (std::getline(in, line)) {
        // A heading line contains both names and no decimal point; rows of coefficients do have
        // decimal points and are not counted.
        if (line.find("x") != std::string::npos && line.find("y") != std::string::npos &&
            line.find('.') == std::string::npos) headers++;
    }
    EXPECT_EQ(headers, 2) << out;
}

TEST_F(FixtureData, PrincipalComponentsEigenvalues)
{
    int list[] = {3, 1, 2, 3};
    int err = 0;
    VMatrix *c = corrlist(PCA, list, dset, 0, &err);
    ASSERT_NE(c, nullptr);
    // Principal components need the same rows for all pairs, so the two rows without z drop out
    // everywhere, unlike in the pairwise correlations.
    EXPECT_EQ(c->n, 38);  // listwise
    std::string out = printed([&](PRN *p) { return call_pca_plugin(c, dset, 0, p); }, &err);
    EXPECT_EQ(err, 0);
    char buf[64];
    for (const char *k : {"pca.l1", "pca.l2", "pca.l3"}) {
        // The output is text, so the reference eigenvalue is rounded to the same four decimals
        // before the search.
        snprintf(buf, sizeof buf, "%.4f", ref[k]);
        EXPECT_NE(out.find(buf), std::string::npos) << k << " " << buf << "\n" << out;
    }
    // saving adds one series per component, missing where a series is
    const int v0 = dset->v;
    // These options add the components to the dataset. No printer is passed.
    EXPECT_EQ(call_pca_plugin(c, dset, OPT_D | OPT_A, nullptr), 0);
    EXPECT_EQ(dset->v, v0 + 3);
    EXPECT_STREQ(dset->varname[v0], "PC1");
    // Row 4 has no z value, so no component can be computed for it.
    EXPECT_TRUE(std::isnan(dset->Z[v0][4]));
    free_vmatrix(c);

    c = corrlist(PCA, list, dset, OPT_C, &err);
    ASSERT_NE(c, nullptr);
    // The covariance option also changes the matrix's own type mark, which tells later code that
    // the diagonal need not be 1.
    EXPECT_EQ(c->ci, COVAR_MATRIX);
    out = printed([&](PRN *p) { return call_pca_plugin(c, dset, 0, p); });
    snprintf(buf, sizeof buf, "%.4f", ref["pcacov.l1"]);
    EXPECT_NE(out.find(buf), std::string::npos) << out;
    free_vmatrix(c);

    // One series alone is too few for components and is refused because of its count.
    int one[] = {1, 1};
    EXPECT_EQ(corrlist(PCA, one, dset, 0, &err), nullptr);
    EXPECT_EQ(err, ERR_ARG_COUNT);
}

TEST_F(FixtureData, MahalanobisDistances)
{
    int list[] = {3, 1, 2, 3};
    int err = 0;
    MahalDist *d = get_mahal_distances(list, dset, 0, nullptr, &err);
    ASSERT_NE(d, nullptr) << sikvo_errmsg_get();
    const double *dist = mahal_dist_get_distances(d);
    expect_rel(dist[0], ref["mahal.first"], 1e-10, "first");
    // The reference gives the position counting from 1, so one is subtracted to get the row index.
    int tmax = (int) ref["mahal.argmax"] - 1;
    expect_rel(dist[tmax], ref["mahal.max"], 1e-10, "max");
    EXPECT_TRUE(std::isnan(dist[4]));   // z missing
    EXPECT_EQ(mahal_dist_get_varlist(d)[0], 3);
    free_mahal_dist(d);

    // a series repeated makes the covariance singular
    int twice[] = {2, 1, 1};
    // Two equal columns give a covariance matrix without an inverse, which the distances need.
    EXPECT_EQ(get_mahal_distances(twice, dset, 0, nullptr, &err), nullptr);
    EXPECT_EQ(err, ERR_SINGULAR);
    const int v0 = dset->v;
    run(MAHAL, {1, 2}, OPT_S, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(dset->v, v0 + 1);
    // The saved distances come last in the dataset, at the index that was the series count before
    // the command.
    EXPECT_STREQ(dset->varname[v0], "mdist");
}

TEST(SampleMeans, PlainAndRestricted)
{
    double x[] = {1, 2, NAN, 4, 10};
    double y[] = {0, 1, 1, 1, 0};
    // The missing value is left out of both sum and count: (1 + 2 + 4 + 10) / 4.
    EXPECT_DOUBLE_EQ(sikvo_mean(0, 4, x), 17.0 / 4);
    EXPECT_DOUBLE_EQ(sikvo_mean(0, 1, x), 1.5);
    // The rows where y is 1 hold 2, a missing value and 4, giving a mean of 3. The next check
    // selects the same rows: deviations of 1 on each side and a divisor of 2 - 1 give a variance
    // of 2.
    EXPECT_DOUBLE_EQ(sikvo_restricted_mean(0, 4, x, y, 61, 1), 3.0);
    EXPECT_DOUBLE_EQ(sikvo_restricted_variance(0, 4, x, y, 62, 0.5), 2.0);
    // Here the other rows count, with values 1 and 10: each is 4.5 from the mean, the variance is
    // 40.5, and its root is 9 / sqrt(2).
    EXPECT_DOUBLE_EQ(sikvo_restricted_stddev(0, 4, x, y, 21, 1), 9.0 / std::sqrt(2.0));
    // One observation leaves a divisor of zero, so the variance is NaN and not 0.
    EXPECT_TRUE(std::isnan(sikvo_variance(0, 0, x)));
    struct { int op; double y, v; int want; } ops[] = {
        {21, 1, 2, 1}, {22, 2, 2, 1}, {23, 3, 2, 0}, {60, 1, 2, 1}, {61, 2, 2, 1}, {62, 2, 2, 0}, {99, 1, 1, 0},
    };
    for (const auto &o : ops) EXPECT_EQ(eval_ytest(o.y, o.op, o.v), o.want) << o.op;
}

TEST_F(FixtureData, PvalueCommand)
{
    int err = 0;
    std::string out = run(PVALUE, {}, 0, &err, "t 25 2.1");
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_NE(out.find("t(25): area to the right of 2.1 = 0.0229921"), std::string::npos) << out;
    // Text that does not have the right form gives ERR_PARSE; the last entry can be read but has a
    // negative parameter, which is a different error.
    struct { const char *text; int err; } bad[] = {
        {"t 2.1", ERR_PARSE}, {"q 1 2", ERR_PARSE}, {"", ERR_PARSE}, {"X -3 1", ERR_INVALID_ARG},
    };
    for (const auto &b : bad) {
        run(PVALUE, {}, 0, &err, b.text);
        EXPECT_EQ(err, b.err) << b.text;
    }
}

} // namespace
