// Downloads through the HTTP proxy of the settings: a proxy on 127.0.0.1
// stands in for the user's and answers every request itself, naming the
// address it was asked for.
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "sikvo/net.h"

namespace {

// Port 0 lets the system pick a free port. The number is printed with a flush because stdout is a
// pipe here and serve_forever() never returns to empty the buffer. A client sends a proxy the full
// URL in its request line, so self.path, echoed in the body, shows the address that was asked for.
const char *PROXY_SCRIPT =
    "import http.server\n"
    "class H(http.server.BaseHTTPRequestHandler):\n"
    "    def do_GET(self):\n"
    "        body = ('%PDF via proxy ' + self.path + '\\n').encode()\n"
    "        self.send_response(200)\n"
    "        self.send_header('Content-Length', str(len(body)))\n"
    "        self.end_headers()\n"
    "        self.wfile.write(body)\n"
    "    def log_message(self, *args):\n"
    "        pass\n"
    "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
    "print(s.server_address[1], flush=True)\n"
    "s.serve_forever()\n";

// Ties the child process to a scope. port stays 0 if the spawn fails or the script ends without
// printing, which the test checks before going on.
struct Proxy {
    GPid pid = 0;
    int port = 0;
    Proxy()
    {
        const gchar *argv[] = {"python3", "-c", PROXY_SCRIPT, nullptr};
        int out = -1;
        if (!g_spawn_async_with_pipes(nullptr, (gchar **) argv, nullptr, G_SPAWN_SEARCH_PATH,
                                      nullptr, nullptr, &pid, nullptr, &out, nullptr, nullptr)) {
            return;
        }
        std::string line;
        // Blocks until the script's first line is complete; the socket is already listening by
        // then, so no delay or retry is needed. End of file ends the loop too, and atoi("") gives
        // 0.
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        close(out);
        port = atoi(line.c_str());
    }
    ~Proxy()
    {
        // After a failed spawn pid is still 0, and kill(0, ...) would signal the test's own
        // process group.
        if (pid > 0) {
            kill(pid, SIGTERM);
            g_spawn_close_pid(pid);
        }
    }
};

// An unreadable file gives "", which fails the body comparison.
std::string slurp(const std::string &path)
{
    gchar *text = nullptr;
    std::string s = g_file_get_contents(path.c_str(), &text, nullptr, nullptr) ? text : "";
    g_free(text);
    return s;
}

TEST(WwwProxy, DownloadsGoThroughTheProxyOnlyWhenItIsOn)
{
    if (system("python3 -c pass 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // Proxy settings inherited from the environment could otherwise decide the route instead of
    // the values under test.
    for (const char *v : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY",
                          "no_proxy", "NO_PROXY"}) {
        g_unsetenv(v);
    }
    Proxy proxy;
    ASSERT_GT(proxy.port, 0);
    std::string at = "127.0.0.1:" + std::to_string(proxy.port);
    // nothing listens on the server's own port: only the proxy can answer
    g_setenv("SIKVO_DOC_SERVER", "http://127.0.0.1:9/docs", TRUE);
    gchar *dir = g_dir_make_tmp("sikvo-www-XXXXXX", nullptr);
    std::string local = std::string(dir) + "/guide.pdf";
    struct { std::string proxy; int use; bool through; } cases[] = {
        {at, 1, true},
        {"http://" + at, 1, true},
        {"user:secret@" + at, 1, true},
        {at, 0, false},
        {"", 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.proxy + (c.use ? " on" : " off"));
        sikvo_www_init(c.proxy.c_str(), c.use);
        int err = retrieve_manfile("guide.pdf", local.c_str());
        if (c.through) {
            EXPECT_EQ(err, 0) << sikvo_errmsg_get();
            EXPECT_EQ(slurp(local), "%PDF via proxy http://127.0.0.1:9/docs/guide.pdf\n");
        } else {
            EXPECT_EQ(err, ERR_EXTERNAL);
            EXPECT_FALSE(g_file_test(local.c_str(), G_FILE_TEST_EXISTS));
        }
        sikvo_error_clear();
        // A file left by one case would break the next case's check that nothing was written, and
        // g_rmdir() needs an empty directory.
        g_remove(local.c_str());
    }
    sikvo_www_init(nullptr, 0);
    g_unsetenv("SIKVO_DOC_SERVER");
    g_rmdir(dir);
    g_free(dir);
}

} // namespace
