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

} // namespace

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
