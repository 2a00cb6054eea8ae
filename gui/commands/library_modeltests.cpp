// Part of the library module: forecasts and the Chow, QLR and CUSUM tests
// of a model window.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "gui_utils.h"
#include "menustate.h"
#include "notyet.h"
#include "dialogs_tasks.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

bool is_ts(void)
{
    return dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES;
}

MODEL *window_model(gpointer data)
{
    auto *vwin = (windata_t *) data;
    return vwin != nullptr ? (MODEL *) vwin->data : nullptr;
}

struct fcast_setup {
    int t1 = 0, t2 = 0, tmin = 0, pre_n = 0, pre_max = 0;
};

// The start and pre-forecast stretch when the model ends before end.
void after_sample(const MODEL *pmod, fcast_setup *fs)
{
    fs->t1 = pmod->t2 + 1;
    if (is_ts()) {
        fs->pre_n = std::min(pmod->t2 / 2, 100);
        fs->pre_max = dataset->n - 1;
        fs->tmin = pmod->ci == GARCH ? pmod->t2 + 1 : 0;
    }
}

PRN *forecast_output(MODEL *pmod, FITRESID *fr, bool recursive, sikvo_opt opt, double conf,
                     int *width)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return nullptr;
    }
    bool bands = dataset->structure == CROSS_SECTION && sikvo_is_simple_OLS(pmod)
                 && !(opt & OPT_X);
    int err = 0;
    if (recursive) {
        err = text_print_fit_resid(fr, dataset, prn);
        if (bands) {
            err = plot_simple_fcast_bands(pmod, fr, dataset, opt);
        }
        if (!err && (bands || (opt & OPT_P))) {
            register_graph();
        }
        *width = 78;
        return prn;
    }
    fr->alpha = 1 - conf;
    if (pmod->ci == INTREG || pmod->ci == LOGIT || pmod->ci == PROBIT || pmod->ci == TOBIT
        || bands) {
        opt &= ~OPT_P;
    } else {
        opt |= OPT_P;
    }
    err = text_print_forecast(fr, dataset, opt, prn);
    if (bands) {
        err = plot_simple_fcast_bands(pmod, fr, dataset, opt);
        opt |= OPT_P;
    }
    if (!err && (opt & OPT_P)) {
        register_graph();
    }
    *width = fr->sderr != nullptr ? 78 : 60;
    return prn;
}

void show_test(windata_t *vwin, MODEL *pmod, PRN *prn, const char *title, int role)
{
    add_model_command_to_stack(libline, pmod->ID, 0);
    view_buffer_with_parent(vwin, prn, 78, 400, title, role, nullptr);
}

bool exact_fit(const MODEL *pmod)
{
    if (pmod->rsq == 1.0) {
        infobox(_("The model exhibits an exact linear fit"));
        return true;
    }
    return false;
}

void chow_test_action(windata_t *vwin, MODEL *pmod)
{
    int split = pmod->t1 + (pmod->t2 - pmod->t1) / 2, dumv = 0;
    sikvo_opt opt = OPT_S;
    sikvo_opt *optp = pmod->ncoeff > 2 ? &opt : nullptr;
    if (chow_dialog(pmod->t1 + 1, pmod->t2 - 1, &split, &dumv, optp, vwin->toplevel) < 0) {
        return;
    }
    if (opt & OPT_L) {
        not_available_yet(_("Chow test on a subset of regressors"));
        return;
    }
    int len;
    if (dumv > 0) {
        len = lib_command_sprintf("chow %s --dummy", dataset->varname[dumv]);
    } else {
        char obs[OBSLEN];
        len = lib_command_sprintf("chow %s", ntolabel(obs, split, dataset));
    }
    PRN *prn = nullptr;
    if (len < 0 || bufopen(&prn)) {
        return;
    }
    int err = dumv > 0 ? chow_test_from_dummy(dumv, pmod, dataset, opt | OPT_D, prn)
                   : chow_test(split, pmod, dataset, opt, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    show_test(vwin, pmod, prn, _("sikvo: Chow test output"), CHOW);
}

void plotted_test(windata_t *vwin, MODEL *pmod, const char *action)
{
    bool qlr = strcmp(action, "qlrtest") == 0;
    bool squares = strcmp(action, "cusum:r") == 0;
    const char *line = qlr ? "qlrtest" : squares ? "cusum --squares" : "cusum";
    PRN *prn = nullptr;
    if (lib_command_strcpy(line) || bufopen(&prn)) {
        return;
    }
    int err = qlr ? QLR_test(pmod, dataset, OPT_S, prn)
                  : cusum_test(pmod, dataset, squares ? (OPT_R | OPT_S) : OPT_S, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    register_graph();
    const char *title = qlr ? _("sikvo: QLR test output")
                        : squares ? _("sikvo: CUSUMSQ test output")
                                  : _("sikvo: CUSUM test output");
    int role = qlr ? (int) QLRTEST : squares ? (int) CUSUMSQ : (int) CUSUM;
    show_test(vwin, pmod, prn, title, role);
}

} // namespace

int out_of_sample_info(int add_ok, int *t2)
{
    if (!add_ok) {
        infobox(_("There are no observations available for forecasting\n"
                  "out of sample.  If you wish, you can add observations\n"
                  "(Data menu, Add observations), or you can shorten the sample\n"
                  "range over which the model is estimated (Sample menu)."));
        return 0;
    }
    int n = add_obs_dialog(_("There are no observations available for forecasting\n"
                             "out of sample.  You can add some observations now\n"
                             "if you wish."),
                           0, nullptr, nullptr);
    if (n < 0) {
        return 1;
    }
    if (n == 0) {
        return 0;
    }
    set_original_n(dataset->n);
    int err = dataset_add_observations(dataset, n, OPT_A);
    if (err) {
        gui_errmsg(err);
        return err;
    }
    gchar *line = g_strdup_printf("dataset addobs %d", n);
    add_command_to_stack(line, 0);
    g_free(line);
    mark_dataset_as_modified();
    drop_obs_state(TRUE);
    *t2 += n;
    return 0;
}

void gui_do_forecast(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr) {
        return;
    }
    int err = model_sample_problem(pmod, dataset);
    if (err) {
        gui_errmsg(err);
        return;
    }
    int flags = 0, dt2max = 0, st2max = 0, k = 1;
    forecast_options_for_model(pmod, dataset, &flags, &dt2max, &st2max);
    int t2 = (flags & (1 | 2)) ? dt2max : st2max;
    fcast_setup fs;
    if (pmod->t2 < t2) {
        after_sample(pmod, &fs);
    } else if (is_ts()) {
        if (out_of_sample_info(flags & 4, &t2)) {
            return;
        }
        if (t2 > pmod->t2) {
            after_sample(pmod, &fs);
        }
    }
    sikvo_opt popt = OPT_H | OPT_P;
    double conf = 0.95;
    int method = forecast_dialog(fs.tmin, t2, &fs.t1, 0, t2, &t2, (flags & 8) ? nullptr : &k, 0,
                                 fs.pre_max, &fs.pre_n, flags, &popt, &conf, pmod, vwin->toplevel);
    if (method < 0) {
        return;
    }
    FITRESID *fr = nullptr;
    if (method == 3) {
        fr = recursive_OLS_k_step_fcast(pmod, dataset, fs.t1, t2, k, fs.pre_n, &err);
    } else {
        sikvo_opt opt = popt & (OPT_X | OPT_I);
        opt |= method == 1 ? OPT_D : method == 2 ? OPT_S : OPT_NONE;
        char s1[OBSLEN], s2[OBSLEN];
        ntolabel(s1, fs.t1, dataset);
        ntolabel(s2, t2, dataset);
        if (lib_command_sprintf("fcast %s %s%s", s1, s2, print_flags(opt, FCAST)) < 0) {
            return;
        }
        err = parse_gui_command(libline, &libcmd, dataset);
        if (err) {
            gui_errmsg(err);
            return;
        }
        fr = get_forecast(pmod, fs.t1, t2, fs.pre_n, dataset, opt, &err);
        if (!err) {
            real_record_lib_command(pmod->ID);
        }
    }
    if (err) {
        gui_errmsg(err);
        free_fit_resid(fr);
        return;
    }
    int width = 78;
    PRN *prn = forecast_output(pmod, fr, method == 3, popt, conf, &width);
    if (prn == nullptr) {
        free_fit_resid(fr);
        return;
    }
    view_buffer_with_parent(vwin, prn, width, 400, _("sikvo: forecasts"), FCAST, fr);
}

void do_chow_cusum(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr || exact_fit(pmod)) {
        return;
    }
    if (pmod->ci != OLS) {
        errbox(_("This test only implemented for OLS models"));
        return;
    }
    const char *name = action != nullptr ? gtk_action_get_name(action) : "chow";
    if (strcmp(name, "chow") == 0) {
        chow_test_action(vwin, pmod);
    } else {
        plotted_test(vwin, pmod, name);
    }
}
