// Native database index files as the GUI reads them: the check of a
// series' info line, the database's description line (read and
// rewritten) and the list of the databases in the database folders.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "database.h"
#include "datafiles.h"
#include "datafiles_priv.h"
#include "dialogs.h"
#include "treeutils.h"

namespace {

// Reads and rewrites the "#" description line of a database's .idx file and fills a list store
// with one row per .bin file that has such a description. A full listing clears the store, reads
// the search folders in turn, drops duplicate names and sorts last. Column 0 holds the name
// without extension, column 1 the description and column 2 the folder; the duplicate check reads
// columns 0 and 2 back, so writer and reader must agree on them.
std::string with_extension(const char *path, const char *ext)
{
    std::string s = path;
    size_t dot = s.rfind('.');
    size_t slash = s.rfind('/');
    // A dot counts only after the last slash: "/a.b/data" becomes "/a.b/data.idx", and
    // "/a/data.bin" becomes "/a/data.idx".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.resize(dot);
    return s + ext;
}

void strip_trailing_space(std::string &s)
{
    while (!s.empty() && g_ascii_isspace(s.back())) s.pop_back();
}

int read_db_folder(const char *dir, GtkListStore *store)
{
    GDir *d = sikvo_opendir(dir);
    // A folder that can't be opened counts as holding no databases, so a search over several
    // folders goes on.
    if (d == nullptr) return 0;
    int n = read_db_files_in_dir(d, dir, store, nullptr);
    g_dir_close(d);
    return n;
}

time_t bin_mtime(const std::string &dir, const std::string &name, bool *ok)
{
    struct stat st;
    std::string path = dir + "/" + name + ".bin";
    *ok = sikvo_stat(path.c_str(), &st) == 0;
    return *ok ? st.st_mtime : 0;
}

std::string cell(GtkTreeModel *model, GtkTreeIter *iter, int col)
{
    gchar *s = nullptr;
    gtk_tree_model_get(model, iter, col, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Each name stays once, at its first place, with the folder of its newest
// data file (the first folder on equal times).
int drop_duplicate_dbs(GtkListStore *store)
{
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    std::vector<std::pair<std::string, GtkTreeIter>> kept;
    GtkTreeIter iter;
    int dropped = 0;
    bool ok = gtk_tree_model_get_iter_first(model, &iter);
    while (ok) {
        std::string name = cell(model, &iter, 0);
        auto it = std::find_if(kept.begin(), kept.end(), [&](const auto &k) { return k.first == name; });
        if (it == kept.end()) {
            // The stored iter stays usable while other rows are removed, because GtkListStore
            // iters last as long as their row does.
            kept.push_back({name, iter});
            ok = gtk_tree_model_iter_next(model, &iter);
            continue;
        }
        fprintf(stderr, "databases: found a duplicate of %s\n", name.c_str());
        std::string d0 = cell(model, &it->second, 2), d1 = cell(model, &iter, 2);
        bool ok0, ok1;
        time_t t0 = bin_mtime(d0, name, &ok0), t1 = bin_mtime(d1, name, &ok1);
        // The times count only when both files could be examined; otherwise the row already kept
        // stands.
        if (ok0 && ok1 && t1 > t0) {
            gtk_list_store_set(store, &it->second, 2, d1.c_str(), -1);
            fprintf(stderr, " using newer version in %s\n masking version in %s\n", d1.c_str(), d0.c_str());
        } else {
            fprintf(stderr, " keeping version in %s\n ignoring version in %s\n", d0.c_str(), d1.c_str());
        }
        // Removal moves iter to the following row and returns false at the end, so this branch
        // must not call gtk_tree_model_iter_next as well.
        ok = gtk_list_store_remove(store, &iter);
        dropped++;
    }
    return dropped;
}

} // namespace

int check_serinfo(const char *str, const char *sername, int *nobs)
{
    if (serinfo_problem(str, sername, nobs) == 0) return 0;
    errbox_printf(_("Database parse error at variable '%s'"), sername);
    return 1;
}

int utf8_correct(char *line, size_t size)
{
    if (g_utf8_validate(line, -1, nullptr)) return 0;
    GError *gerr = nullptr;
    // Each Latin-1 byte above 127 becomes two bytes, for example 0xE9 turns into 0xC3 0xA9.
    gchar *conv = g_convert(line, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, &gerr);
    // the converted text may be twice as long: it must fit the buffer
    if (conv == nullptr || strlen(conv) >= size) {
        errbox(gerr ? gerr->message : _("Database index line is too long"));
        if (gerr) g_error_free(gerr);
        g_free(conv);
        // The placeholder leaves valid text in line even on failure, which matters to
        // real_get_db_description, as it ignores the return value.
        g_strlcpy(line, "invalid string", size);
        return 1;
    }
    g_strlcpy(line, conv, size);
    g_free(conv);
    return 0;
}

// The file is named either by fullname alone or by binpath and binname together. The result is a
// new string to be released with g_free, or null when there is no index or no usable "#" line.
char *real_get_db_description(const char *fullname, const char *binname, const char *binpath)
{
    std::string path;
    if (fullname) path = fullname;
    else path = std::string(binpath) + "/" + binname;
    std::string idx = path.find('.') != std::string::npos ? with_extension(path.c_str(), ".idx") : path;
    FILE *fp = sikvo_fopen(idx.c_str(), "r");
    if (fp == nullptr) return nullptr;
    char line[208] = "";
    bool got = fgets(line, 104, fp) != nullptr;
    fclose(fp);
    if (!got || line[0] != '#') return nullptr;
    std::string s = line;
    strip_trailing_space(s);
    if (s.size() <= 2) return nullptr;
    std::vector<char> buf(s.begin() + 2, s.end());
    // Twice the length plus the final null holds any conversion: 60 bytes of text get a buffer of
    // 121.
    buf.resize(2 * buf.size() + 1, '\0');
    utf8_correct(buf.data(), buf.size());
    std::string d = buf.data();
    strip_trailing_space(d);
    return d.empty() ? nullptr : g_strdup(d.c_str());
}

char *get_db_description(const char *binname) { return real_get_db_description(binname, nullptr, nullptr); }

int write_db_description(const char *binname, const char *descrip)
{
    std::string idx = with_extension(binname, ".idx");
    std::string tmp = with_extension(binname, ".idxtmp");
    gchar *text = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(idx.c_str(), &text, &len, nullptr)) return 1;
    while (*descrip && g_ascii_isspace(*descrip)) descrip++;
    gchar *first = g_strdup_printf("# %.61s", descrip);
    std::string out = first;
    g_free(first);
    strip_trailing_space(out);
    out += '\n';
    gchar **lines = g_strsplit(text, "\n", -1);
    for (int i = 0; lines[i]; i++) {
        // Old "#" lines go, as the new one replaces them. The empty last piece that g_strsplit
        // yields after a final newline is skipped too, or each rewrite would add a blank line.
        if (lines[i][0] == '#' || (lines[i][0] == '\0' && lines[i + 1] == nullptr)) continue;
        out += lines[i];
        out += '\n';
    }
    g_strfreev(lines);
    g_free(text);
    // the new index is written beside the old one and renamed over it
    int err = 1;
    if (g_file_set_contents(tmp.c_str(), out.data(), (gssize) out.size(), nullptr)) {
        err = g_rename(tmp.c_str(), idx.c_str()) == 0 ? 0 : 1;
    }
    // After a failure the old index is still in place, and only the temporary file has to go.
    if (err) g_remove(tmp.c_str());
    return err;
}

int read_db_files_in_dir(GDir *dir, const char *path, GtkListStore *store, GtkTreeIter *)
{
    int n = 0;
    for (const char *e = g_dir_read_name(dir); e != nullptr; e = g_dir_read_name(dir)) {
        size_t len = strlen(e);
        // The length test keeps e + len - 4 inside the string; the extension matches in either
        // case, so "X.BIN" is listed as "X".
        if (len < 4 || g_ascii_strcasecmp(e + len - 4, ".bin") != 0) continue;
        char *descrip = real_get_db_description(nullptr, e, path);
        if (descrip == nullptr) continue;
        std::string name(e, len - 4);
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, name.c_str(), 1, descrip, 2, path, -1);
        g_free(descrip);
        n++;
    }
    return n;
}

int populate_dbfilelist(windata_t *vwin, int *nfiles)
{
    GtkListStore *store = browser_list_store(vwin);
    gtk_list_store_clear(store);
    if (nfiles) *nfiles = 0;
    int ndirs = 0, n = 0;
    char **dirs = get_plausible_search_dirs(1, &ndirs);
    for (int i = 0; i < ndirs; i++) {
        std::string d = dirs[i];
        // bin_mtime adds its own slash, so a trailing one is dropped, but the root folder "/"
        // stays whole.
        if (d.size() > 1 && d.back() == '/') d.pop_back();
        n += read_db_folder(d.c_str(), store);
    }
    strings_array_free(dirs, ndirs);
    // Testing before the duplicates are dropped is enough, since one row of each name is kept and
    // n can't fall to 0 afterwards.
    if (n == 0) {
        errbox(_("No database files found"));
        return 1;
    }
    n -= drop_duplicate_dbs(store);
    presort_treelist(vwin, nullptr);
    if (nfiles) *nfiles = n;
    return 0;
}

// Appends the folder's rows to what the list already shows, without clearing it. The return value
// is 0 even when nothing was found.
int set_db_dir_callback(gpointer p, char *path)
{
    windata_t *vwin = (windata_t *) p;
    int n = vwin ? read_db_folder(path, browser_list_store(vwin)) : 0;
    if (n == 0) warnbox(_("No database files found"));
    return 0;
}

int db_is_writable(int role, const char *dbbase)
{
    if (role != NATIVE_DB_INDEX) return 0;
    std::string bin = std::string(dbbase) + ".bin";
    return sikvo_write_access(bin.c_str()) == 0;
}
