// The option area of the selection dialog: the check boxes and radio
// groups of each command, each bound to one bit of the dialog's option
// word, and the robust-standard-errors row with its variant button.
#include <cstring>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "dialogs_tasks.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "settings.h"
#include "sikvo.h"

namespace {

// The bit travels with the widget as object data under "opt". Each widget connected to the option
// callbacks must have it set before it can be toggled.
sikvo_opt switch_bit(GtkWidget *w)
{
    return (sikvo_opt) GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(w), "opt"));
}

void set_bit(selector *sr, sikvo_opt bit, bool on)
{
    if (on) {
        sr->opts |= bit;
    } else {
        sr->opts &= ~bit;
    }
}

void option_callback(GtkToggleButton *b, selector *sr)
{
    set_bit(sr, switch_bit(GTK_WIDGET(b)), gtk_toggle_button_get_active(b));
}

// For options worded the other way round: ticking clears the bit. A ticked "Include a constant"
// therefore means that OPT_N is off.
void reverse_option_callback(GtkToggleButton *b, selector *sr)
{
    set_bit(sr, switch_bit(GTK_WIDGET(b)), !gtk_toggle_button_get_active(b));
}

bool model_has(sikvo_opt bit)
{
    return (sel_mem.model_opt & bit) != 0;
}

GtkWidget *check(const char *label)
{
    return gtk_check_button_new_with_label(label);
}

// A plain check bound to bit, ticked when on.
GtkWidget *plain_switch(selector *sr, const char *label, sikvo_opt bit, bool on)
{
    GtkWidget *b = check(label);
    pack_switch(b, sr, on, 0, bit);
    return b;
}

// The argument on describes the tick, not the bit: passing true starts with the box ticked and the
// bit cleared.
GtkWidget *reversed_switch(selector *sr, const char *label, sikvo_opt bit, bool on)
{
    GtkWidget *b = check(label);
    pack_switch(b, sr, on, 1, bit);
    return b;
}

void details_switch(selector *sr)
{
    plain_switch(sr, _("Show details of iterations"), OPT_V, sel_mem.verbose);
}

void time_dummies_switch(selector *sr)
{
    plain_switch(sr, _("Include time dummies"), OPT_D, model_has(OPT_D));
}

// Periods 4 and 12 count for both time-series structures, but 5 to 7 only for plain TIME_SERIES.
bool seasonal_data(void)
{
    int s = dataset->structure, pd = dataset->pd;
    bool ts = s == TIME_SERIES || s == SPECIAL_TIME_SERIES;
    return (ts && (pd == 4 || pd == 12)) || (s == TIME_SERIES && pd >= 5 && pd <= 7);
}

// Where the data have no usable season the box is both unticked and disabled, so OPT_D starts
// cleared and cannot be turned on by the user.
void seasonals_switch(selector *sr)
{
    bool ok = seasonal_data();
    GtkWidget *b = plain_switch(sr, _("Include seasonal dummies"), OPT_D,
                                ok && sel_mem.want_seasonals);
    gtk_widget_set_sensitive(b, ok);
}

// For these commands the general preference for robust errors does not tick the box in robust_row.
// They also get a variant button only when clustering is possible.
bool ml_robust_code(int ci)
{
    switch (ci) {
    case BIPROBIT: case DURATION: case HECKIT: case INTREG: case LOGIT: case MIDASREG:
    case PROBIT: case QUANTREG: case TOBIT: case OLOGIT: case MLOGIT: case OPROBIT:
    case REPROBIT: case COUNTMOD:
        return true;
    default:
        return false;
    }
}

bool cluster_possible(int ci)
{
    // The command code is reduced first, so that a variant such as IV_LIML is judged as TSLS.
    return dataset != nullptr && dataset->structure == CROSS_SECTION &&
           cluster_option_ok(selector_code_for_core(ci));
}

// A variant button names the robust variant or "Cluster"; a revision of
// a clustered model opens on "Cluster".
GtkWidget *variant_button(selector *sr)
{
    // All three conditions are needed, because a remembered option or variable name means nothing
    // if the present data or command cannot be clustered.
    bool clustered = model_has(OPT_C) && sel_mem.cluster_var[0] != '\0' &&
                     cluster_possible(sr->ci);
    GtkWidget *b = gtk_button_new_with_label(clustered ? _("Cluster")
                                                       : get_default_hc_string(sr->ci));
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(hc_config), sr);
    return b;
}

// vector_orders reads the choice by position, where entry 1 sets OPT_H, so "HAC" has to stay
// second.
GtkWidget *variant_combo(selector *sr)
{
    GtkWidget *c = gtk_combo_box_text_new();
    combo_box_append_text(c, get_default_hc_string(sr->ci));
    combo_box_append_text(c, "HAC");
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), 0);
    return c;
}

void robust_row(selector *sr)
{
    int ci = sr->ci;
    bool ml = ml_robust_code(ci);
    // The box starts ticked when the remembered model had the option; outside the group in
    // ml_robust_code the general preference is enough by itself.
    bool on = ml ? model_has(OPT_R) : (using_hc_by_default() || model_has(OPT_R));
    vbox_add_vwedge(sr->vbox);
    GtkWidget *b = check(ci == QUANTREG ? _("Robust standard errors/intervals")
                                        : _("Robust standard errors"));
    GtkWidget *hbox = pack_switch(b, sr, on, 0, OPT_R);
    GtkWidget *w = nullptr;
    if (ci == VAR) {
        w = variant_combo(sr);
    } else if (!ml || cluster_possible(ci)) {
        w = variant_button(sr);
    }
    if (w != nullptr) {
        // The field can hold a combo for VAR or a button for the rest. Code that reads it has to
        // test the widget type first, as vector_orders and selector_register_hc_choice do.
        sr->robust_combo = w;
        gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 5);
        gtk_widget_set_sensitive(w, using_hc_by_default() || model_has(OPT_R) || on);
        sensitize_conditional_on(w, b);
    }
}

// ---- radio groups ----

struct radio_spec {
    const char *label;
    // A bit of 0 marks the default choice: setting or clearing it changes nothing in the option
    // word.
    sikvo_opt bit;
};

// The group's radios in rows of vbox; the first carries no bit. Returns
// the radios.
std::vector<GtkWidget *> radio_group(selector *sr, std::initializer_list<radio_spec> specs,
                                     int chosen)
{
    std::vector<GtkWidget *> out;
    GSList *group = nullptr;
    int i = 0;
    for (const radio_spec &s : specs) {
        GtkWidget *r = gtk_radio_button_new_with_label(group, s.label);
        // GTK hands back a new list head whenever a button joins, so the group must be fetched
        // again before the next radio is created.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(r));
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        g_object_set_data(G_OBJECT(r), "opt", GUINT_TO_POINTER((guint) s.bit));
        // Choosing another radio toggles two of them, so the same handler clears the bit of the
        // one left and sets the bit of the one entered.
        g_signal_connect(G_OBJECT(r), "toggled", G_CALLBACK(option_callback), sr);
        gtk_box_pack_start(GTK_BOX(hbox), r, FALSE, FALSE, 5);
        gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
        out.push_back(r);
        i++;
    }
    // The bits are written directly because GTK activates the first radio of a group itself, and
    // activating it again emits no signal. This loop also clears bits left over from choices that
    // are not taken.
    for (size_t k = 0; k < out.size(); k++) {
        set_bit(sr, switch_bit(out[k]), (int) k == chosen);
    }
    if (chosen >= 0 && chosen < (int) out.size()) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(out[(size_t) chosen]), TRUE);
    }
    return out;
}

// The radio's row, to hold its companion widgets.
GtkWidget *row_of(GtkWidget *radio)
{
    // This relies on the radio being packed straight into its own row box, as radio_group and
    // stepwise_radio do.
    return gtk_widget_get_parent(radio);
}

// A companion widget that is usable only while its radio is chosen.
void companion(GtkWidget *radio, GtkWidget *w, const char *label)
{
    GtkWidget *hbox = row_of(radio);
    if (label != nullptr) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 5);
    }
    gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 0);
    // The starting state is copied from the radio here, so the group must have its chosen button
    // set before a companion is added.
    gtk_widget_set_sensitive(w, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio)));
    sensitize_conditional_on(w, radio);
}

GtkWidget *spin(double lo, double hi, double step, double page, int digits, double val)
{
    GtkAdjustment *adj = gtk_adjustment_new(val, lo, hi, step, page, 0);
    GtkWidget *s = gtk_spin_button_new(adj, step, (guint) digits);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), val);
    return s;
}

void sensitize_alpha_spin(GtkComboBox *combo, selector *sr)
{
    if (sr->extra[1] != nullptr) {
        // Entry 3 is "SSR" in the combo built by add_radios. The other criteria take no α.
        gtk_widget_set_sensitive(sr->extra[1], gtk_combo_box_get_active(combo) == 3);
    }
}

// The combo follows the radio, but the α spin needs both the radio and the "SSR" entry. Leaving
// the radio therefore disables α even with that entry still chosen.
void sensitize_stepwise(GtkToggleButton *radio, selector *sr)
{
    bool on = gtk_toggle_button_get_active(radio);
    gtk_widget_set_sensitive(sr->extra[0], on);
    gtk_widget_set_sensitive(sr->extra[1],
                             on && gtk_combo_box_get_active(GTK_COMBO_BOX(sr->extra[0])) == 3);
}

void add_radios(selector *sr)
{
    vbox_add_vwedge(sr->vbox);
    auto r = radio_group(sr, {{_("Estimate augmented model"), 0},
                              {_("LM test using auxiliary regression"), OPT_L},
                              {_("Stepwise add, using"), OPT_A}},
                         0);
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const char *c : {"AIC", "BIC", "HQC", "SSR"}) {
        combo_box_append_text(combo, c);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    GtkWidget *alpha = spin(0.01, 0.5, 0.01, 0.1, 2, 0.1);
    // Both slots are filled before the signals are connected below, since sensitize_stepwise uses
    // them without a null test.
    sr->extra[0] = combo;
    sr->extra[1] = alpha;
    GtkWidget *hbox = row_of(r[2]);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new("α ="), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), alpha, FALSE, FALSE, 0);
    gtk_widget_set_sensitive(combo, FALSE);
    gtk_widget_set_sensitive(alpha, FALSE);
    g_signal_connect(G_OBJECT(r[2]), "toggled", G_CALLBACK(sensitize_stepwise), sr);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(sensitize_alpha_spin), sr);
}

// Slots that a dialog does not have are skipped, so this works for layouts lacking some of the
// four widgets.
void set_lists_sensitive(selector *sr, bool on)
{
    GtkWidget *w[] = {sr->left_list, sr->right_list1, sr->add_button, sr->remove_button};
    for (GtkWidget *x : w) {
        if (x != nullptr) {
            gtk_widget_set_sensitive(x, on);
        }
    }
}

bool restrict_ticked(selector *sr)
{
    return sr->extra[4] != nullptr &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sr->extra[4]));
}

// Serves both stepwise radios and tells them apart by comparing with extra[0]. The slots are: 0
// the p-value radio, 1 its spin, 2 the criterion radio, 3 its combo, 4 the box that restricts the
// test.
void auto_omit_callback(GtkToggleButton *radio, selector *sr)
{
    bool on = gtk_toggle_button_get_active(radio);
    bool pval = GTK_WIDGET(radio) == sr->extra[0];
    GtkWidget *own = pval ? sr->extra[1] : sr->extra[3];
    GtkWidget *other = pval ? sr->extra[3] : sr->extra[1];
    gtk_widget_set_sensitive(own, on);
    // The combo in slot 3 exists only for OLS models, so the other widget may be missing when the
    // p-value radio is toggled.
    if (other != nullptr) {
        gtk_widget_set_sensitive(other, !on);
    }
    if (sr->extra[4] != nullptr) {
        gtk_widget_set_sensitive(sr->extra[4], on);
    }
    // Stepwise elimination normally works without a selection, so the series lists are locked
    // while it is on, unless the restriction box asks for selected variables only.
    set_lists_sensitive(sr, !on || restrict_ticked(sr));
}

void auto_omit_restrict_callback(GtkToggleButton *b, selector *sr)
{
    set_lists_sensitive(sr, gtk_toggle_button_get_active(b));
}

int model_ci(selector *sr)
{
    windata_t *vwin = (windata_t *) sr->data;
    // The window's data pointer is read as a model only if its role says so. The result 0 stands
    // for no model, and the callers treat it as a case of its own.
    const MODEL *pmod = (vwin != nullptr && vwin->role == MODEL_WINDOW)
                            ? (const MODEL *) vwin->data : nullptr;
    return pmod != nullptr ? pmod->ci : 0;
}

GtkWidget *stepwise_radio(selector *sr, GtkWidget *after, const char *label)
{
    // The new radio joins the group of the button passed in, which makes the stepwise choices and
    // the ordinary test choices exclude one another.
    GtkWidget *r = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(after), label);
    // Both stepwise radios carry OPT_A, so the option word alone does not tell which criterion was
    // picked; the widgets in the extra slots hold that.
    g_object_set_data(G_OBJECT(r), "opt", GUINT_TO_POINTER((guint) OPT_A));
    g_signal_connect(G_OBJECT(r), "toggled", G_CALLBACK(option_callback), sr);
    g_signal_connect(G_OBJECT(r), "toggled", G_CALLBACK(auto_omit_callback), sr);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), r, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
    return r;
}

void omit_stepwise_block(selector *sr, GtkWidget *last)
{
    vbox_add_vwedge(sr->vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Or stepwise elimination")), FALSE, FALSE,
                       5);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
    GtkWidget *r1 = stepwise_radio(sr, last, _("using two-sided p-value:"));
    sr->extra[0] = r1;
    sr->extra[1] = spin(0.01, 0.99, 0.01, 0.1, 2, 0.1);
    gtk_box_pack_start(GTK_BOX(row_of(r1)), sr->extra[1], FALSE, FALSE, 0);
    gtk_widget_set_sensitive(sr->extra[1], FALSE);
    // Elimination by information criterion is offered for OLS only. For other models slots 2 and 3
    // are not filled here.
    if (model_ci(sr) == OLS) {
        GtkWidget *r2 = stepwise_radio(sr, r1, _("using information criterion: "));
        sr->extra[2] = r2;
        GtkWidget *combo = gtk_combo_box_text_new();
        for (const char *c : {"AIC", "BIC", "HQC"}) {
            combo_box_append_text(combo, c);
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
        gtk_widget_set_sensitive(combo, FALSE);
        gtk_box_pack_start(GTK_BOX(row_of(r2)), combo, FALSE, FALSE, 0);
        sr->extra[3] = combo;
    }
    GtkWidget *restrict = check(_("Test only selected variables"));
    // Disabled at first because no stepwise radio is active yet; auto_omit_callback enables it
    // together with them.
    gtk_widget_set_sensitive(restrict, FALSE);
    g_signal_connect(G_OBJECT(restrict), "toggled", G_CALLBACK(auto_omit_restrict_callback),
                     sr);
    GtkWidget *rbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(rbox), restrict, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(sr->vbox), rbox, FALSE, FALSE, 0);
    sr->extra[4] = restrict;
}

void omit_radios(selector *sr)
{
    vbox_add_vwedge(sr->vbox);
    auto r = radio_group(sr, {{_("Estimate reduced model"), 0},
                              {_("Wald test, based on covariance matrix"), OPT_W}},
                         0);
    int mci = model_ci(sr);
    // The stepwise block needs a known model that is not PANEL. VarOmit gets just the two radios
    // above.
    if (sr->ci == OMIT && mci != 0 && mci != PANEL) {
        omit_stepwise_block(sr, r[1]);
    }
}

void ar1_radios(selector *sr)
{
    // The remembered options are mapped to a position in the group, with OPT_P tested first. If
    // neither bit is present the first radio is taken.
    int chosen = model_has(OPT_P) ? 1 : model_has(OPT_H) ? 2 : 0;
    auto r = radio_group(sr, {{_("Cochrane-Orcutt"), 0}, {_("Prais-Winsten"), OPT_P},
                              {_("Hildreth-Lu"), OPT_H}},
                         chosen);
    GtkWidget *fine = check(_("Fine-tune using Cochrane-Orcutt"));
    // The box is reversed, so it starts unticked only when Hildreth-Lu is chosen and OPT_B was on
    // in the remembered model.
    bool ticked = !(chosen == 2 && model_has(OPT_B));
    // The check is wired by hand instead of through pack_switch, which would give it a row of its
    // own; it has to sit beside the third radio.
    g_object_set_data(G_OBJECT(fine), "opt", GUINT_TO_POINTER((guint) OPT_B));
    g_signal_connect(G_OBJECT(fine), "toggled", G_CALLBACK(reverse_option_callback), sr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fine), ticked);
    // A new check is unticked, so setting it to unticked emits no signal and OPT_B would be missed
    // without this direct write.
    set_bit(sr, OPT_B, !ticked);
    companion(r[2], fine, nullptr);
}

// Entry 0 clears both bits, 1 sets OPT_X and 2 sets OPT_E. The entries in panel_radios have to
// keep that order, and it maps the bits back the same way.
void re_method_changed(GtkComboBox *combo, selector *sr)
{
    int k = gtk_combo_box_get_active(combo);
    set_bit(sr, OPT_E, k == 2);
    set_bit(sr, OPT_X, k == 1);
}

void panel_radios(selector *sr)
{
    auto r = radio_group(sr, {{_("Fixed effects"), 0}, {_("Random effects"), OPT_U}},
                         model_has(OPT_U) ? 1 : 0);
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const char *c : {N_("Swamy-Arora"), N_("Swamy-Arora / Baltagi-Chang"), N_("Nerlove")}) {
        combo_box_append_text(combo, _(c));
    }
    // a revised model keeps its method
    int k = model_has(OPT_E) ? 2 : model_has(OPT_X) ? 1 : 0;
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), k);
    // The signal is connected afterwards, so the bits are set by a direct call. That may happen
    // with fixed effects chosen, too; remember_options removes both bits at OK when OPT_U is off.
    re_method_changed(GTK_COMBO_BOX(combo), sr);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(select_re_method), sr);
    companion(r[1], combo, nullptr);
}

void maximum_radios(selector *sr)
{
    vbox_add_vwedge(sr->vbox);
    auto r = radio_group(sr, {{_("Automatic maximum"), 0}, {_("Specified maximum"), OPT_M}}, 0);
    // The value is kept in extra[1] and can be edited only while the second radio, which carries
    // OPT_M, is chosen.
    sr->extra[1] = spin(0, 1e10, 0.01, 0.1, 1, 1);
    companion(r[1], sr->extra[1], nullptr);
}

void quantreg_radios(selector *sr)
{
    auto r = radio_group(sr, {{_("Compute standard errors"), 0},
                              {_("Compute confidence intervals"), OPT_I}},
                         0);
    // The spin holds the confidence level itself, from 0.7 to 0.99 and starting at 0.9, not α.
    sr->extra[1] = spin(0.7, 0.99, 0.01, 0.1, 2, 0.9);
    companion(r[1], sr->extra[1], _("1 - α ="));
}

// ---- check boxes ----

void mp_bits_changed(GtkComboBox *combo, gpointer)
{
    int k = gtk_combo_box_get_active(combo);
    // GTK reports -1 when no entry is active, and shifting by a negative count is undefined. Valid
    // entries 0 to 4 give 256, 512, 1024, 2048 and 4096 bits.
    if (k >= 0) {
        libset_set_int(MP_BITS, 256 << k);
    }
}

void mpols_row(selector *sr)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Bits per floating-point value")), FALSE,
                       FALSE, 5);
    GtkWidget *combo = gtk_combo_box_text_new();
    int active = 0;
    for (int i = 0; i < 5; i++) {
        gchar *s = g_strdup_printf("%d", 256 << i);
        combo_box_append_text(combo, s);
        g_free(s);
        // A current setting that matches no entry is shown as the first one. The handler is
        // connected after the combo is set, so building the row does not change the library
        // setting.
        if ((256 << i) == get_mp_bits()) {
            active = i;
        }
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(mp_bits_changed), nullptr);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
}

void quadrature_row(selector *sr)
{
    vbox_add_vwedge(sr->vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Quadrature points")), FALSE, FALSE, 5);
    sr->extra[0] = spin(3, 64, 1, 1, 0, 8);
    gtk_box_pack_start(GTK_BOX(hbox), sr->extra[0], FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
    // No check goes with this bit: the number of points always applies, so the option is turned on
    // along with the row.
    sr->opts |= OPT_G;
}

void coint_switches(selector *sr)
{
    GtkWidget *b = check(_("Test down from maximum lag order"));
    GtkWidget *hbox = pack_switch(b, sr, false, 0, OPT_E);
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const char *c : {N_("AIC"), N_("BIC"), N_("t-statistic")}) {
        combo_box_append_text(combo, _(c));
    }
    // The test-down box starts unticked, so the combo starts disabled. vector_orders ignores it in
    // that state and otherwise reads it from slot 7 by position.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    gtk_widget_set_sensitive(combo, FALSE);
    sensitize_conditional_on(combo, b);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    sr->extra[7] = combo;
    plain_switch(sr, _("Skip initial DF tests"), OPT_S, false);
    plain_switch(sr, _("Show details of regressions"), OPT_V, sel_mem.verbose);
    seasonals_switch(sr);
}

void arima_switches(selector *sr)
{
    vbox_add_vwedge(sr->vbox);
    GtkWidget *c = check(_("Include a constant"));
    // The remembered wish for a constant is the tick, and the 1 marks the box as reversed, so a
    // wish of 1 starts with OPT_N cleared.
    GtkWidget *hbox = pack_switch(c, sr, sel_mem.arma_const, 1, OPT_N);
    GtkWidget *v = nullptr;
    if (sr->ci == ARIMA) {
        v = check(_("Show details of iterations"));
        // This check shares the row of the constant, so it gets its bit, handler and starting
        // value here; pack_switch would open a new row.
        g_object_set_data(G_OBJECT(v), "opt", GUINT_TO_POINTER((guint) OPT_V));
        g_signal_connect(G_OBJECT(v), "toggled", G_CALLBACK(option_callback), sr);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v), sel_mem.verbose);
        set_bit(sr, OPT_V, sel_mem.verbose);
        gtk_box_pack_start(GTK_BOX(hbox), v, TRUE, TRUE, 0);
        sr->hessian_check = reversed_switch(sr, _("Parameter covariance matrix via Hessian"),
                                            OPT_G, sel_mem.arma_hessian);
    }
    sr->xdiff_check = reversed_switch(sr, _("Difference the independent variables"), OPT_Y,
                                      sel_mem.arima_xdiff);
    // Differencing the regressors matters only if the series itself is differenced, by d or
    // seasonally by D, and only with the native estimator.
    gtk_widget_set_sensitive(sr->xdiff_check,
                             (sel_mem.arima_d > 0 || sel_mem.arima_D > 0) && !sel_mem.arma_x12);
    if (sr->ci == ARIMA) {
        sr->x12_check = plain_switch(sr, _("Use X-12-ARIMA"), OPT_X, sel_mem.arma_x12);
        // Connected after the box has its starting tick, so x12a_vs_native_opts does not run while
        // the option area is still being built.
        g_signal_connect(G_OBJECT(sr->x12_check), "toggled", G_CALLBACK(x12a_vs_native_opts),
                         sr);
    }
}

void garch_switches(selector *sr)
{
    robust_row(sr);
    reversed_switch(sr, _("Include a constant"), OPT_N, sel_mem.garch_const);
    details_switch(sr);
    plain_switch(sr, _("Standardize the residuals"), OPT_Z, model_has(OPT_Z));
    plain_switch(sr, _("Use Fiorentini et al algorithm"), OPT_F, model_has(OPT_F));
}

void var_switches(selector *sr)
{
    // VLAGSEL shares the other boxes but gets no robust row, and so no combo.
    if (sr->ci == VAR) {
        robust_row(sr);
    }
    reversed_switch(sr, _("Include a constant"), OPT_N, sel_mem.varconst);
    plain_switch(sr, _("Include a trend"), OPT_T, sel_mem.vartrend);
    seasonals_switch(sr);
}

void dpanel_switches(selector *sr)
{
    time_dummies_switch(sr);
    plain_switch(sr, _("Include levels equations (GMM-SYS)"), OPT_L, model_has(OPT_L));
    // Either source is enough to tick these boxes: the last accepted dialog or the options of the
    // remembered model.
    plain_switch(sr, _("Collapse instruments"), OPT_C, sel_mem.dpd_coll || model_has(OPT_C));
    plain_switch(sr, _("Asymptotic standard errors"), OPT_A, sel_mem.dpd_asy || model_has(OPT_A));
    plain_switch(sr, _("DPD-style initial covariance matrix"), OPT_X,
                 sel_mem.dpd_dpd || model_has(OPT_X));
}

} // namespace

// Maps estimator variants to the code of the dialog that serves them, such as IV_GMM to TSLS or
// OPROBIT to PROBIT. A code not listed comes back unchanged.
int selector_code_for_core(int ci)
{
    switch (ci) {
    case FE_LOGISTIC: return LOGISTIC;
    case OLOGIT: case MLOGIT: return LOGIT;
    case OPROBIT: case REPROBIT: return PROBIT;
    case IV_LIML: case IV_GMM: return TSLS;
    case PANEL_WLS: case PANEL_B: return PANEL;
    case COUNTMOD: return POISSON;
    default: return ci;
    }
}

GtkWidget *pack_switch(GtkWidget *b, selector *sr, int checked, int reversed, sikvo_opt bit)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    g_object_set_data(G_OBJECT(b), "opt", GUINT_TO_POINTER((guint) bit));
    g_signal_connect(G_OBJECT(b), "toggled",
                     reversed ? G_CALLBACK(reverse_option_callback) : G_CALLBACK(option_callback),
                     sr);
    // The bit is set here because a box that starts unticked emits no signal. For a reversed box,
    // checked 0 turns the bit on and checked 1 turns it off.
    set_bit(sr, bit, reversed ? !checked : checked);
    gtk_box_pack_start(GTK_BOX(hbox), b, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 0);
    // This emits "toggled" with the handler already connected, which writes the same value for the
    // bit once more.
    if (checked) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
    }
    // The row is returned so that callers can put a combo, a button or another check beside the
    // box.
    return hbox;
}

// The box starts unticked with its bit cleared. Whether w follows the box is left to the caller,
// as nothing here ties the two together.
GtkWidget *pack_switch_with_extra(GtkWidget *b, selector *sr, sikvo_opt bit, GtkWidget *w,
                                  const char *label)
{
    GtkWidget *hbox = pack_switch(b, sr, 0, 0, bit);
    if (label != nullptr) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 5);
    }
    gtk_box_pack_start(GTK_BOX(hbox), w, TRUE, TRUE, 0);
    return hbox;
}

void select_re_method(GtkComboBox *combo, selector *sr)
{
    re_method_changed(combo, sr);
}

int want_radios(selector *sr)
{
    switch (sr->ci) {
    case AR1: case DPANEL: case HECKIT: case LOGISTIC: case LOGIT: case PANEL: case PCA:
    case PROBIT: case QUANTREG: case SCATTERS: case XTAB: case VarOmit: case FE_LOGISTIC:
    case KUPOD:
        return 1;
    case ADD:
        // Only an OLS model offers a choice of method when adding variables.
        return model_ci(sr) == OLS;
    case OMIT:
        // Here the answer has a side effect: for a HECKIT model the Wald test is the one method,
        // so its bit is set and no radios are shown.
        if (model_ci(sr) == HECKIT) {
            sr->opts |= OPT_W;
            return 0;
        }
        return 1;
    default:
        return 0;
    }
}

void build_selector_radios(selector *sr)
{
    switch (sr->ci) {
    case ADD: add_radios(sr); break;
    case AR1: ar1_radios(sr); break;
    case DPANEL:
        radio_group(sr, {{_("One-step estimation"), 0}, {_("Two-step estimation"), OPT_T}},
                    (sel_mem.dpd_2step || model_has(OPT_T)) ? 1 : 0);
        break;
    case HECKIT:
        radio_group(sr, {{_("Maximum likelihood estimation"), 0}, {_("2-step estimation"), OPT_T}},
                    model_has(OPT_T) ? 1 : 0);
        break;
    case LOGISTIC: case FE_LOGISTIC: maximum_radios(sr); break;
    case LOGIT: case PROBIT:
        radio_group(sr, {{_("Show slopes at mean"), 0}, {_("Show p-values"), OPT_P}},
                    sel_mem.lp_pvals ? 1 : 0);
        break;
    case OMIT: case VarOmit: omit_radios(sr); break;
    case PANEL:
        // When OPT_H is already set in the option word, the choice between fixed and random
        // effects is not shown.
        if (!(sr->opts & OPT_H)) {
            panel_radios(sr);
        }
        break;
    case PCA:
        radio_group(sr, {{_("Use correlation matrix"), 0}, {_("Use covariance matrix"), OPT_C}}, 0);
        break;
    case QUANTREG: quantreg_radios(sr); break;
    case KUPOD: kupod_block(sr); break;
    case SCATTERS:
        radio_group(sr, {{_("Use points"), 0}, {_("Use lines"), OPT_O}}, 0);
        break;
    case XTAB:
        radio_group(sr, {{_("Plain numerical values"), 0}, {_("Show row percentages"), OPT_R},
                         {_("Show column percentages"), OPT_C}},
                    0);
        break;
    default: break;
    }
}

void build_selector_switches(selector *sr)
{
    int ci = sr->ci;
    switch (ci) {
    case REPROBIT:
        quadrature_row(sr);
        details_switch(sr);
        break;
    case BIPROBIT: case HECKIT: case LOGIT: case PROBIT: case TOBIT: case OLOGIT: case MLOGIT:
    case OPROBIT:
        robust_row(sr);
        details_switch(sr);
        break;
    case DURATION: case INTREG: case COUNTMOD: case QUANTREG:
        robust_row(sr);
        break;
    case MIDASREG:
        robust_row(sr);
        plain_switch(sr, _("Prefer NLS via Levenberg-Marquardt"), OPT_L, model_has(OPT_L));
        break;
    case LOGISTIC: case FE_LOGISTIC: case TSLS: case WLS:
        robust_row(sr);
        break;
    case OLS:
        robust_row(sr);
        // Time dummies are offered for OLS only when the data are a panel, that is, stacked time
        // series.
        if (dataset->structure == STACKED_TIME_SERIES) {
            time_dummies_switch(sr);
        }
        break;
    case PANEL:
        robust_row(sr);
        time_dummies_switch(sr);
        break;
    case GARCH: garch_switches(sr); break;
    case VAR: case VLAGSEL: var_switches(sr); break;
    case VECM: case COINT2:
        plain_switch(sr, _("Show details of regressions"), OPT_V, sel_mem.verbose);
        seasonals_switch(sr);
        break;
    case COINT: coint_switches(sr); break;
    case CORR: {
        GtkWidget *b = plain_switch(sr, _("Ensure uniform sample size"), OPT_N, false);
        // With two series or fewer the box is disabled. tail_and_options clears OPT_N if it is
        // still disabled at OK, so a tick made earlier has no effect then.
        gtk_widget_set_sensitive(b, varlist_row_count(sr, SR_RIGHT1, nullptr) > 2);
        sr->extra[0] = b;
        break;
    }
    case DPANEL: dpanel_switches(sr); break;
    case HSK: reversed_switch(sr, _("Variance equation includes squares"), OPT_N, true); break;
    case PANEL_WLS: plain_switch(sr, _("Iterated weighted least squares"), OPT_I, false); break;
    case MPOLS: mpols_row(sr); break;
    // The box is reversed and starts unticked, so OPT_S is on until the user asks for all
    // statistics.
    case SUMMARY: case Fsummary: reversed_switch(sr, _("Show all statistics"), OPT_S, false); break;
    case XTAB: plain_switch(sr, _("Show zeros explicitly"), OPT_Z, false); break;
    case GR_BOX: plain_switch(sr, _("Show interval for median"), OPT_O, false); break;
    case ThreeDPlot: plain_switch(sr, _("Make plot interactive"), OPT_I, true); break;
    case ARIMA: case ALAGSEL: arima_switches(sr); break;
    default: break;
    }
}

// ---- the robust variant button ----

int cluster_option_is_active(GtkWidget *w)
{
    // The button's label is the only record of the choice, so it is compared with the translated
    // word. The combo is ruled out first, since it has no such label.
    return w != nullptr && gtk_widget_get_sensitive(w) && GTK_IS_BUTTON(w) &&
           !GTK_IS_COMBO_BOX(w) &&
           g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), _("Cluster")) == 0;
}

void hc_config(GtkWidget *button, selector *sr)
{
    int ci = sr->ci;
    // Without clustering there is nothing to choose between, so the click goes straight to the
    // preferences.
    if (!cluster_possible(ci)) {
        preferences_dialog(6, nullptr, sr->dialog);
        return;
    }
    bool regular = !ml_robust_code(ci);
    int flags = 0;
    if (sel_mem.cluster_var[0] != '\0') {
        // The remembered name may belong to a dataset that is no longer open. If it is not found
        // it is forgotten; otherwise the button's label decides whether clustering is preselected.
        int v = current_series_index(dataset, sel_mem.cluster_var);
        if (v > 0) {
            flags = cluster_option_is_active(sr->robust_combo) ? (int) OPT_C : 0;
        } else {
            sel_mem.cluster_var[0] = '\0';
        }
    }
    // The dialog gets the name buffer itself, so a chosen variable is kept in sel_mem. Result 1
    // means clustering and 0 the standard variant; any other result leaves the label alone.
    int ret = hc_config_dialog(sel_mem.cluster_var, (sikvo_opt) flags, regular, sr->dialog);
    if (ret == 1) {
        gtk_button_set_label(GTK_BUTTON(button), _("Cluster"));
    } else if (ret == 0) {
        // For the regular estimators the variant itself can be changed, so the preferences open
        // next. The others just get the standard label back.
        if (regular) {
            gtk_button_set_label(GTK_BUTTON(button), get_default_hc_string(ci));
            preferences_dialog(6, nullptr, sr->dialog);
        } else {
            gtk_button_set_label(GTK_BUTTON(button), get_default_hc_string(ci));
        }
    }
}

void selector_register_hc_choice(void)
{
    selector *sr = open_selector;
    // Does nothing when no dialog is open or the open one has no variant widget, so it may be
    // called at any time.
    if (sr == nullptr || sr->robust_combo == nullptr) {
        return;
    }
    const char *name = get_default_hc_string(sr->ci);
    if (GTK_IS_COMBO_BOX(sr->robust_combo)) {
        GtkComboBox *c = GTK_COMBO_BOX(sr->robust_combo);
        // Removing the active entry would lose the selection, so the position is saved and
        // restored. Entry 0 is replaced in place, which keeps "HAC" at position 1.
        int k = gtk_combo_box_get_active(c);
        combo_box_remove(c, 0);
        combo_box_prepend_text(c, name);
        gtk_combo_box_set_active(c, k);
    } else {
        gtk_button_set_label(GTK_BUTTON(sr->robust_combo), name);
    }
}
