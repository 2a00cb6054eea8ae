// Reading map data: the features of a GeoJSON collection become the
// observations, their properties the series (numbers, or text when a
// property holds any text; true and false as 1 and 0).
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <json-glib/json-glib.h>

#include "import_internal.h"
#include "json_holders.h"
#include "sikvo/print.h"

namespace sikvo_import {

namespace {

using sikvo_data::parser_holder;

// One property across the features: numbers and, when any, texts.
struct property {
    // The three vectors have one entry per feature. A feature without the property keeps NAN, ""
    // and false.
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::vector<bool> is_number;
    bool any_text = false;
};

// Columns are built feature by feature though the set of keys is not known beforehand. n must be
// set before the first add, since get sizes each new property by it.
struct collector {
    int n = 0;
    std::vector<std::string> keys;          // in order of first use
    std::map<std::string, property> props;

    // A key first met at a later feature gets entries for all n at once, so the earlier features
    // count as missing and no column is ever shorter than the others.
    property &get(const std::string &key)
    {
        auto it = props.find(key);
        if (it != props.end()) return it->second;
        keys.push_back(key);
        property &p = props[key];
        p.numbers.assign((size_t) n, NAN);
        p.texts.assign((size_t) n, std::string());
        p.is_number.assign((size_t) n, false);
        return p;
    }

    void add(int t, const char *key, JsonNode *node)
    {
        if (!JSON_NODE_HOLDS_VALUE(node)) {
            // A null still registers the key, so a property that is null everywhere becomes a
            // column of missing values.
            if (JSON_NODE_HOLDS_NULL(node)) get(key);
            return;                         // objects and arrays are no series values
        }
        property &p = get(key);
        GType type = json_node_get_value_type(node);
        if (type == G_TYPE_STRING) {
            p.texts[(size_t) t] = json_node_get_string(node);
            // An empty string does not make the property text: 5, "" and 7 stay numeric, with the
            // middle value missing.
            p.any_text = p.any_text || !p.texts[(size_t) t].empty();
            return;
        }
        p.numbers[(size_t) t] = type == G_TYPE_BOOLEAN ? (json_node_get_boolean(node) ? 1 : 0)
                                                        : json_node_get_double(node);
        // Needed besides the number itself, so that to_column can tell a stored number from the
        // NAN that fills the gaps.
        p.is_number[(size_t) t] = true;
    }
};

// A number as text in a series that holds text.
std::string number_text(double x)
{
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    // The decimal point is a dot in every locale, and 15 digits avoid rounding noise: 0.1 gives
    // "0.1" and 3 gives "3".
    return g_ascii_formatd(buf, sizeof buf, "%.15g", x);
}

// Moves the vectors out of p, so it can be called just once for each property.
column to_column(const std::string &key, property &p)
{
    column c;
    c.name = key;
    if (!p.any_text) {
        c.values = std::move(p.numbers);
        return c;
    }
    c.is_text = true;
    c.text = std::move(p.texts);
    for (size_t t = 0; t < c.text.size(); t++) {
        // In a mixed property the numbers are written as text: 12, "n/a" and true become "12",
        // "n/a" and "1". Features without a value keep "".
        if (p.is_number[t]) c.text[t] = number_text(p.numbers[t]);
    }
    return c;
}

} // namespace

int read_geojson(const char *fname, dataset_record **out, PRN *prn)
{
    parser_holder parser(json_parser_new());
    int err = 0;
    JsonArray *features = sikvo_data::load_map_features(parser.get(), fname, &err);
    if (err) return ERR_BAD_DATA;
    if (features == nullptr || json_array_get_length(features) == 0) {
        sikvo_errmsg_sprintf("%s: no map features found", fname);
        return ERR_BAD_DATA;
    }
    collector col;
    col.n = (int) json_array_get_length(features);
    for (int t = 0; t < col.n; t++) {
        JsonNode *f = json_array_get_element(features, (guint) t);
        if (!JSON_NODE_HOLDS_OBJECT(f)) {
            sikvo_errmsg_sprintf("%s: feature %d is not an object", fname, t + 1);
            return ERR_BAD_DATA;
        }
        JsonNode *props = json_object_get_member(json_node_get_object(f), "properties");
        // A feature without properties is still an observation; its values stay missing, which
        // keeps the rows in step with the shapes on the map.
        if (props == nullptr || !JSON_NODE_HOLDS_OBJECT(props)) continue;
        JsonObjectIter it;
        const char *key;
        JsonNode *value;
        // The ordered iterator gives the members as they stand in the file, and with them the
        // order of the series.
        json_object_iter_init_ordered(&it, json_node_get_object(props));
        while (json_object_iter_next_ordered(&it, &key, &value)) col.add(t, key, value);
    }
    table tbl;
    tbl.nobs = col.n;
    // A collection whose features have no properties is still valid map data.
    tbl.allow_no_series = true;
    for (const std::string &k : col.keys) tbl.cols.push_back(to_column(k, col.props[k]));
    pprintf(prn, "map data: %d features, %zu properties\n", col.n, tbl.cols.size());
    *out = table_to_dataset(tbl, prn, &err);
    return err;
}

} // namespace sikvo_import
