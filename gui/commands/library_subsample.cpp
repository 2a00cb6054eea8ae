// Restricting the sample, dropping observations with missing values and
// making a sub-sample permanent, with the question asked before session
// models would be lost.
#include <cmath>
#include <cstring>
#include <vector>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "menustate.h"
#include "session.h"
#include "sikvo.h"

namespace {

// OPT_T and OPT_U together mean "make the present sub-sample permanent", which takes no
// restriction and ignores param. Any other mix, OPT_T alone included, goes to restrict_sample.
// Both paths report through prn and count.
int subsample_step(const char *param, sikvo_opt opt, PRN *prn, int *count)
{
    if ((opt & OPT_T) && (opt & OPT_U)) {
        return perma_sample(dataset, OPT_T, prn, count);
    }
    return restrict_sample(param, nullptr, dataset, nullptr, opt, prn, count);
}

// Series named "time" or "index" are left out along with hidden ones: a counter has a value in
// every row and would keep a row from ever counting as empty.
bool usable_series(int v)
{
    return !series_is_hidden(dataset, v) && strcmp(dataset->varname[v], "time") != 0
           && strcmp(dataset->varname[v], "index") != 0;
}

// An observation of the whole range at which every usable series is
// missing (with at least two of them).
bool some_row_all_missing(void)
{
    std::vector<int> vars;
    // Starts at 1, so series 0 is not considered.
    for (int v = 1; v < dataset->v; v++) {
        if (usable_series(v)) {
            vars.push_back(v);
        }
    }
    // With a single series, "at least one missing" and "no valid data" pick the same rows, so
    // there would be no choice to offer.
    if (vars.size() < 2) {
        return false;
    }
    for (int t = 0; t < dataset->n; t++) {
        bool all = true;
        for (size_t i = 0; i < vars.size() && all; i++) {
            // The inner loop ends at the first finite value. With x = {1, NA} and y = {NA, NA},
            // row 0 fails at x and row 1 gives true.
            all = !std::isfinite(dataset->Z[vars[i]][t]);
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// The rows to drop as option bits (OPT_T added for a permanent change),
// or -1 when the user cancelled.
long missing_rows_choice(void)
{
    int permanent = 0;
    // A complex sub-sample can't be made permanent from here: the check box is left out and
    // permanent stays 0.
    bool may_keep = !complex_subsampled();
    if (some_row_all_missing()) {
        const char *opts[] = {N_("Drop rows with at least one missing value"),
                              N_("Drop rows that have no valid data")};
        int resp = may_keep ? radio_dialog_with_check("sikvo", _("Drop missing data"), opts, 2, 0,
                                                      0, &permanent, _("Make this permanent"),
                                                      nullptr)
                            : radio_dialog("sikvo", _("Drop missing data"), opts, 2, 0, 0,
                                           nullptr);
        if (resp < 0) {
            return -1;
        }
        // A long rather than an option type, so that -1 can stand for a cancel. The first button
        // gives OPT_M, the second OPT_A.
        long rows = resp == 0 ? (long) OPT_M : (long) OPT_A;
        return rows | (permanent ? (long) OPT_T : 0L);
    }
    // No row is wholly empty, so OPT_M is the only rule left and the dialog asks just about
    // permanence. When that is ruled out too, nothing is asked.
    if (may_keep) {
        const char *opts[] = {N_("Make this permanent")};
        if (checks_only_dialog("sikvo", _("Drop observations with missing values"), opts, 1,
                               &permanent, 0, nullptr) < 0) {
            return -1;
        }
    }
    return (long) OPT_M | (permanent ? (long) OPT_T : 0L);
}

} // namespace

// On entry *n_dropped is the number of models that would be lost, and it is used in the question;
// after a yes it is reset for the count of the forced run. A refusal returns 0 with *cancel set.
// As *cancel is not cleared here, callers must zero it first and test it before reading 0 as
// success.
int perma_sample_options(const char *param, int *list, dataset_record *dset, sikvo_opt opt,
                         PRN *prn, int *n_dropped, int *cancel)
{
    gchar *msg = g_strdup_printf(_("Changing the dataset in this way will result in the deletion\n"
                                   "of %d model(s) from this sikvo session.\n\n"
                                   "You may wish to say No here and save the session first.\n\n"
                                   "Do you want to go ahead with the subsampling now?"),
                                 *n_dropped);
    int resp = yes_no_dialog(nullptr, msg, nullptr);
    g_free(msg);
    if (resp != SIKVO_YES) {
        *cancel = 1;
        return 0;
    }
    *n_dropped = 0;
    // forced, the core drops its saved models and tells the session, the
    // model table and the model windows to let go of them
    int err;
    // Only a bare OPT_T without param goes to perma_sample. With further bits, such as OPT_M, the
    // restriction itself still has to be worked out.
    if (opt == OPT_T && param == nullptr) {
        err = perma_sample(dset, OPT_T | OPT_F, prn, nullptr);
    } else {
        err = restrict_sample(param, list, dset, nullptr, opt | OPT_F, prn, n_dropped);
    }
    if (!err) {
        mark_session_changed();
    }
    return err;
}

// Tries the change unforced first. If the core answers ERR_CANCEL to a permanent change, the user
// is asked through perma_sample_options and the change is run again with force. The dialog, which
// may be null, is hidden only on success, so after an error the input can be corrected.
int bool_subsample(const char *param, sikvo_opt opt, GtkWidget *dialog)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    // The size is taken before the change for the message below: a range of 0 to 99 that becomes 0
    // to 89 gives 100 - 90 = 10 dropped.
    int before = dataset->t2 - dataset->t1 + 1, count = 0;
    int err = subsample_step(param, opt, prn, &count);
    if (err == ERR_CANCEL && (opt & OPT_T)) {
        int cancel = 0;
        // OPT_U is stripped, because perma_sample_options compares with OPT_T exactly; with OPT_U
        // still set it would take the restriction path.
        sikvo_opt o = (opt & OPT_U) ? OPT_T : opt;
        err = perma_sample_options((opt & OPT_U) ? nullptr : param, nullptr, dataset, o, prn,
                                   &count, &cancel);
        if (cancel) {
            sikvo_print_destroy(prn);
            return 0;
        }
    }
    if (err) {
        errmsg_plus(err, sikvo_print_get_buffer(prn));
    } else {
        if (dialog != nullptr) {
            gtk_widget_hide(dialog);
        }
        const char *text = sikvo_print_get_buffer(prn);
        int dropped = before - (dataset->t2 - dataset->t1 + 1);
        // Text printed by the core takes precedence; the computed count is used only when there is
        // none and the range has shrunk.
        if (text != nullptr && *text != '\0') {
            infobox(text);
        } else if (dropped > 0) {
            infobox_printf(_("Dropped %d observations"), dropped);
        }
        // A permanent change alters the data themselves, so they count as modified. A temporary
        // one only changes the range on show.
        if (opt & OPT_T) {
            mark_dataset_as_modified();
        } else {
            set_sample_label(dataset);
        }
    }
    sikvo_print_destroy(prn);
    return err;
}

void drop_missing_data(GtkAction *, gpointer)
{
    if (!any_missing_user_values(dataset)) {
        infobox(_("No missing data values"));
        return;
    }
    long opt = missing_rows_choice();
    if (opt < 0) {
        return;
    }
    // The flags of the smpl line come from the same bits that were applied, so the dialog's choice
    // and the command text can't drift apart.
    if (bool_subsample(nullptr, (sikvo_opt) opt, nullptr) == 0
        && lib_command_sprintf("smpl%s", print_flags((sikvo_opt) opt, SMPL)) >= 0) {
        record_command_verbatim();
    }
}

void perma_sample_callback(GtkAction *, gpointer)
{
    // The pair of options makes subsample_step skip restrict_sample and turn the current
    // sub-sample into the dataset.
    bool_subsample(nullptr, OPT_T | OPT_U, nullptr);
}
