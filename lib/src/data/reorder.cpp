// Reordering a dataset: observations sorted by key series, series and
// observations swapped, and a panel made from index series.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "data_internal.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Returns 0 when the rows may change places. The caller's name in what starts the message.
int check_reorderable(const dataset_record *d, const char *what)
{
    if (d == nullptr || d->Z == nullptr || d->n == 0) return ERR_NO_DATA;
    // The mask of a sub-sample ties its rows to those of the full data by position, and moving
    // rows would break that tie.
    if (dataset_is_subsampled(d)) {
        sikvo_errmsg_sprintf("%s: please restore the full sample first", what);
        return ERR_INVALID_ARG;
    }
    if (dataset_is_time_series(d) || dataset_is_panel(d)) {
        sikvo_errmsg_sprintf("%s: only undated data can be reordered", what);
        return ERR_INVALID_ARG;
    }
    return 0;
}

// Ascending order with missing values last; descending reverses the order
// of the values but keeps missing values last.
bool key_less(double a, double b, bool desc)
{
    bool na_a = na(a), na_b = na(b);
    // Two missing values count as equal, which std::stable_sort needs for a consistent order.
    if (na_a || na_b) return !na_a && na_b;
    return desc ? a > b : a < b;
}

} // namespace

// Sorts row numbers by the keys first and then applies that order to each series and to the
// markers. The first key in the list decides, and later ones break ties.
int dataset_sort_by(dataset_record *dset, const int *list, sikvo_opt opt)
{
    int err = check_reorderable(dset, "sort");
    if (err) return err;
    if (list == nullptr || list[0] < 1) {
        sikvo_errmsg_set("sort: a key series is needed");
        return ERR_ARG_COUNT;
    }
    for (int k = 1; k <= list[0]; k++) {
        if (list[k] <= 0 || list[k] >= dset->v) {
            sikvo_errmsg_set("sort: unknown key series");
            return ERR_UNKNOWN_SERIES;
        }
    }
    bool desc = (opt & OPT_D) != 0;
    std::vector<int> order((size_t) dset->n);
    std::iota(order.begin(), order.end(), 0);
    // Rows equal on all keys keep their old order. Keys 3, 1, NA, 1 give the order 1, 3, 0, 2
    // ascending and 0, 1, 3, 2 descending.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (int k = 1; k <= list[0]; k++) {
            const double *x = dset->Z[list[k]];
            if (key_less(x[a], x[b], desc)) return true;
            if (key_less(x[b], x[a], desc)) return false;
        }
        return false;
    });
    // A series is rebuilt in this buffer first, because writing straight into it would overwrite
    // values that later rows still need.
    std::vector<double> tmp((size_t) dset->n);
    for (int i = 1; i < dset->v; i++) {
        for (int t = 0; t < dset->n; t++) tmp[(size_t) t] = dset->Z[i][order[(size_t) t]];
        std::copy(tmp.begin(), tmp.end(), dset->Z[i]);
    }
    if (dset->S != nullptr) {
        // the labels move with their rows: only the pointers change places
        std::vector<char *> labels(dset->S, dset->S + dset->n);
        for (int t = 0; t < dset->n; t++) dset->S[t] = labels[(size_t) order[(size_t) t]];
    }
    mark_reshaped(dset);
    return 0;
}

int transpose_data(dataset_record *dset)
{
    int err = check_reorderable(dset, "transpose");
    if (err) return err;
    for (int i = 1; i < dset->v; i++) {
        // A row of the old data becomes one new series and mixes values of different series, so
        // the codes of a string-valued series would lose their strings.
        if (is_string_valued(dset, i)) {
            sikvo_errmsg_sprintf("transpose: %s holds strings", dset->varname[i]);
            return ERR_INVALID_ARG;
        }
    }
    // With 10 observations and 3 series besides series 0, the result has 11 series, counting its
    // own series 0, and 3 observations.
    dataset_record *out = create_new_dataset(dset->n + 1, std::max(dset->v - 1, 1), 1);
    if (out == nullptr) return ERR_NO_MEMORY;
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> hold(out, destroy_dataset);
    for (int t = 0; t < dset->n; t++) {
        char name[VNAMELEN];
        if (dset->S != nullptr && dset->S[t][0] != '\0') {
            sikvo_normalize_varname(name, dset->S[t], 1, 0);
        } else {
            snprintf(name, sizeof name, "v%d", t + 1);
        }
        // Two markers can give the same name, so one that is already taken in the new dataset is
        // replaced by a unique one.
        std::string use = current_series_index(out, name) >= 0 ? unique_name(out, name) : name;
        snprintf(out->varname[t + 1], VNAMELEN, "%s", use.c_str());
        for (int i = 1; i < dset->v; i++) out->Z[t + 1][i - 1] = dset->Z[i][t];
    }
    // The old series names become the markers of the new rows, the counterpart of markers turning
    // into names above.
    for (int i = 1; i < dset->v; i++) dataset_set_marker(out, i - 1, dset->varname[i], nullptr);
    out->markers = 1;
    dataset_obs_info_default(out);
    out->descrip = dset->descrip ? sikvo_strdup(dset->descrip) : nullptr;
    dataset_take_contents(dset, hold.release());
    mark_modified(dset);
    return 0;
}

// "setobs u t --panel-vars": the observations are sorted by unit and then
// period, and the pairs of unit and period that are absent are added as
// rows of missing values, so that every unit has every period.
int set_panel_structure_from_vars(int uv, int tv, dataset_record *dset)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) return ERR_NO_DATA;
    if (uv <= 0 || tv <= 0 || uv >= dset->v || tv >= dset->v || uv == tv) {
        sikvo_errmsg_set("setobs --panel-vars: two index series are needed");
        return ERR_UNKNOWN_SERIES;
    }
    if (dataset_is_subsampled(dset)) {
        sikvo_errmsg_set("setobs --panel-vars: please restore the full sample first");
        return ERR_INVALID_ARG;
    }
    const double *u = dset->Z[uv], *p = dset->Z[tv];
    std::vector<double> units, periods;
    for (int t = 0; t < dset->n; t++) {
        if (na(u[t]) || na(p[t])) {
            sikvo_errmsg_sprintf("setobs --panel-vars: the index series are missing at observation %d", t + 1);
            return ERR_BAD_DATA;
        }
        units.push_back(u[t]);
        periods.push_back(p[t]);
    }
    // After sorting and dropping repeats, the position of a value is its unit or period index,
    // which lower_bound finds again below.
    for (auto *v : {&units, &periods}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    const size_t N = units.size(), T = periods.size();
    // The limit comes before the table is allocated, and it also keeps N * T within an int for
    // create_new_dataset.
    if (N * T > (size_t) 100000000) {
        sikvo_errmsg_set("setobs --panel-vars: too many units times periods");
        return ERR_INVALID_ARG;
    }
    // Maps a slot of the new panel to its old row, with -1 where the pair is absent. With units 1
    // and 2 and periods 2000 and 2001, unit 2 in 2000 has i = 1, j = 0 and goes to slot 1 * 2 + 0
    // = 2.
    std::vector<int> row(N * T, -1);
    for (int t = 0; t < dset->n; t++) {
        size_t i = (size_t) (std::lower_bound(units.begin(), units.end(), u[t]) - units.begin());
        size_t j = (size_t) (std::lower_bound(periods.begin(), periods.end(), p[t]) - periods.begin());
        if (row[i * T + j] >= 0) {
            sikvo_errmsg_sprintf("setobs --panel-vars: unit %g has more than one observation for period %g",
                                 u[t], p[t]);
            return ERR_BAD_DATA;
        }
        row[i * T + j] = t;
    }
    bool same_rows = N * T == (size_t) dset->n;
    // True when the data were already complete and in panel order, so that row k stays row k.
    for (size_t k = 0; same_rows && k < row.size(); k++) same_rows = row[k] == (int) k;
    dataset_record *out = create_new_dataset(dset->v, (int) (N * T), dset->S != nullptr);
    if (out == nullptr) return ERR_NO_MEMORY;
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> hold(out, destroy_dataset);
    for (int i = 1; i < dset->v; i++) {
        snprintf(out->varname[i], VNAMELEN, "%s", dset->varname[i]);
        var_info_free(out->varinfo[i]);
        out->varinfo[i] = var_info_copy(dset->varinfo[i]);
        for (size_t k = 0; k < row.size(); k++) out->Z[i][k] = row[k] >= 0 ? dset->Z[i][row[k]] : NAN;
    }
    for (size_t k = 0; k < row.size(); k++) {
        // The index series get their values in the added rows too, where the loop above left NAN.
        // With T = 2, slot 3 is unit index 1 and period index 1.
        out->Z[uv][k] = units[k / T];
        out->Z[tv][k] = periods[k % T];
        if (out->S != nullptr && row[k] >= 0) dataset_set_marker(out, k, dset->S[row[k]], nullptr);
    }
    out->markers = dset->S != nullptr ? 1 : 0;
    out->descrip = dset->descrip ? sikvo_strdup(dset->descrip) : nullptr;
    // A map has one feature per observation in the old order.
    if (same_rows && dset->mapfile) out->mapfile = sikvo_strdup(dset->mapfile);
    // The panel structure is set on the new dataset while dset is still untouched. If that fails,
    // hold frees the new one and the caller keeps the old data.
    int err = simple_set_obs(out, (int) T, "1:1", OPT_S);
    if (err) return err;
    dataset_take_contents(dset, hold.release());
    return 0;
}
