// List boxes: columns, sorting, selection rules, keys and the clicks on
// the series list.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "test_mainwin_fixture.h"
#include "gui_test_util.h"
#include "treeutils.h"

namespace {

// Reads one column from top to bottom in the model's current order, so the result shows how the
// list is sorted at that moment. A cell with no string becomes "", and each string fetched is
// freed here after it is copied.
std::vector<std::string> column_texts(GtkTreeView *view, int col)
{
    std::vector<std::string> out;
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    for (int i = 0; i < tree_model_count_rows(model); i++) {
        gchar *s = nullptr;
        tree_view_get_string(view, i, col, &s);
        out.push_back(s ? s : "");
        g_free(s);
    }
    return out;
}

// Setting the sort column through this interface sorts the model directly, without a click on a
// column header.
GtkTreeSortable *sortable(windata_t *vwin)
{
    return GTK_TREE_SORTABLE(gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox)));
}

TEST(SeriesListBox, SortingKeepsTheConstantOnTop)
{
    test_main_window();
    test_set_dataset({{"b"}, {"A"}, {"c"}, {"a2"}});
    populate_varlist();
    GtkTreeView *view = GTK_TREE_VIEW(mdata->listbox);
    // Ids follow the dataset: 0 is the constant, then 1 "b", 2 "A", 3 "c", 4 "a2". Names compare
    // without regard to case, so ascending gives A, a2, b, c, that is 2, 4, 1, 3. Descending
    // reverses these four but leaves 0 first. GTK negates the comparison for a descending sort, so
    // a comparison that ignored the direction would send the constant to the bottom.
    struct {
        int col;
        GtkSortType order;
        std::vector<std::string> ids;
    } cases[] = {
        {1, GTK_SORT_ASCENDING, {"0", "2", "4", "1", "3"}},
        {1, GTK_SORT_DESCENDING, {"0", "3", "1", "4", "2"}},
        {0, GTK_SORT_DESCENDING, {"0", "4", "3", "2", "1"}},
        {0, GTK_SORT_ASCENDING, {"0", "1", "2", "3", "4"}},
    };
    for (const auto &c : cases) {
        gtk_tree_sortable_set_sort_column_id(sortable(mdata), c.col, c.order);
        EXPECT_EQ(column_texts(view, 0), c.ids) << c.col << " " << c.order;
    }
}

TEST(SeriesListBox, SelectionCountsAndLists)
{
    test_main_window();
    test_set_dataset(plain_series(3));
    populate_varlist();
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(mdata->listbox));
    gtk_tree_selection_unselect_all(sel);
    EXPECT_EQ(main_window_selection_as_list(), nullptr);
    // A null selection counts as empty, and the second argument may be null when the caller has no
    // use for the id.
    EXPECT_EQ(tree_selection_count(nullptr, nullptr), 0);

    GtkTreePath *p0 = gtk_tree_path_new_from_string("0");
    // Row 0 holds the constant. Trying to select it must leave the count at 0.
    gtk_tree_selection_select_path(sel, p0);
    gtk_tree_path_free(p0);
    EXPECT_EQ(tree_selection_count(sel, nullptr), 0);

    for (const char *row : {"1", "3"}) {
        GtkTreePath *p = gtk_tree_path_new_from_string(row);
        gtk_tree_selection_select_path(sel, p);
        gtk_tree_path_free(p);
    }
    // The -7 is a marker: with two rows selected there is no single id to report, so the variable
    // must come back untouched.
    int v = -7;
    EXPECT_EQ(tree_selection_count(sel, &v), 2);
    EXPECT_EQ(v, -7);
    int *list = main_window_selection_as_list();
    ASSERT_NE(list, nullptr);
    // The first element is the number of ids that follow, so rows 1 and 3 give {2, 1, 3}. The list
    // is released with free, the string of names below with g_free.
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list[2], 3);
    free(list);
    char *names = main_window_selection_as_string();
    EXPECT_STREQ(names, " x1 x3");
    g_free(names);

    gtk_tree_selection_unselect_all(sel);
    GtkTreePath *p2 = gtk_tree_path_new_from_string("2");
    gtk_tree_selection_select_path(sel, p2);
    gtk_tree_path_free(p2);
    // With exactly one row selected the id is written as well, here 2 in place of the -7.
    EXPECT_EQ(vwin_selection_count(mdata, &v), 1);
    EXPECT_EQ(v, 2);
}

// Builds a left-button press that lands inside the given row. The list is scrolled and pending
// events are handled before the cell is measured, because the rectangle is right only once the
// layout is settled. The point lies 2 pixels in from the left edge of column 1 and halfway down
// the cell. The event is not sent through GTK; the caller passes it to the handler.
GdkEventButton click_at_row(GtkTreeView *view, int row)
{
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_scroll_to_cell(view, path, nullptr, FALSE, 0, 0);
    drain_events();
    GdkRectangle r;
    gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 1), &r);
    gtk_tree_path_free(path);
    GdkEventButton ev{};
    ev.type = GDK_BUTTON_PRESS;
    ev.button = 1;
    ev.x = r.x + 2;
    ev.y = r.y + r.height / 2.0;
    return ev;
}

TEST(SeriesListBox, ClickSelectsAWholeMidasGroup)
{
    test_main_window();
    test_set_dataset(plain_series(5));
    // Indexed by series id, with element 0 a filler for the constant. Series 1 to 3 count down 3,
    // 2, 1 and form the group; 4 and 5 have period 0 and stand alone.
    int periods[] = {0, 3, 2, 1, 0, 0};
    for (int i = 1; i <= 5; i++) dataset->varinfo[i]->midas_period = periods[i];
    dataset->varinfo[1]->midas_freq = 3;
    populate_varlist();
    // Sorting by id makes the row number equal to the series id, which the table of clicks below
    // relies on.
    gtk_tree_sortable_set_sort_column_id(sortable(mdata), 0, GTK_SORT_ASCENDING);
    // room for every row, so that each can be clicked where it is
    gtk_window_resize(GTK_WINDOW(mdata->toplevel), 500, 700);
    drain_events();
    GtkTreeView *view = GTK_TREE_VIEW(mdata->listbox);
    GtkTreeSelection *sel = gtk_tree_view_get_selection(view);

    // A click on any of rows 1 to 3 selects all three and is consumed, whichever member is hit. A
    // click on the constant is consumed too, but selects nothing.
    struct {
        int row;
        gboolean consumed;
        int selected;
    } cases[] = {{2, TRUE, 3}, {3, TRUE, 3}, {1, TRUE, 3}, {0, TRUE, 0}};
    for (const auto &c : cases) {
        // Starting from an empty selection, the count below comes from this click alone.
        gtk_tree_selection_unselect_all(sel);
        GdkEventButton ev = click_at_row(view, c.row);
        EXPECT_EQ(main_varclick(GTK_WIDGET(view), &ev, mdata), c.consumed) << c.row;
        EXPECT_EQ(tree_selection_count(sel, nullptr), c.selected) << c.row;
    }
    gtk_tree_selection_unselect_all(sel);
    GdkEventButton lone = click_at_row(view, 4);
    // Series 4 belongs to no group, so the handler returns FALSE and leaves the selecting to GTK.
    // It still records the series as active. The count stays 0 because the handler is called
    // directly and GTK's own click handling never runs.
    EXPECT_FALSE(main_varclick(GTK_WIDGET(view), &lone, mdata));
    EXPECT_EQ(mdata->active_var, 4);
    EXPECT_EQ(tree_selection_count(sel, nullptr), 0);
}

TEST(SeriesListBox, KeysOfTheMainList)
{
    test_main_window();
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_q;
    // In the main list q is taken but must not close the window, unlike in a browser window.
    EXPECT_TRUE(catch_listbox_key(mdata->listbox, &key, mdata));
    EXPECT_TRUE(GTK_IS_WINDOW(mdata->toplevel));
    // data_status is shared by the whole program, so it is put back once the f key has been tried
    // with no status bits set.
    int saved = data_status;
    data_status = 0;
    key.keyval = GDK_KEY_f;
    EXPECT_TRUE(catch_listbox_key(mdata->listbox, &key, mdata));
    data_status = saved;
    key.keyval = GDK_KEY_x;
    EXPECT_FALSE(catch_listbox_key(mdata->listbox, &key, mdata));
}

// Types and titles run in parallel, one entry for each column, and the column count comes from
// types. The list is added before the window is shown, so that show_all reaches it too.
windata_t *browser(int role, std::vector<GType> types, std::vector<const char *> titles,
                   int hidden)
{
    windata_t *vwin = sikvo_browser_new(role, "sikvo: list");
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(vwin->toplevel), box);
    vwin_add_list_box(vwin, GTK_BOX(box), (int) types.size(), hidden, types.data(),
                      titles.data(), FALSE);
    gtk_widget_show_all(vwin->toplevel);
    return vwin;
}

// The obs text begins with the frequency letter, and pos records the place in the original order.
// The final -1 ends GTK's column list.
void add_db_row(windata_t *vwin, const char *name, const char *obs, int pos)
{
    GtkListStore *store =
        GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox)));
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, 0, name, 1, "a series", 2, obs, 3, pos, -1);
}

TEST(BrowserListBox, DatabaseSeriesSortingAndOneFrequency)
{
    windata_t *vwin = browser(NATIVE_DB_INDEX,
                              {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT},
                              {"Name", "Description", "Observations", ""}, 1);
    add_db_row(vwin, "gdp", "Q  1990:1 - 2020:4", 0);
    add_db_row(vwin, "cpi", "M  1990:01 - 2020:12", 1);
    add_db_row(vwin, "inv", "Q  1990:1 - 2020:4", 2);
    GtkTreeView *view = GTK_TREE_VIEW(vwin->listbox);
    // The hidden column still counts: four columns exist, and the last one is invisible.
    EXPECT_EQ(gtk_tree_view_get_n_columns(view), 4u);
    EXPECT_FALSE(gtk_tree_view_column_get_visible(gtk_tree_view_get_column(view, 3)));

    GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
    // Row 0 is quarterly and is accepted first. Row 1 is monthly and is refused, then row 2 is
    // quarterly again and joins, which gives a count of 2.
    for (const char *row : {"0", "1", "2"}) {
        GtkTreePath *p = gtk_tree_path_new_from_string(row);
        gtk_tree_selection_select_path(sel, p);
        gtk_tree_path_free(p);
    }
    EXPECT_EQ(tree_selection_count(sel, nullptr), 2);
    GtkTreePath *p1 = gtk_tree_path_new_from_string("1");
    EXPECT_FALSE(gtk_tree_selection_path_is_selected(sel, p1));
    gtk_tree_path_free(p1);

    gtk_tree_sortable_set_sort_column_id(sortable(vwin), 0, GTK_SORT_ASCENDING);
    EXPECT_EQ(column_texts(view, 0), (std::vector<std::string>{"cpi", "gdp", "inv"}));
    // A plain descending sort would give inv, gdp, cpi. Asking for it after the ascending one
    // instead restores the original order, positions 0, 1, 2, and the sort indicator goes off.
    gtk_tree_sortable_set_sort_column_id(sortable(vwin), 0, GTK_SORT_DESCENDING);
    EXPECT_EQ(column_texts(view, 0), (std::vector<std::string>{"gdp", "cpi", "inv"}));
    EXPECT_FALSE(gtk_tree_view_column_get_sort_indicator(gtk_tree_view_get_column(view, 0)));
    sikvo_viewer_destroy(vwin);
}

TEST(BrowserListBox, BooleanColumnQuitKeyAndCells)
{
    windata_t *vwin = browser(DisplayDataFiles, {G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_STRING},
                              {"File", "Loaded", "Summary"}, 0);
    GtkTreeView *view = GTK_TREE_VIEW(vwin->listbox);
    GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(view));
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, 0, "b.sdx", 1, FALSE, 2, "one", -1);
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, 0, "A.sdx", 1, TRUE, 2, "two", -1);
    EXPECT_EQ(gtk_tree_selection_get_mode(gtk_tree_view_get_selection(view)),
              GTK_SELECTION_SINGLE);

    // Row 0 starts FALSE and row 1 TRUE. After the first round both are TRUE, and the second round
    // changes nothing: toggling sets the cell and does not clear it.
    for (int round = 0; round < 2; round++) {
        for (const char *row : {"0", "1"}) {
            bool_col_toggled(nullptr, (gchar *) row, vwin);
        }
        gboolean on0 = FALSE, on1 = FALSE;
        tree_view_get_bool(view, 0, 1, &on0);
        tree_view_get_bool(view, 1, 1, &on1);
        EXPECT_TRUE(on0);
        EXPECT_TRUE(on1);
    }

    list_store_set_string(view, 1, 2, "changed");
    // There is no row 9, so this write must do nothing, and the read below must leave its pointer
    // as it was.
    list_store_set_string(view, 9, 2, "nowhere");
    gchar *s = nullptr;
    tree_view_get_string(view, 1, 2, &s);
    EXPECT_STREQ(s, "changed");
    g_free(s);
    // The pointer is reset after the free, so that the null check below does not look at the old
    // string.
    s = nullptr;
    tree_view_get_string(view, 9, 2, &s);
    EXPECT_EQ(s, nullptr);

    GtkTreeModel *model = gtk_tree_view_get_model(view);
    tree_model_get_iter_last(model, &iter);
    // From the last of two rows one step back succeeds and the next fails, there being no row
    // before the first.
    EXPECT_TRUE(tree_model_iter_prev(model, &iter));
    EXPECT_FALSE(tree_model_iter_prev(model, &iter));

    int dups = 0;
    presort_treelist(vwin, &dups);
    EXPECT_EQ(column_texts(view, 0), (std::vector<std::string>{"A.sdx", "b.sdx"}));
    EXPECT_EQ(dups, 0);
    gtk_list_store_append(store, &iter);
    // "a.SDX" equals "A.sdx" when case is ignored, so the second presort reports one duplicate.
    gtk_list_store_set(store, &iter, 0, "a.SDX", -1);
    presort_treelist(vwin, &dups);
    EXPECT_EQ(dups, 1);

    GtkWidget *top = vwin->toplevel;
    // GTK clears this pointer when the window goes, which lets the test see that Q closed it
    // without touching freed memory.
    g_object_add_weak_pointer(G_OBJECT(top), (gpointer *) &top);
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_Q;
    key.state = GDK_SHIFT_MASK;
    EXPECT_TRUE(catch_listbox_key(vwin->listbox, &key, vwin));
    EXPECT_EQ(top, nullptr);
}

}
