// Making, copying and freeing the dataset record; adding and dropping
// series and observations.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "data_internal.h"
#include "obs_markers.h"
#include "text_encoding.h"
#include "sikvo/layout.h"
#include "sikvo/database.h"
#include "sikvo/genr.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace sikvo_data {

// Builds, changes and frees dataset records: parallel arrays of values, names and info records,
// one entry per series, with series 0 a constant of ones. Additions first grow the arrays and
// raise the series count at the end, while deletions pack the survivors to the front. Changes in
// the number of observations first resize each series and the markers, then fill or shift values,
// and only then update the counts and labels. A locked table keyed by record address gives each
// record a layout number, renewed when series are moved or deleted on request, or contents
// replaced, so that others can notice.
var_info *var_info_new()
{
    return (var_info *) calloc(1, sizeof(var_info));
}

// Frees the record together with the label, string table and value labels it owns, so none of
// these may be shared between two records.
void var_info_free(var_info *vi)
{
    if (vi != nullptr) {
        free(vi->label);
        series_table_destroy(vi->st);
        series_vlabels_destroy(vi->vl);
        free(vi);
    }
}

// The plain assignment first copies every field, pointers included; the three owned pointers must
// then be replaced by copies, or both records would free the same memory. A null source gives a
// blank record.
var_info *var_info_copy(const var_info *src)
{
    var_info *vi = var_info_new();
    if (vi == nullptr || src == nullptr) return vi;
    *vi = *src;
    vi->label = src->label ? sikvo_strdup(src->label) : nullptr;
    vi->st = series_table_copy(src->st);
    vi->vl = series_vlabels_copy(src->vl);
    return vi;
}

// Shortens the base, not the suffix, so that the distinguishing part survives: with "_1" at most
// VNAMELEN - 3 characters of the base remain. The suffix must be shorter than VNAMELEN, or room
// would wrap round.
std::string fit_name(const std::string &base, const std::string &suffix)
{
    size_t room = VNAMELEN - 1 - suffix.size();
    return base.substr(0, std::min(base.size(), room)) + suffix;
}

// Returns base itself while it is free, otherwise tries "x_1", "x_2" and so on for a base "x". The
// name is not reserved, so the caller should add its series before asking again.
std::string unique_name(const dataset_record *dset, const std::string &base)
{
    if (current_series_index(dset, base.c_str()) < 0) return base;
    for (int k = 1;; k++) {
        std::string cand = fit_name(base, "_" + std::to_string(k));
        if (current_series_index(dset, cand.c_str()) < 0) return cand;
    }
}

} // namespace sikvo_data

namespace {

// The layout numbers live beside the records, which other programs may
// lay out or copy as they please; a record copied by value keeps its
// owner's entry, so every swap of contents asks for a new number.
std::mutex layout_lock;
// Keyed by address, so an entry has to go before its record is freed; a new record could otherwise
// be allocated at the same place and find the old number.
std::unordered_map<const dataset_record *, unsigned long> layouts;
unsigned long last_layout = 0;

} // namespace

// Call this before freeing the record. A record without an entry is no problem, as erase then does
// nothing.
void sikvo_data::forget_layout(const dataset_record *dset)
{
    std::lock_guard<std::mutex> hold(layout_lock);
    layouts.erase(dset);
}

void sikvo_data::new_layout(dataset_record *dset)
{
    // one sequence for every dataset: a dataset built afresh where another
    // was never repeats the number a window remembers
    std::lock_guard<std::mutex> hold(layout_lock);
    // Incremented before use, so the first number handed out is 1 and 0 stays free to mean "no
    // layout known".
    layouts[dset] = ++last_layout;
}

unsigned long dataset_layout_number(const dataset_record *dset)
{
    if (dset == nullptr) return 0;
    std::lock_guard<std::mutex> hold(layout_lock);
    auto it = layouts.find(dset);
    return it != layouts.end() ? it->second : 0;
}

// Sets the pointers to null without freeing anything, so it is meant for raw memory or for a
// record whose contents have already been released or handed on.
void datainfo_init(dataset_record *dset)
{
    if (dset == nullptr) {
        return;
    }
    memset(dset, 0, sizeof *dset);
    new_layout(dset);
    dset->pd = 1;
    dset->sd0 = 1.0;
    strcpy(dset->stobs, "1");
    strcpy(dset->endobs, "1");
    dset->structure = CROSS_SECTION;
}

dataset_record *datainfo_new(void)
{
    dataset_record *dset = (dataset_record *) malloc(sizeof *dset);
    if (dset != nullptr) {
        datainfo_init(dset);
    }
    return dset;
}

// Needs v of at least 1, because the name of series 0 is written at the end. After a failure the
// arrays may be half filled; they are left in the record for the caller to free, as new_dataset
// does through destroy_dataset.
int dataset_allocate_varnames(dataset_record *dset)
{
    int v = dset->v;
    dset->varname = strings_array_new_with_length(v, VNAMELEN);
    dset->varinfo = (var_info **) calloc((size_t) v, sizeof(var_info *));
    if (dset->varname == nullptr || dset->varinfo == nullptr) {
        return ERR_NO_MEMORY;
    }
    for (int i = 0; i < v; i++) {
        dset->varinfo[i] = var_info_new();
        if (dset->varinfo[i] == nullptr) {
            return ERR_NO_MEMORY;
        }
    }
    strcpy(dset->varname[0], "const");
    return 0;
}

// Takes n as given and resets the rest to undated observations 1 to n with the whole range as the
// sample. Call it after n is set.
void dataset_obs_info_default(dataset_record *dset)
{
    dset->pd = 1;
    dset->sd0 = 1.0;
    dset->structure = CROSS_SECTION;
    strcpy(dset->stobs, "1");
    snprintf(dset->endobs, OBSLEN, "%d", dset->n);
    dset->t1 = 0;
    dset->t2 = dset->n - 1;
}

// Asks for at least one element, since malloc of nothing may return null and would be taken for
// lack of memory. With filled false the values are indeterminate.
static double *series_alloc(int n, double fill, bool filled = true)
{
    double *x = (double *) malloc((size_t) (n > 0 ? n : 1) * sizeof(double));
    for (int t = 0; filled && x != nullptr && t < n; t++) x[t] = fill;
    return x;
}

// The common constructor. Each part is attached to the record as soon as it exists, so a failure
// at any step can be cleaned up by one destroy_dataset.
static dataset_record *new_dataset(int nvars, int nobs, int markers, bool filled)
{
    if (nvars < 1 || nobs < 0) {
        return nullptr;
    }
    dataset_record *dset = datainfo_new();
    if (dset == nullptr) {
        return nullptr;
    }
    dset->v = nvars;
    dset->n = nobs;
    // Zeroed, so that free_Z can run over the rows not yet allocated if a later one fails.
    dset->Z = (double **) calloc((size_t) nvars, sizeof(double *));
    int err = (dset->Z == nullptr) ? ERR_NO_MEMORY : 0;
    for (int i = 0; i < nvars && !err; i++) {
        // The constant is filled even in the unfilled variant, because callers take its ones for
        // granted.
        dset->Z[i] = series_alloc(nobs, i == 0 ? 1.0 : NAN, filled || i == 0);
        if (dset->Z[i] == nullptr) err = ERR_NO_MEMORY;
    }
    if (!err) {
        err = dataset_allocate_varnames(dset);
    }
    if (!err && markers) {
        err = dataset_allocate_obs_markers(dset);
    }
    if (err) {
        destroy_dataset(dset);
        return nullptr;
    }
    dataset_obs_info_default(dset);
    return dset;
}

dataset_record *create_new_dataset(int nvars, int nobs, int markers)
{
    return new_dataset(nvars, nobs, markers, true);
}

// Saves the filling pass for a caller that sets every value itself; reading a value of series 1 or
// higher before writing it is undefined.
dataset_record *sikvo_data::create_dataset_unfilled(int nvars, int nobs, int markers)
{
    return new_dataset(nvars, nobs, markers, false);
}

// Uses v for the number of rows and leaves v unchanged, so v must still fit the array. Z is set to
// null, which makes a second call harmless.
void free_Z(dataset_record *dset)
{
    if (dset == nullptr || dset->Z == nullptr) {
        return;
    }
    for (int i = 0; i < dset->v; i++) {
        free(dset->Z[i]);
    }
    free(dset->Z);
    dset->Z = nullptr;
}

// Releases everything the record owns except Z, which free_Z handles, and leaves the counts and
// dates standing. The pointers are set to null so that the record can be cleared again or given
// new contents.
void clear_datainfo(dataset_record *dset, int code)
{
    (void) code;
    if (dset == nullptr) {
        return;
    }
    sikvo_data::markers_free(dset->S);
    dset->S = nullptr;
    if (dset->varname != nullptr) {
        strings_array_free(dset->varname, dset->v);
        dset->varname = nullptr;
    }
    if (dset->varinfo != nullptr) {
        for (int i = 0; i < dset->v; i++) {
            var_info_free(dset->varinfo[i]);
        }
        free(dset->varinfo);
        dset->varinfo = nullptr;
    }
    free(dset->descrip);
    dset->descrip = nullptr;
    // RESAMPLED is a marker value held in the pointer, not an allocated mask, so it must not reach
    // free.
    if (dset->submask != RESAMPLED) {
        free(dset->submask);
    }
    dset->submask = nullptr;
    free(dset->restriction);
    dset->restriction = nullptr;
    free(dset->mapfile);
    dset->mapfile = nullptr;
    free(dset->padmask);
    dset->padmask = nullptr;
    dset->markers = 0;
    // A full dataset kept behind a restricted sample belongs to this record. Destroying it comes
    // back into this function for its own contents.
    if (dset->fullset != nullptr) {
        forget_full_dataset(dset->fullset);
        destroy_dataset(dset->fullset);
        dset->fullset = nullptr;
    }
}

// The contents go first, as both clearing functions need v, and the layout entry goes before the
// memory, because the address may be used again at once.
void destroy_dataset(dataset_record *dset)
{
    if (dset == nullptr) {
        return;
    }
    free_Z(dset);
    clear_datainfo(dset, 0);
    forget_layout(dset);
    free(dset);
}

static char *dup_or_null(const char *s)
{
    return s != nullptr ? sikvo_strdup(s) : nullptr;
}

// Makes an independent copy of the rows src holds at present. The restriction text, the masks and
// the full dataset behind a subsample are not carried over. The error pointer may be null.
dataset_record *dataset_copy(const dataset_record *src, int *err)
{
    if (src == nullptr) {
        if (err) *err = ERR_NO_DATA;
        return nullptr;
    }
    dataset_record *d = create_new_dataset(src->v, src->n, src->S != nullptr);
    if (d == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    for (int i = 0; i < src->v; i++) {
        memcpy(d->Z[i], src->Z[i], (size_t) src->n * sizeof(double));
        strcpy(d->varname[i], src->varname[i]);
        // create_new_dataset has already put a blank record here, which would be lost if it were
        // overwritten without being freed.
        var_info_free(d->varinfo[i]);
        d->varinfo[i] = var_info_copy(src->varinfo[i]);
    }
    for (int t = 0; src->S != nullptr && t < src->n; t++) dataset_set_marker(d, t, src->S[t], nullptr);
    d->pd = src->pd;
    d->structure = src->structure;
    d->sd0 = src->sd0;
    d->t1 = src->t1;
    d->t2 = src->t2;
    memcpy(d->stobs, src->stobs, OBSLEN);
    memcpy(d->endobs, src->endobs, OBSLEN);
    d->markers = src->markers;
    d->modflag = src->modflag;
    d->descrip = dup_or_null(src->descrip);
    d->mapfile = dup_or_null(src->mapfile);
    d->panel_pd = src->panel_pd;
    d->panel_sd0 = src->panel_sd0;
    d->rseed = src->rseed;
    d->auxiliary = src->auxiliary;
    if (err) *err = 0;
    return d;
}

// Replaces the contents with the constant alone, over length observations. The status argument has
// no effect.
int open_nulldata(dataset_record *dset, int data_status, int length, sikvo_opt, PRN *prn)
{
    if (dset == nullptr) return ERR_NO_DATA;
    if (length < 1) {
        sikvo_errmsg_sprintf("Invalid number of observations: %d", length);
        return ERR_INVALID_ARG;
    }
    // Built before the old contents are cleared, so that running out of memory leaves dset as it
    // was.
    dataset_record *fresh = create_new_dataset(1, length, 0);
    if (fresh == nullptr) return ERR_NO_MEMORY;
    (void) data_status;
    free_Z(dset);
    clear_datainfo(dset, 0);
    *dset = *fresh;
    free(fresh);
    pprintf(prn, "periodicity: %d, maxobs: %d\nobservations range: %s to %s\n", dset->pd,
            dset->n, dset->stobs, dset->endobs);
    return 0;
}

/* ---- adding series ---- */

// Grows the per-series arrays by k entries; new entries are empty.
static int grow_series_arrays(dataset_record *dset, int k)
{
    // v is not changed here: until the caller raises it, the new entries lie beyond the counted
    // series and the other functions ignore them.
    int v = dset->v;
    double **Z = (double **) realloc(dset->Z, (size_t) (v + k) * sizeof *Z);
    if (Z == nullptr) return ERR_NO_MEMORY;
    // Stored at once, because a successful realloc may have moved the block and made the old
    // pointer invalid, even if one of the next steps fails.
    dset->Z = Z;
    char **names = (char **) realloc(dset->varname, (size_t) (v + k) * sizeof *names);
    if (names == nullptr) return ERR_NO_MEMORY;
    dset->varname = names;
    var_info **vi = (var_info **) realloc(dset->varinfo, (size_t) (v + k) * sizeof *vi);
    if (vi == nullptr) return ERR_NO_MEMORY;
    dset->varinfo = vi;
    for (int i = v; i < v + k; i++) {
        // The caller supplies the values: dataset_add_series allocates a row,
        // dataset_add_allocated_series puts in one it was given.
        Z[i] = nullptr;
        names[i] = (char *) calloc(VNAMELEN, 1);
        vi[i] = var_info_new();
        if (names[i] == nullptr || vi[i] == nullptr) return ERR_NO_MEMORY;
    }
    return 0;
}

// Frees entries v..v+k-1 after a failed growth.
static void undo_growth(dataset_record *dset, int k)
{
    for (int i = dset->v; i < dset->v + k; i++) {
        free(dset->Z[i]);
        free(dset->varname[i]);
        var_info_free(dset->varinfo[i]);
    }
}

// The new series have missing values and empty names. They take the numbers from the old v
// upwards, so a caller finds the first of them at the v it saw before the call.
int dataset_add_series(dataset_record *dset, int newvars)
{
    if (dset == nullptr || newvars < 0) return ERR_INVALID_ARG;
    if (newvars == 0) return 0;
    int err = grow_series_arrays(dset, newvars);
    for (int i = dset->v; i < dset->v + newvars && !err; i++) {
        dset->Z[i] = series_alloc(dset->n, NAN);
        if (dset->Z[i] == nullptr) err = ERR_NO_MEMORY;
    }
    if (err) {
        undo_growth(dset, newvars);
        return err;
    }
    // Raised only when every new entry is complete, so a failed call leaves the number of series
    // as it was.
    dset->v += newvars;
    mark_modified(dset);   // appended: no series is renumbered
    return 0;
}

// Takes over x whatever happens: it becomes the row of the new series, or is freed on an error, so
// the caller must not use or free it afterwards. It must come from malloc and hold n values.
int dataset_add_allocated_series(dataset_record *dset, double *x)
{
    if (dset == nullptr || x == nullptr) {
        free(x);
        return ERR_INVALID_ARG;
    }
    int err = grow_series_arrays(dset, 1);
    if (err) {
        undo_growth(dset, 1);
        free(x);
        return err;
    }
    dset->Z[dset->v] = x;
    dset->v += 1;
    mark_modified(dset);
    return 0;
}

// Returns the number of the new series, or -1 on failure rather than an error code. The name is
// cut to fit but not checked against existing names; with x null the values stay missing.
int dataset_add_named_series(dataset_record *dset, const char *name, const double *x)
{
    if (dataset_add_series(dset, 1) != 0) return -1;
    int v = dset->v - 1;
    snprintf(dset->varname[v], VNAMELEN, "%s", name);
    if (x != nullptr) memcpy(dset->Z[v], x, (size_t) dset->n * sizeof(double));
    return v;
}

// With mode 1 the array x itself becomes the row and must come from malloc; in any other mode its
// n values are copied and x stays with the caller. After an error return x is still the caller's
// in both cases, unlike in dataset_add_allocated_series.
int dataset_replace_series(dataset_record *dset, int i, double *x, const char *descrip, int mode)
{
    if (!valid_series(dset, i) || i == 0 || x == nullptr) return ERR_INVALID_ARG;
    if (mode == 1) {
        free(dset->Z[i]);
        dset->Z[i] = x;
    } else {
        memcpy(dset->Z[i], x, (size_t) dset->n * sizeof(double));
    }
    series_set_label(dset, i, descrip);
    // The string table and the value labels explain the old numbers and would give the new ones a
    // wrong meaning.
    series_table_destroy(dset->varinfo[i]->st);
    dset->varinfo[i]->st = nullptr;
    series_set_value_labels(dset, i, nullptr);
    mark_modified(dset);
    return 0;
}

int dataset_replace_series_data(dataset_record *dset, int i, const double *x, int t1, int t2,
                                const char *descrip)
{
    if (!valid_series(dset, i) || i == 0 || x == nullptr || t1 < 0 || t2 >= dset->n || t1 > t2) {
        return ERR_INVALID_ARG;
    }
    // x starts at observation t1, not at 0: for t1 = 3 and t2 = 5 it supplies x[0] to x[2]. Values
    // outside the range keep their old contents.
    for (int t = t1; t <= t2; t++) dset->Z[i][t] = x[t - t1];
    series_set_label(dset, i, descrip);
    series_set_value_labels(dset, i, nullptr);
    mark_modified(dset);
    return 0;
}

/* ---- dropping and renumbering series ---- */

// Removes the series whose drop flag is set, keeping the order of the
// others; reports whether any survivor moved. A deletion the user asked
// for is a new layout even at the end: a series made later would take
// the number of one that is gone. Series a command made and drops again
// at its end leave the layout as it was, unless others moved.
static int drop_flagged(dataset_record *dset, const std::vector<char> &drop, int *renumber,
                        bool asked = false)
{
    // Here j is the next free place and i the series looked at. With five series and number 2
    // dropped, 3 moves to 2 and 4 to 3, v becomes 4 and moved is 1; with only number 4 dropped
    // nothing moves. The three arrays must shift together, since one index serves them all. The
    // flags must cover all v series.
    int j = 0, moved = 0;
    for (int i = 0; i < dset->v; i++) {
        if (drop[i]) {
            free(dset->Z[i]);
            free(dset->varname[i]);
            var_info_free(dset->varinfo[i]);
            continue;
        }
        if (j != i) moved = 1;
        dset->Z[j] = dset->Z[i];
        dset->varname[j] = dset->varname[i];
        dset->varinfo[j] = dset->varinfo[i];
        j++;
    }
    // The arrays keep their size; the places past the new v hold stale pointers, which later loops
    // do not reach because they stop at v.
    dset->v = j;
    if (renumber) *renumber = moved;
    mark_modified(dset);
    if (moved || asked) new_layout(dset);
    return 0;
}

// The whole list is checked before anything is freed, so one bad number leaves the dataset
// untouched. The constant counts as bad, and a number given twice is dropped once.
int dataset_drop_listed_variables(int *list, dataset_record *dset, int *renumber, PRN *)
{
    if (renumber) *renumber = 0;
    if (dset == nullptr || list == nullptr || list[0] == 0) return 0;
    std::vector<char> drop((size_t) dset->v, 0);
    for (int k = 1; k <= list[0]; k++) {
        int i = list[k];
        if (i <= 0 || i >= dset->v) {
            sikvo_errmsg_sprintf("Invalid series number %d", i);
            return ERR_INVALID_ARG;
        }
        drop[(size_t) i] = 1;
    }
    return drop_flagged(dset, drop, renumber, true);
}

// Asking for all the series is refused, so at least the constant stays. As the dropped ones are at
// the end, nobody else is renumbered and the layout number is kept.
int dataset_drop_last_variables(dataset_record *dset, int delvars)
{
    if (dset == nullptr || delvars < 0 || delvars >= dset->v) return ERR_INVALID_ARG;
    std::vector<char> drop((size_t) dset->v, 0);
    for (int i = dset->v - delvars; i < dset->v; i++) drop[(size_t) i] = 1;
    return drop_flagged(dset, drop, nullptr);
}

int dataset_destroy_hidden_variables(dataset_record *dset, int vmin)
{
    if (dset == nullptr) return 0;
    std::vector<char> drop((size_t) dset->v, 0);
    bool any = false;
    // Starts at 1 even for a smaller vmin, which keeps the constant out of reach. If no series is
    // hidden the dataset is not marked as modified.
    for (int i = std::max(1, vmin); i < dset->v; i++) {
        if (series_is_hidden(dset, i)) drop[(size_t) i] = 1, any = true;
    }
    return any ? drop_flagged(dset, drop, nullptr) : 0;
}

// Takes the series out and shifts those between the two places by one towards the gap. Moving 2 to
// 4 puts 3 at 2, 4 at 3 and the old 2 at 4. Pointers are moved, not values, so the cost does not
// depend on n.
int dataset_renumber_variable(int v_old, int v_new, dataset_record *dset)
{
    if (!valid_series(dset, v_old) || !valid_series(dset, v_new) || v_old == 0 || v_new == 0) {
        return ERR_INVALID_ARG;
    }
    double *x = dset->Z[v_old];
    char *name = dset->varname[v_old];
    var_info *vi = dset->varinfo[v_old];
    int step = (v_new > v_old) ? 1 : -1;
    for (int i = v_old; i != v_new; i += step) {
        dset->Z[i] = dset->Z[i + step];
        dset->varname[i] = dset->varname[i + step];
        dset->varinfo[i] = dset->varinfo[i + step];
    }
    dset->Z[v_new] = x;
    dset->varname[v_new] = name;
    dset->varinfo[v_new] = vi;
    mark_reshaped(dset);
    return 0;
}

// Moves the listed series, in order, to the positions from fixmax+1 on
// (the "dataset renumber" sub-command).
int renumber_series_with_checks(const int *list, const char *param, int fixmax,
                                dataset_record *dset, PRN *prn)
{
    // Exactly one series is accepted, and its new number comes as text. Numbers up to fixmax are
    // locked, both as the series to move and as the target.
    if (list == nullptr || list[0] != 1 || param == nullptr) return ERR_ARG_COUNT;
    int target = positive_int_from_string(param);
    int v = list[1];
    if (v <= fixmax) {
        sikvo_errmsg_sprintf("Series %s cannot be renumbered", dset->varname[v]);
        return ERR_INVALID_ARG;
    }
    if (target <= fixmax || target >= dset->v) {
        sikvo_errmsg_sprintf("Target ID %s is not available", param);
        return ERR_INVALID_ARG;
    }
    int err = dataset_renumber_variable(v, target, dset);
    // The name is read at the target, because that is where the series is after the move.
    if (!err) pprintf(prn, "Series %s now has ID %d\n", dset->varname[target], target);
    return err;
}

// Renames in place; the number of the series and the layout stay the same. Names are unique, but
// giving a series its present name again is allowed.
int dataset_rename_series(dataset_record *dset, int v, const char *name)
{
    if (!valid_series(dset, v) || v == 0 || name == nullptr) return ERR_INVALID_ARG;
    if (sikvo_namechar_spn(name) != (int) strlen(name) || !g_ascii_isalpha(name[0])
        || strlen(name) >= VNAMELEN) {
        sikvo_errmsg_sprintf("'%s': invalid name", name);
        return ERR_INVALID_ARG;
    }
    int other = current_series_index(dset, name);
    if (other >= 0 && other != v) {
        sikvo_errmsg_sprintf("A series named %s already exists", name);
        return ERR_INVALID_ARG;
    }
    // Copied first, because the next line overwrites the buffer and the loop after it still needs
    // the old name.
    std::string old = dset->varname[v];
    snprintf(dset->varname[v], VNAMELEN, "%s", name);
    // Derived series remember their parent by name rather than by number, so they have to follow
    // the new name.
    for (int i = 1; i < dset->v; i++) {
        if (old == dset->varinfo[i]->parent) series_set_parent(dset, i, name);
    }
    mark_modified(dset);
    return 0;
}

// "delete x y --db": the names are those of series in the current
// database, whether or not the dataset has series of those names.
static int delete_from_database(const int *list, const char *param, const dataset_record *dset, PRN *prn)
{
    // The list holds dataset numbers, so they are turned back into names; the constant and numbers
    // out of range are left out. Names in param are added after them, with a blank between.
    std::string names;
    for (int k = 1; list != nullptr && k <= list[0]; k++) {
        if (dset != nullptr && list[k] > 0 && list[k] < dset->v) names += std::string(dset->varname[list[k]]) + " ";
    }
    if (param != nullptr) names += param;
    return db_delete_series_by_name(names.c_str(), prn);
}

// The count of a delete list before the series in use were taken out of
// it (0: not pruned); the next deletion reports the difference.
static int g_delete_d0 = 0;

// Deletes from the open database, from the user's other variables or from the dataset, tried in
// that order. A list with entries takes precedence over param, which is only parsed when the list
// is missing or empty.
int sikvo_delete_variables(int *list, const char *param, sikvo_opt opt, dataset_record *dset,
                           int *renumber, PRN *prn)
{
    if (renumber) *renumber = 0;
    if (opt & OPT_D) return delete_from_database(list, param, dset, prn);
    int *own = nullptr;
    // A series takes precedence over another variable of the same name, which is why the name must
    // not belong to a series here.
    if ((list == nullptr || list[0] == 0) && param != nullptr && *param != '\0' &&
        current_series_index(dset, param) < 0 && sikvo_is_user_var(param)) {
        // a scalar, matrix, bundle, ... of that name
        return user_var_delete_by_name(param, prn);
    }
    if ((list == nullptr || list[0] == 0) && param != nullptr && *param != '\0') {
        int err = 0;
        own = sikvo_list_from_string(param, &err);
        // If param does not read as a list, it is tried as the name of one series. Number 0, the
        // constant, is refused together with unknown names.
        if (own == nullptr) {
            int i = current_series_index(dset, param);
            if (i <= 0) {
                sikvo_errmsg_sprintf("Unknown series '%s'", param);
                return ERR_UNKNOWN_SERIES;
            }
            own = sikvo_list_new(1);
            own[1] = i;
        }
        list = own;
    }
    if (list == nullptr || list[0] == 0) return 0;
    int ndel = list[0];
    // Read and cleared before the deletion, so the count serves this one deletion even if it
    // fails.
    int asked = g_delete_d0;
    g_delete_d0 = 0;
    int err = dataset_drop_listed_variables(list, dset, renumber, prn);
    free(own);
    if (!err) {
        pprintf(prn, "Deleted %d series\n", ndel);
        // If 5 series were asked for and 3 were left in the list, the message says that 2 were
        // kept.
        if (asked > ndel) pprintf(prn, "%d series in use were kept\n", asked - ndel);
    }
    return err;
}

// Call this just before the deletion whose list was pruned; a negative count is stored as 0,
// meaning not pruned.
void list_deletion_set_d0(int n)
{
    g_delete_d0 = n > 0 ? n : 0;
}

// The text still belongs to the dataset and is valid only until the map file is set again or the
// record cleared.
const char *dataset_get_mapfile(const dataset_record *dset)
{
    return dset != nullptr ? dset->mapfile : nullptr;
}

void dataset_set_mapfile(dataset_record *dset, const char *fname)
{
    if (dset == nullptr) return;
    // The copy is made before the old text is freed, so fname may be the record's own mapfile. An
    // empty name removes the entry.
    char *copy = (fname != nullptr && *fname != '\0') ? sikvo_strdup(fname) : nullptr;
    free(dset->mapfile);
    dset->mapfile = copy;
}

/* ---- observations ---- */

static int resize_series(dataset_record *dset, int newn)
{
    // Changes only the memory. New observations are left without values and n keeps the old count,
    // so the caller must fill them and then set n.
    for (int i = 0; i < dset->v; i++) {
        double *x = (double *) realloc(dset->Z[i], (size_t) (newn > 0 ? newn : 1) * sizeof(double));
        if (x == nullptr) return ERR_NO_MEMORY;
        dset->Z[i] = x;
    }
    if (dset->S != nullptr) {
        // Needs the old count as well as the new one, which is why n must not be updated before
        // this function is called.
        char **S = sikvo_data::markers_resize(dset->S, dset->n, newn);
        if (S == nullptr) return ERR_NO_MEMORY;
        dset->S = S;
    }
    return 0;
}

// Panels: each unit gets newobs more periods at its end.
static int add_panel_periods(dataset_record *dset, int newobs)
{
    // Here pd is the number of periods per unit, and n must be a multiple of it.
    int T = dset->pd, N = dset->n / T, T2 = T + newobs;
    int err = resize_series(dset, N * T2);
    if (err) return err;
    for (int i = 0; i < dset->v; i++) {
        double *x = dset->Z[i];
        // Works from the last place to the first, since the stretched data overlap the old. With T
        // = 2, N = 2 and one new period, x[3] goes to x[4] and x[2] to x[3] before x[2] is filled
        // as the new period of the first unit; going forwards would overwrite x[2] before it was
        // moved.
        for (int u = N - 1; u >= 0; u--) {
            for (int s = T2 - 1; s >= 0; s--) {
                x[u * T2 + s] = (s < T) ? x[u * T + s] : (i == 0 ? 1.0 : NAN);
            }
        }
    }
    dset->n = N * T2;
    dset->pd = T2;
    return 0;
}

// For a panel with OPT_T newobs counts periods, so n grows by newobs for every unit; otherwise it
// counts observations added at the end.
int dataset_add_observations(dataset_record *dset, int newobs, sikvo_opt opt)
{
    if (dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    if (newobs <= 0) return ERR_INVALID_ARG;
    if (dataset_is_subsampled(dset)) {
        sikvo_errmsg_set("Observations cannot be added while the sample is restricted");
        return ERR_INVALID_ARG;
    }
    // Noted before n changes: a sample that reached the last observation is extended to the new
    // end, while a shorter one stays put unless OPT_A is given.
    bool tail = dset->t2 == dset->n - 1;
    int err = 0;
    if ((opt & OPT_T) && dataset_is_panel(dset)) {
        err = add_panel_periods(dset, newobs);
        tail = true;
    } else {
        int oldn = dset->n;
        err = resize_series(dset, oldn + newobs);
        for (int i = 0; i < dset->v && !err; i++) {
            for (int t = oldn; t < oldn + newobs; t++) dset->Z[i][t] = (i == 0) ? 1.0 : NAN;
        }
        if (!err) dset->n = oldn + newobs;
    }
    if (err) return err;
    if (tail || (opt & OPT_A)) dset->t2 = dset->n - 1;
    // Comes after n and pd have their new values, as the labels describe the changed range.
    refresh_obs_labels(dset);
    mark_reshaped(dset);
    return 0;
}

// Cuts observations from the end, and at least one has to remain.
int dataset_drop_observations(dataset_record *dset, int n)
{
    if (dset == nullptr || n <= 0 || n >= dset->n) return ERR_INVALID_ARG;
    if (dataset_is_subsampled(dset)) {
        sikvo_errmsg_set("Observations cannot be dropped while the sample is restricted");
        return ERR_INVALID_ARG;
    }
    int err = resize_series(dset, dset->n - n);
    if (err) return err;
    dset->n -= n;
    // Brings the sample back inside the data. With 10 observations, a sample of 8 to 9 and 3
    // dropped, t2 becomes 6; t1 = 8 now lies beyond it, so the sample starts at 0 again.
    if (dset->t2 > dset->n - 1) dset->t2 = dset->n - 1;
    if (dset->t1 > dset->t2) dset->t1 = 0;
    refresh_obs_labels(dset);
    mark_reshaped(dset);
    return 0;
}

// One empty observation (missing values, an empty label) before
// observation t; the later ones move down.
int dataset_insert_observation(dataset_record *dset, int t)
{
    // t must be an existing observation, so this cannot append at the end;
    // dataset_add_observations does that.
    if (dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    if (t < 0 || t >= dset->n) return ERR_INVALID_ARG;
    if (dataset_is_subsampled(dset)) {
        sikvo_errmsg_set("Observations cannot be inserted while the sample is restricted");
        return ERR_INVALID_ARG;
    }
    int oldn = dset->n;
    int err = resize_series(dset, oldn + 1);
    if (err) return err;
    for (int i = 0; i < dset->v; i++) {
        double *x = dset->Z[i];
        // Source and target overlap, which memmove allows and memcpy does not. The resize above
        // made room for the one extra value.
        memmove(x + t + 1, x + t, (size_t) (oldn - t) * sizeof *x);
        x[t] = (i == 0) ? 1.0 : NAN;
    }
    if (dset->S != nullptr) {
        // The resize left a spare marker in the last place. Its pointer is saved before the shift
        // overwrites it and is then used for the new observation, so no marker is lost or held
        // twice.
        char *blank = dset->S[oldn];
        memmove(dset->S + t + 1, dset->S + t, (size_t) (oldn - t) * sizeof *dset->S);
        dset->S[t] = blank;
    }
    // a range that holds t grows by the new observation; one after it moves
    dset->n = oldn + 1;
    // With a sample of 2 to 5, inserting at 0 gives 3 to 6, inserting at 2 or 3 gives 2 to 6, and
    // inserting at 6 changes nothing.
    if (t < dset->t1) dset->t1++;
    if (t <= dset->t2) dset->t2++;
    refresh_obs_labels(dset);
    mark_reshaped(dset);
    return 0;
}

/* ---- markers ---- */

int dataset_allocate_obs_markers(dataset_record *dset)
{
    // Existing markers are kept, so calling this twice is harmless. The count n must already be
    // set, as it decides how many are made.
    if (dset->S != nullptr) return 0;
    dset->S = sikvo_data::markers_new(dset->n);
    if (dset->S == nullptr) return ERR_NO_MEMORY;
    dset->markers = 1;
    return 0;
}

// Returns 1 if the text had to be shortened and 0 if it fitted; a null source gives an empty
// marker. dst needs room for OBSLEN bytes, the closing zero included. As memmove is used, the two
// texts may overlap.
int obs_marker_copy(char *dst, const char *src)
{
    std::string_view whole = src != nullptr ? src : "";
    std::string_view kept = sikvo_text::utf8_prefix(whole, OBSLEN - 1);
    memmove(dst, kept.data(), kept.size());
    dst[kept.size()] = '\0';
    return kept.size() < whole.size() ? 1 : 0;
}

// The flag and the pointer are reset together, because other code tests S to see whether there are
// markers.
void dataset_destroy_obs_markers(dataset_record *dset)
{
    if (dset == nullptr) return;
    sikvo_data::markers_free(dset->S);
    dset->S = nullptr;
    dset->markers = 0;
}

namespace sikvo_data {

// Moves everything from src to dst and uses src up: the caller must not touch it again, and it
// must have been allocated with malloc. The two must be different records, since dst is cleared
// first.
void dataset_take_contents(dataset_record *dst, dataset_record *src)
{
    free_Z(dst);
    clear_datainfo(dst, 0);
    *dst = *src;
    forget_layout(src);
    // Only the record itself is freed. Its arrays now belong to dst, so destroy_dataset would be
    // wrong here.
    free(src);
    new_layout(dst);
}

} // namespace sikvo_data
