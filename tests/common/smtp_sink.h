// A one-message SMTP server on 127.0.0.1 (tests/fixtures/mail/smtp_sink.py)
// for the tests that send mail: started by the test, stopped with it.
#ifndef TESTS_SMTP_SINK_H
#define TESTS_SMTP_SINK_H

#include <csignal>
#include <string>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

#include "read_file.h"

// Owns the server process and its temporary folder, hence no copies: a second destructor would
// stop and delete the same ones.
struct smtp_sink {
    std::string dir, portfile, outfile;
    GPid pid = 0;
    int port = 0;

    explicit smtp_sink(bool offer_auth = false)
    {
        gchar *d = g_dir_make_tmp("smtp_XXXXXX", nullptr);
        dir = d;
        g_free(d);
        portfile = dir + "/port";
        outfile = dir + "/received";
        std::string script = std::string(g_getenv("SIKVO_TEST_FIXTURES")) + "/mail/smtp_sink.py";
        // Without offer_auth the first null already ends the argument list.
        const gchar *argv[] = {"python3", script.c_str(), portfile.c_str(), outfile.c_str(),
                               offer_auth ? "auth" : nullptr, nullptr};
        // Leaves the child unreaped so that the destructor can wait for it.
        if (!g_spawn_async(nullptr, (gchar **) argv, nullptr,
                           (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                           nullptr, &pid, nullptr)) {
            pid = 0;
            return;
        }
        std::string p = wait_for(portfile, 10);
        // A port of 0 means that the server did not report one in time.
        port = p.empty() ? 0 : atoi(p.c_str());
    }
    ~smtp_sink()
    {
        if (pid != 0) {
            kill(pid, SIGTERM);
            // The process must be gone before its files are removed.
            waitpid(pid, nullptr, 0);
            g_spawn_close_pid(pid);
        }
        g_remove(portfile.c_str());
        g_remove(outfile.c_str());
        // Removes only an empty folder, so both files go first.
        g_rmdir(dir.c_str());
    }
    smtp_sink(const smtp_sink &) = delete;
    smtp_sink &operator=(const smtp_sink &) = delete;

    // The envelope and message received, or "" after the wait.
    std::string received(int seconds = 10) { return wait_for(outfile, seconds); }

    static std::string wait_for(const std::string &path, int seconds)
    {
        // The monotonic clock counts microseconds.
        gint64 end = g_get_monotonic_time() + seconds * G_TIME_SPAN_SECOND;
        while (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && g_get_monotonic_time() < end) {
            // Runs pending main loop work, so that callbacks proceed during the wait.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            g_usleep(10000);
        }
        return read_file(path, "");
    }
};

#endif
