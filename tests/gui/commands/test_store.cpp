// Saving and exporting data through the file actions: the store line each
// action records, the backup of an overwritten file, a failed write, the
// saved file becoming the current data file, and the questions about a
// sub-sampled dataset.
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "read_file.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "gui_utils.h"
#include "library.h"
#include "selector.h"
#include "test_mainwin_fixture.h"

namespace {

// Runs do_store and the functions around it on a small dataset and checks what is left behind: the
// file, its backup, the command log, datafile, data_status and the messages. All files go into one
// temporary directory, made on the first use and shared by the tests, so cases use their own names
// or remove old files first. The Store fixture resets the global state before each test, and
// three_series rebuilds the dataset between cases that change it. Answers to questions are queued
// before the call that asks them, and an empty queue afterwards shows that they were asked.
std::string test_dir(void)
{
    static std::string dir;
    if (dir.empty()) {
        gchar *d = g_dir_make_tmp("store_XXXXXX", nullptr);
        dir = d;
        g_free(d);
    }
    return dir;
}

std::string in_dir(const char *name)
{
    return test_dir() + G_DIR_SEPARATOR_S + name;
}

std::string slurp(const std::string &path) { return read_file(path, "<missing>"); }

// The length is passed explicitly, so an empty text creates an empty file, which the backup test
// needs.
void spit(const std::string &path, const std::string &text)
{
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), (gssize) text.size(), nullptr));
}

// The last line of the command log ("" when nothing was recorded).
std::string last_logged(void)
{
    int err = 0;
    char *log = get_logfile_content(&err);
    if (log == nullptr) {
        return "";
    }
    std::string s = log;
    free(log);
    // Trailing newlines go first, since otherwise the search below would find the final one and
    // return "". With "a\nb\n" the result is "b".
    while (!s.empty() && s.back() == '\n') {
        s.pop_back();
    }
    size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

// Three series x1..x3 with distinct values, x2 with a missing value.
void three_series(int n = 6)
{
    // n must be at least 3, because observation 2 of x2 is set to missing below. Index 0 of Z is
    // the constant, so x2 is Z[2] and x3 is Z[3].
    test_set_dataset(plain_series(3), n);
    for (int t = 0; t < n; t++) {
        dataset->Z[2][t] = 0.5 * t - 1.25;
        // Sevenths have no finite decimal or binary form, so these values come back equal only if
        // the file keeps full precision.
        dataset->Z[3][t] = 1e6 + t / 7.0;
    }
    dataset->Z[2][2] = NAN;
    // Starts as modified data without a file name, so a test can see a successful save change
    // both.
    data_status = HAVE_DATA | MODIFIED_DATA;
    datafile[0] = '\0';
}

// Keeps the observations marked '1' in mask.
void subsample(const std::string &mask)
{
    // Works on a copy because the characters '0' and '1' are turned into the bytes 0 and 1 in
    // place. The mask needs one character per observation: "101010" keeps observations 0, 2 and 4
    // of six.
    std::string m = mask;
    for (char &ch : m) {
        ch = ch == '1' ? 1 : 0;
    }
    ASSERT_EQ(restrict_sample_from_mask(m.data(), dataset, OPT_NONE), 0);
    ASSERT_TRUE(dataset_is_subsampled(dataset));
}

// Gives each test the same start: an empty dialog queue and command stack, no pending export list,
// observation labels not excluded, and a fresh dataset.
struct Store : ::testing::Test {
    void SetUp() override
    {
        // The library is initialised once for the whole process, while the rest of SetUp runs for
        // every test.
        static bool core_ready = false;
        if (!core_ready) {
            libsikvo_init();
            library_command_init();
            core_ready = true;
        }
        test_main_window();
        dialog_test_clear_queue();
        free_command_stack();
        set_session_log("/nonexistent", 3);
        set_csv_exclude_obs(0);
        set_selector_storelist(nullptr);
        three_series();
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion may leave answers queued; they must not reach
        // the next test.
        dialog_test_clear_queue();
        set_selector_storelist(nullptr);
    }
};

} // namespace

// Saves under a new name, then checks the program's own state and finally reads the file into a
// second dataset to compare it with the one in memory.
TEST_F(Store, SavedNativeFileReopensWithTheSameDataAndBecomesCurrent)
{
    std::string path = in_dir("saved.sdx");
    std::string line = "store \"" + path + "\"";
    ASSERT_EQ(do_store((char *) path.c_str(), SaveDataAs, nullptr), 0);
    EXPECT_STREQ(datafile, path.c_str());
    // MODIFIED_DATA, which three_series had set, must be gone after the save.
    EXPECT_EQ(data_status, HAVE_DATA | USER_DATA);
    EXPECT_EQ(last_logged(), line);

    dataset_record *back = datainfo_new();
    ASSERT_EQ(sikvo_read_sdx(path.c_str(), back, OPT_NONE, nullptr), 0);
    // Both dimensions are asserted first, because the loops index the second dataset with the
    // bounds of the first.
    ASSERT_EQ(back->v, dataset->v);
    ASSERT_EQ(back->n, dataset->n);
    // Starts at 1 to leave out the constant at index 0.
    for (int i = 1; i < dataset->v; i++) {
        EXPECT_STREQ(back->varname[i], dataset->varname[i]);
        for (int t = 0; t < dataset->n; t++) {
            double a = dataset->Z[i][t], b = back->Z[i][t];
            // NaN is not equal to itself, so the missing value of x2 needs a check of its own.
            if (std::isnan(a)) {
                EXPECT_TRUE(std::isnan(b)) << i << "," << t;
            } else {
                EXPECT_DOUBLE_EQ(b, a) << i << "," << t;
            }
        }
    }
    destroy_dataset(back);
}

// A backup is the old file under its name plus "~". It is expected for two files with content and
// not for an empty file or a database export.
TEST_F(Store, OverwritingKeepsABackupUnlessTheOldFileIsEmptyOrADatabase)
{
    struct Case {
        const char *name;
        const char *old_text;
        int action;
        bool backup;
    };
    const Case cases[] = {
        {"over.csv", "old,contents\n", EXPORT_CSV, true},
        {"over.sdx", "<old/>", SaveDataAs, true},
        {"empty.csv", "", EXPORT_CSV, false},
        {"over.bin", "old database", EXPORT_DB, false},
    };
    for (const Case &c : cases) {
        std::string path = in_dir(c.name), backup = path + "~";
        spit(path, c.old_text);
        // The directory outlives a single case, so an old backup is removed to make sure that one
        // found later comes from this store.
        g_remove(backup.c_str());
        do_store((char *) path.c_str(), c.action, nullptr);
        if (c.backup) {
            EXPECT_EQ(slurp(backup), c.old_text) << c.name;
            // The backup alone does not show that the write happened, so the file itself must have
            // changed too.
            EXPECT_NE(slurp(path), c.old_text) << c.name;
        } else {
            EXPECT_FALSE(g_file_test(backup.c_str(), G_FILE_TEST_EXISTS)) << c.name;
        }
        three_series();
    }
}

// Each case forces a write to fail over an existing file, then checks that neither the file, the
// log nor the current file name has changed.
TEST_F(Store, FailedWriteLeavesTheOldFileAndReportsOnce)
{
    struct Case {
        const char *name;
        int action;
        const char *message;
    };
    // weekly data, which neither PcGive nor JMulTi files can hold, and no map
    const Case cases[] = {
        {"old.sdx", EXPORT_PCGIVE, "PcGive data files hold"},
        {"old.dat", EXPORT_JMULTI, "JMulTi data files hold"},
        {"old.geojson", EXPORT_GEOJSON, "no map data"},
    };
    // Weekly frequency is what makes the first two exports fail.
    ASSERT_EQ(simple_set_obs(dataset, 52, "2020-01-06", OPT_T), 0);
    for (const Case &c : cases) {
        std::string path = in_dir(c.name);
        spit(path, "keep me\n");
        // A known name is set so that a failed store that replaced it would show up.
        strcpy(datafile, "/data/current.sdx");
        int nmsg = dialogs_n_messages();
        EXPECT_NE(do_store((char *) path.c_str(), c.action, nullptr), 0) << c.name;
        // The difference of exactly one message catches both a silent failure and a double report.
        EXPECT_EQ(dialogs_n_messages(), nmsg + 1) << c.name;
        EXPECT_NE(strstr(dialogs_last_message(), c.message), nullptr) << c.name << ": " << dialogs_last_message();
        EXPECT_EQ(slurp(path), "keep me\n") << c.name;
        EXPECT_EQ(last_logged(), "") << c.name;
        EXPECT_STREQ(datafile, "/data/current.sdx") << c.name;
    }
    // a folder that does not exist: nothing is written, nothing recorded
    std::string nowhere = in_dir("no/such/dir/x.csv");
    int nmsg = dialogs_n_messages();
    EXPECT_NE(do_store((char *) nowhere.c_str(), EXPORT_CSV, nullptr), 0);
    EXPECT_EQ(dialogs_n_messages(), nmsg + 1);
    EXPECT_EQ(last_logged(), "");
}

// Each case gives the action, the export list and the exclude setting, and the exact line that
// must follow. For "b.csv" with list " x2" and labels excluded the line ends in x2 --omit-obs.
TEST_F(Store, ActionCodesRecordTheirStoreLine)
{
    struct Case {
        int action;
        const char *name;
        const char *list;  // export selection, or nullptr
        int exclude_obs;
        // Compared literally, including its leading space. The "g.sdx" row shows that the exclude
        // setting adds no option to a native export, and the "i.sdx" row that a plain save ignores
        // the list.
        const char *tail;  // after the quoted file name
        bool is_save;
    };
    const Case cases[] = {
        {EXPORT_CSV, "a.csv", " x1 x3", 0, " x1 x3", false},
        {EXPORT_CSV, "b.csv", " x2", 1, " x2 --omit-obs", false},
        {EXPORT_CSV, "c.csv", nullptr, 1, " --omit-obs", false},
        {EXPORT_OCTAVE, "d.m", " x1", 0, " x1 --octave", false},
        {EXPORT_R, "e.txt", " x1 x2", 0, " x1 x2 --r", false},
        {EXPORT_STATA, "f.dta", nullptr, 0, "", false},
        {EXPORT_SDX, "g.sdx", " x3", 1, " x3", false},
        {SAVE_BOOT_DATA, "h.sdx", nullptr, 0, "", false},
        {SAVE_DATA, "i.sdx", " x1", 0, "", true},
    };
    for (const Case &c : cases) {
        std::string path = in_dir(c.name);
        // Both settings are global and are set again in each case, so none of them depends on the
        // case before.
        set_csv_exclude_obs(c.exclude_obs);
        set_selector_storelist(c.list);
        strcpy(datafile, "/data/current.sdx");
        ASSERT_EQ(do_store((char *) path.c_str(), c.action, nullptr), 0) << c.name;
        EXPECT_EQ(last_logged(), "store \"" + path + "\"" + c.tail) << c.name;
        EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) << c.name;
        // Only a save makes the written file the current one; exports, and the SAVE_BOOT_DATA
        // case, leave the name alone.
        EXPECT_STREQ(datafile, c.is_save ? path.c_str() : "/data/current.sdx") << c.name;
        // A list that survived would silently restrict the next export.
        EXPECT_EQ(get_selector_storelist(), nullptr) << c.name << ": the list is used up";
        three_series();
    }
}

TEST_F(Store, CsvExportWritesOnlyTheChosenSeries)
{
    std::string path = in_dir("chosen.csv");
    set_csv_exclude_obs(1);
    // The list runs against the dataset's order on purpose: the header must follow the list. With
    // labels excluded it also has no column in front of x3.
    set_selector_storelist(" x3 x1");
    ASSERT_EQ(do_store((char *) path.c_str(), EXPORT_CSV, nullptr), 0);
    std::string text = slurp(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), "x3,x1") << text;
}

TEST_F(Store, AFileNameWithQuotesIsQuotedIntoTheLine)
{
    std::string path = in_dir("say \"hi\".csv");
    ASSERT_EQ(do_store((char *) path.c_str(), EXPORT_CSV, nullptr), 0);
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR));
    // The log holds a backslash before each inner quote, while the file on disk has the plain name
    // checked above.
    EXPECT_EQ(last_logged(), "store \"" + test_dir() + "/say \\\"hi\\\".csv\"");
}

TEST_F(Store, AListFillingTheLineLeavesOutTheOptionText)
{
    std::string path = in_dir("long.csv");
    std::string head = "store \"" + path + "\" x1";
    // Pads the list with spaces until the line is exactly MAXLINE - 1 characters long. If head had
    // 40 characters, MAXLINE - 41 spaces would be added, which leaves no room for an option after
    // the list.
    std::string list = " x1" + std::string(MAXLINE - 1 - head.size(), ' ');
    set_csv_exclude_obs(1);
    set_selector_storelist(list.c_str());
    ASSERT_EQ(do_store((char *) path.c_str(), EXPORT_CSV, nullptr), 0);
    // The full length shows that the padding was kept and that the list was not cut to fit the
    // option in.
    EXPECT_EQ(strlen(libline), (size_t) MAXLINE - 1);
    EXPECT_EQ(strstr(libline, "--omit-obs"), nullptr);
    // one more character would cut the list: refused, nothing written
    std::string too_long = list + " x2";
    // The list has to be set again because the store above used it up.
    set_selector_storelist(too_long.c_str());
    // The file from the first store would otherwise make the check below fail even when nothing
    // new was written.
    g_remove(path.c_str());
    EXPECT_NE(do_store((char *) path.c_str(), EXPORT_CSV, nullptr), 0);
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

// Saves a sample of 3 out of 6 observations under a new name and follows the possible answers to
// the one or two questions asked.
TEST_F(Store, SubSampledSaveFollowsTheAnswers)
{
    struct Case {
        const char *label;
        int restore;   // answer to "restore the full range?"
        int do_switch; // answer to "switch to the reduced version?", or none
        bool written;
        int n_after;
        bool renamed;
    };
    // Cancelling counts as a normal outcome, so do_store returns 0 in that row too and the
    // difference shows only in the missing file.
    const Case cases[] = {
        {"cancel", GTK_RESPONSE_REJECT, 0, false, 3, false},
        {"restore", GTK_RESPONSE_ACCEPT, 0, true, 6, true},
        {"keep, switch", GTK_RESPONSE_NO, GTK_RESPONSE_ACCEPT, true, 3, true},
        {"keep, stay", GTK_RESPONSE_NO, GTK_RESPONSE_NO, true, 3, false},
    };
    for (const Case &c : cases) {
        three_series();
        subsample("101010");
        strcpy(datafile, in_dir("full.sdx").c_str());
        std::string path = in_dir("reduced.sdx");
        g_remove(path.c_str());
        // Answers are used in the order of the questions: first the one about the full range,
        // then, where the reduced data are kept, the one about switching.
        dialog_test_queue_response(c.restore);
        if (c.do_switch != 0) {
            dialog_test_queue_response(c.do_switch);
        }
        EXPECT_EQ(do_store((char *) path.c_str(), SaveDataAs, nullptr), 0) << c.label;
        // Zero left means that each expected question was really asked.
        EXPECT_EQ(dialog_test_n_queued(), 0) << c.label;
        EXPECT_EQ(g_file_test(path.c_str(), G_FILE_TEST_EXISTS), c.written) << c.label;
        EXPECT_EQ(dataset->n, c.n_after) << c.label;
        EXPECT_STREQ(datafile, c.renamed ? path.c_str() : in_dir("full.sdx").c_str()) << c.label;
        // After the switch the three observations are the whole dataset, no longer a part of a
        // larger one.
        if (c.do_switch == GTK_RESPONSE_ACCEPT) {
            EXPECT_FALSE(dataset_is_subsampled(dataset)) << c.label;
        }
        // Goes back to the full data before the next case builds a new dataset.
        if (dataset_is_subsampled(dataset)) {
            restore_full_sample(dataset, nullptr);
        }
    }
}

// Checks the return value of maybe_restore_full_data: 0 when the data are complete or get
// restored, 1 when they stay sub-sampled. EXPORT_CSV gives 1 without asking anything.
TEST_F(Store, SubSampleQuestionBeforeOtherActions)
{
    struct Case {
        int action;
        bool subsampled;
        int answer;  // 0: no question expected
        int result;
    };
    const Case cases[] = {
        {DataCompact, false, 0, 0},
        {DataCompact, true, GTK_RESPONSE_ACCEPT, 0},
        {DataCompact, true, GTK_RESPONSE_NO, 1},
        {DataExpand, true, GTK_RESPONSE_ACCEPT, 0},
        {DataExpand, true, GTK_RESPONSE_DELETE_EVENT, 1},
        {EXPORT_CSV, true, 0, 1},
    };
    for (const Case &c : cases) {
        three_series();
        if (c.subsampled) {
            subsample("110011");
        }
        if (c.answer != 0) {
            dialog_test_queue_response(c.answer);
        }
        EXPECT_EQ(maybe_restore_full_data(c.action), c.result) << c.action << "/" << c.answer;
        EXPECT_EQ(dialog_test_n_queued(), 0);
        // Accepting must really bring the data back, from the 4 observations of "110011" to all 6.
        if (c.answer == GTK_RESPONSE_ACCEPT) {
            EXPECT_FALSE(dataset_is_subsampled(dataset));
            EXPECT_EQ(dataset->n, 6);
        }
        if (dataset_is_subsampled(dataset)) {
            restore_full_sample(dataset, nullptr);
        }
    }
}

// Writes a file with or without compression, changes the data, and lets the automatic save
// overwrite it. The save is given no option, so the compression can only come from the existing
// file.
TEST_F(Store, AutomaticSaveKeepsACompressedFileCompressed)
{
    struct Case {
        const char *name;
        sikvo_opt written_with;
        const char *tail;
        int gz_bit;
    };
    const Case cases[] = {
        {"auto_gz.sdx", OPT_Z, " --gzipped", GZIPPED_DATA},
        {"auto_plain.sdx", OPT_NONE, "", 0},
    };
    for (const Case &c : cases) {
        std::string path = in_dir(c.name);
        ASSERT_EQ(sikvo_write_sdx(path.c_str(), nullptr, dataset, c.written_with, 0), 0);
        // A changed value makes the second write visible: reading 42 back proves that the file is
        // not the first version.
        dataset->Z[1][0] = 42;
        strcpy(datafile, path.c_str());
        ASSERT_EQ(do_store((char *) path.c_str(), SAVE_DATA_AUTO, nullptr), 0) << c.name;
        EXPECT_EQ(last_logged(), "store \"" + path + "\"" + c.tail) << c.name;
        // Both sides are reduced to true or false, because the two values need not be the same
        // non-zero number.
        EXPECT_EQ(is_gzipped(path.c_str()) != 0, c.gz_bit != 0) << c.name;
        EXPECT_EQ(data_status, HAVE_DATA | USER_DATA | c.gz_bit) << c.name;
        dataset_record *back = datainfo_new();
        ASSERT_EQ(sikvo_read_sdx(path.c_str(), back, OPT_NONE, nullptr), 0);
        EXPECT_EQ(back->Z[1][0], 42) << c.name;
        destroy_dataset(back);
        three_series();
    }
}

TEST_F(Store, ExportChosenInTheFileChooserIsWrittenAndRecorded)
{
    std::string path = in_dir("chooser.csv");
    set_selector_storelist(" x1");
    // The queued path stands for the user's choice in the file chooser, so it must be there before
    // file_selector opens it.
    dialog_test_queue_file(path.c_str(), -1);
    file_selector(EXPORT_CSV, 0, nullptr);
    EXPECT_EQ(dialog_test_n_queued(), 0);
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR));
    EXPECT_EQ(last_logged(), "store \"" + path + "\" x1");
}
