// Reading the Windows menu as shown: its labels, and the popup itself.
#ifndef WINLIST_TEST_UTIL_H
#define WINLIST_TEST_UTIL_H

#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "winstack.h"

// The labels of the Windows menu as shown (mnemonics resolved).
inline std::vector<std::string> menu_labels(GtkWidget *menu)
{
    std::vector<std::string> out;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l != nullptr; l = l->next) {
        GtkWidget *item = GTK_WIDGET(l->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            out.push_back("--");
            continue;
        }
        GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
        out.push_back(GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "?");
    }
    g_list_free(kids);
    return out;
}

// The popup currently shown: the newest menu among the toplevel popups.
inline GtkWidget *shown_winlist_menu(void)
{
    GtkWidget *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        GtkWidget *w = GTK_WIDGET(l->data);
        if (GTK_IS_WINDOW(w) && gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_POPUP &&
            gtk_widget_get_visible(w)) {
            GtkWidget *child = gtk_bin_get_child(GTK_BIN(w));
            if (child != nullptr && GTK_IS_MENU(child)) {
                found = child;
            }
        }
    }
    g_list_free(tops);
    return found;
}

// The Windows menu popped up over current, read and taken down.
inline std::vector<std::string> popup_from(GtkWidget *current)
{
    window_list_popup(nullptr, nullptr, current);
    GtkWidget *menu = shown_winlist_menu();
    std::vector<std::string> labels = menu ? menu_labels(menu) : std::vector<std::string>{};
    if (menu != nullptr) {
        gtk_menu_popdown(GTK_MENU(menu));
    }
    return labels;
}

#endif
