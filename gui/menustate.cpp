// Enabling of the main menu by data, sample and session; the main
// window's title and labels.
#include <glib/gi18n.h>

#include "sikvo.h"
#include "menustate.h"

// Changes menu actions and widgets found by their UI path, and the working directory label found
// under a key on the main window. Where the manager, the main window record or the looked-up
// object is null, the call does nothing.
void flip(GtkUIManager *ui, const char *path, gboolean s)
{
    if (ui == nullptr) {
        return;
    }
    GtkAction *a = gtk_ui_manager_get_action(ui, path);
    if (a != nullptr) {
        gtk_action_set_sensitive(a, s);
    }
}

void set_workdir_label(void)
{
    if (mdata == nullptr) {
        return;
    }
    // The label is found by the "wlabel" key, so whatever builds the window must store it under
    // that same name.
    GtkWidget *w = (GtkWidget *) g_object_get_data(G_OBJECT(mdata->toplevel), "wlabel");
    if (w != nullptr) {
        gtk_label_set_text(GTK_LABEL(w), sikvo_workdir());
    }
}

void session_menu_state(gboolean s)
{
}

void sample_menubar_state(gboolean s)
{
}

void dataset_menubar_state(gboolean s)
{
}

void check_var_labels_state(GtkMenuItem *item, gpointer data)
{
}

void menu_item_set_tooltip(GtkUIManager *ui, const char *path, const char *tip)
{
    if (ui == nullptr) {
        return;
    }
    GtkWidget *w = gtk_ui_manager_get_widget(ui, path);
    if (w != nullptr) {
        gtk_widget_set_tooltip_text(w, tip);
    }
}
