// Helpers of the command unit's tests: a core with an empty dataset, the
// text of windows, and typed keys.
#ifndef CMDUNIT_TEST_UTIL_H
#define CMDUNIT_TEST_UTIL_H

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "base_utils.h"
#include "library.h"
#include "sikvo.h"
#include "textbuf.h"

struct CmdunitEnv : ::testing::Environment {
    void SetUp() override
    {
        win32_set_sikvodir();
        libsikvo_init();
        g_mkdir_with_parents(sikvo_dotdir(), 0755);
        library_command_init();
        gui_exec_callback_init();
        dataset = datainfo_new();
        model = allocate_working_model();
    }
};

inline std::string view_text(GtkWidget *view)
{
    gchar *s = textview_get_text(view);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

inline int count_of(const std::string &s, const std::string &what)
{
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) {
        n++;
    }
    return n;
}

inline void send_key(GtkWidget *w, guint keyval, GdkModifierType state = (GdkModifierType) 0)
{
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = (GdkWindow *) g_object_ref(gtk_widget_get_window(w));
    ev->key.keyval = keyval;
    ev->key.state = state;
    ev->key.send_event = TRUE;
    gtk_widget_event(w, ev);
    gdk_event_free(ev);
}

inline std::string write_file(const std::string &name, const std::string &text)
{
    std::string path = std::string(sikvo_dotdir()) + "/" + name;
    g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
    return path;
}

inline double scalar_value(const char *name)
{
    int err = 0;
    double x = sikvo_scalar_get_value(name, &err);
    return err ? NAN : x;
}

// A script's text run by the program's script executor; what it printed.
inline std::string run_text(const std::string &text, int *err)
{
    PRN *prn = nullptr;
    bufopen(&prn);
    *err = execute_script(nullptr, text.c_str(), prn, SCRIPT_EXEC, nullptr);
    std::string out = sikvo_print_get_buffer(prn);
    sikvo_print_destroy(prn);
    return out;
}

// One line run as the console or a script runs it (flags CONSOLE_EXEC or 0).
inline int run_tuvik_line(const char *text, int flags)
{
    std::vector<char> line(MAXLINE, 0);
    exec_state s;
    sikvo_exec_state_init(&s, 1, line.data(), get_lib_cmd(), model, nullptr);
    PRN *prn = nullptr;
    bufopen(&prn);
    s.prn = prn;
    g_strlcpy(line.data(), text, MAXLINE);
    s.flags = flags;
    int err = gui_exec_line(&s, dataset, nullptr);
    sikvo_print_destroy(prn);
    return err;
}

// The console program built beside the test program.
inline std::string sikvocli_path(void)
{
    gchar *self = g_file_read_link("/proc/self/exe", nullptr);
    gchar *dir = g_path_get_dirname(self);
    std::string p = std::string(dir) + "/sikvocli";
    g_free(dir);
    g_free(self);
    return p;
}

#endif
