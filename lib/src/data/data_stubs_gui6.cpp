// Series attributes and sample queries the main window needs before the
// data area provides its full versions: plain reads of the record.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sikvo/libsikvo.h"

// Answers questions about series and the sample from the dataset record, and builds observation
// labels and series lists as text. The attribute getters go through one lookup that yields null
// for a missing record or an index outside 0..v-1, and each turns that null into its own neutral
// answer. The sample functions read or reset the range t1..t2 and check submask, while the text
// functions use the record's names, markers and dates.
static const var_info *vinfo(const dataset_record *dset, int i)
{
    if (dset == nullptr || dset->varinfo == nullptr || i < 0 || i >= dset->v) {
        return nullptr;
    }
    return dset->varinfo[i];
}

int series_is_hidden(const dataset_record *dset, int i)
{
    const var_info *vi = vinfo(dset, i);
    return vi != nullptr && (vi->flags & VAR_HIDDEN) != 0;
}

int series_get_lag(const dataset_record *dset, int i)
{
    const var_info *vi = vinfo(dset, i);
    return vi != nullptr ? vi->lag : 0;
}

int series_get_parent_id(const dataset_record *dset, int i)
{
    const var_info *vi = vinfo(dset, i);
    // An empty parent name means no parent. The link is held as a name, so it is resolved to an
    // index on each call, and gives -1 when no series bears that exact name.
    if (vi == nullptr || vi->parent[0] == '\0') {
        return -1;
    }
    for (int j = 0; j < dset->v; j++) {
        if (strcmp(dset->varname[j], vi->parent) == 0) {
            return j;
        }
    }
    return -1;
}

int series_get_transform(const dataset_record *dset, int i)
{
    const var_info *vi = vinfo(dset, i);
    return vi != nullptr ? vi->transform : 0;
}

int series_is_discrete(const dataset_record *dset, int i)
{
    const var_info *vi = vinfo(dset, i);
    return vi != nullptr && (vi->flags & VAR_DISCRETE) != 0;
}

int is_string_valued(const dataset_record *dset, int i)
{
    const var_info *vi = vinfo(dset, i);
    return vi != nullptr && vi->st != nullptr;
}

int series_get_orig_pd(const dataset_record *dset, int i)
{
    const var_info *vi = vinfo(dset, i);
    return vi != nullptr ? vi->orig_pd : 0;
}

// Counts the ones in t1..t2, skipping NaN: 1, 0, NaN, 1 gives 2. Any other value gives 0, and so
// does a range without ones.
int sikvo_isdummy(int t1, int t2, const double *x)
{
    int ones = 0;
    for (int t = t1; t <= t2; t++) {
        if (std::isnan(x[t])) {
            continue;
        }
        if (x[t] != 0.0 && x[t] != 1.0) {
            return 0;
        }
        ones += x[t] == 1.0;
    }
    return ones;
}

int restore_full_sample(dataset_record *dset, void *state)
{
    (void) state;
    if (dset == nullptr || (dset->submask == nullptr && dset->t1 == 0 && dset->t2 == dset->n - 1)) {
        return 0;
    }
    if (dset->submask != nullptr) {
        return sikvo_not_implemented("restore_full_sample");
    }
    // Without a mask only the range was narrowed, so widening it to all n observations is enough.
    dset->t1 = 0;
    dset->t2 = dset->n - 1;
    return 0;
}

int dataset_is_subsampled(const dataset_record *dset)
{
    return dset != nullptr && dset->submask != nullptr;
}

int complex_subsampled(void)
{
    return 0;
}

int get_full_length_n(void)
{
    return 0;
}

char *ntolabel(char *buf, int t, const dataset_record *dset)
{
    if (dset->S != nullptr && dset->markers) {
        g_strlcpy(buf, dset->S[t], OBSLEN);
        return buf;
    }
    if (dset->structure == TIME_SERIES && (dset->pd == 1 || dset->pd == 4 || dset->pd == 12)) {
        int pd = dset->pd;
        int year = (int) dset->sd0;
        // Rounding matters because a fraction such as 0.3 is not exact in binary and truncation
        // could lose a period. Quarterly sd0 1990.3 gives sub0 2; at t = 5, k is 7, hence
        // "1991:4".
        int sub0 = pd == 1 ? 0 : (int) lround((dset->sd0 - year) * (pd == 4 ? 10 : 100)) - 1;
        int k = sub0 + t;
        year += k / pd;
        int sub = k % pd + 1;
        if (pd == 1) {
            snprintf(buf, OBSLEN, "%d", year);
        } else if (pd == 4) {
            snprintf(buf, OBSLEN, "%d:%d", year, sub);
        } else {
            snprintf(buf, OBSLEN, "%d:%02d", year, sub);
        }
        return buf;
    }
    if (dset->structure == STACKED_TIME_SERIES && dset->pd > 1) {
        int w = dset->pd < 10 ? 1 : dset->pd < 100 ? 2 : 3;
        char tmp[32];
        // Periods are zero-padded so labels align: pd 12 and t 14 give "2:03".
        snprintf(tmp, sizeof tmp, "%d:%0*d", t / dset->pd + 1, w, t % dset->pd + 1);
        g_strlcpy(buf, tmp, OBSLEN);
        return buf;
    }
    snprintf(buf, OBSLEN, "%d", t + 1);
    return buf;
}

// Each name is preceded by a space, the first included. An empty list gives null with *err 0, a
// bad index null with *err set. The caller frees the string with g_free.
char *sikvo_list_to_string(const int *list, const dataset_record *dset, int *err)
{
    *err = 0;
    if (list == nullptr || list[0] == 0) {
        return nullptr;
    }
    GString *s = g_string_new(nullptr);
    for (int i = 1; i <= list[0]; i++) {
        if (dset == nullptr || list[i] < 0 || list[i] >= dset->v) {
            *err = ERR_INVALID_ARG;
            g_string_free(s, TRUE);
            return nullptr;
        }
        g_string_append_printf(s, " %s", dset->varname[list[i]]);
    }
    return g_string_free(s, FALSE);
}
