// Program-window records: making them with their windows, and the small
// operations that act on a record whatever its role.
#include <cstring>
#include <glib/gi18n.h>

#include "winstack.h"
#include "base_utils.h"
#include "focus.h"
#include "gui_stubs_gui5.h"
#include "settings.h"
#include "sikvo.h"
#include "viewers.h"

namespace {
// Makes the records of program windows together with their widgets, and acts on a record according
// to its role and flags. Flags left by preset_viewer_flag are picked up by the next record
// allocated, whose constructor then stores it under "vwin" on its toplevel widget. That toplevel
// is a real window in some cases and just a content box or tab page in others, so functions that
// need the window go through vwin_toplevel or tab_notebook. Separate windows other than the main
// one free their record on "destroy", so it must not be used after that.
guint32 vwin_presets = 0;
// Read once, when the main window is made, so set_main_winpos has to be called before that.
int main_winpos = GTK_WIN_POS_CENTER;
}

// Replaces any flags still waiting and applies to one record only, so call it right before the
// constructor it is meant for.
void preset_viewer_flag(guint32 flags)
{
    vwin_presets = flags;
}

static windata_t *windata_alloc(int role, gpointer data)
{
    // Zeroed memory means that widgets and pointers not yet set read as null, which the null tests
    // here and in free_windata rely on.
    windata_t *vwin = (windata_t *) g_try_malloc0(sizeof *vwin);
    if (vwin == nullptr) {
        nomem();
    } else {
        vwin->role = role;
        vwin->data = data;
        vwin->flags = vwin_presets;
    }
    // Cleared even when the allocation failed, so the flags cannot end up on some later window.
    vwin_presets = 0;
    return vwin;
}

static GtkWidget *content_box(void)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 4);
    return vbox;
}

static bool console_in_main_window(const windata_t *vwin)
{
    return vwin->role == CONSOLE && swallow;
}

// The main window with the console inside it: a row above a paned widget
// whose first pane takes the main box and whose second the console.
static void make_main_window_panes(windata_t *vwin)
{
    GtkWidget *outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget *topbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(outer), topbox, FALSE, FALSE, 0);
    // Stored under a key because the record has no field set for this row.
    g_object_set_data(G_OBJECT(vwin->toplevel), "topbox", topbox);
    vwin->hpanes1 = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(outer), vwin->hpanes1, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(vwin->toplevel), outer);
    // Needs vwin->vbox to exist already. The second pane stays empty here, ready for the console.
    gtk_paned_pack1(GTK_PANED(vwin->hpanes1), vwin->vbox, TRUE, TRUE);
    gtk_paned_set_wide_handle(GTK_PANED(vwin->hpanes1), TRUE);
}

windata_t *vwin_new(int role, gpointer data)
{
    return windata_alloc(role, data);
}

windata_t *sikvo_viewer_new_with_parent(windata_t *parent, int role,
                                        const char *title, gpointer data)
{
    windata_t *vwin = windata_alloc(role, data);
    if (vwin == nullptr) {
        return nullptr;
    }
    // Such a viewer gets no window of its own: its content box doubles as toplevel, and the caller
    // must pack it somewhere. Title and parent are ignored, and no "destroy" handler is connected,
    // so the record is not freed along with the box.
    if (console_in_main_window(vwin) || (vwin->flags & VW_EMBEDDED)) {
        vwin->vbox = content_box();
        g_object_set_data(G_OBJECT(vwin->vbox), "vwin", vwin);
        vwin->toplevel = vwin->vbox;
        return vwin;
    }
    vwin->toplevel = sikvo_gtk_window();
    if (title != nullptr) {
        gtk_window_set_title(GTK_WINDOW(vwin->toplevel), title);
    }
    g_object_set_data(G_OBJECT(vwin->toplevel), "vwin", vwin);
    vwin->vbox = content_box();
    if (role == MAIN_WINDOW && swallow) {
        make_main_window_panes(vwin);
    } else {
        gtk_container_add(GTK_CONTAINER(vwin->toplevel), vwin->vbox);
    }
    if (parent != nullptr) {
        vwin_add_child(parent, vwin);
    }
    // The main window's record is not tied to "destroy", because mdata is used throughout the
    // program.
    if (role == MAIN_WINDOW) {
        gtk_window_set_position(GTK_WINDOW(vwin->toplevel), (GtkWindowPosition) main_winpos);
    } else {
        g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(free_windata), vwin);
        gtk_window_set_position(GTK_WINDOW(vwin->toplevel), GTK_WIN_POS_MOUSE);
    }
    if (title != nullptr) {
        vwin_add_winlist(vwin);
    }
    return vwin;
}

windata_t *sikvo_viewer_new(int role, const char *title, gpointer data)
{
    return sikvo_viewer_new_with_parent(nullptr, role, title, data);
}

// Unlike the viewer constructors this makes no content box: vbox stays null and the caller fills
// the window.
windata_t *sikvo_browser_new(int role, const char *title)
{
    windata_t *vwin = windata_alloc(role, nullptr);
    if (vwin == nullptr) {
        return nullptr;
    }
    vwin->toplevel = sikvo_gtk_window();
    if (title != nullptr) {
        gtk_window_set_title(GTK_WINDOW(vwin->toplevel), title);
    }
    g_object_set_data(G_OBJECT(vwin->toplevel), "vwin", vwin);
    g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(free_windata), vwin);
    gtk_window_set_position(GTK_WINDOW(vwin->toplevel), GTK_WIN_POS_MOUSE);
    vwin_add_winlist(vwin);
    return vwin;
}

void set_main_winpos(int pos)
{
    main_winpos = pos;
}

// Finds the real window around a record: the main window for embedded viewers and the swallowed
// console, the host for tab pages, and otherwise the topmost ancestor of the toplevel widget.
GtkWidget *vwin_toplevel(windata_t *vwin)
{
    if (vwin == nullptr) {
        return nullptr;
    }
    if ((vwin->flags & VW_EMBEDDED) || console_in_main_window(vwin)) {
        return mdata != nullptr ? mdata->toplevel : nullptr;
    }
    if (vwin->flags & VW_IN_TAB) {
        return vwin->host_window;
    }
    return gtk_widget_get_toplevel(vwin->toplevel);
}

// The notebook that holds a tab page, or NULL.
static GtkNotebook *tab_notebook(windata_t *vwin)
{
    if (!(vwin->flags & VW_IN_TAB) || vwin->toplevel == nullptr) {
        return nullptr;
    }
    // The toplevel of a tab page is the page widget itself, so its parent is the notebook. A page
    // not yet inserted has no such parent and gives nullptr.
    GtkWidget *nb = gtk_widget_get_parent(vwin->toplevel);
    return GTK_IS_NOTEBOOK(nb) ? GTK_NOTEBOOK(nb) : nullptr;
}

void sikvo_viewer_present(windata_t *vwin)
{
    // For a tab the page is brought forward first, then the window that holds it is raised.
    if (GtkNotebook *nb = tab_notebook(vwin)) {
        gtk_notebook_set_current_page(nb, gtk_notebook_page_num(nb, vwin->toplevel));
    }
    GtkWidget *w = vwin_toplevel(vwin);
    if (w != nullptr && GTK_IS_WINDOW(w)) {
        gtk_window_present(GTK_WINDOW(w));
    }
}

void sikvo_viewer_destroy(windata_t *vwin)
{
    if (vwin == nullptr || vwin->toplevel == nullptr) {
        return;
    }
    // Notebook and host are fetched before the destroy call, since that may free the record.
    GtkNotebook *nb = tab_notebook(vwin);
    GtkWidget *host = vwin->host_window;
    gtk_widget_destroy(vwin->toplevel);
    // Closing the last page closes the tab window too.
    if (nb != nullptr && host != nullptr && gtk_notebook_get_n_pages(nb) == 0) {
        gtk_widget_destroy(host);
    }
}

void sikvo_viewer_set_title(windata_t *vwin, const char *title)
{
    if (vwin == nullptr || title == nullptr) {
        return;
    }
    if (GtkNotebook *nb = tab_notebook(vwin)) {
        // Tab labels drop the seven-character program prefix: "sikvo: models" becomes "models",
        // while a window title keeps it.
        const char *s = strncmp(title, "sikvo: ", 7) == 0 ? title + 7 : title;
        gtk_notebook_set_tab_label_text(nb, vwin->toplevel, s);
    } else if (GTK_IS_WINDOW(vwin->toplevel)) {
        gtk_window_set_title(GTK_WINDOW(vwin->toplevel), title);
    }
}

int sikvo_viewer_set_fname(windata_t *vwin, const char *fname)
{
    // The limit includes the terminator, so at most VW_FNAMELEN - 1 characters are accepted. On
    // failure the old name stays in place and the error text is set; a null name is reported the
    // same way.
    if (fname == nullptr || strlen(fname) >= VW_FNAMELEN) {
        sikvo_errmsg_set(_("Filename is too long"));
        return 1;
    }
    strcpy(vwin->fname, fname);
    return 0;
}

void vwin_record_toolbar_popup(windata_t *vwin, GtkWidget *menu)
{
    if (vwin == nullptr || vwin->toolbar == nullptr) {
        return;
    }
    GList *l = (GList *) g_object_get_data(G_OBJECT(vwin->toolbar), "toolbar-popups");
    l = g_list_append(l, menu);
    // Appending to an empty list yields a new head, so the result is stored back. No destroy
    // function is attached: the list and its menus are released by vwin_free_toolbar_popups, which
    // needs the toolbar to be still there.
    g_object_set_data(G_OBJECT(vwin->toolbar), "toolbar-popups", l);
}

void vwin_free_toolbar_popups(windata_t *vwin)
{
    if (vwin == nullptr || vwin->toolbar == nullptr) {
        return;
    }
    GList *l = (GList *) g_object_get_data(G_OBJECT(vwin->toolbar), "toolbar-popups");
    for (GList *p = l; p != nullptr; p = p->next) {
        gtk_widget_destroy(GTK_WIDGET(p->data));
    }
    g_list_free(l);
    // Clearing the key makes a second call harmless and lets new popups be recorded afterwards.
    g_object_set_data(G_OBJECT(vwin->toolbar), "toolbar-popups", nullptr);
}

void vwin_record_action(windata_t *vwin, GtkAction *action)
{
    // The action is filed on the toplevel under its own name without taking a reference, so it
    // must outlive its use here. Names share one space with keys such as "vwin" and "top-hbox" and
    // must differ from them.
    g_object_set_data(G_OBJECT(vwin->toplevel), gtk_action_get_name(action), action);
}

void vwin_action_set_sensitive(windata_t *vwin, const char *name, gboolean s)
{
    GtkAction *a = (GtkAction *) g_object_get_data(G_OBJECT(vwin->toplevel), name);
    // A name that was never recorded is ignored, so callers need not know which actions a window
    // has.
    if (a != nullptr) {
        gtk_action_set_sensitive(a, s);
    }
}

void vwin_add_winlist(windata_t *vwin)
{
}
