// What an import of dated daily data offers to tidy: weekend rows that hold
// no values (a seven-day calendar filled in by the source) and rows that
// hold no values at all.
#include <cmath>

#include "sikvo/dataset.h"
#include "sikvo/print.h"
#include "data_internal.h"

using namespace sikvo_data;

namespace {

bool row_is_blank(const dataset_record *dset, int t)
{
    for (int i = 1; i < dset->v; i++) {
        if (!std::isnan(dset->Z[i][t])) {
            return false;
        }
    }
    return true;
}

} // namespace

int analyse_daily_import(const dataset_record *dset, PRN *prn)
{
    if (dset == nullptr || dset->v < 2 || dset->n < 1 || !calendar_data(dset) ||
        !is_daily_pd(dset->pd)) {
        return 0;
    }
    int weekend = 0, blank_weekend = 0, blank_other = 0;
    for (int t = 0; t < dset->n; t++) {
        bool is_weekend = dset->pd == 7 && weekday_of(epoch_day_for_obs(dset, t)) >= 6;
        bool blank = row_is_blank(dset, t);
        weekend += is_weekend;
        blank_weekend += is_weekend && blank;
        blank_other += !is_weekend && blank;
    }
    bool weekends_empty = weekend > 0 && blank_weekend == weekend;
    if (!weekends_empty && blank_weekend + blank_other == 0) {
        return 0;
    }
    if (weekends_empty) {
        pprintf(prn, "The data are daily, seven days a week, but all %d weekend rows are "
                     "empty.\n", weekend);
    }
    int blank = weekends_empty ? blank_other : blank_weekend + blank_other;
    if (blank > 0) {
        pprintf(prn, "%d %srow(s) hold no values at all.\n", blank,
                weekends_empty ? "other " : "");
    }
    if (weekends_empty) {
        return blank_other > 0 ? 2 : 1;
    }
    return 3;
}
