// Excel 97-2003 workbooks (.xls, BIFF records in an OLE2 container) through
// FreeXL, which reads the sheets' cells and tells date cells by their
// formats. FreeXL reads past its own buffers on some damaged files, so it
// runs in a child process that sends the sheet back through a pipe: a
// damaged workbook is refused and cannot take the program down with it.
// Some damaged containers send FreeXL round a chain of sectors for ever,
// allocating as it goes, so the child is watched and stopped once it takes
// far more memory or time than any real workbook needs.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <freexl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sheet_internal.h"
#include "sikvo/datafiles.h"

namespace sikvo_sheet {

namespace {

struct xls_handle {
    const void *h = nullptr;
    ~xls_handle()
    {
        if (h != nullptr) freexl_close(h);
    }
};

int xls_fail(const char *fname, const char *what, int code)
{
    sikvo_errmsg_sprintf("%s: %s (code %d)", fname, what, code);
    return ERR_BAD_DATA;
}

sheet_cell xls_cell(const FreeXL_CellValue &v)
{
    char buf[64];
    switch (v.type) {
    case FREEXL_CELL_INT:
        snprintf(buf, sizeof buf, "%d", v.value.int_value);
        return {buf, false};
    case FREEXL_CELL_DOUBLE:
        sikvo_data::format_exact(buf, sizeof buf, v.value.double_value);
        return {buf, false};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
        return {v.value.text_value ? v.value.text_value : "", true};
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        return {std::string(v.value.text_value ? v.value.text_value : "").substr(0, 10), false};
    default:
        return {"", false};
    }
}

// No Excel 97-2003 sheet holds more: a larger size in a sheet's dimensions
// record is damage, and cells beyond it are not looked for.
constexpr unsigned int XLS_MAX_ROWS = 65536;
constexpr unsigned short XLS_MAX_COLS = 256;

// FreeXL leaves formula cells empty: the values the workbook stores for
// them are read from its records.
void add_formula_values(const char *fname, sheet_read &out)
{
    std::string bytes;
    std::vector<placed_cell> cells;
    const std::string &name = out.names[(size_t) out.chosen];
    if (sikvo_data::read_whole_file(fname, bytes) != 0 || !xls_formula_cells(bytes, out.chosen, name, cells)) return;
    for (placed_cell &p : cells) {
        if (p.cell.text.empty() || p.row >= (long) XLS_MAX_ROWS || p.col >= (long) XLS_MAX_COLS) continue;
        put_cell(out.rows, p.row, p.col, std::move(p.cell));
    }
}

int read_in_process(const char *fname, const sheet_choice &want, sheet_read &out)
{
    xls_handle x;
    int rc = freexl_open(fname, &x.h);
    if (rc == FREEXL_FILE_NOT_FOUND) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    if (rc != FREEXL_OK) return xls_fail(fname, "not a readable Excel 97-2003 workbook", rc);
    unsigned int info = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        sikvo_errmsg_sprintf("%s: the workbook is protected by a password", fname);
        return ERR_BAD_DATA;
    }
    unsigned int count = 0;
    rc = freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK) return xls_fail(fname, "the sheets cannot be listed", rc);
    for (unsigned int k = 0; k < count && k < 65535; k++) {
        const char *name = nullptr;
        rc = freexl_get_worksheet_name(x.h, (unsigned short) k, &name);
        out.names.emplace_back(rc == FREEXL_OK && name != nullptr ? name : "");
    }
    out.chosen = pick_sheet(out.names, want, fname);
    if (out.chosen < 0) return ERR_BAD_DATA;
    unsigned int nrows = 0;
    unsigned short ncols = 0;
    rc = freexl_select_active_worksheet(x.h, (unsigned short) out.chosen);
    if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(x.h, &nrows, &ncols);
    if (rc != FREEXL_OK) return xls_fail(fname, "the sheet cannot be read", rc);
    for (unsigned int r = 0; r < nrows && r < XLS_MAX_ROWS; r++) {
        for (unsigned short c = 0; c < ncols && c < XLS_MAX_COLS; c++) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(x.h, r, c, &v);
            if (rc != FREEXL_OK) return xls_fail(fname, "a cell cannot be read", rc);
            if (v.type == FREEXL_CELL_NULL) continue;   // most cells of a big sheet
            sheet_cell cell = xls_cell(v);
            if (!cell.text.empty()) put_cell(out.rows, (long) r, (long) c, std::move(cell));
        }
    }
    add_formula_values(fname, out);
    return 0;
}

// What the child sends: the error code, the message, the sheet names, the
// chosen sheet and the cells, as numbers and length-prefixed strings.
struct packet {
    std::string bytes;
    size_t pos = 0;
    bool bad = false;

    void put_num(uint64_t x) { bytes.append((const char *) &x, sizeof x); }
    void put_str(const std::string &t)
    {
        put_num(t.size());
        bytes += t;
    }
    uint64_t num()
    {
        uint64_t x = 0;
        if (bytes.size() - pos < sizeof x) {
            bad = true;
            return 0;
        }
        memcpy(&x, bytes.data() + pos, sizeof x);
        pos += sizeof x;
        return x;
    }
    std::string str()
    {
        uint64_t k = num();
        if (bad || bytes.size() - pos < k) {
            bad = true;
            return "";
        }
        pos += k;
        return bytes.substr(pos - k, k);
    }
};

packet pack(int err, const sheet_read &r)
{
    packet p;
    p.put_num((uint64_t) err);
    p.put_str(err ? sikvo_errmsg_get() : "");
    p.put_num(r.names.size());
    for (const std::string &n : r.names) p.put_str(n);
    p.put_num((uint64_t) r.chosen);
    p.put_num(r.rows.size());
    for (const std::vector<sheet_cell> &row : r.rows) {
        p.put_num(row.size());
        for (const sheet_cell &c : row) {
            p.put_str(c.text);
            p.put_num(c.is_text);
        }
    }
    return p;
}

// The child's answer into out; false when it is not whole.
bool unpack(packet &p, int &err, sheet_read &out)
{
    err = (int) p.num();
    std::string msg = p.str();
    if (err) sikvo_errmsg_set(msg.c_str());
    for (uint64_t k = p.num(); !p.bad && k > 0; k--) out.names.push_back(p.str());
    out.chosen = (int) p.num();
    for (uint64_t k = p.num(); !p.bad && k > 0; k--) {
        out.rows.emplace_back();
        for (uint64_t j = p.num(); !p.bad && j > 0; j--) {
            sheet_cell c;
            c.text = p.str();
            c.is_text = p.num() != 0;
            out.rows.back().push_back(std::move(c));
        }
    }
    return !p.bad && p.pos == p.bytes.size() && (err || out.chosen < (int) out.names.size());
}

void send_all(int fd, const std::string &bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        ssize_t k = write(fd, bytes.data() + at, bytes.size() - at);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        at += (size_t) k;
    }
}

// Resident bytes of a process; 0 when it cannot be read.
long long resident_bytes(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/statm", (int) pid);
    FILE *fp = fopen(path, "r");
    if (fp == nullptr) return 0;
    long long size = 0, resident = 0;
    int got = fscanf(fp, "%lld %lld", &size, &resident);
    fclose(fp);
    return got == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

// Processor seconds a process has used; 0 when they cannot be read.
double cpu_seconds(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int) pid);
    gchar *text = nullptr;
    if (!g_file_get_contents(path, &text, nullptr, nullptr)) return 0;
    // the fields after the command's name, which is in parentheses
    const char *p = strrchr(text, ')');
    unsigned long long user = 0, sys = 0;
    bool ok = p != nullptr && sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &sys) == 2;
    g_free(text);
    return ok ? (double) (user + sys) / (double) sysconf(_SC_CLK_TCK) : 0;
}

// What the child may take. FreeXL keeps a table of every cell the sheets'
// dimensions claim, about 32 bytes a cell: some 530 MB for the largest
// sheet the format holds, whatever the size of the file.
struct child_limits {
    long long memory = 0;   // bytes beyond what it shares with the parent
    double seconds = 0;     // of processor time
};

child_limits limits_for(const char *fname)
{
    GStatBuf st;
    long long size = g_stat(fname, &st) == 0 ? (long long) st.st_size : 0;
    return {(768LL << 20) + 32 * size, 60 + (double) size / (256 << 10)};
}

enum class child_end { done, memory, time };

// Reads the child's answer until it closes the pipe, checking a few times a
// second that it keeps within its limits.
child_end receive_watched(int fd, pid_t pid, const child_limits &lim, std::string &bytes)
{
    const long long shared = resident_bytes(getpid());
    char buf[1 << 16];
    gint64 checked = 0;
    while (true) {
        gint64 now = g_get_monotonic_time();
        if (now - checked >= 100000) {
            checked = now;
            if (resident_bytes(pid) - shared > lim.memory) return child_end::memory;
            if (cpu_seconds(pid) > lim.seconds) return child_end::time;
        }
        struct pollfd p = {fd, POLLIN, 0};
        int k = poll(&p, 1, 100);
        if (k == 0 || (k < 0 && errno == EINTR)) continue;
        ssize_t got = k > 0 ? read(fd, buf, sizeof buf) : -1;
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return child_end::done;
        bytes.append(buf, (size_t) got);
    }
}

} // namespace

int read_xls(const char *fname, const sheet_choice &want, sheet_read &out)
{
    int fds[2];
    if (pipe(fds) != 0) return read_in_process(fname, want, out);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return read_in_process(fname, want, out);
    }
    if (pid == 0) {
        close(fds[0]);
        sheet_read r;
        int err = read_in_process(fname, want, r);
        send_all(fds[1], pack(err, r).bytes);
        _exit(0);
    }
    close(fds[1]);
    packet p;
    const child_limits lim = limits_for(fname);
    child_end end = receive_watched(fds[0], pid, lim, p.bytes);
    close(fds[0]);
    if (end != child_end::done) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (end == child_end::memory) {
        sikvo_errmsg_sprintf("%s: not a readable Excel 97-2003 workbook (reading it took more than %lld MB)", fname,
                             lim.memory >> 20);
        return ERR_BAD_DATA;
    }
    if (end == child_end::time) {
        sikvo_errmsg_sprintf("%s: not a readable Excel 97-2003 workbook (reading it took more than %.0f seconds)",
                             fname, lim.seconds);
        return ERR_BAD_DATA;
    }
    int err = 0;
    sheet_read got;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !unpack(p, err, got)) {
        sikvo_errmsg_sprintf("%s: not a readable Excel 97-2003 workbook", fname);
        return ERR_BAD_DATA;
    }
    if (!err) out = std::move(got);
    return err;
}

} // namespace sikvo_sheet
