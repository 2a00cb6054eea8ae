// gnuplot's own windows on the test's X server, found, driven and closed
// through xdotool as a user would.
#ifndef GNUPLOT_WINDOWS_H
#define GNUPLOT_WINDOWS_H

#include <string>
#include <glib.h>

#include "gui_test_util.h"

// xdotool's answer, trimmed; empty when it finds nothing.
inline std::string xdotool(const std::string &args)
{
    std::string cmd = "xdotool " + args;
    gchar *out = nullptr;
    gint status = 0;
    if (!g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr)) return "";
    std::string s = out != nullptr ? out : "";
    g_free(out);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The first shown window whose name (or class) matches, looked for over a
// few seconds while the program's own windows keep drawing.
inline std::string wait_for_window(const char *regex, const char *field = "--name", int seconds = 15)
{
    std::string arg = std::string("search --onlyvisible ") + field + " '" + regex + "'";
    gint64 end = g_get_monotonic_time() + seconds * G_TIME_SPAN_SECOND;
    while (g_get_monotonic_time() < end) {
        std::string found = xdotool(arg);
        if (!found.empty()) return found.substr(0, found.find('\n'));
        drain_events();
        g_usleep(50000);
    }
    return "";
}

// For a failure's message: the names of the windows on the screen.
inline std::string window_names(void)
{
    std::string names;
    gchar **ids = g_strsplit(xdotool("search --onlyvisible --name '.'").c_str(), "\n", -1);
    for (gchar **id = ids; *id != nullptr; id++) {
        names += "[" + xdotool(std::string("getwindowname ") + *id) + "] ";
    }
    g_strfreev(ids);
    return names;
}

// Gone or hidden: no longer among the shown windows (the window's
// name is asked of the list, not of the window, which may be destroyed).
inline bool window_shown(const std::string &id)
{
    std::string ids = "\n" + xdotool("search --onlyvisible --name '.'") + "\n";
    return ids.find("\n" + id + "\n") != std::string::npos;
}

inline bool window_gone(const std::string &id, int seconds = 10)
{
    gint64 end = g_get_monotonic_time() + seconds * G_TIME_SPAN_SECOND;
    while (g_get_monotonic_time() < end) {
        if (!window_shown(id)) return true;
        drain_events();
        g_usleep(50000);
    }
    return false;
}

inline void type_into(const std::string &window, const char *keys)
{
    xdotool("windowfocus --sync " + window + " type --delay 10 '" + keys + "'");
}

// gnuplot's windows close on "q", as they tell their users.
inline void close_plot_window(const std::string &window)
{
    xdotool("windowfocus --sync " + window + " key q");
}

// wxt's and x11's plot windows
const char *const PLOT_WINDOW = "^Gnuplot( \\(window id : [0-9]+\\))?$";

#endif
