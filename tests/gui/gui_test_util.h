// Helpers of the GUI tests: find and press the buttons of a dialog, and
// read the command log.
#ifndef GUI_TEST_UTIL_H
#define GUI_TEST_UTIL_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <gtk/gtk.h>

#include "cmdstack.h"
#include "base_utils.h"
#include "gui_utils.h"
#include "library.h"
#include "sikvo.h"
#include "winstack.h"

// The first widget below w (w itself included) that matches.
template <typename Match> GtkWidget *find_first(GtkWidget *w, Match match)
{
    if (match(w)) {
        return w;
    }
    if (!GTK_IS_CONTAINER(w)) {
        return nullptr;
    }
    GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget *found = nullptr;
    for (GList *l = kids; l != nullptr && found == nullptr; l = l->next) {
        found = find_first(GTK_WIDGET(l->data), match);
    }
    g_list_free(kids);
    return found;
}

// The first button below the widget whose label (or stock id) is label.
inline GtkWidget *find_button(GtkWidget *w, const char *label)
{
    return find_first(w, [label](GtkWidget *b) {
        const char *l = GTK_IS_BUTTON(b) ? gtk_button_get_label(GTK_BUTTON(b)) : nullptr;
        return l != nullptr && strcmp(l, label) == 0;
    });
}

// The first widget of the type below w.
inline GtkWidget *find_widget(GtkWidget *w, GType type)
{
    return find_first(w, [type](GtkWidget *c) { return G_TYPE_CHECK_INSTANCE_TYPE(c, type); });
}

// A dialog action that presses the button named by data.
inline void press_button(GtkWidget *dialog, gpointer label)
{
    GtkWidget *b = find_button(dialog, (const char *) label);
    if (b != nullptr) {
        gtk_button_clicked(GTK_BUTTON(b));
    }
}

// The first radio button below the widget whose label starts with prefix.
inline GtkWidget *find_radio(GtkWidget *w, const char *prefix)
{
    if (GTK_IS_RADIO_BUTTON(w)) {
        const char *l = gtk_button_get_label(GTK_BUTTON(w));
        return l != nullptr && g_str_has_prefix(l, prefix) ? w : nullptr;
    }
    if (!GTK_IS_CONTAINER(w)) {
        return nullptr;
    }
    GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget *found = nullptr;
    for (GList *l = kids; l != nullptr && found == nullptr; l = l->next) {
        found = find_radio(GTK_WIDGET(l->data), prefix);
    }
    g_list_free(kids);
    return found;
}

// A dialog action that chooses the radio button whose label starts with
// the text in data, then presses OK.
inline void choose_radio_then_ok(GtkWidget *dialog, gpointer prefix)
{
    if (GtkWidget *r = find_radio(dialog, (const char *) prefix)) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
    }
    press_button(dialog, (gpointer) "gtk-ok");
}

// A key press delivered to a top-level window as the display would: its
// handlers first, then the widget that has the focus.
inline void press_on_window(GtkWidget *top, guint keyval, guint state)
{
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = (GdkWindow *) g_object_ref(gtk_widget_get_window(top));
    ev->key.keyval = keyval;
    ev->key.state = state;
    ev->key.send_event = TRUE;
    GdkKeymapKey *keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &n) && n > 0) {
        ev->key.hardware_keycode = (guint16) keys[0].keycode;
        ev->key.group = (guint8) keys[0].group;
    }
    g_free(keys);
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

// The toolbar item whose tooltip (or whose button's tooltip) is tip.
inline GtkWidget *item_with_tip(windata_t *vwin, const char *tip)
{
    GtkToolbar *tb = GTK_TOOLBAR(vwin->toolbar);
    for (int i = 0; i < gtk_toolbar_get_n_items(tb); i++) {
        GtkWidget *it = GTK_WIDGET(gtk_toolbar_get_nth_item(tb, i));
        GtkWidget *child = gtk_bin_get_child(GTK_BIN(it));
        for (GtkWidget *w : {it, child}) {
            gchar *t = w != nullptr ? gtk_widget_get_tooltip_text(w) : nullptr;
            bool match = t != nullptr && strcmp(t, tip) == 0;
            g_free(t);
            if (match) {
                return it;
            }
        }
    }
    return nullptr;
}

inline void drain_events(void)
{
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

// Destroys every program window but the main window.
inline void close_program_windows_but_main(void)
{
    GList *tops = gtk_window_list_toplevels();
    GList *doomed = nullptr;
    for (GList *l = tops; l; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin != mdata) doomed = g_list_prepend(doomed, l->data);
    }
    g_list_free(tops);
    for (GList *l = doomed; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(doomed);
    drain_events();
}

// The core, the command buffer and a main-window record, made once for
// tests that estimate models.
inline void start_model_core_once(void)
{
    static bool core = false;
    if (!core) {
        libsikvo_init();
        library_command_init();
        mdata = sikvo_viewer_new(MAIN_WINDOW, "sikvo", nullptr);
        core = true;
    }
}

// The Longley data as the dataset, replacing any other.
inline void load_longley_dataset(void)
{
    if (dataset != nullptr) {
        destroy_dataset(dataset);
    }
    dataset = create_new_dataset(1, 1, 0);
    std::string f = std::string(sikvo_home()) + "data/sikvo/longley.sdx";
    ASSERT_EQ(sikvo_read_sdx(f.c_str(), dataset, 0, nullptr), 0);
    data_status = 1;
}

// A model window showing pmod on the program's dataset.
inline windata_t *show_model(MODEL *pmod)
{
    PRN *prn = nullptr;
    bufopen(&prn);
    printmodel(pmod, dataset, 0, prn);
    return view_model(prn, pmod, nullptr);
}

// The whole command log as it stands.
inline std::string logged(void)
{
    int err = 0;
    char *s = get_logfile_content(&err);
    std::string out = s != nullptr ? s : "";
    free(s);
    return out;
}

// The texts of a string column of a tree model, row by row.
inline std::vector<std::string> model_column(GtkTreeModel *m, int col)
{
    std::vector<std::string> out;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *t = nullptr;
        gtk_tree_model_get(m, &it, col, &t, -1);
        out.push_back(t != nullptr ? t : "");
        g_free(t);
    }
    return out;
}

#endif
