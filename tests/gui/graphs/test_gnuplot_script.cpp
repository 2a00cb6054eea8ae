// Gnuplot scripts run from their editors: the script gnuplot is given and
// the program started on it.
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "read_file.h"
#include "base_utils.h"
#include "gpt_control.h"
#include "textbuf.h"
#include "gui_test_util.h"

namespace {

std::string slurp(const std::string &path) { return read_file(path, "<missing>"); }

// A stand-in for gnuplot that keeps a copy of the script it was given.
struct fake_gnuplot {
    std::string dir, seen;
    fake_gnuplot()
    {
        gchar *d = g_dir_make_tmp("fakegp_XXXXXX", nullptr);
        dir = d;
        g_free(d);
        seen = dir + "/seen.gp";
        std::string prog = dir + "/gnuplot";
        g_file_set_contents(prog.c_str(), "#!/bin/sh\n[ -f \"$1\" ] && cp \"$1\" \"$0.tmp\" && "
                                          "mv \"$0.tmp\" \"$(dirname \"$0\")/seen.gp\"\n",
                            -1, nullptr);
        g_chmod(prog.c_str(), 0755);
        set_sikvo_gnuplot_path(prog.c_str());
    }
    ~fake_gnuplot() { set_sikvo_gnuplot_path(nullptr); }
    std::string wait_for_script(void)
    {
        gint64 end = g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND;
        while (!g_file_test(seen.c_str(), G_FILE_TEST_EXISTS) && g_get_monotonic_time() < end) {
            drain_events();
            g_usleep(10000);
        }
        std::string s = slurp(seen);
        g_remove(seen.c_str());
        return s;
    }
};

} // namespace

TEST(GnuplotScripts, EditorRunGivesGnuplotAnInteractiveScript)
{
    fake_gnuplot gp;
    struct {
        const char *text;
        const char *given;
    } cases[] = {
        {"plot sin(x)", "plot sin(x)\npause mouse close\n"},
        {"plot x\npause -1\n", "plot x\npause -1\n"},
        {"set term pngcairo\nset output 'a.png'\nplot x\n",
         "set term pngcairo\nset output 'a.png'\nplot x\n"},
    };
    for (auto &c : cases) {
        windata_t *vwin = do_new_script(GNUPLOT_SCRIPT_EDIT, c.text, nullptr);
        ASSERT_NE(vwin, nullptr);
        do_run_script(nullptr, vwin);
        EXPECT_EQ(gp.wait_for_script(), c.given) << c.text;
        vwin->flags &= ~VW_CHANGED;
        gtk_widget_destroy(vwin_toplevel(vwin));
    }
}

TEST(GnuplotScripts, MapDataFileFollowsTheBase)
{
    std::string out = std::string(g_get_tmp_dir()) + "/gpdump_test.gp";
    struct {
        const char *text;
        const char *base;
        int interactive;
        const char *want;
    } cases[] = {
        {"datafile = sprintf(\"%s\", x)\nplot datafile\n", "/s/graph.1", 0,
         "datafile = \"/s/graph.1.dat\"\nplot datafile\n"},
        {"datafile = sprintf(\"%s\", x)\nplot datafile\n", nullptr, 0,
         "datafile = sprintf(\"%s\", x)\nplot datafile\n"},
        {"# geoplot 300 200\nplot x\npause mouse\n", nullptr, 1,
         "# geoplot 300 200\nplot x\npause mouse\n"},
    };
    for (auto &c : cases) {
        ASSERT_EQ(dump_plot_buffer(c.text, out.c_str(), c.interactive, c.base), 0);
        EXPECT_EQ(slurp(out), c.want) << c.text;
    }
    g_remove(out.c_str());
    EXPECT_EQ(dump_plot_buffer("plot x", "/no/such/dir/x.gp", 0, nullptr), ERR_FILE_OPEN);
}
