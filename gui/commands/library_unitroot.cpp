// Library module: the unit-root tests of the Variable menu
// (ADF, ADF-GLS, KPSS, Levin-Lin-Chu) with their option dialogs, and the
// cointegration tests of the Model menu.
#include <cmath>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "library.h"
#include "library_stats.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "sikvo.h"
#include "viewers.h"

namespace {

// What a test dialog hands to the test.
struct ur_choice {
    // run_checks passes the address of this field to the dialog, so it must hold the starting lag
    // order before the dialog opens and holds the user's choice afterwards.
    int order = 0;
    sikvo_opt opt = OPT_NONE;
    const char *title = "";
};

// Lag orders last used: time-series ADF and ADF-GLS, and any panel test
// (negative: none yet).
int ts_order = -1;
// Read by test_dialog for panel data and written by unit_root_test after a successful test,
// whichever of the four tests it was.
int panel_order = 0;
// Test-down criteria: ADF, ADF-GLS.
int test_down_opt[2] = {0, 0};

// The callback writes through idx for as long as the combo exists, so idx must point to storage
// that outlives the dialog, as test_down_opt does.
void switch_test_down_opt(GtkComboBox *combo, int *idx) { *idx = gtk_combo_box_get_active(combo); }

bool panel_data(void) { return dataset->structure == STACKED_TIME_SERIES; }

// The length of the series' valid stretch within the sample.
int valid_span(int v)
{
    const double *x = dataset->Z[v];
    int t1 = dataset->t1, t2 = dataset->t2;
    // Only missing values at the two ends are trimmed; gaps inside still count. For a sample 0 to
    // 9 with x[0] and x[9] missing the result is 8 - 1 + 1 = 8. If every value is missing, t1
    // passes t2 by one and the result is 0.
    while (t1 <= t2 && !std::isfinite(x[t1])) {
        t1++;
    }
    while (t2 >= t1 && !std::isfinite(x[t2])) {
        t2--;
    }
    return t2 - t1 + 1;
}

// The result is scale times the fourth root of n/100, cut down to a whole number. Scale 12 gives
// 12 for n = 100 and 14 (from 14.27) for n = 200; scale 4 gives 4 (from 4.76) for n = 200. With n
// = 0 it is 0.
int order_from_rule(double scale, int n) { return (int) (scale * pow(n / 100.0, 0.25)); }

void add_bit(sikvo_opt *opt, bool on, sikvo_opt bit)
{
    if (on) {
        *opt |= bit;
    }
}

// The test-down criterion as OPT_E's value; no test down at order 0.
void finish_test_down(ur_choice *c, int idx)
{
    if (!(c->opt & OPT_E)) {
        return;
    }
    // With no lags there is nothing to test down from, so the request goes, along with OPT_U,
    // which ts_dfgls_dialog sets only together with OPT_E.
    if (c->order == 0) {
        c->opt &= ~(OPT_E | OPT_U);
        return;
    }
    // The index follows the order of the entries in adf_test_down_selector. ADF-GLS offers just
    // two, so it never reaches "tstat". The value is filed under ADF for both tests because
    // unit_root_test records ADF-GLS as an adf command as well.
    const char *crit = idx == 0 ? "AIC" : idx == 1 ? "BIC" : "tstat";
    set_optval_string(ADF, OPT_E, crit);
}

// Shared front end to checks_dialog for all the tests here. The lag spinner runs from 0 to spinmax
// and works on c->order. The callers treat a negative return as a cancelled dialog and then run no
// test.
int run_checks(ur_choice *c, const char **opts, int nchecks, int *active, int cmin, int cmax,
               int nradios, int *radio, const char *spintxt, int spinmax, int hcode)
{
    return checks_dialog(c->title, nullptr, opts, nchecks, active, cmin, cmax, nradios, radio,
                         &c->order, spintxt, 0, spinmax, hcode, nullptr);
}

bool ts_adf_dialog(ur_choice *c, int n)
{
    // Static, so the ticks carry over to the next ADF dialog. The first seven labels, these values
    // and the bits table below share one index, so an option must be added or moved in all three.
    static int active[] = {1, 0, 1, 1, 0, 0, 0};
    const char *opts[] = {N_("test down from maximum lag order"),
                          N_("test without constant"),
                          N_("with constant"),
                          N_("with constant and trend"),
                          N_("with constant, trend and trend squared"),
                          N_("include seasonal dummies"),
                          N_("show regression results"),
                          N_("use level of variable"),
                          N_("use first difference of variable")};
    // The level or difference choice is a local value: each dialog opens on the level, unlike the
    // remembered ticks.
    int seasonal = active[5], diff = 0;
    if (dataset->pd == 1) {
        active[5] = -1;
    }
    c->title = _("sikvo: ADF test");
    // An order remembered from an earlier ADF or ADF-GLS test wins, and 0 counts as remembered.
    // The rule applies only while ts_order is still -1.
    c->order = ts_order >= 0 ? ts_order : order_from_rule(12, n);
    // The selector has to be handed over before run_checks opens the dialog that shows it. It
    // shares its index with the panel ADF dialog.
    set_checks_dialog_extra(0, adf_test_down_selector(ADF, &test_down_opt[0]));
    int resp = run_checks(c, opts, 7, active, 1, 5, 2, &diff, _("Lag order for ADF test:"),
                          n / 2, ADF);
    if (dataset->pd == 1) {
        active[5] = seasonal;
    }
    if (resp < 0) {
        return false;
    }
    const sikvo_opt bits[] = {OPT_E, OPT_N, OPT_C, OPT_T, OPT_R, OPT_D, OPT_V};
    for (int i = 0; i < 7; i++) {
        add_bit(&c->opt, active[i] > 0, bits[i]);
    }
    // The last two labels are radio buttons: 0 is the level and 1 the first difference.
    add_bit(&c->opt, diff == 1, OPT_F);
    finish_test_down(c, test_down_opt[0]);
    return true;
}

// The test-down selector of ADF-GLS, with the Perron-Qu check that
// goes with it.
GtkWidget *gls_test_down_box(int *perron_qu)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_pack_start(GTK_BOX(vbox), adf_test_down_selector(DFGLS, &test_down_opt[1]), FALSE,
                       FALSE, 0);
    GtkWidget *b = gtk_check_button_new_with_label(_("use Perron-Qu method"));
    // The starting state is set before the signal is connected, so building the box doesn't call
    // the handler. perron_qu is handed to that handler and must outlive the widget; the caller
    // passes an element of a static array.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *perron_qu > 0);
    g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(option_check_set), perron_qu);
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    return vbox;
}

bool ts_dfgls_dialog(ur_choice *c, int n)
{
    // test down, Perron-Qu, trend, regression results
    static int state[] = {1, 1, 0, 0};
    // The dialog gets only three of the four remembered values. Perron-Qu, state[1], has its own
    // check button in the extra box, so active[1] stands for state[2] and active[2] for state[3].
    int active[] = {state[0], state[2], state[3]};
    const char *opts[] = {N_("test down from maximum lag order"), N_("include a trend"),
                          N_("show regression results"), N_("use level of variable"),
                          N_("use first difference of variable")};
    int diff = 0;
    c->title = _("sikvo: ADF-GLS test");
    c->order = ts_order >= 0 ? ts_order : order_from_rule(12, n);
    set_checks_dialog_extra(0, gls_test_down_box(&state[1]));
    int resp = run_checks(c, opts, 3, active, 0, 0, 2, &diff, _("Lag order for ADF test:"),
                          n / 2, DFGLS);
    // The values are copied back before the response is looked at, so whatever the dialog left in
    // active is remembered even when it was cancelled.
    state[0] = active[0];
    state[2] = active[1];
    state[3] = active[2];
    if (resp < 0) {
        return false;
    }
    // OPT_G marks the GLS form, as run_test sends ADF and ADF-GLS to the same adf_test. The
    // deterministic part is either constant plus trend (OPT_T) or constant alone (OPT_C).
    c->opt = OPT_G | (state[2] ? OPT_T : OPT_C);
    add_bit(&c->opt, state[0] > 0, OPT_E);
    // Perron-Qu changes how the test-down is done, so a tick left in its box counts only when
    // test-down is on.
    add_bit(&c->opt, state[0] > 0 && state[1] > 0, OPT_U);
    add_bit(&c->opt, state[3] > 0, OPT_V);
    add_bit(&c->opt, diff == 1, OPT_F);
    finish_test_down(c, test_down_opt[1]);
    return true;
}

bool ts_kpss_dialog(ur_choice *c, int n)
{
    static int active[] = {0, 0, 0};
    const char *opts[] = {N_("include a trend"), N_("include seasonal dummies"),
                          N_("show regression results"), N_("use level of variable"),
                          N_("use first difference of variable")};
    int seasonal = active[1], diff = 0;
    if (dataset->pd == 1) {
        active[1] = -1;
    }
    c->title = _("sikvo: KPSS test");
    // KPSS starts from the rule with scale 4 every time and ignores ts_order, which holds orders
    // for the ADF regressions.
    c->order = order_from_rule(4, n);
    int resp = run_checks(c, opts, 3, active, 0, 0, 2, &diff, _("Lag order for KPSS test:"),
                          n / 2, KPSS);
    if (dataset->pd == 1) {
        active[1] = seasonal;
    }
    if (resp < 0) {
        return false;
    }
    add_bit(&c->opt, active[0] > 0, OPT_T);
    add_bit(&c->opt, active[1] > 0, OPT_D);
    add_bit(&c->opt, active[2] > 0, OPT_V);
    add_bit(&c->opt, diff == 1, OPT_F);
    return true;
}

bool panel_adf_dialog(ur_choice *c, int spinmax)
{
    static int active[] = {0, 0, 1};
    // Here the two radio labels come first, and the radio count is passed as -2. The checks
    // therefore begin at the third label: active[0] is test-down, active[1] the first difference
    // and active[2] the individual results.
    const char *opts[] = {N_("with constant"), N_("with constant and trend"),
                          N_("test down from maximum lag order"),
                          N_("use first difference of variable"),
                          N_("show individual test results")};
    int trend = 0;
    c->title = _("sikvo: ADF test");
    set_checks_dialog_extra(0, adf_test_down_selector(ADF, &test_down_opt[0]));
    if (run_checks(c, opts, 3, active, 0, 0, -2, &trend, _("Lag order for ADF test:"), spinmax,
                   0) < 0) {
        return false;
    }
    add_bit(&c->opt, active[0] > 0, OPT_E);
    add_bit(&c->opt, active[1] > 0, OPT_F);
    add_bit(&c->opt, active[2] > 0, OPT_V);
    // Only the trend case needs a bit; radio 0, constant alone, is the case without one.
    add_bit(&c->opt, trend == 1, OPT_T);
    finish_test_down(c, test_down_opt[0]);
    return true;
}

// The panel ADF-GLS and KPSS dialogs: trend, difference, individual
// results.
bool panel_plain_dialog(ur_choice *c, int ci, int *active, int spinmax)
{
    const char *opts[] = {N_("include a trend"), N_("use first difference of variable"),
                          N_("show individual test results")};
    const char *spintxt = ci == KPSS ? _("Lag order for KPSS test:") : _("Lag order for ADF test:");
    c->title = ci == KPSS ? _("sikvo: KPSS test") : _("sikvo: ADF-GLS test");
    if (run_checks(c, opts, 3, active, 0, 0, 0, nullptr, spintxt, spinmax, 0) < 0) {
        return false;
    }
    // ADF-GLS must name its deterministic part and carry OPT_G, while for KPSS only the trend
    // needs a bit.
    if (ci == DFGLS) {
        c->opt = OPT_G | (active[0] ? OPT_T : OPT_C);
    } else {
        add_bit(&c->opt, active[0] > 0, OPT_T);
    }
    add_bit(&c->opt, active[1] > 0, OPT_F);
    add_bit(&c->opt, active[2] > 0, OPT_V);
    return true;
}

bool levinlin_dialog(ur_choice *c, int spinmax)
{
    static int active[] = {1};
    static int llc_case = 1;
    const char *opts[] = {N_("show individual results"), N_("test without constant"),
                          N_("with constant"), N_("with constant and trend")};
    c->title = _("sikvo: Levin-Lin-Chu test");
    if (run_checks(c, opts, 1, active, 0, 0, 3, &llc_case, _("Lag order for ADF test:"),
                   spinmax, LEVINLIN) < 0) {
        return false;
    }
    // Case 1, with constant, is the starting choice and sets no bit. Case 0 sets OPT_N and case 2
    // sets OPT_T.
    add_bit(&c->opt, llc_case == 0, OPT_N);
    add_bit(&c->opt, llc_case == 2, OPT_T);
    add_bit(&c->opt, active[0] > 0, OPT_V);
    return true;
}

bool test_dialog(int ci, ur_choice *c, int v)
{
    if (panel_data()) {
        static int gls_active[] = {0, 0, 1};
        static int kpss_active[] = {0, 0, 1};
        // For a panel the limits come from dataset->pd rather than from the valid span of the
        // series. With a value of 20 the spinner stops at 10, and KPSS starts at 2 (4 times 0.669,
        // cut down).
        int spinmax = dataset->pd / 2;
        c->order = panel_order;
        switch (ci) {
        case ADF: return panel_adf_dialog(c, spinmax);
        case DFGLS: return panel_plain_dialog(c, ci, gls_active, spinmax);
        case KPSS:
            // KPSS replaces the remembered panel order with the rule's value.
            c->order = order_from_rule(4, dataset->pd);
            return panel_plain_dialog(c, ci, kpss_active, spinmax);
        default: return levinlin_dialog(c, spinmax);
        }
    }
    int n = valid_span(v);
    switch (ci) {
    case ADF: return ts_adf_dialog(c, n);
    case DFGLS: return ts_dfgls_dialog(c, n);
    case KPSS: return ts_kpss_dialog(c, n);
    default:
        c->order = 0;
        return levinlin_dialog(c, n / 2);
    }
}

int run_test(int ci, int v, const ur_choice &c, PRN *prn)
{
    // In these lists element 0 is the count of the entries that follow, so this is a list of one
    // series.
    int list[2] = {1, v};
    switch (ci) {
    case ADF: case DFGLS: return adf_test(c.order, list, dataset, c.opt, prn);
    case KPSS: return kpss_test(c.order, list, dataset, c.opt, prn);
    default: {
        // The Levin-Lin-Chu test takes its lag order as a list, here with one entry.
        int plist[2] = {1, c.order};
        return levin_lin_test(v, plist, dataset, c.opt, prn);
    }
    }
}

} // namespace

GtkWidget *adf_test_down_selector(int ci, int *idx)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("criterion")), FALSE, FALSE, 5);
    GtkWidget *combo = gtk_combo_box_text_new();
    // ADF-GLS has two criteria and the plain test three. finish_test_down reads the chosen
    // position, not the text, so the order of the entries matters.
    if (ci == DFGLS) {
        for (const char *s : {N_("modified AIC"), N_("modified BIC")}) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _(s));
        }
    } else {
        for (const char *s : {"AIC", "BIC", N_("t-statistic")}) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _(s));
        }
    }
    // Selecting the remembered entry before connecting "changed" keeps the set-up from calling the
    // callback.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), *idx);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(switch_test_down_opt), idx);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    return hbox;
}

void unit_root_test(int ci)
{
    int v = mdata_active_var();
    ur_choice c;
    // An index of 0 or below, or a cancelled dialog, ends here before a print buffer is opened or
    // a command recorded.
    if (v <= 0 || !test_dialog(ci, &c, v)) {
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    int err = run_test(ci, v, c, prn);
    // A failed test leaves no trace: its output is destroyed, no command goes on the stack and the
    // lag order isn't remembered.
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return;
    }
    // ADF-GLS is written to the command log as adf; the OPT_G set by its dialogs is what tells the
    // two apart in the flags.
    int word = ci == DFGLS ? ADF : ci;
    if (lib_command_sprintf("%s %d %s%s", sikvo_command_word(word), c.order, dataset->varname[v],
                            print_flags(c.opt, word)) >= 0) {
        add_command_to_stack(libline, 0);
    }
    // Panel and time-series orders are kept apart. Any panel test updates panel_order, but a
    // time-series KPSS or Levin-Lin-Chu test leaves ts_order alone.
    if (panel_data()) {
        panel_order = c.order;
    } else if (ci == ADF || ci == DFGLS) {
        ts_order = c.order;
    }
    // The buffer goes to the viewer and isn't destroyed here, unlike on the error path.
    view_buffer(prn, 78, 350, c.title, ci, nullptr);
}

void ur_callback(GtkAction *action, gpointer)
{
    const char *name = gtk_action_get_name(action);
    // "dfgls" is mapped by hand; every other action name must be a command word that
    // sikvo_command_number knows.
    unit_root_test(strcmp(name, "dfgls") == 0 ? DFGLS : sikvo_command_number(name));
}

int do_coint(selector *sr)
{
    const char *list = selector_list(sr);
    if (list == nullptr) {
        return 1;
    }
    int ci = selector_code(sr);
    libcmd.opt = selector_get_opts(sr);
    // The value for OPT_E travels apart from the option bits, so it is pushed before the command
    // line is built and parsed.
    if (ci == COINT && (libcmd.opt & OPT_E) && selector_get_extra_data(sr) != nullptr) {
        push_option_param(COINT, OPT_E, (const char *) selector_get_extra_data(sr));
    }
    int n = ci == COINT ? lib_command_sprintf("coint %s%s", list, print_flags(libcmd.opt, COINT))
                        : lib_command_sprintf("johansen %s%s", list,
                                              print_flags(libcmd.opt, COINT2));
    if (n < 0) {
        return 1;
    }
    // The command text is parsed back into libcmd, and the tests below take their order and list
    // from there. The selector's list itself is used only to build that text.
    int err = parse_gui_command(libline, &libcmd, dataset);
    if (err) {
        gui_errmsg(err);
        return 1;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return 1;
    }
    VAR_model *jvar = nullptr;
    if (ci == COINT) {
        err = engle_granger_test(libcmd.order, libcmd.list, dataset, libcmd.opt, prn);
    } else {
        jvar = johansen_test(libcmd.order, libcmd.list, dataset, libcmd.opt, prn);
        // A null result is reported as lack of memory; otherwise the model carries its own error
        // code. For the Engle-Granger test jvar stays null.
        err = jvar == nullptr ? ERR_NO_MEMORY : jvar->err;
    }
    if (err) {
        gui_errmsg(err);
        sikvo_VAR_free(jvar);
        sikvo_print_destroy(prn);
        return err;
    }
    // Recorded only after the test has succeeded, so the log holds no failed command.
    record_lib_command();
    view_buffer(prn, 78, 400, _("sikvo: cointegration test"), ci, jvar);
    return 0;
}
