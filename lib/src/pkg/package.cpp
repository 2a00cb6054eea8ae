// The loaded packages: loading with dependencies, finding, unloading,
// installed files and search folders, needs of a package, and the
// sample guard of package calls.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/datafiles.h"
#include "sikvo/strutils.h"
#include "pkg_internal.h"
#include "../tuvik/ufunc_internal.h"

namespace {

// Owns the record of each loaded package. Code elsewhere holds raw pointers to these records, in
// ufunc::pkg for one, so a record may leave only after its functions are released, as pkg_unload
// does. The records sit behind unique_ptr, so those pointers survive when the vector grows.
// pkg_enter drops an older package of the same name before adding a new one, which keeps names
// unique here.
std::vector<std::unique_ptr<function_package>> loaded;

// The names of the packages being loaded now, outermost first, so that
// a circular dependency is told apart from a missing one.
std::vector<std::string> loading;

// Read when a pkg_sample_guard is built, so a change affects later guards and not one already in
// place.
bool full_access = false;

// Makes a name absolute against the current directory and resolves "." and ".." without following
// symbolic links. Loaded packages are matched by this text, so two links to one file count as
// different files.
std::string canonical(const char *fname)
{
    gchar *c = g_canonicalize_filename(fname, nullptr);
    std::string s = c;
    g_free(c);
    return s;
}

// The result has no trailing slash, unlike the folders from get_plausible_search_dirs, so callers
// add their own.
std::string dir_of(const std::string &path)
{
    gchar *d = g_path_get_dirname(path.c_str());
    std::string s = d;
    g_free(d);
    return s;
}

bool readable(const std::string &f)
{
    return g_file_test(f.c_str(), G_FILE_TEST_IS_REGULAR) && g_access(f.c_str(), R_OK) == 0;
}

// The installed file of name in one "functions" folder: kind 1 in its own
// subfolder, 2 at the top level, 0 either.
std::string installed_in(const std::string &dir, const std::string &name, int kind)
{
    // dir must end in a slash, as it is joined to the name directly. With kind 0 the subfolder is
    // tried first: for "foo", foo/foo.spk wins over foo.spk.
    std::string sub = dir + name + "/" + name + ".spk";
    std::string top = dir + name + ".spk";
    if (kind != 2 && readable(sub)) return sub;
    if (kind != 1 && readable(top)) return top;
    return "";
}

int load_with_depends(const char *fname, PRN *prn, std::vector<function_package *> &added,
                      function_package **out);

// Loads what pkg depends on and isn't loaded yet, calling load_with_depends for each, which in
// turn comes back here for the next level. Packages brought in are appended to added, and stay
// loaded on failure; load_XML_functions_file takes them out again.
int load_depends(const function_package &pkg, PRN *prn, std::vector<function_package *> &added)
{
    for (const std::string &dep : pkg.depends) {
        // Tested before the lookup among loaded packages, because a package still being loaded
        // isn't entered yet and would otherwise be read again without end. If A needs B and B
        // needs A, loading holds A and B when A comes up again, and the message ends in "A -> B ->
        // A".
        if (std::find(loading.begin(), loading.end(), dep) != loading.end()) {
            std::string chain;
            for (const std::string &n : loading) chain += n + " -> ";
            sikvo_errmsg_sprintf("%s: circular dependency: %s%s", pkg.name.c_str(), chain.c_str(),
                                 dep.c_str());
            return E_GENERIC;
        }
        if (get_function_package_by_name(dep.c_str()) != nullptr) continue;
        // A copy beside the dependent package's own file is preferred to one in the search
        // folders.
        std::string path = readable(dir_of(pkg.fname) + "/" + dep + ".spk")
            ? dir_of(pkg.fname) + "/" + dep + ".spk" : pkg_find_installed(dep);
        if (path.empty()) {
            sikvo_errmsg_sprintf("%s needs the package %s, which was not found", pkg.name.c_str(),
                                 dep.c_str());
            return E_GENERIC;
        }
        function_package *dp = nullptr;
        int err = load_with_depends(path.c_str(), prn, added, &dp);
        if (err) {
            // Each level puts its own name in front, so a failure deep down reads as a path from
            // the outermost package: "A needs B: B needs the package C, which was not found".
            std::string m = pkg.name + " needs " + dep + ": " + sikvo_errmsg_get();
            sikvo_errmsg_set(m.c_str());
            return err;
        }
    }
    return 0;
}

// Reads one package file, loads its dependencies and then enters the package itself, so a
// dependency is in place before the package that needs it. On success *out is the loaded record,
// whether it was there before or is new.
int load_with_depends(const char *fname, PRN *prn, std::vector<function_package *> &added,
                      function_package **out)
{
    // A package that was loaded already isn't put in added, so undoing a failed load leaves it
    // alone.
    if (function_package *p = pkg_find_loaded_by_file(fname)) {
        *out = p;
        return 0;
    }
    pkg_parsed parsed;
    int err = pkg_read_file(fname, parsed);
    if (err) return err;
    function_package &pkg = *parsed.pkg;
    // load_depends compares the names asked for, while this compares the name found inside the
    // file. It catches a cycle where a file carries another package name than its file name
    // suggests.
    if (std::find(loading.begin(), loading.end(), pkg.name) != loading.end()) {
        std::string chain;
        for (const std::string &n : loading) chain += n + " -> ";
        sikvo_errmsg_sprintf("circular dependency: %s%s", chain.c_str(), pkg.name.c_str());
        return E_GENERIC;
    }
    // Checked before the dependencies, so a package this program is too old for doesn't pull in
    // others first.
    int have = sikvo_version_number(SIKVO_VERSION);
    if (pkg.minver > have) {
        char need[16];
        sikvo_version_string(need, pkg.minver);
        sikvo_errmsg_sprintf("The package %s needs sikvo %s or later (this is %s)", pkg.name.c_str(),
                             need, SIKVO_VERSION);
        return E_GENERIC;
    }
    loading.push_back(pkg.name);
    err = load_depends(pkg, prn, added);
    // Popped before err is looked at, so a failed load leaves no name behind that would later pass
    // for a circular dependency.
    loading.pop_back();
    if (err) return err;
    err = pkg_enter(parsed, out);
    if (!err) added.push_back(*out);
    return err;
}

} // namespace

// ---- the loaded packages ----

const char *pkg_name_of(const function_package *pkg)
{
    return pkg ? pkg->name.c_str() : "";
}

// Drops the records without releasing their functions, unlike pkg_unload. Any pointer to a package
// kept elsewhere is dangling after this call.
void pkg_forget_all(void)
{
    loaded.clear();
    loading.clear();
}

// Compares the canonical form of fname with the stored fname, so a record is found only if its own
// fname is kept in that form. Null finds nothing.
function_package *pkg_find_loaded_by_file(const char *fname)
{
    if (fname == nullptr) return nullptr;
    std::string c = canonical(fname);
    for (auto &p : loaded) {
        if (p->fname == c) return p.get();
    }
    return nullptr;
}

// Makes a parsed package a loaded one: takes over its record and registers its functions,
// replacing a loaded package of the same name. On success parsed has given up both record and
// functions. On failure *entered isn't set.
int pkg_enter(pkg_parsed &parsed, function_package **entered)
{
    function_package *old = get_function_package_by_name(parsed.pkg->name.c_str());
    // All names are checked before anything changes, so a clash leaves the loaded packages as they
    // were. A function without a package is no clash, nor is one of the old version about to be
    // replaced.
    for (const auto &f : parsed.funcs) {
        ufunc *have = get_user_function_by_name(f->name.c_str());
        if (have != nullptr && have->pkg != nullptr && have->pkg != old) {
            sikvo_errmsg_sprintf("The function %s of %s is already defined by the package %s",
                                 f->name.c_str(), parsed.pkg->name.c_str(), pkg_name_of(have->pkg));
            return E_GENERIC;
        }
    }
    if (old != nullptr) pkg_unload(old, false);
    // The raw pointer is taken before the move, which leaves parsed.pkg null. The record itself
    // doesn't move.
    function_package *pkg = parsed.pkg.get();
    loaded.push_back(std::move(parsed.pkg));
    for (auto &f : parsed.funcs) {
        // Set before registering, so that the functions registered so far can be released by
        // package if a later one fails.
        f->pkg = pkg;
        int err = ufunc_register(std::move(f));
        if (err) {
            pkg_unload(pkg, false);
            return err;
        }
    }
    // Only moved-from, null entries are left at this point.
    parsed.funcs.clear();
    if (entered) *entered = pkg;
    return 0;
}

// Releases the functions first, while the record they point to still exists, then destroys the
// record. pkg is dangling afterwards, and so are strings taken from it, such as the result of
// get_function_package_path_by_name. keep is handed on to ufunc_release_package and changes
// nothing here.
void pkg_unload(function_package *pkg, bool keep)
{
    ufunc_release_package(pkg, keep);
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(),
                                [pkg](const std::unique_ptr<function_package> &p) { return p.get() == pkg; }),
                 loaded.end());
}

// A valid name starts with an ASCII letter, goes on with letters, digits, "_" or "-", and is
// shorter than VNAMELEN. Dots and slashes are refused, so a name joined into a path stays a single
// component.
bool pkg_name_ok(const std::string &name)
{
    if (name.empty() || name.size() >= VNAMELEN || !g_ascii_isalpha(name[0])) return false;
    for (char c : name) {
        if (!g_ascii_isalnum(c) && c != '_' && c != '-') return false;
    }
    return true;
}

std::string pkg_find_installed(const std::string &name)
{
    if (!pkg_name_ok(name)) return "";
    int n = 0;
    char **dirs = get_plausible_search_dirs(2, &n);
    std::string found;
    // The first folder with a match wins, so the order set by get_plausible_search_dirs decides
    // between several copies.
    for (int i = 0; i < n && found.empty(); i++) found = installed_in(dirs[i], name, 0);
    strings_array_free(dirs, n);
    return found;
}

// The outer entry to loading. It succeeds at once if the file is loaded already; to read a changed
// file again, unload it first.
int load_XML_functions_file(const char *fname, sikvo_opt, PRN *prn)
{
    if (fname == nullptr) return ERR_INVALID_ARG;
    if (pkg_find_loaded_by_file(fname) != nullptr) return 0;
    std::vector<function_package *> added;
    function_package *pkg = nullptr;
    int err = load_with_depends(fname, prn, added, &pkg);
    if (err) {
        // what this load brought in goes again: nothing of it stays half
        for (function_package *p : added) pkg_unload(p, false);
        return err;
    }
    return 0;
}

int include_spk(const char *fname, sikvo_opt opt, PRN *prn)
{
    return load_XML_functions_file(fname, opt, prn);
}

int spk_is_loaded(const char *fname)
{
    return pkg_find_loaded_by_file(fname) != nullptr;
}

// *version gets a copy the caller frees, or null when the package isn't loaded.
int function_package_is_loaded(const char *fname, char **version)
{
    function_package *p = pkg_find_loaded_by_file(fname);
    if (version) *version = p ? strdup(p->version.c_str()) : nullptr;
    return p != nullptr;
}

function_package *get_function_package_by_name(const char *name)
{
    if (name == nullptr) return nullptr;
    for (auto &p : loaded) {
        if (p->name == name) return p.get();
    }
    return nullptr;
}

// Finds the package, loading it if needed. err may be null; the result is null on each failure.
function_package *get_function_package_by_filename(const char *fname, int *err)
{
    int e = 0;
    function_package *p = pkg_find_loaded_by_file(fname);
    if (p == nullptr) {
        e = load_XML_functions_file(fname, OPT_NONE, nullptr);
        if (!e) p = pkg_find_loaded_by_file(fname);
        // The load may succeed and the file still not be found under this name, so the lookup
        // decides.
        if (!e && p == nullptr) {
            sikvo_errmsg_sprintf("Couldn't load %s", fname ? fname : "");
            e = E_GENERIC;
        }
    }
    if (err) *err = e;
    return p;
}

// The pointer belongs to the package record and is valid only until that package is unloaded.
const char *get_function_package_path_by_name(const char *name)
{
    function_package *p = get_function_package_by_name(name);
    return p ? p->fname.c_str() : nullptr;
}

// Like pkg_find_installed, but the caller picks the layout with kind, as in installed_in, and
// frees the result. Null stands for an invalid name as well as for nothing found.
char *sikvo_function_package_get_path(const char *name, int kind)
{
    if (name == nullptr || !pkg_name_ok(name)) return nullptr;
    int n = 0;
    char **dirs = get_plausible_search_dirs(2, &n);
    std::string found;
    for (int i = 0; i < n && found.empty(); i++) found = installed_in(dirs[i], name, kind);
    strings_array_free(dirs, n);
    return found.empty() ? nullptr : strdup(found.c_str());
}

int function_package_unload_full_by_filename(const char *fname)
{
    function_package *p = pkg_find_loaded_by_file(fname);
    if (p != nullptr) pkg_unload(p, false);
    return 0;
}

int function_package_unload_by_filename(const char *fname)
{
    function_package *p = pkg_find_loaded_by_file(fname);
    if (p != nullptr) pkg_unload(p, true);
    return 0;
}

// Unloads a package and deletes its file. Add-ons are recognised by the file's base name alone and
// refused in whichever folder they are.
int delete_function_package(const char *fname)
{
    if (fname == nullptr) return ERR_INVALID_ARG;
    std::string path = canonical(fname);
    gchar *b = g_path_get_basename(path.c_str());
    std::string base = b;
    g_free(b);
    std::string name = has_suffix(base.c_str(), ".spk") ? base.substr(0, base.size() - 4) : base;
    if (is_sikvo_addon(name.c_str())) {
        sikvo_errmsg_sprintf("%s is an official add-on and cannot be deleted", name.c_str());
        return E_GENERIC;
    }
    function_package_unload_full_by_filename(path.c_str());
    if (sikvo_remove(path.c_str()) != 0) {
        sikvo_errmsg_sprintf("Couldn't delete %s", path.c_str());
        return ERR_FILE_OPEN;
    }
    // a package in a folder of its own name takes the folder with it
    std::string dir = dir_of(path);
    gchar *db = g_path_get_basename(dir.c_str());
    // With name "foo", functions/foo/foo.spk takes the whole folder foo along, examples and
    // documents included, while functions/foo.spk removes just the file.
    bool own = name == db;
    g_free(db);
    if (own) sikvo_deltree(dir.c_str());
    return 0;
}

int n_loaded_packages(void) { return (int) loaded.size(); }

// Null for an index out of range. Unloading closes the gap, so indexes after the removed package
// drop by one; a loop that unloads should run backwards.
function_package *get_loaded_package(int i)
{
    return i >= 0 && i < (int) loaded.size() ? loaded[i].get() : nullptr;
}

// ---- folders ----

const char *sikvo_package_install_path(const char *)
{
    // The caller doesn't own the result, which the next call rewrites.
    static std::string path;
    path = std::string(sikvo_dotdir()) + "functions/";
    g_mkdir_with_parents(path.c_str(), 0755);
    return path.c_str();
}

// Lists the folders in order of preference: sikvo_dotdir(), sikvo_home(), then the working
// directory if set. The caller frees the array with strings_array_free and the count from *n.
char **get_plausible_search_dirs(int kind, int *n)
{
    const char *sub = kind == 1 ? "db/" : "functions/";
    std::vector<std::string> dirs = {std::string(sikvo_dotdir()) + sub, std::string(sikvo_home()) + sub};
    const char *wd = sikvo_workdir();
    if (wd && *wd) dirs.push_back(std::string(wd) + sub);
    char **out = strings_array_new((int) dirs.size());
    *n = 0;
    for (const std::string &d : dirs) {
        bool dup = false;
        // A folder that appears twice is kept at its first place, so *n can be lower than the
        // number of slots allocated.
        for (int i = 0; i < *n; i++) dup = dup || d == out[i];
        if (!dup) out[(*n)++] = strdup(d.c_str());
    }
    return out;
}

// ---- needs ----

int check_function_needs(const dataset_record *dset, int dreq, int minver, function_package *pkg)
{
    // The package's data requirement replaces dreq, while the stricter of the two version limits
    // holds.
    if (pkg != nullptr) {
        dreq = pkg->dreq;
        minver = std::max(minver, pkg->minver);
    }
    if (minver > sikvo_version_number(SIKVO_VERSION)) {
        char need[16];
        sikvo_version_string(need, minver);
        sikvo_errmsg_sprintf("This package needs sikvo %s or later", need);
        return E_GENERIC;
    }
    // Any other requirement, also one not named below, needs at least one variable and one
    // observation.
    if (dreq == FN_NODATA_OK) return 0;
    if (dset == nullptr || dset->v == 0 || dset->n == 0) {
        sikvo_errmsg_set("This package needs a dataset in place");
        return ERR_BAD_DATA;
    }
    bool ts = dataset_is_time_series(dset);
    if (dreq == FN_NEEDS_TS && !ts) {
        sikvo_errmsg_set("This package needs time series data");
        return ERR_BAD_DATA;
    }
    // Quarterly or monthly means time series with a pd of 4 or 12; a panel with pd 4 doesn't pass.
    if (dreq == FN_NEEDS_QM && !(ts && (dset->pd == 4 || dset->pd == 12))) {
        sikvo_errmsg_set("This package needs quarterly or monthly data");
        return ERR_BAD_DATA;
    }
    if (dreq == FN_NEEDS_PANEL && !dataset_is_panel(dset)) {
        sikvo_errmsg_set("This package needs panel data");
        return ERR_BAD_DATA;
    }
    return 0;
}

void allow_full_data_access(int flag) { full_access = flag != 0; }

int full_data_access_allowed(void) { return full_access; }

// Remembers the sample range at the outermost package call and, without full access, makes it the
// limit for functions. Nested calls and empty datasets return early; the destructor takes a null
// dset_ as nothing to undo.
pkg_sample_guard::pkg_sample_guard(dataset_record *dset, bool top)
{
    if (!top || dset == nullptr || dset->n == 0) return;
    dset_ = dset;
    t1_ = dset->t1;
    t2_ = dset->t2;
    if (!full_access) sample_set_function_bounds(t1_, t2_);
}

pkg_sample_guard::~pkg_sample_guard()
{
    if (dset_ == nullptr) return;
    sample_set_function_bounds(-1, -1);
    // The old range is put back only if it still fits: no subsample is in force and the saved end
    // lies inside the data. With a saved t2 of 99 and 80 observations left, the current range
    // stays.
    if (dset_->submask == nullptr && t2_ < dset_->n) {
        dset_->t1 = t1_;
        dset_->t2 = t2_;
    }
}

// ---- official add-ons ----

namespace {
// Names are compared with case, so "zok" isn't an add-on.
const char *official_addons[] = {"dbnomics", "kupod", "vorn", "MOXU", "dokmurt", "ZOK", "RDmox"};
}

int is_sikvo_addon(const char *name)
{
    if (name == nullptr) return 0;
    for (const char *a : official_addons) {
        if (strcmp(a, name) == 0) return 1;
    }
    return 0;
}

const char **get_addon_names(int *n)
{
    *n = (int) G_N_ELEMENTS(official_addons);
    return official_addons;
}

// Only the subfolder layout is accepted, hence kind 1. The caller frees the result, which is null
// if the folder doesn't exist.
char *get_addon_examples_dir(const char *name)
{
    // an add-on lives in a folder of its own, beside its examples
    char *spk = is_sikvo_addon(name) ? sikvo_function_package_get_path(name, 1) : nullptr;
    if (spk == nullptr) return nullptr;
    gchar *dir = g_path_get_dirname(spk);
    std::string examples = std::string(dir) + "/examples";
    g_free(dir);
    free(spk);
    return sikvo_isdir(examples.c_str()) ? strdup(examples.c_str()) : nullptr;
}

char *sikvo_addon_get_path(const char *name)
{
    if (!is_sikvo_addon(name)) return nullptr;
    return sikvo_function_package_get_path(name, 0);
}

// Takes the name of the PDF file, such as "vorn.pdf", and derives the package name by cutting the
// last four characters.
char *get_addon_pdf_path(const char *name)
{
    if (name == nullptr || !g_str_has_suffix(name, ".pdf")) return nullptr;
    std::string pkg(name, strlen(name) - 4);
    char *dir = sikvo_function_package_get_path(pkg.c_str(), 0);
    if (dir == nullptr) return nullptr;
    gchar *folder = g_path_get_dirname(dir);
    free(dir);
    char *found = nullptr;
    // The "doc" subfolder is tried first, then the package's own folder, since g_build_filename
    // skips an empty element.
    for (const char *sub : {"doc", ""}) {
        gchar *p = g_build_filename(folder, sub, name, nullptr);
        if (found == nullptr && g_file_test(p, G_FILE_TEST_IS_REGULAR)) found = sikvo_strdup(p);
        g_free(p);
    }
    g_free(folder);
    return found;
}

// On success the caller owns all three strings; on failure all three are null.
int get_addon_basic_info(const char *name, char **date, char **summary, char **path)
{
    *date = *summary = *path = nullptr;
    char *file = sikvo_addon_get_path(name);
    if (file == nullptr) {
        sikvo_errmsg_sprintf("The add-on %s is not installed", name ? name : "");
        return ERR_FILE_OPEN;
    }
    char *descr = nullptr, *version = nullptr, *when = nullptr, *author = nullptr;
    int pdf = 0;
    int err = get_function_file_header(file, &descr, &version, &when, &author, &pdf);
    free(version);
    free(author);
    if (err) {
        free(descr);
        free(when);
        free(file);
        return err;
    }
    *date = when;
    *summary = descr;
    *path = file;
    return 0;
}

// Compares dotted versions number by number, giving -1, 0 or 1. "1.10" is later than "1.9" because
// 10 > 9. A missing part counts as 0, so "1.2" equals "1.2.0", and null equals "".
int package_version_compare(const char *a, const char *b)
{
    const char *p = a ? a : "", *q = b ? b : "";
    while (*p || *q) {
        char *pe = nullptr, *qe = nullptr;
        long x = strtol(p, &pe, 10), y = strtol(q, &qe, 10);
        if (x != y) return x < y ? -1 : 1;
        // Steps over a dot, or jumps to the end at any other character. The rest is then ignored,
        // so "1.2a" and "1.2b" are equal.
        p = *pe == '.' ? pe + 1 : pe + strlen(pe);
        q = *qe == '.' ? qe + 1 : qe + strlen(qe);
    }
    return 0;
}
