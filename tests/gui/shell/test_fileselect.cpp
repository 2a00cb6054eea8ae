// The file chooser, answered through the dialog test queue: opening data
// and scripts, saving texts under the names the actions give them, the
// compression row, the remembered folder, and what a cancel, an
// unreadable file or a folder reports.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "read_file.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "filelists.h"
#include "fileselect.h"
#include "gui_utils.h"
#include "library.h"
#include "mainwin_data_util.h"
#include "notyet.h"
#include "settings.h"
#include "textbuf.h"
#include "viewers.h"
#include "test_mainwin_fixture.h"

namespace {

// Drives the file chooser without a user: a test queues an answer, which is a file, a response or
// a callback, and then starts file_selector or a menu action that uses it up. The answer has to be
// queued before the chooser opens. Outcomes are read from the status value, the files written and
// shared globals such as dataset, datafile and scriptfile. The fixture resets the data, the queue
// and the keepfolder setting, because these outlive a single test. Files go into one temporary
// directory, made on first use and shared by the tests.
std::string test_dir(void)
{
    static std::string dir;
    if (dir.empty()) {
        gchar *d = g_dir_make_tmp("fsel_XXXXXX", nullptr);
        dir = d;
        g_free(d);
    }
    return dir;
}

std::string in_dir(const std::string &dir, const char *name)
{
    return dir + G_DIR_SEPARATOR_S + name;
}

// The marker text lets a test tell an absent file from an empty one; CancelIsNoSave relies on it.
std::string slurp(const std::string &path) { return read_file(path, "<missing>"); }

// Writes a data file with nvars series of n observations and returns its path, leaving the
// caller's data as they were. The constant is stored too, so nvars = 3 gives dataset->v == 4 after
// opening.
std::string native_file(const std::string &path, int nvars, int n)
{
    dataset_record *saved = dataset;
    int saved_status = data_status;
    // The writer works on the global dataset. Detaching the caller's pointer first keeps the
    // temporary data from replacing or freeing it; the pointer and the status are put back at the
    // end.
    dataset = nullptr;
    test_set_dataset(plain_series(nvars), n);
    EXPECT_EQ(sikvo_write_sdx(path.c_str(), nullptr, dataset, OPT_NONE, 0), 0);
    destroy_dataset(dataset);
    dataset = saved;
    data_status = saved_status;
    return path;
}

// Clearing datafile as well means that a later match on it can only come from a new open.
void no_data(void)
{
    test_set_dataset({}, 1);
    data_status = 0;
    datafile[0] = '\0';
}

// What a chooser looked like when the test saw it.
struct seen_chooser {
    std::string folder;
    std::string name;
    std::string title;
    // Stays -1 when the chooser has no extra row, which sets that case apart from a compression
    // level of 0.
    int spin = -1;
    bool row_sensitive = false;
    bool row_sensitive_binary = false;
};

// Looks at the chooser, tries the binary filter when there is one, and
// cancels.
void inspect_and_cancel(GtkWidget *dialog, gpointer data)
{
    auto *seen = (seen_chooser *) data;
    GtkFileChooser *fc = GTK_FILE_CHOOSER(dialog);
    gchar *folder = gtk_file_chooser_get_current_folder(fc);
    seen->folder = folder != nullptr ? folder : "";
    g_free(folder);
    // GTK allows asking for the typed name only in the saving modes, so an open chooser leaves
    // seen->name empty.
    if (gtk_file_chooser_get_action(fc) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gchar *name = gtk_file_chooser_get_current_name(fc);
        seen->name = name != nullptr ? name : "";
        g_free(name);
    }
    seen->title = gtk_window_get_title(GTK_WINDOW(dialog));
    if (GtkWidget *row = gtk_file_chooser_get_extra_widget(fc)) {
        // The spin button is not searched for in the row; the row carries it as object data under
        // this key.
        auto *spin = (GtkWidget *) g_object_get_data(G_OBJECT(row), "spin-button");
        seen->spin = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
        seen->row_sensitive = gtk_widget_get_sensitive(row);
        GSList *filters = gtk_file_chooser_list_filters(fc);
        // The binary format has to be the second filter. Switching to it while the dialog is open
        // shows whether the row reacts, so its sensitivity is read once before and once after.
        gtk_file_chooser_set_filter(fc, GTK_FILE_FILTER(g_slist_nth_data(filters, 1)));
        // Only the list nodes are freed; the filters still belong to the chooser.
        g_slist_free(filters);
        seen->row_sensitive_binary = gtk_widget_get_sensitive(row);
    }
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

// Chooses the file, then makes it vanish before the chooser closes.
void choose_then_remove(GtkWidget *dialog, gpointer path)
{
    // The order matters: the file must exist while it is being chosen and be gone before the
    // accept response, so that the failure comes from opening it and not from choosing it.
    dialog_test_choose_file(dialog, (const char *) path);
    g_remove((const char *) path);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

struct FileChooser : ::testing::Test {
    void SetUp() override
    {
        test_main_window();
        no_data();
        dialog_test_clear_queue();
        // KeptFolderIsUsedWhereTheActionAllows ends with this setting at "false", so it is set
        // back for whichever test runs next.
        find_and_set_rc_var("keepfolder", "true");
    }
    // A test that stops early can leave answers unused, and these would otherwise reply to a later
    // test's dialog.
    void TearDown() override { dialog_test_clear_queue(); }
};

} // namespace

TEST_F(FileChooser, OpenDataFromTheMenu)
{
    // The library is set up once per process; the static flag keeps a repeated run of this test
    // from doing it again.
    static bool core_ready = false;
    if (!core_ready) {
        libsikvo_init();
        library_command_init();
        core_ready = true;
    }
    // Empties the recorded commands, so the "open" line found in the log at the end comes from
    // this test.
    free_command_stack();
    set_session_log("/nonexistent", 3);
    std::string path = native_file(in_dir(test_dir(), "menu_open.sdx"), 3, 7);
    dialog_test_queue_file(path.c_str(), -1);
    gtk_action_activate(main_action("OpenData"));
    // Zero shows that a chooser really appeared and took the queued file.
    EXPECT_EQ(dialog_test_n_queued(), 0);
    // Three series plus the constant.
    EXPECT_EQ(dataset->v, 4);
    EXPECT_EQ(dataset->n, 7);
    EXPECT_STREQ(datafile, path.c_str());
    EXPECT_EQ(data_status & HAVE_DATA, HAVE_DATA);
    EXPECT_STREQ(filelist_entry(FILE_LIST_DATA, 0), path.c_str());
    int err = 0;
    char *log = get_logfile_content(&err);
    ASSERT_NE(log, nullptr);
    EXPECT_NE(strstr(log, ("open " + path).c_str()), nullptr) << log;
    free(log);
}

TEST_F(FileChooser, CancelAndUnreadableFileReportThroughTheStatus)
{
    std::string path = native_file(in_dir(test_dir(), "gone.sdx"), 2, 4);
    // Gives the data something to lose: one series and the constant, v == 2, which must survive
    // both the cancel and the failed open.
    test_set_dataset({{"keep"}}, 5);
    struct {
        bool cancel;
        int want;
        bool error_box;
    } cases[] = {
        {true, -1, false},
        {false, ERR_FILE_OPEN, true},
    };
    for (auto &c : cases) {
        if (c.cancel) {
            dialog_test_queue_response(GTK_RESPONSE_CANCEL);
        } else {
            dialog_test_queue_action(choose_then_remove, (gpointer) path.c_str());
        }
        // Starts at 0, which neither case expects, so a status that was never written fails the
        // test.
        int status = 0;
        // The message count keeps growing over the run, so only its change tells whether this case
        // raised an error box.
        int nmsg = dialogs_n_messages();
        file_selector(OpenData, FSEL_DATA_STATUS, &status);
        EXPECT_EQ(status, c.want);
        EXPECT_EQ(dialogs_n_messages() > nmsg, c.error_box);
        EXPECT_EQ(dataset->v, 2);
        EXPECT_STREQ(dataset->varname[1], "keep");
    }
}

TEST_F(FileChooser, SavedOutputGetsTheActionsExtension)
{
    struct {
        const char *typed;
        // The ".1" in "out.1" does not count as an extension and gets ".txt" added, while ".log"
        // is accepted and kept.
        const char *written;
    } cases[] = {
        {"out.1", "out.1.txt"},
        {"plain", "plain.txt"},
        {"run.log", "run.log"},
        {"done.txt", "done.txt"},
    };
    PRN *prn = nullptr;
    bufopen(&prn);
    pputs(prn, "line one\r\nline two");
    windata_t *vwin = view_buffer(prn, 78, 300, "sikvo: output", PRINT, nullptr);
    ASSERT_NE(vwin, nullptr);
    for (auto &c : cases) {
        std::string typed = in_dir(test_dir(), c.typed);
        std::string written = in_dir(test_dir(), c.written);
        dialog_test_queue_file(typed.c_str(), -1);
        file_selector(SAVE_OUTPUT, FSEL_DATA_VWIN, vwin);
        // The CR of the CRLF pair is dropped and a final newline is added, as the buffer text ends
        // without one.
        EXPECT_EQ(slurp(written), "line one\nline two\n") << c.typed;
    }
    gtk_widget_destroy(vwin->toplevel);
}

TEST_F(FileChooser, SavingAScriptRenamesItsWindow)
{
    std::string orig = in_dir(test_dir(), "first.inp");
    g_file_set_contents(orig.c_str(), "series y = 1\n", -1, nullptr);
    windata_t *vwin = view_script(orig.c_str(), 1, TUVIK_SCRIPT_EDIT);
    ASSERT_NE(vwin, nullptr);
    // Typed without an extension, so the script action has to add ".inp". The window, scriptfile
    // and the recent list must all take the completed name, not the typed one.
    std::string target = in_dir(test_dir(), "second");
    dialog_test_queue_file(target.c_str(), -1);
    file_selector(SAVE_SCRIPT, FSEL_DATA_VWIN, vwin);
    std::string saved = target + ".inp";
    EXPECT_EQ(slurp(saved), "series y = 1\n");
    EXPECT_STREQ(vwin->fname, saved.c_str());
    EXPECT_STREQ(scriptfile, saved.c_str());
    EXPECT_STREQ(filelist_entry(FILE_LIST_SCRIPT, 0), saved.c_str());
    EXPECT_FALSE(vwin->flags & VW_CHANGED);
    // A window title of its own is checked only when the script is not shown in a tab.
    if (!(vwin->flags & VW_IN_TAB)) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(vwin->toplevel)), "sikvo: second.inp");
    }
    gtk_widget_destroy(vwin_toplevel(vwin));
}

TEST_F(FileChooser, CancelIsNoSave)
{
    struct {
        bool cancel;
        const char *name;
        int want;
    } cases[] = {
        {true, nullptr, -1},
        {false, "commands", 0},
    };
    for (auto &c : cases) {
        if (c.cancel) {
            dialog_test_queue_response(GTK_RESPONSE_CANCEL);
        } else {
            dialog_test_queue_file(in_dir(test_dir(), c.name).c_str(), -1);
        }
        // 99 is neither expected result, so both the cancel (-1) and the save (0) must write the
        // status.
        int status = 99;
        file_selector(SAVE_SESSION_CMDS, FSEL_DATA_STATUS, &status);
        EXPECT_EQ(status, c.want) << (c.name ? c.name : "cancel");
    }
    // The typed name was "commands", so finding this file also shows that the extension was added.
    EXPECT_NE(slurp(in_dir(test_dir(), "commands.inp")), "<missing>");

    seen_chooser seen;
    dialog_test_queue_action(inspect_and_cancel, &seen);
    file_selector(SAVE_SESSION_CMDS, FSEL_DATA_NONE, nullptr);
    // A chooser that is merely looked at already proposes this name.
    EXPECT_EQ(seen.name, "session.inp");
}

TEST_F(FileChooser, CompressionRowFollowsTheDataSizeAndFilter)
{
    struct {
        int nseries;
        // The second case is 2 x 100 x 8 = 1600 bytes, small enough for level 0.
        int n;
        int want;
    } cases[] = {
        {10, 500, 1},  // 10 x 500 x 8 = 40000 bytes
        {2, 100, 0},
    };
    for (auto &c : cases) {
        test_set_dataset(plain_series(c.nseries), c.n);
        // Only the name is used, and no such file needs to exist. The chooser then proposes
        // "kept", without the folder and the .sdx ending.
        g_strlcpy(datafile, "/data/kept.sdx", MAXLEN);
        seen_chooser seen;
        dialog_test_queue_action(inspect_and_cancel, &seen);
        file_selector(SAVE_DATA, FSEL_DATA_NONE, nullptr);
        EXPECT_EQ(seen.spin, c.want) << c.nseries;
        EXPECT_TRUE(seen.row_sensitive);
        EXPECT_FALSE(seen.row_sensitive_binary);
        EXPECT_EQ(seen.name, "kept");
        // the level reaches the core's store command even on cancel
        int err = 0;
        EXPECT_EQ(get_optval_int(STORE, OPT_Z, &err), c.want);
        // The option is kept by the core between calls. Without the reset, the 1 from the first
        // case could carry over into the second.
        set_optval_int(STORE, OPT_Z, 0);
    }
}

TEST_F(FileChooser, KeptFolderIsUsedWhereTheActionAllows)
{
    std::string sub = in_dir(test_dir(), "kept_here");
    g_mkdir_with_parents(sub.c_str(), 0700);
    std::string path = native_file(in_dir(sub, "k.sdx"), 1, 3);
    // A completed open is what makes the chooser remember the folder. The cases below only look
    // and cancel, so they all start from this one.
    dialog_test_queue_file(path.c_str(), -1);
    file_selector(OpenData, FSEL_DATA_NONE, nullptr);
    ASSERT_STREQ(datafile, path.c_str());

    std::string workdir = sikvo_workdir();
    // The chooser reports folders without a trailing slash, so it is removed before comparing.
    if (!workdir.empty() && workdir.back() == '/') {
        workdir.pop_back();
    }
    // The directory must exist for the chooser to be able to show it.
    g_mkdir_with_parents(workdir.c_str(), 0700);
    struct {
        int action;
        const char *keep;
        std::string want;
    } cases[] = {
        {OpenData, "true", sub},
        {OPEN_SCRIPT, "true", sub},
        {SET_WORKDIR, "true", workdir},
        {OpenData, "false", workdir},
    };
    for (auto &c : cases) {
        find_and_set_rc_var("keepfolder", c.keep);
        seen_chooser seen;
        dialog_test_queue_action(inspect_and_cancel, &seen);
        file_selector(c.action, FSEL_DATA_NONE, nullptr);
        EXPECT_EQ(seen.folder, c.want) << c.action << " keep " << c.keep;
    }
}

TEST_F(FileChooser, OpenAnyAndScriptsGoWhereTheirKindBelongs)
{
    std::string dir = test_dir();
    std::string inp = in_dir(dir, "any.inp");
    std::string rs = in_dir(dir, "any.R");
    std::string txt = in_dir(dir, "notes.txt");
    g_file_set_contents(inp.c_str(), "print 1\n", -1, nullptr);
    g_file_set_contents(rs.c_str(), "x <- 1\n", -1, nullptr);
    g_file_set_contents(txt.c_str(), "some notes\n", -1, nullptr);
    std::string sdx = native_file(in_dir(dir, "any.sdx"), 2, 3);
    struct {
        int action;
        std::string file;
        int role;  // 0: data
    } cases[] = {
        {OPEN_ANY, inp, TUVIK_SCRIPT_EDIT},
        {OPEN_ANY, txt, TEXT_FILE_VIEW},
        {OPEN_ANY, sdx, 0},
        {OPEN_SCRIPT, rs, R_SCRIPT_EDIT},
    };
    for (auto &c : cases) {
        // Clears the previous round's data, so the data case cannot pass on old values.
        no_data();
        dialog_test_queue_file(c.file.c_str(), -1);
        file_selector(c.action, FSEL_DATA_NONE, nullptr);
        if (c.role == 0) {
            EXPECT_STREQ(datafile, c.file.c_str());
            EXPECT_EQ(dataset->v, 3);
            continue;
        }
        windata_t *w = nullptr;
        GList *tops = gtk_window_list_toplevels();
        // A viewer in a window of its own is found through the "vwin" pointer stored on its
        // toplevel, matched by file name.
        for (GList *l = tops; l != nullptr; l = l->next) {
            auto *v = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
            if (v != nullptr && strcmp(v->fname, c.file.c_str()) == 0) {
                w = v;
            }
        }
        g_list_free(tops);
        if (w == nullptr) {
            // A script may have been opened without a matching toplevel of its own, so the editors
            // are asked as a second step.
            w = get_editor_for_file(c.file.c_str());
        }
        ASSERT_NE(w, nullptr) << c.file;
        EXPECT_EQ(w->role, c.role) << c.file;
        // scriptfile is compared only for this role; the text and R cases make no claim about it.
        if (c.role == TUVIK_SCRIPT_EDIT) {
            EXPECT_STREQ(scriptfile, c.file.c_str());
        }
        gtk_widget_destroy(vwin_toplevel(w));
    }
}
