// Two small questions around data coming in: whether to paste data from
// the clipboard (replacing or appending), and the description line of a
// native database just written.
#include <glib/gi18n.h>

#include "base_utils.h"
#include "database.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "sikvo.h"

namespace {

// Asks two short questions, each with one dialog whose OK handler finds its data attached to the
// dialog by key. paste_data_dialog reports through a result that starts at -1 and becomes 0 on OK,
// while the description dialog writes to the database itself. Handlers must use the attached data
// before destroying the dialog, as some of it is freed then.
struct paste_state {
    int *choice;
    int result;
};

// "toggled" fires for both the button switched on and the one switched off, so only the active one
// stores its code.
void paste_choice(GtkToggleButton *b, int *choice)
{
    if (gtk_toggle_button_get_active(b)) *choice = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "code"));
}

void paste_ok(GtkWidget *, GtkWidget *dlg)
{
    auto *ps = (paste_state *) g_object_get_data(G_OBJECT(dlg), "state");
    ps->result = 0;
    gtk_widget_destroy(dlg);
}

// Writes the edited text to the database. A failed write is reported, but the dialog closes either
// way. fname belongs to the dialog and must not be used after the destroy call.
void description_ok(GtkWidget *, GtkWidget *dlg)
{
    const char *fname = (const char *) g_object_get_data(G_OBJECT(dlg), "fname");
    GtkWidget *entry = (GtkWidget *) g_object_get_data(G_OBJECT(dlg), "entry");
    int err = write_db_description(fname, gtk_entry_get_text(GTK_ENTRY(entry)));
    if (err) file_write_errbox(fname);
    gtk_widget_destroy(dlg);
}

} // namespace

// Returns 0 on OK and -1 otherwise. On OK, choice is 0 to clear the dataset first or 1 to append,
// provided the user has toggled a button; until then it keeps the caller's value.
int paste_data_dialog(int *choice)
{
    paste_state ps = {choice, -1};
    GtkWidget *dlg = sikvo_dialog_new(_("paste data from clipboard"), nullptr, DIALOG_BLOCKING);
    g_object_set_data(G_OBJECT(dlg), "state", &ps);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    pack_in_hbox(gtk_label_new(_("Try pasting data from clipboard?")), vbox, 5);
    // Replacing or appending is asked only if the dataset holds more than one variable; otherwise
    // choice is not touched.
    if (dataset != nullptr && dataset->v > 1) {
        GSList *group = nullptr;
        const char *labels[] = {N_("Clear current dataset first"), N_("Try appending to current dataset")};
        for (int i = 0; i < 2; i++) {
            GtkWidget *b = gtk_radio_button_new_with_label(group, _(labels[i]));
            group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
            g_object_set_data(G_OBJECT(b), "code", GINT_TO_POINTER(i));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == 0);
            g_signal_connect(b, "toggled", G_CALLBACK(paste_choice), choice);
            pack_in_hbox(b, vbox, 0);
        }
    }
    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    cancel_delete_button(bbox, dlg);
    GtkWidget *ok = ok_button(bbox);
    g_signal_connect(ok, "clicked", G_CALLBACK(paste_ok), dlg);
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(dlg);
    return ps.result;
}

// Does nothing if another dialog is up or no description can be read. There is no cancel button:
// closing the window leaves the database as it is.
void database_description_dialog(const char *fname)
{
    if (maybe_raise_dialog()) return;
    char *descrip = get_db_description(fname);
    if (descrip == nullptr) return;
    GtkWidget *dlg = sikvo_dialog_new(_("sikvo: database description"), nullptr,
                                      DIALOG_BLOCKING | DIALOG_RESIZABLE);
    sikvo_set_window_modal(dlg);
    // The dialog keeps its own copy of the name and frees it on destruction, so the handler does
    // not depend on the caller's string.
    g_object_set_data_full(G_OBJECT(dlg), "fname", g_strdup(fname), g_free);
    GtkWidget *vbox = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("description:")), FALSE, FALSE, 5);
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(entry), 64);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 32);
    gtk_entry_set_text(GTK_ENTRY(entry), descrip);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    // The entry has copied the text, so the original can go.
    g_free(descrip);
    g_object_set_data(G_OBJECT(dlg), "entry", entry);
    gtk_box_pack_start(GTK_BOX(hbox), entry, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    GtkWidget *ok = ok_button(gtk_dialog_get_action_area(GTK_DIALOG(dlg)));
    g_signal_connect(ok, "clicked", G_CALLBACK(description_ok), dlg);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_grab_default(ok);
    gtk_widget_show_all(dlg);
}
