// Sorting observations by keys and transposing undated data.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo/libsikvo.h"

namespace {

// k1 = 2 1 2 NA 1, k2 = 5 6 4 1 6, x = 1..5, labels a..e.
dataset_record *keyed()
{
    // The constant takes column 0, so four columns leave room for three named series, numbered
    // from 1.
    dataset_record *d = create_new_dataset(4, 5, 1);
    const char *names[] = {"k1", "k2", "x"};
    for (int i = 1; i <= 3; i++) snprintf(d->varname[i], VNAMELEN, "%s", names[i - 1]);
    const double k1[] = {2, 1, 2, NAN, 1}, k2[] = {5, 6, 4, 1, 6};
    for (int t = 0; t < 5; t++) {
        d->Z[1][t] = k1[t];
        d->Z[2][t] = k2[t];
        // x holds the original row number, so after a sort it reads out directly which row went
        // where.
        d->Z[3][t] = t + 1;
        const char label[2] = {(char) ('a' + t), '\0'};
        dataset_set_marker(d, t, label, nullptr);
    }
    return d;
}

TEST(Reorder, SortByKeysKeepsRowsTogether)
{
    struct Case {
        std::vector<int> keys;
        sikvo_opt opt;
        std::vector<double> x;
        const char *first_label;
    };
    // Each key list starts with its length. Sorting by k1 then k2 puts rows 2 and 5 first (both 1,
    // 6), then row 3 (2, 4) before row 1 (2, 5). Row 4, whose k1 is missing, stays last under
    // OPT_D too.
    const Case cases[] = {
        {{1, 1}, 0, {2, 5, 1, 3, 4}, "b"},          // ties keep their order, missing last
        {{2, 1, 2}, 0, {2, 5, 3, 1, 4}, "b"},
        {{2, 1, 2}, OPT_D, {1, 3, 2, 5, 4}, "a"},
        {{1, 3}, OPT_D, {5, 4, 3, 2, 1}, "e"},
    };
    for (const Case &c : cases) {
        dataset_record *d = keyed();
        ASSERT_EQ(dataset_sort_by(d, c.keys.data(), c.opt), 0) << sikvo_errmsg_get();
        EXPECT_EQ(std::vector<double>(d->Z[3], d->Z[3] + 5), c.x);
        EXPECT_STREQ(d->S[0], c.first_label);
        destroy_dataset(d);
    }
    dataset_record *ts = keyed();
    ASSERT_EQ(simple_set_obs(ts, 1, "2000", OPT_T), 0);
    const int key[] = {1, 1};
    EXPECT_NE(dataset_sort_by(ts, key, 0), 0);
    // Sorted by k1 the first x would be 2, so 1 shows the refused sort moved nothing.
    EXPECT_EQ(ts->Z[3][0], 1);
    destroy_dataset(ts);
}

TEST(Reorder, TransposeSwapsNamesAndLabels)
{
    dataset_record *d = keyed();
    ASSERT_EQ(transpose_data(d), 0) << sikvo_errmsg_get();
    EXPECT_EQ(d->n, 3);
    // Five observations become five series, plus the constant.
    EXPECT_EQ(d->v, 6);
    EXPECT_STREQ(d->varname[2], "b");
    EXPECT_STREQ(d->S[2], "x");
    EXPECT_EQ(d->Z[2][1], 6);
    EXPECT_EQ(d->Z[5][2], 5);
    EXPECT_TRUE(std::isnan(d->Z[4][0]));
    destroy_dataset(d);
}

} // namespace
