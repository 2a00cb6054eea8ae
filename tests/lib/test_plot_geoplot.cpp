// Maps of a GeoJSON dataset drawn through gnuplot: a choropleth of a
// series with the options of the map dialog, a plain map, and the maps
// that cannot be drawn.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "temp_home.h"

namespace {

// Imports GeoJSON maps as datasets, has geoplot_driver turn them into gnuplot commands, and checks
// both the command text and the drawn image. open_map supplies the dataset, a bundle carries the
// options in and the results out, slurp reads the command file and draw renders it. The tests
// share one image path in the dot directory, so draw deletes the old image before each rendering.
// Datasets and bundles are owned by unique_ptr aliases and are released when a test stops early.
struct dset_free {
    void operator()(dataset_record *d) const { destroy_dataset(d); }
};
struct bundle_free {
    void operator()(sikvo_bundle *b) const { sikvo_bundle_destroy(b); }
};
using Dset = std::unique_ptr<dataset_record, dset_free>;
using Bundle = std::unique_ptr<sikvo_bundle, bundle_free>;

// The home path is joined without a separator, so sikvo_home() has to end in a slash; the dot
// directory is used in the same way.
std::string shipped_map(void)
{
    return std::string(sikvo_home()) + "data/maps/districts.geojson";
}

// A file that cannot be opened gives an empty string, so the failure shows up in the caller's text
// checks.
std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed import is recorded but does not stop the test, and the dataset is returned either way
// so that its owner frees it.
Dset open_map(const std::string &path)
{
    dataset_record *d = datainfo_new();
    int err = import_other(path.c_str(), data_file_type_from_name(path.c_str()), d, OPT_NONE, nullptr);
    EXPECT_EQ(err, 0) << sikvo_errmsg_get();
    return Dset(d);
}

// The PNG of the command file, drawn by gnuplot: its size, 0 when none.
long draw(const std::string &plotfile)
{
    std::string png = std::string(sikvo_dotdir()) + "sikvotmp.png";
    // Without this, an image left by an earlier case would pass for the result of a rendering that
    // produced nothing.
    g_remove(png.c_str());
    EXPECT_EQ(gnuplot_make_image(plotfile.c_str()), 0) << sikvo_errmsg_get();
    GStatBuf st;
    return g_stat(png.c_str(), &st) == 0 ? (long) st.st_size : 0;
}

bool png_signature(const std::string &path)
{
    // The signature is eight bytes with no zero among them, so comparing with a plain string
    // literal covers all of it.
    std::string head = slurp(path).substr(0, 8);
    return head == "\x89PNG\r\n\x1a\n";
}

TEST(Geoplot, ChoroplethOfASeriesDrawsToPNG)
{
    Dset d = open_map(shipped_map());
    ASSERT_EQ(d->n, 9);
    int v = current_series_index(d.get(), "unemp");
    // The index is used on Z just below, so a series that was not found has to stop the test here.
    ASSERT_GT(v, 0);
    Bundle opts(sikvo_bundle_new());
    sikvo_bundle_set_string(opts.get(), "palette", "blues");
    sikvo_bundle_set_int(opts.get(), "height", 400);
    sikvo_bundle_set_scalar(opts.get(), "linewidth", 1.5);
    // With no file name given, the driver picks one and stores it in the options bundle as
    // "plotfile", next to the image size in "dims".
    ASSERT_EQ(geoplot_driver(dataset_get_mapfile(d.get()), nullptr, v, d->Z[v], d.get(), opts.get()), 0)
        << sikvo_errmsg_get();
    int err = 0;
    std::string plotfile = sikvo_bundle_get_string(opts.get(), "plotfile", &err);
    const sikvo_matrix *dims = sikvo_bundle_get_matrix(opts.get(), "dims", &err);
    ASSERT_EQ(err, 0);
    // The requested height is kept and the width is worked out by the driver, so the test sets
    // only a lower bound on the width and then looks for the same number in the commands.
    EXPECT_EQ(dims->val[1], 400);
    EXPECT_GT(dims->val[0], 300);
    std::string cmds = slurp(plotfile);
    EXPECT_NE(cmds.find("size " + std::to_string((int) dims->val[0]) + ",400"), std::string::npos) << cmds;
    EXPECT_NE(cmds.find("'#08306b'"), std::string::npos) << "the blues palette";
    EXPECT_NE(cmds.find("set cbrange [3.8:11.3]"), std::string::npos) << cmds;
    EXPECT_NE(cmds.find("set title \"unemp\""), std::string::npos);
    EXPECT_NE(cmds.find("lw 1.5"), std::string::npos);
    EXPECT_GT(draw(plotfile), 1000);
    EXPECT_TRUE(png_signature(std::string(sikvo_dotdir()) + "sikvotmp.png"));
}

TEST(Geoplot, OptionsShapeTheCommands)
{
    Dset d = open_map(shipped_map());
    int v = current_series_index(d.get(), "pop");
    // Each case names one text the commands must contain and one they must not. The log scale and
    // no border rows mirror each other, so neither option can be stuck on or off.
    struct { const char *what; bool series; int logscale, border, tics; const char *has, *lacks; } cases[] = {
        {"log scale", true, 1, 1, 0, "set logscale cb", "unset border"},
        {"no border", true, 0, 0, 0, "unset border", "set logscale"},
        {"plain map with tics", false, 0, 1, 1, "fc rgb '#e8e8e8'", "unset xtics"},
        {"plain map", false, 0, 1, 0, "unset colorbox", "palette defined"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bundle opts(sikvo_bundle_new());
        sikvo_bundle_set_int(opts.get(), "logscale", c.logscale);
        sikvo_bundle_set_int(opts.get(), "border", c.border);
        // The key is left out when tics are off, so the other rows test the driver's default and
        // not an explicit zero.
        if (c.tics) sikvo_bundle_set_int(opts.get(), "tics", 1);
        std::string file = std::string(test_home_dir()) + "/map.plt";
        ASSERT_EQ(geoplot_driver(dataset_get_mapfile(d.get()), file.c_str(), c.series ? v : 0,
                                 c.series ? d->Z[v] : nullptr, d.get(), opts.get()), 0)
            << sikvo_errmsg_get();
        std::string cmds = slurp(file);
        EXPECT_NE(cmds.find(c.has), std::string::npos) << cmds;
        EXPECT_EQ(cmds.find(c.lacks), std::string::npos) << cmds;
        EXPECT_GT(draw(file), 1000);
    }
}

TEST(Geoplot, MapsThatCannotBeDrawnSayWhy)
{
    Dset d = open_map(shipped_map());
    std::string points = std::string(test_home_dir()) + "/points.geojson";
    std::ofstream(points) << "{\"type\":\"FeatureCollection\",\"features\":["
                             "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]},"
                             "\"properties\":{\"a\":1}}]}";
    Dset p = open_map(points);
    // The points file has a single feature. Against the nine districts the count is wrong; against
    // its own dataset the count fits, and only then is the lack of polygons reported.
    struct { const char *mapfile; const dataset_record *d; const char *msg; } cases[] = {
        {nullptr, d.get(), "No mapfile is present"},
        {points.c_str(), d.get(), "does not have one feature per observation"},
        {points.c_str(), p.get(), "has no polygons to draw"},
        {"/nonexistent/map.geojson", d.get(), "Couldn't read the map"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.msg);
        EXPECT_NE(geoplot_driver(c.mapfile, nullptr, 0, nullptr, c.d, nullptr), 0);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.msg), std::string::npos) << sikvo_errmsg_get();
        // Clearing the message keeps one case's text from satisfying the next.
        sikvo_error_clear();
    }
}

} // namespace
