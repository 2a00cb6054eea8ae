// Icons, toolbars, viewer toolbars and the text popup menus; the main
// window's own toolbar is in toolbar_main.cpp.
#include <cstdio>
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "gui_hooks.h"
#include "toolbar.h"
#include "fileselect.h"
#include "base_utils.h"
#include "dialogs.h"
#include "winstack.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "helpfiles.h"
#include "fncall.h"
#include "series_view.h"
#include "ssheet.h"
#include "join-gui.h"
#include "fnsave.h"
#include "console.h"
#include "notyet.h"
#include "session.h"
#include "settings.h"
#include "sikvo.h"
#include "toolbar_pixmaps.h"
#include "tabwin.h"
#include "library.h"
#include "selector.h"
#include "textbuf.h"
#include "viewers.h"
#include "gui_utils.h"
#include "sikvo/libsikvo.h"
#include "sikvo/net.h"
#include "callbacks.h"
#include "textutil.h"
#include "bundle_menus.h"
#include "helpfiles.h"
#include "sikvo/describe.h"
#include "sikvo/bundle.h"
#include "sikvo/forecast.h"

// Icon size shared by the toolbars and by the images of menu buttons. It holds the menu size until
// sikvo_stock_icons_init settles on big icons, and each toolbar reads it once when built, so the
// icons must be set up before the first toolbar is made.
GtkIconSize toolbar_icon_size = GTK_ICON_SIZE_MENU;

namespace {

// Null until sikvo_stock_icons_init has run, which makes it double as the mark that the work is
// done. The register functions add to it without a check, so it has to be created before they are
// called.
GtkIconFactory *sikvo_factory = nullptr;

struct png_stock {
    // Base name without directory or extension; register_png_stock adds the size directory, the
    // optional dark suffix and ".png".
    const char *fname;
    // The stock id by which the toolbar tables ask for the icon, so changing one here means
    // changing the rows that name it.
    const char *id;
    int flags;
};

// STOCK_TEXT: one of the icons of script and text windows, the only ones
// the script editor registers (each of one size, without a dark variant).
enum { STOCK_SMALL_TOO = 1, STOCK_DARK_TOO = 2, STOCK_TEXT = 4 };

// A new row needs its picture in both the 16x16 and the 24x24 directory of the resource bundle,
// because the size is picked at run time. With STOCK_DARK_TOO it needs the _dk variant in both as
// well.
const png_stock png_stocks[] = {
    {"calc", "sikvo-calc", 0},
    {"database", "sikvo-db", 0},
    {"fx", "sikvo-func", STOCK_DARK_TOO},
    {"betahat", "sikvo-model", STOCK_DARK_TOO},
    {"iconview", "sikvo-icons", 0},
    {"console", "sikvo-console", 0},
    {"plot", "sikvo-scatter", 0},
    {"winlist", "sikvo-winlist", STOCK_TEXT},
    {"bundle", "sikvo-bundle", STOCK_SMALL_TOO},
    {"alpha", "sikvo-alpha", 0},
    {"tex", "sikvo-tex", 0},
    {"bigger", "sikvo-bigger", 0},
    {"smaller", "sikvo-smaller", 0},
    {"menu", "sikvo-menu", 0},
    {"tools", "sikvo-tools", STOCK_TEXT},
    {"dbnomics", "sikvo-dbnomics", STOCK_SMALL_TOO},
    {"fcast", "sikvo-fcast", 0},
    {"heatmap", "sikvo-hmap", 0},
    {"pushpin", "sikvo-pin", STOCK_TEXT},
    {"mail", "sikvo-mail", STOCK_SMALL_TOO},
    {"pdf", "sikvo-pdf", STOCK_SMALL_TOO},
    {"split_h", "sikvo-split-h", STOCK_TEXT},
    {"join_h", "sikvo-join-h", STOCK_TEXT},
    {"split_v", "sikvo-split-v", STOCK_TEXT},
    {"join_v", "sikvo-join-v", STOCK_TEXT},
    {"boxplot", "sikvo-boxplot", 0},
    {"tsplot", "sikvo-tsplot", 0},
    {"coeffplot", "sikvo-coeffplot", 0},
    {"book", "sikvo-book", 0},
    {"query", "sikvo-query", STOCK_TEXT},
};

struct xpm_stock {
    // Picture data compiled into the program, so these icons are still there when the resource
    // bundle can't be loaded.
    const char **xpm;
    const char *id;
    bool text;  // also registered by the script editor
};

const xpm_stock xpm_stocks[] = {
    {xpm_en, "sikvo-en", true},
    {xpm_sikvo, "sikvo-sikvo", true},
    {xpm_table, "sikvo-table", true},
    {xpm_page, "sikvo-page", true},
    {xpm_close, "sikvo-close", true},
    {xpm_eye, "sikvo-eye", false},
    {xpm_eye_off, "sikvo-eye-off", false},
    {xpm_markdown, "sikvo-markdown", false},
};

// Decides between 24 and 16 pixel icons. A setting of 2 forces the big ones and 1 the small ones;
// with other values the pixel density of the monitor decides. Without a display or a monitor the
// answer is small.
bool use_big_icons(void)
{
    int sizing = get_icon_sizing();
    if (sizing == 2) {
        return true;
    }
    if (sizing == 1) {
        return false;
    }
    GdkDisplay *disp = gdk_display_get_default();
    GdkMonitor *mon = disp != nullptr ? gdk_display_get_primary_monitor(disp) : nullptr;
    // Some display backends name no primary monitor, so the first one stands in for it.
    if (mon == nullptr && disp != nullptr) {
        mon = gdk_display_get_monitor(disp, 0);
    }
    if (mon == nullptr) {
        return false;
    }
    GdkRectangle r;
    gdk_monitor_get_geometry(mon, &r);
    return icons_bigger_for_monitor(gdk_monitor_get_width_mm(mon), r.width) != 0;
}

// Every icon in the bundle is a PNG: the loader is named, so that a small
// file is not sniffed against every image format known to the system.
GdkPixbuf *resource_pixbuf(const char *path)
{
    GError *err = nullptr;
    GdkPixbuf *pbuf = nullptr;
    GBytes *bytes = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, &err);
    if (bytes != nullptr) {
        // From here on err may be set by the loader instead of the lookup. The two can't clash,
        // since the loader is created only after the lookup succeeded, and GLib wants err to be
        // null whenever a call may fill it.
        GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("png", &err);
        if (loader != nullptr) {
            gsize len = 0;
            const auto *data = (const guchar *) g_bytes_get_data(bytes, &len);
            // Closing is what completes the decoding, so both calls must succeed before the
            // picture is fetched. On failure the loader is closed again without an error slot: err
            // already holds the first error, and a loader must not be released while still open.
            if (gdk_pixbuf_loader_write(loader, data, len, &err) &&
                gdk_pixbuf_loader_close(loader, &err)) {
                pbuf = gdk_pixbuf_loader_get_pixbuf(loader);
                if (pbuf != nullptr) {
                    // The loader owns the picture it hands out, so a reference is taken before the
                    // loader is released below. The caller receives that reference and has to drop
                    // it.
                    g_object_ref(pbuf);
                }
            } else {
                gdk_pixbuf_loader_close(loader, nullptr);
            }
            g_object_unref(loader);
        }
        g_bytes_unref(bytes);
    }
    if (pbuf == nullptr) {
        fprintf(stderr, "Failed to load %s\n", path);
        g_clear_error(&err);
    }
    return pbuf;
}

// Adds one picture to the set for exactly one size. The set copies the source, so the source can
// be freed here.
void add_icon_source(GtkIconSet *set, GdkPixbuf *pbuf, GtkIconSize size)
{
    GtkIconSource *src = gtk_icon_source_new();
    gtk_icon_source_set_pixbuf(src, pbuf);
    gtk_icon_source_set_size(src, size);
    // With the size wildcard off, GTK uses this picture for the given size and does not scale it
    // to serve another, which is what lets a set hold two separately drawn sizes.
    gtk_icon_source_set_size_wildcarded(src, FALSE);
    gtk_icon_set_add_source(set, src);
    gtk_icon_source_free(src);
}

// Loads one picture and files it under its stock id. The row "fx" with big icons and a dark theme
// gives /sikvo/icons/24x24/fx_dk.png; "calc" under the same settings gives 24x24/calc.png, as it
// has no dark variant. A picture that can't be loaded leaves its id unregistered and the other
// rows go on.
void register_png_stock(const png_stock &row, bool big, bool dark)
{
    gchar *file = g_strdup_printf("%s%s", row.fname,
                                  dark && (row.flags & STOCK_DARK_TOO) ? "_dk.png" : ".png");
    gchar *path = g_strdup_printf("/sikvo/icons/%s/%s", big ? "24x24" : "16x16", file);
    GdkPixbuf *pbuf = resource_pixbuf(path);
    if (pbuf != nullptr) {
        GtkIconSet *set = nullptr;
        GdkPixbuf *small = nullptr;
        // A second, small picture is worth loading only in big mode, since otherwise the main
        // picture is the 16x16 one already. It serves places that draw at menu size, while the
        // toolbars use the 24x24 one.
        if (big && (row.flags & STOCK_SMALL_TOO)) {
            gchar *spath = g_strdup_printf("/sikvo/icons/16x16/%s", file);
            small = resource_pixbuf(spath);
            g_free(spath);
        }
        if (small != nullptr) {
            set = gtk_icon_set_new();
            add_icon_source(set, pbuf, toolbar_icon_size);
            add_icon_source(set, small, GTK_ICON_SIZE_MENU);
            g_object_unref(small);
        } else {
            // A set made from a single picture serves every size by scaling. This is also the
            // fallback when the small picture was wanted but failed to load.
            set = gtk_icon_set_new_from_pixbuf(pbuf);
        }
        // The factory takes its own reference to the set, so the local references to the set and
        // the picture are dropped straight after.
        gtk_icon_factory_add(sikvo_factory, row.id, set);
        gtk_icon_set_unref(set);
        g_object_unref(pbuf);
    }
    g_free(path);
    g_free(file);
}

// Registers the PNG icons out of the resource bundle in the program's home directory. If the
// bundle can't be opened, the function returns early and sikvo_stock_icons_init carries on with
// the XPM icons.
void register_png_stocks(bool big)
{
    gchar *fname = g_strdup_printf("%ssikvo-icons.gresource", sikvo_home());
    GError *err = nullptr;
    GResource *res = g_resource_load(fname, &err);
    g_free(fname);
    if (res == nullptr) {
        fprintf(stderr, "g_resource_load: failed to load icons\n");
        g_clear_error(&err);
        return;
    }
    // resource_pixbuf looks its paths up in the process-wide registry, so the bundle must be
    // registered before the loop. It can be unregistered right after, because the pictures are
    // decoded by then and no longer need the bundle's data.
    g_resources_register(res);
    bool dark = dark_theme_active() != 0;
    bool text_only = gui_hooks.uses_text_icons_only() != 0;
    for (const png_stock &row : png_stocks) {
        if (!text_only || (row.flags & STOCK_TEXT)) {
            register_png_stock(row, big, dark);
        }
    }
    g_resources_unregister(res);
    g_resource_unref(res);
}

// Unlike the PNG rows, these have one picture for each id, whatever icon size was chosen, and GTK
// scales it where needed.
void register_xpm_stocks(void)
{
    bool text_only = gui_hooks.uses_text_icons_only() != 0;
    for (const xpm_stock &row : xpm_stocks) {
        if (text_only && !row.text) {
            continue;
        }
        GdkPixbuf *pbuf = gdk_pixbuf_new_from_xpm_data(row.xpm);
        if (pbuf == nullptr) {
            continue;
        }
        GtkIconSet *set = gtk_icon_set_new_from_pixbuf(pbuf);
        gtk_icon_factory_add(sikvo_factory, row.id, set);
        gtk_icon_set_unref(set);
        g_object_unref(pbuf);
    }
}

// A shortcut hint for the rows that have one.
const char *tool_item_shortcut(const tool_item *row)
{
    // The code identifies the action of a row; rows with code 0, such as Stop and the markdown
    // items, fall through to no hint.
    switch (row->code) {
    case 1: return "Ctrl+S";
    case 5: return "Ctrl+R";
    case 6: return "Ctrl+C";
    case 31: return "Ctrl+F";
    case 39: return "Ctrl+L";
    default: break;
    }
    // Code 3 is shared by Cut, Paste, Replace, Undo and Redo, so it can't tell Replace from the
    // others; the icon does.
    if (row->icon != nullptr && strcmp(row->icon, "gtk-find-and-replace") == 0) {
        return "Ctrl+H";
    }
    return nullptr;
}

} // namespace

// Works out how many millimetres 16 pixels take up and asks for bigger icons below 2.8 mm. A
// monitor 310 mm wide with 1920 pixels gives 310 * 16 / 1920 = 2.58, so the icons grow; at 344 mm
// it is 2.87 and they stay small. A pixel width of zero or less returns 0 before the division.
int icons_bigger_for_monitor(int width_mm, int screen_width_px)
{
    if (screen_width_px <= 0) {
        return 0;
    }
    return (double) width_mm * 16.0 / screen_width_px < 2.8;
}

// Sets up the icons once; later calls return at once. The order matters: the size is settled first
// because it picks the pictures and toolbar_icon_size, which register_png_stock reads for icons
// with two sizes, and the factory must exist before the icons are added to it.
void sikvo_stock_icons_init(void)
{
    if (sikvo_factory != nullptr) {
        return;
    }
    bool big = use_big_icons();
    if (get_windebug()) {
        fprintf(stderr, " icons: bigger = %d\n", big ? 1 : 0);
    }
    if (big) {
        toolbar_icon_size = GTK_ICON_SIZE_LARGE_TOOLBAR;
    }
    sikvo_factory = gtk_icon_factory_new();
    register_png_stocks(big);
    register_xpm_stocks();
    // Until the factory joins GTK's default list, widgets can't find the sikvo- ids.
    gtk_icon_factory_add_default(sikvo_factory);
}

// Makes an empty toolbar that shows icons without text. With no sibling it also gets the widget
// name that the borderless style rule applies to; with a sibling it keeps the look of the theme.
GtkWidget *sikvo_toolbar_new(GtkWidget *sibling)
{
    GtkWidget *tb = gtk_toolbar_new();
    gtk_toolbar_set_icon_size(GTK_TOOLBAR(tb), toolbar_icon_size);
    gtk_toolbar_set_style(GTK_TOOLBAR(tb), GTK_TOOLBAR_ICONS);
    // Without the overflow arrow, the items are not moved into a drop-down menu when the window is
    // narrow; the toolbar asks for room for them instead.
    gtk_toolbar_set_show_arrow(GTK_TOOLBAR(tb), FALSE);
    if (sibling == nullptr) {
        // The style provider is attached to the whole screen and matches by widget name, so one
        // provider serves every later toolbar. Adding one for each toolbar would pile up
        // duplicates.
        static bool styled = false;
        gtk_widget_set_name(tb, "sikvo_toolbar");
        if (!styled) {
            GtkCssProvider *css = gtk_css_provider_new();
            gtk_css_provider_load_from_data(css, "#sikvo_toolbar { border-style: none; "
                                                 "box-shadow: none; }", -1, nullptr);
            gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                      GTK_STYLE_PROVIDER(css),
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            // The screen holds its own reference, so the style stays in force.
            g_object_unref(css);
            styled = true;
        }
    }
    return tb;
}

// Gives a widget the name that screen readers announce. A tool button is a wrapper around a real
// button, and it is the inner button that takes the focus, so both get the name. A null widget or
// name is ignored.
void sikvo_widget_set_accessible_name(GtkWidget *w, const gchar *name)
{
    if (w == nullptr || name == nullptr) {
        return;
    }
    atk_object_set_name(gtk_widget_get_accessible(w), name);
    GtkWidget *inner = GTK_IS_TOOL_BUTTON(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
    if (inner != nullptr) {
        atk_object_set_name(gtk_widget_get_accessible(inner), name);
    }
}

// Sets the spoken name and the tooltip from one row. The shortcut goes into the tooltip alone: the
// row with code 1 is announced as "Save" and shows "Save (Ctrl+S)". The table holds untranslated
// text, which is translated here.
void sikvo_tool_item_set_tip(GtkWidget *item, const tool_item *row)
{
    sikvo_widget_set_accessible_name(item, _(row->tip));
    const char *accel = tool_item_shortcut(row);
    if (accel != nullptr) {
        gchar *s = g_strdup_printf("%s (%s)", _(row->tip), accel);
        gtk_widget_set_tooltip_text(item, s);
        g_free(s);
    } else {
        gtk_widget_set_tooltip_text(item, _(row->tip));
    }
}

void sikvo_tooltips_add(GtkWidget *w, const gchar *str)
{
    gtk_widget_set_tooltip_text(w, str);
}

// Builds a plain button from a row and puts it at pos, where -1 appends. A null func gives a
// button with no action connected. The data goes to the handler as it is, so it must outlive the
// button.
GtkWidget *sikvo_toolbar_insert(GtkWidget *tbar, const tool_item *row, GCallback func,
                                gpointer data, gint pos)
{
    GtkToolItem *button = gtk_tool_button_new(nullptr, nullptr);
    gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(button), row->icon);
    sikvo_tool_item_set_tip(GTK_WIDGET(button), row);
    if (func != nullptr) {
        g_signal_connect(button, "clicked", func, data);
    }
    gtk_widget_set_size_request(GTK_WIDGET(button), 30, -1);
    gtk_toolbar_insert(GTK_TOOLBAR(tbar), button, pos);
    return GTK_WIDGET(button);
}

namespace {

// Takes w out of the row, keeping it alive for vwin_reinstate_toolbar.
void hold_out_of_row(GtkWidget *hbox, GtkWidget *w, const char *key)
{
    // A widget that is missing or sits elsewhere is left alone, which keeps gtk_container_remove
    // from being called on a box that isn't its parent.
    if (w == nullptr || gtk_widget_get_parent(w) != hbox) {
        return;
    }
    // The reference has to be taken before the removal, because the box may hold the last one and
    // removing the widget would then destroy it. Storing it with g_object_unref ties that
    // reference to the row.
    g_object_set_data_full(G_OBJECT(hbox), key, g_object_ref(w), g_object_unref);
    gtk_container_remove(GTK_CONTAINER(hbox), w);
}

// The widgets vwin_add_tmpbar took out of the row, dropped.
void release_held(GtkWidget *hbox)
{
    for (const char *key : {"held-toolbar", "held-finder", "held-winlist"}) {
        // Overwriting the key runs the g_object_unref stored with it. A widget that has been
        // packed again lives on through its new parent's reference; one that has not loses the
        // reference kept here.
        g_object_set_data(G_OBJECT(hbox), key, nullptr);
    }
}

// Destroys the widgets in the row instead of just taking them out, so whatever must survive has to
// go through hold_out_of_row first. The list of children is a copy, which is why the row can
// change during the loop.
void clear_row(GtkWidget *hbox)
{
    GList *kids = gtk_container_get_children(GTK_CONTAINER(hbox));
    for (GList *l = kids; l != nullptr; l = l->next) {
        if (GTK_IS_SPINNER(l->data)) {
            gtk_spinner_stop(GTK_SPINNER(l->data));
        }
        gtk_widget_destroy(GTK_WIDGET(l->data));
    }
    g_list_free(kids);
}

// Roles that get a search entry in the toolbar row. Each of them is also turned down for the Find
// button in viewbar_item_ok, so a change here needs a matching one there or the window ends up
// with both or neither.
bool role_has_finder(int role)
{
    switch (role) {
    case X13_VIEW: case CMDLOG_VIEW: case SCRIPT_VIEW: case PKG_CODE_VIEW: case PKG_SAMPLE_VIEW:
    case DBNOMICS_SEARCH: case SCRIPT_OUTPUT: case PKG_CODE_EDIT:
        return true;
    default:
        return false;
    }
}

} // namespace

// Puts the finished toolbar in place. A page with a host window hands it over to the tabbed
// window; other viewers get a row at the top of their own box, which also takes the window list,
// the finder and the console label. Without a viewer or a toolbar it does nothing.
void vwin_pack_toolbar(windata_t *vwin)
{
    if (vwin == nullptr || vwin->toolbar == nullptr) {
        return;
    }
    if (vwin->host_window != nullptr) {
        tabwin_register_toolbar(vwin);
        if (!(vwin->flags & VW_EMBEDDED)) {
            vwin_add_winlist(vwin);
        }
        return;
    }
    // A row is recorded here when it was made for script output or for the Stop bar; it is emptied
    // and used again instead of adding a second one.
    GtkWidget *hbox = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "top-hbox");
    if (hbox != nullptr) {
        // The new toolbar must not be in the row yet, as clear_row destroys what it finds there.
        // release_held then drops the widgets set aside for the Stop bar, since the new toolbar
        // replaces them.
        clear_row(hbox);
        release_held(hbox);
        // The key is a plain pointer without a reference, so it is cleared once the widget it
        // names may be gone; vwin_add_tmpbar would read it otherwise.
        g_object_set_data(G_OBJECT(hbox), "winlist", nullptr);
        gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, FALSE, FALSE, 0);
    } else {
        hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_set_spacing(GTK_BOX(vwin->vbox), 0);
        gtk_box_pack_start(GTK_BOX(vwin->vbox), hbox, FALSE, FALSE, 0);
        // For these roles the widget in the toolbar slot expands and fills the row; for the others
        // it keeps its natural width.
        bool menubar = vwin->role == VAR || vwin->role == VECM || vwin->role == MODEL_WINDOW;
        gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, menubar, menubar, 0);
        // Script output is the role for which the new row is remembered, so that vwin_add_tmpbar
        // can swap its contents while a script runs and vwin_reinstate_toolbar can put them back.
        if (vwin->role == SCRIPT_OUTPUT) {
            g_object_set_data(G_OBJECT(vwin->toplevel), "top-hbox", hbox);
        }
        if (vwin->flags & VW_IN_TAB) {
            // Packing places the row after whatever the box already holds, so here it is moved to
            // the top.
            gtk_box_reorder_child(GTK_BOX(vwin->vbox), hbox, 0);
        }
    }
    if (!(vwin->flags & VW_EMBEDDED)) {
        vwin_add_winlist(vwin);
    }
    if (role_has_finder(vwin->role)) {
        vwin_add_finder(vwin);
    }
    if (vwin->role == CONSOLE && (vwin->flags & VW_EMBEDDED)) {
        GtkWidget *label = gtk_label_new(_("sikvo console"));
        gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 5);
        // The label is packed last but moved to position 0, so that it stands left of the toolbar.
        gtk_box_reorder_child(GTK_BOX(hbox), label, 0);
    }
    gtk_widget_show_all(hbox);
}

// ---- viewer toolbars and text popups ----

namespace {

constexpr int fsel_data_vwin = 2;

bool role_in(int role, std::initializer_list<int> roles)
{
    for (int r : roles) {
        if (r == role) {
            return true;
        }
    }
    return false;
}

// A range test on the role values, so it depends on their order: a role added between these two
// counts as an editor here, and an editor added outside them does not.
bool is_editor_role(int role)
{
    return role >= DATA_DESCRIPTION_EDIT && role <= SPEC_FILE_EDIT;
}

bool in_range(int role, int lo, int hi)
{
    return role >= lo && role <= hi;
}

void toolbar_new_callback(GtkWidget *, windata_t *vwin)
{
    gui_hooks.do_new_script(vwin->role, nullptr, nullptr);
}

void file_open_callback(GtkWidget *, windata_t *vwin)
{
    file_selector(OPEN_SCRIPT, fsel_data_vwin, vwin);
}

// Asks before the selected file replaces existing text. An empty buffer skips the question, and
// any answer but yes leaves the text as it is.
void open_pkg_sample(GtkWidget *, windata_t *vwin)
{
    gchar *text = textview_get_text(vwin->text);
    bool empty = text == nullptr || *text == '\0';
    g_free(text);
    if (!empty && yes_no_dialog(nullptr, _("Really replace content with\na selected file?"),
                                vwin_toplevel(vwin)) != SIKVO_YES) {
        return;
    }
    file_selector(OPEN_SCRIPT, fsel_data_vwin, vwin);
}

// Maps a role to the kind of save the file dialog should offer. The result 0 stands for nothing to
// save as, and save_as_callback then does nothing.
int save_as_action(int role)
{
    switch (role) {
    case TEXT_FILE_VIEW: return SAVE_TEXT;
    case PKG_HELP_EDIT: case PKG_GUI_HELP_EDIT: return SAVE_HELP_TEXT;
    case X13_SPEC_EDIT: return SAVE_X13_SPEC;
    case SPEC_FILE_EDIT: return SAVE_SPEC;
    case CONSOLE: return 0;
    default: return save_action_for_role(role); // the script editors
    }
}

void save_as_callback(GtkWidget *, windata_t *vwin)
{
    int action = 0;
    // vwin_add_viewbar sets this mark on windows that show text output. They may be saved to a
    // file (answer 0) or kept in the session as an icon (answer 1); a negative answer means the
    // dialog was dismissed.
    if (g_object_get_data(G_OBJECT(vwin->toplevel), "text_out") != nullptr) {
        const char *opts[] = {N_("Save to file"), N_("Save to session as icon")};
        int resp = radio_dialog(_("sikvo: save text"), _("Save text"), opts, 2, 0, 0,
                                vwin_toplevel(vwin));
        if (resp < 0) {
            return;
        }
        if (resp == 1) {
            gui_hooks.save_output_as_text_icon(vwin);
            return;
        }
        action = SAVE_OUTPUT;
    } else {
        action = save_as_action(vwin->role);
    }
    if (action != 0) {
        gui_hooks.file_save(vwin, action);
    }
}

void save_as_or_format(GtkWidget *w, windata_t *vwin)
{
    // Text that can be had in several formats, and series displays, go through the format dialog
    // first; the rest goes straight to a plain save.
    if (multiple_formats_ok(vwin) || (vwin->flags & VW_SERIES_VIEW)) {
        gui_hooks.copy_format_dialog(vwin, 2);  // in its save mode
    } else {
        save_as_callback(w, vwin);
    }
}

// Roles whose text has syntax colouring worth printing. The last test is a range over the role
// values, so it covers the roles that lie between those two in their declaration.
bool prints_with_highlighting(int role)
{
    return role_in(role, {CMDLOG_VIEW, SCRIPT_VIEW, PKG_CODE_VIEW, PKG_SAMPLE_VIEW,
                          FUNC_SIGNATURE, CONSOLE, TUVIK_SCRIPT_EDIT, PKG_CODE_EDIT,
                          PKG_SAMPLE_EDIT, SPEC_FILE_EDIT}) ||
           in_range(role, GNUPLOT_SCRIPT_EDIT, LPSOLVE_SCRIPT_EDIT);
}

void window_print_callback(GtkWidget *w, windata_t *vwin)
{
    if (!prints_with_highlighting(vwin->role)) {
        window_print(nullptr, vwin);
        return;
    }
    int resp = yes_no_cancel_dialog(nullptr, _("Print with syntax highlighting?"),
                                    vwin_toplevel(vwin));
    // Cancel matches neither branch, so nothing is printed.
    if (resp == SIKVO_YES) {
        sourceview_print(vwin);
    } else if (resp == SIKVO_NO) {
        window_print(nullptr, vwin);
    }
}

// Opens the viewer's text in a new script editor, leaving the viewer untouched.
void copy_to_editor(GtkWidget *, windata_t *vwin)
{
    gchar *text = textview_get_text(vwin->text);
    std::string script = text != nullptr ? text : "";
    g_free(text);
    if (vwin->role == CMDLOG_VIEW) {
        size_t pos = 0;
        int lines = 0;
        // Steps past the first three lines of a command log, which are replaced by a single
        // comment line. For "a\nb\nc\nols y\n" pos ends at 6 and the script becomes "# logged
        // commands\nols y\n". With fewer than three line ends the text is passed on whole.
        while (lines < 3 && (pos = script.find('\n', pos)) != std::string::npos) {
            pos++;
            lines++;
        }
        if (lines == 3) {
            script = "# logged commands\n" + script.substr(pos);
        }
    }
    gui_hooks.do_new_script(TUVIK_SCRIPT_EDIT, script.c_str(), nullptr);
}

} // namespace

void mail_script_callback(GtkWidget *, windata_t *vwin)
{
    gchar *text = textview_get_text(vwin->text);
    bool empty = text == nullptr || *text == '\0';
    g_free(text);
    if (empty) {
        warnbox(_("Nothing to send"));
        return;
    }
    // What gets sent is the file on disk and not the buffer, so the question about unsaved text
    // comes first. Nothing is sent if query_save_text returns nonzero or the viewer has no file
    // name.
    if (!query_save_text(nullptr, nullptr, vwin) && vwin->fname[0] != '\0') {
        gui_hooks.send_attachment(vwin->fname);
    }
}

namespace {

void vwin_cut_callback(GtkWidget *, windata_t *vwin)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    gtk_text_buffer_cut_clipboard(tbuf, gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), TRUE);
}

void stickiness_callback(GtkWidget *, windata_t *vwin)
{
    output_policy_dialog(vwin, vwin, 1);
}

// Splits the view or joins it again. vwin_add_viewbar links the two split buttons to each other:
// the side-by-side one carries "hpane", pointing to the top/bottom one, which carries "vpane" in
// return. Finding "hpane" on the clicked widget therefore tells which button it was. Where a
// window has just the top/bottom button there are no links, and the null checks cover the missing
// partner.
void split_pane_callback(GtkWidget *w, windata_t *vwin)
{
    GtkWidget *hpane = (GtkWidget *) g_object_get_data(G_OBJECT(w), "hpane");
    bool side_by_side = hpane != nullptr;
    GtkWidget *other = side_by_side ? hpane
                                    : (GtkWidget *) g_object_get_data(G_OBJECT(w), "vpane");
    GtkWidget *vitem = side_by_side ? w : other;   // the side-by-side item
    GtkWidget *hitem = side_by_side ? other : w;   // the top/bottom item
    // The key "sw" marks a single pane and "paned" a split one. On splitting, the clicked button
    // stays active and turns into a join button, while the other is greyed out until the panes are
    // joined.
    if (g_object_get_data(G_OBJECT(vwin->vbox), "sw") != nullptr) {
        viewer_split_pane(vwin, side_by_side ? 1 : 0);
        if (vitem != nullptr) {
            gtk_widget_set_sensitive(vitem, side_by_side);
        }
        if (hitem != nullptr) {
            gtk_widget_set_sensitive(hitem, !side_by_side);
        }
        gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(w), side_by_side ? "sikvo-join-v"
                                                                       : "sikvo-join-h");
    } else if (g_object_get_data(G_OBJECT(vwin->vbox), "paned") != nullptr) {
        GtkWidget *paned = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->vbox), "paned");
        // Read before viewer_close_pane, which does away with the split. GTK names a pane by how
        // its children are laid out, so its horizontal orientation is the side-by-side view, with
        // the dividing line upright.
        bool was_vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(paned)) ==
                            GTK_ORIENTATION_HORIZONTAL;
        viewer_close_pane(vwin);
        for (GtkWidget *item : {vitem, hitem}) {
            if (item != nullptr) {
                gtk_widget_set_sensitive(item, TRUE);
            }
        }
        // The split icon goes back to the button that matches the orientation of the closed pane,
        // which is decided by the pane and not by the widget that was clicked.
        GtkWidget *undone = was_vertical ? vitem : hitem;
        if (undone != nullptr) {
            gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(undone), was_vertical ? "sikvo-split-v"
                                                                                : "sikvo-split-h");
        }
    }
}

// Prints a model or a summary table again with another number of digits. The choice is stored on
// the text widget, so it belongs to this view; the program-wide setting is back in place at the
// end.
void display_digits_callback(GtkWidget *, windata_t *vwin)
{
    bool summary = vwin->role == SUMMARY;
    gpointer stored = g_object_get_data(G_OBJECT(vwin->text), "digits");
    int cur = stored != nullptr ? GPOINTER_TO_INT(stored) : get_sikvo_digits();
    int dmax = 6;
    const char *label = _("Number of digits to show for coefficients");
    if (summary) {
        const Summary *s = (const Summary *) vwin->data;
        dmax = s != nullptr && (s->opt & OPT_S) ? 4 : 5;
        label = _("Number of digits to show for statistics");
        // The starting value must fit the range of the dialog: with 6 digits in force and a
        // summary that has OPT_S, dmax is 4 and the dialog opens at 4.
        cur = cur > dmax ? dmax : cur;
    }
    int digits = cur;
    // Stops on cancel, or when the number equals the one this view was last printed with. Without
    // a stored number the text is printed again even if the user keeps the suggested value.
    if (spin_dialog(nullptr, nullptr, &digits, label, 3, dmax, 0, vwin_toplevel(vwin)) == -1 ||
        (stored != nullptr && digits == GPOINTER_TO_INT(stored))) {
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    // The print functions take no digits argument here and go by the program-wide setting, so it
    // is changed just for this printing. The early returns all come before this point, so none of
    // them can leave it changed.
    int save = get_sikvo_digits();
    set_sikvo_digits(digits);
    if (summary) {
        print_summary((const Summary *) vwin->data, dataset, prn);
    } else {
        printmodel((const MODEL *) vwin->data, dataset, 0, prn);
    }
    const char *buf = sikvo_print_get_trimmed_buffer(prn);
    // The text must be copied into the view before the printer is destroyed, since the buffer
    // belongs to the printer.
    textview_set_text(vwin->text, buf != nullptr ? buf : "");
    sikvo_print_destroy(prn);
    set_sikvo_digits(save);
    g_object_set_data(G_OBJECT(vwin->text), "digits", GINT_TO_POINTER(digits));
}

void console_clear_callback(GtkWidget *, windata_t *vwin)
{
    gui_hooks.clear_console(nullptr, vwin);
}

void run_script_callback(GtkWidget *w, windata_t *vwin)
{
    gui_hooks.do_run_script(w, vwin);
}

void toolbar_not_yet(GtkWidget *w, windata_t *)
{
    // The handler can be reached from a menu item as well as a toolbar button, so the name of the
    // action comes from the label or from the tooltip. Both branches give a string to be freed,
    // and g_free accepts null.
    gchar *tip = GTK_IS_MENU_ITEM(w) ? g_strdup(gtk_menu_item_get_label(GTK_MENU_ITEM(w)))
                                     : gtk_widget_get_tooltip_text(w);
    not_available_yet(tip != nullptr ? tip : _("This action"));
    g_free(tip);
}

// The series displays' own actions, reached through the hooks.
void sort_view_callback(GtkWidget *w, windata_t *vwin) { gui_hooks.series_view_toggle_sort(w, vwin); }
void sort_by_callback(GtkWidget *w, windata_t *vwin) { gui_hooks.multi_series_view_sort_by(w, vwin); }
void edit_values_callback(GtkWidget *w, windata_t *vwin) { gui_hooks.series_view_edit(w, vwin); }
void toolbar_refresh(GtkWidget *w, windata_t *vwin) { gui_hooks.series_view_refresh(w, vwin); }

// A model table has a format dialog of its own.
void reformat_callback(GtkWidget *w, windata_t *vwin)
{
    if (vwin->role == MODELTAB_VIEW) {
        gui_hooks.format_model_table(vwin);
    } else {
        gui_hooks.series_view_format_dialog(w, vwin);
    }
}

void dbnomics_show_series(GtkWidget *, windata_t *vwin) { gui_hooks.show_dbnomics_data(vwin, 0); }
void script_index(GtkWidget *, windata_t *) { gui_hooks.display_files(DisplayScripts); }

void toolbar_fcast_callback(GtkWidget *, windata_t *vwin)
{
    gui_hooks.exec_bundle_special_function(vwin->data, "bundle-fcast", nullptr, vwin);
}

void notes_shown_callback(GtkWidget *w, windata_t *vwin) { gui_hooks.session_notes_callback(w, vwin); }
void gnuplot_help_callback(GtkWidget *, windata_t *) { display_gnuplot_help(); }
void x13_help_callback(GtkWidget *, windata_t *) { display_x13a_help(); }

#define TB(f) G_CALLBACK(f)

// The order of the rows matters: viewbar_item_ok decides by position, so inserting or moving a row
// means renumbering its cases. The codes can't serve for that, as 3 and 20 occur on several rows.
// A row without a function appears just when viewbar_item_menu supplies a menu for it.
const tool_item viewbar_items[] = {
    {N_("New window"), "gtk-new", TB(toolbar_new_callback), 29},
    {N_("Open..."), "gtk-open", TB(file_open_callback), 24},
    {N_("Save"), "gtk-save", TB(vwin_save_callback), 1},
    {N_("Save as..."), "gtk-save-as", TB(save_as_or_format), 2},
    {N_("Open in script editor"), "gtk-edit", TB(copy_to_editor), 32},
    {N_("Save bundle content..."), "sikvo-bundle", nullptr, 30},
    {N_("Print..."), "gtk-print", TB(window_print_callback), 7},
    {N_("Show/hide"), "sikvo-pin", TB(notes_shown_callback), 28},
    {N_("Display values"), "gtk-media-play", TB(dbnomics_show_series), 36},
    {N_("Run"), "gtk-execute", TB(run_script_callback), 5},
    {N_("Build package"), "sikvo-tools", TB(build_pkg_callback), 33},
    {N_("Cut"), "gtk-cut", TB(vwin_cut_callback), 3},
    {N_("Copy"), "gtk-copy", TB(vwin_copy_callback), 6},
    {N_("Paste"), "gtk-paste", TB(text_paste), 3},
    {N_("Find..."), "gtk-find", TB(text_find), 31},
    {N_("Replace..."), "gtk-find-and-replace", TB(text_replace), 3},
    {N_("Undo"), "gtk-undo", TB(text_undo), 3},
    {N_("Redo"), "gtk-redo", TB(text_redo), 3},
    {N_("Sort"), "gtk-sort-ascending", TB(sort_view_callback), 16},
    {N_("Sort by..."), "gtk-sort-ascending", TB(sort_by_callback), 17},
    {N_("Preferences..."), "gtk-preferences", TB(editor_prefs_callback), 20},
    {N_("Auto-indent script"), "gtk-indent", TB(indent_tuvik), 20},
    {N_("Send To..."), "sikvo-mail", TB(mail_script_callback), 11},
    {N_("Scripts index"), "gtk-index", TB(script_index), 19},
    {N_("Confidence level..."), "sikvo-alpha", TB(coeffint_set_alpha), 22},
    {N_("LaTeX"), "sikvo-tex", TB(window_tex_callback), 8},
    {N_("Graph"), "sikvo-tsplot", TB(toolbar_plot_callback), 4},
    {N_("Forecast"), "sikvo-fcast", TB(toolbar_fcast_callback), 37},
    {N_("Heatmap"), "sikvo-hmap", TB(toolbar_plot_callback), 34},
    {N_("Reformat..."), "gtk-convert", TB(reformat_callback), 18},
    {N_("Edit values..."), "gtk-edit", TB(edit_values_callback), 27},
    {N_("Refresh"), "gtk-refresh", TB(toolbar_refresh), 23},
    {N_("Add to dataset..."), "gtk-add", TB(add_data_callback), 9},
    {N_("Add as matrix..."), "gtk-add", TB(add_matrix_callback), 10},
    {N_("Stickiness..."), "sikvo-pin", TB(stickiness_callback), 21},
    {N_("Toggle split pane"), "sikvo-split-h", TB(split_pane_callback), 25},
    {N_("Toggle split pane"), "sikvo-split-v", TB(split_pane_callback), 26},
    {N_("Clear"), "gtk-clear", TB(console_clear_callback), 39},
    {N_("Help on command"), "sikvo-query", TB(activate_script_help), 13},
    {N_("Help"), "gtk-help", TB(window_help), 12},
    {N_("Help"), "gtk-help", TB(gnuplot_help_callback), 14},
    {N_("Help"), "gtk-help", TB(x13_help_callback), 15},
    {N_("Digits..."), nullptr, TB(display_digits_callback), 35},
};

// What the item decision looks at besides the role and flags.
struct viewbar_context {
    // Everything starts out false. build_text_popup sets popup alone, so rows that depend on the
    // other fields, such as Save and LaTeX, stay out of the popup menu.
    bool latex = false;
    bool sortable = false;
    bool reformattable = false;
    bool editable = false;
    bool popup = false;
};

bool corr_has_heatmap(windata_t *vwin)
{
    // The data is read as a correlation matrix, so the role has to be checked before this is
    // called, as the CORR test in viewbar_item_ok does. Fewer than three variables, or no data,
    // means no heatmap.
    const VMatrix *vm = (const VMatrix *) vwin->data;
    return vm != nullptr && vm->dim >= 3;
}

// Whether the bundle's package names a function for key (the hook gives
// the name as a new text).
bool bundle_has_special(windata_t *vwin, const char *key)
{
    gchar *fname = (gchar *) gui_hooks.get_bundle_special_function(vwin->data, key);
    bool found = fname != nullptr;
    g_free(fname);
    return found;
}

// The windows column of the table, row by row.
bool viewbar_item_ok(int idx, windata_t *vwin, const viewbar_context &c)
{
    int r = vwin->role;
    // Roles for which New, and with one addition Open, make sense. The range relies on the role
    // values lying next to each other.
    bool editors14 = r == TUVIK_SCRIPT_EDIT || in_range(r, GNUPLOT_SCRIPT_EDIT, X13_SPEC_EDIT);
    // The case labels are row positions counted from 1, so idx 0 is "New window" and case 43, the
    // Digits row, falls to the default; build_text_popup handles that row by itself.
    switch (idx + 1) {
    case 1: return editors14;
    case 2: return editors14 || r == PKG_SAMPLE_EDIT;
    case 3: return c.editable;
    case 4:
        return !(vwin->flags & VW_NO_SAVE_AS) &&
               !role_in(r, {CMDLOG_VIEW, SCRIPT_VIEW, PKG_CODE_VIEW, PKG_SAMPLE_VIEW, BUNDLE_VIEW,
                            DBNOMICS_DATA, CONSOLE, DATA_DESCRIPTION_EDIT, SESSION_NOTES_EDIT}) &&
               !in_range(r, PKG_CODE_EDIT, PKG_GUI_HELP_EDIT);
    case 5: return role_in(r, {CMDLOG_VIEW, SCRIPT_VIEW, PKG_CODE_VIEW, PKG_SAMPLE_VIEW});
    // Turned down for every role, as this row appears solely through the menu that
    // viewbar_item_menu makes.
    case 6: return false;
    case 7: return r != DBNOMICS_DATA;
    case 8: return r == SESSION_NOTES_EDIT;
    case 9: return r == DBNOMICS_DATA;
    case 10:
        return role_in(r, {SCRIPT_VIEW, PKG_SAMPLE_VIEW, TUVIK_SCRIPT_EDIT, PKG_SAMPLE_EDIT}) ||
               in_range(r, GNUPLOT_SCRIPT_EDIT, X13_SPEC_EDIT);
    case 11: return r == SPEC_FILE_EDIT;
    // The editing rows belong on the toolbar of an editor. The popup leaves them out here, and
    // build_text_popup picks its own few for TUVIK_SCRIPT_EDIT.
    case 12: case 14: case 16: case 17: case 18: return is_editor_role(r) && !c.popup;
    case 13: return true;
    case 15:
        return !role_in(r, {X13_VIEW, CMDLOG_VIEW, SCRIPT_VIEW, PKG_CODE_VIEW, PKG_SAMPLE_VIEW,
                            DBNOMICS_DATA, DBNOMICS_SEARCH, SCRIPT_OUTPUT, PKG_CODE_EDIT});
    case 19: return r == SERIES_VIEW;
    case 20: return c.sortable;
    case 21: return role_in(r, {CONSOLE, TUVIK_SCRIPT_EDIT, PKG_CODE_EDIT, PKG_SAMPLE_EDIT});
    case 22: return role_in(r, {TUVIK_SCRIPT_EDIT, PKG_CODE_EDIT, PKG_SAMPLE_EDIT});
    case 23: return r == TUVIK_SCRIPT_EDIT && curl_library_found();
    case 24: return r == SCRIPT_VIEW;
    case 25: return r == COEFF_INTERVALS;
    case 26: return c.latex && multiple_formats_ok(vwin);
    case 27:
        return role_in(r, {SERIES_VIEW, DBNOMICS_DATA, LOESS, NADARWAT}) ||
               (r == BUNDLE_VIEW && bundle_has_special(vwin, "bundle-plot"));
    case 28: return r == BUNDLE_VIEW && bundle_has_special(vwin, "bundle-fcast");
    case 29: return r == CORR && corr_has_heatmap(vwin);
    case 30: return c.reformattable;
    case 31: case 32: return r == SERIES_VIEW;
    case 33: return role_in(r, {FCAST, LEVERAGE, MAHAL, PCA, DBNOMICS_DATA, LOESS, NADARWAT});
    case 34: return role_in(r, {XTAB, COEFF_INTERVALS, ALAGSEL, VLAGSEL});
    case 35: return r == SCRIPT_OUTPUT;
    case 36:
        return role_in(r, {X13_VIEW, FUNC_OUTPUT, CMDLOG_VIEW, PKG_CODE_VIEW, BUNDLE_VIEW,
                           SCRIPT_OUTPUT, TUVIK_SCRIPT_EDIT}) ||
               in_range(r, GNUPLOT_SCRIPT_EDIT, SPEC_FILE_EDIT);
    case 37: return role_in(r, {SCRIPT_OUTPUT, FUNC_OUTPUT});
    case 38: return r == CONSOLE;
    case 39:
        return role_in(r, {CMDLOG_VIEW, SCRIPT_VIEW, PKG_CODE_VIEW, PKG_SAMPLE_VIEW, CONSOLE,
                           TUVIK_SCRIPT_EDIT, PKG_CODE_EDIT, PKG_SAMPLE_EDIT});
    case 40: return role_in(r, {COINT2, HURST, LEVERAGE, MAHAL, RMPLOT});
    case 41: return r == GNUPLOT_SCRIPT_EDIT;
    case 42: return r == X13_SPEC_EDIT;
    default: return false;
    }
}

// Picks the icon for the Graph row; other codes keep the icon of the table. Undated data in a
// series view gets the boxplot, and a bundle without data or creator gets the scatter icon.
const char *graph_icon_for(windata_t *vwin, const tool_item &row)
{
    if (row.code != 4) {
        return row.icon;
    }
    if (vwin->role == SERIES_VIEW && dataset != nullptr && dataset->structure == 0) {
        return "sikvo-boxplot";
    }
    if (vwin->role == BUNDLE_VIEW) {
        const char *creator = vwin->data ? sikvo_bundle_get_creator((sikvo_bundle *) vwin->data)
                                         : nullptr;
        return creator != nullptr && strcmp(creator, "kupod") == 0 ? "sikvo-coeffplot"
                                                                   : "sikvo-scatter";
    }
    if (vwin->role == LOESS || vwin->role == NADARWAT) {
        return "sikvo-scatter";
    }
    return row.icon;
}

// Right-clicking Run starts the script silently. Returning TRUE ends the handling of that press,
// while FALSE lets the other buttons through so that a normal click still runs the "clicked"
// handler.
gboolean run_silent_on_right_button(GtkWidget *, GdkEventButton *event, windata_t *vwin)
{
    if (event->button == 3) {
        gui_hooks.run_script_silent(nullptr, vwin);
        return TRUE;
    }
    return FALSE;
}

// Opens the menu with its top left corner at the bottom left corner of the button. It answers to
// any mouse button, and returning TRUE keeps the press from the button's own handling.
gboolean popup_item_menu(GtkWidget *button, GdkEventButton *event, GtkWidget *menu)
{
    (void) event;
    gtk_menu_popup_at_widget(GTK_MENU(menu), button, GDK_GRAVITY_SOUTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, (GdkEvent *) event);
    return TRUE;
}

bool in_tabbed_editor(windata_t *vwin)
{
    return (vwin->flags & VW_IN_TAB) &&
           (vwin->role == TUVIK_SCRIPT_EDIT || in_range(vwin->role, R_SCRIPT_EDIT,
                                                        LPSOLVE_SCRIPT_EDIT));
}

// The table stores its functions under the generic callback type, and the popup casts them back to
// this one. A function in viewbar_items must therefore accept a widget and a viewer, in that
// order.
typedef void (*row_action)(GtkWidget *, windata_t *);

// Popup items run their row's action as the toolbar button would.
void popup_item_activated(GtkMenuItem *item, windata_t *vwin)
{
    row_action fn = (row_action) g_object_get_data(G_OBJECT(item), "row-func");
    if (fn != nullptr) {
        fn(GTK_WIDGET(item), vwin);
    }
}

const tool_item markdown_items[] = {
    {N_("Help"), "gtk-help", TB(markdown_help), 0},
    {N_("Set markdown status"), "sikvo-markdown", TB(set_md_status), 0},
    {N_("Preview as markdown"), "sikvo-eye", TB(toggle_md_preview), 0},
};

// After a separator, the items of markdown editing; the last is the eye
// button, whose preview keeps the raw text on the toolbar.
void add_markdown_items(windata_t *vwin)
{
    GtkToolItem *sep = gtk_separator_tool_item_new();
    gtk_toolbar_insert(GTK_TOOLBAR(vwin->toolbar), sep, -1);
    GtkWidget *item = nullptr;
    for (const tool_item &row : markdown_items) {
        item = sikvo_toolbar_insert(vwin->toolbar, &row, row.func, vwin, -1);
    }
    g_object_set_data(G_OBJECT(vwin->toolbar), "eye_button", item);
}

void fcast_save_activated(GtkMenuItem *item, windata_t *vwin)
{
    gui_hooks.add_fcast_data(vwin, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "which")));
}

bool fcast_has_sderr(windata_t *vwin)
{
    // The data is taken to be a forecast, so the caller must have checked for the FCAST role.
    const FITRESID *fr = (const FITRESID *) vwin->data;
    return fr != nullptr && fr->sderr != nullptr;
}

// A forecast with standard errors is added to the dataset either way.
GtkWidget *make_fcast_save_menu(windata_t *vwin)
{
    struct {
        const char *name, *label;
        int which;
    } items[] = {
        {"SaveFcast", N_("_Save forecast..."), M_FCAST},
        {"SaveSderr", N_("Save standard errors..."), M_FCSE},
    };
    GtkWidget *menu = gtk_menu_new();
    for (const auto &it : items) {
        GtkWidget *mi = gtk_menu_item_new_with_mnemonic(_(it.label));
        gtk_widget_set_name(mi, it.name);
        // Both items share one handler, which reads this number back to learn which series to add.
        g_object_set_data(G_OBJECT(mi), "which", GINT_TO_POINTER(it.which));
        g_signal_connect(mi, "activate", G_CALLBACK(fcast_save_activated), vwin);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
    }
    gtk_widget_show_all(menu);
    return menu;
}

// The menu an item pops up instead of running its callback, or NULL;
// *insensitive asks for the item to be greyed out.
GtkWidget *viewbar_item_menu(windata_t *vwin, const tool_item &row, bool *insensitive)
{
    bool bundle = vwin->role == BUNDLE_VIEW;
    bool bundle_like = bundle || vwin->role == DBNOMICS_DATA;
    if (bundle_like && row.code == 30) {
        return gui_hooks.make_bundle_content_menu(vwin);
    }
    if (bundle && row.code == 4) {
        int disable = 0;
        GtkWidget *menu = gui_hooks.make_bundle_plot_menu(vwin, &disable);
        *insensitive = disable != 0;
        return menu;
    }
    if (bundle_like && row.code == 1) {
        return gui_hooks.make_bundle_save_menu(vwin);
    }
    // The order of the tests matters, as fcast_has_sderr may look at the data just for this role.
    // A forecast without standard errors gets no menu, and its button runs add_data_callback,
    // which adds the forecast alone.
    if (vwin->role == FCAST && row.code == 9 && fcast_has_sderr(vwin)) {
        return make_fcast_save_menu(vwin);
    }
    return nullptr;
}

} // namespace

// Sends the request to the hook for the role. For FCAST it adds just the forecast, the choice that
// includes standard errors being offered by the menu from make_fcast_save_menu. A role without a
// branch ends in the message that the action is not available.
void add_data_callback(GtkWidget *w, windata_t *vwin)
{
    if (vwin->role == FCAST) {
        gui_hooks.add_fcast_data(vwin, M_FCAST);
    } else if (vwin->role == MAHAL) {
        gui_hooks.add_mahalanobis_data(vwin);
    } else if (vwin->role == PCA) {
        gui_hooks.add_pca_data(vwin);
    } else if (vwin->role == LEVERAGE) {
        gui_hooks.add_leverage_data(vwin);
    } else if (vwin->role == LOESS || vwin->role == NADARWAT) {
        gui_hooks.add_nonparam_data(vwin);
    } else if (vwin->role == DBNOMICS_DATA) {
        gui_hooks.add_dbnomics_data(vwin);
    } else {
        toolbar_not_yet(w, vwin);
    }
}

// Adds one item to the viewer's toolbar in either of two forms: a button that opens menu, in which
// case func is ignored, or a tool button that runs func with the viewer. The row is read during
// the call and not kept, so the caller may pass a temporary copy. In both forms the tool item is
// returned, so greying it out affects the button inside.
GtkWidget *vwin_toolbar_insert(const tool_item *row, GCallback func, GtkWidget *menu,
                               windata_t *vwin, gint pos)
{
    GtkToolItem *item = nullptr;
    if (menu != nullptr) {
        item = gtk_tool_item_new();
        GtkWidget *button = gtk_button_new();
        gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
        gtk_container_add(GTK_CONTAINER(button),
                          gtk_image_new_from_stock(row->icon, toolbar_icon_size));
        gtk_widget_set_tooltip_text(button, _(row->tip));
        sikvo_widget_set_accessible_name(button, _(row->tip));
        gtk_container_add(GTK_CONTAINER(item), button);
        g_signal_connect(button, "button-press-event", G_CALLBACK(popup_item_menu), menu);
    } else {
        item = gtk_tool_button_new(nullptr, nullptr);
        gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(item), row->icon);
        if (row->code == 29 && in_tabbed_editor(vwin)) {
            gtk_widget_set_tooltip_text(GTK_WIDGET(item), _("New tab"));
            sikvo_widget_set_accessible_name(GTK_WIDGET(item), _("New tab"));
        } else {
            sikvo_tool_item_set_tip(GTK_WIDGET(item), row);
        }
        if (func != nullptr) {
            g_signal_connect(item, "clicked", func, vwin);
        }
        if (row->code == 5) {
            // Mouse presses arrive at the inner button and not at the tool item around it, so the
            // handler is connected to the child.
            g_signal_connect(gtk_bin_get_child(GTK_BIN(item)), "button-press-event",
                             G_CALLBACK(run_silent_on_right_button), vwin);
        }
    }
    gtk_toolbar_insert(GTK_TOOLBAR(vwin->toolbar), item, pos);
    return GTK_WIDGET(item);
}

// Builds the toolbar by walking the table: for each row it asks for a menu first, then for
// permission from viewbar_item_ok, and inserts what remains in table order. The viewer's role,
// data and file name must be set beforehand, since the choice of items, icons and greyed-out
// states depends on them.
void vwin_add_viewbar(windata_t *vwin, int flags)
{
    if ((flags & VIEWBAR_HAS_TEXT) || vwin->role == SCRIPT_OUTPUT) {
        // Read by save_as_callback, which offers to keep the text in the session when the mark is
        // there.
        g_object_set_data(G_OBJECT(vwin->toplevel), "text_out", GINT_TO_POINTER(1));
    }
    vwin->toolbar = sikvo_toolbar_new(nullptr);
    viewbar_context c;
    c.sortable = gui_hooks.has_sortable_data(vwin);
    c.reformattable = gui_hooks.can_format_data(vwin);
    c.latex = gui_hooks.latex_is_ok();
    c.editable = (flags & VIEWBAR_EDITABLE) != 0;
    GtkWidget *split1 = nullptr, *split2 = nullptr;
    int n = (int) G_N_ELEMENTS(viewbar_items);
    for (int i = 0; i < n; i++) {
        const tool_item &row = viewbar_items[i];
        bool insensitive = false;
        GtkWidget *menu = viewbar_item_menu(vwin, row, &insensitive);
        // A menu is enough to show the row, whatever viewbar_item_ok would say: that is how a
        // bundle gets its Save button without being editable. Code 35, Digits, is kept for the
        // popup menu.
        if (menu == nullptr &&
            (row.func == nullptr || !viewbar_item_ok(i, vwin, c) || row.code == 35)) {
            continue;
        }
        // The table is constant, so icon and tip are changed on a copy.
        tool_item shown = row;
        shown.icon = graph_icon_for(vwin, row);
        GCallback func = row.code == 24 && vwin->role == PKG_SAMPLE_EDIT ? TB(open_pkg_sample)
                                                                         : row.func;
        if (menu != nullptr) {
            vwin_record_toolbar_popup(vwin, menu);
            func = nullptr;
            if (row.code == 1) {
                shown.tip = N_("Save...");
            }
        }
        GtkWidget *item = vwin_toolbar_insert(&shown, func, menu, vwin, -1);
        if (insensitive) {
            gtk_widget_set_sensitive(item, FALSE);
        }
        // Two rows share this function, and the top/bottom one comes first in the table, so split1
        // is that one and split2 the side-by-side one. Swapping the rows would swap the links made
        // below.
        if (row.func == G_CALLBACK(split_pane_callback)) {
            (split1 == nullptr ? split1 : split2) = item;
        }
        // Save starts greyed out and is stored under a key so that it can be found and enabled
        // later. Bundles and DBNOMICS_DATA open a menu from this button, and they are left
        // enabled, as is the console.
        if (row.code == 1 && !role_in(vwin->role, {BUNDLE_VIEW, DBNOMICS_DATA, CONSOLE})) {
            g_object_set_data(G_OBJECT(vwin->toolbar), "save_button", item);
            gtk_widget_set_sensitive(item, FALSE);
        } else if (row.code == 2) {
            g_object_set_data(G_OBJECT(vwin->toolbar), "save_as_button", item);
            if (strstr(vwin->fname, "script_tmp") != nullptr) {
                gtk_widget_set_sensitive(item, FALSE);
            }
        }
    }
    // The links are needed just when both buttons exist; split_pane_callback uses them to find the
    // partner and to tell the two apart.
    if (split1 != nullptr && split2 != nullptr) {
        g_object_set_data(G_OBJECT(split1), "vpane", split2);
        g_object_set_data(G_OBJECT(split2), "hpane", split1);
    }
    if (vwin->role == PKG_HELP_EDIT || vwin->role == PKG_GUI_HELP_EDIT) {
        add_markdown_items(vwin);
    }
    // Comes last, because packing either shows the toolbar in its row or hands it to the tabbed
    // window, and the items must be in it by then.
    vwin_pack_toolbar(vwin);
}

// Returns the function of the first row with this icon, or null when there is none. Several icons
// occur more than once, so "gtk-help" gives window_help and "gtk-edit" gives copy_to_editor; the
// later rows can't be reached this way.
GCallback viewbar_row_callback(const char *icon)
{
    for (const tool_item &row : viewbar_items) {
        if (row.icon != nullptr && strcmp(row.icon, icon) == 0) {
            return row.func;
        }
    }
    return nullptr;
}

// Builds the right-click menu from the same table as the toolbar, with items that run the same
// functions. The hook may put its own entries at the head, and the entry for docking or undocking
// comes at the end, except in the native script editor.
GtkWidget *build_text_popup(windata_t *vwin)
{
    GtkWidget *menu = gtk_menu_new();
    gui_hooks.text_popup_head(menu, vwin);
    viewbar_context c;
    c.popup = true;
    int n = (int) G_N_ELEMENTS(viewbar_items);
    bool script_editor = vwin->role == TUVIK_SCRIPT_EDIT;
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    for (int i = 0; i < n; i++) {
        const tool_item &row = viewbar_items[i];
        // The split buttons swap icons and grey each other out, which needs the toolbar widgets,
        // so they have no place in a menu.
        if (row.code == 25 || row.code == 26) {
            continue;
        }
        bool ok = false;
        if (row.code == 35) {
            ok = vwin->role == MODEL_WINDOW || vwin->role == SUMMARY;
        } else if (script_editor) {
            // The script editor gets a fixed choice of five rows, told apart by icon because most
            // of them share code 3. The usual role test would refuse Paste, Undo and Replace in a
            // popup.
            ok = row.icon != nullptr &&
                 (!strcmp(row.icon, "gtk-copy") || !strcmp(row.icon, "gtk-paste") ||
                  !strcmp(row.icon, "gtk-find") || !strcmp(row.icon, "gtk-undo") ||
                  !strcmp(row.icon, "gtk-find-and-replace"));
        } else {
            ok = row.func != nullptr && viewbar_item_ok(i, vwin, c);
        }
        if (ok && row.icon != nullptr && !strcmp(row.icon, "gtk-paste")) {
            // GTK runs the main loop while it waits for the clipboard's owner to answer, so other
            // handlers may run during this call.
            ok = gtk_clipboard_wait_is_text_available(cb);
        }
        if (ok && row.icon != nullptr && !strcmp(row.icon, "gtk-undo")) {
            ok = text_can_undo(vwin);
        }
        if (!ok) {
            continue;
        }
        GtkWidget *item = gtk_menu_item_new_with_label(_(row.tip));
        // Stored on the item so that one handler, popup_item_activated, can serve every row.
        g_object_set_data(G_OBJECT(item), "row-func", (gpointer) row.func);
        g_signal_connect(item, "activate", G_CALLBACK(popup_item_activated), vwin);
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    if (!script_editor) {
        if (window_is_undockable(vwin)) {
            add_undock_popup_item(menu, vwin);
        } else if (window_is_dockable(vwin)) {
            add_dock_popup_item(menu, vwin);
        }
    }
    return menu;
}

// ---- the Stop bar while a script's output streams in ----

namespace {

void stop_script_callback(GtkWidget *w, gpointer p)
{
    gui_hooks.do_stop_script(w, p);
}

const tool_item stop_item = {N_("Stop"), "gtk-stop", G_CALLBACK(stop_script_callback), 0};

} // namespace

// Replaces the contents of the toolbar row by a Stop button and a spinner while a script runs.
// vwin_reinstate_toolbar undoes it; a viewer without a recorded row gets a new one, which is
// recorded so that the later call can find it.
void vwin_add_tmpbar(windata_t *vwin)
{
    GtkWidget *hbox = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "top-hbox");
    if (hbox != nullptr) {
        // The three widgets are set aside and not destroyed, so they come back with their state
        // and signal handlers intact.
        hold_out_of_row(hbox, vwin->toolbar, "held-toolbar");
        hold_out_of_row(hbox, vwin->finder, "held-finder");
        hold_out_of_row(hbox, (GtkWidget *) g_object_get_data(G_OBJECT(hbox), "winlist"),
                        "held-winlist");
    } else {
        hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        g_object_set_data(G_OBJECT(vwin->toplevel), "top-hbox", hbox);
        gtk_box_pack_start(GTK_BOX(vwin->vbox), hbox, FALSE, FALSE, 0);
    }
    GtkWidget *tbar = sikvo_toolbar_new(nullptr);
    sikvo_toolbar_insert(tbar, &stop_item, stop_item.func, nullptr, -1);
    gtk_box_pack_start(GTK_BOX(hbox), tbar, FALSE, FALSE, 5);
    GtkWidget *spinner = gui_hooks.vwin_start_wait(vwin);
    gtk_box_pack_end(GTK_BOX(hbox), spinner, FALSE, FALSE, 5);
    gtk_widget_show_all(hbox);
    gtk_spinner_start(GTK_SPINNER(spinner));
    // Handles the waiting events now, so that the Stop bar is drawn before the caller goes on.
    // Other handlers may run here too.
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

// Puts the normal row back once the script is done. Clearing the row destroys the Stop button and
// the spinner, while the widgets set aside earlier are safe from it because they are no longer in
// the row. Without a recorded row there is nothing to restore.
void vwin_reinstate_toolbar(windata_t *vwin)
{
    GtkWidget *hbox = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "top-hbox");
    if (hbox == nullptr) {
        return;
    }
    clear_row(hbox);
    if (vwin->toolbar != nullptr) {
        gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, FALSE, FALSE, 0);
    }
    GtkWidget *winlist = (GtkWidget *) g_object_get_data(G_OBJECT(hbox), "held-winlist");
    if (winlist != nullptr) {
        // Widgets packed from the end fill the row from the right, so the window list goes in
        // first to stand at the far edge, with the finder to its left.
        gtk_box_pack_end(GTK_BOX(hbox), winlist, FALSE, FALSE, 0);
    }
    if (vwin->finder != nullptr) {
        gtk_box_pack_end(GTK_BOX(hbox), vwin->finder, FALSE, FALSE, 5);
    }
    // Must follow the packing: the row now has its own references, whereas dropping the held ones
    // earlier could destroy the widgets before they are back.
    release_held(hbox);
    gtk_widget_show_all(hbox);
}
