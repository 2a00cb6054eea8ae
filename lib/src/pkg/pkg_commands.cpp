// The commands "pkg" (install, unload, remove, query, index, run-sample)
// and "makepkg".
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/bundle.h"
#include "sikvo/commands.h"
#include "sikvo/net.h"
#include "sikvo/strutils.h"
#include "pkg_internal.h"
#include "../tuvik/tuvik_internal.h"

namespace {

// Strips blanks, then one pair of double quotes. The size test keeps a lone quote character from
// being taken for both ends.
std::string unquoted(const char *s)
{
    std::string t = tuvik_trim(s ? s : "");
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
}

// Turns a path or file name into a package name: "dir/foo.spk", "foo.zip" and "foo" all give
// "foo". The result isn't checked; that is left to pkg_name_ok.
std::string name_from(const std::string &target)
{
    gchar *b = g_path_get_basename(target.c_str());
    std::string s = b;
    g_free(b);
    if (has_suffix(s.c_str(), ".spk") || has_suffix(s.c_str(), ".zip")) s = s.substr(0, s.size() - 4);
    return s;
}

// A file named by the command: as given, or in the working directory.
std::string local_file(const std::string &target)
{
    if (target.empty()) return "";
    std::string t = target;
    // Only the user's own home is expanded: "~" and "~/x" are, "~other/x" is taken literally.
    if (t[0] == '~' && (t.size() == 1 || t[1] == '/')) t = std::string(g_get_home_dir()) + t.substr(1);
    if (g_file_test(t.c_str(), G_FILE_TEST_IS_REGULAR)) return t;
    if (!g_path_is_absolute(t.c_str())) {
        std::string w = std::string(sikvo_workdir()) + t;
        if (g_file_test(w.c_str(), G_FILE_TEST_IS_REGULAR)) return w;
    }
    return "";
}

// Judges by spelling alone, without looking at the disk, so a mistyped path is reported as not
// found rather than sent to the server as a name.
bool looks_local(const std::string &t)
{
    return t.find('/') != std::string::npos || has_suffix(t.c_str(), ".spk") || has_suffix(t.c_str(), ".zip");
}

// Tells a program with windows what was installed; the bundle is its.
void report_install(exec_state *s, const std::string &path, const std::string &name, bool zip)
{
    // Without a callback in s or a global one nobody would take the bundle, so none is made.
    if ((s == nullptr || s->callback == nullptr) && get_gui_callback() == nullptr) return;
    sikvo_bundle *b = sikvo_bundle_new();
    if (b == nullptr) return;
    sikvo_bundle_set_string(b, "filename", path.c_str());
    sikvo_bundle_set_string(b, "pkgname", name.c_str());
    sikvo_bundle_set_int(b, "zipfile", zip ? 1 : 0);
    sikvo_exec_callback(s, b, 0);
}

// Installs from a file or from the server, then prints and reports where the package went.
int pkg_install(exec_state *s, const std::string &target)
{
    // A plain name counts as local too if a regular file of that name exists, so a file "foo" in
    // the working directory hides the package foo on the server. OPT_L rules the server out.
    bool local = (s->cmd->opt & OPT_L) || looks_local(target) || !local_file(target).empty();
    std::string path = local ? local_file(target) : target;
    if (path.empty()) {
        sikvo_errmsg_sprintf("Couldn't find %s", target.c_str());
        return ERR_FILE_OPEN;
    }
    char *installed = nullptr;
    // a plain name comes from the package server, with what it depends on
    int err = local ? install_function_package(path.c_str(), &installed, s->prn)
                    : install_remote_function_package(target.c_str(), &installed, s->prn);
    if (err) return err;
    std::string inst = installed;
    free(installed);
    std::string name = name_from(inst);
    // Null if the installed package isn't loaded; the message then shows no version.
    function_package *pkg = get_function_package_by_name(name.c_str());
    pprintf(s->prn, "Installed %s %s in %s\n", name.c_str(),
            pkg ? function_package_get_string(pkg, "version") : "", inst.c_str());
    // True for the layout with a folder of its own, as in "functions/foo/foo.spk". Such a package
    // is reported like one from a zip file.
    bool own_dir = g_str_has_suffix(inst.c_str(), ("/" + name + "/" + name + ".spk").c_str());
    report_install(s, inst, name, has_suffix(path.c_str(), ".zip") || own_dir);
    return 0;
}

// The package a command names: loaded or installed, by name or file.
std::string package_file(const std::string &target)
{
    // A file found on disk comes first, then the file of a loaded package, then the search
    // folders. The result is empty if none has it.
    std::string f = local_file(target);
    if (!f.empty()) return f;
    std::string name = name_from(target);
    const char *loaded = get_function_package_path_by_name(name.c_str());
    return loaded ? loaded : pkg_find_installed(name);
}

// Used by the actions that take a name rather than a path. A suffix is allowed, as name_from cuts
// it: "foo.spk" passes, "dir/foo" doesn't.
int check_name(const std::string &target, PRN *prn)
{
    if (target.find('/') != std::string::npos || target.find('\\') != std::string::npos ||
        target.find("..") != std::string::npos || !pkg_name_ok(name_from(target))) {
        sikvo_errmsg_sprintf("Invalid package name '%s'", target.c_str());
        (void) prn;
        return ERR_BAD_DATA;
    }
    return 0;
}

int pkg_unload_or_remove(exec_state *s, const std::string &target, bool remove)
{
    int err = check_name(target, s->prn);
    if (err) return err;
    std::string name = name_from(target);
    std::string path = package_file(name);
    if (path.empty()) {
        sikvo_errmsg_sprintf("Couldn't find %s.spk", name.c_str());
        return ERR_FILE_OPEN;
    }
    if (remove) {
        // This unloads the package as well, so no separate unload is needed here.
        err = delete_function_package(path.c_str());
        if (err) return err;
        pprintf(s->prn, "Removed %s\n", name.c_str());
    } else {
        function_package_unload_full_by_filename(path.c_str());
        pprintf(s->prn, "Unloaded %s\n", name.c_str());
    }
    return 0;
}

// Accepts a path as well as a name, as there is no check_name here, and doesn't load the package.
int pkg_query(exec_state *s, const std::string &target)
{
    std::string path = package_file(target);
    if (path.empty()) {
        sikvo_errmsg_sprintf("Couldn't find %s", target.c_str());
        return ERR_FILE_OPEN;
    }
    return print_function_package_info(path.c_str(), 0, s->prn);
}

// Prints one line for each package in a folder and adds the names printed to seen. dir must end in
// a slash. A folder that can't be opened is passed over, as search folders need not exist.
void index_dir(const std::string &dir, std::vector<std::string> &seen, PRN *prn)
{
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    if (d == nullptr) return;
    std::vector<std::string> files;
    for (const char *n = g_dir_read_name(d); n != nullptr; n = g_dir_read_name(d)) {
        // An entry is either a folder "foo" holding foo/foo.spk or a file "foo.spk"; anything else
        // is ignored.
        std::string sub = dir + n + "/" + n + ".spk";
        if (g_file_test(sub.c_str(), G_FILE_TEST_IS_REGULAR)) files.push_back(sub);
        else if (has_suffix(n, ".spk")) files.push_back(dir + n);
    }
    g_dir_close(d);
    // g_dir_read_name gives no fixed order, so sorting makes the listing repeatable.
    std::sort(files.begin(), files.end());
    for (const std::string &f : files) {
        std::string name = name_from(f);
        // seen is shared by all folders of one index, so a name from an earlier folder hides the
        // same name later on.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        char *descr = nullptr, *version = nullptr, *date = nullptr, *author = nullptr;
        if (get_function_file_header(f.c_str(), &descr, &version, &date, &author, nullptr) == 0) {
            pprintf(prn, "%-16s %-8s %s  %s\n", name.c_str(), version, date, descr);
            seen.push_back(name);
        } else {
            // An unreadable file isn't added to seen, so a good copy in a later folder still gets
            // its line. The error is cleared because one bad file shouldn't fail the command.
            pprintf(prn, "%-16s (unreadable: %s)\n", name.c_str(), sikvo_errmsg_get());
            sikvo_error_clear();
        }
        // After a failure these are still null, since get_function_file_header sets them only on
        // success.
        free(descr);
        free(version);
        free(date);
        free(author);
    }
}

int pkg_index(exec_state *s)
{
    int n = 0;
    char **dirs = get_plausible_search_dirs(2, &n);
    std::vector<std::string> seen;
    for (int i = 0; i < n; i++) index_dir(dirs[i], seen, s->prn);
    strings_array_free(dirs, n);
    if (seen.empty()) pputs(s->prn, "No function packages are installed\n");
    return 0;
}

// Writes the package's sample script to a temporary file in sikvo_dotdir() and runs that with the
// caller's dataset.
int pkg_run_sample(exec_state *s, dataset_record *dset, const std::string &target)
{
    int err = check_name(target, s->prn);
    if (err) return err;
    char *text = nullptr;
    err = grab_package_sample(name_from(target).c_str(), &text);
    if (err) return err;
    std::string path = std::string(sikvo_dotdir()) + name_from(target) + "_sample.inp";
    err = sikvo_write_file_atomic(path.c_str(), text, strlen(text));
    free(text);
    if (err) {
        sikvo_errmsg_sprintf("Couldn't write %s", path.c_str());
        return err;
    }
    err = sikvo_run_script_file(s, dset, path.c_str());
    // The script is removed whether or not the run succeeded, and the run's own error is what gets
    // returned.
    g_remove(path.c_str());
    return err;
}

// Picks the action from param and its target from parm2. The target is checked once here, so the
// functions called can rely on a non-empty one; "index" alone does without.
int do_pkg(exec_state *s, dataset_record *dset)
{
    std::string action = tuvik_trim(s->cmd->param ? s->cmd->param : "");
    std::string target = unquoted(s->cmd->parm2);
    if (action != "index" && target.empty()) {
        sikvo_errmsg_sprintf("pkg %s: a package name or file is needed", action.c_str());
        return ERR_ARG_COUNT;
    }
    if (action == "install") return pkg_install(s, target);
    if (action == "unload") return pkg_unload_or_remove(s, target, false);
    if (action == "remove") return pkg_unload_or_remove(s, target, true);
    if (action == "query") return pkg_query(s, target);
    if (action == "index") return pkg_index(s);
    if (action == "run-sample") return pkg_run_sample(s, dset, target);
    sikvo_errmsg_sprintf("pkg: unknown action '%s'", action.c_str());
    return ERR_PARSE;
}

int do_makepkg(exec_state *s, dataset_record *)
{
    std::string target = unquoted(s->cmd->param);
    if (target.empty()) {
        sikvo_errmsg_set("makepkg: the name of the package file is needed");
        return ERR_ARG_COUNT;
    }
    // A relative name is put in the program's working directory, which need not be the current
    // directory of the process.
    if (!g_path_is_absolute(target.c_str())) target = std::string(sikvo_workdir()) + target;
    return create_and_write_function_package(target.c_str(), s->cmd->opt, s->prn);
}

// The initialiser runs when the program or library is loaded, which is what makes the two commands
// known. sikvo_register_command must therefore work during static initialisation, before main.
const bool registered = [] {
    sikvo_register_command(PKG, do_pkg);
    sikvo_register_command(MAKEPKG, do_makepkg);
    return true;
}();

} // namespace
