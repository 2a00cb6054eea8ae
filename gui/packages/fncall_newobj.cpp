// New objects for a package call's arguments: the "+" buttons beside the
// list, series and matrix selectors of the call dialog, the list
// definition they share with the main window's "Define list", and what
// the selection and new-matrix dialogs ask of the call dialog.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fncall.h"
#include "fncall_priv.h"
#include "gui_utils.h"
#include "library.h"
#include "library_stats.h"
#include "selector.h"
#include "sikvo.h"
#include "ssheet.h"

namespace {

// Yields NULL for a NULL widget or one that carries no "cinfo", so callers test the result before
// using it.
fncall_info *cinfo_of(GtkWidget *w)
{
    return w != nullptr ? static_cast<fncall_info *>(g_object_get_data(G_OBJECT(w), "cinfo")) : nullptr;
}

// A window opened from the call dialog goes with it, so that it never
// reaches back into a dialog that is gone.
void close_with_dialog(fncall_info *cinfo, GtkWidget *window)
{
    if (window != nullptr && cinfo->dlg != nullptr) {
        // Swapped, so the destroy call receives the window and not the dialog. The connection also
        // ends with the window, so closing that first leaves nothing to run when the dialog goes.
        g_signal_connect_object(cinfo->dlg, "destroy", G_CALLBACK(gtk_widget_destroy), window, G_CONNECT_SWAPPED);
    }
}

void launch_list_maker(GtkButton *button, GtkWidget *entry)
{
    fncall_info *cinfo = cinfo_of(entry);
    if (cinfo == nullptr || cinfo->dlg == nullptr) return;
    // Leaves the clicked button on the dialog, where get_fncall_param_info() later finds it and
    // reads its "parname".
    g_object_set_data(G_OBJECT(cinfo->dlg), "button", button);
    selector *sr = simple_selection_with_data(DEFINE_LIST, _("Define list"), do_make_list, cinfo->dlg, entry);
    // Only a selector that carries this entry is tied to the dialog; one holding other data is
    // left alone.
    if (sr != nullptr && selector_get_data(sr) == entry) close_with_dialog(cinfo, selector_get_window(sr));
}

void launch_series_maker(GtkButton *button, GtkWidget *combo)
{
    fncall_info *cinfo = cinfo_of(combo);
    if (cinfo == nullptr || cinfo->dlg == nullptr) return;
    g_object_set_data(G_OBJECT(cinfo->dlg), "button", button);
    edit_dialog(GENR, _("add series"), _("Enter name=formula for new series"), nullptr, do_fncall_genr, combo, 2,
                cinfo->dlg);
    close_with_dialog(cinfo, open_edit_dialog);
}

// Copies the strings, since g_list_free() releases only the list cells. The result can therefore
// be held as a snapshot while matrices are added.
std::vector<std::string> matrix_names(void)
{
    std::vector<std::string> out;
    GList *names = user_var_names_for_type(TYPE_MATRIX);
    for (GList *l = names; l != nullptr; l = l->next) out.push_back((const char *) l->data);
    g_list_free(names);
    return out;
}

void launch_matrix_maker(GtkButton *button, GtkWidget *combo)
{
    fncall_info *cinfo = cinfo_of(combo);
    if (cinfo == nullptr || cinfo->dlg == nullptr) return;
    GtkWidget *dlg = cinfo->dlg;
    // For these packages get_fncall_param_info() will report series_ok as 0. The flag is set
    // before the matrix dialog is opened and stays on the call dialog.
    if (cinfo->pkgname == "MOXU" || cinfo->pkgname == "RDmox") {
        g_object_set_data(G_OBJECT(dlg), "matrix-no-series", GINT_TO_POINTER(1));
    }
    g_object_set_data(G_OBJECT(dlg), "button", button);
    const std::vector<std::string> before = matrix_names();
    fncall_add_matrix(dlg);
    // Compares the pointer without following it, and returns before cinfo, combo or dlg is used
    // again, as they may have gone with the dialog.
    if (fncall_open_dialog() != dlg) return;   // closed meanwhile
    // With A and B before and A, B and C after, the count rises from 2 to 3 and the search settles
    // on C. If several were added, the last in list order wins. An unchanged count, as when the
    // user cancels, skips the refresh.
    if (n_user_matrices() > (int) before.size()) {
        // the launching selector chooses the matrix just made
        std::string made;
        for (const std::string &n : matrix_names()) {
            if (std::find(before.begin(), before.end(), n) == before.end()) made = n;
        }
        update_combo_selectors(cinfo, combo, TYPE_MATRIX, made.empty() ? nullptr : made.c_str());
    }
    gtk_window_present(GTK_WINDOW(dlg));
}

// The series names of a selector's text: the series of a named list, or
// the words of the text.
void add_excluded_names(const char *text, std::vector<std::string> &out)
{
    // A text that names a list is taken as that list, even if it could also be read as a single
    // word.
    const int *list = text != nullptr ? get_list_by_name(text) : nullptr;
    if (list != nullptr) {
        // Element 0 holds the count and the series numbers follow: {2, 3, 5} gives the names of
        // series 3 and 5. Numbers outside the dataset are skipped, as they would index past
        // varname.
        for (int i = 1; i <= list[0]; i++) {
            if (list[i] >= 0 && list[i] < dataset->v) out.push_back(dataset->varname[list[i]]);
        }
        return;
    }
    gchar **words = g_strsplit(text != nullptr ? text : "", " ", -1);
    for (int i = 0; words[i] != nullptr; i++) {
        // Repeated spaces make empty pieces: "x  y" splits into "x", "" and "y", and the middle
        // one is dropped.
        if (*words[i] != '\0') out.push_back(words[i]);
    }
    g_strfreev(words);
}

bool blank(const char *s)
{
    return s == nullptr || s[strspn(s, " \t")] == '\0';
}

// The list a definition makes: the selection's, or an empty one when the
// user confirms it; NULL when no list is to be made.
int *list_of_selection(const char *text, GtkWidget *parent, int *err)
{
    *err = 0;
    // A NULL result with *err nonzero means the text could not be turned into a list; NULL with
    // *err still 0 can mean the user declined the empty list. The caller frees a list it gets.
    if (!blank(text)) return command_list_from_string(text, err);
    if (yes_no_dialog("sikvo", _("Really create an empty list?"), parent) != SIKVO_YES) return nullptr;
    return sikvo_null_list();
}

// Stores the list under name: quietly for a call dialog, with the core's
// note shown for the main window.
int store_list(const int *list, const char *name, bool quiet)
{
    if (quiet) {
        int err = remember_list(list, name, nullptr);
        if (err) gui_errmsg(err);
        return err;
    }
    PRN *prn = nullptr;
    int err = bufopen(&prn);
    if (err) return err;
    err = remember_list(list, name, prn);
    if (err) errbox(sikvo_errmsg_get());
    else infobox(sikvo_print_get_buffer(prn));
    // Destroyed only now because the message box above reads its text from this buffer.
    sikvo_print_destroy(prn);
    return err;
}

} // namespace

// Returns NULL for types that have no maker. For a list the click handler is given the combo's
// entry, for the others the combo itself. The launcher looks up "cinfo" on that widget, so it must
// be set there by the time of the click, or the click does nothing.
GtkWidget *add_new_object_button(int type, GtkWidget *combo, const char *parname)
{
    const char *tip = nullptr;
    GCallback cb = nullptr;
    gpointer data = combo;
    if (type == TYPE_LIST) {
        GtkWidget *entry = gtk_bin_get_child(GTK_BIN(combo));
        // The way back from entry to combo, which do_make_list() and get_listdef_exclude() both
        // follow.
        g_object_set_data(G_OBJECT(entry), "sel", combo);
        tip = N_("Define list");
        cb = G_CALLBACK(launch_list_maker);
        data = entry;
    } else if (type == TYPE_SERIES || type == TYPE_SERIES_REF) {
        tip = N_("Define series");
        cb = G_CALLBACK(launch_series_maker);
    } else if (type == TYPE_MATRIX || type == TYPE_MATRIX_REF) {
        tip = N_("Define matrix");
        cb = G_CALLBACK(launch_matrix_maker);
    } else {
        return nullptr;
    }
    GtkWidget *button = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(button), gtk_image_new_from_icon_name("list-add", GTK_ICON_SIZE_MENU));
    // The tips above are only marked for translation with N_(); the lookup happens here.
    gtk_widget_set_tooltip_text(button, _(tip));
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    g_object_set_data(G_OBJECT(button), "combo", combo);
    // Only the pointer is stored, so the name must live as long as the button may be asked for it.
    g_object_set_data(G_OBJECT(button), "parname", (gpointer) parname);
    if (type == TYPE_LIST) g_object_set_data(G_OBJECT(button), "cinfo", cinfo_of(combo));
    g_signal_connect(button, "clicked", cb, data);
    return button;
}

// Serves both routes: with an entry as selector data it updates the call dialog, without one it
// reports in the main window. Returns 0 once the list is stored and 1 otherwise, including when
// the user declines an empty list.
int do_make_list(selector *sr)
{
    auto *entry = static_cast<GtkWidget *>(selector_get_data(sr));
    GtkWidget *parent = selector_get_window(sr);
    const char *name = selector_entry_text(sr);
    if (blank(name)) {
        errbox(_("No name was given for the list"));
        return 1;
    }
    if (gui_validate_varname(name, TYPE_LIST, parent) != 0) return 1;
    const char *text = selector_list(sr);
    int err = 0;
    int *list = list_of_selection(text, parent, &err);
    if (list == nullptr) {
        if (err) gui_errmsg(err);
        return 1;
    }
    err = store_list(list, name, entry != nullptr);
    free(list);
    if (err) return 1;
    // No space follows the equals sign in the format, so " null" brings its own: a blank selection
    // for L is recorded as "list L = null".
    lib_command_sprintf("list %s =%s", name, blank(text) ? " null" : text);
    record_command_verbatim();
    if (entry != nullptr) {
        fncall_info *cinfo = cinfo_of(entry);
        auto *combo = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(entry), "sel"));
        if (cinfo != nullptr && combo != nullptr) update_combo_selectors(cinfo, combo, TYPE_LIST, name);
    }
    return 0;
}

void gui_define_list(GtkAction *, gpointer)
{
    if (dataset == nullptr || dataset->v == 0) return;
    simple_selection(DEFINE_LIST, _("Define list"), do_make_list, mdata != nullptr ? mdata->toplevel : nullptr);
}

// Builds a NULL-terminated array of names that the list selector should leave out, which the
// caller owns along with its strings. *minimum is set separately: it can be 2 even when the result
// is NULL because there are no names.
char **get_listdef_exclude(GtkWidget *entry, int *minimum)
{
    *minimum = 0;
    auto *combo = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(entry), "sel"));
    auto *sub = combo != nullptr ? static_cast<sikvo_bundle *>(g_object_get_data(G_OBJECT(combo), "ui")) : nullptr;
    fncall_info *cinfo = cinfo_of(entry);
    if (sub == nullptr || cinfo == nullptr) return nullptr;
    std::vector<std::string> names;
    int err = 0;
    // "list_exclude" takes precedence over "exclude" when the bundle has both. The value names
    // another parameter, whose selector's current text supplies the series.
    const char *key = sikvo_bundle_has_key(sub, "list_exclude") ? "list_exclude" : "exclude";
    const char *other = sikvo_bundle_has_key(sub, key) ? sikvo_bundle_get_string(sub, key, &err) : nullptr;
    GtkWidget *target = other != nullptr ? get_selector_for_param(cinfo, other, -1) : nullptr;
    if (target != nullptr && GTK_IS_COMBO_BOX(target) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(target))) {
        add_excluded_names(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(target)))), names);
    }
    if (list_exclude_const(sub)) names.push_back("const");
    if (list_exclude_singleton(sub)) *minimum = 2;
    if (names.empty()) return nullptr;
    // One slot more than there are names; the zero fill makes it the terminator.
    char **out = g_new0(char *, names.size() + 1);
    for (size_t i = 0; i < names.size(); i++) out[i] = g_strdup(names[i].c_str());
    return out;
}

// Either output pointer may be NULL. Without a dialog, series are allowed and no name is offered.
void get_fncall_param_info(GtkWidget *dlg, int *series_ok, char **name)
{
    if (series_ok != nullptr) {
        *series_ok = dlg == nullptr || g_object_get_data(G_OBJECT(dlg), "matrix-no-series") == nullptr;
    }
    if (name == nullptr) return;
    *name = nullptr;
    auto *button = dlg != nullptr ? static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(dlg), "button")) : nullptr;
    auto *parname = button != nullptr ? static_cast<const char *>(g_object_get_data(G_OBJECT(button), "parname"))
                                      : nullptr;
    // The parameter's name is offered only while no series or user variable has it. The copy comes
    // from strdup(), so the caller releases it with free().
    if (parname != nullptr && current_series_index(dataset, parname) < 0 && !sikvo_is_user_var(parname)) {
        *name = strdup(parname);
    }
}

// Refreshes the selectors for the type kept in the combo's "ptype", with no particular name to
// choose. When nothing was added the selectors stay as they are, but the call dialog is still
// brought forward.
void fncall_register_genr(int n_added, gpointer p)
{
    auto *combo = static_cast<GtkWidget *>(p);
    fncall_info *cinfo = cinfo_of(combo);
    if (cinfo == nullptr || cinfo->dlg == nullptr) return;
    if (n_added > 0) {
        update_combo_selectors(cinfo, combo, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "ptype")), nullptr);
    }
    gtk_window_present(GTK_WINDOW(cinfo->dlg));
}
