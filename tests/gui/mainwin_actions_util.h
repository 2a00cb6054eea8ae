// Helpers of the tests that drive the main window's menu actions: a dataset
// made by console lines, and an action found by its name.
#ifndef MAINWIN_ACTIONS_UTIL_H
#define MAINWIN_ACTIONS_UTIL_H

#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gui_test_util.h"
#include "mainwin_data_util.h"

// The main window with the data the console lines make, the series list
// filled.
inline void console_setup(const std::vector<const char *> &lines)
{
    run_setup(lines);
    populate_varlist();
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
