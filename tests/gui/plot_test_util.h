// Helpers of the plot-window tests: the pop-up menu's labels and choosing
// one of its items.
#ifndef PLOT_TEST_UTIL_H
#define PLOT_TEST_UTIL_H

#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "gpt_control.h"

// The labels of the menu the plot offers now.
inline std::vector<std::string> menu_labels(png_plot *plot)
{
    GtkWidget *menu = build_plot_menu(plot);
    std::vector<std::string> out;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l; l = l->next) out.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
    g_list_free(kids);
    gtk_widget_destroy(menu);
    return out;
}

inline bool has(const std::vector<std::string> &v, const char *s)
{
    for (const auto &x : v) if (x == s) return true;
    return false;
}

// The first record of the plot window that shows fname, or NULL.
inline png_plot *find_plot(const char *fname)
{
    png_plot *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        if (is_shell_for_plotfile(GTK_WIDGET(l->data), fname)) {
            found = static_cast<png_plot *>(g_object_get_data(G_OBJECT(l->data), "plot"));
        }
    }
    g_list_free(tops);
    return found;
}

// Acts as the menu item with that label does.
inline void activate(png_plot *plot, const char *label)
{
    GtkWidget *item = gtk_menu_item_new_with_label(label);
    g_object_ref_sink(item);
    plot_popup_activated(GTK_MENU_ITEM(item), plot);
    g_object_unref(item);
}

#endif
