// Restricting the sample and making a sub-sample permanent, with the
// question asked before session models would be lost.
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "menustate.h"
#include "session.h"
#include "sikvo.h"

namespace {

int subsample_step(const char *param, sikvo_opt opt, PRN *prn, int *count)
{
    if ((opt & OPT_T) && (opt & OPT_U)) {
        return perma_sample(dataset, OPT_T, prn, count);
    }
    return restrict_sample(param, nullptr, dataset, nullptr, opt, prn, count);
}

} // namespace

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
    int err;
    if (opt == OPT_T && param == nullptr) {
        err = perma_sample(dset, OPT_T, prn, nullptr);
    } else {
        err = restrict_sample(param, list, dset, nullptr, opt | OPT_F, prn, n_dropped);
    }
    if (!err) {
        mark_session_changed();
    }
    return err;
}

int bool_subsample(const char *param, sikvo_opt opt, GtkWidget *dialog)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    int before = dataset->t2 - dataset->t1 + 1, count = 0;
    int err = subsample_step(param, opt, prn, &count);
    if (err == ERR_CANCEL && (opt & OPT_T)) {
        int cancel = 0;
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
        if (text != nullptr && *text != '\0') {
            infobox(text);
        } else if (dropped > 0) {
            infobox_printf(_("Dropped %d observations"), dropped);
        }
        if (opt & OPT_T) {
            mark_dataset_as_modified();
        } else {
            set_sample_label(dataset);
        }
    }
    sikvo_print_destroy(prn);
    return err;
}

void perma_sample_callback(GtkAction *, gpointer)
{
    bool_subsample(nullptr, OPT_T | OPT_U, nullptr);
}
