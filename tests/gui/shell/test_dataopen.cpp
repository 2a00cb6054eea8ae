// Opening data: native and delimited files from the command line, a drop
// and the menu; registration; and what a cancel or a bad file leaves.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "callbacks.h"
#include "console_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "gui_test_util.h"
#include "gui_utils.h"
#include "temp_home.h"
#include "notyet.h"
#include "test_mainwin_fixture.h"

namespace {

// In this program's own folder: test programs of other checkouts may run
// at the same time.
std::string temp_path(const char *name)
{
    return std::string(test_home_dir()) + G_DIR_SEPARATOR_S + name;
}

// An existing file of that name is replaced. The length -1 makes GLib measure the content with
// strlen, so what reaches the disk ends before the first zero byte.
std::string write_file(const char *name, const char *content)
{
    std::string p = temp_path(name);
    g_file_set_contents(p.c_str(), content, -1, nullptr);
    return p;
}

// A native data file of two series, written by the core.
std::string native_file(const char *name)
{
    // The global dataset is set aside and nulled first, so that test_set_dataset builds a new one
    // instead of working on the caller's. It is put back once the file is written. The write is
    // checked with EXPECT, which does not return, so the caller's data come back even if the write
    // fails.
    dataset_record *saved = dataset;
    dataset = nullptr;
    test_set_dataset({{"alpha"}, {"beta"}}, 5);
    std::string p = temp_path(name);
    EXPECT_EQ(sikvo_write_sdx(p.c_str(), nullptr, dataset, OPT_NONE, 0), 0);
    destroy_dataset(dataset);
    dataset = saved;
    return p;
}

// Counts the top-level rows of the main window's list, as a null iterator asks for the root's
// children. A list without a model counts as 0, so a test fails on the number instead of crashing.
// It needs mdata, hence a main window built beforehand.
int list_rows(void)
{
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(mdata->listbox));
    return m != nullptr ? gtk_tree_model_iter_n_children(m, nullptr) : 0;
}

// The status flags and the file name are globals apart from the dataset. They are reset with it,
// so that a later check of them cannot pass on values left by an earlier open.
void no_data(void)
{
    test_set_dataset({}, 1);
    data_status = 0;
    datafile[0] = '\0';
}

// Answers to dialogs wait in a queue shared by the whole program. It is emptied before and after
// each test, so that an answer one test did not use is not given to a dialog of the next.
struct DataOpen : ::testing::Test {
    void SetUp() override
    {
        test_main_window();
        no_data();
        dialog_test_clear_queue();
    }
    void TearDown() override { dialog_test_clear_queue(); }
};

} // namespace

TEST_F(DataOpen, DelimitedFileThroughItsDialog)
{
    // The same file is read in two ways. Interpreted, the year column becomes the dates, leaving
    // slot 0 and y, so 2 variables and a time series. Treated as an ordinary column, year is a
    // series too, so slot 0, year and y make 3 and the data are undated.
    struct {
        const char *answer;
        int nvars;
        bool dated;
    } cases[] = {
        {"Try to interpret", 2, true},
        {"Treat the first column", 3, false},
    };
    std::string csv = write_file("dataopen_years.csv", "year,y\n2001,1.5\n2002,2.5\n2003,4\n");
    for (auto &c : cases) {
        no_data();
        set_tryfile(csv.c_str());
        // The answer has to be queued before the open, because do_open_data does not return until
        // its dialog has been dealt with.
        dialog_test_queue_action(choose_radio_then_ok, (gpointer) c.answer);
        EXPECT_EQ(do_open_data(nullptr, OpenData), 1) << c.answer;
        EXPECT_EQ(dataset->v, c.nvars) << c.answer;
        EXPECT_EQ(dataset->structure == TIME_SERIES, c.dated) << c.answer;
        EXPECT_EQ(data_status & (HAVE_DATA | IMPORT_DATA), HAVE_DATA | IMPORT_DATA);
        EXPECT_STREQ(datafile, csv.c_str());
        EXPECT_EQ(list_rows(), c.nvars) << c.answer;
    }
    g_remove(csv.c_str());
}

// do_open_data returns 0 for a cancel and for a failure alike. What tells them apart is the count
// of messages: a cancel must be silent, while an unreadable or missing file must be reported.
TEST_F(DataOpen, CancelOrBadFileLeavesTheDataAlone)
{
    std::string csv = write_file("dataopen_cancel.csv", "a,b\n1,2\n3,4\n");
    // This is well-formed XML with the wrong root element, so it gets past the XML parser and has
    // to be refused for its content.
    std::string bad = write_file("dataopen_bad.sdx", "<?xml version=\"1.0\"?>\n<nonsense/>\n");
    struct {
        std::string file;
        const char *action;
        bool error_shown;
    } cases[] = {
        {csv, "gtk-cancel", false},
        {bad, nullptr, true},
        {temp_path("dataopen_missing.csv"), nullptr, true},
    };
    for (auto &c : cases) {
        test_set_dataset({{"keep1"}, {"keep2"}}, 6);
        dataset_record *before = dataset;
        // The name differs from the file being tried, so the check below shows that a failed open
        // does not put the tried name in its place.
        g_strlcpy(datafile, "/somewhere/current.sdx", MAXLEN);
        set_tryfile(c.file.c_str());
        if (c.action != nullptr) {
            dialog_test_queue_action(press_button, (gpointer) c.action);
        }
        int nmsg = dialogs_n_messages();
        EXPECT_EQ(do_open_data(nullptr, OpenData), 0) << c.file;
        // The pointers are compared, not just the contents: a failed open must leave the very same
        // structure in place, since other code may hold on to it.
        EXPECT_EQ(dataset, before);
        EXPECT_EQ(dataset->v, 3);
        EXPECT_STREQ(dataset->varname[1], "keep1");
        EXPECT_EQ(dataset->n, 6);
        EXPECT_STREQ(datafile, "/somewhere/current.sdx");
        EXPECT_EQ(dialogs_n_messages() > nmsg, c.error_shown) << c.file;
    }
    g_remove(csv.c_str());
    g_remove(bad.c_str());
}

TEST_F(DataOpen, NativeFileFromTheCommandLineAndFromADrop)
{
    std::string path = native_file("dataopen_native.sdx");
    no_data();
    // as the start-up does with a file named on the command line
    set_tryfile(path.c_str());
    open_tryfile(TRUE, FALSE);
    EXPECT_EQ(dataset->v, 3);
    EXPECT_STREQ(dataset->varname[2], "beta");
    // The mask has four flags and the expected value two, so this also checks that a plain native
    // file is marked neither as imported nor as compressed.
    EXPECT_EQ(data_status & (HAVE_DATA | USER_DATA | IMPORT_DATA | GZIPPED_DATA),
              HAVE_DATA | USER_DATA);
    EXPECT_EQ(list_rows(), 3);
    EXPECT_EQ(orig_vars, 3);

    // a drop names the file as a URI
    no_data();
    char fname[TRYFILE_LEN];
    // Dropped text comes as a URI list, whose lines end in CR LF. The later comparison of datafile
    // with the plain path shows that both the scheme and the line end have been removed.
    std::string uri = "file://" + path + "\r\n";
    ASSERT_EQ(dropped_file_name(uri.c_str(), fname), 0);
    set_tryfile(fname);
    open_tryfile(FALSE, TRUE);
    EXPECT_EQ(dataset->v, 3);
    EXPECT_STREQ(datafile, path.c_str());
    EXPECT_EQ(list_rows(), 3);

    // with data loaded, opening asks first; No keeps everything
    test_set_dataset({{"keep"}}, 4);
    set_tryfile(path.c_str());
    dialog_test_queue_action(press_button, (gpointer) "gtk-no");
    EXPECT_EQ(verify_open_data(nullptr, 0, FALSE), 0);
    EXPECT_EQ(dataset->v, 2);
    // An empty queue proves that the question was really asked; had the open gone ahead or stopped
    // without it, the answer would still be waiting.
    EXPECT_EQ(dialog_test_n_queued(), 0);
    g_remove(path.c_str());
}

TEST(DataOpening, RecordedOpenCommand)
{
    // The first element counts those that follow. Here they are sheet 2, an offset of 0 and a row
    // offset of 3, recorded as --sheet=2 --rowoffset=3 with nothing said of the zero. In sheet1
    // the values are 1, 0 and 0, which are the defaults, so the command has no options at all.
    int sheet2[] = {3, 2, 0, 3};
    int sheet1[] = {3, 1, 0, 0};
    struct {
        int status;
        const char *path;
        const int *sheet;
        const char *want;
    } cases[] = {
        {USER_DATA, "/home/u/data/gdp.sdx", nullptr, "open /home/u/data/gdp.sdx"},
        {USER_DATA, "/home/u/my data/gdp.csv", nullptr, "open \"/home/u/my data/gdp.csv\""},
        {BOOK_DATA, "/usr/share/sikvo/data/misc/data4-1.sdx", nullptr, "open data4-1.sdx"},
        {USER_DATA | IMPORT_DATA, "/tmp/s.xlsx", sheet1, "open /tmp/s.xlsx"},
        {USER_DATA | IMPORT_DATA, "/tmp/a b.xlsx", sheet2,
         "open \"/tmp/a b.xlsx\" --sheet=2 --rowoffset=3"},
    };
    // data_opening_command looks at the global status as well as its arguments: with BOOK_DATA the
    // path is cut to its last part, otherwise it is kept whole and quoted if it has a space. The
    // status is restored so that other tests do not inherit it.
    int saved = data_status;
    for (auto &c : cases) {
        data_status = HAVE_DATA | c.status;
        EXPECT_EQ(data_opening_command(c.path, c.sheet), c.want);
    }
    data_status = saved;
}

TEST(DataOpening, NamesForNewObjects)
{
    // The second and third names mark the length limit: 30 letters and a digit make 31 characters,
    // which pass, and one more makes 32, which do not.
    struct {
        const char *name;
        int rejected;
    } cases[] = {
        {"x_1", 0},
        {"abcdefghijabcdefghijabcdefghij1", 0},
        {"abcdefghijabcdefghijabcdefghij12", 1},
        {"1x", 1},
        {"a-b", 1},
        {"_a", 1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(gui_validate_varname_easy(c.name, 0), c.rejected) << c.name;
    }
    // This reads the message of the last rejected name, so "_a" has to stay the last row of the
    // table.
    EXPECT_STREQ(dialogs_last_message(),
                 "First char of name ('_') is bad\n(first must be alphabetical)");
}

TEST_F(DataOpen, DropOnLoadedDataAsksToReplaceOrAppend)
{
    std::string path = native_file("dataopen_drop.sdx");
    // The file holds alpha and beta. Replacing gives slot 0 and those two, so 3 variables with
    // beta in slot 2. Appending gives 1 + 2 + 2 = 5, with keep2 still in slot 2. Closing the
    // question leaves the 3 variables that were loaded.
    struct {
        const char *choice;  // the radio of the drop question, or null to close it
        int nvars;
        const char *second;
    } cases[] = {
        {"Replace", 3, "beta"},
        {"Try appending", 5, "keep2"},
        {nullptr, 3, "keep2"},
    };
    for (auto &c : cases) {
        test_set_dataset({{"keep1"}, {"keep2"}}, 5);
        // The list is filled by hand because the closed case opens nothing that would refresh it,
        // yet its rows are counted below.
        populate_varlist();
        set_tryfile(path.c_str());
        if (c.choice != nullptr) {
            dialog_test_queue_action(choose_radio_then_ok, (gpointer) c.choice);
            // appending asks how
            dialog_test_queue_action(choose_radio_then_ok, (gpointer) "simple append");
        }
        verify_open_data(nullptr, 0, TRUE);
        // The second answer is of use only when appending. What is left over in the other cases
        // must go before the next round, which would otherwise take it for its first question.
        dialog_test_clear_queue();
        EXPECT_EQ(dataset->v, c.nvars) << (c.choice ? c.choice : "closed");
        EXPECT_STREQ(dataset->varname[2], c.second);
        EXPECT_EQ(list_rows(), c.nvars);
    }
    g_remove(path.c_str());
}

TEST_F(DataOpen, AppendFromTheMenuMarksTheDataModified)
{
    std::string path = native_file("dataopen_append.sdx");
    test_set_dataset({{"keep1"}}, 5);
    // The flags start without MODIFIED_DATA, so the bit found at the end can only have been set by
    // the append.
    data_status = HAVE_DATA | USER_DATA;
    dialog_test_queue_file(path.c_str(), -1);
    dialog_test_queue_action(choose_radio_then_ok, (gpointer) "simple append");
    GtkAction *append = nullptr;
    // The action may be in any of the manager's groups, so they are searched in turn until one has
    // it. The ASSERT after the loop stops the test before a null action is activated.
    for (GList *g = gtk_ui_manager_get_action_groups(mdata->ui); g && !append; g = g->next) {
        append = gtk_action_group_get_action(GTK_ACTION_GROUP(g->data), "AppendData");
    }
    ASSERT_NE(append, nullptr);
    gtk_action_activate(append);
    EXPECT_EQ(dialog_test_n_queued(), 0);
    // Slot 0, keep1, alpha and beta make 4, so the appended series come after the existing one and
    // beta lands in slot 3.
    EXPECT_EQ(dataset->v, 4);
    EXPECT_STREQ(dataset->varname[3], "beta");
    EXPECT_EQ(data_status & MODIFIED_DATA, MODIFIED_DATA);
    EXPECT_EQ(list_rows(), 4);
    g_remove(path.c_str());
}

TEST_F(DataOpen, StataAndOctaveFilesAndABadOneLeavingTheData)
{
    std::string dta = test_fixture_path("import/quarterly.dta");
    dialog_test_queue_file(dta.c_str(), -1);
    GtkAction *open = nullptr;
    for (GList *g = gtk_ui_manager_get_action_groups(mdata->ui); g && !open; g = g->next) {
        open = gtk_action_group_get_action(GTK_ACTION_GROUP(g->data), "OpenData");
    }
    ASSERT_NE(open, nullptr);
    gtk_action_activate(open);
    EXPECT_EQ(dialog_test_n_queued(), 0);
    EXPECT_EQ(dataset->v, 2);
    EXPECT_STREQ(dataset->varname[1], "y");
    EXPECT_EQ(dataset->pd, 4);
    EXPECT_STREQ(dataset->stobs, "1990:1");
    EXPECT_EQ(data_status & (HAVE_DATA | IMPORT_DATA), HAVE_DATA | IMPORT_DATA);
    EXPECT_STREQ(datafile, dta.c_str());
    EXPECT_EQ(list_rows(), 2);

    // Octave data through the core, with its log window.
    std::string m = write_file("dataopen_x.m", "# name: X\n# type: matrix\n# rows: 2\n# columns: 2\n 1 2\n 3 4\n");
    no_data();
    set_tryfile(m.c_str());
    EXPECT_EQ(do_open_data(nullptr, OpenData), 1);
    // The matrix has no column names, so its two columns become series named after it with a
    // number added. With slot 0 that makes 3 variables, the second column being X_2.
    EXPECT_EQ(dataset->v, 3);
    EXPECT_STREQ(dataset->varname[2], "X_2");
    EXPECT_EQ(data_status & IMPORT_DATA, IMPORT_DATA);
    g_remove(m.c_str());

    std::string bad = write_file("dataopen_bad.dta", "\x72\x02\x01\x00\x09\x00");
    test_set_dataset({{"keep1"}, {"keep2"}}, 6);
    dataset_record *before = dataset;
    g_strlcpy(datafile, "/somewhere/current.sdx", MAXLEN);
    set_tryfile(bad.c_str());
    int nmsg = dialogs_n_messages();
    EXPECT_EQ(do_open_data(nullptr, OpenData), 0);
    EXPECT_EQ(dataset, before);
    EXPECT_EQ(dataset->v, 3);
    EXPECT_EQ(dataset->n, 6);
    EXPECT_STREQ(datafile, "/somewhere/current.sdx");
    EXPECT_GT(dialogs_n_messages(), nmsg);
    g_remove(bad.c_str());
}

// Commands that change no data leave freshly opened data unmodified, so
// that closing does not ask to save them; the first that does change them
// marks them.
TEST_F(DataOpen, CommandsThatChangeNoDataLeaveItUnmodified)
{
    std::string path = native_file("dataopen_unchanged.sdx");
    no_data();
    set_tryfile(path.c_str());
    open_tryfile(TRUE, FALSE);
    ASSERT_EQ(dataset->v, 3);
    ASSERT_EQ(data_status & MODIFIED_DATA, 0);
    // The modified mark stays once set and is not cleared between rows, so the command that
    // changes the data has to come last. Defining a scalar leaves the mark off because a scalar is
    // not a series of the dataset.
    const struct {
        const char *line;
        bool modifies;
    } cases[] = {
        {"print nosuchvar", false}, {"print alpha", false}, {"ols beta 0 alpha", false},
        {"summary alpha", false},   {"scalar s = mean(alpha)", false},
        {"series g = alpha * 2", true},
    };
    const struct {
        const char *line;
        bool modifies;
    } after_save[] = {
        {"print nosuchvar", false}, {"ols beta 0 alpha", false}, {"alpha[2] = 7", true},
    };
    // An ASSERT that fails inside this lambda returns from the lambda alone; the removal of the
    // file after it still runs.
    with_console([&] {
        for (const auto &c : cases) {
            enter(c.line);
            EXPECT_EQ((data_status & MODIFIED_DATA) != 0, c.modifies) << c.line;
        }
        // saved as the file chooser saves them, the data count their
        // changes afresh
        std::string saved = temp_path("dataopen_saved.sdx");
        ASSERT_EQ(do_store((char *) saved.c_str(), SaveDataAs, nullptr), 0);
        EXPECT_EQ(data_status & MODIFIED_DATA, 0);
        g_remove(saved.c_str());
        for (const auto &c : after_save) {
            enter(c.line);
            EXPECT_EQ((data_status & MODIFIED_DATA) != 0, c.modifies) << "saved, " << c.line;
        }
    });
    g_remove(path.c_str());
}
