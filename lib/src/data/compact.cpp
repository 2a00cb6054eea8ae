// Changing the frequency of a time-series dataset: compacting to a lower
// frequency, each series by its own method or the one asked for, and
// expanding to a higher one by repeating each value.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <glib.h>

#include "data_internal.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

using dset_holder = std::unique_ptr<dataset_record, void (*)(dataset_record *)>;

// Where each observation goes: its target period (-1 when left out) and
// its position in that period (from 0).
struct period_map {
    // Both are indexed by source observation; pos matters only where period is not -1.
    std::vector<int> period, pos;
    // per_size stays 0 for calendar maps, and compacted() refuses to spread on that basis.
    int nper = 0, per_size = 0;   // per_size: observations a regular period holds
    int pd = 0;
    std::string stobs;            // label of the first target period
};

bool regular_pair(int spd, int tpd)
{
    return (spd == 12 && (tpd == 4 || tpd == 1)) || (spd == 4 && tpd == 1);
}

// Monthly to quarterly or annual, quarterly to annual: periods that lack
// observations at either end are left out.
int map_regular(const dataset_record *d, int tpd, period_map &pm)
{
    int maj = 0, min = 0;
    if (!split_major_minor(d->stobs, &maj, &min) || min < 1) return ERR_BAD_DATA;
    // r is the number of observations per target period, lead how many of the first period's are
    // missing at the start. Monthly data from 2001:02 to quarterly has r = 3 and lead = 1, so
    // first = 1 and the broken first quarter is skipped.
    int r = d->pd / tpd, lead = (min - 1) % r, first = (min - 1) / r + (lead ? 1 : 0);
    pm.per_size = r;
    pm.period.assign((size_t) d->n, -1);
    pm.pos.assign((size_t) d->n, 0);
    for (int t = 0; t < d->n; t++) {
        // Counts from the start of the first year. With the start at 2001:02, t = 0 gives -1 and
        // is left out, while t = 2, April, gives period 0.
        int k = (min - 1 + t) / r - first;
        if (k < 0) continue;
        pm.period[(size_t) t] = k;
        pm.pos[(size_t) t] = (min - 1 + t) % r;
    }
    int tail = (min - 1 + d->n) % r;
    // tail is counted from the start of the last, unfinished period, so it can exceed n when the
    // data start inside that same period; hence the max.
    for (int t = std::max(0, d->n - tail); tail && t < d->n; t++) pm.period[(size_t) t] = -1;
    pm.nper = std::max(0, ((min - 1 + d->n) / r) - first);
    // first may run into the next year: from 2001:11 to quarterly first is 4, so y = 2001 + 12 /
    // 12 = 2002 and sub = 1.
    int y = maj + (first * r) / d->pd, sub = (first % (d->pd / r)) + 1;
    char buf[DATELEN];
    if (tpd == 1) snprintf(buf, sizeof buf, "%d", y);
    else snprintf(buf, sizeof buf, "%d:%d", y, sub);
    pm.stobs = buf;
    return 0;
}

// Daily or weekly data to weekly or monthly: every calendar period that
// holds an observation is kept.
int map_calendar(const dataset_record *d, int tpd, int weekstart, period_map &pm)
{
    pm.period.assign((size_t) d->n, -1);
    pm.pos.assign((size_t) d->n, 0);
    long prev = 0;
    int start = (weekstart >= 1 && weekstart <= 7) ? weekstart : 1;
    for (int t = 0; t < d->n; t++) {
        // key is equal for observations of one target period and changes at its border. Only
        // neighbours are compared, so this relies on date order.
        long ed = epoch_day_for_obs(d, t), key = 0;
        if (tpd == 52) {
            // Adding 7 keeps the remainder from going negative: weekday 3 with start 7 goes back 3
            // days.
            key = ed - ((weekday_of(ed) - start + 7) % 7);   // the first day of its week
        } else {
            GDate g;
            g_date_clear(&g, 1);
            g_date_set_julian(&g, (guint32) ed);
            // Months are numbered in one sequence, so January 2001 is 24012, and the label below
            // gets year and month back by / 12 and % 12 + 1.
            key = g_date_get_year(&g) * 12L + (long) g_date_get_month(&g) - 1;
        }
        if (t == 0) {
            char buf[DATELEN];
            if (tpd == 52) epoch_day_to_string(buf, key);
            else snprintf(buf, sizeof buf, "%ld:%02ld", key / 12, key % 12 + 1);
            pm.stobs = buf;
        } else if (key != prev) {
            // Inside the loop nper is the index of the current period; the increment after the
            // loop turns it into a count.
            pm.nper++;
        }
        pm.period[(size_t) t] = pm.nper;
        pm.pos[(size_t) t] = (t > 0 && key == prev) ? pm.pos[(size_t) t - 1] + 1 : 0;
        prev = key;
    }
    pm.nper++;
    return 0;
}

// Picks the mapping by frequency pair. Regular pairs keep complete periods only, calendar pairs
// also keep partly filled ones; other pairs set an error message.
int period_map_for(const dataset_record *d, int tpd, int weekstart, period_map &pm)
{
    pm.pd = tpd;
    if (d->structure == TIME_SERIES && regular_pair(d->pd, tpd)) return map_regular(d, tpd, pm);
    bool cal = calendar_data(d) && (is_daily_pd(d->pd) || d->pd == 52);
    if (cal && (tpd == 12 || (tpd == 52 && d->pd != 52))) return map_calendar(d, tpd, weekstart, pm);
    sikvo_errmsg_sprintf("Compacting data of frequency %d to frequency %d is not possible", d->pd, tpd);
    return ERR_INVALID_ARG;
}

// One period's value of x by a method.
double compact_value(const double *x, const std::vector<int> &obs, int method, int repday,
                     const dataset_record *d)
{
    if (obs.empty()) return NAN;
    // The first and last observations are taken as they are, even when missing; no neighbour is
    // used instead.
    if (method == COMPACT_SOP) return x[obs.front()];
    if (method == COMPACT_EOP) return x[obs.back()];
    if (method == COMPACT_WDAY) {
        // 0 and 7 both ask for the same weekday. If the period has no observation on the wanted
        // day, the result is NAN.
        int want = repday == 0 ? 7 : repday;
        for (int t : obs) {
            if (weekday_of(epoch_day_for_obs(d, t)) == want) return x[t];
        }
        return NAN;
    }
    double sum = 0;
    int k = 0;
    for (int t : obs) {
        // One missing value makes a sum missing, while an average uses what is there: 2, missing,
        // 4 averages to 3 but has no sum.
        if (na(x[t])) {
            if (method == COMPACT_SUM) return NAN;
            continue;
        }
        sum += x[t];
        k++;
    }
    if (k == 0) return NAN;
    return method == COMPACT_SUM ? sum : sum / k;
}

void copy_info(dataset_record *to, int j, const dataset_record *from, int i, const std::string &name)
{
    snprintf(to->varname[j], VNAMELEN, "%s", name.c_str());
    // The info already in the slot is released first, since the copy replaces its pointer.
    var_info_free(to->varinfo[j]);
    to->varinfo[j] = var_info_copy(from->varinfo[i]);
}

int set_time_series(dataset_record *d, int pd, const std::string &stobs)
{
    int err = simple_set_obs(d, pd, stobs.c_str(), OPT_T);
    if (err) sikvo_errmsg_sprintf("Invalid start '%s' for frequency %d", stobs.c_str(), pd);
    return err;
}

// Builds a new dataset and leaves d untouched. The holder destroys the partial result on every
// error return, and release() hands a finished one to the caller.
dataset_record *compacted(const dataset_record *d, const period_map &pm, int method, int repday,
                          int *err)
{
    bool spread = method == COMPACT_SPREAD;
    if (spread && pm.per_size == 0) {
        sikvo_errmsg_set("Spreading needs monthly or quarterly data");
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    int k = spread ? pm.per_size : 1;
    // Series 0 is kept apart and each other series yields k: with v = 5 and k = 3 that makes 1 + 4
    // * 3 = 13.
    dset_holder out(create_new_dataset(1 + (d->v - 1) * k, std::max(pm.nper, 1), 0), destroy_dataset);
    if (!out) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    // Filled in order of t, so each list is in time order, which the first and last methods in
    // compact_value depend on.
    std::vector<std::vector<int>> obs((size_t) pm.nper);
    for (int t = 0; t < d->n; t++) {
        if (pm.period[(size_t) t] >= 0) obs[(size_t) pm.period[(size_t) t]].push_back(t);
    }
    // The tag is used only when spreading, which needs a regular pair, so pd is 12 or 4 there.
    const char tag = d->pd == 12 ? 'm' : 'q';
    for (int i = 1, j = 1; i < d->v; i++) {
        // A spread set lists its sub-periods latest first, so that the
        // MIDAS periods count down from k to 1 as the set's readers expect.
        for (int q = 0; q < k; q++, j++) {
            const int p = spread ? k - 1 - q : q;
            std::string name = d->varname[i];
            // p counts from 0 and the suffix from 1: for monthly to quarterly, q = 0 gives p = 2
            // and the ending "_m3".
            if (spread) name = fit_name(name, "_" + std::string(1, tag) + std::to_string(p + 1));
            copy_info(out.get(), j, d, i, name);
            int m = series_get_compact_method(d, i);
            // A series' own method wins over the requested one, unless it is unset or is spreading
            // or a weekday, which are not applied series by series.
            if (m <= COMPACT_NONE || m == COMPACT_SPREAD || m == COMPACT_WDAY) m = method;
            // Adding or averaging the values of a string-valued series would not give one of its
            // strings, so the first is taken.
            if (is_string_valued(d, i)) m = COMPACT_SOP;
            for (int s = 0; s < pm.nper; s++) {
                const std::vector<int> &o = obs[(size_t) s];
                if (spread) {
                    // Looks the observation up by its position in the period, not by its place in
                    // the list.
                    auto it = std::find_if(o.begin(), o.end(), [&](int t) { return pm.pos[(size_t) t] == p; });
                    out->Z[j][s] = it == o.end() ? NAN : d->Z[i][*it];
                } else {
                    out->Z[j][s] = compact_value(d->Z[i], o, m, repday, d);
                }
            }
            if (spread) series_set_midas_period(out.get(), j, p + 1);
            else series_set_compact_method(out.get(), j, m);
        }
        if (spread) {
            std::vector<int> set((size_t) k + 1);
            set[0] = k;
            // j has already moved past the k new series, so they are j - k to j - 1. After the
            // first series with k = 3, j is 4 and the list reads 3, 1, 2, 3, count first.
            for (int q = 1; q <= k; q++) set[(size_t) q] = j - k - 1 + q;
            sikvo_list_set_midas(set.data(), out.get());
        }
    }
    *err = set_time_series(out.get(), pm.pd, pm.stobs);
    return *err ? nullptr : out.release();
}

// The null and empty tests come first because the later ones need a dataset to look at.
int check_whole(const dataset_record *d)
{
    if (d == nullptr || d->Z == nullptr || d->n == 0) return ERR_NO_DATA;
    if (dataset_is_subsampled(d)) {
        sikvo_errmsg_set("Please restore the full sample first");
        return ERR_INVALID_ARG;
    }
    if (!dataset_is_time_series(d) || dataset_is_panel(d)) {
        sikvo_errmsg_set("This needs time-series data");
        return ERR_INVALID_ARG;
    }
    return 0;
}

} // namespace

int compact_dataset(dataset_record *dset, int newpd, int method, int weekstart, int repday)
{
    int err = check_whole(dset);
    if (err) return err;
    // A method outside the known range falls back to averaging instead of failing.
    if (method < COMPACT_SUM || method > COMPACT_SPREAD) method = COMPACT_AVG;
    if (method == COMPACT_WDAY && !(is_daily_pd(dset->pd) && newpd == 52)) {
        sikvo_errmsg_set("A representative day needs daily data compacted to weekly");
        return ERR_INVALID_ARG;
    }
    period_map pm;
    err = period_map_for(dset, newpd, weekstart, pm);
    // Possible with short regular data: February to May holds no complete quarter, so nper is 0.
    if (!err && pm.nper < 1) {
        sikvo_errmsg_set("No complete period to compact");
        err = ERR_TOO_FEW_OBS;
    }
    if (err) return err;
    dataset_record *out = compacted(dset, pm, method, repday, &err);
    if (out == nullptr) return err;
    out->descrip = dset->descrip ? sikvo_strdup(dset->descrip) : nullptr;
    // dset changes only here, once the new dataset is complete; the earlier error returns leave
    // its data as they were.
    dataset_take_contents(dset, out);
    mark_modified(dset);
    return 0;
}

int expand_dataset(dataset_record *dset, int newpd)
{
    int err = check_whole(dset);
    if (err) return err;
    int spd = dset->pd;
    // Allows only annual to quarterly or monthly, and quarterly to monthly, so newpd / spd is a
    // whole number.
    if (!((spd == 1 && (newpd == 4 || newpd == 12)) || (spd == 4 && newpd == 12)) ||
        dset->structure != TIME_SERIES) {
        sikvo_errmsg_sprintf("Expanding data of frequency %d to frequency %d is not possible", spd, newpd);
        return ERR_INVALID_ARG;
    }
    int r = newpd / spd, maj = 0, min = 1;
    // Annual labels have no sub-period, so min keeps its 1.
    if (spd == 1) maj = atoi(dset->stobs);
    else if (!split_major_minor(dset->stobs, &maj, &min)) return ERR_BAD_DATA;
    dset_holder out(create_new_dataset(dset->v, dset->n * r, 0), destroy_dataset);
    if (!out) return ERR_NO_MEMORY;
    for (int i = 1; i < dset->v; i++) {
        copy_info(out.get(), i, dset, i, dset->varname[i]);
        // Records the source frequency only if none is set, so expanding annual data to quarterly
        // and then monthly keeps 1.
        if (out->varinfo[i]->orig_pd == 0) out->varinfo[i]->orig_pd = spd;
        // Integer division repeats each value r times: with r = 3, t = 0 to 2 read observation 0.
        for (int t = 0; t < out->n; t++) out->Z[i][t] = dset->Z[i][t / r];
    }
    char start[DATELEN];
    // The start is the first sub-period of the old one: quarterly 2001:3 to monthly gives (3 - 1)
    // * 3 + 1 = 7, so "2001:07".
    snprintf(start, sizeof start, newpd == 12 ? "%d:%02d" : "%d:%d", maj, (min - 1) * r + 1);
    err = set_time_series(out.get(), newpd, start);
    if (err) return err;
    out->descrip = dset->descrip ? sikvo_strdup(dset->descrip) : nullptr;
    // release() gives up the holder's claim, so the new dataset is not destroyed a second time on
    // return.
    dataset_take_contents(dset, out.release());
    mark_modified(dset);
    return 0;
}
