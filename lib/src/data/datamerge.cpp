// Appending data to the current dataset: new series, or new observations
// of the same series.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data_internal.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

bool same_series_names(const dataset_record *a, const dataset_record *b)
{
    for (int i = 1; i < b->v; i++) {
        if (current_series_index(a, b->varname[i]) < 0) return false;
    }
    return b->v > 1;
}

// Copies src's series into dst with src observation s at dst observation
// s + offset; observations beyond dst's range are skipped.
int copy_series(dataset_record *dst, const dataset_record *src, int offset)
{
    for (int i = 1; i < src->v; i++) {
        int j = current_series_index(dst, src->varname[i]);
        if (j < 0) {
            j = dataset_add_named_series(dst, src->varname[i], nullptr);
            if (j < 0) return ERR_NO_MEMORY;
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
                strcpy(dst->S[offset + t], src->S[t]);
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
