// The platform layer: programs started from argument vectors, files and
// addresses handed to the desktop, a manual opened at a named place, R
// found on PATH, the language of the locale and the log of the toolkit.
#include <cstdio>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "dialogs.h"
#include "read_file.h"
#include "settings.h"
#include "sikvowin32.h"
#include "temp_home.h"
#include "test_mainwin_fixture.h"
#include "mainwin_data_util.h"

namespace {

// Stand-in programs in a folder that heads PATH; each writes the words it
// was given, one a line, into "<name>.ran". The desktop's own program
// registry is emptied so that opening falls to xdg-open.
struct stand_ins {
    std::string dir = std::string(test_home_dir()) + "/fake-bin";
    std::string old_path = g_getenv("PATH");
    stand_ins()
    {
        g_mkdir_with_parents(dir.c_str(), 0755);
        g_setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), TRUE);
    }
    ~stand_ins()
    {
        g_setenv("PATH", old_path.c_str(), TRUE);
        std::string cmd = "rm -rf '" + dir + "'";
        int rc = system(cmd.c_str());
        (void) rc;
    }
    // A program that does nothing but end with the exit status code.
    void add_exiting(const std::string &name, int code)
    {
        std::string path = dir + "/" + name;
        std::string text = "#!/bin/sh\nexit " + std::to_string(code) + "\n";
        g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
        g_chmod(path.c_str(), 0755);
    }
    void add(const std::string &name)
    {
        std::string path = dir + "/" + name;
        std::string text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + path +
                           ".tmp'\n/bin/mv '" + path + ".tmp' '" + path + ".ran'\n";
        g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
        g_chmod(path.c_str(), 0755);
    }
    // The words the program got, once it has run; "none" when it did not.
    std::string ran(const std::string &name)
    {
        std::string path = dir + "/" + name + ".ran";
        for (int i = 0; i < 250 && !g_file_test(path.c_str(), G_FILE_TEST_EXISTS); i++) g_usleep(20000);
        std::string s = read_file(path, "none");
        g_remove(path.c_str());
        return s;
    }
};

const bool no_desktop_registry = [] {
    std::string empty = std::string(test_home_dir()) + "/no-apps";
    g_mkdir_with_parents(empty.c_str(), 0755);
    // the file types and icons stay, for the main window's images
    for (const char *keep : {"mime", "icons"}) {
        std::string from = std::string("/usr/share/") + keep, to = empty + "/" + keep;
        if (symlink(from.c_str(), to.c_str()) != 0) {
            perror(to.c_str());
        }
    }
    g_setenv("XDG_DATA_DIRS", empty.c_str(), TRUE);
    return true;
}();

TEST(Platform, ProgramsStartFromArgumentVectors)
{
    stand_ins progs;
    progs.add("tool");
    progs.add("my tool");
    struct { const char *prog, *arg, *opts; const char *ran, *words; } cases[] = {
        // an argument is one word, whatever it holds
        {"tool", "a b; touch /tmp/owned $(id)", nullptr, "tool", "a b; touch /tmp/owned $(id)\n"},
        // a quoted program text carries its own options
        {"\"tool\" --flag 'two words'", nullptr, nullptr, "tool", "--flag\ntwo words\n"},
        // an unquoted text is the program's name as a whole
        {"my tool", nullptr, nullptr, "my tool", ""},
        {"tool", "file name.pdf", "-n -q", "tool", "-n\n-q\nfile name.pdf\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prog);
        EXPECT_EQ(real_create_child_process(c.prog, c.arg, c.opts, 1), 0);
        EXPECT_EQ(progs.ran(c.ran), c.words);
    }
    EXPECT_FALSE(g_file_test("/tmp/owned", G_FILE_TEST_EXISTS));
    // a program that is not there: named in a box only when asked for
    int n = dialogs_n_messages();
    EXPECT_EQ(real_create_child_process("nosuchtool", nullptr, nullptr, 0), ERR_EXTERNAL);
    EXPECT_EQ(dialogs_n_messages(), n);
    EXPECT_EQ(win32_run_async("nosuchtool", "x"), ERR_EXTERNAL);
    EXPECT_STREQ(dialogs_last_message(), "nosuchtool: not found");
}

TEST(Platform, FilesAndManualsGoToTheDesktopsPrograms)
{
    stand_ins progs;
    std::string pdf = std::string(test_home_dir()) + "/guide.pdf";
    g_file_set_contents(pdf.c_str(), "%PDF-1.4\n", -1, nullptr);
    progs.add("xdg-open");
    EXPECT_EQ(browser_open("https://example.org/themes"), 0);
    EXPECT_EQ(progs.ran("xdg-open"), "https://example.org/themes\n");
    // without evince, the manual opens at its start
    EXPECT_EQ(win32_open_pdf(pdf.c_str(), "chap:gmm"), 0);
    EXPECT_EQ(progs.ran("xdg-open"), pdf + "\n");
    // evince is asked for the place
    progs.add("evince");
    EXPECT_EQ(win32_open_pdf(pdf.c_str(), "chap:gmm"), 0);
    EXPECT_EQ(progs.ran("evince"), "--named-dest=chap:gmm\n" + pdf + "\n");
    EXPECT_EQ(progs.ran("xdg-open"), "none");
    // nothing to open with: a failure, and a box for a file the user asked for
    g_remove((progs.dir + "/xdg-open").c_str());
    g_setenv("PATH", progs.dir.c_str(), TRUE);
    EXPECT_NE(win32_open_arg(pdf.c_str(), ".pdf"), 0);
    int n = dialogs_n_messages();
    EXPECT_NE(win32_open_file(pdf.c_str()), 0);
    EXPECT_EQ(dialogs_n_messages(), n + 1);
}

// The messages shown within a few seconds after n were shown: a program
// started without waiting tells its outcome when it ends.
int messages_since(int n)
{
    for (int i = 0; i < 250 && dialogs_n_messages() == n; i++) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(20000);
    }
    return dialogs_n_messages() - n;
}

// With nothing on the desktop to open a file or address, the user is told
// so, with the file's path or the address to open it by other means.
TEST(Platform, NothingToOpenWithIsToldWithThePath)
{
    stand_ins progs;
    std::string pdf = std::string(test_home_dir()) + "/guide.pdf";
    std::string csv = std::string(test_home_dir()) + "/data.csv";
    std::string url = "https://example.org/themes";
    g_file_set_contents(pdf.c_str(), "%PDF-1.4\n", -1, nullptr);
    g_file_set_contents(csv.c_str(), "a,b\n1,2\n", -1, nullptr);
    const int no_xdg_open = -1;
    struct {
        const char *what;
        const std::string &target;
        int (*open)(const char *);
        int xdg_status;
        const char *says;  // null: nothing to tell
    } cases[] = {
        {"no PDF viewer", pdf, win32_open_file, 3, "no program to open PDF files was found"},
        {"the viewer fails", pdf, win32_open_file, 4, "no program to open PDF files was found"},
        {"no xdg-open either", pdf, win32_open_file, no_xdg_open, "no program to open PDF files was found"},
        {"a viewer", pdf, win32_open_file, 0, nullptr},
        {"no browser", url, browser_open, 3, "no program to open web addresses was found"},
        {"no spreadsheet", csv, win32_open_file, 3, "no program to open this file was found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_remove((progs.dir + "/xdg-open").c_str());
        if (c.xdg_status == no_xdg_open) {
            g_setenv("PATH", progs.dir.c_str(), TRUE);
        } else {
            progs.add_exiting("xdg-open", c.xdg_status);
        }
        int n = dialogs_n_messages();
        c.open(c.target.c_str());
        if (c.says != nullptr) {
            EXPECT_EQ(messages_since(n), 1);
            EXPECT_EQ(dialogs_last_message(), std::string(c.says) + "\n" + c.target);
        } else {
            g_usleep(300000);
            EXPECT_EQ(messages_since(n), 0);
        }
        g_setenv("PATH", (progs.dir + ":/usr/bin:/bin").c_str(), TRUE);
    }
    g_remove(pdf.c_str());
    g_remove(csv.c_str());
}

// Help > User's guide with no PDF viewer on the desktop: the user learns
// where the guide is.
TEST(Platform, UsersGuideWithoutAViewerTellsWhereItIs)
{
    stand_ins progs;
    test_main_window();
    std::string guide = std::string(sikvo_home()) + "doc/sikvo-guide.pdf";
    std::string own = std::string(sikvo_dotdir()) + "doc/sikvo-guide.pdf";
    if (!g_file_test(guide.c_str(), G_FILE_TEST_EXISTS)) {
        g_mkdir_with_parents((std::string(sikvo_dotdir()) + "doc").c_str(), 0755);
        g_file_set_contents(own.c_str(), "%PDF-1.4\n", -1, nullptr);
        guide = own;
    }
    progs.add_exiting("xdg-open", 3);
    int n = dialogs_n_messages();
    gtk_action_activate(main_action("UserGuide"));
    EXPECT_EQ(messages_since(n), 1);
    EXPECT_EQ(dialogs_last_message(), "no program to open PDF files was found\n" + guide);
    g_remove(own.c_str());
}

// A terminal program that notes its name and runs the command after -e.
void add_terminal(stand_ins &progs, const std::string &name)
{
    std::string path = progs.dir + "/" + name;
    std::string text = "#!/bin/sh\necho \"$0\" > '" + path + ".ran.tmp'\n/bin/mv '" + path + ".ran.tmp' '" +
                       path + ".ran'\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n";
    g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
    g_chmod(path.c_str(), 0755);
}

// R of the settings first; when that is not there, R on PATH, which the
// setting then keeps. R runs in a terminal window, or the user learns
// that there is none to run it in.
TEST(Platform, RFromTheSettingsElseFromPathInATerminal)
{
    stand_ins progs;
    // only the stand-ins: the machine's own terminals stay out
    g_setenv("PATH", progs.dir.c_str(), TRUE);
    progs.add("R");
    std::string r_on_path = progs.dir + "/R";
    struct {
        const char *setting;
        std::vector<std::string> terminals;
        const char *ran;  // the terminal that ran, null: none
    } cases[] = {
        {"/opt/nowhere/bin/R", {"x-terminal-emulator", "xterm"}, "x-terminal-emulator"},
        {"R", {"xterm"}, "xterm"},
        {"R", {}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.terminals.size());
        for (const char *t : {"x-terminal-emulator", "xterm"}) g_remove((progs.dir + "/" + t).c_str());
        for (const auto &t : c.terminals) add_terminal(progs, t);
        g_strlcpy(Rcommand, c.setting, MAXLEN);
        int n = dialogs_n_messages();
        if (c.ran != nullptr) {
            EXPECT_EQ(win32_start_R_async(), 0);
            EXPECT_EQ(progs.ran(c.ran), progs.dir + "/" + c.ran + "\n");
            EXPECT_EQ(progs.ran("R"), "--no-restore-data\n");
            // a setting that finds no R gives way to the R on PATH
            EXPECT_EQ(Rcommand, c.setting[0] == '/' ? r_on_path : std::string(c.setting));
            EXPECT_EQ(dialogs_n_messages(), n);
        } else {
            EXPECT_EQ(win32_start_R_async(), ERR_EXTERNAL);
            EXPECT_EQ(dialogs_n_messages(), n + 1);
            EXPECT_NE(std::string(dialogs_last_message()).find("no terminal program"), std::string::npos)
                << dialogs_last_message();
        }
    }
    g_strlcpy(Rcommand, "R", MAXLEN);
}

TEST(Platform, LanguageOfTheLocale)
{
    struct { const char *locale; int id; } cases[] = {
        {"de_DE.UTF-8", 10}, {"pt_BR.UTF-8", 15}, {"tr_TR", 19}, {"German_Germany.1252", 10},
        {"zh_TW", 6}, {"C", 0}, {"xx_YY", 0},
    };
    for (const auto &c : cases) {
        record_win32_locale(c.locale);
        EXPECT_EQ(win32_lang_id_from_locale(), c.id) << c.locale;
    }
    record_win32_locale(nullptr);
}

// What the toolkit logs reaches standard error only with --debug, and its
// own warnings never.
TEST(Platform, ToolkitLogOnlyWhenDebugging)
{
    std::string path = std::string(test_home_dir()) + "/stderr.txt";
    struct { int debug; const char *domain; bool shown; } cases[] = {
        {0, "GLib", false}, {1, "GLib", true}, {1, "Pango", true}, {1, "Gtk", false},
    };
    for (const auto &c : cases) {
        fflush(stderr);
        int saved = dup(2);
        FILE *fp = fopen(path.c_str(), "w");
        dup2(fileno(fp), 2);
        sikvo_win32_debug_init(c.debug);
        g_log(c.domain, G_LOG_LEVEL_WARNING, "a note from %s", c.domain);
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        fclose(fp);
        std::string text = read_file(path);
        EXPECT_EQ(text.find(std::string(c.domain) + " : a note from " + c.domain) != std::string::npos,
                  c.shown) << c.domain << " " << c.debug << ": " << text;
    }
    sikvo_win32_debug_init(0);
    set_windebug(0);
}

} // namespace
