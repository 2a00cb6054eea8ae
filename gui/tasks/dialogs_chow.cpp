// The Chow test's split (an observation or a dummy) and the panel plot's
// kind and range of units.
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "obsbutton.h"
#include "sikvo.h"

namespace {

// Asks for the split point of a Chow test, or for the kind of panel plot and its units, and
// returns -1 if the user cancels. Each dialog has an rsetting that holds its widgets and output
// pointers and is freed when the window is destroyed, so outputs must be written before that and
// the result is kept in a separate struct on the caller's stack. The Chow dialog hands its
// observation to shared code and learns from a flag whether the window closed. The panel dialog
// switches plot kinds on and off as the range of units changes.
struct chow_info {
    rsetting *rset;  // borrowed: freed with the dialog
    int result;
    // Kept here rather than in rset, which may be gone by the time chow_ok looks at it.
    bool closed;
};

void mark_closed(GtkWidget *, bool *closed) { *closed = true; }

int combo_series(GtkWidget *combo)
{
    gchar *name = combo_box_get_active_text(combo);
    // No active text gives 0, the value that also stands for no dummy in the outputs.
    int v = name != nullptr ? series_index(dataset, name) : 0;
    g_free(name);
    return v;
}

void configure_chow_dlg(GtkToggleButton *b, rsetting *rset)
{
    // Either the observation spinner or the combo is usable. Going back to the observation resets
    // the output to 0, so a dummy chosen earlier doesn't linger.
    bool dummy = gtk_toggle_button_get_active(b);
    gtk_widget_set_sensitive(rset->start_spin, !dummy);
    gtk_widget_set_sensitive(rset->combo, dummy);
    *rset->t2_out = dummy ? combo_series(rset->combo) : 0;
}

void chow_dumv_callback(GtkComboBox *, rsetting *rset)
{
    *rset->t2_out = combo_series(rset->combo);
}

void set_chow_subset(GtkToggleButton *b, sikvo_opt *optp)
{
    *optp = gtk_toggle_button_get_active(b) ? (*optp | OPT_L) : (*optp & ~OPT_L);
}

void chow_ok(GtkWidget *b, chow_info *ci)
{
    // May close the dialog and so free rset, after which only ci can be used. If the window is
    // still open, the result stays -1 and the user can go on.
    set_obs_from_dialog(b, ci->rset);
    if (ci->closed) {
        ci->result = 0;
    }
}

void add_split_choice(rsetting *rset, GtkWidget *vbox, int tmin, int tmax, int t,
                      const std::vector<int> &dums, int thisdum, int *dumv)
{
    GtkWidget *r1 = gtk_radio_button_new_with_label(nullptr,
                                                    _("Observation at which to split the sample:"));
    pack_in_hbox(r1, vbox, 0);
    GtkWidget *box = obs_spinbox(rset, nullptr, nullptr, nullptr, tmin, tmax, t, 0, 0, 0, 0);
    gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, FALSE, 5);
    GtkWidget *r2 = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(r1),
                                                                _("Name of dummy variable to use:"));
    pack_in_hbox(r2, vbox, 0);
    rset->combo = gtk_combo_box_text_new();
    for (int v : dums) {
        combo_box_append_text(rset->combo, dataset->varname[v]);
    }
    // thisdum is a row of the combo, a position in dums, not a series ID.
    gtk_combo_box_set_active(GTK_COMBO_BOX(rset->combo), thisdum);
    gtk_widget_set_sensitive(rset->combo, FALSE);
    pack_in_hbox(rset->combo, vbox, 5);
    // Has to point to the caller's variable before the handlers below are connected, since they
    // write through it. Selecting the start row above therefore writes nothing.
    rset->t2_out = dumv;
    g_signal_connect(G_OBJECT(r2), "toggled", G_CALLBACK(configure_chow_dlg), rset);
    g_signal_connect(G_OBJECT(rset->combo), "changed", G_CALLBACK(chow_dumv_callback), rset);
}

// ---- panel plot ----

const int max_overlaid = 130;

struct panel_plot_info {
    rsetting *rset;        // borrowed
    // Indexed by plot code, the same number that kind and result hold.
    GtkWidget *radios[7];  // borrowed
    // The current choice, which follows the buttons; result takes it over only on OK.
    int kind;
    int result;
    int T;                 // periods per unit
};

// The limits must agree with those in the button labels. With 20 units of 10 periods, codes 1, 2
// and 5 are allowed but 3 and 4 are not. Codes 0 and 6 have no limit, which gives
// sensitize_panel_options a kind it can fall back on.
bool kind_allowed(int code, int n, int T)
{
    switch (code) {
    case 1: case 2: return n <= max_overlaid;
    case 3: return n <= 16;
    case 4: return n <= 6;
    case 5: return n <= 150 && T > 3;
    default: return true;
    }
}

void set_plot_kind(GtkWidget *b, panel_plot_info *pp)
{
    // The button being left is clicked too, but is no longer active by then and is ignored.
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b))) {
        pp->kind = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "action"));
    }
}

void sensitize_panel_options(GtkSpinButton *, panel_plot_info *pp)
{
    // Both ends count, so units 2 to 5 make 4.
    int n = obs_button_get_value(pp->rset->end_spin) - obs_button_get_value(pp->rset->start_spin)
            + 1;
    for (int code = 1; code <= 5; code++) {
        gtk_widget_set_sensitive(pp->radios[code], kind_allowed(code, n, pp->T));
    }
    // If the new range rules out the current kind, group means take over: with the grid chosen,
    // going from 16 to 17 units does this. Activating the button emits "clicked", and
    // set_plot_kind then updates kind.
    if (!gtk_widget_get_sensitive(pp->radios[pp->kind])) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(pp->radios[0]), TRUE);
    }
}

void panel_units_finalize(GtkWidget *, panel_plot_info *pp)
{
    // Everything is read and stored before the destroy, which frees rset.
    pp->result = pp->kind;
    *pp->rset->t1_out = obs_button_get_value(pp->rset->start_spin);
    *pp->rset->t2_out = obs_button_get_value(pp->rset->end_spin);
    gtk_widget_destroy(pp->rset->dialog);
}

void add_plot_radios(panel_plot_info *pp, GtkWidget *vbox, int N)
{
    const char *labels[] = {N_("single graph: group means"),
                            N_("single graph: groups overlaid (N <= %d)"),
                            N_("single graph: groups in sequence (N <= %d)"),
                            N_("multiple plots in grid (N <= 16)"),
                            N_("multiple plots arranged vertically (N <= 6)"),
                            N_("boxplots by group (N <= 150)"),
                            N_("single boxplot")};
    GSList *group = nullptr;
    // Chosen before the loop, which activates the matching button. 130 units start with overlaid
    // groups, 131 with group means.
    pp->kind = N <= max_overlaid ? 1 : 0;
    for (int code = 0; code < 7; code++) {
        gchar *txt = (code == 1 || code == 2) ? g_strdup_printf(_(labels[code]), max_overlaid)
                                              : g_strdup(_(labels[code]));
        GtkWidget *b = gtk_radio_button_new_with_label(group, txt);
        g_free(txt);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        pp->radios[code] = b;
        g_object_set_data(G_OBJECT(b), "action", GINT_TO_POINTER(code));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), code == pp->kind);
        gtk_widget_set_sensitive(b, kind_allowed(code, N, pp->T));
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(set_plot_kind), pp);
        pack_in_hbox(b, vbox, 0);
        if (code == 4 || code == 6) {
            vbox_add_hsep(vbox);
        }
    }
}

void add_unit_range(panel_plot_info *pp, GtkWidget *vbox, int units, int u1, int u2)
{
    rsetting *rset = pp->rset;
    rset->obs_label = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(vbox), rset->obs_label, FALSE, FALSE, 5);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(" "), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Start:")), FALSE, FALSE, 5);
    // Units are numbered from 0, so the last one is units - 1.
    rset->start_adj = gtk_adjustment_new(u1, 0, units - 1, 1, 1, 0);
    rset->start_spin = obs_button_new(rset->start_adj, &rset->dset, 1);
    gtk_box_pack_start(GTK_BOX(hbox), rset->start_spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("End:")), FALSE, FALSE, 5);
    rset->end_adj = gtk_adjustment_new(u2, 0, units - 1, 1, 1, 0);
    rset->end_spin = obs_button_new(rset->end_adj, &rset->dset, 2);
    gtk_box_pack_start(GTK_BOX(hbox), rset->end_spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    vbox_add_hsep(vbox);
    obs_button_set_partner(rset->start_spin, rset->end_spin);
    obs_button_set_partner(rset->end_spin, rset->start_spin);
    g_object_set_data(G_OBJECT(rset->start_spin), "rset", rset);
    g_object_set_data(G_OBJECT(rset->end_spin), "rset", rset);
    update_obs_label(nullptr, rset);
    for (GtkWidget *s : {rset->start_spin, rset->end_spin}) {
        // Connected last, because the handler needs both spinners and the radio buttons;
        // add_plot_radios must have run before this function.
        g_signal_connect(G_OBJECT(s), "value-changed", G_CALLBACK(sensitize_panel_options), pp);
    }
}

} // namespace

int chow_dialog(int tmin, int tmax, int *t, int *dumv, sikvo_opt *optp, GtkWidget *parent)
{
    int thisdum = 0;
    std::vector<int> dums = get_dummy_list(&thisdum);
    chow_info ci = {rset_new(0, nullptr, nullptr, t, nullptr, _("sikvo: Chow test"), parent), -1,
                    false};
    if (ci.rset == nullptr) {
        return -1;
    }
    rsetting *rset = ci.rset;
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(rset->dialog));
    // Without any dummy there is nothing to choose between, so the dialog shows just the
    // observation spinner.
    if (!dums.empty()) {
        add_split_choice(rset, vbox, tmin, tmax, *t, dums, thisdum, dumv);
    } else {
        GtkWidget *box = obs_spinbox(rset, _("Observation at which to split the sample:"), nullptr,
                                     nullptr, tmin, tmax, *t, 0, 0, 0, 1);
        gtk_box_pack_start(GTK_BOX(vbox), box, FALSE, FALSE, 5);
    }
    // A NULL optp leaves out the subset option.
    if (optp != nullptr) {
        GtkWidget *b = gtk_check_button_new_with_label(_("Test a subset of regressors"));
        g_signal_connect(G_OBJECT(b), "toggled", G_CALLBACK(set_chow_subset), optp);
        pack_in_hbox(b, vbox, 5);
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(rset->dialog));
    cancel_delete_button(bbox, rset->dialog);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(chow_ok), &ci);
    gtk_widget_grab_default(ok);
    // Also runs on a cancel, but there chow_ok isn't called and the result stays -1.
    g_signal_connect(G_OBJECT(rset->dialog), "destroy", G_CALLBACK(mark_closed), &ci.closed);
    g_signal_connect(G_OBJECT(rset->dialog), "destroy", G_CALLBACK(free_rsetting), rset);
    sikvo_set_window_modal(rset->dialog);
    gtk_widget_show_all(rset->dialog);
    return ci.result;
}

int panel_graph_dialog(int *u1, int *u2)
{
    int N = panel_sample_size(dataset);
    gchar *title = g_strdup_printf("sikvo: %s", _("panel plot"));
    panel_plot_info pp = {};
    // Set apart from the zeroed fields because 0 is a valid result, the group means plot.
    pp.result = -1;
    pp.T = dataset->pd;
    pp.rset = rset_new(SMPL, nullptr, nullptr, u1, u2, title, nullptr);
    g_free(title);
    if (pp.rset == nullptr) {
        return -1;
    }
    rsetting *rset = pp.rset;
    rset->opt = 64;
    // The observations divided by the periods per unit: 80 observations with 8 periods make 10
    // units.
    int units = dataset->n / dataset->pd;
    // The rsetting's own dataset description is set up with one observation per unit, so the
    // observation buttons step through units instead of periods.
    rset->dset.n = units;
    dataset_obs_info_default(&rset->dset);
    rset->dset.t1 = *u1;
    rset->dset.t2 = *u2;
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(rset->dialog));
    pack_in_hbox(gtk_label_new(_("panel plot")), vbox, 5);
    add_plot_radios(&pp, vbox, N);
    add_unit_range(&pp, vbox, units, *u1, *u2);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(rset->dialog));
    cancel_delete_button(bbox, rset->dialog);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(panel_units_finalize), &pp);
    gtk_widget_grab_default(ok);
    gtk_window_set_keep_above(GTK_WINDOW(rset->dialog), TRUE);
    g_signal_connect(G_OBJECT(rset->dialog), "destroy", G_CALLBACK(free_rsetting), rset);
    gtk_widget_show_all(rset->dialog);
    // rset is freed by now, so only pp itself may be read.
    return pp.result;
}
