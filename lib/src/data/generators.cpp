// Series made from the structure of the data (trend, index, unit,
// seasonal and panel dummies) and from other series (lags, differences,
// logs, squares, dummies, standardised values).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data_internal.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// What a generated series is made from. Name, parent, transform and lag together decide in
// store_derived whether an existing series is the same one; the label is only text and takes no
// part in that.
struct derived {
    std::string name;
    std::string parent;  // "" when none
    int transform = 0;
    int lag = 0;
    std::string label;
};

// Stores values as the series d describes: an existing series of that name
// made the same way is overwritten; any other clash gets a fresh name, so
// a user's own series is never replaced. Returns the index or -1.
int store_derived(dataset_record *dset, const derived &d, const std::vector<double> &x)
{
    int i = current_series_index(dset, d.name.c_str());
    // The test i > 0 must come first, as the lookups after it need a real series index. A missing
    // parent name is compared as "", which is how derived marks a series without a parent.
    bool same = i > 0 && series_get_transform(dset, i) == d.transform
                && series_get_lag(dset, i) == d.lag
                && d.parent == (series_get_parent_name(dset, i) ? series_get_parent_name(dset, i) : "");
    if (!same) {
        std::string name = unique_name(dset, d.name);
        i = dataset_add_named_series(dset, name.c_str(), nullptr);
        if (i < 0) return -1;
    }
    // The copy takes dset->n values whatever the length of x, so callers must fill the full data
    // range and not just the current sample.
    memcpy(dset->Z[i], x.data(), (size_t) dset->n * sizeof(double));
    series_set_parent(dset, i, d.parent.c_str());
    series_set_transform(dset, i, d.transform);
    series_set_lag(dset, i, d.lag);
    series_set_label(dset, i, d.label.c_str());
    series_set_flag(dset, i, VAR_GENERATED);
    return i;
}

// Whether observations t and s belong to the same panel unit.
bool same_unit(const dataset_record *dset, int t, int s)
{
    if (!dataset_is_panel(dset)) return true;
    // Units are stored one after another, pd observations each. With pd = 5, observations 4 and 5
    // are neighbours but give 0 and 1, so they belong to different units.
    return t / dset->pd == s / dset->pd;
}

std::vector<double> lagged(const dataset_record *dset, int v, int lag)
{
    std::vector<double> x((size_t) dset->n, NAN);
    for (int t = 0; t < dset->n; t++) {
        // A positive lag looks back and a negative one ahead: at t = 5, lag 2 reads observation 3
        // and lag -1 reads observation 6. Where the source falls outside the data or in another
        // panel unit, the value stays missing.
        int s = t - lag;
        if (s >= 0 && s < dset->n && same_unit(dset, t, s)) x[(size_t) t] = dset->Z[v][s];
    }
    return x;
}

// Puts the series made into *plist in place of what it held.
int replace_list(int **plist, const std::vector<int> &made)
{
    // Element 0 of a list holds its count and the entries start at 1. The new list is allocated
    // before the old one is freed, so a failure leaves the caller's list usable. After success,
    // pointers to the old list are dead.
    int *out = sikvo_list_new((int) made.size());
    if (out == nullptr) return ERR_NO_MEMORY;
    for (size_t k = 0; k < made.size(); k++) out[k + 1] = made[k];
    free(*plist);
    *plist = out;
    return 0;
}

bool bad_series(const dataset_record *dset, int v)
{
    // Index 0 is refused along with those out of range, so the generators do not work on series 0.
    return v <= 0 || v >= dset->v;
}

} // namespace

int gen_time(dataset_record *dset, int tm, int *vnum)
{
    if (dset == nullptr || dset->n == 0) return ERR_NO_DATA;
    std::vector<double> x((size_t) dset->n);
    bool panel_trend = tm && dataset_is_panel(dset);
    // In a panel the time trend restarts in each unit, so pd = 3 gives 1, 2, 3, 1, 2, 3, while the
    // index runs on through the whole dataset.
    for (int t = 0; t < dset->n; t++) x[(size_t) t] = panel_trend ? t % dset->pd + 1 : t + 1;
    derived d{tm ? "time" : "index", "", 0, 0, tm ? "time trend variable" : "data index variable"};
    int i = store_derived(dset, d, x);
    if (vnum) *vnum = i;
    return i < 0 ? ERR_NO_MEMORY : 0;
}

int gen_unit(dataset_record *dset, int *vnum)
{
    if (!dataset_is_panel(dset)) {
        sikvo_errmsg_set("The dataset is not a panel");
        return ERR_INVALID_ARG;
    }
    std::vector<double> x((size_t) dset->n);
    for (int t = 0; t < dset->n; t++) x[(size_t) t] = t / dset->pd + 1;
    int i = store_derived(dset, {"unit", "", 0, 0, "cross-sectional unit index"}, x);
    if (vnum) *vnum = i;
    return i < 0 ? ERR_NO_MEMORY : 0;
}

// Position 1..pd of observation t within its year (or week, for days).
static int season_of(const dataset_record *dset, int t)
{
    if (calendar_data(dset)) {
        char buf[OBSLEN];
        long ed = get_epoch_day(ntolabel(buf, t, dset));
        // Weekly data are numbered in blocks of 52 from the first observation, whatever its date.
        // Otherwise the position follows the epoch day in cycles of seven: days 1 to 7 give 1 to
        // 7, and day 8 gives 1 again.
        return dset->pd == 52 ? t % 52 + 1 : (int) ((ed - 1) % 7) + 1;
    }
    double scale = std::pow(10.0, pd_digits(dset->pd));
    // The start is split into its whole part and the digits after the point. For sd0 = 1990.3 with
    // pd = 4 and one digit, maj is 1990, min is 3 and start is 7962, so t = 0 gives 7962 % 4 + 1 =
    // 3. The small addition and the rounding absorb binary fractions that fall just short, and a
    // start without a sub-period counts as period 1.
    long maj = (long) std::floor(dset->sd0 + 1e-9);
    long min = std::lround((dset->sd0 - (double) maj) * scale);
    long start = maj * dset->pd + std::max(1L, min) - 1;
    return (int) ((start + t) % dset->pd) + 1;
}

int gen_seasonal_dummies(dataset_record *dset, int ref, int center)
{
    if (!dataset_is_time_series(dset) || dset->pd < 2) {
        sikvo_errmsg_set("Seasonal dummies need time-series data with a frequency above 1");
        return ERR_INVALID_ARG;
    }
    const char *stem = dset->pd == 4 ? "dq" : dset->pd == 12 ? "dm" : "S";
    // Centring takes 1/pd from every value, so each dummy sums to zero over a full year: with pd =
    // 4 the values are 0.75 and -0.25.
    double shift = center ? 1.0 / dset->pd : 0.0;
    for (int k = 1; k <= dset->pd; k++) {
        // The reference period gets no dummy. A ref outside 1..pd, such as 0, matches nothing and
        // the full set is made.
        if (k == ref) continue;
        std::vector<double> x((size_t) dset->n);
        for (int t = 0; t < dset->n; t++) x[(size_t) t] = (season_of(dset, t) == k) - shift;
        std::string name = std::string(stem) + std::to_string(k);
        std::string label = "= 1 if period is " + std::to_string(k) + ", 0 otherwise";
        if (store_derived(dset, {name, "", 0, 0, label}, x) < 0) return ERR_NO_MEMORY;
    }
    return 0;
}

int gen_panel_dummies(dataset_record *dset, sikvo_opt opt, PRN *)
{
    if (!dataset_is_panel(dset)) {
        sikvo_errmsg_set("The dataset is not a panel");
        return ERR_INVALID_ARG;
    }
    bool by_time = (opt & OPT_T) != 0;
    // One dummy is made for each period or each unit with none left out, so at every observation
    // of complete units the set adds up to 1.
    int count = by_time ? dset->pd : dset->n / dset->pd;
    for (int k = 1; k <= count; k++) {
        std::vector<double> x((size_t) dset->n);
        for (int t = 0; t < dset->n; t++) {
            // The remainder gives the place within the unit and the quotient the unit. With pd =
            // 4, observation 6 is period 3 of unit 2.
            int pos = by_time ? t % dset->pd + 1 : t / dset->pd + 1;
            x[(size_t) t] = (pos == k);
        }
        std::string name = (by_time ? "dt_" : "du_") + std::to_string(k);
        std::string label = std::string(by_time ? "= 1 for period " : "= 1 for unit ")
                            + std::to_string(k) + ", 0 otherwise";
        if (store_derived(dset, {name, "", 0, 0, label}, x) < 0) return ERR_NO_MEMORY;
    }
    return 0;
}

int laggenr(int v, int lag, dataset_record *dset)
{
    // Lag 0 would only copy the series, so it is refused here; list_laggenr handles it by keeping
    // the original in the list.
    if (dset == nullptr || bad_series(dset, v) || lag == 0) return -1;
    std::string base = dset->varname[v];
    std::string suffix = lag > 0 ? "_" + std::to_string(lag) : "_f" + std::to_string(-lag);
    char label[128];
    // The sign is turned round in the label: lag 2 of x has the suffix _2 and reads "= x(-2)",
    // while lag -1, a lead, has the suffix _f1 and reads "= x(+1)".
    snprintf(label, sizeof label, "= %s(%+d)", base.c_str(), -lag);
    derived d{fit_name(base, suffix), base, LAGS, lag, label};
    return store_derived(dset, d, lagged(dset, v, lag));
}

int xpxgenr(int vi, int vj, dataset_record *dset)
{
    if (dset == nullptr || bad_series(dset, vi) || bad_series(dset, vj)) return -1;
    std::string a = dset->varname[vi], b = dset->varname[vj];
    std::vector<double> x((size_t) dset->n);
    for (int t = 0; t < dset->n; t++) x[(size_t) t] = dset->Z[vi][t] * dset->Z[vj][t];
    if (vi == vj) {
        // The answer -1 is the same as for a bad index; list_xpxgenr relies on it to pass over
        // dummies without stopping.
        if (sikvo_isdummy(0, dset->n - 1, dset->Z[vi])) return -1;  // the square is itself
        return store_derived(dset, {("sq_" + a).substr(0, VNAMELEN - 1), a, SQUARE, 0,
                                    "= " + a + " squared"}, x);
    }
    // Both names are cut to 15 characters, so that the second one still shows in the product's
    // name. No parent is recorded, since there are two; the label names both in full.
    std::string name = fit_name(a.substr(0, 15), "_" + b.substr(0, 15));
    return store_derived(dset, {name, "", SQUARE, 0, "= " + a + " times " + b}, x);
}

int invgenr(int v, dataset_record *dset)
{
    if (dset == nullptr || bad_series(dset, v)) return -1;
    std::string a = dset->varname[v];
    std::vector<double> x((size_t) dset->n);
    for (int t = 0; t < dset->n; t++) {
        double y = dset->Z[v][t];
        // The reciprocal of zero is stored as missing, not as infinity. A missing y gives a
        // missing result through the division itself.
        x[(size_t) t] = (y == 0.0) ? NAN : 1.0 / y;
    }
    return store_derived(dset, {("i_" + a).substr(0, VNAMELEN - 1), a, 0, 0, "= 1/" + a}, x);
}

int list_laggenr(int **plist, int lmin, int lmax, const int *laglist, dataset_record *dset,
                 int, sikvo_opt)
{
    if (plist == nullptr || *plist == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    std::vector<int> lags;
    // An explicit laglist takes precedence, and lmin and lmax are then not looked at. Otherwise
    // every lag from lmin to lmax is used, both ends included.
    if (laglist != nullptr) {
        for (int k = 1; k <= laglist[0]; k++) lags.push_back(laglist[k]);
    } else {
        if (lmax < lmin) return ERR_INVALID_ARG;
        for (int k = lmin; k <= lmax; k++) lags.push_back(k);
    }
    std::vector<int> made;
    const int *list = *plist;
    for (int j = 1; j <= list[0]; j++) {
        if (list[j] == 0) continue;
        // The result is grouped by series: x and y with lags 1 and 2 give x_1, x_2, y_1, y_2. Lag
        // 0 puts the series itself in its place. If a lag fails, *plist keeps its old content, but
        // the series made before it stay in the dataset.
        for (int lag : lags) {
            int i = (lag == 0) ? list[j] : laggenr(list[j], lag, dset);
            if (i < 0) return ERR_INVALID_ARG;
            made.push_back(i);
        }
    }
    if (replace_list(plist, made) != 0) return ERR_NO_MEMORY;
    return 0;
}

static int diff_one(dataset_record *dset, int v, int ci)
{
    std::string a = dset->varname[v];
    int step = (ci == SDIFF) ? dset->pd : 1;
    if (ci == SDIFF && (!dataset_is_time_series(dset) || dset->pd < 2)) {
        sikvo_errmsg_set("Seasonal differences need time-series data with a frequency above 1");
        return -1;
    }
    std::vector<double> x((size_t) dset->n, NAN);
    // The first step observations have nothing to be compared with and stay missing. In a panel
    // the same holds at the start of each unit, so that no difference reaches across into the unit
    // before.
    for (int t = step; t < dset->n; t++) {
        if (!same_unit(dset, t, t - step)) continue;
        double y = dset->Z[v][t], y0 = dset->Z[v][t - step];
        if (ci == LDIFF) {
            // Both values must be positive for the logs to exist. Comparisons with NaN are false,
            // so a missing value on either side ends up as missing too.
            x[(size_t) t] = (y > 0 && y0 > 0) ? std::log(y) - std::log(y0) : NAN;
        } else {
            x[(size_t) t] = y - y0;
        }
    }
    const char *prefix = ci == LDIFF ? "ld_" : ci == SDIFF ? "sd_" : "d_";
    const char *what = ci == LDIFF ? "= log difference of " : ci == SDIFF
                                         ? "= seasonal difference of "
                                         : "= first difference of ";
    std::string name = (prefix + a).substr(0, VNAMELEN - 1);
    // The command code ci is stored as the transform. That lets store_derived recognise an earlier
    // difference of the same kind and refresh it instead of adding another.
    return store_derived(dset, {name, a, ci, 0, what + a}, x);
}

int list_diffgenr(int *list, int ci, dataset_record *dset)
{
    if (list == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    if (ci != DIFF && ci != LDIFF && ci != SDIFF) return ERR_INVALID_ARG;
    for (int j = 1; j <= list[0]; j++) {
        if (bad_series(dset, list[j])) return ERR_INVALID_ARG;
        int i = diff_one(dset, list[j], ci);
        if (i < 0) return ERR_INVALID_ARG;
        // The list is rewritten in place as the loop goes, so after an error its earlier entries
        // already point to differences and the later ones still to the original series.
        list[j] = i;
    }
    return 0;
}

// Series with non-positive values are left out of the list.
int list_loggenr(int *list, dataset_record *dset)
{
    if (list == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    int kept = 0;
    for (int j = 1; j <= list[0]; j++) {
        int v = list[j];
        if (bad_series(dset, v)) return ERR_INVALID_ARG;
        // The test covers the full data range, not only the current sample, because the logs are
        // computed for every observation.
        if (!sikvo_ispositive(0, dset->n - 1, dset->Z[v])) continue;
        std::vector<double> x((size_t) dset->n);
        for (int t = 0; t < dset->n; t++) x[(size_t) t] = std::log(dset->Z[v][t]);
        std::string a = dset->varname[v];
        int i = store_derived(dset, {("l_" + a).substr(0, VNAMELEN - 1), a, LOGS, 0, "= log of " + a}, x);
        if (i < 0) return ERR_NO_MEMORY;
        // The list is packed in place. The write position cannot pass j, so no entry is
        // overwritten before it is read: for a, b, c with a zero in b the list ends as l_a, l_c.
        // The count in list[0] is changed only after the loop, which still runs by it.
        list[++kept] = i;
    }
    list[0] = kept;
    if (kept == 0) {
        sikvo_errmsg_set("No series with positive values only");
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Squares of the listed series; with OPT_O their cross-products too.
int list_xpxgenr(int **plist, dataset_record *dset, sikvo_opt opt)
{
    if (plist == nullptr || *plist == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    const int *list = *plist;
    std::vector<int> made;
    for (int j = 1; j <= list[0]; j++) {
        for (int k = j; k <= list[0]; k++) {
            // Starting k at j takes each pair once: x, y, z with OPT_O give xx, xy, xz, yy, yz,
            // zz. Without the option the inner loop ends after the square.
            if (k != j && !(opt & OPT_O)) break;
            int i = xpxgenr(list[j], list[k], dset);
            if (i > 0) made.push_back(i);
        }
    }
    // This frees the array that list points to, so list must not be used below. It also runs
    // before the check for an empty result: when nothing was made, the caller gets an empty list
    // together with the error.
    if (replace_list(plist, made) != 0) return ERR_NO_MEMORY;
    if (made.empty()) {
        sikvo_errmsg_set("No squares were made: the square of a dummy is the dummy itself");
        return ERR_INVALID_ARG;
    }
    return 0;
}

static std::vector<double> distinct_values(const dataset_record *dset, int v)
{
    std::vector<double> vals;
    for (int t = dset->t1; t <= dset->t2; t++) {
        // Missing values must go before the sort, because NaN has no place in the ordering that
        // std::sort needs. Sorting in turn must precede std::unique, which drops only neighbouring
        // duplicates.
        if (!na(dset->Z[v][t])) vals.push_back(dset->Z[v][t]);
    }
    std::sort(vals.begin(), vals.end());
    vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
    return vals;
}

static int dummify_one(dataset_record *dset, int v, sikvo_opt opt, std::vector<int> &made)
{
    std::vector<double> vals = distinct_values(dset, v);
    // A single value would give one constant dummy, and the upper limit keeps a continuous
    // variable from flooding the dataset with series.
    if (vals.size() < 2 || vals.size() > 255) {
        sikvo_errmsg_sprintf("%s: cannot be made into dummies (%d distinct values)",
                             dset->varname[v], (int) vals.size());
        return ERR_INVALID_ARG;
    }
    std::string a = dset->varname[v];
    for (size_t k = 0; k < vals.size(); k++) {
        // The values are in ascending order, so OPT_F leaves out the smallest and OPT_L the
        // largest; with both, both go. For values 1, 2, 3 and OPT_F, the dummies are those for 2
        // and 3.
        if ((opt & OPT_F) && k == 0) continue;
        if ((opt & OPT_L) && k == vals.size() - 1) continue;
        double val = vals[k];
        bool whole = val == std::floor(val) && std::fabs(val) < 1e9;
        // Whole values name their dummy themselves, with m for a minus sign: -3 gives the tag m3.
        // Fractions and very large values use their rank among the sorted values instead, so 2.5
        // in third place gives 3.
        std::string tag = whole ? std::to_string((long) val) : std::to_string(k + 1);
        for (char &c : tag) {
            if (c == '-') c = 'm';
        }
        std::vector<double> x((size_t) dset->n);
        for (int t = 0; t < dset->n; t++) {
            double y = dset->Z[v][t];
            // Values were collected from the current sample but dummies are filled for the whole
            // range. An observation outside the sample with a value not seen inside it gets 0 in
            // every dummy, and a missing one stays missing.
            x[(size_t) t] = na(y) ? NAN : (y == val);
        }
        char label[128];
        const char *str = series_table_get_string(dset->varinfo[v]->st, val);
        if (str != nullptr) {
            snprintf(label, sizeof label, "dummy for %s = '%s'", a.c_str(), str);
        } else {
            char num[32];
            snprintf(label, sizeof label, "dummy for %s = %s", a.c_str(),
                     sikvo_format_double(num, sizeof num, val));
        }
        int i = store_derived(dset, {fit_name("D" + a, "_" + tag), a, DUMMIFY, 0, label}, x);
        if (i < 0) return ERR_NO_MEMORY;
        made.push_back(i);
    }
    return 0;
}

int list_dumgenr(int **plist, dataset_record *dset, sikvo_opt opt)
{
    if (plist == nullptr || *plist == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    const int *list = *plist;
    std::vector<int> made;
    for (int j = 1; j <= list[0]; j++) {
        if (bad_series(dset, list[j])) return ERR_INVALID_ARG;
        int err = dummify_one(dset, list[j], opt, made);
        // Stopping here leaves *plist as it was, though dummies already made for earlier series
        // remain in the dataset.
        if (err) return err;
    }
    if (replace_list(plist, made) != 0) return ERR_NO_MEMORY;
    return 0;
}

// Standardised over the current sample; OPT_C only centres, OPT_N divides
// by n rather than n - 1.
int list_stdgenr(int *list, dataset_record *dset, sikvo_opt opt)
{
    if (list == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    for (int j = 1; j <= list[0]; j++) {
        int v = list[j];
        if (bad_series(dset, v)) return ERR_INVALID_ARG;
        double sum = 0, ss = 0;
        int n = 0;
        for (int t = dset->t1; t <= dset->t2; t++) {
            if (!na(dset->Z[v][t])) sum += dset->Z[v][t], n++;
        }
        if (n < 2) {
            sikvo_errmsg_sprintf("%s: too few valid observations to standardize", dset->varname[v]);
            return ERR_TOO_FEW_OBS;
        }
        double mean = sum / n;
        for (int t = dset->t1; t <= dset->t2; t++) {
            if (!na(dset->Z[v][t])) ss += (dset->Z[v][t] - mean) * (dset->Z[v][t] - mean);
        }
        // At least two valid observations are assured above, so the divisor is not zero. For 1, 2,
        // 3 the squared deviations sum to 2: the divisor n - 1 gives sd = 1 and the results -1, 0,
        // 1, while OPT_N gives sd of about 0.816.
        double sd = std::sqrt(ss / ((opt & OPT_N) ? n : n - 1));
        bool centre_only = (opt & OPT_C) != 0;
        // A constant series can still be centred, which gives zeros; only the division by sd has
        // to be ruled out.
        if (!centre_only && sd == 0) {
            sikvo_errmsg_sprintf("%s is constant over the sample: it cannot be standardized",
                                 dset->varname[v]);
            return ERR_INVALID_ARG;
        }
        // Everything starts as missing and only the current sample is filled, so observations
        // outside it stay missing in the new series.
        std::vector<double> x((size_t) dset->n, NAN);
        for (int t = dset->t1; t <= dset->t2; t++) {
            double d = dset->Z[v][t] - mean;
            x[(size_t) t] = centre_only ? d : d / sd;
        }
        std::string a = dset->varname[v];
        std::string name = ((centre_only ? "c_" : "s_") + a).substr(0, VNAMELEN - 1);
        int i = store_derived(dset, {name, a, STDIZE, 0, (centre_only ? "= centered " : "= standardized ") + a}, x);
        if (i < 0) return ERR_NO_MEMORY;
        list[j] = i;
    }
    return 0;
}

// Forward orthogonal deviations, unit by unit: at t, x(t) less the mean
// of the unit's later valid values, scaled by sqrt(m/(m+1)) for m such
// values; missing where x(t) is or nothing valid follows.
static std::vector<double> orthdev_values(const dataset_record *dset, int v)
{
    std::vector<double> x((size_t) dset->n, NAN);
    // Without a panel the whole series is treated as one unit. The blocks below are T long, and
    // std::min keeps the last one within the data.
    int T = dataset_is_panel(dset) ? dset->pd : dset->n;
    const double *z = dset->Z[v];
    for (int start = 0; start < dset->n; start += T) {
        double later_sum = 0;
        int m = 0;
        // Running backwards lets later_sum and m describe just the valid values after t, without a
        // second loop; z[t] is therefore added only after it has been used. For 1, 2, 6 the last
        // stays missing, the middle is sqrt(1/2) * (2 - 6), about -2.83, and the first is
        // sqrt(2/3) * (1 - 4), about -2.45.
        for (int t = std::min(start + T, dset->n) - 1; t >= start; t--) {
            if (na(z[t])) continue;
            if (m > 0) {
                x[(size_t) t] = std::sqrt((double) m / (m + 1)) * (z[t] - later_sum / m);
            }
            later_sum += z[t];
            m++;
        }
    }
    return x;
}

int list_orthdev(int *list, dataset_record *dset)
{
    if (list == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    if (!dataset_is_panel(dset) && !dataset_is_time_series(dset)) {
        sikvo_errmsg_set("Orthogonal deviations need time-series or panel data");
        return ERR_INVALID_ARG;
    }
    for (int j = 1; j <= list[0]; j++) {
        int v = list[j];
        if (bad_series(dset, v)) return ERR_INVALID_ARG;
        std::string a = dset->varname[v];
        derived d{("o_" + a).substr(0, VNAMELEN - 1), a, ORTHDEV, 0, "= orthogonal deviations of " + a};
        // The values are computed from the original series before anything is stored, and the list
        // entry is replaced only once storing has succeeded.
        int i = store_derived(dset, d, orthdev_values(dset, v));
        if (i < 0) return ERR_NO_MEMORY;
        list[j] = i;
    }
    return 0;
}

// A year's worth of lags for quarterly, monthly and hourly data; one for
// anything else.
int default_lag_order(const dataset_record *dset)
{
    if (dset == nullptr) return 1;
    if (dataset_is_time_series(dset) && (dset->pd == 4 || dset->pd == 12 || dset->pd == 24)) {
        return dset->pd;
    }
    return 1;
}
