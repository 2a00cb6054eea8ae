// List-only selections: the selection dialog reduced to a left list and
// one right-hand list, for actions that need only a list of series.
#include <cstdlib>
#include <memory>
#include <glib/gi18n.h>

#include "selector_priv.h"
#include "dialogs.h"
#include "sikvo.h"
#include "treeutils.h"

namespace {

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
    if (ci == ExportData || (ci >= SAVE_DATA && ci <= EXPORT_PCGIVE) || ci == EXPORT_JMULTI) {
        return _("Select variables to save");
    }
    for (const code_text &c : top_labels) {
        if (c.ci == ci) {
            return _(c.text);
        }
    }
    if (title != nullptr && g_str_has_prefix(title, "sikvo: ")) {
        return title + 7;
    }
    return title;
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

selector *simple_selection(int ci, const char *title, sr_callback okfunc, GtkWidget *parent)
{
    if (open_selector != nullptr) {
        gtk_window_present(GTK_WINDOW(open_selector->dialog));
        return open_selector;
    }
    selector *sr = selection_dialog(ci, title, nullptr, okfunc);
    if (sr == nullptr || sr->right_list1 == nullptr) {
        return sr;
    }
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(sr->dialog), GTK_WINDOW(parent));
    }
    GtkWidget *top = simple_selection_top_label(ci, title);
    if (top != nullptr) {
        gtk_box_pack_start(GTK_BOX(sr->vbox), top, FALSE, FALSE, 0);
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
    int nsel = main != nullptr ? main.get()[0] : 0;
    if ((takes_main_selection(ci) && nsel > 1) || (pair_code(ci) && nsel == 2)) {
        fill_right_from_main(sr, main.get());
    }
    return sr;
}
