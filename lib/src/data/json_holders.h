// What the map reader and writer share: holders of json-glib objects and
// the loading of a map file.
#ifndef SIKVO_JSON_HOLDERS_H
#define SIKVO_JSON_HOLDERS_H

#include <memory>
#include <json-glib/json-glib.h>

namespace sikvo_data {

struct gobject_unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using parser_holder = std::unique_ptr<JsonParser, gobject_unref>;
using generator_holder = std::unique_ptr<JsonGenerator, gobject_unref>;

// The "features" array of a GeoJSON file loaded into parser: NULL when the
// file holds none, with *err set (and the message) when it cannot be read.
JsonArray *load_map_features(JsonParser *parser, const char *fname, int *err);

} // namespace sikvo_data

#endif
