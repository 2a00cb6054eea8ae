// Observation spinners: the value is a 0-based observation index, the
// text its label.
#include <algorithm>
#include <cstring>

#include "obsbutton.h"
#include "dialogs_tasks.h"

namespace {

gboolean obs_button_output(GtkSpinButton *spin, gpointer p)
{
    const dataset_record *dset = (const dataset_record *) p;
    char label[OBSLEN] = "";
    ntolabel(label, gtk_spin_button_get_value_as_int(spin), dset);
    // Writing the entry only when the label differs avoids needless "changed" signals and keeps
    // the cursor where it is.
    if (strcmp(label, gtk_entry_get_text(GTK_ENTRY(spin))) != 0) {
        gtk_entry_set_text(GTK_ENTRY(spin), label);
    }
    auto *rset = (rsetting *) g_object_get_data(G_OBJECT(spin), "rset");
    if (rset != nullptr) {
        update_obs_label(nullptr, rset);
    }
    // TRUE tells GTK that the text is done; otherwise it would write the bare index over the
    // label.
    return TRUE;
}

// An unreadable label gives an index outside the adjustment, which the
// update policy refuses, so the previous value and label stay.
gint obs_button_input(GtkSpinButton *spin, gdouble *value, gpointer p)
{
    const dataset_record *dset = (const dataset_record *) p;
    const char *text = gtk_entry_get_text(GTK_ENTRY(spin));
    // The "newdata" mark, set by data_start_button, selects merge_dateton for reading the text.
    int t = g_object_get_data(G_OBJECT(spin), "newdata") != nullptr ? merge_dateton(text, dset)
                                                                   : dateton(text, dset);
    *value = t;
    return TRUE;
}

// The spinner just moved wins. A start (role 1) moved to 12 with its end at 10 pulls the end to
// 12; an end moved to 5 with its start at 8 pulls the start to 5. If the partner is linked back,
// its own handler finds equal values and stops.
void alert_partner(GtkSpinButton *spin, GtkSpinButton *partner)
{
    int role = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(spin), "role"));
    int t = gtk_spin_button_get_value_as_int(spin);
    int pt = gtk_spin_button_get_value_as_int(partner);
    if (role == 1 ? pt < t : t < pt) {
        gtk_spin_button_set_value(partner, t);
    }
}

} // namespace

GtkWidget *obs_button_new(GtkAdjustment *adj, const dataset_record *dset, int role)
{
    g_return_val_if_fail(adj != nullptr && dset != nullptr, nullptr);
    GtkWidget *spin = gtk_spin_button_new(adj, 1, 0);
    GtkSpinButton *sb = GTK_SPIN_BUTTON(spin);
    // Labels may contain letters or separators, which a numeric spinner would refuse as typed
    // input.
    gtk_spin_button_set_numeric(sb, FALSE);
    gtk_spin_button_set_snap_to_ticks(sb, TRUE);
    gtk_spin_button_set_update_policy(sb, GTK_UPDATE_IF_VALID);
    // Sized by the label of the last observation, with at least two characters.
    int width = std::max(2, (int) strlen(dset->endobs));
    gtk_entry_set_width_chars(GTK_ENTRY(spin), width);
    gtk_entry_set_max_width_chars(GTK_ENTRY(spin), width);
    g_signal_connect(G_OBJECT(spin), "input", G_CALLBACK(obs_button_input), (gpointer) dset);
    g_signal_connect(G_OBJECT(spin), "output", G_CALLBACK(obs_button_output), (gpointer) dset);
    if (role != 0) {
        g_object_set_data(G_OBJECT(spin), "role", GINT_TO_POINTER(role));
    }
    return spin;
}

GtkWidget *data_start_button(GtkAdjustment *adj, const dataset_record *dset)
{
    GtkWidget *spin = obs_button_new(adj, dset, 0);
    if (spin != nullptr) {
        g_object_set_data(G_OBJECT(spin), "newdata", GINT_TO_POINTER(1));
    }
    return spin;
}

int obs_button_get_value(GtkWidget *button)
{
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(button));
}

const gchar *obs_button_get_string(GtkWidget *button)
{
    return gtk_entry_get_text(GTK_ENTRY(button));
}

// Links one direction only; for a range, call it a second time with the buttons swapped. The
// partner is passed as a bare pointer, so it must live as long as button can change.
void obs_button_set_partner(GtkWidget *button, GtkWidget *partner)
{
    g_signal_connect(G_OBJECT(button), "value-changed", G_CALLBACK(alert_partner), partner);
}
