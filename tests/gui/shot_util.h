// Screenshots of test windows, for looking at what a test shows.
#ifndef SHOT_UTIL_H
#define SHOT_UTIL_H

#include <cstdlib>
#include <string>
#include <gtk/gtk.h>

#include "gui_test_util.h"

// With SIKVO_SHOT_DIR set, the window as shown goes to DIR/name.png.
inline void maybe_shot(GtkWidget *w, const std::string &name)
{
    const char *dir = getenv("SIKVO_SHOT_DIR");
    if (dir == nullptr) {
        return;
    }
    for (int i = 0; i < 20; i++) {
        drain_events();
        g_usleep(20000);
    }
    GdkWindow *win = gtk_widget_get_window(w);
    GdkPixbuf *pb = gdk_pixbuf_get_from_window(win, 0, 0, gdk_window_get_width(win),
                                               gdk_window_get_height(win));
    if (pb != nullptr) {
        gdk_pixbuf_save(pb, (std::string(dir) + "/" + name + ".png").c_str(), "png", nullptr,
                        nullptr);
        g_object_unref(pb);
    }
}

#endif
