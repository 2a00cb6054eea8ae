// Export formats without a reader of their own here: JMulTi text files and
// the dataset's map as GeoJSON with the series as feature properties.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include "sikvo/libsikvo.h"
#include "script_fixture.h"
#include "temp_home.h"

namespace {

struct ExportTest : dataset_script_fixture {
    std::string path(const std::string &name) { return std::string(test_home_dir()) + "/" + name; }
    std::string slurp(const std::string &name)
    {
        // A file that cannot be opened reads as an empty string, so the comparison fails without
        // stopping the test. Binary mode keeps line ends as written.
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ExportTest, JMulTiFilesByStructure)
{
    struct Case {
        const char *setup, *want;
    };
    // The header line follows the frequency: Q or M with the period, the bare year for annual data
    // and no line for undated data. The missing x[2] is written as NaN.
    const Case cases[] = {
        {"nulldata 3\nsetobs 4 1990:2", "<1990 Q2>\nx y\n1 0.5\nNaN 0.5\n3 0.5\n"},
        {"nulldata 3\nsetobs 12 1990:11", "<1990 M11>\nx y\n1 0.5\nNaN 0.5\n3 0.5\n"},
        {"nulldata 3\nsetobs 1 1971", "<1971>\nx y\n1 0.5\nNaN 0.5\n3 0.5\n"},
        {"nulldata 3", "x y\n1 0.5\nNaN 0.5\n3 0.5\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup);
        ASSERT_EQ(script(std::string(c.setup) + "\nseries x = obs\nx[2] = NA\nseries y = 0.5\n"
                         "store \"" + path("j.dat") + "\" x y --jmulti\n"), 0)
            << sikvo_errmsg_get();
        EXPECT_EQ(slurp("j.dat"), c.want);
    }
    // The temporary stream closes at the end of this statement, so "keep" is on disk before the
    // script runs. Data of frequency 7 are refused, and the file has to survive that untouched.
    std::ofstream(path("j.dat")) << "keep";
    EXPECT_NE(script("nulldata 3\nsetobs 7 2020-01-01\nseries x = 1\nstore \"" + path("j.dat")
                     + "\" x --jmulti\n"), 0);
    EXPECT_EQ(slurp("j.dat"), "keep");
}

// The properties of each feature written, or null when there is none.
std::vector<std::string> feature_props(const std::string &file)
{
    std::vector<std::string> out;
    JsonParser *p = json_parser_new();
    // An unreadable or invalid file gives an empty list.
    if (json_parser_load_from_file(p, file.c_str(), nullptr)) {
        JsonArray *f = json_object_get_array_member(json_node_get_object(json_parser_get_root(p)), "features");
        for (guint i = 0; i < json_array_get_length(f); i++) {
            JsonObject *o = json_array_get_object_element(f, i);
            JsonNode *props = json_object_get_member(o, "properties");
            JsonNode *geom = json_object_get_member(o, "geometry");
            JsonGenerator *g = json_generator_new();
            json_generator_set_root(g, props);
            gchar *s = json_generator_to_data(g, nullptr);
            // The first coordinate serves as the feature's identity, since the map built in the
            // test below sets it to the feature's number.
            std::string id = geom ? std::to_string((int) json_array_get_double_element(
                                        json_object_get_array_member(json_node_get_object(geom), "coordinates"), 0))
                                  : "?";
            out.push_back(id + " " + s);
            g_free(s);
            g_object_unref(g);
        }
    }
    // The arrays, objects and nodes read above belong to the parser, so it goes last.
    g_object_unref(p);
    return out;
}

TEST_F(ExportTest, MapKeepsGeometriesAndTakesTheSeries)
{
    std::string map = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int k = 1; k <= 4; k++) {
        // "old" has to be gone from the files written: the series replace the properties while the
        // geometry stays.
        map += std::string(k > 1 ? "," : "") + "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\","
               "\"coordinates\":[" + std::to_string(k) + ",0]},\"properties\":{\"old\":1}}";
    }
    map += "]}";
    std::ofstream(path("in.geojson")) << map;
    ASSERT_EQ(script("nulldata 4\nseries v = obs * 10\nv[3] = NA\n"), 0);
    d->mapfile = g_strdup(path("in.geojson").c_str());
    ASSERT_EQ(script("store \"" + path("out.geojson") + "\"\n"), 0) << sikvo_errmsg_get();
    std::vector<std::string> want = {"1 {\"v\":10.0}", "2 {\"v\":20.0}", "3 {\"v\":null}", "4 {\"v\":40.0}"};
    EXPECT_EQ(feature_props(path("out.geojson")), want);
    // v is 10, 20, NA, 40; the missing value does not pass the test v > 15, so features 2 and 4
    // remain. The full sample is restored for the step that follows.
    ASSERT_EQ(script("smpl v > 15 --restrict\nstore \"" + path("sub.geojson") + "\"\nsmpl --full\n"), 0) << sikvo_errmsg_get();
    want = {"2 {\"v\":20.0}", "4 {\"v\":40.0}"};
    EXPECT_EQ(feature_props(path("sub.geojson")), want);
    // Five observations now face four features, so the store must fail and leave no file behind.
    ASSERT_EQ(script("dataset addobs 1\n"), 0);
    EXPECT_NE(script("store \"" + path("bad.geojson") + "\"\n"), 0);
    EXPECT_NE(std::string(sikvo_errmsg_get()).find("one feature per observation"), std::string::npos);
    EXPECT_FALSE(sikvo_file_exists(path("bad.geojson").c_str()));
}

} // namespace
