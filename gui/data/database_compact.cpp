// Compacting the whole dataset to a lower frequency and expanding annual or
// quarterly data, asked for in the task dialogs and done by the core.
#include <string>
#include <glib/gi18n.h>

#include "database.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "library.h"
#include "sikvo.h"

namespace {

// Changes the frequency of the open dataset through the core, after a dialog has settled the
// target. Both entry points first give maybe_restore_full_data the chance to stop them, then call
// the core and mark the dataset as modified on success. Compaction also records the equivalent
// script command, for which method_word supplies the method's keyword, or null where the command
// goes without one.
const char *method_word(int method)
{
    switch (method) {
    case COMPACT_SUM: return "sum";
    case COMPACT_SOP: return "first";
    case COMPACT_EOP: return "last";
    case COMPACT_SPREAD: return "spread";
    default: return nullptr;
    }
}

void record_compaction(int target, int method, int week_start, int repday)
{
    if (const char *w = method_word(method)) lib_command_sprintf("dataset compact %d %s", target, w);
    else lib_command_sprintf("dataset compact %d", target);
    gchar *opt = nullptr;
    if (week_start > 0) {
        // Here 0 means that no day was chosen, so day 7 is kept as 7 and written as 0: "dataset
        // compact 52 --weekstart=0".
        opt = g_strdup_printf(" --weekstart=%d", week_start == 7 ? 0 : week_start);
        lib_command_strcat(opt);
        g_free(opt);
    }
    if (repday > 0) {
        opt = g_strdup_printf(" --repday=%d", repday == 7 ? 0 : repday);
        lib_command_strcat(opt);
        g_free(opt);
    }
    record_command_verbatim();
}

bool dated_daily_data(void)
{
    // Daily data numbered from a small start value is excluded and gets no weekday choices.
    return dataset_is_time_series(dataset) && dataset->pd >= 5 && dataset->pd <= 7 && dataset->sd0 > 100000;
}

} // namespace

void do_compact_dataset(GtkAction *, gpointer)
{
    if (dataset == nullptr || maybe_restore_full_data(DataCompact)) return;
    int target = 0, method = COMPACT_AVG;
    int repday = 0, week_start = 0;
    bool daily = dated_daily_data();
    if (daily) repday = 1;
    if (daily && dataset->pd == 7) week_start = 1;
    // A null pointer stands for a choice that does not apply to this data.
    data_compact_dialog(dataset->pd, &target, daily && dataset->pd == 7 ? &week_start : nullptr, &method,
                        daily ? &repday : nullptr, mdata ? mdata->toplevel : nullptr);
    if (method == 0 || target == 0) return;
    // Drops preset days that the chosen compaction does not use, before they reach the core or the
    // recorded command. Seven-day data summed to monthly gives just "dataset compact 12 sum".
    if (method != COMPACT_WDAY) repday = 0;
    if (target != 52) week_start = 0;
    int err = compact_dataset(dataset, target, method, week_start, repday);
    if (err) {
        gui_errmsg(err);
        return;
    }
    record_compaction(target, method, week_start, repday);
    mark_dataset_as_modified();
    if (method == COMPACT_SPREAD) populate_varlist();
    for (int i = 1; i < dataset->v; i++) {
        // A series with a method of its own keeps it.
        if (series_get_compact_method(dataset, i) == COMPACT_NONE) series_set_compact_method(dataset, i, method);
    }
}

void do_expand_dataset(GtkAction *, gpointer)
{
    if (dataset == nullptr || (dataset->pd != 1 && dataset->pd != 4)) return;
    if (maybe_restore_full_data(DataExpand)) return;
    int target = dataset->pd == 1 ? 4 : 12;
    data_expand_dialog(&target, mdata ? mdata->toplevel : nullptr);
    if (target < 0) return;
    sikvo_error_clear();
    int err = expand_dataset(dataset, target);
    if (err) gui_errmsg(err);
    else mark_dataset_as_modified();
}
