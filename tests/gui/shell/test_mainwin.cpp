// The main window's series list: its rows and nesting, the selection
// rules, keys, pop-up menus, drops and readable menu paths.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "test_mainwin_fixture.h"
#include "dialogs.h"
#include "gui_test_util.h"
#include "dlgutils.h"
#include "notyet.h"
#include "console.h"
#include "settings.h"
#include "gui_utils.h"
#include "viewers.h"

namespace {

// Checks the main window's series list by installing a small dataset, calling populate_varlist()
// and reading rows and selection back from the GTK tree as plain strings. The tests share the
// globals mdata, dataset and data_status, so they put in their own dataset and undo flags they
// set. Keys and mouse buttons are tested by handing made-up events straight to the handlers.
// Answers to blocking dialogs are queued before the call that opens them, because that call does
// not return until the dialog is closed.
GtkTreeModel *list_model(void)
{
    return gtk_tree_view_get_model(GTK_TREE_VIEW(mdata->listbox));
}

std::string column(GtkTreeIter *iter, int col)
{
    gchar *s = nullptr;
    // For a string column GTK hands out a copy that the caller frees. An empty cell comes back as
    // null and is reported as "".
    gtk_tree_model_get(list_model(), iter, col, &s, -1);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// "name" for a top-level row, "parent>name" for a child row.
std::vector<std::string> list_rows(void)
{
    std::vector<std::string> rows;
    GtkTreeIter it;
    bool ok = gtk_tree_model_get_iter_first(list_model(), &it);
    for (; ok; ok = gtk_tree_model_iter_next(list_model(), &it)) {
        std::string name = column(&it, 1);
        rows.push_back(name);
        GtkTreeIter kid;
        // False for a row without children, so the inner loop is skipped. Only two levels are
        // read; a grandchild would not show up in the result.
        bool k = gtk_tree_model_iter_children(list_model(), &kid, &it);
        for (; k; k = gtk_tree_model_iter_next(list_model(), &kid)) {
            rows.push_back(name + ">" + column(&kid, 1));
        }
    }
    return rows;
}

std::vector<std::string> selected_names(void)
{
    std::vector<std::string> out;
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(mdata->listbox));
    GtkTreeModel *model = nullptr;
    // The paths come in list order, whatever order the rows were selected in, so callers can
    // compare against a fixed vector. Both the list and its paths belong to the caller.
    GList *rows = gtk_tree_selection_get_selected_rows(sel, &model);
    for (GList *l = rows; l; l = l->next) {
        GtkTreeIter it;
        gtk_tree_model_get_iter(model, &it, (GtkTreePath *) l->data);
        out.push_back(column(&it, 1));
    }
    g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
    return out;
}

} // namespace

TEST(SeriesList, RowsNestLagsDummiesAndPanelDummies)
{
    test_main_window();
    // Series are numbered from 1 in this order, after the constant. The cases cover a lag, a dummy
    // made from a parent, runs of numbered dummies, a hidden series and a lag whose parent does
    // not exist.
    std::vector<series_spec> s = {
        {"x"},
        {"x_1", "x", 1},
        {"y", "", 0, 0, 0, "income per head"},
        {"Dy_1", "y", 0, DUMMIFY},
        {"dt_1"}, {"dt_2"}, {"dt_2x"}, {"dt_01"}, {"du_1"}, {"du_3"},
        {"hid", "", 0, 0, VAR_HIDDEN},
        {"z_1", "nosuch", 1},
    };
    test_set_dataset(s);
    populate_varlist();
    // dt_2 nests under dt_1, and du_3 under du_1 although du_2 is missing. dt_2x has a trailing
    // letter and dt_01 a leading zero, so both stay at the top. z_1 does too, its parent being
    // unknown, and hid is left out.
    std::vector<std::string> want = {"const", "x", "x>x_1", "y", "y>Dy_1", "dt_1", "dt_1>dt_2",
                                     "dt_2x", "dt_01", "du_1", "du_1>du_3", "z_1"};
    EXPECT_EQ(list_rows(), want);
    // the columns: number, name, label
    GtkTreeIter it;
    // Top-level row 2 is y, after const and x. Its number is 3 and not 2, because x_1 is series 2
    // but sits below x: row positions and series numbers differ once rows nest.
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(list_model(), &it, nullptr, 2));
    EXPECT_EQ(column(&it, 0), "3");
    EXPECT_EQ(column(&it, 2), "income per head");
    // Twelve series were given and one is hidden, which leaves 11; the constant is not counted.
    EXPECT_EQ(n_ok_series(), 11);
}

namespace {

// Rows with their number and label, to compare two fillings of the list.
std::vector<std::string> list_rows_in_full(void)
{
    std::vector<std::string> rows = list_rows();
    GtkTreeIter it;
    bool ok = gtk_tree_model_get_iter_first(list_model(), &it);
    for (; ok; ok = gtk_tree_model_iter_next(list_model(), &it)) {
        // Number and label are added for top-level rows only; child rows are compared by name
        // through list_rows().
        rows.push_back(column(&it, 0) + ":" + column(&it, 2));
    }
    return rows;
}

// Changes the dataset only, so that the caller decides when the list is refreshed. The new series
// is the last one, and its index must be taken after the dataset has grown.
void add_test_series(const char *name, const char *parent = "", int lag = 0)
{
    dataset_add_series(dataset, 1);
    int v = dataset->v - 1;
    g_strlcpy(dataset->varname[v], name, VNAMELEN);
    g_strlcpy(dataset->varinfo[v]->parent, parent, VNAMELEN);
    dataset->varinfo[v]->lag = lag;
}

} // namespace

// A refresh after a change must show what a fresh filling shows, whether
// it only added rows or had to rebuild the list.
TEST(SeriesList, RefreshShowsTheDatasetAsAFreshFillingDoes)
{
    struct change_case {
        const char *what;
        void (*apply)(void);
    };
    // The lambdas capture nothing, which lets them convert to plain function pointers. Their
    // indices refer to the dataset set in the loop: 1 to 3 are x1 to x3, and 4 is the lag x1_1.
    const change_case cases[] = {
        {"one series added", [] { add_test_series("w"); }},
        {"a lag of an earlier series added", [] { add_test_series("x2_1", "x2", 1); }},
        {"two series, the second nested under the first",
         [] { add_test_series("v"); add_test_series("v_1", "v", 1); }},
        {"a series renamed", [] { g_strlcpy(dataset->varname[2], "renamed", VNAMELEN); }},
        {"a label changed", [] { dataset->varinfo[3]->label = g_strdup("new label"); }},
        {"a series hidden", [] { dataset->varinfo[1]->flags |= VAR_HIDDEN; }},
        {"many series added", [] {
             for (int i = 0; i < 150; i++) {
                 add_test_series(("m" + std::to_string(i)).c_str());
             }
         }},
    };
    test_main_window();
    for (const change_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new dataset, so that one change does not carry over into the
        // next.
        test_set_dataset({{"x1"}, {"x2"}, {"x3"}, {"x1_1", "x1", 1}});
        populate_varlist();
        c.apply();
        // This call meets a list that is already filled and so takes the refresh path. Its result
        // is saved before the list is emptied and filled again for comparison.
        populate_varlist();
        std::vector<std::string> refreshed = list_rows_in_full();
        clear_varlist(mdata->listbox);
        populate_varlist();
        EXPECT_EQ(refreshed, list_rows_in_full());
    }
}

TEST(SeriesList, RebuildKeepsSelectionPositionOrTakesLastRow)
{
    test_main_window();
    test_set_dataset(plain_series(5));
    // Leaves no earlier choice to keep, so the first filling has to pick a row itself: the first
    // one after the constant.
    mdata->active_var = 0;
    populate_varlist();
    EXPECT_EQ(selected_names(), std::vector<std::string>{"x1"});
    EXPECT_EQ(mdata->active_var, 1);

    select_rows({3});
    EXPECT_EQ(mdata->active_var, 3);
    EXPECT_EQ(mdata_active_var(), 3);
    // series 3 deleted: the row at the same position is selected
    std::vector<series_spec> four = plain_series(5);
    // Index 2 in the vector is x3, as the constant is not in it. The list becomes const, x1, x2,
    // x4, x5, and row 3 is now x4.
    four.erase(four.begin() + 2);
    test_set_dataset(four);
    populate_varlist();
    EXPECT_EQ(selected_names(), std::vector<std::string>{"x4"});

    // a list that became too short: the last row
    select_rows({4});
    // The list shrinks to const, x1, x2, so row 4 is gone and the last row, 2, is taken. Nothing
    // nests here, hence row and series number agree.
    test_set_dataset(plain_series(2));
    populate_varlist();
    EXPECT_EQ(selected_names(), std::vector<std::string>{"x2"});
    EXPECT_EQ(mdata->active_var, 2);

    // only the constant: nothing selected
    test_set_dataset({});
    populate_varlist();
    EXPECT_TRUE(selected_names().empty());
    EXPECT_EQ(mdata_selection_count(), 0);
    EXPECT_EQ(mdata_active_var(), 0);
}

TEST(SeriesList, CursorNeverRestsOnTheConstant)
{
    test_main_window();
    test_set_dataset(plain_series(3));
    populate_varlist();
    GtkTreePath *zero = gtk_tree_path_new_from_string("0");
    // Row 0 is the constant. The cursor is asked to go there and must end up on row 1.
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(mdata->listbox), zero, nullptr, FALSE);
    gtk_tree_path_free(zero);
    GtkTreePath *cur = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(mdata->listbox), &cur, nullptr);
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(gtk_tree_path_get_indices(cur)[0], 1);
    gtk_tree_path_free(cur);

    // every row but the constant's, which can never be selected
    mdata_select_all();
    // Four rows are listed, and the constant is the one left out.
    EXPECT_EQ(mdata_selection_count(), 3);
    mdata_select_last_var();
    EXPECT_EQ(selected_names(), std::vector<std::string>{"x3"});
}

TEST(SeriesList, KeysActAsTheTableSays)
{
    test_main_window();
    test_set_dataset(plain_series(3));
    populate_varlist();
    // One row per key press: the rows selected beforehand, the handler's return value and what may
    // open. dialog is for the edit dialog that stays open after the handler returns, blocking for
    // one that has to be answered while the handler runs.
    struct {
        guint key;
        guint state;
        std::vector<int> rows;
        gboolean handled;
        const char *action; // what not-yet-available names, or nullptr for nothing
        const char *dialog = nullptr; // the title of the edit dialog that opens
        const char *blocking = nullptr; // the title of the blocking dialog that opens
    } cases[] = {
        {GDK_KEY_Control_L, 0, {1}, FALSE, nullptr},
        {GDK_KEY_Escape, 0, {1}, FALSE, nullptr},
        {GDK_KEY_c, GDK_CONTROL_MASK, {1}, TRUE, nullptr}, // the copy-format question
        {GDK_KEY_c, 0, {1}, TRUE, nullptr},      // the console, beside the list
        {GDK_KEY_g, 0, {1}, TRUE, nullptr, "sikvo: add var"},
        {GDK_KEY_x, GDK_MOD1_MASK, {1}, TRUE, nullptr, "sikvo: command entry"},
        {GDK_KEY_e, 0, {2}, TRUE, nullptr, nullptr, "sikvo: variable attributes"},
        {GDK_KEY_F2, 0, {2}, TRUE, nullptr, nullptr, "sikvo: variable attributes"},
        {GDK_KEY_t, 0, {1}, TRUE, nullptr},      // the graph of the series
        {GDK_KEY_Delete, 0, {2}, TRUE, nullptr},      // asks first: No in tests
        {GDK_KEY_Delete, 0, {1, 2}, TRUE, nullptr},
        {GDK_KEY_e, 0, {0}, TRUE, nullptr},      // the constant: consumed, nothing
        {GDK_KEY_t, 0, {1, 2}, TRUE, nullptr},   // needs exactly one series
        {GDK_KEY_Left, 0, {1}, TRUE, nullptr},   // swallowed
        {GDK_KEY_q, 0, {1}, TRUE, nullptr},
        {GDK_KEY_Down, 0, {1}, FALSE, nullptr},  // GTK moves the cursor
        {GDK_KEY_End, 0, {1}, FALSE, nullptr},
    };
    // Makes the console open inside the main window for the "c" case. It is set back to 0 at the
    // end so that later tests do not inherit it.
    swallow = 1;
    for (auto &c : cases) {
        select_rows(c.rows);
        int before = not_available_yet_count();
        std::string opened;
        if (c.blocking != nullptr) {
            // Queued only when a blocking dialog is due. The lambda has no captures, so the title
            // travels through the data pointer.
            dialog_test_queue_action(
                [](GtkWidget *d, gpointer p) {
                    *(std::string *) p = gtk_window_get_title(GTK_WINDOW(d));
                    // The title belongs to the window and is copied before this. Destroying the
                    // dialog ends its wait without accepting anything.
                    gtk_widget_destroy(d);
                },
                &opened);
        }
        GdkEventKey ev = {};
        ev.type = GDK_KEY_PRESS;
        ev.keyval = c.key;
        ev.state = c.state;
        // The handler is called directly and GTK never sees the event. FALSE therefore shows only
        // that the key would be passed on; the cursor does not move here.
        EXPECT_EQ(catch_mdata_key(mdata->listbox, &ev, mdata), c.handled) << gdk_keyval_name(c.key);
        if (c.action != nullptr) {
            EXPECT_EQ(not_available_yet_count(), before + 1) << gdk_keyval_name(c.key);
            EXPECT_STREQ(not_available_yet_last(), c.action) << gdk_keyval_name(c.key);
        } else {
            EXPECT_EQ(not_available_yet_count(), before) << gdk_keyval_name(c.key);
        }
        // For a case without a blocking dialog the string must have stayed empty.
        EXPECT_EQ(opened, c.blocking != nullptr ? c.blocking : "") << gdk_keyval_name(c.key);
        if (c.dialog != nullptr) {
            ASSERT_NE(open_edit_dialog, nullptr) << gdk_keyval_name(c.key);
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(open_edit_dialog)), c.dialog);
            // Closed at once, so that the next case cannot mistake this dialog for its own.
            gtk_widget_destroy(open_edit_dialog);
        }
    }
    // The constant and three series are all still there, so none of the Delete cases removed
    // anything.
    EXPECT_EQ(dataset->v, 4);
    ASSERT_NE(console_vwin(), nullptr);
    // An embedded console has no window of its own to close. Destroying its box is enough to make
    // console_vwin() return null again.
    gtk_widget_destroy(console_vwin()->vbox);
    EXPECT_EQ(console_vwin(), nullptr);
    swallow = 0;
    EXPECT_TRUE(is_control_key(GDK_KEY_Alt_R));
    EXPECT_FALSE(is_control_key(GDK_KEY_a));
}

TEST(SeriesList, WithoutSeriesOnlyCursorKeysPassThrough)
{
    test_main_window();
    test_set_dataset({});
    // Even an empty dataset counts the constant, so 0 has to be forced. The count goes back to 1
    // at the end because the constant is still stored.
    dataset->v = 0;
    GdkEventKey ev = {};
    ev.type = GDK_KEY_PRESS;
    ev.keyval = GDK_KEY_Up;
    EXPECT_FALSE(catch_mdata_key(mdata->listbox, &ev, mdata));
    ev.keyval = GDK_KEY_r;
    EXPECT_TRUE(catch_mdata_key(mdata->listbox, &ev, mdata));
    dataset->v = 1;
}

TEST(SeriesList, PopupMenusFollowSelectionAndSeriesKind)
{
    test_main_window();
    // Eight quarters from 1990:1. Being time series, they get "Correlogram" but no "Boxplot"; the
    // cross-section in the next test does get the boxplot.
    test_set_dataset(plain_series(3), 8, TIME_SERIES, 4, 1990.1);
    populate_varlist();
    GdkEventButton ev = {};
    ev.type = GDK_BUTTON_PRESS;
    ev.window = gtk_widget_get_window(mdata->listbox);
    ev.button = 1;
    // The left button must be passed on, since the list needs it for selecting, and no menu may be
    // built.
    EXPECT_FALSE(main_popup_handler(mdata->listbox, &ev, mdata));
    EXPECT_EQ(mdata->popup, nullptr);

    ev.button = 3;
    select_rows({1});
    EXPECT_TRUE(main_popup_handler(mdata->listbox, &ev, mdata));
    ASSERT_NE(mdata->popup, nullptr);
    std::vector<std::string> one = menu_labels(mdata->popup);
    EXPECT_EQ(one.front(), "--"); // no map: the menu starts with the separator
    for (const char *l : {"Display values", "Summary statistics", "Correlogram", "Add log",
                          "Define new variable..."}) {
        EXPECT_TRUE(contains(one, l)) << l;
    }
    for (const char *l : {"Display map...", "Show string table", "Boxplot", "Define list",
                          "Correlation matrix"}) {
        EXPECT_FALSE(contains(one, l)) << l;
    }

    select_rows({1, 2});
    GtkWidget *old = mdata->popup;
    // GObject sets old to null when the menu is finalized, which shows that the handler released
    // it and did not just replace the pointer.
    g_object_add_weak_pointer(G_OBJECT(old), (gpointer *) &old);
    EXPECT_TRUE(main_popup_handler(mdata->listbox, &ev, mdata));
    EXPECT_EQ(old, nullptr); // the earlier menu was destroyed
    std::vector<std::string> several = menu_labels(mdata->popup);
    for (const char *l : {"Correlation matrix", "Cross-correlogram", "Add logs", "Define list"}) {
        EXPECT_TRUE(contains(several, l)) << l;
    }
    // contains() compares whole labels, so "Add logs" in the same menu does not count as "Add
    // log".
    EXPECT_FALSE(contains(several, "Add log"));

    select_rows({});
    // With nothing selected the click is still consumed, but the previous menu is dropped and no
    // new one takes its place.
    EXPECT_TRUE(main_popup_handler(mdata->listbox, &ev, mdata));
    EXPECT_EQ(mdata->popup, nullptr);
}

TEST(SeriesList, StringSeriesPopupShowsItsTable)
{
    test_main_window();
    test_set_dataset(plain_series(2));
    dataset->varinfo[1]->st = (struct series_table_ *) dataset; // any non-null table marks it
    GtkWidget *menu = build_var_popup(1);
    std::vector<std::string> labels = menu_labels(menu);
    EXPECT_TRUE(contains(labels, "Show string table"));
    EXPECT_FALSE(contains(labels, "Summary statistics"));
    EXPECT_TRUE(contains(labels, "Boxplot")); // cross-section
    gtk_widget_destroy(menu);
    // The pointer is not a real string table, so it must be gone before other code uses or frees
    // the dataset.
    dataset->varinfo[1]->st = nullptr;
}

TEST(SeriesList, DroppedUriLists)
{
    // Only the first URI of a list is taken, and %20 becomes a space. A host name is kept as part
    // of the path, as in "host/x.csv". When err is 1 the name is not compared.
    struct {
        const char *text;
        int err;
        const char *name;
    } cases[] = {
        {"file:///home/u/data.sdx", 0, "/home/u/data.sdx"},
        {"file:///home/u/my%20data.csv\r\nfile:///home/u/other.csv\r\n", 0, "/home/u/my data.csv"},
        {"file://host/x.csv", 0, "host/x.csv"},
        {"file:rel.csv", 0, "rel.csv"},
        {"file:///a.csv\nfile:///b.csv\n", 1, ""},   // line feeds without carriage returns
        {"http://example/x.csv", 1, ""},
        {"file:", 1, ""},
        {nullptr, 1, ""},
    };
    for (auto &c : cases) {
        char fname[TRYFILE_LEN] = "";
        EXPECT_EQ(dropped_file_name(c.text, fname), c.err) << (c.text ? c.text : "null");
        if (c.err == 0) {
            EXPECT_STREQ(fname, c.name);
        }
    }
    // The URI is 1108 characters long. A name of this length must be refused and not cut short, as
    // a shortened path could name another file.
    std::string longname = "file:///" + std::string(1100, 'a');
    char fname[TRYFILE_LEN];
    EXPECT_EQ(dropped_file_name(longname.c_str(), fname), 1);
}

TEST(SeriesList, ReadableMenuPaths)
{
    test_main_window();
    // The window prefix or leading slash is dropped and each menu name is replaced by its label,
    // so "TSModels" reads "Univariate time series". A name not found in the main window's menus,
    // or a null path, gives null.
    struct {
        const char *path;
        int flag;
        const char *want;
    } cases[] = {
        {"/menubar/Model/TSModels", 0, "Model/Univariate time series"},
        {"MAINWIN/Model/TSModels", 0, "Model/Univariate time series"},
        {"/Model/LimdepModels/probit", 0, "Model/Limited dependent variable/Probit"},
        {"Tools", 0, "Tools"},
        {"MODELWIN/Tests", 0, nullptr},
        {"/menubar/Model/NoSuchMenu", 0, nullptr},
        {nullptr, 0, nullptr},
        {"Analysis", 1, "Analysis"},
        {"Graphs", 1, "Graphs"},
    };
    for (auto &c : cases) {
        char *got = user_friendly_menu_path(c.path, c.flag);
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr) << (c.path ? c.path : "null");
        } else {
            EXPECT_STREQ(got, c.want) << c.path;
        }
        // The result belongs to the caller; g_free() accepts null, so the failing cases need no
        // branch.
        g_free(got);
    }
}

TEST(SeriesList, StopRequestAddsTheWarningOnce)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    // No stop has been requested yet, so nothing is cleared and nothing is printed.
    EXPECT_EQ(clear_stop_script(prn), 0);
    do_stop_script(nullptr, nullptr);
    EXPECT_EQ(clear_stop_script(prn), 1);
    std::string once = sikvo_print_get_buffer(prn);
    EXPECT_FALSE(once.empty());
    do_stop_script(nullptr, nullptr);
    // The second request is reported and cleared like the first, but the buffer already holds the
    // warning and must not grow.
    EXPECT_EQ(clear_stop_script(prn), 1);
    EXPECT_EQ(std::string(sikvo_print_get_buffer(prn)), once);
    EXPECT_EQ(get_user_stop(), 0);
    sikvo_print_destroy(prn);
}

namespace {

// Types a name that is refused, then one that is taken.
void name_the_list(GtkWidget *dialog, gpointer)
{
    GtkWidget *entry = find_widget(dialog, GTK_TYPE_ENTRY);
    GtkWidget *ok = find_button(dialog, "gtk-ok");
    gtk_entry_set_text(GTK_ENTRY(entry), "2bad");
    // The refused name leaves the dialog open, so entry and ok are still valid for the second
    // attempt.
    gtk_button_clicked(GTK_BUTTON(ok));
    gtk_entry_set_text(GTK_ENTRY(entry), "xlist");
    gtk_button_clicked(GTK_BUTTON(ok));
}

} // namespace

TEST(SeriesList, NamingTheSelectionMakesAList)
{
    test_main_window();
    test_set_dataset(plain_series(3));
    populate_varlist();
    select_rows({1, 3});
    int n = dialogs_n_messages();
    dialog_test_queue_action(name_the_list, nullptr);
    make_list_from_main();
    EXPECT_EQ(dialogs_n_messages(), n + 1); // the refused name
    const int *list = get_list_by_name("xlist");
    ASSERT_NE(list, nullptr);
    // Element 0 of a list holds the number of its members, here series 1 and 3.
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(get_list_by_name("2bad"), nullptr);
    EXPECT_NE(logged().find("list xlist ="), std::string::npos) << logged();

    // cancelled: no list
    select_rows({2});
    // Stands for closing the dialog by its window button. No edit dialog may be left registered
    // afterwards.
    dialog_test_queue_response(GTK_RESPONSE_DELETE_EVENT);
    make_list_from_main();
    EXPECT_EQ(open_edit_dialog, nullptr);
}

// Ctrl+W and Ctrl+Q in the console inside the main window go through the
// main window's exit check, which asks about what is unsaved first.
TEST(EmbeddedConsole, CloseKeysAskTheExitCheck)
{
    test_main_window();
    test_set_dataset(plain_series(1));
    swallow = 1;
    sikvo_console();
    ASSERT_NE(console_vwin(), nullptr);
    GtkWidget *main = mdata->toplevel;
    // main turns null if the window is destroyed, so the assertion in the loop can tell that a key
    // closed it without consent.
    g_object_add_weak_pointer(G_OBJECT(main), (gpointer *) &main);
    gulong id = g_signal_connect(G_OBJECT(main), "delete-event", G_CALLBACK(exit_check), nullptr);
    // Marks the data as unsaved, to give the exit check something to ask about.
    data_status |= MODIFIED_DATA;
    // Static, so that the lambda below can write to it without a capture. It is cleared for each
    // key, or the text from the first would also satisfy the second.
    static std::string asked;
    for (guint k : {GDK_KEY_w, GDK_KEY_q}) {
        asked.clear();
        dialog_test_queue_action(
            [](GtkWidget *d, gpointer) {
                GtkWidget *l = find_first(d, [](GtkWidget *w) {
                    return GTK_IS_LABEL(w) && strstr(gtk_label_get_text(GTK_LABEL(w)), "save") != nullptr;
                });
                if (l != nullptr) asked = gtk_label_get_text(GTK_LABEL(l));
                // Cancel must keep the program open, which also leaves the window and console in
                // place for the next key.
                press_button(d, (gpointer) "gtk-cancel");
            },
            nullptr);
        GdkEventKey ev = {};
        ev.type = GDK_KEY_PRESS;
        ev.keyval = k;
        ev.state = GDK_CONTROL_MASK;
        catch_viewer_key(console_vwin()->text, &ev, console_vwin());
        // Lets events still pending after the key run before the window is checked.
        drain_events();
        ASSERT_NE(main, nullptr) << gdk_keyval_name(k);
        // the exit check asked (about the session or the data) and Cancel kept it open
        EXPECT_NE(asked.find("save"), std::string::npos) << gdk_keyval_name(k);
    }
    g_signal_handler_disconnect(G_OBJECT(main), id);
    // GObject holds the address of the local variable main, so it must be unregistered before the
    // test returns while the window lives on.
    g_object_remove_weak_pointer(G_OBJECT(main), (gpointer *) &main);
    data_status &= ~MODIFIED_DATA;
    gtk_widget_destroy(console_vwin()->vbox);
    swallow = 0;
}
