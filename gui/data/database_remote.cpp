// The package server's side of the database windows and browsers: the
// server listings with the local status of each entry, the server
// database's index window, its status line and network errors, and
// installing databases, function packages and file collections.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include "database.h"
#include "datafiles.h"
#include "datafiles_priv.h"
#include "dialogs.h"
#include "dlprogress.h"
#include "fncall.h"
#include "helpfiles.h"
#include "notyet.h"
#include "sikvo.h"
#include "toolbar.h"
#include "treeutils.h"
#include "update.h"
#include "sikvo/net.h"
#include "sikvo/pkg.h"
#include "sikvo/strutils.h"

namespace {

// Fetches the server's listings as text, turns them into browser rows that show the state of any
// local copy, and opens, previews or installs the selected entry. Parsing hinges on
// read_remote_filetime: a nonzero result means that a line is not an entry, and the listing
// readers use this to find where entries start. Installing begins in install_file_from_server,
// which chooses by the window's role. A drag from a server list onto a local one ends in the same
// function, with the shared vwin_drag_src telling which window it came from.
const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Server package rows.
enum { SPK_NAME, SPK_VERSION, SPK_DATE, SPK_AUTHOR, SPK_SUMMARY, SPK_STATUS, SPK_ZIP, SPK_DEPS };

// A text fetched by the core, freed with the holder.
struct core_text {
    char *p = nullptr;
    ~core_text() { free(p); }
    core_text() = default;
    // Copying is ruled out because two holders of one pointer would both free it.
    core_text(const core_text &) = delete;
    core_text &operator=(const core_text &) = delete;
};

std::string tailstripped(std::string s)
{
    while (!s.empty() && g_ascii_isspace(s.back())) s.pop_back();
    return s;
}

std::vector<std::string> lines_of(const char *text)
{
    std::vector<std::string> out;
    // A null text is read as empty and gives no lines, so callers need no test of their own.
    std::istringstream in(text ? text : "");
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The text of a listing's text line: from the third character, trailing
// blanks off; not UTF-8: read as Latin-1.
std::string text_of(const std::string &line, bool repair)
{
    std::string s = line.size() > 2 ? tailstripped(line.substr(2)) : "";
    if (repair && !g_utf8_validate(s.c_str(), -1, nullptr)) {
        gchar *u = g_convert(s.c_str(), -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
        // A failed conversion gives an empty string rather than text that is not UTF-8, which GTK
        // can't display.
        s = u ? u : "";
        g_free(u);
    }
    return s;
}

std::string strip_ext(const std::string &f)
{
    // The seven characters of ".tar.gz" go together; cutting at the last dot would leave
    // "name.tar".
    if (g_str_has_suffix(f.c_str(), ".tar.gz")) return f.substr(0, f.size() - 7);
    size_t dot = f.rfind('.');
    return dot == std::string::npos ? f : f.substr(0, dot);
}

// The status search; found gets the path of the local copy examined.
const char *local_status(const char *fname, int role, time_t remtime, std::string *found)
{
    // Only databases and function packages have search folders here, so another role is answered
    // without looking at the disk. The texts are marked for translation but returned untranslated,
    // and the callers pass them through _().
    if (role != RemoteDB && role != RemoteSpk) return N_("Unknown: access error");
    int n = 0;
    char **dirs = get_plausible_search_dirs(role == RemoteDB ? 1 : 2, &n);
    // This answer stands only if the file is missing from every folder.
    const char *status = N_("Not installed");
    for (int i = 0; i < n; i++) {
        char path[MAXLEN];
        sikvo_build_path(path, dirs[i], fname, nullptr);
        struct stat sb;
        if (g_stat(path, &sb) == 0) {
            // Both times must lie more than 360 seconds behind the server's. A copy whose contents
            // are dated 1000 seconds earlier but which was put on the disk 100 seconds earlier
            // still counts as up to date.
            bool older = difftime(remtime, sb.st_ctime) > 360 && difftime(remtime, sb.st_mtime) > 360;
            status = older ? N_("Not up to date") : N_("Up to date");
            if (found) *found = path;
            break;
        }
        // Only a missing file lets the search go on to the next folder; another error ends it,
        // just as the first copy found does.
        if (errno != ENOENT) {
            status = N_("Unknown: access error");
            break;
        }
    }
    strings_array_free(dirs, n);
    return status;
}

// With both versions known, the versions decide whether a package is
// current; otherwise the file times.
const char *package_status(const std::string &file, const std::string &version, time_t remtime)
{
    std::string found;
    const char *status = local_status(file.c_str(), RemoteSpk, remtime, &found);
    // Without a local copy there is no header to read, and without a server version nothing to
    // compare it with.
    if (found.empty() || version.empty()) return status;
    char *descr = nullptr, *lver = nullptr, *date = nullptr, *author = nullptr;
    int pdf = 0;
    // If the header can't be read or gives no version, the status from the file times stays.
    if (get_function_file_header(found.c_str(), &descr, &lver, &date, &author, &pdf) == 0 && lver && *lver) {
        status = package_version_compare(lver, version.c_str()) < 0 ? N_("Not up to date") : N_("Up to date");
    }
    // Clears an error that the header read may have left, so that it can't turn up in a later
    // message.
    sikvo_error_clear();
    free(descr);
    free(lver);
    free(date);
    free(author);
    return status;
}

GtkTreeModel *model_of(windata_t *vwin)
{
    return gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox));
}

bool selected_iter(windata_t *vwin, GtkTreeIter *iter)
{
    GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(vwin->listbox));
    GtkTreeModel *model = nullptr;
    return gtk_tree_selection_get_selected(sel, &model, iter);
}

std::string selected_string(windata_t *vwin, int col)
{
    GtkTreeIter iter;
    // No selection and an empty cell both give "", which the callers take to mean that there is
    // nothing to act on.
    if (!selected_iter(vwin, &iter)) return "";
    gchar *s = nullptr;
    gtk_tree_model_get(model_of(vwin), &iter, col, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

void set_selected_status(windata_t *vwin, int col)
{
    GtkTreeIter iter;
    if (!selected_iter(vwin, &iter)) return;
    // The server's databases are kept in a tree store, because they can be grouped, and its
    // function packages in a list store. Each kind needs its own setter.
    if (GTK_IS_TREE_STORE(model_of(vwin))) {
        gtk_tree_store_set(GTK_TREE_STORE(model_of(vwin)), &iter, col, _("Up to date"), -1);
    } else {
        gtk_list_store_set(GTK_LIST_STORE(model_of(vwin)), &iter, col, _("Up to date"), -1);
    }
}

int fetch_failed(int err, windata_t *vwin)
{
    show_network_error(vwin);
    // The result is never 0, so a caller can't mistake the failure for success.
    return err ? err : 1;
}

struct db_entry {
    std::string file, descrip;
    time_t when;
};

std::vector<db_entry> read_db_listing(const char *text)
{
    std::vector<db_entry> out;
    std::vector<std::string> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); i++) {
        // A line with "idx" anywhere in it is passed over before any attempt to parse it.
        if (lines[i].find("idx") != std::string::npos) continue;
        char fname[32];
        time_t when = 0;
        if (read_remote_filetime(lines[i].c_str(), fname, &when, nullptr) != 0) continue;
        db_entry e{fname, "", when};
        // The next line is the description only if it does not parse as an entry itself; otherwise
        // the description stays empty and that line is handled in the next round. The call may
        // overwrite fname, which does no harm, as e already holds a copy.
        if (i + 1 < lines.size() && read_remote_filetime(lines[i + 1].c_str(), fname, nullptr, nullptr) != 0) {
            e.descrip = text_of(lines[++i], true);
        }
        out.push_back(e);
    }
    return out;
}

// Runs of more than three entries with the same source label: first
// position and length of each.
std::vector<std::pair<size_t, size_t>> db_groups(const std::vector<db_entry> &all)
{
    std::vector<std::pair<size_t, size_t>> groups;
    size_t start = 0;
    std::string label;
    // The loop runs one step past the last entry so that a run reaching the end of the list is
    // closed as well.
    for (size_t i = 0; i <= all.size(); i++) {
        char src[96] = "";
        if (i < all.size()) get_source_string(src, all[i].descrip.c_str());
        // An entry without a description always ends the run before it, so such entries are never
        // grouped by their empty label.
        if (i == all.size() || i == 0 || label != src || all[i].descrip.empty()) {
            // With a run at positions 2 to 5, the break comes at i = 6; 6 > 2 + 3 holds and {2, 4}
            // is stored. A run of three would end at i = 5 and be left out.
            if (i > start + 3) groups.push_back({start, i - start});
            start = i;
            label = src;
        }
    }
    return groups;
}

void append_db_row(GtkTreeStore *store, GtkTreeIter *parent, const db_entry &e)
{
    const char *status = local_status(e.file.c_str(), RemoteDB, e.when, nullptr);
    GtkTreeIter iter;
    gtk_tree_store_append(store, &iter, parent);
    // The name is shown without its extension, and install_database builds the server's file name
    // from it by adding ".ggz".
    gtk_tree_store_set(store, &iter, 0, strip_ext(e.file).c_str(), 1, e.descrip.c_str(), 2, _(status), -1);
}

// ---- installing ----

struct ggz_parts {
    // Byte counts of the container's parts as read from its header; a book of 0 means that there
    // is no codebook.
    unsigned idx = 0, bin = 0, book = 0;
    bool pdf = false;
};

bool copy_part(gzFile gz, FILE *out, unsigned len)
{
    char buf[8192];
    while (len > 0) {
        // The last piece is cut to what remains: 20000 bytes are read as 8192, 8192 and 3616.
        // Reading further would eat into the next part of the container.
        unsigned want = len < sizeof buf ? len : (unsigned) sizeof buf;
        int got = gzread(gz, buf, want);
        // gzread gives 0 at the end of the data and a negative value on an error. Either one
        // before len is used up means that the part is incomplete.
        if (got <= 0) return false;
        if (fwrite(buf, 1, (size_t) got, out) != (size_t) got) return false;
        len -= (unsigned) got;
    }
    return true;
}

std::string switch_ext(const std::string &path, const char *ext)
{
    size_t dot = path.rfind('.');
    // ext comes without its dot: "/a/x.ggz" with "idx" gives "/a/x.idx".
    return (dot == std::string::npos ? path : path.substr(0, dot)) + "." + ext;
}

void refill_local_viewer(int role)
{
    if (windata_t *w = get_local_viewer(role)) populate_filelist(w, nullptr);
}

// Where the download of file goes; NULL after saying why not.
char *download_path_for(const std::string &file, int *err)
{
    // On success the caller owns the path and must release it with free.
    char *path = get_download_path(file.c_str(), err);
    if (path == nullptr) {
        errbox_printf(_("Couldn't determine download path for %s"), file.c_str());
        gui_errmsg(*err);
    }
    return path;
}

int install_database(windata_t *vwin, const std::string &name)
{
    std::string file = name + ".ggz";
    int err = 0;
    char *path = download_path_for(file, &err);
    if (path == nullptr) return err;
    {
        // The inner block ends the progress object's life before a message or question is shown.
        download_progress progress(vwin_toplevel(vwin), file.c_str());
        err = retrieve_remote_db(name.c_str(), path);
    }
    if (err) {
        show_network_error(nullptr);
        free(path);
        return err;
    }
    err = ggz_extract(path);
    // The container has served its purpose whether or not it could be unpacked. The extracted
    // files lie beside it, as ggz_extract derives their names from this path.
    g_remove(path);
    if (err == 0) {
        set_selected_status(vwin, 2);
        // An open local window is refilled and shows the new database at once; the offer to open
        // it is made only when there is no such window.
        if (get_local_viewer(RemoteDB) != nullptr) {
            refill_local_viewer(RemoteDB);
        } else if (yes_no_dialog("sikvo", _("Database installed.\nOpen it now?"), vwin_toplevel(vwin)) == SIKVO_YES) {
            std::string bin = switch_ext(path, "bin");
            std::vector<char> buf(MAXLEN, '\0');
            g_strlcpy(buf.data(), bin.c_str(), MAXLEN);
            open_named_db_index(buf.data());
        }
    } else if (err != ERR_FILE_OPEN) {
        msgbox(_("Error unzipping compressed data"), GTK_MESSAGE_ERROR, vwin_toplevel(vwin));
    }
    free(path);
    return err;
}

// Downloads a server package file and installs it (checked whole, then
// renamed into place); the installed file's path goes to installed.
int fetch_and_install(windata_t *vwin, const std::string &file, std::string &installed)
{
    // A new folder for each download lets the package keep its server file name without meeting
    // another file of that name.
    gchar *tmpdir = g_dir_make_tmp("sikvo-pkg-XXXXXX", nullptr);
    if (tmpdir == nullptr) return ERR_FILE_OPEN;
    std::string local = std::string(tmpdir) + "/" + file;
    int err;
    {
        download_progress progress(vwin ? vwin_toplevel(vwin) : nullptr, file.c_str());
        err = retrieve_remote_function_package(file.c_str(), local.c_str(), 0);
    }
    char *inst = nullptr;
    if (!err) err = install_function_package(local.c_str(), &inst, nullptr);
    // installed changes only when the installer hands back a path; otherwise it keeps its earlier
    // value.
    if (inst) installed = inst;
    free(inst);
    // The file has to go first, because g_rmdir removes only an empty folder.
    g_remove(local.c_str());
    g_rmdir(tmpdir);
    g_free(tmpdir);
    return err;
}

// The local packages browser, when open, gets the installed package.
void refresh_local_packages(const std::string &installed, const std::string &name)
{
    update_spk_browser_from_file(installed.c_str(), name.c_str(), 0);
}

int install_package(windata_t *vwin)
{
    std::string name = selected_string(vwin, SPK_NAME);
    if (name.empty()) {
        errbox(_("Couldn't determine name of object to download"));
        return 1;
    }
    GtkTreeIter iter;
    gboolean zip = FALSE;
    if (selected_iter(vwin, &iter)) gtk_tree_model_get(model_of(vwin), &iter, SPK_ZIP, &zip, -1);
    std::string deps = selected_string(vwin, SPK_DEPS);
    std::istringstream names(deps);
    std::string dep, installed;
    // Missing dependencies are installed before the package itself. A failure stops everything at
    // that point, but dependencies already installed stay.
    while (names >> dep) {
        char *have = sikvo_function_package_get_path(dep.c_str(), 0);
        free(have);
        if (have != nullptr) continue;
        fprintf(stderr, "dependency %s not satisfied: try download\n", dep.c_str());
        int err = 0;
        char *file = retrieve_remote_pkg_filename(dep.c_str(), &err);
        if (!err) err = fetch_and_install(vwin, file, installed);
        free(file);
        if (err) {
            show_network_error(nullptr);
            return err;
        }
        // The dependency's own row in the server window is updated too, as the user selected a
        // different one.
        mark_server_package_installed(dep.c_str());
    }
    std::string file = name + (zip ? ".zip" : ".spk");
    // The last dependency may have left its path here, and fetch_and_install does not clear the
    // string itself.
    installed.clear();
    if (int err = fetch_and_install(vwin, file, installed)) {
        show_network_error(nullptr);
        return err;
    }
    // The message depends on a result of 0 from the registration; the status cell and the local
    // browser are updated either way.
    if (gui_function_pkg_query_register(installed.c_str(), vwin_toplevel(vwin)) == 0) {
        infobox_printf(_("Installed %s"), name.c_str());
    }
    set_selected_status(vwin, SPK_STATUS);
    refresh_local_packages(installed, name);
    return 0;
}

int install_collection(windata_t *vwin)
{
    std::string name = selected_string(vwin, 0);
    if (name.empty()) {
        errbox(_("Couldn't determine name of object to download"));
        return 1;
    }
    std::string file = name + ".tar.gz";
    int err = 0;
    char *path = download_path_for(file, &err);
    if (path == nullptr) return err;
    {
        download_progress progress(vwin_toplevel(vwin), file.c_str());
        err = retrieve_remote_files_package(file.c_str(), path);
    }
    if (err) {
        // Assigning err inside the next condition makes a failed unpacking the function's result
        // as well.
        show_network_error(nullptr);
    } else if ((err = unpack_files_collection(path)) != 0) {
        errbox_printf("%s\n%s", _("Error unzipping compressed data"), sikvo_errmsg_get());
    } else {
        destroy_file_collections();
        infobox(_("Reopen the local window to access this collection"));
    }
    // The downloaded archive is removed after success and failure alike.
    g_remove(path);
    free(path);
    return err;
}

// Gives each preview of this process a different number in its temporary file's name.
int preview_counter = 0;

} // namespace

// Returns 0 for an entry line and 1 for anything else, including null. Each output may be null
// when it isn't wanted, and none is written unless the line is accepted. fname needs room for 32
// bytes.
int read_remote_filetime(const char *line, char *fname, time_t *date, char *datestr)
{
    char mon[4] = "", hrs[9] = "", name[32] = "";
    int day = 0, yr = 0;
    // Two leading words are skipped; then come the month name, day, time, year and file name. All
    // five must be found, which most ordinary text lines fail to give.
    if (line == nullptr || sscanf(line, "%*s%*s%3s%2d%8s%4d%31s", mon, &day, hrs, &yr, name) != 5) return 1;
    int m = -1;
    for (int i = 0; i < 12; i++) {
        if (strcmp(mon, months[i]) == 0) m = i;
    }
    // An unknown month name or a year before 2000 makes the line a non-entry, which also catches
    // text that happens to fit the pattern.
    if (m < 0 || day < 1 || yr < 2000) return 1;
    if (fname != nullptr) strcpy(fname, name);
    if (date != nullptr) {
        struct tm t{};
        // struct tm counts years from 1900 and months from 0, so the index into months can be used
        // as it is.
        t.tm_year = yr - 1900;
        t.tm_mon = m;
        t.tm_mday = day;
        // atoi stops at the first colon: "10:30:00" gives 10, so the time is exact only to the
        // hour.
        t.tm_hour = atoi(hrs);
        // A value of -1 leaves it to mktime to find out whether daylight saving time applies. The
        // result treats the listed time as local time.
        t.tm_isdst = -1;
        *date = mktime(&t);
    }
    // m is counted from 0, so January is written as 01. The text takes 11 bytes with its final
    // null, and the callers here provide 16.
    if (datestr != nullptr) sprintf(datestr, "%d-%02d-%02d", yr, m + 1, day);
    return 0;
}

void get_local_object_status(const char *fname, int role, const char **status, time_t remtime)
{
    *status = local_status(fname, role, remtime, nullptr);
}

// src must hold 96 bytes, which is why the text is first cut to 95. The label ends at the first
// "(", or at "--" when there is no "(": "World data (annual)" gives "World data".
void get_source_string(char *src, const char *descrip)
{
    std::string s = descrip ? std::string(descrip).substr(0, 95) : "";
    size_t cut = s.find('(');
    if (cut == std::string::npos) cut = s.find("--");
    if (cut != std::string::npos) s = s.substr(0, cut);
    g_strlcpy(src, tailstripped(s).c_str(), 96);
}

// Handles the waiting GTK events after setting the text, so that the new status is drawn even if
// the caller goes straight on to a blocking download, as open_remote_db_index does. A window
// without a status label is left alone.
void update_statusline(windata_t *vwin, const char *s)
{
    if (vwin == nullptr || vwin->status == nullptr) return;
    gchar *t = g_strdup_printf(_("Network status: %s"), s);
    gtk_label_set_text(GTK_LABEL(vwin->status), t);
    g_free(t);
    while (gtk_events_pending()) gtk_main_iteration();
}

void show_network_error(windata_t *vwin)
{
    // The core's last error is used without its final newline, and a general message stands in
    // when it is empty. The status line takes it if the window has one; otherwise, and for a null
    // window, a message box does.
    std::string msg = sikvo_errmsg_get();
    if (!msg.empty() && msg.back() == '\n') msg.pop_back();
    if (msg.empty()) msg = _("Error retrieving data from server");
    if (vwin != nullptr && vwin->status != nullptr) update_statusline(vwin, msg.c_str());
    else errbox(msg.c_str());
}

int populate_remote_db_list(windata_t *vwin, int *count)
{
    core_text text;
    int err = list_remote_dbs(&text.p);
    if (err) return fetch_failed(err, nullptr);
    std::vector<db_entry> all = read_db_listing(text.p);
    if (all.empty()) {
        errbox(_("No database files found"));
        return 1;
    }
    auto groups = db_groups(all);
    GtkTreeStore *store = GTK_TREE_STORE(model_of(vwin));
    // The old rows are cleared only once a usable listing has been read, so a failed refresh
    // leaves the window as it was.
    gtk_tree_store_clear(store);
    size_t g = 0;
    for (size_t i = 0; i < all.size(); i++) {
        // The groups are stored in ascending order, so it is enough to compare with the next one
        // not yet used.
        if (g < groups.size() && groups[g].first == i) {
            char src[96];
            get_source_string(src, all[i].descrip.c_str());
            GtkTreeIter parent;
            gtk_tree_store_append(store, &parent, nullptr);
            // A heading row has an empty name, so selecting it gives nothing to open or install.
            gtk_tree_store_set(store, &parent, 0, "", 1, src, 2, "", -1);
            for (size_t k = 0; k < groups[g].second; k++) append_db_row(store, &parent, all[i + k]);
            // The loop adds the last step itself: for the group {2, 4}, i becomes 5 and the next
            // round starts at 6.
            i += groups[g].second - 1;
            g++;
        } else {
            append_db_row(store, nullptr, all[i]);
        }
    }
    // Headings are not counted, only databases.
    if (count != nullptr) *count = (int) all.size();
    server_list_drag_source(vwin);
    return 0;
}

int populate_remote_func_list(windata_t *vwin, int filter)
{
    core_text text;
    int err = list_remote_function_packages(&text.p, filter);
    if (err) return fetch_failed(err, nullptr);
    GtkListStore *store = GTK_LIST_STORE(model_of(vwin));
    gtk_list_store_clear(store);
    std::vector<std::string> lines = lines_of(text.p);
    GtkTreeIter last;
    bool have_last = false;
    int n = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        // A dependency line follows the entry it belongs to and is stored in the row added last;
        // before the first row it is ignored.
        if (g_str_has_prefix(line.c_str(), "# depends(")) {
            size_t p = line.find(')');
            if (have_last && p != std::string::npos) {
                // The text after ")" is kept as a list of names separated by blanks: "# depends(2)
                // a b" gives "a b", which install_package takes apart again.
                gchar *deps = g_strstrip(g_strdup(line.substr(p + 1).c_str()));
                gtk_list_store_set(store, &last, SPK_DEPS, deps, -1);
                g_free(deps);
            }
            continue;
        }
        char fname[32], date[16];
        time_t when = 0;
        // An entry needs three more lines for its summary, version and author; one cut short at
        // the end of the listing is left out.
        if (read_remote_filetime(line.c_str(), fname, &when, date) != 0 || i + 3 >= lines.size()) continue;
        std::string file = fname, name = strip_ext(file);
        bool zip = g_str_has_suffix(fname, ".zip");
        std::string summary = text_of(lines[i + 1], true), version = text_of(lines[i + 2], false);
        std::string author = text_of(lines[i + 3], false);
        // Together with the loop's own step, this goes past the entry's three text lines.
        i += 3;
        // A zip package is looked for unpacked in a folder of its own: "x.zip" is searched as
        // "x/x.spk", while "x.spk" is searched under its own name.
        std::string local = zip ? name + G_DIR_SEPARATOR_S + name + ".spk" : file;
        const char *status = package_status(local, version, when);
        gtk_list_store_append(store, &last);
        gtk_list_store_set(store, &last, SPK_NAME, name.c_str(), SPK_VERSION, version.c_str(), SPK_DATE, date,
                           SPK_AUTHOR, author.c_str(), SPK_SUMMARY, summary.c_str(), SPK_STATUS, _(status),
                           SPK_ZIP, zip, SPK_DEPS, "", -1);
        have_last = true;
        n++;
    }
    if (n == 0) {
        warnbox(_("No function packages found"));
        return 1;
    }
    server_list_drag_source(vwin);
    return 0;
}

int populate_remote_data_pkg_list(windata_t *vwin, int *count)
{
    core_text text;
    int err = list_remote_data_packages(&text.p);
    if (err) return fetch_failed(err, nullptr);
    GtkListStore *store = GTK_LIST_STORE(model_of(vwin));
    gtk_list_store_clear(store);
    std::vector<std::string> lines = lines_of(text.p);
    int n = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        char fname[32], date[16];
        if (read_remote_filetime(lines[i].c_str(), fname, nullptr, date) != 0) continue;
        // Unlike read_db_listing, this takes the line after an entry as its description without
        // checking whether it is an entry.
        std::string descrip = i + 1 < lines.size() ? text_of(lines[++i], false) : "";
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, strip_ext(fname).c_str(), 1, descrip.c_str(), 2, date, -1);
        n++;
    }
    // The count is set before the empty case returns, so the caller gets a 0 with the error.
    if (count != nullptr) *count = n;
    if (n == 0) {
        warnbox(_("No data packages found"));
        return 1;
    }
    return 0;
}

int populate_addons_list(windata_t *vwin)
{
    int n = 0;
    const char **names = get_addon_names(&n);
    GtkListStore *store = GTK_LIST_STORE(model_of(vwin));
    // The download is offered once only. If add-on details are still missing after a successful
    // download, the function returns the error instead of asking again.
    bool offered = false;
    for (bool again = true; again;) {
        again = false;
        gtk_list_store_clear(store);
        for (int i = 0; i < n; i++) {
            char *date = nullptr, *summary = nullptr, *path = nullptr;
            int err = get_addon_basic_info(names[i], &date, &summary, &path);
            if (err) {
                if (offered) return err;
                offered = true;
                int r = maybe_download_addons(vwin_toplevel(vwin), nullptr, nullptr);
                if (r == 0) {
                    // After a download the list is built again from the start, as the rows added
                    // so far came from the earlier state.
                    again = true;
                    break;
                }
                // A result of 1 is reported as a network error; any other nonzero result returns
                // the lookup's error without a message.
                if (r == 1) show_network_error(nullptr);
                return r == 1 ? 1 : err;
            }
            GtkTreeIter iter;
            gtk_list_store_append(store, &iter);
            gtk_list_store_set(store, &iter, 0, names[i], 1, summary, 2, date, 3, path, -1);
            free(date);
            free(summary);
            free(path);
        }
    }
    // A failed lookup before the download may have left its error in the core, although the list
    // is now complete.
    sikvo_error_clear();
    return 0;
}

// The container is a single compressed stream: a 100-byte header with the sizes, then the index,
// the data and perhaps a codebook. No part can be reached before the one in front of it has been
// read, so the copying below must keep this order.
int ggz_extract(const char *ggzname)
{
    // the parts go to temporary names and replace the installed files
    // only when the whole container was read
    std::string idxname = switch_ext(ggzname, "idx"), binname = switch_ext(ggzname, "bin");
    gzFile gz = gzopen(ggzname, "rb");
    if (gz == nullptr) {
        file_read_errbox(ggzname);
        return ERR_FILE_OPEN;
    }
    std::vector<std::string> made = {idxname, binname};
    FILE *fidx = sikvo_fopen((idxname + ".new").c_str(), "wb");
    // The data file is opened only if the index file was, so a null fbin stands for a failure of
    // either.
    FILE *fbin = fidx ? sikvo_fopen((binname + ".new").c_str(), "wb") : nullptr;
    if (fbin == nullptr) {
        file_write_errbox(fidx ? binname.c_str() : idxname.c_str());
        if (fidx) fclose(fidx);
        g_remove((idxname + ".new").c_str());
        gzclose(gz);
        return ERR_FILE_OPEN;
    }
    // Only 100 bytes are read into this zeroed buffer, so the header always ends in a null for the
    // string functions below.
    std::vector<char> info(8192, '\0');
    int err = 0;
    ggz_parts parts;
    if (gzread(gz, info.data(), 100) != 100 || sscanf(info.data(), "%u\n%u", &parts.idx, &parts.bin) != 2) {
        fputs("Error reading info buffer: failed to get byte counts\n", stderr);
        fprintf(stderr, "bad infobuf:\n%s\n", info.data());
        err = 1;
    }
    FILE *fbook = nullptr;
    if (!err) {
        // The third line of the header describes the codebook: "1200\n50000\n800 x.pdf" gives an
        // index of 1200 bytes, data of 50000 and a PDF codebook of 800.
        const char *p = strchr(info.data(), '\n');
        p = p ? strchr(p + 1, '\n') : nullptr;
        // A missing third line or one without a number means that there is no codebook, which is
        // not an error.
        if (p != nullptr && sscanf(p + 1, "%u", &parts.book) != 1) parts.book = 0;
        parts.pdf = p != nullptr && strstr(p, ".pdf") != nullptr;
        if (parts.book > 0) {
            std::string bookname = switch_ext(ggzname, parts.pdf ? "pdf" : "cb");
            fbook = sikvo_fopen((bookname + ".new").c_str(), "wb");
            // The codebook is optional: if its file can't be opened, it is neither copied nor
            // renamed, and the database is installed without it.
            if (fbook) made.push_back(bookname);
        }
    }
    if (!err && !copy_part(gz, fidx, parts.idx)) {
        fputs("Error reading database info buffer\n", stderr);
        err = 1;
    }
    if (!err && !copy_part(gz, fbin, parts.bin)) {
        fputs("Error reading database data\n", stderr);
        err = 1;
    }
    if (!err && fbook && !copy_part(gz, fbook, parts.book)) {
        fputs("Error reading database codebook\n", stderr);
        err = 1;
    }
    // Buffered data may fail to reach the disk only at fclose, so its result counts. In the lines
    // below the call stands before "&& closed", or an earlier failure would leave a file open.
    bool closed = fclose(fidx) == 0;
    closed = fclose(fbin) == 0 && closed;
    if (fbook) closed = fclose(fbook) == 0 && closed;
    gzclose(gz);
    if (!err && !closed) err = 1;
    for (const std::string &f : made) {
        std::string tmp = f + ".new";
        // After an error every temporary file is removed instead of renamed. A failed rename sets
        // err too, so the files after it in the list are discarded as well.
        if (err || g_rename(tmp.c_str(), f.c_str()) != 0) {
            g_remove(tmp.c_str());
            if (!err) err = 1;
        }
    }
    return err;
}

void install_file_from_server(GtkWidget *, windata_t *vwin)
{
    if (vwin == nullptr) return;
    if (vwin->role == RemoteDB) {
        std::string name = selected_string(vwin, 0);
        if (name.empty()) {
            // Besides a missing selection, this catches the heading rows of the grouped list,
            // whose name is empty.
            errbox(_("Couldn't determine name of object to download"));
            return;
        }
        install_database(vwin, name);
    } else if (vwin->role == RemoteSpk) {
        install_package(vwin);
    } else if (vwin->role == REMOTE_DATA_PKGS) {
        install_collection(vwin);
    }
}

void pkg_info_from_server(GtkWidget *, windata_t *vwin)
{
    std::string name = selected_string(vwin, SPK_NAME);
    if (name.empty()) return;
    GtkTreeIter iter;
    gboolean zip = FALSE;
    if (selected_iter(vwin, &iter)) gtk_tree_model_get(model_of(vwin), &iter, SPK_ZIP, &zip, -1);
    // a fresh name of its own, so that two previews (or two instances)
    // never share a file
    gchar *tmp = g_strdup_printf("%sdltmp.%d.XXXXXX", sikvo_dotdir(), preview_counter++);
    int fd = g_mkstemp(tmp);
    if (fd < 0) {
        file_write_errbox(tmp);
        g_free(tmp);
        return;
    }
    // Only the reserved name is needed from here on, because the download writes to the file by
    // its path.
    close(fd);
    int err;
    {
        download_progress progress(vwin_toplevel(vwin), name.c_str());
        std::string file = name + (zip ? ".zip" : ".spk");
        // For a zip package a different call is used, which fetches the package's .spk content
        // rather than the whole archive.
        err = zip ? retrieve_remote_spk_content(file.c_str(), tmp) : retrieve_remote_function_package(file.c_str(), tmp, 0);
    }
    if (err) {
        show_network_error(nullptr);
    } else if (windata_t *w = display_function_package_data(name.c_str(), tmp, PKG_INFO_VIEW)) {
        // the window's file is the temporary copy: it goes with the window
        g_object_set_data_full(G_OBJECT(w->toplevel), "tmpfile", g_strdup(tmp), [](gpointer p) {
            // Runs when the window is destroyed. p is a separate copy of the name, so tmp itself
            // can be freed at the end of the function.
            g_remove((const char *) p);
            g_free(p);
        });
    } else {
        // No window took the file over, so nothing else would remove it.
        g_remove(tmp);
    }
    g_free(tmp);
}

void mark_server_package_installed(const char *name)
{
    windata_t *vwin = get_browser_for_role(RemoteSpk, nullptr);
    // Without an open server browser there is no row to update, which is a normal case.
    if (vwin == nullptr || name == nullptr) return;
    GtkTreeModel *model = model_of(vwin);
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        gchar *n = nullptr;
        gtk_tree_model_get(model, &iter, SPK_NAME, &n, -1);
        bool hit = n && strcmp(n, name) == 0;
        g_free(n);
        if (hit) {
            gtk_list_store_set(GTK_LIST_STORE(model), &iter, SPK_STATUS, _("Up to date"), -1);
            break;
        }
    }
}

// ---- the server database's index window ----

// Rows of a server index: a name line and its info line per series; the
// hidden column is 4 times the series' observation count.
void fill_remote_db_index(windata_t *vwin, const char *text)
{
    GtkListStore *store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(vwin->listbox)));
    std::vector<std::string> lines;
    for (std::string &l : lines_of(text)) {
        // Comment lines are dropped before the pairing; one left in would shift every later name
        // line onto an info line.
        if (!l.empty() && l[0] == '#') continue;
        lines.push_back(l.size() > 255 ? l.substr(0, 255) : l);
    }
    // An odd line at the end has no partner and is ignored.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        std::string name = tailstripped(lines[i]);
        for (char &c : name) if (c == '\t') c = ' ';
        // text_of cuts off the first two characters, so two blanks are put in front for it to
        // remove.
        if (!g_utf8_validate(name.c_str(), -1, nullptr)) name = text_of("  " + name, true);
        char vname[VNAMELEN] = "";
        // The name must begin with a letter. A bad pair ends the filling, since the lines after it
        // may be out of step; rows added before it stay. The width of 31 needs VNAMELEN to be at
        // least 32.
        if (sscanf(name.c_str(), "%31s", vname) != 1 || !g_ascii_isalpha(vname[0])) break;
        // The rest of the line without its leading blanks is the description: "X1   Some text"
        // gives "X1" and "Some text".
        std::string descrip = name.substr(strlen(vname));
        size_t d = descrip.find_first_not_of(' ');
        descrip = d == std::string::npos ? "" : descrip.substr(d);
        std::string info = tailstripped(lines[i + 1]);
        int nobs = 0;
        if (serinfo_problem(info.c_str(), vname, &nobs) != 0) break;
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, vname, 1, descrip.c_str(), 2, info.c_str(), 3, 4 * nobs, -1);
    }
}

namespace {

// The open index window of a server database (not a local file's).
windata_t *remote_db_window(const char *name)
{
    windata_t *w = get_browser_for_database(name);
    return w != nullptr && w->role == REMOTE_DB_INDEX ? w : nullptr;
}

} // namespace

// Needs vwin->vbox to exist already. It sets vwin->status, and from then on network errors for
// this window go to the label instead of a message box.
void add_network_status(windata_t *vwin)
{
    GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    vwin->status = gtk_label_new(_("Network status: OK"));
    gtk_label_set_xalign(GTK_LABEL(vwin->status), 0.0);
    gtk_box_pack_start(GTK_BOX(hbox), vwin->status, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vwin->vbox), hbox, FALSE, FALSE, 0);
}

// Returns 1 when a window for the database is on the screen, new or already open, and 0 after a
// failure.
int open_named_remote_db_index(const char *dbname)
{
    core_text text;
    int err = retrieve_remote_db_index(dbname, &text.p);
    if (err) {
        show_network_error(nullptr);
        return 0;
    }
    // The server may answer with a message in place of an index. The download itself has then
    // succeeded, so only the first 13 characters of the text tell.
    if (text.p != nullptr && strncmp(text.p, "Couldn't open", 13) == 0) {
        errbox(text.p);
        return 0;
    }
    if (windata_t *w = remote_db_window(dbname)) {
        gtk_window_present(GTK_WINDOW(w->toplevel));
        return 1;
    }
    // dbname is const, while the window function wants a writable string, hence the copy.
    std::string name = dbname;
    return make_db_index_window(REMOTE_DB_INDEX, &name[0], text.p, 0) == 0;
}

void open_remote_db_index(GtkWidget *, gpointer data)
{
    windata_t *browser = static_cast<windata_t *>(data);
    std::string name = selected_string(browser, 0);
    // A heading row has no name and ends the action before the status line changes.
    if (name.empty()) return;
    update_statusline(browser, _("Retrieving data..."));
    core_text text;
    if (retrieve_remote_db_index(name.c_str(), &text.p) != 0) {
        show_network_error(browser);
        return;
    }
    update_statusline(browser, "OK");
    // An open window is brought to the front rather than doubled; the text just fetched is then
    // dropped by its holder.
    if (windata_t *w = remote_db_window(name.c_str())) {
        gtk_window_present(GTK_WINDOW(w->toplevel));
        return;
    }
    make_db_index_window(REMOTE_DB_INDEX, &name[0], text.p, 0);
}

// ---- dragging from a server list onto a local one ----

namespace {

// The numbers 3 and 4 arrive as info at the drop and must match those in drag_file_from_server.
// Drags are kept within this process, the only place where the vwin_drag_src pointer means
// anything.
GtkTargetEntry server_targets[] = {
    {(gchar *) "remote_db_ptr", GTK_TARGET_SAME_APP, 3},
    {(gchar *) "remote_pkg_ptr", GTK_TARGET_SAME_APP, 4},
};

void forget_drag_source(GtkWidget *, windata_t *vwin)
{
    // A closed window must not remain the drag source, or a later drop would reach freed memory.
    if (vwin_drag_src == vwin) vwin_drag_src = nullptr;
}

} // namespace

void server_list_drag_source(windata_t *vwin)
{
    // The list functions call this after each filling. Without the mark, every refresh would
    // connect the handlers again, and one drag would run them several times.
    if (g_object_get_data(G_OBJECT(vwin->toplevel), "drag-connected") != nullptr) return;
    GtkTargetEntry *t = &server_targets[vwin->role == RemoteDB ? 0 : 1];
    gtk_drag_source_set(vwin->listbox, GDK_BUTTON1_MASK, t, 1, GDK_ACTION_COPY);
    g_signal_connect(vwin->listbox, "drag-data-get", G_CALLBACK(do_db_drag), vwin);
    g_signal_connect(vwin->toplevel, "destroy", G_CALLBACK(forget_drag_source), vwin);
    g_object_set_data(G_OBJECT(vwin->toplevel), "drag-connected", GINT_TO_POINTER(1));
}

void drag_file_from_server(guint info)
{
    if ((info != 3 && info != 4) || vwin_drag_src == nullptr) return;
    windata_t *src = vwin_drag_src;
    // The source is cleared before the installation, which can show dialogs and so handle further
    // events; another drop in the meantime finds nothing to install.
    vwin_drag_src = nullptr;
    // The kind of drag must agree with the source window's role, so a database drag can't start a
    // package installation.
    if ((info == 3 && src->role == RemoteDB) || (info == 4 && src->role == RemoteSpk)) {
        install_file_from_server(nullptr, src);
    }
}

void remote_window_handle_drag(GtkWidget *, GdkDragContext *, gint, gint, GtkSelectionData *data, guint info,
                               guint, gpointer)
{
    // The dropped data are only tested for null, as the source window is known from vwin_drag_src.
    if (data != nullptr && (info == 3 || info == 4)) drag_file_from_server(info);
}

void server_drop_target(windata_t *vwin)
{
    // The local list accepts only its own kind: databases for NativeDB, function packages for any
    // other role.
    GtkTargetEntry *t = &server_targets[vwin->role == NativeDB ? 0 : 1];
    gtk_drag_dest_set(vwin->listbox, GTK_DEST_DEFAULT_ALL, t, 1, GDK_ACTION_COPY);
    g_signal_connect(vwin->listbox, "drag-data-received", G_CALLBACK(remote_window_handle_drag), nullptr);
}
