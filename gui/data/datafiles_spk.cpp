// The function-package browsers: the packages on this computer and the
// registry of packages attached to the menus, their rows and the package
// actions of their toolbars, popups and keys.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "database.h"
#include "datafiles.h"
#include "datafiles_priv.h"
#include "dialogs.h"
#include "fileselect.h"
#include "fncall.h"
#include "fnsave.h"
#include "helpfiles.h"
#include "sikvo.h"
#include "toolbar.h"
#include "treeutils.h"
#include "viewers.h"

namespace {

// These numbers are column positions in the local list's store and must match the order in which
// that store is built. The registry list fills its own columns 0 to 2 by literal number; column 0
// holds the package name there too, which is why COL_NAME works on both lists.
enum { COL_NAME, COL_VERSION, COL_DATE, COL_AUTHOR, COL_SUMMARY, COL_DIR, COL_FLAGS };
// Bit flags kept in COL_FLAGS, so both may be set: a package with an examples folder and a PDF
// stores 1 | 2 = 3, and each toolbar button tests its own bit.
enum { SPK_EXAMPLES = 1, SPK_PDF = 2 };

enum browser_action {
    ACT_INFO, ACT_CODE, ACT_SAMPLE, ACT_DELETE, ACT_CALL, ACT_ADD_MENU, ACT_REMOVE_MENU,
    ACT_RESOURCES, ACT_DOC
};

// This needs the view's model to be the list store itself. With a sort or filter model in between,
// the cast would fail and iterators taken from the selection would no longer fit the store.
GtkListStore *store_of(windata_t *vwin)
{
    return GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox)));
}

// The selected row's text in column col (newly allocated), or "".
std::string selected_text(windata_t *vwin, int col)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(sel, &model, &iter)) return "";
    gchar *s = nullptr;
    // The model hands out a newly allocated copy, or null for an unset cell, so the text is moved
    // into the string before the copy is freed.
    gtk_tree_model_get(model, &iter, col, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// With no row selected the result is 0, which check_extra_buttons_state reads as neither examples
// nor PDF.
int selected_flags(windata_t *vwin)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GtkTreeIter iter;
    int flags = 0;
    if (gtk_tree_selection_get_selected(sel, &model, &iter)) gtk_tree_model_get(model, &iter, COL_FLAGS, &flags, -1);
    return flags;
}

// COL_DIR is the folder that directly holds the package file, for a loose package as well as for
// one in its own folder, so one rule rebuilds the path: folder /x/functions/abc and name abc give
// /x/functions/abc/abc.spk. With nothing selected the result is "/.spk", so callers test the name
// first.
std::string package_file_of_row(windata_t *vwin)
{
    return selected_text(vwin, COL_DIR) + "/" + selected_text(vwin, COL_NAME) + ".spk";
}

// Dotted versions compare part by part: 1.10 is newer than 1.2.
int compare_versions(const std::string &a, const std::string &b)
{
    return package_version_compare(a.c_str(), b.c_str());
}

// A package of the listed name loaded from another file gives way, so
// that what the list shows is what its actions use; one the call dialog
// is calling stays, and so does one open in the package editor, with a
// warning.
void give_way_to_listed(const std::string &name, const std::string &path)
{
    const char *loaded = get_function_package_path_by_name(name.c_str());
    if (loaded == nullptr || strcmp(loaded, path.c_str()) == 0 || fncall_dialog_uses_package(name.c_str())) return;
    GtkWidget *editor = nullptr;
    if (package_being_edited(name.c_str(), &editor) && editor != nullptr) {
        gtk_window_present(GTK_WINDOW(editor));
        gchar *msg = g_strdup_printf(_("%s: package in new browser window may\nconflict with package editor"),
                                     name.c_str());
        msgbox(msg, GTK_MESSAGE_WARNING, editor);
        g_free(msg);
    } else {
        // The path is copied before the unload because loaded points to storage this function does
        // not own, which may go away with the package.
        std::string file = loaded;
        function_package_unload_full_by_filename(file.c_str());
    }
}

// With a null store this only checks that the header can be read, which is how
// set_alternate_spk_dir counts packages before replacing anything. Callers add the result to a
// total as 0 or 1, so a file with a bad header is reported to the user and left out of both the
// list and the count.
bool ok_spk_path(const std::string &path, const std::string &name, const std::string &dir,
                 GtkListStore *store, bool own_dir)
{
    char *descr = nullptr, *version = nullptr, *date = nullptr, *author = nullptr;
    int pdf = 0;
    int err = get_function_file_header(path.c_str(), &descr, &version, &date, &author, &pdf);
    if (err) {
        gui_errmsg(err);
        return false;
    }
    if (store != nullptr) {
        // Loaded packages are disturbed only when a row is really added. A counting pass leaves
        // them alone, so declining a new folder unloads nothing.
        give_way_to_listed(name, path);
        browser_insert_spk_info(name.c_str(), version, date, author, descr, dir.c_str(), own_dir, pdf, store);
    }
    free(descr);
    free(version);
    free(date);
    free(author);
    return true;
}

int read_fn_files_in_dir(const std::string &dir, GtkListStore *store)
{
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    if (d == nullptr) return 0;
    int n = 0;
    std::string base = dir;
    if (!base.empty() && base.back() == '/') base.pop_back();
    // A folder whose path ends in "functions" is searched for packages in folders of their own, as
    // abc/abc.spk, besides loose .spk files; other folders yield loose files only. The size test
    // asks for at least one character before the nine-letter word, so "/functions" passes and a
    // bare "functions" does not.
    bool functions_dir = base.size() >= 10 && g_str_has_suffix(base.c_str(), "functions");
    for (const char *e = g_dir_read_name(d); e != nullptr; e = g_dir_read_name(d)) {
        std::string full = base + "/" + e;
        // A subfolder is used up by this branch even if it holds no matching .spk, and it is not
        // searched further, so the scan goes one level deep.
        if (functions_dir && g_file_test(full.c_str(), G_FILE_TEST_IS_DIR)) {
            std::string spk = full + "/" + e + ".spk";
            if (g_file_test(spk.c_str(), G_FILE_TEST_IS_REGULAR)) n += ok_spk_path(spk, e, full, store, true);
        } else if (g_str_has_suffix(e, ".spk")) {
            // The suffix test guarantees at least four characters, so the subtraction cannot wrap:
            // abc.spk has 7 and leaves abc.
            std::string name(e, strlen(e) - 4);
            n += ok_spk_path(full, name, base, store, false);
        }
    }
    g_dir_close(d);
    return n;
}

// Of two rows of one name, the older copy leaves the list.
void drop_duplicates(GtkListStore *store)
{
    // Only neighbours are compared, so the list must already be sorted by name, as
    // populate_spk_list does first. Iterator a is the row kept so far and b the row after it. For
    // abc at 1.2, 1.10 and 1.9, the first step drops 1.2 and moves a to 1.10, the second drops
    // 1.9, and one row remains.
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    GtkTreeIter a, b;
    if (!gtk_tree_model_get_iter_first(model, &a)) return;
    b = a;
    while (gtk_tree_model_iter_next(model, &b)) {
        gchar *na, *nb, *va, *vb, *da, *db;
        gtk_tree_model_get(model, &a, COL_NAME, &na, COL_VERSION, &va, COL_DATE, &da, -1);
        gtk_tree_model_get(model, &b, COL_NAME, &nb, COL_VERSION, &vb, COL_DATE, &db, -1);
        bool same = strcmp(na, nb) == 0;
        int c = same ? compare_versions(va, vb) : 0;
        // Equal versions are settled by date, compared as text, which follows time when dates run
        // from year down to day. If the dates match too, c becomes 1 and the earlier row stays, so
        // exactly one of the pair goes in every case.
        if (same && c == 0) c = strcmp(da, db) < 0 ? -1 : 1;
        g_free(na); g_free(nb); g_free(va); g_free(vb); g_free(da); g_free(db);
        if (!same) {
            a = b;
        } else if (c < 0) {
            // List store iterators stay valid as long as their row exists, so b survives the
            // removal of a and can take its place.
            gtk_list_store_remove(store, &a);
            a = b;
        } else {
            gtk_list_store_remove(store, &b);
            // Stepping b back to the kept row lets the loop's next advance reach the row after the
            // one just removed.
            b = a;
        }
    }
}

} // namespace

// Returns 1, with the list left empty, when no readable package turns up, otherwise 0. The
// "altdir" setting is not touched here, so alt_funcs_dir clears it before calling.
int populate_spk_list(windata_t *vwin)
{
    GtkListStore *store = store_of(vwin);
    gtk_list_store_clear(store);
    int n = 0, found = 0;
    char **dirs = get_plausible_search_dirs(2, &n);
    for (int i = 0; i < n; i++) found += read_fn_files_in_dir(dirs[i], store);
    strings_array_free(dirs, n);
    if (found == 0) {
        warnbox(_("No sikvo function packages were found on this computer.\n"
                  "Please try /File/Functions packages/On server"));
        return 1;
    }
    int dups = 0;
    presort_treelist(vwin, &dups);
    if (dups) drop_duplicates(store);
    return 0;
}

int populate_spk_registry_list(windata_t *vwin)
{
    GtkListStore *store = store_of(vwin);
    gtk_list_store_clear(store);
    for (int i = 0; i < n_registered_packages(); i++) {
        char *name, *path, *label;
        int modelwin;
        get_registered_pkg_info(i, &name, &path, &label, &modelwin);
        if (name == nullptr || path == nullptr) continue;
        // Skips the nine characters of "/menubar/", so "/menubar/Model/X" is looked up as
        // "Model/X". A path without the prefix passes unchanged, and the plain path is shown when
        // no friendly form comes back.
        const char *p = g_str_has_prefix(path, "/menubar/") ? path + 9 : path;
        char *friendly = user_friendly_menu_path(p, modelwin);
        gchar *menu = g_strdup_printf("%s/%s", friendly ? friendly : p, label);
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, name, 1, modelwin ? "Model" : "Main", 2, menu, -1);
        g_free(menu);
        free(friendly);
    }
    return 0;
}

namespace {

// Buttons are found by a key set on the toolbar. A missing one is skipped, so callers need not
// know which buttons a given toolbar has.
void button_sensitive(windata_t *vwin, const char *key, bool s)
{
    if (GtkWidget *b = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toolbar), key)) gtk_widget_set_sensitive(b, s);
}

// The popup asks the toolbar for its current state rather than working it out again, so the two
// offer the same actions. A missing button counts as insensitive.
bool button_sensitive_now(windata_t *vwin, const char *key)
{
    GtkWidget *b = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toolbar), key);
    return b && gtk_widget_get_sensitive(b);
}

// Whether the selected package may be offered for a menu.
bool get_menu_add_ok(windata_t *vwin)
{
    std::string name = selected_text(vwin, COL_NAME);
    // The name tests come first so that an empty selection is not looked up under the path
    // "/.spk". A package named "ridge" is refused whatever its file.
    return name != "ridge" && !name.empty() &&
           package_is_available_for_menu(name.c_str(), package_file_of_row(vwin).c_str());
}

} // namespace

// The parameters fit the tree selection's "changed" signal. All three states are worked out afresh
// from the selected row, and with no selection all three buttons go insensitive.
void check_extra_buttons_state(GtkTreeSelection *, windata_t *vwin)
{
    int flags = selected_flags(vwin);
    button_sensitive(vwin, "add-button", get_menu_add_ok(vwin));
    button_sensitive(vwin, "res-button", flags & SPK_EXAMPLES);
    button_sensitive(vwin, "doc-button", flags & SPK_PDF);
}

// The local row's package file, unloaded first when a different version
// of it is loaded, so that the action reads the file afresh.
namespace {

void refresh_loaded(windata_t *vwin, const std::string &file)
{
    char *ver = nullptr;
    // A loaded 1.2 against a listed 1.3 is unloaded, while equal versions keep the loaded copy. A
    // package the call dialog uses stays loaded even when the versions differ, since unloading
    // would take its functions from under the dialog.
    if (function_package_is_loaded(file.c_str(), &ver) && selected_text(vwin, COL_VERSION) != (ver ? ver : "") &&
        !fncall_dialog_uses_package(selected_text(vwin, COL_NAME).c_str())) {
        function_package_unload_full_by_filename(file.c_str());
    }
    free(ver);
}

void remove_selected_row(windata_t *vwin)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GtkTreeIter iter;
    if (gtk_tree_selection_get_selected(sel, &model, &iter)) gtk_list_store_remove(GTK_LIST_STORE(model), &iter);
}

// The user unloads a package: a call dialog on it goes first, since its
// functions go with the package.
void unload_package(const std::string &name, const std::string &file)
{
    if (fncall_dialog_uses_package(name.c_str())) gtk_widget_destroy(fncall_open_dialog());
    function_package_unload_full_by_filename(file.c_str());
}

// The question depends on two facts. Loaded and deletable offers unloading or deleting; loaded
// only offers unloading; deletable only asks to confirm deletion; neither gives a notice. Addons
// count as not deletable whatever the file permissions, and a package open in the editor is
// refused before any of this.
void delete_package(windata_t *vwin, const std::string &name, const std::string &file)
{
    GtkWidget *ed = nullptr;
    if (package_being_edited(name.c_str(), &ed)) {
        warnbox_printf(_("%s: please close this object's window first"), name.c_str());
        return;
    }
    bool loaded = spk_is_loaded(file.c_str());
    bool deletable = !is_sikvo_addon(name.c_str()) && sikvo_write_access(file.c_str()) == 0;
    GtkWidget *parent = vwin_toplevel(vwin);
    bool remove = false;
    if (loaded && !deletable) {
        gchar *q = g_strdup_printf(_("Unload package %s?"), name.c_str());
        if (yes_no_dialog(nullptr, q, parent) == SIKVO_YES) unload_package(name, file);
        g_free(q);
    } else if (loaded) {
        const char *opts[] = {N_("Unload member functions only"), N_("Unload and delete package file")};
        gchar *label = g_strdup_printf(_("Function package %s"), file.c_str());
        int r = radio_dialog(nullptr, label, opts, 2, 0, 0, parent);
        g_free(label);
        // The result is the index of the chosen option. A cancelled dialog gives neither 0 nor 1,
        // so nothing is unloaded or deleted.
        if (r == 0) unload_package(name, file);
        remove = r == 1;
    } else if (!deletable) {
        infobox_printf(_("Package %s is not loaded, and you do not have permission to delete it."), name.c_str());
    } else {
        gchar *q = g_strdup_printf(_("Really delete %s?"), name.c_str());
        remove = yes_no_dialog(nullptr, q, parent) == SIKVO_YES;
        g_free(q);
    }
    if (!remove) return;
    // The menu entry and any call dialog go before the file, so that neither refers to a package
    // that is no longer there. The row is removed only if the deletion succeeds; otherwise the
    // list goes on showing the package.
    gui_function_pkg_unregister(name.c_str());
    if (fncall_dialog_uses_package(name.c_str())) gtk_widget_destroy(fncall_open_dialog());
    int err = delete_function_package(file.c_str());
    if (err) gui_errmsg(err);
    else remove_selected_row(vwin);
}

// Every package action passes through here, and without a selected row nothing happens. Registry
// rows hold no file path, so for them the package name stands in for the file.
void browser_functions_handler(windata_t *vwin, int action)
{
    if (vwin->role != LocalSpk && vwin->role != PKG_REGISTRY) return;
    std::string name = selected_text(vwin, COL_NAME);
    if (name.empty()) return;
    std::string file = vwin->role == LocalSpk ? package_file_of_row(vwin) : name;
    // Deletion skips the refresh because delete_package chooses its question by whether the
    // package is loaded, and unloading it here would change that answer.
    if (vwin->role == LocalSpk && action != ACT_DELETE) refresh_loaded(vwin, file);
    switch (action) {
    case ACT_INFO: display_function_package_data(name.c_str(), file.c_str(), PKG_INFO_VIEW); break;
    case ACT_CODE: display_function_package_data(name.c_str(), file.c_str(), PKG_CODE_VIEW); break;
    case ACT_SAMPLE: display_function_package_data(name.c_str(), file.c_str(), PKG_SAMPLE_VIEW); break;
    case ACT_CALL: open_function_package(name.c_str(), file.c_str(), vwin); break;
    case ACT_ADD_MENU: gui_function_pkg_query_register(file.c_str(), vwin_toplevel(vwin)); break;
    case ACT_DELETE: delete_package(vwin, name, file); break;
    case ACT_REMOVE_MENU: {
        gchar *q = g_strdup_printf(_("Really remove %s from menu?"), name.c_str());
        if (yes_no_dialog(nullptr, q, vwin_toplevel(vwin)) == SIKVO_YES) gui_function_pkg_unregister(name.c_str());
        g_free(q);
        break;
    }
    case ACT_RESOURCES: {
        std::string examples = selected_text(vwin, COL_DIR) + "/examples";
        file_selector_with_startdir(OPEN_ANY, examples.c_str(), vwin_toplevel(vwin));
        break;
    }
    case ACT_DOC: {
        // The manual is expected beside the package under the same name, as
        // /x/functions/abc/abc.pdf. The Help item is offered only for rows with SPK_PDF set.
        std::string pdf = selected_text(vwin, COL_DIR) + "/" + name + ".pdf";
        sikvo_show_pdf(pdf.c_str(), nullptr);
        break;
    }
    default: break;
    }
}

} // namespace

// These callbacks have the widget-and-data signature of GTK's "clicked" and "activate" signals, so
// one function can serve both a button and a popup item. They hold no state and only choose the
// action code.
void show_function_info(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_INFO); }
void show_function_code(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_CODE); }
void show_function_sample(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_SAMPLE); }
void browser_del_func(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_DELETE); }
void browser_call_func(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_CALL); }
void add_func_to_menu(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_ADD_MENU); }
void spk_registry_remove(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_REMOVE_MENU); }
void show_package_resources(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_RESOURCES); }
void show_package_doc(GtkWidget *, windata_t *vwin) { browser_functions_handler(vwin, ACT_DOC); }

namespace {

void popup_item(GtkWidget *menu, const char *label, GCallback cb, windata_t *vwin)
{
    // Callers pass the label marked with N_ but untranslated; the translation happens here, once,
    // when the menu is built.
    GtkWidget *item = gtk_menu_item_new_with_label(_(label));
    g_signal_connect(item, "activate", cb, vwin);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

} // namespace

gboolean funcfiles_popup_handler(GtkWidget *, GdkEventButton *event, windata_t *vwin)
{
    // Returning FALSE for other buttons lets the list go on with its normal handling, such as
    // selecting the row.
    if (event->button != 3) return FALSE;
    if (vwin->popup) gtk_widget_destroy(vwin->popup);
    GtkWidget *menu = gtk_menu_new();
    if (vwin->role == LocalSpk) {
        popup_item(menu, N_("Info"), G_CALLBACK(show_function_info), vwin);
        popup_item(menu, N_("Sample script"), G_CALLBACK(show_function_sample), vwin);
        popup_item(menu, N_("View code"), G_CALLBACK(show_function_code), vwin);
        popup_item(menu, N_("Execute"), G_CALLBACK(browser_call_func), vwin);
        if (button_sensitive_now(vwin, "res-button")) popup_item(menu, N_("Resources..."), G_CALLBACK(show_package_resources), vwin);
        if (button_sensitive_now(vwin, "add-button")) popup_item(menu, N_("Add to menu"), G_CALLBACK(add_func_to_menu), vwin);
        if (button_sensitive_now(vwin, "doc-button")) popup_item(menu, N_("Help"), G_CALLBACK(show_package_doc), vwin);
        popup_item(menu, N_("Unload/delete..."), G_CALLBACK(browser_del_func), vwin);
    } else {
        popup_item(menu, N_("Remove"), G_CALLBACK(spk_registry_remove), vwin);
    }
    vwin->popup = menu;
    // When the menu is destroyed this sets vwin->popup to null, so the next right click does not
    // destroy it a second time. The handler writes into vwin, which must therefore outlive the
    // menu.
    g_signal_connect(menu, "destroy", G_CALLBACK(gtk_widget_destroyed), &vwin->popup);
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), (GdkEvent *) event);
    return TRUE;
}

gboolean spk_browser_key(windata_t *vwin, guint k)
{
    // GDK gives r and R different key values, and only the upper-case ones match here. A matched
    // key returns TRUE even when no row is selected and the handler did nothing.
    if (k == GDK_KEY_R) browser_functions_handler(vwin, ACT_CALL);
    else if (k == GDK_KEY_S) browser_functions_handler(vwin, ACT_INFO);
    else return FALSE;
    return TRUE;
}

namespace {

// The folder the local list shows in place of the installed packages
// ("altdir" on the list view), or "".
std::string alt_dir_of(windata_t *vwin)
{
    // A null window is accepted because spk_browser_get_alt_path passes on the result of its
    // browser lookup, which is null when no local browser is open.
    if (vwin == nullptr || vwin->listbox == nullptr || !g_object_get_data(G_OBJECT(vwin->listbox), "altdir")) {
        return "";
    }
    const char *dir = (const char *) g_object_get_data(G_OBJECT(vwin->listbox), "altdir-path");
    return dir != nullptr ? dir : "";
}

void set_alt_dir(windata_t *vwin, const char *dir)
{
    // The flag and the path change together, and a null dir clears both. The path is a private
    // copy registered with g_free, so it is released when it is replaced or when the list view
    // goes.
    g_object_set_data(G_OBJECT(vwin->listbox), "altdir", GINT_TO_POINTER(dir != nullptr));
    g_object_set_data_full(G_OBJECT(vwin->listbox), "altdir-path", dir ? g_strdup(dir) : nullptr, g_free);
}

void focus_first_row(windata_t *vwin)
{
    listbox_select_first(vwin);
    gtk_widget_grab_focus(vwin->listbox);
}

// Lists dir in place of what the list shows, with the button-state
// handler held off while the rows change; the number of packages.
int relist_from(windata_t *vwin, const std::string &dir)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    gulong id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(sel), "menu_check"));
    // An id of 0 means that no handler was recorded, and GLib does not accept it. Blocks are
    // counted, so each one needs its matching unblock or the buttons would stop following the
    // selection.
    if (id) g_signal_handler_block(sel, id);
    gtk_list_store_clear(store_of(vwin));
    int n = read_fn_files_in_dir(dir, store_of(vwin));
    if (id) g_signal_handler_unblock(sel, id);
    return n;
}

} // namespace

void alt_funcs_dir(GtkWidget *, windata_t *vwin)
{
    if (!alt_dir_of(vwin).empty()) {
        const char *opts[] = {N_("Choose another directory"), N_("Revert to installed packages")};
        int r = radio_dialog(nullptr, nullptr, opts, 2, 0, 0, vwin_toplevel(vwin));
        if (r < 0) return;
        if (r == 1) {
            // Cleared before the list is rebuilt, so that spk_browser_get_alt_path stops reporting
            // the old folder even if no installed package is found.
            set_alt_dir(vwin, nullptr);
            populate_spk_list(vwin);
            focus_first_row(vwin);
            return;
        }
    }
    file_selector_with_parent(SET_SPK_DIR, FSEL_DATA_VWIN, vwin, vwin->toplevel);
}

// Returns 1 only for unusable arguments; an empty folder or a refusal by the user gives 0. The
// folder is read twice: a counting pass that changes nothing, then, after consent, the pass in
// relist_from that fills the list.
int set_alternate_spk_dir(gpointer p, char *dir)
{
    auto *vwin = static_cast<windata_t *>(p);
    if (vwin == nullptr || dir == nullptr || !g_file_test(dir, G_FILE_TEST_IS_DIR)) return 1;
    int n = read_fn_files_in_dir(dir, nullptr);
    if (n == 0) {
        warnbox(_("No function files were found"));
        return 0;
    }
    gchar *q = g_strdup_printf(_("Found %d function file(s).\nReplace the current listing?"), n);
    int resp = yes_no_dialog("sikvo", q, vwin_toplevel(vwin));
    g_free(q);
    if (resp != SIKVO_YES) return 0;
    if (relist_from(vwin, dir) == 0) warnbox(_("No function files were found"));
    set_alt_dir(vwin, dir);
    // No duplicate count is asked for, so unlike populate_spk_list this listing keeps two copies
    // of one name.
    presort_treelist(vwin, nullptr);
    focus_first_row(vwin);
    return 0;
}

namespace {

// Picks a window width from the text: the longest line of at most 80 bytes, but no less than 66,
// plus 1. A longest line of 72 gives 73; a line of 95 is ignored and left to wrap or scroll, so
// the result stays between 67 and 81.
int get_info_width(const char *text)
{
    int w = 66;
    gchar **lines = g_strsplit(text, "\n", -1);
    for (int i = 0; lines[i]; i++) {
        int n = (int) strlen(lines[i]);
        if (n > w && n <= 80) w = n;
    }
    g_strfreev(lines);
    return w + 1;
}

} // namespace

// own_dir says that the folder belongs to this package alone. A loose package shares its folder
// with others, so an examples folder found there could not be credited to it, and its flags stay
// 0.
void browser_insert_spk_info(const char *name, const char *version, const char *date, const char *author,
                             const char *summary, const char *dir, int own_dir, int pdf, GtkListStore *store)
{
    int flags = 0;
    if (own_dir) {
        std::string ex = std::string(dir) + "/examples";
        if (g_file_test(ex.c_str(), G_FILE_TEST_IS_DIR)) flags |= SPK_EXAMPLES;
        if (pdf) flags |= SPK_PDF;
    }
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, COL_NAME, name, COL_VERSION, version, COL_DATE, date, COL_AUTHOR, author,
                       COL_SUMMARY, summary, COL_DIR, dir, COL_FLAGS, flags, -1);
}

windata_t *display_function_package_data(const char *name, const char *path, int role)
{
    PRN *prn = nullptr;
    if (bufopen(&prn) != 0) return nullptr;
    // A role other than the info and sample views gets the code listing.
    int err = role == PKG_INFO_VIEW ? print_function_package_info(path, 1, prn)
        : role == PKG_SAMPLE_VIEW ? print_function_package_sample(path, 4, prn)
        : print_function_package_code(path, 4, prn);
    if (err) {
        sikvo_print_destroy(prn);
        gui_errmsg(err);
        return nullptr;
    }
    windata_t *vwin = nullptr;
    if (role == PKG_INFO_VIEW) {
        gchar *title = g_strdup_printf("sikvo: %s", name);
        // The text belongs to prn, so prn is destroyed only after the viewer has been built from
        // it. In the other branch prn itself is handed to view_buffer and is not destroyed here.
        const char *text = sikvo_print_get_buffer(prn);
        vwin = view_formatted_text_buffer(title, text, get_info_width(text), 350, role);
        g_free(title);
        sikvo_print_destroy(prn);
    } else {
        gchar *title = role == PKG_SAMPLE_VIEW ? g_strdup_printf("sikvo: %s sample", name)
                                               : g_strdup_printf("sikvo: %s", name);
        vwin = view_buffer(prn, 78, 350, title, role, nullptr);
        g_free(title);
    }
    // A viewer that cannot record its file name is closed again, so the caller gets either a
    // complete window or null.
    if (vwin != nullptr && sikvo_viewer_set_fname(vwin, path) != 0) {
        gtk_widget_destroy(vwin->toplevel);
        return nullptr;
    }
    return vwin;
}



void spk_browser_double_click(windata_t *vwin)
{
    if (vwin->role == LocalSpk) browser_functions_handler(vwin, ACT_CALL);
}

void set_spk_add_button_state(const char *name, windata_t *vwin, int state)
{
    if (vwin == nullptr) vwin = get_browser_for_role(LocalSpk, nullptr);
    if (vwin == nullptr || vwin->toolbar == nullptr || name == nullptr) return;
    // The button speaks for the selected row, so news about another package is ignored;
    // check_extra_buttons_state works out the state when that row is selected.
    if (selected_text(vwin, COL_NAME) == name) button_sensitive(vwin, "add-button", state != 0);
}

void maybe_update_pkg_registry_window(const char *name, int code)
{
    windata_t *vwin = get_browser_for_role(PKG_REGISTRY, nullptr);
    if (vwin == nullptr) return;
    // Code 5 rebuilds the whole list; any other code removes the first row with the given name.
    if (code == 5) {
        populate_spk_registry_list(vwin);
        return;
    }
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        gchar *n = nullptr;
        gtk_tree_model_get(model, &iter, 0, &n, -1);
        bool hit = n && name && strcmp(n, name) == 0;
        g_free(n);
        if (hit) {
            // The removal moves iter on to the following row, so the loop must end here; advancing
            // again would skip one.
            gtk_list_store_remove(GTK_LIST_STORE(model), &iter);
            break;
        }
    }
}

// Three outcomes are possible. With neither version nor summary, path is taken as the package's
// folder and the matching row is removed. With a version, a row of the same name and version is
// updated in place; failing that, a row is appended if the folder is already part of the listing.
void maybe_update_spk_browser(const char *name, const char *version, const char *date, const char *author,
                              const char *summary, const char *path, int own_dir, int pdf)
{
    windata_t *vwin = get_browser_for_role(LocalSpk, nullptr);
    if (vwin == nullptr || name == nullptr || path == nullptr) return;
    GtkListStore *store = store_of(vwin);
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    gchar *dirc = g_path_get_dirname(path);
    std::string dir = version == nullptr && summary == nullptr ? path : dirc;
    g_free(dirc);
    GtkTreeIter iter;
    bool folder_listed = false;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        gchar *n = nullptr, *d = nullptr, *v = nullptr;
        gtk_tree_model_get(model, &iter, COL_NAME, &n, COL_DIR, &d, COL_VERSION, &v, -1);
        bool same_name = strcmp(n, name) == 0, same_dir = dir == d;
        // A folder counts as listed if some row lives in it, or if it is the package's own
        // subfolder of such a folder: a row in /x/functions lets in /x/functions/abc for package
        // abc. Packages saved elsewhere stay out of the list.
        folder_listed = folder_listed || same_dir || dir == std::string(d) + "/" + name;
        bool same_version = version && strcmp(v, version) == 0;
        g_free(n);
        g_free(d);
        g_free(v);
        if (version == nullptr && summary == nullptr && same_name && same_dir) {
            gtk_list_store_remove(store, &iter);
            return;
        }
        if (version != nullptr && same_name && same_version) {
            fprintf(stderr, "spk update: updating %s %s\n", name, version);
            gtk_list_store_set(store, &iter, COL_DATE, date, COL_AUTHOR, author, COL_SUMMARY, summary, -1);
            return;
        }
    }
    if (version != nullptr && folder_listed) {
        fprintf(stderr, "spk update: appending %s %s\n", name, version);
        browser_insert_spk_info(name, version, date, author, summary, dir.c_str(), own_dir, pdf, store);
    }
}

// Returns a copy that the caller must release with free, or null while the installed packages are
// shown.
char *spk_browser_get_alt_path(void)
{
    std::string dir = alt_dir_of(get_browser_for_role(LocalSpk, nullptr));
    return dir.empty() ? nullptr : strdup(dir.c_str());
}

void update_spk_browser_from_file(const char *filename, const char *pkgname, int own_dir)
{
    char *descr = nullptr, *version = nullptr, *date = nullptr, *author = nullptr;
    int pdf = 0;
    if (get_function_file_header(filename, &descr, &version, &date, &author, &pdf) == 0) {
        gchar *dir = g_path_get_dirname(filename);
        gchar *base = g_path_get_basename(dir);
        // A folder named after the package is taken to be its own, so /x/functions/abc/abc.spk
        // gets its examples and PDF flags even when the caller passes 0.
        own_dir = own_dir || strcmp(base, pkgname) == 0;
        maybe_update_spk_browser(pkgname, version, date, author, descr, filename, own_dir, pdf);
        g_free(base);
        g_free(dir);
    }
    // An unreadable header only means that the browser is not updated, so the error is cleared
    // rather than left for a later, unrelated message.
    sikvo_error_clear();
    free(descr);
    free(version);
    free(date);
    free(author);
}

// zipfile is passed on as own_dir, so a nonzero value marks the package as having a folder to
// itself.
void maybe_update_pkgview(const char *filename, const char *pkgname, int zipfile, GtkWidget *parent)
{
    update_spk_browser_from_file(filename, pkgname, zipfile);
    mark_server_package_installed(pkgname);
    gui_function_pkg_query_register(filename, parent);
}
