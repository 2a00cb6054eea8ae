// The option combos of the selection dialog (mutually exclusive options:
// estimators, deterministic cases, distributions, GMM steps) and the
// handlers that keep the ARIMA and GARCH order widgets consistent.
#include <cstring>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "sikvo.h"

namespace {

// Builds the row holding the drop-down that suits sr->ci and keeps the choice as option bits in
// sr->opts. build_selector_combo picks the row: combos described by an opt_combo_spec are handed a
// pointer to sr->opts, while the plain text combos write their bits through set_from_index, once
// when built and again on each "changed" signal. The specs and iters_optim are shared by
// successive dialogs, so optp is pointed at the current selector before a combo is made. The
// callbacks in the second half adjust the ARIMA and GARCH widgets when a related one changes.
const int arma_vals[] = {0, (int) OPT_C};
const char *arma_strs[] = {N_("Exact Maximum Likelihood"), N_("Conditional Maximum Likelihood"),
                           nullptr};
// Values and labels pair up by position, so both arrays must be edited together. A value of 0
// means the entry sets no bit: here entry 1, "test with constant", is the choice without an
// option.
const int eg_vals[] = {(int) OPT_N, 0, (int) OPT_T, (int) OPT_R};
const char *eg_strs[] = {N_("test without constant"), N_("test with constant"),
                         N_("with constant and trend"), N_("with constant and quadratic trend"),
                         nullptr};
// The position matters beyond the pairing with jo_strs: sel_mem.jcase is used directly as the
// index of the entry to preselect.
const int jo_vals[] = {(int) OPT_N, (int) OPT_R, 0, (int) OPT_A, (int) OPT_T};
const char *jo_strs[] = {N_("No constant"), N_("Restricted constant"),
                         N_("Unrestricted constant"), N_("Restricted trend"),
                         N_("Unrestricted trend"), nullptr};

// The order is tied to export_strs and to the FMT_ constants below; moving an entry means updating
// all three.
const int export_vals[] = {(int) OPT_C, (int) OPT_P, (int) OPT_Z, (int) OPT_B, (int) OPT_D,
                           (int) OPT_R, (int) OPT_M, (int) OPT_S, (int) OPT_J, (int) OPT_G};
const char *export_strs[] = {N_("CSV"), N_("GeoJSON"), N_("sikvo datafile (.sdx)"),
                             N_("sikvo binary datafile (.sdxb)"), N_("sikvo database (.bin)"),
                             N_("space separated (R-friendly)"), N_("Octave"), N_("Stata"),
                             N_("JMulTi"), N_("PcGive"), nullptr};
// Positions in export_vals, not option bits: 1 is OPT_P, 4 is OPT_D, 8 is OPT_J and 9 is OPT_G.
// They are used for masking entries and choosing the default.
enum { FMT_GEOJSON = 1, FMT_DB = 4, FMT_JMULTI = 8, FMT_PCGIVE = 9 };

// The null first member is optp, filled in with &sr->opts just before the combo is created.
opt_combo_spec arma_spec = {nullptr, arma_vals, arma_strs};
opt_combo_spec export_spec = {nullptr, export_vals, export_strs};
opt_combo_spec eg_spec = {nullptr, eg_vals, eg_strs};
opt_combo_spec jo_spec = {nullptr, jo_vals, jo_strs};

// 0 BHHH, 1 BFGS, 2 L-BFGS-B.
int iters_optim = 1;

// Clears before setting, so a bit present in both masks ends up set. set_from_index relies on
// this.
void set_bits(selector *sr, sikvo_opt on, sikvo_opt off)
{
    sr->opts = (sr->opts & ~off) | on;
}

// Entry k of a plain combo sets bits[k] and clears the others.
void set_from_index(selector *sr, int k, const sikvo_opt *bits, int n)
{
    // Gathers the whole group first so that the previous choice is dropped. With count_bits and k
    // = 2, OPT_N and OPT_M are both cleared and OPT_M is set again.
    sikvo_opt all = 0;
    for (int i = 0; i < n; i++) {
        all |= bits[i];
    }
    // An index out of range, such as the -1 GTK returns when no entry is active, leaves the whole
    // group cleared.
    set_bits(sr, (k >= 0 && k < n) ? bits[k] : 0, all);
}

// The order of these three tables must follow the labels passed to bits_combo in
// build_selector_combo; 0 stands for the first, default entry.
const sikvo_opt duration_bits[] = {0, OPT_E, OPT_L, OPT_Z};
const sikvo_opt count_bits[] = {0, OPT_N, OPT_M};
const sikvo_opt gmm_bits[] = {0, OPT_T, OPT_I};

void set_duration_option(GtkComboBox *c, selector *sr)
{
    // The last argument must be the length of the table, since it bounds both the clearing loop
    // and the index check.
    set_from_index(sr, gtk_combo_box_get_active(c), duration_bits, 4);
}

void set_count_data_option(GtkComboBox *c, selector *sr)
{
    set_from_index(sr, gtk_combo_box_get_active(c), count_bits, 3);
}

void set_gmm_est_option(GtkComboBox *c, selector *sr)
{
    set_from_index(sr, gtk_combo_box_get_active(c), gmm_bits, 3);
}

// The Hessian check box is usable only with entry 0, exact maximum likelihood. While the X-12 box
// is ticked its state is left as x12a_vs_native_opts set it.
void arma_estimator_switch(GtkComboBox *c, gpointer)
{
    // The selector travels as object data because the signal's own user pointer is null for this
    // combo.
    selector *sr = (selector *) g_object_get_data(G_OBJECT(c), "selector");
    if (sr == nullptr || sr->hessian_check == nullptr) {
        return;
    }
    if (sr->x12_check == nullptr ||
        !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sr->x12_check))) {
        gtk_widget_set_sensitive(sr->hessian_check, gtk_combo_box_get_active(c) == 0);
    }
}

void call_iters_dialog(GtkWidget *, GtkComboBox *combo)
{
    selector *sr = (selector *) g_object_get_data(G_OBJECT(combo), "selector");
    // ALAGSEL shares the ARIMA combo, so it takes the ARIMA defaults too.
    int ci = sr->ci == ALAGSEL ? ARIMA : sr->ci;
    int maxit = 0, lmem = 0;
    double tol = 0;
    // BHHH is proposed only for conditional maximum likelihood, entry 1; otherwise the dialog
    // starts from BFGS, or from L-BFGS-B if the library setting asks for it.
    if (gtk_combo_box_get_active(combo) == 1 && ci == ARIMA) {
        iters_optim = 0;
        maxit = libset_get_int(BHHH_MAXITER);
        tol = libset_get_double(BHHH_TOLER);
    } else {
        iters_optim = 1;
        BFGS_defaults(&maxit, &tol, ci);
        lmem = libset_get_int(LBFGS_MEM);
        if (libset_get_bool(USE_LBFGS)) {
            iters_optim = 2;
        }
    }
    if (maxit < 1) {
        maxit = 1000;
    }
    // Cancelling leaves the library settings and sr->opts as they were; only iters_optim keeps the
    // value proposed above.
    if (iter_control_dialog(&iters_optim, &maxit, &tol, &lmem, sr->dialog) == -1) {
        return;
    }
    int err = 0;
    // Both BFGS variants share one iteration limit and tolerance; BHHH has its own pair.
    if (iters_optim > 0) {
        err = libset_set_int(BFGS_MAXITER, maxit) || libset_set_double(BFGS_TOLER, tol);
    } else {
        err = libset_set_int(BHHH_MAXITER, maxit) || libset_set_double(BHHH_TOLER, tol);
    }
    if (iters_optim == 2) {
        err = err || libset_set_int(LBFGS_MEM, lmem);
        sr->opts |= OPT_L;
    } else {
        sr->opts &= ~OPT_L;
    }
    if (err) {
        errbox(_("Error setting values"));
    }
}

GtkWidget *combo_row(selector *sr, const char *label, GtkWidget *combo)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    if (label != nullptr) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(label), FALSE, FALSE, 5);
    }
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(sr->vbox), hbox, FALSE, FALSE, 5);
    // The box is returned so that a caller can pack more into the row, as arma_combo_row does with
    // its button.
    return hbox;
}

// A plain text combo whose entries stand for bits[k].
GtkWidget *bits_combo(selector *sr, std::initializer_list<const char *> labels, int active,
                      const sikvo_opt *bits, GCallback cb)
{
    GtkWidget *c = gtk_combo_box_text_new();
    for (const char *l : labels) {
        combo_box_append_text(c, _(l));
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), active);
    // The entry was made active before the handler is connected, so no signal records it; the
    // starting bits have to be written here.
    set_from_index(sr, active, bits, (int) labels.size());
    g_signal_connect(G_OBJECT(c), "changed", cb, sr);
    return c;
}

// Map data are exported as GeoJSON, which the formats without room for
// the geometry cannot hold; the database takes annual, quarterly and
// monthly series only.
void export_combo_row(selector *sr)
{
    // Slot 0 holds the count and the masked positions follow, which leaves room for three.
    int masked[4] = {0};
    int deflt = 0;
    if (dataset_get_mapfile(dataset) != nullptr) {
        masked[0] = 3;
        masked[1] = FMT_DB;
        masked[2] = FMT_JMULTI;
        masked[3] = FMT_PCGIVE;
        deflt = FMT_GEOJSON;
    } else {
        bool db_ok = dataset->pd == 1 ||
                     (dataset->structure == TIME_SERIES && (dataset->pd == 4 || dataset->pd == 12));
        // The increment raises the count and yields the slot to fill. Weekly data give {2, 1, 4}:
        // two entries masked, GeoJSON and the database.
        masked[++masked[0]] = FMT_GEOJSON;
        if (!db_ok) {
            masked[++masked[0]] = FMT_DB;
        }
    }
    export_spec.optp = &sr->opts;
    combo_row(sr, _("Select format"), sikvo_opts_combo_masked(&export_spec, deflt, masked));
}

bool model_has(sikvo_opt bit)
{
    // Tests the options remembered in sel_mem, not those of the open dialog, to preselect the
    // earlier choice.
    return (sel_mem.model_opt & bit) != 0;
}

void arma_combo_row(selector *sr)
{
    arma_spec.optp = &sr->opts;
    GtkWidget *c = sikvo_opts_combo_full(&arma_spec, model_has(OPT_C) ? 1 : 0, nullptr,
                                         G_CALLBACK(arma_estimator_switch), nullptr);
    // Must come before the direct call below, which looks the selector up under this key.
    g_object_set_data(G_OBJECT(c), "selector", sr);
    GtkWidget *hbox = combo_row(sr, nullptr, c);
    GtkWidget *b = gtk_button_new_from_stock("gtk-preferences");
    g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(call_iters_dialog), c);
    gtk_box_pack_start(GTK_BOX(hbox), b, FALSE, FALSE, 5);
    // Brings the Hessian check box into line with the preselected estimator, since no "changed"
    // signal has done so.
    arma_estimator_switch(GTK_COMBO_BOX(c), nullptr);
}

} // namespace

void reset_iters_choice(void)
{
    iters_optim = libset_get_bool(USE_LBFGS) ? 2 : 1;
}

// Must list the same codes as the cases of build_selector_combo, which adds nothing for the
// others.
int want_combo(int ci)
{
    return ci == ARIMA || ci == COINT || ci == COINT2 || ci == DURATION || ci == VECM ||
           ci == ExportData || ci == ALAGSEL || ci == IV_GMM || ci == COUNTMOD;
}

void build_selector_combo(selector *sr)
{
    switch (sr->ci) {
    case ARIMA: case ALAGSEL: arma_combo_row(sr); break;
    case COINT:
        eg_spec.optp = &sr->opts;
        combo_row(sr, nullptr, sikvo_opts_combo(&eg_spec, 1));
        break;
    case COINT2: case VECM:
        jo_spec.optp = &sr->opts;
        combo_row(sr, nullptr, sikvo_opts_combo(&jo_spec, sel_mem.jcase));
        break;
    case DURATION: {
        // The first matching bit wins; with none remembered, k is 0 and Weibull is shown.
        int k = model_has(OPT_E) ? 1 : model_has(OPT_L) ? 2 : model_has(OPT_Z) ? 3 : 0;
        combo_row(sr, _("Distribution:"),
                  bits_combo(sr, {N_("Weibull"), N_("Exponential"), N_("Log-logistic"),
                                  N_("Log-normal")},
                             k, duration_bits, G_CALLBACK(set_duration_option)));
        break;
    }
    case COUNTMOD: {
        int k = model_has(OPT_M) ? 2 : model_has(OPT_N) ? 1 : 0;
        combo_row(sr, _("Distribution:"),
                  bits_combo(sr, {N_("Poisson"), N_("NegBin 2"), N_("NegBin 1")}, k, count_bits,
                             G_CALLBACK(set_count_data_option)));
        break;
    }
    case IV_GMM: {
        int k = model_has(OPT_I) ? 2 : model_has(OPT_T) ? 1 : 0;
        combo_row(sr, nullptr,
                  bits_combo(sr, {N_("One-step estimation"), N_("Two-step estimation"),
                                  N_("Iterated estimation")},
                             k, gmm_bits, G_CALLBACK(set_gmm_est_option)));
        break;
    }
    case ExportData: export_combo_row(sr); break;
    default: break;
    }
}

// ---- ARIMA and GARCH order widgets ----

GtkWidget *arma_aux_label(int ci, int i)
{
    const char *s = i == 0 ? _("Non-seasonal")
                    : i == 1 ? _("Seasonal")
                    : (ci == ALAGSEL ? _("Maxima") : _("Orders"));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(s), FALSE, FALSE, 0);
    return hbox;
}

namespace {

// The spin and the text entry are alternatives: ticking the button enables the entry and disables
// the spin, and unticking reverses it. A null widget is skipped.
void toggle_order(GtkToggleButton *b, GtkWidget *spin, GtkWidget *entry)
{
    bool on = gtk_toggle_button_get_active(b);
    if (spin != nullptr) {
        gtk_widget_set_sensitive(spin, !on);
    }
    if (entry != nullptr) {
        gtk_widget_set_sensitive(entry, on);
    }
}

int spin_int(GtkWidget *w)
{
    // A slot that is empty or holds another kind of widget counts as 0, so callers need not test
    // first.
    return (w != nullptr && GTK_IS_SPIN_BUTTON(w))
               ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0;
}

bool differencing(selector *sr)
{
    // Slots 1 and 6 are both looked at; a nonzero order in either one is enough.
    return spin_int(sr->extra[1]) != 0 || spin_int(sr->extra[6]) != 0;
}

} // namespace

void toggle_p(GtkToggleButton *b, selector *sr)
{
    toggle_order(b, sr->extra[0], sr->extra[3]);
}

void toggle_q(GtkToggleButton *b, selector *sr)
{
    toggle_order(b, sr->extra[2], sr->extra[4]);
}

void arima_callback(GtkSpinButton *, selector *sr)
{
    if (sr->xdiff_check == nullptr) {
        return;
    }
    bool x12 = sr->x12_check != nullptr &&
               gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sr->x12_check));
    if (x12) {
        return; // X-12-ARIMA differences the regressors itself
    }
    // Differencing the regressors applies only if some order of differencing is set and the
    // right-hand list has rows.
    bool ok = differencing(sr) && varlist_row_count(sr, SR_RIGHT1, nullptr) > 0;
    gtk_widget_set_sensitive(sr->xdiff_check, ok);
}

void x12a_vs_native_opts(GtkToggleButton *b, selector *sr)
{
    bool x12 = gtk_toggle_button_get_active(b);
    if (sr->hessian_check != nullptr) {
        gtk_widget_set_sensitive(sr->hessian_check, !x12);
    }
    if (sr->xdiff_check != nullptr) {
        if (x12) {
            // The box is ticked and then locked, so that it shows what X-12-ARIMA does. Unticking
            // X-12 unlocks it but does not restore an earlier unticked state.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sr->xdiff_check), TRUE);
            gtk_widget_set_sensitive(sr->xdiff_check, FALSE);
        } else {
            gtk_widget_set_sensitive(sr->xdiff_check, differencing(sr));
        }
    }
}

// Here slots 0 and 1 of sr->extra hold the two GARCH orders p and q, unlike their use in the ARIMA
// callbacks.
void garch_spin_check(GtkSpinButton *spin, selector *sr)
{
    GtkWidget *ps = sr->extra[0], *qs = sr->extra[1];
    int p = spin_int(ps), q = spin_int(qs);
    // The sum is held to 5 by lowering the spin the user did not touch: raising p from 2 to 3 with
    // q = 3 brings q down to 2.
    if (p + q > 5) {
        GtkWidget *other = GTK_WIDGET(spin) == ps ? qs : ps;
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(other), spin_int(other) - 1);
    } else if (p >= 1 && q == 0) {
        // A positive p needs q of at least 1, so q is raised rather than p refused.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(qs), 1);
    }
}
