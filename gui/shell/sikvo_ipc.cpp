// Hand-off of files between instances, and the pid file of running
// instances ("sikvo.pid" in the dot directory, lines "%ld %d").
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "sikvo_ipc.h"
#include "notyet.h"

namespace {

int my_sequence_number = 0;

std::string pid_file(void)
{
    return std::string(sikvo_dotdir()) + "sikvo.pid";
}

std::string tmp_pid_file(void)
{
    return std::string(sikvo_dotdir()) + "sikvopid.tmp";
}

bool is_live_sikvo(long pid)
{
    char link[64], target[1024];
    snprintf(link, sizeof link, "/proc/%ld/exe", pid);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        return false;
    }
    target[n] = '\0';
    const char *base = strrchr(target, '/');
    base = base ? base + 1 : target;
    return strcmp(base, "sikvo") == 0;
}

struct pid_line { long pid; int seq; };

std::vector<pid_line> read_pid_lines(void)
{
    std::vector<pid_line> lines;
    FILE *fp = sikvo_fopen(pid_file().c_str(), "rb");
    if (fp == nullptr) {
        return lines;
    }
    char buf[32];
    while (fgets(buf, sizeof buf, fp)) {
        pid_line l{0, 0};
        if (sscanf(buf, "%ld %d", &l.pid, &l.seq) >= 1) {
            lines.push_back(l);
        }
    }
    fclose(fp);
    return lines;
}

// The file is replaced whole (written beside it, then renamed over it)
// but not flushed to the disk: it only matters while the instances it
// names run, and readers pass over the pids of instances gone. (A flush
// costs the start-up tens of milliseconds on a busy disk.)
int rewrite_pid_file(const std::vector<pid_line> &lines)
{
    if (lines.empty()) {
        sikvo_remove(pid_file().c_str());
        return 0;
    }
    std::string text;
    for (const auto &l : lines) {
        char buf[48];
        snprintf(buf, sizeof buf, "%ld %d\n", l.pid, l.seq);
        text += buf;
    }
    std::string tmp = tmp_pid_file();
    GError *gerr = nullptr;
    if (!g_file_set_contents_full(tmp.c_str(), text.c_str(), (gssize) text.size(), G_FILE_SET_CONTENTS_NONE,
                                  0644, &gerr)) {
        fprintf(stderr, "write pid file: %s\n", gerr->message);
        g_error_free(gerr);
        return ERR_FILE_OPEN;
    }
    if (g_rename(tmp.c_str(), pid_file().c_str()) != 0) {
        fprintf(stderr, "write pid file: %s\n", g_strerror(errno));
        sikvo_remove(tmp.c_str());
        return ERR_FILE_OPEN;
    }
    return 0;
}

} // namespace

std::vector<long> running_sikvo_pids(void)
{
    std::vector<long> pids;
    long me = (long) getpid();
    for (const auto &l : read_pid_lines()) {
        if (l.pid != me && is_live_sikvo(l.pid)) {
            pids.push_back(l.pid);
        }
    }
    return pids;
}

long sikvo_prior_instance(void)
{
    // the last live line wins; stale lines go
    std::vector<pid_line> lines = read_pid_lines(), live;
    for (const auto &l : lines) {
        if (is_live_sikvo(l.pid)) {
            live.push_back(l);
        }
    }
    if (live.size() != lines.size()) {
        rewrite_pid_file(live);
    }
    return live.empty() ? 0 : live.back().pid;
}

int forward_open_request(long pid, const char *path)
{
    not_available_yet("Handing files to a running instance");
    return 0;
}

int write_pid_to_file(void)
{
    long me = (long) getpid();
    std::vector<pid_line> kept;
    int last_seq = 0;
    for (const auto &l : read_pid_lines()) {
        if (l.pid != me && is_live_sikvo(l.pid)) {
            kept.push_back(l);
            last_seq = l.seq;
        }
    }
    my_sequence_number = last_seq + 1;
    kept.push_back({me, my_sequence_number});
    return rewrite_pid_file(kept) ? ERR_FILE_OPEN : 0;
}

void delete_pid_from_file(void)
{
    long me = (long) getpid();
    std::vector<pid_line> lines = read_pid_lines();
    std::vector<pid_line> kept;
    for (const auto &l : lines) {
        if (l.pid != me) {
            kept.push_back(l);
        }
    }
    if (!lines.empty()) {
        rewrite_pid_file(kept);
    }
}

int sikvo_sequence_number(void)
{
    return my_sequence_number;
}

int install_open_handler(void)
{
    return 0;
}
