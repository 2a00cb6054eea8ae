// A main window with its menus and series list, and small datasets, for
// the tests of the main window and its menus.
#ifndef TEST_MAINWIN_FIXTURE_H
#define TEST_MAINWIN_FIXTURE_H

#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sikvo.h"
#include "menustate.h"

// Made once per test program: the series list's handlers attach once.
inline windata_t *test_main_window(void)
{
    if (mdata == nullptr) {
        mdata = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
        // The function returns a value, so the ASSERT macros, which return nothing, cannot be used
        // here; a failure is recorded and the set-up goes on.
        EXPECT_TRUE(make_main_menus(mdata));
        make_main_window_layout(mdata);
        gtk_widget_show_all(mdata->toplevel);
    }
    return mdata;
}

// The strings are borrowed and must live until test_set_dataset has copied them. The name has no
// default and must be given, while a null label leaves the series' label as it was created.
struct series_spec {
    const char *name;
    const char *parent = "";
    int lag = 0;
    int transform = 0;
    int flags = 0;
    const char *label = nullptr;
};

// Replaces the program's dataset with one holding the given series after
// the constant, each with values 1..n.
inline void test_set_dataset(const std::vector<series_spec> &series, int n = 8,
                             int structure = CROSS_SECTION, int pd = 1, double sd0 = 1)
{
    if (dataset != nullptr) {
        destroy_dataset(dataset);
    }
    dataset = create_new_dataset((int) series.size() + 1, n, 0);
    dataset->structure = structure;
    dataset->pd = pd;
    dataset->sd0 = sd0;
    for (size_t i = 0; i < series.size(); i++) {
        // Series 0 is the constant, so the first spec becomes series 1; this is also why the
        // dataset is created with one series more than the list holds.
        int v = (int) i + 1;
        g_strlcpy(dataset->varname[v], series[i].name, VNAMELEN);
        var_info *vi = dataset->varinfo[v];
        g_strlcpy(vi->parent, series[i].parent, VNAMELEN);
        vi->lag = series[i].lag;
        vi->transform = series[i].transform;
        vi->flags = series[i].flags;
        if (series[i].label != nullptr) {
            vi->label = g_strdup(series[i].label);
        }
        for (int t = 0; t < n; t++) {
            dataset->Z[v][t] = t + 1;
        }
    }
    data_status = 1;
}

inline std::vector<series_spec> plain_series(int k)
{
    // Keeps the text behind the name pointers of the returned specs. The next call clears it, so
    // specs from an earlier call must no longer be used.
    static std::vector<std::string> names;
    names.clear();
    for (int i = 1; i <= k; i++) {
        names.push_back("x" + std::to_string(i));
    }
    std::vector<series_spec> out;
    // Pointers are taken only after all names are stored, because a growing vector moves its
    // strings and would leave earlier c_str pointers dangling.
    for (const std::string &s : names) {
        series_spec sp;
        sp.name = s.c_str();
        out.push_back(sp);
    }
    return out;
}

inline bool path_sensitive(const char *path)
{
    GtkAction *a = gtk_ui_manager_get_action(mdata->ui, path);
    EXPECT_NE(a, nullptr) << path;
    // The expectation above does not stop the function, so a path without an action must still be
    // caught here and counts as insensitive.
    return a != nullptr && gtk_action_get_sensitive(a);
}

// Selects the series list's rows (row 0 is the constant).
inline void select_rows(std::vector<int> rows)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(mdata->listbox));
    gtk_tree_selection_unselect_all(sel);
    for (int r : rows) {
        GtkTreePath *p = gtk_tree_path_new_from_indices(r, -1);
        gtk_tree_selection_select_path(sel, p);
        gtk_tree_path_free(p);
    }
}

inline std::vector<std::string> menu_labels(GtkWidget *menu)
{
    std::vector<std::string> out;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l; l = l->next) {
        if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) {
            out.push_back("--");
        } else {
            out.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
        }
    }
    // Frees the list only; the items still belong to the menu.
    g_list_free(kids);
    return out;
}

inline bool contains(const std::vector<std::string> &v, const char *s)
{
    for (const auto &x : v) {
        if (x == s) return true;
    }
    return false;
}

#endif
