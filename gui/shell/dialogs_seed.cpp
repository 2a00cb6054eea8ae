// The seed of the random numbers: set from a dialog and recorded, so that a
// replayed log draws the same numbers.
#include <cerrno>
#include <cstdlib>
#include <glib/gi18n.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "library.h"

namespace {

// A seed is a whole number from 1 to 4294967295, written in digits only.
bool parse_seed(const char *s, guint32 *seed)
{
    while (g_ascii_isspace(*s)) {
        s++;
    }
    if (!g_ascii_isdigit(*s)) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    unsigned long long v = strtoull(s, &end, 10);
    while (g_ascii_isspace(*end)) {
        end++;
    }
    if (errno != 0 || *end != '\0' || v < 1 || v > 4294967295ULL) {
        return false;
    }
    *seed = (guint32) v;
    return true;
}

// The spin button would turn "abc" into 1 and "12.5" into 12 or 13 the
// moment Enter or a click on OK makes it read its text, so that the seed
// recorded is not the one typed. A text that is no seed is left as typed
// and the value unchanged; OK then refuses it.
gint seed_input(GtkSpinButton *spin, gdouble *value, gpointer)
{
    guint32 seed = 0;
    if (parse_seed(gtk_entry_get_text(GTK_ENTRY(spin)), &seed)) {
        *value = (gdouble) seed;
        return TRUE;
    }
    *value = gtk_spin_button_get_value(spin);
    g_object_set_data(G_OBJECT(spin), "keep-text", GINT_TO_POINTER(1));
    return GTK_INPUT_ERROR;
}

gboolean seed_output(GtkSpinButton *spin, gpointer)
{
    bool keep = g_object_get_data(G_OBJECT(spin), "keep-text") != nullptr;
    g_object_set_data(G_OBJECT(spin), "keep-text", nullptr);
    return keep;
}

void set_rand_seed(GtkWidget *, GtkWidget *spin)
{
    guint32 seed = 0;
    if (!parse_seed(gtk_entry_get_text(GTK_ENTRY(spin)), &seed)) {
        errbox(_("The seed must be a whole number from 1 to 4294967295"));
        gtk_widget_grab_focus(spin);
        return;
    }
    sikvo_rand_set_seed(seed);
    if (lib_command_sprintf("set seed %u", seed) >= 0) {
        record_command_verbatim();
    }
    gtk_widget_destroy(gtk_widget_get_toplevel(spin));
}

} // namespace

void rand_seed_dialog(GtkAction *, gpointer)
{
    if (maybe_raise_dialog()) {
        return;
    }
    GtkWidget *dlg = sikvo_dialog_new(_("sikvo: seed for random numbers"), nullptr,
                                      DIALOG_BLOCKING | DIALOG_RESIZABLE);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Seed for generator:")), FALSE, FALSE, 5);
    GtkAdjustment *adj = gtk_adjustment_new((double) sikvo_rand_get_seed(), 1, 4294967295.0, 1,
                                            10000, 0);
    GtkWidget *spin = gtk_spin_button_new(adj, 1, 0);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 10);
    gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
    g_signal_connect(G_OBJECT(spin), "input", G_CALLBACK(seed_input), nullptr);
    g_signal_connect(G_OBJECT(spin), "output", G_CALLBACK(seed_output), nullptr);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(set_rand_seed), spin);
    gtk_widget_grab_default(ok);
    context_help_button(bbox, GENSEED);
    gtk_widget_show_all(dlg);
}
