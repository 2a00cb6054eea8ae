// Reading files whole (plain or gzip-compressed) and writing numbers so
// that they read back exactly.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <zlib.h>

#include "data_internal.h"

namespace sikvo_data {

int read_whole_file(const char *fname, std::string &out)
{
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
