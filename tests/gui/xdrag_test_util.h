// Real drags under Xvfb: a window of the test's own that offers a text as
// "text/uri-list", as a file manager does, and the pointer moved by
// xdotool from one point of the screen to another while the main loop runs.
#ifndef XDRAG_TEST_UTIL_H
#define XDRAG_TEST_UTIL_H

#include <string>
#include <gtk/gtk.h>

struct uri_source {
    GtkWidget *window = nullptr;
    std::string text;
};

inline void give_uri_text(GtkWidget *, GdkDragContext *, GtkSelectionData *sel, guint, guint, gpointer p)
{
    const std::string &text = static_cast<uri_source *>(p)->text;
    gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8,
                           (const guchar *) text.c_str(), (gint) text.size());
}

inline void make_uri_source(uri_source &src, int x, int y)
{
    static GtkTargetEntry uri_target = {(gchar *) "text/uri-list", 0, 1};
    src.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(src.window), FALSE);
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(src.window), box);
    gtk_window_set_default_size(GTK_WINDOW(src.window), 120, 120);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uri_target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(give_uri_text), &src);
    gtk_window_move(GTK_WINDOW(src.window), x, y);
    gtk_widget_show_all(src.window);
}

// The centre of a widget on the screen.
inline void screen_centre(GtkWidget *w, int *x, int *y)
{
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(w), &ox, &oy);
    if (!gtk_widget_get_has_window(w)) {
        ox += a.x;
        oy += a.y;
    }
    *x = ox + a.width / 2;
    *y = oy + a.height / 2;
}

inline void wait_ms(int ms)
{
    gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
}

// Presses the pointer on one point and lets go on another, in small
// steps, while the main loop runs.
inline bool drag_with_pointer(int x0, int y0, int x1, int y1)
{
    gchar *cmd = g_strdup_printf(
        "xdotool mousemove %d %d sleep 0.1 mousedown 1 sleep 0.1 mousemove %d %d sleep 0.1 "
        "mousemove %d %d sleep 0.2 mousemove %d %d sleep 0.2 mousemove %d %d sleep 0.3 mouseup 1",
        x0, y0, x0 + 10, y0 + 10, (x0 + x1) / 2, (y0 + y1) / 2, x1 - 5, y1 - 5, x1, y1);
    gchar **argv = nullptr;
    g_shell_parse_argv(cmd, nullptr, &argv, nullptr);
    g_free(cmd);
    GPid pid = 0;
    bool started = g_spawn_async(nullptr, argv, nullptr,
                                 (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                 nullptr, nullptr, &pid, nullptr);
    g_strfreev(argv);
    if (!started) {
        return false;
    }
    bool done = false;
    g_child_watch_add(pid, [](GPid p, gint, gpointer d) {
        g_spawn_close_pid(p);
        *static_cast<bool *>(d) = true;
    }, &done);
    gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    wait_ms(300);
    return done;
}

#endif
