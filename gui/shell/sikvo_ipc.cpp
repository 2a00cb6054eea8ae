// Hand-off of files between instances, and the pid file of running
// instances ("sikvo.pid" in the dot directory, lines "%ld %d"). A second
// instance writes the file to open into the request file "open-<pid>" of
// the running one and wakes it through that one's socket
// "sikvo-<pid>.sock"; the receiver opens the file from its main loop.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "sikvo.h"
#include "sikvo_ipc.h"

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

// ---- hand-off: the request file and the wake-up socket ----

namespace {

// The message: the code 240 and the sender's process id, as one line.
const int HANDOFF_CODE = 240;

GSocketService *open_service = nullptr;
std::string open_socket_path;

std::string request_file(long pid)
{
    return std::string(sikvo_dotdir()) + "open-" + std::to_string(pid);
}

// Each running instance listens on a socket of its own in the dot
// directory, named after its process id.
std::string socket_path(long pid)
{
    return std::string(sikvo_dotdir()) + "sikvo-" + std::to_string(pid) + ".sock";
}

GSocketAddress *socket_address(const std::string &path)
{
    if (path.size() >= sizeof(((struct sockaddr_un *) nullptr)->sun_path)) {
        return nullptr; // too long for a socket name
    }
    return g_unix_socket_address_new(path.c_str());
}

void remove_open_socket(void)
{
    if (!open_socket_path.empty()) {
        g_remove(open_socket_path.c_str());
        open_socket_path.clear();
    }
}

// Only a process of this user may hand us a file.
bool peer_is_this_user(GSocketConnection *conn)
{
    GError *err = nullptr;
    GCredentials *cred = g_socket_get_credentials(g_socket_connection_get_socket(conn), &err);
    if (cred == nullptr) {
        g_clear_error(&err);
        return false;
    }
    uid_t uid = g_credentials_get_unix_user(cred, &err);
    g_clear_error(&err);
    g_object_unref(cred);
    return uid == getuid();
}

gboolean handoff_idle(gpointer)
{
    process_handoff_message();
    return G_SOURCE_REMOVE;
}

// A sender says "240 <pid>"; it gets "ok" once the request is queued.
gboolean open_request_arrived(GSocketService *, GSocketConnection *conn, GObject *, gpointer)
{
    if (!peer_is_this_user(conn)) {
        return TRUE;
    }
    // a sender that says nothing cannot hold the main loop for long
    g_socket_set_timeout(g_socket_connection_get_socket(conn), 2);
    char buf[64] = "";
    GInputStream *in = g_io_stream_get_input_stream(G_IO_STREAM(conn));
    gssize n = g_input_stream_read(in, buf, sizeof buf - 1, nullptr, nullptr);
    int code = 0;
    long sender = 0;
    if (n > 0 && sscanf(buf, "%d %ld", &code, &sender) == 2 && code == HANDOFF_CODE) {
        g_idle_add(handoff_idle, nullptr);
        GOutputStream *out = g_io_stream_get_output_stream(G_IO_STREAM(conn));
        g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr);
    }
    return TRUE;
}

// Sends the wake-up to the instance and waits for its answer.
bool wake_instance(long pid)
{
    GSocketAddress *addr = socket_address(socket_path(pid));
    if (addr == nullptr) {
        return false;
    }
    GSocketClient *client = g_socket_client_new();
    g_socket_client_set_timeout(client, 5);
    GSocketConnection *conn =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(addr), nullptr, nullptr);
    bool ok = false;
    if (conn != nullptr) {
        std::string msg = std::to_string(HANDOFF_CODE) + " " + std::to_string((long) getpid()) + "\n";
        GOutputStream *out = g_io_stream_get_output_stream(G_IO_STREAM(conn));
        char reply[8] = "";
        if (g_output_stream_write_all(out, msg.data(), msg.size(), nullptr, nullptr, nullptr)) {
            GInputStream *in = g_io_stream_get_input_stream(G_IO_STREAM(conn));
            gsize got = 0;
            g_input_stream_read_all(in, reply, 3, &got, nullptr, nullptr);
            ok = got == 3 && !strncmp(reply, "ok\n", 3);
        }
        g_object_unref(conn);
    }
    g_object_unref(client);
    g_object_unref(addr);
    return ok;
}

} // namespace

int write_request_file(long pid, const char *path)
{
    FILE *fp = sikvo_fopen(request_file(pid).c_str(), "wb");
    if (fp == nullptr) {
        return 0;
    }
    fprintf(fp, "%s\n", path != nullptr && *path ? path : "none");
    return fclose(fp) == 0 ? 1 : 0;
}

int forward_open_request(long pid, const char *path)
{
    if (!g_file_test(socket_path(pid).c_str(), G_FILE_TEST_EXISTS) ||
        !write_request_file(pid, path)) {
        return 0;
    }
    if (!wake_instance(pid)) {
        g_remove(request_file(pid).c_str());
        return 0;
    }
    return 1;
}

int install_open_handler(void)
{
    if (open_service != nullptr) {
        return 0;
    }
    std::string path = socket_path((long) getpid());
    GSocketAddress *addr = socket_address(path);
    if (addr == nullptr) {
        return 0;
    }
    g_remove(path.c_str()); // left by an instance of this id that ended unclean
    GSocketService *service = g_socket_service_new();
    GError *err = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), addr, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err)) {
        fprintf(stderr, "hand-off socket: %s\n", err->message);
        g_error_free(err);
        g_object_unref(service);
        g_object_unref(addr);
        return 0;
    }
    g_object_unref(addr);
    g_chmod(path.c_str(), 0600);
    open_socket_path = path;
    atexit(remove_open_socket);
    g_signal_connect(service, "incoming", G_CALLBACK(open_request_arrived), nullptr);
    g_socket_service_start(service);
    open_service = service;
    return 0;
}

void process_handoff_message(void)
{
    std::string fname = request_file((long) getpid());
    char line[1024] = "";
    FILE *fp = sikvo_fopen(fname.c_str(), "rb");
    bool got = fp != nullptr && fgets(line, sizeof line, fp) != nullptr;
    if (fp != nullptr) {
        fclose(fp);
    }
    g_remove(fname.c_str());
    g_strchomp(line);
    if (mdata != nullptr) {
        gtk_window_present(GTK_WINDOW(mdata->toplevel));
    }
    if (!got || *line == '\0' || !strcmp(line, "none")) {
        return;
    }
    set_tryfile(line);
    if (!g_file_test(get_tryfile(), G_FILE_TEST_EXISTS)) {
        file_read_errbox(get_tryfile());
        clear_tryfile();
        return;
    }
    open_tryfile(FALSE, FALSE);
}
