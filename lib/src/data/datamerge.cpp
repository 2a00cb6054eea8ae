// Appending data to the current dataset: new series, or new observations
// of the same series.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "data_internal.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// The series of d by name ("const" is series 0; the first of a name wins).
std::unordered_map<std::string, int> name_index(const dataset_record *d)
{
    std::unordered_map<std::string, int> index{{"const", 0}};
    for (int j = 1; j < d->v; j++) {
        if (d->varname[j][0] != '\0') index.emplace(d->varname[j], j);
    }
    return index;
}

bool same_series_names(const dataset_record *a, const dataset_record *b)
{
    std::unordered_map<std::string, int> index = name_index(a);
    for (int i = 1; i < b->v; i++) {
        if (b->varname[i][0] == '\0' || index.count(b->varname[i]) == 0) return false;
    }
    return b->v > 1;
}

// Copies src's series into dst with src observation s at dst observation
// s + offset; observations beyond dst's range are skipped. dst's series are
// found by name through an index and the new ones made in one step, so
// that thousands of series neither look at every other nor grow the
// arrays one at a time.
int copy_series(dataset_record *dst, const dataset_record *src, int offset)
{
    std::unordered_map<std::string, int> index = name_index(dst);
    const int first_new = dst->v;
    int fresh = 0;
    std::vector<int> target((size_t) src->v, 0);
    for (int i = 1; i < src->v; i++) {
        const char *name = src->varname[i];
        auto it = name[0] != '\0' ? index.find(name) : index.end();
        if (it != index.end()) {
            target[(size_t) i] = it->second;
        } else {
            target[(size_t) i] = first_new + fresh++;
            if (name[0] != '\0') index.emplace(name, target[(size_t) i]);
        }
    }
    if (fresh > 0 && dataset_add_series(dst, fresh) != 0) return ERR_NO_MEMORY;
    for (int i = 1; i < src->v; i++) {
        int j = target[(size_t) i];
        if (j >= first_new) {
            snprintf(dst->varname[j], VNAMELEN, "%s", src->varname[i]);
            var_info_free(dst->varinfo[j]);
            dst->varinfo[j] = var_info_copy(src->varinfo[i]);
        } else if (series_get_label(dst, j) == nullptr && series_get_label(src, i) != nullptr) {
            series_set_label(dst, j, series_get_label(src, i));
        }
        for (int s = 0; s < src->n; s++) {
            int t = s + offset;
            if (t >= 0 && t < dst->n) dst->Z[j][t] = src->Z[i][s];
        }
    }
    return 0;
}

} // namespace

namespace sikvo_data {

int merge_dataset(dataset_record *dst, dataset_record *src, sikvo_opt opt, PRN *prn)
{
    if (dst->Z == nullptr || dst->v == 0) {
        dataset_take_contents(dst, src);
        return 0;
    }
    if (dataset_is_subsampled(dst)) {
        destroy_dataset(src);
        sikvo_errmsg_set("Please restore the full sample before appending data");
        return ERR_INVALID_ARG;
    }
    int offset = 0, err = 0;
    int newv = dst->v;
    bool dated = dataset_is_time_series(dst) && dataset_is_time_series(src) && dst->pd == src->pd;
    if (dated) {
        offset = dateton(src->stobs, dst);
        if (offset < 0) {
            err = ERR_INVALID_ARG;
            sikvo_errmsg_sprintf("The appended data start (%s) before the current data (%s)",
                                 src->stobs, dst->stobs);
        } else if (offset + src->n > dst->n && !(opt & OPT_X)) {
            err = dataset_add_observations(dst, offset + src->n - dst->n, OPT_A);
        }
    } else if (src->n != dst->n) {
        if (same_series_names(dst, src) && dst->structure == CROSS_SECTION) {
            offset = dst->n;
            err = dataset_add_observations(dst, src->n, OPT_A);
            for (int t = 0; !err && dst->S && src->S && t < src->n; t++) {
                err = dataset_set_marker(dst, offset + t, src->S[t], nullptr);
            }
        } else {
            err = ERR_INVALID_ARG;
            sikvo_errmsg_sprintf("The appended data have %d observations, the current data %d",
                                 src->n, dst->n);
        }
    }
    if (!err) err = copy_series(dst, src, offset);
    if (!err) {
        pprintf(prn, "Appended %d series; the data now have %d series and %d observations\n",
                dst->v - newv, dst->v - 1, dst->n);
        mark_modified(dst);
    }
    destroy_dataset(src);
    return err;
}

} // namespace sikvo_data
