// The model dialog of regularised least squares: its block of
// widgets, whose choices go into a bundle that the "kupod" add-on reads,
// and the advanced settings behind "Advanced...".
#include <cmath>
#include <cstring>
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "dlgutils.h"
#include "selector.h"
#include "selector_priv.h"

namespace {

// Puts the widgets for a penalised regression into the dialog and turns their state into a bundle
// of settings. kupod_block builds the rows, taking starting values from the previous bundle
// through the two default functions, and stores the widgets in sr->extra. parse_kupod_block later
// empties the bundle and writes it again from those widgets, so kupod_block has to run first. The
// advanced settings live in a second bundle, from which the values that apply are copied at each
// parse.
sikvo_bundle *kupod_bundle = nullptr;   // kept for the run
sikvo_bundle *kupod_adv = nullptr;      // made by the first "Advanced..."

// Slots in sr->extra. K_ESTIM is slot 0, which clear_vars also looks at, but it blanks that slot
// just for an entry, and a combo box is not one.
enum { K_ESTIM, K_ALPHA, K_LFRAC, K_NLAMBDA, K_FOLDS, K_FOLDTYPE };

GtkWidget *row(selector *sr)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 2);
    return hbox;
}

void pack(GtkWidget *hbox, GtkWidget *w) { gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 5); }

void gap(selector *sr)
{
    GtkWidget *w = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(w, -1, 6);
    gtk_box_pack_start(GTK_BOX(sr->vbox), w, FALSE, FALSE, 0);
}

GtkWidget *spin(double value, double lo, double hi, double step, double page, int digits)
{
    GtkWidget *s = gtk_spin_button_new_with_range(lo, hi, step);
    // GTK sets the page step to ten times the step, which for alpha would be 1, its whole range;
    // the caller's page replaces it.
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(s), step, page);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(s), (guint) digits);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    return s;
}

// A null bundle, a missing key and a failed read all give 0, so callers can treat unset switches
// as off.
int bundle_int(const sikvo_bundle *b, const char *key)
{
    int err = 0;
    int v = b != nullptr && sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_int(b, key, &err) : 0;
    return err ? 0 : v;
}

void estimator_row(selector *sr)
{
    gap(sr);
    GtkWidget *hbox = row(sr);
    pack(hbox, gtk_label_new(_("Estimator")));
    GtkWidget *combo = gtk_combo_box_text_new();
    for (const char *s : {N_("LASSO"), N_("Ridge"), N_("Elastic net")}) {
        combo_box_append_text(combo, _(s));
    }
    int eid = kupod_int_default("eid");
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), eid);
    pack(hbox, combo);
    pack(hbox, gtk_label_new("\u03b1 ="));
    GtkWidget *alpha = spin(kupod_scalar_default("alpha"), 0, 1, 0.1, 0.1, 1);
    gtk_widget_set_sensitive(alpha, eid == 2);
    pack(hbox, alpha);
    sr->extra[K_ESTIM] = combo;
    sr->extra[K_ALPHA] = alpha;
    // Connected after set_active and after both slots are filled, because kupod_estim_switch reads
    // the alpha widget from sr->extra.
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(kupod_estim_switch), sr);
}

void lambda_rows(selector *sr)
{
    gap(sr);
    int multi = kupod_int_default("multi");
    GtkWidget *hbox = row(sr);
    GtkWidget *single = gtk_radio_button_new_with_label(nullptr, _("Single \u03bb-fraction"));
    pack(hbox, single);
    GtkWidget *lfrac = spin(kupod_scalar_default("lfrac"), 0, 1, 0.001, 0.1, 3);
    pack(hbox, lfrac);
    hbox = row(sr);
    GtkWidget *several = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(single),
                                                                     _("Multiple \u03bb values"));
    pack(hbox, several);
    GtkWidget *nlambda = spin(kupod_int_default("nlambda"), 4, 100, 1, 10, 0);
    pack(hbox, nlambda);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(multi ? several : single), TRUE);
    // Starting sensitivity is set by hand, since a toggled signal comes only with a change.
    gtk_widget_set_sensitive(lfrac, !multi);
    gtk_widget_set_sensitive(nlambda, multi);
    sensitize_conditional_on(lfrac, single);
    sensitize_conditional_on(nlambda, several);
    sr->extra[K_LFRAC] = lfrac;
    sr->extra[K_NLAMBDA] = nlambda;

    GtkWidget *xv = gtk_check_button_new_with_label(_("Optimize via cross-validation"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(xv), kupod_int_default("xvalidate") != 0);
    gtk_widget_set_sensitive(xv, multi != 0);
    g_signal_connect(G_OBJECT(several), "toggled", G_CALLBACK(xvalidation_ok), xv);
    pack(row(sr), xv);

    hbox = row(sr);
    pack(hbox, gtk_label_new(_("Folds:")));
    GtkWidget *folds = spin(kupod_int_default("nfolds"), 4, 20, 1, 1, 0);
    pack(hbox, folds);
    pack(hbox, gtk_label_new(_("type:")));
    GtkWidget *ftype = gtk_combo_box_text_new();
    combo_box_append_text(ftype, _("contiguous"));
    combo_box_append_text(ftype, _("random"));
    gtk_combo_box_set_active(GTK_COMBO_BOX(ftype), kupod_int_default("randfolds") ? 1 : 0);
    pack(hbox, ftype);
    bool xv_on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(xv)) && multi;
    gtk_widget_set_sensitive(folds, xv_on);
    gtk_widget_set_sensitive(ftype, xv_on);
    sensitize_conditional_on(folds, xv);
    sensitize_conditional_on(ftype, xv);
    sr->extra[K_FOLDS] = folds;
    sr->extra[K_FOLDTYPE] = ftype;
}

// Compares with the translation of text, because the combo holds translated strings; text must be
// the same message that was appended.
bool combo_says(GtkWidget *combo, const char *text)
{
    gchar *s = combo_box_get_active_text(combo);
    bool same = s != nullptr && strcmp(s, _(text)) == 0;
    g_free(s);
    return same;
}

// The estimator's share of the bundle; 0 LASSO, 1 ridge, 2 elastic net.
int write_estimator(selector *sr)
{
    double alpha = gtk_spin_button_get_value(GTK_SPIN_BUTTON(sr->extra[K_ALPHA]));
    if (combo_says(sr->extra[K_ESTIM], "Ridge")) {
        sikvo_bundle_set_int(kupod_bundle, "ridge", 1);
        return 1;
    }
    // Elastic net at the ends of its range is stored as what it amounts to: alpha 1 returns 0 with
    // no key written, alpha 0 sets ridge. Only a value between, such as 0.5, leaves an alpha key.
    if (!combo_says(sr->extra[K_ESTIM], "Elastic net") || alpha == 1) return 0;
    if (alpha == 0) {
        sikvo_bundle_set_int(kupod_bundle, "ridge", 1);
        return 1;
    }
    sikvo_bundle_set_scalar(kupod_bundle, "alpha", alpha);
    return 2;
}

void write_advanced(int estimator, bool xvalidate)
{
    if (kupod_adv == nullptr) return;
    if (bundle_int(kupod_adv, "timer")) sikvo_bundle_set_int(kupod_bundle, "timer", 1);
    // Each estimator has its own switch: LASSO reads lccd, ridge reads rccd, and elastic net gets
    // 0.
    int ccd = estimator == 0 ? bundle_int(kupod_adv, "lccd") : (estimator == 1 ? bundle_int(kupod_adv, "rccd") : 0);
    sikvo_bundle_set_int(kupod_bundle, "ccd", ccd ? 1 : 0);
    // The rest concerns cross-validation, so without it neither the seed nor the other two keys
    // are copied.
    if (!xvalidate) return;
    sikvo_bundle_set_int(kupod_bundle, "use_1se", bundle_int(kupod_adv, "use_1se"));
    if (bundle_int(kupod_adv, "set_seed")) {
        int err = 0;
        sikvo_bundle_set_scalar(kupod_bundle, "seed", sikvo_bundle_get_scalar(kupod_adv, "seed", &err));
    } else {
        sikvo_bundle_delete_data(kupod_bundle, "seed");
    }
    sikvo_bundle_set_int(kupod_bundle, "no_mpi", bundle_int(kupod_adv, "no_mpi"));
}

} // namespace

int kupod_int_default(const char *key)
{
    if (kupod_bundle != nullptr && sikvo_bundle_has_key(kupod_bundle, key)) {
        return bundle_int(kupod_bundle, key);
    }
    if (strcmp(key, "multi") == 0) return 1;
    if (strcmp(key, "nlambda") == 0) return 25;
    if (strcmp(key, "nfolds") == 0) return 10;
    // No code here stores eid; it is worked out from what write_estimator left: ridge set gives 1,
    // an alpha key gives 2, neither gives 0.
    if (strcmp(key, "eid") == 0) {
        if (bundle_int(kupod_bundle, "ridge")) return 1;
        return kupod_bundle != nullptr && sikvo_bundle_has_key(kupod_bundle, "alpha") ? 2 : 0;
    }
    return 0;
}

double kupod_scalar_default(const char *key)
{
    int err = 0;
    if (kupod_bundle != nullptr && sikvo_bundle_has_key(kupod_bundle, key)) {
        double x = sikvo_bundle_get_scalar(kupod_bundle, key, &err);
        if (!err) return x;
    }
    if (strcmp(key, "lfrac") == 0) return 0.5;
    if (strcmp(key, "alpha") == 0) return 1.0;
    return 0;
}

void kupod_estim_switch(GtkComboBox *combo, selector *sr)
{
    GtkWidget *alpha = sr->extra[K_ALPHA];
    int which = gtk_combo_box_get_active(combo);
    if (which == 0 || which == 1) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(alpha), which == 0 ? 1.0 : 0.0);
        gtk_widget_set_sensitive(alpha, FALSE);
        return;
    }
    double a = gtk_spin_button_get_value(GTK_SPIN_BUTTON(alpha));
    // Elastic net needs a value strictly between the ends that the other two choices set, so 0 or
    // 1 becomes 0.5 while 0.3 is kept.
    if (a == 0 || a == 1) gtk_spin_button_set_value(GTK_SPIN_BUTTON(alpha), 0.5);
    gtk_widget_set_sensitive(alpha, TRUE);
}

void xvalidation_ok(GtkToggleButton *radio, GtkWidget *check)
{
    gtk_widget_set_sensitive(check, gtk_toggle_button_get_active(radio));
}

void call_kupod_advanced(GtkWidget *, selector *sr)
{
    // Built once with the switches off, so later openings start from the same bundle. The seed is
    // filled in but is not copied to the run until set_seed is on.
    if (kupod_adv == nullptr) {
        kupod_adv = sikvo_bundle_new();
        for (const char *k : {"lccd", "rccd", "use_1se", "timer", "set_seed", "no_mpi"}) {
            sikvo_bundle_set_int(kupod_adv, k, 0);
        }
        sikvo_bundle_set_scalar(kupod_adv, "seed", (double) sikvo_rand_get_seed());
    }
    kupod_advanced_dialog(kupod_adv, sr->dialog);
}

// Hands out the pointer itself, which is null before the first kupod_block and whose content is
// replaced by the next parse.
sikvo_bundle *selector_get_kupod_bundle(void) { return kupod_bundle; }

void kupod_block(selector *sr)
{
    if (kupod_bundle == nullptr) kupod_bundle = sikvo_bundle_new();
    estimator_row(sr);
    lambda_rows(sr);
    GtkWidget *adv = gtk_button_new_with_label(_("Advanced..."));
    g_signal_connect(G_OBJECT(adv), "clicked", G_CALLBACK(call_kupod_advanced), sr);
    pack(row(sr), adv);
}

void parse_kupod_block(selector *sr)
{
    if (kupod_bundle == nullptr || sr->extra[K_ESTIM] == nullptr) return;
    // Emptied first because several keys are written only when on; a ridge or xvalidate left from
    // the last run would otherwise persist.
    sikvo_bundle_void_content(kupod_bundle);
    sikvo_bundle_set_int(kupod_bundle, "gui", 1);
    int estimator = write_estimator(sr);
    // Sensitivity stands for the radio choice here, so one of lfrac and nlambda is written, never
    // both.
    if (gtk_widget_is_sensitive(sr->extra[K_LFRAC])) {
        sikvo_bundle_set_scalar(kupod_bundle, "lfrac",
                                gtk_spin_button_get_value(GTK_SPIN_BUTTON(sr->extra[K_LFRAC])));
    } else {
        sikvo_bundle_set_int(kupod_bundle, "nlambda",
                             gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(sr->extra[K_NLAMBDA])));
    }
    // The folds widget stands for the check box: its sensitivity, not the box's state, decides
    // whether the cross-validation keys are written.
    bool xvalidate = gtk_widget_is_sensitive(sr->extra[K_FOLDS]);
    if (xvalidate) {
        sikvo_bundle_set_int(kupod_bundle, "xvalidate", 1);
        sikvo_bundle_set_int(kupod_bundle, "nfolds",
                             gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(sr->extra[K_FOLDS])));
        if (combo_says(sr->extra[K_FOLDTYPE], "random")) sikvo_bundle_set_int(kupod_bundle, "randfolds", 1);
    }
    write_advanced(estimator, xvalidate);
}
