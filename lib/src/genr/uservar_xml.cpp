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

const char *uservars_file = "uservars.xml";

void put_attr_string(PRN *prn, const char *attr, const char *s)
{
    pprintf(prn, " %s=\"", attr);
    sikvo_xml_put_string(s, prn);
    pputs(prn, "\"");
}

int put_value(PRN *prn, const char *attr, const char *name, int type, const void *data);

void put_matrix(PRN *prn, const sikvo_matrix *m)
{
    pprintf(prn, " rows=\"%d\" cols=\"%d\">\n", m->rows, m->cols);
    sikvo_xml_put_doubles(prn, "values", m->val, m->rows * m->cols);
    pputs(prn, "</matrix>\n");
}

// The members that have no place in the file are counted in the result.
int put_bundle(PRN *prn, const sikvo_bundle *b)
{
    pputs(prn, ">\n");
    int err = 0, skipped = 0;
    sikvo_array *keys = sikvo_bundle_get_keys(b, &err);
    int n = keys ? sikvo_array_get_length(keys) : 0;
    for (int i = 0; i < n; i++) {
        const char *key = (const char *) sikvo_array_get_data(keys, i);
        int type = 0;
        void *data = sikvo_bundle_get_data_full(b, key, &type, nullptr, &err);
        skipped += put_value(prn, "key", key, type, data);
    }
    sikvo_array_destroy(keys);
    pputs(prn, "</bundle>\n");
    return skipped;
}

int put_value(PRN *prn, const char *attr, const char *name, int type, const void *data)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    if (data == nullptr) return 1;
    switch (type) {
    case TYPE_SCALAR: case TYPE_INT: case TYPE_BOOL:
        pputs(prn, "<scalar");
        put_attr_string(prn, attr, name);
        pprintf(prn, " value=\"%s\"/>\n", g_ascii_formatd(buf, sizeof buf, "%.17g", *(const double *) data));
        return 0;
    case TYPE_STRING:
        pputs(prn, "<string");
        put_attr_string(prn, attr, name);
        pputs(prn, ">");
        sikvo_xml_put_string((const char *) data, prn);
        pputs(prn, "</string>\n");
        return 0;
    case TYPE_MATRIX:
        if (((const sikvo_matrix *) data)->is_complex) return 1;
        pputs(prn, "<matrix");
        put_attr_string(prn, attr, name);
        put_matrix(prn, (const sikvo_matrix *) data);
        return 0;
    case TYPE_BUNDLE:
        pputs(prn, "<bundle");
        put_attr_string(prn, attr, name);
        return put_bundle(prn, (const sikvo_bundle *) data);
    default:
        return 1;
    }
}

int put_vars_of_type(PRN *prn, int type)
{
    int skipped = 0;
    GList *list = user_var_list_for_type(type);
    for (GList *l = list; l; l = l->next) {
        const user_var *uv = (const user_var *) l->data;
        skipped += put_value(prn, "name", user_var_get_name(uv), user_var_get_type(uv),
                             user_var_get_value(uv));
    }
    g_list_free(list);
    return skipped;
}

// ---- reading ----

bool is_named(xmlNodePtr node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && !xmlStrcmp(node->name, (const xmlChar *) name);
}

xmlNodePtr first_element(xmlNodePtr node)
{
    for (xmlNodePtr c = node->xmlChildrenNode; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) return c;
    }
    return nullptr;
}

sikvo_matrix *read_matrix(xmlNodePtr node, xmlDocPtr doc, int *err)
{
    int r = 0, c = 0, n = 0;
    xmlNodePtr v = first_element(node);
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

void *read_value(xmlNodePtr node, xmlDocPtr doc, int *type, int *err, int depth);

sikvo_bundle *read_bundle(xmlNodePtr node, xmlDocPtr doc, int *err, int depth)
{
    if (depth > 32) {
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    sikvo_bundle *b = sikvo_bundle_new();
    for (xmlNodePtr c = node->xmlChildrenNode; b && c && !*err; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        char *key = sikvo_xml_get_prop_string(c, "key");
        int type = 0;
        void *data = key ? read_value(c, doc, &type, err, depth + 1) : nullptr;
        if (data == nullptr && !*err) *err = ERR_BAD_DATA;
        if (!*err) *err = sikvo_bundle_donate_data(b, key, data, type, 0);
        free(key);
    }
    if (b == nullptr) *err = ERR_NO_MEMORY;
    if (*err) {
        sikvo_bundle_destroy(b);
        b = nullptr;
    }
    return b;
}

void *read_value(xmlNodePtr node, xmlDocPtr doc, int *type, int *err, int depth)
{
    if (is_named(node, "scalar")) {
        double *x = (double *) malloc(sizeof *x);
        *type = TYPE_SCALAR;
        if (x != nullptr && !sikvo_xml_get_prop_as_double(node, "value", x)) {
            free(x);
            x = nullptr;
        }
        return x;
    }
    if (is_named(node, "string")) {
        xmlChar *s = xmlNodeListGetString(doc, node->xmlChildrenNode, 1);
        *type = TYPE_STRING;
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
    return nullptr;
}

int add_var_from_node(xmlNodePtr node, xmlDocPtr doc)
{
    char *name = sikvo_xml_get_prop_string(node, "name");
    int err = 0;
    if (name == nullptr || (get_user_var_by_name(name) == nullptr && check_varname(name) != 0)) {
        err = ERR_BAD_DATA;
    }
    int type = 0;
    void *data = err ? nullptr : read_value(node, doc, &type, &err, 0);
    if (!err && data == nullptr) err = ERR_BAD_DATA;
    if (!err) err = user_var_add_or_replace(name, type, data);
    free(name);
    return err;
}

} // namespace

int serialize_user_vars(const char *dirname)
{
    char *path = g_build_filename(dirname, uservars_file, nullptr);
    int err = 0;
    PRN *prn = sikvo_print_new_with_buffer(nullptr);
    sikvo_push_c_numeric_locale();
    sikvo_xml_header(prn);
    pputs(prn, "<sikvo-uservars>\n");
    int skipped = put_vars_of_type(prn, TYPE_SCALAR) + put_vars_of_type(prn, TYPE_STRING) +
                  put_vars_of_type(prn, TYPE_MATRIX) + put_vars_of_type(prn, TYPE_BUNDLE);
    pputs(prn, "</sikvo-uservars>\n");
    sikvo_pop_c_numeric_locale();
    const char *buf = sikvo_print_get_buffer(prn);
    err = sikvo_write_file_atomic(path, buf, strlen(buf));
    sikvo_print_destroy(prn);
    g_free(path);
    if (!err && skipped > 0) {
        sikvo_errmsg_sprintf("%d variable(s) or bundle member(s) could not be saved", skipped);
        err = ERR_NOT_IMPL;
    }
    return err;
}

int deserialize_user_vars(const char *dirname)
{
    char *path = g_build_filename(dirname, uservars_file, nullptr);
    int err = 0, failed = 0;
    if (g_file_test(path, G_FILE_TEST_EXISTS)) {
        xmlDocPtr doc = nullptr;
        xmlNodePtr root = nullptr;
        err = sikvo_xml_open_doc_root(path, "sikvo-uservars", &doc, &root);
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
