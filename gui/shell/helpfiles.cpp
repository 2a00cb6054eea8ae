// The help system: the command reference, the GUI help and the function
// reference as topic trees, one help window per kind, and the entry points
// of Help buttons, menus, links, editors and the console.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "helpfiles.h"
#include "base_utils.h"
#include "dialogs.h"
#include "textbuf.h"
#include "toolbar.h"
#include "viewers.h"

namespace {

// The numbers count as well as the names: help_attr_from_word takes its column as a plain number,
// and the finders ask it for column 2, the index. The order must also match the three column types
// given to the store in build_topic_tree.
enum { COL_NAME, COL_POS, COL_INDEX };

// Both ends are counted, so each role from CMD_HELP to FUNC_HELP_EN gets a slot, provided the
// roles stay consecutive in their enum.
const int N_HELP_ROLES = FUNC_HELP_EN - CMD_HELP + 1;

// Per help role: its topic tree (built on first use, kept for the run)
// and its window (while open).
struct help_role_state {
    // The role keeps the reference it got when the store was made. A navigator's tree view takes
    // another, so closing a help window leaves the tree in place for the next one.
    GtkTreeStore *tree = nullptr;
    // Set by real_do_help and cleared by nullify_hwin when the window is destroyed, so a non-null
    // value stands for a window that can be raised.
    windata_t *hwin = nullptr;
};

help_role_state help_roles[N_HELP_ROLES];
// This flag covers the GUI help as well as the commands. Both flags stay 0 until helpfile_init has
// run, and 0 turns off the fallbacks to the English texts.
int translated_cmdref;
int translated_fnref;

bool is_help_role(int role)
{
    return role >= CMD_HELP && role <= FUNC_HELP_EN;
}

// There is no range check here: a role from outside must pass is_help_role first, or the index
// leaves the array.
help_role_state &state_of(int role)
{
    return help_roles[role - CMD_HELP];
}

// The core's kind of help text: 0 commands, 1 functions, 2 GUI.
int text_kind(int role)
{
    // The roles run commands, GUI, functions and then the same three in English, so the remainder
    // drops the language. The kinds have another order: GUI_HELP at offset 1 gives kind 2, while
    // FUNC_HELP at offset 2 and FUNC_HELP_EN at offset 5 both give kind 1.
    int r = (role - CMD_HELP) % 3;
    return r == 0 ? 0 : r == 1 ? 2 : 1;
}

bool english_role(int role)
{
    return role >= CMD_HELP_EN;
}

} // namespace

// Row order matters. Several codes may share a topic, but their rows must be neighbours:
// extra_command_number returns the first row's code, and show_gui_help walks back from a later row
// to that first one. Lookups by topic start at row 1 and stop at the negative code.
const help_item gui_help_items[] = {
    {0, "nothing"},
    {TSPlot, "graphing"}, {ScatterPlot, "graphing"}, {FactorPlot, "factorized"},
    {FrischPlot, "controlled"}, {BOXPLOT, "boxplots"}, {GR_BOX, "boxplots"},
    {GR_FBOX, "boxplots"}, {ThreeDPlot, "3-D"}, {162, "online"}, {ExportData, "export"},
    {SMPLBOOL, "sampling"}, {152, "sampling"}, {DataCompact, "compact"},
    {DataExpand, "expand"}, {TDISAGG, "tdisagg"}, {VSETMISS, "missing"},
    {GSETMISS, "missing"}, {GUI_HELP, "dialog"}, {GENRAND, "genrand"}, {GENSEED, "genseed"},
    {DENSITY, "density"}, {HCCME, "hccme"}, {IRFBOOT, "irfboot"}, {GUI_HTEST, "gui-htest"},
    {GUI_HTEST_NP, "gui-htest-np"}, {RESTRICT_MODEL, "restrict-model"},
    {RESTRICT_SYSTEM, "restrict-system"}, {RESTRICT_VECM, "restrict-vecm"},
    {LAGS_DIALOG, "lags-dialog"}, {MINIBUF, "minibuffer"}, {ALAGSEL, "ARMA-lagselect"},
    {VLAGSEL, "VAR-lagselect"}, {VarOmit, "VAR-omit"}, {PANEL_MODE, "panel-mode"},
    {TS_TO_PANEL, "ts-to-panel"}, {PANEL_WLS, "panel-wls"}, {PANEL_B, "panel-between"},
    {BOOTSTRAP, "bootstrap"}, {TRANSPOS, "transpos"}, {DATASORT, "datasort"},
    {WORKDIR, "workdir"}, {DFGLS, "dfgls"}, {ADDLINE, "addline"}, {CURVE, "curve"},
    {SAVE_SESSION, "save-session"}, {SAVE_SESSION_CMDS, "save-script"},
    {BFGS_CONFIG, "bfgs-config"}, {SAVE_LABELS, "save-labels"}, {ADD_LABELS, "add-labels"},
    {COUNTMOD, "count-model"}, {KUPOD, "kupod"}, {KUPOD_ADVANCED, "kupod-advanced"},
    {BWFILTER, "bwfilter"}, {POLYWEIGHTS, "polyweights"}, {EMA_FILTER, "ema-filter"},
    {X13A, "x13a"}, {MAILER, "mailer"}, {LOESS, "loess"}, {NADARWAT, "nadarwat"},
    {CLUSTER, "cluster"}, {GUI_FUNCS, "gui-funcs"}, {MENU_ATTACH, "menu-attach"},
    {REPROBIT, "reprobit"}, {DAILY_PURGE, "daily-purge"}, {DATA_FILES, "data-files"},
    {PKG_DEPENDS, "pkg-depends"}, {PKG_ASSIGN, "pkg-assign"},
    {SCRIPT_EDITOR, "script-editor"}, {MIDAS_LIST, "MIDAS_list"}, {MIDAS_PARM, "MIDAS_parm"},
    {PACKAGES, "packages"}, {DBNOMICS, "dbnomics"}, {MAPS, "maps"}, {MDHELP, "mdhelp"},
    {KALMAN, "kalman"}, {SCRIPT_EDITOR, "sikvo_edit"},
    {-1, nullptr},
};

namespace {

// ---- topic trees ----

const struct {
    // The key is the word after the function's name on a topic line. N_ only marks the heading for
    // translation; section_heading translates it when the tree is built.
    const char *key, *heading;
} function_sections[] = {
    {"access", N_("Accessors")},          {"straccess", N_("Built-in strings")},
    {"data-utils", N_("Data utilities")}, {"math", N_("Mathematical")},
    {"transforms", N_("Transformations")}, {"matrix", N_("Matrix manipulation")},
    {"linalg", N_("Linear algebra")},     {"complex", N_("Complex numbers")},
    {"numerical", N_("Numerical methods")}, {"probdist", N_("Probability")},
    {"panel", N_("Panel data")},          {"calendar", N_("Calendar")},
    {"timeseries", N_("Time-series")},    {"stats", N_("Statistical")},
    {"nonparam", N_("Non-parametric")},   {"midas", N_("MIDAS")},
    {"sspace", N_("State space")},        {"programming", N_("Programming")},
    {"strings", N_("Strings")},           {"mpi", N_("MPI")},
};

std::string section_heading(const char *key, int kind)
{
    if (kind != 1) {
        // Command and GUI texts carry the heading itself on the topic line, so it only needs
        // translating.
        return _(key);
    }
    for (const auto &s : function_sections) {
        if (strcmp(key, s.key) == 0) return _(s.heading);
    }
    // Functions with a key that the table lacks are gathered under this one heading, so they still
    // appear in the tree.
    return "??";
}

int gui_topic_index(const char *name)
{
    // Command numbers come first, so a GUI topic that is also a command's name gets the command's
    // number; the table is asked only when that gives nothing positive.
    int ci = sikvo_command_number(name);
    return ci > 0 ? ci : extra_command_number(name);
}

// The section row headed heading (after "Index"), made when missing.
void section_row(GtkTreeStore *store, const std::string &heading, GtkTreeIter *sec)
{
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    GtkTreeIter it;
    // The step past the first row skips "Index". In a tree that holds nothing else it fails, and
    // the loop is passed over.
    bool ok = gtk_tree_model_get_iter_first(model, &it) && gtk_tree_model_iter_next(model, &it);
    for (; ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gchar *name = nullptr;
        gtk_tree_model_get(model, &it, COL_NAME, &name, -1);
        // Only a row with children counts as a section. One made here qualifies by the next call,
        // because build_topic_tree puts a topic under it at once.
        bool same = name != nullptr && heading == name && gtk_tree_model_iter_has_child(model, &it);
        // The model hands out a copy of the string, which has to be freed on each round, match or
        // not.
        g_free(name);
        if (same) {
            *sec = it;
            return;
        }
    }
    // New sections go to the end, so they stand in the order in which the text first mentions
    // them. Position and index stay 0, as a heading is no topic.
    gtk_tree_store_append(store, sec, nullptr);
    gtk_tree_store_set(store, sec, COL_NAME, heading.c_str(), COL_POS, 0, COL_INDEX, 0, -1);
}

// One pass over the text collects the topic lines, "# name key", and files each under the section
// for its key. Topics of a section need not be adjacent in the text, since section_row finds the
// earlier heading again.
GtkTreeStore *build_topic_tree(const char *text, int kind)
{
    GtkTreeStore *store = gtk_tree_store_new(3, G_TYPE_STRING, G_TYPE_INT, G_TYPE_INT);
    GtkTreeIter it;
    // "Index" has to be the first row: find_topic and section_row skip the first row unseen, and
    // navigator_row returns it for index 0.
    gtk_tree_store_append(store, &it, nullptr);
    gtk_tree_store_set(store, &it, COL_NAME, _("Index"), COL_POS, 0, COL_INDEX, 0, -1);
    int nfunc = 0;
    // The newline is part of the pattern, so a topic line at the very start of the text is not
    // found. In return, the position of a topic is at least 1, which leaves 0 free to mean the
    // index page or no match.
    for (const char *p = strstr(text, "\n#"); p != nullptr; p = strstr(p + 1, "\n#")) {
        char name[32], key[48];
        // Lines with "##" are not topics, and a line must yield both words to count. The widths
        // leave room for the closing NUL: 31 characters in name[32], 47 in key[48].
        if (p[2] == '#' || p[2] == '\0' || sscanf(p + 2, "%31s %47s", name, key) != 2) {
            continue;
        }
        // Functions have no number of their own here, so they are counted 1, 2, 3 in text order.
        // An index from one function text therefore finds the same function in the English one
        // only while both list the functions in the same order.
        int index = kind == 0 ? sikvo_help_index(name) : kind == 2 ? gui_topic_index(name)
                                                                   : ++nfunc;
        GtkTreeIter sec, row;
        section_row(store, section_heading(key, kind), &sec);
        gtk_tree_store_append(store, &row, &sec);
        // The position is the byte offset of the "#", one past the newline. In "Head\n# add Tests"
        // the newline is at 4, so the topic "add" is stored with position 5.
        gtk_tree_store_set(store, &row, COL_NAME, name, COL_POS, (int) (p + 1 - text), COL_INDEX,
                           index, -1);
    }
    return store;
}

// Calls f on every topic row, in order, until it returns true.
template <typename F> bool find_topic(int role, F f)
{
    // Asking for the tree here builds it when needed, so a lookup works before any help window has
    // been opened.
    GtkTreeStore *store = get_help_topics_tree(role);
    if (store == nullptr) {
        return false;
    }
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    GtkTreeIter sec, row;
    bool ok = gtk_tree_model_get_iter_first(model, &sec) && gtk_tree_model_iter_next(model, &sec);
    for (; ok; ok = gtk_tree_model_iter_next(model, &sec)) {
        bool c = gtk_tree_model_iter_children(model, &row, &sec);
        for (; c; c = gtk_tree_model_iter_next(model, &row)) {
            // Returning at once leaves both loops, so the callbacks can keep the first match in a
            // captured variable.
            if (f(model, &row)) return true;
        }
    }
    return false;
}

int row_int(GtkTreeModel *model, GtkTreeIter *row, int col)
{
    int v = 0;
    gtk_tree_model_get(model, row, col, &v, -1);
    return v;
}

} // namespace

// The returned tree still belongs to the role and must not be released by the caller. If the text
// cannot be read the slot stays null, and the next call tries again.
GtkTreeStore *get_help_topics_tree(int role)
{
    if (!is_help_role(role)) {
        return nullptr;
    }
    help_role_state &st = state_of(role);
    if (st.tree == nullptr) {
        char *path = helpfile_path(text_kind(role), 0, english_role(role));
        gchar *text = path != nullptr ? sikvo_file_get_contents(path) : nullptr;
        // The path came from malloc and the text from GLib, hence free here and g_free below.
        free(path);
        if (text != nullptr) {
            st.tree = build_topic_tree(text, text_kind(role));
            g_free(text);
        }
    }
    return st.tree;
}

int help_attr_from_word(const char *word, int role, int col)
{
    int v = 0;
    find_topic(role, [&](GtkTreeModel *model, GtkTreeIter *row) {
        gchar *name = nullptr;
        gtk_tree_model_get(model, row, COL_NAME, &name, -1);
        // A null word matches no row, so the result is then 0.
        bool same = name != nullptr && word != nullptr && strcmp(name, word) == 0;
        g_free(name);
        if (same) v = row_int(model, row, col);
        return same;
    });
    return v;
}

namespace {

// Column out of the first topic whose column in holds v; 0 when none.
int topic_column_where(int role, int in, int v, int out)
{
    int found = 0;
    find_topic(role, [&](GtkTreeModel *model, GtkTreeIter *row) {
        bool same = row_int(model, row, in) == v;
        if (same) found = row_int(model, row, out);
        return same;
    });
    return found;
}

} // namespace

int help_pos_from_index(int idx, int role)
{
    return topic_column_where(role, COL_INDEX, idx, COL_POS);
}

int help_index_from_pos(int pos, int role)
{
    return topic_column_where(role, COL_POS, pos, COL_INDEX);
}

int function_help_index_from_word(const char *word, int role)
{
    return help_attr_from_word(word, role, COL_INDEX);
}

int extra_command_number(const char *word)
{
    // The search begins at 1 to pass over the "nothing" row, and a null word ends it before the
    // first comparison.
    for (int i = 1; word != nullptr && gui_help_items[i].code >= 0; i++) {
        if (strcmp(gui_help_items[i].topic, word) == 0) return gui_help_items[i].code;
    }
    return -1;
}

void helpfile_init(void)
{
    translated_cmdref = using_translated_helpfile(0);
    translated_fnref = using_translated_helpfile(1);
}

// ---- help windows ----

namespace {

void nullify_hwin(GtkWidget *, gpointer p)
{
    // The role travels inside the pointer itself. Without this reset real_do_help would try to
    // raise a window that no longer exists.
    state_of(GPOINTER_TO_INT(p)).hwin = nullptr;
}

// The navigator's row with that index (the "Index" row for 0).
bool navigator_row(GtkTreeModel *model, int idx, GtkTreeIter *out)
{
    GtkTreeIter sec, row;
    bool ok = gtk_tree_model_get_iter_first(model, &sec);
    // Index 0 is settled before the topics are searched, so that a topic row that happens to hold
    // 0 cannot be taken for the index page.
    if (ok && idx == 0) {
        *out = sec;
        return true;
    }
    for (ok = ok && gtk_tree_model_iter_next(model, &sec); ok;
         ok = gtk_tree_model_iter_next(model, &sec)) {
        bool c = gtk_tree_model_iter_children(model, &row, &sec);
        for (; c; c = gtk_tree_model_iter_next(model, &row)) {
            if (row_int(model, &row, COL_INDEX) == idx) {
                *out = row;
                return true;
            }
        }
    }
    return false;
}

void help_tree_select_row(GtkTreeSelection *sel, windata_t *hwin)
{
    GtkTreeModel *model;
    GtkTreeIter row;
    // A row with children is a section heading, so selecting one leaves the current page as it is.
    if (!gtk_tree_selection_get_selected(sel, &model, &row) ||
        gtk_tree_model_iter_has_child(model, &row)) {
        return;
    }
    int idx = row_int(model, &row, COL_INDEX);
    // This check ends the loop between page and navigator: helpwin_set_topic_index sets active_var
    // before it selects the row, so the "changed" signal it causes arrives here with equal numbers
    // and does nothing.
    if (idx != hwin->active_var) {
        real_do_help(idx, row_int(model, &row, COL_POS), hwin->role);
    }
}

} // namespace

void helpwin_set_topic_index(windata_t *hwin, int idx)
{
    // This must come before the selection below, which calls help_tree_select_row; with the old
    // number still in place, that would open the topic a second time.
    hwin->active_var = idx;
    GtkWidget *tview = (GtkWidget *) g_object_get_data(G_OBJECT(hwin->text), "tview");
    // A window without a navigator still keeps its topic number, which the finders and the English
    // help button use.
    if (tview == nullptr) {
        return;
    }
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(tview));
    GtkTreeIter row;
    if (model == nullptr || !navigator_row(model, idx, &row)) {
        return;
    }
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(tview));
    if (gtk_tree_selection_iter_is_selected(sel, &row)) {
        return;
    }
    GtkTreePath *path = gtk_tree_model_get_path(model, &row);
    // The section is opened first, because a row inside a collapsed section is not shown and
    // cannot take the selection.
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(tview), path);
    gtk_tree_selection_select_path(sel, path);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(tview), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

int add_help_navigator(windata_t *hwin, GtkWidget *hp)
{
    // The tree is fetched before any widget is made, so the failure return leaves nothing to clean
    // up.
    GtkTreeStore *store = get_help_topics_tree(hwin->role);
    if (store == nullptr) {
        return 1;
    }
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_enable_tree_lines(GTK_TREE_VIEW(view), TRUE);
    GtkCellRenderer *cell = gtk_cell_renderer_text_new();
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, nullptr, cell, "text",
                                                COL_NAME, nullptr);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
    g_signal_connect(G_OBJECT(sel), "changed", G_CALLBACK(help_tree_select_row), hwin);
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_ETCHED_IN);
    gtk_widget_set_size_request(sw, 150, -1);
    gtk_container_add(GTK_CONTAINER(sw), view);
    gtk_paned_pack1(GTK_PANED(hp), sw, FALSE, TRUE);
    // helpwin_set_topic_index looks the view up under this key. The text widget must therefore
    // exist before the navigator is added.
    g_object_set_data(G_OBJECT(hwin->text), "tview", view);
    return 0;
}

// The role's window is reused when there is one and made otherwise; then the page is put in and
// the navigator brought into line. Menus, links, finders and the navigator itself all come through
// here, so each role has at most one window.
void real_do_help(int idx, int pos, int role)
{
    if (pos < 0) {
        errbox(_("Sorry, this item not yet implemented!"));
        return;
    }
    if (!is_help_role(role)) {
        return;
    }
    help_role_state &st = state_of(role);
    if (st.hwin != nullptr) {
        gtk_window_present(GTK_WINDOW(st.hwin->toplevel));
    } else {
        char *path = helpfile_path(text_kind(role), 0, english_role(role));
        st.hwin = path != nullptr ? view_help_file(path, role) : nullptr;
        free(path);
        if (st.hwin == nullptr) {
            return;
        }
        // Connected only for a new window, so raising it later does not stack up further handlers.
        g_signal_connect(G_OBJECT(st.hwin->toplevel), "destroy", G_CALLBACK(nullify_hwin),
                         GINT_TO_POINTER(role));
    }
    // Text first, then the topic number: if the page cannot be set, active_var and the navigator
    // stay with the page still on show.
    if (set_help_topic_buffer(st.hwin, pos) >= 0) {
        helpwin_set_topic_index(st.hwin, idx);
    }
}

windata_t *help_window_for_role(int role)
{
    // Roles outside the help range give NULL, so any window's role may be passed.
    return is_help_role(role) ? state_of(role).hwin : nullptr;
}

// ---- the help window's toolbar ----

namespace {

const tool_item help_tools[] = {
    {N_("Larger"), "gtk-zoom-in", G_CALLBACK(text_larger), 0},
    {N_("Smaller"), "gtk-zoom-out", G_CALLBACK(text_smaller), 0},
    {N_("Show English help"), "sikvo-en", G_CALLBACK(en_help_callback), 255},
};

bool shows_translation(int role)
{
    // The GUI help goes by the flag of the command reference. The English roles match neither
    // case, so an English window has no button leading to itself.
    return ((role == CMD_HELP || role == GUI_HELP) && translated_cmdref) ||
           (role == FUNC_HELP && translated_fnref);
}

} // namespace

void set_up_helpview_menu(windata_t *hwin)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(hwin->vbox), hbox, FALSE, FALSE, 0);
    // The toolbar has to be stored in the record and packed into the row before vwin_add_finder
    // runs, because that function finds the row as the toolbar's parent.
    hwin->toolbar = sikvo_toolbar_new(nullptr);
    gtk_box_pack_start(GTK_BOX(hbox), hwin->toolbar, FALSE, FALSE, 0);
    for (const tool_item &row : help_tools) {
        if (row.code == 255 && !shows_translation(hwin->role)) {
            continue;
        }
        sikvo_toolbar_insert(hwin->toolbar, &row, row.func, hwin, -1);
    }
    vwin_add_winlist(hwin);
    // The GUI help gets no search entry in its toolbar row; the command and function references
    // do.
    if (hwin->role != GUI_HELP && hwin->role != GUI_HELP_EN) {
        vwin_add_finder(hwin);
    }
    gtk_widget_show_all(hbox);
}

void en_help_callback(GtkWidget *, windata_t *hwin)
{
    int role = hwin->role;
    if (role < CMD_HELP || role > FUNC_HELP) {
        return;
    }
    int idx = hwin->active_var;
    // Adding 3 moves from a role to its English partner, for example from GUI_HELP to GUI_HELP_EN.
    // The index is kept but the position is looked up anew, as the same topic lies elsewhere in
    // the other text.
    real_do_help(idx, help_pos_from_index(idx, role + 3), role + 3);
}

// ---- entry points ----

void show_gui_help(int code)
{
    // Codes above 148 are checked against the table and brought to the first code of their topic,
    // the one the topic tree holds. GR_FBOX, for instance, shares "boxplots" with the two rows
    // before it and becomes BOXPLOT.
    if (code > 148) {
        int i = 1;
        while (gui_help_items[i].code >= 0 && gui_help_items[i].code != code) i++;
        if (gui_help_items[i].code < 0) {
            code = -1;
        } else {
            int first = i;
            // Stopping at row 1 keeps the "nothing" row out of the comparison.
            while (first > 1 && strcmp(gui_help_items[first - 1].topic,
                                       gui_help_items[i].topic) == 0) {
                first--;
            }
            code = gui_help_items[first].code;
        }
    }
    // The order is the order of preference: GUI help before the command reference, and each text
    // before its English edition. The English ones are tried only when a translation is in use.
    const int roles[] = {GUI_HELP, GUI_HELP_EN, CMD_HELP, CMD_HELP_EN};
    for (int role : roles) {
        if ((role == GUI_HELP_EN || role == CMD_HELP_EN) && !translated_cmdref) {
            continue;
        }
        int pos = help_pos_from_index(code, role);
        if (pos > 0) {
            real_do_help(code, pos, role);
            return;
        }
    }
    warnbox(_("Sorry, no help is available"));
}

void context_help(GtkWidget *, gpointer p)
{
    show_gui_help(GPOINTER_TO_INT(p));
}

GtkWidget *context_help_button(GtkWidget *hbox, int code)
{
    GtkWidget *b = gtk_button_new_from_stock("gtk-help");
    // The code is carried in the signal's pointer and unpacked by context_help.
    if (code >= 0) {
        g_signal_connect(G_OBJECT(b), "clicked", G_CALLBACK(context_help), GINT_TO_POINTER(code));
    }
    if (hbox != nullptr) {
        gtk_container_add(GTK_CONTAINER(hbox), b);
        // Only a button box can set one child apart as secondary; in other containers the button
        // is simply added.
        if (GTK_IS_BUTTON_BOX(hbox)) {
            gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(hbox), b, TRUE);
        }
        gtk_widget_show(b);
    }
    return b;
}

void display_text_help(GtkAction *action, gpointer)
{
    // Without an action the call counts as "TextCmdRef". A name that matches none of the three
    // does nothing.
    const char *name = action != nullptr ? gtk_action_get_name(action) : "TextCmdRef";
    if (strcmp(name, "TextCmdRef") == 0) {
        real_do_help(0, 0, CMD_HELP);
    } else if (strcmp(name, "FuncRef") == 0) {
        real_do_help(0, 0, FUNC_HELP);
    } else if (strcmp(name, "PkgHelp") == 0) {
        show_gui_help(PACKAGES);
    }
}

void command_help_callback(int code, int english)
{
    if (code >= 150) {
        show_gui_help(code);
        return;
    }
    int role = english ? CMD_HELP_EN : CMD_HELP;
    int pos = code > 0 ? help_pos_from_index(code, role) : 0;
    // A command missing from the translated reference is looked up in the English one before
    // giving up.
    if (pos <= 0 && !english && translated_cmdref) {
        role = CMD_HELP_EN;
        pos = code > 0 ? help_pos_from_index(code, role) : 0;
    }
    // When there is still no topic, both numbers become 0 and the index page opens instead of an
    // error.
    real_do_help(pos > 0 ? code : 0, pos > 0 ? pos : 0, role);
}

void function_help_callback(int idx, int english)
{
    int role = english ? FUNC_HELP_EN : FUNC_HELP;
    real_do_help(idx, help_pos_from_index(idx, role), role);
}

int help_pos_from_string(const char *s, int *idx, int *role)
{
    char word[16];
    g_strlcpy(word, s, sizeof word);
    // A word that is not marked as a function is tried as a command first, then falls through to
    // the functions. So a name known to both opens the command's topic.
    if (*role != FUNC_HELP) {
        *idx = sikvo_command_number(word);
        int pos = help_pos_from_index(*idx, *role);
        if (pos > 0) {
            return pos;
        }
        if (translated_cmdref && (pos = help_pos_from_index(*idx, CMD_HELP_EN)) > 0) {
            *role = CMD_HELP_EN;
            // The role is changed along with the position, because a position is only valid in the
            // text it was taken from.
            return pos;
        }
    }
    int frole = FUNC_HELP;
    int pos = help_attr_from_word(word, frole, COL_POS);
    if (pos <= 0 && translated_fnref) {
        frole = FUNC_HELP_EN;
        pos = help_attr_from_word(word, frole, COL_POS);
    }
    // On failure the role keeps its incoming value, but the index may already hold a command
    // number, so callers must test the position first.
    if (pos > 0) {
        *role = frole;
        *idx = help_attr_from_word(word, frole, COL_INDEX);
    }
    return pos;
}

namespace {

// The pop-up with the signature and help of a function of the user's.
bool show_user_function(const char *word, windata_t *vwin)
{
    ufunc *fun = get_user_function_by_name(word);
    if (fun == nullptr) {
        return false;
    }
    const char *doc = user_func_get_docstr(fun);
    function_package *pkg = sikvo_function_get_package(fun);
    gchar *belongs = pkg != nullptr ? g_strdup_printf(_("Belongs to package: %s"),
                                                      function_package_get_name(pkg))
                                    : nullptr;
    gchar *extra = nullptr;
    if ((doc != nullptr && *doc) || belongs != nullptr) {
        // Each part brings its own blank line. With the text "Adds." and a package pk the result
        // is "\nAdds.\n\nBelongs to package: pk\n\n"; without a package it ends after the first
        // blank line.
        extra = g_strdup_printf("\n%s%s%s%s", doc != nullptr && *doc ? doc : "",
                                doc != nullptr && *doc ? "\n\n" : "", belongs ? belongs : "",
                                belongs ? "\n\n" : "");
    }
    g_free(belongs);
    char *sig = sikvo_function_get_signature(fun);
    windata_t *pop = view_function_signature(sig, extra, vwin);
    free(sig);
    g_free(extra);
    // The pop-up is tied to the script's window, so it stays above it and closes with it.
    GtkWidget *top = vwin_toplevel(vwin);
    if (pop != nullptr && top != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(pop->toplevel), GTK_WINDOW(top));
        gtk_window_set_destroy_with_parent(GTK_WINDOW(pop->toplevel), TRUE);
        gtk_window_set_position(GTK_WINDOW(pop->toplevel), GTK_WIN_POS_CENTER_ON_PARENT);
    }
    return true;
}

} // namespace

gboolean interactive_script_help(GtkWidget *, GdkEventButton *, windata_t *vwin)
{
    // FALSE lets the click go on to the text view as usual.
    if (vwin == nullptr || !(vwin->flags & VW_HELP_MODE)) {
        return FALSE;
    }
    int role = CMD_HELP;
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    gchar *word = get_identifier_at_cursor(tbuf, &role);
    int idx = 0;
    int pos = word != nullptr && *word ? help_pos_from_string(word, &idx, &role) : 0;
    // The references come first; a function of the user's is looked for only when neither has the
    // word.
    if (pos >= 1) {
        real_do_help(idx, pos, role);
    } else if (word == nullptr || !show_user_function(word, vwin)) {
        warnbox(_("Sorry, help not found"));
    }
    g_free(word);
    // Help mode lasts for one click, whether or not a topic was found, and the pointer goes back
    // with it.
    vwin->flags &= ~VW_HELP_MODE;
    text_set_cursor(vwin->text, (GdkCursorType) 0);
    return FALSE;
}

int gui_console_help(const char *word)
{
    int idx = 0, role = CMD_HELP;
    int pos = help_pos_from_string(word, &idx, &role);
    if (pos > 0) {
        real_do_help(idx, pos, role);
        return 0;
    }
    return 1;
}

gchar *quoted_help_string(const char *line)
{
    const char *a = strchr(line, '"');
    const char *b = strrchr(line, '"');
    // A missing quote, a single one and an empty pair all give the message. The last two are b ==
    // a and b == a + 1.
    if (a == nullptr || b == a || b == a + 1) {
        return g_strdup(_("Missing string"));
    }
    // Both quotes are left out of the length: in help "abc" they stand at 5 and 9, so 9 - 5 - 1 =
    // 3 characters are copied.
    return g_strndup(a + 1, (gsize) (b - a - 1));
}
