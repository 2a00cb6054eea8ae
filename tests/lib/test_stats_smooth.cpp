// Loess and Nadaraya-Watson fits against reference values from R
// (scripts/make-smooth-fixtures.R), through the expressions scripts and
// the GUI's recorded lines use, plus the handling of the sample.
#include <cmath>
#include <cstdlib>
#include "test_stats_util.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new StatsLibEnv);

const char *const FILE_NAME = "smooth_values.txt";

struct Smooth : ::testing::Test {
    dataset_record *d = nullptr;
    void SetUp() override
    {
        d = make_dataset({{"x", fixture_series(FILE_NAME, "x")}, {"y", fixture_series(FILE_NAME, "y")}});
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->n, 40);
    }
    void TearDown() override { destroy_dataset(d); }

    std::vector<double> gen(const char *expr, int *err)
    {
        *err = 0;
        double *s = generate_series(expr, d, nullptr, err);
        std::vector<double> v;
        if (s != nullptr) v.assign(s, s + d->n);
        free(s);
        return v;
    }
};

TEST_F(Smooth, FitsMatchR)
{
    struct Case {
        const char *expr, *ref;
    } cases[] = {
        {"loess(y, x, 0, 0.5)", "loess_0_0.5_0"},
        {"loess(y, x)", "loess_1_0.5_0"},  // degree 1 and span 0.5 by default
        {"loess(y, x, 2, 0.5, 0)", "loess_2_0.5_0"},
        {"loess(y, x, 1, 0.3, 0)", "loess_1_0.3_0"},
        {"loess(y, x, 2, 0.75, 0)", "loess_2_0.75_0"},
        {"loess(y, x, 1, 1.5, 0)", "loess_1_1.5_0"},
        {"loess(y, x, 1, 0.5, 1)", "loess_1_0.5_1"},
        {"loess(y, x, 2, 0.6, 1)", "loess_2_0.6_1"},
        {"loess(y, x, 0, 0.4, 1)", "loess_0_0.4_1"},
        {"nadarwat(y, x, 0.5)", "nw_0.5_0_4"},  // trim from the setting
        {"nadarwat(y, x, 0.5, 1)", "nw_0.5_1_4"},
        {"nadarwat(y, x, 0)", "nw_0_0_4"},
        {"nadarwat(y, x, 0.8, 0, 1.5)", "nw_0.8_0_1.5"},
        {"nadarwat(y, x, 0.3, 1, 1)", "nw_0.3_1_1"},  // isolated points get no fit
    };
    for (const auto &c : cases) {
        std::vector<double> want = fixture_series(FILE_NAME, c.ref);
        ASSERT_EQ(want.size(), 40u) << c.ref;
        int err = 0;
        std::vector<double> got = gen(c.expr, &err);
        ASSERT_EQ(err, 0) << c.expr << ": " << sikvo_errmsg_get();
        for (int t = 0; t < 40; t++) {
            if (std::isnan(want[t])) {
                EXPECT_TRUE(std::isnan(got[t])) << c.expr << " at " << t;
            } else {
                EXPECT_NEAR(got[t], want[t], 1e-9 * (1 + std::fabs(want[t]))) << c.expr << " at " << t;
            }
        }
    }
}

// A sub-sample and missing values: the fit uses only the complete
// observations inside the sample, equals the fit of a dataset holding just
// those, and is missing everywhere else.
TEST_F(Smooth, SampleAndMissingValues)
{
    const int t1 = 3, t2 = 35, gaps[] = {5, 17, 28};
    d->Z[2][gaps[0]] = NAN;  // y missing
    d->Z[1][gaps[1]] = NAN;  // x missing
    d->Z[1][gaps[2]] = d->Z[2][gaps[2]] = NAN;
    std::vector<double> xs, ys;
    std::vector<int> kept;
    for (int t = t1; t <= t2; t++) {
        if (std::isfinite(d->Z[1][t]) && std::isfinite(d->Z[2][t])) {
            xs.push_back(d->Z[1][t]);
            ys.push_back(d->Z[2][t]);
            kept.push_back(t);
        }
    }
    dataset_record *small = make_dataset({{"x", xs}, {"y", ys}});
    d->t1 = t1;
    d->t2 = t2;
    for (const char *expr : {"loess(y, x, 2, 0.6, 1)", "nadarwat(y, x, 0, 1)"}) {
        int err = 0;
        std::vector<double> got = gen(expr, &err);
        ASSERT_EQ(err, 0) << expr << ": " << sikvo_errmsg_get();
        double *want = generate_series(expr, small, nullptr, &err);
        ASSERT_EQ(err, 0) << expr;
        std::vector<bool> is_kept(40, false);
        for (size_t j = 0; j < kept.size(); j++) {
            is_kept[kept[j]] = true;
            EXPECT_NEAR(got[kept[j]], want[j], 1e-12) << expr << " at " << kept[j];
        }
        for (int t = 0; t < 40; t++) {
            if (!is_kept[t]) {
                EXPECT_TRUE(std::isnan(got[t])) << expr << " at " << t;
            }
        }
        free(want);
    }
    destroy_dataset(small);
}

TEST_F(Smooth, BadArgumentsAreErrors)
{
    struct Case {
        const char *expr;
        int err;
    } cases[] = {
        {"loess(y, x, 3, 0.5)", ERR_INVALID_ARG},   // degree out of range
        {"loess(y, x, 1.5, 0.5)", ERR_INVALID_ARG}, // degree not an integer
        {"loess(y, x, 1, 0)", ERR_INVALID_ARG},     // no neighbourhood
        {"loess(y, x, 2, 0.05)", ERR_INVALID_ARG},  // 2 points for a quadratic
        {"nadarwat(y, x, -1)", ERR_INVALID_ARG},
        {"nadarwat(y, x, 0.5, 0, 0)", ERR_INVALID_ARG},
    };
    for (const auto &c : cases) {
        int err = 0;
        gen(c.expr, &err);
        EXPECT_EQ(err, c.err) << c.expr;
        EXPECT_NE(std::string(sikvo_errmsg_get()), "") << c.expr;
    }
    // too few complete observations
    for (int t = 1; t < 40; t++) d->Z[2][t] = NAN;
    std::vector<double> fit(40);
    EXPECT_EQ(sikvo_loess(d->Z[2], d->Z[1], 1, 0.9, 0, d, fit.data()), ERR_TOO_FEW_OBS);
    EXPECT_EQ(nadaraya_watson(d->Z[2], d->Z[1], 0, d, 0, 4, fit.data()), ERR_TOO_FEW_OBS);
}

} // namespace
