// Time-series filters against reference values computed independently in
// R (tests/fixtures/genr/make-filter-fixtures.R), through expressions as
// scripts and the GUI's filter lines use them.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace {

// Loads genr/filters.csv into a map from column name to values in row order, so index t in a
// column is observation t. The directory comes from SIKVO_TEST_FIXTURES, or else from a path
// relative to the working directory. A file that can't be opened yields an empty map rather than
// an error.
std::map<std::string, std::vector<double>> read_fixture()
{
    const char *dir = getenv("SIKVO_TEST_FIXTURES");
    std::ifstream in(std::string(dir ? dir : "tests/fixtures") + "/genr/filters.csv");
    std::map<std::string, std::vector<double>> cols;
    std::vector<std::string> names;
    std::string line, cell;
    std::getline(in, line);
    std::stringstream head(line);
    while (std::getline(head, cell, ',')) {
        // Drops the first and last character of the header cell, its quotes: a four-character cell
        // keeps the middle two.
        names.push_back(cell.substr(1, cell.size() - 2));
    }
    while (std::getline(in, line)) {
        std::stringstream row(line);
        for (size_t i = 0; std::getline(row, cell, ','); i++) {
            // NA still adds an entry, as NAN, so later values in the column keep their time index.
            // A row may not have more cells than the header, because names[i] is unchecked.
            cols[names[i]].push_back(cell == "NA" ? NAN : strtod(cell.c_str(), nullptr));
        }
    }
    return cols;
}

struct Filters : ::testing::Test {
    std::map<std::string, std::vector<double>> ref = read_fixture();
    dataset_record *d = nullptr;

    void SetUp() override
    {
        // Indexing the map with an absent name inserts an empty vector, so a missing file shows up
        // here as size 0.
        ASSERT_EQ(ref["x"].size(), 40u) << "fixture missing";
        d = create_new_dataset(2, 40, 0);
        strcpy(d->varname[1], "x");
        for (int t = 0; t < 40; t++) d->Z[1][t] = ref["x"][t];
        d->structure = TIME_SERIES;
        d->pd = 4;
        // With pd = 4 this dates the first observation to the first quarter of 2000.
        d->sd0 = 2000.1;
    }
    void TearDown() override { destroy_dataset(d); }

    // Evaluates expr on the dataset and compares 40 values; want must hold at least that many. NAN
    // needs its own branch since it is near nothing, itself included. The ASSERT leaves only this
    // helper, so a filter that fails doesn't keep the caller from trying the next one.
    void expect_series(const char *expr, const std::vector<double> &want, double tol)
    {
        int err = 0;
        double *s = generate_series(expr, d, nullptr, &err);
        ASSERT_EQ(err, 0) << expr << ": " << sikvo_errmsg_get();
        for (int t = 0; t < 40; t++) {
            if (std::isnan(want[t])) {
                EXPECT_TRUE(std::isnan(s[t])) << expr << " at " << t;
            } else {
                EXPECT_NEAR(s[t], want[t], tol) << expr << " at " << t;
            }
        }
        free(s);
    }

    std::vector<double> minus_x(const std::vector<double> &trend)
    {
        std::vector<double> c(40);
        for (int t = 0; t < 40; t++) c[t] = ref["x"][t] - trend[t];
        return c;
    }
};

TEST_F(Filters, MatchReferenceValues)
{
    const double tol = 1e-8;
    /* hpfilt gives the cycle; the trend is recorded as x - hpfilt(...) */
    expect_series("hpfilt(x, 1600)", minus_x(ref["hp"]), tol);
    // Here the expression does the subtraction itself, so the recorded trend is compared directly.
    expect_series("x - hpfilt(x, 1600, 1)", ref["oshp"], 1e-7);
    expect_series("bkfilt(x, 6, 32, 6)", ref["bk"], tol);
    expect_series("bwfilt(x, 3, 45)", ref["bw"], 1e-7);
    expect_series("movavg(x, 3)", ref["ma3"], tol);
    expect_series("movavg(x, 4, 1)", ref["ma4c"], tol);
    expect_series("movavg(x, 0.3, 4)", ref["ema"], tol);
    expect_series("polyfit(x, 3)", ref["poly3"], 1e-7);

    std::vector<double> out(40);
    ASSERT_EQ(weighted_poly_trend(d->Z[1], out.data(), d, 3, OPT_Q, 4.0, 0.5), 0);
    for (int t = 0; t < 40; t++) EXPECT_NEAR(out[t], ref["wpoly3"][t], 1e-7) << t;
}

TEST_F(Filters, FractionalDifferenceOfOrderOneIsTheDifference)
{
    std::vector<double> want(40);
    // The first observation has no predecessor; the filter is expected to return x[0] there, not a
    // missing value.
    want[0] = ref["x"][0];
    for (int t = 1; t < 40; t++) want[t] = ref["x"][t] - ref["x"][t - 1];
    expect_series("fracdiff(x, 1)", want, 1e-12);
    /* the inverse of a difference of order d is a difference of order -d */
    std::vector<double> back(40);
    std::vector<double> fd(40);
    // Differencing with order 0.4 and flag 1, then feeding the result back with flag 0, must
    // restore x.
    ASSERT_EQ(fracdiff_series(d->Z[1], fd.data(), 0.4, 1, -1, d), 0);
    ASSERT_EQ(fracdiff_series(fd.data(), back.data(), 0.4, 0, -1, d), 0);
    for (int t = 0; t < 40; t++) EXPECT_NEAR(back[t], ref["x"][t], 1e-9);
}

TEST_F(Filters, SampleAndMissingValues)
{
    // With the sample at 4..35, a three-term average first has all its terms at 6 (4, 5 and 6). At
    // 5 it would need x[3], which exists but lies outside the sample.
    d->t1 = 4;
    d->t2 = 35;
    int err = 0;
    double *s = generate_series("movavg(x, 3)", d, nullptr, &err);
    ASSERT_EQ(err, 0);
    EXPECT_TRUE(std::isnan(s[5])) << "the average starts inside the sample";
    EXPECT_NEAR(s[6], ref["ma3"][6], 1e-10);
    EXPECT_TRUE(std::isnan(s[36]));
    free(s);

    d->Z[1][20] = NAN;
    const char *need_complete[] = {"hpfilt(x, 1600)", "bkfilt(x, 6, 32, 6)", "bwfilt(x, 3, 45)"};
    for (const char *e : need_complete) {
        s = generate_series(e, d, nullptr, &err);
        EXPECT_EQ(err, ERR_MISSING) << e;
        EXPECT_EQ(s, nullptr);
    }
    // Fills the gap again so that the errors below come from the arguments alone. The sample is
    // still 4..35, so polyfit is asked for order 50 on 32 observations.
    d->Z[1][20] = ref["x"][20];
    const char *bad[] = {"hpfilt(x, -1)", "bkfilt(x, 32, 6, 6)", "bwfilt(x, 3, 200)",
                         "movavg(x, 0)", "polyfit(x, 50)", "bkfilt(x, 6, 32, 20)"};
    for (const char *e : bad) {
        s = generate_series(e, d, nullptr, &err);
        EXPECT_NE(err, 0) << e;
        EXPECT_EQ(s, nullptr) << e;
    }
}

TEST(FilterGains, HighPassComplementsLowPass)
{
    sikvo_matrix *lo = hp_gain(1600, 0), *hi = hp_gain(1600, 1);
    ASSERT_EQ(lo->rows, 200);
    ASSERT_EQ(lo->cols, 2);
    EXPECT_EQ(sikvo_matrix_get(lo, 0, 1), 1.0);
    EXPECT_NEAR(sikvo_matrix_get(lo, 199, 0), M_PI, 1e-12);
    // Checks rows 0, 37, 74, 111, 148 and 185: column 1 holds the gain, and the two gains must add
    // up to 1.
    for (int i = 0; i < 200; i += 37) {
        EXPECT_NEAR(sikvo_matrix_get(lo, i, 1) + sikvo_matrix_get(hi, i, 1), 1, 1e-12);
    }
    sikvo_matrix *bw = butterworth_gain(3, M_PI / 4, 0);
    EXPECT_GT(sikvo_matrix_get(bw, 10, 1), 0.99);
    EXPECT_LT(sikvo_matrix_get(bw, 190, 1), 0.01);
    for (sikvo_matrix *m : {lo, hi, bw}) sikvo_matrix_free(m);
}

} // namespace
