// The dataset record: series lookup and attributes, adding and dropping
// series and observations, value tests and generated series.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dataset_holder.h"
#include "sikvo/libsikvo.h"

namespace {

// NaN-aware equality of value vectors.
void expect_values(const std::vector<double> &got, const std::vector<double> &want)
{
    // The loop indexes both vectors by t, so their sizes must agree first. A failed ASSERT here
    // returns from this helper only; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < got.size(); t++) {
        // NaN is unequal to itself, so an expected missing value needs isnan instead of a
        // comparison.
        if (std::isnan(want[t])) {
            EXPECT_TRUE(std::isnan(got[t])) << "at " << t;
        } else {
            EXPECT_DOUBLE_EQ(got[t], want[t]) << "at " << t;
        }
    }
}

const double NA = NAN;

TEST(SeriesLookup, AbsentNamesAndTheConstant)
{
    // Series are numbered from 1 in the order given, after the constant at 0, so y is 2 and v is
    // 3.
    Dset d = make_data(3, {{"x", {1, 2, 3}}, {"y", {4, 5, 6}}});
    EXPECT_EQ(series_index(d.get(), "y"), 2);
    // The two lookups report failure differently: series_index gives v, one past the last valid
    // index, while current_series_index gives a negative number. A caller must test for the right
    // one.
    EXPECT_EQ(series_index(d.get(), "nosuch"), d->v);
    EXPECT_EQ(current_series_index(d.get(), "const"), 0);
    EXPECT_LT(current_series_index(d.get(), "nosuch"), 0);
    EXPECT_LT(current_series_index(d.get(), ""), 0);
    EXPECT_TRUE(sikvo_is_series("x", d.get()));
    // The constant can be looked up by name, yet it does not count as a series here.
    EXPECT_FALSE(sikvo_is_series("const", d.get()));
}

TEST(SeriesAttributes, LabelsNamesFlagsAndHiddenSeries)
{
    Dset d = make_data(3, {{"x", {1, 2, 3}}, {"h", {0, 0, 0}}});
    EXPECT_FALSE(dataset_has_var_labels(d.get()));
    // The return value tells whether anything changed: 1 for a new label, 0 when the same text is
    // recorded again.
    EXPECT_EQ(series_record_label(d.get(), 1, "price index"), 1);
    EXPECT_EQ(series_record_label(d.get(), 1, "price index"), 0);
    EXPECT_STREQ(series_get_label(d.get(), 1), "price index");
    EXPECT_TRUE(dataset_has_var_labels(d.get()));
    EXPECT_EQ(series_record_display_name(d.get(), 1, "Price"), 1);
    EXPECT_STREQ(series_get_display_name(d.get(), 1), "Price");

    // With h hidden, the full list holds x alone, so n is 1. Members start at list[1].
    series_set_flag(d.get(), 2, VAR_HIDDEN);
    int n = 0;
    int *list = full_var_list(d.get(), &n);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(list[1], 1);
    // The caller owns the returned list.
    free(list);

    series_set_flag(d.get(), 1, VAR_CODED);
    EXPECT_TRUE(series_is_coded(d.get(), 1));
    series_unset_flag(d.get(), 1, VAR_CODED);
    EXPECT_FALSE(series_is_coded(d.get(), 1));
    // Out-of-range indices are harmless.
    EXPECT_EQ(series_get_lag(d.get(), 99), 0);
    // A bad index gives a neutral answer, 0 for the lag and null for the label, so a null label
    // may also mean that there is no such series.
    EXPECT_EQ(series_get_label(d.get(), -1), nullptr);
}

TEST(SeriesAttributes, StringValuedSeries)
{
    Dset d = make_data(4, {{"city", {1, 2, 1, NA}}});
    int err = 0;
    series_table *st = series_table_new(nullptr, 0, &err);
    // Codes start at 1 and a repeated string gets its old code back, so Oslo stays 1 and the table
    // holds two strings.
    EXPECT_EQ(series_table_add_string(st, "Oslo"), 1);
    EXPECT_EQ(series_table_add_string(st, "Rome"), 2);
    EXPECT_EQ(series_table_add_string(st, "Oslo"), 1);
    ASSERT_EQ(series_set_string_table(d.get(), 1, st), 0);
    EXPECT_TRUE(is_string_valued(d.get(), 1));
    // Observation 1 holds the code 2, which stands for Rome. Observation 3 is missing and has no
    // string.
    EXPECT_STREQ(series_get_string_for_obs(d.get(), 1, 1), "Rome");
    EXPECT_EQ(series_get_string_for_obs(d.get(), 1, 3), nullptr);
    int ns = 0;
    char **S = series_get_string_vals(d.get(), 1, &ns, 0);
    ASSERT_EQ(ns, 2);
    // The array starts at 0 while codes start at 1, so code 2 is found at S[1].
    EXPECT_STREQ(S[1], "Rome");
    EXPECT_TRUE(accept_as_discrete(d.get(), 1, 1));
}

TEST(ValueTests, TableOfSeries)
{
    // Every test below runs over observations 0 to 3, so x must have exactly four values. The
    // field valid is the number of non-missing ones, which sikvo_minmax returns.
    struct Case {
        std::vector<double> x;
        bool dummy, discrete, constant, stoch, positive;
        int valid;
    };
    // Missing values are skipped: 0, 1, 1, NA is still a dummy. A lone 7 is constant, so not
    // stochastic. All ones are no dummy, and an all-missing series fails every test. Fractions
    // alone do not decide discreteness, since 2.5, 3, 4, 1 passes while 0.3, 1, 2, -1 does not.
    const Case cases[] = {
        {{0, 1, 1, NA}, true, true, false, true, false, 3},
        {{1, 1, 1, 1}, false, true, true, false, true, 4},
        {{2.5, 3, 4, 1}, false, true, false, true, true, 4},
        {{0.3, 1, 2, -1}, false, false, false, true, false, 4},
        {{NA, NA, NA, NA}, false, false, false, false, false, 0},
        {{NA, 7, NA, NA}, false, true, true, false, true, 1},
    };
    for (const Case &c : cases) {
        const double *x = c.x.data();
        EXPECT_EQ(sikvo_isdummy(0, 3, x) != 0, c.dummy);
        EXPECT_EQ(sikvo_isdiscrete(0, 3, x) != 0, c.discrete);
        EXPECT_EQ(sikvo_isconst(0, 3, x) != 0, c.constant);
        EXPECT_EQ(sikvo_isstoch(0, 3, x) != 0, c.stoch);
        EXPECT_EQ(sikvo_ispositive(0, 3, x) != 0, c.positive);
        // Null may be passed for the minimum and maximum when only the count is wanted.
        EXPECT_EQ(sikvo_minmax(0, 3, x, nullptr, nullptr), c.valid);
    }
    double lo = 0, hi = 0;
    const double x[] = {3, NA, -2, 8};
    EXPECT_EQ(sikvo_minmax(0, 3, x, &lo, &hi), 3);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 8);
}

TEST(ValueTests, PrecisionDistinctAndSampleAdjustment)
{
    const double a[] = {1.5, 2.25, 3};
    const double b[] = {1, 2, 3};
    const double c[] = {M_PI, 1};
    // The result is the number of decimals the neediest value takes: 2.25 needs two. Pi does not
    // fit within the limit of 6, which gives the special value instead of a number.
    EXPECT_EQ(get_precision(a, 3, 6), 2);
    EXPECT_EQ(get_precision(b, 3, 6), 0);
    EXPECT_EQ(get_precision(c, 2, 6), PMAX_NOT_AVAILABLE);
    // The input is in ascending order, with equal values side by side: the runs of 1, 2 and 5 make
    // 3.
    const double sorted[] = {1, 1, 2, 5, 5, 5};
    EXPECT_EQ(count_distinct_values(sorted, 6), 3);

    const double y[] = {NA, 1, 2, NA, 3, NA};
    int t1 = 0, t2 = 5;
    // Missing values at both ends are trimmed, which moves 0..5 to 1..4. The gap at 3 lies inside
    // that range and gives the error, but the trimmed bounds are still written back.
    EXPECT_EQ(series_adjust_sample(y, &t1, &t2), ERR_MISSING);
    EXPECT_EQ(t1, 1);
    EXPECT_EQ(t2, 4);
    const double z[] = {NA, 1, 2, 3, NA};
    // The call changes its bounds in place, so they are set afresh for the next series.
    t1 = 0, t2 = 4;
    EXPECT_EQ(series_adjust_sample(z, &t1, &t2), 0);
    EXPECT_EQ(t1, 1);
    EXPECT_EQ(t2, 3);
}

TEST(MissingValues, CountsAndFraction)
{
    Dset d = make_data(4, {{"x", {1, NA, 3, NA}}, {"y", {NA, NA, 1, 1}}});
    int err = 0;
    // Without OPT_A the count is of rows with a gap in either series, here rows 0, 1 and 3. With
    // OPT_A it is of single values, two in x and two in y.
    EXPECT_EQ(count_missing_values(d.get(), 0, nullptr, &err), 3);
    EXPECT_EQ(count_missing_values(d.get(), OPT_A, nullptr, &err), 4);
    // This is the share of single values, 4 of 8, not of rows.
    EXPECT_DOUBLE_EQ(missing_obs_fraction(d.get()), 0.5);
    EXPECT_TRUE(any_missing_user_values(d.get()));
}

TEST(AddDropSeries, NamesStayPutAndOrderIsKept)
{
    Dset d = make_data(3, {{"a", {1, 2, 3}}, {"b", {4, 5, 6}}, {"c", {7, 8, 9}}});
    // The pointer is kept to show that growing the dataset leaves existing name strings where they
    // are, so code holding such a pointer can go on using it.
    char *name_b = d->varname[2];
    ASSERT_EQ(dataset_add_series(d.get(), 2), 0);
    EXPECT_EQ(d->v, 6);
    EXPECT_EQ(d->varname[2], name_b);
    // The new series have indices 4 and 5 and start out missing.
    expect_values(series_values(d.get(), 5), {NA, NA, NA});

    double *x = (double *) malloc(3 * sizeof(double));
    x[0] = 10, x[1] = 11, x[2] = 12;
    ASSERT_EQ(dataset_add_allocated_series(d.get(), x), 0);
    // The array itself becomes the series, with no copy made. It therefore comes from malloc and
    // is not freed by this test.
    EXPECT_EQ(d->Z[6], x);

    // Dropping 1 and 4 of the seven leaves the constant, b, c and the old 5 and 6. The allocated
    // series moves from 6 to 4, and renumbered reports that such shifts took place.
    int list[] = {2, 1, 4};
    int renumbered = 0;
    ASSERT_EQ(dataset_drop_listed_variables(list, d.get(), &renumbered, nullptr), 0);
    EXPECT_EQ(renumbered, 1);
    EXPECT_EQ(d->v, 5);
    EXPECT_STREQ(d->varname[1], "b");
    EXPECT_STREQ(d->varname[2], "c");
    expect_values(series_values(d.get(), 4), {10, 11, 12});

    ASSERT_EQ(dataset_drop_last_variables(d.get(), 2), 0);
    EXPECT_EQ(d->v, 3);
    // The constant can't be dropped; the refusal leaves the dataset as it was.
    int bad[] = {1, 0};
    EXPECT_NE(dataset_drop_listed_variables(bad, d.get(), &renumbered, nullptr), 0);
    EXPECT_EQ(d->v, 3);
}

TEST(AddDropSeries, RenameAndRenumber)
{
    Dset d = make_data(2, {{"a", {1, 2}}, {"b", {3, 4}}, {"c", {5, 6}}});
    EXPECT_EQ(dataset_rename_series(d.get(), 1, "alpha"), 0);
    EXPECT_STREQ(d->varname[1], "alpha");
    // A name already taken and a name starting with a digit are both refused, and the series keeps
    // its present name.
    EXPECT_NE(dataset_rename_series(d.get(), 1, "b"), 0);
    EXPECT_NE(dataset_rename_series(d.get(), 1, "2bad"), 0);
    EXPECT_STREQ(d->varname[1], "alpha");
    // Series 3 moves to position 1 and those in between shift up by one: alpha, b, c becomes c,
    // alpha, b. Values travel with their names.
    ASSERT_EQ(dataset_renumber_variable(3, 1, d.get()), 0);
    EXPECT_STREQ(d->varname[1], "c");
    EXPECT_STREQ(d->varname[2], "alpha");
    expect_values(series_values(d.get(), 1), {5, 6});
}

TEST(Observations, AddAndDropKeepValues)
{
    Dset d = make_data(3, {{"x", {1, 2, 3}}});
    ASSERT_EQ(simple_set_obs(d.get(), 4, "1990:2", OPT_T), 0);
    // Three quarters from 1990:2 end at 1990:4, so two more end at 1991:2. The sample end t2
    // follows to the new last row.
    ASSERT_EQ(dataset_add_observations(d.get(), 2, OPT_A), 0);
    EXPECT_EQ(d->n, 5);
    EXPECT_EQ(d->t2, 4);
    EXPECT_STREQ(d->endobs, "1991:2");
    expect_values(series_values(d.get(), 1), {1, 2, 3, NA, NA});
    // New rows are missing in ordinary series, but the constant must be 1 throughout.
    expect_values(series_values(d.get(), 0), {1, 1, 1, 1, 1});
    ASSERT_EQ(dataset_drop_observations(d.get(), 1), 0);
    EXPECT_STREQ(d->endobs, "1991:1");
    // Adding zero observations is an error, not a silent success.
    EXPECT_NE(dataset_add_observations(d.get(), 0, 0), 0);
}

TEST(Observations, PanelTimeDimensionGrowsEachUnit)
{
    Dset d = make_data(4, {{"x", {1, 2, 3, 4}}});
    // The four rows become two units of two periods each.
    ASSERT_EQ(simple_set_obs(d.get(), 2, "1:1", OPT_S), 0);
    ASSERT_EQ(dataset_add_observations(d.get(), 1, OPT_T), 0);
    EXPECT_EQ(d->pd, 3);
    // The new period goes at the end of each unit, not at the end of the data, so the values of
    // unit 2 move from rows 2 and 3 to rows 3 and 4.
    expect_values(series_values(d.get(), 1), {1, 2, NA, 3, 4, NA});
}

TEST(Generators, LagsRespectPanelUnits)
{
    Dset d = make_data(6, {{"x", {1, 2, 3, 4, 5, 6}}});
    ASSERT_EQ(simple_set_obs(d.get(), 3, "1:1", OPT_S), 0);
    int v = laggenr(1, 1, d.get());
    ASSERT_GT(v, 0);
    EXPECT_STREQ(d->varname[v], "x_1");
    EXPECT_EQ(series_get_lag(d.get(), v), 1);
    EXPECT_EQ(series_get_parent_id(d.get(), v), 1);
    EXPECT_EQ(series_get_transform(d.get(), v), LAGS);
    // Row 3 is the first period of unit 2. It is missing because a lag must not reach back to the
    // 3 that ends unit 1.
    expect_values(series_values(d.get(), v), {NA, 1, 2, NA, 4, 5});
    // Asking again reuses the series.
    EXPECT_EQ(laggenr(1, 1, d.get()), v);
    // A negative lag is a lead, which is missing in the last period of each unit.
    int lead = laggenr(1, -1, d.get());
    expect_values(series_values(d.get(), lead), {2, 3, NA, 5, 6, NA});
}

TEST(Generators, LagNeverOverwritesAUserSeries)
{
    Dset d = make_data(3, {{"x", {1, 2, 3}}, {"x_1", {9, 9, 9}}});
    ASSERT_EQ(simple_set_obs(d.get(), 1, "2000", OPT_T), 0);
    int v = laggenr(1, 1, d.get());
    // The name x_1 is taken by a series that is not a lag of x, so the lag must go into a new
    // series, with an index above 2.
    ASSERT_GT(v, 2);
    expect_values(series_values(d.get(), 2), {9, 9, 9});
    expect_values(series_values(d.get(), v), {NA, 1, 2});
}

TEST(Generators, ListTransformations)
{
    Dset d = make_data(4, {{"x", {1, 2, 4, 8}}, {"y", {-1, 0, 1, 2}}});
    ASSERT_EQ(simple_set_obs(d.get(), 1, "2001", OPT_T), 0);

    int *dl = sikvo_list_new(1);
    dl[1] = 1;
    // The list is changed in place: dl[1] goes in as the index of x and comes out as that of d_x.
    ASSERT_EQ(list_diffgenr(dl, DIFF, d.get()), 0);
    EXPECT_STREQ(d->varname[dl[1]], "d_x");
    expect_values(series_values(d.get(), dl[1]), {NA, 1, 2, 4});
    char parent[VNAMELEN];
    EXPECT_TRUE(is_standard_diff(d.get(), dl[1], parent));
    EXPECT_STREQ(parent, "x");
    // The call above replaced this entry, so it is set back to x before the log difference is
    // taken.
    dl[1] = 1;
    ASSERT_EQ(list_diffgenr(dl, LDIFF, d.get()), 0);
    // The last step is log 8 minus log 4, which is log 2.
    EXPECT_NEAR(d->Z[dl[1]][3], std::log(2.0), 1e-15);
    free(dl);

    int ll[] = {2, 1, 2};
    ASSERT_EQ(list_loggenr(ll, d.get()), 0);
    ASSERT_EQ(ll[0], 1);  // y has non-positive values
    EXPECT_TRUE(series_is_log(d.get(), ll[1], parent));
    EXPECT_NEAR(d->Z[ll[1]][2], std::log(4.0), 1e-15);

    int *lags = sikvo_list_new(2);
    lags[1] = 1, lags[2] = 2;
    // The list is passed by address because the result is longer than the input: two series with
    // two lags each give four entries. They are ordered by series, x_1, x_2, y_1, y_2.
    ASSERT_EQ(list_laggenr(&lags, 1, 2, nullptr, d.get(), 0, 0), 0);
    ASSERT_EQ(lags[0], 4);
    EXPECT_STREQ(d->varname[lags[2]], "x_2");
    EXPECT_STREQ(d->varname[lags[3]], "y_1");
    free(lags);

    int *sq = sikvo_list_new(1);
    sq[1] = 2;
    ASSERT_EQ(list_xpxgenr(&sq, d.get(), 0), 0);
    expect_values(series_values(d.get(), sq[1]), {1, 0, 1, 4});
    free(sq);
}

TEST(SeriesAttributes, MidasLists)
{
    // x3 x2 x1 marked as one set; w2 w1 carry periods only, as in a data
    // file without the set's size; a is an ordinary series
    std::vector<double> z(4, 1.0);
    Dset d = make_data(4, {{"x3", z}, {"x2", z}, {"x1", z}, {"w2", z}, {"w1", z}, {"a", z}});
    int xs[] = {3, 1, 2, 3};
    // The highest period comes first: x3 becomes the anchor, which records the set's size 3, and
    // x1 gets period 1.
    sikvo_list_set_midas(xs, d.get());
    EXPECT_EQ(series_is_midas_anchor(d.get(), 1), 3);
    EXPECT_EQ(series_get_midas_period(d.get(), 3), 1);
    // Setting periods directly records no size, so for w2 and w1 the list check has only the run
    // 2, 1 to go by.
    series_set_midas_period(d.get(), 4, 2);
    series_set_midas_period(d.get(), 5, 1);

    // The first number of each list is its count of members, so 2, 4, 5 means the series 4 and 5.
    struct {
        std::vector<int> list;
        int want;
    } cases[] = {
        {{3, 1, 2, 3}, 1},
        {{2, 4, 5}, 1},
        {{3, 3, 2, 1}, 0},     // reversed
        {{2, 1, 2}, 0},        // head of the set: periods 3, 2
        {{2, 2, 3}, 0},        // tail of a set whose size is recorded
        {{2, 6, 5}, 0},        // a is no member
        {{1, 3}, 0},           // one series is no list
        {{2, 4, 9}, 0},        // no such series
        {{4, 1, 2, 3, 3}, 0},  // a member twice
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.list));
        EXPECT_EQ(sikvo_is_midas_list(c.list.data(), d.get()), c.want);
    }
    EXPECT_EQ(sikvo_is_midas_list(nullptr, d.get()), 0);

    // periods alone: a list that continues the count of the series before it
    // is only the tail of a set
    series_set_midas_period(d.get(), 3, 3);
    int tail[] = {2, 4, 5};
    EXPECT_EQ(sikvo_is_midas_list(tail, d.get()), 0);
}

TEST(Generators, DummiesFromDiscreteSeries)
{
    Dset d = make_data(5, {{"g", {3, 1, 3, NA, 2}}});
    int *l = sikvo_list_new(1);
    l[1] = 1;
    // The distinct values are 1, 2 and 3. With OPT_F the lowest gets no dummy, so two are made,
    // and the list is replaced by their indices.
    ASSERT_EQ(list_dumgenr(&l, d.get(), OPT_F), 0);
    ASSERT_EQ(l[0], 2);
    EXPECT_STREQ(d->varname[l[1]], "Dg_2");
    EXPECT_STREQ(d->varname[l[2]], "Dg_3");
    // A missing value of g stays missing in the dummy; it does not become 0.
    expect_values(series_values(d.get(), l[2]), {1, 0, 1, NA, 0});
    EXPECT_EQ(series_get_transform(d.get(), l[1]), DUMMIFY);
    free(l);
}

TEST(Generators, TrendSeasonalsAndPanelDummies)
{
    Dset d = make_data(6, {{"x", {1, 2, 3, 4, 5, 6}}});
    // The rows fall in quarters 3, 4, 1, 2, 3, 4, so dq3 is 1 in rows 0 and 4 and dq1 in row 2.
    ASSERT_EQ(simple_set_obs(d.get(), 4, "1990:3", OPT_T), 0);
    ASSERT_EQ(gen_seasonal_dummies(d.get(), 0, 0), 0);
    int q1 = current_series_index(d.get(), "dq1");
    int q3 = current_series_index(d.get(), "dq3");
    ASSERT_GT(q1, 0);
    expect_values(series_values(d.get(), q3), {1, 0, 0, 0, 1, 0});
    expect_values(series_values(d.get(), q1), {0, 0, 1, 0, 0, 0});
    ASSERT_EQ(gen_seasonal_dummies(d.get(), 4, 1), 0);
    // These dummies are centered: a row in its own quarter has 1 - 1/4 = 0.75.
    EXPECT_NEAR(d->Z[current_series_index(d.get(), "dq3")][0], 0.75, 1e-15);
    EXPECT_EQ(default_lag_order(d.get()), 4);

    // The same six rows are now read as two units of three periods, so the time index restarts at
    // row 3.
    ASSERT_EQ(simple_set_obs(d.get(), 3, "1:1", OPT_S), 0);
    int vt = -1, vu = -1;
    ASSERT_EQ(gen_time(d.get(), 1, &vt), 0);
    ASSERT_EQ(gen_unit(d.get(), &vu), 0);
    expect_values(series_values(d.get(), vt), {1, 2, 3, 1, 2, 3});
    expect_values(series_values(d.get(), vu), {1, 1, 1, 2, 2, 2});
    ASSERT_EQ(gen_panel_dummies(d.get(), 0, nullptr), 0);
    expect_values(series_values(d.get(), current_series_index(d.get(), "du_2")), {0, 0, 0, 1, 1, 1});
    ASSERT_EQ(gen_panel_dummies(d.get(), OPT_T, nullptr), 0);
    expect_values(series_values(d.get(), current_series_index(d.get(), "dt_3")), {0, 0, 1, 0, 0, 1});
    // Seasonal dummies are refused for this panel.
    EXPECT_NE(gen_seasonal_dummies(d.get(), 0, 0), 0);

    // This dataset has had no panel structure set, so there are no units to number.
    Dset cs = make_data(2, {{"x", {1, 2}}});
    EXPECT_NE(gen_unit(cs.get(), nullptr), 0);
}

TEST(Printing, ColumnsAndDelimitedText)
{
    Dset d = make_data(3, {{"x", {1.5, NA, 3}}, {"y", {10, 20, 30}}});
    ASSERT_EQ(simple_set_obs(d.get(), 1, "1999", OPT_T), 0);
    int err = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    ASSERT_EQ(printdata(nullptr, nullptr, d.get(), OPT_O, prn), 0);
    std::string text = sikvo_print_get_buffer(prn);
    EXPECT_NE(text.find("x"), std::string::npos);
    // No series holds 2000, so this text can only come from the observation labels that OPT_O asks
    // for.
    EXPECT_NE(text.find("2000"), std::string::npos);
    EXPECT_NE(text.find("1.5"), std::string::npos);
    EXPECT_NE(text.find("NA"), std::string::npos);
    sikvo_print_destroy(prn);

    prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    sikvo_print_set_format(prn, FORMAT_CSV);
    // This setting outlives the call and is not tied to prn, so it is turned off again below. With
    // a decimal comma, the columns are separated by semicolons.
    set_data_export_decimal_comma(1);
    // A count and then row numbers from 0. Rows are printed in the order listed, so 2001 comes
    // before 1999.
    int obs[] = {2, 2, 0};
    ASSERT_EQ(print_data_in_columns(nullptr, obs, d.get(), 0, prn), 0);
    set_data_export_decimal_comma(0);
    EXPECT_STREQ(sikvo_print_get_buffer(prn), "obs;x;y\n2001;3;30\n1999;1,5;10\n");
    sikvo_print_destroy(prn);
}

} // namespace
