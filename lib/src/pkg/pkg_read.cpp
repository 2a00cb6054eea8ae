// Reading package files: validation against the package schema, then the
// package's fields and its functions, compiled but not yet entered.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <glib.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include "sikvo/commands.h"
#include "sikvo/strutils.h"
#include "sikvo/xmlutil.h"
#include "pkg_internal.h"
#include "../tuvik/tuvik_internal.h"
#include "../tuvik/ufunc_internal.h"

namespace {

// Turns a package file into a pkg_parsed: a filled package record and its functions, with nothing
// entered among the loaded packages. parse_and_validate reads the XML and checks it against the
// schema; read_file then takes the root's attributes, walks the child elements in file order,
// compiles the functions on request and ends with the cross-checks in check_package. The schema is
// shared for the whole run through the_schema. Holder types such as doc_holder free the libxml2
// objects on whichever path a function returns.
struct doc_holder {
    xmlDocPtr doc = nullptr;
    ~doc_holder() { xmlFreeDoc(doc); }
};

// Holds the parsed schema or, when schema is null, the reason in error. xmlSchemaFree accepts
// null, so the destructor fits both cases.
struct schema_holder {
    xmlSchemaPtr schema = nullptr;
    std::string error;
    ~schema_holder() { xmlSchemaFree(schema); }
};

// The schema, parsed once per run.
schema_holder &the_schema()
{
    static schema_holder h;
    static bool tried = false;
    // The flag is raised before the attempt, so a failure is remembered too: later calls get the
    // same null schema and message without opening the file again.
    if (!tried) {
        tried = true;
        const char *path = function_package_schema_path();
        xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(path);
        if (pc == nullptr) {
            h.error = "Couldn't open XML schema to check package";
            return h;
        }
        // The empty handler keeps libxml2 from printing schema errors itself; the caller reports
        // the short text in h.error instead.
        xmlSchemaSetParserStructuredErrors(pc, [](void *, xmlErrorPtr) {}, nullptr);
        h.schema = xmlSchemaParse(pc);
        xmlSchemaFreeParserCtxt(pc);
        if (h.schema == nullptr) h.error = std::string("Failed to parse XML schema ") + path;
    }
    return h;
}

struct first_error {
    std::string text;
};

void keep_first_error(void *data, xmlErrorPtr e)
{
    auto *fe = static_cast<first_error *>(data);
    // A non-empty text marks that an error was kept, so later ones are dropped. The prefix added
    // below makes it non-empty even when the message is blank.
    if (!fe->text.empty() || e == nullptr) return;
    std::string msg = e->message ? e->message : "invalid";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    fe->text = "line " + std::to_string(e->line) + ", column " + std::to_string(e->int2) + ": " + msg;
}

std::string base_of(const char *fname)
{
    gchar *b = g_path_get_basename(fname);
    std::string s = b;
    g_free(b);
    return s;
}

// Sets the error text and hands back the code, so a failed check can end in a single return.
int invalid(const char *fname, const std::string &why)
{
    sikvo_errmsg_sprintf("%s: not a valid function package: %s", base_of(fname).c_str(), why.c_str());
    return ERR_BAD_DATA;
}

// Parses the file and checks it against the schema.
int parse_and_validate(const char *fname, doc_holder &d)
{
    if (!g_file_test(fname, G_FILE_TEST_IS_REGULAR)) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    schema_holder &sh = the_schema();
    if (sh.schema == nullptr) {
        sikvo_errmsg_set(sh.error.c_str());
        return ERR_FILE_OPEN;
    }
    xmlParserCtxtPtr pc = xmlNewParserCtxt();
    if (pc == nullptr) return ERR_NO_MEMORY;
    // XML_PARSE_NONET forbids network access while parsing, and the other two options silence
    // libxml2, since the error is read from the context below. The document goes to d, which frees
    // it on the later failures as well.
    d.doc = xmlCtxtReadFile(pc, fname, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (d.doc == nullptr) {
        first_error fe;
        // The error belongs to the parser context, so its text must be copied before the context
        // is freed.
        keep_first_error(&fe, xmlCtxtGetLastError(pc));
        xmlFreeParserCtxt(pc);
        return invalid(fname, fe.text.empty() ? "not an XML file" : fe.text);
    }
    xmlFreeParserCtxt(pc);
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(sh.schema);
    if (vc == nullptr) {
        sikvo_errmsg_set("Failed to obtain XML schema validator");
        return ERR_NO_MEMORY;
    }
    first_error fe;
    xmlSchemaSetValidStructuredErrors(vc, keep_first_error, &fe);
    int rc = xmlSchemaValidateDoc(vc, d.doc);
    xmlSchemaFreeValidCtxt(vc);
    // Zero alone means valid. A positive code is a mismatch and a negative one an internal
    // failure; if neither reached the handler, the general wording is used.
    if (rc != 0) return invalid(fname, fe.text.empty() ? "it does not match the package schema" : fe.text);
    return 0;
}

bool is_named(xmlNodePtr node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, (const xmlChar *) name);
}

// A missing attribute and an empty one both come out as an empty string, so callers cannot tell
// them apart.
std::string prop(xmlNodePtr node, const char *name)
{
    char *s = sikvo_xml_get_prop_string(node, name);
    std::string out = s ? s : "";
    free(s);
    return out;
}

bool prop_true(xmlNodePtr node, const char *name)
{
    std::string v = prop(node, name);
    // XML Schema's boolean type allows both spellings. Other values, and a missing attribute,
    // count as false.
    return v == "true" || v == "1";
}

double prop_number(xmlNodePtr node, const char *name)
{
    std::string v = prop(node, name);
    // NAN stands for "not given", and the writer leaves out a min, max or step that is NAN.
    // g_ascii_strtod expects a decimal point whatever the locale is.
    if (v.empty() || v == "NA") return NAN;
    return g_ascii_strtod(v.c_str(), nullptr);
}

// The element's text as written (no trimming: code and scripts keep
// their layout).
std::string text_of(xmlNodePtr node, xmlDocPtr doc)
{
    // The final 1 has entity references replaced by their text. The result is null for an element
    // without content, and otherwise a copy that xmlFree must release.
    xmlChar *s = xmlNodeListGetString(doc, node->xmlChildrenNode, 1);
    std::string out = s ? (const char *) s : "";
    xmlFree(s);
    return out;
}

std::string trimmed_text(xmlNodePtr node, xmlDocPtr doc)
{
    return tuvik_trim(text_of(node, doc));
}

// Splits at newlines and drops blank lines at both ends, while indentation and blank lines in
// between stay. The writer puts a newline after the opening code tag, so "\nx = 1\n" splits into
// "", "x = 1" and "", and one line is left.
std::vector<std::string> code_lines(const std::string &code)
{
    std::vector<std::string> lines;
    gchar **parts = g_strsplit(code.c_str(), "\n", -1);
    for (int i = 0; parts[i] != nullptr; i++) lines.push_back(parts[i]);
    g_strfreev(parts);
    while (!lines.empty() && tuvik_trim(lines.front()).empty()) lines.erase(lines.begin());
    while (!lines.empty() && tuvik_trim(lines.back()).empty()) lines.pop_back();
    return lines;
}

int read_param(xmlNodePtr node, xmlDocPtr doc, const std::string &fname, fn_param &p)
{
    p.name = prop(node, "name");
    p.type = ufunc_type_of_word(prop(node, "type"));
    if (prop_true(node, "optional")) p.flags |= FP_OPTIONAL;
    if (prop_true(node, "auto")) p.flags |= FP_AUTO;
    if (prop_true(node, "const")) p.flags |= FP_CONST;
    if (prop_true(node, "xlist")) p.flags |= FP_XLIST;
    if (prop_true(node, "mylist")) p.flags |= FP_MYLIST;
    p.min = prop_number(node, "min");
    p.max = prop_number(node, "max");
    p.step = prop_number(node, "step");
    // The text is tested, not the number: a default of "NA" gives NAN in deflt but still sets
    // has_default, which keeps it distinct from a parameter without a default.
    std::string d = prop(node, "default");
    if (!d.empty()) {
        p.has_default = true;
        p.deflt = prop_number(node, "default");
    }
    for (xmlNodePtr c = node->xmlChildrenNode; c != nullptr; c = c->next) {
        if (is_named(c, "description")) p.descrip = trimmed_text(c, doc);
        else if (is_named(c, "value-label")) p.labels.push_back(trimmed_text(c, doc));
    }
    return ufunc_check_param(p, fname + "(" + p.name + ")");
}

int read_function(xmlNodePtr node, xmlDocPtr doc, bool compile, std::unique_ptr<ufunc> &out)
{
    auto fn = std::make_unique<ufunc>();
    fn->name = prop(node, "name");
    std::string rt = prop(node, "return");
    // The writer leaves the return attribute out for functions that return nothing, so an empty
    // word is read as TYPE_VOID.
    fn->rettype = rt.empty() ? TYPE_VOID : ufunc_type_of_word(rt);
    if (prop_true(node, "private")) fn->flags |= UF_PRIVATE;
    if (prop_true(node, "no-print")) fn->flags |= UF_NOPRINT;
    if (prop_true(node, "menu-only")) fn->flags |= UF_MENU_ONLY;
    if (prop_true(node, "must-assign")) fn->flags |= UF_MUST_ASSIGN;
    for (xmlNodePtr c = node->xmlChildrenNode; c != nullptr; c = c->next) {
        if (is_named(c, "help")) {
            fn->help = trimmed_text(c, doc);
        } else if (is_named(c, "param")) {
            fn_param p;
            int err = read_param(c, doc, fn->name, p);
            if (err) return err;
            // Compared with the parameters read so far, before the new one is added, so the second
            // use of a name is the one that fails.
            for (const fn_param &q : fn->params) {
                if (q.name == p.name) {
                    sikvo_errmsg_sprintf("%s: the parameter name '%s' is used twice", fn->name.c_str(),
                                         p.name.c_str());
                    return ERR_BAD_DATA;
                }
            }
            fn->params.push_back(std::move(p));
        } else if (is_named(c, "code")) {
            fn->lines = code_lines(text_of(c, doc));
        }
    }
    // Compiling waits until the loop is done, because the parameters and the code lines must both
    // be in place. The quick reading skips this step but keeps the lines.
    if (compile) {
        int err = ufunc_compile(*fn);
        if (err) return err;
    }
    out = std::move(fn);
    return 0;
}

void read_header(xmlNodePtr root, function_package &pkg)
{
    pkg.name = prop(root, "name");
    pkg.version = prop(root, "version");
    pkg.date = prop(root, "date");
    pkg.minver = sikvo_version_number(prop(root, "min-version").c_str());
    pkg.dreq = pkg_dreq_from_word(prop(root, "data-requirement"));
    std::string mr = prop(root, "model-requirement");
    pkg.modelreq = mr.empty() ? 0 : sikvo_command_number(mr.c_str());
    // An unknown command word is read as "any model" instead of failing the file; fill_from_spec,
    // by contrast, treats it as an error.
    if (pkg.modelreq < 0) pkg.modelreq = 0;
    pkg.data_access = prop_true(root, "wants-data-access");
    pkg.in_subdir = prop_true(root, "lives-in-subdir");
    pkg.pdf_help = prop_true(root, "pdf-help");
}

void read_list(xmlNodePtr node, xmlDocPtr doc, const char *item, std::vector<std::string> &out)
{
    for (xmlNodePtr c = node->xmlChildrenNode; c != nullptr; c = c->next) {
        if (is_named(c, item)) out.push_back(trimmed_text(c, doc));
    }
}

void read_body_element(xmlNodePtr c, xmlDocPtr doc, function_package &pkg)
{
    struct text_field {
        const char *tag;
        std::string function_package_::*field;
        std::string function_package_::*file;
    };
    // One row per element that fills a text field. The third column, where set, receives the
    // element's file attribute.
    static const text_field fields[] = {
        {"description", &function_package_::description, nullptr},
        {"tags", &function_package_::tags, nullptr},
        {"label", &function_package_::label, nullptr},
        {"menu-attachment", &function_package_::menu_attachment, nullptr},
        {"provider", &function_package_::provider, nullptr},
        {"R-depends", &function_package_::R_depends, nullptr},
        {"conflict", &function_package_::conflict, nullptr},
        {"help", &function_package_::help, &function_package_::help_fname},
        {"gui-help", &function_package_::gui_help, &function_package_::gui_help_fname},
        {"sample-script", &function_package_::sample, &function_package_::sample_fname},
    };
    for (const auto &f : fields) {
        if (!is_named(c, f.tag)) continue;
        // The sample script is recognized by its file field. It is trimmed but ends in one
        // newline, so "\n run()\n\n" becomes "run()\n".
        bool code = f.file == &function_package_::sample_fname;
        pkg.*(f.field) = code ? tuvik_trim(text_of(c, doc)) + "\n" : trimmed_text(c, doc);
        // A blank script would now be a lone newline, so it is emptied; the writer then leaves the
        // element out.
        if (code && tuvik_trim(pkg.sample).empty()) pkg.sample.clear();
        if (f.file) pkg.*(f.file) = prop(c, "file");
        return;
    }
    if (is_named(c, "author")) {
        pkg.author = trimmed_text(c, doc);
        pkg.email = prop(c, "email");
    } else if (is_named(c, "data-files")) {
        read_list(c, doc, "file", pkg.datafiles);
    } else if (is_named(c, "depends")) {
        read_list(c, doc, "package", pkg.depends);
    } else if (is_named(c, "role")) {
        std::string key = prop(c, "key");
        // Keys that match no role are passed over, and a repeated key overwrites the earlier
        // function. r stays within the range for which package_role_get_key gives a string, so the
        // comparison does not meet a null.
        for (int r = 1; r < UFUN_ROLE_MAX; r++) {
            if (key == package_role_get_key(r)) pkg.roles[r] = prop(c, "function");
        }
    }
}

// Cross-checks the schema cannot make: roles name functions of the
// package, function names are unique, a package does not depend on itself.
int check_package(const char *fname, const pkg_parsed &p)
{
    std::vector<std::string> names;
    for (const auto &f : p.funcs) {
        // names holds the functions met so far, and is complete for the role check below.
        for (const std::string &n : names) {
            if (n == f->name) return invalid(fname, "the function " + n + " is defined twice");
        }
        names.push_back(f->name);
    }
    for (int r = 1; r < UFUN_ROLE_MAX; r++) {
        const std::string &fn = p.pkg->roles[r];
        // An empty entry is a role the package does not use.
        if (!fn.empty() && std::find(names.begin(), names.end(), fn) == names.end()) {
            return invalid(fname, std::string("the ") + package_role_get_key(r) + " function " + fn +
                                      " is not in the package");
        }
    }
    for (const std::string &d : p.pkg->depends) {
        if (d == p.pkg->name) return invalid(fname, "the package depends on itself");
    }
    bool any_public = false;
    for (const auto &f : p.funcs) any_public = any_public || !(f->flags & UF_PRIVATE);
    if (!any_public) return invalid(fname, "it has no public function");
    return 0;
}

int read_file(const char *fname, pkg_parsed &out, bool compile)
{
    doc_holder d;
    int err = parse_and_validate(fname, d);
    if (err) return err;
    xmlNodePtr root = xmlDocGetRootElement(d.doc);
    if (root == nullptr || xmlStrcmp(root->name, (const xmlChar *) "sikvo-package")) {
        return invalid(fname, "the root element is not sikvo-package");
    }
    // out is refilled from here on, so after an error it may hold a partly read package and should
    // not be used.
    out.pkg = std::make_unique<function_package>();
    out.funcs.clear();
    read_header(root, *out.pkg);
    // A relative name is resolved against the current folder now, so the stored path stays right
    // if the program changes folder later.
    gchar *abs = g_canonicalize_filename(fname, nullptr);
    out.pkg->fname = abs;
    g_free(abs);
    for (xmlNodePtr c = root->xmlChildrenNode; c != nullptr; c = c->next) {
        if (is_named(c, "function")) {
            std::unique_ptr<ufunc> fn;
            err = read_function(c, d.doc, compile, fn);
            if (err) {
                // Puts the file's name before the message left by read_function. The text is built
                // as a separate string first, because it contains the message that is about to be
                // replaced.
                std::string m = base_of(fname) + ": " + sikvo_errmsg_get();
                sikvo_errmsg_set(m.c_str());
                return err;
            }
            out.funcs.push_back(std::move(fn));
        } else if (c->type == XML_ELEMENT_NODE) {
            read_body_element(c, d.doc, *out.pkg);
        }
    }
    return check_package(fname, out);
}

} // namespace

const char *function_package_schema_path(void)
{
    static std::string path;
    // Joined without a separator, so sikvo_home must end in one. The string is static and rebuilt
    // on each call; callers must not free it.
    path = std::string(sikvo_home()) + "functions/sikvofunc.xsd";
    return path.c_str();
}

// Checks XML and schema alone: the cross-checks in check_package and the compiling are not run. On
// failure msg, if given, receives a copy of the error text for the caller to free; on success it
// stays null.
int function_package_validate_file(const char *fname, char **msg)
{
    if (msg) *msg = nullptr;
    if (fname == nullptr) return ERR_INVALID_ARG;
    doc_holder d;
    int err = parse_and_validate(fname, d);
    if (err && msg) *msg = strdup(sikvo_errmsg_get());
    return err;
}

int pkg_read_file(const char *fname, pkg_parsed &out)
{
    return read_file(fname, out, true);
}

// Differs from pkg_read_file just in leaving the functions uncompiled, so code that would not
// compile goes unnoticed; the schema and cross-checks still apply.
int pkg_read_file_quick(const char *fname, pkg_parsed &out)
{
    return read_file(fname, out, false);
}
