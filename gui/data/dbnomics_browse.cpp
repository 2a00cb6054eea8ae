// DB.NOMICS browsing: lists of providers, a provider's categories, its
// datasets and a dataset's series (the last two a page at a time), each
// row opening the next level; a series row fetches and shows the series.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "dbnomics_browse.h"
#include "database.h"
#include "datafiles.h"
#include "dialogs.h"
#include "fncall_addons.h"
#include "helpfiles.h"
#include "winstack.h"
#include "sikvo.h"

namespace {

// Offset of the first row shown, rows shown, items in all, page size.
struct pager {
    // The offset is zero-based, so the status line adds 1 to it. The page size of 100 is only a
    // default, as new_pager overwrites it. The record hangs on the window's listbox, which lets
    // offset and total survive from one page load to the next.
    int offset = 0, shown = 0, total = 0, page = 100;
};

// Lets a unique_ptr release an array fetched from the library on whichever return path the
// populate functions take.
struct array_free {
    void operator()(sikvo_array *a) const { sikvo_array_destroy(a); }
};

// These are the model columns of the list store, and also the order of the visible columns, since
// make_window_parts binds view column i to model column i.
enum { COL_CODE, COL_NAME };

GtkListStore *store_of(windata_t *vwin)
{
    return GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox)));
}

// The list store makes its own copies of both strings, so callers may destroy the bundle or array
// they came from once this returns. The -1 ends the column list.
void append_row(windata_t *vwin, const char *code, const char *name)
{
    GtkTreeIter it;
    gtk_list_store_append(store_of(vwin), &it);
    gtk_list_store_set(store_of(vwin), &it, COL_CODE, code, COL_NAME, name, -1);
}

// A null bundle or an absent key gives NULL, with no error passed on. The caller gets a pointer it
// must not free and should use only while the bundle lives.
const char *text_of(const sikvo_bundle *b, const char *key)
{
    int err = 0;
    return b != nullptr && sikvo_bundle_has_key(b, key) ? sikvo_bundle_get_string(b, key, &err) : nullptr;
}

// Takes ownership of path: the listbox frees it with g_free when it is replaced or the widget goes
// away, so it has to be allocated by GLib. A NULL path leaves the present one in place.
void set_path(windata_t *vwin, char *path)
{
    if (path != nullptr) g_object_set_data_full(G_OBJECT(vwin->listbox), "path", path, g_free);
}

// The window's bundle: the window frees it (winstack's release of the
// shown object for these roles).
void keep_bundle(windata_t *vwin, sikvo_bundle *b)
{
    // The bundle held before is destroyed first, except when the same one is handed in again,
    // which would otherwise leave the window pointing at freed memory.
    if (vwin->data != nullptr && vwin->data != b) sikvo_bundle_destroy((sikvo_bundle *) vwin->data);
    vwin->data = b;
}

pager *pager_of(windata_t *vwin)
{
    return (pager *) g_object_get_data(G_OBJECT(vwin->listbox), "pager");
}

// Attaching under the same key deletes the pager that was there, so a pointer got earlier from
// pager_of is dead after this call. Callers go on with the returned one, which starts at offset 0.
pager *new_pager(windata_t *vwin, int page)
{
    auto *p = new pager;
    p->page = page;
    g_object_set_data_full(G_OBJECT(vwin->listbox), "pager", p, [](gpointer d) { delete (pager *) d; });
    return p;
}

void set_status(windata_t *vwin, const char *text)
{
    if (vwin->status != nullptr) gtk_label_set_text(GTK_LABEL(vwin->status), text);
}

void set_dbn_pager_status(windata_t *vwin, const pager *p)
{
    // The order matters: the first two keys are the buttons that go backward, the last two those
    // that go forward, and the test on i < 2 below relies on it.
    const char *keys[] = {"first-button", "prev-button", "next-button", "last-button"};
    for (int i = 0; i < 4; i++) {
        auto *b = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toolbar), keys[i]);
        if (b != nullptr) {
            // Backward moves need rows before the offset, forward moves need rows after the last
            // one shown. With offset 100, shown 100 and total 250, both pairs are active; at
            // offset 200 with 50 shown, 250 < 250 fails and the forward pair is greyed.
            gtk_widget_set_sensitive(b, i < 2 ? p->offset > 0 : p->offset + p->shown < p->total);
        }
    }
    // Offset 100 with 100 rows shown out of 250 reads "101-200 of 250".
    gchar *s = g_strdup_printf(vwin->role == DBN_DATASETS ? _("showing datasets %d-%d of %d")
                                                          : _("showing series %d-%d of %d"),
                               p->offset + 1, p->offset + p->shown, p->total);
    set_status(vwin, s);
    g_free(s);
}

// The "codes" and "names" of a listing bundle, rows from..to.
int fill_from_listing(windata_t *vwin, const sikvo_bundle *b, int from, int to)
{
    int err = 0;
    const sikvo_array *codes = sikvo_bundle_has_key(b, "codes") ? sikvo_bundle_get_array(b, "codes", &err) : nullptr;
    const sikvo_array *names = sikvo_bundle_has_key(b, "names") ? sikvo_bundle_get_array(b, "names", &err) : nullptr;
    int n = codes ? sikvo_array_get_length(codes) : 0;
    int shown = 0;
    // The upper bound is exclusive and cut to the number of codes, so from 200 to 300 over 250
    // codes reads indices 200 to 249.
    for (int i = from; i < std::min(n, to); i++) {
        const char *c = (const char *) sikvo_array_get_data(codes, i);
        const char *nm = names && i < sikvo_array_get_length(names)
                             ? (const char *) sikvo_array_get_data(names, i) : nullptr;
        // A row lacking its code or name is left out and not counted, so the result may be smaller
        // than the range asked for.
        if (c != nullptr && nm != nullptr) {
            append_row(vwin, c, nm);
            shown++;
        }
    }
    return shown;
}

// A null "codes" array or a missing key counts as zero, which callers take to mean an empty
// listing or, for a category node, a leaf.
int n_codes(const sikvo_bundle *b)
{
    int err = 0;
    const sikvo_array *codes = sikvo_bundle_has_key(b, "codes") ? sikvo_bundle_get_array(b, "codes", &err) : nullptr;
    return codes ? sikvo_array_get_length(codes) : 0;
}

// The code of the selected row (newly allocated), or NULL.
char *selected_code(windata_t *vwin)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(sel, &model, &it)) return nullptr;
    gchar *code = nullptr;
    // The model hands out a fresh copy of the string, hence the g_free on the empty-code path and
    // the duty of callers to free what is returned.
    gtk_tree_model_get(model, &it, COL_CODE, &code, -1);
    if (code != nullptr && *code == '\0') {
        g_free(code);
        code = nullptr;
    }
    return code;
}

// The action number is stored on the button itself, where dbnomics_pager_call reads it back: 1
// first, 2 previous, 3 next, 4 last. The button is also stored on the toolbar under key, so that
// set_dbn_pager_status can find it again.
void pager_button(GtkWidget *bar, windata_t *vwin, const char *icon, const char *tip,
                  const char *key, int action)
{
    GtkToolItem *item = gtk_tool_button_new(nullptr, nullptr);
    gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(item), icon);
    gtk_widget_set_tooltip_text(GTK_WIDGET(item), tip);
    g_object_set_data(G_OBJECT(item), "action", GINT_TO_POINTER(action));
    g_signal_connect(G_OBJECT(item), "clicked", G_CALLBACK(dbnomics_pager_call), vwin);
    gtk_toolbar_insert(GTK_TOOLBAR(bar), item, -1);
    g_object_set_data(G_OBJECT(bar), key, item);
}

// The callback receives the tool button and then the window, which matches the (GtkWidget *,
// windata_t *) shape of the functions that open rows.
void tool_button(GtkWidget *bar, windata_t *vwin, const char *icon, const char *tip,
                 GCallback cb)
{
    GtkToolItem *item = gtk_tool_button_new(nullptr, tip);
    gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(item), icon);
    gtk_widget_set_tooltip_text(GTK_WIDGET(item), tip);
    g_signal_connect(G_OBJECT(item), "clicked", cb, vwin);
    gtk_toolbar_insert(GTK_TOOLBAR(bar), item, -1);
}

void specific_series_clicked(GtkToolButton *, gpointer p)
{
    windata_t *vwin = (windata_t *) p;
    dbnomics_specific_series(nullptr, vwin);
}

void manual_clicked(GtkToolButton *, gpointer)
{
    display_pdf_help_for("sikvoDBN");
}

// The role's rows of the toolbar: what opens the selected row, the
// manual, the dimensions, and "Specific series...".
void add_role_buttons(windata_t *vwin)
{
    // Tips are only marked for translation in the static table with N_ and are translated by _()
    // when a button is made.
    struct row {
        int role;
        const char *icon, *tip;
        GCallback cb;
    };
    static const row rows[] = {
        {DBNbrowse, "help-browser", N_("Help"), G_CALLBACK(manual_clicked)},
        {DBNbrowse, "view-list", N_("List datasets"), G_CALLBACK(list_dbnomics_datasets)},
        {DBN_CATEGORIES, "view-list", N_("List series"), G_CALLBACK(open_dbnomics_category)},
        {DBN_DATASETS, "dialog-information", N_("Info"), G_CALLBACK(show_dbnomics_dimensions)},
        {DBN_DATASETS, "view-list", N_("List series"), G_CALLBACK(open_dbnomics_dataset)},
        {DBN_SERIES, "document-properties", N_("Details"), G_CALLBACK(open_dbnomics_series)},
    };
    for (const row &r : rows) {
        if (r.role == vwin->role) tool_button(vwin->toolbar, vwin, r.icon, _(r.tip), r.cb);
    }
    tool_button(vwin->toolbar, vwin, "edit-find", _("Specific series..."),
                G_CALLBACK(specific_series_clicked));
}

// Builds the window from top to bottom: toolbar, scrolled list, status label. It has to run before
// any populate function, because these reach the store through vwin->listbox and write to
// vwin->status.
void make_window_parts(windata_t *vwin)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(vwin->toplevel), vbox);
    vwin->vbox = vbox;
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    vwin->toolbar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(vwin->toolbar), GTK_TOOLBAR_ICONS);
    gtk_toolbar_set_show_arrow(GTK_TOOLBAR(vwin->toolbar), FALSE);
    // Needs vwin->toolbar to be set already, since the buttons are inserted straight into it.
    add_role_buttons(vwin);
    // Only these two roles are paged. For the others no pager button is stored on the toolbar.
    if (vwin->role == DBN_DATASETS || vwin->role == DBN_SERIES) {
        pager_button(vwin->toolbar, vwin, "go-first", _("First"), "first-button", 1);
        pager_button(vwin->toolbar, vwin, "go-previous", _("Previous"), "prev-button", 2);
        pager_button(vwin->toolbar, vwin, "go-next", _("Next"), "next-button", 3);
        pager_button(vwin->toolbar, vwin, "go-last", _("Last"), "last-button", 4);
    }
    gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, TRUE, TRUE, 0);
    vwin_add_winlist(vwin);
    vwin_add_finder(vwin);
    GtkListStore *store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    vwin->listbox = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The tree view holds its own reference to the model, so dropping this one leaves the view as
    // the sole owner and the store goes away with it.
    g_object_unref(store);
    const char *heads[] = {vwin->role == DBN_SERIES ? _("series code") : _("code"), _("name")};
    for (int i = 0; i < 2; i++) {
        GtkCellRenderer *r = gtk_cell_renderer_text_new();
        GtkTreeViewColumn *c = gtk_tree_view_column_new_with_attributes(heads[i], r, "text", i, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(vwin->listbox), c);
    }
    g_signal_connect(G_OBJECT(vwin->listbox), "button-press-event", G_CALLBACK(listbox_double_click), vwin);
    g_signal_connect(G_OBJECT(vwin->listbox), "key-press-event", G_CALLBACK(catch_browser_key), vwin);
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(sw), vwin->listbox);
    gtk_box_pack_start(GTK_BOX(vbox), sw, TRUE, TRUE, 0);
    vwin->status = gtk_label_new("");
    gtk_widget_set_halign(vwin->status, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(vbox), vwin->status, FALSE, FALSE, 2);
    gtk_window_set_default_size(GTK_WINDOW(vwin->toplevel), 560, 420);
}

// The provider list has a fixed title; the rest build theirs from the code, so "ABC" with the
// datasets role gives "sikvo: ABC datasets". For a series list the code is the whole path, as in
// "sikvo: ABC/D1".
std::string window_title(int role, const char *code)
{
    if (role == DBNbrowse) return _("sikvo: DB.NOMICS providers");
    std::string c = code ? code : "";
    if (role == DBN_DATASETS) return "sikvo: " + c + " datasets";
    if (role == DBN_CATEGORIES || role == DBN_NODE) return "sikvo: " + c + " categories";
    return "sikvo: " + c;
}

// The open list of the role showing that path, brought to the front.
windata_t *raise_open_list(int role, const char *code)
{
    // Node windows are created under the categories role, so they must be looked up under it too.
    // The provider list has no path, so NULL is passed for it.
    windata_t *open = get_browser_for_role(role == DBN_NODE ? DBN_CATEGORIES : role,
                                           role == DBNbrowse ? nullptr : code);
    if (open != nullptr) gtk_window_present(GTK_WINDOW(open->toplevel));
    return open;
}

void select_first(windata_t *vwin)
{
    GtkTreeIter it;
    if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store_of(vwin)), &it)) {
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox)), &it);
    }
}

} // namespace

// The string stays the property of the listbox and is lost when set_path replaces it; callers that
// need it longer copy it.
const char *dbn_list_path(windata_t *vwin)
{
    return vwin->listbox != nullptr
               ? (const char *) g_object_get_data(G_OBJECT(vwin->listbox), "path") : nullptr;
}

// Returns 0 with both values set, or 2 with *code NULL. On success the caller frees *code but not
// *provider, which comes from the window's bundle. The provider is read from that bundle, so this
// fails in a window whose bundle is absent or has no "provider" entry.
int get_dbn_provider_and_code(windata_t *vwin, const char **provider, char **code)
{
    *provider = text_of((const sikvo_bundle *) vwin->data, "provider");
    *code = vwin->listbox != nullptr ? selected_code(vwin) : nullptr;
    if (*provider == nullptr || **provider == '\0' || *code == nullptr) {
        // A row may be selected while the provider is missing, so the code has to be released
        // here.
        g_free(*code);
        *code = nullptr;
        return 2;
    }
    return 0;
}

void show_dbnomics_dimensions(GtkWidget *, windata_t *vwin)
{
    const char *prov = nullptr;
    char *code = nullptr;
    if (get_dbn_provider_and_code(vwin, &prov, &code) == 0) {
        dbnomics_get_dimensions_call(prov, code);
        g_free(code);
    }
}

// Returns nonzero on failure, upon which dbnomics_browser discards the window. The array is only
// needed while rows are copied into the store, and is freed on return.
int populate_dbnomics_provider_list(windata_t *vwin)
{
    gtk_list_store_clear(store_of(vwin));
    int err = 0;
    std::unique_ptr<sikvo_array, array_free> a(dbnomics_get_providers_call(&err));
    // A failed fetch returns without a message from here; the box below is for a fetch that
    // succeeded but gave no usable rows.
    if (err) return err;
    int n = a ? sikvo_array_get_length(a.get()) : 0;
    for (int i = 0; i < n; i++) {
        const sikvo_bundle *b = (const sikvo_bundle *) sikvo_array_get_data(a.get(), i);
        const char *c = text_of(b, "code"), *nm = text_of(b, "name");
        if (c && nm) append_row(vwin, c, nm);
    }
    // Counts the rows in the store rather than the array's items, since items without a code or
    // name were skipped.
    if (gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store_of(vwin)), nullptr) == 0) {
        errbox(_("No database files found"));
        return 1;
    }
    return 0;
}

// Takes over both path and b. They are attached to the window before the count is checked, so that
// on the empty case they are released along with the window and the caller has nothing to free.
int populate_dbnomics_category_list(windata_t *vwin, char *path, sikvo_bundle *b)
{
    gtk_list_store_clear(store_of(vwin));
    keep_bundle(vwin, b);
    set_path(vwin, path);
    int n = n_codes(b);
    if (n == 0) {
        errbox(_("No datasets were found"));
        return 1;
    }
    fill_from_listing(vwin, b, 0, n);
    gchar *s = g_strdup_printf(_("showing categories 1-%d of %d"), n, n);
    set_status(vwin, s);
    g_free(s);
    return 0;
}

// Works in two modes. With a bundle it is a first load: bundle and path pass to the window and a
// new pager starts at 0. With NULL for both it redraws from the bundle already held, at the offset
// dbnomics_pager_call has just set, without fetching anything.
int populate_dbnomics_dataset_list(windata_t *vwin, char *path, sikvo_bundle *b)
{
    gtk_list_store_clear(store_of(vwin));
    pager *p = pager_of(vwin);
    if (b != nullptr) {
        keep_bundle(vwin, b);
        set_path(vwin, path);
        p = new_pager(vwin, vwin->role == DBN_DATASETS ? 100 : 200);
        p->total = n_codes(b);
        if (p->total == 0) {
            errbox(_("No datasets were found"));
            return 1;
        }
    }
    auto *bundle = (sikvo_bundle *) vwin->data;
    // A listing that fits on one page is shown whole from row 0. Otherwise, with 250 datasets, a
    // page of 100 and offset 200, rows 200 to 249 are read.
    int from = p->total > p->page ? p->offset : 0;
    int to = p->total > p->page ? std::min(p->offset + p->page, p->total) : p->total;
    p->shown = fill_from_listing(vwin, bundle, from, to);
    set_dbn_pager_status(vwin, p);
    return 0;
}

// A non-null path marks a first load: the window takes it over and gets a new pager. NULL keeps
// the stored path and pager and loads the page at the current offset. Unlike the dataset list,
// which holds its full listing, each page here is a new request.
int populate_dbnomics_series_list(windata_t *vwin, char *path)
{
    gtk_list_store_clear(store_of(vwin));
    pager *p = pager_of(vwin);
    if (path != nullptr) {
        set_path(vwin, path);
        p = new_pager(vwin, 200);
    }
    // The path has the form provider/dataset and is split at its first slash: "ABC/D1" gives "ABC"
    // and "D1". Without a slash there is nothing to ask for, and 2 is returned.
    std::string full = dbn_list_path(vwin) ? dbn_list_path(vwin) : "";
    size_t slash = full.find('/');
    if (slash == std::string::npos) return 2;
    std::string prov = full.substr(0, slash), dset = full.substr(slash + 1);
    int err = 0;
    std::unique_ptr<sikvo_array, array_free> a(
        dbnomics_probe_series(prov.c_str(), dset.c_str(), p->page, p->offset, &err));
    int n = a ? sikvo_array_get_length(a.get()) : 0;
    if (n == 0) {
        // The message is for a request that worked but found nothing; if err is set, the function
        // returns 1 without a box of its own.
        if (!err) errbox(_("No series were found"));
        return 1;
    }
    int e = 0;
    const sikvo_bundle *first = (const sikvo_bundle *) sikvo_array_get_data(a.get(), 0);
    // The full count, which the pager needs, is read from the first item, as the array holds one
    // page only. Without that entry the number of items received stands in for it.
    p->total = sikvo_bundle_has_key(first, "num_found") ? sikvo_bundle_get_int(first, "num_found", &e) : n;
    p->shown = 0;
    for (int i = 0; i < n; i++) {
        const sikvo_bundle *b = (const sikvo_bundle *) sikvo_array_get_data(a.get(), i);
        const char *c = text_of(b, "code"), *nm = text_of(b, "name");
        if (c && nm) {
            append_row(vwin, c, nm);
            p->shown++;
        }
    }
    set_dbn_pager_status(vwin, p);
    return 0;
}

// Opens the list for a role, or raises the one already open for the same path. Code is a provider
// code, or a provider/code path for nodes and series; data is used only for DBN_NODE, as the
// parent's bundle. A new window is filled before it is shown, and NULL is returned if it can't be
// made or filled.
windata_t *dbnomics_browser(int role, const char *code, gpointer data)
{
    if (windata_t *open = raise_open_list(role, code)) return open;
    std::string title = window_title(role, code);
    // A node list is an ordinary categories window from here on, so it gets the same toolbar and
    // dbnomics_open_row needs no case for DBN_NODE.
    windata_t *vwin = sikvo_browser_new(role == DBN_NODE ? DBN_CATEGORIES : role, title.c_str());
    if (vwin == nullptr) return nullptr;
    make_window_parts(vwin);
    int err = 0;
    if (role == DBNbrowse) {
        err = populate_dbnomics_provider_list(vwin);
    } else if (role == DBN_CATEGORIES || role == DBN_DATASETS) {
        sikvo_bundle *b = dbnomics_provider_get_data(code, role, &err);
        if (b != nullptr) {
            // The path is duplicated because the window will free its copy, while code still
            // belongs to the caller.
            err = role == DBN_CATEGORIES ? populate_dbnomics_category_list(vwin, g_strdup(code), b)
                                         : populate_dbnomics_dataset_list(vwin, g_strdup(code), b);
        }
    } else if (role == DBN_NODE) {
        sikvo_bundle *b = dbnomics_category_get_data((sikvo_bundle *) data, code, &err);
        if (b != nullptr) {
            const char *prov = text_of((const sikvo_bundle *) data, "provider");
            // The node's window needs its own "provider" entry, because get_dbn_provider_and_code
            // looks there when a row is opened. The parent's value is copied down if the node has
            // none, which keeps deeper levels working as well.
            if (prov != nullptr && !sikvo_bundle_has_key(b, "provider")) sikvo_bundle_set_string(b, "provider", prov);
            err = populate_dbnomics_category_list(vwin, g_strdup(code), b);
        }
    } else if (role == DBN_SERIES) {
        err = populate_dbnomics_series_list(vwin, g_strdup(code));
    }
    // Nothing has been shown yet, so a failed load goes away without an empty window appearing.
    if (err) {
        gtk_widget_destroy(vwin->toplevel);
        return nullptr;
    }
    select_first(vwin);
    gtk_widget_show_all(vwin->toplevel);
    return vwin;
}

// Works out the new offset from the button's action, stores it and reloads the list. For 250 rows,
// a page of 100 and offset 100: previous gives 0, next gives 200, last gives 150.
void dbnomics_pager_call(GtkWidget *button, windata_t *vwin)
{
    pager *p = pager_of(vwin);
    if (p == nullptr) return;
    int action = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "action"));
    int offset = p->offset;
    switch (action) {
    case 1: offset = 0; break;
    case 2: offset = std::max(0, p->offset - p->page); break;
    // The cap at total - 1 keeps the offset on an existing row.
    case 3: offset = std::min(p->offset + p->page, p->total - 1); break;
    // The last page is a full one counted back from the end, so it need not start on a multiple of
    // the page size: 250 rows give 150, shown as 151-250. A list shorter than a page gives 0.
    case 4: offset = std::max(0, p->total - p->page); break;
    default: break;
    }
    // Spares a reload, which for series would be another request, when the position doesn't
    // change.
    if (offset == p->offset) return;
    p->offset = offset;
    // The null arguments tell the populate functions to keep the path and the pager with the
    // offset just set; passing a path would start again from 0.
    if (vwin->role == DBN_DATASETS) populate_dbnomics_dataset_list(vwin, nullptr, nullptr);
    else populate_dbnomics_series_list(vwin, nullptr);
    select_first(vwin);
}

namespace {

void open_provider_as(windata_t *vwin, int role)
{
    char *code = selected_code(vwin);
    if (code == nullptr) return;
    dbnomics_browser(role, code, nullptr);
    g_free(code);
}

} // namespace

void open_dbnomics_provider(GtkWidget *, windata_t *vwin)
{
    // Only the presence of the DBN_DSETS environment variable counts, not its value. When set,
    // opening a provider goes straight to its flat list of datasets.
    open_provider_as(vwin, g_getenv("DBN_DSETS") ? DBN_DATASETS : DBN_CATEGORIES);
}

void list_dbnomics_datasets(GtkWidget *, windata_t *vwin)
{
    open_provider_as(vwin, DBN_DATASETS);
}

void open_dbnomics_category(GtkWidget *, windata_t *vwin)
{
    const char *prov = nullptr;
    char *code = nullptr;
    if (get_dbn_provider_and_code(vwin, &prov, &code) != 0) return;
    // a category opens its node; a dataset (a leaf) its series
    int err = 0;
    const sikvo_bundle *b = (const sikvo_bundle *) vwin->data;
    sikvo_bundle *node = dbnomics_tree_child(b, code, &err);
    // A code with no child node, or with a node that has no codes under it, is taken for a dataset
    // and opens its series.
    bool leaf = node == nullptr || n_codes(node) == 0;
    // The node served only for this test; the new window gets its own through
    // dbnomics_category_get_data.
    sikvo_bundle_destroy(node);
    // Not finding a child is a normal outcome here, so whatever error the lookup left behind is
    // dropped before the next window is opened.
    sikvo_error_clear();
    // Only provider and selected code go into the path, without the categories passed on the way,
    // so the result suits the provider/dataset split in populate_dbnomics_series_list.
    gchar *path = g_strdup_printf("%s/%s", prov, code);
    if (leaf) dbnomics_browser(DBN_SERIES, path, nullptr);
    else dbnomics_browser(DBN_NODE, path, vwin->data);
    g_free(path);
    g_free(code);
}

void open_dbnomics_dataset(GtkWidget *, windata_t *vwin)
{
    const char *prov = nullptr;
    char *code = nullptr;
    if (get_dbn_provider_and_code(vwin, &prov, &code) != 0) return;
    gchar *path = g_strdup_printf("%s/%s", prov, code);
    dbnomics_browser(DBN_SERIES, path, nullptr);
    g_free(path);
    g_free(code);
}

// Extends the window's provider/dataset path with the series code, so "ABC/D1" and "S1" make
// "ABC/D1/S1". It uses the stored path instead of get_dbn_provider_and_code because a series
// window is given no bundle by its populate function.
void open_dbnomics_series(GtkWidget *, windata_t *vwin)
{
    char *code = selected_code(vwin);
    const char *path = dbn_list_path(vwin);
    if (code == nullptr || path == nullptr) {
        g_free(code);
        return;
    }
    gchar *full = g_strdup_printf("%s/%s", path, code);
    dbnomics_get_series_call(full);
    g_free(full);
    g_free(code);
}

// Maps a window's role to the function that opens its selected row. NULL stands in for the button,
// which these functions ignore.
void dbnomics_open_row(windata_t *vwin)
{
    switch (vwin->role) {
    case DBNbrowse: open_dbnomics_provider(nullptr, vwin); break;
    case DBN_CATEGORIES: open_dbnomics_category(nullptr, vwin); break;
    case DBN_DATASETS: open_dbnomics_dataset(nullptr, vwin); break;
    case DBN_SERIES: open_dbnomics_series(nullptr, vwin); break;
    default: break;
    }
}
