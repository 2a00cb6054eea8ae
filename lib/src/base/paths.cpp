// Installation, dot and working directories, and the file helpers that
// every part of the library uses.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>
#include <ftw.h>
#include <unistd.h>
#include <fcntl.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/plot.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"
#include "base_internal.h"

namespace {

// Keeps one process-wide record of folders and outside programs, and builds the library's file
// lookup and file handling on it. The record is filled lazily: the getters for the installation,
// dot and working folders compute a value when it is still empty, so they work before
// sikvo_paths_init is called. Stored folders end in a slash, which lets callers append a name
// directly. Folders exist both as strings and as fixed-size copies in progs, and a change to the
// working folder has to reach both. Returned pointers refer to shared strings and can go stale
// when the folder is set again.
struct path_state {
    std::string home;      // installation data folder, ends in '/'
    std::string bindir;    // folder of the programs, ends in '/'
    std::string dotdir;
    std::string workdir;
    std::string scriptdir;
    sikvo_paths progs{};   // outside programs and the rest of the record
};

// The record is built on first use, so code that runs during static initialisation elsewhere can
// call in without depending on the order of construction.
path_state &paths()
{
    static path_state p;
    return p;
}

// An empty string stays empty and does not turn into "/", so the emptiness tests in the getters
// keep working and an unset folder cannot become the root.
std::string with_slash(std::string s)
{
    if (!s.empty() && s.back() != '/') {
        s += '/';
    }
    return s;
}

// <prefix>/bin/program gives <prefix>/share/sikvo/.
void find_installation(path_state &p)
{
    char buf[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length. If the
    // link can't be read, "." stands in for the program, and the results are "./" and
    // "./share/sikvo/".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = (n > 0) ? std::string(buf, (size_t) n) : std::string();
    // Each dirname call removes one level: /usr/bin/sikvo gives /usr/bin and then /usr, so home
    // becomes /usr/share/sikvo/.
    gchar *bindir = g_path_get_dirname(exe.empty() ? "." : exe.c_str());
    gchar *prefix = g_path_get_dirname(bindir);
    p.bindir = with_slash(bindir);
    p.home = with_slash(std::string(prefix) + "/share/sikvo");
    g_free(prefix);
    g_free(bindir);
}

void default_dirs(path_state &p)
{
    const char *home = g_get_home_dir();
    p.dotdir = with_slash(std::string(home) + "/.sikvo");
    // A working folder that was already chosen is kept, so sikvo_paths_init can run after
    // set_workdir without undoing it.
    if (p.workdir.empty()) {
        p.workdir = with_slash(std::string(home) + "/sikvo");
    }
}

// A folder that exists already counts as success. Missing parents are created too, with the mode
// narrowed by the process umask.
bool ensure_dir(const std::string &dir)
{
    return g_mkdir_with_parents(dir.c_str(), 0755) == 0;
}

} // namespace

// Resolves the folders first and then copies them into progs, so that sikvo_get_paths hands out a
// filled record. The dot folder is created here; the working folder is just named, and set_workdir
// is what creates one.
void sikvo_paths_init(void)
{
    path_state &p = paths();
    if (p.home.empty()) {
        find_installation(p);
    }
    default_dirs(p);
    ensure_dir(p.dotdir);
    g_strlcpy(p.progs.sikvodir, p.home.c_str(), MAXLEN);
    g_strlcpy(p.progs.workdir, p.workdir.c_str(), MAXLEN);
}

// Looks up the installation again even when home is already set, unlike sikvo_home.
void win32_set_sikvodir(void)
{
    find_installation(paths());
}

const char *sikvo_home(void)
{
    path_state &p = paths();
    if (p.home.empty()) {
        find_installation(p);
    }
    return p.home.c_str();
}

const char *sikvo_bindir(void)
{
    // Called for its side effect: while home is still empty, find_installation fills bindir in the
    // same pass.
    sikvo_home();
    return paths().bindir.c_str();
}

const char *sikvo_binbase(void)
{
    // The static string keeps the result alive after the return, but each call rebuilds it, so a
    // caller that needs the value for longer should copy it.
    static std::string s;
    s = std::string(sikvo_home()) + "db/";
    return s.c_str();
}

const char *sikvo_dotdir(void)
{
    path_state &p = paths();
    if (p.dotdir.empty()) {
        default_dirs(p);
        ensure_dir(p.dotdir);
    }
    return p.dotdir.c_str();
}

const char *sikvo_workdir(void)
{
    path_state &p = paths();
    if (p.workdir.empty()) {
        default_dirs(p);
    }
    return p.workdir.c_str();
}

const char *maybe_get_default_workdir(void)
{
    return nullptr;
}

// The folder is created if needed and tested before anything is stored, so a failure leaves the
// previous one in force. Null and empty names are refused.
static int set_workdir(const char *dir)
{
    if (dir == nullptr || *dir == '\0') {
        sikvo_errmsg_set("Working directory: no name was given");
        return ERR_INVALID_ARG;
    }
    std::string d = with_slash(dir);
    if (!ensure_dir(d) || !sikvo_isdir(d.c_str())) {
        sikvo_errmsg_sprintf("Couldn't use '%s' as working directory", dir);
        return ERR_FILE_OPEN;
    }
    path_state &p = paths();
    // Both sides carry the final slash by now, so "/a/b" and "/a/b/" count as the same folder and
    // cause no notice.
    bool changed = (d != p.workdir);
    p.workdir = d;
    g_strlcpy(p.progs.workdir, d.c_str(), MAXLEN);
    if (changed) {
        // The notice goes out after both copies are updated, so a listener that asks for the
        // working folder gets the new one.
        notify_workdir_changed(p.workdir.c_str());
    }
    return 0;
}

// The two folders are created on demand and can fail. The program entries are copied without any
// check that they exist, and are cut to fit MAXLEN.
int sikvo_set_path_by_name(const char *name, const char *value)
{
    if (name == nullptr || value == nullptr) {
        return ERR_INVALID_ARG;
    }
    if (strcmp(name, "workdir") == 0) {
        return set_workdir(value);
    } else if (strcmp(name, "dotdir") == 0) {
        std::string d = with_slash(value);
        if (!ensure_dir(d)) {
            sikvo_errmsg_sprintf("Couldn't create directory '%s'", value);
            return ERR_FILE_OPEN;
        }
        paths().dotdir = d;
        return 0;
    } else if (strcmp(name, "x12a") == 0) {
        g_strlcpy(paths().progs.x12a, value, MAXLEN);
        return 0;
    } else if (strcmp(name, "tramo") == 0) {
        g_strlcpy(paths().progs.tramo, value, MAXLEN);
        return 0;
    } else if (strcmp(name, "mpiexec") == 0) {
        g_strlcpy(paths().progs.mpiexec, value, MAXLEN);
        return 0;
    } else if (strcmp(name, "mpi_hosts") == 0) {
        g_strlcpy(paths().progs.mpi_hosts, value, MAXLEN);
        return 0;
    }
    sikvo_errmsg_sprintf("%s: unknown path name", name);
    return ERR_INVALID_ARG;
}

// Takes over a whole record and writes the working folder in effect back into it. An empty
// sikvodir, pngfont or workdir means no change to that setting, while the other program fields are
// copied even when empty.
int sikvo_set_paths(sikvo_paths *pp)
{
    if (pp == nullptr) {
        return ERR_INVALID_ARG;
    }
    path_state &p = paths();
    // The requested folder is put aside first, because set_workdir writes to the shared record and
    // the caller's field is overwritten at the end.
    char workdir[MAXLEN];
    g_strlcpy(workdir, pp->workdir, MAXLEN);
    p.progs = *pp;
    if (*pp->sikvodir) {
        p.home = with_slash(pp->sikvodir);
    }
    // Stores the form with the final slash, or the detected folder when the caller gave none.
    g_strlcpy(p.progs.sikvodir, sikvo_home(), MAXLEN);
    if (*pp->pngfont) {
        set_sikvo_png_font(pp->pngfont);
    }
    int err = 0;
    if (*workdir) {
        err = set_workdir(workdir);
    }
    // If the request was refused, the caller finds the earlier folder here and not the one that
    // failed.
    g_strlcpy(pp->workdir, sikvo_workdir(), MAXLEN);
    return err;
}

int sikvo_update_paths(sikvo_paths *pp, sikvo_opt opt)
{
    (void) opt;
    return sikvo_set_paths(pp);
}

// Gives the live record and no snapshot, so later changes show through the pointer.
const sikvo_paths *sikvo_get_paths(void)
{
    return &paths().progs;
}

// The result is newly allocated and is freed with g_free. A null name gives the dot folder itself.
char *sikvo_make_dotpath(const char *name)
{
    return g_strdup_printf("%s%s", sikvo_dotdir(), name ? name : "");
}

// Joins pieces with one slash between them; the argument list must end in a null pointer and buf
// must hold MAXLEN bytes. "/usr/", "/share", "sikvo" gives "/usr/share/sikvo". Empty pieces are
// skipped, and the first non-empty one keeps its leading slash, so absolute paths stay absolute.
// The result is assembled apart from buf, so buf may also be one of the pieces.
char *sikvo_build_path(char *buf, const char *first, ...)
{
    std::string out;
    va_list ap;
    va_start(ap, first);
    for (const char *s = first; s != nullptr; s = va_arg(ap, const char *)) {
        if (*s == '\0') {
            continue;
        }
        if (!out.empty() && out.back() != '/') {
            out += '/';
        }
        if (!out.empty() && *s == '/') {
            s++;
        }
        out += s;
    }
    va_end(ap);
    g_strlcpy(buf, out.c_str(), MAXLEN);
    return buf;
}

// Accepts a folder or a script's own path: what isn't an existing folder is taken as a file, so
// "/a/run.inp" gives "/a/". Null or empty takes the script folder out of the search.
void sikvo_set_script_dir(const char *dir)
{
    if (dir == nullptr || *dir == '\0') {
        paths().scriptdir.clear();
        return;
    }
    if (sikvo_isdir(dir)) {
        paths().scriptdir = with_slash(dir);
    } else {
        gchar *d = g_path_get_dirname(dir);
        paths().scriptdir = with_slash(d);
        g_free(d);
    }
}

const char *sikvo_script_dir(void)
{
    return paths().scriptdir.c_str();
}

// Asking for a regular file keeps a folder of the same name from ending the search in
// get_full_filename.
static bool readable(const std::string &f)
{
    return !f.empty() && g_file_test(f.c_str(), G_FILE_TEST_IS_REGULAR) &&
        g_access(f.c_str(), R_OK) == 0;
}

// The search rules: the name itself when absolute; else the running
// script's folder, the working directory, the current directory and the
// installation's collections; with OPT_I package files, with OPT_S
// scripts, and the usual suffix tried when the name has none.
int get_full_filename(const char *fname, char *fullname, sikvo_opt opt)
{
    if (fname == nullptr || *fname == '\0') {
        sikvo_errmsg_set("No file name was given");
        return ERR_FILE_OPEN;
    }
    std::string name = fname;
    // Just "~" and "~/..." are expanded; a form such as "~name" is kept as an ordinary file name.
    if (name[0] == '~' && (name.size() == 1 || name[1] == '/')) {
        name = std::string(g_get_home_dir()) + name.substr(1);
    }
    // The empty suffix comes first, so within one folder the name as given wins over a completed
    // one.
    std::vector<std::string> suffixes = {""};
    gchar *base = g_path_get_basename(name.c_str());
    // The dot is looked for in the last component alone, so "v1.2/sales" still gets suffixes.
    bool has_dot = strchr(base, '.') != nullptr;
    g_free(base);
    if (!has_dot) {
        if (opt & OPT_I) {
            suffixes.push_back(".spk");
            suffixes.push_back(".inp");
        } else if (opt & OPT_S) {
            suffixes.push_back(".inp");
        } else {
            suffixes.push_back(".sdx");
            suffixes.push_back(".sdxb");
            suffixes.push_back(".csv");
        }
    }
    std::vector<std::string> dirs;
    if (g_path_is_absolute(name.c_str())) {
        // An empty folder leaves the absolute name intact when the parts are joined below.
        dirs.push_back("");
    } else {
        const char *sd = sikvo_script_dir();
        if (*sd) dirs.push_back(sd);
        dirs.push_back(sikvo_workdir());
        gchar *cwd = g_get_current_dir();
        dirs.push_back(with_slash(cwd));
        g_free(cwd);
        std::string h = sikvo_home();
        if (opt & OPT_I) {
            // a package may live in a folder of its own name
            std::string stem = name;
            // "abc.spk" becomes "abc", which adds functions/abc/ to the search. The length test
            // leaves a bare ".spk" as it is, since cutting it would leave no folder name.
            if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".spk") == 0) stem.resize(stem.size() - 4);
            // The user's own functions folder precedes the installed one, so a personal copy of a
            // package wins.
            for (const std::string &f : {std::string(sikvo_dotdir()) + "functions/", h + "functions/"}) {
                dirs.push_back(f);
                if (stem.find('/') == std::string::npos) dirs.push_back(f + stem + "/");
            }
        } else if (opt & OPT_S) {
            dirs.push_back(h + "scripts/");
            dirs.push_back(h + "scripts/sikvo/");
        } else {
            // the installation's own collection is found by plain name
            dirs.push_back(h + "data/");
            dirs.push_back(h + "data/sikvo/");
        }
    }
    // Folders are the outer loop, so a completed name in an earlier folder beats an exact match in
    // a later one: sales.csv beside the script is taken before sales in the working folder.
    for (const auto &d : dirs) {
        for (const auto &sfx : suffixes) {
            std::string f = d + name + sfx;
            if (readable(f)) {
                g_strlcpy(fullname, f.c_str(), MAXLEN);
                return 0;
            }
        }
    }
    g_strlcpy(fullname, name.c_str(), MAXLEN);
    sikvo_errmsg_sprintf("Couldn't find %s", fname);
    return ERR_FILE_OPEN;
}

// Rewrites the name in place, so the buffer must hold MAXLEN bytes and not just the present text.
// The joined path is built separately, because source and target would overlap.
void sikvo_maybe_prepend_dir(char *fname)
{
    if (fname == nullptr || *fname == '\0' || g_path_is_absolute(fname)) {
        return;
    }
    std::string f = std::string(sikvo_workdir()) + fname;
    g_strlcpy(fname, f.c_str(), MAXLEN);
}

void sikvo_maybe_switch_dir(char *fname)
{
    if (fname == nullptr || *fname == '\0') {
        return;
    }
    if (fname[0] == '~' && fname[1] == '/') {
        // Skipping the "~" alone keeps the slash: "~/x.csv" with the home folder /home/u becomes
        // /home/u/x.csv.
        std::string f = std::string(g_get_home_dir()) + (fname + 1);
        g_strlcpy(fname, f.c_str(), MAXLEN);
    } else {
        sikvo_maybe_prepend_dir(fname);
    }
}

// Changes the process's current directory and leaves the library's working folder as it was.
int sikvo_chdir(const char *path)
{
    if (path == nullptr || g_chdir(path) != 0) {
        sikvo_errmsg_sprintf("Couldn't change to directory %s", path ? path : "");
        return ERR_FILE_OPEN;
    }
    return 0;
}

FILE *sikvo_fopen(const char *fname, const char *mode)
{
    if (fname == nullptr || mode == nullptr) {
        return nullptr;
    }
    return g_fopen(fname, mode);
}

// Tries out an open without lasting effect. An existing file is opened with "a" in place of a
// writing mode, because "w" would empty it; a file that the test itself created is removed again.
int sikvo_test_fopen(const char *fname, const char *mode)
{
    if (fname == nullptr || mode == nullptr) {
        return ERR_FILE_OPEN;
    }
    bool writing = strchr(mode, 'w') != nullptr;
    // Has to be asked before the open, which may create the file.
    bool existed = g_file_test(fname, G_FILE_TEST_EXISTS);
    FILE *fp = g_fopen(fname, writing && existed ? "a" : mode);
    if (fp == nullptr) {
        return errno ? errno : ERR_FILE_OPEN;
    }
    fclose(fp);
    if (writing && !existed) {
        g_remove(fname);
    }
    return 0;
}

int sikvo_remove(const char *path)
{
    return (path && g_remove(path) == 0) ? 0 : -1;
}

int sikvo_rename(const char *oldpath, const char *newpath)
{
    if (oldpath == nullptr || newpath == nullptr || g_rename(oldpath, newpath) != 0) {
        sikvo_errmsg_sprintf("Couldn't rename %s to %s", oldpath ? oldpath : "",
                             newpath ? newpath : "");
        return ERR_FILE_OPEN;
    }
    return 0;
}

// Reads the source completely into memory before writing, so an unreadable source leaves the
// target alone. The length is passed along, so data with null bytes is copied whole. The name
// check catches just identical spellings.
int sikvo_copy_file(const char *src, const char *dest)
{
    gchar *text = nullptr;
    gsize len = 0;
    if (src == nullptr || dest == nullptr || strcmp(src, dest) == 0) {
        return ERR_INVALID_ARG;
    }
    if (!g_file_get_contents(src, &text, &len, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't open %s", src);
        return ERR_FILE_OPEN;
    }
    int err = sikvo_write_file_atomic(dest, text, len);
    g_free(text);
    return err;
}

int sikvo_mkdir(const char *path)
{
    if (path == nullptr) {
        return -1;
    }
    if (sikvo_isdir(path)) {
        return 0;
    }
    return g_mkdir_with_parents(path, 0755) == 0 ? 0 : -1;
}

int sikvo_isdir(const char *path)
{
    return path && g_file_test(path, G_FILE_TEST_IS_DIR);
}

int sikvo_file_exists(const char *path)
{
    return path && g_file_test(path, G_FILE_TEST_EXISTS);
}

int sikvo_stat(const char *path, struct stat *buf)
{
    if (path == nullptr || g_stat(path, (GStatBuf *) buf) != 0) {
        return errno == ENOENT ? ENOENT : (errno ? errno : 1);
    }
    return 0;
}

GDir *sikvo_opendir(const char *path)
{
    return path ? g_dir_open(path, 0, nullptr) : nullptr;
}

// A nonzero result stops the nftw walk, so the first entry that can't be removed makes
// sikvo_deltree fail with the rest still in place.
static int remove_entry(const char *fpath, const struct stat *, int, struct FTW *)
{
    return remove(fpath);
}

// FTW_DEPTH makes the walk report a folder after its contents, which is needed because remove
// takes a folder only when it is empty. Empty paths and "/" are refused up front.
int sikvo_deltree(const char *path)
{
    if (path == nullptr || *path == '\0' || strcmp(path, "/") == 0) {
        return ERR_INVALID_ARG;
    }
    // FTW_PHYS: never follow a link out of the tree being removed.
    return nftw(path, remove_entry, 16, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : ERR_FILE_OPEN;
}

// Zero means writable, so the result must not be read as a truth value.
int sikvo_write_access(const char *path)
{
    return (path && g_access(path, W_OK) == 0) ? 0 : 1;
}

// The template must be a writable array containing XXXXXX, since g_mkstemp puts the name it really
// used there. The stream takes over the descriptor, so fclose on it closes both.
FILE *sikvo_mktemp(char *tmpl, const char *mode)
{
    if (tmpl == nullptr) {
        return nullptr;
    }
    int fd = g_mkstemp(tmpl);
    if (fd < 0) {
        return nullptr;
    }
    FILE *fp = fdopen(fd, mode ? mode : "w");
    if (fp == nullptr) {
        close(fd);
    }
    return fp;
}

// The prefix ends in a slash, so a neighbour such as "data2/" does not match "data/".
int has_system_prefix(const char *path, int kind)
{
    if (path == nullptr) {
        return 0;
    }
    std::string prefix = sikvo_home();
    prefix += (kind == 3) ? "scripts/" : "data/";
    return strncmp(path, prefix.c_str(), prefix.size()) == 0;
}

const char *appdata_path(void)
{
    return g_get_user_config_dir();
}

const char *program_files_path(void)
{
    return "/usr";
}

// Null says that the installation has no such file; otherwise the caller frees the name with
// g_free.
char *get_sikvonet_filename(void)
{
    char *f = g_strdup_printf("%ssikvonet.txt", sikvo_home());
    if (!g_file_test(f, G_FILE_TEST_IS_REGULAR)) {
        g_free(f);
        return nullptr;
    }
    return f;
}

namespace {

const char *helpfile_name(int kind)
{
    return kind == 1 ? "funcref.txt" : kind == 2 ? "guiref.txt" : "cmdref.txt";
}

// The installed translation of a help text for the user's language, or
// NULL: help/<language>/<name>, English having no folder of its own.
char *translated_helpfile(int kind)
{
    const char *const *langs = g_get_language_names();
    // The user's first preference alone is considered. "de_DE.UTF-8" is cut to "de", which leads
    // to help/de/cmdref.txt for the default kind.
    const char *lang = langs != nullptr ? langs[0] : nullptr;
    if (lang == nullptr || strlen(lang) < 2 || strcmp(lang, "C") == 0 ||
        strcmp(lang, "POSIX") == 0 || strncmp(lang, "en", 2) == 0) {
        return nullptr;
    }
    char code[3] = {lang[0], lang[1], '\0'};
    char *path = g_strdup_printf("%shelp/%s/%s", sikvo_home(), code, helpfile_name(kind));
    if (!g_file_test(path, G_FILE_TEST_IS_REGULAR)) {
        g_free(path);
        return nullptr;
    }
    return path;
}

} // namespace

// The console and the GUI read the same texts.
char *helpfile_path(int kind, int, int english)
{
    char *tr = english ? nullptr : translated_helpfile(kind);
    return tr != nullptr ? tr : g_strdup_printf("%shelp/%s", sikvo_home(), helpfile_name(kind));
}

int using_translated_helpfile(int kind)
{
    char *tr = translated_helpfile(kind);
    g_free(tr);
    return tr != nullptr;
}

void show_paths(void)
{
    printf("sikvo: using these basic search paths:\n");
    printf("sikvodir: %s\n", sikvo_home());
    printf("workdir: %s\n", sikvo_workdir());
    printf("dotdir: %s\n", sikvo_dotdir());
    printf("gnuplot: %s\n", "gnuplot");
}

int sikvo_write_file_atomic(const char *path, const char *text, size_t len)
{
    GError *gerr = nullptr;
    if (path == nullptr) {
        return ERR_INVALID_ARG;
    }
    // g_file_set_contents writes a temporary file beside the target and
    // renames it, so a failure or a kill leaves the old file whole.
    if (!g_file_set_contents(path, text ? text : "", (gssize) len, &gerr)) {
        // The message is copied into the error text before the GError that owns it is freed.
        sikvo_errmsg_sprintf("Couldn't write to %s: %s", path, gerr->message);
        g_error_free(gerr);
        return ERR_FILE_OPEN;
    }
    return 0;
}

// ---- the registry stand-in: a key file in the user's config folder ----

static std::string registry_file(void)
{
    return std::string(g_get_user_config_dir()) + "/sikvo/registry.ini";
}

// Returns 1 when the file, the section or the key is missing, and then leaves buf alone, so a
// caller can put a default there beforehand.
int read_reg_val(int root, const char *section, const char *key, char *buf, int bufsize)
{
    (void) root;
    GKeyFile *kf = g_key_file_new();
    int err = 1;
    if (g_key_file_load_from_file(kf, registry_file().c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar *v = g_key_file_get_string(kf, section, key, nullptr);
        if (v != nullptr) {
            g_strlcpy(buf, v, (gsize) bufsize);
            g_free(v);
            err = 0;
        }
    }
    g_key_file_free(kf);
    return err;
}

// The whole key file is read, changed in one place and written back, so other sections and
// comments survive. On the first write there is nothing to load and the empty key file is used as
// it stands.
int write_reg_val(int root, const char *section, const char *key, const char *value)
{
    (void) root;
    std::string f = registry_file();
    GKeyFile *kf = g_key_file_new();
    g_key_file_load_from_file(kf, f.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_key_file_set_string(kf, section, key, value ? value : "");
    gsize len = 0;
    gchar *data = g_key_file_to_data(kf, &len, nullptr);
    gchar *dir = g_path_get_dirname(f.c_str());
    // The folder must exist before the atomic write, which puts its temporary file there.
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    int err = sikvo_write_file_atomic(f.c_str(), data, len);
    g_free(data);
    g_key_file_free(kf);
    return err;
}

const char *sikvo_tramo(void) { return paths().progs.tramo; }
const char *sikvo_x12_arima(void) { return paths().progs.x12a; }

// The programs run in folders of their own beneath the dot directory.
const char *sikvo_tramo_dir(void)
{
    static std::string d;
    d = std::string(sikvo_dotdir()) + "tramo" G_DIR_SEPARATOR_S;
    return d.c_str();
}

const char *sikvo_x12_arima_dir(void)
{
    static std::string d;
    d = std::string(sikvo_dotdir()) + "x13" G_DIR_SEPARATOR_S;
    return d.c_str();
}

// Judges by the program's file name in lower case and ignores its folders: "/opt/x13/x12a" gives
// 0, "/opt/bin/X13as" gives 1.
int sikvo_x12_is_x13(void)
{
    gchar *base = g_path_get_basename(sikvo_x12_arima());
    gchar *low = g_ascii_strdown(base, -1);
    int x13 = strstr(low, "x13") != nullptr;
    g_free(low);
    g_free(base);
    return x13;
}

// Returns 1 when the program can be found and run; an empty setting counts as absent and is not
// searched for.
int check_for_program(const char *prog)
{
    if (prog == nullptr || *prog == '\0') {
        return 0;
    }
    gchar *p = g_find_program_in_path(prog);
    int ok = p != nullptr;
    g_free(p);
    return ok;
}
