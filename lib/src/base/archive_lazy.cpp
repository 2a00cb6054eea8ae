// libarchive (and the compression libraries it brings) is opened the first
// time a zip or tar file is read or written instead of when a program
// starts: most sessions never open a workbook, a session file or a
// package archive. These are the entry points of <archive.h> the library
// calls, each forwarding to libarchive's own. When libarchive cannot be
// opened, a new archive is a null handle, every call on it fails the way
// libarchive's own calls fail, and its error text says why, so callers
// end in their normal error path with that message.
#include <string>

#include <archive.h>
#include <archive_entry.h>

#include "sikvo/lazylib.h"

#ifndef SIKVO_ARCHIVE_SONAME
#define SIKVO_ARCHIVE_SONAME "libarchive.so.13"
#endif

// Return kind, name, parameters, arguments, and what the call gives when
// the library is missing.
#define SIKVO_ARCHIVE_CALLS(X)                                                                 \
    X(archive *, archive_read_new, (void), (), nullptr)                                        \
    X(archive *, archive_write_new, (void), (), nullptr)                                       \
    X(int, archive_read_free, (archive * a), (a), ARCHIVE_FATAL)                               \
    X(int, archive_write_free, (archive * a), (a), ARCHIVE_FATAL)                              \
    X(int, archive_read_support_filter_gzip, (archive * a), (a), ARCHIVE_FATAL)                \
    X(int, archive_read_support_format_tar, (archive * a), (a), ARCHIVE_FATAL)                 \
    X(int, archive_read_support_format_zip, (archive * a), (a), ARCHIVE_FATAL)                 \
    X(int, archive_write_set_format_zip, (archive * a), (a), ARCHIVE_FATAL)                    \
    X(int, archive_read_open_filename, (archive * a, const char *f, size_t block), (a, f, block), \
      ARCHIVE_FATAL)                                                                           \
    X(int, archive_write_open_filename, (archive * a, const char *f), (a, f), ARCHIVE_FATAL)   \
    X(int, archive_read_next_header, (archive * a, archive_entry **e), (a, e), ARCHIVE_FATAL)  \
    X(int, archive_write_header, (archive * a, archive_entry *e), (a, e), ARCHIVE_FATAL)       \
    X(la_ssize_t, archive_read_data, (archive * a, void *buf, size_t n), (a, buf, n),          \
      ARCHIVE_FATAL)                                                                           \
    X(la_ssize_t, archive_write_data, (archive * a, const void *buf, size_t n), (a, buf, n),   \
      ARCHIVE_FATAL)                                                                           \
    X(int, archive_read_data_into_fd, (archive * a, int fd), (a, fd), ARCHIVE_FATAL)           \
    X(int, archive_read_data_skip, (archive * a), (a), ARCHIVE_FATAL)                          \
    X(int, archive_write_close, (archive * a), (a), ARCHIVE_FATAL)                             \
    X(archive_entry *, archive_entry_new, (void), (), nullptr)                                 \
    X(const char *, archive_entry_pathname, (archive_entry * e), (e), nullptr)                 \
    X(const char *, archive_entry_hardlink, (archive_entry * e), (e), nullptr)                 \
    X(const char *, archive_entry_symlink, (archive_entry * e), (e), nullptr)                  \
    X(__LA_MODE_T, archive_entry_filetype, (archive_entry * e), (e), 0)

#define SIKVO_ARCHIVE_VOID_CALLS(X)                                                            \
    X(archive_entry_free, (archive_entry * e), (e))                                            \
    X(archive_entry_set_pathname, (archive_entry * e, const char *p), (e, p))                  \
    X(archive_entry_set_symlink, (archive_entry * e, const char *p), (e, p))                   \
    X(archive_entry_set_filetype, (archive_entry * e, unsigned int t), (e, t))                 \
    X(archive_entry_set_perm, (archive_entry * e, __LA_MODE_T m), (e, m))                      \
    X(archive_entry_set_size, (archive_entry * e, la_int64_t n), (e, n))                       \
    X(archive_entry_set_mtime, (archive_entry * e, time_t t, long ns), (e, t, ns))

namespace {

struct archive_entry_points {
    bool ok = false;
    std::string failure;  // why it could not be used, when it cannot
#define SIKVO_POINTER(ret, name, params, args, fail) ret(*name) params = nullptr;
#define SIKVO_VOID_POINTER(name, params, args) void(*name) params = nullptr;
    SIKVO_ARCHIVE_CALLS(SIKVO_POINTER)
    SIKVO_ARCHIVE_VOID_CALLS(SIKVO_VOID_POINTER)
    const char *(*archive_error_string)(archive *) = nullptr;
};

archive_entry_points open_archive(void)
{
    archive_entry_points e;
    const char *why = nullptr;
    void *lib = lazy_library_open(SIKVO_ARCHIVE_SONAME, &why);
    if (lib == nullptr) {
        e.failure = std::string("the archive library (" SIKVO_ARCHIVE_SONAME ") could not be loaded: ") + why;
        return e;
    }
    e.ok = lazy_symbol(lib, "archive_error_string", e.archive_error_string);
#define SIKVO_BIND(ret, name, params, args, fail) e.ok = e.ok && lazy_symbol(lib, #name, e.name);
#define SIKVO_VOID_BIND(name, params, args) e.ok = e.ok && lazy_symbol(lib, #name, e.name);
    SIKVO_ARCHIVE_CALLS(SIKVO_BIND)
    SIKVO_ARCHIVE_VOID_CALLS(SIKVO_VOID_BIND)
    if (!e.ok) e.failure = "the archive library (" SIKVO_ARCHIVE_SONAME ") lacks functions the program needs";
    return e;
}

// Opened once, by whichever thread first asks.
const archive_entry_points &archive_lib(void)
{
    static const archive_entry_points e = open_archive();
    return e;
}

} // namespace

extern "C" {

#define SIKVO_FORWARD(ret, name, params, args, fail)                                           \
    ret name params { return archive_lib().ok ? archive_lib().name args : fail; }
#define SIKVO_VOID_FORWARD(name, params, args)                                                 \
    void name params                                                                           \
    {                                                                                          \
        if (archive_lib().ok) archive_lib().name args;                                         \
    }
SIKVO_ARCHIVE_CALLS(SIKVO_FORWARD)
SIKVO_ARCHIVE_VOID_CALLS(SIKVO_VOID_FORWARD)

const char *archive_error_string(archive *a)
{
    if (!archive_lib().ok) return archive_lib().failure.c_str();
    return a != nullptr ? archive_lib().archive_error_string(a) : nullptr;
}

} // extern "C"
