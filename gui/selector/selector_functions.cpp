// The choice of functions for a new function package, and the package
// editor's dialog for adding and removing functions: the selection
// dialog with the available functions on the left, the public functions
// in the first list on the right and the helpers in the second.
#include <cstring>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "fnsave.h"
#include "fnsave_priv.h"

namespace {

// Builds and runs the dialog in which functions are sorted into a package's public and helper
// lists, for a new package or an existing one. package_functions_selector fills the lists and
// picks the callback, and run_modal then holds a nested main loop while the user works. The
// callback reads the right-hand rows back as names and hands them to the package code. Names, not
// row ids, are what leaves the dialog.
void append_row(GtkWidget *view, int id, const char *name)
{
    GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, COL_ID, id, COL_LAG, 0, COL_NAME, name, -1);
}

// Names that user_function_index_by_name can't find in pkg are skipped without a message, so the
// list may end up shorter than names.
void fill_right(GtkWidget *view, const std::vector<std::string> &names, function_package *pkg)
{
    for (const std::string &s : names) {
        int idx = user_function_index_by_name(s.c_str(), pkg);
        if (idx >= 0) append_row(view, idx, s.c_str());
    }
}

std::vector<std::string> names_of(GtkWidget *view)
{
    std::vector<std::string> out;
    if (view == nullptr) return out;
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
        gchar *name = nullptr;
        // The model returns a fresh copy of the string, so it is copied into out and then freed
        // here.
        gtk_tree_model_get(model, &iter, COL_NAME, &name, -1);
        if (name != nullptr) out.push_back(name);
        g_free(name);
    }
    return out;
}

void run_modal(selector *sr)
{
    // A flag already set means a loop is running for this selector, and a second gtk_main would
    // need a second quit.
    if (sr == nullptr || (sr->flags & SR_NESTED_LOOP)) return;
    sikvo_set_window_modal(sr->dialog);
    sr->flags |= SR_NESTED_LOOP;
    gtk_main();
}

} // namespace

int get_selected_function_names(selector *sr, std::vector<std::string> *pub,
                                std::vector<std::string> *priv)
{
    *pub = names_of(sr->right_list1);
    *priv = names_of(sr->right_list2);
    // Helpers may be empty, but a package without public functions is refused; the 1 makes both
    // callbacks stop before touching the package.
    if (pub->empty()) {
        warnbox(_("You must specify a public interface"));
        return 1;
    }
    return 0;
}

int functions_selected_callback(selector *sr)
{
    GtkWidget *entry = sr->extra[0];
    std::string name = entry != nullptr ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
    if (name.empty()) {
        gtk_widget_grab_focus(entry);
        return 1;
    }
    // The suffix goes before the length test: "mypkg.spk" becomes "mypkg", and 31 letters plus
    // ".spk" still pass. A bare ".spk" becomes empty, which the next test catches before it reads
    // name[0].
    if (g_str_has_suffix(name.c_str(), ".spk")) name.resize(name.size() - 4);
    if (name.empty() || name.size() > 31 || !g_ascii_isalpha(name[0]) ||
        (size_t) sikvo_namechar_spn(name.c_str()) != name.size()) {
        msgbox(_("Invalid package name: the name must start with a letter,\n"
                 "must be less than 32 characters in length, and must include\n"
                 "only ASCII letters, numbers and '_'."),
               GTK_MESSAGE_ERROR, sr->dialog);
        gtk_widget_grab_focus(entry);
        return 1;
    }
    std::vector<std::string> pub, priv;
    if (get_selected_function_names(sr, &pub, &priv)) return 1;
    edit_new_function_package(name.c_str(), pub, priv);
    return 0;
}

int pkg_add_remove_callback(selector *sr)
{
    std::vector<std::string> pub, priv;
    if (get_selected_function_names(sr, &pub, &priv)) return 1;
    revise_function_package((pkg_edit_info *) sr->data, pub, priv);
    return 0;
}

// The selection dialog of a package's functions, not yet run.
selector *package_functions_selector(int ci, const char *title, pkg_edit_info *editor,
                                     function_package *pkg, const std::vector<std::string> &pub,
                                     const std::vector<std::string> &priv)
{
    sr_callback cb = ci == PKG_NEW_FUNCS ? functions_selected_callback : pkg_add_remove_callback;
    selector *sr = selection_dialog(ci, title, editor, cb);
    // A null selector, or one opened for another ci, is returned without rows being added.
    if (sr == nullptr || sr->ci != ci) return sr;
    // Function ids are not series numbers; this mark makes items_of_row keep the row's text
    // instead of leaving the name to be looked up in the dataset.
    g_object_set_data(G_OBJECT(sr->left_list), "keep-names", GINT_TO_POINTER(1));
    function_names_init();
    int idx = 0;
    while (const char *name = next_available_function_name(pkg, &idx)) {
        append_row(sr->left_list, idx, name);
    }
    fill_right(sr->right_list1, pub, pkg);
    fill_right(sr->right_list2, priv, pkg);
    return sr;
}

void functions_selection_wrapper(GtkWidget *parent)
{
    set_selector_storelist(nullptr);
    if (no_user_functions_check(parent)) return;
    run_modal(package_functions_selector(PKG_NEW_FUNCS, _("Select functions"), nullptr, nullptr,
                                         {}, {}));
}

void add_remove_functions_dialog(const std::vector<std::string> &pub,
                                 const std::vector<std::string> &priv, function_package *pkg,
                                 pkg_edit_info *editor)
{
    const char *name = pkg != nullptr ? function_package_get_name(pkg) : nullptr;
    const char *title = name != nullptr && *name ? name : _("Edit package list");
    run_modal(package_functions_selector(PKG_EDIT_FUNCS, title, editor, pkg, pub, priv));
}
