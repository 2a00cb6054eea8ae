// Gnuplot scripts run from their editors: the script gnuplot is given and
// the program started on it.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "read_file.h"
#include "base_utils.h"
#include "dialogs.h"
#include "gpt_control.h"
#include "textbuf.h"
#include "gui_test_util.h"
#include "fake_gnuplot.h"

namespace {

// A file that cannot be read gives "<missing>", which keeps it apart from an empty one.
std::string slurp(const std::string &path) { return read_file(path, "<missing>"); }

} // namespace

TEST(GnuplotScripts, EditorRunGivesGnuplotAnInteractiveScript)
{
    fake_gnuplot gp;
    struct {
        const char *text;
        const char *given;
    } cases[] = {
        {"plot sin(x)", "set term wxt size 640,420 noenhanced\nplot sin(x)\npause mouse close\n"},
        {"plot x\npause -1\n", "set term wxt size 640,420 noenhanced\nplot x\npause -1\n"},
        {"set term pngcairo\nset output 'a.png'\nplot x\n",
         "set term pngcairo\nset output 'a.png'\nplot x\n"},
    };
    for (auto &c : cases) {
        windata_t *vwin = do_new_script(GNUPLOT_SCRIPT_EDIT, c.text, nullptr);
        ASSERT_NE(vwin, nullptr);
        do_run_script(nullptr, vwin);
        // Waiting also removes the file, so each round sees the script of its own run and not the
        // one before.
        EXPECT_EQ(gp.wait_for_script(), c.given) << c.text;
        // Clears the mark of unsaved changes before the window is destroyed.
        vwin->flags &= ~VW_CHANGED;
        gtk_widget_destroy(vwin_toplevel(vwin));
    }
}

TEST(GnuplotScripts, MapDataFileFollowsTheBase)
{
    fake_gnuplot gp;  // a gnuplot with a window terminal, whatever is installed
    std::string out = std::string(g_get_tmp_dir()) + "/gpdump_test.gp";
    // With a base, the sprintf call is replaced by the quoted base plus ".dat", so /s/graph.1
    // gives "/s/graph.1.dat"; without one it stays. In the last case the window size comes from
    // the geoplot comment, 300 by 200, and the existing pause is kept.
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
         "set term wxt size 300,200 noenhanced\n# geoplot 300 200\nplot x\npause mouse\n"},
    };
    for (auto &c : cases) {
        ASSERT_EQ(dump_plot_buffer(c.text, out.c_str(), c.interactive, c.base), 0);
        EXPECT_EQ(slurp(out), c.want) << c.text;
    }
    g_remove(out.c_str());
    // A directory that does not exist makes the output file impossible to open, and this must come
    // back as an error code.
    EXPECT_EQ(dump_plot_buffer("plot x", "/no/such/dir/x.gp", 0, nullptr), ERR_FILE_OPEN);
}

namespace {

// Overwrites a file of the same name; the caller removes it.
std::string tmp_file(const char *name, const char *text)
{
    std::string path = std::string(g_get_tmp_dir()) + "/" + name;
    g_file_set_contents(path.c_str(), text, -1, nullptr);
    return path;
}

} // namespace

// Session graphs, 3-D plots and gnuplot's own command line go to gnuplot's
// window terminal, in a window that outlives gnuplot.
TEST(GnuplotScripts, InteractiveViewsUseTheWindowTerminal)
{
    // Both qt and x11 can open windows, and the checks below expect qt to be picked.
    fake_gnuplot gp(" dumb qt png x11\n");
    std::string graph = tmp_file("graph.7", "datafile = sprintf(\"%s.dat\", x)\nplot datafile\n");
    ASSERT_EQ(gnuplot_view_session_graph(graph.c_str()), 0);
    EXPECT_EQ(gp.wait_for_script(), "set term qt size 640,420 noenhanced\ndatafile = \"" + graph +
                                        ".dat\"\nplot datafile\npause mouse close\n");
    std::string script = std::string(sikvo_dotdir()) + "showtmp.gp";
    // The session graph is run from a rewritten copy in showtmp.gp, whereas the 3-D script below
    // is handed over under its own path. The -persist option keeps the window open after gnuplot
    // ends.
    EXPECT_EQ(gp.wait_for(gp.args), "-persist\n" + script + "\nGNUTERM=qt\n");

    std::string surface = tmp_file("surface.plt", "splot x*y\n");
    ASSERT_EQ(gnuplot_view_3d(surface.c_str()), 0);
    EXPECT_EQ(gp.wait_for(gp.args), "-persist\n" + surface + "\nGNUTERM=qt\n");

    // gnuplot's prompt runs in a terminal window
    std::string bin = gp.dir + "/bin";
    g_mkdir_with_parents(bin.c_str(), 0755);
    std::string term = bin + "/x-terminal-emulator";
    std::string seen = gp.dir + "/terminal.txt";
    g_file_set_contents(term.c_str(),
                        ("#!/bin/sh\n{ printf '%s\\n' \"$@\"; echo \"GNUTERM=$GNUTERM\"; } > " + seen +
                         ".tmp\nmv " + seen + ".tmp " + seen + "\n").c_str(),
                        -1, nullptr);
    g_chmod(term.c_str(), 0755);
    // Copied into a string before PATH is changed, because the pointer from g_getenv may not
    // survive g_setenv.
    std::string path = g_getenv("PATH");
    g_setenv("PATH", (bin + ":" + path).c_str(), TRUE);
    launch_gnuplot_interactive(nullptr, nullptr);
    EXPECT_EQ(gp.wait_for(seen), "-e\n" + gp.dir + "/gnuplot\nGNUTERM=qt\n");
    g_setenv("PATH", path.c_str(), TRUE);
    g_remove(graph.c_str());
    g_remove(surface.c_str());
}

// A gnuplot without a window terminal is not started for a window; the
// user is told why. A script that writes a file still runs.
TEST(GnuplotScripts, WithoutAWindowTerminalTheUserIsTold)
{
    // None of these terminals opens a window: dumb draws text, png and svg write files.
    fake_gnuplot gp(" dumb png svg\n");
    dialogs_set_test_mode(1);
    std::string surface = tmp_file("surface2.plt", "splot x*y\n");
    int before = dialogs_n_messages();
    EXPECT_EQ(gnuplot_view_3d(surface.c_str()), ERR_EXTERNAL);
    launch_gnuplot_interactive(nullptr, nullptr);
    windata_t *vwin = do_new_script(GNUPLOT_SCRIPT_EDIT, "plot x\n", nullptr);
    ASSERT_NE(vwin, nullptr);
    do_run_script(nullptr, vwin);
    // One message each for the 3-D view, the prompt and the editor script.
    EXPECT_EQ(dialogs_n_messages(), before + 3);
    EXPECT_NE(strstr(dialogs_last_message(), "no window terminal"), nullptr) << dialogs_last_message();
    EXPECT_EQ(gp.wait_for(gp.args, 1), "<missing>");

    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    // This script sets its own terminal and output file, so it needs no window and goes through
    // unchanged.
    gtk_text_buffer_set_text(buf, "set term pngcairo\nset output 'b.png'\nplot x\n", -1);
    do_run_script(nullptr, vwin);
    EXPECT_EQ(gp.wait_for_script(), "set term pngcairo\nset output 'b.png'\nplot x\n");
    vwin->flags &= ~VW_CHANGED;
    gtk_widget_destroy(vwin_toplevel(vwin));
    g_remove(surface.c_str());
}

// Scripts run from the gnuplot editor and session graphs viewed in
// gnuplot's own window pass the plot-file check: one that would run a
// program is refused with its message and gnuplot is not started.
TEST(GnuplotScripts, UnsafeScriptsNeverReachGnuplot)
{
    // The default list includes wxt, so a refusal below cannot be due to a missing window
    // terminal.
    fake_gnuplot gp;
    const char *texts[] = {
        "system 'touch /tmp/sikvo-pwned'\nplot x\n",
        "load 'x.gp'\n",
        "set print '|touch /tmp/sikvo-pwned'\nplot x\n",
    };
    std::string graph = gp.dir + "/graph.1";
    for (const char *text : texts) {
        // The count is read again for each text, so exactly one new message is expected from the
        // editor run.
        int n = dialogs_n_messages();
        windata_t *vwin = do_new_script(GNUPLOT_SCRIPT_EDIT, text, nullptr);
        ASSERT_NE(vwin, nullptr);
        do_run_script(nullptr, vwin);
        EXPECT_EQ(dialogs_n_messages(), n + 1) << text;
        EXPECT_NE(strstr(dialogs_last_message(), "not allowed"), nullptr) << dialogs_last_message();
        vwin->flags &= ~VW_CHANGED;
        gtk_widget_destroy(vwin_toplevel(vwin));
        // The same text is then tried as a session graph, which reaches gnuplot by a different
        // function.
        g_file_set_contents(graph.c_str(), text, -1, nullptr);
        EXPECT_NE(gnuplot_view_session_graph(graph.c_str()), 0) << text;
        EXPECT_EQ(gp.wait_for(gp.args, 1), "<missing>") << text;
    }
    // Two of the texts would create this file if their shell command ran.
    EXPECT_FALSE(g_file_test("/tmp/sikvo-pwned", G_FILE_TEST_EXISTS));
}
