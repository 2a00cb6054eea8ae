// Helpers of the selection-dialog tests: the rows of a series list and
// choosing rows by name, as the user does before a move.
#ifndef SELECTOR_TEST_UTIL_H
#define SELECTOR_TEST_UTIL_H

#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "selector_priv.h"

inline GtkTreeModel *model_of(GtkWidget *view)
{
    return gtk_tree_view_get_model(GTK_TREE_VIEW(view));
}

// The names shown by the list's rows, in order.
inline std::vector<std::string> rows_of(GtkWidget *view)
{
    std::vector<std::string> out;
    GtkTreeIter it;
    bool ok = gtk_tree_model_get_iter_first(model_of(view), &it);
    for (; ok; ok = gtk_tree_model_iter_next(model_of(view), &it)) {
        gchar *s = nullptr;
        gtk_tree_model_get(model_of(view), &it, COL_NAME, &s, -1);
        out.push_back(s);
        g_free(s);
    }
    return out;
}

// Selects exactly the rows shown with one of the names.
inline void select_named(GtkWidget *view, const std::vector<std::string> &names)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_unselect_all(sel);
    GtkTreeIter it;
    bool ok = gtk_tree_model_get_iter_first(model_of(view), &it);
    for (; ok; ok = gtk_tree_model_iter_next(model_of(view), &it)) {
        gchar *s = nullptr;
        gtk_tree_model_get(model_of(view), &it, COL_NAME, &s, -1);
        for (const std::string &n : names) {
            if (n == s) {
                gtk_tree_selection_select_iter(sel, &it);
            }
        }
        g_free(s);
    }
}

#endif
