// Library module: the GUI's direct changes to series (the
// missing-value code, names, labels, deletion) and the adding of computed
// values as series.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "menustate.h"
#include "newseries_name.h"
#include "selector.h"
#include "sikvo.h"
#include "ssheet.h"
#include "treeutils.h"

namespace {

// Lists are malloc blocks, as in single_to_delete, so a list_ptr has to release them with free()
// and not with delete.
struct list_free {
    void operator()(int *list) const noexcept { free(list); }
};
using list_ptr = std::unique_ptr<int, list_free>;

struct text_free {
    void operator()(char *s) const noexcept { free(s); }
};
using text_ptr = std::unique_ptr<char, text_free>;

// Only IDs from 1 to dataset->v - 1 count as a match, so callers can read 0 as "no such series"
// and add one. With dataset->v = 6 the accepted IDs are 1 to 5.
int existing_series(const char *vname)
{
    int v = series_index(dataset, vname);
    return v >= 1 && v < dataset->v ? v : 0;
}

// Overwrites matches in place over the full length of the series, not just the sample range, and
// returns how many were changed. The comparison is exact, and observations that are already NaN
// never match, so they are not counted again.
int set_missing_in(int v, double val)
{
    int count = 0;
    double *x = dataset->Z[v];
    for (int t = 0; t < dataset->n; t++) {
        if (x[t] == val) {
            x[t] = NAN;
            count++;
        }
    }
    return count;
}

// The typed missing-value code, or NaN after an error box.
double typed_missing_code(edit_dialog_info *info)
{
    const char *text = edit_dialog_get_text(info);
    // An empty entry gives NaN without a message; only text that fails check_atof brings up the
    // error box.
    if (text == nullptr || *text == '\0') {
        return NAN;
    }
    if (check_atof(text)) {
        gui_errmsg(ERR_INVALID_ARG);
        return NAN;
    }
    return atof(text);
}

void report_setmiss(int count, bool all)
{
    // With nothing matched the data are untouched, so the function leaves before the dataset is
    // marked as modified.
    if (count == 0) {
        errbox(_("Didn't find any matching observations"));
        return;
    }
    if (all) {
        infobox_printf(_("Set %d values to \"missing\""), count);
    } else {
        infobox_printf(_("Set %d observations to \"missing\""), count);
    }
    mark_dataset_as_modified();
}

// Here v = 0 stands for all series. On NaN the function returns before edit_dialog_close, so the
// dialog stays open for another entry.
void setmiss_from_dialog(edit_dialog_info *info, int v)
{
    double val = typed_missing_code(info);
    if (std::isnan(val)) {
        return;
    }
    edit_dialog_close(info);
    report_setmiss(real_do_setmiss(val, v), v == 0);
}

// The selection to delete (pruned), and its command; NULL to stop.
int *selection_to_delete(std::string &cmd)
{
    list_ptr list(main_window_selection_as_list());
    if (list == nullptr) {
        return nullptr;
    }
    if (yes_no_dialog(_("sikvo: delete"), _("Really delete the selected variables?"), nullptr)
        != SIKVO_YES) {
        return nullptr;
    }
    // Pruning shortens the list in place, after the user has agreed to the deletion. If some
    // entries survive, the deletion goes on with those; only a list whose count in element 0 has
    // dropped to 0 stops it.
    if (maybe_prune_delete_list(list.get()) > 0) {
        errbox(_("Cannot delete all of the specified variables"));
        if (list.get()[0] == 0) {
            return nullptr;
        }
    }
    int err = 0;
    text_ptr s(sikvo_list_to_string(list.get(), dataset, &err));
    if (err) {
        gui_errmsg(err);
        return nullptr;
    }
    // The list text is joined directly to the command word, so it has to bring its own leading
    // space. It is made now, while the IDs still refer to the series about to go.
    cmd = std::string("delete") + (s != nullptr ? s.get() : "");
    return list.release();
}

// Like selection_to_delete, this hands the caller a list to own, or NULL to stop. The pruning
// comes before the question here, so the user is not asked about a series that has to stay.
int *single_to_delete(int v, std::string &cmd)
{
    list_ptr list((int *) malloc(2 * sizeof(int)));
    if (list == nullptr) {
        return nullptr;
    }
    // Element 0 of a list holds the count and the IDs follow, so a single series takes two ints,
    // {1, v}.
    list.get()[0] = 1;
    list.get()[1] = v;
    const char *vname = dataset->varname[v];
    if (maybe_prune_delete_list(list.get()) > 0) {
        errbox_printf(_("Cannot delete %s; variable is in use"), vname);
        return nullptr;
    }
    gchar *msg = g_strdup_printf(_("Really delete %s?"), vname);
    int resp = yes_no_dialog(_("sikvo: delete"), msg, nullptr);
    g_free(msg);
    if (resp != SIKVO_YES) {
        return nullptr;
    }
    // vname points into the dataset's own name table, so the name is copied into cmd before the
    // series is dropped.
    cmd = std::string("delete ") + vname;
    return list.release();
}

} // namespace

// Replaces the series called vname if there is one, otherwise appends a new one. For a new series
// mode 1 makes the block x itself part of the dataset, while other modes copy dataset->n values
// and leave x with the caller. After an error x still belongs to the caller, which is why
// add_named_series and add_or_replace_series_data free it then.
int add_or_replace_series(double *x, const char *vname, const char *descrip, int mode)
{
    int err = 0;
    int v = existing_series(vname);
    if (v > 0) {
        err = dataset_replace_series(dataset, v, x, descrip, mode);
    } else if (mode == 1) {
        err = dataset_add_allocated_series(dataset, x);
    } else if ((err = dataset_add_series(dataset, 1)) == 0) {
        memcpy(dataset->Z[dataset->v - 1], x, (size_t) dataset->n * sizeof(double));
    }
    // v is still 0 only when a series was appended, and that one is the last: if dataset->v went
    // from 5 to 6, its ID is 5. A replaced series keeps its name and got its description in the
    // replace call.
    if (!err && v == 0) {
        v = dataset->v - 1;
        g_strlcpy(dataset->varname[v], vname, VNAMELEN);
        series_record_label(dataset, v, descrip);
    }
    if (err) {
        gui_errmsg(err);
    }
    return err;
}

// x covers only observations t1 to t2, with x[0] belonging to t1. An existing series is handed
// that range as it is; for a new one a full-length column is built first.
int add_or_replace_series_data(const double *x, int t1, int t2, const char *vname,
                               const char *descrip)
{
    int v = existing_series(vname);
    if (v > 0) {
        int err = dataset_replace_series_data(dataset, v, x, t1, t2, descrip);
        if (err) {
            gui_errmsg(err);
        }
        return err;
    }
    double *full = (double *) malloc((size_t) dataset->n * sizeof(double));
    if (full == nullptr) {
        gui_errmsg(ERR_NO_MEMORY);
        return ERR_NO_MEMORY;
    }
    for (int t = 0; t < dataset->n; t++) {
        // With t1 = 10 and t2 = 12, x[0] to x[2] land in full[10] to full[12] and the other
        // observations become NaN.
        full[t] = t >= t1 && t <= t2 ? x[t - t1] : NAN;
    }
    int err = add_or_replace_series(full, vname, descrip, 1);
    // Mode 1 gives the block to the dataset on success, so it may be freed here only after a
    // failure.
    if (err) {
        free(full);
    }
    return err;
}

// A positive v treats that series alone; otherwise the loop covers the series from ID 1 and leaves
// series 0 as it is. The result is the total of changed values, which report_setmiss shows.
int real_do_setmiss(double val, int v)
{
    if (v > 0) {
        return set_missing_in(v, val);
    }
    int count = 0;
    for (int i = 1; i < dataset->v; i++) {
        count += set_missing_in(i, val);
    }
    return count;
}

void do_global_setmiss(GtkWidget *, edit_dialog_info *info) { setmiss_from_dialog(info, 0); }

void do_variable_setmiss(GtkWidget *, edit_dialog_info *info)
{
    setmiss_from_dialog(info, mdata_active_var());
}

int do_rename_variable(int v, const char *newname, GtkWidget *parent)
{
    if (newname == nullptr || *newname == '\0') {
        errbox(_("No name was given"));
        return ERR_INVALID_ARG;
    }
    // An unchanged name counts as success with nothing recorded. This test has to precede the next
    // one, which would find the series' own name already in use.
    if (strcmp(newname, dataset->varname[v]) == 0) {
        return 0;
    }
    if (sikvo_is_series(newname, dataset)) {
        errbox_printf(_("A series named %s already exists"), newname);
        return ERR_INVALID_ARG;
    }
    int err = gui_validate_varname(newname, TYPE_SERIES, parent);
    if (err) {
        return err;
    }
    g_strlcpy(dataset->varname[v], newname, VNAMELEN);
    mark_dataset_as_modified();
    // The command names the series by ID because its old name has just been overwritten.
    if (lib_command_sprintf("rename %d %s", v, newname) >= 0) {
        record_command_verbatim();
    }
    return 0;
}

// The text is read back from the dataset, so the new label or display name must be stored before
// this is called.
void record_varlabel_change(int v, int desc, int display)
{
    if (!desc && !display) {
        return;
    }
    const char *text = desc ? series_get_label(dataset, v) : series_get_display_name(dataset, v);
    int err = 0;
    gchar *lit = tuvik_string_literal(text != nullptr ? text : "", &err);
    if (!err && lib_command_sprintf("setinfo %s --%s=%s", dataset->varname[v],
                                    desc ? "description" : "graph-name", lit) >= 0) {
        record_command_verbatim();
    }
    g_free(lit);
}

int max_untouchable_series_ID(void) { return series_in_use_limit(); }

// v = 0 deletes the main window's selection, another v that one series. The helpers ask the user
// and prepare both list and command before anything is dropped, and the command is recorded only
// once the drop has succeeded.
void real_delete_vars(int v)
{
    if (dataset_locked()) {
        return;
    }
    std::string cmd;
    list_ptr list(v == 0 ? selection_to_delete(cmd) : single_to_delete(v, cmd));
    if (list == nullptr) {
        return;
    }
    int renumbered = 0;
    int err = dataset_drop_listed_variables(list.get(), dataset, &renumbered, nullptr);
    if (err) {
        gui_errmsg(err);
        return;
    }
    if (lib_command_strcpy(cmd.c_str()) >= 0) {
        record_command_verbatim();
    }
    refresh_data();
    if (renumbered) {
        infobox(_("Take note: variables have been renumbered"));
    }
    maybe_clear_selector(list.get());
    mark_dataset_as_modified();
}

void delete_single_var(int id) { real_delete_vars(id); }

void delete_selected_vars(void) { real_delete_vars(0); }

// Takes x over from the caller: it is freed on cancel or failure and passed on with mode 1
// otherwise, so the caller must not free it. The description stays the caller's to free.
int add_named_series(double *x, char *vname, char **descrip, windata_t *vwin)
{
    int cancel = 0;
    name_new_series_dialog(vname, descrip, vwin, &cancel);
    int err = cancel ? ERR_CANCEL : add_or_replace_series(x, vname, *descrip, 1);
    if (err) {
        free(x);
        return err;
    }
    populate_varlist();
    mark_dataset_as_modified();
    return 0;
}

int save_bundled_series(const sikvo_matrix *v, const char *key, const char *note, windata_t *vwin)
{
    char vname[VNAMELEN] = "";
    // The key serves as the proposed name only if it fits vname with its terminator and passes
    // check_varname.
    if (key != nullptr && strlen(key) < VNAMELEN && check_varname(key) == 0) {
        g_strlcpy(vname, key, sizeof vname);
    }
    sikvo_error_clear();
    char *descrip = g_strdup(note != nullptr ? note : "");
    int cancel = 0;
    name_new_series_dialog(vname, &descrip, vwin, &cancel);
    // Cancelling returns 0, the same as success, so callers do not see it as an error.
    if (cancel) {
        g_free(descrip);
        return 0;
    }
    int n = v->rows * v->cols, err = 0;
    if (n == dataset->n) {
        err = add_or_replace_series_data(v->val, 0, dataset->n - 1, vname, descrip);
    } else {
        // a shorter vector fills the sample, or starts at its own first observation
        int t1 = dataset->t1, t2 = dataset->t2;
        // With a sample of 10 to 89, a vector of 80 values fills it exactly. One of 78 values
        // whose own start is 12 goes to 12 through min(89, 12 + 78 - 1) = 89.
        if (n != t2 - t1 + 1) {
            t1 = sikvo_matrix_get_t1(v);
            t2 = std::min(dataset->t2, t1 + n - 1);
        }
        err = add_or_replace_series_data(v->val, t1, t2, vname, descrip);
    }
    g_free(descrip);
    if (!err) {
        populate_varlist();
        mark_dataset_as_modified();
    }
    return err;
}

void VECM_add_EC_data(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *var = (VAR_model *) vwin->data;
    const char *aname = gtk_action_get_name(action);
    // The number after the first space in the action's name is the zero-based term: 2 there gives
    // j = 2 and the proposed name EC3. Without a space the first term is taken.
    const char *p = strchr(aname, ' ');
    int j = p != nullptr ? atoi(p + 1) : 0;
    int err = 0;
    double *x = sikvo_VECM_get_EC(var, j, dataset, &err);
    if (err) {
        gui_errmsg(err);
        return;
    }
    char vname[VNAMELEN];
    g_snprintf(vname, sizeof vname, "EC%d", j + 1);
    char *descrip = g_strdup_printf(_("error correction term %d from VECM %d"), j + 1,
                                    sikvo_VECM_id(var));
    // add_named_series disposes of x whatever the outcome, so only the description is freed here.
    add_named_series(x, vname, &descrip, vwin);
    g_free(descrip);
}

void add_fcast_data(windata_t *vwin, int which)
{
    auto *fr = (FITRESID *) vwin->data;
    const double *vals = fr != nullptr ? (which == M_FCSE ? fr->sderr : fr->fitted) : nullptr;
    if (vals == nullptr) {
        return;
    }
    // Storing the values reads dataset->n of them from the forecast's array, so the two lengths
    // have to agree.
    if (dataset == nullptr || fr->full_n != dataset->n) {
        errbox(_("Series length does not match the dataset"));
        return;
    }
    char vname[VNAMELEN];
    g_strlcpy(vname, fr->depvar, VNAMELEN);
    // The name is cut before the suffix is added, so that a long one does not push out the _se or
    // _hat that tells the two series apart.
    sikvo_trunc(vname, 12);
    g_strlcat(vname, which == M_FCSE ? "_se" : "_hat", VNAMELEN);
    char *descrip = g_strdup_printf(which == M_FCSE ? _("forecast std errors of %s")
                                                    : _("forecast of %s"),
                                    fr->depvar);
    int cancel = 0;
    name_new_series_dialog(vname, &descrip, vwin, &cancel);
    // The array belongs to the window's FITRESID, so mode 0 is used to have it copied and not
    // adopted.
    int err = cancel ? ERR_CANCEL
                     : add_or_replace_series(const_cast<double *>(vals), vname, descrip, 0);
    g_free(descrip);
    if (err) {
        return;
    }
    char s1[OBSLEN], s2[OBSLEN];
    ntolabel(s1, fr->t1, dataset);
    ntolabel(s2, fr->t2, dataset);
    if (which == M_FCSE) {
        // Standard errors take two commands, in this order: the quiet fcast produces what $fcse
        // then reads. A forecast needs one, since fcast stores it under the given name itself.
        if (lib_command_sprintf("fcast %s %s --quiet", s1, s2) >= 0) {
            record_model_command_verbatim(fr->model_ID);
        }
        if (lib_command_sprintf("series %s = $fcse", vname) >= 0) {
            record_model_command_verbatim(fr->model_ID);
        }
    } else if (lib_command_sprintf("fcast %s %s %s", s1, s2, vname) >= 0) {
        record_model_command_verbatim(fr->model_ID);
    }
    populate_varlist();
    mark_dataset_as_modified();
}

namespace {

// The dialog's data must point to a buffer of at least VNAMELEN bytes, which receives the accepted
// name. A rejected or empty entry resets the dialog and leaves that buffer alone.
void set_object_name(edit_dialog_info *info, int type)
{
    const char *text = edit_dialog_get_text(info);
    if (text == nullptr || *text == '\0'
        || gui_validate_varname(text, type, edit_dialog_get_window(info)) != 0) {
        edit_dialog_reset(info);
        return;
    }
    g_strlcpy((char *) edit_dialog_get_data(info), text, VNAMELEN);
    edit_dialog_close(info);
}

} // namespace

void set_scalar_name(GtkWidget *, edit_dialog_info *info) { set_object_name(info, TYPE_SCALAR); }

void set_bundle_name(GtkWidget *, edit_dialog_info *info) { set_object_name(info, TYPE_BUNDLE); }
