// The cluster-robust choice: regular variants (or QML) or clustering by
// a named series.
#include <cstring>
#include <glib/gi18n.h>

#include "dialogs_cluster.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "sikvo.h"

namespace {

// Asks whether robust standard errors use the first choice (the regular variants or QML) or are
// clustered by a named series. hc_config_dialog keeps the record on its own stack and passes its
// address to hc_ok, so the show call has to block until the window is destroyed. hc_ok reads the
// widgets, checks the name and leaves the answer in the record, which is then returned.
struct hc_info {
    GtkWidget *dialog;
    GtkWidget *entry;
    GtkWidget *cluster_radio;
    char *cname;
    int result;
};

void hc_ok(GtkWidget *, hc_info *hc)
{
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(hc->cluster_radio))) {
        hc->result = 0;
        gtk_widget_destroy(hc->dialog);
        return;
    }
    // The checks use a trimmed copy, freed on all three paths. An empty name, an unknown one or
    // index 0 gives a message and leaves the window open for another try.
    gchar *s = g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(hc->entry))));
    if (*s == '\0') {
        warnbox(_("Please specify a cluster variable"));
        hc->result = -1;
    } else if (current_series_index(dataset, s) < 1) {
        errbox_printf(_("'%s' is not a known series"), s);
        hc->result = -1;
    } else {
        g_strlcpy(hc->cname, s, 32);
        hc->result = 1;
        gtk_widget_destroy(hc->dialog);
    }
    g_free(s);
}

} // namespace

int hc_config_dialog(char *cname, int flags, int robust, GtkWidget *parent)
{
    if (maybe_raise_dialog()) {
        return -1;
    }
    // The result starts at -1, so leaving the window without OK counts as a cancel.
    hc_info hc = {nullptr, nullptr, nullptr, cname, -1};
    hc.dialog = sikvo_dialog_new(_("sikvo: robust standard errors"), parent, DIALOG_BLOCKING);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(hc.dialog));
    GtkWidget *r1 = gtk_radio_button_new_with_label(
        nullptr, robust ? _("Select from Regular HCCME options") : "QML");
    pack_in_hbox(r1, vbox, 5);
    hc.cluster_radio =
        gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(r1), _("Cluster by"));
    hc.entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(hc.entry), 32);
    gtk_entry_set_width_chars(GTK_ENTRY(hc.entry), 34);
    gtk_entry_set_text(GTK_ENTRY(hc.entry), cname);
    gtk_entry_set_activates_default(GTK_ENTRY(hc.entry), TRUE);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), hc.cluster_radio, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), hc.entry, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    // Clustering is preselected only when there is a name to show; flag 4 with an empty cname
    // selects the first radio.
    bool clustered = (flags & 4) && cname[0] != '\0';
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(clustered ? hc.cluster_radio : r1), TRUE);
    gtk_widget_set_sensitive(hc.entry, clustered);
    sensitize_conditional_on(hc.entry, hc.cluster_radio);
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(hc.dialog));
    cancel_delete_button(bbox, hc.dialog);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(hc_ok), &hc);
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(hc.dialog);
    return hc.result;
}
