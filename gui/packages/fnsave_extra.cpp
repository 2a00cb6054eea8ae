// The package editor's "Extra properties" dialog: the functions of the
// package's special roles and their display attributes, the menu
// attachment, model requirement and data access, data files,
// dependencies and the functions whose result must be assigned.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <glib/gi18n.h>

#include "dialogs.h"
#include "dlgutils.h"
#include "fnsave.h"
#include "fnsave_priv.h"
#include "helpfiles.h"
#include "sikvo.h"

namespace {

// Builds the tabbed dialog that edits a package's extra fields and copies its widgets back into
// the editor's record. One set of compare functions, driven by process_extra_properties, serves
// both to count differences without touching the record and to apply them, so closing can ask only
// when something differs. Widget pointers are split between the record and an extra_widgets struct
// attached to the window; a non-null extra_dialog means the dialog is open, and its destroy
// handler resets it. Both must be in place before signal handlers run, since some find the struct
// through the record.
struct menu_node {
    const char *name;
    // Level in the tree, from 0 to 2. add_menu_navigator keeps three levels, so a depth of 3 would
    // overrun its arrays.
    int depth;
};

// Listed parent first: an entry hangs under the nearest earlier one that is a level shallower.
// MultiPlots (2) follows GraphVars (1) and View (0), which gives
// MAINWIN/View/GraphVars/MultiPlots. Reordering rows therefore changes the paths.
const menu_node main_outline[] = {
    {"Tools", 0},       {"Data", 0},         {"View", 0},        {"GraphVars", 1},
    {"MultiPlots", 2},  {"Add", 0},          {"Sample", 0},      {"Variable", 0},
    {"URTests", 1},     {"Filter", 1},       {"Model", 0},       {"ivreg", 1},
    {"LinearModels", 1}, {"LimdepModels", 1}, {"logit", 2},       {"probit", 2},
    {"TSModels", 1},    {"AR-GLS", 2},       {"TSMulti", 1},     {"PanelModels", 1},
    {"RobustModels", 1}};

// Flat list, so the paths have two parts, as in MODELWIN/Tests.
const menu_node model_outline[] = {
    {"Edit", 0}, {"Tests", 0}, {"Save", 0}, {"Graphs", 0}, {"Analysis", 0}};

// Command numbers offered as model requirements, in the order of the combo's rows. Row 0 there is
// "Any model", so 5 sits at row 1 and 6 at row 2.
const int model_reqs[] = {5,  6,  7,  8,  10, 29, 31, 48, 51,  56,  59,  64,  69,  74,  75, 82,
                          83, 88, 89, 90, 93, 98, 104, 107, 109, 133, 136, 137, 138, 141, 143};

// The dialog's widgets, owned by the dialog window.
struct extra_widgets {
    GtkWidget *notebook = nullptr;
    // Indexed by role minus 1, like special_funcs and gui_attrs in the record.
    GtkWidget *role_combos[N_PKG_ROLES] = {};
    // Null in the rows for which has_noprint_box is false, so test before use.
    GtkWidget *np_checks[N_PKG_ROLES] = {};
    GtkWidget *mo_check = nullptr;
    GtkWidget *label_entry = nullptr;
    GtkWidget *window_combo = nullptr;
    GtkWidget *modelreq_label = nullptr;
    // Parallel to pubnames as it was when the dialog was built; compare_assign pairs the two by
    // index.
    std::vector<GtkWidget *> assign_checks;
};

// Needs an open dialog: extra_dialog is dereferenced without a test here, so
// process_extra_properties checks it first.
extra_widgets *widgets_of(pkg_edit_info *finfo)
{
    return (extra_widgets *) g_object_get_data(G_OBJECT(finfo->extra_dialog), "widgets");
}

// Takes the role number counted from 1, not the row index. Roles 1, 7, 10 and 11 get no box.
bool has_noprint_box(int r) { return (r >= 2 && r <= 6) || r == 8 || r == 9; }

// An unset role may be stored as an empty string or as the word "none", the combo's first row.
// That row is deliberately outside translation, or this comparison would miss it.
bool no_function(const std::string &s) { return s.empty() || s == "none"; }

// A null text from the entry counts as empty, so callers can compare the result directly with the
// record's strings.
std::string trimmed(GtkWidget *entry)
{
    gchar *t = entry_box_get_trimmed_text(entry);
    std::string s = t != nullptr ? t : "";
    g_free(t);
    return s;
}

// GTK returns null when no row is active; that becomes an empty string, which no_function also
// reads as unset.
std::string combo_text(GtkWidget *combo)
{
    gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string s = t != nullptr ? t : "";
    g_free(t);
    return s;
}

// Takes the row index counted from 0, hence the minus 1 on the role constant. Only sensitivity
// changes; the ticks stay as they were.
void set_row_boxes(extra_widgets *w, int i, bool s)
{
    if (w->np_checks[i] != nullptr) gtk_widget_set_sensitive(w->np_checks[i], s);
    if (i == UFUN_BUNDLE_EXTRA - 1 && w->mo_check != nullptr) gtk_widget_set_sensitive(w->mo_check, s);
}

} // namespace

// Keeps a function from holding two roles: choosing it in one row sets the other row that had it
// back to "none". That reset emits "changed" again, but the nested call finds "none" and returns
// before the scan, so the recursion ends there.
void special_changed_callback(GtkComboBox *combo, pkg_edit_info *finfo)
{
    extra_widgets *w = widgets_of(finfo);
    // The role is stored counted from 1, so subtracting 1 gives the row.
    int i = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "role")) - 1;
    std::string f = combo_text(GTK_WIDGET(combo));
    set_row_boxes(w, i, !no_function(f));
    if (no_function(f)) return;
    for (int k = 0; k < N_PKG_ROLES; k++) {
        if (k != i && combo_text(w->role_combos[k]) == f) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(w->role_combos[k]), 0);
            set_row_boxes(w, k, false);
            break;
        }
    }
}

namespace {

// Builds one row per role, with a combo of the functions that qualify for it. A stored function
// that no longer qualifies is shown as "none".
GtkWidget *roles_page(pkg_edit_info *finfo, extra_widgets *w)
{
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 5);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    for (int r = 1; r <= N_PKG_ROLES; r++) {
        int i = r - 1;
        GtkWidget *label = gtk_label_new(package_role_get_key(r));
        gtk_widget_set_halign(label, GTK_ALIGN_END);
        gtk_grid_attach(GTK_GRID(grid), label, 0, i, 1, 1);
        GtkWidget *combo = gtk_combo_box_text_new();
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "none");
        int active = 0, n = 0;
        // Private functions are candidates for all roles, public ones just for roles 1 to 6.
        std::vector<const std::vector<std::string> *> lists = {&finfo->privnames};
        if (r <= 6) lists.push_back(&finfo->pubnames);
        for (const auto *names : lists) {
            for (const std::string &s : *names) {
                if (!function_ok_for_package_role(s.c_str(), r)) continue;
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), s.c_str());
                n++;
                // n counts the rows added after "none", so it is also the combo index of the name
                // just added. With two private names accepted and then one public, the public one
                // has n = 3, and row 3 is indeed its row.
                if (active == 0 && s == finfo->special_funcs[i]) active = n;
            }
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
        g_object_set_data(G_OBJECT(combo), "role", GINT_TO_POINTER(r));
        w->role_combos[i] = combo;
        // Sensitivity doubles as a flag: compare_roles skips an insensitive combo, so a role
        // without candidates keeps its stored function.
        gtk_widget_set_sensitive(combo, n > 0);
        if (n > 0) {
            // Connected after the initial selection, so the callback cannot run while role_combos
            // is still partly filled.
            g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(special_changed_callback), finfo);
        }
        gtk_grid_attach(GTK_GRID(grid), combo, 1, i, 1, 1);
        if (has_noprint_box(r)) {
            GtkWidget *b = gtk_check_button_new_with_label("no-print");
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), finfo->gui_attrs[i] & ATTR_NOPRINT);
            // The box describes the chosen function, so it starts greyed when none is selected;
            // special_changed_callback keeps that up to date.
            gtk_widget_set_sensitive(b, active > 0);
            g_object_set_data(G_OBJECT(combo), "np-toggle", b);
            w->np_checks[i] = b;
            gtk_grid_attach(GTK_GRID(grid), b, 2, i, 1, 1);
        }
        if (r == UFUN_BUNDLE_EXTRA) {
            GtkWidget *b = gtk_check_button_new_with_label("menu-only");
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), finfo->gui_attrs[i] & ATTR_MENU_ONLY);
            gtk_widget_set_sensitive(b, active > 0);
            g_object_set_data(G_OBJECT(combo), "mo-toggle", b);
            w->mo_check = b;
            gtk_grid_attach(GTK_GRID(grid), b, 3, i, 1, 1);
        }
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), grid, FALSE, FALSE, 5);
    return hbox;
}

// Runs on the dialog's "destroy" signal. Clearing extra_dialog marks the dialog as closed, so that
// it can be opened afresh, and the entry lists are emptied because their widgets go away with the
// window.
void drop_tree_refs(GtkWidget *, pkg_edit_info *finfo)
{
    finfo->extra_dialog = nullptr;
    for (GtkWidget **t : {&finfo->main_tree, &finfo->model_tree}) {
        // Gives back the reference taken by add_menu_navigator. The hidden tree sits in no
        // container, so the window's destruction alone would not release it.
        if (*t != nullptr) g_object_unref(*t);
        *t = nullptr;
    }
    finfo->shown_tree = finfo->hidden_tree = finfo->tree_scroller = nullptr;
    finfo->modelreq_combo = finfo->data_access_check = nullptr;
    finfo->datafile_entries.clear();
    finfo->depends_entries.clear();
}

// Frees the struct but not the widgets it points to, which belong to the window.
void free_widgets(gpointer p) { delete (extra_widgets *) p; }

// Returns the menu path in column 1 of the selected row, or an empty string when no row is
// selected.
std::string selected_path(GtkWidget *view)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    GtkTreeModel *model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(sel, &model, &iter)) return "";
    gchar *path = nullptr;
    // For a string column GTK hands out a copy, which has to be freed below.
    gtk_tree_model_get(model, &iter, 1, &path, -1);
    std::string s = path != nullptr ? path : "";
    g_free(path);
    return s;
}

} // namespace

// Builds the tree for the main window (model 0) or the model window (nonzero) and preselects the
// stored menu path. Column 0 holds the visible label, column 1 the path that is saved. Both trees
// share one scroller, which has room for just one of them at a time.
GtkWidget *add_menu_navigator(GtkWidget *box, pkg_edit_info *finfo, int model)
{
    GtkTreeStore *store = gtk_tree_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    const menu_node *nodes = model ? model_outline : main_outline;
    int n = model ? G_N_ELEMENTS(model_outline) : G_N_ELEMENTS(main_outline);
    std::string prefix = model ? "MODELWIN" : "MAINWIN";
    // parents and names hold the latest row and name at each depth, 0 to 2.
    std::vector<GtkTreeIter> parents(3);
    std::vector<std::string> names(3);
    GtkTreeIter chosen;
    bool found = false;
    for (int i = 0; i < n; i++) {
        int d = nodes[i].depth;
        GtkTreeIter iter;
        // A tree store's iterators stay valid as rows are added, so the saved parent can be used
        // for later children.
        gtk_tree_store_append(store, &iter, d > 0 ? &parents[d - 1] : nullptr);
        parents[d] = iter;
        names[d] = nodes[i].name;
        std::string path = prefix;
        // Joins the names from the top level down to this one. For AR-GLS at depth 2, names holds
        // Model, TSModels and AR-GLS, which yields MAINWIN/Model/TSModels/AR-GLS.
        for (int k = 0; k <= d; k++) path += "/" + names[k];
        // The label lookup gets the prefix and the item's own name without its parents, such as
        // MAINWIN/AR-GLS; for the model window it gets the bare name.
        std::string one = prefix + "/" + nodes[i].name;
        gchar *label = user_friendly_menu_path(model ? nodes[i].name : one.c_str(), model);
        gtk_tree_store_set(store, &iter, 0, label != nullptr ? label : nodes[i].name, 1,
                           path.c_str(), -1);
        g_free(label);
        // Needs an exact match. A stored path outside the outline leaves the tree with no
        // selection.
        if (path == finfo->menu_path) {
            chosen = iter;
            found = true;
        }
    }
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference to the store, so store stays usable below.
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_enable_tree_lines(GTK_TREE_VIEW(view), TRUE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, nullptr,
                                                gtk_cell_renderer_text_new(), "text", 0, nullptr);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
    if (found) {
        GtkTreePath *tp = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &chosen);
        gtk_tree_view_expand_to_path(GTK_TREE_VIEW(view), tp);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), tp, nullptr, FALSE, 0, 0);
        gtk_tree_selection_select_path(sel, tp);
        gtk_tree_path_free(tp);
    }
    // The record owns a reference of its own to the view. Without it, taking the view out of the
    // scroller in switch_menu_view would destroy it.
    g_object_ref_sink(view);
    // The first call makes and packs the scroller; the second finds it and reuses it. This relies
    // on extra_properties_dialog having set the pointer to null.
    if (finfo->tree_scroller == nullptr) {
        finfo->tree_scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(finfo->tree_scroller),
                                       GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(finfo->tree_scroller),
                                            GTK_SHADOW_IN);
        gtk_widget_set_size_request(finfo->tree_scroller, 150, 200);
        gtk_box_pack_start(GTK_BOX(box), finfo->tree_scroller, TRUE, TRUE, 5);
    }
    // True for the model tree when menuwin is 2 and for the main tree when it is 0 or 1. With
    // menuwin 0 the main tree is shown but greyed.
    bool shown = (finfo->menuwin == 2) == (model != 0);
    if (shown) {
        gtk_container_add(GTK_CONTAINER(finfo->tree_scroller), view);
        finfo->shown_tree = view;
        gtk_widget_set_sensitive(view, finfo->menuwin != 0);
    } else {
        finfo->hidden_tree = view;
    }
    return view;
}

// Follows the window combo: row 0 is no attachment, 1 the main window, 2 the model window. Row 0
// leaves the current tree in place but greyed, and compare_menu reads that as no attachment.
void switch_menu_view(GtkComboBox *combo, pkg_edit_info *finfo)
{
    int i = gtk_combo_box_get_active(combo);
    if (i > 0) {
        GtkWidget *want = i == 2 ? finfo->model_tree : finfo->main_tree;
        if (finfo->shown_tree != want) {
            // The scrolled window takes a single child, so the old tree has to leave before the
            // new one goes in.
            gtk_container_remove(GTK_CONTAINER(finfo->tree_scroller), finfo->shown_tree);
            gtk_container_add(GTK_CONTAINER(finfo->tree_scroller), want);
            // The hidden tree was outside the window when gtk_widget_show_all ran, so it has to be
            // shown here.
            gtk_widget_show(want);
            finfo->hidden_tree = finfo->shown_tree;
            finfo->shown_tree = want;
        }
    }
    gtk_widget_set_sensitive(finfo->shown_tree, i > 0);
    gtk_widget_set_sensitive(finfo->modelreq_combo, i == 2);
    if (extra_widgets *w = widgets_of(finfo)) gtk_widget_set_sensitive(w->modelreq_label, i == 2);
}

namespace {

// Returns the row so that the caller can pack more into it. menu_page relies on the label being
// packed first.
GtkWidget *labelled_row(GtkWidget *vbox, const char *text, GtkWidget *w)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    GtkWidget *label = gtk_label_new(text);
    gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), w, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    return hbox;
}

GtkWidget *menu_page(pkg_edit_info *finfo, extra_widgets *w)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    w->label_entry = gtk_entry_new();
    // Set before the text, so the limit of 36 characters applies to the stored label too.
    gtk_entry_set_max_length(GTK_ENTRY(w->label_entry), 36);
    gtk_entry_set_width_chars(GTK_ENTRY(w->label_entry), 32);
    gtk_entry_set_text(GTK_ENTRY(w->label_entry), finfo->menu_label.c_str());
    labelled_row(vbox, _("Label"), w->label_entry);
    w->window_combo = gtk_combo_box_text_new();
    // The row order has to match the values of menuwin: 0, 1 and 2. N_ marks the strings for
    // translation, and _ translates them in the loop.
    for (const char *s : {N_("none"), N_("main window"), N_("model window")}) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w->window_combo), _(s));
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(w->window_combo), finfo->menuwin);
    GtkWidget *row = labelled_row(vbox, _("Window"), w->window_combo);
    GtkWidget *gh = gtk_button_new_with_label(_("GUI help text"));
    g_signal_connect(G_OBJECT(gh), "clicked", G_CALLBACK(gui_help_text_callback), finfo);
    gtk_box_pack_end(GTK_BOX(row), gh, FALSE, FALSE, 5);
    finfo->main_tree = add_menu_navigator(vbox, finfo, 0);
    finfo->model_tree = add_menu_navigator(vbox, finfo, 1);
    GtkWidget *mc = gtk_combo_box_text_new();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(mc), _("Any model"));
    int active = 0, k = 0;
    for (int ci : model_reqs) {
        k++;
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(mc), sikvo_command_word(ci));
        // k is the row just added, as "Any model" holds row 0. A model_req of 7 is third in the
        // list and selects row 3; a number not in the list leaves "Any model" selected.
        if (ci == finfo->model_req) active = k;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(mc), active);
    finfo->modelreq_combo = mc;
    GtkWidget *mrow = labelled_row(vbox, _("Model requirement"), mc);
    // The label is the row's first child. Freeing the list does not affect the widgets in it.
    GList *kids = gtk_container_get_children(GTK_CONTAINER(mrow));
    w->modelreq_label = GTK_WIDGET(kids->data);
    g_list_free(kids);
    g_object_set_data(G_OBJECT(mc), "label", w->modelreq_label);
    gtk_widget_set_sensitive(mc, finfo->menuwin == 2);
    gtk_widget_set_sensitive(w->modelreq_label, finfo->menuwin == 2);
    // Connected only now because switch_menu_view uses both trees, the scroller, the requirement
    // combo and its label; the set_active above would otherwise have fired it too early.
    g_signal_connect(G_OBJECT(w->window_combo), "changed", G_CALLBACK(switch_menu_view), finfo);
    finfo->data_access_check =
        gtk_check_button_new_with_label(_("request access to out-of-sample data"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(finfo->data_access_check), finfo->data_access);
    pack_in_hbox(finfo->data_access_check, vbox, 5);
    return vbox;
}

GtkWidget *wrapped_label(const char *text)
{
    GtkWidget *l = gtk_label_new(text);
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    return l;
}

// Declared ahead because name_entry_changed and add_name_entry refer to each other.
void add_name_entry(GtkWidget *grid, std::vector<GtkWidget *> *entries, const char *text);

// Typing into the last entry makes room for one more name.
void name_entry_changed(GtkEditable *e, GtkWidget *grid)
{
    // Points at the record's own vector, so the entries added here are also seen by compare_lists.
    auto *entries = (std::vector<GtkWidget *> *) g_object_get_data(G_OBJECT(grid), "entries");
    if (entries != nullptr && !entries->empty() && GTK_WIDGET(e) == entries->back() &&
        *gtk_entry_get_text(GTK_ENTRY(e)) != '\0') {
        add_name_entry(grid, entries, "");
        // The window is already on screen, so a new entry stays invisible until it is shown
        // itself.
        gtk_widget_show(entries->back());
    }
}

void add_name_entry(GtkWidget *grid, std::vector<GtkWidget *> *entries, const char *text)
{
    GtkWidget *e = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(e), 32);
    gtk_entry_set_text(GTK_ENTRY(e), text);
    // The count before the push is the new entry's row, so list index and grid row agree.
    gtk_grid_attach(GTK_GRID(grid), e, 0, (int) entries->size(), 1, 1);
    entries->push_back(e);
    // Connected after the text is set, so filling in stored names does not make the list grow.
    g_signal_connect(G_OBJECT(e), "changed", G_CALLBACK(name_entry_changed), grid);
}

// One entry per name and at least one empty one (four in all at the
// least); the list grows as the user fills it.
void fill_entries(GtkWidget *grid, std::vector<GtkWidget *> *entries,
                  const std::vector<std::string> &names)
{
    entries->clear();
    // The grid keeps a pointer to the vector, not a copy, so the record has to outlive the grid.
    g_object_set_data(G_OBJECT(grid), "entries", entries);
    // No names or two give 4 entries, and four names give 5, so a blank one is left at the end.
    size_t n = std::max<size_t>(4, names.size() + 1);
    for (size_t i = 0; i < n; i++) add_name_entry(grid, entries, i < names.size() ? names[i].c_str() : "");
}

// A page of a text and the name entries; the entries' grid in *pgrid.
GtkWidget *names_page(const char *blurb, std::vector<GtkWidget *> *entries,
                      const std::vector<std::string> &names, GtkWidget **pgrid)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_box_pack_start(GTK_BOX(vbox), wrapped_label(blurb), FALSE, FALSE, 5);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 5);
    fill_entries(grid, entries, names);
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 5);
    if (pgrid != nullptr) *pgrid = grid;
    return vbox;
}

GtkWidget *datafiles_page(pkg_edit_info *finfo)
{
    return names_page(_("You may add or delete names of datafiles to be included in the package."),
                      &finfo->datafile_entries, finfo->datafiles, nullptr);
}

GtkWidget *entry48(const std::string &text)
{
    GtkWidget *e = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(e), 48);
    gtk_entry_set_text(GTK_ENTRY(e), text.c_str());
    return e;
}

} // namespace

// Only the first dependency can be the provider. Emptying its entry unticks and greys the box, so
// no provider remains set without a name.
void adjust_prov_check(GtkEntry *entry, GtkWidget *check)
{
    std::string t = trimmed(GTK_WIDGET(entry));
    if (t.empty()) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
    gtk_widget_set_sensitive(check, !t.empty());
}

namespace {

GtkWidget *depends_page(pkg_edit_info *finfo)
{
    GtkWidget *grid = nullptr;
    GtkWidget *vbox = names_page(_("You may add or delete names of packages to be recorded "
                                   "as dependencies.\nLeave off the .spk or .zip suffix."),
                                 &finfo->depends_entries, finfo->depends, &grid);
    GtkWidget *prov = gtk_check_button_new_with_label(_("provider?"));
    // The provider is stored as a name, so the box starts ticked just when that name equals the
    // first dependency.
    bool is_prov = !finfo->provider.empty() && !finfo->depends.empty() &&
                   finfo->provider == finfo->depends[0];
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(prov), is_prov);
    gtk_widget_set_sensitive(prov, !finfo->depends.empty());
    // Index 0 is valid even for an empty list, since fill_entries makes at least four entries.
    g_signal_connect(G_OBJECT(finfo->depends_entries[0]), "changed", G_CALLBACK(adjust_prov_check),
                     prov);
    finfo->provider_check = prov;
    // Column 1 of row 0, right beside the first dependency's entry.
    gtk_grid_attach(GTK_GRID(grid), prov, 1, 0, 1, 1);
    gtk_box_pack_start(GTK_BOX(vbox), wrapped_label(_("You can also record a dependency on R.")),
                       FALSE, FALSE, 5);
    finfo->rdepends_entry = entry48(finfo->rdepends);
    pack_in_hbox(finfo->rdepends_entry, vbox, 0);
    gtk_box_pack_start(GTK_BOX(vbox),
                       wrapped_label(_("You can record the name of a conflicting package.")),
                       FALSE, FALSE, 5);
    finfo->conflict_entry = entry48(finfo->conflict);
    pack_in_hbox(finfo->conflict_entry, vbox, 0);
    return vbox;
}

GtkWidget *assign_page(pkg_edit_info *finfo, extra_widgets *w)
{
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    // Without public functions the page stays empty, and compare_assign has no boxes to go
    // through.
    if (finfo->pubnames.empty()) return vbox;
    gtk_box_pack_start(
        GTK_BOX(vbox),
        wrapped_label(_("By checking the \"must assign\" box for a public function you are saying\n"
                        "that assignment of the return value from the function is not optional, "
                        "when\nit is called from the graphical interface.")),
        FALSE, FALSE, 5);
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(_("function")), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(_("must assign")), 1, 0, 1, 1);
    // Row 0 holds the headings.
    int row = 1;
    for (const std::string &s : finfo->pubnames) {
        gtk_grid_attach(GTK_GRID(grid), gtk_label_new(s.c_str()), 0, row, 1, 1);
        GtkWidget *b = gtk_check_button_new();
        const auto &a = finfo->assign_names;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b),
                                     std::find(a.begin(), a.end(), s) != a.end());
        gtk_grid_attach(GTK_GRID(grid), b, 1, row++, 1, 1);
        w->assign_checks.push_back(b);
    }
    gtk_box_pack_start(GTK_BOX(vbox), grid, FALSE, FALSE, 5);
    return vbox;
}

// Counts the rows that differ from the record, and with apply set also writes them. A row counts
// once even if both its function and its flags changed.
int compare_roles(pkg_edit_info *finfo, extra_widgets *w, int apply)
{
    int diffs = 0;
    for (int i = 0; i < N_PKG_ROLES; i++) {
        if (!gtk_widget_get_sensitive(w->role_combos[i])) continue;
        std::string chosen = combo_text(w->role_combos[i]);
        const std::string &stored = finfo->special_funcs[i];
        int r = i + 1;
        int attr = 0;
        if (w->np_checks[i] && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->np_checks[i]))) {
            attr = ATTR_NOPRINT;
        }
        // The role test comes first; mo_check exists only if roles_page built that role's row.
        if (r == UFUN_BUNDLE_EXTRA && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->mo_check))) {
            attr |= ATTR_MENU_ONLY;
        }
        // only the flags the row has a box for are the dialog's to change
        int shown = (w->np_checks[i] ? ATTR_NOPRINT : 0) | (r == UFUN_BUNDLE_EXTRA ? ATTR_MENU_ONLY : 0);
        // "none" against an empty stored name is no difference, because both mean unset.
        bool differ = no_function(chosen) != no_function(stored) ||
                      (!no_function(chosen) && chosen != stored) ||
                      attr != (finfo->gui_attrs[i] & shown);
        if (!differ) continue;
        diffs++;
        if (apply) {
            // A cleared role is stored as the word "none" rather than as an empty string.
            finfo->special_funcs[i] = chosen;
            finfo->gui_attrs[i] = (unsigned char) ((finfo->gui_attrs[i] & ~shown) | attr);
        }
    }
    fprintf(stderr, "process_extra_properties: %d role(s) changed\n", diffs);
    return diffs;
}

int compare_text(GtkWidget *entry, std::string *field, int apply)
{
    std::string t = trimmed(entry);
    if (t == *field) return 0;
    if (apply) *field = t;
    return 1;
}

// Takes the shown tree's sensitivity to mean that an attachment is wanted. The window is derived
// from the selected path, not from the window combo, so a window chosen without a menu row is
// stored as menuwin 0.
int compare_menu(pkg_edit_info *finfo, extra_widgets *w, int apply)
{
    int diffs = 0;
    if (gtk_widget_get_sensitive(finfo->shown_tree)) {
        std::string path = selected_path(finfo->shown_tree);
        int menuwin = g_str_has_prefix(path.c_str(), "MAINWIN") ? 1
                      : g_str_has_prefix(path.c_str(), "MODELWIN") ? 2 : 0;
        int mreq = 0;
        if (menuwin == 2 && gtk_widget_get_sensitive(finfo->modelreq_combo)) {
            // "Any model" is stored as 0, and max keeps a negative lookup result out of the
            // record.
            mreq = std::max(0, sikvo_command_number(combo_text(finfo->modelreq_combo).c_str()));
        }
        int access = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(finfo->data_access_check));
        // Each comparison yields 0 or 1, so path, requirement and data access add between 0 and 3.
        diffs += (path != finfo->menu_path) + (mreq != finfo->model_req) +
                 (access != finfo->data_access);
        if (apply) {
            finfo->menu_path = path;
            finfo->menuwin = menuwin;
            finfo->model_req = mreq;
            finfo->data_access = access;
            // process_extra_properties copies the label before calling this, so the test sees the
            // label just typed. It only warns; the values are already stored.
            if (!path.empty() && finfo->menu_label.empty()) {
                msgbox(_("To create a menu attachment, you must supply a label."),
                       GTK_MESSAGE_WARNING, finfo->extra_dialog);
                gtk_widget_grab_focus(w->label_entry);
            }
        }
    } else {
        // Only the path is compared here; model_req and data_access are left as they stand.
        diffs += !finfo->menu_path.empty();
        if (apply) {
            finfo->menu_path.clear();
            finfo->menuwin = 0;
        }
    }
    return diffs;
}

// Blank entries are dropped and the rest close up: "a", "" and "b" give a list of two names.
std::vector<std::string> entry_names(const std::vector<GtkWidget *> &entries)
{
    std::vector<std::string> out;
    for (GtkWidget *e : entries) {
        std::string t = trimmed(e);
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

// Order matters: swapping two names is a change. The result is 1 however many names differ.
int compare_lists(const std::vector<GtkWidget *> &entries, std::vector<std::string> *field, int apply)
{
    std::vector<std::string> names = entry_names(entries);
    if (names == *field) return 0;
    if (apply) *field = names;
    return 1;
}

int compare_assign(pkg_edit_info *finfo, extra_widgets *w, int apply)
{
    int diffs = 0;
    auto &a = finfo->assign_names;
    // Bounded by both sizes, as pubnames belongs to the record and may no longer have the length
    // it had when the boxes were made.
    for (size_t i = 0; i < w->assign_checks.size() && i < finfo->pubnames.size(); i++) {
        const std::string &s = finfo->pubnames[i];
        bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->assign_checks[i]));
        auto it = std::find(a.begin(), a.end(), s);
        if (on == (it != a.end())) continue;
        diffs++;
        // Newly ticked names go to the end, so assign_names need not follow the order of pubnames.
        if (apply && on) a.push_back(s);
        else if (apply) a.erase(it);
    }
    fprintf(stderr, "process_extra_properties: %d must-assign box(es) changed\n", diffs);
    return diffs;
}

// Warns about the first missing file and stops, so the user gets one message at most. The names
// stay in the record.
void check_data_files(pkg_edit_info *finfo)
{
    for (const std::string &f : finfo->datafiles) {
        if (data_file_check_existence(finfo, f.c_str())) {
            gchar *dir = g_path_get_dirname(finfo->fname.c_str());
            gchar *path = g_build_filename(dir, f.c_str(), nullptr);
            gchar *msg = g_strdup_printf(_("Couldn't find %s"), path);
            msgbox(msg, GTK_MESSAGE_WARNING, finfo->extra_dialog);
            g_free(msg);
            g_free(path);
            g_free(dir);
            break;
        }
    }
}

} // namespace

// Looks in the package file's own directory. If fname has no directory part, GLib gives "." and
// the search is in the current directory.
int data_file_check_existence(pkg_edit_info *finfo, const char *name)
{
    gchar *dir = g_path_get_dirname(finfo->fname.c_str());
    gchar *path = g_build_filename(dir, name, nullptr);
    int missing = g_file_test(path, G_FILE_TEST_EXISTS) ? 0 : 1;
    g_free(path);
    g_free(dir);
    return missing;
}

// With apply 0 it returns the number of differences and leaves the record alone; with apply 1 it
// also copies them in. Returns 0 when no dialog is open. close has an effect only together with
// apply.
int process_extra_properties(pkg_edit_info *finfo, int apply, int close)
{
    extra_widgets *w = finfo->extra_dialog ? widgets_of(finfo) : nullptr;
    if (w == nullptr) return 0;
    int diffs = compare_roles(finfo, w, apply);
    diffs += compare_text(w->label_entry, &finfo->menu_label, apply);
    diffs += compare_menu(finfo, w, apply);
    int files = compare_lists(finfo->datafile_entries, &finfo->datafiles, apply);
    // Files are looked up only when the list has changed and been stored, so a dry run shows no
    // warnings.
    if (files && apply) check_data_files(finfo);
    diffs += files;
    diffs += compare_lists(finfo->depends_entries, &finfo->depends, apply);
    std::string dep0 = trimmed(finfo->depends_entries[0]);
    bool prov = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(finfo->provider_check));
    // A ticked box stores the first entry's text as provider, an unticked one stores an empty
    // string.
    std::string provider = prov ? dep0 : "";
    if (provider != finfo->provider) {
        diffs++;
        if (apply) finfo->provider = provider;
    }
    diffs += compare_text(finfo->rdepends_entry, &finfo->rdepends, apply);
    diffs += compare_text(finfo->conflict_entry, &finfo->conflict, apply);
    diffs += compare_assign(finfo, w, apply);
    if (diffs > 0 && apply && !finfo->modified) finfo_set_modified(finfo, 1);
    // Has to come last: destroying the window runs drop_tree_refs and leads to the struct behind w
    // being freed.
    if (apply && close) gtk_widget_destroy(finfo->extra_dialog);
    return diffs;
}

// Serves both Apply and OK. Only OK carries the "close" value of 1; for Apply the lookup gives
// null, which reads as 0.
void extra_properties_apply(GtkWidget *button, pkg_edit_info *finfo)
{
    int close = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "close"));
    process_extra_properties(finfo, 1, close);
}

// 1 to keep the dialog open.
static int ask_apply(pkg_edit_info *finfo)
{
    // A dry run first, so the user is not asked when nothing differs.
    if (process_extra_properties(finfo, 0, 0) == 0) return 0;
    int resp = yes_no_cancel_dialog("sikvo", _("Apply changes?"), finfo->extra_dialog);
    if (resp == SIKVO_CANCEL) return 1;
    // Applies without closing, because destroying the window is left to the callers. Answering no
    // falls through and drops the changes.
    if (resp == SIKVO_YES) process_extra_properties(finfo, 1, 0);
    return 0;
}

void extra_properties_close(GtkWidget *, pkg_edit_info *finfo)
{
    if (!ask_apply(finfo)) gtk_widget_destroy(finfo->extra_dialog);
}

// A nonzero result stops GTK's default handling of the event, so Cancel keeps the window open; 0
// lets it be destroyed.
gboolean query_save_extra_props(GtkWidget *, GdkEvent *, pkg_edit_info *finfo)
{
    return ask_apply(finfo);
}

void finfo_extra_help(GtkWidget *, pkg_edit_info *finfo)
{
    extra_widgets *w = widgets_of(finfo);
    GtkNotebook *nb = GTK_NOTEBOOK(w->notebook);
    const char *title = gtk_notebook_get_tab_label_text(
        nb, gtk_notebook_get_nth_page(nb, gtk_notebook_get_current_page(nb)));
    std::string t = title != nullptr ? title : "";
    // Pages are told apart by their translated tab titles, so these strings have to match those in
    // extra_properties_dialog. Any other title, such as "Must assign", falls through to
    // PKG_ASSIGN.
    int code = t == _("Special functions") ? GUI_FUNCS
               : t == _("Menu attachment") ? MENU_ATTACH
               : t == _("Data files")      ? DATA_FILES
               : t == _("Dependencies")    ? PKG_DEPENDS : PKG_ASSIGN;
    show_gui_help(code);
}

void extra_properties_dialog(GtkWidget *, pkg_edit_info *finfo)
{
    // An editor has one such dialog at a time; asking again brings the open one to the front.
    if (finfo->extra_dialog != nullptr) {
        gtk_window_present(GTK_WINDOW(finfo->extra_dialog));
        return;
    }
    if (finfo->pkg == nullptr) {
        msgbox(_("Please save your package first"), GTK_MESSAGE_WARNING, finfo->window);
        return;
    }
    finfo->data_access_check = finfo->main_tree = finfo->model_tree = nullptr;
    finfo->shown_tree = finfo->hidden_tree = finfo->tree_scroller = nullptr;
    finfo->modelreq_combo = nullptr;
    GtkWidget *dlg = sikvo_dialog_new("sikvo: extra properties", finfo->window,
                                      DIALOG_BLOCKING | DIALOG_RESIZABLE);
    finfo->extra_dialog = dlg;
    auto *w = new extra_widgets;
    // The window owns the struct from here on, and free_widgets deletes it when the window's data
    // is released.
    g_object_set_data_full(G_OBJECT(dlg), "widgets", w, free_widgets);
    g_signal_connect(G_OBJECT(dlg), "delete-event", G_CALLBACK(query_save_extra_props), finfo);
    g_signal_connect(G_OBJECT(dlg), "destroy", G_CALLBACK(drop_tree_refs), finfo);
    w->notebook = gtk_notebook_new();
    g_object_set_data(G_OBJECT(dlg), "book", w->notebook);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), w->notebook, TRUE,
                       TRUE, 0);
    auto page = [&](GtkWidget *content, const char *title) {
        gtk_container_set_border_width(GTK_CONTAINER(content), 5);
        gtk_notebook_append_page(GTK_NOTEBOOK(w->notebook), content, gtk_label_new(title));
    };
    page(roles_page(finfo, w), _("Special functions"));
    page(menu_page(finfo, w), _("Menu attachment"));
    page(datafiles_page(finfo), _("Data files"));
    page(depends_page(finfo), _("Dependencies"));
    page(assign_page(finfo, w), _("Must assign"));
    g_object_set_data(G_OBJECT(dlg), "label-entry", w->label_entry);

    GtkWidget *bbox = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
    GtkWidget *apply = apply_button(bbox);
    g_signal_connect(G_OBJECT(apply), "clicked", G_CALLBACK(extra_properties_apply), finfo);
    GtkWidget *close = close_button(bbox);
    g_signal_connect(G_OBJECT(close), "clicked", G_CALLBACK(extra_properties_close), finfo);
    GtkWidget *ok = ok_button(bbox);
    // Marks OK as the button that closes after applying.
    g_object_set_data(G_OBJECT(ok), "close", GINT_TO_POINTER(1));
    g_signal_connect(G_OBJECT(ok), "clicked", G_CALLBACK(extra_properties_apply), finfo);
    GtkWidget *help = gtk_button_new_with_mnemonic(_("_Help"));
    gtk_container_add(GTK_CONTAINER(bbox), help);
    gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(bbox), help, TRUE);
    g_signal_connect(G_OBJECT(help), "clicked", G_CALLBACK(finfo_extra_help), finfo);
    gtk_widget_grab_default(ok);
    // Runs after all pages are in place; the hidden menu tree is not part of the window and is not
    // reached.
    gtk_widget_show_all(dlg);
}
