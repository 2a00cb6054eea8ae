// The command layer: commands composed from menus and dialogs, run in the core and recorded.
#include <algorithm>
#include <string>
#include <glib/gi18n.h>

#include "console.h"
#include "library.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "gui_utils.h"
#include "menustate.h"
#include "base_utils.h"
#include "notyet.h"
#include "session.h"
#include "winstack.h"
#include "sikvo.h"

void do_add_obs(GtkAction *, gpointer)
{
    int dim = 0;
    int n = add_obs_dialog(nullptr, 1, &dim, nullptr);
    if (n <= 0) {
        return;
    }
    int err = dataset_add_observations(dataset, n, dim ? OPT_T : OPT_A);
    if (err) {
        gui_errmsg(err);
        return;
    }
    // the command has no form for the time dimension of a panel
    if (!dim && lib_command_sprintf("dataset addobs %d", n) >= 0) {
        record_command_verbatim();
    }
    mark_dataset_as_modified();
    refresh_data();
    drop_obs_state(TRUE);
}

// Recorded, unlike a plain menu change of the data, so that a replayed log
// draws the same cases from the same seed.
void gui_resample_data(GtkAction *, gpointer)
{
    int n = dataset->n;
    gchar *title = sikvo_window_title(_("resample dataset"));
    int resp = spin_dialog(title, _("Resampling with replacement"), &n, _("Number of cases"), 1,
                           1000000, 0, nullptr);
    g_free(title);
    if (resp < 0) {
        return;
    }
    std::string count = std::to_string(n);
    int err = modify_dataset(dataset, DS_RESAMPLE, nullptr, count.c_str(), OPT_NONE, nullptr);
    if (err) {
        gui_errmsg(err);
        return;
    }
    if (lib_command_sprintf("dataset resample %d", n) >= 0) {
        record_command_verbatim();
    }
    mark_dataset_as_modified();
    refresh_data();
}


int series_in_use_limit(void)
{
    int v = std::max(highest_numbered_variable_in_winstack(), highest_numbered_variable_in_session());
    return std::max(0, std::max(v, highest_numbered_var_in_saved_object(dataset)));
}

std::string series_in_use_holder(int limit)
{
    GList *models = g_list_concat(windowed_model_list(), session_model_list());
    std::string name;
    for (GList *l = models; l != nullptr && name.empty(); l = l->next) {
        MODEL *m = static_cast<MODEL *>(l->data);
        if (highest_numbered_var_in_model(m, dataset) == limit) {
            const char *own = sikvo_object_get_name(m, OBJ_MODEL);
            name = own != nullptr ? own : std::string(_("Model")) + " " + std::to_string(m->ID);
        }
    }
    g_list_free(models);
    if (name.empty()) {
        name = window_holding_series(limit);
    }
    return name.empty() ? _("a saved model") : name;
}

// A deletion renumbers the series above the deleted ones, so every series
// up to the highest one in use stays.
int maybe_prune_delete_list(int *list)
{
    if (list == nullptr || list[0] == 0) {
        return 0;
    }
    int limit = series_in_use_limit();
    int n0 = list[0], k = 0;
    for (int i = 1; i <= n0; i++) {
        if (list[i] > limit) list[++k] = list[i];
    }
    list[0] = k;
    if (k < n0) {
        list_deletion_set_d0(n0);
    }
    return n0 - k;
}

int do_local_pkg_install(const char *fname)
{
    gchar *line = g_strdup_printf("pkg install \"%s\" --local", fname);
    if (line == nullptr) {
        return ERR_NO_MEMORY;
    }
    int err = emulate_console_command(line);
    g_free(line);
    return err;
}

