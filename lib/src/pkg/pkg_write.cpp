// Writing packages: the package file's XML, new packages from free
// functions, and makepkg's build from a spec file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <glib.h>

#include "sikvo/commands.h"
#include "sikvo/strutils.h"
#include "sikvo/xmlutil.h"
#include "pkg_internal.h"
#include "../tuvik/tuvik_internal.h"
#include "../tuvik/ufunc_internal.h"

namespace {

// Turns package records into XML and builds packages from functions already defined in the
// session. create_and_write_function_package drives the build: it reads the spec file, has
// function_package_new enter a bare record and attach the functions, fills in fields, roles and
// flags, and then writes the file. package_xml must stay in step with the reader in pkg_read.cpp,
// which takes a left-out attribute or element as its default. A build that fails after the package
// is entered unloads it again, while its functions stay defined. This table is indexed by the data
// requirement number, 0 to 4.
const char *dreq_words[] = {"any-data", "time-series", "quarterly-or-monthly", "panel", "no-data"};

std::string esc(const std::string &s)
{
    char *e = sikvo_xml_encode(s.c_str());
    std::string out = e ? e : "";
    free(e);
    return out;
}

std::string attr(const char *name, const std::string &value)
{
    return std::string(" ") + name + "=\"" + esc(value) + "\"";
}

std::string bool_attr(const char *name, bool on)
{
    // False is written as no attribute, which prop_true reads back as false.
    return on ? attr(name, "true") : "";
}

std::string number(double x)
{
    // "NA" is the word prop_number turns back into NAN. Fifteen digits keep 0.1 as "0.1", where
    // seventeen would give 0.10000000000000001, and g_ascii_formatd writes a decimal point in
    // every locale.
    if (std::isnan(x)) return "NA";
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    return g_ascii_formatd(buf, sizeof buf, "%.15g", x);
}

// A type whose name has two words is written as the first word and a star, so "a b" would become
// "a*"; a one-word name is kept as it is.
std::string type_attr(int type)
{
    std::string w = ufunc_word_of_type(type);
    size_t sp = w.find(' ');
    return sp == std::string::npos ? w : w.substr(0, sp) + "*";
}

void put_text(std::string &out, const char *tag, const std::string &text, const std::string &file = "")
{
    // An element with a file name is written even when its text is empty, so that the name is not
    // lost.
    if (text.empty() && file.empty()) return;
    out += std::string("  <") + tag + (file.empty() ? "" : attr("file", file)) + ">" + esc(text) + "</" + tag + ">\n";
}

void put_param(std::string &out, const fn_param &p)
{
    out += "    <param" + attr("name", p.name) + attr("type", type_attr(p.type));
    out += bool_attr("optional", p.flags & FP_OPTIONAL) + bool_attr("auto", p.flags & FP_AUTO);
    out += bool_attr("const", p.flags & FP_CONST) + bool_attr("xlist", p.flags & FP_XLIST);
    out += bool_attr("mylist", p.flags & FP_MYLIST);
    // NAN means the bound was not given, and prop_number gives NAN for the missing attribute when
    // the file is read.
    if (!std::isnan(p.min)) out += attr("min", number(p.min));
    if (!std::isnan(p.max)) out += attr("max", number(p.max));
    // Tested by has_default and not by value, because a default may itself be NAN; it is then
    // written as "NA" and keeps the parameter optional in the way it was.
    if (p.has_default) out += attr("default", number(p.deflt));
    if (!std::isnan(p.step)) out += attr("step", number(p.step));
    // Without a description or labels there is nothing to enclose, so the element closes itself.
    if (p.descrip.empty() && p.labels.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    if (!p.descrip.empty()) out += "      <description>" + esc(p.descrip) + "</description>\n";
    for (const std::string &l : p.labels) out += "      <value-label>" + esc(l) + "</value-label>\n";
    out += "    </param>\n";
}

void put_function(std::string &out, const ufunc &f)
{
    out += "  <function" + attr("name", f.name);
    if (f.rettype != TYPE_VOID) out += attr("return", ufunc_word_of_type(f.rettype));
    out += bool_attr("private", f.flags & UF_PRIVATE) + bool_attr("no-print", f.flags & UF_NOPRINT);
    out += bool_attr("menu-only", f.flags & UF_MENU_ONLY) + bool_attr("must-assign", f.flags & UF_MUST_ASSIGN);
    out += ">\n";
    if (!f.help.empty()) out += "    <help>" + esc(f.help) + "</help>\n";
    for (const fn_param &p : f.params) put_param(out, p);
    // The newline after the opening tag and the indentation before the closing one add blank lines
    // at both ends, which code_lines removes on reading. The code lines themselves get no
    // indentation, since it would become part of them.
    out += "    <code>\n";
    for (const std::string &line : f.lines) out += esc(line) + "\n";
    out += "    </code>\n  </function>\n";
}

std::string package_xml(const function_package &pkg)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sikvo-package";
    out += attr("name", pkg.name) + attr("version", pkg.version) + attr("date", pkg.date);
    if (pkg.minver > 0) {
        char v[16];
        out += attr("min-version", sikvo_version_string(v, pkg.minver));
    }
    if (pkg.dreq != FN_NEEDS_DATA) out += attr("data-requirement", pkg_dreq_word(pkg.dreq));
    // Index 0 stands for any model and is left out, as is a command without a word.
    const char *mw = pkg.modelreq > 0 ? sikvo_command_word(pkg.modelreq) : nullptr;
    if (mw && *mw) out += attr("model-requirement", mw);
    out += bool_attr("wants-data-access", pkg.data_access) + bool_attr("lives-in-subdir", pkg.in_subdir);
    out += bool_attr("pdf-help", pkg.pdf_help) + ">\n";
    out += "  <author" + (pkg.email.empty() ? std::string() : attr("email", pkg.email)) + ">" + esc(pkg.author) +
           "</author>\n";
    out += "  <description>" + esc(pkg.description) + "</description>\n";
    put_text(out, "tags", pkg.tags);
    put_text(out, "label", pkg.label);
    put_text(out, "menu-attachment", pkg.menu_attachment);
    put_text(out, "provider", pkg.provider);
    put_text(out, "R-depends", pkg.R_depends);
    put_text(out, "conflict", pkg.conflict);
    // With PDF help the document beside the package takes the place of the help text, so the
    // element is left out.
    if (!pkg.pdf_help) put_text(out, "help", pkg.help, pkg.help_fname);
    put_text(out, "gui-help", pkg.gui_help, pkg.gui_help_fname);
    if (!pkg.datafiles.empty()) {
        out += "  <data-files>\n";
        for (const std::string &f : pkg.datafiles) out += "    <file>" + esc(f) + "</file>\n";
        out += "  </data-files>\n";
    }
    if (!pkg.depends.empty()) {
        out += "  <depends>\n";
        for (const std::string &d : pkg.depends) out += "    <package>" + esc(d) + "</package>\n";
        out += "  </depends>\n";
    }
    for (int r = 1; r < UFUN_ROLE_MAX; r++) {
        if (!pkg.roles[r].empty()) {
            out += "  <role" + attr("key", package_role_get_key(r)) + attr("function", pkg.roles[r]) + "/>\n";
        }
    }
    // public functions first, then the private ones
    std::vector<ufunc *> fns = ufunc_list(&pkg);
    // Pass 0 writes the public functions and pass 1 the private ones; within a pass the order of
    // ufunc_list is kept.
    for (int pass = 0; pass < 2; pass++) {
        for (const ufunc *f : fns) {
            if (((f->flags & UF_PRIVATE) != 0) == (pass == 1)) put_function(out, *f);
        }
    }
    if (!pkg.sample.empty()) {
        out += "  <sample-script" + (pkg.sample_fname.empty() ? std::string() : attr("file", pkg.sample_fname)) +
               ">\n" + esc(pkg.sample);
        // The closing tag must start on a line of its own, also when the script lacks a final
        // newline. back() needs a non-empty string, which the test above ensures.
        if (pkg.sample.back() != '\n') out += "\n";
        out += "  </sample-script>\n";
    }
    return out + "</sikvo-package>\n";
}

// What a package must hold before it can be written.
int check_writable(const function_package &pkg)
{
    if (!pkg_name_ok(pkg.name)) {
        sikvo_errmsg_sprintf("Invalid package name '%s'", pkg.name.c_str());
        return ERR_BAD_DATA;
    }
    // The values are references into pkg, so the table lives no longer than this check.
    struct need {
        const char *what;
        const std::string &value;
    };
    const need needs[] = {{"author", pkg.author}, {"version", pkg.version}, {"date", pkg.date},
                          {"description", pkg.description}};
    for (const need &n : needs) {
        // A field of blanks counts as missing. The first gap found is the one reported.
        if (tuvik_trim(n.value).empty()) {
            sikvo_errmsg_sprintf("%s: the package's %s is missing", pkg.name.c_str(), n.what);
            return ERR_BAD_DATA;
        }
    }
    // Flags are read from the functions attached to the package, so this has to run after they are
    // connected. The reader makes the same demand in check_package.
    bool any_public = false;
    for (const ufunc *f : ufunc_list(&pkg)) any_public = any_public || !(f->flags & UF_PRIVATE);
    if (!any_public) {
        sikvo_errmsg_sprintf("%s: the package has no public function", pkg.name.c_str());
        return ERR_BAD_DATA;
    }
    return 0;
}

std::string base_name(const std::string &path)
{
    gchar *b = g_path_get_basename(path.c_str());
    std::string s = b;
    g_free(b);
    // Both endings have four characters: /a/foo.spk and /a/foo.zip give foo. Another ending stays,
    // and its dot then fails pkg_name_ok.
    if (has_suffix(s.c_str(), ".spk") || has_suffix(s.c_str(), ".zip")) s = s.substr(0, s.size() - 4);
    return s;
}

// Works in two rounds: the first checks the names and the second changes the functions, so a bad
// name leaves this list's functions untouched.
int take_functions(function_package *pkg, char **names, int n, bool priv)
{
    for (int i = 0; i < n; i++) {
        ufunc *f = get_user_function_by_name(names[i]);
        if (f == nullptr) {
            sikvo_errmsg_sprintf("%s: no such function", names[i] ? names[i] : "");
            return ERR_INVALID_ARG;
        }
        // A function already in this package is accepted, which lets a later call switch it
        // between public and private.
        if (f->pkg != nullptr && f->pkg != pkg) {
            sikvo_errmsg_sprintf("The function %s belongs to the package %s", f->name.c_str(),
                                 pkg_name_of(f->pkg));
            return E_GENERIC;
        }
    }
    for (int i = 0; i < n; i++) {
        // The lookup is not tested again, because the first round found a function for each of
        // these names.
        ufunc *f = get_user_function_by_name(names[i]);
        f->pkg = pkg;
        if (priv) f->flags |= UF_PRIVATE;
        else f->flags &= ~UF_PRIVATE;
    }
    return 0;
}

// ---- spec files ----

struct spec_file {
    std::vector<std::pair<std::string, std::string>> entries;

    // The first entry wins when a key is repeated. Null means the key is absent, while value gives
    // an empty string both for that and for a key with nothing after the equals sign.
    const std::string *get(const char *key) const
    {
        for (const auto &e : entries) {
            if (e.first == key) return &e.second;
        }
        return nullptr;
    }
    std::string value(const char *key) const
    {
        const std::string *v = get(key);
        return v ? *v : "";
    }
};

// "key = value" lines; a line ending in a backslash continues.
int read_spec(const std::string &path, spec_file &spec)
{
    gchar *text = nullptr;
    if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't open %s", path.c_str());
        return ERR_FILE_OPEN;
    }
    std::istringstream in(text);
    g_free(text);
    std::string line, joined;
    int lineno = 0;
    while (std::getline(in, line)) {
        lineno++;
        // Done before the backslash test, since in a file with CRLF line ends the carriage return
        // would hide the backslash.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.back() == '\\') {
            // The space keeps words on two lines apart: "public = f1 \" followed by "f2" joins to
            // "public = f1  f2", and words ignores the extra space.
            joined += line.substr(0, line.size() - 1) + " ";
            continue;
        }
        joined += line;
        std::string l = tuvik_trim(joined);
        joined.clear();
        // Tested on the joined line, so a comment ending in a backslash takes the next line with
        // it.
        if (l.empty() || l[0] == '#') continue;
        size_t eq = l.find('=');
        if (eq == std::string::npos) {
            sikvo_errmsg_sprintf("%s, line %d: expected 'key = value'", path.c_str(), lineno);
            return ERR_PARSE;
        }
        // Split at the first equals sign, so a value may contain further ones. The line number in
        // the error above is that of the last joined line.
        spec.entries.emplace_back(tuvik_trim(l.substr(0, eq)), tuvik_trim(l.substr(eq + 1)));
    }
    return 0;
}

// Splits at white space, so a name in a spec list cannot contain a blank.
std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// A spec value that names a file beside the spec: its text.
int ancillary_text(const std::string &dir, const std::string &name, std::string &out)
{
    // The two dots are refused wherever they stand, so a name such as "a..b.txt" is turned down as
    // well.
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        sikvo_errmsg_sprintf("%s: the file must lie beside the spec file", name.c_str());
        return ERR_BAD_DATA;
    }
    gchar *text = nullptr;
    std::string path = dir + "/" + name;
    if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't open %s", path.c_str());
        return ERR_FILE_OPEN;
    }
    out = text;
    g_free(text);
    return 0;
}

// Sets one flag on the functions listed under a key. It runs after function_package_new, which has
// looked up each public name, so a name found in pub belongs to a defined function.
int spec_flags(const spec_file &spec, const char *key, unsigned flag, const std::vector<std::string> &pub)
{
    for (const std::string &n : words(spec.value(key))) {
        if (std::find(pub.begin(), pub.end(), n) == pub.end()) {
            sikvo_errmsg_sprintf("%s: %s is not a public function", key, n.c_str());
            return ERR_BAD_DATA;
        }
        get_user_function_by_name(n.c_str())->flags |= flag;
    }
    return 0;
}

int fill_from_spec(function_package &pkg, const spec_file &spec, const std::string &dir)
{
    struct plain {
        const char *key;
        std::string function_package_::*field;
    };
    static const plain plains[] = {
        {"author", &function_package_::author}, {"email", &function_package_::email},
        {"version", &function_package_::version}, {"date", &function_package_::date},
        {"description", &function_package_::description}, {"tags", &function_package_::tags},
        {"label", &function_package_::label}, {"menu-attachment", &function_package_::menu_attachment},
        {"R-depends", &function_package_::R_depends}, {"conflict", &function_package_::conflict},
        {"provider", &function_package_::provider},
    };
    // A missing key gives an empty string, which overwrites the field. Missing author, version,
    // date or description is reported later by check_writable.
    for (const plain &p : plains) pkg.*(p.field) = spec.value(p.key);
    std::string mv = spec.value("min-version");
    pkg.minver = mv.empty() ? 0 : sikvo_version_number(mv.c_str());
    // A result of 0 for a non-empty value is taken as a failed conversion, because 0 in minver
    // means that no version is asked for.
    if (!mv.empty() && pkg.minver == 0) {
        sikvo_errmsg_sprintf("min-version: '%s' is not a program version", mv.c_str());
        return ERR_BAD_DATA;
    }
    std::string dr = spec.value("data-requirement");
    // The spec file has its own words, different from dreq_words, but the position is the same
    // requirement number: "needs-panel-data" gives 3, written to the package as "panel".
    static const char *spec_dreq[] = {"", "needs-time-series-data", "needs-qm-data", "needs-panel-data",
                                      "no-data-ok"};
    pkg.dreq = FN_NEEDS_DATA;
    for (int i = 1; i < 5; i++) {
        if (dr == spec_dreq[i]) pkg.dreq = i;
    }
    // The default surviving a non-empty value shows that no word matched.
    if (!dr.empty() && pkg.dreq == FN_NEEDS_DATA) {
        sikvo_errmsg_sprintf("data-requirement: unknown value '%s'", dr.c_str());
        return ERR_BAD_DATA;
    }
    std::string mr = spec.value("model-requirement");
    pkg.modelreq = mr.empty() ? 0 : sikvo_command_number(mr.c_str());
    if (pkg.modelreq < 0) {
        sikvo_errmsg_sprintf("model-requirement: unknown command '%s'", mr.c_str());
        return ERR_BAD_DATA;
    }
    pkg.data_access = spec.value("wants-data-access") == "true";
    pkg.datafiles = words(spec.value("data-files"));
    pkg.depends = words(spec.value("depends"));
    for (const std::string &d : pkg.depends) {
        if (!pkg_name_ok(d)) {
            sikvo_errmsg_sprintf("depends: invalid package name '%s'", d.c_str());
            return ERR_BAD_DATA;
        }
    }
    std::string help = spec.value("help");
    // A PDF is noted by the flag alone and its name is not kept: function_package_has_PDF_doc
    // derives the path from the package file. Other help files are read into the package as text.
    if (has_suffix(help.c_str(), ".pdf")) {
        pkg.pdf_help = true;
    } else if (!help.empty()) {
        pkg.help_fname = help;
        int err = ancillary_text(dir, help, pkg.help);
        if (err) return err;
    }
    struct anc {
        const char *key;
        std::string function_package_::*text, function_package_::*file;
    };
    static const anc ancs[] = {{"gui-help", &function_package_::gui_help, &function_package_::gui_help_fname},
                               {"sample-script", &function_package_::sample, &function_package_::sample_fname}};
    // An absent key leaves the text and the file name empty. A named file that cannot be read
    // stops the build.
    for (const anc &a : ancs) {
        std::string f = spec.value(a.key);
        if (f.empty()) continue;
        pkg.*(a.file) = f;
        int err = ancillary_text(dir, f, pkg.*(a.text));
        if (err) return err;
    }
    // Derived and not read from the spec: "help = guide.pdf" or one data file is enough to set it,
    // since the package then consists of more than its own file.
    pkg.in_subdir = pkg.pdf_help || !pkg.datafiles.empty();
    return 0;
}

// The keys are those of role_keys, so "gui-main = f" names the main function. The functions must
// be attached to pkg by now, because function_set_package_role looks for them there.
int set_roles_from_spec(function_package *pkg, const spec_file &spec)
{
    for (int r = 1; r < UFUN_ROLE_MAX; r++) {
        std::string f = spec.value(package_role_get_key(r));
        if (f.empty()) continue;
        int err = function_set_package_role(f.c_str(), pkg, package_role_get_key(r), nullptr);
        if (err) return err;
    }
    return 0;
}

// The strings are copies; the caller frees the array with strings_array_free and the same count.
char **name_array(const std::vector<std::string> &names)
{
    char **a = strings_array_new((int) names.size());
    for (size_t i = 0; a && i < names.size(); i++) a[i] = strdup(names[i].c_str());
    return a;
}

} // namespace

const char *pkg_dreq_word(int dreq)
{
    // A number outside 0 to 4 is given the first word, so the result is not null.
    return dreq >= 0 && dreq <= 4 ? dreq_words[dreq] : dreq_words[0];
}

int pkg_dreq_from_word(const std::string &w)
{
    for (int i = 0; i <= 4; i++) {
        if (w == dreq_words[i]) return i;
    }
    // An empty or unknown word gives the default, which matches package_xml leaving the attribute
    // out for FN_NEEDS_DATA.
    return FN_NEEDS_DATA;
}

// Gives a copy for the caller to free, or null when the package is not complete enough to write.
// err may be null.
char *function_package_xml_text(function_package *pkg, int *err)
{
    int e = pkg ? check_writable(*pkg) : ERR_INVALID_ARG;
    if (err) *err = e;
    return e ? nullptr : strdup(package_xml(*pkg).c_str());
}

int function_package_write_file(function_package *pkg)
{
    if (pkg == nullptr || pkg->fname.empty()) return ERR_INVALID_ARG;
    int err = check_writable(*pkg);
    if (err) return err;
    std::string xml = package_xml(*pkg);
    // The text is built in full before the file is touched, so an incomplete package does not
    // disturb an existing file.
    err = sikvo_write_file_atomic(pkg->fname.c_str(), xml.c_str(), xml.size());
    if (err) {
        sikvo_errmsg_sprintf("Couldn't write %s", pkg->fname.c_str());
        return err;
    }
    // what was written must read back as a valid package
    return function_package_validate_file(pkg->fname.c_str(), nullptr);
}

function_package *function_package_new(const char *fname, char **pubnames, int n_pub, char **privnames,
                                       int n_priv, int *err)
{
    *err = 0;
    if (fname == nullptr || !pkg_name_ok(base_name(fname))) {
        sikvo_errmsg_sprintf("Invalid package filename: the name must start with a letter, and hold "
                             "only letters, digits, '_' and '-' (%s)", fname ? fname : "");
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    // The record is entered with just its name and path, and the functions follow, because they
    // must point to the record that is kept among the loaded packages.
    pkg_parsed made;
    made.pkg = std::make_unique<function_package>();
    made.pkg->name = base_name(fname);
    gchar *abs = g_canonicalize_filename(fname, nullptr);
    made.pkg->fname = abs;
    g_free(abs);
    function_package *pkg = nullptr;
    *err = pkg_enter(made, &pkg);
    if (!*err) *err = function_package_connect_funcs(pkg, pubnames, n_pub, privnames, n_priv);
    // pkg is null when pkg_enter failed, and there is nothing to undo. Otherwise the package goes,
    // and the functions attached so far become free again. A package returned to the caller stays
    // with the loaded ones.
    if (*err && pkg) {
        pkg_unload(pkg, true);
        pkg = nullptr;
    }
    return pkg;
}

int function_package_connect_funcs(function_package *pkg, char **pubnames, int n_pub, char **privnames,
                                   int n_priv)
{
    if (pkg == nullptr) return ERR_INVALID_ARG;
    int err = take_functions(pkg, pubnames, n_pub, false);
    // The private list is not touched when the public one fails. If the private list fails, the
    // public functions are already attached, and function_package_new undoes that by unloading.
    if (!err) err = take_functions(pkg, privnames, n_priv, true);
    return err;
}

int create_and_write_function_package(const char *target, sikvo_opt, PRN *prn)
{
    if (target == nullptr || !has_suffix(target, ".spk")) {
        sikvo_errmsg_sprintf("makepkg: the target must be a .spk file (%s)", target ? target : "");
        return ERR_INVALID_ARG;
    }
    std::string spk = target;
    // The spec file shares the target's folder and name: dir/foo.spk is built from dir/foo.spec.
    std::string specname = spk.substr(0, spk.size() - 4) + ".spec";
    gchar *dirc = g_path_get_dirname(spk.c_str());
    std::string dir = dirc;
    g_free(dirc);
    spec_file spec;
    int err = read_spec(specname, spec);
    if (err) return err;
    std::vector<std::string> pub = words(spec.value("public"));
    if (pub.empty()) {
        sikvo_errmsg_sprintf("%s: no public functions are named", specname.c_str());
        return ERR_BAD_DATA;
    }
    // the other free functions are the package's private helpers
    std::vector<std::string> priv;
    for (const ufunc *f : ufunc_list(nullptr)) {
        // A helper function needs no mention in the spec: each free function missing from "public"
        // goes into the package as private, whether the public ones call it or not.
        if (std::find(pub.begin(), pub.end(), f->name) == pub.end()) priv.push_back(f->name);
    }
    function_package_unload_full_by_filename(spk.c_str());
    char **pa = name_array(pub), **pr = name_array(priv);
    function_package *pkg = function_package_new(spk.c_str(), pa, (int) pub.size(), pr, (int) priv.size(), &err);
    // The names served just for lookups, so the arrays can go before err is looked at.
    strings_array_free(pa, (int) pub.size());
    strings_array_free(pr, (int) priv.size());
    if (err) return err;
    // The order matters: roles and flags need the attached functions, and writing comes last
    // because the file is made from the finished record. The first error skips the remaining
    // steps.
    err = fill_from_spec(*pkg, spec, dir);
    if (!err) err = set_roles_from_spec(pkg, spec);
    if (!err) err = spec_flags(spec, "no-print", UF_NOPRINT, pub);
    if (!err) err = spec_flags(spec, "menu-only", UF_MENU_ONLY, pub);
    if (!err) err = spec_flags(spec, "must-assign", UF_MUST_ASSIGN, pub);
    if (!err) err = function_package_write_file(pkg);
    if (err) {
        // the functions stay defined, free as before
        pkg_unload(pkg, true);
        return err;
    }
    pprintf(prn, "wrote %s\n", spk.c_str());
    return 0;
}
