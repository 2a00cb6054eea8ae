// Helpers for the XML that the library writes and reads.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/xmlutil.h"
#include "sikvo/strutils.h"

void sikvo_xml_header(PRN *prn)
{
    pputs(prn, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

int sikvo_xml_validate(const char *s)
{
    return s != nullptr && strpbrk(s, "&<>\"'") == nullptr;
}

char *sikvo_xml_encode(const char *s)
{
    if (s == nullptr) {
        return nullptr;
    }
    std::string out;
    for (const char *p = s; *p; p++) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *p;
        }
    }
    return sikvo_strdup(out.c_str());
}

void sikvo_xml_put_string(const char *s, PRN *prn)
{
    if (sikvo_xml_validate(s)) {
        pputs(prn, s);
    } else if (s != nullptr) {
        char *enc = sikvo_xml_encode(s);
        pputs(prn, enc);
        free(enc);
    }
}

static int check_root(xmlDocPtr doc, const char *rootname, const char *what,
                      xmlDocPtr *pdoc, xmlNodePtr *pnode)
{
    if (doc == nullptr) {
        sikvo_errmsg_sprintf("xmlParseFile failed on %s", what);
        return ERR_BAD_DATA;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr || (rootname && xmlStrcmp(root->name, (const xmlChar *) rootname))) {
        sikvo_errmsg_sprintf("%s: not a %s document", what, rootname ? rootname : "valid");
        xmlFreeDoc(doc);
        return ERR_BAD_DATA;
    }
    *pdoc = doc;
    *pnode = root;
    return 0;
}

// Documents are parsed without network access and without expanding
// external entities: a file from outside cannot make us read other files.
static const int parse_options = XML_PARSE_NONET | XML_PARSE_NOBLANKS;

int sikvo_xml_open_doc_root(const char *fname, const char *rootname,
                            xmlDocPtr *pdoc, xmlNodePtr *pnode)
{
    *pdoc = nullptr;
    *pnode = nullptr;
    xmlDocPtr doc = xmlReadFile(fname, nullptr, parse_options);
    return check_root(doc, rootname, fname, pdoc, pnode);
}

int sikvo_xml_read_buffer(const char *buf, const char *rootname,
                          xmlDocPtr *pdoc, xmlNodePtr *pnode)
{
    *pdoc = nullptr;
    *pnode = nullptr;
    xmlDocPtr doc = xmlReadMemory(buf, (int) strlen(buf), "buffer.xml", nullptr, parse_options);
    return check_root(doc, rootname, "buffer", pdoc, pnode);
}

char *sikvo_xml_node_get_trimmed_string(xmlNodePtr node, xmlDocPtr doc)
{
    xmlChar *s = xmlNodeListGetString(doc, node->xmlChildrenNode, 1);
    if (s == nullptr) {
        return nullptr;
    }
    char *out = sikvo_strdup((const char *) s);
    xmlFree(s);
    return sikvo_strstrip(out);
}

int sikvo_xml_get_prop_as_int(xmlNodePtr node, const char *name, int *value)
{
    xmlChar *s = xmlGetProp(node, (const xmlChar *) name);
    if (s == nullptr) {
        return 0;
    }
    char *end = nullptr;
    errno = 0;
    long v = strtol((const char *) s, &end, 10);
    bool ok = end != (char *) s && *end == '\0' && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
    xmlFree(s);
    if (ok) {
        *value = (int) v;
    }
    return ok;
}

int sikvo_xml_get_prop_as_double(xmlNodePtr node, const char *name, double *value)
{
    xmlChar *s = xmlGetProp(node, (const xmlChar *) name);
    if (s == nullptr) {
        return 0;
    }
    sikvo_push_c_numeric_locale();
    char *end = nullptr;
    double x = strtod((const char *) s, &end);
    int ok = end != (char *) s && *end == '\0';
    sikvo_pop_c_numeric_locale();
    xmlFree(s);
    if (ok) {
        *value = x;
    }
    return ok;
}

int sikvo_xml_get_prop_as_bool(xmlNodePtr node, const char *name)
{
    xmlChar *s = xmlGetProp(node, (const xmlChar *) name);
    if (s == nullptr) {
        return 0;
    }
    int ret = !xmlStrcmp(s, (const xmlChar *) "true") || !xmlStrcmp(s, (const xmlChar *) "1");
    xmlFree(s);
    return ret;
}
