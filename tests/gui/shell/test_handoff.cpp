// Handing a file to the running instance: the request file and the
// wake-up of the receiver, in this process and between two real programs
// on one display; and what a real program has loaded when its first
// window is up.
#include <csignal>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <sys/wait.h>

#include "dialogs.h"
#include "gui_test_util.h"
#include "read_file.h"
#include "sikvo.h"
#include "sikvo_ipc.h"
#include "temp_home.h"

namespace {

std::string own_request_file(void)
{
    return std::string(sikvo_dotdir()) + "open-" + std::to_string((long) getpid());
}

std::string write_script(const char *name)
{
    std::string path = std::string(test_home_dir()) + "/" + name;
    g_file_set_contents(path.c_str(), "scalar handed = 1\n", -1, nullptr);
    return path;
}

// The receiver: what the request file names is opened; "none" only
// raises the window; a path that is not there is refused with a box.
TEST(HandOff, ReceiverOpensWhatTheRequestNames)
{
    start_model_core_once();
    std::string script = write_script("received.inp");
    struct { std::string line; bool opened; const char *message; } cases[] = {
        {script, true, nullptr},
        {"file://" + script, true, nullptr},
        {"none", false, nullptr},
        {"/no/such/folder/gone.inp", false, "Couldn't open /no/such/folder/gone.inp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(write_request_file((long) getpid(), c.line.c_str()), 1);
        int n = dialogs_n_messages();
        process_handoff_message();
        EXPECT_FALSE(g_file_test(own_request_file().c_str(), G_FILE_TEST_EXISTS));
        windata_t *ed = get_editor_for_file(script.c_str());
        EXPECT_EQ(ed != nullptr, c.opened);
        if (ed != nullptr) gtk_widget_destroy(ed->toplevel);
        if (c.message != nullptr) {
            EXPECT_EQ(dialogs_n_messages(), n + 1);
            EXPECT_STREQ(dialogs_last_message(), c.message);
        } else {
            EXPECT_EQ(dialogs_n_messages(), n);
        }
    }
    // an empty name is written as "none"
    ASSERT_EQ(write_request_file((long) getpid(), ""), 1);
    EXPECT_EQ(read_file(own_request_file()), "none\n");
    g_remove(own_request_file().c_str());
}

// The titles of the top-level windows of the display.
std::vector<std::string> window_titles(void)
{
    Display *dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    std::vector<std::string> titles;
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    XSync(dpy, False);
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n; i++) {
            char *name = nullptr;
            if (XFetchName(dpy, kids[i], &name) && name != nullptr) {
                titles.push_back(name);
                XFree(name);
            }
        }
        XFree(kids);
    }
    return titles;
}

// Whether a top-level window of that process (by its _NET_WM_PID) is
// shown on the display.
bool window_of_process_shown(GPid pid)
{
    Display *dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Atom wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
    bool shown = false;
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    XSync(dpy, False);
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n && !shown; i++) {
            Atom type;
            int format;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            XWindowAttributes attr;
            if (XGetWindowProperty(dpy, kids[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &count, &after, &data) == Success && data != nullptr) {
                shown = count == 1 && (GPid) * (unsigned long *) data == pid &&
                        XGetWindowAttributes(dpy, kids[i], &attr) && attr.map_state == IsViewable;
                XFree(data);
            }
        }
        XFree(kids);
    }
    return shown;
}

bool some_title_has(const std::string &part)
{
    for (const auto &t : window_titles()) {
        if (t.find(part) != std::string::npos) return true;
    }
    return false;
}

template <typename Cond> bool wait_for(Cond cond, int seconds)
{
    for (int i = 0; i < seconds * 20; i++) {
        if (cond()) return true;
        g_usleep(50000);
    }
    return cond();
}

int run_program(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int status = -1;
    GError *err = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                      nullptr, &status, &err)) {
        ADD_FAILURE() << err->message;
        g_error_free(err);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HandOff, SecondInstanceHandsItsFileToTheFirst)
{
    std::string script = write_script("handed.inp");
    gchar *argv[] = {(gchar *) SIKVO_PROGRAM, nullptr};
    GPid first = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &first, nullptr));
    std::string sock = std::string(sikvo_dotdir()) + "sikvo-" + std::to_string(first) + ".sock";
    ASSERT_TRUE(wait_for([&] { return g_file_test(sock.c_str(), G_FILE_TEST_EXISTS); }, 60));

    EXPECT_EQ(run_program({SIKVO_PROGRAM, "--single", script}), 0);
    // the script opens in a window of its own or, as by default, in the
    // tabbed script editor
    EXPECT_TRUE(wait_for([] {
        return some_title_has("handed.inp") || some_title_has("sikvo: script editor");
    }, 20));
    std::string req = std::string(sikvo_dotdir()) + "open-" + std::to_string(first);
    EXPECT_FALSE(g_file_test(req.c_str(), G_FILE_TEST_EXISTS));
    // nothing to hand over: the first only comes to the front
    EXPECT_EQ(run_program({SIKVO_PROGRAM, "--single"}), 0);

    kill(first, SIGTERM);
    waitpid(first, nullptr, 0);
    g_spawn_close_pid(first);
    // the next one finds the dead instance's line and socket stale
    EXPECT_EQ(sikvo_prior_instance(), 0);
    g_remove(sock.c_str());
}

// The first window needs no OpenGL (whose drivers bring a compiler
// library of a hundred megabytes; GDK probes them where the display
// offers GLX), network, archive or PDF library: each is loaded when
// something first uses it.
TEST(ProgramStart, FirstWindowIsUpWithoutTheLibrariesItDoesNotNeed)
{
    for (const char *program : {SIKVO_PROGRAM, SIKVO_EDIT_PROGRAM}) {
        SCOPED_TRACE(program);
        gchar *argv[] = {(gchar *) program, nullptr};
        GPid child = 0;
        ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &child, nullptr));
        EXPECT_TRUE(wait_for([&] { return window_of_process_shown(child); }, 60));
        std::string maps = read_file("/proc/" + std::to_string(child) + "/maps");
        EXPECT_NE(maps.find("libgtk-3"), std::string::npos);
        for (const char *lib : {"libGL", "libLLVM", "libcurl", "libarchive", "libpoppler"}) {
            EXPECT_EQ(maps.find(lib), std::string::npos) << lib;
        }
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        g_spawn_close_pid(child);
    }
    // the instance's line in the pid file and its socket are stale now
    EXPECT_EQ(sikvo_prior_instance(), 0);
}

} // namespace
