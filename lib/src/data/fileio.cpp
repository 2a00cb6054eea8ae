// Reading files whole (plain or gzip-compressed) and writing numbers so
// that they read back exactly.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "data_internal.h"

namespace sikvo_data {

namespace {

// RAII holder of a POSIX file descriptor.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0) close(fd);
    }
};

// Up to len bytes from offset into dst; the count read, -1 on an error.
ssize_t read_at(int fd, uint64_t offset, char *dst, size_t len)
{
    size_t got = 0;
    while (got < len) {
        ssize_t k = pread(fd, dst + got, len - got, (off_t) (offset + got));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return -1;
        if (k == 0) break;
        got += (size_t) k;
    }
    return (ssize_t) got;
}

// The descriptor of a plain regular file, -1 for any other.
int open_plain(const char *fname, uint64_t *size)
{
    int fd = open(fname, O_RDONLY | O_CLOEXEC);
    struct stat st;
    unsigned char magic[2] = {0, 0};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                    (pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b))) {
        close(fd);
        return -1;
    }
    if (fd >= 0 && size != nullptr) *size = (uint64_t) st.st_size;
    return fd;
}

// A plain regular file is read straight into a string of its size: through
// zlib it would be copied once more, and the string grown (and copied) in
// steps, which on a file of tens of megabytes is most of the time it takes
// to open it. Returns false, leaving the file to the general reader, when
// it is compressed, not a regular file or cannot be opened here.
bool read_plain_file(const char *fname, std::string &out)
{
    uint64_t size = 0;
    Fd f(open_plain(fname, &size));
    if (f.fd < 0) return false;
    // one byte more than the size, to see the end without a second read
    out.resize((size_t) size + 1);
    size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() * 2);   // the file grew meanwhile
        ssize_t k = read(f.fd, out.data() + got, out.size() - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            out.clear();
            return false;
        }
        if (k == 0) break;
        got += (size_t) k;
    }
    out.resize(got);
    return true;
}

} // namespace

bool read_plain_part(const char *fname, uint64_t offset, size_t len, std::string &out,
                     uint64_t *size)
{
    Fd f(open_plain(fname, size));
    if (f.fd < 0) return false;
    out.resize(len);
    ssize_t got = read_at(f.fd, offset, out.data(), len);
    if (got < 0) return false;
    out.resize((size_t) got);
    return true;
}

bool read_plain_into(const char *fname, uint64_t offset, void *dst, size_t len)
{
    Fd f(open_plain(fname, nullptr));
    return f.fd >= 0 && read_at(f.fd, offset, (char *) dst, len) == (ssize_t) len;
}

int read_whole_file(const char *fname, std::string &out)
{
    if (read_plain_file(fname, out)) return 0;
    gzFile gz = gzopen(fname, "rb");
    if (gz == nullptr) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    gzbuffer(gz, 1 << 17);
    out.clear();
    char buf[1 << 16];
    int got = 0;
    while ((got = gzread(gz, buf, sizeof buf)) > 0) out.append(buf, (size_t) got);
    int errnum = 0;
    gzerror(gz, &errnum);
    gzclose(gz);
    if (got < 0 || (errnum != Z_OK && errnum != Z_STREAM_END)) {
        sikvo_errmsg_sprintf("%s: the file is damaged (compressed data end early)", fname);
        return ERR_FILE_OPEN;
    }
    return 0;
}

int format_exact(char *buf, size_t size, double x)
{
    if (std::isnan(x)) {
        return snprintf(buf, size, "NA");
    }
    if (std::isinf(x)) {
        return snprintf(buf, size, x > 0 ? "inf" : "-inf");
    }
    auto res = std::to_chars(buf, buf + size - 1, x);
    *res.ptr = '\0';
    return (int) (res.ptr - buf);
}

} // namespace sikvo_data
