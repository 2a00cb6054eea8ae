// Series lookup, attributes and string tables.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "data_internal.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// The accessors below reach a series' attributes through this lookup. A null result makes a getter
// return its default and a setter do nothing, so callers may pass an index that valid_series
// rejects.
var_info *vinfo(const dataset_record *dset, int i)
{
    return valid_series(dset, i) ? dset->varinfo[i] : nullptr;
}

// dst must have room for VNAMELEN bytes. A longer name is cut to VNAMELEN - 1 characters and still
// terminated, and a null src leaves an empty string, which series_get_parent_name reads as no
// parent.
void copy_name(char *dst, const char *src)
{
    snprintf(dst, VNAMELEN, "%s", src != nullptr ? src : "");
}

} // namespace

/* ---- string tables ---- */

series_table *series_table_new(char **strs, int n_strs, int *err)
{
    series_table *st = (series_table *) calloc(1, sizeof *st);
    if (st == nullptr) {
        if (err) *err = ERR_NO_MEMORY;
        return nullptr;
    }
    // The table keeps the caller's array itself, and series_table_destroy later frees it along
    // with the strings. When the allocation above fails, the array has not been taken and still
    // belongs to the caller.
    st->strs = strs;
    // A null array forces the count to zero, so that the loops over n_strs never index it.
    st->n_strs = (strs != nullptr) ? n_strs : 0;
    return st;
}

void series_table_destroy(series_table *st)
{
    if (st != nullptr) {
        strings_array_free(st->strs, st->n_strs);
        free(st);
    }
}

// Codes count from 1, which leaves 0 free to mean "not found": in a table of "a", "b", the string
// "b" has code 2 and sits at strs[1].
int series_table_get_index(const series_table *st, const char *s)
{
    if (st == nullptr || s == nullptr) return 0;
    for (int k = 0; k < st->n_strs; k++) {
        if (strcmp(st->strs[k], s) == 0) return k + 1;
    }
    return 0;
}

// Returns the string's code, or -1 on failure. A string already in the table gets its existing
// code back, and new ones go at the end, so codes already stored in the data keep their meaning.
int series_table_add_string(series_table *st, const char *s)
{
    int k = series_table_get_index(st, s);
    if (k > 0) return k;
    if (st == nullptr || strings_array_add(&st->strs, &st->n_strs, s) != 0) return -1;
    return st->n_strs;
}

const char *series_table_get_string(const series_table *st, double val)
{
    if (st == nullptr || na(val)) return nullptr;
    int k = (int) val;
    // The last test turns down fractions, which the cast has cut off: 2.5 gives k = 2, and 2 !=
    // 2.5, so the result is null. With three strings, 3.0 yields strs[2] and 4.0 yields null.
    return (k >= 1 && k <= st->n_strs && k == val) ? st->strs[k - 1] : nullptr;
}

series_table *series_table_copy(const series_table *st)
{
    if (st == nullptr) return nullptr;
    series_table *cp = series_table_new(nullptr, 0, nullptr);
    // Strings are appended in their old order, so each keeps its code in the copy. If one cannot
    // be added the partial table is freed, and the caller gets null rather than a table with codes
    // missing.
    for (int k = 0; cp != nullptr && k < st->n_strs; k++) {
        if (strings_array_add(&cp->strs, &cp->n_strs, st->strs[k]) != 0) {
            series_table_destroy(cp);
            return nullptr;
        }
    }
    return cp;
}

/* ---- lookup ---- */

int series_index(const dataset_record *dset, const char *name)
{
    // A failed lookup is reported as dset->v, one past the last series, so callers must compare
    // the result with dset->v. A null dataset gives 0, which is otherwise the index of "const".
    if (dset == nullptr || name == nullptr || dset->varname == nullptr) {
        return dset != nullptr ? dset->v : 0;
    }
    if (strcmp(name, "const") == 0) return 0;
    for (int i = 1; i < dset->v; i++) {
        if (strcmp(dset->varname[i], name) == 0) return i;
    }
    return dset->v;
}

// Turns the "not found" value of series_index into -1. The null dataset has to be caught first,
// since series_index would answer 0 for it, a valid index.
int current_series_index(const dataset_record *dset, const char *name)
{
    if (dset == nullptr || name == nullptr || *name == '\0') return -1;
    int i = series_index(dset, name);
    return (i < dset->v) ? i : -1;
}

// The test is > 0, not >= 0, so "const" at index 0 does not count as a series here.
int sikvo_is_series(const char *name, const dataset_record *dset)
{
    return current_series_index(dset, name) > 0;
}

int make_varname_unique(char *vname, int v, const dataset_record *dset)
{
    int i = current_series_index(dset, vname);
    // v is the series that is to bear the name, so finding the name there is no clash. Otherwise
    // vname is overwritten in place and must hold VNAMELEN bytes.
    if (i < 0 || i == v) return 0;
    std::string use = sikvo_data::unique_name(dset, vname);
    snprintf(vname, VNAMELEN, "%s", use.c_str());
    return 0;
}

// Counts first, then fills, so both loops must apply the same test or the list would be overrun or
// left with gaps. Element 0 is not a series, hence j starts at 1. With nothing visible the result
// is null and *nvars is 0, which also covers a null dataset.
int *full_var_list(const dataset_record *dset, int *nvars)
{
    int count = 0;
    for (int i = 1; dset != nullptr && i < dset->v; i++) {
        if (!series_is_hidden(dset, i)) count++;
    }
    if (nvars != nullptr) *nvars = count;
    if (count == 0) return nullptr;
    int *list = sikvo_list_new(count);
    for (int i = 1, j = 1; list != nullptr && i < dset->v; i++) {
        if (!series_is_hidden(dset, i)) list[j++] = i;
    }
    return list;
}

/* ---- attributes ---- */

int series_get_flags(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi ? vi->flags : 0;
}

// Bits are added to those already set, so the series' other flags survive; series_unset_flag
// likewise clears just the bits it is given.
void series_set_flag(dataset_record *dset, int i, int flag)
{
    if (var_info *vi = vinfo(dset, i)) vi->flags |= flag;
}

void series_unset_flag(dataset_record *dset, int i, int flag)
{
    if (var_info *vi = vinfo(dset, i)) vi->flags &= ~flag;
}

int series_is_hidden(const dataset_record *dset, int i)
{
    return (series_get_flags(dset, i) & VAR_HIDDEN) != 0;
}

int series_is_discrete(const dataset_record *dset, int i)
{
    return (series_get_flags(dset, i) & VAR_DISCRETE) != 0;
}

void series_set_discrete(dataset_record *dset, int i, int flag)
{
    if (flag) {
        series_set_flag(dset, i, VAR_DISCRETE);
    } else {
        series_unset_flag(dset, i, VAR_DISCRETE);
    }
}

int series_is_coded(const dataset_record *dset, int i)
{
    return (series_get_flags(dset, i) & VAR_CODED) != 0;
}

int series_is_generated(const dataset_record *dset, int i)
{
    return (series_get_flags(dset, i) & VAR_GENERATED) != 0;
}

// Looks at the current sample t1 to t2 only, so the answer can change with the sample. Missing
// values are skipped, but a range with nothing else in it gives 0.
int series_is_integer_valued(const dataset_record *dset, int i)
{
    if (!valid_series(dset, i) || dset->Z == nullptr) return 0;
    int valid = 0;
    for (int t = dset->t1; t <= dset->t2; t++) {
        double x = dset->Z[i][t];
        if (na(x)) continue;
        if (x != std::floor(x)) return 0;
        valid++;
    }
    return valid > 0;
}

int series_get_lag(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi ? vi->lag : 0;
}

void series_set_lag(dataset_record *dset, int i, int lag)
{
    if (var_info *vi = vinfo(dset, i)) vi->lag = lag;
}

const char *series_get_parent_name(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return (vi && vi->parent[0]) ? vi->parent : nullptr;
}

// The parent is stored by name and looked up afresh on each call, so the link does not depend on
// series positions. It gives -1 once no series bears that name.
int series_get_parent_id(const dataset_record *dset, int i)
{
    const char *p = series_get_parent_name(dset, i);
    return p ? current_series_index(dset, p) : -1;
}

void series_set_parent(dataset_record *dset, int i, const char *parent)
{
    if (var_info *vi = vinfo(dset, i)) copy_name(vi->parent, parent);
}

// No list of children is kept; the other series are scanned for one whose stored parent name
// matches this series' name exactly.
int series_is_parent(const dataset_record *dset, int i)
{
    if (!valid_series(dset, i) || i == 0) return 0;
    for (int j = 1; j < dset->v; j++) {
        if (j != i && strcmp(dset->varinfo[j]->parent, dset->varname[i]) == 0) return 1;
    }
    return 0;
}

int series_get_transform(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi ? vi->transform : 0;
}

void series_set_transform(dataset_record *dset, int i, int ci)
{
    if (var_info *vi = vinfo(dset, i)) vi->transform = ci;
}

int series_get_midas_period(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi ? vi->midas_period : 0;
}

void series_set_midas_period(dataset_record *dset, int i, int period)
{
    if (var_info *vi = vinfo(dset, i)) vi->midas_period = period;
}

// The first member of a MIDAS set records the set's frequency; without
// that, a run of periods counting down to 1 marks a set.
int series_is_midas_anchor(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    // A recorded size settles the matter without looking at the neighbours.
    if (vi != nullptr && vi->midas_freq > 0) return vi->midas_freq;
    int p = series_get_midas_period(dset, i);
    if (p <= 0) return 0;
    // A predecessor one step higher in the count means that i lies inside a run, not at its start:
    // with periods 3, 2, 1 the series holding 2 is turned down here.
    if (i > 1 && series_get_midas_period(dset, i - 1) == p + 1) return 0;
    int m = 1;
    while (i + m < dset->v && series_get_midas_period(dset, i + m) == p - m) m++;
    return m > 1 ? m : 0;
}

void sikvo_list_set_midas(const int *list, dataset_record *dset)
{
    if (list == nullptr || list[0] < 2) return;
    int m = list[0];
    for (int i = 1; i <= m; i++) {
        if (var_info *vi = vinfo(dset, list[i])) {
            // For a list of three series the periods become 3, 2, 1 and the recorded sizes 3, 0,
            // 0. Writing the zeros matters: a size left over from an earlier set would make a
            // later member answer as an anchor.
            vi->midas_period = m - i + 1;
            vi->midas_freq = i == 1 ? m : 0;
        }
    }
}

// The periods must count down to 1 in list order, and the list must be a
// whole set: a size recorded on the first member is the list's length, and
// without one the series before the first must not continue the count (the
// list would be the tail of a longer set).
int sikvo_is_midas_list(const int *list, const dataset_record *dset)
{
    if (list == nullptr || dset == nullptr || list[0] < 2) return 0;
    int m = list[0];
    for (int i = 1; i <= m; i++) {
        // Checked before the attributes are read, because the vinfo result for the first member is
        // dereferenced below without a null test.
        if (list[i] < 1 || list[i] >= dset->v) return 0;
        if (series_get_midas_period(dset, list[i]) != m - i + 1) return 0;
    }
    int first = list[1];
    int size = vinfo(dset, first)->midas_freq;
    if (size > 0) return size == m;
    // Say the list is series 5 and 6 with periods 2 and 1. If series 4 has period 3 = m + 1, the
    // list is the tail of a set of at least three and is refused. The first > 1 test keeps the
    // constant out of the comparison.
    return !(first > 1 && series_get_midas_period(dset, first - 1) == m + 1);
}

int series_get_orig_pd(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi ? vi->orig_pd : 0;
}

void series_set_orig_pd(dataset_record *dset, int i, int pd)
{
    if (var_info *vi = vinfo(dset, i)) vi->orig_pd = pd;
}

int series_get_compact_method(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi ? vi->compact : COMPACT_NONE;
}

void series_set_compact_method(dataset_record *dset, int i, int method)
{
    if (var_info *vi = vinfo(dset, i)) vi->compact = method;
}

// The pointer is to the dataset's own string, which the next series_set_label on this series
// frees, so it must not be freed or kept across such a call.
const char *series_get_label(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi ? vi->label : nullptr;
}

void series_set_label(dataset_record *dset, int i, const char *text)
{
    var_info *vi = vinfo(dset, i);
    if (vi == nullptr) return;
    // The old label goes before the new text is duplicated, so text must not point into the
    // current label. Empty text is stored as null, giving "no label" a single form.
    free(vi->label);
    vi->label = (text != nullptr && *text != '\0') ? sikvo_strdup(text) : nullptr;
}

// Tells whether the label differs from the stored one, and sets it only then. Null and empty count
// as equal, so clearing a blank label returns 0.
int series_record_label(dataset_record *dset, int i, const char *text)
{
    const char *old = series_get_label(dset, i);
    const char *now = text ? text : "";
    if (strcmp(old ? old : "", now) == 0) return 0;
    series_set_label(dset, i, text);
    return 1;
}

// Unlike series_get_label this gives "" for a bad index, which lets series_record_display_name
// pass the result straight to strcmp.
const char *series_get_display_name(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi ? vi->display_name : "";
}

void series_set_display_name(dataset_record *dset, int i, const char *text)
{
    if (var_info *vi = vinfo(dset, i)) copy_name(vi->display_name, text);
}

int series_record_display_name(dataset_record *dset, int i, const char *text)
{
    if (strcmp(series_get_display_name(dset, i), text ? text : "") == 0) return 0;
    series_set_display_name(dset, i, text);
    return 1;
}

int dataset_has_var_labels(const dataset_record *dset)
{
    for (int i = 1; dset != nullptr && i < dset->v; i++) {
        const char *l = series_get_label(dset, i);
        if (l != nullptr && *l != '\0') return 1;
    }
    return 0;
}

// Both the transform code and a parent name must be present. The parent buffer, if given, needs
// VNAMELEN bytes and is written only when the answer is 1.
static int derived_from(const dataset_record *dset, int i, int ci, char *parent)
{
    if (series_get_transform(dset, i) != ci) return 0;
    const char *p = series_get_parent_name(dset, i);
    if (p == nullptr) return 0;
    if (parent != nullptr) copy_name(parent, p);
    return 1;
}

int series_is_log(const dataset_record *dset, int i, char *parent)
{
    return derived_from(dset, i, LOGS, parent);
}

int is_standard_diff(const dataset_record *dset, int i, char *parent)
{
    return derived_from(dset, i, DIFF, parent);
}

/* ---- string-valued series ---- */

int is_string_valued(const dataset_record *dset, int i)
{
    var_info *vi = vinfo(dset, i);
    return vi != nullptr && vi->st != nullptr;
}

// Returns 0 for a numeric series and otherwise sets the error message, so the result can serve
// directly as an error code.
int series_refuse_text(const dataset_record *dset, int i)
{
    if (!is_string_valued(dset, i)) return 0;
    sikvo_errmsg_sprintf("Series '%s' holds text (string values), not numbers", dset->varname[i]);
    return ERR_INVALID_ARG;
}

// Hands out the table's own array, not a copy, so the caller must not free it. The string for code
// k is at k - 1, and the unnamed last argument is ignored.
char **series_get_string_vals(const dataset_record *dset, int i, int *n_strs, int)
{
    var_info *vi = vinfo(dset, i);
    if (vi == nullptr || vi->st == nullptr) {
        if (n_strs) *n_strs = 0;
        return nullptr;
    }
    if (n_strs) *n_strs = vi->st->n_strs;
    return vi->st->strs;
}

// Takes over st whatever the outcome: on a bad index or the constant it is destroyed, so the
// caller must not touch it after an error. A null st removes the present table.
int series_set_string_table(dataset_record *dset, int i, series_table *st)
{
    var_info *vi = vinfo(dset, i);
    if (vi == nullptr || i == 0) {
        series_table_destroy(st);
        return ERR_INVALID_ARG;
    }
    series_table_destroy(vi->st);
    vi->st = st;
    // The values are now codes for strings, hence discrete. Removing the table later does not
    // clear this flag.
    if (st != nullptr) vi->flags |= VAR_DISCRETE;
    return 0;
}

// t is checked against the full length of the data, not the current sample. A missing value, or
// one that is not a valid code, yields null.
const char *series_get_string_for_obs(const dataset_record *dset, int i, int t)
{
    var_info *vi = vinfo(dset, i);
    if (vi == nullptr || vi->st == nullptr || t < 0 || t >= dset->n) return nullptr;
    return series_table_get_string(vi->st, dset->Z[i][t]);
}

// A string-valued series that is constant within each panel unit and
// differs between units can name the units.
int is_panel_group_names_series(const dataset_record *dset, int i)
{
    if (!dataset_is_panel(dset) || !is_string_valued(dset, i)) return 0;
    int T = dset->pd;
    std::set<double> seen;
    // Observations are stacked unit by unit, pd to each. With pd = 4 and n = 12, unit 1 starts at
    // observation 4, and 5 to 7 must repeat its value. The set holds the values of earlier units,
    // so a failed insert means two units share a name.
    for (int u = 0; u < dset->n / T; u++) {
        double x = dset->Z[i][u * T];
        if (na(x) || !seen.insert(x).second) return 0;
        for (int s = 1; s < T; s++) {
            if (dset->Z[i][u * T + s] != x) return 0;
        }
    }
    return 1;
}

int usable_group_names_series_id(const dataset_record *dset, int maxlen)
{
    for (int i = 1; dset != nullptr && i < dset->v; i++) {
        if (!is_panel_group_names_series(dset, i)) continue;
        int n = 0;
        char **S = series_get_string_vals(dset, i, &n, 0);
        bool ok = true;
        for (int k = 0; k < n && ok; k++) {
            // A maxlen of zero or less means no limit. Every string in the table is measured, in
            // bytes, even one that no observation uses.
            ok = maxlen <= 0 || (int) strlen(S[k]) <= maxlen;
        }
        if (ok) return i;
    }
    return 0;
}

// The discrete flag decides first, and under strict it alone decides. Otherwise whole-number
// values over the current sample are enough.
int accept_as_discrete(const dataset_record *dset, int i, int strict)
{
    if (!valid_series(dset, i) || i == 0) return 0;
    if (series_is_discrete(dset, i)) return 1;
    if (strict) return 0;
    return series_is_integer_valued(dset, i);
}

void series_table_print(const dataset_record *dset, int i, PRN *prn)
{
    int n = 0;
    char **S = series_get_string_vals(dset, i, &n, 0);
    if (S == nullptr) return;
    pprintf(prn, "Code-string table for series %s:\n\n", dset->varname[i]);
    for (int k = 0; k < n; k++) {
        pprintf(prn, "%5d = '%s'\n", k + 1, S[k]);
    }
}

int set_panel_groups_name(dataset_record *dset, const char *name)
{
    if (dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    // Stays 0 for a null or empty name, and as the loop below starts at 1 the flag is then cleared
    // everywhere. All checks come before that loop, so a rejected name leaves the earlier choice
    // in place.
    int g = 0;
    if (name != nullptr && *name != '\0') {
        g = current_series_index(dset, name);
        if (g <= 0) {
            sikvo_errmsg_sprintf("Unknown series '%s'", name);
            return ERR_UNKNOWN_SERIES;
        }
        if (!is_panel_group_names_series(dset, g)) {
            sikvo_errmsg_sprintf("%s cannot name the panel units: it must be a string-valued "
                                 "series with one distinct value per unit", name);
            return ERR_INVALID_ARG;
        }
    }
    // Clearing the flag on the others as it is set on g keeps at most one series marked.
    for (int i = 1; i < dset->v; i++) {
        if (i == g) series_set_flag(dset, i, VAR_PANEL_GROUPS);
        else series_unset_flag(dset, i, VAR_PANEL_GROUPS);
    }
    return 0;
}

int panel_groups_series(const dataset_record *dset)
{
    for (int i = 1; dset != nullptr && i < dset->v; i++) {
        // The flag only records a choice made earlier; the data may have changed since, so the
        // series must still qualify now. A result of 0 means that no series names the units.
        if ((series_get_flags(dset, i) & VAR_PANEL_GROUPS) && is_panel_group_names_series(dset, i)) {
            return i;
        }
    }
    return 0;
}
