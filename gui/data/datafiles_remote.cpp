// The browsers of what the package server offers (function packages,
// databases, collections of data files) and of the official add-ons:
// their windows, toolbars, popups, keys and filling.
#include <cstring>
#include <sstream>
#include <string>
#include <glib/gi18n.h>

#include "database.h"
#include "datafiles.h"
#include "dialogs.h"
#include "helpfiles.h"
#include "notyet.h"
#include "sikvo.h"
#include "toolbar.h"
#include "treeutils.h"
#include "viewers.h"
#include "sikvo/net.h"
#include "sikvo/pkg.h"

namespace {

struct role_button {
    const char *tip, *icon;
    GCallback func;
};

void show_local_funcs_cb(GtkWidget *, windata_t *) { show_local_funcs(); }
void show_local_dbs_cb(GtkWidget *, windata_t *) { show_local_dbs(); }

const role_button spk_buttons[] = {
    {N_("Info"), "gtk-info", G_CALLBACK(pkg_info_from_server)},
    {N_("Install"), "gtk-save", G_CALLBACK(install_file_from_server)},
    {N_("Local machine"), "gtk-home", G_CALLBACK(show_local_funcs_cb)},
};
const role_button db_buttons[] = {
    {N_("List series"), "gtk-index", G_CALLBACK(open_remote_db_index)},
    {N_("Install"), "gtk-save", G_CALLBACK(install_file_from_server)},
    {N_("Local machine"), "gtk-home", G_CALLBACK(show_local_dbs_cb)},
};
const role_button data_buttons[] = {
    {N_("Install"), "gtk-save", G_CALLBACK(install_file_from_server)},
};
const role_button addon_buttons[] = {
    {N_("Info"), "gtk-info", G_CALLBACK(show_addon_info)},
};

struct browser_kind {
    int role;
    const char *title;
    int ncols, hidden;
    GType types[8];
    const char *titles[6];
    int width, height;
    const role_button *buttons;
    int nbuttons;
    bool status_line;
};

const browser_kind kinds[] = {
    {RemoteSpk, N_("sikvo: function packages on server"), 8, 2,
     {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN,
      G_TYPE_STRING},
     {N_("Package"), N_("Version"), N_("Date"), N_("Author"), N_("Summary"), N_("Local status")}, 760, 340,
     spk_buttons, G_N_ELEMENTS(spk_buttons), true},
    {RemoteDB, N_("sikvo: databases on server"), 3, 0, {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING},
     {N_("Database"), N_("Source"), N_("Local status")}, 580, 300, db_buttons, G_N_ELEMENTS(db_buttons), true},
    {REMOTE_DATA_PKGS, N_("sikvo: data packages on server"), 3, 0, {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING},
     {N_("File"), N_("Source"), N_("Date")}, 600, 300, data_buttons, G_N_ELEMENTS(data_buttons), true},
    {Addons, N_("sikvo: addons"), 4, 1, {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING},
     {N_("Addon"), N_("Summary"), N_("Date")}, 520, 300, addon_buttons, G_N_ELEMENTS(addon_buttons), false},
};

const browser_kind *kind_of(int role)
{
    for (const browser_kind &k : kinds) {
        if (k.role == role) return &k;
    }
    return nullptr;
}

void popup_item(GtkWidget *menu, const char *label, GCallback cb, windata_t *vwin)
{
    GtkWidget *item = gtk_menu_item_new_with_label(_(label));
    g_signal_connect(item, "activate", cb, vwin);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void forget_popup(GtkWidget *, windata_t *vwin) { vwin->popup = nullptr; }

gboolean server_popup_handler(GtkWidget *, GdkEventButton *event, windata_t *vwin)
{
    if (event->type != GDK_BUTTON_PRESS || event->button != 3) return FALSE;
    if (vwin->popup) gtk_widget_destroy(vwin->popup);
    GtkWidget *menu = gtk_menu_new();
    if (vwin->role == RemoteSpk) {
        popup_item(menu, N_("Info"), G_CALLBACK(pkg_info_from_server), vwin);
        popup_item(menu, N_("Install"), G_CALLBACK(install_file_from_server), vwin);
    } else if (vwin->role == RemoteDB) {
        popup_item(menu, N_("List series"), G_CALLBACK(open_remote_db_index), vwin);
        popup_item(menu, N_("Install"), G_CALLBACK(install_file_from_server), vwin);
        popup_item(menu, N_("Find..."), G_CALLBACK(listbox_find), vwin);
    } else if (vwin->role == REMOTE_DATA_PKGS) {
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

gboolean server_browser_key(GtkWidget *, GdkEventKey *key, windata_t *vwin)
{
    if (!(key->state & GDK_CONTROL_MASK) || gdk_keyval_to_upper(key->keyval) != GDK_KEY_S) return FALSE;
    if (vwin->role == RemoteSpk) pkg_info_from_server(nullptr, vwin);
    else if (vwin->role == Addons) show_addon_info(nullptr, vwin);
    else return FALSE;
    return TRUE;
}

// The package filter of the server list, when the server has categories.
void maybe_add_filter(windata_t *vwin, GtkWidget *hbox)
{
    char *text = nullptr;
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
    g_object_set_data(G_OBJECT(combo), "filter", GINT_TO_POINTER(0));
    gtk_box_pack_start(GTK_BOX(hbox), combo, FALSE, FALSE, 5);
    gchar *label = g_strdup_printf(" %s ", _("filter"));
    GtkWidget *button = gtk_button_new_with_label(label);
    g_free(label);
    g_signal_connect(button, "clicked", G_CALLBACK(filter_remote_funcs), vwin);
    gtk_box_pack_start(GTK_BOX(hbox), button, FALSE, FALSE, 5);
}

void make_server_browser(const browser_kind &k)
{
    windata_t *vwin = sikvo_browser_new(k.role, _(k.title));
    if (k.role == RemoteDB) gtk_window_set_default_size(GTK_WINDOW(vwin->toplevel), 640, 480);
    GtkWidget *hbox = browser_top_row(vwin);
    for (int i = 0; i < k.nbuttons; i++) {
        tool_item row = {k.buttons[i].tip, k.buttons[i].icon, k.buttons[i].func, 0};
        sikvo_toolbar_insert(vwin->toolbar, &row, row.func, vwin, -1);
    }
    if (k.role == RemoteSpk) maybe_add_filter(vwin, hbox);
    vwin_add_winlist(vwin);
    if (k.role != Addons) vwin_add_finder(vwin);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    const char *titles[6];
    for (int i = 0; i < k.ncols - k.hidden; i++) titles[i] = _(k.titles[i]);
    vwin_add_list_box(vwin, GTK_BOX(box), k.ncols, k.hidden, (GType *) k.types, titles, k.role == RemoteDB);
    gtk_widget_set_size_request(box, (int) (k.width * gui_scale), (int) (k.height * gui_scale));
    gtk_box_pack_start(GTK_BOX(vwin->vbox), box, TRUE, TRUE, 0);
    g_signal_connect(vwin->listbox, "button-press-event", G_CALLBACK(server_popup_handler), vwin);
    if (k.status_line) add_network_status(vwin);
    if (populate_filelist(vwin, nullptr) != 0) {
        gtk_widget_destroy(vwin->toplevel);
        return;
    }
    if (k.role == RemoteSpk || k.role == Addons) {
        g_signal_connect(vwin->toplevel, "key-press-event", G_CALLBACK(server_browser_key), vwin);
    }
    gtk_widget_show_all(vwin->toplevel);
    listbox_select_first(vwin);
}

} // namespace

GtkWidget *browser_top_row(windata_t *vwin)
{
    vwin->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(vwin->vbox), 4);
    gtk_container_add(GTK_CONTAINER(vwin->toplevel), vwin->vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vwin->vbox), hbox, FALSE, FALSE, 0);
    vwin->toolbar = sikvo_toolbar_new(nullptr);
    gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, FALSE, FALSE, 0);
    return hbox;
}

int populate_filelist(windata_t *vwin, gpointer data)
{
    switch (vwin->role) {
    case RemoteSpk: return populate_remote_func_list(vwin, 0);
    case RemoteDB: return populate_remote_db_list(vwin, (int *) data);
    case REMOTE_DATA_PKGS: return populate_remote_data_pkg_list(vwin, (int *) data);
    case Addons: return populate_addons_list(vwin);
    default: return not_available_yet(_("Listing files"));
    }
}

void make_browser_window(int role, const char *, gpointer)
{
    if (role == LocalSpk) {
        show_local_funcs();
    } else if (role == PKG_REGISTRY) {
        show_spk_registry();
    } else if (const browser_kind *k = kind_of(role)) {
        make_server_browser(*k);
    } else {
        not_available_yet(_("This file browser"));
    }
}

void display_files(int role)
{
    if (windata_t *w = get_browser_for_role(role, nullptr)) {
        gtk_window_present(GTK_WINDOW(w->toplevel));
        return;
    }
    make_browser_window(role, nullptr, nullptr);
}

windata_t *get_local_viewer(int remote_role)
{
    if (remote_role == RemoteDB) return get_browser_for_role(NativeDB, nullptr);
    if (remote_role == RemoteSpk) return get_browser_for_role(LocalSpk, nullptr);
    return nullptr;
}

void listbox_select_first(windata_t *vwin)
{
    GtkTreeView *view = GTK_TREE_VIEW(vwin->listbox);
    GtkTreeIter iter;
    if (gtk_tree_model_get_iter_first(gtk_tree_view_get_model(view), &iter)) {
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &iter);
    }
    gtk_widget_grab_focus(vwin->listbox);
}

void show_server_funcs(GtkWidget *, windata_t *) { display_files(RemoteSpk); }
void show_server_dbs(GtkWidget *, windata_t *) { display_files(RemoteDB); }
void show_server_data_pkgs(GtkWidget *, windata_t *) { display_files(REMOTE_DATA_PKGS); }

void show_local_dbs(void)
{
    display_files(NativeDB);
}

void filter_remote_funcs(GtkButton *, windata_t *vwin)
{
    GtkWidget *combo = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "filter-combo");
    if (combo == nullptr) return;
    int filter = 0;
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) > 0) {
        gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
        filter = t && strlen(t) > 1 ? atoi(t + 1) : 0;
        g_free(t);
    }
    if (filter == GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "filter"))) return;
    if (populate_remote_func_list(vwin, filter) == 0) {
        g_object_set_data(G_OBJECT(combo), "filter", GINT_TO_POINTER(filter));
        listbox_select_first(vwin);
    }
}

void show_addon_info(GtkWidget *, windata_t *vwin)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GtkTreeIter iter;
    gchar *name = nullptr, *path = nullptr;
    if (gtk_tree_selection_get_selected(sel, &model, &iter)) gtk_tree_model_get(model, &iter, 0, &name, 3, &path, -1);
    if (name == nullptr || path == nullptr || *path == '\0') errbox(_("Couldn't get info for addon"));
    else display_function_package_data(name, path, PKG_INFO_VIEW);
    g_free(name);
    g_free(path);
}
