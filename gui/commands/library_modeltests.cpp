// Library module: forecasts and the diagnostic tests of a
// model window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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
#include "selector.h"
#include "sikvo.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

// Stacked time series, the panel structure, do not count as time series here, so panel models get
// no pre-forecast stretch and no offer to add observations.
bool is_ts(void)
{
    return dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES;
}

// The zero defaults matter: when the model already reaches the end of the range, after_sample is
// not called and the dialog starts at observation 0 with no pre-forecast observations.
struct fcast_setup {
    int t1 = 0, t2 = 0, tmin = 0, pre_n = 0, pre_max = 0;
};

// The start and pre-forecast stretch when the model ends before end.
void after_sample(const MODEL *pmod, fcast_setup *fs)
{
    fs->t1 = pmod->t2 + 1;
    if (is_ts()) {
        // Half of the model's end index, capped at 100: an end at 99 gives 49 observations before
        // the forecast, an end at 300 gives 100 rather than 150.
        fs->pre_n = std::min(pmod->t2 / 2, 100);
        fs->pre_max = dataset->n - 1;
        // A GARCH forecast may not start before the first observation after the sample; other
        // models may go back to observation 0.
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
    // Bands need a single regressor fit on cross-sectional data and are given up when OPT_X is
    // set. They are drawn by a plot call of their own, separate from the text printers below.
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
    // The dialog works with a confidence level, the forecast with its complement: 0.95 becomes an
    // alpha of 0.05.
    fr->alpha = 1 - conf;
    // OPT_P is recomputed here whatever the caller passed. It is cleared for these estimators and
    // whenever bands are due, so that text_print_forecast is not asked for a plot as well; after
    // the bands are drawn it is set again to get the graph registered. opt is a local copy, so the
    // caller's options stay as they were.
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

// A test attached to the model: its text goes into the model window, the
// line into the log against the model, the result into a window of its own.
void show_test(windata_t *vwin, MODEL *pmod, PRN *prn, const char *title, int role)
{
    // The caller must have run the test successfully and left its command in libline. The model
    // window is brought up to date first, from the test the model stored last; prn then goes to
    // the new window and must not be destroyed by the caller.
    update_model_tests(vwin);
    add_model_command_to_stack(libline, pmod->ID, 0);
    view_buffer_with_parent(vwin, prn, 78, 400, title, role, nullptr);
}

void chow_test_action(windata_t *vwin, MODEL *pmod)
{
    // The proposed break is the middle of the sample: a model running from 0 to 99 starts the
    // dialog at 49. dumv stays 0 unless a dummy variable is chosen instead of a date.
    int split = pmod->t1 + (pmod->t2 - pmod->t1) / 2, dumv = 0;
    sikvo_opt opt = OPT_S;
    // Passing null withholds the extra option from models with two coefficients or fewer; opt then
    // keeps its initial OPT_S and the branch for a limited test cannot be taken.
    sikvo_opt *optp = pmod->ncoeff > 2 ? &opt : nullptr;
    if (chow_dialog(pmod->t1 + 1, pmod->t2 - 1, &split, &dumv, optp, vwin->toplevel) < 0) {
        return;
    }
    // A test on some of the regressors needs a second dialog. The split and the dummy are stored
    // on the window first, because real_limited_chow runs from that selector and this function's
    // locals are gone by then. No line is recorded here in that case.
    if (opt & OPT_L) {
        set_chow_parms(vwin, split, dumv);
        simple_selection_for_viewer(CHOW, _("sikvo: chow test"), real_limited_chow, vwin);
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
    // The length is checked first, so no print buffer is opened, and none has to be destroyed,
    // when the line could not be built.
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

// Any action name other than "qlrtest" and "cusum:r" runs the plain CUSUM test, so a new menu
// entry routed here needs its own comparison.
void plotted_test(windata_t *vwin, MODEL *pmod, const char *action)
{
    bool qlr = strcmp(action, "qlrtest") == 0;
    bool squares = strcmp(action, "cusum:r") == 0;
    const char *line = qlr ? "qlrtest" : squares ? "cusum --squares" : "cusum";
    PRN *prn = nullptr;
    // lib_command_strcpy signals failure by a nonzero value, whereas lib_command_sprintf returns a
    // negative one; the two checks are not interchangeable.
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
    // The graph is registered after the error check, so a failed test does not bring up a plot.
    register_graph();
    const char *title = qlr ? _("sikvo: QLR test output")
                        : squares ? _("sikvo: CUSUMSQ test output")
                                  : _("sikvo: CUSUM test output");
    int role = qlr ? (int) QLRTEST : squares ? (int) CUSUMSQ : (int) CUSUM;
    show_test(vwin, pmod, prn, title, role);
}

} // namespace

MODEL *window_model(gpointer data)
{
    auto *vwin = (windata_t *) data;
    return vwin != nullptr ? (MODEL *) vwin->data : nullptr;
}

bool exact_fit(const MODEL *pmod)
{
    // The comparison is exact, so an R-squared of 0.999999 still lets the tests run. The message
    // is shown here, which is why callers simply return on true.
    if (pmod->rsq == 1.0) {
        infobox(_("The model exhibits an exact linear fit"));
        return true;
    }
    return false;
}

// A zero result means the forecast may go on, even when nothing was added; nonzero means stop,
// either because the user cancelled or because adding failed. *t2 moves only after a successful
// addition, from 99 to 109 for ten new observations.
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
    // This has to come before the addition, since dataset->n no longer gives the old length
    // afterwards.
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
    // The end of the range is dt2max when either of the two lowest flag bits is set and st2max
    // otherwise.
    int t2 = (flags & (1 | 2)) ? dt2max : st2max;
    fcast_setup fs;
    if (pmod->t2 < t2) {
        after_sample(pmod, &fs);
    } else if (is_ts()) {
        // The model already covers the whole range, so new observations are the one way to
        // forecast beyond it. With bit 4 clear the user just gets a message and can still forecast
        // within the sample.
        if (out_of_sample_info(flags & 4, &t2)) {
            return;
        }
        // True only when observations were really added; after_sample then sees the enlarged
        // dataset when it sets pre_max.
        if (t2 > pmod->t2) {
            after_sample(pmod, &fs);
        }
    }
    sikvo_opt popt = OPT_H | OPT_P;
    double conf = 0.95;
    // The dialog writes the chosen start, end, step count, pre-forecast length, options and
    // confidence level back into these variables. With bit 8 set no step count is offered and k
    // stays 1.
    int method = forecast_dialog(fs.tmin, t2, &fs.t1, 0, t2, &t2, (flags & 8) ? nullptr : &k, 0,
                                 fs.pre_max, &fs.pre_n, flags, &popt, &conf, pmod, vwin->toplevel);
    if (method < 0) {
        return;
    }
    FITRESID *fr = nullptr;
    // The recursive k-step method is handled apart: it builds no fcast line, so nothing is parsed
    // or recorded for it.
    if (method == 3) {
        fr = recursive_OLS_k_step_fcast(pmod, dataset, fs.t1, t2, k, fs.pre_n, &err);
    } else {
        // Only OPT_X and OPT_I carry over from the dialog to the recorded command. The remaining
        // choices concern display and stay in popt, which forecast_output receives later.
        sikvo_opt opt = popt & (OPT_X | OPT_I);
        opt |= method == 1 ? OPT_D : method == 2 ? OPT_S : OPT_NONE;
        char s1[OBSLEN], s2[OBSLEN];
        ntolabel(s1, fs.t1, dataset);
        ntolabel(s2, t2, dataset);
        // There is no space in the format before the flags, so print_flags has to supply its own.
        if (lib_command_sprintf("fcast %s %s%s", s1, s2, print_flags(opt, FCAST)) < 0) {
            return;
        }
        // Parsing fills libcmd before the forecast is computed, but the command is recorded only
        // once the forecast has succeeded, so a failing one leaves no entry.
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
    // The window receives fr along with the text, so unlike on the error paths above it is not
    // freed here.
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
    // A call without an action, from somewhere other than the menu, means the Chow test.
    const char *name = action != nullptr ? gtk_action_get_name(action) : "chow";
    if (strcmp(name, "chow") == 0) {
        chow_test_action(vwin, pmod);
    } else {
        plotted_test(vwin, pmod, name);
    }
}

void update_model_tests(windata_t *vwin)
{
    auto *pmod = (MODEL *) vwin->data;
    // n_model_tests counts the tests this window has already taken in. When the model holds no
    // more than that, the call does nothing, so repeating it does not print a test twice.
    if (pmod == nullptr || vwin->n_model_tests >= pmod->ntests) {
        return;
    }
    if (vwin->text != nullptr) {
        PRN *prn = nullptr;
        if (bufopen(&prn) == 0) {
            sikvo_model_print_last_test(pmod, prn);
            // one blank line between the text so far and the test
            gchar *old = textview_get_text(vwin->text);
            // Text ending in one newline gets one more and text ending in none gets two. An empty
            // view gets no separator, so the test does not start below a gap.
            if (old != nullptr && *old != '\0' && !g_str_has_suffix(old, "\n\n")) {
                textview_append_text(vwin->text, g_str_has_suffix(old, "\n") ? "\n" : "\n\n");
            }
            g_free(old);
            const char *buf = sikvo_print_get_buffer(prn);
            // Leading newlines of the test are skipped, as the gap has just been made. buf points
            // into the print buffer, so prn may be destroyed only after the append.
            buf = buf != nullptr ? buf : "";
            while (*buf == '\n') buf++;
            textview_append_text(vwin->text, buf);
            sikvo_print_destroy(prn);
        }
    }
    // The count also advances for a window without a text view, which keeps it in step with the
    // model's tests.
    vwin->n_model_tests += 1;
}

namespace {

enum modtest_kind { NONLIN_SQUARES, NONLIN_LOGS, COMFAC_TEST, XDEPEND_TEST, WHITE_TEST, GROUPWISE };

// One menu entry: do_modtest finds the row by action, records line and shows title, while
// run_modtest picks the function by kind and passes opt. line and opt have to describe the same
// variant, or the log would not reproduce the test shown.
struct modtest_row {
    const char *action;
    const char *title;  // with "(...)" appended to the LM title when lm
    bool lm;
    const char *line;
    modtest_kind kind;
    sikvo_opt opt;
};

const modtest_row modtest_rows[] = {
    {"modtest:s", N_("(non-linearity)"), true, "modtest --squares", NONLIN_SQUARES, OPT_S},
    {"modtest:l", N_("(non-linearity)"), true, "modtest --logs", NONLIN_LOGS, OPT_S},
    {"modtest:c", N_("sikvo: common factor test"), false, "modtest --comfac", COMFAC_TEST, OPT_S},
    {"modtest:d", N_("sikvo: cross-sectional dependence"), false, "modtest --xdepend",
     XDEPEND_TEST, OPT_S},
    {"White", N_("(heteroskedasticity)"), true, "modtest --white", WHITE_TEST, OPT_S},
    {"WhiteSquares", N_("(heteroskedasticity)"), true, "modtest --white-nocross", WHITE_TEST,
     OPT_X | OPT_S},
    {"BreuschPagan", N_("(heteroskedasticity)"), true, "modtest --breusch-pagan", WHITE_TEST,
     OPT_B | OPT_S},
    {"Koenker", N_("(heteroskedasticity)"), true, "modtest --breusch-pagan --robust",
     WHITE_TEST, OPT_B | OPT_R | OPT_S},
    {"Groupwise", N_("sikvo: groupwise heteroskedasticity"), false, "modtest --panel", GROUPWISE,
     OPT_P | OPT_S},
};

int run_modtest(const modtest_row &r, MODEL *pmod, dataset_record *dset, PRN *prn)
{
    switch (r.kind) {
    // The third argument selects the added terms: 1 for squares, 2 for logs.
    case NONLIN_SQUARES: return nonlinearity_test(pmod, dset, 1, r.opt, prn);
    case NONLIN_LOGS: return nonlinearity_test(pmod, dset, 2, r.opt, prn);
    case COMFAC_TEST: return comfac_test(pmod, dset, r.opt, prn);
    case XDEPEND_TEST: return panel_xdepend_test(pmod, dset, r.opt, prn);
    case WHITE_TEST: return whites_test(pmod, dset, r.opt, prn);
    case GROUPWISE: return groupwise_hetero_test(pmod, dset, r.opt, prn);
    }
    // Reached only by a kind without a case, so a new enumerator needs one above.
    return ERR_INVALID_ARG;
}

// A test on the data the model needs: the current dataset or the model's
// own copy, dropped again afterwards (a between model keeps its own).
template <typename F> int with_model_data(MODEL *pmod, sikvo_opt opt, F test)
{
    int err = 0;
    dataset_record *dset = maybe_get_model_data(pmod, opt, &err);
    if (err) {
        return err;
    }
    err = test(dset);
    // A pointer other than the current dataset means the model's own copy was supplied. The
    // trimming also happens when the test failed; test must therefore not keep dset.
    if (dset != dataset) {
        trim_dataset(pmod, 0);
    }
    return err;
}

const char *action_name(GtkAction *action, const char *dflt)
{
    return action != nullptr ? gtk_action_get_name(action) : dflt;
}

// Runs one attached test: the line is already in libline.
void attached_test(windata_t *vwin, MODEL *pmod, const char *title, int role,
                   const std::function<int(dataset_record *, PRN *)> &test)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    // The test runs before this call returns, so capturing the local prn and test by reference is
    // sound. Nothing on the way may overwrite libline, since show_test records it afterwards.
    int err = with_model_data(pmod, OPT_NONE, [&](dataset_record *d) { return test(d, prn); });
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    show_test(vwin, pmod, prn, title, role);
}

// The lag order of a test, asked for; 0 when cancelled.
int ask_lag_order(const char *title, const char *text, windata_t *vwin)
{
    int order = default_lag_order(dataset);
    // The upper limit is half the dataset but at least 1, which keeps the dialog's range valid for
    // a single observation. With 10 observations it is 5, and a default of 12 would be cut to 5.
    int hi = std::max(1, dataset->n / 2);
    order = std::min(std::max(order, 1), hi);
    if (spin_dialog(title, nullptr, &order, text, 1, hi, 0, vwin_toplevel(vwin)) < 0) {
        // The dialog's lower limit is 1, so 0 cannot be confused with a chosen order.
        return 0;
    }
    return order;
}

} // namespace

void do_modtest(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    const char *name = action_name(action, "modtest:s");
    const modtest_row *row = nullptr;
    for (const modtest_row &r : modtest_rows) {
        if (strcmp(r.action, name) == 0) row = &r;
    }
    // Writing the line comes last in this chain, so an unknown action or an exact fit leaves
    // libline untouched.
    if (pmod == nullptr || row == nullptr || exact_fit(pmod) || lib_command_strcpy(row->line)) {
        return;
    }
    // Rows with lm set get a common prefix, as in "sikvo: LM test (non-linearity)"; the others
    // hold a full title. Both branches allocate, so one g_free serves either.
    gchar *title = row->lm ? g_strdup_printf("%s%s", _("sikvo: LM test "), _(row->title))
                           : g_strdup(_(row->title));
    attached_test(vwin, pmod, title, MODTEST,
                  [row, pmod](dataset_record *d, PRN *prn) { return run_modtest(*row, pmod, d, prn); });
    g_free(title);
}

void do_reset(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr || exact_fit(pmod)) {
        return;
    }
    const char *opts[] = {_("squares and cubes"), _("squares only"), _("cubes only"),
                          _("all variants")};
    int resp = radio_dialog(_("sikvo: RESET test"), _("RESET specification test"), opts, 4, 0,
                            RESET, vwin_toplevel(vwin));
    if (resp < 0) {
        return;
    }
    // Answers 0 to 2 index both arrays below, which must keep the order of the dialog's options;
    // answer 3 means all variants.
    if (resp < 3) {
        static const char *lines[] = {"reset", "reset --squares-only", "reset --cubes-only"};
        static const sikvo_opt ropts[] = {OPT_S, OPT_U | OPT_S, OPT_C | OPT_S};
        if (lib_command_strcpy(lines[resp]) == 0) {
            attached_test(vwin, pmod, _("sikvo: RESET test"), RESET,
                          [pmod, resp](dataset_record *d, PRN *prn) {
                              return reset_test(pmod, d, ropts[resp], prn);
                          });
        }
        return;
    }
    // all variants: three results shown together, none attached
    PRN *prn = nullptr;
    if (lib_command_strcpy("reset") || bufopen(&prn)) {
        return;
    }
    // All three variants run inside one call, so the model's data are fetched and trimmed once.
    // After the first error the remaining variants are skipped and that error is returned.
    int err = with_model_data(pmod, OPT_NONE, [pmod, prn](dataset_record *d) {
        int e = 0;
        for (sikvo_opt o : {OPT_G | OPT_Q, OPT_G | OPT_Q | OPT_U, OPT_C | OPT_G | OPT_Q}) {
            if (!e) e = reset_test(pmod, d, o, prn);
        }
        return e;
    });
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    // The plain "reset" line stands for all three results. update_model_tests is not called, as
    // there is no attached test to copy into the model window.
    add_model_command_to_stack(libline, pmod->ID, 0);
    view_buffer_with_parent(vwin, prn, 60, 320, _("sikvo: RESET test"), RESET, nullptr);
}

void do_autocorr(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr || exact_fit(pmod)) {
        return;
    }
    bool panel = dataset->structure == STACKED_TIME_SERIES;
    // Panel data get order 1 without a question, and the recorded line then reads "modtest
    // --autocorr 1"; panel_autocorr_test itself takes no order.
    int order = panel ? 1 : ask_lag_order(_("sikvo: autocorrelation"), _("Lag order for test:"), vwin);
    if (order <= 0 || lib_command_sprintf("modtest --autocorr %d", order) < 0) {
        return;
    }
    attached_test(vwin, pmod, _("sikvo: autocorrelation"), MODTEST,
                  [pmod, panel, order](dataset_record *d, PRN *prn) {
                      return panel ? panel_autocorr_test(pmod, d, OPT_S, prn)
                                   : autocorr_test(pmod, order, d, OPT_S, prn);
                  });
}

void do_arch(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr || exact_fit(pmod)) {
        return;
    }
    // The order is asked for before the line is written, because it is part of the command: order
    // 4 gives "modtest 4 --arch".
    int order = ask_lag_order(_("sikvo: ARCH test"), _("Lag order for ARCH test:"), vwin);
    if (order <= 0 || lib_command_sprintf("modtest %d --arch", order) < 0) {
        return;
    }
    attached_test(vwin, pmod, _("sikvo: ARCH test"), MODTEST,
                  [pmod, order](dataset_record *d, PRN *prn) {
                      return arch_test(pmod, order, d, OPT_S, prn);
                  });
}

void do_dwpval(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    PRN *prn = nullptr;
    if (pmod == nullptr || bufopen(&prn)) {
        return;
    }
    int err = 0;
    double pv = get_DW_pvalue_for_model(pmod, dataset, &err);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    pprintf(prn, "%s = %g\n", _("Durbin-Watson statistic"), pmod->dw);
    if (sikvo_model_get_int(pmod, "ldepvar") >= 1) {
        pprintf(prn, "%s\n\n", _("Warning: the model contains a lagged dependent variable so DW "
                                 "is biased"));
    } else {
        pputc(prn, '\n');
    }
    // A p-value that is not finite can come without an error code, so it is caught here and
    // explained in words instead of being printed as a number.
    if (!std::isfinite(pv)) {
        pputs(prn, _("p-value is \"very small\" (the Imhof integral could not\n"
                     "be evaluated so a definite value is not available)"));
    } else {
        pprintf(prn, "%s\n", _("H1: positive autocorrelation"));
        pprintf(prn, "   %s = %g\n", _("p-value"), pv);
        pprintf(prn, "%s\n", _("H1: negative autocorrelation"));
        // The two one-sided p-values add up to 1: 0.03 against positive autocorrelation means 0.97
        // against negative.
        pprintf(prn, "   %s = %g\n", _("p-value"), 1.0 - pv);
    }
    gchar *title = sikvo_window_title(_("Durbin-Watson"));
    view_buffer_with_parent(vwin, prn, 78, 200, title, PRINT, nullptr);
    g_free(title);
}

void do_panel_tests(GtkAction *, gpointer data)
{
    auto *vwin = (windata_t *) data;
    MODEL *pmod = window_model(data);
    if (pmod == nullptr) {
        return;
    }
    int err = model_sample_problem(pmod, dataset);
    PRN *prn = nullptr;
    if (err) {
        gui_errmsg(err);
        return;
    }
    // Opened only after the sample check, so the early return above has no buffer to destroy.
    if (bufopen(&prn)) {
        return;
    }
    err = panel_diagnostics(pmod, dataset, OPT_NONE, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    view_buffer_with_parent(vwin, prn, 78, 400, _("sikvo: panel model specification"), PANEL,
                            nullptr);
}

int do_VAR_omit(selector *sr)
{
    const char *buf = selector_list(sr);
    auto *vwin = (windata_t *) selector_get_data(sr);
    auto *var = vwin != nullptr ? (VAR_model *) vwin->data : nullptr;
    PRN *prn = nullptr;
    if (buf == nullptr || var == nullptr || bufopen(&prn)) {
        return 1;
    }
    int err = 0;
    // The list belongs to this function and is freed after both branches; buf is still needed for
    // the recorded line.
    int *list = generate_list(buf, dataset, OPT_NONE, &err);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return err;
    }
    // With OPT_W the restriction is only tested: the result is text and no new VAR is made. The
    // other branch estimates the reduced system and opens it in a window. In both, "omit%s" relies
    // on buf starting with a space.
    if (selector_get_opts(sr) & OPT_W) {
        err = sikvo_VAR_wald_omit_test(var, list, dataset, OPT_NONE, prn);
        if (!err) {
            gchar *line = g_strdup_printf("omit%s --test-only", buf);
            add_command_to_stack(line, 0);
            g_free(line);
            view_buffer(prn, 78, 200, _("sikvo: Wald omit test"), PRINT, nullptr);
        }
    } else {
        VAR_model *vnew = sikvo_VAR_omit_test(var, list, dataset, OPT_NONE, prn, &err);
        if (!err && vnew != nullptr) {
            gchar *line = g_strdup_printf("omit%s", buf);
            add_command_to_stack(line, 0);
            g_free(line);
            // The reference is taken before the window is created and given back if no window
            // results, so the new VAR is not kept by a viewer that does not exist.
            sikvo_VAR_ref(vnew);  // the window's reference
            if (view_buffer(prn, 78, 450, _("sikvo: vector autoregression"), VAR, vnew) == nullptr) {
                sikvo_VAR_unref(vnew);
            }
        } else if (vnew != nullptr) {
            // An error came with a VAR that no window has taken a reference to, so it is freed
            // directly.
            sikvo_VAR_free(vnew);
        }
    }
    free(list);
    // On an error neither branch has handed prn to a window, so it is destroyed here for both.
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
    }
    return err;
}

void VAR_omit_auto(GtkAction *action, gpointer data)
{
    auto *vwin = (windata_t *) data;
    auto *var = vwin != nullptr ? (VAR_model *) vwin->data : nullptr;
    PRN *prn = nullptr;
    if (var == nullptr || bufopen(&prn)) {
        return;
    }
    bool trend = action == nullptr || strcmp(gtk_action_get_name(action), "VarOmitTrend") == 0;
    // No list is passed: OPT_T or OPT_E alone says whether the trend or the seasonals are tested.
    // A missing action counts as the trend, and any name other than "VarOmitTrend" as the
    // seasonals.
    int err = sikvo_VAR_wald_omit_test(var, nullptr, dataset, trend ? OPT_T : OPT_E, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    gchar *line = g_strdup_printf("omit --%s --test-only", trend ? "trend" : "seasonals");
    add_command_to_stack(line, 0);
    g_free(line);
    view_buffer(prn, 78, 200, _("sikvo: Wald omit test"), PRINT, nullptr);
}
