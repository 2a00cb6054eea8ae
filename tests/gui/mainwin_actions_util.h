// Helpers of the tests that drive the main window's menu actions: a dataset
// made by console lines, and an action found by its name.
#ifndef MAINWIN_ACTIONS_UTIL_H
#define MAINWIN_ACTIONS_UTIL_H

#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "cmdunit_test_util.h"
#include "gui_test_util.h"
#include "dialogs.h"
#include "notyet.h"
#include "test_mainwin_fixture.h"

// The main window with the data the console lines make, an empty command
// log and message boxes recorded, not run.
inline void console_setup(const std::vector<const char *> &lines)
{
    test_main_window();
    dialogs_set_test_mode(1);
    not_available_yet_set_quiet(1);
    free_command_stack();
    for (const char *l : lines) {
        ASSERT_EQ(run_tuvik_line(l, CONSOLE_EXEC), 0) << l << ": " << sikvo_errmsg_get();
    }
    populate_varlist();
}

inline GtkAction *main_action(const char *name)
{
    for (GList *l = gtk_ui_manager_get_action_groups(mdata->ui); l != nullptr; l = l->next) {
        GtkAction *a = gtk_action_group_get_action(GTK_ACTION_GROUP(l->data), name);
        if (a != nullptr) {
            return a;
        }
    }
    return nullptr;
}

// The plot windows open now.
inline int plot_windows(void)
{
    int n = 0;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        n += g_object_get_data(G_OBJECT(l->data), "plot") != nullptr;
    }
    g_list_free(tops);
    return n;
}

// The text windows open now, the main window left out.
inline std::vector<windata_t *> viewers(void)
{
    std::vector<windata_t *> out;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin != mdata) {
            out.push_back(vwin);
        }
    }
    g_list_free(tops);
    return out;
}

// Closes the plot and text windows (not the main window).
inline void close_windows(void)
{
    GList *tops = gtk_window_list_toplevels();
    g_list_foreach(tops, (GFunc) (void (*)(void)) g_object_ref, nullptr);
    for (GList *l = tops; l != nullptr; l = l->next) {
        GtkWidget *w = GTK_WIDGET(l->data);
        void *vwin = g_object_get_data(G_OBJECT(w), "vwin");
        if (g_object_get_data(G_OBJECT(w), "plot") != nullptr || (vwin != nullptr && vwin != mdata)) {
            gtk_widget_destroy(w);
        }
    }
    g_list_free_full(tops, g_object_unref);
    drain_events();
}

#endif
