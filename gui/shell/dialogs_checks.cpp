// Generic option dialogs: check boxes, radio buttons and one spin button.
//
// Callers describe their choices with arrays and ints that they own; the
// handlers write into those variables as the user works, so on Cancel they
// hold the last state shown. The call returns once the dialog is gone.
#include <cstring>
#include <vector>
#include <glib/gi18n.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "winstack.h"
#include "selector.h"
#include "helpfiles.h"

namespace {
// An extra widget to be placed under the check box at check_extra_pos by
// the next check-box dialog.
int check_extra_pos = -1;
// Null means that nothing is waiting. It is cleared once the widget has been packed, so an extra
// serves one dialog only.
GtkWidget *check_extra = nullptr;

GtkWidget *add_label_line(GtkWidget *vbox, const char *label)
{
    return pack_in_hbox(gtk_label_new(label), vbox, 5);
}

void add_separator(GtkWidget *vbox, int padding)
{
    GtkWidget *sep = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(vbox), sep, FALSE, FALSE, padding);
}

// Under the box: a registered extra widget, or for a "Perron-Qu" box the
// dependence on the box above it.
void place_check_dependents(GtkWidget *vbox, const std::vector<GtkWidget *> &boxes, const char **opts,
                            const int *active, int i)
{
    // Called after boxes[i] has been filled. A registered extra comes first: if there is one for
    // this box, the "Perron-Qu" rule is not looked at.
    if (check_extra != nullptr && check_extra_pos == i) {
        gtk_box_pack_start(GTK_BOX(vbox), check_extra, TRUE, TRUE, 0);
        // Sets the state for the opening of the dialog; the next call ties it to the box for later
        // changes.
        gtk_widget_set_sensitive(check_extra, active[i] > 0);
        sensitize_conditional_on(check_extra, boxes[i]);
        check_extra = nullptr;
        // The box now owns the widget, so the registration must go, or the next dialog would try
        // to pack the same widget again.
        check_extra_pos = -1;
    } else if (i > 0 && strstr(opts[i], "Perron-Qu") != nullptr) {
        // The label is matched before translation, so the rule works in every language, and i > 0
        // ensures that there is a box above. With active = {0, 1} and such a label second, the
        // second box starts greyed out because active[0] is 0; this line leaves active[1] at 1.
        gtk_widget_set_sensitive(boxes[i], active[i - 1] > 0);
        sensitize_conditional_on(boxes[i], boxes[i - 1]);
    }
}

// Adds one box per option and links it to its entry in active, an array of the caller that must
// outlive the dialog. For a valid group it also leaves the array and the limits on the dialog,
// where checks_dialog_ok finds them.
void add_check_boxes(GtkWidget *dlg, GtkWidget *vbox, const char **opts, int nchecks,
                     int *active, int check_min, int check_max)
{
    // Limits 0 and 0 fail the second test and so mean "no group". With nchecks = 4, limits 1 and 3
    // are valid: boxes 1 and 2 form the group, with a line before box 1 and another after box 2.
    bool ranged = 0 <= check_min && check_min < check_max && check_max <= nchecks;
    if (ranged) {
        g_object_set_data(G_OBJECT(dlg), "active", active);
        g_object_set_data(G_OBJECT(dlg), "check-min", GINT_TO_POINTER(check_min));
        g_object_set_data(G_OBJECT(dlg), "check-max", GINT_TO_POINTER(check_max));
    }
    std::vector<GtkWidget *> boxes(nchecks);
    for (int i = 0; i < nchecks; i++) {
        if (ranged && i == check_min) {
            vbox_add_hsep(vbox);
        }
        GtkWidget *b = gtk_check_button_new_with_label(_(opts[i]));
        boxes[i] = b;
        pack_in_hbox(b, vbox, 0);
        // A greyed-out box gets no handler, so its negative entry reaches the caller unchanged.
        if (active[i] < 0) {
            gtk_widget_set_sensitive(b, FALSE);
        } else {
            // The state is set before the handler is connected, so building the dialog does not
            // write to active.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), active[i] > 0);
            g_object_set_data(G_OBJECT(b), "optnum", GINT_TO_POINTER(i));
            g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_checks_opt), active);
        }
        place_check_dependents(vbox, boxes, opts, active, i);
        if (ranged && i == check_max - 1) {
            vbox_add_hsep(vbox);
        }
    }
    // Lets code that has just the dialog in hand get at its single check box.
    if (nchecks == 1) {
        g_object_set_data(G_OBJECT(dlg), "checkbox", boxes[0]);
    }
}

// Help code 0 keeps the dialog above other windows; FREQ asks for no Help.
void add_help_or_keep_above(GtkWidget *dlg, GtkWidget *bbox, int hcode, bool freq_no_help)
{
    // build_checks_dialog passes true for freq_no_help and real_radio_dialog false: with code FREQ
    // the first gets neither Help nor the keep-above setting, the second gets Help.
    if (hcode == 0) {
        gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    } else if (!(freq_no_help && hcode == FREQ)) {
        context_help_button(bbox, hcode);
    }
}
}

// The button being switched off can trigger this as well, so only the active one writes its index.
void set_radio_opt(GtkWidget *w, int *opt)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) {
        *opt = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "action"));
    }
}

// The user data is the whole array and the index comes from the button, so one handler serves all
// the boxes. It writes 1 or 0, whatever positive value was there before.
void set_checks_opt(GtkWidget *w, int *active)
{
    int i = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "optnum"));
    active[i] = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? 1 : 0;
}

// Runs on a change of value, so a number the user leaves alone keeps what the caller put in.
void option_spin_set(GtkWidget *w, int *ivar)
{
    *ivar = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w));
}

void option_check_set(GtkWidget *w, int *checkvar)
{
    *checkvar = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? 1 : 0;
}

// A second call before a dialog is built replaces the first, and a null widget withdraws it. The
// registration waits until a dialog has a box with index i.
void set_checks_dialog_extra(int i, GtkWidget *extra)
{
    check_extra_pos = i;
    check_extra = extra;
}

// Accepts the choices unless a group was set up and nothing in it is chosen; then it warns and
// leaves the dialog open for another try.
void checks_dialog_ok(GtkButton *button, GtkWidget *dialog)
{
    int check_max = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "check-max"));
    // Data that was never set reads back as 0, and a valid group has check_max of at least 1, so
    // this tells whether there is a group. A check_min of 0 also reads back correctly.
    if (check_max > 0) {
        int check_min = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "check-min"));
        const int *active = (const int *) g_object_get_data(G_OBJECT(dialog), "active");
        bool any = false;
        for (int i = check_min; i < check_max && active != nullptr; i++) {
            any = any || active[i] != 0;
        }
        if (check_min >= check_max || !any) {
            warnbox(_("No model is specified"));
            return;
        }
    }
    int *ret = (int *) g_object_get_data(G_OBJECT(button), "retptr");
    // Success is reported before the dialog is destroyed, as the waiting caller reads its variable
    // once the dialog is gone. Without OK the variable is not touched, so it must start out as the
    // Cancel value.
    if (ret != nullptr) {
        *ret = 0;
    }
    gtk_widget_destroy(dialog);
}

GtkWidget *option_spinbox(int *spinvar, const char *spintxt, int spinmin, int spinmax,
                          int hcode, gpointer p)
{
    g_return_val_if_fail(spinvar != nullptr, nullptr);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    if (spintxt != nullptr) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(spintxt), FALSE, FALSE, 5);
    }
    // For FREQ the value moves by two, so stepping from 7 gives 9 and an odd number stays odd.
    double step = hcode == FREQ ? 2 : 1;
    // The last argument, the page size, must be 0: GTK limits the value to the maximum less the
    // page size, so any other size would put spinmax out of reach.
    GtkAdjustment *adj = gtk_adjustment_new(*spinvar, spinmin, spinmax, step, step, 0);
    GtkWidget *spin = gtk_spin_button_new(adj, 1, 0);
    // Enter in the number field then triggers the default button, which in these dialogs is OK.
    gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
    g_signal_connect(G_OBJECT(spin), "value-changed", G_CALLBACK(option_spin_set), spinvar);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
    if (p != nullptr) {
        *(GtkAdjustment **) p = adj;
    }
    g_object_set_data(G_OBJECT(hbox), "spin-button", spin);
    return hbox;
}

// *rvar should be between 0 and nradios - 1 on entry: GTK shows the first button of a group as
// chosen if none is activated, while *rvar changes only on a click.
void checks_dialog_add_radios(GtkWidget *vbox, const char **opts, int nradios, int *rvar)
{
    GSList *group = nullptr;
    for (int i = 0; i < nradios; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, _(opts[i]));
        // The group must be fetched again after each button, because adding a button changes the
        // head of the list.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        pack_in_hbox(b, vbox, 0);
        g_object_set_data(G_OBJECT(b), "action", GINT_TO_POINTER(i));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *rvar == i);
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_radio_opt), rvar);
    }
}

// Builds the dialog but does not show it, so the caller can still add to it. The variables behind
// active, rvar, spinvar and ret are written while it is open and must live that long. Null is
// returned, with nothing created, for inconsistent arguments or if another dialog is open.
GtkWidget *build_checks_dialog(const char *title, const char *blurb, const char **opts,
                               int nchecks, int *active, int check_min, int check_max,
                               int nradios, int *rvar, int *spinvar, const char *spintxt,
                               int spinmin, int spinmax, int hcode, GtkWidget *parent,
                               int *ret)
{
    g_return_val_if_fail(nchecks <= 0 || (opts != nullptr && active != nullptr), nullptr);
    g_return_val_if_fail(nradios == 0 || (opts != nullptr && rvar != nullptr), nullptr);
    if (maybe_raise_dialog()) {
        return nullptr;
    }
    GtkWidget *dlg = sikvo_dialog_new(title, parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    if (blurb != nullptr) {
        add_label_line(vbox, blurb);
    }
    if (spinvar != nullptr) {
        GtkWidget *spinbox = option_spinbox(spinvar, spintxt, spinmin, spinmax, hcode, nullptr);
        gtk_box_pack_start(GTK_BOX(vbox), spinbox, TRUE, TRUE, 5);
    }
    // The sign of nradios gives the order and its size the number. With nchecks = 3, nradios = -2
    // takes opts[0] and opts[1] for the radios and opts[2] to opts[4] for the boxes; nradios = 2
    // takes opts[0] to opts[2] for the boxes and the last two for the radios. In both cases
    // active[0] belongs to the first check box.
    bool radios_first = nradios < 0;
    int nr = radios_first ? -nradios : nradios;
    if (radios_first) {
        checks_dialog_add_radios(vbox, opts, nr, rvar);
        if (nchecks > 0) {
            add_separator(vbox, 5);
            add_check_boxes(dlg, vbox, opts + nr, nchecks, active, check_min, check_max);
        }
    } else {
        add_check_boxes(dlg, vbox, opts, nchecks, active, check_min, check_max);
        if (nr > 0) {
            if (nchecks > 0) {
                add_separator(vbox, 5);
            }
            checks_dialog_add_radios(vbox, opts + nchecks, nr, rvar);
        }
    }

    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    // Passed as data on the button because the click handler's own pointer is already used for the
    // dialog.
    g_object_set_data(G_OBJECT(ok), "retptr", ret);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(checks_dialog_ok), dlg);
    gtk_widget_grab_default(ok);
    add_help_or_keep_above(dlg, bbox, hcode, true);
    return dlg;
}

// Returns 0 after an accepted OK. The initial -1 is what remains after Cancel, after closing the
// window, or if no dialog could be built.
int checks_dialog(const char *title, const char *blurb, const char **opts, int nchecks,
                  int *active, int check_min, int check_max, int nradios, int *rvar,
                  int *spinvar, const char *spintxt, int spinmin, int spinmax, int hcode,
                  GtkWidget *parent)
{
    int ret = -1;
    GtkWidget *dlg = build_checks_dialog(title, blurb, opts, nchecks, active, check_min,
                                         check_max, nradios, rvar, spinvar, spintxt, spinmin,
                                         spinmax, hcode, parent, &ret);
    if (dlg != nullptr) {
        // Must not return before the dialog is gone: the OK button holds the address of ret, which
        // is a local variable here.
        gtk_widget_show_all(dlg);
    }
    return ret;
}

int checks_only_dialog(const char *title, const char *blurb, const char **opts, int nopts,
                       int *active, int hcode, GtkWidget *parent)
{
    // Limits 0 and 0 mean no group, so OK is accepted with no box ticked.
    return checks_dialog(title, blurb, opts, nopts, active, 0, 0, 0, nullptr, nullptr,
                         nullptr, 0, 0, hcode, parent);
}

int spin_dialog(const char *title, const char *blurb, int *spinvar, const char *spintxt,
                int spinmin, int spinmax, int hcode, GtkWidget *parent)
{
    // With no check boxes and no radios, opts and active may be null; the checks at the start of
    // build_checks_dialog allow for that.
    return checks_dialog(title, blurb, nullptr, 0, nullptr, 0, 0, 0, nullptr, spinvar,
                         spintxt, spinmin, spinmax, hcode, parent);
}

// Returns the chosen index on OK and -1 otherwise. The choice is kept in a local variable until
// then, whereas *extravar is written as the user works and stays changed after Cancel.
int real_radio_dialog(const char *title, const char *label, const char **opts, int nopts,
                      int deflt, int hcode, int *extravar, const char *extratxt, int spinmin,
                      int spinmax, GtkWidget *parent)
{
    g_return_val_if_fail(nopts <= 0 || opts != nullptr, -1);
    if (maybe_raise_dialog()) {
        return -1;
    }
    // Starts at the default, so OK without a click on any button gives deflt.
    int radio_val = deflt;
    int ret = -1;
    GtkWidget *dlg = sikvo_dialog_new(title, parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    if (label != nullptr) {
        add_label_line(vbox, label);
    }
    GSList *group = nullptr;
    for (int i = 0; i < nopts; i++) {
        GtkWidget *b = gtk_radio_button_new_with_label(group, _(opts[i]));
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(b), "action", GINT_TO_POINTER(i));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == deflt);
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_radio_opt), &radio_val);
    }
    if (extravar != nullptr) {
        // The range decides the kind of widget: both limits 0 give a check box, anything else a
        // spin button. Limits 0 and 5, for example, give a spin button.
        if (spinmin != 0 || spinmax != 0) {
            // Help code 0 is passed and not hcode, so the step is 1 in these dialogs even for
            // FREQ.
            GtkWidget *spinbox = option_spinbox(extravar, extratxt, spinmin, spinmax, 0,
                                                nullptr);
            gtk_box_pack_start(GTK_BOX(vbox), spinbox, FALSE, FALSE, 5);
        } else {
            vbox_add_hsep(vbox);
            GtkWidget *check = gtk_check_button_new_with_label(extratxt);
            // Any non-zero value shows as ticked; it is turned into 1 or 0 only once the user
            // toggles the box.
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), *extravar != 0);
            g_signal_connect(G_OBJECT(check), "toggled", G_CALLBACK(option_check_set),
                             extravar);
            gtk_box_pack_start(GTK_BOX(vbox), check, FALSE, FALSE, 0);
        }
    }

    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_validate_button(bbox, &ret, &radio_val);
    // Connected after ok_validate_button has set up the button, so the dialog is destroyed last
    // and the result is already in place.
    g_signal_connect_swapped(G_OBJECT(ok), "clicked", G_CALLBACK(gtk_widget_destroy), dlg);
    gtk_widget_grab_default(ok);
    add_help_or_keep_above(dlg, bbox, hcode, false);
    gtk_widget_show_all(dlg);
    return ret;
}

int radio_dialog(const char *title, const char *label, const char **opts, int nopts,
                 int deflt, int hcode, GtkWidget *parent)
{
    return real_radio_dialog(title, label, opts, nopts, deflt, hcode, nullptr, nullptr, 0, 0,
                             parent);
}

int radio_dialog_with_check(const char *title, const char *label, const char **opts,
                            int nopts, int deflt, int hcode, int *checkvar,
                            const char *checktxt, GtkWidget *parent)
{
    // The two zeros are the spin limits; they are what makes real_radio_dialog add a check box for
    // checkvar.
    return real_radio_dialog(title, label, opts, nopts, deflt, hcode, checkvar, checktxt, 0, 0,
                             parent);
}

int radio_dialog_with_spin(const char *title, const char **opts, int nopts, int deflt,
                           int hcode, int *spinvar, const char *spintxt, int spinmin,
                           int spinmax, GtkWidget *parent)
{
    // At least one of spinmin and spinmax must be non-zero, or a check box appears in place of the
    // spin button. No label line is shown above the choices.
    return real_radio_dialog(title, nullptr, opts, nopts, deflt, hcode, spinvar, spintxt,
                             spinmin, spinmax, parent);
}
