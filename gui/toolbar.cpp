// Icons, the main toolbar, viewer toolbars and the text popup menus.
#include <cstdio>
#include <cstring>
#include <glib/gi18n.h>

#include "toolbar.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gui_stubs_gui5.h"
#include "gui_stubs_gui6.h"
#include "notyet.h"
#include "session.h"
#include "settings.h"
#include "sikvo.h"
#include "toolbar_pixmaps.h"
#include "tabwin.h"

// Registers the program's icons with GTK under stock ids and builds toolbars from tables of
// tool_item rows that name those ids. sikvo_stock_icons_init has to run before the first toolbar
// is made, because it settles toolbar_icon_size, which sikvo_toolbar_new reads, and fills the
// factory in which the ids are looked up. add_mainwin_toolbar turns mainbar_items into buttons,
// each wired to a tbar_ handler that gets the main window's record as data. vwin_pack_toolbar
// works the other way round: it takes a toolbar already stored in a window record and finds the
// right place for it in that window.
GtkIconSize toolbar_icon_size = GTK_ICON_SIZE_MENU;

namespace {

// Non-null once the icons are set up, which is also how sikvo_stock_icons_init knows that it has
// run.
GtkIconFactory *sikvo_factory = nullptr;

// fname is the bare file name: register_png_stock adds the size folder, the optional dark suffix
// and ".png".
struct png_stock {
    const char *fname;
    const char *id;
    int flags;
};

// Bits for png_stock.flags. STOCK_SMALL_TOO asks for a separate 16x16 image beside the 24x24 one,
// and STOCK_DARK_TOO says that a "_dk" image exists for dark themes.
enum { STOCK_SMALL_TOO = 1, STOCK_DARK_TOO = 2 };

const png_stock png_stocks[] = {
    {"calc", "sikvo-calc", 0},
    {"database", "sikvo-db", 0},
    {"fx", "sikvo-func", STOCK_DARK_TOO},
    {"betahat", "sikvo-model", STOCK_DARK_TOO},
    {"iconview", "sikvo-icons", 0},
    {"console", "sikvo-console", 0},
    {"plot", "sikvo-scatter", 0},
    {"winlist", "sikvo-winlist", 0},
    {"bundle", "sikvo-bundle", STOCK_SMALL_TOO},
    {"alpha", "sikvo-alpha", 0},
    {"tex", "sikvo-tex", 0},
    {"bigger", "sikvo-bigger", 0},
    {"smaller", "sikvo-smaller", 0},
    {"menu", "sikvo-menu", 0},
    {"tools", "sikvo-tools", 0},
    {"dbnomics", "sikvo-dbnomics", STOCK_SMALL_TOO},
    {"fcast", "sikvo-fcast", 0},
    {"heatmap", "sikvo-hmap", 0},
    {"pushpin", "sikvo-pin", 0},
    {"mail", "sikvo-mail", STOCK_SMALL_TOO},
    {"pdf", "sikvo-pdf", STOCK_SMALL_TOO},
    {"split_h", "sikvo-split-h", 0},
    {"join_h", "sikvo-join-h", 0},
    {"split_v", "sikvo-split-v", 0},
    {"join_v", "sikvo-join-v", 0},
    {"boxplot", "sikvo-boxplot", 0},
    {"tsplot", "sikvo-tsplot", 0},
    {"coeffplot", "sikvo-coeffplot", 0},
    {"book", "sikvo-book", 0},
    {"query", "sikvo-query", 0},
};

struct xpm_stock {
    const char **xpm;
    const char *id;
};

const xpm_stock xpm_stocks[] = {
    {xpm_en, "sikvo-en"},
    {xpm_sikvo, "sikvo-sikvo"},
    {xpm_table, "sikvo-table"},
    {xpm_page, "sikvo-page"},
    {xpm_close, "sikvo-close"},
    {xpm_eye, "sikvo-eye"},
    {xpm_eye_off, "sikvo-eye-off"},
    {xpm_markdown, "sikvo-markdown"},
};

// A sizing of 2 forces big icons and 1 forces small ones; other values leave the choice to the
// monitor's pixel density.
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
    // A display need not have a primary monitor, so the first one stands in for it. With no
    // display or no monitor at all the icons stay small.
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

// Returns a pixbuf that the caller must unref, or nullptr after a message on stderr, so one
// missing image costs one icon and not the whole set.
GdkPixbuf *resource_pixbuf(const char *path)
{
    GError *err = nullptr;
    GdkPixbuf *pbuf = gdk_pixbuf_new_from_resource(path, &err);
    if (pbuf == nullptr) {
        fprintf(stderr, "Failed to load %s\n", path);
        g_clear_error(&err);
    }
    return pbuf;
}

void add_icon_source(GtkIconSet *set, GdkPixbuf *pbuf, GtkIconSize size)
{
    GtkIconSource *src = gtk_icon_source_new();
    gtk_icon_source_set_pixbuf(src, pbuf);
    gtk_icon_source_set_size(src, size);
    // A new source matches every size by default. Turning that off ties the pixbuf to the one size
    // given, so the two images of a set don't compete.
    gtk_icon_source_set_size_wildcarded(src, FALSE);
    gtk_icon_set_add_source(set, src);
    // The icon set keeps its own copy of the source, so this one can go.
    gtk_icon_source_free(src);
}

// Builds the resource path from the row and the two switches. The "fx" row with big and dark set
// gives "/sikvo/icons/24x24/fx_dk.png"; "calc" has no dark flag and gives
// "/sikvo/icons/24x24/calc.png" in either theme.
void register_png_stock(const png_stock &row, bool big, bool dark)
{
    gchar *file = g_strdup_printf("%s%s", row.fname,
                                  dark && (row.flags & STOCK_DARK_TOO) ? "_dk.png" : ".png");
    gchar *path = g_strdup_printf("/sikvo/icons/%s/%s", big ? "24x24" : "16x16", file);
    GdkPixbuf *pbuf = resource_pixbuf(path);
    if (pbuf != nullptr) {
        GtkIconSet *set = nullptr;
        GdkPixbuf *small = nullptr;
        // Only needed with big icons: otherwise the image loaded above is already the 16x16 one.
        if (big && (row.flags & STOCK_SMALL_TOO)) {
            gchar *spath = g_strdup_printf("/sikvo/icons/16x16/%s", file);
            small = resource_pixbuf(spath);
            g_free(spath);
        }
        // With both images, toolbars get the large one and menus the small one, each at its own
        // size. With one image, or when the small one failed to load, GTK scales the single pixbuf
        // to whatever size is asked for.
        if (small != nullptr) {
            set = gtk_icon_set_new();
            add_icon_source(set, pbuf, toolbar_icon_size);
            add_icon_source(set, small, GTK_ICON_SIZE_MENU);
            g_object_unref(small);
        } else {
            set = gtk_icon_set_new_from_pixbuf(pbuf);
        }
        gtk_icon_factory_add(sikvo_factory, row.id, set);
        // The factory holds its own reference to the set, and the set to its pixbufs, so the local
        // references are dropped here.
        gtk_icon_set_unref(set);
        g_object_unref(pbuf);
    }
    g_free(path);
    g_free(file);
}

void register_png_stocks(bool big)
{
    // Folder and file name are joined as they are, so sikvo_home() must end in a path separator.
    gchar *fname = g_strdup_printf("%ssikvo-icons.gresource", sikvo_home());
    GError *err = nullptr;
    GResource *res = g_resource_load(fname, &err);
    g_free(fname);
    if (res == nullptr) {
        fprintf(stderr, "g_resource_load: failed to load icons\n");
        g_clear_error(&err);
        // Without the bundle the PNG ids stay unregistered, but start-up goes on and the XPM icons
        // are still added.
        return;
    }
    // Resource paths can be looked up only while the bundle is registered, so the loop must stay
    // between this call and the unregister below. The pixbufs outlive the bundle.
    g_resources_register(res);
    bool dark = dark_theme_active() != 0;
    for (const png_stock &row : png_stocks) {
        register_png_stock(row, big, dark);
    }
    g_resources_unregister(res);
    g_resource_unref(res);
}

// These images are compiled into the program, so they do not depend on the resource bundle and
// have a single size that GTK scales.
void register_xpm_stocks(void)
{
    for (const xpm_stock &row : xpm_stocks) {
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
    // The result is only text for the tooltip; nothing here binds the keys. Rows are told apart by
    // their code, except for find-and-replace, which is recognised by its icon name.
    switch (row->code) {
    case 1: return "Ctrl+S";
    case 5: return "Ctrl+R";
    case 6: return "Ctrl+C";
    case 31: return "Ctrl+F";
    case 39: return "Ctrl+L";
    default: break;
    }
    if (row->icon != nullptr && strcmp(row->icon, "gtk-find-and-replace") == 0) {
        return "Ctrl+H";
    }
    return nullptr;
}

// ---- the main window's toolbar ----

bool have_data_or_warn(void)
{
    if (data_status == 0) {
        warnbox(_("Please open a data file first"));
        return false;
    }
    return true;
}

void tbar_calc(GtkWidget *, gpointer)
{
    // one argument, no shell: the setting names a program, not a command
    gchar *argv[] = {calculator, nullptr};
    GError *err = nullptr;
    // The program is looked up in PATH and not waited for. Only a failure to start it is reported
    // here.
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       &err)) {
        errbox_printf("%s", err->message);
        g_clear_error(&err);
    }
}

void tbar_new_script(GtkWidget *, gpointer)
{
    do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr);
}

void tbar_show_console(GtkWidget *, gpointer)
{
    sikvo_console();
}

void tbar_iconview(GtkWidget *, gpointer)
{
    view_session(nullptr, nullptr);
}

void tbar_packages(GtkWidget *, gpointer)
{
    not_available_yet(_("function packages"));
}

void tbar_command_ref(GtkWidget *, gpointer)
{
    not_available_yet(_("command reference"));
}

void tbar_find(GtkWidget *, gpointer)
{
    if (have_data_or_warn()) {
        listbox_find(nullptr, mdata);
    }
}

void tbar_xy_graph(GtkWidget *, gpointer)
{
    if (!have_data_or_warn()) {
        return;
    }
    // dataset is read only after the guard above has passed. When v is 2 the active variable is
    // plotted directly, with no choice to offer.
    if (dataset->v == 2) {
        do_graph_var(mdata_active_var());
    } else {
        not_available_yet(_("X-Y graph"));
    }
}

void tbar_model(GtkWidget *, gpointer)
{
    if (have_data_or_warn()) {
        not_available_yet(_("sikvo: specify model"));
    }
}

void tbar_databases(GtkWidget *, gpointer)
{
    not_available_yet(_("databases"));
}

void tbar_open_data(GtkWidget *, gpointer)
{
    not_available_yet(_("open dataset"));
}

// Each row gives tooltip, icon id, handler and code; the order here is the order on the bar. N_
// only marks the tips for translation, and the lookup happens when the tooltip is set.
const tool_item mainbar_items[] = {
    {N_("launch calculator"), "sikvo-calc", G_CALLBACK(tbar_calc), 0},
    {N_("new script"), "gtk-edit", G_CALLBACK(tbar_new_script), 0},
    {N_("open sikvo console"), "sikvo-console", G_CALLBACK(tbar_show_console), 1},
    {N_("session icon view"), "sikvo-icons", G_CALLBACK(tbar_iconview), 0},
    {N_("function packages"), "sikvo-func", G_CALLBACK(tbar_packages), 0},
    {N_("command reference"), "gtk-help", G_CALLBACK(tbar_command_ref), 0},
    {N_("find series"), "gtk-find", G_CALLBACK(tbar_find), 0},
    {N_("X-Y graph"), "sikvo-scatter", G_CALLBACK(tbar_xy_graph), 0},
    {N_("OLS model"), "sikvo-model", G_CALLBACK(tbar_model), 0},
    {N_("databases"), "sikvo-db", G_CALLBACK(tbar_databases), 0},
    {N_("open dataset"), "gtk-open", G_CALLBACK(tbar_open_data), 0},
};

} // namespace

// Works out how wide a 16-pixel icon would be in millimetres and asks for bigger icons below 2.8.
// A 309 mm monitor with 1920 pixels gives 309 * 16 / 1920 = 2.575, so the answer is 1; at 527 mm
// it is about 4.39 and the answer is 0. The early return avoids a division by zero.
int icons_bigger_for_monitor(int width_mm, int screen_width_px)
{
    if (screen_width_px <= 0) {
        return 0;
    }
    return (double) width_mm * 16.0 / screen_width_px < 2.8;
}

void sikvo_stock_icons_init(void)
{
    // A second call changes nothing, so the icon size cannot shift under toolbars that already
    // exist.
    if (sikvo_factory != nullptr) {
        return;
    }
    bool big = use_big_icons();
    fprintf(stderr, " icons: bigger = %d\n", big ? 1 : 0);
    // Must come before the PNG icons are registered, since register_png_stock attaches the large
    // images to this size.
    if (big) {
        toolbar_icon_size = GTK_ICON_SIZE_LARGE_TOOLBAR;
    }
    sikvo_factory = gtk_icon_factory_new();
    register_png_stocks(big);
    register_xpm_stocks();
    gtk_icon_factory_add_default(sikvo_factory);
}

// Only whether sibling is null matters here: a toolbar without one gets the name that the
// borderless style rule selects.
GtkWidget *sikvo_toolbar_new(GtkWidget *sibling)
{
    GtkWidget *tb = gtk_toolbar_new();
    gtk_toolbar_set_icon_size(GTK_TOOLBAR(tb), toolbar_icon_size);
    gtk_toolbar_set_style(GTK_TOOLBAR(tb), GTK_TOOLBAR_ICONS);
    gtk_toolbar_set_show_arrow(GTK_TOOLBAR(tb), FALSE);
    if (sibling == nullptr) {
        // The rule is installed for the whole screen and matches by widget name, so adding it once
        // also covers the toolbars made later.
        static bool styled = false;
        gtk_widget_set_name(tb, "sikvo_toolbar");
        if (!styled) {
            GtkCssProvider *css = gtk_css_provider_new();
            gtk_css_provider_load_from_data(css, "#sikvo_toolbar { border-style: none; "
                                                 "box-shadow: none; }", -1, nullptr);
            gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                      GTK_STYLE_PROVIDER(css),
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            // The screen keeps its own reference to the provider.
            g_object_unref(css);
            styled = true;
        }
    }
    return tb;
}

// Translates the tip and appends the shortcut if there is one: a row with code 5 gets a tooltip
// ending in " (Ctrl+R)".
void sikvo_tool_item_set_tip(GtkWidget *item, const tool_item *row)
{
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

// The handler is the func argument and not row->func, so a caller can pass nullptr and connect the
// returned button itself. A pos of -1 appends, and other values are positions on the bar.
GtkWidget *sikvo_toolbar_insert(GtkWidget *tbar, const tool_item *row, GCallback func,
                                gpointer data, gint pos)
{
    GtkToolItem *button = gtk_tool_button_new(nullptr, nullptr);
    gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(button), row->icon);
    sikvo_tool_item_set_tip(GTK_WIDGET(button), row);
    if (func != nullptr) {
        g_signal_connect(button, "clicked", func, data);
    }
    // Sets a minimum width of 30 pixels and leaves the height to GTK.
    gtk_widget_set_size_request(GTK_WIDGET(button), 30, -1);
    gtk_toolbar_insert(GTK_TOOLBAR(tbar), button, pos);
    return GTK_WIDGET(button);
}

void add_mainwin_toolbar(GtkWidget *vbox)
{
    if (mdata == nullptr) {
        return;
    }
    mdata->toolbar = sikvo_toolbar_new(nullptr);
    for (const tool_item &row : mainbar_items) {
        // Code 1 marks the console row. With swallow set the console lives inside the main window,
        // so a button to open it is left out.
        if (row.code == 1 && swallow) {
            continue;
        }
        sikvo_toolbar_insert(mdata->toolbar, &row, row.func, mdata, -1);
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(hbox), mdata->toolbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
}

void vwin_pack_toolbar(windata_t *vwin)
{
    if (vwin == nullptr || vwin->toolbar == nullptr) {
        return;
    }
    // A window with a host is a tab page: its toolbar is handed to the tab window code and no row
    // is made here.
    if (vwin->host_window != nullptr) {
        tabwin_register_toolbar(vwin);
        if (!(vwin->flags & VW_EMBEDDED)) {
            vwin_add_winlist(vwin);
        }
        return;
    }
    // A row kept from an earlier call is reused: its old contents are destroyed and the new
    // toolbar takes their place, which keeps the row's position in the window.
    GtkWidget *hbox = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toplevel), "top-hbox");
    if (hbox != nullptr) {
        // The list is a separate copy, so destroying children while walking it is fine. It must be
        // freed, but its widgets belong to the box.
        GList *kids = gtk_container_get_children(GTK_CONTAINER(hbox));
        for (GList *l = kids; l != nullptr; l = l->next) {
            if (GTK_IS_SPINNER(l->data)) {
                gtk_spinner_stop(GTK_SPINNER(l->data));
            }
            gtk_widget_destroy(GTK_WIDGET(l->data));
        }
        g_list_free(kids);
        // The old children are gone, so this key is cleared as well and later lookups on the row
        // find nothing under it.
        g_object_set_data(G_OBJECT(hbox), "winlist", nullptr);
        gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, FALSE, FALSE, 0);
    } else {
        hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_set_spacing(GTK_BOX(vwin->vbox), 0);
        gtk_box_pack_start(GTK_BOX(vwin->vbox), hbox, FALSE, FALSE, 0);
        // For these roles the toolbar expands to fill the row; for others it takes only its
        // natural width.
        bool menubar = vwin->role == VAR || vwin->role == VECM || vwin->role == MODEL_WINDOW;
        gtk_box_pack_start(GTK_BOX(hbox), vwin->toolbar, menubar, menubar, 0);
        // Remembered so that a later call for the same window takes the reuse branch above.
        if (vwin->role == SCRIPT_OUTPUT) {
            g_object_set_data(G_OBJECT(vwin->toplevel), "top-hbox", hbox);
        }
        // Packing puts the row last, so in a tab it is moved above whatever the page already
        // holds.
        if (vwin->flags & VW_IN_TAB) {
            gtk_box_reorder_child(GTK_BOX(vwin->vbox), hbox, 0);
        }
    }
    if (!(vwin->flags & VW_EMBEDDED)) {
        vwin_add_winlist(vwin);
    }
    // The embedded console has no title bar of its own, so a label at the left end of the row
    // names it.
    if (vwin->role == CONSOLE && (vwin->flags & VW_EMBEDDED)) {
        GtkWidget *label = gtk_label_new(_("sikvo console"));
        gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 5);
        gtk_box_reorder_child(GTK_BOX(hbox), label, 0);
    }
    gtk_widget_show_all(hbox);
}
