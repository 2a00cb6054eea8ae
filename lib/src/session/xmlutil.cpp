// Helpers for the XML that the library writes and reads.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/xmlutil.h"
#include "sikvo/strutils.h"

// Writes and reads the building blocks of the library's XML: escaped strings, typed attributes,
// counted lists of numbers and matrices. Writers and readers come in pairs that share a layout, so
// a change to one needs the same change in the other. Lists are read through node_words, which
// checks the count before sikvo_xml_get_doubles converts the words; integers and matrices build on
// that function. Strings and arrays returned by the readers are new blocks for the caller to free.
void sikvo_xml_header(PRN *prn)
{
    pputs(prn, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

// True when s can be written as it stands. Null gives false, so sikvo_xml_put_string has to tell
// null from a string that needs escaping.
int sikvo_xml_validate(const char *s)
{
    return s != nullptr && strpbrk(s, "&<>\"'") == nullptr;
}

// Each input character is looked at once, so the ampersands brought in by the replacements are not
// escaped again. The three characters a<b come out as six.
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

// Text without special characters is written without a copy; null writes nothing.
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

// Takes over doc: a wrong root frees it here, and a right one hands it to the caller, who must
// release it with xmlFreeDoc. The output pointers are set only on success. A null rootname accepts
// any root element.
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
    // A file that cannot be read or parsed gives a null doc, which check_root turns into the
    // error.
    xmlDocPtr doc = xmlReadFile(fname, nullptr, parse_options);
    return check_root(doc, rootname, fname, pdoc, pnode);
}

int sikvo_xml_read_buffer(const char *buf, const char *rootname,
                          xmlDocPtr *pdoc, xmlNodePtr *pnode)
{
    *pdoc = nullptr;
    *pnode = nullptr;
    // The name only stands in for a file name within the parser; no such file is opened.
    xmlDocPtr doc = xmlReadMemory(buf, (int) strlen(buf), "buffer.xml", nullptr, parse_options);
    return check_root(doc, rootname, "buffer", pdoc, pnode);
}

char *sikvo_xml_node_get_trimmed_string(xmlNodePtr node, xmlDocPtr doc)
{
    // An element without text gives null here, so callers must treat null as empty or refuse it.
    xmlChar *s = xmlNodeListGetString(doc, node->xmlChildrenNode, 1);
    if (s == nullptr) {
        return nullptr;
    }
    // The copy lets callers use free, while the parser's own string has to go back through
    // xmlFree.
    char *out = sikvo_strdup((const char *) s);
    xmlFree(s);
    return sikvo_strstrip(out);
}

// Returns 0 and leaves *value alone when the attribute is absent or is not a whole number of 32
// bits.
int sikvo_xml_get_prop_as_int(xmlNodePtr node, const char *name, int *value)
{
    xmlChar *s = xmlGetProp(node, (const xmlChar *) name);
    if (s == nullptr) {
        return 0;
    }
    char *end = nullptr;
    errno = 0;
    long v = strtol((const char *) s, &end, 10);
    // The tests refuse in turn an empty text, trailing characters as in 12x, a value too large for
    // long, and one that fits a 64-bit long but not an int.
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
    // strtod follows the locale: where the decimal sign is a comma, 2.5 would stop at the point
    // and be refused.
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

// Only the exact texts true and 1 count as true; an absent attribute or any other text, TRUE
// included, is false.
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

// Numbers are written at round-trip precision whatever the locale, so that
// a reopened model prints exactly what was saved.
void sikvo_xml_put_doubles(PRN *prn, const char *tag, const double *x, int n)
{
    pprintf(prn, "<%s count=\"%d\">", tag, n);
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    for (int i = 0; i < n; i++) {
        pprintf(prn, "%s%s", i ? " " : "", g_ascii_formatd(buf, sizeof buf, "%.17g", x[i]));
    }
    pprintf(prn, "</%s>\n", tag);
}

void sikvo_xml_put_ints(PRN *prn, const char *tag, const int *v, int n)
{
    pprintf(prn, "<%s count=\"%d\">", tag, n);
    for (int i = 0; i < n; i++) {
        pprintf(prn, "%s%d", i ? " " : "", v[i]);
    }
    pprintf(prn, "</%s>\n", tag);
}

// The node's "count" attribute and its text, split into words; the count
// must be the number of words and lie in [0, maxn].
static gchar **node_words(xmlNodePtr node, xmlDocPtr doc, int maxn, int *n, int *err)
{
    *err = 0;
    // The count is bounded by maxn before any text is split, so the callers' allocations stay
    // within the limit they gave.
    if (!sikvo_xml_get_prop_as_int(node, "count", n) || *n < 0 || *n > maxn) {
        sikvo_errmsg_sprintf("%s: missing or bad count", (const char *) node->name);
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    char *s = sikvo_xml_node_get_trimmed_string(node, doc);
    gchar **w = g_strsplit_set(s ? s : "", " \t\r\n", -1);
    free(s);
    int k = 0;
    // Neighbouring separators produce empty pieces. These are freed and the words moved down over
    // them; k never passes i, so no unread entry is overwritten. Pieces 1, empty, 2 become 1, 2.
    for (int i = 0; w[i]; i++) {
        if (*w[i]) w[k++] = w[i];
        else g_free(w[i]);
    }
    // The end mark moves down to the last kept word, so that g_strfreev does not reach the stale
    // pointers beyond it.
    w[k] = nullptr;
    if (k != *n) {
        sikvo_errmsg_sprintf("%s: expected %d values, found %d", (const char *) node->name, *n, k);
        g_strfreev(w);
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    return w;
}

// A null result means an error, with *err set; an empty list still returns a block.
double *sikvo_xml_get_doubles(xmlNodePtr node, xmlDocPtr doc, int maxn, int *n, int *err)
{
    gchar **w = node_words(node, doc, maxn, n, err);
    if (w == nullptr) return nullptr;
    // Room for at least one value, since malloc(0) may return null and would then be taken for
    // lack of memory.
    double *x = (double *) malloc((size_t) (*n > 0 ? *n : 1) * sizeof *x);
    for (int i = 0; x != nullptr && i < *n && !*err; i++) {
        char *end = nullptr;
        x[i] = g_ascii_strtod(w[i], &end);
        // node_words leaves no empty words, so checking that the whole word was consumed is
        // enough.
        if (*end != '\0') {
            sikvo_errmsg_sprintf("%s: '%s' is not a number", (const char *) node->name, w[i]);
            *err = ERR_BAD_DATA;
        }
    }
    // Freed only after the loop, because the error message quotes w[i].
    g_strfreev(w);
    if (x == nullptr) *err = ERR_NO_MEMORY;
    if (*err) {
        free(x);
        x = nullptr;
    }
    return x;
}

// Goes through doubles, which hold every 32-bit integer exactly. *n is set only on success.
int *sikvo_xml_get_ints(xmlNodePtr node, xmlDocPtr doc, int maxn, int *n, int *err)
{
    int k = 0;
    double *x = sikvo_xml_get_doubles(node, doc, maxn, &k, err);
    if (x == nullptr) return nullptr;
    int *v = (int *) malloc((size_t) (k > 0 ? k : 1) * sizeof *v);
    for (int i = 0; v != nullptr && i < k && !*err; i++) {
        // The range test comes first because converting a double outside the int range is
        // undefined; written as a negation it also catches NaN. The second test refuses fractions
        // such as 2.5.
        if (!(x[i] >= INT32_MIN && x[i] <= INT32_MAX) || x[i] != (int) x[i]) {
            sikvo_errmsg_sprintf("%s: bad integer", (const char *) node->name);
            *err = ERR_BAD_DATA;
        } else {
            v[i] = (int) x[i];
        }
    }
    free(x);
    if (v == nullptr) *err = ERR_NO_MEMORY;
    if (*err) {
        free(v);
        return nullptr;
    }
    *n = k;
    return v;
}

// A new copy of the attribute's text, or NULL when absent.
char *sikvo_xml_get_prop_string(xmlNodePtr node, const char *name)
{
    xmlChar *s = xmlGetProp(node, (const xmlChar *) name);
    if (s == nullptr) return nullptr;
    char *out = sikvo_strdup((const char *) s);
    xmlFree(s);
    return out;
}

// Values go out in the storage order of val, and sikvo_xml_get_matrix copies them back in the same
// order. A null matrix writes nothing.
void sikvo_xml_put_matrix(PRN *prn, const char *tag, const sikvo_matrix *m)
{
    if (m == nullptr) return;
    pprintf(prn, "<%s rows=\"%d\" cols=\"%d\">\n", tag, m->rows, m->cols);
    sikvo_xml_put_doubles(prn, "values", m->val, m->rows * m->cols);
    pprintf(prn, "</%s>\n", tag);
}

sikvo_matrix *sikvo_xml_get_matrix(xmlNodePtr node, xmlDocPtr doc, int *err)
{
    int r = 0, c = 0;
    *err = 0;
    // Dividing the limit by c avoids computing a product that could overflow. It allows a million
    // elements: 1000 by 1000 passes, 1001 by 1000 does not.
    if (!sikvo_xml_get_prop_as_int(node, "rows", &r) || !sikvo_xml_get_prop_as_int(node, "cols", &c) ||
        r < 1 || c < 1 || r > 1000000 / c) {
        sikvo_errmsg_set("bad matrix size");
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    xmlNodePtr vals = node->xmlChildrenNode;
    // Steps over text nodes and other elements to the first one named values.
    while (vals != nullptr && (vals->type != XML_ELEMENT_NODE || xmlStrcmp(vals->name, (const xmlChar *) "values"))) {
        vals = vals->next;
    }
    if (vals == nullptr) {
        sikvo_errmsg_set("matrix without values");
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    int n = 0;
    double *x = sikvo_xml_get_doubles(vals, doc, r * c, &n, err);
    // On an error x is null, so there is nothing to free.
    if (*err) return nullptr;
    // r * c was only an upper limit for the count, so a shorter list gets this far; m then stays
    // null, and the code below tells that case from a failed allocation.
    sikvo_matrix *m = n == r * c ? sikvo_matrix_alloc(r, c) : nullptr;
    if (m != nullptr) memcpy(m->val, x, (size_t) n * sizeof *x);
    free(x);
    if (m == nullptr) {
        if (n != r * c) sikvo_errmsg_set("matrix of the wrong size");
        *err = n != r * c ? ERR_BAD_DATA : ERR_NO_MEMORY;
    }
    return m;
}
