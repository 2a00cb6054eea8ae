// Bundle windows: the content menu that saves members as objects of their
// own, and the plot, forecast and print functions that the package behind
// a bundle declares for it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <glib/gi18n.h>

#include "bundle_menus.h"
#include "dialogs.h"
#include "dialogs_tasks.h"
#include "base_utils.h"
#include "library_stats.h"
#include "selector.h"
#include "session.h"
#include "sikvo.h"
#include "ssheet.h"
#include "viewers.h"
#include "winstack.h"

namespace {

// Builds the menus of a bundle window and runs the functions that a bundle's package declares for
// it. The content menu gives each item an action named after the member's key, and
// save_bundled_item_call looks the member up again by that name. The plot menu names its actions
// "function:option", which exec_bundle_special_function takes apart before making the call. Calls
// follow one order: push the bundle, execute, destroy the call, then finish_bundle_call, since a
// function taking a pointer may replace the bundle. After that step the old bundle pointer must
// not be used.
struct list_free {
    void operator()(int *l) const { free(l); }
};
using list_holder = std::unique_ptr<int, list_free>;

// The index is the group number less one, so the order here must follow the numbers 1 to 7 that
// sikvo_type_get_order gives. N_ only marks the words for translation; fill_layered translates
// them with _() when it makes the sub-menu.
const char *group_names[] = {N_("scalars"), N_("series"), N_("matrices"), N_("strings"),
                             N_("bundles"), N_("arrays"), N_("lists")};

// The key as a menu label shows it: underscores doubled, cut to 29 bytes
// and ".." when longer than 31.
std::string shown_key(const char *key)
{
    char buf[VNAMELEN * 2];
    g_strlcpy(buf, key, sizeof buf);
    std::string k = buf;
    // The length tested is that of the whole key, not of the copy in buf. A key of 31 bytes is
    // shown in full, while one of 32 becomes at most 29 bytes and "..", so a shortened key is
    // never longer than 31 before the doubling.
    if (strlen(key) > 31) {
        sikvo_utf8_truncate_b(buf, 29);
        k = std::string(buf) + "..";
    }
    std::string out;
    for (char c : k) {
        out += c;
        // GTK takes a single underscore in a menu label as the mark of a mnemonic and hides it, so
        // "my_var" has to be passed as "my__var" to appear as "my_var". Doubling after the cut
        // keeps a pair from being split.
        if (c == '_') out += '_';
    }
    return out;
}

// The core keeps every scalar member as a double; the label shows it in
// the form of its type.
std::string scalar_text(const bundled_item &it)
{
    double x = *(const double *) it.data;
    char buf[64] = "";
    switch (it.type) {
    case TYPE_BOOL: case TYPE_INT: g_snprintf(buf, sizeof buf, "%d", (int) x); break;
    case TYPE_UNSIGNED: g_snprintf(buf, sizeof buf, "%u", (unsigned) x); break;
    case TYPE_UINT64: g_snprintf(buf, sizeof buf, "%llu", (unsigned long long) x); break;
    // %g keeps six significant digits, so 1234567 is shown as 1.23457e+06. Only the label is
    // rounded; saving the member copies the full double.
    default: g_snprintf(buf, sizeof buf, "%g", x); break;
    }
    return buf;
}

// The type of an array's elements.
int element_type(int array_type)
{
    switch (array_type) {
    case TYPE_STRINGS: return TYPE_STRING;
    case TYPE_MATRICES: return TYPE_MATRIX;
    case TYPE_BUNDLES: return TYPE_BUNDLE;
    case TYPE_LISTS: return TYPE_LIST;
    default: return TYPE_ARRAY;
    }
}

// The label of a member's item, flat or in a group's sub-menu.
std::string item_label(const bundled_item &it, bool layered)
{
    // A flat label names the member's type, while a layered one leaves it out because the
    // sub-menu's heading already gives it. A 3 by 2 matrix b without a note is "b (3 x 2)" in a
    // sub-menu, and has the type's name before the dimensions in a flat menu.
    std::string key = shown_key(it.key), t = sikvo_type_get_name(it.type);
    const char *note = it.note;
    // A note on the member wins; an array without one is described by the type of its elements
    // instead.
    if (note == nullptr && sikvo_is_array_type(it.type)) {
        note = sikvo_type_get_name(element_type(sikvo_array_get_type((const sikvo_array *) it.data)));
    }
    gchar *s = nullptr;
    if (it.type == TYPE_MATRIX) {
        const auto *m = (const sikvo_matrix *) it.data;
        if (layered) {
            s = note ? g_strdup_printf("%s (%s, %d x %d)", key.c_str(), note, m->rows, m->cols)
                     : g_strdup_printf("%s (%d x %d)", key.c_str(), m->rows, m->cols);
        } else {
            s = note ? g_strdup_printf("%s (%s: %s, %d x %d)", key.c_str(), t.c_str(), note, m->rows, m->cols)
                     : g_strdup_printf("%s (%s, %d x %d)", key.c_str(), t.c_str(), m->rows, m->cols);
        }
    } else if (sikvo_is_array_type(it.type) &&
               sikvo_array_get_length((const sikvo_array *) it.data) > 0) {
        // Only arrays with elements get a length. An empty array falls through to the last two
        // branches and is labelled with its note alone, or with type and note.
        int n = sikvo_array_get_length((const sikvo_array *) it.data);
        s = note ? g_strdup_printf("%s (%s: %s, length %d)", key.c_str(), t.c_str(), note, n)
                 : g_strdup_printf("%s (%s, length %d)", key.c_str(), t.c_str(), n);
    } else if (sikvo_is_scalar_type(it.type) && it.size == 0) {
        // The value is read only when size is 0, that is, when data is a single number. A larger
        // size marks a member that is saved as a series, and its label shows no value.
        std::string v = scalar_text(it);
        s = layered ? g_strdup_printf("%s (%s)", key.c_str(), v.c_str())
                    : g_strdup_printf("%s (scalar: %s)", key.c_str(), v.c_str());
    } else if (layered) {
        s = note ? g_strdup_printf("%s (%s)", key.c_str(), note) : g_strdup(key.c_str());
    } else {
        s = note ? g_strdup_printf("%s (%s: %s)", key.c_str(), t.c_str(), note)
                 : g_strdup_printf("%s (%s)", key.c_str(), t.c_str());
    }
    std::string out = s;
    g_free(s);
    return out;
}

// Decides which members get a menu item: null data and matrices without rows or columns are left
// out. Other types pass on a non-null pointer alone, so an empty array is still listed.
bool holds_data(const bundled_item &it)
{
    if (it.data == nullptr) return false;
    if (it.type == TYPE_MATRIX) {
        const auto *m = (const sikvo_matrix *) it.data;
        return m->rows > 0 && m->cols > 0;
    }
    return true;
}

// Type groups: all scalar types one, all array types another.
int group_of(int type)
{
    return sikvo_type_get_order(type);
}

GtkWidget *menu_item_for(const char *label, const char *key, GCallback cb, windata_t *vwin)
{
    // The action's name carries the key, or the plot function's "name:option", to the callback,
    // which has no other way to tell which item was chosen. GTK copies name and label, so callers
    // may free their strings at once. The window record is passed as a bare pointer and must
    // outlive the item.
    GtkAction *action = gtk_action_new(key, label, nullptr, nullptr);
    g_signal_connect(G_OBJECT(action), "activate", cb, vwin);
    GtkWidget *item = gtk_action_create_menu_item(action);
    // The reference from gtk_action_new is handed to the item, so the action lives as long as the
    // item and is released with it.
    g_object_set_data_full(G_OBJECT(item), "action", action, g_object_unref);
    return item;
}

void add_blist_item_to_menu(const bundled_item &it, GtkWidget *menu, bool layered, windata_t *vwin)
{
    std::string label = item_label(it, layered);
    GtkWidget *item = menu_item_for(label.c_str(), it.key, G_CALLBACK(save_bundled_item_call), vwin);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

GtkWidget *new_menu(windata_t *vwin)
{
    GtkWidget *menu = gtk_menu_new();
    g_object_set_data(G_OBJECT(menu), "vwin", vwin);
    return menu;
}

// A state-space bundle's own matrices and scalars.
GtkWidget *kalman_menu(sikvo_bundle *b, windata_t *vwin)
{
    int nm = 0, ns = 0;
    // Without matrix names there is no menu at all, so scalar names are fetched only after this
    // test. A null result tells make_bundle_content_menu to create the menu itself if it has
    // ordinary members to show.
    char **mnames = sikvo_bundle_get_type(b) == 1 ? kalman_bundle_get_matrix_names(b, &nm) : nullptr;
    if (mnames == nullptr) {
        return nullptr;
    }
    char **snames = kalman_bundle_get_scalar_names(b, &ns);
    GtkWidget *menu = new_menu(vwin);
    for (int i = 0; i < nm; i++) {
        gchar *label = g_strdup_printf("%s (matrix)", mnames[i]);
        GtkWidget *item = menu_item_for(label, mnames[i], G_CALLBACK(save_bundled_item_call), vwin);
        g_free(label);
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    for (int i = 0; i < ns && snames[i] != nullptr; i++) {
        gchar *label = g_strdup_printf("%s (scalar)", snames[i]);
        GtkWidget *item = menu_item_for(label, snames[i], G_CALLBACK(save_bundled_item_call), vwin);
        g_free(label);
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    strings_array_free(mnames, nm);
    strings_array_free(snames, ns);
    return menu;
}

int count_groups(GList *items)
{
    bool seen[8] = {false};
    int n = 0;
    for (GList *l = items; l != nullptr; l = l->next) {
        const auto *it = (const bundled_item *) l->data;
        int g = group_of(it->type);
        // Slots 1 to 7 of seen are used; a group number outside them is not counted. Members
        // without data are skipped here as in fill_layered, so two groups of which one is wholly
        // empty count as one.
        if (holds_data(*it) && g > 0 && g < 8 && !seen[g]) {
            seen[g] = true;
            n++;
        }
    }
    return n;
}

// Depends on the list being sorted by group: a sub-menu is opened each time the group differs from
// the one before. Scalar, scalar, matrix gives two sub-menus, but scalar, matrix, scalar would
// give three, two of them headed alike.
void fill_layered(GList *items, GtkWidget *menu, windata_t *vwin)
{
    int current = -1;
    GtkWidget *sub = nullptr;
    for (GList *l = items; l != nullptr; l = l->next) {
        const auto *it = (const bundled_item *) l->data;
        // Skipped before the group is compared, so a group whose members are all empty leaves no
        // heading with an empty sub-menu.
        if (!holds_data(*it)) continue;
        int g = group_of(it->type);
        if (g != current || sub == nullptr) {
            current = g;
            sub = new_menu(vwin);
            g_object_set_data(G_OBJECT(sub), "layered", GINT_TO_POINTER(1));
            const char *name = g >= 1 && g <= 7 ? _(group_names[g - 1]) : "";
            GtkWidget *head = gtk_menu_item_new_with_label(name);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(head), sub);
            gtk_widget_show(head);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), head);
        }
        add_blist_item_to_menu(*it, sub, true, vwin);
    }
}

// ---- saving a member ----

// A copy of the member as a variable's value, or NULL (*err set).
void *copy_member(int type, const void *data, int *vtype, int *err)
{
    *vtype = type;
    // The variable's type differs from the member's here: a bool or an integer becomes a plain
    // TYPE_SCALAR. The caller must therefore store and free the copy by *vtype, not by the type it
    // passed in.
    if (sikvo_is_scalar_type(type)) {
        auto *x = (double *) malloc(sizeof(double));
        *x = *(const double *) data;     // every scalar kind is held as a double
        *vtype = TYPE_SCALAR;
        return x;
    }
    switch (type) {
    case TYPE_MATRIX: {
        sikvo_matrix *m = sikvo_matrix_copy((const sikvo_matrix *) data);
        if (m == nullptr) *err = ERR_NO_MEMORY;
        return m;
    }
    case TYPE_STRING: return sikvo_strdup((const char *) data);
    case TYPE_BUNDLE: return sikvo_bundle_copy((const sikvo_bundle *) data);
    default:
        if (sikvo_is_array_type(type)) return sikvo_array_copy((const sikvo_array *) data, err);
        // A type that cannot be copied gives NULL with *err untouched, and save_member_as_object
        // then returns without a message.
        return nullptr;
    }
}

// Expects the type set by copy_member, so that a scalar's malloc'd double reaches the plain free
// at the end, as a string does.
void free_member_copy(int type, void *p)
{
    if (type == TYPE_MATRIX) sikvo_matrix_free((sikvo_matrix *) p);
    else if (type == TYPE_BUNDLE) sikvo_bundle_destroy((sikvo_bundle *) p);
    else if (sikvo_is_array_type(type)) sikvo_array_destroy((sikvo_array *) p);
    else free(p);
}

void save_as_series(const sikvo_matrix *v, const char *key, const char *note, windata_t *vwin)
{
    int err = save_bundled_series(v, key, note, vwin);
    if (err) gui_errmsg(err);
}

void save_member_as_object(const char *key, int type, const void *data, windata_t *vwin)
{
    char name[VNAMELEN] = "";
    // The key is offered as the default name only if it is a valid variable name that fits with
    // its terminator. Otherwise the entry starts empty, and the message left by the failed check
    // is cleared so that it does not surface in a later error report.
    if (check_varname(key) == 0 && strlen(key) < VNAMELEN) g_strlcpy(name, key, sizeof name);
    sikvo_error_clear();
    gchar *prompt = g_strdup_printf(_("%s (%s) from bundle\nName (max. %d characters):"), key,
                                    sikvo_type_get_name(type), VNAMELEN - 1);
    int show = 1;
    int resp = object_name_entry_dialog(name, type, prompt, &show, vwin_toplevel(vwin));
    g_free(prompt);
    if (resp < 0) return;
    int vtype = 0, err = 0;
    // Copied only once the dialog is confirmed, so cancelling costs nothing. The copy keeps the
    // new variable independent of the bundle, which goes on owning its member.
    void *copy = copy_member(type, data, &vtype, &err);
    if (copy == nullptr) {
        if (err) gui_errmsg(err);
        return;
    }
    err = user_var_add_or_replace(name, vtype, copy);
    if (err) {
        // The copy is still ours only when adding it failed. After success it belongs to the
        // variable and must not be freed here.
        free_member_copy(vtype, copy);
        gui_errmsg(err);
    } else if (show) {
        if (vtype == TYPE_SCALAR) edit_scalars();
        else view_session(nullptr, nullptr);
    }
}

// ---- special functions ----

ufunc *find_special_function(sikvo_bundle *b, const char *name)
{
    // The package's own function comes first, so a user function of the same name cannot take its
    // place; the general lookup serves bundles without a package or packages without that
    // function.
    function_package *pkg = get_package_for_bundle(b);
    ufunc *f = pkg != nullptr ? get_function_from_package(name, pkg) : nullptr;
    return f != nullptr ? f : get_user_function_by_name(name);
}

bool is_vector(const sikvo_matrix *m)
{
    return m != nullptr && (m->rows == 1 || m->cols == 1);
}

int n_zeros(const sikvo_matrix *m)
{
    int n = 0;
    for (int i = 0; i < m->rows * m->cols; i++) n += m->val[i] == 0;
    return n;
}

// A bundle that is no variable reaches a function taking a pointer under
// this name; the variable the call leaves is dropped afterwards.
const char *const unnamed_bundle = "__bundle_arg";

// The bundle goes by its variable's name (kept in byname) to a function
// that takes a pointer, else as a copy.
int push_bundle_arg(fncall *call, ufunc *func, sikvo_bundle *b, std::string *byname)
{
    // The first parameter decides. A pointer parameter gets the bundle under its variable's name
    // if it has one, else under the stand-by name; any other parameter gets it without a name.
    // Only the first case fills byname, and finish_bundle_call relies on an empty byname to mean
    // that no variable needs looking up.
    bool ref = fn_param_type(func, 0) == TYPE_BUNDLE_REF;
    const char *name = user_var_get_name_by_data(b);
    byname->clear();
    if (ref && name != nullptr && *name != '\0') {
        *byname = name;
        return push_function_arg(call, name, get_user_var_by_data(b), TYPE_BUNDLE, b);
    }
    if (ref) {
        return push_function_arg(call, unnamed_bundle, nullptr, TYPE_BUNDLE, b);
    }
    return push_anon_function_arg(call, TYPE_BUNDLE, b);
}

void drop_unnamed_bundle(void)
{
    if (get_user_var_by_name(unnamed_bundle) != nullptr) {
        user_var_delete_by_name(unnamed_bundle, nullptr);
    }
}

// After a call that took the bundle by its variable's name, the variable
// holds the value the call left and the old value is gone: the windows
// that showed it show the new one. The variable made for a bundle that
// was no variable is dropped. Returns the bundle now shown.
sikvo_bundle *finish_bundle_call(sikvo_bundle *b, const std::string &byname)
{
    user_var *uv = byname.empty() ? nullptr : get_user_var_by_name(byname.c_str());
    void *now = uv != nullptr ? user_var_get_value(uv) : nullptr;
    // The test against b is also what lets the loop end: each pass moves one window away from b
    // until no viewer is found for it. If both were the same pointer, the lookup would find the
    // same window for ever.
    if (now != nullptr && now != b) {
        while (windata_t *w = get_viewer_for_data(b)) {
            w->data = now;
        }
    }
    drop_unnamed_bundle();
    return now != nullptr ? (sikvo_bundle *) now : b;
}

// Opens the dialog that picks coefficients and returns 0 once it is up, without plotting;
// kupod_plot_from_selector makes the call later. It returns 2 when there is nothing to plot or no
// dialog, and the error code when the bundle lacks "B" or "xlist".
int coefficient_selection(sikvo_bundle *b, ufunc *func, windata_t *vwin)
{
    int err = 0;
    const sikvo_matrix *B = sikvo_bundle_get_matrix(b, "B", &err);
    if (err) return err;
    if (B->cols == 1) return 2;     // one penalty: no path to plot
    const int *xlist = sikvo_bundle_get_list(b, "xlist", &err);
    if (err) return err;
    list_holder preset;
    // Element 0 of a list is its length. Only with more than 25 regressors is a selection preset
    // from "nzX"; up to 25, preset stays null. If "nzX" holds the three members 0, 4 and 7, the
    // leading 0 is dropped and 4 and 7 are preset. A missing "nzX" is no error, hence the separate
    // e.
    if (xlist[0] > 25) {
        int e = 0;
        const int *nz = sikvo_bundle_get_list(b, "nzX", &e);
        if (nz != nullptr) {
            preset.reset(sikvo_list_copy(nz));
            if (preset.get()[0] > 0 && preset.get()[1] == 0) sikvo_list_delete_at_pos(preset.get(), 1);
        }
    }
    // Slot 0 holds the bundle and slot 1 the function, the order kupod_plot_from_selector reads
    // them in. Only the array is owned here, not what it points to.
    auto **request = (gpointer *) g_malloc(2 * sizeof(gpointer));
    request[0] = b;
    request[1] = func;
    selector *sr = sublist_selection(KUPOD_COEFF_PLOT, _("sikvo: kupod coefficient plot"),
                                     kupod_plot_from_selector, vwin_toplevel(vwin), xlist,
                                     preset.get(), request);
    if (sr == nullptr) {
        g_free(request);
        return 2;
    }
    // From here the dialog's window owns the request and frees it when it goes; the branch above
    // frees it by hand because there is no window to do so.
    g_object_set_data_full(G_OBJECT(selector_get_window(sr)), "kupod-request", request, g_free);
    return 0;
}

std::string viewer_title(function_package *pkg, const char *key)
{
    const char *pname = pkg ? function_package_get_name(pkg) : "";
    gchar *t = strcmp(key, "bundle-fcast") == 0
                   ? g_strdup_printf("sikvo: %s %s", pname, _("forecast"))
                   : g_strdup_printf("sikvo: %s bundle", pname);
    std::string s = t;
    g_free(t);
    return s;
}

// The graph reaches a plot window through the executor's callback as it
// is drawn; only what went wrong is left to say here.
int run_plot_function(fncall *call)
{
    int err = 0;
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, &err);
    if (!err) err = sikvo_function_exec(call, TYPE_NONE, dataset, nullptr, prn);
    sikvo_print_destroy(prn);
    if (err) gui_errmsg(err);
    return err;
}

// Returns 0 even on failure, since the error has been shown by then. A bundle is asked for only if
// the function is declared to return one; otherwise the printed text alone fills the window.
int run_viewer_function(fncall *call, ufunc *func, const std::string &title)
{
    PRN *prn = nullptr;
    if (bufopen(&prn)) return 0;
    sikvo_bundle *ret = nullptr;
    bool gives_bundle = user_func_get_return_type(func) == TYPE_BUNDLE;
    int err = sikvo_function_exec(call, gives_bundle ? TYPE_BUNDLE : TYPE_NONE, dataset,
                                  gives_bundle ? &ret : nullptr, prn);
    if (err) {
        gui_errmsg(err);
        sikvo_print_destroy(prn);
        return 0;
    }
    // On success the print buffer and any returned bundle are handed to the viewer, so prn is
    // destroyed only on the error path above.
    view_buffer(prn, 78, 450, title.c_str(), ret ? (int) BUNDLE_VIEW : (int) PRINT, ret);
    return 0;
}

} // namespace

// ---- public entry points ----

function_package *get_package_for_bundle(const sikvo_bundle *b)
{
    const char *creator = b ? sikvo_bundle_get_creator(b) : nullptr;
    if (creator == nullptr || *creator == '\0') return nullptr;
    function_package *pkg = get_function_package_by_name(creator);
    if (pkg == nullptr) {
        // A package that is not loaded yet is looked for on disk by its name and loaded from
        // there. Not finding one is an ordinary outcome, so the error text is cleared and NULL is
        // returned.
        char *path = sikvo_function_package_get_path(creator, 0);
        int err = 0;
        if (path != nullptr) pkg = get_function_package_by_filename(path, &err);
        free(path);
        sikvo_error_clear();
    }
    return pkg;
}

// Returns a new string that the caller releases with g_free, or NULL if there is no package or it
// declares no function under the key.
gpointer get_bundle_special_function(gpointer bundle, const char *key)
{
    function_package *pkg = get_package_for_bundle((const sikvo_bundle *) bundle);
    const char *name = pkg ? function_package_get_string(pkg, key) : nullptr;
    return name != nullptr && *name != '\0' ? g_strdup(name) : nullptr;
}

GtkWidget *make_bundle_content_menu(windata_t *vwin)
{
    auto *b = (sikvo_bundle *) vwin->data;
    if (b == nullptr) return nullptr;
    GtkWidget *menu = kalman_menu(b, vwin);
    GList *items = sikvo_bundle_get_sorted_items(b);
    if (items == nullptr) return menu;
    if (menu == nullptr) menu = new_menu(vwin);
    // Sub-menus need both more than 10 members and at least two groups. Ten members stay flat, and
    // so do twelve scalars alone. The length counts members without data too, though they get no
    // item.
    if (g_list_length(items) > 10 && count_groups(items) > 1) {
        fill_layered(items, menu, vwin);
    } else {
        for (GList *l = items; l != nullptr; l = l->next) {
            const auto *it = (const bundled_item *) l->data;
            if (holds_data(*it)) add_blist_item_to_menu(*it, menu, false, vwin);
        }
    }
    g_list_free_full(items, free);
    return menu;
}

void save_bundled_item_call(GtkAction *action, gpointer p)
{
    auto *vwin = (windata_t *) p;
    auto *b = (sikvo_bundle *) vwin->data;
    const char *key = gtk_action_get_name(action);
    int type = 0, size = 0, err = 0;
    void *data = sikvo_bundle_get_data_full(b, key, &type, &size, &err);
    if (err) {
        gui_errmsg(err);
        return;
    }
    const char *note = sikvo_bundle_get_note(b, key);
    // Such a member is no single value, so it is turned into a matrix and saved through the series
    // route. That matrix is made for this call and freed below, unlike data, which still belongs
    // to the bundle.
    if (size > 0 || type == TYPE_SERIES) {
        sikvo_matrix *v = bundle_get_virtual_object(b, type, data, dataset, &err);
        if (err) {
            gui_errmsg(err);
            return;
        }
        save_as_series(v, key, note, vwin);
        sikvo_matrix_free(v);
        return;
    }
    save_member_as_object(key, type, data, vwin);
}

// Returns a matrix the caller must free, or NULL. A failing precheck is noted on stderr only, and
// the plot menu is then built as if there were none.
sikvo_matrix *run_plot_precheck(ufunc *func, sikvo_bundle *b)
{
    fncall *call = fncall_new(func, 0);
    std::string byname;
    int err = push_bundle_arg(call, func, b, &byname);
    sikvo_matrix *m = nullptr;
    if (!err) err = sikvo_function_exec(call, TYPE_MATRIX, dataset, &m, nullptr);
    fncall_destroy(call);
    finish_bundle_call(b, byname);
    if (err) {
        fprintf(stderr, "run_plot_precheck: got err %d\n", err);
        sikvo_error_clear();
        return nullptr;
    }
    return m;
}

// NULL has two meanings: with *disable set to 1 the precheck has ruled out plotting, and with
// *disable untouched there are no labelled choices to list. *disable is never set to 0 here, so
// the caller must do that first.
GtkWidget *make_bundle_plot_menu(windata_t *vwin, int *disable)
{
    auto *b = (sikvo_bundle *) vwin->data;
    gchar *fname = (gchar *) get_bundle_special_function(b, "bundle-plot");
    if (fname == nullptr) return nullptr;
    function_package *pkg = get_package_for_bundle(b);
    ufunc *f = pkg ? get_function_from_package(fname, pkg) : nullptr;
    int n = 0;
    // Parameter 1 is the function's second, after the bundle; its value labels are the plot
    // choices. Without labels the function counts as having one choice.
    const char **labels = f ? fn_param_value_labels(f, 1, &n) : nullptr;
    int nchoices = labels != nullptr ? n : 1;
    sikvo_matrix *check = nullptr;
    gchar *pre = (gchar *) get_bundle_special_function(b, "plot-precheck");
    ufunc *pf = pre ? find_special_function(b, pre) : nullptr;
    // This call may replace the bundle, so b is not used below this point; code added later should
    // read vwin->data again.
    if (pf != nullptr) check = run_plot_precheck(pf, b);
    g_free(pre);
    if (is_vector(check)) {
        int nz = n_zeros(check);
        // Zeros mark plots that cannot be made. With three choices, a check of 0 0 0 disables
        // plotting as a whole, while 1 0 1 only greys out the second item. A single 0 rules out
        // everything, however many choices there are.
        if ((check->rows * check->cols == 1 && nz == 1) || nz == nchoices) {
            *disable = 1;
            sikvo_matrix_free(check);
            g_free(fname);
            return nullptr;
        }
    }
    GtkWidget *menu = nullptr;
    if (labels != nullptr) {
        menu = new_menu(vwin);
        double lo = fn_param_minval(f, 1);
        int base = std::isnan(lo) ? 0 : (int) lo;
        for (int i = 0; i < n; i++) {
            // Option numbers start at the parameter's minimum, or at 0 if it has none. With a
            // minimum of 1, three labels give the options 1, 2 and 3, while check is indexed from
            // 0 by the item's place.
            gchar *aname = g_strdup_printf("%s:%d", fname, base + i);
            GtkWidget *item = menu_item_for(labels[i], aname, G_CALLBACK(bundle_plot_call), vwin);
            g_free(aname);
            if (is_vector(check) && i < check->rows * check->cols && check->val[i] == 0) {
                gtk_widget_set_sensitive(item, FALSE);
            }
            gtk_widget_show(item);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
    }
    sikvo_matrix_free(check);
    g_free(fname);
    return menu;
}

void bundle_plot_call(GtkAction *action, gpointer p)
{
    auto *vwin = (windata_t *) p;
    exec_bundle_special_function(vwin->data, "bundle-plot", gtk_action_get_name(action), vwin);
}

int exec_bundle_special_function(gpointer bundle, const char *key, const char *spec,
                                 windata_t *vwin)
{
    auto *b = (sikvo_bundle *) bundle;
    // Room for 31 characters and the terminator, which is the limit that the scan width and both
    // length tests below keep to. Since opt starts at -1, a bare name is told apart from option 0.
    char name[32] = "";
    int opt = -1;
    if (spec != nullptr) {
        if (strchr(spec, ':') != nullptr) {
            // "abc:2" gives the name abc and option 2.
            sscanf(spec, "%31[^:]:%d", name, &opt);
        } else if (strlen(spec) > 31) {
            return 2;
        } else {
            g_strlcpy(name, spec, sizeof name);
        }
    } else {
        gchar *f = (gchar *) get_bundle_special_function(b, key);
        bool ok = f != nullptr && strlen(f) <= 31;
        if (ok) g_strlcpy(name, f, sizeof name);
        g_free(f);
        if (!ok) return 2;
    }
    ufunc *func = find_special_function(b, name);
    if (func == nullptr) {
        errbox_printf(_("Couldn't find function %s"), name);
        return 2;
    }
    bool plot = strcmp(key, "bundle-plot") == 0, fcast = strcmp(key, "bundle-fcast") == 0;
    // This plot needs a choice of coefficients first, so the call is left to the dialog's
    // callback, which passes the same option 1 itself.
    if (plot && opt == 1 && strcmp(name, "kupod_bundle_plot") == 0) {
        return coefficient_selection(b, func, vwin);
    }
    int t1 = 0, t2 = 0;
    if (fcast) {
        if (simple_forecast_dialog(&t1, &t2, vwin ? vwin_toplevel(vwin) : nullptr) < 0) return 0;
        allow_full_data_access(1);
    }
    fncall *call = fncall_new(func, 0);
    std::string byname;
    int err = push_bundle_arg(call, func, b, &byname);
    if (!err && fcast) {
        // The function counts observations from 1: t1 = 0 and t2 = 9 are passed as 1 and 10. The
        // -1 ends the argument list.
        double s = t1 + 1, e = t2 + 1;    // the call's numbers travel as doubles
        err = push_function_args(call, TYPE_INT, &s, TYPE_INT, &e, -1);
    } else if (!err && opt >= 0 && std::isfinite(fn_param_minval(func, 1))) {
        double x = opt;
        err = push_anon_function_arg(call, TYPE_INT, &x);
    }
    if (err) {
        fncall_destroy(call);
        drop_unnamed_bundle();
        return 0;
    }
    // the title first: a call by name may replace the bundle
    std::string title = viewer_title(get_package_for_bundle(b), key);
    int ret = plot ? run_plot_function(call) : run_viewer_function(call, func, title);
    fncall_destroy(call);
    finish_bundle_call(b, byname);
    if (fcast) allow_full_data_access(0);
    return ret;
}

// Returns non-zero when nothing could be attempted: no selection, no request or an unreadable
// list. Once the call has been tried it returns 0, even if it failed, as the error is shown here.
int kupod_plot_from_selector(selector *sr)
{
    const char *text = selector_list(sr);
    auto **request = (gpointer *) g_object_get_data(G_OBJECT(selector_get_window(sr)), "kupod-request");
    if (text == nullptr || *text == '\0') {
        warnbox(_("No coefficients selected"));
        return 1;
    }
    if (request == nullptr) return 1;
    int err = 0;
    list_holder list(sikvo_list_from_string(text, &err));
    if (err) {
        gui_errmsg(err);
        return err;
    }
    fncall *call = fncall_new((ufunc *) request[1], 0);
    double one = 1;
    std::string byname;
    err = push_bundle_arg(call, (ufunc *) request[1], (sikvo_bundle *) request[0], &byname);
    if (!err) err = push_function_args(call, TYPE_INT, &one, TYPE_LIST, list.get(), -1);
    if (!err) err = sikvo_function_exec(call, TYPE_NONE, dataset, nullptr, nullptr);
    fncall_destroy(call);
    // The call may have replaced the bundle, so the request is updated; a further plot from the
    // same dialog would otherwise use the old pointer.
    request[0] = finish_bundle_call((sikvo_bundle *) request[0], byname);
    if (err) gui_errmsg(err);
    return 0;
}

int try_exec_bundle_print_function(sikvo_bundle *b, PRN *prn)
{
    const char *creator = b ? sikvo_bundle_get_creator(b) : nullptr;
    function_package *pkg = creator ? get_function_package_by_name(creator) : nullptr;
    const char *fname = pkg ? function_package_get_string(pkg, "bundle-print") : nullptr;
    ufunc *fn = fname ? get_function_from_package(fname, pkg) : nullptr;
    // Tells the caller that the package offers no printer. Only packages already loaded are
    // considered here, unlike in get_package_for_bundle, so printing a bundle never loads one from
    // disk.
    if (fn == nullptr) return E_GENERIC;
    fncall *call = fncall_new(fn, 0);
    // a printer that takes the bundle by pointer gets a copy under a
    // name of its own, so that the caller's bundle stays as it was
    int err = fn_param_type(fn, 0) == TYPE_BUNDLE_REF
                  ? push_function_arg(call, "__bprint", nullptr, TYPE_BUNDLE, b)
                  : push_anon_function_arg(call, TYPE_BUNDLE, b);
    if (!err) err = sikvo_function_exec(call, TYPE_NONE, dataset, nullptr, prn);
    fncall_destroy(call);
    user_var_delete_by_name("__bprint", nullptr);
    // A failure shows only in the returned code; the error text is cleared so that it does not
    // turn up in a later message.
    sikvo_error_clear();
    return err;
}
