// "setobs u t --panel-vars": a stacked panel made from a unit and a period
// series, whatever the order of the rows and with periods absent.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"

namespace {

// M stands for a missing cell in both the input rows and the expected columns. NAN is unequal to
// itself, so expect_values needs isnan for such cells.
const double M = NAN;

struct PanelVarsTest : dataset_script_fixture {
    // A dataset with the columns u, p and x given by rows.
    void rows(const std::vector<std::vector<double>> &r)
    {
        // The series are created in the order u, p, x because the loop below writes them by
        // position, as Z[1] to Z[3].
        ASSERT_EQ(script("nulldata " + std::to_string(r.size()) + "\nseries u = 0\nseries p = 0\nseries x = 0\n"), 0);
        for (size_t t = 0; t < r.size(); t++) {
            // Column i of a row goes to series i + 1, so a third row {2, 1, 20} sets Z[1][2] = 2,
            // Z[2][2] = 1 and Z[3][2] = 20.
            for (int i = 0; i < 3; i++) d->Z[i + 1][t] = r[t][(size_t) i];
        }
    }
};

void expect_values(const std::vector<double> &got, const std::vector<double> &want)
{
    // The sizes must agree before the loop, which indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); t++) {
        if (std::isnan(want[t])) EXPECT_TRUE(std::isnan(got[t])) << "obs " << t + 1;
        else EXPECT_EQ(got[t], want[t]) << "obs " << t + 1;
    }
}

TEST_F(PanelVarsTest, SortsAndFillsToABalancedPanel)
{
    struct Case {
        const char *what;
        std::vector<std::vector<double>> rows;
        int T;
        std::vector<double> u, p, x;
    };
    // In the last case 2 units by 3 periods need 6 rows but 5 are given: the added row has u = 2
    // and p = 2 filled in and x missing.
    const Case cases[] = {
        {"sorted and balanced", {{1, 1, 10}, {1, 2, 11}, {2, 1, 20}, {2, 2, 21}}, 2,
         {1, 1, 2, 2}, {1, 2, 1, 2}, {10, 11, 20, 21}},
        {"periods first", {{1, 1, 10}, {2, 1, 20}, {1, 2, 11}, {2, 2, 21}}, 2,
         {1, 1, 2, 2}, {1, 2, 1, 2}, {10, 11, 20, 21}},
        {"shuffled, years as periods", {{7, 2001, 71}, {3, 2000, 30}, {7, 2000, 70}, {3, 2001, 31}}, 2,
         {3, 3, 7, 7}, {2000, 2001, 2000, 2001}, {30, 31, 70, 71}},
        {"a period absent", {{1, 1, 10}, {1, 2, 11}, {1, 3, 12}, {2, 1, 20}, {2, 3, 22}}, 3,
         {1, 1, 1, 2, 2, 2}, {1, 2, 3, 1, 2, 3}, {10, 11, 12, 20, M, 22}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rows(c.rows);
        ASSERT_EQ(script("setobs u p --panel-vars\n"), 0) << sikvo_errmsg_get();
        EXPECT_TRUE(dataset_is_panel(d.get()));
        // pd is the number of distinct periods, so the years 2000 and 2001 give 2.
        EXPECT_EQ(d->pd, c.T);
        expect_values(series("u"), c.u);
        expect_values(series("p"), c.p);
        expect_values(series("x"), c.x);
    }
}

TEST_F(PanelVarsTest, BadIndexSeriesLeaveTheDataAlone)
{
    struct Case {
        const char *what;
        std::vector<std::vector<double>> rows;
        const char *message;
    };
    const Case cases[] = {
        {"a pair twice", {{1, 1, 10}, {1, 1, 11}, {2, 1, 20}}, "more than one observation"},
        {"a missing unit", {{1, 1, 10}, {M, 2, 11}, {2, 1, 20}}, "missing at observation 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rows(c.rows);
        EXPECT_NE(script("setobs u p --panel-vars\n"), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.message), std::string::npos) << sikvo_errmsg_get();
        EXPECT_FALSE(dataset_is_panel(d.get()));
        EXPECT_EQ(d->n, 3);
        // Both cases have x = 11 in their second row, so this value shows that the rows were
        // neither moved nor dropped.
        EXPECT_EQ(series("x")[1], 11);
    }
}

} // namespace
