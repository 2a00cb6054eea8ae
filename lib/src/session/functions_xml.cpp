// "functions.xml" of a session folder: the user functions defined in the
// session, with their parameters and code. Reading a file only defines
// functions; nothing in it is run.
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>

#include "sikvo/session.h"
#include "sikvo/exec.h"
#include "sikvo/strutils.h"
#include "sikvo/xmlutil.h"
#include "../tuvik/tuvik_internal.h"

namespace {

// Saves the session's user functions as XML and defines them again from such a file. For writing,
// the function texts are put together in a memory buffer by put_function and written out in one
// step. For reading, each function element is turned into a tuvik_function_text by read_function
// and passed to tuvik_function_define. Code lines are separated by newlines in one text element,
// so put_function and read_function must keep to the same convention.
bool is_named(xmlNodePtr node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, (const xmlChar *) name);
}

// Writes the leading blank too, so calls can follow one another inside a tag. The value is
// escaped, so a quote in it cannot end the attribute.
void put_attr(PRN *prn, const char *name, const std::string &value)
{
    pprintf(prn, " %s=\"", name);
    sikvo_xml_put_string(value.c_str(), prn);
    pputs(prn, "\"");
}

void put_function(const tuvik_function_text &f, PRN *prn)
{
    pputs(prn, "<function");
    put_attr(prn, "name", f.name);
    put_attr(prn, "type", f.rettype);
    pputs(prn, ">\n");
    for (const auto &p : f.params) {
        pputs(prn, "<param");
        put_attr(prn, "decl", p);
        pputs(prn, "/>\n");
    }
    pputs(prn, "<code>");
    // The last line gets a newline as well, which leaves an empty piece after the split in
    // read_function.
    for (const std::string &line : f.lines) {
        sikvo_xml_put_string(line.c_str(), prn);
        pputs(prn, "\n");
    }
    pputs(prn, "</code>\n</function>\n");
}

// Function, parameter and type names are plain identifiers.
bool plain_name(const std::string &s)
{
    // The length must stay below VNAMELEN and the first character must be a letter: x_1 passes, _x
    // and 1x do not.
    if (s.empty() || s.size() >= VNAMELEN || !g_ascii_isalpha(s[0])) return false;
    for (char c : s) {
        if (!g_ascii_isalnum(c) && c != '_') return false;
    }
    return true;
}

// An absent attribute and an empty one both come back as an empty string, which plain_name
// refuses.
std::string prop(xmlNodePtr node, const char *name)
{
    char *s = sikvo_xml_get_prop_string(node, name);
    std::string out = s ? s : "";
    free(s);
    return out;
}

// On failure f may be partly filled, so the caller uses a fresh one for each entry.
int read_function(xmlNodePtr node, xmlDocPtr doc, tuvik_function_text &f)
{
    f.name = prop(node, "name");
    f.rettype = prop(node, "type");
    bool ok = plain_name(f.name) && plain_name(f.rettype);
    for (xmlNodePtr c = node->xmlChildrenNode; ok && c != nullptr; c = c->next) {
        if (is_named(c, "param")) {
            // a declaration, or (in older files) a type and a name
            std::string decl = prop(c, "decl");
            if (decl.empty()) {
                ok = plain_name(prop(c, "type")) && plain_name(prop(c, "name"));
                decl = prop(c, "type") + " " + prop(c, "name");
            }
            f.params.push_back(decl);
        } else if (is_named(c, "code")) {
            xmlChar *s = xmlNodeListGetString(doc, c->xmlChildrenNode, 1);
            // An element without text gives a null string, which is split as an empty one and
            // yields no lines.
            gchar **lines = g_strsplit(s ? (const char *) s : "", "\n", -1);
            for (int i = 0; lines[i] != nullptr; i++) {
                // Only an empty piece at the very end is skipped; blank lines inside the code are
                // kept. A text of a, newline, b, newline gives the two lines a and b.
                if (lines[i][0] != '\0' || lines[i + 1] != nullptr) f.lines.push_back(lines[i]);
            }
            if (!f.lines.empty() && f.lines.back().empty()) f.lines.pop_back();
            g_strfreev(lines);
            xmlFree(s);
        }
    }
    if (!ok) {
        sikvo_errmsg_sprintf("functions.xml: bad function entry '%s'", f.name.c_str());
        return ERR_BAD_DATA;
    }
    return 0;
}

} // namespace

int write_loaded_functions_file(const char *fname, int)
{
    std::vector<tuvik_function_text> fns = tuvik_function_texts();
    if (fns.empty()) {
        // an earlier save's file must not bring deleted functions back
        if (g_file_test(fname, G_FILE_TEST_EXISTS)) sikvo_remove(fname);
        return 0;
    }
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    if (prn == nullptr) return ERR_NO_MEMORY;
    sikvo_xml_header(prn);
    pputs(prn, "<sikvo-functions>\n");
    for (const auto &f : fns) put_function(f, prn);
    pputs(prn, "</sikvo-functions>\n");
    // The buffer belongs to prn, so prn is destroyed only after the file is written.
    const char *buf = sikvo_print_get_buffer(prn);
    int err = sikvo_write_file_atomic(fname, buf, strlen(buf));
    sikvo_print_destroy(prn);
    return err;
}

int read_session_functions_file(const char *fname)
{
    xmlDocPtr doc = nullptr;
    xmlNodePtr root = nullptr;
    int err = sikvo_xml_open_doc_root(fname, "sikvo-functions", &doc, &root);
    if (err) return err;
    int failed = 0;
    std::string first;
    for (xmlNodePtr c = root->xmlChildrenNode; c != nullptr; c = c->next) {
        if (!is_named(c, "function")) continue;
        tuvik_function_text f;
        int e = read_function(c, doc, f);
        if (!e) e = tuvik_function_define(f);
        // A bad entry does not stop the rest from being restored. The message is copied at the
        // first failure because a later one would replace it.
        if (e && failed++ == 0) first = sikvo_errmsg_get();
    }
    xmlFreeDoc(doc);
    if (failed > 0) {
        sikvo_errmsg_sprintf("%d function(s) could not be restored: %s", failed, first.c_str());
        return ERR_BAD_DATA;
    }
    return 0;
}
