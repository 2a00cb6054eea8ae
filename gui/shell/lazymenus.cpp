// The main window's menu bar, made a menu at a time. Making the items of
// every menu (a few hundred widgets) is most of what the window costs to
// put up; the top-level items are enough for the first frame.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "lazymenus.h"

namespace {

// One top-level menu whose items are held back.
struct held_menu {
    std::string path;                 // "/menubar/File"
    std::string action;               // the top-level item's action
    // Holds the enclosing elements' tags as well as the items, so it can be given to the manager
    // by itself and merges into the menu already there.
    std::string xml;                  // the description of its items
    std::vector<std::string> actions; // of the items, for their accelerators
    bool hide_if_empty = true;        // the top-level action's own setting
    // Goes to false once, in fill_menu(). The entry itself stays in the list.
    bool held = true;
};

// One per manager. Entries in menus are not removed or reordered, because paths refers to them by
// index.
struct lazy_state {
    std::vector<held_menu> menus;
    std::unordered_map<std::string, std::pair<size_t, std::string>> paths; // -> menu, action
    lazy_fill_func on_fill = nullptr;
    gpointer on_fill_data = nullptr;
    // Source id of the pending idle call, or 0 when there is none.
    guint idle = 0;
    // A weak pointer, so GLib sets it to null when the window goes away.
    GtkWidget *window = nullptr; // the window the menu bar is in, once known
};

} // namespace

// The parent must come first for the GObject casts to work. The state is made in the instance init
// and deleted in lazy_finalize().
struct LazyUIManager {
    GtkUIManager parent;
    lazy_state *state;
};

struct LazyUIManagerClass {
    GtkUIManagerClass parent_class;
};

G_DEFINE_TYPE(LazyUIManager, lazy_ui_manager, GTK_TYPE_UI_MANAGER)

#define LAZY_IS_UI_MANAGER(o) G_TYPE_CHECK_INSTANCE_TYPE((o), lazy_ui_manager_get_type())

namespace {

// Gives null for a null or ordinary GtkUIManager, which lets the public functions below accept
// one.
lazy_state *state_of(GtkUIManager *ui)
{
    return ui != nullptr && LAZY_IS_UI_MANAGER(ui) ? ((LazyUIManager *) ui)->state : nullptr;
}

// Groups are searched in the manager's order, so the first one holding the name wins.
GtkAction *find_action(GtkUIManager *ui, const std::string &name)
{
    for (GList *l = gtk_ui_manager_get_action_groups(ui); l != nullptr; l = l->next) {
        if (GtkAction *a = gtk_action_group_get_action(GTK_ACTION_GROUP(l->data), name.c_str())) {
            return a;
        }
    }
    return nullptr;
}

GtkAction *top_action(GtkUIManager *ui, const held_menu &m)
{
    return m.action.empty() ? nullptr : find_action(ui, m.action);
}

// Undoes gtk_widget_show_all() for items whose action is not visible, going down through the
// sub-menus. Items without an action, such as plain separators, stay shown.
void hide_hidden_actions(GtkWidget *item)
{
    GtkAction *a = gtk_activatable_get_related_action(GTK_ACTIVATABLE(item));
    if (a != nullptr && !gtk_action_get_visible(a)) {
        gtk_widget_hide(item);
    }
    GtkWidget *sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    if (sub == nullptr) {
        return;
    }
    GList *kids = gtk_container_get_children(GTK_CONTAINER(sub));
    for (GList *l = kids; l != nullptr; l = l->next) {
        if (GTK_IS_MENU_ITEM(l->data)) {
            hide_hidden_actions(GTK_WIDGET(l->data));
        }
    }
    // The list belongs to the caller, but the widgets in it do not.
    g_list_free(kids);
}

void fill_menu(GtkUIManager *ui, lazy_state *st, size_t i)
{
    held_menu &m = st->menus[i];
    if (!m.held) {
        return;
    }
    // Cleared before anything else, since the update or the callback below may ask for a path in
    // this menu and come back here; the second call then returns at once.
    m.held = false;
    // The setting was forced off while the menu waited. It goes back before the items are added,
    // so a menu that ends up empty is treated as its action asked.
    if (GtkAction *a = top_action(ui, m)) {
        g_object_set(a, "hide-if-empty", (gboolean) m.hide_if_empty, nullptr);
    }
    GError *err = nullptr;
    // A failure is only logged: the menu is no longer held, so it is not tried again.
    if (gtk_ui_manager_add_ui_from_string(ui, m.xml.c_str(), -1, &err) == 0) {
        g_message("building menus failed: %s", err->message);
        g_error_free(err);
    }
    // The manager would otherwise make the widgets in a later idle call, and the callback would
    // find none.
    gtk_ui_manager_ensure_update(ui);
    if (st->on_fill != nullptr) {
        // The callback gets the last part of the path: "/menubar/File" gives "File".
        std::string top = m.path.substr(m.path.rfind('/') + 1);
        st->on_fill(ui, top.c_str(), st->on_fill_data);
    }
    // Showing the window showed every item in its menus, empty sub-menus
    // included: a menu made later looks as it would have then, less the
    // items of actions hidden since.
    if (st->window != nullptr && gtk_widget_get_visible(st->window)) {
        GtkUIManagerClass *parent = GTK_UI_MANAGER_CLASS(lazy_ui_manager_parent_class);
        if (GtkWidget *item = parent->get_widget(ui, m.path.c_str())) {
            gtk_widget_show_all(item);
            hide_hidden_actions(item);
        }
    }
}

// The held menu that path names or lies in, or -1.
long held_menu_of(const lazy_state *st, const char *path)
{
    size_t n = strlen(path);
    for (size_t i = 0; i < st->menus.size(); i++) {
        const std::string &p = st->menus[i].path;
        // The character after the prefix must end the path or start a new part. "/menubar/File"
        // has 13 characters, so "/menubar/File/Open" matches with '/' at index 13, while
        // "/menubar/Files" does not. Plain "/menubar" is too short and fills nothing.
        if (st->menus[i].held && n >= p.size() && p.compare(0, p.size(), path, p.size()) == 0 &&
            (path[p.size()] == '\0' || path[p.size()] == '/')) {
            return (long) i;
        }
    }
    return -1;
}

GtkWidget *lazy_get_widget(GtkUIManager *ui, const gchar *path)
{
    // Filling comes first because the parent class knows nothing of held items and would find no
    // widget.
    lazy_ui_manager_fill_path(ui, path);
    return GTK_UI_MANAGER_CLASS(lazy_ui_manager_parent_class)->get_widget(ui, path);
}

// An item of a held menu is answered from the description, as the
// manager itself would once the menu is made: the first action of that
// name in the groups.
GtkAction *lazy_get_action(GtkUIManager *ui, const gchar *path)
{
    lazy_state *st = state_of(ui);
    auto it = st->paths.find(path);
    // Entries in paths outlive the filling, so the held flag decides whether they still count.
    if (it != st->paths.end() && st->menus[it->second.first].held) {
        return it->second.second.empty() ? nullptr : find_action(ui, it->second.second);
    }
    // A top-level menu has no entry of its own in paths, so asking for its action while it is held
    // fills it.
    lazy_ui_manager_fill_path(ui, path);
    return GTK_UI_MANAGER_CLASS(lazy_ui_manager_parent_class)->get_action(ui, path);
}

void lazy_finalize(GObject *obj)
{
    lazy_state *st = ((LazyUIManager *) obj)->state;
    // The idle call holds a bare pointer to this manager and must not run after it is gone.
    if (st->idle != 0) {
        g_source_remove(st->idle);
    }
    if (st->window != nullptr) {
        // GLib would otherwise write null into the deleted state when the window is destroyed
        // later.
        g_object_remove_weak_pointer(G_OBJECT(st->window), (gpointer *) &st->window);
    }
    delete st;
    G_OBJECT_CLASS(lazy_ui_manager_parent_class)->finalize(obj);
}

// ---- splitting the description ----

struct element {
    std::string open;  // the start tag as written back
    std::string name;  // the node's name, as the manager names it
    std::string kind;  // menubar, menu, menuitem...
};

// Working state of one parse. The skeleton collects the description with its top-level menus left
// empty, while their contents go to menus; add_menubar() then moves the results into the manager's
// state.
struct splitter {
    std::string skeleton;
    std::vector<element> stack;
    std::vector<held_menu> menus;
    std::unordered_map<std::string, std::pair<size_t, std::string>> paths;
    size_t held_depth = 0; // depth of the held menu's element, 0 outside one
};

std::string start_tag(const char *el, const gchar **names, const gchar **values)
{
    std::string s = std::string("<") + el;
    for (int i = 0; names[i] != nullptr; i++) {
        // The parser hands over values already unescaped, so they must be escaped again before
        // being written back as XML.
        gchar *v = g_markup_escape_text(values[i], -1);
        s += std::string(" ") + names[i] + "=\"" + v + "\"";
        g_free(v);
    }
    return s + ">";
}

const char *attr(const gchar **names, const gchar **values, const char *key)
{
    for (int i = 0; names[i] != nullptr; i++) {
        if (strcmp(names[i], key) == 0) {
            return values[i];
        }
    }
    return nullptr;
}

std::string path_of(const std::vector<element> &stack)
{
    std::string p;
    // Starts at 1 to leave out the root element: ui, menubar and File on the stack give
    // "/menubar/File".
    for (size_t i = 1; i < stack.size(); i++) {
        p += "/" + stack[i].name;
    }
    return p;
}

void on_start(GMarkupParseContext *, const gchar *el, const gchar **names, const gchar **values,
              gpointer data, GError **)
{
    auto *sp = (splitter *) data;
    const char *name = attr(names, values, "name");
    const char *action = attr(names, values, "action");
    element e{start_tag(el, names, values), name ? name : action ? action : el, el};
    // Tested before the push, while the back of the stack is still the parent. A menu directly
    // under a menubar is held; deeper ones become part of its contents.
    bool top = sp->held_depth == 0 && strcmp(el, "menu") == 0 && !sp->stack.empty() &&
               sp->stack.back().kind == "menubar";
    sp->stack.push_back(e);
    if (top) {
        held_menu m;
        m.path = path_of(sp->stack);
        m.action = action != nullptr ? action : "";
        // Copies the opening tags from the root down to this menu; on_end() writes the matching
        // closing tags.
        for (const element &a : sp->stack) {
            m.xml += a.open;
        }
        sp->menus.push_back(m);
        // Taken after the push, so it counts the menu itself: ui, menubar and menu make 3.
        sp->held_depth = sp->stack.size();
        sp->skeleton += e.open;
    } else if (sp->held_depth != 0) {
        held_menu &m = sp->menus.back();
        m.xml += e.open;
        if (action != nullptr) {
            m.actions.push_back(action);
        }
        // Elements with neither attribute, such as bare separators, would all share one path and
        // are left out.
        if (action != nullptr || name != nullptr) {
            sp->paths[path_of(sp->stack)] = {sp->menus.size() - 1, action ? action : ""};
        }
    } else {
        sp->skeleton += e.open;
    }
}

void on_end(GMarkupParseContext *, const gchar *el, gpointer data, GError **)
{
    auto *sp = (splitter *) data;
    std::string close = std::string("</") + el + ">";
    // The stack is popped last, so equal depths mean that the held menu itself is ending, not an
    // item in it.
    if (sp->held_depth != 0 && sp->stack.size() == sp->held_depth) {
        held_menu &m = sp->menus.back();
        // Closes from the innermost element out to the root, which completes the XML begun in
        // on_start().
        for (size_t i = sp->stack.size(); i > 0; i--) {
            m.xml += "</" + sp->stack[i - 1].kind + ">";
        }
        sp->held_depth = 0;
        sp->skeleton += close;
    } else if (sp->held_depth != 0) {
        sp->menus.back().xml += close;
    } else {
        sp->skeleton += close;
    }
    sp->stack.pop_back();
}

gboolean fill_all_idle(gpointer data)
{
    auto *ui = (GtkUIManager *) data;
    // The source ends with this call, so its id must be forgotten: finalize would try to remove it
    // again, and a later add_menubar() would not schedule a new one.
    state_of(ui)->idle = 0;
    lazy_ui_manager_fill_all(ui);
    return G_SOURCE_REMOVE;
}

// Fills the remaining menus before a key or button press is acted on, in case the idle call has
// not yet run. Returning FALSE lets the event go on as usual.
gboolean user_event(GtkWidget *, GdkEvent *ev, gpointer data)
{
    if (ev->type == GDK_KEY_PRESS || ev->type == GDK_BUTTON_PRESS) {
        lazy_ui_manager_fill_all((GtkUIManager *) data);
    }
    return FALSE;
}

} // namespace

static void lazy_ui_manager_class_init(LazyUIManagerClass *klass)
{
    // With the two lookups overridden, callers of the ordinary gtk_ui_manager_get_widget() and
    // get_action() get held menus filled without knowing of them.
    G_OBJECT_CLASS(klass)->finalize = lazy_finalize;
    GTK_UI_MANAGER_CLASS(klass)->get_widget = lazy_get_widget;
    GTK_UI_MANAGER_CLASS(klass)->get_action = lazy_get_action;
}

static void lazy_ui_manager_init(LazyUIManager *self)
{
    self->state = new lazy_state;
}

GtkUIManager *lazy_ui_manager_new(void)
{
    return GTK_UI_MANAGER(g_object_new(lazy_ui_manager_get_type(), nullptr));
}

// The action groups must be in the manager before this call, as actions that are not found are
// skipped when settings are saved and accelerators connected. On FALSE no menus have been added to
// the state.
gboolean lazy_ui_manager_add_menubar(GtkUIManager *ui, const char *xml, GError **err)
{
    lazy_state *st = state_of(ui);
    splitter sp;
    GMarkupParser parser = {on_start, on_end, nullptr, nullptr, nullptr};
    GMarkupParseContext *ctx = g_markup_parse_context_new(&parser, (GMarkupParseFlags) 0, &sp,
                                                          nullptr);
    gboolean ok = g_markup_parse_context_parse(ctx, xml, -1, err) &&
                  g_markup_parse_context_end_parse(ctx, err);
    g_markup_parse_context_free(ctx);
    if (!ok || gtk_ui_manager_add_ui_from_string(ui, sp.skeleton.c_str(), -1, err) == 0) {
        return FALSE;
    }
    size_t first = st->menus.size();
    for (held_menu &m : sp.menus) {
        st->menus.push_back(std::move(m));
    }
    for (auto &p : sp.paths) {
        // The parse numbers its menus from 0, so they are shifted past those of earlier calls:
        // with two already there, menu 0 becomes 2.
        st->paths[p.first] = {p.second.first + first, p.second.second};
    }
    GtkAccelGroup *accels = gtk_ui_manager_get_accel_group(ui);
    for (size_t i = first; i < st->menus.size(); i++) {
        held_menu &m = st->menus[i];
        // an empty menu is hidden; this one is only waiting for its items
        if (GtkAction *a = top_action(ui, m)) {
            gboolean hide = TRUE;
            g_object_get(a, "hide-if-empty", &hide, nullptr);
            m.hide_if_empty = hide != 0;
            g_object_set(a, "hide-if-empty", FALSE, nullptr);
        }
        for (const std::string &name : m.actions) {
            if (GtkAction *a = find_action(ui, name)) {
                // Connected now so that the shortcuts work before the items that would normally
                // connect them exist.
                gtk_action_set_accel_group(a, accels);
                gtk_action_connect_accelerator(a);
            }
        }
    }
    gtk_ui_manager_ensure_update(ui);
    // Several menu bars added in a row share one idle call.
    if (st->idle == 0) {
        st->idle = g_idle_add(fill_all_idle, ui);
    }
    return TRUE;
}

// Holds one callback, and a later call replaces it. Menus filled earlier are not reported, so set
// it before the first is filled.
void lazy_ui_manager_on_fill(GtkUIManager *ui, lazy_fill_func fn, gpointer data)
{
    if (lazy_state *st = state_of(ui)) {
        st->on_fill = fn;
        st->on_fill_data = data;
    }
}

// Does nothing for a null path, an ordinary manager, or a path outside the held menus.
void lazy_ui_manager_fill_path(GtkUIManager *ui, const char *path)
{
    lazy_state *st = state_of(ui);
    long i = st != nullptr && path != nullptr ? held_menu_of(st, path) : -1;
    if (i >= 0) {
        fill_menu(ui, st, (size_t) i);
    }
}

// Calling this again is harmless, as fill_menu() passes over menus already filled.
void lazy_ui_manager_fill_all(GtkUIManager *ui)
{
    lazy_state *st = state_of(ui);
    for (size_t i = 0; st != nullptr && i < st->menus.size(); i++) {
        fill_menu(ui, st, i);
    }
}

// Goes to the parent class directly, which gets the top-level item without filling its menu as the
// overridden lookup would.
GtkWidget *lazy_ui_manager_top_widget(GtkUIManager *ui, const char *path)
{
    if (state_of(ui) == nullptr) {
        return gtk_ui_manager_get_widget(ui, path);
    }
    return GTK_UI_MANAGER_CLASS(lazy_ui_manager_parent_class)->get_widget(ui, path);
}

// Either widget may be null. The window is also remembered, for fill_menu() to see whether it is
// already showing.
void lazy_ui_manager_watch(GtkUIManager *ui, GtkWidget *window, GtkWidget *menubar)
{
    if (state_of(ui) == nullptr) {
        return;
    }
    if (window != nullptr) {
        state_of(ui)->window = window;
        g_object_add_weak_pointer(G_OBJECT(window), (gpointer *) &state_of(ui)->window);
        // Tied to the manager's life, so the handler is dropped when the manager goes and its
        // pointer is not used afterwards.
        g_signal_connect_object(window, "event", G_CALLBACK(user_event), ui, (GConnectFlags) 0);
    }
    if (menubar != nullptr) {
        // The menu bar is watched too because it can handle a press itself, and the window may
        // then not see it.
        g_signal_connect_object(menubar, "event", G_CALLBACK(user_event), ui, (GConnectFlags) 0);
    }
}
