// Library module: adding and omitting regressors from a model
// window's selection, and the Chow test limited to chosen regressors.
#include <cstdlib>
#include <memory>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "selector.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// Takes the OK of a model window's add, omit and limited Chow selections: the chosen list becomes
// a command line in libline, the core runs the test, and the result is shown in a window and
// recorded against the model. Add and omit share one handler, which either reports a test on the
// original model or estimates a new one. The Chow test needs two calls in order: the break is
// first stored on the window's toplevel, then read and cleared when the regressors are confirmed.
struct list_free {
    void operator()(int *list) const noexcept { free(list); }
};
using list_ptr = std::unique_ptr<int, list_free>;

// The model a selection's window shows.
MODEL *selection_model(selector *sr, windata_t **vwin)
{
    *vwin = (windata_t *) selector_get_data(sr);
    return *vwin != nullptr && (*vwin)->role == MODEL_WINDOW ? (MODEL *) (*vwin)->data : nullptr;
}

// The line of an add or omit test: with a list, or the automatic omission
// without one.
int add_omit_line(int ci, const char *buf, sikvo_opt opt)
{
    const char *word = ci == ADD ? "add" : "omit";
    if (buf == nullptr || *buf == '\0') {
        return lib_command_sprintf("%s%s", word, print_flags(opt, ci));
    }
    // No blank is put between word and list, so buf must start with one: " x y" gives "omit x y".
    return lib_command_sprintf("%s%s%s", word, buf, print_flags(opt, ci));
}

// The test itself; the new model, when one was estimated, in *newm.
int run_add_omit(int ci, MODEL *orig, const int *list, dataset_record *dset, sikvo_opt opt,
                 PRN *prn, MODEL **newm)
{
    *newm = nullptr;
    // The LM and Wald tests leave *newm null, which show_add_omit relies on to pick its title.
    if (ci == ADD && (opt & OPT_L)) {
        return add_test(orig, list, dset, opt, prn);
    }
    if (ci == OMIT && (opt & OPT_W)) {
        return omit_test(orig, list, dset, opt, prn);
    }
    *newm = sikvo_model_new();
    if (*newm == nullptr) {
        return ERR_NO_MEMORY;
    }
    // On failure *newm stays set, so the caller has to free it.
    return ci == ADD ? add_test_full(orig, *newm, list, dset, opt, prn)
                     : omit_test_full(orig, *newm, list, dset, opt, prn);
}

// A new model with coefficients gets its own window; otherwise the text
// alone is shown.
void show_add_omit(windata_t *vwin, int ci, MODEL *orig, MODEL *newm, dataset_record *dset,
                   PRN *prn)
{
    if (newm != nullptr && newm->ncoeff > 0) {
        // The new model must carry the sample it was estimated on: the original's mask if that
        // model has its own data copy, else the current dataset's.
        if (orig->dataset != nullptr) {
            copy_subsample_mask(orig, newm);
        } else {
            attach_subsample_to_model(newm, dataset);
        }
        printmodel(newm, dset, OPT_NONE, prn);
        view_model(prn, newm, nullptr);
        return;
    }
    const char *title = ci == ADD           ? _("sikvo: LM test")
                        : newm != nullptr ? _("sikvo: sequential omit test")
                                          : _("sikvo: Wald omit test");
    if (newm != nullptr) {
        sikvo_model_free(newm);
    }
    view_buffer_with_parent(vwin, prn, 78, 400, title, PRINT, nullptr);
}

} // namespace

int do_add_omit(selector *sr)
{
    const int ci = selector_code(sr);
    const char *buf = selector_list(sr);
    const sikvo_opt opt = selector_get_opts(sr) | OPT_S;
    windata_t *vwin = nullptr;
    MODEL *orig = selection_model(sr, &vwin);
    if (orig == nullptr || (ci != ADD && ci != OMIT)) {
        return 1;
    }
    // An empty list is valid only for automatic omission (OMIT with OPT_A).
    if ((buf == nullptr || *buf == '\0') && !(ci == OMIT && (opt & OPT_A))) {
        warnbox(_("No variables are selected"));
        return 1;
    }
    int err = 0;
    dataset_record *dset = dataset;
    // Only the Wald omit test skips this and keeps the current dataset.
    if (ci == ADD || !(opt & OPT_W)) {
        dset = maybe_get_model_data(orig, ci == ADD ? OPT_F : OPT_NONE, &err);
        if (err) {
            return err;
        }
    }
    PRN *prn = nullptr;
    // From here an err of 1 means that no message is to be shown below; other codes still go to
    // gui_errmsg.
    err = add_omit_line(ci, buf, opt) < 0 || bufopen(&prn) ? 1 : 0;
    if (!err) {
        err = parse_gui_command(libline, &libcmd, dset);
        if (err) {
            gui_errmsg(err);
            err = 1;
        }
    }
    MODEL *newm = nullptr;
    if (!err) {
        err = run_add_omit(ci, orig, libcmd.list, dset, opt, prn, &newm);
    }
    // A warning still comes with a usable result, so it is shown and then reset to 0.
    if (!err || err == ERR_WARN_RESULT) {
        update_model_tests(vwin);
        real_record_lib_command(orig->ID);
        if (err == ERR_WARN_RESULT) {
            warnbox(errmsg_get_with_default(err));
            err = 0;
        }
        show_add_omit(vwin, ci, orig, newm, dset, prn);
    } else {
        if (err != 1) {
            gui_errmsg(err);
        }
        sikvo_print_destroy(prn);
        if (newm != nullptr) {
            sikvo_model_free(newm);
        }
    }
    // Runs last because printing the new model still reads dset. A between model's dset holds
    // group means, not the model's own copy, so it is left alone.
    if (dset != dataset && !sikvo_is_between_model(orig)) {
        trim_dataset(orig, 0);
    }
    return err;
}

// ---- the limited Chow test ----

void set_chow_parms(windata_t *vwin, int split, int dumv)
{
    int *parms = g_new(int, 2);
    parms[0] = split;
    parms[1] = dumv;
    // The toplevel owns the pair; replacing or clearing the key frees it.
    g_object_set_data_full(G_OBJECT(vwin_toplevel(vwin)), "chowparms", parms, g_free);
}

namespace {

int limited_chow_run(windata_t *vwin, MODEL *pmod, const int *parms, const char *buf)
{
    int err = 0;
    list_ptr list(sikvo_list_from_varnames(buf, dataset, &err));
    if (!err) {
        err = remember_list(list.get(), "chow_args_", nullptr);
    }
    if (!err) {
        err = push_option_param(CHOW, OPT_L, "chow_args_");
    }
    if (err) {
        return err;
    }
    // Logged ahead of the chow line, which refers to the list by this name.
    gchar *line = g_strdup_printf("list chow_args_ =%s", buf);
    add_command_to_stack(line, 0);
    g_free(line);
    const int split = parms[0], dumv = parms[1];
    int len;
    // A positive dumv takes precedence over split: {0, 5} tests with series 5 as the dummy, {40,
    // 0} breaks at observation index 40.
    if (dumv > 0) {
        len = lib_command_sprintf("chow %s --dummy --limit-to=chow_args_", dataset->varname[dumv]);
    } else {
        char obs[OBSLEN];
        len = lib_command_sprintf("chow %s --limit-to=chow_args_", ntolabel(obs, split, dataset));
    }
    PRN *prn = nullptr;
    if (len < 0 || bufopen(&prn)) {
        return ERR_NO_MEMORY;
    }
    err = dumv > 0 ? chow_test_from_dummy(dumv, pmod, dataset, OPT_D | OPT_L | OPT_S, prn)
                   : chow_test(split, pmod, dataset, OPT_L | OPT_S, prn);
    if (err) {
        sikvo_print_destroy(prn);
        return err;
    }
    update_model_tests(vwin);
    add_model_command_to_stack(libline, pmod->ID, 0);
    view_buffer_with_parent(vwin, prn, 78, 400, _("sikvo: Chow test output"), CHOW, nullptr);
    return 0;
}

} // namespace

int real_limited_chow(selector *sr)
{
    const char *buf = selector_list(sr);
    windata_t *vwin = nullptr;
    MODEL *pmod = selection_model(sr, &vwin);
    if (pmod == nullptr) {
        return 0;
    }
    if (buf == nullptr || *buf == '\0') {
        warnbox(_("You must select at least one regressor"));
        return 1;
    }
    GObject *top = G_OBJECT(vwin_toplevel(vwin));
    const int *parms = (const int *) g_object_get_data(top, "chowparms");
    int err = parms != nullptr ? limited_chow_run(vwin, pmod, parms, buf) : 0;
    // Frees parms, so this must follow the run; another test needs set_chow_parms again.
    g_object_set_data(top, "chowparms", nullptr);
    if (err) {
        gui_errmsg(err);
    }
    return 0;
}
