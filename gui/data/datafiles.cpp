// Browser windows: one kind of window for every list of things that can be
// opened, installed or called. The role decides the title, the columns, the
// toolbar, the popup menu, the keys and the routine that fills the list;
// at most one browser per role is open.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "database.h"
#include "datafiles.h"
#include "dbnomics_browse.h"
#include "datafiles_priv.h"
#include "dialogs.h"
#include "fileselect.h"
#include "fncall.h"
#include "focus.h"
#include "settings.h"
#include "helpfiles.h"
#include "notyet.h"
#include "sikvo.h"
#include "toolbar.h"
#include "treeutils.h"

namespace {


// Toolbar signals pass the widget and the window, while the show_ functions take no arguments.
// These wrappers drop both so that the functions can stand in the button tables.
void show_server_data_pkgs_cb(GtkWidget *, windata_t *) { show_server_data_pkgs(); }
void show_server_dbs_cb(GtkWidget *, windata_t *) { show_server_dbs(); }
void show_server_funcs_cb(GtkWidget *, windata_t *) { show_server_funcs(); }
void show_local_funcs_cb(GtkWidget *, windata_t *) { show_local_funcs(); }
void show_local_dbs_cb(GtkWidget *, windata_t *) { show_local_dbs(); }
void show_spk_registry_cb(GtkWidget *, windata_t *) { show_spk_registry(); }
void open_remote_db_index_cb(GtkWidget *w, windata_t *vwin) { open_remote_db_index(w, vwin); }

void alt_db_dir(GtkWidget *, windata_t *vwin)
{
    file_selector_with_parent(SET_DB_DIR, FSEL_DATA_VWIN, vwin, vwin->toplevel);
}

void open_db_index_cb(GtkWidget *w, windata_t *vwin) { open_db_index(w, vwin); }
// The two DB.NOMICS handlers are connected with null user data, so they must not reach for a
// browser window.
void dbnomics_browse_cb(GtkMenuItem *, gpointer) { display_files(DBNbrowse); }
void dbnomics_series_cb(GtkMenuItem *, gpointer) { dbnomics_specific_series(nullptr, nullptr); }

// The shared rows of the browsers' toolbars.
enum {
    // These values index files_items, so both lists must keep the same order. FI_HELP is 3 and
    // picks the fourth row, "Help". A new entry needs a row at the same position.
    FI_OPEN, FI_DIR, FI_INFO, FI_HELP, FI_DETAILS, FI_SAMPLE, FI_CODE, FI_EXEC, FI_LIST, FI_INSTALL,
    FI_RESOURCES, FI_ADD, FI_DELETE, FI_REGISTRY, FI_SERVER, FI_LOCAL, FI_DBNOMICS
};

// N_ only marks the labels for translation. The rows carry no handler. Each browser_button
// supplies its own, which lets one row serve several roles with different actions.
const tool_item files_items[] = {
    {N_("Open"), "gtk-open", nullptr, 0},
    {N_("Select directory"), "gtk-directory", nullptr, 0},
    {N_("Info"), "gtk-info", nullptr, 0},
    {N_("Help"), "sikvo-pdf", nullptr, 0},
    {N_("Details"), "gtk-properties", nullptr, 0},
    {N_("Sample script"), "gtk-justify-left", nullptr, 0},
    {N_("View code"), "gtk-properties", nullptr, 0},
    {N_("Execute"), "gtk-execute", nullptr, 0},
    {N_("List series"), "gtk-index", nullptr, 0},
    {N_("Install"), "gtk-save", nullptr, 0},
    {N_("Resources..."), "gtk-open", nullptr, 0},
    {N_("Add to menu"), "gtk-add", nullptr, 0},
    {N_("Unload/delete..."), "gtk-delete", nullptr, 0},
    {N_("Package registry"), "gtk-preferences", nullptr, 0},
    {N_("Look on server"), "gtk-network", nullptr, 0},
    {N_("Local machine"), "gtk-home", nullptr, 0},
    {N_("DB.NOMICS"), "sikvo-dbnomics", nullptr, 0},
};

// One button of a browser: a row of files_items, its action, and a
// tooltip or toolbar key where the role wants them.
struct browser_button {
    // An FI_ value, used unchecked as an index into files_items.
    int item;
    GCallback func;
    const char *tip;   // in place of the row's own, or NULL
    // A button with a key is stored on the toolbar under that name and starts insensitive, so
    // something must look it up and enable it before it can be clicked.
    const char *key;   // object data on the toolbar, or NULL
};

#define CB(f) G_CALLBACK(f)

const browser_button data_buttons[] = {
    {FI_OPEN, CB(browser_open_data), nullptr, nullptr},
    {FI_INFO, CB(show_datafile_info), nullptr, nullptr},
    {FI_SERVER, CB(show_server_data_pkgs_cb), nullptr, nullptr},
};
const browser_button script_buttons[] = {
    {FI_OPEN, CB(browser_open_ps), nullptr, nullptr},
};
// The three keyed buttons, for documentation, resources and the menu, start greyed out. The others
// can be used as soon as the window opens.
const browser_button spk_buttons[] = {
    {FI_DIR, CB(alt_funcs_dir), nullptr, nullptr},
    {FI_INFO, CB(show_function_info), nullptr, nullptr},
    {FI_HELP, CB(show_package_doc), nullptr, "doc-button"},
    {FI_SAMPLE, CB(show_function_sample), nullptr, nullptr},
    {FI_CODE, CB(show_function_code), nullptr, nullptr},
    {FI_EXEC, CB(browser_call_func), nullptr, nullptr},
    {FI_RESOURCES, CB(show_package_resources), nullptr, "res-button"},
    {FI_ADD, CB(add_func_to_menu), nullptr, "add-button"},
    {FI_DELETE, CB(browser_del_func), nullptr, nullptr},
    {FI_REGISTRY, CB(show_spk_registry_cb), nullptr, nullptr},
    {FI_SERVER, CB(show_server_funcs_cb), nullptr, nullptr},
};
// FI_LOCAL leads back to the local package browser, as FI_SERVER in the local table leads here.
// The two database tables are paired in the same way.
const browser_button remote_spk_buttons[] = {
    {FI_INFO, CB(pkg_info_from_server), nullptr, nullptr},
    {FI_INSTALL, CB(install_file_from_server), nullptr, nullptr},
    {FI_LOCAL, CB(show_local_funcs_cb), nullptr, nullptr},
};
const browser_button native_db_buttons[] = {
    {FI_DIR, CB(alt_db_dir), nullptr, nullptr},
    {FI_LIST, CB(open_db_index_cb), nullptr, nullptr},
    {FI_SERVER, CB(show_server_dbs_cb), nullptr, nullptr},
};
const browser_button remote_db_buttons[] = {
    {FI_LIST, CB(open_remote_db_index_cb), nullptr, nullptr},
    {FI_INSTALL, CB(install_file_from_server), nullptr, nullptr},
    {FI_LOCAL, CB(show_local_dbs_cb), nullptr, nullptr},
};
const browser_button data_pkg_buttons[] = {
    {FI_INSTALL, CB(install_file_from_server), nullptr, nullptr},
};
const browser_button addon_buttons[] = {
    {FI_INFO, CB(show_addon_info), nullptr, nullptr},
};
// This borrows the delete icon but needs its own tooltip, since the row's "Unload/delete..." would
// promise more than removal from a menu.
const browser_button registry_buttons[] = {
    {FI_DELETE, CB(spk_registry_remove), N_("Remove from menu"), nullptr},
};

// What tells one role's browser from another's.
struct browser_kind {
    int role;
    const char *title;        // "%s": the host name
    const browser_button *buttons;
    // Filled together with buttons by the BTN macro, so the count follows the array.
    int nbuttons;
    // ncols counts every column of the store, hidden ones included. Titles are needed only for the
    // first ncols - hidden: LocalSpk has 7 columns with 2 hidden, hence 5 titles.
    int ncols, hidden;
    // One entry per store column, hidden ones too. RemoteSpk already fills all eight, so a wider
    // list needs a larger array.
    GType types[8];
    const char *titles[7];
    // Sizes before scaling. files_vbox multiplies them by gui_scale.
    int width, height;
};

// Expands to two initialisers, the array and its length, which fill buttons and nbuttons. The
// argument must be a true array, not a pointer, or the count would be wrong.
#define BTN(t) t, (int) G_N_ELEMENTS(t)
#define S G_TYPE_STRING

// One row per role, in any order, since kind_of searches by role. The types must agree in number
// with ncols, and the visible titles with ncols - hidden.
const browser_kind kinds[] = {
    {DisplayDataFiles, N_("sikvo: data files"), BTN(data_buttons), 3, 0, {S, S, S},
     {N_("File"), N_("Summary"), N_("Type")}, 600, 300},
    {DisplayScripts, N_("sikvo: example scripts"), BTN(script_buttons), 3, 0, {S, S, S},
     {N_("Script"), N_("Topic"), N_("Data")}, 560, 300},
    {LocalSpk, N_("sikvo: function packages on %s"), BTN(spk_buttons), 7, 2, {S, S, S, S, S, S, G_TYPE_INT},
     {N_("Package"), N_("Version"), N_("Date"), N_("Author"), N_("Summary")}, 760, 320},
    {RemoteSpk, N_("sikvo: function packages on server"), BTN(remote_spk_buttons), 8, 2,
     {S, S, S, S, S, S, G_TYPE_BOOLEAN, S},
     {N_("Package"), N_("Version"), N_("Date"), N_("Author"), N_("Summary"), N_("Local status")}, 760, 340},
    {NativeDB, N_("sikvo: databases on %s"), BTN(native_db_buttons), 3, 1, {S, S, S},
     {N_("Database"), N_("Source")}, 580, 300},
    {RemoteDB, N_("sikvo: databases on server"), BTN(remote_db_buttons), 3, 0, {S, S, S},
     {N_("Database"), N_("Source"), N_("Local status")}, 580, 300},
    {REMOTE_DATA_PKGS, N_("sikvo: data packages on server"), BTN(data_pkg_buttons), 3, 0, {S, S, S},
     {N_("File"), N_("Source"), N_("Date")}, 600, 300},
    {PKG_REGISTRY, N_("sikvo: packages on menus"), BTN(registry_buttons), 3, 0, {S, S, S},
     {N_("Package"), N_("Window"), N_("Menu")}, 600, 300},
    {Addons, N_("sikvo: addons"), BTN(addon_buttons), 4, 1, {S, S, S, S},
     {N_("Addon"), N_("Summary"), N_("Date")}, 520, 300},
};

#undef S

// Used both to admit a role and to decide whether its window gets a network status line.
bool is_server_role(int role) { return role == RemoteSpk || role == RemoteDB || role == REMOTE_DATA_PKGS; }

// The result points into the static table and must not be freed. It is null for a role without a
// row, such as the DB.NOMICS ones.
const browser_kind *kind_of(int role)
{
    for (const browser_kind &k : kinds) {
        if (k.role == role) return &k;
    }
    return nullptr;
}

// Roles this build lists; the others (DB.NOMICS) are not available here yet.
bool role_is_listed(int role)
{
    // A new role needs a place here as well as a row in kinds. With only one of the two,
    // make_browser_window shows the "not available" message instead of a window.
    return role == DisplayDataFiles || role == DisplayScripts || role == LocalSpk || role == NativeDB ||
           role == PKG_REGISTRY || is_server_role(role) || role == Addons;
}

std::string browser_title(const browser_kind &k)
{
    // The title is translated before the search for "%s", because the translated text is what
    // serves as the format.
    const char *t = _(k.title);
    if (strstr(t, "%s") == nullptr) return t;
    gchar *s = g_strdup_printf(t, browser_host_title());
    // The copy lets the GLib string be freed here, so callers have nothing to release.
    std::string out = s;
    g_free(s);
    return out;
}

// Unlike the buttons from the table, this one opens a menu, so it is given a menu in place of a
// handler.
void add_dbnomics_button(windata_t *vwin)
{
    GtkWidget *menu = gtk_menu_new();
    GtkWidget *item = gtk_menu_item_new_with_label(_("Browse..."));
    g_signal_connect(item, "activate", G_CALLBACK(dbnomics_browse_cb), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    item = gtk_menu_item_new_with_label(_("Specific series..."));
    g_signal_connect(item, "activate", G_CALLBACK(dbnomics_series_cb), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show_all(menu);
    vwin_toolbar_insert(&files_items[FI_DBNOMICS], nullptr, menu, vwin, -1);
    vwin_record_toolbar_popup(vwin, menu);
}

// Goes through the role's button table in order, so the order of the table is the order on the
// toolbar.
void add_browser_toolbar(windata_t *vwin, GtkWidget *hbox, const browser_kind &k)
{
    vwin->toolbar = sikvo_toolbar_new(nullptr);
    for (int i = 0; i < k.nbuttons; i++) {
        const browser_button &b = k.buttons[i];
        // Works on a copy, so that a role's own tooltip does not alter the row shared with the
        // other browsers.
        tool_item row = files_items[b.item];
        if (b.tip) row.tip = b.tip;
        GtkWidget *w = sikvo_toolbar_insert(vwin->toolbar, &row, b.func, vwin, -1);
        if (b.key) {
            g_object_set_data(G_OBJECT(vwin->toolbar), b.key, w);
            gtk_widget_set_sensitive(w, FALSE);
        }
    }
    // Must follow the assignment of vwin->toolbar, as the helper is handed the window and not the
    // toolbar.
    if (k.role == NativeDB) add_dbnomics_button(vwin);
    gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, FALSE, FALSE, 0);
}

// Builds a menu whose items all receive the window as user data, so the same handlers serve the
// toolbar and the popup. Labels arrive untranslated and are translated here.
GtkWidget *simple_popup(windata_t *vwin, const std::vector<std::pair<const char *, GCallback>> &items)
{
    GtkWidget *menu = gtk_menu_new();
    for (const auto &it : items) {
        GtkWidget *item = gtk_menu_item_new_with_label(_(it.first));
        g_signal_connect(item, "activate", it.second, vwin);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    vwin_record_toolbar_popup(vwin, menu);
    return menu;
}

// Adapts listbox_find, which takes the window second but is given null for its first argument.
void listbox_find_cb(GtkWidget *, windata_t *vwin) { listbox_find(nullptr, vwin); }

// Called once for each list, after the list exists. A collection browser has several lists in one
// window and so comes here once per page.
void connect_popup(windata_t *vwin, GtkWidget *listbox)
{
    // The static lists are built on first use and hold untranslated labels. The menus made from
    // them belong to a single window, since their handlers are bound to it.
    static const std::vector<std::pair<const char *, GCallback>> data_items = {
        {N_("Info"), CB(show_datafile_info)}, {N_("Open"), CB(browser_open_data)}};
    static const std::vector<std::pair<const char *, GCallback>> db_items = {
        {N_("List series"), CB(open_db_index_cb)}, {N_("Find..."), CB(listbox_find_cb)}};
    static const std::vector<std::pair<const char *, GCallback>> remote_db_items = {
        {N_("List series"), CB(open_remote_db_index_cb)}, {N_("Install"), CB(install_file_from_server)},
        {N_("Find..."), CB(listbox_find_cb)}};
    static const std::vector<std::pair<const char *, GCallback>> data_pkg_items = {
        {N_("Install"), CB(install_file_from_server)}};
    switch (vwin->role) {
    case DisplayDataFiles:
        // All pages of the data file browser share one menu, made for the first page. Without the
        // test each page would build another and overwrite vwin->popup.
        if (vwin->popup == nullptr) vwin->popup = simple_popup(vwin, data_items);
        g_signal_connect(listbox, "button-press-event", G_CALLBACK(popup_menu_handler), vwin->popup);
        break;
    case NativeDB:
        vwin->popup = simple_popup(vwin, db_items);
        g_signal_connect(listbox, "button-press-event", G_CALLBACK(popup_menu_handler), vwin->popup);
        break;
    case LocalSpk:
    case PKG_REGISTRY:
        // This handler receives the window instead of a finished menu, and vwin->popup is not set
        // here. The same goes for RemoteSpk and Addons below.
        g_signal_connect(listbox, "button-press-event", G_CALLBACK(funcfiles_popup_handler), vwin);
        break;
    case RemoteSpk:
    case Addons:
        g_signal_connect(listbox, "button-press-event", G_CALLBACK(server_popup_handler), vwin);
        break;
    case RemoteDB:
        vwin->popup = simple_popup(vwin, remote_db_items);
        g_signal_connect(listbox, "button-press-event", G_CALLBACK(popup_menu_handler), vwin->popup);
        break;
    case REMOTE_DATA_PKGS:
        vwin->popup = simple_popup(vwin, data_pkg_items);
        g_signal_connect(listbox, "button-press-event", G_CALLBACK(popup_menu_handler), vwin->popup);
        break;
    // Example scripts end up here and get no popup menu.
    default:
        break;
    }
}

// Keeps vwin->listbox on the visible page. browser_selected_text, browser_list_store and
// listbox_select_first read that field, so without this they would act on a page the user has
// left.
void switch_files_page(GtkNotebook *, GtkWidget *page, guint, windata_t *vwin)
{
    if (GtkWidget *lb = (GtkWidget *) g_object_get_data(G_OBJECT(page), "listbox")) vwin->listbox = lb;
}

// The notebook of a collection browser, one page per collection; false
// when there are none (the message has been shown).
bool add_collection_pages(windata_t *vwin, const browser_kind &k)
{
    int n = 0;
    // The first argument selects the kind, 1 for scripts and 0 for data files; n receives the
    // number of collections.
    file_collection **colls = get_file_collections(k.role == DisplayScripts ? 1 : 0, &n);
    if (colls == nullptr || n == 0) {
        fputs("files_notebook: build_files_collections failed\n", stderr);
        return false;
    }
    GtkWidget *nb = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(nb), TRUE);
    const char *want = k.role == DisplayScripts ? get_scriptpage() : get_datapage();
    int show = 0;
    for (int i = 0; i < n; i++) {
        // files_vbox leaves the new list in vwin->listbox, and the rest of the loop body depends
        // on that to reach this page's list.
        GtkWidget *page = files_vbox(vwin);
        GtkWidget *tab = gtk_label_new(collection_title(colls[i]));
        gtk_notebook_append_page(GTK_NOTEBOOK(nb), page, tab);
        // The links run both ways: the collection knows its list, and the list carries its
        // collection as object data. The page also records the list, which is what
        // switch_files_page looks up.
        collection_set_listbox(colls[i], vwin->listbox);
        g_object_set_data(G_OBJECT(vwin->listbox), "collection", colls[i]);
        g_object_set_data(G_OBJECT(page), "listbox", vwin->listbox);
        g_signal_connect(vwin->listbox, "key-press-event", G_CALLBACK(enter_opens_file), vwin);
        connect_popup(vwin, vwin->listbox);
        read_file_descriptions(vwin, colls[i]);
        // If there is no preferred title, or none matches, show stays 0 and the first page opens.
        if (want && strcmp(want, collection_title(colls[i])) == 0) show = i;
    }
    // With six or more tabs, GTK also offers a popup menu for choosing a page.
    if (n > 5) gtk_notebook_popup_enable(GTK_NOTEBOOK(nb));
    gtk_box_pack_start(GTK_BOX(vwin->vbox), nb, TRUE, TRUE, 0);
    // The pages must be visible before one is selected below, because GtkNotebook refuses to
    // switch to a page whose child is hidden.
    gtk_widget_show_all(nb);
    // Connected after the pages are added, so that the switch GTK makes on adding the first page
    // does not reach the handler.
    g_signal_connect(nb, "switch-page", G_CALLBACK(switch_files_page), vwin);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), show);
    GtkWidget *page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), show);
    // The loop leaves vwin->listbox on the last page's list, and choosing a page that is already
    // current emits no signal. With three collections and show at 0, the field would otherwise
    // still point at the third list.
    vwin->listbox = (GtkWidget *) g_object_get_data(G_OBJECT(page), "listbox");
    return true;
}

bool is_collection_role(int role) { return role == DisplayDataFiles || role == DisplayScripts; }

// Sets vwin->vbox and packs the toolbar row first, so the list or notebook that the caller adds
// later comes below it.
void make_browser_frame(windata_t *vwin, const browser_kind &k)
{
    vwin->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(vwin->vbox), 4);
    gtk_container_add(GTK_CONTAINER(vwin->toplevel), vwin->vbox);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vwin->vbox), hbox, FALSE, FALSE, 0);
    add_browser_toolbar(vwin, hbox, k);
    if (k.role == LocalSpk) {
        gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("\u2190 click for more packages")), FALSE, FALSE, 5);
    }
    if (k.role == RemoteSpk) add_server_filter(vwin, hbox);
    vwin_add_winlist(vwin);
    if (k.role != Addons) vwin_add_finder(vwin);
}

// Returns zero on success, otherwise the error of the fill routine. Only the local database
// browser asks for a row count, which it uses to make a long list taller.
int fill_single_list(windata_t *vwin)
{
    if (vwin->role != NativeDB) return populate_filelist(vwin, nullptr);
    int n = 0;
    int err = populate_filelist(vwin, &n);
    // At 12 databases the box keeps its size; from 13 its height request grows by 100. With
    // gui_scale at 1 that takes it from 300 to 400.
    if (!err && n > 12) {
        // The size request sits on the box made by files_vbox, reached here as the list's
        // grandparent. A change in how the list is nested would break this step.
        GtkWidget *box = gtk_widget_get_parent(gtk_widget_get_parent(vwin->listbox));
        int w = 0, h = 0;
        gtk_widget_get_size_request(box, &w, &h);
        gtk_widget_set_size_request(box, w, h + 100);
    }
    return err;
}

} // namespace

// The name is worked out once and kept in a static string, so the pointer stays valid and callers
// must not free it.
const char *browser_host_title(void)
{
    static std::string host;
    if (host.empty()) {
        const char *h = g_get_host_name();
        // A name of 48 bytes or more, or none at all, is replaced by a general phrase, which keeps
        // window titles short.
        host = h && strlen(h) < 48 ? h : _("local machine");
    }
    return host.c_str();
}

// The store is borrowed from the tree view with no added reference, so callers must not unref it.
GtkListStore *browser_list_store(windata_t *vwin)
{
    return GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox)));
}

// Returns a new string that the caller must g_free. It is never null: with no selection, or an
// empty cell, it is "". The column must hold strings, so the integer column 6 of LocalSpk is not
// allowed.
char *browser_selected_text(windata_t *vwin, int col)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GtkTreeIter iter;
    gchar *s = nullptr;
    if (gtk_tree_selection_get_selected(sel, &model, &iter)) gtk_tree_model_get(model, &iter, col, &s, -1);
    return s ? s : g_strdup("");
}

// On an empty list nothing is selected, but the list still takes the keyboard focus.
void listbox_select_first(windata_t *vwin)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeIter iter;
    if (model && gtk_tree_model_get_iter_first(model, &iter)) {
        GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
        gtk_tree_selection_unselect_all(sel);
        gtk_tree_selection_select_iter(sel, &iter);
    }
    gtk_widget_grab_focus(vwin->listbox);
}

// Builds the list for vwin->role and returns the box to pack. The list itself is left in
// vwin->listbox, replacing whatever was there.
GtkWidget *files_vbox(windata_t *vwin)
{
    const browser_kind *k = kind_of(vwin->role);
    // Used for roles without a row in kinds: two string columns, both visible.
    static GType plain[] = {G_TYPE_STRING, G_TYPE_STRING};
    static const char *plain_titles[] = {N_("File"), N_("Summary")};
    GType *types = k ? (GType *) k->types : plain;
    const char **titles = k ? (const char **) k->titles : plain_titles;
    int ncols = k ? k->ncols : 2, hidden = k ? k->hidden : 0;
    std::vector<const char *> tr;
    // Only visible columns have titles, so the loop stops before the hidden ones.
    for (int i = 0; i < ncols - hidden; i++) tr.push_back(_(titles[i]));
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    vwin_add_list_box(vwin, GTK_BOX(box), ncols, hidden, types, tr.data(), vwin->role == RemoteDB);
    int w = k ? k->width : 580, h = k ? k->height : 300;
    // At a gui_scale of 1.5, a 600 by 300 browser asks for 900 by 450.
    gtk_widget_set_size_request(box, (int) (w * gui_scale), (int) (h * gui_scale));
    return box;
}

// The meaning of data depends on the role: an int pointer for the database and data package lists,
// a collection for the default case, and ignored for the rest. Callers take a nonzero result as
// failure.
int populate_filelist(windata_t *vwin, gpointer data)
{
    switch (vwin->role) {
    case LocalSpk: return populate_spk_list(vwin);
    case NativeDB: return populate_dbfilelist(vwin, (int *) data);
    case PKG_REGISTRY: return populate_spk_registry_list(vwin);
    case RemoteSpk: return populate_remote_func_list(vwin, 0);
    case RemoteDB: return populate_remote_db_list(vwin, (int *) data);
    case REMOTE_DATA_PKGS: return populate_remote_data_pkg_list(vwin, (int *) data);
    case Addons: return populate_addons_list(vwin);
    default: return read_file_descriptions(vwin, data);
    }
}

// Returning TRUE ends the handling of the key; FALSE lets GTK pass it on, so plain typing and
// unknown combinations still work.
gboolean catch_browser_key(GtkWidget *, GdkEventKey *key, windata_t *vwin)
{
    if (!(key->state & GDK_CONTROL_MASK) || is_control_key(key->keyval)) return FALSE;
    // Folding to upper case makes Ctrl+S act the same with or without Shift or Caps Lock.
    guint k = gdk_keyval_to_upper(key->keyval);
    if (vwin->role == LocalSpk) return spk_browser_key(vwin, k);
    if (vwin->role == DisplayDataFiles && k == GDK_KEY_S) {
        show_datafile_info(nullptr, vwin);
        return TRUE;
    }
    if (vwin->role == DBN_DATASETS && k == GDK_KEY_S) {
        show_dbnomics_dimensions(nullptr, vwin);
        return TRUE;
    }
    if ((vwin->role == RemoteSpk || vwin->role == Addons) && k == GDK_KEY_S) {
        if (vwin->role == RemoteSpk) pkg_info_from_server(nullptr, vwin);
        else show_addon_info(nullptr, vwin);
        return TRUE;
    }
    return FALSE;
}

// Does not look for a browser already open for the role; display_files does that first. A direct
// call can therefore open a second one.
void make_browser_window(int role, const char *code, gpointer data)
{
    // the DB.NOMICS roles (387, between them, is the server's data packages)
    if (role == DBNbrowse || role == DBN_CATEGORIES || role == DBN_NODE || role == DBN_DATASETS ||
        role == DBN_SERIES) {
        dbnomics_browser(role, code, data);
        return;
    }
    // Tested before anything is created, so an empty registry gives a message and no window.
    if (role == PKG_REGISTRY && n_user_handled_packages() == 0) {
        infobox(_("The gui package registry is empty"));
        return;
    }
    const browser_kind *k = kind_of(role);
    if (k == nullptr || !role_is_listed(role)) {
        not_available_yet(_("Browsing the server"));
        return;
    }
    windata_t *vwin = sikvo_browser_new(role, browser_title(*k).c_str());
    if (role == RemoteDB) gtk_window_set_default_size(GTK_WINDOW(vwin->toplevel), 640, 480);
    make_browser_frame(vwin, *k);
    int err = 0;
    if (is_collection_role(role)) {
        // add_collection_pages returns true on success, so the result is inverted to fit the err
        // convention used below.
        err = !add_collection_pages(vwin, *k);
    } else {
        gtk_box_pack_start(GTK_BOX(vwin->vbox), files_vbox(vwin), TRUE, TRUE, 0);
        connect_popup(vwin, vwin->listbox);
        if (is_server_role(role)) {
            add_network_status(vwin);
            // a long summary or source must leave the local status in view
            int col = role == RemoteSpk ? 4 : 1;
            GtkTreeViewColumn *c = gtk_tree_view_get_column(GTK_TREE_VIEW(vwin->listbox), col);
            if (c != nullptr && role != REMOTE_DATA_PKGS) gtk_tree_view_column_set_max_width(c, (int) (240 * gui_scale));
        }
        if (role == LocalSpk || role == NativeDB) server_drop_target(vwin);
        if (role == LocalSpk) {
            GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
            // Connected before the list is filled and its first row selected, so that first
            // selection already updates the buttons. The handler id is kept on the selection,
            // where code can find it to block the handler.
            gulong id = g_signal_connect(sel, "changed", G_CALLBACK(check_extra_buttons_state), vwin);
            g_object_set_data(G_OBJECT(sel), "menu_check", GSIZE_TO_POINTER(id));
        }
        err = fill_single_list(vwin);
    }
    if (err) {
        // Destroying the toplevel takes the half-built contents with it. Nothing after this point
        // may use vwin.
        gtk_widget_destroy(vwin->toplevel);
        return;
    }
    if (role == DisplayDataFiles || role == LocalSpk || role == RemoteSpk || role == Addons) {
        g_signal_connect(vwin->toplevel, "key-press-event", G_CALLBACK(catch_browser_key), vwin);
    }
    gtk_widget_show_all(vwin->toplevel);
    // Single lists start with their first row selected. Collection browsers only focus the list of
    // the chosen page.
    if (!is_collection_role(role)) listbox_select_first(vwin);
    else gtk_widget_grab_focus(vwin->listbox);
}

// Brings an open browser for the role to the front and builds one only if there is none. This
// check is what keeps it to one window per role.
void display_files(int role)
{
    if (windata_t *w = get_browser_for_role(role, nullptr)) {
        gtk_window_present(GTK_WINDOW(w->toplevel));
        return;
    }
    make_browser_window(role, nullptr, nullptr);
}

void show_files(GtkAction *action, gpointer)
{
    // Action names must match these strings exactly. The package registry and the server's data
    // packages are absent, being opened through show_spk_registry and show_server_data_pkgs.
    static const struct {
        const char *name;
        int role;
    } roles[] = {{"DisplayDataFiles", DisplayDataFiles}, {"DisplayScripts", DisplayScripts},
                 {"NativeDB", NativeDB}, {"RemoteDB", RemoteDB}, {"LocalSpk", LocalSpk},
                 {"RemoteSpk", RemoteSpk}, {"Addons", Addons}, {"DBNbrowse", DBNbrowse}};
    const char *name = gtk_action_get_name(action);
    for (const auto &r : roles) {
        if (strcmp(name, r.name) == 0) {
            display_files(r.role);
            return;
        }
    }
    // Reached when the action's name is not in the table.
    action_not_available_yet(action);
}

void show_local_funcs(void) { display_files(LocalSpk); }
void show_spk_registry(void) { display_files(PKG_REGISTRY); }
void show_local_dbs(void) { display_files(NativeDB); }
void show_native_dbs(void) { display_files(NativeDB); }
void show_server_funcs(void) { display_files(RemoteSpk); }
void show_server_dbs(void) { display_files(RemoteDB); }
void show_server_data_pkgs(void) { display_files(REMOTE_DATA_PKGS); }

// Finds the local browser that corresponds to a server one. The result is null if that browser is
// not open, or if the role has no local counterpart here, as with the data packages, so callers
// must check it.
windata_t *get_local_viewer(int remote_role)
{
    if (remote_role == RemoteDB) return get_browser_for_role(NativeDB, nullptr);
    if (remote_role == RemoteSpk) return get_browser_for_role(LocalSpk, nullptr);
    return nullptr;
}

// Removes the first row whose column 0 equals name and, if value is given, whose other column
// equals value. With a null value the column is ignored. Later duplicates stay, and no match
// changes nothing. The column compared must hold strings.
void browser_delete_row_by_content(GtkWidget *listbox, const char *name, int column, const char *value)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(listbox));
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        // Reset on each pass, since sc is not filled when value is null and both are freed below.
        gchar *s0 = nullptr, *sc = nullptr;
        gtk_tree_model_get(model, &iter, 0, &s0, -1);
        if (value) gtk_tree_model_get(model, &iter, column, &sc, -1);
        bool hit = s0 && strcmp(s0, name) == 0 && (value == nullptr || (sc && strcmp(sc, value) == 0));
        g_free(s0);
        g_free(sc);
        if (hit) {
            // Removal moves the iterator on to the next row, so continuing the loop would skip
            // one. Returning at once avoids that.
            gtk_list_store_remove(GTK_LIST_STORE(model), &iter);
            return;
        }
    }
}

