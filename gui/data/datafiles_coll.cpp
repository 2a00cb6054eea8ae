// Data-file and script collections: folders holding a "descriptions" file
// that lists their files with one-line summaries, found in the
// installation, the dot folder and the working folders, each shown as one
// page of the data-file or script browser.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "datafiles.h"
#include "datafiles_priv.h"
#include "dialogs.h"
#include "gui_utils.h"
#include "settings.h"
#include "sikvo.h"
#include "treeutils.h"
#include "viewers.h"

// Folders are scanned on demand inside get_file_collections, and each usable descriptions file
// becomes an object owned by one of two vectors. Callers and list widgets only borrow pointers to
// these objects; the click and key handlers get theirs back from the "collection" data of the list
// widget. read_file_descriptions fills a page with names stripped of their extension, so the open
// and info handlers go through selected_file, which puts the folder and the fitting extension
// back. destroy_file_collections frees the objects, so no borrowed pointer may be used after it.
struct file_collection {
    std::string path;
    std::string descfile;
    std::string title;
    int type = -1;                // 0 data files, 1 scripts
    GtkWidget *listbox = nullptr; // borrowed: the page of the last browser
};

namespace {

using collection_list = std::vector<std::unique_ptr<file_collection>>;

// The index equals file_collection::type, so a type picks its vector directly. The unique_ptr
// keeps each object at a fixed address while the vectors grow and are sorted, which is what lets
// others hold plain pointers.
collection_list collections[2];
bool collections_built = false;
bool search_failed = false;

// Collections whose page titles are not in their descriptions files.
struct known_collection {
    // pattern may occur anywhere in the folder's path, while descfile must equal the file's whole
    // name.
    const char *pattern, *descfile, *title;
    int type;
};
const known_collection known[] = {
    {"pwt56", "descriptions", "PWT 56", 0},
    {"pwt56", "ps_descriptions", "PWT 56", 1},
};

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    // The size test must come first: for a string shorter than the tail, s.size() - n would wrap
    // around.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// "# My data: samples" gives "My data".
std::string title_from_first_line(const std::string &file)
{
    FILE *fp = sikvo_fopen(file.c_str(), "rb");
    if (fp == nullptr) return "";
    char line[64] = "";
    bool got = fgets(line, sizeof line, fp) != nullptr;
    fclose(fp);
    if (!got) return "";
    sikvo_strstrip(line);
    if (line[0] != '#') return "";
    const char *p = line + 1;
    while (*p == ' ' || *p == '\t') p++;
    // Without a colon strcspn runs to the end, so all the text after the '#' becomes the title.
    // The cut to 23 bytes comes before the trailing blanks are dropped, so a cut just after a
    // space leaves none behind.
    std::string t(p, strcspn(p, ":"));
    if (t.size() > 23) t.resize(23);
    while (!t.empty() && g_ascii_isspace(t.back())) t.pop_back();
    return t;
}

// Needs path and descfile set; fills in title and type. The table is tried first, so its entries
// need no '#' line in the file. False means that no title was found, and look_in_folder then drops
// the candidate.
bool set_up_collection(file_collection &c)
{
    for (const known_collection &k : known) {
        if (c.path.find(k.pattern) != std::string::npos && c.descfile == k.descfile) {
            c.title = k.title;
            c.type = k.type;
            return true;
        }
    }
    c.type = c.descfile.find("ps_") != std::string::npos ? 1 : 0;
    c.title = title_from_first_line(c.path + "/" + c.descfile);
    return !c.title.empty();
}

// One folder can yield several collections: with "descriptions" and "ps_descriptions" in a pwt56
// folder, one goes to the data vector and one to the scripts. Returns how many were kept, 0 also
// for a folder that can't be opened.
int look_in_folder(const std::string &dir)
{
    GDir *d = sikvo_opendir(dir.c_str());
    if (d == nullptr) return 0;
    int n = 0;
    for (const char *e = g_dir_read_name(d); e != nullptr; e = g_dir_read_name(d)) {
        std::string name = e;
        if (name.find("descriptions") == std::string::npos || !ends_with(name, "descriptions")) continue;
        auto c = std::make_unique<file_collection>();
        c->path = dir;
        c->descfile = name;
        if (!set_up_collection(*c)) continue;
        collections[c->type].push_back(std::move(c));
        n++;
    }
    g_dir_close(d);
    return n;
}

// The text may stand anywhere in the name, so a folder called "x.inp.d" is passed over too. This
// spares a file test for ordinary data and script files.
bool skipped_entry(const char *name)
{
    for (const char *s : {".inp", ".sdx", ".sikvo", ".hdr"}) {
        if (strstr(name, s)) return true;
    }
    return false;
}

// Looks exactly one level down: the direct subfolders are examined, not the folder itself or
// anything deeper. For locations 0 and 3 the name is appended as it is, so topdir must end in a
// slash: "/a/b/" gives "/a/b/data". For other locations a final slash is dropped, because one is
// added before each entry.
int seek_file_collections(const char *topdir, int location, int *err)
{
    std::string dir = topdir;
    if (location == 0) dir += "data";
    else if (location == 3) dir += "scripts";
    else if (!dir.empty() && dir.back() == '/') dir.pop_back();
    *err = 0;
    GDir *d = sikvo_opendir(dir.c_str());
    if (d == nullptr) return 0;
    int n = 0;
    for (const char *e = g_dir_read_name(d); e != nullptr; e = g_dir_read_name(d)) {
        if (skipped_entry(e)) continue;
        std::string sub = dir + "/" + e;
        if (g_file_test(sub.c_str(), G_FILE_TEST_IS_DIR)) n += look_in_folder(sub);
    }
    g_dir_close(d);
    return n;
}

// Puts "Sikvo" first and the rest in byte order of their titles. Two "Sikvo" titles compare as
// equal, which the sort needs for a consistent order.
bool compare_colls(const std::unique_ptr<file_collection> &a, const std::unique_ptr<file_collection> &b)
{
    bool sa = a->title == "Sikvo", sb = b->title == "Sikvo";
    if (sa || sb) return sa && !sb;
    return strcmp(a->title.c_str(), b->title.c_str()) < 0;
}

// The counts of data and script collections found by the system searches.
void build_file_collections(int counts[2])
{
    sikvo_error_clear();
    const char *places[] = {sikvo_home(), sikvo_dotdir()};
    for (int i = 0; i < 2; i++) {
        for (int loc : {0, 3}) {
            int err = 0;
            seek_file_collections(places[i], loc, &err);
            if (err) fprintf(stderr, "%s seek %d gave error %d\n", loc ? "script" : "data", i + 1, err);
        }
    }
    // Taken before the working folders are searched, so what is found directly under those is
    // listed but not counted.
    counts[0] = (int) collections[0].size();
    counts[1] = (int) collections[1].size();
    std::vector<const char *> user = {sikvo_workdir()};
    const char *dflt = maybe_get_default_workdir();
    if (dflt && *dflt) user.push_back(dflt);
    int nuser = 0;
    for (size_t i = 0; i < user.size(); i++) {
        int err = 0;
        nuser += seek_file_collections(user[i], 4, &err);
        if (err) fprintf(stderr, "user file seek %d gave error %d\n", (int) i + 1, err);
        // Entry 1 exists only when a default working folder is set. Its data and scripts
        // subfolders are searched as well, and those finds are added to the counts by the growth
        // of each vector.
        if (i == 1) {
            for (int loc : {0, 3}) {
                int n0 = (int) collections[loc ? 1 : 0].size();
                seek_file_collections(user[i], loc, &err);
                counts[loc ? 1 : 0] += (int) collections[loc ? 1 : 0].size() - n0;
                if (err) fprintf(stderr, "%s seek 3 gave error %d\n", loc ? "script" : "data", err);
            }
        }
    }
    // Being stable, the sort leaves collections with equal titles in the order of the search, the
    // installation before the dot folder.
    for (collection_list &l : collections) std::stable_sort(l.begin(), l.end(), compare_colls);
    if (nuser > 0) fprintf(stderr, "Found %d USER file collections\n", nuser);
}

// A quoted field at p: its text, and p moved past the closing quote.
bool quoted_field(const char *&p, std::string &out)
{
    if (*p != '"') return false;
    const char *q = strchr(p + 1, '"');
    // An unclosed or empty field fails and leaves p where it was.
    if (q == nullptr || q == p + 1) return false;
    out.assign(p + 1, q - p - 1);
    p = q + 1;
    return true;
}

// The fields of a data line (2 or 3), or 0 for a line that is not one.
int parse_description_line(const char *line, std::string f[3])
{
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    // A name over 23 bytes rejects the line, whereas a long summary is only shortened and ends the
    // parsing, so a third field after it is not read. For example, "abc","Sample","n=20" gives 3,
    // and the same line without its last field gives 2.
    if (!quoted_field(p, f[0]) || f[0].size() > 23 || *p++ != ',' || !quoted_field(p, f[1])) return 0;
    if (f[1].size() > 79) {
        f[1].resize(79);
        return 2;
    }
    if (*p == ',' && quoted_field(++p, f[2])) {
        if (f[2].size() > 63) f[2].resize(63);
        return 3;
    }
    return 2;
}

file_collection *collection_of(windata_t *vwin)
{
    return (file_collection *) g_object_get_data(G_OBJECT(vwin->listbox), "collection");
}

// The file of the selected row of the page's collection.
std::string selected_file(windata_t *vwin, const char *ext)
{
    file_collection *c = collection_of(vwin);
    char *name = browser_selected_text(vwin, 0);
    // full_path may shorten the folder it is given, so it gets a copy and the collection keeps its
    // path. The result is empty without a collection or a selected row; callers return on that,
    // and so may use collection_of afterwards without a null test.
    std::string dir = c ? c->path : "";
    std::string out = c && *name ? std::string(full_path(&dir[0], name)) + ext : "";
    g_free(name);
    return out;
}

} // namespace

// "abc_data.tar.gz" becomes "abc". Otherwise one extension at most is removed, so "a.inp.zip"
// becomes "a.inp", and a name that is nothing but an extension stays whole.
char *strip_extension(char *s)
{
    if (char *t = strstr(s, ".tar.gz")) {
        char *d = strstr(s, "_data");
        *(d ? d : t) = '\0';
        return s;
    }
    for (const char *ext : {".sdx", ".inp", ".bin", ".spk", ".bn7", ".zip"}) {
        size_t n = strlen(s), m = strlen(ext);
        if (n > m && strcmp(s + n - m, ext) == 0) {
            s[n - m] = '\0';
            break;
        }
    }
    return s;
}

// The result lasts until the next call, so copy it to keep it. "/a/." with "f" gives "/a/f", and
// the caller's dir is left as "/a/".
const char *full_path(char *dir, const char *fname)
{
    static std::string buf;
    size_t n = strlen(dir);
    if (n > 0 && dir[n - 1] == '.') dir[--n] = '\0';
    buf = dir;
    if (n == 0 || dir[n - 1] != '/') buf += '/';
    buf += fname;
    return buf.c_str();
}

// The array is shared by both types and is overwritten by the next call; the collections it points
// to stay owned by this module.
file_collection **get_file_collections(int type, int *n)
{
    static std::vector<file_collection *> view;
    *n = 0;
    if (search_failed) return nullptr;
    if (!collections_built) {
        int counts[2] = {0, 0};
        build_file_collections(counts);
        collections_built = true;
        if (counts[type] == 0) {
            sikvo_errmsg_ensure(type ? "file_collections: no script files found"
                                     : "file_collections: no data files found");
            errbox(sikvo_errmsg_get());
            search_failed = true;
            return nullptr;
        }
    }
    view.clear();
    for (auto &c : collections[type]) view.push_back(c.get());
    *n = (int) view.size();
    return view.data();
}

const char *collection_title(const file_collection *c) { return c->title.c_str(); }

void collection_set_listbox(file_collection *c, GtkWidget *listbox) { c->listbox = listbox; }

// Returns 0, 11 when the file can't be opened, or 2 at the first text that is not valid UTF-8,
// which GTK requires; rows added before that stay in the list.
int read_file_descriptions(windata_t *vwin, gpointer p)
{
    file_collection *c = (file_collection *) p;
    std::string dir = c->path;
    FILE *fp = sikvo_fopen(full_path(&dir[0], c->descfile.c_str()), "r");
    if (fp == nullptr) return 11;
    GtkListStore *store = browser_list_store(vwin);
    char line[512];
    int last = 0, err = 0;
    while (fgets(line, sizeof line, fp)) {
        if (line[0] == '#') continue;
        std::string f[3];
        int nf = parse_description_line(line, f);
        if (nf == 0) continue;
        if (!g_utf8_validate(f[0].c_str(), -1, nullptr) || !g_utf8_validate(f[1].c_str(), -1, nullptr) ||
            !g_utf8_validate(f[2].c_str(), -1, nullptr)) {
            err = 2;
            break;
        }
        // strip_extension writes into its argument, so it gets a writable, terminated copy.
        std::vector<char> name(f[0].begin(), f[0].end());
        name.push_back('\0');
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, strip_extension(name.data()), 1, f[1].c_str(), 2, f[2].c_str(), -1);
        last = nf;
    }
    fclose(fp);
    if (last == 2) {
        gtk_tree_view_column_set_visible(gtk_tree_view_get_column(GTK_TREE_VIEW(vwin->listbox), 2), FALSE);
    }
    listbox_select_first(vwin);
    return err;
}

void browser_open_data(GtkWidget *, windata_t *vwin)
{
    std::string path = selected_file(vwin, ".sdx");
    if (path.empty()) return;
    // verify_open_data is passed no path, so the file and page title are set beforehand.
    set_tryfile(path.c_str());
    set_datapage(collection_of(vwin)->title.c_str());
    // no window handed on: the opener closes the window it is given, and
    // the browser stays open
    verify_open_data(nullptr, OpenData, FALSE);
}

void browser_open_ps(GtkWidget *, windata_t *vwin)
{
    std::string path = selected_file(vwin, ".inp");
    if (path.empty()) return;
    // Path and title are copied first because vwin must not be used once its window is destroyed.
    std::string title = collection_of(vwin)->title;
    g_strlcpy(scriptfile, path.c_str(), MAXLEN);
    gtk_widget_destroy(vwin->toplevel);
    set_scriptpage(title.c_str());
    view_script(path.c_str(), 0, SCRIPT_VIEW);
}

void show_datafile_info(GtkWidget *, windata_t *vwin)
{
    std::string path = selected_file(vwin, ".sdx");
    if (path.empty()) return;
    int err = 0;
    char *text = sikvo_get_sdx_description(path.c_str(), &err);
    if (err || text == nullptr) {
        // A missing text without an error code is reported as bad data.
        gui_errmsg(err ? err : ERR_BAD_DATA);
        free(text);
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn) == 0) {
        pputs(prn, text);
        gchar *title = g_strdup_printf("sikvo: %s", _("data info"));
        view_buffer(prn, 80, 320, title, INFO, nullptr);
        g_free(title);
    }
    free(text);
}

gboolean enter_opens_file(GtkWidget *, GdkEventKey *key, windata_t *vwin)
{
    if (key->keyval != GDK_KEY_Return && key->keyval != GDK_KEY_o) return FALSE;
    if (vwin->role == DisplayDataFiles) browser_open_data(nullptr, vwin);
    else browser_open_ps(nullptr, vwin);
    return TRUE;
}

void browser_double_click(windata_t *vwin)
{
    if (vwin->role == DisplayDataFiles) browser_open_data(nullptr, vwin);
    else browser_open_ps(nullptr, vwin);
}

void destroy_file_collections(void)
{
    for (collection_list &l : collections) l.clear();
    collections_built = false;
}
