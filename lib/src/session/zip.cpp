// Session archives through libarchive. A session file may come from
// anyone, so unpacking checks every entry before anything is written.
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/session.h"
#include "sikvo/datafiles.h"
#include "sikvo/strutils.h"

namespace {

// Owns the read handle, so the many early returns in check_entries and extract_all also close the
// file. Keep it a local: a copy would free the same handle twice.
struct archive_reader {
    archive *a = archive_read_new();
    ~archive_reader() { archive_read_free(a); }
};

struct archive_writer {
    archive *a = archive_write_new();
    ~archive_writer() { archive_write_free(a); }
};

// The message belongs to the handle, so call this before the handle is freed. The code returned is
// the same whatever failed, and callers pass it straight on.
int archive_error(archive *a, const char *what, const char *fname)
{
    const char *msg = archive_error_string(a);
    sikvo_errmsg_sprintf("%s %s: %s", what, fname, msg ? msg : "archive error");
    return ERR_FILE_OPEN;
}

// ---- packing ----

int write_entry(archive *a, const char *entry_name, mode_t type, const gchar *data, gsize len,
                time_t mtime)
{
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, entry_name);
    archive_entry_set_mtime(e, mtime, 0);
    archive_entry_set_filetype(e, type);
    // Folders need the execute bit to be entered. The file's own mode is not carried over, so an
    // executable file is stored as 0644.
    archive_entry_set_perm(e, type == AE_IFDIR ? 0755 : 0644);
    archive_entry_set_size(e, (la_int64_t) len);
    int err = 0;
    // Data is only tried once the header is accepted, and the length test spares folders and empty
    // files the data call. A mere libarchive warning also counts as failure here.
    if (archive_write_header(a, e) != ARCHIVE_OK ||
        (len > 0 && archive_write_data(a, data, len) != (la_ssize_t) len)) {
        err = archive_error(a, "Couldn't write", entry_name);
    }
    archive_entry_free(e);
    return err;
}

// Recursive: a folder's own entry goes in before its contents, and the first error ends the whole
// walk. g_stat follows links, so a starting path that is a link is packed as its target, while
// links found below it are skipped.
int add_tree(archive *a, const std::string &path, const std::string &entry_name)
{
    GStatBuf st;
    if (g_stat(path.c_str(), &st) != 0) {
        sikvo_errmsg_sprintf("Couldn't read %s", path.c_str());
        return ERR_FILE_OPEN;
    }
    if (!S_ISDIR(st.st_mode)) {
        gchar *data = nullptr;
        gsize len = 0;
        if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) {
            sikvo_errmsg_sprintf("Couldn't read %s", path.c_str());
            return ERR_FILE_OPEN;
        }
        int err = write_entry(a, entry_name.c_str(), AE_IFREG, data, len, st.st_mtime);
        g_free(data);
        return err;
    }
    // The trailing slash marks a folder, and safe_entry_name accepts it when the archive is read
    // back.
    int err = write_entry(a, (entry_name + "/").c_str(), AE_IFDIR, nullptr, 0, st.st_mtime);
    GDir *dir = err ? nullptr : g_dir_open(path.c_str(), 0, nullptr);
    if (dir == nullptr) {
        return err ? err : ERR_FILE_OPEN;
    }
    // Names are gathered and the folder closed before recursing, so deep trees don't pile up open
    // handles. Sorting makes the entry order independent of the file system.
    std::vector<std::string> names;
    for (const char *n = g_dir_read_name(dir); n != nullptr; n = g_dir_read_name(dir)) {
        names.push_back(n);
    }
    g_dir_close(dir);
    std::sort(names.begin(), names.end());
    for (const auto &n : names) {
        std::string child = path + "/" + n;
        if (g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK)) {
            continue;  // never pack what a link points at
        }
        err = add_tree(a, child, entry_name + "/" + n);
        if (err) break;
    }
    return err;
}

// ---- unpacking ----

// A relative path of plain components; the first component is given back
// in top, and when top is already set it must be the same.
bool safe_entry_name(const char *name, std::string &top)
{
    // A leading slash would make the path absolute; a backslash or colon could act as a separator
    // or drive prefix on Windows.
    if (name == nullptr || *name == '\0' || name[0] == '/' || strchr(name, '\\') != nullptr ||
        strchr(name, ':') != nullptr) {
        return false;
    }
    gchar **parts = g_strsplit(name, "/", -1);
    bool ok = true;
    int n = 0;
    for (int i = 0; parts[i] != nullptr && ok; i++) {
        const char *p = parts[i];
        if (*p == '\0') {
            // "ses/" splits into "ses" and "", which passes; "ses//a" has its empty part in the
            // middle and is refused.
            ok = parts[i + 1] == nullptr && i > 0;  // only a folder's trailing slash
            continue;
        }
        if (!strcmp(p, ".") || !strcmp(p, "..")) {
            ok = false;
        } else if (n == 0) {
            // The first entry fixes top when the caller shares it between calls: after "ses/a", an
            // entry "other/b" fails.
            if (top.empty()) top = p;
            else ok = (top == p);
        }
        n++;
    }
    g_strfreev(parts);
    return ok && n > 0;
}

// First pass: check every entry; nothing is written unless all are sound.
// With one_top, every entry must lie in the same top folder, given back.
int check_entries(const char *fname, bool one_top, std::string &top)
{
    // The archive is read forward only, so extract_all opens the file again for the second pass.
    // Zip is the one format enabled; other archive types fail.
    archive_reader r;
    archive_read_support_format_zip(r.a);
    if (archive_read_open_filename(r.a, fname, 16384) != ARCHIVE_OK) {
        return archive_error(r.a, "Couldn't open", fname);
    }
    archive_entry *e = nullptr;
    int rc, n = 0;
    while ((rc = archive_read_next_header(r.a, &e)) == ARCHIVE_OK) {
        const char *name = archive_entry_pathname(e);
        // Starts empty for each entry, so without one_top an entry is compared with nothing but
        // itself.
        std::string own_top;
        if (!safe_entry_name(name, one_top ? top : own_top)) {
            sikvo_errmsg_sprintf("%s: refusing the entry '%s'", fname, name ? name : "");
            return ERR_BAD_DATA;
        }
        mode_t type = archive_entry_filetype(e);
        // Links and devices are refused: a link unpacked first could lead a later entry out of the
        // destination.
        if (type != AE_IFREG && type != AE_IFDIR) {
            sikvo_errmsg_sprintf("%s: refusing the entry '%s' (not a plain file)", fname, name);
            return ERR_BAD_DATA;
        }
        n++;
        archive_read_data_skip(r.a);
    }
    // The loop stops on anything but ARCHIVE_OK, and only ARCHIVE_EOF is a normal end.
    if (rc != ARCHIVE_EOF) {
        return archive_error(r.a, "Couldn't read", fname);
    }
    // With one_top this also guarantees that top is filled in on success, since each accepted
    // entry has a first component.
    if (n == 0) {
        sikvo_errmsg_sprintf("%s: the archive is empty", fname);
        return ERR_BAD_DATA;
    }
    return 0;
}

// Does not test names itself, so check_entries must have passed first. The entry name is appended
// directly to destdir, which therefore has to end in a slash. After a failure, what was already
// unpacked stays on disk.
int extract_all(const char *fname, const std::string &destdir)
{
    archive_reader r;
    archive_read_support_format_zip(r.a);
    if (archive_read_open_filename(r.a, fname, 16384) != ARCHIVE_OK) {
        return archive_error(r.a, "Couldn't open", fname);
    }
    archive_entry *e = nullptr;
    int rc;
    while ((rc = archive_read_next_header(r.a, &e)) == ARCHIVE_OK) {
        std::string path = destdir + archive_entry_pathname(e);
        if (archive_entry_filetype(e) == AE_IFDIR) {
            if (g_mkdir_with_parents(path.c_str(), 0755) != 0) {
                sikvo_errmsg_sprintf("Couldn't create %s", path.c_str());
                return ERR_FILE_OPEN;
            }
            continue;
        }
        gchar *parent = g_path_get_dirname(path.c_str());
        // An archive may hold a file without entries for its folders. The result needs no test, as
        // g_open fails if the folder is missing.
        g_mkdir_with_parents(parent, 0755);
        g_free(parent);
        // O_NOFOLLOW: a link already standing at the target is not followed.
        int fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            sikvo_errmsg_sprintf("Couldn't write %s", path.c_str());
            return ERR_FILE_OPEN;
        }
        int rd = archive_read_data_into_fd(r.a, fd);
        // Closed before the result is looked at, so the error return doesn't leak the descriptor.
        close(fd);
        if (rd != ARCHIVE_OK) {
            return archive_error(r.a, "Couldn't unpack", fname);
        }
    }
    return rc == ARCHIVE_EOF ? 0 : archive_error(r.a, "Couldn't read", fname);
}

// "out" becomes "out/", "out/" is unchanged, and null or empty stays empty, which makes the paths
// relative to the current folder.
std::string with_slash(const char *d)
{
    std::string s = d ? d : "";
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

} // namespace

// Packs into a temporary file beside the target and renames it at the end, so an existing zipname
// stays intact until the new archive is complete. Being in the same folder keeps the rename within
// one file system.
int sikvo_make_zipfile(const char *zipname, const char *dirname)
{
    if (zipname == nullptr || dirname == nullptr || !sikvo_isdir(dirname)) {
        sikvo_errmsg_sprintf("Couldn't find the folder %s", dirname ? dirname : "");
        return ERR_FILE_OPEN;
    }
    std::string tmp = std::string(zipname) + ".tmpXXXXXX";
    // g_mkstemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> tbuf(tmp.begin(), tmp.end());
    tbuf.push_back('\0');
    int fd = g_mkstemp(tbuf.data());
    if (fd < 0) {
        sikvo_errmsg_sprintf("Couldn't write to %s", zipname);
        return ERR_FILE_OPEN;
    }
    close(fd);
    std::string d = dirname;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    gchar *base = g_path_get_basename(d.c_str());
    int err = 0;
    {
        // The inner scope frees the writer before the file is renamed or removed.
        archive_writer w;
        archive_write_set_format_zip(w.a);
        if (archive_write_open_filename(w.a, tbuf.data()) != ARCHIVE_OK) {
            err = archive_error(w.a, "Couldn't write to", zipname);
        } else {
            err = add_tree(w.a, d, base);
            // Closing writes the zip directory at the end of the file, so it can fail by itself.
            // An earlier error keeps its own code and message.
            if (archive_write_close(w.a) != ARCHIVE_OK && !err) {
                err = archive_error(w.a, "Couldn't write to", zipname);
            }
        }
    }
    g_free(base);
    if (!err && g_rename(tbuf.data(), zipname) != 0) {
        sikvo_errmsg_sprintf("Couldn't write to %s", zipname);
        err = ERR_FILE_OPEN;
    }
    if (err) {
        g_remove(tbuf.data());
    }
    return err;
}

// On success dirname receives a copy of the archive's single top folder name, not a full path; it
// is null after any failure. A null dirname is allowed.
int sikvo_unzip_session_file(const char *fname, char **dirname)
{
    if (dirname != nullptr) {
        *dirname = nullptr;
    }
    if (fname == nullptr || !sikvo_is_pkzip_file(fname)) {
        sikvo_errmsg_set("Expected a sikvo session file");
        return ERR_BAD_DATA;
    }
    std::string top;
    int err = check_entries(fname, true, top);
    if (!err) {
        err = extract_all(fname, sikvo_dotdir());
    }
    if (!err && dirname != nullptr) {
        *dirname = sikvo_strdup(top.c_str());
    }
    return err;
}

// Entries may have different top folders here, so top is passed only to satisfy check_entries.
int sikvo_unzip_into(const char *fname, const char *dirname)
{
    if (fname == nullptr || dirname == nullptr) {
        return ERR_INVALID_ARG;
    }
    std::string top;
    int err = check_entries(fname, false, top);
    if (!err) {
        err = extract_all(fname, with_slash(dirname));
    }
    return err;
}
