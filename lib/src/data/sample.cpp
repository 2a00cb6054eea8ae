// The sample: a range of observations, or a sub-sample chosen by a
// condition. A sub-sampled dataset keeps the full data beside it and
// writes its changes back when the full sample is restored.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data_internal.h"
#include "sikvo/genr.h"
#include "sikvo/model.h"
#include "sikvo/objstack.h"
#include "sikvo/print.h"
#include "sikvo/random.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Number of observations in the full data, kept up to date as sub-samples are applied and undone.
int g_full_n = 0;
// True while a mask or a resample is in force; a plain range of observations set through t1 and t2
// does not set it.
bool g_complex = false;
// The full data behind the last sub-sampled dataset, NULL when none.
const dataset_record *g_fullset = nullptr;

using Mask = std::vector<char>;

// Counts entries equal to 1, so a mask must hold 0 and 1 and no other non-zero value.
long count_kept(const Mask &m)
{
    return std::count(m.begin(), m.end(), 1);
}

// Structure of a sub-dataset: what the kept observations still form.
struct sub_shape {
    int structure = CROSS_SECTION;
    int pd = 1;
    int first = 0;        // first kept observation of the full data
    bool synth_markers = false;
    double sd0 = 0;       // set when the kept days form a shorter week
};

// Dated daily data whose kept observations are every day of a shorter
// week (5 or 6 days) between the first and last kept: that week's
// frequency, else 0.
int shorter_week(const dataset_record *full, const Mask &m, long *first_day)
{
    if (!dated_by_day(full) || !is_daily_pd(full->pd)) return 0;
    // Tries the shorter weeks in turn: 5 for a 6-day week, 5 and then 6 for a 7-day one. Weekdays
    // run from 1, with 6 and 7 the weekend.
    for (int k = 5; k < full->pd; k++) {
        long prev = -1;
        bool ok = true;
        for (int t = 0; t < full->n && ok; t++) {
            if (!m[(size_t) t]) continue;
            long ed = epoch_day_for_obs(full, t);
            // A kept day must belong to the k-day week, and the days skipped since the last kept
            // one must not. For k = 5, Friday to Monday passes because 6 and 7 are skipped, but
            // Thursday to Monday fails on Friday.
            ok = weekday_of(ed) <= k;
            // between two kept days every day of the k-day week is kept
            for (long d = prev + 1; ok && prev > 0 && d < ed; d++) ok = weekday_of(d) > k;
            if (prev < 0) *first_day = ed;
            prev = ed;
        }
        if (ok && prev > 0) return k;
    }
    return 0;
}

// True when the kept observations form one unbroken run, and false for an empty mask. first is
// filled in only when no gap is found.
bool contiguous(const Mask &m, int *first)
{
    int a = -1, b = -1;
    for (int t = 0; t < (int) m.size(); t++) {
        if (!m[(size_t) t]) continue;
        if (a < 0) a = t;
        if (b >= 0 && t != b + 1) return false;
        b = t;
    }
    *first = a;
    return a >= 0;
}

// A panel stays a panel when every unit it keeps keeps the same run of
// periods.
bool panel_shape(const dataset_record *full, const Mask &m, int *newT, int *first)
{
    // With 4 periods, units that keep periods 1 and 2 (from 0) give a new length of 2 and a first
    // period of 1.
    int T = full->pd, N = full->n / T;
    int lo = -1, hi = -1;
    for (int u = 0; u < N; u++) {
        int a = -1, b = -1, cnt = 0;
        for (int s = 0; s < T; s++) {
            if (!m[(size_t) (u * T + s)]) continue;
            if (a < 0) a = s;
            b = s;
            cnt++;
        }
        // A unit that keeps nothing is passed over, so whole units can be dropped without ending
        // the panel.
        if (cnt == 0) continue;
        // Fewer kept periods than the span from a to b means a gap inside the unit.
        if (cnt != b - a + 1) return false;
        if (lo < 0) {
            lo = a;
            hi = b;
        } else if (a != lo || b != hi) {
            return false;
        }
    }
    *newT = hi - lo + 1;
    *first = lo;
    return lo >= 0;
}

// Looks for the richest structure that the kept rows still have: a panel, then an unbroken time
// series, then a shorter week. What is left becomes undated data that carry their old labels as
// markers.
sub_shape shape_of(const dataset_record *full, const Mask &m)
{
    sub_shape sh;
    int first = 0, T = 0;
    if (dataset_is_panel(full)) {
        if (panel_shape(full, m, &T, &first)) {
            sh.structure = STACKED_TIME_SERIES;
            sh.pd = T;
            // For a panel this is a period within the unit and not a row of the full data;
            // make_subset uses it to move the time start of the panel.
            sh.first = first;
            return sh;
        }
    } else if (dataset_is_time_series(full) || full->structure == STACKED_CROSS_SECTION) {
        if (contiguous(m, &first) && full->structure != STACKED_CROSS_SECTION) {
            sh.structure = full->structure;
            sh.pd = full->pd;
            sh.first = first;
            return sh;
        }
    }
    long day = 0;
    if (int k = shorter_week(full, m, &day)) {
        sh.structure = full->structure;
        sh.pd = k;
        sh.sd0 = (double) day;
        return sh;
    }
    sh.synth_markers = true;  // the kept observations keep their labels
    return sh;
}

// The numeric start of a time series that begins at observation a of full.
double shifted_sd0(const dataset_record *full, int a)
{
    if (calendar_data(full)) {
        char buf[OBSLEN];
        return (double) get_epoch_day(ntolabel(buf, a, full));
    }
    // Yearly labels advance by pd per observation: a start of 1950 with pd 1 gives 1953 for a = 3.
    if (labelled_by_year(full)) return full->sd0 + (double) full->pd * a;
    std::string lab = obs_label(full, a);
    int maj = atoi(lab.c_str());
    // The period is read from just after the colon, so the label must have one. It becomes the
    // decimal part: with two digits, 1990:03 gives 1990 + 3 / 100 = 1990.03.
    int min = atoi(strchr(lab.c_str(), ':') + 1);
    return maj + min / std::pow(10.0, pd_digits(full->pd));
}

// The periods of a dated panel as a time series (no data).
dataset_record panel_time_axis(const dataset_record *panel)
{
    // In a panel pd is the number of periods per unit, while panel_pd is the frequency of those
    // periods. Here they become the length and the frequency of an ordinary time series, so that
    // the label functions can be used on it.
    dataset_record tr;
    datainfo_init(&tr);
    tr.n = panel->pd;
    tr.pd = panel->panel_pd;
    tr.sd0 = panel->panel_sd0;
    tr.structure = TIME_SERIES;
    refresh_obs_labels(&tr);
    return tr;
}

// The time start of a panel whose units begin at period a of full's.
double panel_time_sd0(const dataset_record *full, int a)
{
    dataset_record tr = panel_time_axis(full);
    return shifted_sd0(&tr, a);
}

// Builds a separate dataset of the kept rows and leaves full as it was. The caller owns the
// result. It has the same series in the same order, with copies of their information.
dataset_record *make_subset(const dataset_record *full, const Mask &m, int *err)
{
    int n = (int) count_kept(m);
    sub_shape sh = shape_of(full, m);
    // Markers are needed when the full data have them, and also when the structure is lost and the
    // dates would otherwise go with it.
    bool markers = full->S != nullptr || sh.synth_markers;
    dataset_record *sub = create_new_dataset(full->v, n, markers);
    if (sub == nullptr) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    for (int i = 0; i < full->v; i++) {
        // k moves on only at a kept row, so the rows close up in their old order.
        for (int t = 0, k = 0; t < full->n; t++) {
            if (m[(size_t) t]) sub->Z[i][k++] = full->Z[i][t];
        }
        strcpy(sub->varname[i], full->varname[i]);
        var_info_free(sub->varinfo[i]);
        sub->varinfo[i] = var_info_copy(full->varinfo[i]);
    }
    for (int t = 0, k = 0; markers && t < full->n; t++) {
        if (!m[(size_t) t]) continue;
        if (full->S != nullptr) {
            dataset_set_marker(sub, k, full->S[t], nullptr);
        } else {
            dataset_set_marker(sub, k, obs_label(full, t).c_str(), nullptr);
        }
        k++;
    }
    sub->markers = full->S != nullptr ? full->markers : (markers ? 1 : 0);
    sub->structure = sh.structure;
    sub->pd = sh.pd;
    if (sh.structure == STACKED_TIME_SERIES) {
        // A panel starts at unit 1, period 1. The period goes into the decimals, so one digit
        // gives 1.1 and two digits 1.01.
        sub->sd0 = 1.0 + 1.0 / std::pow(10.0, pd_digits(sh.pd));
    } else if (sh.sd0 > 0) {
        // The start of a shorter week is already an epoch day. It has to be tested before the next
        // branch, which would work from sh.first, and that is not set for this shape.
        sub->sd0 = sh.sd0;
    } else if (sh.structure != CROSS_SECTION) {
        sub->sd0 = shifted_sd0(full, sh.first);
    }
    refresh_obs_labels(sub);
    sub->t1 = 0;
    sub->t2 = n - 1;
    sub->descrip = full->descrip ? sikvo_strdup(full->descrip) : nullptr;
    sub->panel_pd = full->panel_pd;
    sub->panel_sd0 = full->panel_sd0;
    // When the units now begin at a later period, the dates of the panel have to begin later as
    // well.
    if (sh.structure == STACKED_TIME_SERIES && full->panel_pd > 0 && sh.first > 0) {
        sub->panel_sd0 = panel_time_sd0(full, sh.first);
    }
    sub->modflag = full->modflag;
    *err = 0;
    return sub;
}

// dset (full, not sub-sampled) becomes the sub-sample; the full data go
// beside it.
int apply_mask(dataset_record *dset, const Mask &m, const char *restriction)
{
    // The subset is made before dset is changed, so a failure up to here leaves the data as they
    // were. Afterwards the contents are exchanged and not the pointer, so callers holding dset see
    // the sub-sample at the same address.
    int err = 0;
    dataset_record *sub = make_subset(dset, m, &err);
    if (sub == nullptr) return err;
    dataset_record *full = (dataset_record *) malloc(sizeof *full);
    if (full == nullptr) {
        destroy_dataset(sub);
        return ERR_NO_MEMORY;
    }
    *full = *dset;
    *dset = *sub;
    forget_layout(sub);
    // Frees the outer record alone; its arrays now belong to dset.
    free(sub);
    dset->fullset = full;
    g_fullset = full;
    dset->submask = (char *) malloc(m.size() + 1);
    if (dset->submask != nullptr) memcpy(dset->submask, m.data(), m.size());
    dset->restriction = restriction ? sikvo_strdup(restriction) : nullptr;
    g_full_n = full->n;
    new_layout(dset);
    return 0;
}

// Copies the sub-sample's series back into full, in the sub-sample's
// order: new series are added (missing outside the sub-sample), series
// deleted in the sub-sample are deleted.
int write_back(const dataset_record *sub, dataset_record *full, const char *mask)
{
    // Series are matched by name, so one renamed in the sub-sample counts as a new series and its
    // old name as a deleted one. The order of the result is that of sub.
    int nv = sub->v;
    std::vector<double *> Z((size_t) nv, nullptr);
    std::vector<char *> names((size_t) nv, nullptr);
    std::vector<var_info *> info((size_t) nv, nullptr);
    std::vector<char> used((size_t) full->v, 0);
    for (int i = 0; i < nv; i++) {
        int j = (i == 0) ? 0 : current_series_index(full, sub->varname[i]);
        // used stops a second series from claiming an array of full that has already been taken.
        if (j >= 0 && !used[(size_t) j]) {
            used[(size_t) j] = 1;
            // The array moves over by pointer, so the values outside the sub-sample stay in place.
            // The information is replaced by a copy of the sub-sample's below, which is why the
            // old one is freed.
            Z[(size_t) i] = full->Z[j];
            names[(size_t) i] = full->varname[j];
            var_info_free(full->varinfo[j]);
        } else {
            Z[(size_t) i] = (double *) malloc((size_t) std::max(full->n, 1) * sizeof(double));
            names[(size_t) i] = (char *) calloc(VNAMELEN, 1);
            if (Z[(size_t) i] == nullptr || names[(size_t) i] == nullptr) return ERR_NO_MEMORY;
            std::fill(Z[(size_t) i], Z[(size_t) i] + full->n, NAN);
            strcpy(names[(size_t) i], sub->varname[i]);
        }
        info[(size_t) i] = var_info_copy(sub->varinfo[i]);
        // Row k of sub belongs to the k-th kept row of full. With mask 0, 1, 1, rows 0 and 1 of
        // sub go to rows 1 and 2, and row 0 of full is not touched.
        for (int t = 0, k = 0; t < full->n; t++) {
            if (mask[t]) Z[(size_t) i][t] = sub->Z[i][k++];
        }
    }
    // What no series of sub has claimed was deleted there, so it is freed before the pointer
    // tables are resized.
    for (int j = 0; j < full->v; j++) {
        if (used[(size_t) j]) continue;
        free(full->Z[j]);
        free(full->varname[j]);
        var_info_free(full->varinfo[j]);
    }
    full->Z = (double **) realloc(full->Z, (size_t) nv * sizeof(double *));
    full->varname = (char **) realloc(full->varname, (size_t) nv * sizeof(char *));
    full->varinfo = (var_info **) realloc(full->varinfo, (size_t) nv * sizeof(var_info *));
    std::copy(Z.begin(), Z.end(), full->Z);
    std::copy(names.begin(), names.end(), full->varname);
    std::copy(info.begin(), info.end(), full->varinfo);
    full->v = nv;
    // Markers go back only if the full data have their own; labels made just for the sub-sample
    // are not copied.
    for (int t = 0, k = 0; full->S != nullptr && sub->S != nullptr && t < full->n; t++) {
        if (mask[t]) dataset_set_marker(full, t, sub->S[k++], nullptr);
    }
    free(full->descrip);
    full->descrip = sub->descrip ? sikvo_strdup(sub->descrip) : nullptr;
    full->modflag |= sub->modflag;
    return 0;
}

// Undoes the sub-sample of dset, keeping what was changed in it.
int sync_back(dataset_record *dset)
{
    if (dset->fullset == nullptr) return 0;
    dataset_record *full = dset->fullset;
    // Resampled rows have no place in the full data, so changes made to them are not written back.
    int err = (dset->submask == RESAMPLED) ? 0 : write_back(dset, full, dset->submask);
    if (err) return err;
    dataset_record sub = *dset;
    // The copy gives up its link to the full data before it is cleared, since those contents now
    // belong to dset.
    sub.fullset = nullptr;
    *dset = *full;
    // The records of the full data's address are dropped while it is still valid. After that the
    // outer record alone is freed, because dset has taken over its arrays.
    forget_full_dataset(full);
    forget_layout(full);
    free(full);
    free_Z(&sub);
    clear_datainfo(&sub, 0);
    dset->t1 = 0;
    dset->t2 = dset->n - 1;
    g_full_n = dset->n;
    g_complex = false;
    new_layout(dset);
    return 0;
}

// The full-length mask of the current sub-sample (all ones when none).
Mask full_mask(const dataset_record *dset)
{
    // The length is that of the full data, not of the sub-sample, so the result can still be used
    // after sync_back.
    if (dset->fullset == nullptr || dset->submask == nullptr || dset->submask == RESAMPLED) {
        return Mask((size_t) (dset->fullset ? dset->fullset->n : dset->n), 1);
    }
    return Mask(dset->submask, dset->submask + dset->fullset->n);
}

// The rows of a resampled dataset do not map onto the full data, so a
// restriction of them could not be written back.
int refuse_resampled()
{
    sikvo_errmsg_set("The dataset is resampled: restore the full sample first");
    return ERR_BAD_DATA;
}

// Drops the rows with a missing value among the series (all_missing 0),
// or the rows where every one of them is missing (all_missing 1).
int mask_no_missing(const dataset_record *dset, const int *list, bool all_missing, Mask &m)
{
    // Without a list the series from 1 up are looked at, hidden ones excepted. Rows already out of
    // the mask are left out, so this can only drop rows.
    int count = list ? list[0] : dset->v - 1;
    for (int t = 0; t < dset->n; t++) {
        if (!m[(size_t) t]) continue;
        int seen = 0, missing = 0;
        for (int k = 1; k <= count; k++) {
            int i = list ? list[k] : k;
            if (i <= 0 || i >= dset->v) return ERR_INVALID_ARG;
            if (!list && series_is_hidden(dset, i)) continue;
            seen++;
            missing += na(dset->Z[i][t]) ? 1 : 0;
        }
        // The test of seen keeps a row when there was no series to judge it by.
        if (all_missing ? (seen > 0 && missing == seen) : missing > 0) m[(size_t) t] = 0;
    }
    return 0;
}

// Drops the weekend days of dated daily data: Saturday and Sunday of a
// 7-day week, Saturday of a 6-day one.
int mask_weekends(const dataset_record *dset, Mask &m)
{
    // Weekly data have pd 52 and would pass the test for 6 or more, yet they have no separate
    // weekend days to drop.
    if (!dated_by_day(dset) || dset->pd < 6 || dset->pd == 52) {
        sikvo_errmsg_set("Weekends can only be dropped from dated daily data of 6 or 7 days a week");
        return ERR_BAD_DATA;
    }
    for (int t = 0; t < dset->n; t++) {
        if (weekday_of(epoch_day_for_obs(dset, t)) > 5) m[(size_t) t] = 0;
    }
    return 0;
}

// Keeps the rows where the series is 1. A missing value drops its row like a 0, while a value
// other than 0 or 1 is an error, also in rows outside the current range.
int mask_dummy(const dataset_record *dset, const char *name, Mask &m)
{
    int v = current_series_index(dset, name ? name : "");
    if (v <= 0) {
        sikvo_errmsg_sprintf("Unknown series '%s'", name ? name : "");
        return ERR_UNKNOWN_SERIES;
    }
    for (int t = 0; t < dset->n; t++) {
        double x = dset->Z[v][t];
        if (!na(x) && x != 0.0 && x != 1.0) {
            sikvo_errmsg_sprintf("'%s' is not a dummy variable", name);
            return ERR_INVALID_ARG;
        }
        if (x != 1.0) m[(size_t) t] = 0;
    }
    return 0;
}

int mask_random(const char *param, Mask &m)
{
    int want = param ? positive_int_from_string(param) : -1;
    // The draw is made among the rows still in the mask, which current_mask has limited to the
    // current range. It must leave at least one of them out.
    std::vector<int> pool;
    for (int t = 0; t < (int) m.size(); t++) {
        if (m[(size_t) t]) pool.push_back(t);
    }
    if (want <= 0 || want >= (int) pool.size()) {
        sikvo_errmsg_sprintf("Invalid number of cases for random sub-sample: %s "
                             "(must be between 1 and %d)", param ? param : "",
                             (int) pool.size() - 1);
        return ERR_INVALID_ARG;
    }
    // Partial Fisher-Yates: the first `want` entries are the draw, made
    // from the program's generator so that "set seed" repeats it.
    for (int k = 0; k < want; k++) {
        int span = (int) pool.size() - k;
        // Picks a position from k to the end of the pool. The std::min keeps j inside should the
        // draw come out equal to span. With 4 rows and 2 wanted, the spans are 4 and then 3.
        int j = k + std::min(span - 1, (int) sikvo_rand_uniform(0, span));
        std::swap(pool[(size_t) k], pool[(size_t) j]);
    }
    std::fill(m.begin(), m.end(), 0);
    for (int k = 0; k < want; k++) m[(size_t) pool[(size_t) k]] = 1;
    return 0;
}

int mask_condition(dataset_record *dset, const char *expr, PRN *prn, Mask &m)
{
    if (expr == nullptr || *expr == '\0') return ERR_EMPTY_FORMULA;
    int err = 0;
    double *x = generate_series(expr, dset, prn, &err);
    // The array belongs to this function, so it is freed on the error path as well as after use.
    if (x == nullptr || err) {
        free(x);
        return err ? err : ERR_PARSE;
    }
    for (int t = 0; t < dset->n; t++) {
        if (na(x[t]) || x[t] == 0.0) m[(size_t) t] = 0;
    }
    free(x);
    return 0;
}

// Keeps the panel a panel: every unit that keeps an observation keeps the
// same run of periods, from the first period any unit keeps to the last;
// observations inside that run come back.
void balance_panel_mask(const dataset_record *dset, Mask &m)
{
    // With 4 periods, a unit keeping periods 1 and 2 and another keeping 2 and 3 both end up with
    // 1 to 3. Units that kept nothing stay out.
    int T = dset->pd, N = dset->n / T, lo = T, hi = -1;
    std::vector<char> unit((size_t) N, 0);
    for (int t = 0; t < N * T; t++) {
        if (!m[(size_t) t]) continue;
        unit[(size_t) (t / T)] = 1;
        lo = std::min(lo, t % T);
        hi = std::max(hi, t % T);
    }
    for (int t = 0; t < N * T; t++) {
        m[(size_t) t] = unit[(size_t) (t / T)] && t % T >= lo && t % T <= hi;
    }
}

// The mask over the current observations that the options ask for.
int current_mask(dataset_record *dset, const char *param, const int *list, sikvo_opt opt,
                 PRN *prn, Mask &m, std::string &what)
{
    if (opt & OPT_B) {
        if (!dataset_is_panel(dset)) {
            sikvo_errmsg_set("The balanced option needs panel data");
            return ERR_BAD_OPTS;
        }
        // The other options make their mask first, in a call without OPT_B, and the balancing then
        // works on that result.
        int err = current_mask(dset, param, list, opt & ~OPT_B, prn, m, what);
        if (!err) balance_panel_mask(dset, m);
        return err;
    }
    // Starts from the current range, so a restriction applies within t1 to t2 and the rest is
    // dropped. The options are then tested in turn and the first that matches decides.
    m.assign((size_t) dset->n, 0);
    for (int t = dset->t1; t <= dset->t2; t++) m[(size_t) t] = 1;
    if (opt & (OPT_M | OPT_A)) {
        what = "no missing values";
        // OPT_M wins if OPT_A is given too: one missing value is then enough to drop a row.
        return mask_no_missing(dset, list, (opt & OPT_A) && !(opt & OPT_M), m);
    }
    if (opt & OPT_W) {
        what = "no weekends";
        return mask_weekends(dset, m);
    }
    if (opt & OPT_O) {
        what = std::string("dummy ") + (param ? param : "");
        return mask_dummy(dset, param, m);
    }
    if (opt & OPT_N) {
        what = std::string("random ") + (param ? param : "");
        return mask_random(param, m);
    }
    if (opt & OPT_R) {
        what = param ? param : "";
        return mask_condition(dset, param, prn, m);
    }
    sikvo_errmsg_set("No sample restriction was given");
    return ERR_BAD_OPTS;
}

// fm covers the full data. The current sub-sample is undone first, which saves its changes, since
// apply_mask expects a dataset that is not sub-sampled. A mask that keeps everything leaves the
// full data in place with no sub-sample.
int sample_from_full_mask(dataset_record *dset, const Mask &fm, const char *restriction)
{
    int err = sync_back(dset);
    if (err) return err;
    if (count_kept(fm) == (long) fm.size()) return 0;
    err = apply_mask(dset, fm, restriction);
    if (!err) g_complex = true;
    return err;
}

} // namespace

namespace sikvo_data {

// Puts a resampled dataset in place of dset and keeps the full data beside it, as apply_mask does
// for a mask. It takes over the contents of sub and frees its outer record, so the caller must not
// use sub again.
void attach_resampled(dataset_record *dset, dataset_record *sub, unsigned long long seed)
{
    dataset_record *full = (dataset_record *) malloc(sizeof *full);
    if (full == nullptr) abort();
    *full = *dset;
    *dset = *sub;
    forget_layout(sub);
    free(sub);
    dset->fullset = full;
    g_fullset = full;
    // RESAMPLED is a marker value and not an allocated mask, so code must compare with it before
    // reading or freeing submask.
    dset->submask = RESAMPLED;
    dset->rseed = seed;
    g_full_n = full->n;
    g_complex = true;
    new_layout(dset);
}

// Gives the row numbers in the full data of the current range. With mask 0, 1, 1, 0, 1 and the
// range 1 to 2, the rows are 2 and 4. For resampled data the numbers are those of the resampled
// rows themselves.
std::vector<int> sample_full_rows(const dataset_record *dset)
{
    std::vector<int> rows;
    if (dset->fullset == nullptr || dset->submask == RESAMPLED) {
        for (int t = dset->t1; t <= dset->t2; t++) rows.push_back(t);
        return rows;
    }
    for (int t = 0, k = 0; t < dset->fullset->n; t++) {
        if (!dset->submask[t]) continue;
        if (k >= dset->t1 && k <= dset->t2) rows.push_back(t);
        k++;
    }
    return rows;
}

// Gives the full data with the changes of the sub-sample included, while dset stays sub-sampled.
// The caller owns the copy.
dataset_record *full_dataset_copy(const dataset_record *dset, int *err)
{
    if (dset->fullset == nullptr) return dataset_copy(dset, err);
    dataset_record *full = dataset_copy(dset->fullset, err);
    if (full != nullptr && dset->submask != RESAMPLED) {
        *err = write_back(dset, full, dset->submask);
        if (*err) {
            destroy_dataset(full);
            return nullptr;
        }
    }
    return full;
}

} // namespace sikvo_data

int add_dataset_to_model(MODEL *pmod, const dataset_record *dset, sikvo_opt)
{
    if (pmod == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    int err = 0;
    dataset_record *data = full_dataset_copy(dset, &err);
    if (data == nullptr) return err ? err : ERR_NO_MEMORY;
    if (pmod->submask != nullptr) {
        // the model's mask covers the full data, as the current one does
        Mask m(pmod->submask, pmod->submask + data->n);
        dataset_record *sub = nullptr;
        // The mask is used only if it keeps as many rows as the model recorded. Otherwise sub
        // stays null and the check below reports that the data are gone.
        if (count_kept(m) == pmod->full_n) {
            sub = make_subset(data, m, &err);
        }
        destroy_dataset(data);
        data = sub;
    } else if (data->n > pmod->full_n) {
        // observations added since the estimate are dropped again
        err = dataset_drop_observations(data, data->n - pmod->full_n);
    }
    if (!err && (data == nullptr || data->n != pmod->full_n)) {
        sikvo_errmsg_set("The data the model was estimated on are no longer available");
        err = ERR_BAD_DATA;
    }
    if (err) {
        destroy_dataset(data);
        return err;
    }
    // The new dataset gets the model's own range and replaces the one held before, which happens
    // only after the checks have passed.
    data->t1 = pmod->t1;
    data->t2 = pmod->t2;
    destroy_dataset(pmod->dataset);
    pmod->dataset = data;
    return 0;
}

int panel_sample_size(const dataset_record *dset)
{
    if (!dataset_is_panel(dset) || dset->n == 0) return 0;
    // Counts the units that the range touches, also in part. With pd 4 and the range 4 to 11 this
    // is 11 / 4 - 4 / 4 + 1 = 2.
    return dset->t2 / dset->pd - dset->t1 / dset->pd + 1;
}

int multi_unit_panel_sample(const dataset_record *dset)
{
    return panel_sample_size(dset) > 1;
}

int dataset_is_subsampled(const dataset_record *dset)
{
    return dset != nullptr && dset->fullset != nullptr;
}

int dataset_is_resampled(const dataset_record *dset)
{
    return dset != nullptr && dset->submask == RESAMPLED;
}

int complex_subsampled(void)
{
    return g_complex;
}

int get_full_length_n(void)
{
    return g_full_n;
}

namespace {
// While a function runs without access to the whole dataset, the sample it
// may set stays within the caller's range; -1 when no such bound holds.
int bound_t1 = -1, bound_t2 = -1;

// The lower bound alone decides, so both are set together and a negative t1 lifts them.
bool bounded(void) { return bound_t1 >= 0; }
} // namespace

void sample_set_function_bounds(int t1, int t2)
{
    bound_t1 = t1;
    bound_t2 = t2;
}

// Inside a bounded function the full sample means the caller's range, so t1 and t2 go back to the
// bounds. Otherwise the sub-sample is undone through sync_back, which keeps the changes made in
// it.
int restore_full_sample(dataset_record *dset, void *)
{
    if (dset == nullptr) return ERR_NO_DATA;
    if (bounded()) {
        if (dataset_is_subsampled(dset) && dset->submask != nullptr) {
            sikvo_errmsg_set("A function may not leave the caller's sample");
            return ERR_INVALID_ARG;
        }
        dset->t1 = bound_t1;
        dset->t2 = std::min(bound_t2, dset->n - 1);
        return 0;
    }
    int err = sync_back(dset);
    if (err) return err;
    dset->t1 = 0;
    dset->t2 = dset->n > 0 ? dset->n - 1 : 0;
    g_full_n = dset->n;
    return 0;
}

// A sample limit: an observation label, or an observation number from 1.
static int sample_limit(const char *s, const dataset_record *dset, int keep, int *t)
{
    // An empty limit or ";" leaves that end of the range as it is.
    if (s == nullptr || *s == '\0' || strcmp(s, ";") == 0) {
        *t = keep;
        return 0;
    }
    int k = dateton(s, dset);
    long num = 0;
    char *end = nullptr;
    // The text is tried as a label first and as a number only if that gives no observation, so in
    // data labelled by year 1990 means the year. As a number, 3 gives index 2.
    if (k < 0 || k >= dset->n) {
        num = strtol(s, &end, 10);
        if (end != s && *end == '\0' && num >= 1 && num <= dset->n) k = (int) num - 1;
    }
    if (k < 0 || k >= dset->n) {
        sikvo_errmsg_sprintf("Observation '%s' is out of range", s);
        return ERR_INVALID_ARG;
    }
    *t = k;
    return 0;
}

int set_sample(const char *start, const char *stop, dataset_record *dset, sikvo_opt)
{
    if (dset == nullptr || dset->n == 0) return ERR_NO_DATA;
    int t1 = 0, t2 = 0;
    // Both limits are worked out before dset is changed, so an error leaves the old range in
    // force.
    int err = sample_limit(start, dset, dset->t1, &t1);
    if (!err) err = sample_limit(stop, dset, dset->t2, &t2);
    if (err) return err;
    if (t1 > t2) {
        sikvo_errmsg_set("Invalid null sample");
        return ERR_INVALID_ARG;
    }
    if (bounded()) {
        // A range that reaches beyond the caller's is cut to it; if nothing remains, it is an
        // error.
        t1 = std::max(t1, bound_t1);
        t2 = std::min(t2, bound_t2);
        if (t1 > t2) {
            sikvo_errmsg_set("Invalid null sample");
            return ERR_INVALID_ARG;
        }
    }
    dset->t1 = t1;
    dset->t2 = t2;
    return 0;
}

namespace {

// The saved models belong to the data they were estimated on. A caller
// that can ask its user (it gives a count to fill) is refused a permanent
// change while there are any; with OPT_F the change goes ahead and they
// are dropped.
bool refused_for_models(sikvo_opt opt, int *n_dropped_models)
{
    // Without OPT_T the change is not permanent and the models can stay. The saved models are
    // counted only when the caller gave a place for the number; otherwise the change goes ahead.
    if (!(opt & OPT_T)) return false;
    if (opt & OPT_F) {
        drop_saved_models();
        return false;
    }
    int n = n_dropped_models != nullptr ? n_saved_models() : 0;
    if (n == 0) return false;
    *n_dropped_models = n;
    sikvo_errmsg_sprintf("Changing the dataset would delete %d saved model(s)", n);
    return true;
}

// Puts the mask over the current observations (or the error that making
// it gave) in force, restoring the sample as it was on failure.
int restrict_to_mask(dataset_record *dset, const Mask &before, int t1, int t2, const std::string &old,
                     int err, const Mask &m, const std::string &what, sikvo_opt opt, PRN *prn,
                     int *n_dropped_models)
{
    long kept = err ? 0 : count_kept(m);
    if (!err && kept == 0) {
        sikvo_errmsg_set("No observations would be left!");
        err = ERR_TOO_FEW_OBS;
    }
    if (err) {
        // With OPT_P the caller has already restored the full data, so the earlier sub-sample has
        // to be applied again from its saved mask. A mask that kept every row means there was
        // none.
        if ((opt & OPT_P) && count_kept(before) < (long) before.size()) {
            apply_mask(dset, before, old.empty() ? nullptr : old.c_str());
            g_complex = true;
        }
        dset->t1 = t1;
        dset->t2 = t2;
        return err;
    }
    // The new mask covers the rows of the current sub-sample and is carried over to the full data
    // here. A current mask 0, 1, 1, 1 with a new one 1, 0, 1 gives 0, 1, 0, 1.
    Mask fm = full_mask(dset);
    int dropped = (int) (dset->n - kept);
    for (size_t t = 0, k = 0; t < fm.size(); t++) {
        if (fm[t]) fm[t] = m[k++];
    }
    // A restriction on top of another is described by both texts; a replacement keeps the new one
    // alone.
    std::string text = (old.empty() || (opt & OPT_P)) ? what : old + " and " + what;
    err = sample_from_full_mask(dset, fm, text.c_str());
    if (err) return err;
    pprintf(prn, "Dropped %d observations\n", dropped);
    // The sub-sample has to be in force first, because perma_sample makes the current rows the
    // whole dataset.
    if (opt & OPT_T) err = perma_sample(dset, opt, prn, n_dropped_models);
    return err;
}

// A number from 1 to most, given back from 0.
int number_in_range(const char *s, int most, const char *what, int *k)
{
    long num = 0;
    char *end = nullptr;
    if (s != nullptr) num = strtol(s, &end, 10);
    // The whole text must be a number, so 12x is refused, as is an empty string.
    if (s == nullptr || end == s || *end != '\0' || num < 1 || num > most) {
        sikvo_errmsg_sprintf("%s '%s' is out of range", what, s ? s : "");
        return ERR_INVALID_ARG;
    }
    *k = (int) num - 1;
    return 0;
}

// The period of a panel from a time label of a dated panel or a number
// from 1.
int panel_period(const char *s, const dataset_record *dset, int *p)
{
    int T = dset->pd;
    // Dated panels are tried by label first. A label that matches no period falls through to the
    // reading as a number.
    if (s != nullptr && dset->panel_pd > 0 && dset->panel_sd0 > 0) {
        dataset_record tr = panel_time_axis(dset);
        int k = dateton(s, &tr);
        if (k >= 0 && k < T) {
            *p = k;
            return 0;
        }
    }
    return number_in_range(s, T, "Period", p);
}

// A unit: a number from 1, or its name when a series names the units.
int unit_number(const char *s, const dataset_record *dset, int *u)
{
    int N = dset->n / dset->pd, g = panel_groups_series(dset);
    // The name of unit k is read at its first row, k * pd. If no name matches, the text is read as
    // a number.
    for (int k = 0; g > 0 && s != nullptr && k < N; k++) {
        const char *name = series_get_string_for_obs(dset, g, k * dset->pd);
        if (name != nullptr && strcmp(name, s) == 0) {
            *u = k;
            return 0;
        }
    }
    return number_in_range(s, N, "Unit", u);
}

// Keeps the periods first..last of every unit in the current range.
int panel_periods_sample(const char *first, const char *last, dataset_record *dset)
{
    int p1 = 0, p2 = 0;
    int err = panel_period(first, dset, &p1);
    if (!err) err = panel_period(last, dset, &p2);
    if (!err && p1 > p2) {
        sikvo_errmsg_set("Invalid null sample");
        err = ERR_INVALID_ARG;
    }
    if (err) return err;
    Mask before = full_mask(dset);
    Mask m((size_t) dset->n, 0);
    int T = dset->pd;
    // Goes back to the start of the unit that holds t1, so that its early periods are considered
    // too. With t1 = 6 and 4 periods this is 6 - 2 = 4.
    for (int t = dset->t1 - dset->t1 % T; t <= dset->t2; t++) {
        m[(size_t) t] = t % T >= p1 && t % T <= p2;
    }
    char what[2 * OBSLEN + 16];
    snprintf(what, sizeof what, "periods %d to %d", p1 + 1, p2 + 1);
    std::string old = dset->restriction ? dset->restriction : "";
    return restrict_to_mask(dset, before, dset->t1, dset->t2, old, 0, m, what, 0, nullptr, nullptr);
}

} // namespace

// Makes a mask over the current rows from the options and puts it in force through
// restrict_to_mask. With OPT_P the existing sub-sample is undone first, so the new restriction
// replaces it; otherwise the two are combined.
int restrict_sample(const char *param, const int *list, dataset_record *dset, void *,
                    sikvo_opt opt, PRN *prn, int *n_dropped_models)
{
    if (n_dropped_models) *n_dropped_models = 0;
    if (dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    // OPT_P is allowed for resampled data, since it goes back to the full data before the
    // condition is applied.
    if (dataset_is_resampled(dset) && !(opt & OPT_P)) return refuse_resampled();
    if (refused_for_models(opt, n_dropped_models)) return ERR_CANCEL;
    // The mask, range and description are saved before sync_back exchanges the contents of dset.
    // restrict_to_mask needs them to put the sample back after an error.
    Mask before = full_mask(dset);
    int t1 = dset->t1, t2 = dset->t2;
    std::string old = dset->restriction ? dset->restriction : "";
    if (opt & OPT_P) {
        int err = sync_back(dset);
        if (err) return err;
    }
    Mask m;
    std::string what;
    int err = current_mask(dset, param, list, opt, prn, m, what);
    return restrict_to_mask(dset, before, t1, t2, old, err, m, what, opt, prn, n_dropped_models);
}


int set_panel_sample(const char *first, const char *last, sikvo_opt opt, dataset_record *dset, void *,
                     void *)
{
    if (dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    if (!dataset_is_panel(dset)) {
        sikvo_errmsg_set("The dataset is not a panel");
        return ERR_INVALID_ARG;
    }
    if (dataset_is_resampled(dset)) return refuse_resampled();
    if (opt & OPT_X) return panel_periods_sample(first, last, dset);
    int u1 = 0, u2 = 0;
    int err = unit_number(first, dset, &u1);
    if (!err) err = unit_number(last, dset, &u2);
    if (!err && u1 > u2) {
        sikvo_errmsg_set("Invalid null sample");
        err = ERR_INVALID_ARG;
    }
    if (err) return err;
    // Whole units form one range of rows, so no mask is needed. Unit indexes 1 and 2 with pd 4
    // give rows 4 to 11.
    dset->t1 = u1 * dset->pd;
    dset->t2 = (u2 + 1) * dset->pd - 1;
    return 0;
}

int restrict_sample_from_mask(const char *mask, dataset_record *dset, sikvo_opt)
{
    if (dset == nullptr || mask == nullptr) return ERR_INVALID_ARG;
    if (mask == RESAMPLED) return reapply_last_resample(dset);
    // The mask must cover the full data even while a sub-sample is in force.
    int n = dset->fullset ? dset->fullset->n : dset->n;
    Mask fm(mask, mask + n);
    // Other non-zero values become 1, the only value that count_kept counts.
    for (char &c : fm) c = (c != 0);
    if (count_kept(fm) == 0) {
        sikvo_errmsg_set("No observations would be left!");
        return ERR_TOO_FEW_OBS;
    }
    return sample_from_full_mask(dset, fm, dset->restriction);
}

char *copy_dataset_submask(const dataset_record *dset, int *err)
{
    if (err) *err = 0;
    // A null result with no error means that there is no mask to copy. A copy that is returned
    // belongs to the caller.
    if (!dataset_is_subsampled(dset) || dset->submask == RESAMPLED) return nullptr;
    int n = dset->fullset->n;
    char *m = (char *) malloc((size_t) n);
    if (m == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    memcpy(m, dset->submask, (size_t) n);
    return m;
}

static void forget_full_data(dataset_record *dset)
{
    if (dset->fullset == nullptr) return;
    forget_full_dataset(dset->fullset);
    destroy_dataset(dset->fullset);
    dset->fullset = nullptr;
    // The marker value for resampled data was not allocated and must not be freed.
    if (dset->submask != RESAMPLED) free(dset->submask);
    dset->submask = nullptr;
    free(dset->restriction);
    dset->restriction = nullptr;
}

// Makes the sub-sample the whole dataset by discarding the full data. Nothing is written back, so
// the rows outside the sub-sample are lost.
void maybe_free_full_dataset(dataset_record *dset)
{
    if (dset == nullptr || dset->fullset == nullptr) return;
    forget_full_data(dset);
    g_full_n = dset->n;
    g_complex = false;
}

int dataset_shrink_obs_range(dataset_record *dset)
{
    if (dset == nullptr) return ERR_NO_DATA;
    // An existing sub-sample becomes the whole first. A narrower range is then cut out by
    // apply_mask, and the full data which that sets aside are dropped in turn.
    maybe_free_full_dataset(dset);
    if (dset->t1 > 0 || dset->t2 < dset->n - 1) {
        Mask m((size_t) dset->n, 0);
        for (int t = dset->t1; t <= dset->t2; t++) m[(size_t) t] = 1;
        int err = apply_mask(dset, m, nullptr);
        if (err) return err;
        maybe_free_full_dataset(dset);
    }
    return 0;
}

// Removes for good the rows in which every series from 1 up is missing; one value, even in a
// hidden series, keeps a row. If no row is empty the dataset is left unchanged.
int dataset_purge_missing_rows(dataset_record *dset)
{
    if (dset == nullptr || dset->n == 0) return ERR_NO_DATA;
    if (dset->fullset != nullptr) {
        sikvo_errmsg_set("The data are sub-sampled: restore the full sample first");
        return ERR_INVALID_ARG;
    }
    Mask m((size_t) dset->n, 0);
    for (int t = 0; t < dset->n; t++) {
        for (int i = 1; i < dset->v && !m[(size_t) t]; i++) m[(size_t) t] = !na(dset->Z[i][t]);
    }
    long kept = count_kept(m);
    if (kept == dset->n) return 0;
    if (kept == 0) {
        sikvo_errmsg_set("No observations would be left!");
        return ERR_TOO_FEW_OBS;
    }
    // Noted now, because after the takeover dset has the structure and markers of the subset.
    bool dated = dated_by_day(dset) && dset->S == nullptr;
    int err = 0;
    dataset_record *sub = make_subset(dset, m, &err);
    if (sub == nullptr) return err;
    if (dated && sub->S != nullptr) sub->markers = 2;  // the labels are the dates kept
    // make_subset does not copy the map file, so the name is set aside here and put back after the
    // contents are replaced.
    char *mapfile = dset->mapfile;
    dset->mapfile = nullptr;
    dataset_take_contents(dset, sub);
    free(dset->mapfile);
    dset->mapfile = mapfile;
    g_full_n = dset->n;
    mark_modified(dset);
    return 0;
}


// The sub-sample (and the current range) becomes the whole dataset.
int perma_sample(dataset_record *dset, sikvo_opt opt, PRN *prn, int *n_dropped_models)
{
    if (n_dropped_models) *n_dropped_models = 0;
    // Asked before the rows are dropped, since that cannot be undone.
    if (refused_for_models(opt, n_dropped_models)) return ERR_CANCEL;
    int err = dataset_shrink_obs_range(dset);
    if (err) return err;
    mark_reshaped(dset);
    pprintf(prn, "The dataset now has %d observations\n", dset->n);
    return 0;
}

static void print_range(const char *what, const dataset_record *dset, int t1, int t2, PRN *prn)
{
    // Both labels are used in a single print call, so they need separate buffers.
    char a[OBSLEN], b[OBSLEN];
    pprintf(prn, "%s: %s to %s (n = %d)\n", what, ntolabel(a, t1, dset), ntolabel(b, t2, dset),
            t2 - t1 + 1);
}

void print_sample_status(const dataset_record *dset, PRN *prn)
{
    if (dset == nullptr || dset->n == 0) {
        pputs(prn, "No data\n");
        return;
    }
    const dataset_record *full = dset->fullset ? dset->fullset : dset;
    print_range("Full dataset", full, 0, full->n - 1, prn);
    print_range("Current sample", dset, dset->t1, dset->t2, prn);
    if (dset->restriction != nullptr) pprintf(prn, "Restriction: %s\n", dset->restriction);
}

void print_smpl(const dataset_record *dset, int fulln, sikvo_opt opt, PRN *prn)
{
    if (dset == nullptr || dset->n == 0) return;
    const dataset_record *full = dset->fullset ? dset->fullset : dset;
    (void) fulln;
    // True when neither a sub-sample nor a narrower range is in force. The line for the full range
    // is then left out unless OPT_F asks for it.
    bool whole = !dset->fullset && dset->t1 == 0 && dset->t2 == dset->n - 1;
    if ((opt & OPT_F) || !whole) print_range("Full data range", full, 0, full->n - 1, prn);
    print_range("Current sample", dset, dset->t1, dset->t2, prn);
}

const dataset_record *current_full_dataset(void)
{
    return g_fullset;
}

void forget_full_dataset(const dataset_record *full)
{
    // Clears the pointer only if it refers to this dataset, so dropping the full data of another
    // one does not affect it. Must be called before full is freed.
    if (full != nullptr && full == g_fullset) g_fullset = nullptr;
}
