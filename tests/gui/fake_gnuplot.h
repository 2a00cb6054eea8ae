// A stand-in gnuplot program for tests that start gnuplot.
#ifndef FAKE_GNUPLOT_H
#define FAKE_GNUPLOT_H

#include <string>
#include <glib.h>
#include <glib/gstdio.h>

#include "gui_test_util.h"
#include "read_file.h"
#include "sikvo/plot.h"

// A stand-in for gnuplot: it names the terminals it was given when asked,
// and otherwise keeps its arguments, its GNUTERM and a copy of the script.
struct fake_gnuplot {
    std::string dir, seen, args;
    explicit fake_gnuplot(const char *terminals = " png wxt svg")
    {
        gchar *d = g_dir_make_tmp("fakegp_XXXXXX", nullptr);
        dir = d;
        g_free(d);
        seen = dir + "/seen.gp";
        args = dir + "/args.txt";
        g_file_set_contents((dir + "/terms").c_str(), terminals, -1, nullptr);
        std::string prog = dir + "/gnuplot";
        g_file_set_contents(prog.c_str(),
                            "#!/bin/sh\nd=$(dirname \"$0\")\n"
                            "if [ \"$1\" = \"-e\" ]; then cat \"$d/terms\"; exit 0; fi\n"
                            "for a in \"$@\"; do last=\"$a\"; done\n"
                            "{ printf '%s\\n' \"$@\"; echo \"GNUTERM=$GNUTERM\"; } > \"$d/args.tmp\"\n"
                            "mv \"$d/args.tmp\" \"$d/args.txt\"\n"
                            "[ -f \"$last\" ] && cp \"$last\" \"$d/seen.tmp\" && mv \"$d/seen.tmp\" \"$d/seen.gp\"\n",
                            -1, nullptr);
        g_chmod(prog.c_str(), 0755);
        set_sikvo_gnuplot_path(prog.c_str());
    }
    ~fake_gnuplot() { set_sikvo_gnuplot_path(nullptr); }
    // What the file became within a few seconds, then removed.
    std::string wait_for(const std::string &path, int seconds = 5)
    {
        gint64 end = g_get_monotonic_time() + seconds * G_TIME_SPAN_SECOND;
        while (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && g_get_monotonic_time() < end) {
            drain_events();
            g_usleep(10000);
        }
        std::string s = read_file(path, "<missing>");
        g_remove(path.c_str());
        return s;
    }
    std::string wait_for_script(void) { return wait_for(seen); }
};

#endif
