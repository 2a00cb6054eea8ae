// Helpers of the editor's tests: the library started as the editor starts
// it, scripts written into the test's home, pages opened as the editor
// opens them, and waiting on the main loop for a run to end.
#ifndef EDIT_TEST_UTIL_H
#define EDIT_TEST_UTIL_H

#include <chrono>
#include <functional>
#include <vector>
#include <string>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "sikvo/libsikvo.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "helpfiles.h"
#include "sikvo.h"
#include "sikvo_edit.h"
#include "tabwin.h"
#include "temp_home.h"
#include "textbuf.h"
#include "toolbar.h"

struct EditorEnv : ::testing::Environment {
    void SetUp() override
    {
        win32_set_sikvodir();
        libsikvo_init();
        sikvo_set_gui_mode();
        g_mkdir_with_parents(sikvo_dotdir(), 0755);
        helpfile_init();
        sikvo_stock_icons_init();
    }
};

// Runs the main loop until done() or the time is up; done()'s last answer.
inline bool wait_for(const std::function<bool()> &done, double seconds = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
        g_usleep(5000);
    }
    return true;
}

inline void pump(double seconds)
{
    wait_for([] { return false; }, seconds);
}

inline std::string home_path(const char *name)
{
    return std::string(test_home_dir()) + "/" + name;
}

inline std::string write_script(const char *name, const std::string &text)
{
    std::string path = home_path(name);
    g_file_set_contents(path.c_str(), text.data(), (gssize) text.size(), nullptr);
    return path;
}

inline std::string file_text(const std::string &path)
{
    gchar *s = nullptr;
    if (!g_file_get_contents(path.c_str(), &s, nullptr, nullptr)) {
        return "";
    }
    std::string out = s;
    g_free(s);
    return out;
}

// The page showing path after the editor opened it as it opens its
// command-line file.
inline windata_t *open_page(const std::string &path)
{
    set_tryfile(path.c_str());
    open_tryfile(0);
    return tabwin_page_for_file(path.c_str());
}

inline std::string page_text(windata_t *vwin)
{
    gchar *s = textview_get_text(vwin->text);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

inline void type_at_end(windata_t *vwin, const char *text)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_insert_interactive(buf, &end, text, -1, TRUE);
}

inline void place_cursor(windata_t *vwin, const char *before)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter start, mstart, mend;
    gtk_text_buffer_get_start_iter(buf, &start);
    if (gtk_text_iter_forward_search(&start, before, GTK_TEXT_SEARCH_TEXT_ONLY, &mstart, &mend, nullptr)) {
        gtk_text_buffer_place_cursor(buf, &mstart);
    }
}

inline int cursor_offset(windata_t *vwin)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buf, &at, gtk_text_buffer_get_insert(buf));
    return gtk_text_iter_get_offset(&at);
}

// Sends a key with modifiers to the page's text, as the user would type it.
inline gboolean press_key(windata_t *vwin, guint keyval, GdkModifierType state)
{
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = (GdkWindow *) g_object_ref(gtk_widget_get_window(vwin->text));
    ev->key.keyval = keyval;
    ev->key.state = state;
    ev->key.send_event = TRUE;
    gboolean ret = FALSE;
    GtkWidget *top = vwin->toplevel;
    g_signal_emit_by_name(top, "key-press-event", ev, &ret);
    gdk_event_free(ev);
    return ret;
}

// Closes every page and the editor window without asking.
inline void close_editor(void)
{
    GtkWidget *w = get_editor();
    if (w != nullptr) {
        gtk_widget_destroy(w);
    }
    pump(0.05);
}

inline GtkNotebook *editor_notebook(void)
{
    return get_notebook();
}

#endif

// A queued answer to the next question that also notes its title and text.
struct asked {
    std::string title, text;
};

inline std::vector<asked> &questions(void)
{
    static std::vector<asked> q;
    return q;
}

inline void note_labels(GtkWidget *w, std::string &text)
{
    if (GTK_IS_LABEL(w)) {
        text += gtk_label_get_text(GTK_LABEL(w));
        text += "\n";
    } else if (GTK_IS_CONTAINER(w)) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList *l = kids; l != nullptr; l = l->next) {
            note_labels(GTK_WIDGET(l->data), text);
        }
        g_list_free(kids);
    }
}

inline void answer_and_note(GtkWidget *dialog, gpointer response)
{
    asked a;
    const char *t = gtk_window_get_title(GTK_WINDOW(dialog));
    a.title = t != nullptr ? t : "";
    note_labels(gtk_dialog_get_content_area(GTK_DIALOG(dialog)), a.text);
    questions().push_back(a);
    gtk_dialog_response(GTK_DIALOG(dialog), GPOINTER_TO_INT(response));
}

inline void queue_answer(int response)
{
    dialog_test_queue_action(answer_and_note, GINT_TO_POINTER(response));
}
