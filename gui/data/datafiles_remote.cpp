// The server browsers' own pieces: the popup of the server packages and
// add-ons lists, the categories filter of the server packages, and the
// add-on information.
#include <cstring>
#include <sstream>
#include <string>
#include <glib/gi18n.h>

#include "database.h"
#include "datafiles.h"
#include "datafiles_priv.h"
#include "dialogs.h"
#include "sikvo/net.h"

namespace {

// Builds the right-click menu, the category filter and the add-on information for lists filled
// from a server. The filter is split over two functions: add_server_filter stores the combo box on
// the window and the filter in force on the combo box, and filter_remote_funcs reads both when the
// button is clicked. The popup is tracked in vwin->popup, which is cleared when the menu is
// destroyed.
void popup_item(GtkWidget *menu, const char *label, GCallback cb, windata_t *vwin)
{
    GtkWidget *item = gtk_menu_item_new_with_label(_(label));
    g_signal_connect(item, "activate", cb, vwin);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

// Without this, the next right click would destroy a menu that is already gone.
void forget_popup(GtkWidget *, windata_t *vwin) { vwin->popup = nullptr; }

} // namespace

gboolean server_popup_handler(GtkWidget *, GdkEventButton *event, windata_t *vwin)
{
    if (event->type != GDK_BUTTON_PRESS || event->button != 3) return FALSE;
    // The old menu must go before the new one is stored, since its destroy handler sets
    // vwin->popup to null.
    if (vwin->popup) gtk_widget_destroy(vwin->popup);
    GtkWidget *menu = gtk_menu_new();
    if (vwin->role == RemoteSpk) {
        popup_item(menu, N_("Info"), G_CALLBACK(pkg_info_from_server), vwin);
        popup_item(menu, N_("Install"), G_CALLBACK(install_file_from_server), vwin);
    } else {
        popup_item(menu, N_("Info"), G_CALLBACK(show_addon_info), vwin);
    }
    vwin->popup = menu;
    g_signal_connect(menu, "destroy", G_CALLBACK(forget_popup), vwin);
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), (GdkEvent *) event);
    return TRUE;
}

void add_server_filter(windata_t *vwin, GtkWidget *hbox)
{
    char *text = nullptr;
    // The filter is optional: on an error or a reply that doesn't start with 'C', no widgets are
    // added and the error is cleared.
    if (list_remote_function_categories(&text, 0) != 0 || text == nullptr || text[0] != 'C') {
        free(text);
        sikvo_error_clear();
        return;
    }
    GtkWidget *combo = gtk_combo_box_text_new();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), _("All packages"));
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && g_ascii_isspace(line.back())) line.pop_back();
        if (!line.empty()) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), line.c_str());
    }
    free(text);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    g_object_set_data(G_OBJECT(vwin->toplevel), "filter-combo", combo);
    // 0 stands for "All packages", the row made active above.
    g_object_set_data(G_OBJECT(combo), "filter", GINT_TO_POINTER(0));
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    gchar *label = g_strdup_printf(" %s ", _("filter"));
    GtkWidget *button = gtk_button_new_with_label(label);
    g_free(label);
    g_signal_connect(button, "clicked", G_CALLBACK(filter_remote_funcs), vwin);
    gtk_box_pack_start(GTK_BOX(hbox), button, FALSE, FALSE, 5);
}

void filter_remote_funcs(GtkButton *, windata_t *vwin)
{
    GtkWidget *combo = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "filter-combo");
    if (combo == nullptr) return;
    int filter = 0;
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) > 0) {
        gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
        // The number follows the first character, so a row starting with "C14" gives 14. Text
        // without a number there gives 0, the same as no filter.
        filter = t && strlen(t) > 1 ? atoi(t + 1) : 0;
        g_free(t);
    }
    // An unchanged choice makes no new request.
    if (filter == GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "filter"))) return;
    if (populate_remote_func_list(vwin, filter) == 0) {
        // Stored only after success, so clicking again after a failure tries the same filter once
        // more.
        g_object_set_data(G_OBJECT(combo), "filter", GINT_TO_POINTER(filter));
        listbox_select_first(vwin);
    }
}

void show_addon_info(GtkWidget *, windata_t *vwin)
{
    gchar *name = browser_selected_text(vwin, 0), *path = browser_selected_text(vwin, 3);
    // browser_selected_text gives "" when no row is selected, so that case ends in this message
    // too. Both strings belong to this function and are freed on either path.
    if (*name == '\0' || *path == '\0') errbox(_("Couldn't get info for addon"));
    else display_function_package_data(name, path, PKG_INFO_VIEW);
    g_free(name);
    g_free(path);
}
