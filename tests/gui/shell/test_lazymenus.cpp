// Menus made a menu at a time: before a menu's items exist its paths
// answer as they will, its shortcuts work and items can be added to it;
// once made, the menu bar is the one the whole description gives at once.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "lazymenus.h"

namespace {

// Builds the same menu bar twice, once with a plain GtkUIManager and once lazily, and requires the
// two to agree. A menu_window holds one such bar with its actions; describe turns a bar into lines
// of text, so that whole bars compare with one equality, and made uses the same listing to tell
// whether a menu has been filled. The tests first ask what must work while menus are still unmade,
// paths and shortcuts, and then make them in different ways.
const char *description = R"(<ui><menubar name="menubar">
  <menu action="File">
    <menuitem action="Open"/>
    <separator/>
    <menu action="Recent"><placeholder name="RecentList"/></menu>
    <menuitem action="Quit"/>
  </menu>
  <menu action="Edit">
    <menuitem action="Copy" name="CopyItem"/>
    <menu action="Nothing"/>
    <separator name="sep1"/>
    <menuitem action="Gone"/>
  </menu>
  <menu action="Help"><menuitem action="About"/></menu>
</menubar></ui>)";

// Shared by all the callbacks, so a test sets it to 0 before each key; it tells how many actions
// ran, not which.
int activations = 0;

void count(GtkAction *, gpointer)
{
    activations++;
}

// Entries without a callback are the menus. Later is in no menu of the description, which leaves
// it free for a test to add, and Copy appears there under the item name CopyItem.
const GtkActionEntry entries[] = {
    {"File", nullptr, "_File", nullptr, nullptr, nullptr},
    {"Open", "gtk-open", "_Open...", "<control>O", nullptr, G_CALLBACK(count)},
    {"Recent", nullptr, "_Recent", nullptr, nullptr, nullptr},
    {"Quit", "gtk-quit", "_Quit", "<control>Q", nullptr, G_CALLBACK(count)},
    {"Edit", nullptr, "_Edit", nullptr, nullptr, nullptr},
    {"Copy", nullptr, "_Copy", "<control>C", nullptr, G_CALLBACK(count)},
    {"Nothing", nullptr, "_Nothing here", nullptr, nullptr, nullptr},
    {"Gone", nullptr, "_Gone", nullptr, nullptr, G_CALLBACK(count)},
    {"Help", nullptr, "_Help", nullptr, nullptr, nullptr},
    {"About", nullptr, "_About", "F1", nullptr, G_CALLBACK(count)},
    {"Later", nullptr, "_Later", nullptr, nullptr, G_CALLBACK(count)},
};

// A window with a menu bar made from the description, at once or lazily.
struct menu_window {
    GtkUIManager *ui;
    GtkActionGroup *group;
    GtkWidget *window;
    // Borrowed: the window holds the menu bar once it is added, so the destructor does not release
    // it.
    GtkWidget *menubar = nullptr;

    explicit menu_window(bool lazy)
        : ui(lazy ? lazy_ui_manager_new() : gtk_ui_manager_new()),
          group(gtk_action_group_new("Actions")), window(gtk_window_new(GTK_WINDOW_TOPLEVEL))
    {
        gtk_action_group_add_actions(group, entries, G_N_ELEMENTS(entries), nullptr);
        // The actions go in before the description, whose items refer to them by name.
        gtk_ui_manager_insert_action_group(ui, group, 0);
        // Shortcuts reach the actions through this accelerator group; without it on the window no
        // key would run anything.
        gtk_window_add_accel_group(GTK_WINDOW(window), gtk_ui_manager_get_accel_group(ui));
        GError *err = nullptr;
        if (lazy) {
            EXPECT_TRUE(lazy_ui_manager_add_menubar(ui, description, &err));
            menubar = lazy_ui_manager_top_widget(ui, "/menubar");
            lazy_ui_manager_watch(ui, window, menubar);
        } else {
            EXPECT_NE(gtk_ui_manager_add_ui_from_string(ui, description, -1, &err), 0u);
            menubar = gtk_ui_manager_get_widget(ui, "/menubar");
        }
        gtk_container_add(GTK_CONTAINER(window), menubar);
    }
    ~menu_window()
    {
        // The window goes first, while the manager and the actions behind its menu items still
        // exist.
        gtk_widget_destroy(window);
        g_object_unref(group);
        g_object_unref(ui);
    }
    GtkAction *action(const char *name) { return gtk_action_group_get_action(group, name); }
};

// Every item below the menu shell, with what the user sees of it.
void describe(GtkWidget *shell, const std::string &prefix, std::vector<std::string> &out)
{
    GList *kids = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList *l = kids; l != nullptr; l = l->next) {
        GtkWidget *w = GTK_WIDGET(l->data);
        // GtkUIManager puts tear-off items into its menus by itself; they are no part of the
        // description and are left out.
        if (GTK_IS_TEAROFF_MENU_ITEM(w)) {
            continue;
        }
        const char *label = GTK_IS_SEPARATOR_MENU_ITEM(w) ? "---" : gtk_menu_item_get_label(GTK_MENU_ITEM(w));
        const char *accel = gtk_menu_item_get_accel_path(GTK_MENU_ITEM(w));
        // State is spelled out after the label, so an insensitive item gets " off" and a hidden
        // one " hidden". Items of a submenu carry their parent's whole line in front, so a
        // difference in a menu shows in every line below it.
        std::string line = prefix + (label ? label : "") + (gtk_widget_get_visible(w) ? "" : " hidden") +
                           (gtk_widget_get_sensitive(w) ? "" : " off") + (accel ? std::string(" ") + accel : "");
        out.push_back(line);
        if (GtkWidget *sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) {
            describe(sub, line + " > ", out);
        }
    }
    // Frees the list alone; the widgets belong to the menu.
    g_list_free(kids);
}

std::vector<std::string> described(GtkWidget *menubar)
{
    std::vector<std::string> out;
    describe(menubar, "", out);
    return out;
}

void run_pending(void)
{
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

// A menu of the menu bar holds items made from the description.
bool made(menu_window &w, const char *top)
{
    // Looks the item up with lazy_ui_manager_top_widget because gtk_ui_manager_get_widget would
    // fill the menu and so change the very thing being asked about.
    GtkWidget *item = lazy_ui_manager_top_widget(w.ui, top);
    GtkWidget *sub = item != nullptr ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
    if (sub == nullptr) {
        return false;
    }
    std::vector<std::string> items;
    describe(sub, "", items);
    // One item is not enough: GtkUIManager gives a menu an item of its own that stands for an
    // empty menu.
    return items.size() > 1;
}

TEST(LazyMenus, PathsAnswerAsTheWholeMenuBarDoesWithoutMakingTheMenus)
{
    menu_window plain(false), lazy(true);
    const char *paths[] = {"/menubar/File/Open", "/menubar/File/Recent", "/menubar/Edit/CopyItem",
                           "/menubar/Edit/sep1", "/menubar/Edit/Nothing", "/menubar/Help/About",
                           "/menubar/File/Recent/RecentList", "/menubar/Help", "/menubar/Nowhere/At"};
    for (const char *p : paths) {
        GtkAction *a = gtk_ui_manager_get_action(plain.ui, p);
        GtkAction *b = gtk_ui_manager_get_action(lazy.ui, p);
        // Either both managers know the path or neither does, as with "/menubar/Nowhere/At". It is
        // an ASSERT because the names are read from both actions next.
        ASSERT_EQ(a == nullptr, b == nullptr) << p;
        if (a != nullptr) {
            EXPECT_STREQ(gtk_action_get_name(a), gtk_action_get_name(b)) << p;
        }
    }
    // Nine lookups, several of them inside File and Edit, must have left these menus unfilled.
    EXPECT_FALSE(made(lazy, "/menubar/File"));
    EXPECT_FALSE(made(lazy, "/menubar/Edit"));
    // a path the description lacks is settled by the menu itself
    EXPECT_EQ(gtk_ui_manager_get_action(lazy.ui, "/menubar/Edit/Copy"), nullptr);
    EXPECT_TRUE(made(lazy, "/menubar/Edit"));
}

TEST(LazyMenus, ShortcutsWorkBeforeTheirMenusAreMade)
{
    menu_window lazy(true);
    // Sensitivity belongs to the action, so it holds although the Quit item is not made yet.
    gtk_action_set_sensitive(lazy.action("Quit"), FALSE);
    struct {
        guint key;
        GdkModifierType mods;
        bool runs;
    } cases[] = {
        {GDK_KEY_o, GDK_CONTROL_MASK, true},
        {GDK_KEY_c, GDK_CONTROL_MASK, true},
        {GDK_KEY_F1, (GdkModifierType) 0, true},
        {GDK_KEY_q, GDK_CONTROL_MASK, false}, // insensitive
        {GDK_KEY_z, GDK_CONTROL_MASK, false}, // bound to nothing
    };
    for (const auto &c : cases) {
        activations = 0;
        gtk_accel_groups_activate(G_OBJECT(lazy.window), c.key, c.mods);
        EXPECT_EQ(activations, c.runs ? 1 : 0) << gdk_keyval_name(c.key);
    }
    EXPECT_FALSE(made(lazy, "/menubar/File"));
}

// Whatever makes the menus, the menu bar ends as the whole description
// makes it, with the state its actions were given meanwhile.
TEST(LazyMenus, MadeMenusAreTheWholeMenuBar)
{
    enum maker { WIDGET_PATHS, ADDED_ITEM, KEY_PRESS, IDLE };
    struct {
        const char *what;
        maker how;
        // When false, the menus have to be made without the window ever having been on screen.
        bool shown_first;
    } cases[] = {
        {"asking for widgets by path", WIDGET_PATHS, true},
        {"asking for widgets by path, window never shown", WIDGET_PATHS, false},
        {"adding an item to a menu", ADDED_ITEM, true},
        {"a key pressed in the window", KEY_PRESS, true},
        {"the main loop going idle", IDLE, true},
    };
    for (const auto &c : cases) {
        menu_window plain(false), lazy(true);
        for (menu_window *w : {&plain, &lazy}) {
            if (c.shown_first) {
                gtk_widget_show_all(w->window);
            }
            // Set before the lazy items exist, so they must take over the state of their actions
            // when they are made; the plain window gets the same changes on finished items.
            gtk_action_set_sensitive(w->action("Copy"), FALSE);
            gtk_action_set_visible(w->action("Gone"), FALSE);
        }
        switch (c.how) {
        case WIDGET_PATHS:
            // One path in each menu, so all three get filled. The path of Edit itself is enough;
            // no item inside it needs to be named.
            for (const char *p : {"/menubar/File/Open", "/menubar/Edit", "/menubar/Help/About"}) {
                EXPECT_NE(gtk_ui_manager_get_widget(lazy.ui, p), nullptr) << c.what << ": " << p;
            }
            break;
        case ADDED_ITEM:
            for (menu_window *w : {&plain, &lazy}) {
                // Help is filled before Later is added: the new item goes to the end of the menu,
                // so About has to be there already for the order to match. The call is made for
                // the plain manager too, whose menus are complete.
                lazy_ui_manager_fill_path(w->ui, "/menubar/Help");
                gtk_ui_manager_add_ui(w->ui, gtk_ui_manager_new_merge_id(w->ui), "/menubar/Help",
                                      "Later", "Later", GTK_UI_MANAGER_MENUITEM, FALSE);
                gtk_ui_manager_ensure_update(w->ui);
            }
            // Adding to Help says nothing about File and Edit, so the rest is made here before
            // whole bars are compared.
            lazy_ui_manager_fill_all(lazy.ui);
            break;
        case KEY_PRESS: {
            GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
            // The event needs a reference of its own, since gdk_event_free releases the window.
            // That window exists only because this case shows it first.
            ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(lazy.window)));
            // The key is bound to no action, so it is the key press itself that must make the
            // menus.
            ev->key.keyval = GDK_KEY_a;
            gtk_widget_event(lazy.window, ev);
            gdk_event_free(ev);
            break;
        }
        case IDLE:
            // Handling events until none are pending also lets idle work run, which is what fills
            // the menus in this case.
            run_pending();
            break;
        }
        EXPECT_EQ(described(lazy.menubar), described(plain.menubar)) << c.what;
    }
}

} // namespace
