// Program-window records: making them with their windows, and the small
// operations that act on a record whatever its role.
#include <cstring>
#include <glib/gi18n.h>

#include "winstack.h"
#include "viewers.h"

namespace {
guint32 vwin_presets = 0;
int main_winpos = GTK_WIN_POS_CENTER;
}

void preset_viewer_flag(guint32 flags)
{
    vwin_presets = flags;
}

static windata_t *windata_alloc(int role, gpointer data)
{
    windata_t *vwin = (windata_t *) g_try_malloc0(sizeof *vwin);
    if (vwin != nullptr) {
        vwin->role = role;
        vwin->data = data;
        vwin->flags = vwin_presets;
    }
    vwin_presets = 0;
    return vwin;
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
    if (vwin->flags & VW_EMBEDDED) {
        vwin->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_container_set_border_width(GTK_CONTAINER(vwin->vbox), 4);
        g_object_set_data(G_OBJECT(vwin->vbox), "vwin", vwin);
        vwin->toplevel = vwin->vbox;
        return vwin;
    }
    vwin->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (title != nullptr) {
        gtk_window_set_title(GTK_WINDOW(vwin->toplevel), title);
    }
    g_object_set_data(G_OBJECT(vwin->toplevel), "vwin", vwin);
    vwin->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(vwin->vbox), 4);
    gtk_container_add(GTK_CONTAINER(vwin->toplevel), vwin->vbox);
    if (parent != nullptr) {
        vwin->parent = parent;
    }
    if (role == MAIN_WINDOW) {
        gtk_window_set_position(GTK_WINDOW(vwin->toplevel), (GtkWindowPosition) main_winpos);
    } else {
        g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(free_windata), vwin);
        gtk_window_set_position(GTK_WINDOW(vwin->toplevel), GTK_WIN_POS_MOUSE);
    }
    return vwin;
}

windata_t *sikvo_viewer_new(int role, const char *title, gpointer data)
{
    return sikvo_viewer_new_with_parent(nullptr, role, title, data);
}

windata_t *sikvo_browser_new(int role, const char *title)
{
    windata_t *vwin = windata_alloc(role, nullptr);
    if (vwin == nullptr) {
        return nullptr;
    }
    vwin->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (title != nullptr) {
        gtk_window_set_title(GTK_WINDOW(vwin->toplevel), title);
    }
    g_object_set_data(G_OBJECT(vwin->toplevel), "vwin", vwin);
    g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(free_windata), vwin);
    gtk_window_set_position(GTK_WINDOW(vwin->toplevel), GTK_WIN_POS_MOUSE);
    return vwin;
}

void set_main_winpos(int pos)
{
    main_winpos = pos;
}

GtkWidget *vwin_toplevel(windata_t *vwin)
{
    if (vwin == nullptr) {
        return nullptr;
    }
    if (vwin->flags & VW_IN_TAB) {
        return vwin->host_window;
    }
    return gtk_widget_get_toplevel(vwin->toplevel);
}

void sikvo_viewer_present(windata_t *vwin)
{
    GtkWidget *w = vwin_toplevel(vwin);
    if (w != nullptr && GTK_IS_WINDOW(w)) {
        gtk_window_present(GTK_WINDOW(w));
    }
}

void sikvo_viewer_destroy(windata_t *vwin)
{
    if (vwin != nullptr && vwin->toplevel != nullptr) {
        gtk_widget_destroy(vwin->toplevel);
    }
}

void sikvo_viewer_set_title(windata_t *vwin, const char *title)
{
    if (vwin != nullptr && GTK_IS_WINDOW(vwin->toplevel)) {
        gtk_window_set_title(GTK_WINDOW(vwin->toplevel), title);
    }
}

int sikvo_viewer_set_fname(windata_t *vwin, const char *fname)
{
    if (strlen(fname) >= VW_FNAMELEN) {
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
    g_object_set_data(G_OBJECT(vwin->toolbar), "toolbar-popups", nullptr);
}

void vwin_record_action(windata_t *vwin, GtkAction *action)
{
    g_object_set_data(G_OBJECT(vwin->toplevel), gtk_action_get_name(action), action);
}

void vwin_action_set_sensitive(windata_t *vwin, const char *name, gboolean s)
{
    GtkAction *a = (GtkAction *) g_object_get_data(G_OBJECT(vwin->toplevel), name);
    if (a != nullptr) {
        gtk_action_set_sensitive(a, s);
    }
}

void vwin_add_winlist(windata_t *vwin)
{
}
