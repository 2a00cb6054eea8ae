// A data sheet over the main window: the series chosen there, the Data and
// Sample menus greyed while the sheet holds the dataset, and the
// observation items the sample allows.
#include <string>
#include <gtest/gtest.h>

#include "cmdunit_test_util.h"
#include "test_mainwin_fixture.h"
#include "ssheet_priv.h"

namespace {

// Registered while statics are initialised, so it is in place before the tests run; gtest owns the
// environment and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Series a, b and c get IDs 1 to 3 after the constant. The menus are switched on last, so a greyed
// menu seen later comes from the sheet.
void three_series(void)
{
    test_main_window();
    test_set_dataset({{"a"}, {"b"}, {"c"}}, 8);
    populate_varlist();
    dataset_menubar_state(TRUE);
}

// The old selection is cleared first, or its rows would be added to the new ones. Selecting does
// not take over the path, so it is freed here.
void select_rows(std::initializer_list<int> rows)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(mdata->listbox));
    gtk_tree_selection_unselect_all(sel);
    for (int r : rows) {
        GtkTreePath *path = gtk_tree_path_new_from_indices(r, -1);
        gtk_tree_selection_select_path(sel, path);
        gtk_tree_path_free(path);
    }
}

// The sheet is found through its window's "sheet" data and must not be used after that window is
// destroyed.
Spreadsheet *open_sheet(int mode)
{
    show_worksheet(mode);
    GtkWidget *w = open_data_sheet_window();
    return w != nullptr ? (Spreadsheet *) g_object_get_data(G_OBJECT(w), "sheet") : nullptr;
}

// A path that finds no widget also gives false, so a check for greyed needs a check for sensitive
// on the same path elsewhere.
bool menu_sensitive(const char *path)
{
    GtkWidget *w = gtk_ui_manager_get_widget(mdata->ui, path);
    return w != nullptr && gtk_widget_get_sensitive(w);
}

} // namespace

TEST(SheetMenus, DataAndSampleStayGreyedWhileASheetIsOpen)
{
    three_series();
    select_rows({1, 3});
    Spreadsheet *sheet = open_sheet(SHEET_EDIT_SELECTED);
    ASSERT_NE(sheet, nullptr);
    // Element 0 is the count and the members follow: rows 1 and 3 give 2, 1, 3.
    ASSERT_EQ(sheet->series_list[0], 2);
    EXPECT_EQ(sheet->series_list[2], 3);
    // a subset: observations can be added, not inserted
    EXPECT_TRUE(sheet->flags & SHEET_SHOWS_SUBSET);
    EXPECT_TRUE(sheet->flags & SHEET_CAN_ADD_OBS);
    EXPECT_FALSE(sheet->flags & SHEET_CAN_INSERT_OBS);
    for (const char *m : {"/menubar/Data", "/menubar/Sample"}) {
        EXPECT_FALSE(menu_sensitive(m)) << m;
        dataset_menubar_state(TRUE);   // as after any command that changed the data
        EXPECT_FALSE(menu_sensitive(m)) << m;
    }
    EXPECT_TRUE(menu_sensitive("/menubar/Model"));
    gtk_widget_destroy(sheet->window);
    // The same two paths turn sensitive once the window is gone, which also proves that they name
    // real menus.
    EXPECT_TRUE(menu_sensitive("/menubar/Data"));
    EXPECT_TRUE(menu_sensitive("/menubar/Sample"));
}

TEST(SheetMenus, ObservationItemsFollowTheSample)
{
    // Of the 8 observations, "3 8" reaches the last one and allows both items; "1 5" stops short
    // of it and allows neither.
    struct {
        const char *smpl;
        bool add, insert;
    } cases[] = {
        {"smpl --full", true, true},
        {"smpl 3 8", true, true},
        {"smpl 1 5", false, false},
        {"smpl a > 3 --restrict", false, false},
    };
    for (const auto &c : cases) {
        three_series();
        ASSERT_EQ(run_tuvik_line(c.smpl, 0), 0) << c.smpl;
        Spreadsheet *sheet = open_sheet(SHEET_EDIT_ALL);
        ASSERT_NE(sheet, nullptr) << c.smpl;
        EXPECT_EQ(sheet->n_rows, dataset->t2 - dataset->t1 + 1) << c.smpl;
        EXPECT_EQ((sheet->flags & SHEET_CAN_ADD_OBS) != 0, c.add) << c.smpl;
        EXPECT_EQ((sheet->flags & SHEET_CAN_INSERT_OBS) != 0, c.insert) << c.smpl;
        gtk_widget_destroy(sheet->window);
        // The full sample is restored after the sheet is gone, so the next case does not start
        // from a restricted dataset.
        run_tuvik_line("smpl --full", 0);
    }
}

TEST(SheetMenus, HiddenSeriesAreLeftOut)
{
    test_main_window();
    test_set_dataset({{"a"}, {"h", "", 0, 0, VAR_HIDDEN}, {"c"}}, 8);
    show_worksheet(SHEET_EDIT_ALL);
    Spreadsheet *sheet = (Spreadsheet *) g_object_get_data(G_OBJECT(open_data_sheet_window()),
                                                           "sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->n_cols, 2);
    // The view has a column before the series, so a is column 1 and c column 2; a hidden h wrongly
    // shown would take c's place.
    EXPECT_STREQ(gtk_tree_view_column_get_title(
                     gtk_tree_view_get_column(GTK_TREE_VIEW(sheet->view), 2)),
                 "c");
    // one series is left out: no insertions, which would shift it wrongly
    EXPECT_TRUE(sheet->flags & SHEET_SHOWS_SUBSET);
    EXPECT_FALSE(sheet->flags & SHEET_CAN_INSERT_OBS);
    gtk_widget_destroy(sheet->window);
}
