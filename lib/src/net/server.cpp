// The package server: a static tree of listings and downloads (see
// docs/package-server.md) under the base address of the setting
// "package_server". Listings, databases, function packages, file
// collections and add-ons are fetched here; every download is checked
// against the tree's manifest before it takes its name.
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <archive.h>
#include <archive_entry.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/database.h"
#include "sikvo/net.h"
#include "sikvo/pkg.h"
#include "sikvo/strutils.h"
#include "net_internal.h"

namespace {

// Turns names given by callers into paths on the server's tree and fetches them, listings through
// fetch_text and packages or databases through fetch_checked. Names pass remote_name_ok before
// they become part of a path. Installing a package reads the function index, parses it into
// entries, and works through the dependencies before the package itself. Database reads first put
// an index and a data file in a local cache, then look up the series in the index to find where
// its values start.
const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_file_line(const std::string &line, std::string *file)
{
    char mon[4] = "", hms[9] = "", name[32] = "";
    int day = 0, year = 0;
    // Two words are skipped, then month, day, time, year and file name are read: "x y Jan 16
    // 10:20:30 2024 foo.spk" gives "foo.spk". Skipped words do not count, hence 5. Each width is
    // one less than its buffer, leaving room for the NUL.
    if (sscanf(line.c_str(), "%*s%*s%3s%2d%8s%4d%31s", mon, &day, hms, &year, name) != 5) return false;
    bool known = false;
    for (const char *m : months) known = known || strcmp(m, mon) == 0;
    // The month, day and year tests keep ordinary description text that happens to scan from being
    // taken as the start of an entry.
    if (!known || day < 1 || year < 2000) return false;
    if (file != nullptr) *file = name;
    return true;
}

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string remote_path(const char *folder, const char *fname)
{
    return std::string(folder) + "/" + fname;
}

int bad_name(const char *name)
{
    sikvo_errmsg_sprintf("Not a valid name on the package server: '%s'", name ? name : "");
    return ERR_INVALID_ARG;
}

char *give(const std::string &s)
{
    return sikvo_strdup(s.c_str());
}

int fetch_listing(const char *rel, char **text)
{
    // Refused before any request is made, since there would be nowhere to put the result.
    if (text == nullptr) return ERR_INVALID_ARG;
    *text = nullptr;
    std::string body;
    int err = fetch_text(rel, body);
    if (!err) *text = give(body);
    return err;
}

// A folder made when missing, ending in the separator.
std::string ensure_dir(const std::string &dir, int *err)
{
    // Succeeds too when the folder already exists. The caller passes dir with its closing
    // separator, because file names are appended directly to the result, and sets *err to 0
    // beforehand, because it is written only on failure.
    if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) {
        sikvo_errmsg_sprintf("Couldn't create %s", dir.c_str());
        *err = ERR_FILE_OPEN;
        return "";
    }
    return dir;
}

// A private folder for one download, removed with its contents.
struct download_dir {
    std::string path;
    download_dir()
    {
        std::string t = std::string(sikvo_dotdir()) + ".download-XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        // g_mkdtemp replaces the X's in place, which is why the name sits in a writable buffer. On
        // failure path stays empty; users of the struct test for that, and the destructor then
        // deletes nothing.
        if (g_mkdtemp(buf.data()) != nullptr) path = buf.data();
    }
    ~download_dir()
    {
        if (!path.empty()) sikvo_deltree(path.c_str());
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    download_dir(const download_dir &) = delete;
    download_dir &operator=(const download_dir &) = delete;
};

const listing_entry *find_package(const std::vector<listing_entry> &all, const std::string &name)
{
    for (const listing_entry &e : all) {
        // The listing gives file names, so "foo" matches "foo.spk" or "foo.zip", whichever comes
        // first. The pointer leads into the vector and is valid only as long as that is.
        if (e.file == name + ".spk" || e.file == name + ".zip") return &e;
    }
    return nullptr;
}

int install_one(const listing_entry &e, char **installed, PRN *prn)
{
    // Lives until the function returns, so the downloaded file is still there while the package is
    // being installed.
    download_dir dl;
    if (dl.path.empty()) {
        sikvo_errmsg_set("Couldn't make a temporary folder");
        return ERR_FILE_OPEN;
    }
    std::string local = dl.path + "/" + e.file;
    int err = fetch_checked(remote_path("functions", e.file.c_str()), local.c_str());
    if (!err) err = install_function_package(local.c_str(), installed, prn);
    return err;
}

int install_with_depends(const std::vector<listing_entry> &all, const std::string &name,
                         std::set<std::string> &seen, char **installed, PRN *prn)
{
    const listing_entry *e = find_package(all, name);
    if (e == nullptr) {
        sikvo_errmsg_sprintf("%s: no such package on the server %s", name.c_str(), server_base().c_str());
        return ERR_FILE_OPEN;
    }
    // Marked before its dependencies are visited, so a cycle ends: with a needing b and b needing
    // a, the visit to b finds a in seen, installs b, and then a is installed.
    seen.insert(name);
    for (const std::string &dep : e->depends) {
        if (seen.count(dep)) continue;
        char *have = sikvo_function_package_get_path(dep.c_str(), 0);
        free(have);
        if (have != nullptr) continue;
        // Dependencies pass null for installed, so only the package asked for reports its path.
        // The first failure ends the whole run; dependencies installed before it stay.
        if (int err = install_with_depends(all, dep, seen, nullptr, prn)) return err;
    }
    return install_one(*e, installed, prn);
}

// Copies the member "<name>/<name>.spk" of a zip package to path.
int extract_spk_member(const char *zip, const std::string &name, const char *path)
{
    archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    // Stands when the archive cannot be opened or holds no matching member.
    int err = ERR_BAD_DATA;
    if (archive_read_open_filename(a, zip, 16384) == ARCHIVE_OK) {
        std::string want = name + "/" + name + ".spk";
        archive_entry *en = nullptr;
        while (archive_read_next_header(a, &en) == ARCHIVE_OK) {
            // The full member path must match and be a regular file, so a folder or link of that
            // name is passed over. Reading the next header skips the data of the current member.
            if (want != archive_entry_pathname(en) || archive_entry_filetype(en) != AE_IFREG) continue;
            std::string tmp = net_temp_name(path);
            FILE *fp = sikvo_fopen(tmp.c_str(), "wb");
            if (fp == nullptr) {
                err = ERR_FILE_OPEN;
                break;
            }
            int rc = archive_read_data_into_fd(a, fileno(fp));
            // The order matters: fclose comes first so the file is closed whatever happened, and
            // the rename is reached only when both the close and the extraction succeeded.
            bool ok = fclose(fp) == 0 && rc == ARCHIVE_OK && g_rename(tmp.c_str(), path) == 0;
            if (!ok) g_remove(tmp.c_str());
            err = ok ? 0 : ERR_FILE_OPEN;
            break;
        }
    }
    archive_read_free(a);
    if (err) sikvo_errmsg_sprintf("%s: no package file %s/%s.spk in it", zip, name.c_str(), name.c_str());
    return err;
}

} // namespace

std::vector<listing_entry> parse_listing(const std::string &text)
{
    std::vector<listing_entry> out;
    std::istringstream in(text);
    std::string line, file;
    bool in_entry = false;
    while (std::getline(in, line)) {
        if (g_str_has_prefix(line.c_str(), "# depends(")) {
            size_t p = line.find(')');
            // "# depends(foo) bar baz" adds bar and baz to the latest entry; the text inside the
            // parentheses is not used. Before the first entry there is nothing to attach to, so
            // the line is ignored.
            if (!out.empty() && p != std::string::npos) {
                std::istringstream names(line.substr(p + 1));
                std::string d;
                while (names >> d) out.back().depends.push_back(d);
            }
            // Ends the entry's text: lines after this are dropped until the next file line.
            in_entry = false;
        } else if (is_file_line(line, &file)) {
            out.push_back({file, {}, {}});
            in_entry = true;
        } else if (in_entry && line.size() >= 2) {
            // The first two characters are cut, so "# Some text" is stored as "Some text". The
            // length test in the branch keeps substr within the line.
            out.back().text.push_back(trim(line.substr(2)));
        }
    }
    return out;
}

bool remote_name_ok(const char *name)
{
    // Together with the character test below, which has no slash, this keeps a name within its
    // folder, both in the address and on disk: "x-1.0+b.zip" passes, "../x", ".x" and "a..b" do
    // not.
    if (name == nullptr || *name == '\0' || *name == '.' || strlen(name) > 255 || strstr(name, "..")) return false;
    for (const char *p = name; *p; p++) {
        if (!g_ascii_isalnum(*p) && !strchr("._-+", *p)) return false;
    }
    return true;
}

int list_remote_dbs(char **text)
{
    return fetch_listing("dbs/index.txt", text);
}

int list_remote_function_packages(char **text, int filter)
{
    if (filter <= 0) return fetch_listing("functions/index.txt", text);
    // A filter of 3 reads "functions/index-3.txt"; zero or less reads the full index.
    std::string rel = "functions/index-" + std::to_string(filter) + ".txt";
    return fetch_listing(rel.c_str(), text);
}

int list_remote_data_packages(char **text)
{
    return fetch_listing("data/index.txt", text);
}

int list_remote_function_categories(char **text, int)
{
    return fetch_listing("functions/categories.txt", text);
}

int retrieve_remote_db_index(const char *dbname, char **text)
{
    // Cleared here as well as in fetch_listing, because a bad name returns before that is called.
    if (text != nullptr) *text = nullptr;
    if (!remote_name_ok(dbname)) return bad_name(dbname);
    std::string rel = "dbs/" + std::string(dbname) + ".idx";
    return fetch_listing(rel.c_str(), text);
}

int retrieve_remote_db(const char *dbname, const char *path)
{
    if (!remote_name_ok(dbname)) return bad_name(dbname);
    std::string file = std::string(dbname) + ".ggz";
    return fetch_checked(remote_path("dbs", file.c_str()), path);
}

int retrieve_remote_function_package(const char *fname, const char *path, int)
{
    if (!remote_name_ok(fname)) return bad_name(fname);
    return fetch_checked(remote_path("functions", fname), path);
}

int retrieve_remote_files_package(const char *fname, const char *path)
{
    if (!remote_name_ok(fname)) return bad_name(fname);
    return fetch_checked(remote_path("data", fname), path);
}

int retrieve_remote_spk_content(const char *fname, const char *path)
{
    // The suffix test also makes the cut of 4 characters below correct: "foo.zip" gives "foo", and
    // the member looked for is "foo/foo.spk".
    if (!remote_name_ok(fname) || !has_suffix(fname, ".zip")) return bad_name(fname);
    download_dir dl;
    if (dl.path.empty()) return ERR_FILE_OPEN;
    std::string zip = dl.path + "/" + fname;
    int err = fetch_checked(remote_path("functions", fname), zip.c_str());
    if (!err) err = extract_spk_member(zip.c_str(), std::string(fname, strlen(fname) - 4), path);
    return err;
}

char *retrieve_remote_pkg_filename(const char *pkgname, int *err)
{
    int e = 0;
    char *out = nullptr;
    std::string text;
    if (!remote_name_ok(pkgname)) {
        e = bad_name(pkgname);
    } else if ((e = fetch_text("functions/index.txt", text)) == 0) {
        const listing_entry *entry = nullptr;
        std::vector<listing_entry> all = parse_listing(text);
        entry = find_package(all, pkgname);
        if (entry == nullptr) {
            sikvo_errmsg_sprintf("%s: no such package on the server %s", pkgname, server_base().c_str());
            e = ERR_FILE_OPEN;
        } else {
            // Copied out here because entry points into all, which ends with this block.
            out = give(entry->file);
        }
    }
    if (err != nullptr) *err = e;
    return out;
}

int install_remote_function_package(const char *pkgname, char **installed, PRN *prn)
{
    if (installed != nullptr) *installed = nullptr;
    if (!remote_name_ok(pkgname)) return bad_name(pkgname);
    std::string text;
    if (int err = fetch_text("functions/index.txt", text)) return err;
    std::set<std::string> seen;
    // The parsed listing is a temporary that lasts until this whole call is finished, so the entry
    // pointers held during the recursion stay valid.
    return install_with_depends(parse_listing(text), pkgname, seen, installed, prn);
}

int retrieve_addons_package(const char *path)
{
    return fetch_checked("addons/addons.tar.gz", path);
}

char *get_download_path(const char *fname, int *err)
{
    int e = 0;
    std::string dir;
    if (!remote_name_ok(fname)) {
        e = bad_name(fname);
    } else if (has_suffix(fname, ".ggz")) {
        dir = ensure_dir(std::string(sikvo_dotdir()) + "db/", &e);
    } else if (has_suffix(fname, ".spk") || has_suffix(fname, ".zip")) {
        // Packages go to the install folder for functions; databases and other files go under the
        // user's own folder, which is created if missing. Nothing is downloaded here.
        dir = sikvo_package_install_path("functions");
    } else {
        dir = ensure_dir(sikvo_dotdir(), &e);
    }
    if (err != nullptr) *err = e;
    return e ? nullptr : give(dir + fname);
}

char *fetch_remote_db(const char *dbname, int *errp)
{
    int err = 0;
    std::string base;
    if (!remote_name_ok(dbname)) {
        err = bad_name(dbname);
    } else {
        std::string cache = ensure_dir(std::string(sikvo_dotdir()) + "dbcache/", &err);
        base = cache + dbname;
        // The two files share a base name, because the reader later derives one from the other.
        // After an error the remaining fetches are skipped, also when the cache folder could not
        // be made.
        for (const char *ext : {".idx", ".bin"}) {
            std::string file = std::string(dbname) + ext;
            if (!err) err = fetch_checked(remote_path("dbs", file.c_str()), (base + ext).c_str());
        }
    }
    if (errp != nullptr) *errp = err;
    return err ? nullptr : give(base + ".bin");
}

int get_fetched_db_data(const char *dbname, const char *bin, series_info *si, double **Z)
{
    if (bin == nullptr || si == nullptr || Z == nullptr || strlen(bin) < 4) return ERR_INVALID_ARG;
    // Cuts the 4 characters of ".bin" to get the common base of index and data: "dbcache/x.bin"
    // gives "dbcache/x".
    std::string base(bin, strlen(bin) - 4);
    dbwrapper *dw = read_native_db_index(base.c_str());
    if (dw == nullptr) return ERR_BAD_DATA;
    long offset = -1;
    for (int i = 0; i < dw->nv && offset < 0; i++) {
        if (strcmp(dw->sinfo[i].varname, si->varname) == 0) {
            offset = dw->sinfo[i].offset;
            // The caller's count is an upper limit. If the index has 300 observations, a request
            // for 500 or for 0 becomes 300, and one for 100 stays.
            if (si->nobs <= 0 || si->nobs > dw->sinfo[i].nobs) si->nobs = dw->sinfo[i].nobs;
        }
    }
    // The offset has been copied out by now, so the index can be released before the result is
    // judged, on success and failure alike.
    dbwrapper_destroy(dw);
    if (offset < 0) {
        sikvo_errmsg_sprintf("%s: no series %s in this database", dbname, si->varname);
        return ERR_UNKNOWN_SERIES;
    }
    si->offset = offset;
    return get_native_db_data(base.c_str(), si, Z);
}

int get_remote_db_data(const char *dbname, series_info *si, double **Z)
{
    if (!remote_name_ok(dbname)) return bad_name(dbname);
    if (si == nullptr || Z == nullptr) return ERR_INVALID_ARG;
    int err = 0;
    char *bin = fetch_remote_db(dbname, &err);
    if (bin == nullptr) return err;
    err = get_fetched_db_data(dbname, bin, si, Z);
    free(bin);
    return err;
}
