// The editor's toolbar: one table of rows, of which each window gets those
// its role keeps.
#include <cstring>
#include <glib/gi18n.h>

#include "editbar.h"
#include "backrefs.h"
#include "base_utils_exec.h"
#include "fileselect.h"
#include "helpfiles.h"
#include "sikvo_edit.h"
#include "textbuf.h"
#include "textutil.h"
#include "viewers.h"

namespace {

// Builds the toolbar of an editor or output window from one shared table, plus the handlers behind
// some of its buttons. For each row a callback is resolved and then filtered by the window's role;
// a null result drops the row, except for the help row of a native script page, which opens a menu
// instead. The items made are stored on the toolbar under string keys, so that other code, such as
// the script runner, can find them later and change their state. Save as depends on a mark that
// the building step leaves on the toplevel.
struct editbar_row {
    const char *tip;
    const char *icon;
    GCallback func;   // NULL: looked up among the viewer toolbar's rows
    int kind;
};

#define EB(f) G_CALLBACK(f)

// Buttons appear in table order. EDIT_ITEM is shared by several rows, so the role filter keeps or
// drops Cut, Paste, Replace, Undo and Redo together.
const editbar_row editbar_items[] = {
    {N_("New window"), "gtk-new", nullptr, NEW_ITEM},
    {N_("Open..."), "gtk-open", nullptr, OPEN_ITEM},
    {N_("Save"), "gtk-save", EB(vwin_save_callback), SAVE_ITEM},
    {N_("Save as..."), "gtk-save-as", EB(save_as_callback), SAVE_AS_ITEM},
    {N_("Print..."), "gtk-print", nullptr, PRINT_ITEM},
    {N_("Run"), "gtk-execute", EB(exec_callback), EXEC_ITEM},
    {N_("Cut"), "gtk-cut", nullptr, EDIT_ITEM},
    {N_("Copy"), "gtk-copy", EB(vwin_copy_callback), COPY_ITEM},
    {N_("Paste"), "gtk-paste", EB(text_paste), EDIT_ITEM},
    {N_("Find..."), "gtk-find", EB(text_find), FIND_ITEM},
    {N_("Replace..."), "gtk-find-and-replace", EB(text_replace), EDIT_ITEM},
    {N_("Undo"), "gtk-undo", EB(text_undo), EDIT_ITEM},
    {N_("Redo"), "gtk-redo", EB(text_redo), EDIT_ITEM},
    {N_("Preferences..."), "gtk-preferences", EB(editor_prefs_callback), EDIT_TUVIK_ITEM},
    {N_("Auto-indent script"), "gtk-indent", EB(indent_tuvik), EDIT_TUVIK_ITEM},
    {N_("Toggle split pane"), "sikvo-split-h", nullptr, SPLIT_H_ITEM},
    {N_("Toggle split pane"), "sikvo-split-v", nullptr, SPLIT_V_ITEM},
    {N_("Help on command"), "sikvo-query", EB(activate_script_help), CMD_HELP_ITEM},
    {N_("Help..."), "gtk-help", nullptr, HELP_ITEM},
    {N_("Show stderr"), "gtk-info", EB(show_stderr), STDERR_ITEM},
};

// The icon name is the lookup key for rows without a function: Cut, for instance, is searched for
// as "gtk-cut". Changing such an icon here can therefore lose the row its callback.
GCallback row_callback(const editbar_row &row)
{
    return row.func != nullptr ? row.func : viewbar_row_callback(row.icon);
}

// The code by which the shared item maker picks a row's shortcut hint.
int shared_code(int kind)
{
    switch (kind) {
    case NEW_ITEM: return 29;
    case SAVE_ITEM: return 1;
    case COPY_ITEM: return 6;
    case FIND_ITEM: return 31;
    default: return 0;
    }
}

bool in(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

bool other_script_role(int role)
{
    // The range test relies on the order of the role constants: a role inserted between these two
    // becomes a script role here and gets a Run button.
    return (role >= GNUPLOT_SCRIPT_EDIT && role <= LPSOLVE_SCRIPT_EDIT) || role == X13_SPEC_EDIT ||
           role == SPEC_FILE_EDIT;
}

// The role groups are tested from specific to general, and a role that no test names falls through
// to the last line: saving, printing, copying and finding, but no editing or running.
bool keeps_row(int kind, int role)
{
    if (role == TUVIK_SCRIPT_EDIT) {
        return kind != SPLIT_V_ITEM && kind != STDERR_ITEM;
    }
    if (other_script_role(role)) {
        return in(kind, {NEW_ITEM, OPEN_ITEM, SAVE_ITEM, SAVE_AS_ITEM, PRINT_ITEM, EXEC_ITEM,
                         EDIT_ITEM, COPY_ITEM, FIND_ITEM, SPLIT_H_ITEM});
    }
    if (role == SCRIPT_OUTPUT) {
        return in(kind, {SAVE_ITEM, SAVE_AS_ITEM, PRINT_ITEM, COPY_ITEM, SPLIT_H_ITEM,
                         SPLIT_V_ITEM, STDERR_ITEM});
    }
    if (role == CMDLOG_VIEW || role == SCRIPT_VIEW || role == PKG_CODE_VIEW ||
        role == PKG_SAMPLE_VIEW || role == DBNOMICS_SEARCH || role == PKG_CODE_EDIT || role == 183) {
        return in(kind, {SAVE_ITEM, SAVE_AS_ITEM, PRINT_ITEM, COPY_ITEM});
    }
    return in(kind, {SAVE_ITEM, SAVE_AS_ITEM, PRINT_ITEM, COPY_ITEM, FIND_ITEM});
}

void help_activated(GtkAction *action, gpointer vwin)
{
    editbar_help_call(action, static_cast<windata_t *>(vwin));
}

GtkWidget *help_menu(windata_t *vwin)
{
    struct {
        const char *name;
        const char *label;
    } entries[] = {
        {"TextCmdRef", N_("_Command Reference")},
        {"FuncRef", N_("_Function Reference")},
        {"About", N_("About sikvo__edit")},
    };
    GtkWidget *menu = gtk_menu_new();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (auto &e : entries) {
        // The action's name is what editbar_help_call later reads to choose between the About box
        // and the help text, so renaming an entry changes where it leads.
        GtkAction *action = gtk_action_new(e.name, _(e.label), nullptr, nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(help_activated), vwin);
        GtkWidget *item = gtk_action_create_menu_item(action);
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        vwin_record_action(vwin, action);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return menu;
}

GtkWidget *insert_row(windata_t *vwin, const editbar_row &row, GCallback func, GtkWidget *menu)
{
    tool_item shown = {row.tip, row.icon, func, shared_code(row.kind)};
    // With a menu the click handler is withheld, so that the button serves the menu and does not
    // also run a callback.
    return vwin_toolbar_insert(&shown, menu != nullptr ? nullptr : func, menu, vwin, -1);
}

void back_activated(GtkMenuItem *, gpointer)
{
    go_back_callback();
}

} // namespace

GCallback tool_item_get_callback(GCallback callback, int kind, int role)
{
    // Null serves as the "leave this row out" answer. Find in a SCRIPT_OUTPUT window, for example,
    // has a callback, but keeps_row is false for it, so null comes back and the caller skips the
    // row.
    return keeps_row(kind, role) ? callback : nullptr;
}

void vwin_add_editbar(windata_t *vwin, int flags)
{
    if ((flags & 2) || vwin->role == SCRIPT_OUTPUT) {
        // Read back by save_as_callback, where it takes precedence over the window's role.
        g_object_set_data(G_OBJECT(vwin->toplevel), "text_out", GINT_TO_POINTER(1));
    }
    // Must be set before the loop, since modify_exec_button finds the Run item through
    // vwin->toolbar.
    vwin->toolbar = sikvo_toolbar_new(nullptr);
    GtkWidget *split_h = nullptr, *split_v = nullptr;
    for (const editbar_row &row : editbar_items) {
        GtkWidget *menu = nullptr;
        GCallback func = tool_item_get_callback(row_callback(row), row.kind, vwin->role);
        // Tested before the null check, because the help row has to be kept here even when the
        // lookup yields no callback.
        if (row.kind == HELP_ITEM && vwin->role == TUVIK_SCRIPT_EDIT) {
            menu = help_menu(vwin);
            vwin_record_toolbar_popup(vwin, menu);
        } else if (func == nullptr) {
            continue;
        }
        GtkWidget *item = insert_row(vwin, row, func, menu);
        GObject *tb = G_OBJECT(vwin->toolbar);
        if (row.kind == SAVE_ITEM) {
            g_object_set_data(tb, "save_button", item);
            gtk_widget_set_sensitive(item, FALSE);
        } else if (row.kind == SAVE_AS_ITEM) {
            g_object_set_data(tb, "save_as_button", item);
            // A page whose file name contains "script_tmp" starts with Save as greyed out, like
            // Save above.
            if (strstr(vwin->fname, "script_tmp") != nullptr) {
                gtk_widget_set_sensitive(item, FALSE);
            }
        } else if (row.kind == EXEC_ITEM) {
            // Stored first: modify_exec_button looks the item up under this key and returns
            // without doing anything if it is absent.
            g_object_set_data(tb, "exec_item", item);
            modify_exec_button(vwin, 0);
        } else if (row.kind == STDERR_ITEM) {
            g_object_set_data(tb, "stderr_item", item);
            // Stays greyed out until a finished run turns out to have stderr text to show.
            gtk_widget_set_sensitive(item, FALSE);
        } else if (row.kind == SPLIT_H_ITEM) {
            split_h = item;
        } else if (row.kind == SPLIT_V_ITEM) {
            split_v = item;
        }
    }
    // SCRIPT_OUTPUT is the one role that keeps both split rows; script pages keep just the
    // horizontal one and so skip this link. Each button can then reach its counterpart.
    if (split_h != nullptr && split_v != nullptr) {
        g_object_set_data(G_OBJECT(split_h), "vpane", split_v);
        g_object_set_data(G_OBJECT(split_v), "hpane", split_h);
    }
    vwin_pack_toolbar(vwin);
}

void save_as_callback(GtkWidget *, windata_t *vwin)
{
    if (g_object_get_data(G_OBJECT(vwin->toplevel), "text_out") != nullptr) {
        file_selector(SAVE_OUTPUT, FSEL_DATA_VWIN, vwin);
        return;
    }
    if (vwin->role == TEXT_FILE_VIEW) {
        // Here the selector is handed the window's data pointer under FSEL_DATA_MISC, not the
        // window itself as in the other calls.
        file_selector(SAVE_TEXT, FSEL_DATA_MISC, vwin->data);
        return;
    }
    int action = vwin->role == X13_SPEC_EDIT ? SAVE_X13_SPEC
                 : vwin->role == SPEC_FILE_EDIT ? SAVE_SPEC
                                                : save_action_for_role(vwin->role);
    // Zero means the role has no save action, and the click then does nothing.
    if (action != 0) {
        file_selector(action, FSEL_DATA_VWIN, vwin);
    }
}

void editbar_help_call(GtkAction *action, windata_t *vwin)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const char *name = gtk_action_get_name(action);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (strcmp(name, "About") == 0) {
        editor_about_dialog(vwin_toplevel(vwin));
    } else {
        display_text_help(action, vwin);
    }
}

void go_back_callback(void)
{
    editor_go_back();
}

void editor_text_popup_head(GtkWidget *menu, windata_t *vwin)
{
    // The item is appended, so this has to run while the menu is still empty if Back is to come
    // first. Without a recorded jump the menu is left unchanged.
    if (editor_has_backref()) {
        GtkWidget *item = gtk_menu_item_new_with_label(_("Back"));
        g_signal_connect(item, "activate", G_CALLBACK(back_activated), nullptr);
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    (void) vwin;
}
