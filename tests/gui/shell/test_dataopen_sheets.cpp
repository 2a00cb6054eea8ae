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

// The main window with an empty dataset, nothing queued and nothing logged.
void start_with_no_data(void)
{
    test_main_window();
    libsikvo_init();
    library_command_init();
    test_set_dataset({}, 1);
    data_status = 0;
    datafile[0] = '\0';
    dialog_test_clear_queue();
    free_command_stack();
}

} // namespace

TEST(WorkbookOpen, FromTheMenuThenReplacedByAnother)
{
    start_with_no_data();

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

// What the reader assumed about a workbook is shown in a window beside the
// new data: here the text column of a sheet whose cells are formulas.
TEST(WorkbookOpen, ImportNotesAreShown)
{
    start_with_no_data();

    std::string xls = fixture("formulas.xls");
    dialog_test_queue_file(xls.c_str(), -1);
    gtk_action_activate(gtk_ui_manager_get_action(mdata->ui, "/menubar/File/OpenDataMenu/OpenData"));
    drain_events();
    EXPECT_EQ(dialog_test_n_queued(), 0);
    ASSERT_EQ(dataset->n, 7);
    std::vector<std::string> notes;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin == nullptr || vwin->role != IMPORT_LOG) continue;
        GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buf, &a, &b);
        gchar *s = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
        notes.emplace_back(s);
        g_free(s);
    }
    g_list_free(tops);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("note: read as text: name"), std::string::npos) << notes[0];
    close_program_windows_but_main();
}
