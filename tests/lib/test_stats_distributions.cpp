// P-values, critical values and the named distribution helpers, checked
// against reference values computed independently (see
// scripts/make-stats-fixtures.R).
#include <cmath>
#include <string>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "sikvo/stats.h"
#include "test_stats_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

TEST(Distributions, AgreeWithReferenceValuesIncludingFarTails)
{
    auto rows = read_fixture_rows("distributions.txt");
    ASSERT_GT(rows.size(), 40u);
    for (const auto &r : rows) {
        ASSERT_EQ(r.size(), 6u);
        int code = std::stoi(r[1]);
        double parms[2] = {std::stod(r[2]), std::stod(r[3])};
        double arg = std::stod(r[4]), want = std::stod(r[5]);
        std::string what = r[0] + " code " + r[1] + " (" + r[2] + ", " + r[3] + ") at " + r[4];
        double got = (r[0] == "p") ? sikvo_get_pvalue(code, parms, arg)
                                   : sikvo_get_critval(code, parms, arg);
        expect_rel(got, want, 1e-10, what);
    }
}

TEST(Distributions, CriticalValueInvertsThePValue)
{
    // For every continuous distribution the p-value of the critical value
    // is alpha again, across the small alphas the calculator uses.
    struct Case { int code; double p1, p2; } cases[] = {
        {D_UNIFORM, -1, 3}, {D_NORMAL, 0, 0}, {D_STUDENT, 7, 0}, {D_CHISQ, 12, 0},
        {D_SNEDECOR, 4, 9}, {D_WEIBULL, 2.5, 0.5}, {D_GAMMA, 3, 2},
    };
    for (const auto &c : cases) {
        double parms[2] = {c.p1, c.p2};
        for (double a : {0.0004, 0.009, 0.05, 0.5, 0.9}) {
            double x = sikvo_get_critval(c.code, parms, a);
            expect_rel(sikvo_get_pvalue(c.code, parms, x), a, 1e-9,
                       "code " + std::to_string(c.code) + " alpha " + std::to_string(a));
        }
    }
}

TEST(Distributions, DiscreteTailsCountTheValueItself)
{
    double binom[2] = {0.5, 10};
    EXPECT_DOUBLE_EQ(sikvo_get_pvalue(D_BINOMIAL, binom, 10), std::pow(0.5, 10));
    EXPECT_DOUBLE_EQ(sikvo_get_pvalue(D_BINOMIAL, binom, 0), 1.0);
    double pois[2] = {2, 0};
    EXPECT_NEAR(sikvo_get_pvalue(D_POISSON, pois, 1), 1 - std::exp(-2.0), 1e-15);
    // Critical value: P(X >= c) <= alpha < P(X >= c - 1).
    for (double a : {0.001, 0.05, 0.3}) {
        double c = sikvo_get_critval(D_POISSON, pois, a);
        EXPECT_LE(sikvo_get_pvalue(D_POISSON, pois, c), a);
        EXPECT_GT(sikvo_get_pvalue(D_POISSON, pois, c - 1), a);
    }
    // Nothing in 10 fair trials is as unlikely as 1e-4: the first count
    // beyond the trials is the answer.
    EXPECT_DOUBLE_EQ(sikvo_get_critval(D_BINOMIAL, binom, 1e-4), 11.0);
}

TEST(Distributions, InvalidInputGivesNaN)
{
    struct Case { int code; double p1, p2, x; } pv[] = {
        {D_STUDENT, 0, 0, 1},     {D_STUDENT, -3, 0, 1},  {D_CHISQ, 2, 0, NAN},
        {D_SNEDECOR, 3, 0, 1},    {D_BINOMIAL, 1.5, 10, 3}, {D_BINOMIAL, 0.5, 10, 2.5},
        {D_BINOMIAL, 0.5, 9.5, 3}, {D_POISSON, -1, 0, 2},   {D_POISSON, 2, 0, 1.5},
        {D_UNIFORM, 1, 1, 0.5},   {D_GAMMA, 0, 1, 1},     {D_WEIBULL, 1, -1, 1},
        {2, 0, 0, 1},             {D_DW, 20, 2, 1.5},
    };
    for (const auto &c : pv) {
        double parms[2] = {c.p1, c.p2};
        EXPECT_TRUE(std::isnan(sikvo_get_pvalue(c.code, parms, c.x)))
            << "code " << c.code << " (" << c.p1 << ", " << c.p2 << ") at " << c.x;
    }
    double t5[2] = {5, 0};
    for (double a : {0.0, 1.0, -0.1, 1.5, (double) NAN}) {
        EXPECT_TRUE(std::isnan(sikvo_get_critval(D_STUDENT, t5, a))) << a;
    }
}

TEST(Distributions, NamedHelpers)
{
    // two-tailed and one-tailed relations, at the textbook points
    EXPECT_NEAR(normal_pvalue_2(-1.96), 0.049995790296440856, 1e-15);
    EXPECT_NEAR(student_pvalue_2(24, 2.5), 0.019654175116578753, 1e-14);
    EXPECT_DOUBLE_EQ(student_pvalue_2(24, -2.5), student_pvalue_2(24, 2.5));
    EXPECT_NEAR(tcrit95(10), 2.2281388519862744, 1e-13);
    EXPECT_NEAR(student_cdf_inverse(10, 0.025), -2.2281388519862744, 1e-13);
    EXPECT_NEAR(student_critval(10, 0.025), tcrit95(10), 1e-15);
    EXPECT_NEAR(rhocrit(20, 0.05), 0.44376339933778702, 1e-13);
    EXPECT_NEAR(chisq_cdf(4, 3.0) + chisq_cdf_comp(4, 3.0), 1.0, 1e-15);
    EXPECT_DOUBLE_EQ(chisq_cdf_comp(4, 0.0), 1.0);
    EXPECT_NEAR(snedecor_cdf_comp(19, 9, snedecor_critval(19, 9, 0.009)), 0.009, 1e-12);
    EXPECT_NEAR(normal_critval(0.025), 1.959963984540054, 1e-14);
    EXPECT_NEAR(normal_cdf(1.0) + normal_cdf_comp(1.0), 1.0, 1e-15);
    EXPECT_NEAR(normal_pdf(0.0), 1.0 / std::sqrt(2 * M_PI), 1e-16);
    // Satterthwaite: equal variances and sizes give n1 + n2 - 2.
    EXPECT_EQ(satterthwaite_df(4, 10, 4, 10), 18);
    EXPECT_EQ(satterthwaite_df(1, 10, 25, 30), 34);  // 34.76... rounded down
    EXPECT_EQ(satterthwaite_df(1, 1, 1, 10), 0);
}

TEST(Distributions, Reports)
{
    double t[2] = {25, 0};
    double pv = sikvo_get_pvalue(D_STUDENT, t, 2.1);
    std::string s = printed([&](PRN *p) { return print_pvalue(D_STUDENT, t, 2.1, pv, p); });
    EXPECT_NE(s.find("t(25): area to the right of 2.1 = 0.0229921"), std::string::npos) << s;
    EXPECT_NE(s.find("two-tailed value = 0.0459843"), std::string::npos) << s;

    double b[2] = {0.5, 10};
    double cv = sikvo_get_critval(D_BINOMIAL, b, 0.05);
    s = printed([&](PRN *p) { return print_critval(D_BINOMIAL, b, 0.05, cv, p); });
    EXPECT_NE(s.find("Critical value = 9"), std::string::npos) << s;

    double f[2] = {3, 20};
    s = printed([&](PRN *p) { return print_critval(D_SNEDECOR, f, 0.05, 3.0983912121407795, p); });
    EXPECT_NE(s.find("F(3, 20)"), std::string::npos) << s;
    EXPECT_EQ(s.find("two-tailed"), std::string::npos) << s;

    int err = 0;
    printed([&](PRN *p) { return print_pvalue(99, t, 1, 0.5, p); }, &err);
    EXPECT_EQ(err, ERR_INVALID_ARG);
    // A NULL print object discards.
    EXPECT_EQ(print_pvalue(D_STUDENT, t, 2.1, pv, nullptr), 0);
}

} // namespace
