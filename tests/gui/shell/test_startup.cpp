// Start-up and shut-down of sikvo: the command line, the main window with
// its menus, and quitting in order.
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

#include "sikvo.h"
#include "temp_home.h"
#include "sikvo_ipc.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "dialogs_tasks.h"
#include "helpfiles.h"
#include "notyet.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "sikvo/net.h"

namespace {

// parse frees its argument strings before it returns, so the strings in o must be the parser's own
// copies. The caller releases them with sikvo_options_free, after a failed parse as well.
struct parsed {
    gboolean ok;
    sikvo_options o;
};

parsed parse(std::vector<const char *> args)
{
    // The vector is a by-value copy, so adding the program name here leaves the caller's table
    // alone. Options then start at index 1, where a command-line parser expects them.
    args.insert(args.begin(), "sikvo");
    std::vector<char *> argv;
    for (const char *a : args) argv.push_back(g_strdup(a));
    // The closing null is not counted in argc: for {"-r", "s.inp"} argc is 3 and the array holds 4
    // pointers.
    argv.push_back(nullptr);
    // the parser moves the arguments it keeps over the ones it reads
    const std::vector<char *> owned = argv;
    int argc = (int) args.size();
    char **pv = argv.data();
    // Zeroed first, so that sikvo_options_free meets null pointers, not garbage, in the fields
    // that a failed parse never reached.
    parsed p{};
    GError *err = nullptr;
    p.ok = sikvo_parse_options(&argc, &pv, &p.o, &err);
    // The error text is dropped; callers judge a bad command line by ok alone.
    if (err) g_error_free(err);
    // Frees through the untouched copy. Going through argv could free a moved pointer twice and
    // leak the one it replaced. The closing null is in the copy too, and g_free accepts it.
    for (char *a : owned) g_free(a);
    return p;
}

// Searches the memory map of the running process, which Linux offers under /proc. The name is
// matched as a substring, so "libcurl" is found in a path whatever version suffix follows it.
bool library_mapped(const char *name)
{
    gchar *maps = nullptr;
    EXPECT_TRUE(g_file_get_contents("/proc/self/maps", &maps, nullptr, nullptr));
    // If the read failed, the expectation above has recorded it and the search runs over an empty
    // string, so the result is false instead of a crash.
    bool found = strstr(maps ? maps : "", name) != nullptr;
    g_free(maps);
    return found;
}

} // namespace

TEST(Options, FlagsStringsAndFileArgument)
{
    // A pointer to member lets one loop check a different int field in each row. The rejected
    // option has no field to check, and its null pointer is not followed because the loop looks at
    // ok first.
    struct {
        std::vector<const char *> args;
        gboolean ok;
        int sikvo_options::*flag;
        const char *file;
    } cases[] = {
        {{"--version"}, TRUE, &sikvo_options::optver, ""},
        {{"-v"}, TRUE, &sikvo_options::optver, ""},
        {{"--dump"}, TRUE, &sikvo_options::optdump, ""},
        {{"-c"}, TRUE, &sikvo_options::optdump, ""},
        {{"--english", "data.csv"}, TRUE, &sikvo_options::opteng, "data.csv"},
        {{"-q"}, TRUE, &sikvo_options::optbasque, ""},
        {{"--ignore"}, TRUE, &sikvo_options::ignore_rc, ""},
        {{"-b"}, TRUE, &sikvo_options::optdebug, ""},
        {{"--new", "file:///tmp/x.inp"}, TRUE, &sikvo_options::optnew, "/tmp/x.inp"},
        {{"-s"}, TRUE, &sikvo_options::optsingle, ""},
        {{"-r", "s.inp"}, TRUE, &sikvo_options::optrun, "s.inp"},
        {{"--no-such-option"}, FALSE, nullptr, ""},
    };
    for (auto &c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.ok, c.ok) << c.args[0];
        if (c.ok) {
            EXPECT_EQ(p.o.*(c.flag), 1) << c.args[0];
            EXPECT_STREQ(p.o.filearg, c.file) << c.args[0];
        }
        sikvo_options_free(&p.o);
    }
    // Three options that take a value, in long and short form on one command line, to show that
    // each takes just its own argument.
    parsed p = parse({"--db", "mydata", "--pkg", "x.spk", "-w", "remote"});
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(p.o.optdb, "mydata");
    EXPECT_STREQ(p.o.optpkg, "x.spk");
    EXPECT_STREQ(p.o.optwebdb, "remote");
    sikvo_options_free(&p.o);
}

TEST(Startup, PendingFileAndFontScale)
{
    // A file given as a URI is stored as a plain path. The pending file counts as set until it is
    // cleared.
    set_tryfile("file:///home/u/data.sdx");
    EXPECT_STREQ(get_tryfile(), "/home/u/data.sdx");
    EXPECT_TRUE(tryfile_is_set());
    clear_tryfile();
    EXPECT_FALSE(tryfile_is_set());
    // The scale is not the plain ratio of the sizes: 12 gives 1.2, while 12 / 9 would be 1.33.
    // Size 50 and a font name without a size both end at the neutral 1.0.
    EXPECT_FLOAT_EQ(scale_from_font("Sans 9"), 1.0f);
    EXPECT_FLOAT_EQ(scale_from_font("Sans 12"), 1.2f);
    EXPECT_FLOAT_EQ(scale_from_font("Sans 50"), 1.0f);
    EXPECT_FLOAT_EQ(scale_from_font("Sans"), 1.0f);
}

// "New sikvo instance" starts the program that is running, however its
// name was given: a bare name was found on PATH, not in the current folder.
TEST(Startup, OwnProgramPathForNewInstances)
{
    for (const char *argv0 : {"sikvo", "./sikvo", "/nowhere/bin/sikvo"}) {
        record_sikvo_binary_path(argv0);
        const char *p = get_sikvo_binary_path();
        // Stops here on null, since the GLib checks below need a real string.
        ASSERT_NE(p, nullptr) << argv0;
        EXPECT_TRUE(g_path_is_absolute(p)) << argv0;
        EXPECT_TRUE(g_file_test(p, G_FILE_TEST_IS_EXECUTABLE)) << argv0 << ": " << p;
    }
}

TEST(Startup, DefaultWindowSize)
{
    int w = 0, h = 0;
    // Only the second argument differs between the two calls, and it widens the window from 650 to
    // 1105, which is 1.7 times as much.
    compute_main_window_size(1.0f, 0, nullptr, &w, &h);
    EXPECT_EQ(w, 650);
    EXPECT_EQ(h, 460);
    compute_main_window_size(1.0f, 1, nullptr, &w, &h);
    EXPECT_EQ(w, 1105);
}

// Runs the whole start-up, inspects the main window from inside the main
// loop, then quits through File > Quit and checks that shut-down finished.
TEST(Startup, MainWindowMenusAndQuit)
{
    // Static because g_idle_add takes a plain function pointer: the lambda can capture nothing,
    // but it can reach static variables.
    static bool checked = false;
    static std::vector<std::string> top_menus;
    // Queued before sikvo_main is called, because that call does not return until the program
    // quits. The callback returns a value, so it can use only EXPECT_ checks, not ASSERT_ ones; a
    // failed check therefore still runs on to the Quit at the end.
    g_idle_add([](gpointer) -> gboolean {
        EXPECT_NE(mdata, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(mdata->toplevel)), "sikvo");
        GtkWidget *bar = gtk_ui_manager_get_widget(mdata->ui, "/menubar");
        EXPECT_NE(bar, nullptr);
        GList *kids = gtk_container_get_children(GTK_CONTAINER(bar));
        for (GList *l = kids; l; l = l->next) {
            // Copies the label, as the menu bar is gone by the time the list is compared. The
            // underscores that mark the access keys stay in the text.
            top_menus.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
        }
        g_list_free(kids);
        const char *paths[] = {
            "/menubar/File/NewInstance", "/menubar/Tools/Preferences/MenuFont",
            "/menubar/Variable/X12A", "/menubar/Variable/Tramo",
            "/menubar/File/OpenDataMenu/RecentData", "/menubar/Model/TSModels/midasreg",
            "/menubar/Model/LimdepModels/probit/reprobit", "/menubar/Packages/RecentSpks",
        };
        for (const char *p : paths) {
            EXPECT_NE(gtk_ui_manager_get_widget(mdata->ui, p), nullptr) << p;
        }
        // the network, archive and PDF libraries wait for their first use
        for (const char *lib : {"libcurl", "libarchive", "libpoppler"}) {
            EXPECT_FALSE(library_mapped(lib)) << lib;
        }
        // nor does opening data load them, though it decides whether mail is offered
        std::string csv = std::string(test_home_dir()) + "/startup_data.csv";
        EXPECT_TRUE(g_file_set_contents(csv.c_str(), "x,y\n1,2\n3,5\n4,4\n", -1, nullptr));
        set_tryfile(csv.c_str());
        // The answer has to be waiting before the file is opened, as the dialog comes up inside
        // that call. Clearing the queue afterwards keeps an unused answer from reaching a later
        // dialog.
        dialog_test_queue_action(choose_radio_then_ok, (gpointer) "Treat the first column");
        verify_open_data(nullptr, OpenData, FALSE);
        dialog_test_clear_queue();
        while (gtk_events_pending()) gtk_main_iteration();
        // The header line "x,y" is not an observation, so four lines of text make three rows.
        EXPECT_EQ(dataset != nullptr ? dataset->n : 0, 3);
        GtkAction *mail = gtk_ui_manager_get_action(mdata->ui, "/menubar/File/MailData");
        // Compares the menu item with the lookup's result, not with a fixed value, so the test
        // holds on machines with and without the library.
        EXPECT_TRUE(mail != nullptr && gtk_action_get_sensitive(mail) == (curl_library_found() != 0));
        EXPECT_FALSE(library_mapped("libcurl"));
        EXPECT_FALSE(library_mapped("libarchive"));
        g_remove(csv.c_str());
        std::string pidfile = std::string(sikvo_dotdir()) + "sikvo.pid";
        gchar *text = nullptr;
        EXPECT_TRUE(g_file_get_contents(pidfile.c_str(), &text, nullptr, nullptr));
        // atol stops at the first character that is no digit, so anything after the process id on
        // the line is ignored.
        EXPECT_EQ(atol(text ? text : "0"), (long) getpid());
        g_free(text);
        // Set just before quitting: if the callback never ran, the expectation after sikvo_main
        // fails instead of the test passing with nothing inspected.
        checked = true;
        gtk_action_activate(gtk_ui_manager_get_action(mdata->ui, "/menubar/File/Quit"));
        return G_SOURCE_REMOVE;
    }, nullptr);

    // A writable array, since argv holds char * and a string literal must not be modified.
    char arg0[] = "sikvo";
    char *argv[] = {arg0, nullptr};
    EXPECT_EQ(sikvo_main(1, argv), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(n_main_entries(), 262);
    std::vector<std::string> want = {"_File", "_Tools", "_Data", "_View", "_Add", "_Sample",
                                     "_Variable", "_Model", "_Packages", "_Help"};
    EXPECT_EQ(top_menus, want);
    EXPECT_EQ(model, nullptr); // the scratch model went at shut-down
    delete_pid_from_file();
    EXPECT_FALSE(g_file_test((std::string(sikvo_dotdir()) + "sikvo.pid").c_str(), G_FILE_TEST_EXISTS));
}

TEST(Startup, MissingMenuFileNamesTheFile)
{
    // An existing but empty folder, so it is the menu file that is missing and not the folder.
    std::string empty = std::string(test_home_dir()) + "/no-install";
    g_mkdir_with_parents(empty.c_str(), 0755);
    sikvo_paths p{};
    g_strlcpy(p.sikvodir, empty.c_str(), MAXLEN);
    ASSERT_EQ(sikvo_set_paths(&p), 0);
    windata_t *vwin = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
    EXPECT_FALSE(make_main_menus(vwin));
    std::string msg = dialogs_last_message();
    EXPECT_NE(msg.find("sikvomain.xml"), std::string::npos) << msg;
    EXPECT_NE(msg.find(empty), std::string::npos) << msg;
    gtk_widget_destroy(vwin->toplevel);
    if (vwin->ui) g_object_unref(vwin->ui);
    g_free(vwin);
}

TEST(Startup, UnreadableFileArgumentIsReportedByName)
{
    set_tryfile("/nonexistent/folder/data.csv");
    // A failed open also drops the pending file, so the same bad name is not tried again.
    EXPECT_EQ(verify_open_data(nullptr, 0, FALSE), ERR_FILE_OPEN);
    EXPECT_STREQ(dialogs_last_message(), "Couldn't open /nonexistent/folder/data.csv");
    EXPECT_FALSE(tryfile_is_set());
}

// Parts still to come say so when they are reached, instead of doing
// nothing without a word.
// A drop of the database-series kind with no database window behind it
// imports nothing and says nothing.
TEST(Startup, DatabaseDropWithoutASourceImportsNothing)
{
    // Both counts are compared with their values from before the drop, so messages from earlier
    // tests do not matter.
    int before = dialogs_n_messages(), nyet = not_available_yet_count();
    mdata_handle_drag(nullptr, nullptr, 0, 0, nullptr, 1, 0, nullptr);
    EXPECT_EQ(dialogs_n_messages(), before);
    EXPECT_EQ(not_available_yet_count(), nyet);
}

// A running instance is found through the pid file, whose stale lines go.
TEST(Startup, PriorInstanceIsTheLastLiveOne)
{
    // a process whose program is called sikvo
    std::string prog = std::string(sikvo_dotdir()) + "sikvo";
    gchar *sleep_text = nullptr;
    gsize n = 0;
    ASSERT_TRUE(g_file_get_contents("/bin/sleep", &sleep_text, &n, nullptr));
    ASSERT_TRUE(g_file_set_contents(prog.c_str(), sleep_text, (gssize) n, nullptr));
    g_free(sleep_text);
    // A copy written by g_file_set_contents is not executable, so the spawn would fail without
    // this.
    g_chmod(prog.c_str(), 0755);
    // The copied program sleeps for 30 seconds at most, so it ends by itself even if an assertion
    // leaves the test early.
    gchar *argv[] = {(gchar *) prog.c_str(), (gchar *) "30", nullptr};
    GPid child = 0;
    // The flag leaves the child to the test, which has to call waitpid on it below.
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &child, nullptr));
    // Until the new process has run exec, its link still names the test program. Waits up to 100
    // times 10 ms, about one second.
    for (int i = 0; i < 100; i++) {
        gchar *exe = g_file_read_link(("/proc/" + std::to_string(child) + "/exe").c_str(), nullptr);
        bool started = exe != nullptr && g_str_has_suffix(exe, "/sikvo");
        g_free(exe);
        if (started) break;
        g_usleep(10000);
    }
    std::string pidfile = std::string(sikvo_dotdir()) + "sikvo.pid";
    // the test process is no sikvo: its own line counts as stale too
    std::string lines = std::to_string(child) + " 1\n" + std::to_string(getpid()) + " 2\n";
    ASSERT_TRUE(g_file_set_contents(pidfile.c_str(), lines.c_str(), -1, nullptr));
    EXPECT_EQ(sikvo_prior_instance(), (long) child);
    gchar *left = nullptr;
    ASSERT_TRUE(g_file_get_contents(pidfile.c_str(), &left, nullptr, nullptr));
    EXPECT_EQ(std::string(left), std::to_string(child) + " 1\n");
    g_free(left);
    kill(child, SIGTERM);
    // The child has to be reaped before the next lookup, as a killed process keeps its id until
    // someone waits for it. With no live line left, the lookup returns 0 and removes the file.
    waitpid(child, nullptr, 0);
    g_spawn_close_pid(child);
    EXPECT_EQ(sikvo_prior_instance(), 0);
    EXPECT_FALSE(g_file_test(pidfile.c_str(), G_FILE_TEST_EXISTS));
    g_remove(prog.c_str());
}
