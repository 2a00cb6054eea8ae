// The PDF manuals: the edition chosen by the user's preference and locale,
// the places searched, the download from the documentation server into
// the user's folder, and opening the guide at a chapter.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "gui_lib_env.h"
#include "gui_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "settings.h"
#include "sikvowin32.h"
#include "temp_home.h"

namespace {

std::string base_name(const std::string &path)
{
    size_t k = path.find_last_of('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

std::string user_doc(const std::string &name)
{
    return std::string(sikvo_dotdir()) + "doc/" + name;
}

bool installed(const std::string &name)
{
    return g_file_test((std::string(sikvo_home()) + "doc/" + name).c_str(), G_FILE_TEST_EXISTS);
}

// A documentation server on 127.0.0.1 serving the files of a folder;
// stopped when it goes.
struct DocServer {
    GPid pid = 0;
    std::string url;

    explicit DocServer(const std::string &dir)
    {
        const gchar *argv[] = {"python3", "-u", "-m", "http.server", "0", "--bind",
                               "127.0.0.1", "--directory", dir.c_str(), nullptr};
        int out = -1;
        if (!g_spawn_async_with_pipes(nullptr, (gchar **) argv, nullptr,
                                      (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                      nullptr, &pid, nullptr, &out, nullptr, nullptr)) {
            return;
        }
        // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos && read(out, &c, 1) == 1) line += c;
        close(out);
        size_t at = line.find("port ");
        if (at != std::string::npos) {
            url = "http://127.0.0.1:" + std::to_string(atoi(line.c_str() + at + 5)) + "/";
        }
    }
    ~DocServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            g_spawn_close_pid(pid);
        }
    }
};

struct ManualCase {
    int kind, pref;
    const char *locale;
    int answer; // to the translation question, 0 when none is asked
    const char *file;
};

// Letter paper for preference 0 and for the outside manuals; A4 for 1 and
// 2; the translation only for preference 2, in its locale, after a Yes.
const ManualCase manual_cases[] = {
    {7, 0, "C", 0, "pkgbook.pdf"},
    {7, 1, "C", 0, "pkgbook-a4.pdf"},
    {7, 2, "es_ES.UTF-8", 0, "pkgbook-a4.pdf"},
    {2, 2, "es_ES.UTF-8", GTK_RESPONSE_ACCEPT, "sikvo-ref-es.pdf"},
    {2, 2, "es_ES.UTF-8", GTK_RESPONSE_NO, "sikvo-ref-a4.pdf"},
    {2, 1, "es_ES.UTF-8", 0, "sikvo-ref-a4.pdf"},
    {6, 2, "ru_RU.UTF-8", GTK_RESPONSE_ACCEPT, "tuvik-primer-ru.pdf"},
    {6, 2, "it_IT.UTF-8", 0, "tuvik-primer-a4.pdf"},
    {3, 2, "es_ES.UTF-8", 0, "gnuplot.pdf"},
    {9, 0, "C", 0, "sikvo-svm.pdf"},
    {5, 1, "C", 0, "sikvo-keys-a4.pdf"},
    {12, 1, "C", 0, "sikvo-lpsolve-a4.pdf"},
    {10, 1, "C", 0, "dbnomics-a4.pdf"},
    {11, 0, "C", 0, "geoplot.pdf"},
    {9, 1, "C", 0, "sikvo-svm-a4.pdf"},
};

class PdfManuals : public ::testing::Test {
protected:
    std::string served;

    void SetUp() override
    {
        if (system("python3 -c pass 2>/dev/null") != 0) {
            GTEST_SKIP() << "python3 is not installed";
        }
        gchar *d = g_dir_make_tmp("sikvo-docs-XXXXXX", nullptr);
        served = d;
        g_free(d);
        for (const auto &c : manual_cases) {
            forget(c.file);
            std::string text = std::string("%PDF-1.4 ") + c.file + "\n";
            g_file_set_contents((served + "/" + c.file).c_str(), text.c_str(), -1, nullptr);
        }
    }
    void TearDown() override
    {
        for (const auto &c : manual_cases) {
            forget(c.file);
            g_remove((served + "/" + c.file).c_str());
        }
        g_rmdir(served.c_str());
        g_unsetenv("SIKVO_DOC_SERVER");
        record_win32_locale(nullptr);
    }
    static void forget(const char *file)
    {
        g_remove(user_doc(file).c_str());
    }
};

TEST_F(PdfManuals, EditionsAreFoundOrDownloaded)
{
    {
        DocServer server(served);
        ASSERT_FALSE(server.url.empty());
        g_setenv("SIKVO_DOC_SERVER", server.url.c_str(), TRUE);
        for (const auto &c : manual_cases) {
            record_win32_locale(c.locale);
            int n = dialogs_n_messages();
            if (c.answer != 0) dialog_test_queue_response(c.answer);
            char path[MAXLEN] = "";
            ASSERT_EQ(find_or_download_pdf(c.kind, c.pref, path), 0) << c.file;
            EXPECT_EQ(base_name(path), c.file);
            std::string want = installed(c.file) ? std::string(sikvo_home()) + "doc/" + c.file
                                                 : user_doc(c.file);
            EXPECT_EQ(path, want);
            EXPECT_EQ(slurp(path).substr(0, 4), "%PDF") << path;
            EXPECT_EQ(dialogs_n_messages(), n) << "no error box for " << c.file;
        }
    }
    // the downloaded copies are found again without the server (the SVM
    // guide is not one the build makes)
    char path[MAXLEN] = "";
    record_win32_locale("C");
    ASSERT_EQ(find_or_download_pdf(9, 1, path), 0);
    EXPECT_EQ(path, user_doc("sikvo-svm-a4.pdf"));
    // a manual that is nowhere, and no server: one error box and an error
    forget("sikvo-svm-a4.pdf");
    g_unsetenv("SIKVO_DOC_SERVER");
    int n = dialogs_n_messages();
    EXPECT_NE(find_or_download_pdf(9, 1, path), 0);
    EXPECT_EQ(dialogs_n_messages(), n + 1);
    EXPECT_NE(strstr(dialogs_last_message(), "sikvo-svm-a4.pdf"), nullptr) << dialogs_last_message();
    // a file the server does not have
    DocServer server(served);
    g_remove((served + "/sikvo-svm.pdf").c_str());
    forget("sikvo-svm.pdf");
    g_setenv("SIKVO_DOC_SERVER", server.url.c_str(), TRUE);
    EXPECT_NE(find_or_download_pdf(9, 0, path), 0);
    EXPECT_FALSE(g_file_test(user_doc("sikvo-svm.pdf").c_str(), G_FILE_TEST_EXISTS))
        << "no empty file is left behind";
    g_file_set_contents((served + "/sikvo-svm.pdf").c_str(), "%PDF-1.4 sikvo-svm.pdf\n", -1, nullptr);
    // the guides that help links name by file (found where it was
    // downloaded), and any other name
    EXPECT_EQ(get_pdf_path("sikvo-svm.pdf", path), 0);
    EXPECT_EQ(base_name(path), "sikvo-svm.pdf");
    strcpy(path, "kept");
    EXPECT_EQ(get_pdf_path("other.pdf", path), 1);
    EXPECT_STREQ(path, "kept");
    forget("sikvo-svm.pdf");
}

// A program put first on the PATH that records the arguments it is given
// (evince, which takes a place in the document, or the desktop's opener);
// the PATH and its folder are put back when it goes.
struct StandInViewer {
    std::string bin, log, old_path, prog;

    explicit StandInViewer(const char *name) : prog(name)
    {
        gchar *d = g_dir_make_tmp("sikvo-viewer-XXXXXX", nullptr);
        bin = d;
        log = bin + "/args";
        g_free(d);
        std::string script = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + log + ".tmp\n"
                             "mv " + log + ".tmp " + log + "\n";
        g_file_set_contents((bin + "/" + prog).c_str(), script.c_str(), -1, nullptr);
        g_chmod((bin + "/" + prog).c_str(), 0755);
        old_path = g_getenv("PATH");
        g_setenv("PATH", (bin + ":" + old_path).c_str(), TRUE);
    }
    ~StandInViewer()
    {
        g_setenv("PATH", old_path.c_str(), TRUE);
        g_remove(log.c_str());
        g_remove((bin + "/" + prog).c_str());
        g_rmdir(bin.c_str());
    }
    // What the viewer was last started with ("" when it was not), forgotten
    // for the next one.
    std::string args()
    {
        for (int i = 0; i < 200 && !g_file_test(log.c_str(), G_FILE_TEST_EXISTS); i++) g_usleep(20000);
        std::string got = g_file_test(log.c_str(), G_FILE_TEST_EXISTS) ? slurp(log) : "";
        g_remove(log.c_str());
        return got;
    }
};

// The guide opens at a chapter in a viewer that takes named destinations.
TEST_F(PdfManuals, GuideOpensAtAChapter)
{
    if (!installed("sikvo-guide.pdf")) {
        GTEST_SKIP() << "the manuals were not built";
    }
    StandInViewer viewer("evince");
    record_win32_locale("C");
    ASSERT_EQ(get_manpref(), 0);
    EXPECT_EQ(display_guide_chapter("chap:graphs"), 0);
    EXPECT_EQ(viewer.args(), "--named-dest=chap:graphs\n" + std::string(sikvo_home()) + "doc/sikvo-guide.pdf\n");
}

// The desktop's own program registry is emptied, so that a manual with no
// place to open at goes to xdg-open (here the stand-in), not to whatever
// viewer the machine has.
const bool no_desktop_registry = [] {
    std::string empty = std::string(test_home_dir()) + "/no-apps";
    g_mkdir_with_parents(empty.c_str(), 0755);
    std::string mime = empty + "/mime";
    if (symlink("/usr/share/mime", mime.c_str()) != 0) perror(mime.c_str());
    g_setenv("XDG_DATA_DIRS", empty.c_str(), TRUE);
    return true;
}();

// The Help menu's guides open the manuals the build typesets, with no
// server and nothing downloaded.
TEST_F(PdfManuals, HelpItemsOpenTheBuiltGuides)
{
    if (!installed("sikvo-lpsolve.pdf")) {
        GTEST_SKIP() << "the manuals were not built";
    }
    g_unsetenv("SIKVO_DOC_SERVER");
    StandInViewer viewer("xdg-open");
    record_win32_locale("C");
    ASSERT_EQ(get_manpref(), 0);
    const struct {
        const char *action, *file;
    } items[] = {
        {"Primer", "tuvik-primer.pdf"},        {"Pkgbook", "pkgbook.pdf"},   {"sikvoMPI", "sikvo-mpi.pdf"},
        {"sikvoLpsolve", "sikvo-lpsolve.pdf"}, {"sikvoDBN", "dbnomics.pdf"}, {"GeoplotDoc", "geoplot.pdf"},
    };
    for (const auto &it : items) {
        int n = dialogs_n_messages();
        EXPECT_EQ(display_pdf_help_for(it.action), 0) << it.action;
        EXPECT_EQ(viewer.args(), std::string(sikvo_home()) + "doc/" + it.file + "\n") << it.action;
        EXPECT_EQ(dialogs_n_messages(), n) << it.action;
    }
}

} // namespace
