// Writing the dataset's map: the features of its map file, one per
// observation, with the properties replaced by the values of the series
// in the current sample.
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <json-glib/json-glib.h>

#include "data_internal.h"
#include "json_holders.h"

using namespace sikvo_data;

namespace {

// Builds a new object for observation t, keyed by series name, which the caller must take over.
// Missing values become null, as JSON has no number for them; the test on the numeric value comes
// first for string-valued series too, so their text is looked up only where a value exists.
JsonObject *properties_for(const dataset_record *d, const std::vector<int> &vars, int t)
{
    JsonObject *props = json_object_new();
    for (int v : vars) {
        double x = d->Z[v][t];
        if (is_string_valued(d, v) && !na(x)) {
            const char *s = series_get_string_for_obs(d, v, t);
            json_object_set_string_member(props, d->varname[v], s ? s : "");
        } else if (na(x)) {
            json_object_set_null_member(props, d->varname[v]);
        } else {
            json_object_set_double_member(props, d->varname[v], x);
        }
    }
    return props;
}

} // namespace

namespace sikvo_data {

// The returned array is borrowed from the parser's tree, so the parser must outlive it. A null
// result has two meanings: with *err set the file could not be loaded, and with *err zero it was
// loaded but has no "features" array at its root.
JsonArray *load_map_features(JsonParser *parser, const char *fname, int *err)
{
    GError *gerr = nullptr;
    *err = 0;
    if (!json_parser_load_from_file(parser, fname, &gerr)) {
        sikvo_errmsg_sprintf("Couldn't read the map %s: %s", fname, gerr ? gerr->message : "");
        g_clear_error(&gerr);
        *err = ERR_FILE_OPEN;
        return nullptr;
    }
    JsonNode *root = json_parser_get_root(parser);
    if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) return nullptr;
    JsonNode *f = json_object_get_member(json_node_get_object(root), "features");
    return f != nullptr && JSON_NODE_HOLDS_ARRAY(f) ? json_node_get_array(f) : nullptr;
}

int write_map_data(const char *fname, const std::vector<int> &vars, const dataset_record *d)
{
    // A sub-sample's map is that of its full data.
    const char *mapfile = d->mapfile ? d->mapfile : (d->fullset ? d->fullset->mapfile : nullptr);
    if (mapfile == nullptr) {
        sikvo_errmsg_set("The dataset has no map data");
        return ERR_NO_DATA;
    }
    parser_holder parser(json_parser_new());
    int err = 0;
    JsonArray *features = load_map_features(parser.get(), mapfile, &err);
    if (err) return err;
    int full_n = d->fullset ? d->fullset->n : d->n;
    // The count is compared with the full dataset, not the sub-sample, because the row numbers
    // used below index the full map.
    if (features == nullptr || (int) json_array_get_length(features) != full_n) {
        sikvo_errmsg_sprintf("The map %s does not have one feature per observation", mapfile);
        return ERR_BAD_DATA;
    }
    // The features of the observations in the sample, in their order.
    std::vector<int> rows = sample_full_rows(d);
    JsonArray *kept = json_array_new();
    for (size_t k = 0; k < rows.size(); k++) {
        JsonNode *node = json_array_get_element(features, (guint) rows[k]);
        // Copying a node shares its object by reference, so replacing "properties" also changes
        // the parser's tree. That tree is local to this call; geometry and other members stay as
        // loaded.
        JsonNode *copy = json_node_copy(node);
        if (JSON_NODE_HOLDS_OBJECT(copy)) {
            // Two indexes run side by side: rows[k] picks the feature in the full map, t1 + k the
            // values in the current dataset. With t1 = 4, k = 0 takes the values of observation 4.
            json_object_set_object_member(json_node_get_object(copy), "properties",
                                          properties_for(d, vars, d->t1 + (int) k));
        }
        json_array_add_element(kept, copy);
    }
    JsonNode *root = json_node_copy(json_parser_get_root(parser.get()));
    // This hands kept over to the root object and releases the old array, so features must not be
    // used afterwards.
    json_object_set_array_member(json_node_get_object(root), "features", kept);
    generator_holder gen(json_generator_new());
    json_generator_set_root(gen.get(), root);
    gsize len = 0;
    gchar *text = json_generator_to_data(gen.get(), &len);
    json_node_unref(root);
    err = sikvo_write_file_atomic(fname, text, len);
    g_free(text);
    return err;
}

} // namespace sikvo_data
