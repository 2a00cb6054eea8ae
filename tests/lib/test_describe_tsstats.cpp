// Correlograms, periodograms and cross tabulations against reference
// values computed independently (scripts/make-stats-fixtures.R).
#include <cmath>
#include <sstream>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/describe.h"
#include "test_stats_util.h"

namespace {

// Registering at namespace scope runs during static initialization, so the environment is in place
// before the tests start. Googletest takes ownership of the object, so nothing here deletes it;
// the variable only gives the call somewhere to stand.
const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

struct SeriesStats : StatsData {
    // The tests look up expected numbers in ref by composed keys such as "acf.4", so the keys
    // built below must match those in this file.
    void SetUp() override { load("tsstats_values.txt"); }
};

TEST_F(SeriesStats, CorrelogramValues)
{
    Corrgram *c = nullptr;
    ASSERT_EQ(corrgram_values(SY, 8, dset, 0, &c), 0) << sikvo_errmsg_get();
    EXPECT_EQ(c->order, 8);
    EXPECT_EQ(c->n, 40);
    // The arrays start at lag 1, so lag k sits at index k - 1: for k = 4, acf[3] is compared with
    // "acf.4".
    for (int k : {1, 4, 8}) {
        std::string s = std::to_string(k);
        expect_rel(c->acf[k - 1], ref["acf." + s], 1e-10, "acf " + s);
        expect_rel(c->pacf[k - 1], ref["pacf." + s], 1e-10, "pacf " + s);
        expect_rel(c->q[k - 1], ref["q." + s], 1e-10, "Q " + s);
        expect_rel(c->qpval[k - 1], ref["q." + s + ".p"], 1e-10, "Q p " + s);
    }
    // Standard errors are not filled in without the option flags, so a caller has to test bse for
    // null before reading it.
    EXPECT_EQ(c->bse, nullptr);
    // The second call overwrites c, so the first correlogram has to be released here or it would
    // leak.
    free_corrgram(c);

    // no PACF; Bartlett bands widen with the lag
    ASSERT_EQ(corrgram_values(SY, 8, dset, OPT_A | OPT_B, &c), 0);
    EXPECT_EQ(c->pacf, nullptr);
    ASSERT_NE(c->bse, nullptr);
    // At lag 1 no earlier autocorrelations enter Bartlett's formula, which leaves 1/sqrt(40),
    // about 0.158. Later lags add squares of the earlier ones, so the value at lag 8 must be
    // larger.
    EXPECT_DOUBLE_EQ(c->bse[0], 1.0 / std::sqrt(40.0));
    EXPECT_GT(c->bse[7], c->bse[0]);
    free_corrgram(c);
}

TEST_F(SeriesStats, CorrelogramCommand)
{
    int err = 0;
    std::string out = run(CORRGM, {SY}, 0, &err, nullptr, 4);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_NE(out.find("Autocorrelation function for y"), std::string::npos) << out;
    EXPECT_NE(out.find("-0.2894"), std::string::npos) << out;  // lag 4
    EXPECT_EQ(out.find("    5 "), std::string::npos) << out;   // stops at the order
    // residual degrees of freedom come off Q's
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    // Four lags less the 2 passed here leave 2 degrees of freedom, the first argument of
    // chisq_cdf_comp below. Q itself is still the reference value for lag 4.
    ASSERT_EQ(corrgram(SY, 4, 2, dset, 0, prn), 0);
    double q, pv;
    sikvo_last_test_result(&q, &pv);
    EXPECT_NEAR(pv, chisq_cdf_comp(2, ref["q.4"]), 1e-12);
    sikvo_print_destroy(prn);
    // The default order is a fifth of 40 here, but 1000 observations give 30 and not 200, so it
    // does not keep growing in proportion to the sample.
    EXPECT_EQ(auto_acf_order(40), 8);
    EXPECT_EQ(auto_acf_order(1000), 30);
    run(CORRGM, {SZ}, 0, &err);  // a gap inside the sample
    EXPECT_EQ(err, ERR_MISSING);
}

TEST_F(SeriesStats, PeriodogramOrdinates)
{
    int err = 0;
    std::string out = run(PERGM, {SY}, 0, &err);
    ASSERT_EQ(err, 0) << sikvo_errmsg_get();
    // rows "j omega periods density"
    std::istringstream in(out);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        int j;
        double w, per, dens;
        // Headings do not parse as one integer and three numbers, so this skips them and rows
        // counts ordinates only.
        if (!(ls >> j >> w >> per >> dens)) continue;
        rows++;
        // The frequencies are read back from printed, rounded text, hence the loose tolerance. For
        // j = 10 the expected value is 2 * pi * 10 / 40, about 1.5708.
        EXPECT_NEAR(w, 2 * M_PI * j / 40, 1e-5);
        std::string key = "pergm." + std::to_string(j);
        if (ref.count(key)) expect_rel(dens, ref[key], 1e-4, key);
    }
    // Forty observations have 40 / 2 = 20 ordinates. The count also keeps the loop from passing
    // when no line was parsed.
    EXPECT_EQ(rows, 20);
    out = run(PERGM, {SY}, OPT_O | OPT_L | OPT_D, &err, nullptr, 6);
    EXPECT_EQ(err, 0);
    EXPECT_NE(out.find("Bartlett lag window, length 6"), std::string::npos) << out;
    EXPECT_NE(out.find("degrees"), std::string::npos);
    EXPECT_EQ(auto_spectrum_order(100, OPT_O), 20);
}

TEST_F(SeriesStats, CrossTabulation)
{
    int err = 0;
    // A list holds its length first and the series numbers after it.
    int list[] = {2, SG, SXR};
    Xtab *tab = single_crosstab(list, dset, 0, nullptr, &err);
    ASSERT_NE(tab, nullptr) << sikvo_errmsg_get();
    EXPECT_EQ(tab->rows, 4);
    EXPECT_EQ(tab->n, 40);
    sikvo_matrix *m = xtab_to_matrix(tab);
    ASSERT_NE(m, nullptr);
    // Each of the 40 pairs falls into exactly one cell, so the cells must add up to n.
    double total = 0;
    for (int i = 0; i < m->rows * m->cols; i++) total += m->val[i];
    EXPECT_EQ(total, 40);
    sikvo_matrix_free(m);
    std::string out = printed([&](PRN *p) { print_xtab(tab, dset, 0, p); return 0; });
    free_xtab(tab);
    double chi, pv;
    // The last test result is shared by the whole library, so it is read before the later commands
    // can replace it.
    sikvo_last_test_result(&chi, &pv);
    expect_rel(chi, ref["xtab.gxr.chi"], 1e-10, "chi");
    expect_rel(pv, ref["xtab.gxr.p"], 1e-10, "p");
    EXPECT_NE(out.find("Pearson chi-square test"), std::string::npos) << out;

    // a missing value drops the pair; the command prints row percentages
    out = run(XTAB, {SXR, SZR}, OPT_R, &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    EXPECT_NE(out.find("2 missing values"), std::string::npos) << out;
    EXPECT_NE(out.find("%"), std::string::npos);
    // rows ; columns: each row series against each column series
    out = run(XTAB, {SG, LISTSEP, SH, SXR}, 0, &err);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    // One row series against two column series gives two tables, so a third search must fail. If
    // even the first heading were missing, first + 1 would wrap to 0 and second would be npos too,
    // failing the check.
    size_t first = out.find("Cross-tabulation"), second = out.find("Cross-tabulation", first + 1);
    EXPECT_NE(second, std::string::npos);
    EXPECT_EQ(out.find("Cross-tabulation", second + 1), std::string::npos);
    // a continuous series has too many values to tabulate
    std::vector<double> cont(150), dummy(150);
    // c takes 150 distinct values and d only two, so it is c that makes the table impossible. The
    // refusal returns null, which leaves no table to free.
    for (int t = 0; t < 150; t++) { cont[t] = t * 0.37; dummy[t] = t % 2; }
    dataset_record *d = make_dataset({{"c", cont}, {"d", dummy}});
    int cd[] = {2, 1, 2};
    EXPECT_EQ(single_crosstab(cd, d, 0, nullptr, &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_ARG);
    destroy_dataset(d);
}

} // namespace
