// What an import of dated daily data may want tidied: weekend rows that
// hold nothing, and other rows without any valid value.
#include "data_internal.h"
#include "sikvo/print.h"

using namespace sikvo_data;

namespace {

bool blank_row(const dataset_record *dset, int t)
{
    for (int i = 1; i < dset->v; i++) {
        if (!series_is_hidden(dset, i) && !na(dset->Z[i][t])) return false;
    }
    return true;
}

} // namespace

int analyse_daily_import(const dataset_record *dset, PRN *prn)
{
    if (dset == nullptr || dset->Z == nullptr || dset->v < 2 || !dated_by_day(dset) ||
        !is_daily_pd(dset->pd) || dset->S != nullptr) {
        return 0;
    }
    int weekend = 0, weekend_blank = 0, other_blank = 0;
    for (int t = 0; t < dset->n; t++) {
        bool is_weekend = weekday_of(epoch_day_for_obs(dset, t)) > 5;
        bool blank = blank_row(dset, t);
        weekend += is_weekend;
        weekend_blank += is_weekend && blank;
        other_blank += !is_weekend && blank;
    }
    bool weekends_empty = weekend > 0 && weekend_blank == weekend;
    if (weekends_empty) {
        pprintf(prn, "The data are on a %d-day calendar, but all %d weekend rows are empty.\n"
                "Deleting them leaves a 5-day calendar.\n", dset->pd, weekend);
    }
    int blanks = weekends_empty ? other_blank : weekend_blank + other_blank;
    if (blanks > 0) {
        pprintf(prn, "%d %s no valid data.\n", blanks, blanks == 1 ? "row has" : "rows have");
    }
    if (weekends_empty) return other_blank > 0 ? 2 : 1;
    return blanks > 0 ? 3 : 0;
}
