// Running an outside program that may take long: its output is passed on
// as it comes, the program's window (if any) is kept alive through the
// activity callback while we wait, and a stop request from the user ends
// the program together with everything it started.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <glib.h>

#include "sikvo/base.h"
#include "sikvo/print.h"

namespace {

constexpr int tick_ms = 100;        // how often the activity callback runs
constexpr int drain_ticks = 10;     // output still read after the program ended
constexpr int term_grace_ticks = 30; // from SIGTERM to SIGKILL

// The program leads a process group of its own, so that a stop reaches
// the processes it started as well.
void own_process_group(gpointer)
{
    setpgid(0, 0);
}

// Owns the read end of the output pipe and the child until it is reaped.
class child_run {
public:
    child_run() = default;
    child_run(const child_run &) = delete;
    child_run &operator=(const child_run &) = delete;
    ~child_run()
    {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0 && !reaped_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }

    int start(const char *const *argv, const char *workdir, const char *const *envp)
    {
        int p[2];
        if (pipe(p) != 0) {
            sikvo_errmsg_sprintf("%s: %s", argv[0], g_strerror(errno));
            return ERR_EXTERNAL;
        }
        GError *gerr = nullptr;
        GPid pid = 0;
        // standard output and error share the pipe, so the text keeps
        // the order in which the program wrote it
        gboolean ok = g_spawn_async_with_fds(workdir, (gchar **) argv, (gchar **) envp,
                                             (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                             own_process_group, nullptr, &pid, -1, p[1], p[1], &gerr);
        close(p[1]);
        if (!ok) {
            close(p[0]);
            sikvo_errmsg_sprintf("%s", gerr != nullptr ? gerr->message : "could not run program");
            g_clear_error(&gerr);
            return ERR_EXTERNAL;
        }
        fd_ = p[0];
        pid_ = pid;
        return 0;
    }

    enum reading { DATA, IDLE, END };

    // Passes on what arrives within one tick.
    reading read_some(PRN *prn, SIKVO_OUTPUT_HOOK on_output, void *data)
    {
        if (fd_ < 0) return END;
        struct pollfd pfd = {fd_, POLLIN, 0};
        if (poll(&pfd, 1, tick_ms) <= 0) return IDLE;
        char buf[4096];
        ssize_t got = read(fd_, buf, sizeof buf - 1);
        if (got < 0 && errno == EINTR) return IDLE;
        if (got <= 0) {
            close(fd_);
            fd_ = -1;
            return END;
        }
        buf[got] = '\0';
        if (prn != nullptr) {
            pputs(prn, buf);
            sikvo_print_flush_stream(prn);
            if (on_output != nullptr) on_output(data);
        }
        return DATA;
    }

    bool exited()
    {
        if (reaped_) return true;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return reaped_;
    }

    // Asks the program's process group to end, then forces it.
    void stop()
    {
        kill(-pid_, SIGTERM);
        for (int i = 0; i < term_grace_ticks && !exited(); i++) g_usleep(tick_ms * 1000);
        if (!exited()) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
    }

    int status() const { return status_; }

private:
    int fd_ = -1;
    GPid pid_ = 0;
    bool reaped_ = false;
    int status_ = 0;
};

int exit_error(const char *prog, int status)
{
    gchar *base = g_path_get_basename(prog);
    if (WIFEXITED(status)) {
        sikvo_errmsg_sprintf("%s ended with an error (exit status %d)", base, WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        sikvo_errmsg_sprintf("%s was ended by signal %d", base, WTERMSIG(status));
    } else {
        sikvo_errmsg_sprintf("%s ended with an error", base);
    }
    g_free(base);
    return ERR_EXTERNAL;
}

} // namespace

int sikvo_program_found(const char *prog)
{
    if (prog == nullptr || *prog == '\0') return 0;
    if (strchr(prog, G_DIR_SEPARATOR) != nullptr) return g_file_test(prog, G_FILE_TEST_IS_EXECUTABLE);
    gchar *found = g_find_program_in_path(prog);
    g_free(found);
    return found != nullptr;
}

int sikvo_run_argv_watched(const char *const *argv, const char *workdir, const char *const *envp,
                           PRN *prn, SIKVO_OUTPUT_HOOK on_output, void *data)
{
    return sikvo_run_argv_stoppable(argv, workdir, envp, prn, on_output, nullptr, data);
}

int sikvo_run_argv_stoppable(const char *const *argv, const char *workdir, const char *const *envp,
                             PRN *prn, SIKVO_OUTPUT_HOOK on_output, SIKVO_STOP_QUERY stop_asked,
                             void *data)
{
    if (argv == nullptr || argv[0] == nullptr || !sikvo_program_found(argv[0])) {
        sikvo_errmsg_sprintf("%s: not found", argv != nullptr && argv[0] != nullptr ? argv[0] : "");
        return ERR_EXTERNAL;
    }
    child_run run;
    int err = run.start(argv, workdir, envp);
    if (err) return err;
    // Output is read until its end; a program that has ended but left
    // the pipe open to a process it started is given a second more.
    int idle_after_exit = 0;
    child_run::reading r = child_run::DATA;
    while (r != child_run::END || !run.exited()) {
        if (r == child_run::END) {
            g_usleep(tick_ms * 1000);
        } else {
            r = run.read_some(prn, on_output, data);
        }
        if (r == child_run::IDLE && run.exited() && ++idle_after_exit > drain_ticks) break;
        show_activity();
        bool asked = stop_asked != nullptr && stop_asked(data);
        if (asked || get_user_stop()) {
            if (!asked) set_user_stop(0);
            run.stop();
            sikvo_errmsg_set("Stopped by the user");
            return ERR_WARNING_ONLY;
        }
    }
    const int status = run.status();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    return exit_error(argv[0], status);
}
