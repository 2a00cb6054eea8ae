// Unpacking a ".tar.gz" collection of files (data files, scripts, add-on
// packages) into the user's folders. Every member is checked before
// anything is written: plain files and folders only, relative names
// without "..", under one of the folders a collection may fill.
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <archive.h>
#include <archive_entry.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/net.h"

namespace {

// A member is accepted only if its first path component is exactly one of these names. The archive
// is read twice: check_members tests every entry against this list and the other rules without
// writing, then extract_members unpacks into a temporary folder, from which
// unpack_files_collection renames the files into place.
const char *collection_tops[] = {"data", "scripts", "functions", "db"};

// Holds one libarchive handle for one pass over the file and frees it on every return. Copying is
// ruled out because two copies would free the same handle. Callers must look at ok before reading
// entries.
struct tar_reader {
    archive *a = archive_read_new();
    explicit tar_reader(const char *path)
    {
        archive_read_support_filter_gzip(a);
        archive_read_support_format_tar(a);
        ok = archive_read_open_filename(a, path, 65536) == ARCHIVE_OK;
    }
    ~tar_reader() { archive_read_free(a); }
    tar_reader(const tar_reader &) = delete;
    tar_reader &operator=(const tar_reader &) = delete;
    bool ok = false;
};

// Backslashes and colons are refused because they can act as separators or drive marks on Windows.
// "data/a.csv" has two parts and passes, while "data" alone gives n = 1 and fails, so a member
// must lie below a top folder. "data//a" and "data/../a" fail in the loop.
bool member_ok(const char *name)
{
    if (name == nullptr || *name == '\0' || name[0] == '/' || strchr(name, '\\') || strchr(name, ':')) return false;
    gchar **parts = g_strsplit(name, "/", -1);
    bool ok = parts[0] != nullptr;
    bool top_ok = false;
    for (const char *t : collection_tops) top_ok = top_ok || (parts[0] && strcmp(parts[0], t) == 0);
    int n = 0;
    for (int i = 0; ok && parts[i] != nullptr; i++) {
        const char *p = parts[i];
        // An empty part is allowed only at the end, where it comes from the trailing slash of a
        // folder entry such as "data/sub/".
        if (*p == '\0') ok = parts[i + 1] == nullptr && i > 0;
        else if (!strcmp(p, ".") || !strcmp(p, "..")) ok = false;
        else n++;
    }
    g_strfreev(parts);
    return ok && top_ok && n > 1;
}

int refuse(const char *path, const char *member, const char *why)
{
    // The claim that nothing was unpacked holds because check_members finishes before the staging
    // folder is even created.
    sikvo_errmsg_sprintf("%s: refusing the member '%s' (%s); nothing was unpacked", path, member ? member : "", why);
    return ERR_BAD_DATA;
}

int check_members(const char *path)
{
    tar_reader r(path);
    if (!r.ok) {
        sikvo_errmsg_sprintf("Couldn't open %s: %s", path, archive_error_string(r.a));
        return ERR_FILE_OPEN;
    }
    archive_entry *e = nullptr;
    int rc, n = 0;
    while ((rc = archive_read_next_header(r.a, &e)) == ARCHIVE_OK) {
        const char *name = archive_entry_pathname(e);
        mode_t type = archive_entry_filetype(e);
        // Links are tested before the type because a hard link can be reported with the type of a
        // plain file.
        if (archive_entry_hardlink(e) != nullptr || archive_entry_symlink(e) != nullptr) {
            return refuse(path, name, "a link");
        }
        if (type != AE_IFREG && type != AE_IFDIR) return refuse(path, name, "not a plain file");
        if (!member_ok(name)) return refuse(path, name, "outside the collection folders");
        n++;
        archive_read_data_skip(r.a);
    }
    // The loop goes on only for ARCHIVE_OK, so a warning from libarchive stops it as well and
    // counts as an unreadable archive.
    if (rc != ARCHIVE_EOF) {
        sikvo_errmsg_sprintf("Couldn't read %s: %s", path, archive_error_string(r.a));
        return ERR_BAD_DATA;
    }
    if (n == 0) {
        sikvo_errmsg_sprintf("%s: the archive is empty", path);
        return ERR_BAD_DATA;
    }
    return 0;
}

// Unpacks into the staging folder; the list gets the files written.
int extract_members(const char *path, const std::string &stage, std::vector<std::string> &files)
{
    // A new reader is needed because the checking pass has used up its own. Names are joined to
    // stage without further tests, so check_members must have accepted the archive first.
    tar_reader r(path);
    if (!r.ok) return ERR_FILE_OPEN;
    archive_entry *e = nullptr;
    int rc;
    while ((rc = archive_read_next_header(r.a, &e)) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(e);
        std::string out = stage + name;
        // Folders are made in the staging area but not added to files, so a folder without files
        // in it does not reach the user's folder.
        if (archive_entry_filetype(e) == AE_IFDIR) {
            g_mkdir_with_parents(out.c_str(), 0755);
            continue;
        }
        gchar *parent = g_path_get_dirname(out.c_str());
        g_mkdir_with_parents(parent, 0755);
        g_free(parent);
        int fd = g_open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            sikvo_errmsg_sprintf("Couldn't write %s", out.c_str());
            return ERR_FILE_OPEN;
        }
        int rd = archive_read_data_into_fd(r.a, fd);
        // The descriptor is closed before either result is tested, so it is not leaked on failure;
        // close itself can report a late write error.
        bool closed = close(fd) == 0;
        if (rd != ARCHIVE_OK || !closed) {
            sikvo_errmsg_sprintf("Couldn't unpack %s: %s", path, archive_error_string(r.a));
            return ERR_BAD_DATA;
        }
        files.push_back(name);
    }
    if (rc != ARCHIVE_EOF) {
        sikvo_errmsg_sprintf("Couldn't read %s: %s", path, archive_error_string(r.a));
        return ERR_BAD_DATA;
    }
    return 0;
}

} // namespace

int unpack_files_collection(const char *path)
{
    if (path == nullptr || !g_file_test(path, G_FILE_TEST_IS_REGULAR)) {
        sikvo_errmsg_sprintf("Couldn't open %s", path ? path : "");
        return ERR_FILE_OPEN;
    }
    if (int err = check_members(path)) return err;
    std::string dot = sikvo_dotdir();
    std::string t = dot + ".unpack-XXXXXX";
    // g_mkdtemp overwrites the X characters in place, so it needs a writable, zero-terminated copy
    // of the template.
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    if (g_mkdtemp(buf.data()) == nullptr) {
        sikvo_errmsg_sprintf("Couldn't create a folder in %s", dot.c_str());
        return ERR_FILE_OPEN;
    }
    std::string stage = std::string(buf.data()) + "/";
    std::vector<std::string> files;
    int err = extract_members(path, stage, files);
    // only a whole unpacking goes into place
    for (size_t i = 0; !err && i < files.size(); i++) {
        // Names are appended to dot with no separator, so dot must already end in one. With dot
        // "/d/", the member "data/a.csv" is staged as "/d/.unpack-XXXXXX/data/a.csv", the X's
        // replaced, and then renamed to "/d/data/a.csv".
        std::string dest = dot + files[i];
        gchar *parent = g_path_get_dirname(dest.c_str());
        g_mkdir_with_parents(parent, 0755);
        g_free(parent);
        // Staging below dot lets a rename do the move, since a rename cannot cross file systems.
        // The first failure ends the loop, and files already moved stay where they are.
        if (g_rename((stage + files[i]).c_str(), dest.c_str()) != 0) {
            sikvo_errmsg_sprintf("Couldn't write %s", dest.c_str());
            err = ERR_FILE_OPEN;
        }
    }
    // Runs after success and failure alike, since the staged folders are left over even when every
    // file has been moved.
    sikvo_deltree(stage.c_str());
    return err;
}
