// Opening a workbook from the File menu: the sheet becomes the dataset,
// the open is recorded, and a second workbook replaces the data rather
// than being added to them.
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "gui_test_util.h"
#include "gui_utils.h"
#include "library.h"
#include "test_mainwin_fixture.h"

namespace {

std::string fixture(const char *name)
{
    const char *dir = getenv("SIKVO_TEST_FIXTURES");
    return std::string(dir ? dir : "tests/fixtures") + "/sheets/" + name;
}

} // namespace

TEST(WorkbookOpen, FromTheMenuThenReplacedByAnother)
{
    test_main_window();
    libsikvo_init();
    library_command_init();
    test_set_dataset({}, 1);
    data_status = 0;
    datafile[0] = '\0';
    dialog_test_clear_queue();
    free_command_stack();

    std::string xlsx = fixture("workbook.xlsx");
    dialog_test_queue_file(xlsx.c_str(), -1);
    gtk_action_activate(gtk_ui_manager_get_action(mdata->ui, "/menubar/File/OpenDataMenu/OpenData"));
    EXPECT_EQ(dialog_test_n_queued(), 0);
    ASSERT_EQ(dataset->v, 3);
    EXPECT_STREQ(dataset->varname[1], "gdp");
    EXPECT_EQ(dataset->structure, TIME_SERIES);
    EXPECT_EQ(dataset->pd, 4);
    EXPECT_DOUBLE_EQ(dataset->Z[1][4], 104.125);
    EXPECT_EQ(data_status & (HAVE_DATA | IMPORT_DATA), HAVE_DATA | IMPORT_DATA);
    EXPECT_STREQ(datafile, xlsx.c_str());
    int err = 0;
    char *log = get_logfile_content(&err);
    ASSERT_NE(log, nullptr);
    EXPECT_NE(strstr(log, ("open " + xlsx + "\n").c_str()), nullptr) << log;
    free(log);

    // With data loaded the open asks first; the new sheet then replaces
    // the quarterly data (monthly, so no structure question follows).
    std::string gnm = fixture("workbook.gnumeric");
    set_tryfile(gnm.c_str());
    dialog_test_queue_action(press_button, (gpointer) "gtk-yes");
    verify_open_data(nullptr, OpenData, FALSE);
    EXPECT_EQ(dialog_test_n_queued(), 0);
    EXPECT_EQ(current_series_index(dataset, "gdp"), -1);
    EXPECT_EQ(dataset->v, 3);
    EXPECT_STREQ(dataset->varname[1], "m1_money");
    EXPECT_EQ(dataset->pd, 12);
    EXPECT_EQ(dataset->n, 3);
    EXPECT_STREQ(datafile, gnm.c_str());
}
