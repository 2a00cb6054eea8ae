// The recorded DB.NOMICS service of the tests: tests/fixtures/dbnomics/
// served on 127.0.0.1 by serve.py for the life of the object, with the
// core's "dbnomics_url" pointed at it.
#ifndef TESTS_DBNOMICS_SERVER_H
#define TESTS_DBNOMICS_SERVER_H

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <glib.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

struct dbnomics_server {
    GPid pid = 0;
    int port = 0;
    std::string log;     // the paths asked for, one a line

    dbnomics_server()
    {
        std::string script = test_fixture_path("dbnomics/serve.py");
        log = std::string(test_home_dir()) + "/dbnomics-requests.log";
        unlink(log.c_str());
        const gchar *argv[] = {"python3", script.c_str(), log.c_str(), nullptr};
        int out = -1;
        if (!g_spawn_async_with_pipes(nullptr, (gchar **) argv, nullptr, G_SPAWN_SEARCH_PATH,
                                      nullptr, nullptr, &pid, nullptr, &out, nullptr, nullptr)) {
            return;
        }
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        close(out);
        port = atoi(line.c_str());
        for (const char *v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) g_unsetenv(v);
        libset_set_by_name("dbnomics_url", url().c_str());
    }
    ~dbnomics_server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            g_spawn_close_pid(pid);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/v22"; }
    std::string requests() const
    {
        gchar *text = nullptr;
        std::string s = g_file_get_contents(log.c_str(), &text, nullptr, nullptr) ? text : "";
        g_free(text);
        return s;
    }
};

#endif
