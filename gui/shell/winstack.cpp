// Program-window records: making them with their windows, and the small
// operations that act on a record whatever its role.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "gui_hooks.h"
#include "winstack.h"
#include "base_utils.h"
#include "focus.h"
#include "selector.h"
#include "helpfiles.h"
#include "settings.h"
#include "sikvo.h"
#include "viewers.h"
#include "tabwin.h"
#include "toolbar.h"
#include "dialogs.h"
#include "cmdstack.h"
#include "session.h"
#include "sikvo_ipc.h"
#include "gpt_control.h"
#include "library.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "textbuf.h"
#include "gui_utils.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "sikvo/libsikvo.h"
#include "callbacks.h"
#include "textutil.h"
#include "bundle_menus.h"

namespace {
// Makes program-window records with their windows and keeps the list of open windows that the
// Windows menu, the searches and the closing of a session work from. Each listed window has an
// action in window_group, named after the window's address and carrying the window, its role and a
// sequence number. A window leads to its record through its "vwin" data, or to a tabbed viewer
// through "tabwin", so several searches look for both. vwin_presets holds flags for the next
// record to be made and is cleared once that record has been tried.
guint32 vwin_presets = 0;
// Read when the main window is made, so set_main_winpos has to be called before that.
int main_winpos = GTK_WIN_POS_CENTER;
}

// Replaces flags set earlier instead of adding to them. They apply to one record, whichever
// function makes it.
void preset_viewer_flag(guint32 flags)
{
    vwin_presets = flags;
}

static windata_t *windata_alloc(int role, gpointer data)
{
    // The memory comes zeroed, so pointers that the makers below don't set are null and can be
    // tested.
    windata_t *vwin = (windata_t *) g_try_malloc0(sizeof *vwin);
    if (vwin == nullptr) {
        nomem();
    } else {
        vwin->role = role;
        vwin->data = data;
        vwin->flags = vwin_presets;
    }
    // Cleared after a failed allocation too, so the flags can't slip into a later, unrelated
    // window.
    vwin_presets = 0;
    return vwin;
}

static GtkWidget *content_box(void)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 4);
    return vbox;
}

// Such a console has no window of its own; its content box goes into the main window's panes.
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
    // Kept under a name because the record has no field set for this row here; it is found again
    // through the window.
    g_object_set_data(G_OBJECT(vwin->toplevel), "topbox", topbox);
    vwin->hpanes1 = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(outer), vwin->hpanes1, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(vwin->toplevel), outer);
    // The main box takes the first pane; the second stays empty for the console's box.
    gtk_paned_pack1(GTK_PANED(vwin->hpanes1), vwin->vbox, TRUE, TRUE);
    gtk_paned_set_wide_handle(GTK_PANED(vwin->hpanes1), TRUE);
}

// Gives a bare record without widgets: toplevel and vbox are null until the caller sets them.
windata_t *vwin_new(int role, gpointer data)
{
    return windata_alloc(role, data);
}

// Makes the record, then its window and content box, and only then joins it to its parent and to
// the window list. Embedded records leave early with a box in place of a window.
windata_t *sikvo_viewer_new_with_parent(windata_t *parent, int role,
                                        const char *title, gpointer data)
{
    windata_t *vwin = windata_alloc(role, data);
    if (vwin == nullptr) {
        return nullptr;
    }
    if (console_in_main_window(vwin) || (vwin->flags & VW_EMBEDDED)) {
        vwin->vbox = content_box();
        g_object_set_data(G_OBJECT(vwin->vbox), "vwin", vwin);
        // The box stands in for the window, so code that hangs data on toplevel works here too.
        // Such a record joins neither the parent nor the window list, and no "destroy" handler is
        // connected for it here.
        vwin->toplevel = vwin->vbox;
        return vwin;
    }
    vwin->toplevel = sikvo_gtk_window();
    if (title != nullptr) {
        gtk_window_set_title(GTK_WINDOW(vwin->toplevel), title);
    }
    // This link from widget to record is what the searches of the window list go by.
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
    if (role == MAIN_WINDOW) {
        gtk_window_set_position(GTK_WINDOW(vwin->toplevel), (GtkWindowPosition) main_winpos);
    } else {
        // The record is freed when its window is destroyed, so a pointer to it must not be used
        // after that. The main window's record is not tied to its window in this way.
        g_signal_connect(G_OBJECT(vwin->toplevel), "destroy", G_CALLBACK(free_windata), vwin);
        gtk_window_set_position(GTK_WINDOW(vwin->toplevel), GTK_WIN_POS_MOUSE);
    }
    // A window without a title has no label for the menu, so it stays out of the list.
    if (title != nullptr) {
        window_list_add(vwin->toplevel, role);
    }
    return vwin;
}

windata_t *sikvo_viewer_new(int role, const char *title, gpointer data)
{
    return sikvo_viewer_new_with_parent(nullptr, role, title, data);
}

// Makes a listed window without a content box; the caller adds the content and sets vbox if it
// needs one.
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
    // The title has to be set before this, as the list takes its label from it and skips a window
    // that has none.
    window_list_add(vwin->toplevel, role);
    return vwin;
}

void set_main_winpos(int pos)
{
    main_winpos = pos;
}

// Finds the real window around a record: the main window for embedded content, the host for a tab
// page, and otherwise the widget's own top level. The result can be null.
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
    // Goes through GTK instead of returning the field, since toplevel may be a widget packed into
    // some other window.
    return gtk_widget_get_toplevel(vwin->toplevel);
}

// The notebook that holds a tab page, or NULL.
static GtkNotebook *tab_notebook(windata_t *vwin)
{
    // Needs the page still to be in its notebook; once it is detached the parent is something else
    // and the answer is null.
    if (!(vwin->flags & VW_IN_TAB) || vwin->toplevel == nullptr) {
        return nullptr;
    }
    GtkWidget *nb = gtk_widget_get_parent(vwin->toplevel);
    return GTK_IS_NOTEBOOK(nb) ? GTK_NOTEBOOK(nb) : nullptr;
}

void sikvo_viewer_present(windata_t *vwin)
{
    if (GtkNotebook *nb = tab_notebook(vwin)) {
        // Presenting the host alone would leave whichever page was showing, so the right page is
        // turned up first.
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
    // The notebook and host are fetched before the destruction, because destroying toplevel can
    // free the record they are read from.
    GtkNotebook *nb = tab_notebook(vwin);
    GtkWidget *host = vwin->host_window;
    gtk_widget_destroy(vwin->toplevel);
    // The host window goes with its last page; while other pages remain it stays open.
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
        // Tab labels are short of room, so the program's name is left out: "sikvo: model 1"
        // becomes "model 1". Window titles keep it.
        const char *s = strncmp(title, "sikvo: ", 7) == 0 ? title + 7 : title;
        if (vwin->host_window != nullptr && g_object_get_data(G_OBJECT(vwin->host_window), "tabwin")) {
            // the tab's own label, keeping its close button
            tabwin_tab_set_title(vwin, s);
        } else {
            gtk_notebook_set_tab_label_text(nb, vwin->toplevel, s);
        }
    } else if (GTK_IS_WINDOW(vwin->toplevel)) {
        gtk_window_set_title(GTK_WINDOW(vwin->toplevel), title);
    }
}

int sikvo_viewer_set_fname(windata_t *vwin, const char *fname)
{
    // A name of exactly VW_FNAMELEN characters is refused as well, since the copy also needs a
    // byte for the terminator. A null name gives the same message.
    if (fname == nullptr || strlen(fname) >= VW_FNAMELEN) {
        sikvo_errmsg_set(_("Filename is too long"));
        return 1;
    }
    strcpy(vwin->fname, fname);
    return 0;
}

namespace {

// The toolbar's menus go with it, however its window ends: a page of a
// tabbed window lets go of its toolbar before its record is freed. The
// list holds a reference on each, so that a menu destroyed on another road
// is destroyed again safely.
void destroy_popups(gpointer data)
{
    GList *l = (GList *) data;
    for (GList *p = l; p != nullptr; p = p->next) {
        gtk_widget_destroy(GTK_WIDGET(p->data));
        g_object_unref(p->data);
    }
    g_list_free(l);
}

} // namespace

// Does nothing before the toolbar exists, so a menu made earlier than its toolbar is not recorded.
void vwin_record_toolbar_popup(windata_t *vwin, GtkWidget *menu)
{
    if (vwin == nullptr || vwin->toolbar == nullptr) {
        return;
    }
    // Stealing takes the list away without running destroy_popups on it. Replacing the data in the
    // ordinary way would destroy the menus already recorded.
    GList *l = (GList *) g_object_steal_data(G_OBJECT(vwin->toolbar), "toolbar-popups");
    l = g_list_append(l, g_object_ref(menu));
    g_object_set_data_full(G_OBJECT(vwin->toolbar), "toolbar-popups", l, destroy_popups);
}

void vwin_free_toolbar_popups(windata_t *vwin)
{
    if (vwin == nullptr || vwin->toolbar == nullptr) {
        return;
    }
    // Setting the data to null runs destroy_popups on the old list, which destroys the menus and
    // drops the references.
    g_object_set_data(G_OBJECT(vwin->toolbar), "toolbar-popups", nullptr);
}

// Keeps a plain pointer under the action's name, without a reference, so the action has to outlive
// its use through the window. An action named like another key on this window would overwrite that
// key.
void vwin_record_action(windata_t *vwin, GtkAction *action)
{
    g_object_set_data(G_OBJECT(vwin->toplevel), gtk_action_get_name(action), action);
}

void vwin_action_set_sensitive(windata_t *vwin, const char *name, gboolean s)
{
    GtkAction *a = (GtkAction *) g_object_get_data(G_OBJECT(vwin->toplevel), name);
    // A name that was not recorded is passed over, so callers may name actions that a given window
    // lacks.
    if (a != nullptr) {
        gtk_action_set_sensitive(a, s);
    }
}

// ---- the window list ----

namespace {

GtkActionGroup *window_group = nullptr;
// Counts the main window too once it is listed, so the tests for fewer than 2 below mean that
// there is no other window to consider.
int n_listed_windows = 0;
// Grows by one with each window added and is not lowered when one goes, so later windows have
// higher numbers.
unsigned window_seq = 0;
// The menu now in being, or null; window_list_popup destroys the old one before it builds the
// next.
GtkWidget *winlist_menu = nullptr;
char mainwin_label[512];

// Gives the sign put behind the current window's label: a bullet if the menu font has one,
// otherwise an asterisk. The choice is made at the first call and kept, so marks set earlier are
// still recognised later.
const char *current_marker(int *len)
{
    static char marker[8];
    static int mlen = 0;
    if (mlen == 0) {
        gchar *fontname = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &fontname, nullptr);
        PangoFontDescription *pfd = fontname ? pango_font_description_from_string(fontname)
                                             : nullptr;
        bool bullet = pfd != nullptr && font_has_symbol(pfd, 0x2022);
        g_strlcpy(marker, bullet ? " \xe2\x80\xa2" : " *", sizeof marker);
        // The length is in bytes, not characters: 4 for the blank and bullet, 2 for the blank and
        // asterisk.
        mlen = (int) strlen(marker);
        if (pfd != nullptr) {
            pango_font_description_free(pfd);
        }
        g_free(fontname);
    }
    if (len != nullptr) {
        *len = mlen;
    }
    return marker;
}

const char *winlist_icon(int role)
{
    switch (role) {
    case MAIN_WINDOW: return "sikvo-sikvo";
    case CONSOLE: return "sikvo-console";
    case MODEL_WINDOW: case SYSTEM: case VAR: case VECM: return "sikvo-model";
    case GNUPLOT: return "sikvo-scatter";
    case PKG_REGISTRY: return "gtk-preferences";
    case DBNbrowse: case DBN_CATEGORIES: case DBN_DATASETS: case DBN_SERIES:
    case DBNOMICS_SEARCH:
        return "sikvo-dbnomics";
    case STAT_TABLE: return "sikvo-calc";
    case SCRIPT_VIEW: case PKG_SAMPLE_VIEW: return "gtk-execute";
    case OPEN_SESSION: return "sikvo-icons";
    case PRINT: case SCRIPT_OUTPUT: case CMDLOG_VIEW: return "sikvo-page";
    case SPREADSHEET: return "sikvo-table";
    case SAVE_SPK: return "sikvo-tools";
    case BUNDLE_VIEW: case DBNOMICS_DATA: return "sikvo-bundle";
    default: break;
    }
    // The range tests below rest on the order of the role constants; a role inserted between two
    // ends takes that range's icon.
    if (role >= DATA_DESCRIPTION_EDIT && role <= SPEC_FILE_EDIT) {
        return "gtk-edit";
    }
    if (role >= DisplayDataFiles && role <= Addons) {
        return "gtk-index";
    }
    if (role >= CMD_HELP && role <= FUNC_HELP_EN) {
        return "sikvo-book";
    }
    return nullptr;
}

void sikvo_window_raise(GtkAction *action, gpointer)
{
    GtkWidget *w = window_from_action(action);
    if (w != nullptr && GTK_IS_WINDOW(w)) {
        gtk_window_present(GTK_WINDOW(w));
    }
}

int action_role(GtkAction *action)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(action), "role"));
}

// Main window first, then oldest first; the sequence number keeps the
// order of registration within one second.
gint winlist_order(gconstpointer a, gconstpointer b)
{
    GtkAction *x = (GtkAction *) a, *y = (GtkAction *) b;
    bool mx = action_role(x) == MAIN_WINDOW, my = action_role(y) == MAIN_WINDOW;
    if (mx != my) {
        return mx ? -1 : 1;
    }
    auto seq = [](GtkAction *act) {
        return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(act), "seq"));
    };
    GtkWidget *wx = window_from_action(x), *wy = window_from_action(y);
    // The time is in whole seconds and kept in a pointer-sized value; a window without one counts
    // as 0.
    long tx = wx ? (long) GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(wx), "time")) : 0;
    long ty = wy ? (long) GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(wy), "time")) : 0;
    if (tx != ty) {
        return tx < ty ? -1 : 1;
    }
    return seq(x) < seq(y) ? -1 : (seq(x) > seq(y) ? 1 : 0);
}

// The listed actions in list order; free the list (not its items).
GList *sort_window_list(void)
{
    // No group exists until the first window is added, and an empty list is null as well, so
    // callers need no separate test.
    if (window_group == nullptr) {
        return nullptr;
    }
    GList *list = gtk_action_group_list_actions(window_group);
    return g_list_sort(list, winlist_order);
}

windata_t *window_record(GtkWidget *w)
{
    // Null for a window without a record, such as a tabbed viewer or a package editor.
    return w != nullptr ? (windata_t *) g_object_get_data(G_OBJECT(w), "vwin") : nullptr;
}

// The first listed window (in list order) for which pred is true.
template <class Pred> GtkWidget *find_listed_window(Pred pred)
{
    if (n_listed_windows < 2) {
        return nullptr;
    }
    GList *list = sort_window_list();
    GtkWidget *found = nullptr;
    for (GList *l = list; l != nullptr && found == nullptr; l = l->next) {
        GtkWidget *w = window_from_action((GtkAction *) l->data);
        if (w != nullptr && pred(w)) {
            found = w;
        }
    }
    g_list_free(list);
    return found;
}

// Skips windows without a record, so the predicate can use its argument without testing for null.
template <class Pred> windata_t *find_listed_record(Pred pred)
{
    windata_t *found = nullptr;
    find_listed_window([&](GtkWidget *w) {
        windata_t *vwin = window_record(w);
        if (vwin != nullptr && pred(vwin)) {
            found = vwin;
            return true;
        }
        return false;
    });
    return found;
}

// The list holds bare pointers to the actions. fn must not destroy a listed window, because that
// removes its action, which may come later in the walk.
template <class Fn> void for_each_listed_window(Fn fn)
{
    GList *list = sort_window_list();
    for (GList *l = list; l != nullptr; l = l->next) {
        GtkWidget *w = window_from_action((GtkAction *) l->data);
        if (w != nullptr) {
            fn(w, action_role((GtkAction *) l->data));
        }
    }
    g_list_free(list);
}

tabwin_t *window_tabwin(GtkWidget *w)
{
    return (tabwin_t *) g_object_get_data(G_OBJECT(w), "tabwin");
}

bool is_package_editor(GtkWidget *w)
{
    // The editors are told apart by their widget name, as they carry no record.
    const char *name = gtk_widget_get_name(w);
    return name != nullptr && strcmp(name, "pkg-editor") == 0;
}

// Gives a new string that the caller frees, or null for a window without a title. The main
// window's label doesn't come from its title, and it gets a number from the second running
// instance on, such as "Main window (2)".
gchar *label_for_window(GtkWidget *w, int role)
{
    gchar *label = nullptr;
    if (role == MAIN_WINDOW) {
        int seq = gui_hooks.sikvo_sequence_number();
        if (seq > 1) {
            snprintf(mainwin_label, sizeof mainwin_label, "%s (%d)", _("Main window"), seq);
        } else {
            g_strlcpy(mainwin_label, _("Main window"), sizeof mainwin_label);
        }
        label = g_strdup(mainwin_label);
    } else {
        label = get_window_title(w);
    }
    // A single underscore in an action's label marks a mnemonic and would vanish from the menu;
    // doubled, it is shown as typed.
    if (label != nullptr && strchr(label, '_') != nullptr) {
        gchar *dbl = double_underscores_new(label);
        g_free(label);
        label = dbl;
    }
    return label;
}

// The address is unique among living windows, so adding, relabelling and removing find the same
// action by it. A title would not do, as two windows may share one.
gchar *action_name_for(GtkWidget *w)
{
    return g_strdup_printf("%p", (void *) w);
}

void winlist_menu_gone(GtkWidget *, gpointer)
{
    // Without this, the next popup would destroy a menu that is already gone.
    winlist_menu = nullptr;
}

// Marks the entry of the current window and unmarks the others, so that
// each entry keeps exactly the label it had before it was marked.
void mark_current_entry(GtkAction *action, GtkWidget *current)
{
    int mlen = 0;
    const char *marker = current_marker(&mlen);
    const gchar *label = gtk_action_get_label(action);
    if (label == nullptr) {
        return;
    }
    size_t len = strlen(label);
    // Looks for the marker at the end of the label; the length test keeps the pointer from going
    // before its start.
    bool marked = len >= (size_t) mlen && strcmp(label + len - mlen, marker) == 0;
    if (window_from_action(action) == current) {
        if (!marked) {
            // With the asterisk, "Model 1" of 7 bytes becomes "Model 1  *" of 10, with two blanks.
            // Removing the marker leaves 8 bytes and removing the blank leaves the original 7.
            gchar *s = g_strdup_printf("%s %s", label, marker);
            gtk_action_set_label(action, s);
            g_free(s);
        }
    } else if (marked) {
        // the marker and the blank that "%s %s" put before it
        size_t keep = len - (size_t) mlen;
        if (keep > 0 && label[keep - 1] == ' ') {
            keep--;
        }
        gchar *s = g_strndup(label, keep);
        gtk_action_set_label(action, s);
        g_free(s);
    }
}

GtkWidget *image_menu_item(const char *label, const char *stock, GCallback cb)
{
    GtkWidget *item = gtk_image_menu_item_new_with_mnemonic(label);
    GtkWidget *img = gtk_image_new_from_stock(stock, GTK_ICON_SIZE_MENU);
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), img);
    g_signal_connect(item, "activate", cb, nullptr);
    return item;
}

void open_command_log(GtkMenuItem *, gpointer)
{
    gui_hooks.view_command_log(nullptr, nullptr);
}

void open_icon_view(GtkMenuItem *, gpointer)
{
    gui_hooks.view_session(nullptr, nullptr);
}

void arrange_windows(GtkMenuItem *, gpointer)
{
    cascade_session_windows(nullptr, nullptr);
}

// Closing the menu leaves the focus unsettled, so it goes back to the text of a model window or to
// the list of the main window.
void winlist_popup_done(GtkMenuShell *, gpointer p)
{
    windata_t *vwin = window_get_active_vwin(GTK_WIDGET(p));
    if (vwin == nullptr) {
        return;
    }
    if (vwin->role == VAR || vwin->role == VECM || vwin->role == MODEL_WINDOW) {
        if (vwin->text != nullptr) {
            gtk_widget_grab_focus(vwin->text);
        }
    } else if (vwin->role == MAIN_WINDOW && vwin->listbox != nullptr) {
        gtk_widget_grab_focus(vwin->listbox);
    }
}

void present_relative(GtkWidget *w, int step)
{
    GList *list = sort_window_list();
    int n = (int) g_list_length(list);
    int pos = -1, i = 0;
    for (GList *l = list; l != nullptr; l = l->next, i++) {
        if (window_from_action((GtkAction *) l->data) == w) {
            pos = i;
        }
    }
    // A window that is not listed leaves pos at -1, and then nothing is raised.
    if (pos >= 0 && n > 1) {
        // Adding n before the remainder keeps a step back from the first window in range: with n =
        // 3, pos = 0 and step = -1 the result is 2, the last window.
        int k = (pos + step + n) % n;
        GtkWidget *targ = window_from_action((GtkAction *) g_list_nth_data(list, (guint) k));
        if (targ != nullptr && GTK_IS_WINDOW(targ)) {
            gtk_window_present(GTK_WINDOW(targ));
        }
    }
    g_list_free(list);
}

gboolean winlist_button_press(GtkWidget *w, GdkEventButton *event, gpointer p)
{
    // The button carries the record if it was made for one; otherwise p is the window itself.
    windata_t *vwin = (windata_t *) g_object_get_data(G_OBJECT(w), "vwin");
    if (vwin != nullptr) {
        vwin_winlist_popup(w, (GdkEvent *) event, vwin);
    } else {
        window_list_popup(w, (GdkEvent *) event, p);
    }
    return TRUE;
}

// Windows that don't depend on the open dataset's session, such as scripts, help and database
// lists. The ranges again follow the order of the role constants.
bool kept_at_session_close(int role)
{
    switch (role) {
    case CMDLOG_VIEW: case SCRIPT_VIEW: case PKG_SAMPLE_VIEW: case SCRIPT_OUTPUT: case CONSOLE:
    case TUVIK_SCRIPT_EDIT: case PKG_CODE_EDIT: case PKG_SAMPLE_EDIT: case DBN_DATASETS:
    case NATIVE_DB_INDEX: case REMOTE_DB_INDEX: case PKG_REGISTRY:
        return true;
    default:
        break;
    }
    return (role >= GNUPLOT_SCRIPT_EDIT && role <= SPEC_FILE_EDIT) ||
           (role >= CMD_HELP && role <= FUNC_HELP_EN) ||
           (role >= DisplayDataFiles && role <= DBN_CATEGORIES);
}

// A path made absolute and free of "." and ".." parts, for comparing.
std::string normalized_path(const char *fname)
{
    // Works on the text of the path and doesn't follow symbolic links, so two links to one file
    // still compare as different. A relative name is taken from the current directory.
    gchar *canon = g_canonicalize_filename(fname, nullptr);
    std::string s = canon != nullptr ? canon : fname;
    g_free(canon);
    return s;
}

bool is_db_index_role(int role)
{
    return role == NATIVE_DB_INDEX || role == RATS_DB_INDEX || role == PCGIVE_DB_INDEX ||
           role == REMOTE_DB_INDEX;
}

} // namespace

int n_listed_windows_now(void)
{
    return n_listed_windows;
}

// Gives the title without the program's name, as a new string to be freed with g_free: "sikvo:
// model 1" gives "model 1". Null means that it is no window or has no title.
gchar *get_window_title(GtkWidget *w)
{
    if (w == nullptr || !GTK_IS_WINDOW(w)) {
        return nullptr;
    }
    const gchar *title = gtk_window_get_title(GTK_WINDOW(w));
    if (title == nullptr) {
        return nullptr;
    }
    const char *s = title;
    // The longer prefix has to be tested first, because "sikvo_edit" also begins with "sikvo".
    if (strncmp(s, "sikvo_edit", 10) == 0) {
        // the script editor's own windows
        s += 10;
        while (*s == ' ' || *s == ':') s++;
        // A title that is nothing but the prefix would give an empty entry, so a general name is
        // used.
        return g_strdup(*s == '\0' ? _("Script editor") : s);
    }
    if (strncmp(s, "sikvo", 5) == 0) {
        s += 5;
        while (*s == ' ') s++;
        if (*s == ':') {
            s++;
            while (*s == ' ') s++;
        }
    }
    return g_strdup(s);
}

// The action holds a plain pointer to its window, which is why the entry has to be removed when
// the window is destroyed.
GtkWidget *window_from_action(GtkAction *action)
{
    return action != nullptr ? (GtkWidget *) g_object_get_data(G_OBJECT(action), "target")
                             : nullptr;
}

// Registers a window: it makes the action, ties it to the window and connects the removal and the
// keys. A window that yields no label is left out and not counted.
void window_list_add(GtkWidget *w, int role)
{
    gchar *label = label_for_window(w, role);
    if (label == nullptr) {
        return;
    }
    if (window_group == nullptr) {
        window_group = gtk_action_group_new("WindowList");
    }
    gchar *name = action_name_for(w);
    GtkAction *action = gtk_action_new(name, label, nullptr, winlist_icon(role));
    g_signal_connect(G_OBJECT(action), "activate", G_CALLBACK(sikvo_window_raise), nullptr);
    g_object_set_data(G_OBJECT(action), "target", w);
    g_object_set_data(G_OBJECT(action), "role", GINT_TO_POINTER(role));
    g_object_set_data(G_OBJECT(action), "seq", GUINT_TO_POINTER(++window_seq));
    gtk_action_group_add_action(window_group, action);
    // The group has taken its own reference, so removing the action from the group later can free
    // it.
    g_object_unref(action);
    g_free(name);
    g_free(label);
    if (role != MAIN_WINDOW) {
        g_object_set_data(G_OBJECT(w), "time", GSIZE_TO_POINTER((gsize) time(nullptr)));
        // The main window gets neither a time nor a removal handler; the ordering puts it first
        // without a time.
        g_signal_connect(G_OBJECT(w), "destroy", G_CALLBACK(window_list_remove), window_group);
    }
    if (role != TUVIK_SCRIPT_EDIT) {
        g_signal_connect(G_OBJECT(w), "key-press-event", G_CALLBACK(catch_winlist_key), w);
    }
    n_listed_windows++;
}

void window_list_remove(GtkWidget *w, GtkActionGroup *group)
{
    gchar *name = action_name_for(w);
    GtkAction *action = gtk_action_group_get_action(group, name);
    // The count falls only when an entry was found, so a second call for the same window doesn't
    // lower it again.
    if (action != nullptr) {
        gtk_action_group_remove_action(group, action);
        n_listed_windows--;
    }
    g_free(name);
}

// label is the plain text without doubled underscores, as the doubling is done here. A mark for
// the current window is lost with the old label and comes back at the next popup.
void window_list_revise_label(GtkWidget *targ, const char *label)
{
    if (window_group == nullptr || label == nullptr) {
        return;
    }
    gchar *name = action_name_for(targ);
    GtkAction *action = gtk_action_group_get_action(window_group, name);
    if (action != nullptr) {
        gchar *s = strchr(label, '_') ? double_underscores_new(label) : g_strdup(label);
        gtk_action_set_label(action, s);
        g_free(s);
    }
    g_free(name);
}

// To be called after a plot window's title has changed, because the list keeps its own copy of the
// label.
void plot_window_set_label(GtkWidget *w)
{
    gchar *title = get_window_title(w);
    if (title != nullptr) {
        window_list_revise_label(w, title);
        g_free(title);
    }
}

// Builds the menu anew each time, so it shows the windows now open. p is the window it was called
// from, or null, in which case no entry is marked.
void window_list_popup(GtkWidget *src, GdkEvent *event, gpointer p)
{
    GtkWidget *current = (GtkWidget *) p;
    if (winlist_menu != nullptr) {
        gtk_widget_destroy(winlist_menu);
        winlist_menu = nullptr;
    }
    GList *list = sort_window_list();
    if (list == nullptr) {
        return;
    }
    winlist_menu = gtk_menu_new();
    g_signal_connect(winlist_menu, "destroy", G_CALLBACK(winlist_menu_gone), nullptr);
    bool have_log = false, have_iconview = false;
    for (GList *l = list; l != nullptr; l = l->next) {
        GtkAction *action = (GtkAction *) l->data;
        int role = action_role(action);
        have_log = have_log || role == CMDLOG_VIEW;
        have_iconview = have_iconview || role == OPEN_SESSION;
        if (n_listed_windows > 1 && current != nullptr) {
            // The mark is written into the action's label and lasts beyond this menu, so other
            // entries are passed through as well to lose an old one.
            mark_current_entry(action, current);
        }
        gtk_action_set_accel_path(action, nullptr);
        gtk_menu_shell_append(GTK_MENU_SHELL(winlist_menu), gtk_action_create_menu_item(action));
    }
    g_list_free(list);
    if (n_listed_windows > 1) {
        gtk_menu_shell_append(GTK_MENU_SHELL(winlist_menu),
                              image_menu_item(_("Arrange"), "sikvo-winlist",
                                              G_CALLBACK(arrange_windows)));
    }
    // The log and the icon view are offered as commands when their windows are not already in the
    // list above.
    if (gui_hooks.winlist_session_items() && (!have_log || !have_iconview)) {
        GtkMenuShell *shell = GTK_MENU_SHELL(winlist_menu);
        gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
        if (!have_log) {
            gtk_menu_shell_append(shell, image_menu_item(_("command log"), "sikvo-page",
                                                         G_CALLBACK(open_command_log)));
        }
        if (!have_iconview) {
            gtk_menu_shell_append(shell, image_menu_item(_("icon view"), "sikvo-icons",
                                                         G_CALLBACK(open_icon_view)));
        }
    }
    if (current != nullptr) {
        g_signal_connect(winlist_menu, "deactivate", G_CALLBACK(winlist_popup_done), current);
    }
    gtk_widget_show_all(winlist_menu);
    // Button 0 tells GTK that no mouse button opened the menu, as with the keyboard; a mouse press
    // replaces both the button and the time.
    guint button = 0;
    guint32 t = gtk_get_current_event_time();
    if (event != nullptr && event->type == GDK_BUTTON_PRESS) {
        button = event->button.button;
        t = event->button.time;
    } else if (event != nullptr && event->type == GDK_KEY_PRESS) {
        t = event->key.time;
    }
    gtk_menu_popup(GTK_MENU(winlist_menu), nullptr, nullptr, nullptr, nullptr, button, t);
}

// Works out which window counts as current: the main window for embedded content, the host for a
// tab page, and otherwise the window around the record's widget.
void vwin_winlist_popup(GtkWidget *src, GdkEvent *event, gpointer p)
{
    windata_t *vwin = (windata_t *) p;
    if (vwin == nullptr) {
        return;
    }
    GtkWidget *current = nullptr;
    if (vwin->flags & VW_EMBEDDED) {
        current = mdata != nullptr ? mdata->toplevel : nullptr;
    } else if (vwin->flags & VW_TAB_PAGE || vwin->host_window != nullptr) {
        current = vwin->host_window;
    } else if (vwin->toplevel != nullptr) {
        current = gtk_widget_get_toplevel(vwin->toplevel);
    }
    window_list_popup(src, event, current);
}

gboolean catch_winlist_key(GtkWidget *w, GdkEventKey *event, gpointer p)
{
    // Without Alt the event goes on to the other handlers, so plain typing is not disturbed.
    if (!(event->state & GDK_MOD1_MASK)) {
        return FALSE;
    }
    GtkWidget *window = (GtkWidget *) p;
    guint k = event->keyval;
    if (k == GDK_KEY_w) {
        window_list_popup(w, (GdkEvent *) event, window);
        return TRUE;
    }
    bool up = k == GDK_KEY_Page_Up || k == GDK_KEY_KP_Page_Up;
    bool down = k == GDK_KEY_Page_Down || k == GDK_KEY_KP_Page_Down;
    // With one window there is nowhere to go, and the key is then left for others to handle.
    if ((up || down) && n_listed_windows > 1) {
        present_relative(window, up ? -1 : 1);
        return TRUE;
    }
    return FALSE;
}

void cascade_session_windows(GtkAction *, gpointer)
{
    if (n_listed_windows < 2) {
        return;
    }
    int pos = 50;
    // Windows go to 50, 80, 110 and so on, both across and down. Presenting each in turn leaves
    // the last on top and the edges of the others in view.
    for_each_listed_window([&](GtkWidget *w, int) {
        if (GTK_IS_WINDOW(w)) {
            gtk_window_move(GTK_WINDOW(w), pos, pos);
            gtk_window_present(GTK_WINDOW(w));
            pos += 30;
        }
    });
}

// Makes a small toolbar with the Windows button at the far end of hbox. It doesn't look for an
// earlier one; its callers do that.
GtkWidget *real_add_winlist(windata_t *vwin, GtkWidget *window, GtkWidget *hbox)
{
    GtkWidget *sibling = nullptr;
    if (vwin != nullptr && vwin->toolbar != nullptr && GTK_IS_MENU_BAR(vwin->toolbar)) {
        sibling = vwin->toolbar;
    }
    GtkWidget *tbar = sikvo_toolbar_new(sibling);
    GtkToolItem *item = gtk_tool_item_new();
    GtkWidget *button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_container_add(GTK_CONTAINER(button),
                      gtk_image_new_from_stock("sikvo-winlist", toolbar_icon_size));
    gtk_widget_set_tooltip_text(button, _("Windows"));
    if (vwin != nullptr) {
        // This decides the road taken in winlist_button_press: with the record the current window
        // is worked out at the click, and without it the given window is used.
        g_object_set_data(G_OBJECT(button), "vwin", vwin);
    }
    g_signal_connect(button, "button-press-event", G_CALLBACK(winlist_button_press), window);
    gtk_container_add(GTK_CONTAINER(item), button);
    gtk_toolbar_insert(GTK_TOOLBAR(tbar), item, -1);
    gtk_box_pack_end(GTK_BOX(hbox), tbar, FALSE, FALSE, 0);
    return tbar;
}

void vwin_add_winlist(windata_t *vwin)
{
    if (vwin == nullptr || vwin->toolbar == nullptr) {
        return;
    }
    GtkWidget *hbox = gtk_widget_get_parent(vwin->toolbar);
    // The mark on the box keeps a second call from adding a second button.
    if (hbox == nullptr || !GTK_IS_BOX(hbox) ||
        g_object_get_data(G_OBJECT(hbox), "winlist") != nullptr) {
        return;
    }
    GtkWidget *wl = real_add_winlist(vwin, nullptr, hbox);
    g_object_set_data(G_OBJECT(hbox), "winlist", wl);
}

void window_add_winlist(GtkWidget *window, GtkWidget *hbox)
{
    if (g_object_get_data(G_OBJECT(hbox), "winlist") == nullptr) {
        GtkWidget *wl = real_add_winlist(nullptr, window, hbox);
        g_object_set_data(G_OBJECT(hbox), "winlist", wl);
    }
}

// Looks in single editor windows and in the pages of tabbed ones. The name must match the stored
// one exactly, byte for byte.
windata_t *get_editor_for_file(const char *filename)
{
    windata_t *found = nullptr;
    find_listed_window([&](GtkWidget *w) {
        windata_t *vwin = window_record(w);
        if (vwin != nullptr && vwin_is_editing(vwin) && strcmp(vwin->fname, filename) == 0) {
            found = vwin;
        } else if (vwin == nullptr && window_tabwin(w) != nullptr) {
            found = tabwin_get_editor_for_file(filename, w);
        }
        return found != nullptr;
    });
    return found;
}

GtkWidget *get_viewer_for_plot(const char *filename)
{
    return find_listed_window([&](GtkWidget *w) {
        return gui_hooks.is_shell_for_plotfile(w, filename) != 0;
    });
}

// Compares paths after tidying them, so "/data/./a.bin" and "/data/a.bin" find the same browser.
// Records with an empty name are skipped, as tidying one would give the current directory.
windata_t *get_browser_for_database(const char *filename)
{
    std::string want = normalized_path(filename);
    return find_listed_record([&](windata_t *vwin) {
        return is_db_index_role(vwin->role) && *vwin->fname != '\0' &&
               normalized_path(vwin->fname) == want;
    });
}

// Gives null if the first browser found for the file has another role.
windata_t *get_browser_for_sikvo_database(const char *filename)
{
    windata_t *vwin = get_browser_for_database(filename);
    return vwin != nullptr && vwin->role == NATIVE_DB_INDEX ? vwin : nullptr;
}

// Compares addresses, not contents: data must be the very object that the record points to.
windata_t *get_viewer_for_data(const gpointer data)
{
    windata_t *found = nullptr;
    find_listed_window([&](GtkWidget *w) {
        windata_t *vwin = window_record(w);
        if (vwin != nullptr && vwin->data == data) {
            found = vwin;
        } else if (vwin == nullptr && window_tabwin(w) != nullptr) {
            found = get_tab_for_data(data, w);
        }
        return found != nullptr;
    });
    return found;
}

// path counts for three of the roles, where several browsers can differ by it; for other roles the
// first window of that role is returned.
windata_t *get_browser_for_role(int role, const char *path)
{
    bool by_path = path != nullptr &&
                   (role == DBN_CATEGORIES || role == DBN_DATASETS || role == DBN_SERIES);
    return find_listed_record([&](windata_t *vwin) {
        if (vwin->role != role) {
            return false;
        }
        if (!by_path) {
            return true;
        }
        const char *p = vwin->listbox != nullptr
                            ? (const char *) g_object_get_data(G_OBJECT(vwin->listbox), "path")
                            : nullptr;
        return p != nullptr && strcmp(p, path) == 0;
    });
}

int get_script_output_number(void)
{
    int n = 0;
    find_listed_record([&](windata_t *vwin) {
        n += vwin->role == SCRIPT_OUTPUT;
        // Returning false keeps the search going, so the whole list is counted.
        return false;
    });
    return n;
}

// With two or more output windows there is no telling which is meant, so the answer is null, as it
// is with none.
windata_t *get_unique_output_viewer(void)
{
    if (get_script_output_number() != 1) {
        return nullptr;
    }
    return find_listed_record([](windata_t *vwin) { return vwin->role == SCRIPT_OUTPUT; });
}

// For windows that carry their object under "object" and not in a record, such as those closed for
// a user variable.
GtkWidget *get_window_for_data(const gpointer data)
{
    return find_listed_window(
        [&](GtkWidget *w) { return g_object_get_data(G_OBJECT(w), "object") == data; });
}

GtkWidget *get_window_for_plot(const gpointer data)
{
    return find_listed_window(
        [&](GtkWidget *w) { return g_object_get_data(G_OBJECT(w), "session-ptr") == data; });
}

// To be called while the variable still exists, because the bundle behind it is read from it.
// Bundles are found through the record, other types through the window's "object".
void maybe_close_window_for_user_var(const gpointer data, int vtype)
{
    const user_var *uv = (const user_var *) data;
    if (vtype == ICON_BUNDLE) {
        windata_t *vwin = get_viewer_for_data(user_var_get_value(uv));
        if (vwin != nullptr) {
            // Cleared first, so that what runs during the destruction doesn't reach the bundle
            // through this record.
            vwin->data = nullptr;
            sikvo_viewer_destroy(vwin);
        }
        return;
    }
    GtkWidget *w = get_window_for_data(data);
    if (w != nullptr) {
        if (vtype == ICON_MATRIX) {
            g_object_set_data(G_OBJECT(w), "object", nullptr);
        }
        gtk_widget_destroy(w);
    }
}

// Returns the answer of the first package editor that reports a match, or 0. *pw is written only
// on a match.
int package_being_edited(const char *pkgname, GtkWidget **pw)
{
    int ret = 0;
    find_listed_window([&](GtkWidget *w) {
        if (is_package_editor(w)) {
            ret = gui_hooks.query_package_editor(w, pkgname);
            if (ret && pw != nullptr) {
                *pw = w;
            }
        }
        return ret != 0;
    });
    return ret;
}

namespace {

int highest_listed_series_in_bundle(const sikvo_bundle *b)
{
    int vmax = 0;
    GList *items = sikvo_bundle_get_sorted_items(b);
    for (GList *l = items; l != nullptr; l = l->next) {
        const auto *item = (const bundled_item *) l->data;
        const int *list = item->type == TYPE_LIST ? (const int *) item->data : nullptr;
        // Element 0 holds the count, so members run from 1 to list[0]. With 10 series in the
        // dataset and members 2, 7 and 12, the result is 7.
        for (int i = 1; list != nullptr && i <= list[0]; i++) {
            if (dataset != nullptr && list[i] < dataset->v) {
                vmax = std::max(vmax, list[i]);
            }
        }
    }
    g_list_free_full(items, free);
    return vmax;
}

// The highest series number a listed window reads the dataset by: the
// series of its model, VAR, VECM or system, the lists of its bundle, or
// what the window said it holds (series views, plots, sheets).
int window_series_max(GtkWidget *w)
{
    int v = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "held-series"));
    windata_t *vwin = window_record(w);
    if (vwin == nullptr) {
        tabwin_t *tabwin = window_tabwin(w);
        return tabwin != nullptr ? std::max(v, highest_numbered_var_in_tabwin(tabwin, dataset)) : v;
    }
    if (vwin->data == nullptr) {
        // Without an object the number recorded by window_hold_series still counts.
        return v;
    }
    if (vwin->role == MODEL_WINDOW) {
        v = std::max(v, highest_numbered_var_in_model((const MODEL *) vwin->data, dataset));
    } else if (vwin->role == VAR || vwin->role == VECM) {
        v = std::max(v, sikvo_VAR_get_highest_variable((const VAR_model *) vwin->data));
    } else if (vwin->role == SYSTEM) {
        v = std::max(v, highest_numbered_var_in_system((const equation_system *) vwin->data,
                                                       dataset));
    } else if (vwin->role == BUNDLE_VIEW) {
        v = std::max(v, highest_listed_series_in_bundle((const sikvo_bundle *) vwin->data));
    }
    return v;
}

} // namespace

// Records the highest series that a window uses. A new call replaces the old number, and a null
// list sets it to 0, which says that the window holds none.
void window_hold_series(GtkWidget *w, const int *list)
{
    int vmax = 0;
    int nv = dataset != nullptr ? dataset->v : 0;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        // a number past the series (a plot file's) names none of them
        if (list[i] < nv) {
            vmax = std::max(vmax, list[i]);
        }
    }
    g_object_set_data(G_OBJECT(w), "held-series", GINT_TO_POINTER(vmax));
}

// Gives 0 when no window but the main one is listed or when none uses a series.
int highest_numbered_variable_in_winstack(void)
{
    int vmax = 0;
    if (n_listed_windows < 2) {
        return 0;
    }
    for_each_listed_window([&](GtkWidget *w, int) { vmax = std::max(vmax, window_series_max(w)); });
    return vmax;
}

// Finds a window whose highest series is exactly v; one that uses v along with a higher number is
// not found. The result is empty when there is no match or the match has no title.
std::string window_holding_series(int v)
{
    std::string title;
    find_listed_window([&](GtkWidget *w) {
        if (window_series_max(w) != v) {
            return false;
        }
        gchar *t = get_window_title(w);
        title = t != nullptr ? t : "";
        g_free(t);
        return true;
    });
    return title;
}

// The list holds the models themselves, not copies, so the caller frees the list but not its
// items. Models in tabbed viewers are added too.
GList *windowed_model_list(void)
{
    GList *list = nullptr;
    if (n_listed_windows < 2) {
        return nullptr;
    }
    for_each_listed_window([&](GtkWidget *w, int) {
        windata_t *vwin = window_record(w);
        if (vwin != nullptr && vwin->role == MODEL_WINDOW && vwin->data != nullptr) {
            list = g_list_append(list, vwin->data);
        } else if (vwin == nullptr && window_tabwin(w) != nullptr) {
            list = list_add_tabwin_models(window_tabwin(w), list);
        }
    });
    return list;
}

// Asks about unsaved work window by window and stops at the first answer that is not 0, so the
// remaining windows are then not asked. 0 means that nothing holds up the exit.
int window_list_exit_check(void)
{
    int ret = 0;
    find_listed_window([&](GtkWidget *w) {
        windata_t *vwin = window_record(w);
        if (vwin != nullptr) {
            if (vwin_is_editing(vwin) && (vwin->flags & VW_CHANGED)) {
                // Raised first, so the user can see which text the question is about.
                gtk_window_present(GTK_WINDOW(w));
                ret = query_save_text(nullptr, nullptr, vwin) ? 1 : 0;
            }
        } else if (window_tabwin(w) != nullptr) {
            ret = tabwin_exit_check(w);
        } else if (is_package_editor(w)) {
            ret = gui_hooks.package_editor_exit_check(w);
        }
        return ret != 0;
    });
    return ret;
}

namespace {

bool is_user_matrix(const void *uv)
{
    GList *list = user_var_list_for_type(TYPE_MATRIX);
    // The pointer is compared with the known matrices and not followed, so it doesn't matter what
    // it points to.
    bool found = uv != nullptr && g_list_find(list, uv) != nullptr;
    g_list_free(list);
    return found;
}

// Whether the window shows something the core keeps when a session closes
// with OPT_P: a model still on its stack of named objects, or a user
// matrix or bundle.
bool shows_kept_object(GtkWidget *w, const windata_t *vwin)
{
    if (is_user_matrix(g_object_get_data(G_OBJECT(w), "object"))) {
        return true;
    }
    if (vwin == nullptr || vwin->data == nullptr) {
        return false;
    }
    if (vwin->role == MODEL_WINDOW) {
        return object_is_on_stack(vwin->data) != 0;
    }
    return vwin->role == BUNDLE_VIEW && get_user_var_by_data(vwin->data) != nullptr;
}

} // namespace

// Closes the windows that belong to the session. With OPT_P, those showing objects the core keeps
// stay open, and a tabbed models viewer loses pages instead of closing.
void close_session_windows(sikvo_opt opt)
{
    if (n_listed_windows < 2) {
        return;
    }
    // Windows are gathered first and destroyed afterwards, since destroying one during the walk
    // would pull its action out of the list being walked.
    std::vector<GtkWidget *> doomed, trimmed;
    for_each_listed_window([&](GtkWidget *w, int role) {
        if (role == MAIN_WINDOW) {
            return;
        }
        windata_t *vwin = window_record(w);
        // Tested before the role, because a kept model or bundle would otherwise be closed with
        // the others.
        if ((opt & OPT_P) && shows_kept_object(w, vwin)) {
            return;
        }
        if (vwin != nullptr) {
            if (!kept_at_session_close(vwin->role)) {
                doomed.push_back(w);
            }
        } else if (window_tabwin(w) != nullptr) {
            if (window_tabwin(w)->role == MODEL_WINDOW) {
                (opt & OPT_P ? trimmed : doomed).push_back(w);
            }
        } else if (!is_package_editor(w)) {
            doomed.push_back(w);
        }
    });
    // the models viewer keeps the pages of models the core keeps
    for (GtkWidget *w : trimmed) {
        tabwin_trim_models_viewer(w, [](const windata_t *page) {
            return page->data != nullptr && object_is_on_stack(page->data) != 0;
        });
    }
    for (GtkWidget *w : doomed) {
        // Tabbed viewers are closed by the tab code, which knows their pages; other windows are
        // simply destroyed.
        if (window_tabwin(w) != nullptr) {
            tabwin_close_models_viewer(w);
        } else {
            gtk_widget_destroy(w);
        }
    }
}
