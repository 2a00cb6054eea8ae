// Zip packages: a folder named like the package holding its ".spk", its
// PDF document and its data files.
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/session.h"
#include "sikvo/strutils.h"
#include "pkg_internal.h"

namespace {

// Gives "." for a bare file name, as GLib does, so a package named without a folder is looked for
// and zipped in the current one.
std::string dir_of(const std::string &path)
{
    gchar *d = g_path_get_dirname(path.c_str());
    std::string s = d;
    g_free(d);
    return s;
}

// Strips the folder and the four characters of ".spk": "/a/abc.spk" gives "abc". A name without
// that suffix comes back whole.
std::string name_of(const std::string &spk)
{
    gchar *b = g_path_get_basename(spk.c_str());
    std::string s = b;
    g_free(b);
    return has_suffix(s.c_str(), ".spk") ? s.substr(0, s.size() - 4) : s;
}

// A temporary folder of the dot directory, removed with its holder.
struct temp_dir {
    std::string path;
    temp_dir()
    {
        // g_mkdtemp writes the folder's real name over the X's, hence the writable,
        // null-terminated copy in buf.
        std::string t = std::string(sikvo_dotdir()) + "pkgtmp-XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        // On failure path stays empty. Users test for that before going on, and the destructor
        // then deletes nothing.
        if (g_mkdtemp(buf.data()) != nullptr) path = buf.data();
    }
    ~temp_dir()
    {
        if (!path.empty()) sikvo_deltree(path.c_str());
    }
    // A copy would share the path, and the first of the two to go would delete the folder under
    // the other.
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
};

int copy_into(const std::string &from, const std::string &to)
{
    if (sikvo_copy_file(from.c_str(), to.c_str()) != 0) {
        sikvo_errmsg_sprintf("Couldn't copy %s", from.c_str());
        return ERR_FILE_OPEN;
    }
    return 0;
}

// Names are joined to both the source and the staging folder, so a separator of either kind or a
// dot entry would lead elsewhere: "data.csv" passes, "sub/data.csv" and ".." do not.
bool plain_file_name(const std::string &n)
{
    return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos && n != ".." &&
        n != ".";
}

} // namespace

// Unpacks into dir, then looks one level down for entries X that hold X/X.spk. The folder should
// start out empty, since a package already there would be counted too. spk is set on success
// alone.
int pkg_unzip(const char *zipname, const std::string &dir, std::string &spk)
{
    int err = sikvo_unzip_into(zipname, dir.c_str());
    if (err) return err;
    GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
    if (d == nullptr) return ERR_FILE_OPEN;
    std::vector<std::string> found;
    for (const char *n = g_dir_read_name(d); n != nullptr; n = g_dir_read_name(d)) {
        std::string sub = dir + "/" + n + "/" + n + ".spk";
        if (g_file_test(sub.c_str(), G_FILE_TEST_IS_REGULAR)) found.push_back(sub);
    }
    g_dir_close(d);
    // None means the archive has another layout; with two or more there is no telling which one is
    // meant.
    if (found.size() != 1) {
        sikvo_errmsg_sprintf("%s: a zip package holds one folder with the package file of its name",
                             zipname);
        return ERR_BAD_DATA;
    }
    spk = found[0];
    return 0;
}

// Returns nonzero when the package has a PDF or data files. The outputs are optional and cleared
// first, so a file that can't be read reports "no" with zero values. The array and its strings are
// allocated here and pass to the caller.
int package_needs_zipping(const char *fname, int *pdf, char ***datafiles, int *n)
{
    if (pdf) *pdf = 0;
    if (datafiles) *datafiles = nullptr;
    if (n) *n = 0;
    pkg_parsed p;
    if (fname == nullptr || pkg_read_file_quick(fname, p) != 0) return 0;
    if (pdf) *pdf = p.pkg->pdf_help;
    int nd = (int) p.pkg->datafiles.size();
    if (datafiles && nd > 0) {
        *datafiles = strings_array_new(nd);
        for (int i = 0; i < nd; i++) (*datafiles)[i] = strdup(p.pkg->datafiles[i].c_str());
    }
    if (n) *n = nd;
    return p.pkg->pdf_help || nd > 0;
}

int package_make_zipfile(const char *spk, int pdf, char **datafiles, int n, char **made, const char *path,
                         sikvo_opt, PRN *prn)
{
    if (made) *made = nullptr;
    if (spk == nullptr || !has_suffix(spk, ".spk")) return ERR_INVALID_ARG;
    std::string src = spk, name = name_of(src), from = dir_of(src);
    std::string target = path ? std::string(path) : from + "/" + name + ".zip";
    temp_dir tmp;
    if (tmp.path.empty()) {
        sikvo_errmsg_set("Couldn't make a temporary folder");
        return ERR_FILE_OPEN;
    }
    // The staging folder bears the package name because pkg_unzip expects name/name.spk inside the
    // archive.
    std::string stage = tmp.path + "/" + name;
    if (g_mkdir(stage.c_str(), 0755) != 0) return ERR_FILE_OPEN;
    int err = copy_into(src, stage + "/" + name + ".spk");
    if (!err) pprintf(prn, "Adding %s.spk\n", name.c_str());
    if (!err && pdf) {
        err = copy_into(from + "/" + name + ".pdf", stage + "/" + name + ".pdf");
        if (!err) pprintf(prn, "Adding %s.pdf\n", name.c_str());
    }
    for (int i = 0; i < n && !err; i++) {
        // A null entry becomes an empty name, which plain_file_name refuses.
        std::string f = datafiles[i] ? datafiles[i] : "";
        if (!plain_file_name(f)) {
            sikvo_errmsg_sprintf("Invalid data-file name '%s'", f.c_str());
            err = ERR_BAD_DATA;
        } else {
            err = copy_into(from + "/" + f, stage + "/" + f);
            if (!err) pprintf(prn, "Adding %s\n", f.c_str());
        }
    }
    if (!err) err = sikvo_make_zipfile(target.c_str(), stage.c_str());
    if (err) {
        pprintf(prn, "%s\n", sikvo_errmsg_get());
        return err;
    }
    pprintf(prn, "Wrote %s\n", target.c_str());
    if (made) *made = strdup(target.c_str());
    return 0;
}

// Works in stages: unpack if needed, check, stage under a ".new-" name, move the old copy aside,
// rename into place, load. Until the load succeeds the old copy is kept, so a failure can put it
// back.
int install_function_package(const char *fname, char **installed, PRN *prn)
{
    if (installed) *installed = nullptr;
    if (fname == nullptr || !g_file_test(fname, G_FILE_TEST_IS_REGULAR)) {
        sikvo_errmsg_sprintf("Couldn't find %s", fname ? fname : "");
        return ERR_FILE_OPEN;
    }
    temp_dir tmp;
    if (tmp.path.empty()) {
        sikvo_errmsg_set("Couldn't make a temporary folder");
        return ERR_FILE_OPEN;
    }
    bool zip = has_suffix(fname, ".zip");
    std::string spk = fname;
    int err = zip ? pkg_unzip(fname, tmp.path, spk) : 0;
    if (err) return err;
    // the whole check before anything goes into place
    pkg_parsed p;
    err = pkg_read_file(spk.c_str(), p);
    if (err) return err;
    const function_package &pkg = *p.pkg;
    // The install paths are built from pkg.name, so the file must agree with it.
    if (name_of(spk) != pkg.name) {
        sikvo_errmsg_sprintf("%s: the file name does not match the package name %s", spk.c_str(),
                             pkg.name.c_str());
        return ERR_BAD_DATA;
    }
    std::string top = sikvo_package_install_path("functions");
    bool own_dir = zip || pkg.in_subdir || pkg.pdf_help || !pkg.datafiles.empty();
    // top ends in a slash, which is cut off here because dest adds its own. Package abc goes to
    // functions/abc/abc.spk with its own folder, otherwise to functions/abc.spk.
    std::string dest_dir = own_dir ? top + pkg.name : top.substr(0, top.size() - 1);
    std::string dest = dest_dir + "/" + pkg.name + ".spk";
    // staged beside its place, then renamed over it
    std::string staged = top + ".new-" + pkg.name;
    // Clears what an interrupted install may have left under this name.
    sikvo_deltree(staged.c_str());
    if (zip) {
        // Moving the whole unpacked folder brings the PDF and data files along with the package
        // file.
        err = g_rename(dir_of(spk).c_str(), staged.c_str()) == 0 ? 0 : ERR_FILE_OPEN;
    } else if (own_dir) {
        err = g_mkdir(staged.c_str(), 0755) == 0 ? copy_into(spk, staged + "/" + pkg.name + ".spk") : ERR_FILE_OPEN;
    } else {
        // Here staged is a file, not a folder, and becomes dest itself when renamed.
        err = copy_into(spk, staged);
    }
    if (err) {
        sikvo_deltree(staged.c_str());
        // copy_into leaves its own message; this one covers the folder and rename failures that
        // set none.
        if (!sikvo_errmsg_is_set()) sikvo_errmsg_sprintf("Couldn't write to %s", top.c_str());
        return err;
    }
    std::string old = top + ".old-" + pkg.name;
    // The unit that is swapped: the package's folder, or its single file.
    std::string place = own_dir ? dest_dir : dest;
    sikvo_deltree(old.c_str());
    bool had = g_file_test(place.c_str(), G_FILE_TEST_EXISTS);
    function_package_unload_full_by_filename(dest.c_str());
    if ((had && g_rename(place.c_str(), old.c_str()) != 0) || g_rename(staged.c_str(), place.c_str()) != 0) {
        // If place is gone, the first rename worked and the second failed, so the old copy goes
        // back. If place still exists, it was never moved.
        if (had && !g_file_test(place.c_str(), G_FILE_TEST_EXISTS)) g_rename(old.c_str(), place.c_str());
        sikvo_deltree(staged.c_str());
        sikvo_errmsg_sprintf("Couldn't install %s in %s", pkg.name.c_str(), top.c_str());
        return ERR_FILE_OPEN;
    }
    err = load_XML_functions_file(dest.c_str(), OPT_NONE, prn);
    if (err) {
        // a package that does not load here is not left installed
        std::string why = sikvo_errmsg_get();
        sikvo_deltree(place.c_str());
        if (had) g_rename(old.c_str(), place.c_str());
        sikvo_errmsg_set(why.c_str());
        return err;
    }
    sikvo_deltree(old.c_str());
    if (installed) *installed = strdup(dest.c_str());
    return 0;
}
