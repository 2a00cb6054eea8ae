// The forecast dialogs, the confidence and bootstrap rows that other
// dialogs reuse, and the "Add observations" dialog.
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "obsbutton.h"
#include "sikvo.h"

namespace {

// Asks for a forecast range, a method and a confidence band, and answers through the caller's
// pointers and an int result, where -1 means nothing was accepted. forecast_dialog keeps one
// fcast_info on its stack; the row builders fill it and the signal handlers change it while the
// dialog is up. Row order matters: the variable selector precedes the method radios, which depend
// on it, and the band row then ties itself to the same selector. The forecast OK handlers store a
// result only once the destroy signal has set closed. The confidence and iteration rows need just
// a dialog and a target pointer.
const char *fcast_methods[] = {
    N_("automatic forecast (dynamic out of sample)"),
    N_("dynamic forecast"),
    N_("static forecast"),
    N_("recursive k-step ahead forecasts: k = "),
};

// Runs parallel to band_strs: position i here is the option bit for label i. Error bars have the
// value 0, so they are expressed by neither OPT_L nor OPT_F being set.
const int band_vals[] = {0, OPT_L, OPT_F};
const char *band_strs[] = {N_("error bars"), N_("low and high lines"), N_("shaded area"),
                           nullptr};
// Shared by every forecast dialog. Its optp is null until add_band_choice points it at the current
// caller's options, just before the combo is built.
opt_combo_spec band_spec = {nullptr, band_vals, band_strs};

// State of one open forecast dialog. It lives on the stack of forecast_dialog and the signal
// handlers hold its address, so it must outlast the dialog.
struct fcast_info {
    rsetting *rset;          // borrowed: freed with the dialog
    int method;
    int result;
    // The start observation on entry, to which adjust_fcast_t1 lowers the minimum again when the
    // recursive method is dropped for the static one.
    int t1_init;
    GtkWidget *radios[4];    // borrowed; null where not shown
    GtkWidget *form_combo;   // borrowed, or null
    GtkWidget *style_combo;  // borrowed, or null
    sikvo_opt *optp;         // borrowed
    // Set from the destroy signal, and the only evidence fcast_ok has that the dialog went away.
    bool closed;
};

void mark_closed(GtkWidget *, bool *closed) { *closed = true; }

bool is_time_series(void)
{
    return dataset->structure == TIME_SERIES || dataset->structure == SPECIAL_TIME_SERIES;
}

// Keeps the number of pre-forecast observations within what exists before the forecast start.
// Observations count from 0, so a start at index 40 leaves at most 40 earlier ones. Returns early
// while rset->data is null, since the start spinner is connected before the pre-forecast row
// exists and some dialogs have no such row.
void sync_pre_forecast(GtkAdjustment *start_adj, fcast_info *fi)
{
    auto *pre = (GtkAdjustment *) fi->rset->data;
    if (pre == nullptr) {
        return;
    }
    double t = gtk_adjustment_get_value(start_adj);
    if (gtk_adjustment_get_upper(pre) != t) {
        gtk_adjustment_set_upper(pre, t);
        // Lowering the upper bound does not move the current value, so a value of 50 with a start
        // at 40 has to be brought down to 40 explicitly.
        if (gtk_adjustment_get_value(pre) > t) {
            gtk_adjustment_set_value(pre, t);
        }
    }
}

// Position 1 is the parent series and position 0 the model's own dependent variable, so the bit
// stored on the combo is set for the first and cleared for the second.
void depvar_opt_changed(GtkComboBox *box, sikvo_opt *optp)
{
    sikvo_opt bit = (sikvo_opt) GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "opt"));
    if (gtk_combo_box_get_active(box) == 1) {
        *optp |= bit;
    } else {
        *optp &= ~bit;
    }
}

// Lets the user forecast either the dependent variable as modelled or the series it was derived
// from. Flag 16 marks a log and uses OPT_X; otherwise the variable is treated as a difference and
// OPT_I is used. The lookups are called for the parent name they write, which becomes the second
// entry.
GtkWidget *depvar_form_selector(GtkWidget *vbox, int flags, MODEL *pmod, sikvo_opt *optp)
{
    vbox_add_hsep(vbox);
    int dv = sikvo_model_get_depvar(pmod);
    char parent[VNAMELEN] = "";
    sikvo_opt bit;
    if (flags & 16) {
        series_is_log(dataset, dv, parent);
        bit = OPT_X;
    } else {
        is_standard_diff(dataset, dv, parent);
        bit = OPT_I;
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Produce forecast for")), FALSE, FALSE, 5);
    GtkWidget *combo = gtk_combo_box_text_new();
    combo_box_append_text(combo, dataset->varname[dv]);
    combo_box_append_text(combo, parent);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    g_object_set_data(G_OBJECT(combo), "opt", GINT_TO_POINTER((int) bit));
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(depvar_opt_changed), optp);
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    return combo;
}

// Choosing a radio button also emits "clicked" on the one that loses the selection, so the handler
// acts only for the button that is now active.
void set_method(GtkWidget *b, fcast_info *fi)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b))) {
        fi->method = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "action"));
    }
}

// Recursive forecasts estimate the model on the data before the start, so the start must leave
// enough observations for the coefficients. Without a model there is no such limit to apply.
void adjust_fcast_t1(GtkWidget *b, fcast_info *fi)
{
    MODEL *pmod = fi->rset->model;
    if (pmod == nullptr || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b))) {
        return;
    }
    GtkAdjustment *adj = fi->rset->start_adj;
    int method = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "action"));
    if (method == 3) {
        // With a sample starting at 0 and 3 coefficients tmin is 3: a start of 1 moves to 3,
        // leaving observations 0 to 2 for the first estimation.
        int tmin = pmod->t1 + pmod->ncoeff;
        if (gtk_adjustment_get_value(adj) < tmin) {
            gtk_adjustment_set_lower(adj, tmin);
            gtk_adjustment_set_value(adj, tmin);
        }
    } else if (gtk_adjustment_get_lower(adj) > fi->t1_init) {
        gtk_adjustment_set_lower(adj, fi->t1_init);
    }
}

// Makes the two dynamic radios available only when the parent series (position 1) is chosen. If
// the dependent variable itself is chosen, static is activated as well, because greying out a
// radio button does not deselect it.
void set_dynamic_ok(GtkComboBox *box, fcast_info *fi)
{
    bool level = gtk_combo_box_get_active(box) == 1;
    for (int i = 0; i < 2; i++) {
        gtk_widget_set_sensitive(fi->radios[i], level);
    }
    if (!level) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fi->radios[2]), TRUE);
    }
    for (int i = 2; i < 4; i++) {
        // The recursive radio exists only for some models, so its slot can be null.
        if (fi->radios[i] != nullptr) {
            gtk_widget_set_sensitive(fi->radios[i], TRUE);
        }
    }
}

void snap_to_static(GtkComboBox *box, fcast_info *fi)
{
    if (gtk_combo_box_get_active(box) == 0) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fi->radios[2]), TRUE);
    }
}

// Offers a choice of band style only for the parent series. For the dependent variable itself the
// style is forced to position 1, low and high lines, before the combo is greyed out.
void set_ci_choice(GtkComboBox *box, fcast_info *fi)
{
    if (gtk_combo_box_get_active(box) == 1) {
        gtk_widget_set_sensitive(fi->style_combo, TRUE);
    } else {
        gtk_combo_box_set_active(GTK_COMBO_BOX(fi->style_combo), 1);
        gtk_widget_set_sensitive(fi->style_combo, FALSE);
    }
}

void toggle_activate_fitvals(GtkAdjustment *adj, GtkWidget *check)
{
    gtk_widget_set_sensitive(check, gtk_adjustment_get_value(adj) > 0);
}

// Decides how many entries of fcast_methods are shown, and may add a row on the way: with flag 8
// and no selector yet it creates one and stores it in form_combo. The fourth, recursive method
// needs an OLS model and no variable selector.
int n_methods(fcast_info *fi, GtkWidget *vbox, int flags, MODEL *pmod)
{
    if (pmod == nullptr || fi->form_combo != nullptr) {
        return 3;
    }
    if (flags & 8) {
        fi->form_combo = depvar_form_selector(vbox, flags, pmod, fi->optp);
        return 3;
    }
    return pmod->ci == OLS ? 4 : 3;
}

// Builds one radio per method, with the index in fcast_methods doubling as the method code stored
// in fi->method. Flag 1 or 2 permits method 0, flag 2 permits method 1, and method 2 needs no
// flag. For example, flags of 1 give method 0 as the default and grey out method 1.
void add_method_radios(fcast_info *fi, GtkWidget *vbox, int flags, int *k)
{
    vbox_add_hsep(vbox);
    int n = n_methods(fi, vbox, flags, fi->rset->model);
    bool dyn = flags & (1 | 2);
    int deflt = dyn ? 0 : 2;
    // Set by hand, since each button's handlers are connected after its own initial activation and
    // so do not report the default.
    fi->method = deflt;
    // The selector that n_methods may add is packed by now, so it appears above the radios.
    GSList *group = nullptr;
    for (int i = 0; i < n; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, _(fcast_methods[i]));
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        fi->radios[i] = b;
        g_object_set_data(G_OBJECT(b), "action", GINT_TO_POINTER(i));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == deflt);
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_method), fi);
        GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        gtk_box_pack_start(GTK_BOX(hbox), b, FALSE, FALSE, 5);
        if (i >= 2) {
            g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(adjust_fcast_t1), fi);
        }
        if (i == 3 && k != nullptr) {
            GtkWidget *spin = gtk_spin_button_new_with_range(1, 50, 1);
            *k = 1;
            gtk_widget_set_sensitive(spin, FALSE);
            g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(set_int_from_spin), k);
            sensitize_conditional_on(spin, b);
            gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    }
    bool insensitive = false;
    if (!(flags & (1 | 2))) {
        gtk_widget_set_sensitive(fi->radios[0], FALSE);
        insensitive = true;
    }
    if (!(flags & 2)) {
        gtk_widget_set_sensitive(fi->radios[1], FALSE);
        insensitive = true;
    }
    // With flag 8, changing the variable can make dynamic forecasts possible or impossible, so the
    // radios follow the selector. No handler is needed to enable them when both were available
    // from the start.
    if (fi->form_combo != nullptr && (flags & 8)) {
        if (insensitive) {
            g_signal_connect(G_OBJECT(fi->form_combo), "changed", G_CALLBACK(set_dynamic_ok), fi);
        }
        if (!(flags & 2)) {
            g_signal_connect(G_OBJECT(fi->form_combo), "changed", G_CALLBACK(snap_to_static), fi);
        }
    }
}

// Adds the spinner for how many earlier observations to graph, and a fitted-values check that is
// usable only while that number is above 0.
void add_pre_forecast(fcast_info *fi, GtkWidget *vbox, int pmin, int pmax, int *p)
{
    vbox_add_hsep(vbox);
    GtkAdjustment *adj = nullptr;
    GtkWidget *row = option_spinbox(p, _("Number of pre-forecast observations to graph"), pmin,
                                    pmax, 0, &adj);
    gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 5);
    // Publishes the adjustment to sync_pre_forecast, which does nothing until this is set. The
    // call that follows applies the limit for the initial start, as no change signal has been sent
    // for it.
    fi->rset->data = adj;
    sync_pre_forecast(fi->rset->start_adj, fi);
    GtkWidget *check = sikvo_option_check_button(_("Show fitted values for pre-forecast range"),
                                                 fi->optp, OPT_H);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), (*fi->optp & OPT_H) != 0);
    gtk_widget_set_sensitive(check, *p > 0);
    g_signal_connect(G_OBJECT(adj), "value-changed", G_CALLBACK(toggle_activate_fitvals), check);
    pack_in_hbox(check, vbox, 0);
}

// Tells whether a confidence band row is offered. It is left out for logit and probit, for NLS
// models marked dynamic, and for MIDAS regressions unless their "umidas" value is non-zero. With
// no model it is offered.
bool shows_band(MODEL *pmod)
{
    if (pmod == nullptr) {
        return true;
    }
    if (pmod->ci == LOGIT || pmod->ci == PROBIT) {
        return false;
    }
    if (pmod->ci == NLS && sikvo_model_get_int(pmod, "dynamic") != 0) {
        return false;
    }
    return !(pmod->ci == MIDASREG && sikvo_model_get_int(pmod, "umidas") == 0);
}

// Adds the band style combo and, if conf is given, the confidence level. multi means the range on
// entry covers more than one observation; otherwise both style bits are cleared and the style
// starts at error bars.
void add_band_choice(fcast_info *fi, GtkWidget *vbox, bool multi, double *conf)
{
    int deflt = 0;
    if (multi) {
        deflt = (*fi->optp & OPT_L) ? 1 : (*fi->optp & OPT_F) ? 2 : 0;
    } else {
        *fi->optp &= ~(OPT_L | OPT_F);
    }
    vbox_add_hsep(vbox);
    band_spec.optp = fi->optp;
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Plot confidence interval using")), FALSE,
                       FALSE, 5);
    fi->style_combo = sikvo_opts_combo(&band_spec, deflt);
    gtk_box_pack_start(GTK_BOX(hbox), fi->style_combo, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    MODEL *pmod = fi->rset->model;
    // Connecting does not fire the handler, so it is called once first to match the selector's
    // present position. As the selector starts at 0, this overrides the default style with low and
    // high lines.
    if (multi && fi->form_combo != nullptr && pmod != nullptr && sikvo_is_simple_OLS(pmod)) {
        set_ci_choice(GTK_COMBO_BOX(fi->form_combo), fi);
        g_signal_connect(G_OBJECT(fi->form_combo), "changed", G_CALLBACK(set_ci_choice), fi);
    }
    if (conf != nullptr) {
        dialog_add_confidence_selector(fi->rset->dialog, conf, nullptr);
    }
}

// Reports the method only if set_obs_from_dialog ended the dialog. That may also have freed rset
// through the destroy handler, so nothing after the call may use it; fi itself is still valid on
// the caller's stack.
void fcast_ok(GtkWidget *b, fcast_info *fi)
{
    int method = fi->method;
    set_obs_from_dialog(b, fi->rset);
    // the range was accepted when the dialog went
    if (fi->closed) {
        fi->result = method;
    }
}

// Ties a row to the check box a dialog may have registered under "checkbox", setting its
// sensitivity now and on later toggles. Dialogs that register none are left alone, so a check box
// must be registered before the rows are added.
void dialog_rows_follow_check(GtkWidget *dlg, GtkWidget *row)
{
    auto *check = (GtkWidget *) g_object_get_data(G_OBJECT(dlg), "checkbox");
    if (check != nullptr) {
        gtk_widget_set_sensitive(row, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
        sensitize_conditional_on(row, check);
    }
}

// A labelled spin row of the dialog, following the dialog's check box.
void add_spin_row(GtkWidget *dlg, const char *label, GtkAdjustment *adj, int digits,
                  GCallback changed, gpointer target)
{
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 5);
    GtkWidget *spin = gtk_spin_button_new(adj, 1, digits);
    g_signal_connect(G_OBJECT(spin), "value-changed", changed, target);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    dialog_rows_follow_check(dlg, hbox);
}

// Connected to the error bars button only: the two buttons always change together, so its state
// gives the answer, 1 for bars and 0 for shading.
void set_style_from_radio(GtkToggleButton *b, int *style) { *style = gtk_toggle_button_get_active(b); }

struct simple_fc {
    rsetting *rset;  // borrowed
    int result;
    bool closed;
};

// Works like fcast_ok, with 0 as the success value because there is no method to report.
void simple_fcast_ok(GtkWidget *b, simple_fc *sf)
{
    set_obs_from_dialog(b, sf->rset);
    if (sf->closed) {
        sf->result = 0;
    }
}

struct addobs_info {
    GtkWidget *dialog;  // borrowed
    GtkWidget *spin;    // borrowed
    int result;
};

// The spinner must be read before the dialog is destroyed, since it is destroyed along with it.
void add_obs_ok(GtkWidget *, addobs_info *ai)
{
    ai->result = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(ai->spin));
    gtk_widget_destroy(ai->dialog);
}

void set_dim(GtkWidget *b, int *dim)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b))) {
        *dim = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "action"));
    }
}

} // namespace

// The handler gets data on each click of OK, so data must stay valid until the dialog is gone.
// Making OK the default lets Enter in an entry that activates the default trigger it.
GtkWidget *add_ok_and_cancel(GtkWidget *dlg, GCallback handler, gpointer data)
{
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", handler, data);
    gtk_widget_grab_default(ok);
    return bbox;
}

// Returns the chosen method, 0 to 3, or -1 if the dialog was cancelled or could not be made.
// Method and pre-forecast rows appear only for time series data, so otherwise the method stays 0.
int forecast_dialog(int t1min, int t1max, int *t1, int t2min, int t2max, int *t2, int *k,
                    int pmin, int pmax, int *p, int flags, sikvo_opt *optp, double *conf,
                    MODEL *pmod, GtkWidget *parent)
{
    fcast_info fi = {};
    fi.result = -1;
    fi.optp = optp;
    fi.t1_init = *t1;
    fi.rset = rset_new(0, nullptr, pmod, t1, t2, _("sikvo: forecast"), parent);
    if (fi.rset == nullptr) {
        return -1;
    }
    rsetting *rset = fi.rset;
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(rset->dialog));
    GtkWidget *box = obs_spinbox(rset, _("Forecast range:"), _("Start"), _("End"), t1min, t1max,
                                 *t1, t2min, t2max, *t2, 2);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, FALSE, 5);
    g_signal_connect(G_OBJECT(rset->start_adj), "value-changed", G_CALLBACK(sync_pre_forecast),
                     &fi);
    // Must run before add_method_radios: an existing selector limits the radios to three and stops
    // n_methods from adding a second one.
    if ((flags & 16) && pmod != nullptr) {
        fi.form_combo = depvar_form_selector(vbox, flags, pmod, optp);
    }
    if (is_time_series()) {
        add_method_radios(&fi, vbox, flags, k);
        add_pre_forecast(&fi, vbox, pmin, pmax, p);
    }
    if (shows_band(pmod)) {
        add_band_choice(&fi, vbox, *t2 > *t1, conf);
    }
    GtkWidget *bbox = add_ok_and_cancel(rset->dialog, G_CALLBACK(fcast_ok), &fi);
    context_help_button(bbox, FCAST);
    // fcast_ok depends on this flag being set during destruction. It is kept in fi rather than in
    // rset because rset is freed by the same signal.
    g_signal_connect(G_OBJECT(rset->dialog), "destroy", G_CALLBACK(mark_closed), &fi.closed);
    g_signal_connect(G_OBJECT(rset->dialog), "destroy", G_CALLBACK(free_rsetting), rset);
    gtk_widget_show_all(rset->dialog);
    // The handlers work on locals of this function, so the result is valid only because showing
    // the dialog does not return until it has closed.
    return fi.result;
}

// Sets a range and returns 0, or returns -1 on refusal. With 100 observations and a sample ending
// at index 89, the range offered is 90 to 99.
int simple_forecast_dialog(int *t1, int *t2, GtkWidget *parent)
{
    int last = dataset->n - 1;
    // The sample reaches the last observation, so only a range inside it is possible. Both ends
    // are written before the question is asked, and so change even if the answer is no.
    if (dataset->t2 >= last) {
        *t1 = dataset->t1;
        *t2 = dataset->t2;
        int resp = yes_no_dialog(_("sikvo: forecast"),
                                 _("No out-of-sample observations are available.\n"
                                   "Show \"forecast\" information for the estimation sample?"),
                                 parent);
        return resp == SIKVO_YES ? 0 : -1;
    }
    simple_fc sf = {rset_new(0, nullptr, nullptr, t1, t2, _("sikvo: forecast"), parent), -1,
                    false};
    if (sf.rset == nullptr) {
        return -1;
    }
    *t1 = dataset->t2 + 1;
    *t2 = last;
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(sf.rset->dialog));
    GtkWidget *box = obs_spinbox(sf.rset, _("Forecast range:"), _("Start"), _("End"), *t1, last,
                                 *t1, *t1, last, *t2, 2);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, FALSE, 5);
    add_ok_and_cancel(sf.rset->dialog, G_CALLBACK(simple_fcast_ok), &sf);
    g_signal_connect(G_OBJECT(sf.rset->dialog), "destroy", G_CALLBACK(mark_closed), &sf.closed);
    g_signal_connect(G_OBJECT(sf.rset->dialog), "destroy", G_CALLBACK(free_rsetting), sf.rset);
    gtk_widget_show_all(sf.rset->dialog);
    return sf.result;
}

// Adds a spinner for the confidence level, from 0.60 to 0.99, that writes to conf. A non-null
// style also adds a choice between shading (0) and error bars (non-zero).
void dialog_add_confidence_selector(GtkWidget *dlg, double *conf, int *style)
{
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    add_spin_row(dlg, "1 - α =", gtk_adjustment_new(*conf, 0.60, 0.99, 0.01, 0.1, 0), 2,
                 G_CALLBACK(set_double_from_spin), conf);
    if (style == nullptr) {
        return;
    }
    GtkWidget *shaded = gtk_radio_button_new_with_label(nullptr, _("shaded area"));
    GtkWidget *bars = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(shaded),
                                                                  _("error bars"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(*style ? bars : shaded), TRUE);
    g_signal_connect(G_OBJECT(bars), "toggled", G_CALLBACK(set_style_from_radio), style);
    for (GtkWidget *b : {shaded, bars}) {
        dialog_rows_follow_check(dlg, pack_in_hbox(b, vbox, 0));
    }
}

// From the minimum of 499 the step of 500 gives 999, 1499 and so on, so that iterations plus one
// stays a multiple of 500.
void dialog_add_iters_spin(GtkWidget *dlg, int *iters)
{
    add_spin_row(dlg, "bootstrap iterations", gtk_adjustment_new(*iters, 499, 999999, 500, 500, 0),
                 0, G_CALLBACK(set_int_from_spin), iters);
}

// Returns the number entered, where 0 is a valid answer, or -1 if the dialog is closed without OK.
// For stacked time series with allow_dim above 0 and a dim pointer, the dimension choice takes the
// place of the blurb.
int add_obs_dialog(const char *blurb, int allow_dim, int *dim, GtkWidget *parent)
{
    addobs_info ai = {sikvo_dialog_new(_("Add observations"), parent,
                                       DIALOG_MODAL | DIALOG_BLOCKING),
                      nullptr, -1};
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(ai.dialog));
    if (dataset->structure == STACKED_TIME_SERIES && allow_dim > 0 && dim != nullptr) {
        const char *dims[] = {_("in the cross-sectional dimension"), _("in the time dimension")};
        GSList *group = nullptr;
        for (int i = 0; i < 2; i++) {
            GtkWidget *b = gtk_radio_button_new_with_label(group, dims[i]);
            group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
            g_object_set_data(G_OBJECT(b), "action", GINT_TO_POINTER(i));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == 0);
            // The handler runs on clicks only, so dim keeps the caller's value until the user
            // picks a button.
            g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_dim), dim);
            pack_in_hbox(b, vbox, 0);
        }
    } else if (blurb != nullptr) {
        pack_in_hbox(gtk_label_new(blurb), vbox, 5);
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Number of observations to add:")), FALSE,
                       FALSE, 5);
    ai.spin = gtk_spin_button_new_with_range(0, 10000, 1);
    gtk_entry_set_activates_default(GTK_ENTRY(ai.spin), TRUE);
    gtk_box_pack_start(GTK_BOX(hbox), ai.spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    add_ok_and_cancel(ai.dialog, G_CALLBACK(add_obs_ok), &ai);
    gtk_widget_show_all(ai.dialog);
    return ai.result;
}
