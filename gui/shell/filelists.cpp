// Recent-file lists: the six most recent data files, sessions, scripts,
// function packages and working directories, their menu items and their
// sections in the settings file.
#include <cstring>
#include <string>
#include <unistd.h>
#include <glib/gi18n.h>

#include "filelists.h"
#include "sikvo/libsikvo.h"
#include "base_utils.h"
#include "fileselect.h"
#include "fncall.h"
#include "gui_utils.h"
#include "menustate.h"
#include "sikvo.h"

namespace {

constexpr int NLISTS = 5;
constexpr int PATHLEN = 1024;

// The text storage. A buffer's index says nothing about recency once entries have moved, so read
// the lists through the pointer arrays below.
char datalist[MAXRECENT][PATHLEN];
char sessionlist[MAXRECENT][PATHLEN];
char scriptlist[MAXRECENT][PATHLEN];
char spklist[MAXRECENT][PATHLEN];
char wdirlist[MAXRECENT][PATHLEN];

// The order of each list: pointer 0 is the most recent entry. Moving an
// entry permutes the pointers; the text stays in its buffer.
char *datap[MAXRECENT];
char *sessionp[MAXRECENT];
char *scriptp[MAXRECENT];
char *spkp[MAXRECENT];
char *wdirp[MAXRECENT];

// Merge ids of the menu items, indexed by position in the list and not by buffer; 0 means no item.
// Working directories have no menu and so no ids.
guint data_id[MAXRECENT];
guint session_id[MAXRECENT];
guint script_id[MAXRECENT];
guint spk_id[MAXRECENT];

const char *file_sections[NLISTS] = {
    "recent_data_files", "recent_session_files", "recent_script_files",
    "recent_spk_files", "recent_working_dirs",
};

struct list_menu {
    const char *path;
    const char *prefix;
};

// Indexed by list code. The prefix starts each action name, and open_file_from_filelist finds the
// list again by it, so the prefixes must differ from one another.
const list_menu list_menus[4] = {
    {"/menubar/File/OpenDataMenu/RecentData", "Data"},
    {"/menubar/File/SessionFiles/RecentSessions", "Session"},
    {"/menubar/File/ScriptFiles/RecentScripts", "Script"},
    {"/menubar/Packages/RecentSpks", "Spk"},
};

// Returns the pointer array itself, so callers reorder the list in place. NULL means an unknown
// code; a first element of NULL means that init_fileptrs has not run yet.
char **list_ptrs(int code)
{
    static char **ptrs[NLISTS] = {datap, sessionp, scriptp, spkp, wdirp};
    return code >= 0 && code < NLISTS ? ptrs[code] : nullptr;
}

// Unlike list_ptrs this has no range check: code must be 0 to 4.
char (*list_bufs(int code))[PATHLEN]
{
    static char (*bufs[NLISTS])[PATHLEN] = {datalist, sessionlist, scriptlist, spklist, wdirlist};
    return bufs[code];
}

guint *list_ids(int code)
{
    static guint *ids[4] = {data_id, session_id, script_id, spk_id};
    return code >= 0 && code < 4 ? ids[code] : nullptr;
}

bool have_menus(void)
{
    return mdata != nullptr && mdata->ui != nullptr;
}

// A path as comparable text: UTF-8, case-folded, '\' separators, no
// trailing separator. False when the locale text cannot be converted.
bool comparable_path(const char *s, std::string &out)
{
    gchar *u = nullptr;
    if (g_utf8_validate(s, -1, nullptr)) {
        u = g_strdup(s);
    } else {
        u = g_locale_to_utf8(s, -1, nullptr, nullptr, nullptr);
        if (u == nullptr) {
            return false;
        }
    }
    // Folding makes names that differ only in case compare equal, so "/tmp/A" and "\tmp\a" count
    // as one entry.
    gchar *f = g_utf8_casefold(u, -1);
    g_free(u);
    for (char *p = f; *p; p++) {
        if (*p == '/') {
            *p = '\\';
        }
    }
    trim_slash(f);
    out = f;
    g_free(f);
    return true;
}

// Takes the list's items out of the menu. Call it before the list changes: it pairs ids with
// entries by position and skips empty entries, so blanking the text first would leave the item in
// the menu.
void clear_files_list(int code)
{
    char **ptrs = list_ptrs(code);
    guint *ids = list_ids(code);
    if (ids == nullptr || !have_menus()) {
        return;
    }
    for (int i = 0; i < MAXRECENT; i++) {
        if (ptrs[i][0] != '\0' && ids[i] != 0) {
            gtk_ui_manager_remove_ui(mdata->ui, ids[i]);
        }
        ids[i] = 0;
    }
    gtk_ui_manager_ensure_update(mdata->ui);
}

// Underscores doubled so that the menu shows them literally.
std::string menu_label(int i, const char *path)
{
    gchar *base = g_path_get_basename(path);
    // Entry 0 with the path "/d/my_file" becomes "1. my__file".
    std::string label = std::to_string(i + 1) + ". ";
    for (const char *p = base; *p; p++) {
        label += *p;
        if (*p == '_') {
            label += '_';
        }
    }
    g_free(base);
    return label;
}

void open_file_from_filelist(GtkAction *action, gpointer);

void add_list_items(int code)
{
    char **ptrs = list_ptrs(code);
    guint *ids = list_ids(code);
    const list_menu &lm = list_menus[code];
    for (int i = 0; i < MAXRECENT && ptrs[i][0] != '\0'; i++) {
        // A name that is not valid UTF-8 is dropped from the list here, since the menu label and
        // tooltip need UTF-8.
        if (!g_utf8_validate(ptrs[i], -1, nullptr)) {
            fprintf(stderr, "%s %d: got corrupted filename\n", lm.path, i);
            ptrs[i][0] = '\0';
            continue;
        }
        // Gives names such as "Data 3", which open_file_from_filelist splits at the last space to
        // get back the list and the position.
        std::string aname = std::string(lm.prefix) + " " + std::to_string(i);
        std::string label = menu_label(i, ptrs[i]);
        GtkActionEntry entry = {aname.c_str(), nullptr, label.c_str(), nullptr, nullptr,
                                G_CALLBACK(open_file_from_filelist)};
        ids[i] = vwin_menu_add_item_unique(mdata, aname.c_str(), lm.path, &entry);
        // The UI manager builds its widgets lazily; without this update the lookup below could
        // miss the new item and its tooltip.
        gtk_ui_manager_ensure_update(mdata->ui);
        std::string wpath = std::string(lm.path) + "/" + aname;
        if (GtkWidget *w = gtk_ui_manager_get_widget(mdata->ui, wpath.c_str())) {
            // The label shows only the base name, so the tooltip carries the full path.
            gtk_widget_set_tooltip_text(w, ptrs[i]);
        }
    }
}

// Rebuilds the items of list code (0-3), or of all four with code 5.
void real_add_files_to_menus(int code)
{
    // Without a main window the lists still work, only no items are made. With one, the pointers
    // must be set up before this runs, as the loop reads the first entry of each list.
    if (!have_menus()) {
        return;
    }
    for (int c = 0; c < 4; c++) {
        if ((code == c || code == 5) && list_ptrs(c)[0][0] != '\0') {
            add_list_items(c);
        }
    }
}

// The last position at which the path occurs, or -1.
int find_in_list(char **ptrs, const char *path)
{
    int pos = -1;
    for (int i = 0; i < MAXRECENT; i++) {
        if (ptrs[i][0] != '\0' && fnamecmp(ptrs[i], path) == 0) {
            pos = i;
        }
    }
    return pos;
}

// Writes an absolute, normalized form of fname to out, which must hold PATHLEN bytes. If the
// working directory cannot be read or the result would be too long, the relative name is kept.
void full_path(const char *fname, char *out)
{
    if (g_path_is_absolute(fname)) {
        g_strlcpy(out, fname, PATHLEN);
    } else {
        char cwd[PATHLEN];
        // The margin of 3 leaves room for the added separator and the final NUL: at most 1021 + 1
        // + 1 = 1023 of 1024 bytes.
        if (getcwd(cwd, sizeof cwd) != nullptr && strlen(cwd) + strlen(fname) <= PATHLEN - 3) {
            slash_terminate(cwd);
            g_snprintf(out, PATHLEN, "%s%s", cwd, fname);
        } else {
            g_strlcpy(out, fname, PATHLEN);
        }
    }
    sikvo_normalize_path(out);
}

void open_file_from_filelist(GtkAction *action, gpointer)
{
    const char *name = gtk_action_get_name(action);
    const char *sp = strrchr(name, ' ');
    if (sp == nullptr) {
        return;
    }
    std::string prefix(name, sp - name);
    int i = atoi(sp + 1);
    for (int code = 0; code < 4; code++) {
        if (prefix != list_menus[code].prefix || i < 0 || i >= MAXRECENT) {
            continue;
        }
        // A copy, because a change to the lists during the open could overwrite the buffer behind
        // the pointer.
        std::string path = list_ptrs(code)[i];
        if (code == FILE_LIST_DATA) {
            set_tryfile(path.c_str());
            verify_open_data(nullptr, 0, FALSE);
        } else if (code == FILE_LIST_SCRIPT) {
            set_tryfile(path.c_str());
            do_open_script(TUVIK_SCRIPT_EDIT);
        } else if (code == FILE_LIST_SESSION) {
            set_tryfile(path.c_str());
            verify_open_session();
        } else {
            edit_specified_package(path.c_str());
        }
        return;
    }
}

} // namespace

int fnamecmp(const char *f1, const char *f2)
{
    std::string a, b;
    // a name that cannot be converted is taken as a different file, so
    // that no unrelated entry is moved or deleted
    if (!comparable_path(f1, a) || !comparable_path(f2, b)) {
        return 1;
    }
    return strcmp(a.c_str(), b.c_str());
}

// Points entry i of each list at buffer i, which discards any order built up since; the texts are
// left alone.
void init_fileptrs(void)
{
    for (int code = 0; code < NLISTS; code++) {
        char **ptrs = list_ptrs(code);
        for (int j = 0; j < MAXRECENT; j++) {
            ptrs[j] = list_bufs(code)[j];
        }
    }
}

const char *filelist_entry(int filetype, int i)
{
    char **ptrs = list_ptrs(filetype);
    if (ptrs == nullptr || i < 0 || i >= MAXRECENT || ptrs[0] == nullptr) {
        return nullptr;
    }
    return ptrs[i];
}

// Puts fname at the front of the list. With copy set, the full path is also written back to fname,
// which must then have room for MAXLEN bytes; this happens even for an unknown list code.
void mkfilelist(int filetype, char *fname, int copy)
{
    char path[PATHLEN];
    full_path(fname, path);
    if (copy) {
        g_strlcpy(fname, path, MAXLEN);
    }
    char **ptrs = list_ptrs(filetype);
    if (ptrs == nullptr) {
        return;
    }
    if (ptrs[0] == nullptr) {
        init_fileptrs();
    }
    int pos = find_in_list(ptrs, path);
    // Already the most recent entry, so list and menu can stay as they are.
    if (pos == 0) {
        return;
    }
    clear_files_list(filetype);
    if (pos < 0) {
        // A new path takes the first empty slot from 1 on, or the last one, whose oldest entry is
        // overwritten when the list is full. Slot 1 is right for an empty list too, as the
        // rotation below brings it to the front.
        pos = MAXRECENT - 1;
        for (int i = 1; i < MAXRECENT; i++) {
            if (ptrs[i][0] == '\0') {
                pos = i;
                break;
            }
        }
        g_strlcpy(ptrs[pos], path, PATHLEN);
    }
    // Rotates entries 0 to pos by one: with A B C and pos 2, the order becomes C A B. No text is
    // copied, and each buffer keeps exactly one pointer.
    char *slot = ptrs[pos];
    for (int i = pos; i > 0; i--) {
        ptrs[i] = ptrs[i - 1];
    }
    ptrs[0] = slot;
    if (filetype < 4) {
        real_add_files_to_menus(filetype);
    }
}

// Returns 1 if an entry was removed, otherwise 0. The name is compared as given, without the
// full_path step of mkfilelist, so pass an absolute path.
int delete_from_filelist(int filetype, const char *fname)
{
    char **ptrs = list_ptrs(filetype);
    if (ptrs == nullptr || ptrs[0] == nullptr) {
        return 0;
    }
    int pos = find_in_list(ptrs, fname);
    if (pos < 0) {
        return 0;
    }
    clear_files_list(filetype);
    // The entries behind pos move up and the emptied buffer goes to the end: A B C without B
    // becomes A C and a free slot. This keeps the used entries together at the front, where loops
    // stop at the first empty one.
    char *slot = ptrs[pos];
    for (int i = pos; i < MAXRECENT - 1; i++) {
        ptrs[i] = ptrs[i + 1];
    }
    slot[0] = '\0';
    ptrs[MAXRECENT - 1] = slot;
    if (filetype < 4) {
        real_add_files_to_menus(filetype);
    }
    return 1;
}

namespace {

void open_examples_dir(GtkAction *action, gpointer)
{
    file_selector_with_startdir(OPEN_ANY, gtk_action_get_name(action), mdata->toplevel);
}

// An item for each official add-on that brings examples: the action's
// name is the folder.
void add_addon_resources(void)
{
    int n = 0;
    const char **names = get_addon_names(&n);
    for (int i = 0; i < n; i++) {
        char *dir = get_addon_examples_dir(names[i]);
        // Add-ons without an examples folder get no item.
        if (dir == nullptr) {
            continue;
        }
        std::string label = std::string(names[i]) + "...";
        GtkActionEntry entry = {dir, nullptr, label.c_str(), nullptr, nullptr,
                                G_CALLBACK(open_examples_dir)};
        vwin_menu_add_item_unique(mdata, dir, "/menubar/File/AddonResources", &entry);
        free(dir);
    }
}

} // namespace

void add_files_to_menus(void)
{
    real_add_files_to_menus(5);
    if (have_menus()) {
        add_addon_resources();
    }
}

// The caller frees the list but not its strings, which belong to the list buffers or to GLib. It
// is never empty: the home directory stands in when there is no usable entry.
GList *get_working_dir_list(void)
{
    GList *list = nullptr;
    for (int i = 0; i < MAXRECENT && wdirp[i] != nullptr && wdirp[i][0] != '\0'; i++) {
        if (g_utf8_validate(wdirp[i], -1, nullptr)) {
            list = g_list_append(list, wdirp[i]);
        }
    }
    if (list == nullptr) {
        list = g_list_append(list, (gpointer) g_get_home_dir());
    }
    return list;
}

void rc_save_file_lists(FILE *fp)
{
    // Writes lines such as "recent_data_files0 /d/a", most recent first; the reader relies on that
    // order.
    for (int code = 0; code < NLISTS; code++) {
        char **ptrs = list_ptrs(code);
        for (int i = 0; i < MAXRECENT && ptrs[i] != nullptr; i++) {
            if (ptrs[i][0] != '\0') {
                fprintf(fp, "%s%d %s\n", file_sections[code], i, ptrs[i]);
            }
        }
    }
}

namespace {

// Files a settings line under its section; 1 when a path was taken.
int read_list_line(const char *line, int counts[])
{
    for (int code = 0; code < NLISTS; code++) {
        size_t n = strlen(file_sections[code]);
        if (strncmp(line, file_sections[code], n) != 0) {
            continue;
        }
        // Stripping removes the newline that fgets leaves at the end.
        gchar *s = g_strstrip(g_strdup(line));
        int got = 0;
        // The 2 covers the one-digit index and the space. For "recent_data_files0 /d/a" n is 17,
        // so the path starts at 19. The digit itself is not used: entries are filed in the order
        // read, and those beyond MAXRECENT are ignored.
        if (*s != '\0' && strlen(s) > n + 2 && counts[code] < MAXRECENT) {
            const char *path = s + n + 2;
            gchar *conv = g_utf8_validate(path, -1, nullptr)
                              ? nullptr
                              : g_locale_to_utf8(path, -1, nullptr, nullptr, nullptr);
            g_strlcpy(list_bufs(code)[counts[code]], conv != nullptr ? conv : path, PATHLEN);
            g_free(conv);
            counts[code]++;
            got = 1;
        }
        g_free(s);
        return got;
    }
    return 0;
}

} // namespace

// Replaces all lists with what the rest of fp holds and returns 1 if at least one path was taken.
// A non-NULL prev is handled as a line that comes before the rest of fp.
int rc_read_file_lists(FILE *fp, const char *prev)
{
    // items of lists read before go with them, so that the menus show
    // only what is read now
    for (int code = 0; code < 4 && datap[0] != nullptr; code++) {
        clear_files_list(code);
    }
    // After this, pointer i is buffer i again, so filling the buffers in file order restores the
    // saved recency order.
    init_fileptrs();
    for (int code = 0; code < NLISTS; code++) {
        for (int j = 0; j < MAXRECENT; j++) {
            list_bufs(code)[j][0] = '\0';
        }
    }
    int counts[NLISTS] = {0};
    int got = prev != nullptr ? read_list_line(prev, counts) : 0;
    char line[PATHLEN + 64];
    while (fgets(line, sizeof line, fp) != nullptr) {
        got |= read_list_line(line, counts);
    }
    real_add_files_to_menus(5);
    return got;
}
