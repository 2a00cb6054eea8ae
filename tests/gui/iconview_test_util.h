// Finding and clicking the icons of the icon view in tests.
#ifndef ICONVIEW_TEST_UTIL_H
#define ICONVIEW_TEST_UTIL_H

#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "gui_test_util.h"
#include "iconview.h"

inline std::vector<std::string> icon_labels(void)
{
    std::vector<std::string> out;
    for (GList *l = iconview_icons(); l != nullptr; l = l->next) {
        out.push_back(gtk_label_get_text(GTK_LABEL(((gui_obj *) l->data)->label)));
    }
    return out;
}

inline gui_obj *icon(const std::string &label)
{
    for (GList *l = iconview_icons(); l != nullptr; l = l->next) {
        gui_obj *obj = (gui_obj *) l->data;
        if (obj->name == label) return obj;
    }
    return nullptr;
}

// A press (GDK_BUTTON_PRESS) or double click (GDK_2BUTTON_PRESS) on the
// icon's picture, as the display delivers it.
inline void click(gui_obj *obj, GdkEventType type, guint button)
{
    GdkEvent *ev = gdk_event_new(type);
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(obj->icon)));
    ev->button.button = button;
    ev->button.device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gtk_widget_event(obj->icon, ev);
    gdk_event_free(ev);
    drain_events();
}

#endif
