// A map plot's commands saved for running again.
#include <string>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "lib_env.h"
#include "read_file.h"
#include "sikvo/plot.h"

namespace {

// Temporary folder for one test. The destructor deletes three files by name and then the folder.
// g_rmdir removes an empty folder and no other, so a test that writes a further file must add its
// name to the list, or the folder stays behind.
struct save_dir {
    std::string dir;
    save_dir()
    {
        gchar *d = g_dir_make_tmp("geosave_XXXXXX", nullptr);
        dir = d;
        g_free(d);
    }
    ~save_dir()
    {
        for (const char *f : {"src.plt", "map.plt", "graph.1.dat"}) g_remove((dir + "/" + f).c_str());
        g_rmdir(dir.c_str());
    }
    std::string path(const char *name) const { return dir + "/" + name; }
};

const char *const INLINE_MAP =
    "# geoplot 600 400\nset size ratio -1\n$outline << EOD\n0 0\n1 0\n1 1\nEOD\n"
    "plot $outline using 1:2 with filledcurves closed fc rgb '#e8e8e8'\n";
// Takes its data name from base, which this text never sets, so it can't run as it stands. The
// first test expects the whole sprintf line to be replaced by the data file's full path in quotes,
// with the other lines unchanged.
const char *const FILE_MAP =
    "# geoplot 600 400\ndatafile = sprintf(\"%s.dat\", base)\nplot datafile using 1:2 with lines\n";

} // namespace

TEST(GeoplotSave, CommandsAreWrittenToRunAgain)
{
    save_dir d;
    std::string data = d.path("graph.1.dat");
    g_file_set_contents(data.c_str(), "0 0\n1 1\n", -1, nullptr);
    struct {
        const char *text;
        std::string want;
    } cases[] = {
        {INLINE_MAP, INLINE_MAP},
        {FILE_MAP, "# geoplot 600 400\ndatafile = \"" + data + "\"\nplot datafile using 1:2 with lines\n"},
    };
    for (const auto &c : cases) {
        g_file_set_contents(d.path("src.plt").c_str(), c.text, -1, nullptr);
        ASSERT_EQ(transcribe_geoplot_file(d.path("src.plt").c_str(), d.path("map.plt").c_str(), data.c_str()), 0)
            << sikvo_errmsg_get();
        EXPECT_EQ(read_file(d.path("map.plt")), c.want);
    }
}

TEST(GeoplotSave, FailuresLeaveTheTargetAsItWas)
{
    save_dir d;
    std::string target = d.path("map.plt");
    g_file_set_contents(target.c_str(), "old\n", -1, nullptr);
    g_file_set_contents(d.path("src.plt").c_str(), FILE_MAP, -1, nullptr);
    // The rows fail for different reasons. The last one passes src.plt as the data file because it
    // exists, which leaves the missing folder as the cause; map.plt is not its target there, but
    // is still checked.
    struct {
        std::string src, targ, data;
        const char *says;
    } cases[] = {
        {d.path("none.plt"), target, "", "Couldn't open"},
        {d.path("src.plt"), target, d.path("missing.dat"), "data file"},
        {d.path("src.plt"), "/no/such/dir/map.plt", d.path("src.plt"), "Couldn't write /no/such/dir/map.plt"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(transcribe_geoplot_file(c.src.c_str(), c.targ.c_str(), c.data.c_str()), ERR_FILE_OPEN);
        EXPECT_NE(std::string(sikvo_errmsg_get()).find(c.says), std::string::npos)
            << c.says << ": " << sikvo_errmsg_get();
        EXPECT_EQ(read_file(target), "old\n");
    }
}
