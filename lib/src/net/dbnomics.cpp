// DB.NOMICS through its web API: the requests, and the replies (JSON)
// turned into bundles and arrays of bundles.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <json-glib/json-glib.h>

#include "net_internal.h"
#include "sikvo/base.h"
#include "sikvo/bundle.h"
#include "sikvo/dbnomics.h"
#include "sikvo/matrix.h"

namespace {

// The calls that go to the network check their codes, escape them into a path and pass it to
// fetch_json, which adds the configured base address and gives back the reply's root object. That
// object and the nodes below it belong to the JsonParser the caller holds, so the parser must
// outlive all reading of them. Results grow inside owning holders and are released to the caller
// only if no error is set; otherwise the caller gets null, a code in err and a message.
// dbnomics_print_series and dbnomics_tree_child work only on bundles fetched earlier.
struct unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using parser_holder = std::unique_ptr<JsonParser, unref>;

// Destroys a partly built array when a function returns early; release() hands a finished one on.
struct array_free {
    void operator()(sikvo_array *a) const { sikvo_array_destroy(a); }
};
using array_holder = std::unique_ptr<sikvo_array, array_free>;

// Does the same for bundles.
struct bundle_free {
    void operator()(sikvo_bundle *b) const { sikvo_bundle_destroy(b); }
};
using bundle_holder = std::unique_ptr<sikvo_bundle, bundle_free>;

// Trailing slashes are dropped because the paths added later begin with one: "base//" and
// "/providers" give "base/providers".
std::string base_url()
{
    char buf[1024] = "";
    libset_get_by_name("dbnomics_url", buf, sizeof buf);
    std::string url = buf;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// A code as one segment of an address: nothing in it can reach another
// part of the address.
std::string escaped(const std::string &code)
{
    // With no characters exempted and FALSE for UTF-8, a slash becomes "%2F", a space "%20", and
    // non-ASCII bytes are escaped as well. The result is a new string, freed below once copied.
    gchar *e = g_uri_escape_string(code.c_str(), nullptr, FALSE);
    std::string s = e;
    g_free(e);
    return s;
}

// Codes are printable text of a sensible length.
bool code_ok(const std::string &code, const char *what, const std::string &whole)
{
    // The limit of 512 counts bytes, not characters.
    bool ok = !code.empty() && code.size() <= 512 && g_utf8_validate(code.c_str(), -1, nullptr);
    // The loop refuses control characters and DEL. Reading bytes as unsigned matters: as signed
    // values, the bytes of non-ASCII letters could be negative and fail the test against 0x20.
    for (unsigned char c : code) ok = ok && c >= 0x20 && c != 0x7f;
    if (!ok) sikvo_errmsg_sprintf("%s: not a valid DB.NOMICS %s code", whole.c_str(), what);
    return ok;
}

// Fetches base + path (+ query) and parses the reply; the root object,
// or NULL with a message that names what was asked for.
JsonObject *fetch_json(const std::string &path, const std::string &what, parser_holder &parser,
                       int *err)
{
    std::string url = base_url() + path, body;
    *err = sikvo_http_get(url.c_str(), body);
    if (*err) {
        // The transfer's message is copied first, because the next call replaces it with one that
        // includes it.
        std::string why = sikvo_errmsg_get();
        // ERR_NO_DATA is reported as a thing that does not exist, other codes as a failure to
        // reach the service.
        sikvo_errmsg_sprintf(*err == ERR_NO_DATA ? "%s: not found on DB.NOMICS (%s)"
                                                 : "%s: DB.NOMICS could not be reached (%s)",
                             what.c_str(), why.c_str());
        return nullptr;
    }
    // The parser goes into the caller's holder so that the returned object stays valid after this
    // function ends.
    parser.reset(json_parser_new());
    GError *gerr = nullptr;
    JsonNode *root = nullptr;
    if (json_parser_load_from_data(parser.get(), body.c_str(), (gssize) body.size(), &gerr)) {
        root = json_parser_get_root(parser.get());
    }
    // Catches failed parsing, an empty document and valid JSON of another kind, such as a bare
    // array. In the last two cases gerr is null, so the message ends without a detail.
    if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) {
        sikvo_errmsg_sprintf("%s: the reply of DB.NOMICS is not valid data%s%s", what.c_str(),
                             gerr ? ": " : "", gerr ? gerr->message : "");
        if (gerr) g_error_free(gerr);
        *err = ERR_BAD_DATA;
        return nullptr;
    }
    return json_node_get_object(root);
}

// Returns the code as well as setting the message, so callers can assign or return it in one step.
int malformed(const std::string &what)
{
    sikvo_errmsg_sprintf("%s: the reply of DB.NOMICS lacks the expected data", what.c_str());
    return ERR_BAD_DATA;
}

// A null object, a missing key and a value that is not a string all give null, so lookups can be
// chained without tests in between. The string belongs to the parser's tree.
const char *member_string(JsonObject *o, const char *key)
{
    JsonNode *n = o ? json_object_get_member(o, key) : nullptr;
    if (n == nullptr || !JSON_NODE_HOLDS_VALUE(n) || json_node_get_value_type(n) != G_TYPE_STRING) {
        return nullptr;
    }
    return json_node_get_string(n);
}

JsonObject *member_object(JsonObject *o, const char *key)
{
    JsonNode *n = o ? json_object_get_member(o, key) : nullptr;
    return n && JSON_NODE_HOLDS_OBJECT(n) ? json_node_get_object(n) : nullptr;
}

JsonArray *member_array(JsonObject *o, const char *key)
{
    JsonNode *n = o ? json_object_get_member(o, key) : nullptr;
    return n && JSON_NODE_HOLDS_ARRAY(n) ? json_node_get_array(n) : nullptr;
}

int member_int(JsonObject *o, const char *key, int dflt)
{
    JsonNode *n = o ? json_object_get_member(o, key) : nullptr;
    if (n == nullptr || !JSON_NODE_HOLDS_VALUE(n)) return dflt;
    GType t = json_node_get_value_type(n);
    // JSON numbers may arrive as integers or as doubles; both are read as a double and cut to int,
    // so 12.0 gives 12.
    return t == G_TYPE_INT64 || t == G_TYPE_DOUBLE ? (int) json_node_get_double(n) : dflt;
}

// The "docs" of the reply's section ("series", "providers", ...).
JsonArray *docs_of(JsonObject *root, const char *section, int *num_found)
{
    // If the section is missing, s is null, the count becomes 0 and the result is null, which
    // callers report as a malformed reply.
    JsonObject *s = member_object(root, section);
    if (num_found) *num_found = member_int(s, "num_found", 0);
    return member_array(s, "docs");
}

void set_if(sikvo_bundle *b, const char *key, const char *val)
{
    // A missing value leaves the key out of the bundle altogether, instead of storing an empty
    // string.
    if (val != nullptr) sikvo_bundle_set_string(b, key, val);
}

double obs_value(JsonNode *n)
{
    if (n == nullptr || !JSON_NODE_HOLDS_VALUE(n)) return NAN;
    GType t = json_node_get_value_type(n);
    if (t == G_TYPE_INT64 || t == G_TYPE_DOUBLE) return json_node_get_double(n);
    return NAN;    // "NA" and anything else
}

sikvo_array *strings_array(const std::vector<std::string> &v, int *err)
{
    sikvo_array *a = sikvo_array_new(TYPE_STRINGS, 0, err);
    // Stops at the first failure, which the caller finds in err.
    for (size_t i = 0; a != nullptr && i < v.size() && !*err; i++) {
        *err = sikvo_array_set_data(a, (int) i, v[i].c_str());
    }
    return a;
}

int put_strings(sikvo_bundle *b, const char *key, const std::vector<std::string> &v)
{
    int err = 0;
    sikvo_array *a = strings_array(v, &err);
    // The array is given over to the bundle, so it is not destroyed here.
    if (!err) err = sikvo_bundle_donate_data(b, key, a, TYPE_STRINGS, 0);
    return err;
}

// The periods and values are parallel arrays, so replies where either is missing or their lengths
// differ are refused before anything is stored.
int fill_series(sikvo_bundle *b, JsonObject *doc, const std::string &code)
{
    JsonArray *period = member_array(doc, "period");
    JsonArray *value = member_array(doc, "value");
    if (period == nullptr || value == nullptr ||
        json_array_get_length(period) != json_array_get_length(value)) {
        return malformed(code);
    }
    int T = (int) json_array_get_length(period);
    std::vector<std::string> periods;
    sikvo_matrix *m = sikvo_matrix_alloc(T, 1);
    for (int t = 0; t < T; t++) {
        JsonNode *p = json_array_get_element(period, (guint) t);
        // A period that is not a string is kept as an empty one, so that later periods stay level
        // with their values.
        const char *s = JSON_NODE_HOLDS_VALUE(p) && json_node_get_value_type(p) == G_TYPE_STRING
                            ? json_node_get_string(p) : "";
        periods.push_back(s);
        m->val[t] = obs_value(json_array_get_element(value, (guint) t));
    }
    set_if(b, "provider_code", member_string(doc, "provider_code"));
    set_if(b, "dataset_code", member_string(doc, "dataset_code"));
    set_if(b, "series_code", member_string(doc, "series_code"));
    set_if(b, "series_name", member_string(doc, "series_name"));
    // The reply's key has a leading "@" that the bundle's key does not.
    set_if(b, "frequency", member_string(doc, "@frequency"));
    sikvo_bundle_set_int(b, "T", T);
    sikvo_bundle_donate_data(b, "value", m, TYPE_MATRIX, 0);
    return put_strings(b, "period", periods);
}

// "provider/dataset/series" in its three parts (the series part keeps
// any further slashes).
bool split_code(const std::string &code, std::string parts[3])
{
    // For "A/B/C/D" a is 1 and b is 3, giving "A", "B" and "C/D". Without a first slash b is also
    // npos, so the one test below covers both failures. "A//C" is split with an empty middle part,
    // which code_ok then refuses.
    size_t a = code.find('/'), b = a == std::string::npos ? a : code.find('/', a + 1);
    if (b == std::string::npos) return false;
    parts[0] = code.substr(0, a);
    parts[1] = code.substr(a + 1, b - a - 1);
    parts[2] = code.substr(b + 1);
    return true;
}

// Bundles of the docs, each member taken from the doc's key.
struct key_map {
    // The bundle's key comes first and the doc's key second, an order the brace lists in the
    // callers depend on.
    const char *to, *from;
};

// ntot is the service's count of all matches, which may exceed the docs on this page. It is stored
// only in the first bundle, so an empty result carries no count.
sikvo_array *docs_to_bundles(JsonArray *docs, const std::vector<key_map> &keys, int ntot,
                             const char *ntot_key, int *err)
{
    array_holder out(sikvo_array_new(TYPE_BUNDLES, 0, err));
    guint n = docs ? json_array_get_length(docs) : 0;
    for (guint i = 0; out && i < n && !*err; i++) {
        JsonNode *d = json_array_get_element(docs, i);
        // A doc that is not an object still yields a bundle, though one without the mapped keys,
        // so positions match those in the reply.
        JsonObject *o = JSON_NODE_HOLDS_OBJECT(d) ? json_node_get_object(d) : nullptr;
        bundle_holder b(sikvo_bundle_new());
        for (const key_map &k : keys) set_if(b.get(), k.to, member_string(o, k.from));
        if (i == 0 && ntot_key != nullptr) sikvo_bundle_set_int(b.get(), ntot_key, ntot);
        *err = sikvo_array_set_data(out.get(), (int) i, b.get());
    }
    return *err ? nullptr : out.release();
}

// A node of a provider's category tree and what lies below it.
sikvo_bundle *tree_node(JsonArray *children, const char *provider, int depth, int *err);

sikvo_bundle *tree_entry(JsonObject *o, const char *provider, int depth, int *err)
{
    const char *code = member_string(o, "code");
    const char *name = member_string(o, "name");
    // Categories without a code are known by their name; one with neither gets no "code" key and
    // is dropped by tree_node.
    if (code == nullptr) code = name;
    JsonArray *kids = member_array(o, "children");
    // Top entries have depth 0 and each level adds 1; at depth 32 any children are ignored and the
    // entry becomes a leaf. This bounds the mutual recursion with tree_node, however deep the
    // reply is.
    sikvo_bundle *b = kids != nullptr && depth < 32 ? tree_node(kids, provider, depth + 1, err)
                                                   : sikvo_bundle_new();
    if (b == nullptr) return nullptr;
    set_if(b, "code", code);
    set_if(b, "name", name ? name : code);
    return b;
}

// Gives a bundle with the provider, the codes and names of the direct children, and the child
// bundles themselves, built from the bottom up through tree_entry.
sikvo_bundle *tree_node(JsonArray *children, const char *provider, int depth, int *err)
{
    bundle_holder node(sikvo_bundle_new());
    array_holder kids(sikvo_array_new(TYPE_BUNDLES, 0, err));
    std::vector<std::string> codes, names;
    guint n = children ? json_array_get_length(children) : 0;
    for (guint i = 0; i < n && !*err; i++) {
        JsonNode *c = json_array_get_element(children, i);
        if (!JSON_NODE_HOLDS_OBJECT(c)) continue;
        bundle_holder kid(tree_entry(json_node_get_object(c), provider, depth, err));
        // Skipping an entry before any of the three lists grows keeps codes, names and children in
        // step. For the same reason children are added at the array's current length and not at i.
        if (!kid || *err || !sikvo_bundle_has_key(kid.get(), "code")) continue;
        codes.push_back(sikvo_bundle_get_string(kid.get(), "code", err));
        names.push_back(sikvo_bundle_get_string(kid.get(), "name", err));
        *err = sikvo_array_set_data(kids.get(), sikvo_array_get_length(kids.get()), kid.get());
    }
    if (*err) return nullptr;
    sikvo_bundle_set_string(node.get(), "provider", provider);
    put_strings(node.get(), "codes", codes);
    put_strings(node.get(), "names", names);
    sikvo_bundle_donate_data(node.get(), "children", kids.release(), TYPE_BUNDLES, 0);
    return node.release();
}

// A limit of 0 or less means 100 and a negative offset means 0, so (0, -5) gives
// "limit=100&offset=0".
std::string page_query(int limit, int offset)
{
    return "limit=" + std::to_string(limit > 0 ? limit : 100) +
           "&offset=" + std::to_string(offset > 0 ? offset : 0);
}

// A code as given, or as the command log holds it: with "%XX" escapes.
std::string unescaped_code(const char *code)
{
    std::string c = code ? code : "";
    if (c.find('%') == std::string::npos) return c;
    char *u = g_uri_unescape_string(c.c_str(), nullptr);
    // Text with an invalid escape cannot be decoded and is kept as it was given; g_free accepts
    // the null that this leaves.
    if (u != nullptr) c = u;
    g_free(u);
    return c;
}

} // namespace

sikvo_bundle *dbnomics_get_series_bundle(const char *code, int *err)
{
    // Decoding comes before splitting: "P/D/a%2Fb" becomes "P/D/a/b", whose series part "a/b" is
    // escaped once more when the path is built.
    std::string c = unescaped_code(code), parts[3];
    if (!split_code(c, parts)) {
        sikvo_errmsg_sprintf("%s: a series code is provider/dataset/series", c.c_str());
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    for (const std::string &p : parts) {
        // The parts are tested one by one, but the message shows the whole code as the user knows
        // it.
        if (!code_ok(p, "series", c)) {
            *err = ERR_INVALID_ARG;
            return nullptr;
        }
    }
    parser_holder parser;
    std::string path = "/series/" + escaped(parts[0]) + "/" + escaped(parts[1]) + "/" +
                       escaped(parts[2]) + "?observations=1";
    JsonObject *root = fetch_json(path, c, parser, err);
    if (root == nullptr) return nullptr;
    JsonArray *docs = docs_of(root, "series", nullptr);
    // No docs array means an unusable reply, while an empty one means the series does not exist;
    // callers can tell the two apart by the error code.
    if (docs == nullptr) {
        *err = malformed(c);
        return nullptr;
    }
    if (json_array_get_length(docs) == 0) {
        sikvo_errmsg_sprintf("%s: no such series on DB.NOMICS", c.c_str());
        *err = ERR_NO_DATA;
        return nullptr;
    }
    // The code names a single series, so only the first doc is used.
    JsonNode *d = json_array_get_element(docs, 0);
    bundle_holder b(sikvo_bundle_new());
    *err = JSON_NODE_HOLDS_OBJECT(d) ? fill_series(b.get(), json_node_get_object(d), c) : malformed(c);
    return *err ? nullptr : b.release();
}

void dbnomics_print_series(const sikvo_bundle *b, PRN *prn)
{
    int e = 0;
    const char *keys[] = {"provider_code", "dataset_code", "series_code"};
    std::string code;
    for (const char *k : keys) {
        const char *s = sikvo_bundle_get_string(b, k, &e);
        // A missing part shows as "?", as in "A/?/C".
        code += (code.empty() ? "" : "/") + std::string(s ? s : "?");
        // The error is cleared after each optional item, so that one gap does not affect the tests
        // further down.
        e = 0;
    }
    const char *name = sikvo_bundle_get_string(b, "series_name", &e);
    e = 0;
    const char *freq = sikvo_bundle_get_string(b, "frequency", &e);
    e = 0;
    pprintf(prn, "%s\n", code.c_str());
    if (name != nullptr) pprintf(prn, "%s\n", name);
    if (freq != nullptr) pprintf(prn, "frequency: %s\n", freq);
    const sikvo_array *period = sikvo_bundle_get_array(b, "period", &e);
    // The value is looked up only if the period was found. If either is missing, the heading has
    // been printed but no observations follow.
    const sikvo_matrix *value = e ? nullptr : sikvo_bundle_get_matrix(b, "value", &e);
    if (e) return;
    int T = sikvo_array_get_length(period);
    pprintf(prn, "%d observations\n\n", T);
    // Stops at the shorter of the two, in case a bundle's period and value differ in length.
    for (int t = 0; t < T && t < value->rows; t++) {
        const char *p = (const char *) sikvo_array_get_data(period, t);
        if (std::isnan(value->val[t])) pprintf(prn, "%-12s %16s\n", p, "NA");
        else pprintf(prn, "%-12s %16.10g\n", p, value->val[t]);
    }
}

sikvo_array *dbnomics_get_providers(int *err)
{
    parser_holder parser;
    JsonObject *root = fetch_json("/providers", "providers", parser, err);
    if (root == nullptr) return nullptr;
    JsonArray *docs = docs_of(root, "providers", nullptr);
    if (docs == nullptr) {
        *err = malformed("providers");
        return nullptr;
    }
    // The null key means that no count is stored with the providers.
    return docs_to_bundles(docs, {{"code", "code"}, {"name", "name"}, {"region", "region"},
                                  {"website", "website"}}, 0, nullptr, err);
}

sikvo_bundle *dbnomics_get_provider_tree(const char *provider, int *err)
{
    // A null provider becomes an empty string, which code_ok refuses.
    std::string p = provider ? provider : "";
    if (!code_ok(p, "provider", p)) {
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    parser_holder parser;
    JsonObject *root = fetch_json("/providers/" + escaped(p), p, parser, err);
    if (root == nullptr) return nullptr;
    JsonArray *tree = member_array(root, "category_tree");
    if (tree == nullptr) {
        *err = malformed(p);
        return nullptr;
    }
    sikvo_bundle *b = tree_node(tree, p.c_str(), 0, err);
    if (b != nullptr) {
        // The top bundle gets a code and name like any category below it, here those of the
        // provider.
        set_if(b, "code", p.c_str());
        set_if(b, "name", member_string(member_object(root, "provider"), "name"));
    }
    return b;
}

// Looks through the direct children first and goes deeper only if none matches, so the shallower
// of two equal codes on the same branch wins. The result is a copy that the caller owns, and node
// itself is not compared.
sikvo_bundle *dbnomics_tree_child(const sikvo_bundle *node, const char *code, int *err)
{
    int e = 0;
    const sikvo_array *kids = node ? sikvo_bundle_get_array(node, "children", &e) : nullptr;
    int n = kids ? sikvo_array_get_length(kids) : 0;
    for (int i = 0; i < n; i++) {
        const sikvo_bundle *k = (const sikvo_bundle *) sikvo_array_get_data(kids, i);
        const char *c = sikvo_bundle_get_string(k, "code", &e);
        if (c != nullptr && code != nullptr && strcmp(c, code) == 0) {
            sikvo_bundle *b = sikvo_bundle_copy(k);
            const char *prov = sikvo_bundle_get_string(node, "provider", &e);
            // Bundles with children already carry the provider from tree_node; leaves do not, so
            // it is taken from the parent.
            if (prov != nullptr && !sikvo_bundle_has_key(b, "provider")) {
                sikvo_bundle_set_string(b, "provider", prov);
            }
            return b;
        }
        e = 0;
    }
    for (int i = 0; i < n; i++) {
        // Each branch gets its own error variable, so a miss in one does not mark the whole search
        // as failed.
        int e2 = 0;
        sikvo_bundle *b = dbnomics_tree_child((const sikvo_bundle *) sikvo_array_get_data(kids, i),
                                              code, &e2);
        if (b != nullptr) return b;
    }
    sikvo_errmsg_sprintf("%s: no such category", code ? code : "");
    *err = ERR_NO_DATA;
    return nullptr;
}

sikvo_bundle *dbnomics_get_datasets(const char *provider, int *err)
{
    std::string p = provider ? provider : "";
    if (!code_ok(p, "provider", p)) {
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    std::vector<std::string> codes, names;
    // Starts at 1 only so that the loop runs once; the first reply then sets the real total.
    int total = 1;
    // With 1200 datasets, all with codes, the offsets are 0, 500 and 1000. The cap of 100 pages
    // limits the loop to 50000 entries.
    for (int page = 0; (int) codes.size() < total && page < 100; page++) {
        // Each page has its own parser, freed at the end of the round; the codes and names have
        // been copied into std::string by then.
        parser_holder parser;
        std::string path = "/datasets/" + escaped(p) + "?" + page_query(500, (int) codes.size());
        JsonObject *root = fetch_json(path, p, parser, err);
        if (root == nullptr) return nullptr;
        JsonArray *docs = docs_of(root, "datasets", &total);
        if (docs == nullptr) {
            *err = malformed(p);
            return nullptr;
        }
        guint n = json_array_get_length(docs);
        for (guint i = 0; i < n; i++) {
            JsonNode *d = json_array_get_element(docs, i);
            JsonObject *o = JSON_NODE_HOLDS_OBJECT(d) ? json_node_get_object(d) : nullptr;
            const char *c = member_string(o, "code"), *nm = member_string(o, "name");
            if (c == nullptr) continue;
            codes.push_back(c);
            // Every code gets a name, if need be the code itself, so the two lists have equal
            // length.
            names.push_back(nm ? nm : c);
        }
        // An empty page ends the loop even if the total promises more.
        if (n == 0) break;
    }
    bundle_holder b(sikvo_bundle_new());
    sikvo_bundle_set_string(b.get(), "provider", p.c_str());
    *err = put_strings(b.get(), "codes", codes);
    if (!*err) *err = put_strings(b.get(), "names", names);
    return *err ? nullptr : b.release();
}

sikvo_array *dbnomics_get_dataset_series(const char *provider, const char *dataset, int limit,
                                         int offset, int *err)
{
    std::string p = provider ? provider : "", d = dataset ? dataset : "", what = p + "/" + d;
    if (!code_ok(p, "provider", what) || !code_ok(d, "dataset", what)) {
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    parser_holder parser;
    std::string path = "/series/" + escaped(p) + "/" + escaped(d) + "?observations=0&" +
                       page_query(limit, offset);
    JsonObject *root = fetch_json(path, what, parser, err);
    if (root == nullptr) return nullptr;
    int total = 0;
    JsonArray *docs = docs_of(root, "series", &total);
    if (docs == nullptr) {
        *err = malformed(what);
        return nullptr;
    }
    // The first bundle's "num_found" tells the caller how many series there are in all, and so
    // whether to ask for another page.
    return docs_to_bundles(docs, {{"code", "series_code"}, {"name", "series_name"}}, total,
                           "num_found", err);
}

sikvo_array *dbnomics_search(const char *key, const char *provider, const char *dataset,
                             int limit, int offset, int *err)
{
    std::string k = key ? key : "";
    if (k.empty()) {
        sikvo_errmsg_set("DB.NOMICS search: no search text");
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    // Escaping keeps the text inside the q parameter: "a&b" is sent as "a%26b" and does not start
    // a new one.
    gchar *q = g_uri_escape_string(k.c_str(), nullptr, FALSE);
    std::string query = std::string("q=") + q + "&" + page_query(limit, offset);
    g_free(q);
    // The search is narrowed only when both are given; a provider or a dataset alone is ignored
    // and the general search is used.
    bool in_dataset = provider != nullptr && dataset != nullptr;
    std::string what = in_dataset ? std::string(provider) + "/" + dataset : "search";
    if (in_dataset && (!code_ok(provider, "provider", what) || !code_ok(dataset, "dataset", what))) {
        *err = ERR_INVALID_ARG;
        return nullptr;
    }
    std::string path = in_dataset ? "/series/" + escaped(provider) + "/" + escaped(dataset) +
                                        "?observations=0&" + query
                                  : "/search?" + query;
    parser_holder parser;
    JsonObject *root = fetch_json(path, what, parser, err);
    if (root == nullptr) return nullptr;
    int total = 0;
    // The two addresses answer with different sections, so the name has to follow the choice made
    // for the path.
    JsonArray *docs = docs_of(root, in_dataset ? "series" : "results", &total);
    if (docs == nullptr) {
        *err = malformed(what);
        return nullptr;
    }
    if (in_dataset) {
        return docs_to_bundles(docs, {{"code", "series_code"}, {"name", "series_name"}}, total,
                               "ntot", err);
    }
    return docs_to_bundles(docs, {{"provider_code", "provider_code"}, {"code", "code"},
                                  {"name", "name"}}, total, "ntot", err);
}

int dbnomics_print_dimensions(const char *provider, const char *dataset, PRN *prn)
{
    std::string p = provider ? provider : "", d = dataset ? dataset : "", what = p + "/" + d;
    if (!code_ok(p, "provider", what) || !code_ok(d, "dataset", what)) return ERR_INVALID_ARG;
    int err = 0;
    parser_holder parser;
    JsonObject *root = fetch_json("/datasets/" + escaped(p) + "/" + escaped(d), what, parser, &err);
    if (root == nullptr) return err;
    JsonArray *docs = docs_of(root, "datasets", nullptr);
    // The dataset asked for is the first doc; a missing, empty or unusable list ends in the
    // malformed reply below.
    JsonNode *first = docs && json_array_get_length(docs) > 0 ? json_array_get_element(docs, 0)
                                                              : nullptr;
    JsonObject *ds = first && JSON_NODE_HOLDS_OBJECT(first) ? json_node_get_object(first) : nullptr;
    if (ds == nullptr) return malformed(what);
    // This array fixes the order of printing, while the two objects are looked up by dimension
    // code. Any of them may be missing: without the order no dimensions are printed, and without
    // the others only labels or values are lacking.
    JsonArray *order = member_array(ds, "dimensions_codes_order");
    JsonObject *labels = member_object(ds, "dimensions_labels");
    JsonObject *values = member_object(ds, "dimensions_values_labels");
    const char *name = member_string(ds, "name");
    if (name != nullptr) pprintf(prn, "%s\n\n", name);
    guint n = order ? json_array_get_length(order) : 0;
    for (guint i = 0; i < n; i++) {
        const char *dim = json_array_get_string_element(order, i);
        if (dim == nullptr) continue;
        const char *label = member_string(labels, dim);
        // Without a label the code is printed in its place, so "freq" would show as "freq (freq)".
        pprintf(prn, "%s (%s)\n", label ? label : dim, dim);
        JsonObject *vals = member_object(values, dim);
        // The list is new but its keys belong to the JSON object, so only the list is freed below.
        GList *keys = vals ? json_object_get_members(vals) : nullptr;
        for (GList *k = keys; k != nullptr; k = k->next) {
            const char *v = member_string(vals, (const char *) k->data);
            pprintf(prn, "  %s: %s\n", (const char *) k->data, v ? v : "");
        }
        g_list_free(keys);
        pputs(prn, "\n");
    }
    return 0;
}
