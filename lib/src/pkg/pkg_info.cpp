// What package files say without loading them: headers, information,
// code, sample scripts and menu attachments.
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>

#include "sikvo/commands.h"
#include "sikvo/strutils.h"
#include "pkg_internal.h"
#include "../tuvik/ufunc_internal.h"

namespace {

// An empty string gives an allocated "", so callers can print the result without a null test. The
// caller frees it.
char *dup_or_null(const std::string &s)
{
    return strdup(s.c_str());
}

const char *dreq_text(int dreq)
{
    switch (dreq) {
    case FN_NEEDS_TS: return "time-series data";
    case FN_NEEDS_QM: return "quarterly or monthly data";
    case FN_NEEDS_PANEL: return "panel data";
    case FN_NODATA_OK: return "none";
    default: return "a dataset";
    }
}

// Puts a fixed number of spaces for each tab instead of moving to the next tab stop: with width 4,
// "ab<tab>c" gets four spaces, not two. A width of 0 or less means 4.
std::string detab(const std::string &line, int tabwidth)
{
    std::string out;
    for (char c : line) {
        if (c == '\t') out += std::string(tabwidth > 0 ? tabwidth : 4, ' ');
        else out += c;
    }
    return out;
}

// The parsed package of a file: the loaded one's record when loaded.
int parsed_or_loaded(const char *fname, pkg_parsed &p, const function_package **pkg,
                     std::vector<const ufunc *> &fns)
{
    fns.clear();
    // For a loaded package the data come from memory and p stays empty, so callers must go through
    // *pkg and fns, not p. Otherwise both point into p, which has to outlive them.
    if (function_package *lp = pkg_find_loaded_by_file(fname)) {
        *pkg = lp;
        for (const ufunc *f : ufunc_list(lp)) fns.push_back(f);
        return 0;
    }
    int err = pkg_read_file_quick(fname, p);
    if (err) return err;
    *pkg = p.pkg.get();
    for (const auto &f : p.funcs) fns.push_back(f.get());
    return 0;
}

// Leaves out a line without a value, so callers needn't test optional fields such as tags.
void info_line(PRN *prn, int gui, const char *key, const std::string &value)
{
    if (value.empty()) return;
    if (gui) pprintf(prn, "<@itl=\"%s\">: %s\n", key, value.c_str());
    else pprintf(prn, "%s: %s\n", key, value.c_str());
}

} // namespace

// Reads the file even if the package is loaded. Each output may be null if not wanted. The outputs
// are set only on success, so callers that free them regardless must start them at null. The
// strings belong to the caller.
int get_function_file_header(const char *fname, char **descrip, char **version, char **date,
                             char **author, int *pdfdoc)
{
    pkg_parsed p;
    int err = fname ? pkg_read_file_quick(fname, p) : ERR_INVALID_ARG;
    if (err) return err;
    if (descrip) *descrip = dup_or_null(p.pkg->description);
    if (version) *version = dup_or_null(p.pkg->version);
    if (date) *date = dup_or_null(p.pkg->date);
    if (author) *author = dup_or_null(p.pkg->author);
    if (pdfdoc) *pdfdoc = p.pkg->pdf_help;
    return 0;
}

// Prints the description of a package, loaded or not; gui selects the marked-up form of the lines.
int print_function_package_info(const char *fname, int gui, PRN *prn)
{
    pkg_parsed p;
    const function_package *pkg = nullptr;
    std::vector<const ufunc *> fns;
    int err = fname ? parsed_or_loaded(fname, p, &pkg, fns) : ERR_INVALID_ARG;
    if (err) return err;
    info_line(prn, gui, "Package", pkg->name + " " + pkg->version + " (" + pkg->date + ")");
    info_line(prn, gui, "Author", pkg->author + (pkg->email.empty() ? "" : " <" + pkg->email + ">"));
    info_line(prn, gui, "Summary", pkg->description);
    info_line(prn, gui, "Tags", pkg->tags);
    info_line(prn, gui, "Data requirement", dreq_text(pkg->dreq));
    if (pkg->minver > 0) {
        char v[16];
        info_line(prn, gui, "Minimum sikvo version", sikvo_version_string(v, pkg->minver));
    }
    // modelreq is a command number, shown as the word of that command.
    if (pkg->modelreq > 0) info_line(prn, gui, "Model requirement", sikvo_command_word(pkg->modelreq));
    if (!pkg->depends.empty()) {
        std::string d;
        for (const std::string &s : pkg->depends) d += (d.empty() ? "" : " ") + s;
        info_line(prn, gui, "Dependencies", d);
    }
    if (!pkg->label.empty()) {
        info_line(prn, gui, "Menu item", pkg->label + (pkg->menu_attachment.empty() ? "" : " (" + pkg->menu_attachment + ")"));
    }
    pputs(prn, "\nPublic functions:\n");
    for (const ufunc *f : fns) {
        if (!(f->flags & UF_PRIVATE)) pprintf(prn, " %s\n", ufunc_header_text(*f).c_str());
    }
    // A PDF document takes precedence: the help text isn't printed when there is one.
    if (pkg->pdf_help) {
        pputs(prn, "\nDocumentation: a PDF document comes with the package\n");
    } else if (!pkg->help.empty()) {
        pprintf(prn, "\nHelp text:\n%s\n", pkg->help.c_str());
    }
    return 0;
}

int print_function_package_sample(const char *fname, int tabwidth, PRN *prn)
{
    pkg_parsed p;
    const function_package *pkg = nullptr;
    std::vector<const ufunc *> fns;
    int err = fname ? parsed_or_loaded(fname, p, &pkg, fns) : ERR_INVALID_ARG;
    if (err) return err;
    if (pkg->sample.empty()) {
        sikvo_errmsg_sprintf("%s: the package has no sample script", pkg->name.c_str());
        return E_GENERIC;
    }
    gchar **lines = g_strsplit(pkg->sample.c_str(), "\n", -1);
    for (int i = 0; lines[i] != nullptr; i++) {
        // Text ending in a newline splits into a last empty piece, which would print as an extra
        // blank line. "a\nb\n" gives "a", "b" and "", and two lines are printed; blank lines
        // inside the script are kept.
        if (lines[i + 1] != nullptr || lines[i][0]) pprintf(prn, "%s\n", detab(lines[i], tabwidth).c_str());
    }
    g_strfreev(lines);
    return 0;
}

int print_function_package_code(const char *fname, int tabwidth, PRN *prn)
{
    pkg_parsed p;
    const function_package *pkg = nullptr;
    std::vector<const ufunc *> fns;
    int err = fname ? parsed_or_loaded(fname, p, &pkg, fns) : ERR_INVALID_ARG;
    if (err) return err;
    pprintf(prn, "# package %s %s (%s)\n", pkg->name.c_str(), pkg->version.c_str(), pkg->date.c_str());
    // Two passes over the same list: private functions first, then public ones, each group in its
    // listed order.
    for (int pass = 0; pass < 2; pass++) {
        for (const ufunc *f : fns) {
            // Skips a function whose privacy doesn't match the pass: in pass 0 the public ones, in
            // pass 1 the private ones.
            if (((f->flags & UF_PRIVATE) != 0) != (pass == 0)) continue;
            pputc(prn, '\n');
            pprintf(prn, "# %s\n", pass ? "public" : "private");
            sikvo_function_print_code(f, tabwidth, prn);
        }
    }
    return 0;
}

// Takes a package name, not a file. *text is null on each failure; on success the caller frees it.
int grab_package_sample(const char *name, char **text)
{
    *text = nullptr;
    if (name == nullptr || !pkg_name_ok(name)) {
        sikvo_errmsg_sprintf("Invalid package name '%s'", name ? name : "");
        return ERR_BAD_DATA;
    }
    // The file of the loaded package is preferred, so the sample belongs to the version in use
    // even if the search folders hold another.
    const char *loaded = get_function_package_path_by_name(name);
    std::string path = loaded ? loaded : pkg_find_installed(name);
    if (path.empty()) {
        sikvo_errmsg_sprintf("Couldn't find the package %s", name);
        return ERR_FILE_OPEN;
    }
    pkg_parsed p;
    const function_package *pkg = nullptr;
    std::vector<const ufunc *> fns;
    int err = parsed_or_loaded(path.c_str(), p, &pkg, fns);
    if (err) return err;
    if (pkg->sample.empty()) {
        sikvo_errmsg_sprintf("%s: the package has no sample script", name);
        return E_GENERIC;
    }
    *text = strdup(pkg->sample.c_str());
    return 0;
}

// Answers 1 only if the package has both a menu attachment and a label, since an entry needs a
// place and a text. The outputs are null unless the answer is 1, and are then the caller's to
// free.
int package_has_menu_attachment(const char *fname, char **pkgname, char **attach, char **label)
{
    if (pkgname) *pkgname = nullptr;
    if (attach) *attach = nullptr;
    if (label) *label = nullptr;
    pkg_parsed p;
    if (fname == nullptr || pkg_read_file_quick(fname, p) != 0) {
        // A file that can't be read counts as having no attachment, so its error message is
        // cleared and doesn't turn up later.
        sikvo_error_clear();
        return 0;
    }
    const function_package &pkg = *p.pkg;
    if (pkg.menu_attachment.empty() || pkg.label.empty()) return 0;
    if (pkgname) *pkgname = dup_or_null(pkg.name);
    if (attach) *attach = dup_or_null(pkg.menu_attachment);
    if (label) *label = dup_or_null(pkg.label);
    return 1;
}
