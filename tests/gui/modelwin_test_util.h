// Helpers of the tests of model, VAR and system windows: data made by
// tuvik lines, models estimated as the dialogs estimate them, menu items
// activated by their paths, and the windows' numbers compared with the
// command log replayed in sikvocli.
#ifndef MODELWIN_TEST_UTIL_H
#define MODELWIN_TEST_UTIL_H

#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "dialog_steps_util.h"
#include "mainwin_data_util.h"
#include "test_mainwin_fixture.h"
#include "viewers.h"

// Quarterly data whose regressions have no exact fit.
inline void quarterly_data(void)
{
    run_setup({"nulldata 60", "setobs 4 1990:1", "series x = 5 + obs + 3*sin(obs)",
               "series z = 2 + cos(obs/3) + 0.1*obs", "series dum = obs > 30",
               "series y = 2 + 0.5*x - z + cos(2*obs) + 0.3*sin(5*obs)*x"});
}

// A panel of 6 units over 10 periods.
inline void panel_data(void)
{
    run_setup({"nulldata 60", "setobs 10 1:1 --stacked-time-series",
               "series x = 1 + obs + 2*sin(obs)", "series u = cos(obs*obs/7)",
               "series y = 1 + 0.4*x + u + 0.2*sin(3*obs)*x"});
}

inline windata_t *estimate(int ci, const char *list, sikvo_opt opt = OPT_NONE)
{
    EXPECT_EQ(do_model_from_list(ci, opt, list, nullptr), 0) << list;
    int type = 0;
    return get_viewer_for_data(get_last_model(&type));
}

inline windata_t *newest_window(int role)
{
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin->role == role) {
            found = vwin;
        }
    }
    g_list_free(tops);
    return found;
}

inline void close_role(int role)
{
    for (windata_t *w = newest_window(role); w != nullptr; w = newest_window(role)) {
        sikvo_viewer_destroy(w);
        drain_events();
    }
}

// Activates the window's menu item at path ("/menubar/..."); false when it
// does not exist or is insensitive.
inline bool activate_item(windata_t *vwin, const std::string &path)
{
    GtkAction *a = vwin->ui != nullptr ? gtk_ui_manager_get_action(vwin->ui, path.c_str()) : nullptr;
    if (a == nullptr || !gtk_action_is_sensitive(a)) {
        return false;
    }
    gtk_action_activate(a);
    return true;
}

// The lines of text holding a digit: the numbers a window shows.
inline std::vector<std::string> number_lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.find_first_of("0123456789") != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

// Every numeric line of the window's text is printed, unchanged, when the
// command log is replayed in sikvocli.
inline void expect_replay_prints(const std::string &text, const std::string &extra = "")
{
    std::string out = replay_log(extra);
    std::vector<std::string> lines = number_lines(text);
    EXPECT_FALSE(lines.empty()) << text;
    for (const std::string &l : lines) {
        EXPECT_NE(out.find(l), std::string::npos) << "missing: [" << l << "]\nlog:\n"
                                                   << logged() << "\nreplay:\n" << out;
    }
}

// The plot windows now open; closing them all.
inline std::vector<GtkWidget *> plot_windows(void)
{
    std::vector<GtkWidget *> out;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (g_object_get_data(G_OBJECT(l->data), "plot") != nullptr) {
            out.push_back(GTK_WIDGET(l->data));
        }
    }
    g_list_free(tops);
    return out;
}

inline void close_plots(void)
{
    for (GtkWidget *w : plot_windows()) {
        gtk_widget_destroy(w);
    }
    drain_events();
}

#endif
