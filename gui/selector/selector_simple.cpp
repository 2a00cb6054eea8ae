// List-only selections: the selection dialog reduced to a left list and
// one right-hand list, for actions that need only a list of series.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "base_utils.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fncall.h"
#include "sikvo.h"
#include "tabwin.h"
#include "treeutils.h"
#include "winstack.h"

namespace {

// Lists come from malloc, so a unique_ptr holding one needs free in place of its default delete.
struct list_free {
    void operator()(int *list) const noexcept { free(list); }
};

bool takes_main_selection(int ci)
{
    return ci == CORR || ci == MAHAL || ci == PCA || ci == SUMMARY || ci == XTAB;
}

bool pair_code(int ci) { return ci == XCORRGM || ci == QQPLOT; }

void fill_right_from_main(selector *sr, const int *list)
{
    // Replaces the whole right-hand list. Element 0 is the count and the series start at 1; the
    // list must not be null, which preset_right_list ensures by testing the count first.
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->right_list1));
    gtk_list_store_clear(GTK_LIST_STORE(model));
    GtkTreeIter iter;
    for (int i = 1; i <= list[0]; i++) {
        list_append_var(model, &iter, list[i], sr, SR_RIGHT1);
    }
}

int left_row_count(selector *sr)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->left_list));
    return gtk_tree_model_iter_n_children(model, nullptr);
}

struct code_text {
    int ci;
    const char *text;
};

// N_ only marks the text for translation, since a static table is filled before the language is
// known; top_text translates the entry it finds.
const code_text top_labels[] = {
    {ADD, N_("Select variables to add")}, {CHOW, N_("Select variables to test")},
    {COEFFSUM, N_("Select coefficients to sum")}, {DIFF, N_("Select variables to difference")},
    {LAGS, N_("Select variables for lagging")}, {LDIFF, N_("Select variables to log-difference")},
    {LOGS, N_("Select variables for logging")}, {OMIT, N_("Select variables to omit")},
    {VarOmit, N_("Select variables to omit")}, {PRINT, N_("Select variables to display")},
    {QQPLOT, N_("Q-Q plot: select one or two variables")},
    {SQUARE, N_("Select variables to square")}, {TSPlot, N_("Select variables to plot")},
    {MultiTS, N_("Select variables to plot")}, {GR_BOX, N_("Select variables for boxplot")},
    {ConfEllipse, N_("Confidence region: select two variables")},
    {DEFINE_LIST, N_("Define named list")},
    {KUPOD_COEFF_PLOT, N_("Select coefficients to track (max 25)")},
    {COPY_CSV, N_("Select variables to copy")},
};

const char *top_text(int ci, const char *title)
{
    // The middle test relies on the save and export codes from SAVE_DATA to EXPORT_PCGIVE being
    // consecutive, so a code placed between them gets this label as well.
    if (ci == ExportData || (ci >= SAVE_DATA && ci <= EXPORT_PCGIVE) || ci == EXPORT_JMULTI) {
        return _("Select variables to save");
    }
    for (const code_text &c : top_labels) {
        if (c.ci == ci) {
            return _(c.text);
        }
    }
    if (title != nullptr && g_str_has_prefix(title, "sikvo: ")) {
        // Skips the seven bytes of the prefix: "sikvo: define graph" is shown as "define graph". A
        // null title falls through and is returned as null, which means no label.
        return title + 7;
    }
    return title;
}

// A row of the left list: a series, or for ConfEllipse a coefficient.
struct offered_row {
    int id;
    std::string name;
};

// What a selection tied to a model or VAR window offers: for ADD the
// series the model leaves out, for CHOW its regressors but the constant,
// for ConfEllipse its coefficients by position, for VarOmit the VAR's
// exogenous terms, for the other codes the model's regressors.
std::vector<offered_row> viewer_rows(int ci, const windata_t *vwin)
{
    std::vector<offered_row> out;
    auto series_row = [&out](int v) {
        // A model can outlive series it was estimated with, so IDs outside the current dataset are
        // dropped before varname is indexed with them.
        if (v >= 0 && v < dataset->v) {
            out.push_back({v, dataset->varname[v]});
        }
    };
    // The role has to be tested before the cast further down, because the data of a VAR window is
    // a VAR_model and not a MODEL. This list is only read, while the regressor list below is owned
    // and freed.
    if (vwin->role == VAR) {
        const int *xl = sikvo_VAR_get_exo_list((const VAR_model *) vwin->data);
        for (int i = 1; xl != nullptr && i <= xl[0]; i++) {
            series_row(xl[i]);
        }
        return out;
    }
    const auto *pmod = (const MODEL *) vwin->data;
    if (ci == ConfEllipse) {
        int k = sikvo_model_get_int(pmod, "base-coeffs");
        // Falls back to all coefficients when the model stores no positive "base-coeffs" count.
        k = k > 0 ? k : pmod->ncoeff;
        char name[VNAMELEN];
        for (int i = 0; i < k; i++) {
            sikvo_model_get_param_name(pmod, dataset, i, name);
            // The ID here is the position of the coefficient, from 0, and not a series number. The
            // name buffer is reused for each row, which works because the row keeps a copy as a
            // string.
            out.push_back({i, name});
        }
        return out;
    }
    std::unique_ptr<int, list_free> xlist(sikvo_model_get_x_list(pmod));
    const int *xl = xlist.get();
    if (ci != ADD) {
        for (int i = 1; xl != nullptr && i <= xl[0]; i++) {
            // Series 0 is the constant, which CHOW does not offer; the other codes keep it.
            if (ci != CHOW || xl[i] != 0) {
                series_row(xl[i]);
            }
        }
        return out;
    }
    const int y = sikvo_model_get_depvar(pmod);
    // Walks the whole dataset and keeps what the model lacks. With five series, dependent variable
    // 1 and regressors 0 and 2, the rows are 3 and 4.
    for (int v = 0; v < dataset->v; v++) {
        bool in_model = v == y;
        for (int i = 1; xl != nullptr && i <= xl[0] && !in_model; i++) {
            in_model = xl[i] == v;
        }
        // Hidden series are left out, but the constant is offered whatever its hidden flag says,
        // so it can be added to a model without one.
        if (!in_model && (v == 0 || !series_is_hidden(dataset, v))) {
            series_row(v);
        }
    }
    return out;
}

void fill_left_from_viewer(selector *sr, const windata_t *vwin)
{
    GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(sr->left_list)));
    // Drops the rows already in the list, so that only the rows tied to the viewer can be chosen.
    gtk_list_store_clear(store);
    GtkTreeIter iter;
    for (const offered_row &r : viewer_rows(sr->ci, vwin)) {
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, COL_ID, r.id, COL_LAG, 0, COL_NAME, r.name.c_str(), -1);
    }
    if (sr->ci == ConfEllipse) {
        // Row IDs are coefficient positions in this case, so a name looked up in the dataset by ID
        // would be the wrong one; the mark is left on the view for that reason.
        g_object_set_data(G_OBJECT(sr->left_list), "keep-names", GINT_TO_POINTER(1));
    }
}

// The confidence level of the ellipse, the selection's first extra widget.
void confidence_spin(selector *sr)
{
    GtkWidget *vbox = sr->vbox;
    GtkWidget *spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(spacer, -1, 2);
    gtk_box_pack_start(GTK_BOX(vbox), spacer, FALSE, FALSE, 0);
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(""), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("Confidence level")), FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(_("1 - \u03b1 =")), FALSE, FALSE, 0);
    GtkWidget *spin = gtk_spin_button_new_with_range(0.70, 0.99, 0.01);
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(spin), 0.01, 0.1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 2);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 0.95);
    gtk_box_pack_start(GTK_BOX(hbox), spin, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 5);
    gtk_widget_show_all(hbox);
    gtk_widget_show(spacer);
    // This slot is how the chosen level is found again. DEFINE_LIST uses the same slot for its
    // name entry, so what extra[0] holds depends on the selection code.
    sr->extra[0] = spin;
}

// One offered row goes straight to the chosen list; a sum or an ellipse
// needs two.
bool settle_single_row(selector *sr)
{
    // Depends on n_left having been counted after the left list was filled. Any count but 1 leaves
    // the choice to the user.
    if (sr->n_left != 1) {
        return true;
    }
    if (sr->ci == COEFFSUM || sr->ci == ConfEllipse) {
        // False tells the caller that no valid choice is possible, and it then warns and closes
        // the dialog.
        return false;
    }
    GtkTreeModel *left = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->left_list));
    GtkTreeModel *right = gtk_tree_view_get_model(GTK_TREE_VIEW(sr->right_list1));
    GtkTreeIter it, r;
    int id = 0;
    gchar *name = nullptr;
    if (gtk_tree_model_get_iter_first(left, &it)) {
        gtk_tree_model_get(left, &it, COL_ID, &id, COL_NAME, &name, -1);
        gtk_list_store_append(GTK_LIST_STORE(right), &r);
        gtk_list_store_set(GTK_LIST_STORE(right), &r, COL_ID, id, COL_LAG, 0, COL_NAME, name, -1);
        // gtk_tree_model_get hands out a copy of a string column, and the store has made its own,
        // so this one is freed.
        g_free(name);
    }
    return true;
}

// The text a function-call argument's entry shows when it names no list
// of its own yet.
bool placeholder_arg_text(const char *t)
{
    static const char *const none[] = {"", "null", "[null]", "[auto]", "automatic"};
    for (const char *n : none) {
        if (!strcmp(t, n)) return true;
    }
    // An entry that names a series counts as a placeholder too, since that name is taken and can't
    // serve as the name of a new list. The constant, ID 0, does not count.
    return current_series_index(dataset, t) > 0;
}

// The name first offered for a list made for a function-call argument:
// the argument's own text, the parameter's name, or "arg" and its number.
std::string suggested_list_name(GtkWidget *argentry)
{
    const char *t = gtk_entry_get_text(GTK_ENTRY(argentry));
    if (!placeholder_arg_text(t)) return t;
    char *name = nullptr;
    // The name stays null if the call window knows no parameter name. Otherwise it is ours: it is
    // copied to a string so that it can be freed before returning.
    get_fncall_param_info(gtk_widget_get_toplevel(argentry), nullptr, &name);
    if (name != nullptr) {
        std::string out = name;
        free(name);
        return out;
    }
    int argnum = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(argentry), "argnum"));
    // The stored number counts from 0 and the label from 1, so the first argument gives "arg1". An
    // entry without the stored number reads as 0 and gives the same.
    return "arg" + std::to_string(argnum + 1);
}

GtkWidget *list_name_field(selector *sr)
{
    GtkWidget *entry = nullptr;
    // Existing lists are offered only when the dialog was not opened for a function-call argument.
    // With an argument, or with no lists defined yet, a plain entry is used; either way the caller
    // gets the entry widget itself.
    GList *lists = sr->data == nullptr ? user_var_names_for_type(TYPE_LIST) : nullptr;
    if (lists != nullptr) {
        GtkWidget *combo = combo_box_text_new_with_entry();
        set_combo_box_strings_from_list(combo, lists);
        // Frees the nodes only; the names in them are not freed here.
        g_list_free(lists);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
        // Connected after the combo has been filled, so that setting it up does not run the
        // callback.
        g_signal_connect(G_OBJECT(combo), "changed", G_CALLBACK(listdef_vars_callback), sr);
        table_add_right(sr, combo, 1);
        entry = gtk_bin_get_child(GTK_BIN(combo));
    } else {
        entry = gtk_entry_new();
        table_add_right(sr, entry, 1);
    }
    // One less than VNAMELEN leaves room for the terminating zero in a name buffer.
    gtk_entry_set_max_length(GTK_ENTRY(entry), VNAMELEN - 1);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 24);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    if (sr->data != nullptr) {
        gtk_entry_set_text(GTK_ENTRY(entry), suggested_list_name((GtkWidget *) sr->data).c_str());
        // The suggestion is selected as a whole, so typing replaces it and Enter accepts it.
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    }
    return entry;
}

// The list view holds the series of the list, and only those.
void put_list_rows(GtkWidget *view, const int *list)
{
    GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
    gtk_list_store_clear(store);
    GtkTreeIter iter;
    // A null list leaves the view empty. IDs outside the dataset are skipped, so the view can hold
    // fewer rows than the list has entries.
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        if (list[i] >= 0 && list[i] < dataset->v) {
            gtk_list_store_append(store, &iter);
            gtk_list_store_set(store, &iter, COL_ID, list[i], COL_LAG, 0, COL_NAME,
                               dataset->varname[list[i]], -1);
        }
    }
}

void fill_right_from_list(selector *sr, const int *list)
{
    put_list_rows(sr->right_list1, list);
}

// A new list-only dialog, or null with the one already open presented
// (then *sr_out is that one) or when none could be made.
selector *new_list_only(int ci, const char *title, sr_callback okfunc, GtkWidget *parent,
                        gpointer data, selector **sr_out)
{
    // Only one selector is open at a time. The null return means "do not set this one up again",
    // and callers pass on what sr_out holds instead.
    if (open_selector != nullptr) {
        gtk_window_present(GTK_WINDOW(open_selector->dialog));
        *sr_out = open_selector;
        return nullptr;
    }
    selector *sr = selection_dialog(ci, title, data, okfunc);
    *sr_out = sr;
    // sr_out is already set here, so a dialog without a right-hand list still reaches the caller,
    // just without the list-only setup.
    if (sr == nullptr || sr->right_list1 == nullptr) {
        return nullptr;
    }
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(sr->dialog), GTK_WINDOW(parent));
    }
    return sr;
}

// What a named list, a graph of a few series or a defined list starts
// with when the main window has several series selected.
void preset_right_list(selector *sr, const int *main)
{
    int nsel = main != nullptr ? main[0] : 0;
    int ci = sr->ci;
    if (ci == DEFINE_LIST) {
        // Needs the name entry that listdef_name_rows puts in extra[0]. The name of an existing
        // list wins over the main window's selection, and a list made for an argument never starts
        // from that selection.
        const int *named = get_list_by_name(gtk_entry_get_text(GTK_ENTRY(sr->extra[0])));
        if (named != nullptr) {
            fill_right_from_list(sr, named);
        } else if (sr->data == nullptr && nsel > 1) {
            fill_right_from_main(sr, main);
        }
    } else if ((ci == GR_BOX || ci == MultiTS) && nsel >= 2 && nsel <= 6) {
        // Two to six selected series are taken over; with seven the right-hand list starts empty.
        fill_right_from_main(sr, main);
    } else if ((takes_main_selection(ci) && nsel > 1) || (pair_code(ci) && nsel == 2)) {
        // The pair codes need exactly two series, so a selection of three is ignored and not cut
        // down.
        fill_right_from_main(sr, main);
    }
}

void restore_vwin_menu(GtkWidget *, gpointer p)
{
    auto *bar = (GtkWidget *) p;
    gtk_widget_set_sensitive(bar, TRUE);
    // Gives back the reference taken when this handler was connected. It keeps the toolbar valid
    // even if the viewer is closed before the dialog.
    g_object_unref(bar);
}

} // namespace

GtkWidget *simple_selection_top_label(int ci, const char *title)
{
    const char *text = top_text(ci, title);
    if (text == nullptr) {
        return nullptr;
    }
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(text), FALSE, FALSE, 5);
    return hbox;
}

selector *simple_selection_for_viewer(int ci, const char *title, sr_callback okfunc,
                                      windata_t *vwin)
{
    // The open selector is returned whatever its code or viewer, so a caller can't take the result
    // as a new dialog for its own request.
    if (open_selector != nullptr) {
        gtk_window_present(GTK_WINDOW(open_selector->dialog));
        return open_selector;
    }
    if (vwin == nullptr || vwin->data == nullptr || dataset == nullptr) {
        return nullptr;
    }
    selector *sr = selection_dialog(ci, title, vwin, okfunc);
    if (sr == nullptr || sr->right_list1 == nullptr) {
        return sr;
    }
    gtk_window_set_transient_for(GTK_WINDOW(sr->dialog), GTK_WINDOW(vwin_toplevel(vwin)));
    fill_left_from_viewer(sr, vwin);
    if (ci == ConfEllipse) {
        confidence_spin(sr);
    }
    // Counted after the left list was refilled, because settle_single_row decides by this number.
    sr->n_left = left_row_count(sr);
    if (sr->n_left == 0 || !settle_single_row(sr)) {
        warnbox(_("No suitable data are available"));
        gtk_widget_destroy(sr->dialog);
        return nullptr;
    }
    if (vwin->toolbar != nullptr) {
        // A tabbed viewer's dialog is registered with its window. A window of its own has its
        // toolbar disabled instead until the dialog is destroyed, so no second action can start
        // from it meanwhile.
        if (vwin->flags & VW_IN_TAB) {
            tabwin_register_dialog(sr->dialog, vwin_toplevel(vwin));
        } else {
            gtk_widget_set_sensitive(vwin->toolbar, FALSE);
            g_signal_connect(G_OBJECT(sr->dialog), "destroy", G_CALLBACK(restore_vwin_menu),
                             g_object_ref(vwin->toolbar));
        }
    }
    return sr;
}

void listdef_name_rows(selector *sr)
{
    table_add_right(sr, gtk_label_new(_("Name of list")), 1);
    // preset_right_list reads this slot for DEFINE_LIST, so it must hold the entry and not the
    // combo around it.
    sr->extra[0] = list_name_field(sr);
    table_add_vwedge(sr);
}

char **listdef_exclusion(selector *sr)
{
    // Applies only to a list defined for a function-call argument, where data is the argument's
    // entry. A minimum of two or more also raises the flag asking for at least two series.
    if (sr->ci != DEFINE_LIST || sr->data == nullptr) return nullptr;
    int minimum = 0;
    char **exclude = get_listdef_exclude((GtkWidget *) sr->data, &minimum);
    if (minimum >= 2) sr->flags |= SR_NEED_TWO;
    return exclude;
}

void listdef_vars_callback(GtkComboBox *combo, selector *sr)
{
    GtkWidget *entry = gtk_bin_get_child(GTK_BIN(combo));
    const int *list = get_list_by_name(gtk_entry_get_text(GTK_ENTRY(entry)));
    // The signal also comes while a name is being typed. An unfinished name finds no list, and the
    // right-hand side then stays as it is.
    if (list != nullptr && sr->right_list1 != nullptr) {
        fill_right_from_list(sr, list);
    }
}

selector *simple_selection_with_data(int ci, const char *title, sr_callback okfunc,
                                     GtkWidget *parent, gpointer data)
{
    selector *got = nullptr;
    selector *sr = new_list_only(ci, title, okfunc, parent, data, &got);
    if (sr == nullptr) {
        return got;
    }
    GtkWidget *top = simple_selection_top_label(ci, title);
    if (top != nullptr) {
        gtk_box_pack_start(GTK_BOX(sr->vbox), top, FALSE, FALSE, 0);
        // The dialog is already built, so the label is packed last and then moved to the top.
        gtk_box_reorder_child(GTK_BOX(sr->vbox), top, 0);
        gtk_widget_show_all(top);
    }
    sr->n_left = left_row_count(sr);
    if (sr->n_left == 0) {
        warnbox(_("No suitable data are available"));
        gtk_widget_destroy(sr->dialog);
        return nullptr;
    }
    std::unique_ptr<int, list_free> main(main_window_selection_as_list());
    // Runs after the check above, so nothing is preset in a dialog that is about to close. The
    // list of selected series is freed when the method returns.
    preset_right_list(sr, main.get());
    if (ci == MATRIX_FROM_SERIES) {
        // the caller's record lives on its stack: wait until the choice is made
        sikvo_set_window_modal(sr->dialog);
        sr->flags |= SR_NESTED_LOOP;
        // Blocks until the nested loop is quit. The null returned afterwards is no sign of
        // failure, and sr is not touched again, since the dialog may be gone by then.
        gtk_main();
        return nullptr;
    }
    return sr;
}

selector *simple_selection(int ci, const char *title, sr_callback okfunc, GtkWidget *parent)
{
    return simple_selection_with_data(ci, title, okfunc, parent, nullptr);
}

selector *sublist_selection(int ci, const char *title, sr_callback okfunc, GtkWidget *parent,
                            const int *items, const int *preset, gpointer data)
{
    selector *got = nullptr;
    selector *sr = new_list_only(ci, title, okfunc, parent, data, &got);
    if (sr == nullptr) {
        return got;
    }
    // Replaces the offered series with the given items. Unlike in simple_selection_with_data, an
    // empty result does not close the dialog.
    put_list_rows(sr->left_list, items);
    sr->n_left = left_row_count(sr);
    std::vector<int> start;
    const int most = 25;
    if (ci == KUPOD_COEFF_PLOT) {
        // The same limit is left on the view as data and applied to the preset below, so the
        // starting selection can't exceed it.
        g_object_set_data(G_OBJECT(sr->right_list1), "selmax", GINT_TO_POINTER(most));
    }
    for (int i = 1; preset != nullptr && i <= preset[0]; i++) {
        if (ci != KUPOD_COEFF_PLOT || (int) start.size() < most) start.push_back(preset[i]);
    }
    // Turns the plain vector into a counted list: 5, 6, 7 becomes 3, 5, 6, 7. With no preset it is
    // a single 0, which clears the right-hand list.
    start.insert(start.begin(), (int) start.size());
    fill_right_from_list(sr, start.data());
    return sr;
}
