// Tests on the values of one series, and counts of missing values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data_internal.h"
#include "sikvo/print.h"

using namespace sikvo_data;

// Classifies and measures the values of a series and reports how much of a dataset is missing. The
// range tests take t1 and t2 as inclusive bounds, pass over missing values and answer 0 when no
// valid value is left. The dataset counts leave out series 0, the constant; some cover the current
// sample and skip hidden series, while missing_obs_fraction covers everything.
int sikvo_isdummy(int t1, int t2, const double *x)
{
    int ones = 0, zeros = 0;
    for (int t = t1; t <= t2; t++) {
        if (na(x[t])) continue;
        if (x[t] == 1.0) {
            ones++;
        } else if (x[t] == 0.0) {
            zeros++;
        } else {
            return 0;
        }
    }
    // The result is the number of ones, not just a yes: 1, 0, 1 gives 2. A series of ones alone
    // gives 0, since both values must occur.
    return (ones > 0 && zeros > 0) ? ones : 0;
}

int sikvo_iscount(int t1, int t2, const double *x)
{
    int valid = 0;
    for (int t = t1; t <= t2; t++) {
        if (na(x[t])) continue;
        // Zero is allowed: 0, 3, 7 passes, while -1 or 2.5 ends the test.
        if (x[t] < 0 || x[t] != std::floor(x[t])) return 0;
        valid++;
    }
    return valid > 0;
}

// Integer values, or values on a grid of halves or quarters, count as
// discrete.
int sikvo_isdiscrete(int t1, int t2, const double *x)
{
    int valid = 0;
    for (int t = t1; t <= t2; t++) {
        if (na(x[t])) continue;
        // Quarters become whole numbers when multiplied by 4: 2.25 gives 9 and passes, 0.1 gives
        // 0.4 and fails.
        double q = x[t] * 4.0;
        if (q != std::floor(q)) return 0;
        valid++;
    }
    return valid > 0;
}

// Compares exactly with the first valid value, without a tolerance. A single valid value counts as
// constant.
int sikvo_isconst(int t1, int t2, const double *x)
{
    bool have = false;
    double x0 = 0;
    for (int t = t1; t <= t2; t++) {
        if (na(x[t])) continue;
        if (!have) {
            x0 = x[t];
            have = true;
        } else if (x[t] != x0) {
            return 0;
        }
    }
    return have;
}

int sikvo_isstoch(int t1, int t2, const double *x)
{
    int valid = 0;
    for (int t = t1; t <= t2; t++) valid += !na(x[t]);
    // The count is needed as well, because sikvo_isconst also answers 0 for a series that is
    // wholly missing.
    return valid > 1 && !sikvo_isconst(t1, t2, x);
}

int sikvo_ispositive(int t1, int t2, const double *x)
{
    int valid = 0;
    for (int t = t1; t <= t2; t++) {
        if (na(x[t])) continue;
        if (x[t] <= 0) return 0;
        valid++;
    }
    return valid > 0;
}

// Returns the number of valid values; when that is 0, both results are NAN. Either pointer may be
// null.
int sikvo_minmax(int t1, int t2, const double *x, double *min, double *max)
{
    int valid = 0;
    double lo = NAN, hi = NAN;
    for (int t = t1; t <= t2; t++) {
        if (na(x[t])) continue;
        // The first valid value is taken without comparing, since comparisons with the initial NAN
        // are false.
        if (valid == 0 || x[t] < lo) lo = x[t];
        if (valid == 0 || x[t] > hi) hi = x[t];
        valid++;
    }
    if (min) *min = lo;
    if (max) *max = hi;
    return valid;
}

// Needs sorted input, as only neighbours are compared: 1, 1, 2, 5, 5 changes twice and gives 3.
int count_distinct_values(const double *sorted, int n)
{
    int c = (n > 0) ? 1 : 0;
    for (int i = 1; i < n; i++) {
        if (sorted[i] != sorted[i - 1]) c++;
    }
    return c;
}

// The fewest decimals (up to placemax) that show every value exactly.
int get_precision(const double *x, int n, int placemax)
{
    int best = 0;
    for (int i = 0; i < n; i++) {
        if (na(x[i])) continue;
        double a = std::fabs(x[i]);
        // Values this large or this small end the search for the whole series, not just for the
        // one value.
        if (a >= 1.0e10 || (a > 0 && a < 1.0e-6)) return PMAX_NOT_AVAILABLE;
        int p = 0;
        double scale = 1.0;
        while (p <= placemax) {
            double y = a * scale;
            // The tolerance absorbs rounding in the product, as 0.07 * 100 is not exactly 7 in
            // doubles. For 0.125 the products 0.125, 1.25, 12.5 and 125 are tried, which gives p =
            // 3.
            if (std::fabs(y - std::round(y)) < 1.0e-9 * std::max(1.0, y)) break;
            p++;
            scale *= 10.0;
        }
        if (p > placemax) return PMAX_NOT_AVAILABLE;
        best = std::max(best, p);
    }
    return best;
}

double missing_obs_fraction(const dataset_record *dset)
{
    if (dset == nullptr || dset->v < 2 || dset->n < 1) return 0.0;
    long miss = 0;
    for (int i = 1; i < dset->v; i++) {
        for (int t = 0; t < dset->n; t++) miss += na(dset->Z[i][t]);
    }
    // With v = 3 and n = 10 there are 20 cells, so 5 missing ones give 0.25. The cast comes first
    // so that the product is not formed in int.
    return (double) miss / ((double) (dset->v - 1) * dset->n);
}

int any_missing_user_values(const dataset_record *dset)
{
    for (int i = 1; dset != nullptr && i < dset->v; i++) {
        if (series_is_hidden(dset, i)) continue;
        for (int t = dset->t1; t <= dset->t2; t++) {
            if (na(dset->Z[i][t])) return 1;
        }
    }
    return 0;
}

// Counts the observations in the sample that have a missing value in some
// series; with OPT_A counts the missing cells instead; with OPT_V lists
// the observations.
int count_missing_values(const dataset_record *dset, sikvo_opt opt, PRN *prn, int *err)
{
    if (dset == nullptr || dset->Z == nullptr) {
        if (err) *err = ERR_NO_DATA;
        return 0;
    }
    if (err) *err = 0;
    int rows = 0, cells = 0;
    char label[OBSLEN];
    for (int t = dset->t1; t <= dset->t2; t++) {
        int here = 0;
        for (int i = 1; i < dset->v; i++) {
            if (!series_is_hidden(dset, i) && na(dset->Z[i][t])) here++;
        }
        if (here == 0) continue;
        rows++;
        cells += here;
        if (opt & OPT_V) {
            pprintf(prn, "%8s %4d %s\n", ntolabel(label, t, dset), here,
                    here == 1 ? "missing value" : "missing values");
        }
    }
    if (rows > 0) {
        // the totals, so that the report is never empty
        int n = dset->t2 - dset->t1 + 1, nvals = 0;
        for (int i = 1; i < dset->v; i++) nvals += series_is_hidden(dset, i) ? 0 : n;
        // The share is of the sample's observations, and the one below is of the cells in visible
        // series: 2 rows with 3 missing cells, among 50 observations of 2 series, give 4.0% and
        // 3.0%.
        pprintf(prn, "%sObservations with missing data values: %d (%.1f%%)\n",
                (opt & OPT_V) ? "\n" : "", rows, 100.0 * rows / n);
        pprintf(prn, "Missing data values: %d (%.1f%% of all values)\n", cells,
                nvals > 0 ? 100.0 * cells / nvals : 0.0);
    }
    return (opt & OPT_A) ? cells : rows;
}

// Narrows the range past missing values at both ends: NA, 1, 2, NA over 0 to 3 becomes 1 to 2.
int series_adjust_sample(const double *x, int *t1, int *t2)
{
    int a = *t1, b = *t2;
    while (a <= b && na(x[a])) a++;
    while (b >= a && na(x[b])) b--;
    // With no valid value at all, the caller's bounds stay as they were.
    if (a > b) return ERR_MISSING;
    for (int t = a; t <= b; t++) {
        if (na(x[t])) {
            *t1 = a;
            *t2 = b;
            // A gap inside the range is an error too, but here the narrowed bounds have been
            // stored: NA, 1, NA, 2 gives 1 to 3 along with ERR_MISSING.
            return ERR_MISSING;
        }
    }
    *t1 = a;
    *t2 = b;
    return 0;
}
