// Tabbed windows: native scripts, foreign-language scripts and models as
// pages of one window each; pages move out into windows of their own and
// back.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "gui_hooks.h"
#include "tabwin.h"
#include "base_utils.h"
#include "dialogs.h"
#include "focus.h"
#include "winstack.h"
#include "library.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "helpfiles.h"
#include "gui_utils.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "sikvo.h"
#include "textbuf.h"
#include "toolbar.h"
#include "viewers.h"

namespace {

// These three pointers are null while the tabbed window in question doesn't exist. viewer_tab_new
// fills one when the first page of its group is opened, and tabwin_forget clears it when that
// window is destroyed, so code must test for null before each use.
tabwin_t *tabtuvik = nullptr;
tabwin_t *tabalt = nullptr;
tabwin_t *tabmod = nullptr;

// This is a range test on the role values, so it depends on their numeric order: a role inserted
// between R_SCRIPT_EDIT and LPSOLVE_SCRIPT_EDIT counts as a foreign editor at once.
bool is_foreign_editor(int role)
{
    return role >= R_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT;
}

bool is_script_editor(int role)
{
    return role == TUVIK_SCRIPT_EDIT || is_foreign_editor(role);
}

// Returns the address of the slot, not its content, so that viewer_tab_new can fill an empty one.
// Null means that the role has no tabbed window at all, while a slot holding null means that the
// window isn't open now; callers check both.
tabwin_t **tabwin_pointer(int role)
{
    switch (gui_hooks.tabwin_group(role)) {
    case 0: return &tabtuvik;
    case 1: return &tabalt;
    case 2: return &tabmod;
    default: return nullptr;
    }
}

// The record is freed whichever of the three holds it.
void tabwin_forget(tabwin_t *tabwin)
{
    for (tabwin_t **pp : {&tabtuvik, &tabalt, &tabmod}) {
        if (*pp == tabwin) {
            *pp = nullptr;
        }
    }
}

// Finds the tabbed window through host_window, which make_page sets and undock_tabbed_viewer
// clears. A viewer standing in its own window therefore gives null, and many functions here use
// that to do nothing.
tabwin_t *vwin_get_tabwin(windata_t *vwin)
{
    if (vwin == nullptr || vwin->host_window == nullptr) {
        return nullptr;
    }
    return (tabwin_t *) g_object_get_data(G_OBJECT(vwin->host_window), "tabwin");
}

// Null is a normal answer: undock_tabbed_viewer clears the "vwin" entry before it destroys the
// page, so callbacks that run during the removal see a page without a record.
windata_t *page_record(GtkWidget *page)
{
    return page != nullptr ? (windata_t *) g_object_get_data(G_OBJECT(page), "vwin") : nullptr;
}

int n_pages(tabwin_t *tabwin)
{
    return gtk_notebook_get_n_pages(GTK_NOTEBOOK(tabwin->notebook));
}

// The page count is read once, before the loop, and pages are fetched by index. The function
// passed in must not add or remove pages, since the indices would shift under the loop;
// tabwin_trim_models_viewer collects its pages first for this reason.
template <class Fn> void for_each_page(tabwin_t *tabwin, Fn fn)
{
    GtkNotebook *nb = GTK_NOTEBOOK(tabwin->notebook);
    int n = gtk_notebook_get_n_pages(nb);
    for (int i = 0; i < n; i++) {
        windata_t *vwin = page_record(gtk_notebook_get_nth_page(nb, i));
        if (vwin != nullptr) {
            fn(vwin);
        }
    }
}

// Runs on the window's "destroy" signal. The shared pointer is cleared before the record is freed,
// so that a later viewer_tab_new builds a fresh window instead of using freed memory, and the hook
// is called last, when the slot is already empty.
void tabwin_destroy(GtkWidget *, gpointer p)
{
    tabwin_t *tabwin = (tabwin_t *) p;
    tabwin_forget(tabwin);
    g_free(tabwin);
    gui_hooks.tabwin_gone();
}

// Returns the box built by make_tab, which carries its parts as object data under "label",
// "mlabel" and "closer". The result is null for a viewer that isn't on a page.
GtkWidget *tab_box(windata_t *vwin)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr || vwin->toplevel == nullptr) {
        return nullptr;
    }
    return gtk_notebook_get_tab_label(GTK_NOTEBOOK(tabwin->notebook), vwin->toplevel);
}

// Changes the text on the tab and the text in the notebook's popup menu. Passing null for either
// one leaves that text as it is.
void set_tab_texts(windata_t *vwin, const char *label, const char *mlabel)
{
    GtkWidget *box = tab_box(vwin);
    if (box == nullptr) {
        return;
    }
    GtkWidget *lbl = (GtkWidget *) g_object_get_data(G_OBJECT(box), "label");
    GtkWidget *mlbl = (GtkWidget *) g_object_get_data(G_OBJECT(box), "mlabel");
    if (lbl != nullptr && label != nullptr) {
        gtk_label_set_text(GTK_LABEL(lbl), label);
    }
    if (mlbl != nullptr && mlabel != nullptr) {
        gtk_label_set_text(GTK_LABEL(mlbl), mlabel);
    }
}

// Removing the toolbar from its box drops the box's reference. The toolbar survives because
// tabwin_register_toolbar took another one, so it can be packed again when its page comes back.
void unpack_shown_toolbar(tabwin_t *tabwin)
{
    if (tabwin->toolbar != nullptr) {
        gtk_container_remove(GTK_CONTAINER(tabwin->toolbar_box), tabwin->toolbar);
        tabwin->toolbar = nullptr;
    }
}

// The window has one toolbar row shared by its pages, and tabwin->toolbar names the toolbar now
// packed there. A page without a toolbar leaves the row empty, while a page without a record
// leaves the row unchanged.
void show_page_toolbar(tabwin_t *tabwin, windata_t *vwin)
{
    if (vwin == nullptr || (tabwin->toolbar != nullptr && tabwin->toolbar == vwin->toolbar)) {
        return;
    }
    unpack_shown_toolbar(tabwin);
    if (vwin->toolbar != nullptr) {
        gtk_box_pack_start(GTK_BOX(tabwin->toolbar_box), vwin->toolbar, TRUE, TRUE, 0);
        gtk_widget_show_all(vwin->toolbar);
        tabwin->toolbar = vwin->toolbar;
    }
}

// The page comes from the signal's argument because GTK runs this handler before the notebook's
// current page has changed.
void switch_page_callback(GtkNotebook *, GtkWidget *page, guint, tabwin_t *tabwin)
{
    show_page_toolbar(tabwin, page_record(page));
}

// Dragging a tab out and closing it by its button are allowed or barred together. The button is
// hidden rather than removed, so it can come back later.
void page_closer_state(GtkNotebook *nb, GtkWidget *page, bool on)
{
    gtk_notebook_set_tab_detachable(nb, page, on);
    GtkWidget *tab = gtk_notebook_get_tab_label(nb, page);
    GtkWidget *closer = tab ? (GtkWidget *) g_object_get_data(G_OBJECT(tab), "closer") : nullptr;
    if (closer != nullptr) {
        gtk_widget_set_visible(closer, on);
    }
}

// All pages are gone over, not just the new one: when a second page arrives, n is 2 and the first
// page, which had no close button while alone, must get one too.
void page_added_callback(GtkNotebook *nb, GtkWidget *, guint, tabwin_t *tabwin)
{
    int n = gtk_notebook_get_n_pages(nb);
    if (n >= 5) {
        gtk_notebook_popup_enable(nb);
    }
    for (int i = 0; i < n; i++) {
        // a dialog on a page keeps that page in place
        GtkWidget *page = gtk_notebook_get_nth_page(nb, i);
        page_closer_state(nb, page, n > 1 && page != tabwin->dialog_page);
    }
}

void page_removed_callback(GtkNotebook *nb, GtkWidget *, guint, tabwin_t *)
{
    int n = gtk_notebook_get_n_pages(nb);
    if (n >= 5) {
        return;
    }
    gtk_notebook_popup_disable(nb);
    // The last page left can't be closed or dragged out by its tab; the window itself has to be
    // closed. With two to four pages left, the buttons stay as they are.
    if (n == 1) {
        page_closer_state(nb, gtk_notebook_get_nth_page(nb, 0), false);
    }
}

// GTK emits "create-window" when a tab is dropped outside a notebook. The move is done here by
// undock_tabbed_viewer, and null tells GTK that there is no other notebook for it to put the tab
// in.
GtkNotebook *detach_callback(GtkNotebook *, GtkWidget *page, gint, gint, gpointer)
{
    windata_t *vwin = page_record(page);
    if (vwin != nullptr) {
        undock_tabbed_viewer(nullptr, vwin);
    }
    return nullptr;
}

tabwin_t *make_tabbed_viewer(int role)
{
    // The zeroed memory matters: toolbar, dialog and dialog_page must start as null, since the
    // callbacks test them before anything has been set.
    tabwin_t *tabwin = (tabwin_t *) g_try_malloc0(sizeof *tabwin);
    if (tabwin == nullptr) {
        return nullptr;
    }
    tabwin->role = role;
    tabwin->window = sikvo_gtk_window();
    gtk_window_set_title(GTK_WINDOW(tabwin->window), gui_hooks.tabwin_title(role));
    if (gui_hooks.tabs_can_move()) {
        gtk_window_set_position(GTK_WINDOW(tabwin->window), GTK_WIN_POS_MOUSE);
    }
    // Windows of these roles may hold unsaved text, so closing them goes through
    // tabedit_quit_check first. Windows of other roles, such as models, close without a question.
    if (is_script_editor(role) || role == GNUPLOT_SCRIPT_EDIT || role == SPEC_FILE_EDIT) {
        g_signal_connect(tabwin->window, "delete-event", G_CALLBACK(tabedit_quit_check), tabwin);
    }
    g_signal_connect(tabwin->window, "destroy", G_CALLBACK(tabwin_destroy), tabwin);
    // This entry is how vwin_get_tabwin and the functions that are given a bare window get from
    // the GTK widget back to the record.
    g_object_set_data(G_OBJECT(tabwin->window), "tabwin", tabwin);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(tabwin->window), vbox);
    tabwin->toolbar_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(vbox), tabwin->toolbar_box, FALSE, FALSE, 0);
    tabwin->notebook = gtk_notebook_new();
    gtk_notebook_popup_enable(GTK_NOTEBOOK(tabwin->notebook));
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(tabwin->notebook), TRUE);
    gtk_notebook_set_group_name(GTK_NOTEBOOK(tabwin->notebook), "sikvo-tabs");
    g_signal_connect(tabwin->notebook, "switch-page", G_CALLBACK(switch_page_callback), tabwin);
    g_signal_connect(tabwin->notebook, "create-window", G_CALLBACK(detach_callback), tabwin);
    g_signal_connect(tabwin->notebook, "page-added", G_CALLBACK(page_added_callback), tabwin);
    g_signal_connect(tabwin->notebook, "page-removed", G_CALLBACK(page_removed_callback),
                     tabwin);
    gtk_box_pack_start(GTK_BOX(vbox), tabwin->notebook, TRUE, TRUE, 0);
    return tabwin;
}

// Counts the pages whose file name contains "script_tmp". The page being made isn't counted,
// because make_page asks for its labels before it appends the page.
int count_temp_scripts(tabwin_t *tabwin)
{
    int n = 0;
    for_each_page(tabwin, [&](windata_t *vwin) { n += strstr(vwin->fname, "script_tmp") != nullptr; });
    return n;
}

void tab_labels_for(tabwin_t *tabwin, const char *name, std::string &label,
                    std::string &mlabel)
{
    if (is_script_editor(tabwin->role)) {
        if (name != nullptr && strstr(name, "script_tmp") != nullptr) {
            // With no temporary script open the label is "untitled"; with one already open, n is 1
            // and the new tab becomes "untitled(1)".
            int n = count_temp_scripts(tabwin);
            gchar *s = n == 0 ? g_strdup(_("untitled")) : g_strdup_printf("%s(%d)", _("untitled"), n);
            label = mlabel = s;
            g_free(s);
        } else {
            // The tab shows the title derived from the file name, while the popup menu gets the
            // name in full, which tells apart files with equal short titles. If no title can be
            // made, the tab falls back to the name.
            gchar *t = title_from_filename(name, tabwin->role, FALSE);
            label = t != nullptr ? t : (name ? name : "");
            mlabel = name != nullptr ? name : label;
            g_free(t);
        }
    } else {
        label = mlabel = name != nullptr ? name : "unknown";
    }
}

void tabwin_tab_close(GtkButton *, windata_t *vwin);

// The style provider is attached to the whole screen, so doing it once covers the close buttons of
// all tabs. It matches them by the widget name "closer" that make_tab gives them. The screen keeps
// its own reference, so the local one is dropped.
void bind_closer_style(void)
{
    static bool done = false;
    if (!done) {
        GtkCssProvider *css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "#closer { padding: 0; outline-width: 0; "
                                             "border-width: 0; }", -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                  GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        done = true;
    }
}

// Builds the tab's box and hands back the popup menu label through mlabel, as the notebook needs
// it as a separate widget. The parts are also stored on the box, where set_tab_texts and
// page_closer_state look them up.
GtkWidget *make_tab(tabwin_t *tabwin, windata_t *vwin, const char *name, GtkWidget **mlabel)
{
    std::string label, ml;
    tab_labels_for(tabwin, name, label, ml);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_container_set_border_width(GTK_CONTAINER(box), 0);
    gtk_widget_set_size_request(box, -1, 18);
    GtkWidget *lbl = gtk_label_new(label.c_str());
    gtk_box_pack_start(GTK_BOX(box), lbl, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(box), "label", lbl);
    bind_closer_style();
    GtkWidget *closer = gtk_button_new();
    gtk_widget_set_name(closer, "closer");
    gtk_button_set_relief(GTK_BUTTON(closer), GTK_RELIEF_NONE);
    gtk_container_set_border_width(GTK_CONTAINER(closer), 0);
    gtk_container_add(GTK_CONTAINER(closer), gtk_image_new_from_stock("gtk-close",
                                                                      GTK_ICON_SIZE_MENU));
    g_signal_connect(closer, "clicked", G_CALLBACK(tabwin_tab_close), vwin);
    gtk_box_pack_start(GTK_BOX(box), closer, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(box), "closer", closer);
    *mlabel = gtk_label_new(ml.c_str());
    g_object_set_data(G_OBJECT(box), "mlabel", *mlabel);
    gtk_widget_show_all(box);
    return box;
}

// The page widget of a record, with the record on it and freed with it.
void make_page(tabwin_t *tabwin, windata_t *vwin, const char *name)
{
    vwin->toplevel = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    g_object_set_data(G_OBJECT(vwin->toplevel), "vwin", vwin);
    // The handler id is kept on the page so that undock_tabbed_viewer can disconnect free_windata;
    // otherwise destroying the emptied page would free a record that is still in use.
    gulong id = g_signal_connect(vwin->toplevel, "destroy", G_CALLBACK(free_windata), vwin);
    g_object_set_data(G_OBJECT(vwin->toplevel), "destroy-id", GSIZE_TO_POINTER((gsize) id));
    vwin->host_window = tabwin->window;
    GtkWidget *mlabel = nullptr;
    GtkWidget *tab = make_tab(tabwin, vwin, name, &mlabel);
    // Appending comes last because it fires "page-added", and "switch-page" for a first page, and
    // those handlers read the record and the tab label that were set up above.
    gtk_notebook_append_page_menu(GTK_NOTEBOOK(tabwin->notebook), vwin->toplevel, tab, mlabel);
}

void put_vbox_in_page(windata_t *vwin)
{
    gtk_box_set_spacing(GTK_BOX(vwin->vbox), 1);
    gtk_container_set_border_width(GTK_CONTAINER(vwin->vbox), 1);
    gtk_box_pack_start(GTK_BOX(vwin->toplevel), vwin->vbox, TRUE, TRUE, 0);
}

// Runs when the toolbar is destroyed, so that the record doesn't keep a pointer to a dead widget.
void clear_toolbar_field(GtkWidget *, windata_t *vwin)
{
    vwin->toolbar = nullptr;
}

// Disconnects clear_toolbar_field. This is needed before the toolbar leaves the tab, since the
// handler holds the record's address; the stored id is cleared so that a second call does nothing.
void forget_toolbar_destroy_handler(windata_t *vwin)
{
    if (vwin->toolbar == nullptr) {
        return;
    }
    gulong id = (gulong) GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(vwin->toolbar), "destroy-id"));
    if (id > 0) {
        g_signal_handler_disconnect(vwin->toolbar, id);
        g_object_set_data(G_OBJECT(vwin->toolbar), "destroy-id", nullptr);
    }
}

// Returns 0 if the window may close and 1 if it must stay. A single page leads to a question only
// if it has changes; several pages lead to a save question for each changed one or, when none has
// changed, to one general confirmation.
int script_tabs_close_check(tabwin_t *tabwin)
{
    int n = n_pages(tabwin);
    if (n > 1) {
        gtk_window_present(GTK_WINDOW(tabwin->window));
        // every changed page is asked about, so that no edits are lost
        int ret = 0;
        bool any_changed = false;
        for_each_page(tabwin, [&](windata_t *vwin) {
            // Once an answer has set ret to 1, the remaining pages are passed over without a
            // question. With three pages of which the first and third are changed, cancelling at
            // the first returns 1 and the third is never shown.
            if (ret == 0 && (vwin->flags & VW_CHANGED)) {
                any_changed = true;
                tabwin_tab_present(vwin);
                ret = query_save_text(nullptr, nullptr, vwin) ? 1 : 0;
            }
        });
        // If save questions were asked and none was cancelled, ret is 0 and the window closes
        // without the extra "really quit?" dialog.
        if (ret != 0 || any_changed) {
            return ret;
        }
        gchar *msg = g_strdup_printf(_("Editing %d scripts: really quit?"), n);
        int resp = yes_no_dialog(gui_hooks.tabwin_title(TUVIK_SCRIPT_EDIT), msg, tabwin->window);
        g_free(msg);
        return resp == SIKVO_YES ? 0 : 1;
    }
    if (n == 1) {
        windata_t *vwin = page_record(gtk_notebook_get_nth_page(GTK_NOTEBOOK(tabwin->notebook), 0));
        if (vwin != nullptr && (vwin->flags & VW_CHANGED)) {
            gtk_window_present(GTK_WINDOW(tabwin->window));
            return query_save_text(nullptr, nullptr, vwin) ? 1 : 0;
        }
    }
    return 0;
}

void tabwin_tab_close(GtkButton *, windata_t *vwin)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr) {
        return;
    }
    // A page with an open dialog can't be closed from its tab, as the dialog would lose the page
    // it belongs to. The dialog is brought to the front instead.
    if (tabwin->dialog != nullptr && tabwin->dialog_page == vwin->toplevel) {
        gtk_window_present(GTK_WINDOW(tabwin->dialog));
        return;
    }
    // A nonzero result from query_save_text means that the close was called off, so the page
    // stays.
    if (is_script_editor(tabwin->role) && (vwin->flags & VW_CHANGED) &&
        query_save_text(nullptr, nullptr, vwin)) {
        return;
    }
    tabwin_tab_destroy(vwin);
}

void undock_item_activated(GtkMenuItem *, windata_t *vwin)
{
    undock_tabbed_viewer(nullptr, vwin);
}

void dock_item_activated(GtkMenuItem *, windata_t *vwin)
{
    dock_viewer(nullptr, vwin);
}

// Undoes tabwin_register_dialog when the dialog is destroyed: the page's toolbar works again and
// its tab may be dragged.
void tabwin_unregister_dialog(GtkWidget *, tabwin_t *tabwin)
{
    GtkNotebook *nb = GTK_NOTEBOOK(tabwin->notebook);
    windata_t *vwin = page_record(tabwin->dialog_page);
    if (vwin != nullptr && vwin->toolbar != nullptr) {
        gtk_widget_set_sensitive(vwin->toolbar, TRUE);
    }
    // A page that is alone stays undetachable, in keeping with the rule in page_closer_state's
    // callers.
    if (tabwin->dialog_page != nullptr && gtk_notebook_get_n_pages(nb) > 1) {
        gtk_notebook_set_tab_detachable(nb, tabwin->dialog_page, TRUE);
    }
    tabwin->dialog = nullptr;
    tabwin->dialog_page = nullptr;
}

// Returns a newly allocated string that the caller frees. For a model with ID 3 the untranslated
// title is "sikvo: model 3"; dock_viewer later cuts off the "sikvo: " part to get the tab label.
gchar *undocked_title(windata_t *vwin)
{
    if (vwin->role == MODEL_WINDOW) {
        const MODEL *pmod = (const MODEL *) vwin->data;
        return g_strdup_printf(_("sikvo: model %d"), pmod != nullptr ? pmod->ID : 0);
    }
    return title_from_filename(vwin->fname, vwin->role, TRUE);
}

} // namespace

// Makes a page for the role, and its tabbed window first if there is none. Returns null if the
// role has no tabbed window or a record can't be made. Nothing is shown yet: the caller fills
// vwin->vbox, may call tabwin_register_toolbar, and then calls show_tabbed_viewer.
windata_t *viewer_tab_new(int role, const char *name, gpointer data)
{
    tabwin_t **pp = tabwin_pointer(role);
    if (pp == nullptr) {
        return nullptr;
    }
    bool made = false;
    if (*pp == nullptr) {
        *pp = make_tabbed_viewer(role);
        if (*pp == nullptr) {
            return nullptr;
        }
        made = true;
    }
    tabwin_t *tabwin = *pp;
    windata_t *vwin = vwin_new(role, data);
    if (vwin == nullptr) {
        return nullptr;
    }
    vwin->flags = VW_IN_TAB;
    if (name != nullptr && is_script_editor(role)) {
        // Longer names are cut to fit the field and stay terminated.
        g_strlcpy(vwin->fname, name, VW_FNAMELEN);
    }
    vwin->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    make_page(tabwin, vwin, name);
    put_vbox_in_page(vwin);
    // The window is listed, and its key handler connected, only when it is new. One handler serves
    // all later pages, since catch_tabwin_key looks up the active page at each key press.
    if (made) {
        window_list_add(tabwin->window, role);
        if (role == MODEL_WINDOW) {
            g_signal_connect(tabwin->window, "key-press-event", G_CALLBACK(catch_tabwin_key),
                             tabwin);
            vwin->flags |= VW_TAB_PAGE;
        }
    }
    return vwin;
}

static void tabwin_handle_drag(GtkWidget *w, GdkDragContext *context, gint, gint,
                        GtkSelectionData *sel, guint, guint t, gpointer);

// Every drop on a script's text is accepted; its data decide what opens.
static gboolean tabwin_handle_drop(GtkWidget *, GdkDragContext *, gint, gint, guint, gpointer)
{
    return TRUE;
}

void show_tabbed_viewer(windata_t *vwin)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr) {
        return;
    }
    GtkNotebook *nb = GTK_NOTEBOOK(tabwin->notebook);
    // The page has to be made visible before it is selected, because GtkNotebook refuses to switch
    // to a hidden child.
    gtk_widget_show_all(vwin->toplevel);
    if (gtk_notebook_get_n_pages(nb) > 1) {
        gtk_notebook_set_current_page(nb, gtk_notebook_page_num(nb, vwin->toplevel));
    }
    if (!gtk_widget_get_visible(tabwin->window)) {
        gtk_widget_show_all(tabwin->window);
    }
    if (vwin->role == TUVIK_SCRIPT_EDIT && vwin->text != nullptr) {
        // With GTK_DEST_DEFAULT_ALL, GTK itself requests the data after a drop, which then arrives
        // in tabwin_handle_drag. The target list accepts URI lists alone.
        static GtkTargetEntry uri_target = {(gchar *) "text/uri-list", 0, 1};
        gtk_drag_dest_set(vwin->text, GTK_DEST_DEFAULT_ALL, &uri_target, 1, GDK_ACTION_COPY);
        g_signal_connect(vwin->text, "drag-drop", G_CALLBACK(tabwin_handle_drop), nullptr);
        g_signal_connect(vwin->text, "drag-data-received", G_CALLBACK(tabwin_handle_drag), vwin);
    }
    gtk_window_present(GTK_WINDOW(tabwin->window));
}

// A dropped "file:" URI of a native script opens it in a new tab.
static void tabwin_handle_drag(GtkWidget *, GdkDragContext *context, gint, gint,
                        GtkSelectionData *sel, guint, guint t, gpointer)
{
    const guchar *data = gtk_selection_data_get_data(sel);
    std::string text = data != nullptr ? (const char *) data : "";
    bool ok = false;
    if (text.size() >= 6 && text.compare(0, 5, "file:") == 0) {
        size_t skip = text.compare(0, 8, "file:///") == 0 ? 8 : text.compare(0, 7, "file://") == 0 ? 7 : 5;
        std::string rest = text.substr(skip);
        // Lines of a URI list end in a carriage return and a newline, so cutting at the first
        // carriage return keeps the first entry and ignores the others. A newline that is still
        // there afterwards makes the drop fail.
        size_t cr = rest.find('\r');
        if (cr != std::string::npos) {
            rest = rest.substr(0, cr);
        }
        if (rest.size() <= 1023 && rest.find('\n') == std::string::npos) {
            std::string path = (skip == 8 ? "/" : "") + rest;
            // unescape_url changes its argument in place, so the path is copied to a writable,
            // terminated buffer and read back. The suffix is tested after that, on the decoded
            // name.
            std::vector<char> buf(path.begin(), path.end());
            buf.push_back('\0');
            unescape_url(buf.data());
            path = buf.data();
            if (g_str_has_suffix(path.c_str(), ".inp")) {
                set_tryfile(path.c_str());
                ok = gui_hooks.do_open_script(TUVIK_SCRIPT_EDIT) != 0;
            }
        }
    }
    // Reached on each path through the function, because GTK waits for the drag to be finished.
    // The FALSE says that the source must not delete its data.
    gtk_drag_finish(context, ok, FALSE, t);
}

void tabwin_tab_set_title(windata_t *vwin, const char *title)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr) {
        return;
    }
    // In a script window the popup menu keeps showing the file name while the tab shows the given
    // title. Without a file name, or in a models window, both show the title.
    const char *ml = is_script_editor(tabwin->role) && *vwin->fname ? vwin->fname : title;
    set_tab_texts(vwin, title, ml);
}

// The returned text belongs to the label, so it must not be freed, and it must be copied before
// the label is changed, as tabwin_tab_set_status does.
const gchar *tabwin_tab_get_title(windata_t *vwin)
{
    GtkWidget *box = tab_box(vwin);
    GtkWidget *lbl = box ? (GtkWidget *) g_object_get_data(G_OBJECT(box), "label") : nullptr;
    return lbl != nullptr ? gtk_label_get_text(GTK_LABEL(lbl)) : nullptr;
}

void tabwin_tab_set_status(windata_t *vwin)
{
    const gchar *cur = tabwin_tab_get_title(vwin);
    if (cur == nullptr) {
        return;
    }
    // A star at the end marks unsaved changes. "untitled" becomes "untitled *" when VW_CHANGED is
    // set, and loses those two characters again when the flag is cleared. If label and flag
    // already agree, nothing is touched, so repeated calls don't add more stars.
    std::string label = cur;
    bool starred = label.find(" *") != std::string::npos;
    if ((vwin->flags & VW_CHANGED) && !starred) {
        label += " *";
    } else if (!(vwin->flags & VW_CHANGED) && starred && label.size() >= 2) {
        label.resize(label.size() - 2);
    } else {
        return;
    }
    set_tab_texts(vwin, label.c_str(), label.c_str());
}

void tabwin_tab_present(windata_t *vwin)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr) {
        return;
    }
    GtkNotebook *nb = GTK_NOTEBOOK(tabwin->notebook);
    gtk_notebook_set_current_page(nb, gtk_notebook_page_num(nb, vwin->toplevel));
    gtk_window_present(GTK_WINDOW(tabwin->window));
}

// Removes the page without asking about unsaved text; tabwin_tab_close does that beforehand.
// Destroying the page frees the record through free_windata, so vwin must not be used after this
// call.
void tabwin_tab_destroy(windata_t *vwin)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr) {
        return;
    }
    // The last page takes the whole window with it, which also runs tabwin_destroy and clears the
    // shared pointer.
    if (n_pages(tabwin) < 2) {
        gtk_widget_destroy(tabwin->window);
        return;
    }
    // The toolbar goes first, while the record still exists: it leaves the shared row, its handler
    // is disconnected, and the field is cleared before the reference is dropped, so no pointer to
    // it remains when the page is destroyed.
    if (vwin->toolbar != nullptr && tabwin->toolbar == vwin->toolbar) {
        unpack_shown_toolbar(tabwin);
    }
    if (vwin->toolbar != nullptr) {
        forget_toolbar_destroy_handler(vwin);
        // the reference taken when the toolbar was installed
        GtkWidget *tb = vwin->toolbar;
        vwin->toolbar = nullptr;
        g_object_unref(tb);
    }
    gtk_widget_destroy(vwin->toplevel);
}

void tabwin_register_toolbar(windata_t *vwin)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr || vwin->toolbar == nullptr) {
        return;
    }
    // This reference belongs to the tab and keeps the toolbar alive while another page's toolbar
    // fills the row. tabwin_tab_destroy or undock_tabbed_viewer gives it back. It has to be taken
    // before the toolbar is removed from its old parent, which might hold the last one.
    g_object_ref(vwin->toolbar);
    gulong id = g_signal_connect(vwin->toolbar, "destroy", G_CALLBACK(clear_toolbar_field), vwin);
    g_object_set_data(G_OBJECT(vwin->toolbar), "destroy-id", GSIZE_TO_POINTER((gsize) id));
    unpack_shown_toolbar(tabwin);
    GtkWidget *parent = gtk_widget_get_parent(vwin->toolbar);
    if (parent != nullptr) {
        gtk_container_remove(GTK_CONTAINER(parent), vwin->toolbar);
    }
    gtk_box_pack_start(GTK_BOX(tabwin->toolbar_box), vwin->toolbar, TRUE, TRUE, 0);
    gtk_widget_show_all(vwin->toolbar);
    tabwin->toolbar = vwin->toolbar;
}

// Ties a dialog to the page that is current now. Until the dialog is destroyed, that page's
// toolbar is insensitive and its tab can't be dragged out. A window without a "tabwin" entry is
// ignored.
void tabwin_register_dialog(GtkWidget *w, gpointer p)
{
    GtkWidget *window = (GtkWidget *) p;
    tabwin_t *tabwin = window ? (tabwin_t *) g_object_get_data(G_OBJECT(window), "tabwin")
                              : nullptr;
    if (tabwin == nullptr) {
        return;
    }
    GtkNotebook *nb = GTK_NOTEBOOK(tabwin->notebook);
    GtkWidget *page = gtk_notebook_get_nth_page(nb, gtk_notebook_get_current_page(nb));
    windata_t *vwin = page_record(page);
    if (vwin != nullptr && vwin->toolbar != nullptr) {
        gtk_widget_set_sensitive(vwin->toolbar, FALSE);
    }
    if (page != nullptr) {
        gtk_notebook_set_tab_detachable(nb, page, FALSE);
    }
    tabwin->dialog = w;
    tabwin->dialog_page = page;
    g_signal_connect(w, "destroy", G_CALLBACK(tabwin_unregister_dialog), tabwin);
}

void tabwin_navigate(windata_t *vwin, guint key)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr) {
        return;
    }
    GtkNotebook *nb = GTK_NOTEBOOK(tabwin->notebook);
    if (key == GDK_KEY_less || key == GDK_KEY_Page_Up) {
        gtk_notebook_prev_page(nb);
    } else if (key == GDK_KEY_greater || key == GDK_KEY_Page_Down) {
        gtk_notebook_next_page(nb);
    } else if (key >= 1 && key <= 9) {
        gtk_notebook_set_current_page(nb, (gint) key - 1);
    }
}

// Gives 0 when the window may close. Windows without tabs, and tabbed windows that hold no
// scripts, don't block the exit.
int tabwin_exit_check(GtkWidget *w)
{
    tabwin_t *tabwin = (tabwin_t *) g_object_get_data(G_OBJECT(w), "tabwin");
    if (tabwin == nullptr || !is_script_editor(tabwin->role)) {
        return 0;
    }
    return script_tabs_close_check(tabwin);
}

// TRUE stops the "delete-event", so the window stays open when the user cancels.
gboolean tabedit_quit_check(GtkWidget *, GdkEvent *, gpointer p)
{
    return script_tabs_close_check((tabwin_t *) p) != 0;
}

// The test for more than one page matches undock_tabbed_viewer, which does nothing with a lone
// page.
int window_is_undockable(windata_t *vwin)
{
    if (!gui_hooks.tabs_can_move()) {
        return 0;
    }
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    return tabwin != nullptr && (vwin->flags & VW_IN_TAB) && n_pages(tabwin) > 1;
}

// Docking needs a viewer outside any tabbed window and a tabbed window already open for its role;
// dock_viewer never creates one.
int window_is_dockable(windata_t *vwin)
{
    if (vwin == nullptr || vwin->host_window != nullptr || !gui_hooks.tabs_can_move()) {
        return 0;
    }
    tabwin_t **pp = tabwin_pointer(vwin->role);
    return pp != nullptr && *pp != nullptr;
}

void add_undock_popup_item(GtkWidget *menu, windata_t *vwin)
{
    GtkWidget *item = gtk_menu_item_new_with_label(_("Move to new window"));
    g_signal_connect(item, "activate", G_CALLBACK(undock_item_activated), vwin);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void add_dock_popup_item(GtkWidget *menu, windata_t *vwin)
{
    GtkWidget *item = gtk_menu_item_new_with_label(_("Move to tabbed window"));
    g_signal_connect(item, "activate", G_CALLBACK(dock_item_activated), vwin);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

// Acts on the first two toolbar items by position, so these must stay first in a script editor's
// toolbar. They are hidden when a script is undocked and shown again when it is docked.
void script_editor_show_new_open(windata_t *vwin, gboolean show)
{
    if (vwin->toolbar == nullptr || !GTK_IS_TOOLBAR(vwin->toolbar)) {
        return;
    }
    for (int i = 0; i < 2; i++) {
        GtkToolItem *item = gtk_toolbar_get_nth_item(GTK_TOOLBAR(vwin->toolbar), i);
        if (item != nullptr) {
            gtk_widget_set_visible(GTK_WIDGET(item), show);
        }
    }
}

// The window must be one of the two script windows, otherwise the result is null. File names are
// compared character by character, so another spelling of the same path doesn't match; if several
// pages match, the first wins.
windata_t *tabwin_get_editor_for_file(const char *filename, GtkWidget *w)
{
    if ((tabtuvik == nullptr || w != tabtuvik->window) && (tabalt == nullptr || w != tabalt->window)) {
        return nullptr;
    }
    tabwin_t *tabwin = (tabwin_t *) g_object_get_data(G_OBJECT(w), "tabwin");
    windata_t *found = nullptr;
    for_each_page(tabwin, [&](windata_t *vwin) {
        if (found == nullptr && strcmp(vwin->fname, filename) == 0) {
            found = vwin;
        }
    });
    return found;
}

GtkWidget *tabwin_window_for_role(int role)
{
    tabwin_t **pp = tabwin_pointer(role);
    return pp != nullptr && *pp != nullptr ? (*pp)->window : nullptr;
}

windata_t *tabwin_page_for_file(const char *filename)
{
    for (tabwin_t *tabwin : {tabtuvik, tabalt}) {
        windata_t *found = tabwin != nullptr ? tabwin_get_editor_for_file(filename, tabwin->window)
                                             : nullptr;
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// Compares addresses, not contents, so it finds the page showing this very model object.
windata_t *get_tab_for_data(const gpointer data, GtkWidget *w)
{
    if (tabmod == nullptr || w != tabmod->window) {
        return nullptr;
    }
    windata_t *found = nullptr;
    for_each_page(tabmod, [&](windata_t *vwin) {
        if (found == nullptr && vwin->data == data) {
            found = vwin;
        }
    });
    return found;
}

void tabwin_close_models_viewer(GtkWidget *w)
{
    if (tabmod != nullptr && w == tabmod->window) {
        gtk_widget_destroy(w);
    }
}

void tabwin_trim_models_viewer(GtkWidget *w, bool (*keep)(const windata_t *))
{
    if (tabmod == nullptr || w != tabmod->window) {
        return;
    }
    // Pages are collected first and destroyed after the loop, because destroying one shifts the
    // indices that for_each_page relies on.
    std::vector<windata_t *> doomed;
    bool any_kept = false;
    for_each_page(tabmod, [&](windata_t *vwin) {
        if (keep(vwin)) {
            any_kept = true;
        } else {
            doomed.push_back(vwin);
        }
    });
    // With nothing to keep, the window goes as a whole. Otherwise at least one page remains
    // throughout, so tabwin_tab_destroy never meets its last-page case: with three pages and one
    // kept, it runs at counts of 3 and 2.
    if (!any_kept) {
        gtk_widget_destroy(w);
        return;
    }
    for (windata_t *vwin : doomed) {
        tabwin_tab_destroy(vwin);
    }
}

// Gives the largest variable number over all models in the window, or 0 if the window isn't the
// models window or holds no model.
int highest_numbered_var_in_tabwin(tabwin_t *tabwin, const dataset_record *dset)
{
    int vmax = 0;
    if (tabwin == nullptr || tabwin != tabmod) {
        return 0;
    }
    for_each_page(tabwin, [&](windata_t *vwin) {
        if (vwin->data != nullptr) {
            int v = highest_numbered_var_in_model((const MODEL *) vwin->data, dset);
            vmax = v > vmax ? v : vmax;
        }
    });
    return vmax;
}

// Appends the pages' own model pointers, not copies. The caller must go on with the returned list,
// since appending to an empty list creates a new head.
GList *list_add_tabwin_models(tabwin_t *tabwin, GList *list)
{
    if (tabwin == nullptr || tabwin != tabmod) {
        return list;
    }
    for_each_page(tabwin, [&](windata_t *vwin) {
        if (vwin->data != nullptr) {
            list = g_list_append(list, vwin->data);
        }
    });
    return list;
}

windata_t *window_get_active_vwin(GtkWidget *window)
{
    if (window == nullptr) {
        return nullptr;
    }
    // A viewer in its own window has its record stored directly on the window. A tabbed window has
    // none there, so the record is taken from its current page.
    windata_t *vwin = (windata_t *) g_object_get_data(G_OBJECT(window), "vwin");
    if (vwin != nullptr) {
        return vwin;
    }
    tabwin_t *tabwin = (tabwin_t *) g_object_get_data(G_OBJECT(window), "tabwin");
    if (tabwin == nullptr) {
        return nullptr;
    }
    GtkNotebook *nb = GTK_NOTEBOOK(tabwin->notebook);
    return page_record(gtk_notebook_get_nth_page(nb, gtk_notebook_get_current_page(nb)));
}

gboolean catch_tabwin_key(GtkWidget *w, GdkEventKey *event, tabwin_t *tabwin)
{
    windata_t *vwin = window_get_active_vwin(tabwin->window);
    return vwin != nullptr ? catch_viewer_key(w, event, vwin) : FALSE;
}

// Moves the viewer's contents into a new window while keeping the same record. The old page is
// stripped of its links to the record before it is destroyed; the toolbar and vbox are held by
// references in between. Does nothing if the page is the only one.
void undock_tabbed_viewer(GtkWidget *, windata_t *vwin)
{
    tabwin_t *tabwin = vwin_get_tabwin(vwin);
    if (tabwin == nullptr || n_pages(tabwin) < 2) {
        return;
    }
    GtkWidget *page = vwin->toplevel;
    gulong id = (gulong) GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(page), "destroy-id"));
    if (id > 0) {
        g_signal_handler_disconnect(page, id);
    }
    // Destroying the page makes the notebook switch to another one and run its callbacks; without
    // this entry they can't reach a record that is half moved.
    g_object_set_data(G_OBJECT(page), "vwin", nullptr);
    if (vwin->toolbar != nullptr && tabwin->toolbar == vwin->toolbar) {
        unpack_shown_toolbar(tabwin);
    }
    forget_toolbar_destroy_handler(vwin);
    g_object_ref(vwin->vbox);
    gtk_container_remove(GTK_CONTAINER(page), vwin->vbox);
    vwin->toplevel = nullptr;
    // A null host_window marks the viewer as standing alone: vwin_get_tabwin then gives null and
    // window_is_dockable can allow the way back.
    vwin->host_window = nullptr;
    gtk_widget_destroy(page);

    GtkWidget *window = sikvo_gtk_window();
    gchar *title = undocked_title(vwin);
    gtk_window_set_title(GTK_WINDOW(window), title);
    g_free(title);
    vwin->toplevel = window;
    id = g_signal_connect(window, "destroy", G_CALLBACK(free_windata), vwin);
    g_object_set_data(G_OBJECT(window), "destroy-id", GSIZE_TO_POINTER((gsize) id));
    g_object_set_data(G_OBJECT(window), "vwin", vwin);
    int cw = vwin->text != nullptr ? get_char_width(vwin->text) : 8;
    // The width leaves room for 78 characters in script editors and 63 elsewhere, plus 48 pixels.
    // At 8 pixels per character that is 672 or 552.
    int width = cw * (is_script_editor(vwin->role) ? 78 : 63) + 48;
    gtk_window_set_default_size(GTK_WINDOW(window), width, 420);
    gtk_container_add(GTK_CONTAINER(window), vwin->vbox);
    g_object_unref(vwin->vbox);
    vwin->flags &= ~(VW_IN_TAB | VW_TAB_PAGE);
    if (vwin->toolbar != nullptr) {
        // The toolbar is packed before the tab's reference is dropped, so that its new parent
        // already holds it.
        vwin_pack_toolbar(vwin);
        g_object_unref(vwin->toolbar);  // the tab's reference
    }
    if (is_script_editor(vwin->role)) {
        script_editor_show_new_open(vwin, FALSE);
        g_signal_connect(window, "delete-event", G_CALLBACK(query_save_text), vwin);
    }
    window_list_add(window, vwin->role);
    g_signal_connect(window, "key-press-event", G_CALLBACK(catch_viewer_key), vwin);
    gtk_widget_show_all(window);
    if (vwin->text != nullptr) {
        gtk_widget_grab_focus(vwin->text);
    }
}

// The reverse of undock_tabbed_viewer: the record stays and its window is replaced by a page. Does
// nothing if the group has no tabbed window open or the viewer is already on a page.
void dock_viewer(GtkWidget *, windata_t *vwin)
{
    tabwin_t **pp = tabwin_pointer(vwin->role);
    if (pp == nullptr || *pp == nullptr || vwin->host_window != nullptr) {
        return;
    }
    tabwin_t *tabwin = *pp;
    GtkWidget *window = vwin->toplevel;
    gtk_widget_hide(window);
    vwin->toplevel = nullptr;
    g_object_set_data(G_OBJECT(window), "vwin", nullptr);
    // These handlers have the record as their data. free_windata above all must be off before the
    // window is destroyed below, or the record would be freed in the middle of the move.
    g_signal_handlers_disconnect_by_func(window, (gpointer) free_windata, vwin);
    g_signal_handlers_disconnect_by_func(window, (gpointer) query_save_text, vwin);
    g_signal_handlers_disconnect_by_func(window, (gpointer) catch_viewer_key, vwin);
    std::string name;
    if (is_script_editor(vwin->role)) {
        name = vwin->fname;
    } else {
        const gchar *t = gtk_window_get_title(GTK_WINDOW(window));
        name = t != nullptr ? t : "";
        // The window title's prefix is dropped for the tab, so "sikvo: model 3" becomes "model 3".
        // A title that doesn't start with it is used whole.
        if (name.compare(0, 7, "sikvo: ") == 0) {
            name = name.substr(7);
        }
    }
    g_object_ref(vwin->vbox);
    gtk_container_remove(GTK_CONTAINER(window), vwin->vbox);
    if (is_script_editor(vwin->role)) {
        script_editor_show_new_open(vwin, TRUE);
    }
    GtkWidget *row = nullptr;
    if (vwin->toolbar != nullptr) {
        // This reference carries the toolbar over the destruction of its old row and is dropped at
        // the end, once tabwin_register_toolbar has taken the tab's own.
        g_object_ref(vwin->toolbar);
        row = gtk_widget_get_parent(vwin->toolbar);
        if (row != nullptr) {
            gtk_container_remove(GTK_CONTAINER(row), vwin->toolbar);
            gtk_widget_destroy(row);
        }
    }
    gtk_widget_destroy(window);
    // The old window is gone by now, so make_page can set toplevel and host_window to the new
    // places and connect free_windata to the page.
    make_page(tabwin, vwin, name.c_str());
    vwin->flags |= VW_IN_TAB;
    put_vbox_in_page(vwin);
    g_object_unref(vwin->vbox);
    if (vwin->toolbar != nullptr) {
        tabwin_register_toolbar(vwin);
        g_object_unref(vwin->toolbar);
    }
    show_tabbed_viewer(vwin);
    if (vwin->text != nullptr) {
        gtk_widget_grab_focus(vwin->text);
    }
}
