// Whole-dataset operations that replace the observations: resampling with
// replacement, padding daily data to a complete calendar, and a panel made
// from side-by-side series.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data_internal.h"
#include "sikvo/print.h"
#include "sikvo/random.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// The rows (of the full data) and seed of the resampling in force or last
// undone, so that a restore can be followed by the same resampling again.
std::vector<int> g_rows;
unsigned long long g_seed = 0;

// A small generator whose stream depends on the seed alone, so that a
// session file's seed gives back the same draw on any build.
struct splitmix64 {
    // The whole state of the generator. A copy with the same value continues with the same stream.
    uint64_t s;
    uint64_t next()
    {
        // The state moves by a fixed odd step and wraps modulo 2^64, which is well defined for
        // unsigned arithmetic. The shifts and multiplications below only scramble a copy, so s
        // itself stays a plain counter.
        uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform on 0..m-1, without modulo bias.
    uint64_t below(uint64_t m)
    {
        // The largest multiple of m that fits is the cut-off. With m = 10, UINT64_MAX % 10 is 5,
        // so the last few values are drawn again and each remainder 0..9 is equally likely. m must
        // not be 0; dataset_resample rejects an empty source first.
        uint64_t limit = UINT64_MAX - UINT64_MAX % m;
        uint64_t x = next();
        while (x >= limit) x = next();
        return x % m;
    }
};

// The full-data rows of the current sample.
std::vector<int> source_rows(const dataset_record *dset)
{
    // In a resampled dataset, row t is a draw rather than full-data row t, so it is mapped through
    // g_rows. Resampling a resample therefore still yields row numbers of the full data.
    if (!dataset_is_resampled(dset)) return sample_full_rows(dset);
    std::vector<int> rows;
    for (int t = dset->t1; t <= dset->t2 && t < (int) g_rows.size(); t++) {
        rows.push_back(g_rows[(size_t) t]);
    }
    return rows;
}

// An undated dataset holding the given rows of full; each observation is
// labelled with the label of the row it came from.
dataset_record *rows_copy(const dataset_record *full, const std::vector<int> &rows)
{
    int n = (int) rows.size();
    dataset_record *sub = create_new_dataset(full->v, n, 1);
    if (sub == nullptr) return nullptr;
    for (int i = 0; i < full->v; i++) {
        for (int k = 0; k < n; k++) sub->Z[i][k] = full->Z[i][rows[(size_t) k]];
        strcpy(sub->varname[i], full->varname[i]);
        // The description that came with the new dataset is released before its slot is
        // overwritten, or it would leak.
        var_info_free(sub->varinfo[i]);
        sub->varinfo[i] = var_info_copy(full->varinfo[i]);
    }
    char buf[OBSLEN];
    for (int k = 0; k < n; k++) {
        // A row drawn twice gives two observations with the same label.
        dataset_set_marker(sub, k, ntolabel(buf, rows[(size_t) k], full), nullptr);
    }
    // The value 1, not the 2 that daily_dates takes for date labels: drawn rows repeat and are out
    // of order, so they form no calendar.
    sub->markers = 1;
    sub->descrip = full->descrip ? sikvo_strdup(full->descrip) : nullptr;
    sub->modflag = full->modflag;
    return sub;
}

// dset holds the full data; it becomes the given rows of them.
int install_rows(dataset_record *dset, const std::vector<int> &rows, unsigned long long seed)
{
    // The copy is built before anything is changed, so running out of memory here leaves dset and
    // the remembered rows and seed as they were.
    dataset_record *sub = rows_copy(dset, rows);
    if (sub == nullptr) return ERR_NO_MEMORY;
    attach_resampled(dset, sub, seed);
    g_rows = rows;
    g_seed = seed;
    return 0;
}

// Joins two draws, the first shifted into the upper 32 bits. Zero is turned into 1 because
// dataset_resample reads a seed of 0 as a request for a fresh one.
unsigned long long fresh_seed()
{
    unsigned long long s = ((unsigned long long) sikvo_rand_int() << 32) | sikvo_rand_int();
    return s != 0 ? s : 1;
}

int resample_command(dataset_record *dset, const char *param)
{
    // A missing parameter becomes -1 and so fails the same test as a bad number.
    int n = param ? positive_int_from_string(param) : -1;
    if (n <= 0) {
        sikvo_errmsg_sprintf("dataset resample: invalid number of cases '%s'", param ? param : "");
        return ERR_INVALID_ARG;
    }
    return dataset_resample(dset, n, 0);
}

// The epoch day of every observation of dated daily data, or of data
// labelled by dates (an incomplete calendar), or an error.
int daily_dates(const dataset_record *dset, std::vector<long> &days)
{
    bool labelled = dset->markers == 2 && dset->S != nullptr;
    if (!labelled && !(dataset_is_daily(dset) && dated_by_day(dset))) {
        sikvo_errmsg_set("dataset pad-daily: the data are not dated daily data");
        return ERR_BAD_DATA;
    }
    days.resize((size_t) dset->n);
    for (int t = 0; t < dset->n; t++) {
        days[(size_t) t] = labelled ? get_epoch_day(dset->S[t]) : epoch_day_for_obs(dset, t);
        // Days must be positive and strictly increasing, so a repeated date is an error too.
        // pad_daily relies on this order when it takes the last position as the greatest.
        if (days[(size_t) t] <= 0 || (t > 0 && days[(size_t) t] <= days[(size_t) t - 1])) {
            sikvo_errmsg_sprintf("dataset pad-daily: observation %d has a bad or out-of-order "
                                 "date", t + 1);
            return ERR_BAD_DATA;
        }
    }
    return 0;
}

// Pads dated daily data with missing rows to a complete calendar of
// days_per_week days (5: Monday to Friday, 6: to Saturday, 7: every day).
int pad_daily(dataset_record *dset, const char *param)
{
    int k = param ? positive_int_from_string(param) : -1;
    if (dataset_is_subsampled(dset)) {
        sikvo_errmsg_set("dataset pad-daily: restore the full sample first");
        return ERR_BAD_DATA;
    }
    std::vector<long> days;
    int err = daily_dates(dset, days);
    if (err) return err;
    // The week may be kept or lengthened but not shortened: data with pd 6 accept 6 or 7. Data
    // dated only by their labels start from 5. A missing parameter, -1 here, is refused by the
    // same range test.
    int lowest = dataset_is_daily(dset) ? dset->pd : 5;
    if (k < lowest || k > 7) {
        sikvo_errmsg_sprintf("dataset pad-daily: days per week must be from %d to 7", lowest);
        return ERR_INVALID_ARG;
    }
    // A header without data, describing the padded calendar: it starts on the first observed day
    // with k days per week. It serves only to turn dates into row positions.
    dataset_record axis;
    datainfo_init(&axis);
    axis.pd = k;
    axis.sd0 = (double) days[0];
    axis.structure = TIME_SERIES;
    std::vector<int> pos((size_t) dset->n);
    for (int t = 0; t < dset->n; t++) {
        pos[(size_t) t] = obs_for_epoch_day(&axis, days[(size_t) t]);
        if (pos[(size_t) t] < 0) {
            char buf[OBSLEN];
            sikvo_errmsg_sprintf("dataset pad-daily: %s is not among %d days per week",
                                 epoch_day_to_string(buf, days[(size_t) t]), k);
            return ERR_INVALID_ARG;
        }
    }
    // If three observations land at positions 0, 1 and 3, newn is 4 and row 2 is the padding.
    int newn = pos.back() + 1;
    // All new memory is obtained before dset is touched, so a failure leaves the dataset intact.
    // Slots not yet allocated are null, which free accepts.
    std::vector<double *> Z((size_t) dset->v, nullptr);
    char *padmask = (char *) malloc((size_t) newn);
    bool ok = padmask != nullptr;
    for (int i = 0; ok && i < dset->v; i++) {
        Z[(size_t) i] = (double *) malloc((size_t) newn * sizeof(double));
        ok = Z[(size_t) i] != nullptr;
    }
    if (!ok) {
        for (double *x : Z) free(x);
        free(padmask);
        return ERR_NO_MEMORY;
    }
    // Every row starts as padding (1), then the rows that hold a real observation are cleared to
    // 0.
    memset(padmask, 1, (size_t) newn);
    for (int t = 0; t < dset->n; t++) padmask[pos[(size_t) t]] = 0;
    for (int i = 0; i < dset->v; i++) {
        double *x = Z[(size_t) i];
        // Series 0 is the constant and is 1 in padded rows as well; the other series are NAN
        // wherever no observation is copied in.
        for (int s = 0; s < newn; s++) x[s] = (i == 0) ? 1.0 : NAN;
        for (int t = 0; i > 0 && t < dset->n; t++) x[pos[(size_t) t]] = dset->Z[i][t];
        free(dset->Z[i]);
        dset->Z[i] = x;
    }
    // The old markers match the old rows, so they go; the labels are refreshed once the new
    // length, frequency and start are set.
    dataset_destroy_obs_markers(dset);
    free(dset->padmask);
    dset->padmask = padmask;
    dset->n = newn;
    dset->pd = k;
    dset->sd0 = (double) days[0];
    dset->structure = TIME_SERIES;
    dset->t1 = 0;
    dset->t2 = newn - 1;
    refresh_obs_labels(dset);
    mark_reshaped(dset);
    return 0;
}

} // namespace

namespace sikvo_data {

// Installs the remembered rows again instead of drawing from the seed. The full sample is restored
// first because the rows are numbered in it, so dset stays restored even when the check below
// fails.
int reapply_last_resample(dataset_record *dset)
{
    int err = restore_full_sample(dset, nullptr);
    if (err) return err;
    bool fits = !g_rows.empty();
    for (int r : g_rows) fits = fits && r < dset->n;
    if (!fits) {
        sikvo_errmsg_set("There is no resampling of these data to apply again");
        return ERR_BAD_DATA;
    }
    // install_rows assigns to g_rows while reading its argument, so it is given a separate copy.
    std::vector<int> rows = g_rows;
    return install_rows(dset, rows, g_seed);
}

} // namespace sikvo_data

int dataset_resample(dataset_record *dset, int n, unsigned long long seed)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) return ERR_NO_DATA;
    if (n < 1) return ERR_INVALID_ARG;
    // The source rows must be read before the restore below, which ends the current sample. Being
    // full-data numbers, they remain valid afterwards.
    std::vector<int> from = source_rows(dset);
    if (from.empty()) {
        sikvo_errmsg_set("No observations to draw from");
        return ERR_TOO_FEW_OBS;
    }
    if (seed == 0) seed = fresh_seed();
    splitmix64 gen{seed};
    std::vector<int> rows((size_t) n);
    for (int &r : rows) r = from[(size_t) gen.below(from.size())];
    int err = restore_full_sample(dset, nullptr);
    return err ? err : install_rows(dset, rows, seed);
}

int modify_dataset(dataset_record *dset, int op, const int *, const char *param, sikvo_opt,
                   PRN *)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("No dataset is in place");
        return ERR_NO_DATA;
    }
    switch (op) {
    case DS_RESAMPLE:
        return resample_command(dset, param);
    case DS_PAD_DAILY:
        return pad_daily(dset, param);
    default:
        sikvo_errmsg_sprintf("modify_dataset: unknown operation %d", op);
        return ERR_INVALID_ARG;
    }
}

int panelize_side_by_side_series(dataset_record **pdset, int nblocks, const char *name)
{
    dataset_record *dset = pdset ? *pdset : nullptr;
    if (dset == nullptr || dset->n == 0) return ERR_NO_DATA;
    int nseries = dset->v - 1;
    // Zero series pass the remainder test but fail the two-unit minimum.
    if (nblocks < 1 || nseries % nblocks != 0 || nseries / nblocks < 2) {
        sikvo_errmsg_sprintf("%d series cannot be split into %d blocks of at least two units",
                             nseries, nblocks);
        return ERR_INVALID_ARG;
    }
    int units = nseries / nblocks, T = dset->n;
    dataset_record *panel = create_new_dataset(nblocks + 1, units * T, 0);
    if (panel == nullptr) return ERR_NO_MEMORY;
    for (int b = 0; b < nblocks; b++) {
        for (int u = 0; u < units; u++) {
            // Series are ordered by block, then unit. With 6 series, 2 blocks and T = 10 there are
            // 3 units: b = 1, u = 2 reads series 6 and fills rows 20..29 of panel variable 2.
            const double *src = dset->Z[1 + b * units + u];
            std::copy(src, src + T, panel->Z[b + 1] + (size_t) u * T);
        }
        // Without a given name, a block is named after its first series. A number is added only
        // when there are several blocks, which keeps a shared name distinct.
        std::string base = (name != nullptr && *name) ? name : dset->varname[1 + b * units];
        std::string vname = nblocks == 1 ? fit_name(base, "") : fit_name(base, std::to_string(b + 1));
        snprintf(panel->varname[b + 1], VNAMELEN, "%s", vname.c_str());
    }
    panel->structure = STACKED_TIME_SERIES;
    panel->pd = T;
    panel->sd0 = 1.0 + 1.0 / std::pow(10.0, pd_digits(T));
    // pd now holds the periods per unit, so the original frequency and start are kept in the
    // panel's own time fields.
    if (dataset_is_time_series(dset)) {
        panel->panel_pd = dset->pd;
        panel->panel_sd0 = dset->sd0;
    }
    refresh_obs_labels(panel);
    panel->descrip = dset->descrip ? sikvo_strdup(dset->descrip) : nullptr;
    // The panel's contents move into the existing dset, so *pdset is not reassigned.
    dataset_take_contents(dset, panel);
    mark_modified(dset);
    return 0;
}
