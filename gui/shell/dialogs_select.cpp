// Small blocking dialogs shared by several windows: choosing a series, a
// named list or a string, the iteration controls of an optimiser and the
// name of a new object.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib/gi18n.h>

#include "dialogs.h"
#include "base_utils.h"
#include "dlgutils.h"
#include "gui_hooks.h"
#include "helpfiles.h"
#include "sikvo.h"

namespace {

// DIALOG_BLOCKING is added to whatever flags come in, so showing the returned window runs its own
// loop and gtk_widget_show_all() comes back only once the window is destroyed. The functions below
// rely on this: they build the dialog completely, show it last, and then read a result that a
// handler has left in a struct on their own stack.
GtkWidget *blocking_dialog(const char *title, GtkWidget *parent, int flags = 0)
{
    return sikvo_dialog_new(title, parent, DIALOG_BLOCKING | flags);
}

// Returns the row, so that a caller can pack more widgets to the right of the label, as
// iter_spin_row() does.
GtkWidget *label_row(GtkWidget *vbox, const char *text)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(text), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    return hbox;
}

GtkWidget *content(GtkWidget *dlg) { return gtk_dialog_get_content_area(GTK_DIALOG(dlg)); }
GtkWidget *action_area(GtkWidget *dlg) { return gtk_dialog_get_action_area(GTK_DIALOG(dlg)); }

// Cancel destroys the dialog without touching data, so a result preset to -1 survives it. The
// handler given for OK has to store its result and destroy the dialog itself; until it does, the
// dialog stays open.
GtkWidget *default_ok(GtkWidget *dlg, GCallback handler, gpointer data)
{
    cancel_delete_button(action_area(dlg), dlg);
    GtkWidget *ok = ok_button(action_area(dlg));
    g_signal_connect(G_OBJECT(ok), "clicked", handler, data);
    gtk_widget_grab_default(ok);
    return ok;
}

// ---- choosing a series ----

struct var_choice {
    GtkWidget *dialog;  // borrowed
    GtkWidget *combo;   // borrowed
    int result;
};

// "optnum" picks the entry of vals to set or clear. In a radio group both the button going off and
// the one coming on emit "toggled", so with vals {1, 2} a move from the first to the second clears
// 1 and sets 2. The single check button of type 2 carries no "optnum", which reads back as 0 and
// picks vals[0].
void dialog_option_callback(GtkToggleButton *b, dialog_opts *opts)
{
    int i = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "optnum"));
    if (gtk_toggle_button_get_active(b)) {
        *opts->optp |= opts->vals[i];
    } else {
        *opts->optp &= ~opts->vals[i];
    }
}

// The combo holds names, so the choice is turned back into a series number here; with no active
// row the result is -1. vc lives on the stack of the waiting function and is still valid, as that
// function's loop returns only after this handler has finished.
void set_var_from_combo(GtkWidget *, var_choice *vc)
{
    gchar *name = combo_box_get_active_text(vc->combo);
    vc->result = name != nullptr ? series_index(dataset, name) : -1;
    g_free(name);
    gtk_widget_destroy(vc->dialog);
}

// Type 2 gives one check button, other types a radio group of n. Nothing here writes *optp: the
// first radio button starts out active without a signal, so the caller has to preset *optp to
// match what is shown.
void add_dialog_options(GtkWidget *vbox, dialog_opts *opts)
{
    if (opts->type == 2) {
        GtkWidget *b = gtk_check_button_new_with_label(_(opts->strs[0]));
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(dialog_option_callback), opts);
        pack_in_hbox(b, vbox, 5);
        return;
    }
    GtkWidget *inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GSList *group = nullptr;
    for (int i = 0; i < opts->n; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, _(opts->strs[i]));
        // GTK puts each new button at the head of the group's list, so the head has to be fetched
        // again before the next button joins.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(b), "optnum", GINT_TO_POINTER(i));
        gtk_box_pack_start(GTK_BOX(inner), b, FALSE, FALSE, 0);
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(dialog_option_callback), opts);
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), inner, FALSE, FALSE, 10);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
}

// ---- choosing a list or a string ----

void set_listname(GtkComboBox *box, char *name)
{
    // The text is a copy owned by this function. Without an active row it is null and name keeps
    // what it held; otherwise at most VNAMELEN - 1 bytes and a terminator are written.
    gchar *s = combo_box_get_active_text(box);
    if (s != nullptr) {
        g_strlcpy(name, s, VNAMELEN);
    }
    g_free(s);
}

// active follows the combo while the dialog is open; result takes it over only on OK, so Cancel
// still yields -1 after the selection has been changed.
struct index_choice {
    GtkWidget *dialog;  // borrowed
    int active;
    int result;
};

void combo_set_retval(GtkComboBox *box, index_choice *ic) { ic->active = gtk_combo_box_get_active(box); }

void index_choice_ok(GtkWidget *, index_choice *ic)
{
    ic->result = ic->active;
    gtk_widget_destroy(ic->dialog);
}

// ---- iteration controls ----

struct iter_info {
    GtkWidget *dialog;      // borrowed
    // Null when *optim is 0 on entry; the check button whose handler uses it is not made then
    // either.
    GtkWidget *lmem_spin;   // borrowed, or null
    int *optim;             // borrowed
    double *tol;            // borrowed
    // The tolerance is mantissa times ten to the power of minus exponent: 2.5 and 8 stand for
    // 2.5e-8.
    double mantissa;
    int exponent;
    bool tol_touched;
    int result;
};

// The choice is stored at once, not on OK: 2 when ticked, 1 when not. The memory size can be
// edited only in the first case.
void bfgs_mode_callback(GtkToggleButton *b, iter_info *ii)
{
    bool lbfgs = gtk_toggle_button_get_active(b);
    *ii->optim = lbfgs ? 2 : 1;
    gtk_widget_set_sensitive(ii->lmem_spin, lbfgs);
}

void tol_mantissa_changed(GtkSpinButton *b, iter_info *ii)
{
    ii->mantissa = gtk_spin_button_get_value(b);
    ii->tol_touched = true;
}

void tol_exponent_changed(GtkSpinButton *b, iter_info *ii)
{
    ii->exponent = gtk_spin_button_get_value_as_int(b);
    ii->tol_touched = true;
}

// The tolerance is computed from its two parts only when the user has
// changed one of them, so OK alone keeps the caller's value exactly.
void iter_control_callback(GtkWidget *, iter_info *ii)
{
    if (ii->tol_touched) {
        *ii->tol = ii->mantissa * pow(10.0, -ii->exponent);
    }
    ii->result = 0;
    gtk_widget_destroy(ii->dialog);
}

// The value is set before the caller can connect "value-changed", so filling in the control does
// not count as an edit by the user. For the tolerance this is what keeps tol_touched false.
GtkWidget *iter_spin_row(GtkWidget *vbox, const char *label, double val, double lo, double hi,
                         double step, int digits)
{
    GtkWidget *hbox = label_row(vbox, label);
    GtkWidget *spin = gtk_spin_button_new_with_range(lo, hi, step);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), digits);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), val);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
    return spin;
}

// Splits by way of the printed form: 2.5e-8 prints as "2.50000e-08", which gives *m = 2.5 and *k =
// 8. Printing also settles the carry, as 9.999999e-7 becomes "1.00000e-06" and the mantissa stays
// below 10. A tolerance of zero gives 0 and 0.
void split_tolerance(double tol, double *m, int *k)
{
    char buf[32];
    g_ascii_formatd(buf, sizeof buf, "%.5e", tol);
    char *e = strchr(buf, 'e');
    *k = e != nullptr ? -atoi(e + 1) : 0;
    if (e != nullptr) {
        *e = '\0';
    }
    *m = g_ascii_strtod(buf, nullptr);
}

// ---- object names ----

struct name_info {
    GtkWidget *dialog;  // borrowed
    GtkWidget *entry;   // borrowed
    char *name;         // borrowed: at least VNAMELEN bytes
    int type;
    int result;
};

void activate_show(GtkToggleButton *b, int *show) { *show = gtk_toggle_button_get_active(b); }

// A non-zero answer from the validator means the name is refused; the dialog then stays open with
// the text as typed, and ni->name is untouched.
void name_entry_finalize(GtkWidget *, name_info *ni)
{
    const char *text = gtk_entry_get_text(GTK_ENTRY(ni->entry));
    if (gui_hooks.gui_validate_varname(text, ni->type, ni->dialog)) {
        return;
    }
    g_strlcpy(ni->name, text, VNAMELEN);
    ni->result = 0;
    gtk_widget_destroy(ni->dialog);
}

} // namespace

// Returns the number of the chosen series, or -1 on Cancel or for a null or empty list. list[0] is
// the count and the series numbers follow it. opts may be null; its bits change as the buttons are
// toggled, whether or not OK follows.
int select_var_from_list_with_opt(const int *list, const char *label, dialog_opts *opts,
                                  int hcode, GtkWidget *parent)
{
    g_return_val_if_fail(list != nullptr && list[0] > 0, -1);
    gchar *title = g_strdup_printf("sikvo: %s", _("select variable"));
    var_choice vc = {blocking_dialog(title, parent), nullptr, -1};
    g_free(title);
    GtkWidget *vbox = content(vc.dialog);
    label_row(vbox, label);
    vc.combo = gtk_combo_box_text_new();
    for (int i = 1; i <= list[0]; i++) {
        combo_box_append_text(vc.combo, dataset->varname[list[i]]);
    }
    // Preselects the last series: {3, 5, 7, 9} fills rows 0 to 2, and row 2 is series 9.
    gtk_combo_box_set_active(GTK_COMBO_BOX(vc.combo), list[0] - 1);
    pack_in_hbox(vc.combo, vbox, 5);
    if (opts != nullptr) {
        add_dialog_options(vbox, opts);
    }
    default_ok(vc.dialog, G_CALLBACK(set_var_from_combo), &vc);
    if (hcode != 0) {
        context_help_button(action_area(vc.dialog), hcode);
    }
    gtk_widget_show_all(vc.dialog);
    return vc.result;
}

int select_var_from_list(const int *list, const char *label, GtkWidget *parent)
{
    return select_var_from_list_with_opt(list, label, nullptr, 0, parent);
}

// Returns 0 on OK and -1 on Cancel or when another dialog is already open. listname follows the
// selection while the dialog is up, so it counts as an answer only together with 0.
int select_list_dialog(char *listname)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    index_choice ic = {blocking_dialog(nullptr, nullptr), 0, -1};
    GtkWidget *vbox = content(ic.dialog);
    label_row(vbox, _("Choose named list"));
    GtkWidget *combo = gtk_combo_box_text_new();
    GList *names = user_var_names_for_type(TYPE_LIST);
    for (GList *l = names; l != nullptr; l = l->next) {
        combo_box_append_text(combo, (const char *) l->data);
    }
    g_list_free(names);
    // Connected before the first row is made active, so that this selection already copies the
    // first name and OK works without a change by the user.
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(set_listname), listname);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    pack_in_hbox(combo, vbox, 5);
    default_ok(ic.dialog, G_CALLBACK(index_choice_ok), &ic);
    gtk_widget_show_all(ic.dialog);
    return ic.result < 0 ? -1 : 0;
}

int combo_selector_dialog(GList *list, const char *msg, int deflt, GtkWidget *parent)
{
    index_choice ic = {blocking_dialog(nullptr, parent), deflt, -1};
    GtkWidget *vbox = content(ic.dialog);
    label_row(vbox, msg);
    GtkWidget *combo = gtk_combo_box_text_new();
    for (GList *l = list; l != nullptr; l = l->next) {
        combo_box_append_text(combo, (const char *) l->data);
    }
    // No handler is connected yet, so this selection goes unreported; ic.active was started at
    // deflt to agree with it.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), deflt);
    g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(combo_set_retval), &ic);
    pack_in_hbox(combo, vbox, 5);
    default_ok(ic.dialog, G_CALLBACK(index_choice_ok), &ic);
    gtk_widget_show_all(ic.dialog);
    return ic.result;
}

// Returns 0 on OK, -1 on Cancel or if the dialog is already up. *maxit, *optim and *lmem are
// written as their controls change, while *tol waits for OK.
int iter_control_dialog(int *optim, int *maxit, double *tol, int *lmem, GtkWidget *parent)
{
    static GtkWidget *dlg = nullptr;
    if (dlg != nullptr) {
        gtk_window_present(GTK_WINDOW(dlg));
        return -1;
    }
    iter_info ii = {};
    ii.optim = optim;
    ii.tol = tol;
    ii.result = -1;
    int code0 = *optim;
    dlg = ii.dialog = blocking_dialog(_("sikvo: iteration controls"), parent);
    // Resets the static pointer when the window goes, so that the next call builds a new dialog
    // instead of presenting a dead one.
    g_signal_connect(G_OBJECT(dlg), "destroy", G_CALLBACK(gtk_widget_destroyed), &dlg);
    split_tolerance(*tol, &ii.mantissa, &ii.exponent);
    GtkWidget *vbox = content(dlg);
    label_row(vbox, *optim ? _("BFGS maximizer") : _("BHHH maximizer"));
    GtkWidget *spin = iter_spin_row(vbox, _("Maximum iterations:"), *maxit, 100, 100000, 100, 0);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(set_int_from_spin), maxit);
    spin = iter_spin_row(vbox, _("Convergence tolerance:"), ii.mantissa, 1, 9.99, 0.01, 2);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(tol_mantissa_changed), &ii);
    GtkWidget *hbox = gtk_widget_get_parent(spin);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new("E-"), FALSE, FALSE, 0);
    GtkWidget *espin = gtk_spin_button_new_with_range(2, 14, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(espin), ii.exponent);
    gtk_box_pack_start(GTK_BOX(hbox), espin, FALSE, FALSE, 5);
    g_signal_connect(G_OBJECT(espin), "value-changed", G_CALLBACK(tol_exponent_changed), &ii);
    if (*optim != 0) {
        hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
        GtkWidget *check = gtk_check_button_new_with_label(_("Use L-BFGS-B, memory size:"));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), *optim == 2);
        ii.lmem_spin = gtk_spin_button_new_with_range(3, 20, 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(ii.lmem_spin), *lmem);
        gtk_widget_set_sensitive(ii.lmem_spin, *optim == 2);
        g_signal_connect(G_OBJECT(ii.lmem_spin), "value-changed", G_CALLBACK(set_int_from_spin),
                         lmem);
        g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(bfgs_mode_callback), &ii);
        gtk_box_pack_start(GTK_BOX(hbox), check, FALSE, FALSE, 5);
        gtk_box_pack_start(GTK_BOX(hbox), ii.lmem_spin, FALSE, FALSE, 5);
        gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    }
    default_ok(dlg, G_CALLBACK(iter_control_callback), &ii);
    if (code0 == 1) {
        context_help_button(action_area(dlg), BFGS_CONFIG);
    }
    gtk_widget_show_all(dlg);
    return ii.result;
}

// Returns 0 with the accepted name in name, or -1 with name unchanged. name also supplies the
// initial text, fully selected so that typing replaces it. *show is read for the initial tick and
// written at each toggle.
int object_name_entry_dialog(char *name, int type, const char *label, int *show,
                             GtkWidget *parent)
{
    name_info ni = {blocking_dialog(_("sikvo: name variable"), parent), nullptr, name, type, -1};
    GtkWidget *vbox = content(ni.dialog);
    if (label != nullptr) {
        GtkWidget *l = gtk_label_new(_(label));
        gtk_label_set_justify(GTK_LABEL(l), GTK_JUSTIFY_CENTER);
        pack_in_hbox(l, vbox, 5);
    }
    ni.entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(ni.entry), VNAMELEN - 1);
    gtk_entry_set_width_chars(GTK_ENTRY(ni.entry), VNAMELEN - 1);
    gtk_entry_set_text(GTK_ENTRY(ni.entry), name);
    gtk_editable_select_region(GTK_EDITABLE(ni.entry), 0, -1);
    gtk_entry_set_activates_default(GTK_ENTRY(ni.entry), TRUE);
    pack_in_hbox(ni.entry, vbox, 5);
    if (show != nullptr && type != TYPE_STRING && type != 24) {
        const char *txt = type == TYPE_SCALAR ? _("show scalars window") : _("show icons window");
        GtkWidget *b = gtk_check_button_new_with_label(txt);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *show);
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(activate_show), show);
        pack_in_hbox(b, vbox, 5);
    }
    default_ok(ni.dialog, G_CALLBACK(name_entry_finalize), &ni);
    // Has to come before the show, which does not return until the dialog is gone.
    gtk_window_set_keep_above(GTK_WINDOW(ni.dialog), TRUE);
    gtk_widget_show_all(ni.dialog);
    return ni.result;
}
