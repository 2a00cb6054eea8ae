// A package server for tests: the tree that scripts/make-package-tree.py
// builds from tests/fixtures/pkgserver, served by Python's http.server on
// 127.0.0.1 and stopped with the record. Under "/cut/" every download
// (not the listings or the manifest) breaks off halfway; under
// "/tampered/" downloads come with their last byte changed. Every request
// is logged, so that a test can count how often a file was fetched.
#ifndef TESTS_PKG_SERVER_H
#define TESTS_PKG_SERVER_H

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "temp_home.h"

inline const char *pkg_server_script(void)
{
    return "import http.server, os, sys, threading, time\n"
           "root, log = sys.argv[1], sys.argv[2]\n"
           "log_lock = threading.Lock()\n"
           "parent = os.getppid()\n"
           "def watch():\n"
           "    while os.getppid() == parent:\n"
           "        time.sleep(0.5)\n"
           "    os._exit(0)\n"
           "threading.Thread(target=watch, daemon=True).start()\n"
           "LISTS = ('index.txt', 'SHA256SUMS', 'update.txt', 'categories.txt')\n"
           "class H(http.server.BaseHTTPRequestHandler):\n"
           "    def do_GET(self):\n"
           "        path, mode = self.path.split('?')[0], ''\n"
           "        with log_lock, open(log, 'a') as f:\n"
           "            f.write(path + '\\n')\n"
           "        for m in ('/cut', '/tampered'):\n"
           "            if path.startswith(m + '/'):\n"
           "                path, mode = path[len(m):], m\n"
           "        full = os.path.normpath(os.path.join(root, path.lstrip('/')))\n"
           "        if not full.startswith(root) or not os.path.isfile(full):\n"
           "            self.send_error(404)\n"
           "            return\n"
           "        data = open(full, 'rb').read()\n"
           "        download = not full.endswith(LISTS)\n"
           "        if mode == '/tampered' and download:\n"
           "            data = data[:-1] + bytes([data[-1] ^ 1])\n"
           "        self.send_response(200)\n"
           "        self.send_header('Content-Length', str(len(data)))\n"
           "        self.end_headers()\n"
           "        if mode == '/cut' and download:\n"
           "            self.wfile.write(data[:len(data) // 2])\n"
           "            self.wfile.flush()\n"
           "            self.close_connection = True\n"
           "            return\n"
           "        self.wfile.write(data)\n"
           "    def log_message(self, *args):\n"
           "        pass\n"
           "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
           "print(s.server_address[1], flush=True)\n"
           "s.serve_forever()\n";
}

struct pkg_server {
    std::string tree;   // the built tree, served at base()
    std::string log;    // the paths requested, one a line, in order
    GPid pid = 0;
    int port = 0;

    // Builds the tree (extra arguments go to the script, e.g. "--latest 2026d").
    explicit pkg_server(const std::string &script_args = "--latest 2026c")
    {
        tree = std::string(test_home_dir()) + "/tree-" + std::to_string(counter()++);
        std::string fixtures = g_getenv("SIKVO_TEST_FIXTURES") ? g_getenv("SIKVO_TEST_FIXTURES") : "";
        std::string cmd = "python3 '" + fixtures + "/../../scripts/make-package-tree.py' '" + fixtures +
                          "/pkgserver' '" + tree + "' " + script_args;
        if (system(cmd.c_str()) != 0) return;
        start();
    }
    ~pkg_server() { stop(); }
    pkg_server(const pkg_server &) = delete;
    pkg_server &operator=(const pkg_server &) = delete;

    void start()
    {
        log = tree + ".requests";
        g_remove(log.c_str());
        const gchar *argv[] = {"python3", "-c", pkg_server_script(), tree.c_str(), log.c_str(), nullptr};
        int out = -1;
        if (!g_spawn_async_with_pipes(nullptr, (gchar **) argv, nullptr, (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                      nullptr, &pid, nullptr, &out, nullptr, nullptr)) {
            return;
        }
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        close(out);
        port = atoi(line.c_str());
    }
    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            g_spawn_close_pid(pid);
            pid = 0;
        }
    }
    std::string base(const char *mode = "") const
    {
        return "http://127.0.0.1:" + std::to_string(port) + mode + "/";
    }
    // How often path (e.g. "/dbs/macro.bin") was requested: the server logs
    // a request before it answers, so a finished download is counted.
    int requests(const std::string &path) const
    {
        int n = 0;
        gchar *text = nullptr;
        if (g_file_get_contents(log.c_str(), &text, nullptr, nullptr)) {
            gchar **lines = g_strsplit(text, "\n", -1);
            for (gchar **l = lines; *l; l++) n += path == *l;
            g_strfreev(lines);
            g_free(text);
        }
        return n;
    }
    static int &counter()
    {
        static int n = 0;
        return n;
    }
};

#endif
