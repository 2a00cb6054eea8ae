// Menus through the UI manager: switching items on and off, tooltips, and
// the menu bars of windows with the items merged into them afterwards.
#include <cstdio>
#include <cstring>
#include <glib/gi18n.h>
#include <string>
#include <unordered_map>

#include "lazymenus.h"
#include "menustate.h"
#include "winstack.h"

// Sensitivity is set on the action, not on a widget, so a menu item and a tool button that share
// the action change together. A null manager is ignored silently, while a path without an action
// is reported on stderr, which is where a mistyped path shows up.
void flip(GtkUIManager *ui, const char *path, gboolean s)
{
    if (ui == nullptr) {
        return;
    }
    GtkAction *a = gtk_ui_manager_get_action(ui, path);
    if (a != nullptr) {
        gtk_action_set_sensitive(a, s);
    } else {
        fprintf(stderr, "Failed to flip state of \"%s\"\n", path);
    }
}

// Unlike flip, this works on the widget at the path, so other widgets of the same action keep
// their own tooltip. The tip is translated here; callers pass the untranslated message. A path
// with no widget is skipped without a message.
void menu_item_set_tooltip(GtkUIManager *ui, const char *path, const char *tip)
{
    if (ui == nullptr) {
        return;
    }
    GtkWidget *w = gtk_ui_manager_get_widget(ui, path);
    if (w != nullptr) {
        gtk_widget_set_tooltip_text(w, _(tip));
    }
}

// Clears the four optional fields. The name and label are left as they were, so the caller has to
// fill them in before the entry is added to a group.
void action_entry_init(GtkActionEntry *entry)
{
    entry->stock_id = nullptr;
    entry->accelerator = nullptr;
    entry->tooltip = nullptr;
    entry->callback = nullptr;
}

// As gtk_action_group_add_actions, but the icon theme is asked once per
// distinct stock id, not once per entry: the main window's table repeats
// a few ids many times.
void action_group_add_entries(GtkActionGroup *group, const GtkActionEntry *entries, guint n,
                              gpointer data)
{
    GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gdk_screen_get_default());
    // Remembers the theme's answer by stock id. For entries with the ids A, B, A the theme is
    // asked twice, and the third entry is served from the map.
    std::unordered_map<std::string, bool> themed;
    for (guint i = 0; i < n; i++) {
        const GtkActionEntry &e = entries[i];
        // UI definitions find actions by name, so a name may occur once in a group. The first
        // entry wins; a later one is dropped with a warning and the loop goes on.
        if (gtk_action_group_get_action(group, e.name) != nullptr) {
            g_warning("Refusing to add non-unique action '%s' to action group '%s'", e.name,
                      gtk_action_group_get_name(group));
            continue;
        }
        GtkAction *a = gtk_action_new(e.name, gtk_action_group_translate_string(group, e.label),
                                      gtk_action_group_translate_string(group, e.tooltip),
                                      nullptr);
        if (e.stock_id != nullptr) {
            g_object_set(a, "stock-id", e.stock_id, nullptr);
            auto it = themed.find(e.stock_id);
            if (it == themed.end()) {
                it = themed.emplace(e.stock_id, gtk_icon_theme_has_icon(theme, e.stock_id)).first;
            }
            // An id that the icon theme does not know keeps its stock-id alone, so the icon name
            // is not set to something that cannot be drawn.
            if (it->second) {
                g_object_set(a, "icon-name", e.stock_id, nullptr);
            }
        }
        if (e.callback != nullptr) {
            g_signal_connect(a, "activate", e.callback, data);
        }
        // after the stock id, so that a stock accelerator applies
        gtk_action_group_add_action_with_accel(group, a, e.accelerator);
        // The group took its own reference when the action was added; this drops the one from
        // gtk_action_new.
        g_object_unref(a);
    }
}

// ---- window menus through the UI manager ----

namespace {

// Shared by all windows and not reset here, so the group names made in vwin_menu_add_menu stay
// distinct: NewMenu0, then NewMenu1, and so on.
int n_added_menus = 0;

// Returns the first group of that name, or null. Both the list and the group belong to the
// manager, so the caller must not free or unref them.
GtkActionGroup *find_action_group(GtkUIManager *ui, const char *name)
{
    for (GList *l = gtk_ui_manager_get_action_groups(ui); l != nullptr; l = l->next) {
        if (strcmp(gtk_action_group_get_name(GTK_ACTION_GROUP(l->data)), name) == 0) {
            return GTK_ACTION_GROUP(l->data);
        }
    }
    return nullptr;
}

// The translation domain has to be set before entries are added, because the group translates
// labels and tooltips at that moment. The caller holds the reference until insert_group gives it
// up.
GtkActionGroup *window_action_group(const char *name)
{
    GtkActionGroup *group = gtk_action_group_new(name);
    gtk_action_group_set_translation_domain(group, "sikvo");
    return group;
}

// Inserts a new group at the front; the manager keeps the only reference.
void insert_group(GtkUIManager *ui, GtkActionGroup *group)
{
    gtk_ui_manager_insert_action_group(ui, group, 0);
    g_object_unref(group);
}

// The manager attaches an item to a node that is already in its tree, so the lazy filling of the
// path must come first. The name serves both as node name and as action name; the final FALSE
// appends the item after its siblings.
void merge_at(GtkUIManager *ui, guint id, const gchar *path, const gchar *name,
              GtkUIManagerItemType type)
{
    lazy_ui_manager_fill_path(ui, path);
    gtk_ui_manager_add_ui(ui, id, path, name, name, type, FALSE);
}

} // namespace

// Builds the manager in dependency order: actions, their group, the window's shortcuts, then the
// menu text that refers to the actions. The menu bar widget is fetched last, when there is
// something to build it from. Menu text that does not parse is logged and the function still
// returns 0.
int vwin_add_ui(windata_t *vwin, GtkActionEntry *entries, gint n_entries, const gchar *ui_info)
{
    GtkActionGroup *group = window_action_group("MyActions");
    gtk_action_group_add_actions(group, entries, n_entries, vwin);
    vwin->ui = gtk_ui_manager_new();
    insert_group(vwin->ui, group);
    gtk_window_add_accel_group(GTK_WINDOW(vwin->toplevel),
                               gtk_ui_manager_get_accel_group(vwin->ui));
    GError *err = nullptr;
    gtk_ui_manager_add_ui_from_string(vwin->ui, ui_info, -1, &err);
    if (err != nullptr) {
        g_message("building menus failed: %s", err->message);
        g_error_free(err);
    }
    vwin->toolbar = gtk_ui_manager_get_widget(vwin->ui, "/menubar");
    return 0;
}

// Items added later share one group, "AdHoc", made on the first call and reused afterwards, so
// entry names must be new to that group. The whole batch gets one merge id, with which the caller
// can take its items out of the menus again.
guint vwin_menu_add_items(windata_t *vwin, const gchar *path, GtkActionEntry *entries, int n)
{
    GtkActionGroup *group = find_action_group(vwin->ui, "AdHoc");
    bool made = group == nullptr;
    if (made) {
        group = window_action_group("AdHoc");
    }
    gtk_action_group_add_actions(group, entries, n, vwin);
    if (made) {
        insert_group(vwin->ui, group);
    }
    guint id = gtk_ui_manager_new_merge_id(vwin->ui);
    for (int i = 0; i < n; i++) {
        merge_at(vwin->ui, id, path, entries[i].name, GTK_UI_MANAGER_MENUITEM);
    }
    return id;
}

guint vwin_menu_add_item(windata_t *vwin, const gchar *path, GtkActionEntry *entry)
{
    return vwin_menu_add_items(vwin, path, entry, 1);
}

// Each call makes its own group, and its entries exclude one another. The entry whose value equals
// deflt starts out active. GTK connects the callback to the "changed" signal of the first action,
// so it runs once per change, not once per entry.
guint vwin_menu_add_radios(windata_t *vwin, const gchar *path, GtkRadioActionEntry *entries,
                           int n, int deflt, GCallback callback)
{
    GtkActionGroup *group = window_action_group("Radios");
    gtk_action_group_add_radio_actions(group, entries, n, deflt, callback, vwin);
    insert_group(vwin->ui, group);
    guint id = gtk_ui_manager_new_merge_id(vwin->ui);
    for (int i = 0; i < n; i++) {
        merge_at(vwin->ui, id, path, entries[i].name, GTK_UI_MANAGER_MENUITEM);
    }
    return id;
}

guint vwin_menu_add_menu(windata_t *vwin, const gchar *path, GtkActionEntry *entry)
{
    gchar *gname = g_strdup_printf("NewMenu%d", n_added_menus++);
    // The group copies its name, so the string can be freed right after this.
    GtkActionGroup *group = window_action_group(gname);
    g_free(gname);
    gtk_action_group_add_actions(group, entry, 1, vwin);
    insert_group(vwin->ui, group);
    guint id = gtk_ui_manager_new_merge_id(vwin->ui);
    merge_at(vwin->ui, id, path, entry->name, GTK_UI_MANAGER_MENU);
    return id;
}

// A separator needs neither a name nor an action. Its merge id is not returned, so callers have no
// handle for removing it.
void vwin_menu_add_separator(windata_t *vwin, const gchar *path)
{
    guint id = gtk_ui_manager_new_merge_id(vwin->ui);
    lazy_ui_manager_fill_path(vwin->ui, path);
    gtk_ui_manager_add_ui(vwin->ui, id, path, nullptr, nullptr, GTK_UI_MANAGER_SEPARATOR, FALSE);
}

guint vwin_menu_add_item_unique(windata_t *vwin, const gchar *aname, const gchar *path,
                                GtkActionEntry *entry)
{
    // The search is repeated until no group of this name is left, so the new entry cannot be
    // hidden by an older action. Removing a group drops the manager's reference to it.
    for (GtkActionGroup *old; (old = find_action_group(vwin->ui, aname)) != nullptr;) {
        gtk_ui_manager_remove_action_group(vwin->ui, old);
    }
    GtkActionGroup *group = window_action_group(aname);
    gtk_action_group_add_actions(group, entry, 1, vwin);
    guint id = gtk_ui_manager_new_merge_id(vwin->ui);
    // Merging before the group is inserted works because the manager builds widgets later, on idle
    // or at the next lookup, when the action can be found.
    merge_at(vwin->ui, id, path, entry->name, GTK_UI_MANAGER_MENUITEM);
    insert_group(vwin->ui, group);
    return id;
}
