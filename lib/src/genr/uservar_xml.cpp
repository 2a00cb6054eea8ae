// User scalars, strings, matrices and bundles in a session folder, so that
// a reopened session has the variables it was saved with.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/bundle.h"
#include "sikvo/xmlutil.h"
#include "sikvo/strutils.h"

namespace {

// Turns variables into nested XML elements in uservars.xml and back. Saving hands each variable to
// put_value, which calls itself through put_bundle and put_array for nested containers; loading
// mirrors this with read_value, read_bundle and read_array. The writers report what they left out
// as a count that is summed up to serialize_user_vars, while the readers return null and use an
// err code. A value that can't be saved or a variable that can't be read doesn't stop the rest:
// the others are still handled, and the caller gets an error at the end.
const char *uservars_file = "uservars.xml";

// The value goes through sikvo_xml_put_string, like the text of a string element, and not through
// pprintf, so names and creators are never pasted raw between the quotes.
void put_attr_string(PRN *prn, const char *attr, const char *s)
{
    pprintf(prn, " %s=\"", attr);
    sikvo_xml_put_string(s, prn);
    pputs(prn, "\"");
}

// The start of an element; the key (or name) attribute is left out for
// the elements of an array.
void put_start(PRN *prn, const char *tag, const char *attr, const char *name)
{
    pprintf(prn, "<%s", tag);
    if (attr != nullptr) put_attr_string(prn, attr, name);
}

// Declared ahead because put_bundle and put_array call it for their members and it calls them in
// turn.
int put_value(PRN *prn, const char *attr, const char *name, int type, const void *data, int size);

// Finishes a tag that put_start left open. The sizes go in as attributes because the values are
// one flat run of rows * cols numbers, from which read_matrix could not tell a 2 by 3 matrix from
// a 3 by 2 one.
void put_matrix(PRN *prn, const sikvo_matrix *m)
{
    pprintf(prn, " rows=\"%d\" cols=\"%d\">\n", m->rows, m->cols);
    sikvo_xml_put_doubles(prn, "values", m->val, m->rows * m->cols);
    pputs(prn, "</matrix>\n");
}

void put_list(PRN *prn, const int *list)
{
    pputs(prn, ">\n");
    // Element 0 is the count and is not written: {3, 5, 7, 9} gives the values 5, 7, 9, and
    // read_list puts the 3 back from the number of values it finds.
    sikvo_xml_put_ints(prn, "values", list + 1, list[0]);
    pputs(prn, "</list>\n");
}

// The members that have no place in the file are counted in the result.
// The package that made the bundle goes with it, so that it is printed
// and offered as before.
int put_bundle(PRN *prn, const sikvo_bundle *b)
{
    const char *creator = sikvo_bundle_get_creator(b);
    // This has to come before the ">" below, while the tag from put_start still accepts
    // attributes.
    if (creator != nullptr) put_attr_string(prn, "creator", creator);
    pputs(prn, ">\n");
    int err = 0, skipped = 0;
    sikvo_array *keys = sikvo_bundle_get_keys(b, &err);
    int n = keys ? sikvo_array_get_length(keys) : 0;
    for (int i = 0; i < n; i++) {
        const char *key = (const char *) sikvo_array_get_data(keys, i);
        int type = 0, size = 0;
        // A member whose data comes back null is counted by put_value as skipped, so it doesn't
        // end the loop for the members after it.
        void *data = sikvo_bundle_get_data_full(b, key, &type, &size, &err);
        if (type == TYPE_LIST) {
            // Lists are fetched by their own call, which hands over an array that is freed here.
            // The data pointer of the other types stays with the bundle and must not be freed.
            int *list = sikvo_bundle_get_list(b, key, &err);
            skipped += put_value(prn, "key", key, type, list, 0);
            free(list);
        } else {
            skipped += put_value(prn, "key", key, type, data, size);
        }
    }
    sikvo_array_destroy(keys);
    pputs(prn, "</bundle>\n");
    return skipped;
}

// Writes the elements in index order without keys, since their position is their identity. The
// array's type goes into the file as the number of the constant, so changing the TYPE_ numbers
// would change the meaning of files already saved.
int put_array(PRN *prn, const sikvo_array *a)
{
    int n = sikvo_array_get_length(a), type = sikvo_array_get_type(a), skipped = 0;
    pprintf(prn, " type=\"%d\">\n", type);
    for (int i = 0; i < n; i++) {
        if (type == TYPE_LISTS) {
            int *list = sikvo_array_get_list(a, i);
            skipped += put_value(prn, nullptr, nullptr, TYPE_LIST, list, 0);
            free(list);
            continue;
        }
        // Maps the array type to that of one element. What is left over is an array of arrays:
        // TYPE_ARRAY is enough to lead put_value back here, where the inner array gives its exact
        // type itself.
        int etype = type == TYPE_STRINGS ? TYPE_STRING : type == TYPE_MATRICES ? TYPE_MATRIX
                    : type == TYPE_BUNDLES ? TYPE_BUNDLE : TYPE_ARRAY;
        skipped += put_value(prn, nullptr, nullptr, etype, sikvo_array_get_data(a, i), 0);
    }
    pputs(prn, "</array>\n");
    return skipped;
}

// A list comes with its count in element 0, a series with size values.
int put_value(PRN *prn, const char *attr, const char *name, int type, const void *data, int size)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    if (data == nullptr) return 1;
    switch (type) {
    case TYPE_SCALAR: case TYPE_INT: case TYPE_BOOL:
        put_start(prn, "scalar", attr, name);
        // Seventeen significant digits are enough to get the same double back, where fewer could
        // lose the last bits: 0.1 is written as 0.10000000000000001. g_ascii_formatd uses a point
        // as decimal sign whatever the locale.
        pprintf(prn, " value=\"%s\"/>\n", g_ascii_formatd(buf, sizeof buf, "%.17g", *(const double *) data));
        return 0;
    case TYPE_STRING:
        put_start(prn, "string", attr, name);
        pputs(prn, ">");
        sikvo_xml_put_string((const char *) data, prn);
        pputs(prn, "</string>\n");
        return 0;
    case TYPE_MATRIX:
        // Complex matrices are counted as skipped, since the element has no mark that would tell
        // them from real ones on reading.
        if (((const sikvo_matrix *) data)->is_complex) return 1;
        put_start(prn, "matrix", attr, name);
        put_matrix(prn, (const sikvo_matrix *) data);
        return 0;
    case TYPE_SERIES:
        put_start(prn, "series", attr, name);
        pputs(prn, ">\n");
        sikvo_xml_put_doubles(prn, "values", (const double *) data, size);
        pputs(prn, "</series>\n");
        return 0;
    case TYPE_LIST:
        put_start(prn, "list", attr, name);
        put_list(prn, (const int *) data);
        return 0;
    case TYPE_BUNDLE:
        put_start(prn, "bundle", attr, name);
        return put_bundle(prn, (const sikvo_bundle *) data);
    default:
        if (!sikvo_is_array_type(type)) return 1;
        put_start(prn, "array", attr, name);
        return put_array(prn, (const sikvo_array *) data);
    }
}

// The type written is the variable's own, not the one asked for, because one request can return
// several array types. The size passed is 0, which holds as long as no series is asked for here.
// The list is freed but the variables in it are not.
int put_vars_of_type(PRN *prn, int type)
{
    int skipped = 0;
    GList *list = user_var_list_for_type(type);
    for (GList *l = list; l; l = l->next) {
        const user_var *uv = (const user_var *) l->data;
        skipped += put_value(prn, "name", user_var_get_name(uv), user_var_get_type(uv),
                             user_var_get_value(uv), 0);
    }
    g_list_free(list);
    return skipped;
}

// ---- reading ----

bool is_named(xmlNodePtr node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, (const xmlChar *) name);
}

// The writers put a newline after the opening tag, so the first child is usually a text node.
// Taking xmlChildrenNode directly would find that instead of the "values" element.
xmlNodePtr first_element(xmlNodePtr node)
{
    for (xmlNodePtr c = node->xmlChildrenNode; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) return c;
    }
    return nullptr;
}

// Returns a new matrix owned by the caller, or null with *err set. The number of values must be
// exactly rows * cols.
sikvo_matrix *read_matrix(xmlNodePtr node, xmlDocPtr doc, int *err)
{
    int r = 0, c = 0, n = 0;
    xmlNodePtr v = first_element(node);
    // The division keeps r * c within an int before it is computed below. With r = 65536 the limit
    // is 32767, so c = 32768 is refused, as the product would be 2147483648. The test of r > 0
    // avoids dividing by zero.
    if (!sikvo_xml_get_prop_as_int(node, "rows", &r) || !sikvo_xml_get_prop_as_int(node, "cols", &c) ||
        r < 0 || c < 0 || v == nullptr || !is_named(v, "values") ||
        (r > 0 && c > INT32_MAX / r)) {
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    double *x = sikvo_xml_get_doubles(v, doc, r * c, &n, err);
    if (x == nullptr || n != r * c) {
        free(x);
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    sikvo_matrix *m = sikvo_matrix_alloc(r, c);
    if (m == nullptr) *err = ERR_NO_MEMORY;
    else if (n > 0) memcpy(m->val, x, (size_t) n * sizeof *x);
    free(x);
    return m;
}

// Returns a new value for the caller to free and sets *type to match. A null result can come with
// *err still 0, for an unknown tag for instance, so callers must test both.
void *read_value(xmlNodePtr node, xmlDocPtr doc, int *type, int *size, int *err, int depth);

// The type must be the one read_value gave with the data, as it picks the way to release it.
// Scalars, strings, series and lists are plain heap blocks and go to free.
void free_value(void *data, int type)
{
    if (type == TYPE_MATRIX) sikvo_matrix_free((sikvo_matrix *) data);
    else if (type == TYPE_BUNDLE) sikvo_bundle_destroy((sikvo_bundle *) data);
    else if (sikvo_is_array_type(type)) sikvo_array_destroy((sikvo_array *) data);
    else free(data);
}

sikvo_bundle *read_bundle(xmlNodePtr node, xmlDocPtr doc, int *err, int depth)
{
    // Bounds the recursion, so that a deeply nested file can't use up the stack. A variable starts
    // at depth 0 and each container adds 1, so 33 levels, 0 to 32, are read and the next is
    // refused.
    if (depth > 32) {
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    sikvo_bundle *b = sikvo_bundle_new();
    // The first bad member ends the loop and the whole bundle is given up, so a bundle is never
    // returned with members missing.
    for (xmlNodePtr c = node->xmlChildrenNode; b && c && !*err; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        char *key = sikvo_xml_get_prop_string(c, "key");
        int type = 0, size = 0;
        void *data = key ? read_value(c, doc, &type, &size, err, depth + 1) : nullptr;
        if (data == nullptr && !*err) *err = ERR_BAD_DATA;
        // On this path the data is handed over to the bundle and not freed here. The branch below
        // covers data that was read while an error was set.
        if (!*err) *err = sikvo_bundle_donate_data(b, key, data, type, size);
        else if (data != nullptr) free_value(data, type);
        free(key);
    }
    if (b == nullptr) *err = ERR_NO_MEMORY;
    if (*err) {
        sikvo_bundle_destroy(b);
        return nullptr;
    }
    char *creator = sikvo_xml_get_prop_string(node, "creator");
    if (creator != nullptr && *creator != '\0') sikvo_bundle_set_creator(b, creator);
    free(creator);
    return b;
}

// The values of a series or list: the element's one "values" child.
xmlNodePtr values_child(xmlNodePtr node, int *err)
{
    xmlNodePtr v = first_element(node);
    if (v == nullptr || !is_named(v, "values")) {
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    return v;
}

// *size receives the number of values found, which the bundle needs to store a series, as a series
// has no length of its own.
double *read_series(xmlNodePtr node, xmlDocPtr doc, int *size, int *err)
{
    xmlNodePtr v = values_child(node, err);
    return v != nullptr ? sikvo_xml_get_doubles(v, doc, INT32_MAX, size, err) : nullptr;
}

// A list with its count in element 0.
int *read_list(xmlNodePtr node, xmlDocPtr doc, int *err)
{
    xmlNodePtr v = values_child(node, err);
    int n = 0;
    // The limit is one below INT32_MAX because n + 1 is computed as an int for the count element.
    int *ids = v != nullptr ? sikvo_xml_get_ints(v, doc, INT32_MAX - 1, &n, err) : nullptr;
    if (ids == nullptr) return nullptr;
    int *list = (int *) malloc((size_t) (n + 1) * sizeof *list);
    if (list == nullptr) {
        *err = ERR_NO_MEMORY;
    } else {
        list[0] = n;
        memcpy(list + 1, ids, (size_t) n * sizeof *ids);
    }
    free(ids);
    return list;
}

// The file gives both the array's type and each element's tag, and they can disagree. This pairs
// them: TYPE_STRINGS takes a string but not a matrix. The default case is for arrays of arrays,
// which take an array of whatever type.
bool element_fits(int atype, int etype)
{
    switch (atype) {
    case TYPE_STRINGS: return etype == TYPE_STRING;
    case TYPE_MATRICES: return etype == TYPE_MATRIX;
    case TYPE_BUNDLES: return etype == TYPE_BUNDLE;
    case TYPE_LISTS: return etype == TYPE_LIST;
    default: return sikvo_is_array_type(etype);
    }
}

sikvo_array *read_array(xmlNodePtr node, xmlDocPtr doc, int *err, int depth)
{
    int type = 0;
    // The type number comes from the file, so it is checked before it is used to create an array.
    if (depth > 32 || !sikvo_xml_get_prop_as_int(node, "type", &type) || !sikvo_is_array_type(type)) {
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    sikvo_array *a = sikvo_array_new(type, 0, err);
    for (xmlNodePtr c = node->xmlChildrenNode; a && c && !*err; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        int etype = 0, size = 0;
        void *data = read_value(c, doc, &etype, &size, err, depth + 1);
        if (data == nullptr && !*err) *err = ERR_BAD_DATA;
        // the array takes its elements as its own type says
        if (!*err && !element_fits(type, etype)) *err = ERR_BAD_DATA;
        // Setting at the current length appends, so the elements keep the order of the file.
        if (!*err) *err = sikvo_array_set_data(a, sikvo_array_get_length(a), data);
        // The element is freed after success as well as failure, unlike in read_bundle, where the
        // bundle takes the data over.
        if (data != nullptr) free_value(data, etype);
    }
    if (a != nullptr && *err) {
        sikvo_array_destroy(a);
        a = nullptr;
    }
    return a;
}

void *read_value(xmlNodePtr node, xmlDocPtr doc, int *type, int *size, int *err, int depth)
{
    if (is_named(node, "scalar")) {
        double *x = (double *) malloc(sizeof *x);
        *type = TYPE_SCALAR;
        // x holds no number until the attribute has been read, so a missing or unreadable one
        // gives null, which the callers turn into ERR_BAD_DATA.
        if (x != nullptr && !sikvo_xml_get_prop_as_double(node, "value", x)) {
            free(x);
            x = nullptr;
        }
        return x;
    }
    if (is_named(node, "string")) {
        xmlChar *s = xmlNodeListGetString(doc, node->xmlChildrenNode, 1);
        *type = TYPE_STRING;
        // An empty element has no text node and gives a null s, so it is read as "". The copy lets
        // the result be released with free, while s must go to xmlFree.
        char *out = sikvo_strdup(s ? (const char *) s : "");
        xmlFree(s);
        return out;
    }
    if (is_named(node, "matrix")) {
        *type = TYPE_MATRIX;
        return read_matrix(node, doc, err);
    }
    if (is_named(node, "bundle")) {
        *type = TYPE_BUNDLE;
        return read_bundle(node, doc, err, depth);
    }
    if (is_named(node, "series")) {
        *type = TYPE_SERIES;
        return read_series(node, doc, size, err);
    }
    if (is_named(node, "list")) {
        *type = TYPE_LIST;
        return read_list(node, doc, err);
    }
    if (is_named(node, "array")) {
        // The type is asked of the array read, so a variable comes back as strings or matrices and
        // not as the general TYPE_ARRAY.
        sikvo_array *a = read_array(node, doc, err, depth);
        *type = a != nullptr ? sikvo_array_get_type(a) : TYPE_ARRAY;
        return a;
    }
    return nullptr;
}

int add_var_from_node(xmlNodePtr node, xmlDocPtr doc)
{
    char *name = sikvo_xml_get_prop_string(node, "name");
    int err = 0;
    // A name already in use by a variable is taken without check_varname and its value replaced; a
    // new name must pass the check.
    if (name == nullptr || (get_user_var_by_name(name) == nullptr && check_varname(name) != 0)) {
        err = ERR_BAD_DATA;
    }
    int type = 0, size = 0;
    void *data = err ? nullptr : read_value(node, doc, &type, &size, &err, 0);
    if (!err && data == nullptr) err = ERR_BAD_DATA;
    // series and lists are members of bundles only
    if (!err && (type == TYPE_SERIES || type == TYPE_LIST)) {
        free_value(data, type);
        data = nullptr;
        err = ERR_BAD_DATA;
    }
    if (!err) err = user_var_add_or_replace(name, type, data);
    free(name);
    return err;
}

} // namespace

// Returns ERR_NOT_IMPL if something was left out, but by then the file has been written with the
// rest. An error from writing takes precedence over it.
int serialize_user_vars(const char *dirname)
{
    char *path = g_build_filename(dirname, uservars_file, nullptr);
    int err = 0;
    PRN *prn = sikvo_print_new_with_buffer(nullptr);
    sikvo_push_c_numeric_locale();
    sikvo_xml_header(prn);
    pputs(prn, "<sikvo-uservars>\n");
    int skipped = 0;
    // the array types are one kind to the variable list
    for (int type : {TYPE_SCALAR, TYPE_STRING, TYPE_MATRIX, TYPE_BUNDLE, TYPE_STRINGS}) {
        skipped += put_vars_of_type(prn, type);
    }
    pputs(prn, "</sikvo-uservars>\n");
    sikvo_pop_c_numeric_locale();
    const char *buf = sikvo_print_get_buffer(prn);
    // The text is complete in memory before the file is touched. buf comes from prn, so prn must
    // not be destroyed before this call.
    err = sikvo_write_file_atomic(path, buf, strlen(buf));
    sikvo_print_destroy(prn);
    g_free(path);
    if (!err && skipped > 0) {
        sikvo_errmsg_sprintf("%d variable(s) or bundle member(s) could not be saved", skipped);
        err = ERR_NOT_IMPL;
    }
    return err;
}

// A folder without the file is not an error: there is nothing to restore and the result is 0.
// Variables restored before or after a failed one are kept.
int deserialize_user_vars(const char *dirname)
{
    char *path = g_build_filename(dirname, uservars_file, nullptr);
    int err = 0, failed = 0;
    if (g_file_test(path, G_FILE_TEST_EXISTS)) {
        xmlDocPtr doc = nullptr;
        xmlNodePtr root = nullptr;
        err = sikvo_xml_open_doc_root(path, "sikvo-uservars", &doc, &root);
        // root stays null if the document could not be opened, and the loop is then skipped.
        for (xmlNodePtr c = root ? root->xmlChildrenNode : nullptr; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) failed += add_var_from_node(c, doc) != 0;
        }
        if (doc != nullptr) xmlFreeDoc(doc);
    }
    g_free(path);
    if (!err && failed > 0) {
        sikvo_errmsg_sprintf("%d variable(s) could not be restored", failed);
        err = ERR_BAD_DATA;
    }
    return err;
}
