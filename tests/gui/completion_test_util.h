// Helpers of the completion tests: a source view with the completion of
// a role, its providers by priority, choosing a proposal, and the labels
// that the completion popup lists.
#ifndef COMPLETION_TEST_UTIL_H
#define COMPLETION_TEST_UTIL_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <gtk/gtk.h>
#include <gtksourceview/gtksource.h>

#include "completions.h"
#include "settings.h"
#include "textbuf.h"

// Puts a source view with completion into a window of its own and gives the tests short ways to
// set text, move the cursor, inspect the providers and trigger completion. A test builds a
// test_view, sets the text, and then either calls choose to activate a proposal directly or goes
// through offered, which requests the popup and reads its labels from the widgets on screen. The
// popup is built by the main loop, so settle has to run before there is anything to read. The
// struct owns its window and destroys it at the end of its scope, so helpers take it by reference.
struct test_view {
    GtkWidget *window;
    GtkWidget *view;
    // The mode is written to the program-wide setting of the role before completion is attached,
    // so that the attachment finds it. The setting outlives the view, and each new test_view sets
    // the one for its role again.
    explicit test_view(int role, int mode)
    {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        view = gtk_source_view_new();
        gtk_container_add(GTK_CONTAINER(window), view);
        gtk_widget_show_all(window);
        (role == CONSOLE ? console_completion : tuvik_completion) = mode;
        set_view_completion(view, role);
    }
    ~test_view() { gtk_widget_destroy(window); }
    GtkTextBuffer *buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)); }
    // A negative cursor means the end of the text; otherwise it is an offset in characters, so 3
    // in "ols y" is just after "ols". The iterator is fetched after the text is replaced, because
    // changing a buffer invalidates older iterators.
    void set_text(const char *s, int cursor = -1) const
    {
        gtk_text_buffer_set_text(buffer(), s, -1);
        GtkTextIter pos;
        if (cursor < 0) {
            gtk_text_buffer_get_end_iter(buffer(), &pos);
        } else {
            gtk_text_buffer_get_iter_at_offset(buffer(), &pos, cursor);
        }
        gtk_text_buffer_place_cursor(buffer(), &pos);
    }
    std::string text() const { gchar *s = textview_get_text(view);
        std::string out = s != nullptr ? s : "";
        g_free(s);
        return out; }
    // Counts characters, not bytes, so an accented letter in UTF-8 adds one.
    int cursor() const
    {
        GtkTextIter pos;
        gtk_text_buffer_get_iter_at_mark(buffer(), &pos, gtk_text_buffer_get_insert(buffer()));
        return gtk_text_iter_get_offset(&pos);
    }
    GtkSourceCompletion *completion() const
    {
        return gtk_source_view_get_completion(GTK_SOURCE_VIEW(view));
    }
    // "name:priority" of each provider, highest priority first
    std::vector<std::string> providers() const
    {
        std::vector<std::pair<int, std::string>> got;
        // The list and its providers belong to the completion object and aren't freed; the names
        // are new strings and are.
        for (GList *l = gtk_source_completion_get_providers(completion()); l; l = l->next) {
            auto *p = GTK_SOURCE_COMPLETION_PROVIDER(l->data);
            gchar *name = gtk_source_completion_provider_get_name(p);
            got.emplace_back(gtk_source_completion_provider_get_priority(p), name);
            g_free(name);
        }
        // The stable sort keeps providers of equal priority in the order in which the completion
        // lists them, so the result can be compared as a whole.
        std::stable_sort(got.begin(), got.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        std::vector<std::string> out;
        for (auto &g : got) {
            out.push_back(g.second + ":" + std::to_string(g.first));
        }
        return out;
    }
    GtkSourceCompletionProvider *provider(const char *name) const
    {
        for (GList *l = gtk_source_completion_get_providers(completion()); l; l = l->next) {
            auto *p = GTK_SOURCE_COMPLETION_PROVIDER(l->data);
            gchar *n = gtk_source_completion_provider_get_name(p);
            bool match = strcmp(n, name) == 0;
            g_free(n);
            if (match) {
                return p;
            }
        }
        return nullptr;
    }
    // Chooses a proposal of the named provider at the cursor.
    bool choose(const char *prov, const char *label, const char *text) const
    {
        GtkSourceCompletionItem *item = gtk_source_completion_item_new();
        gtk_source_completion_item_set_label(item, label);
        gtk_source_completion_item_set_text(item, text);
        GtkTextIter pos;
        gtk_text_buffer_get_iter_at_mark(buffer(), &pos, gtk_text_buffer_get_insert(buffer()));
        bool handled = gtk_source_completion_provider_activate_proposal(
            provider(prov), GTK_SOURCE_COMPLETION_PROPOSAL(item), &pos);
        g_object_unref(item);
        return handled;
    }
};

// The main loop run for a while.
inline void settle(void)
{
    // At least 50 times 2 ms, or 100 ms in all. The pauses let timeouts and idle work come due,
    // which a single pass over the pending events would miss.
    for (int i = 0; i < 50; i++) {
        while (gtk_events_pending()) {
            gtk_main_iteration();
        }
        g_usleep(2000);
    }
}

// The labels of the completion popup shown now, none without one.
inline std::vector<std::string> popup_labels(const test_view &tv)
{
    std::vector<std::string> labels;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        GtkWidget *w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(w) || w == tv.window) {
            continue;
        }
        // Walks the widget tree with an explicit stack. Tree views are read and not entered; other
        // containers push their children.
        std::vector<GtkWidget *> stack = {w};
        while (!stack.empty()) {
            GtkWidget *c = stack.back();
            stack.pop_back();
            if (GTK_IS_TREE_VIEW(c)) {
                GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(c));
                // The proposal column is found by its type, so the popup's column numbers needn't
                // be known. It stays -1 for a missing model or no match, and the row loop then
                // doesn't start.
                int col = -1;
                for (int k = 0; m != nullptr && k < gtk_tree_model_get_n_columns(m); k++) {
                    GType t = gtk_tree_model_get_column_type(m, k);
                    if (col < 0 && (g_type_is_a(t, GTK_SOURCE_TYPE_COMPLETION_PROPOSAL) ||
                                    t == G_TYPE_OBJECT)) {
                        col = k;
                    }
                }
                GtkTreeIter it;
                for (bool ok = col >= 0 && gtk_tree_model_get_iter_first(m, &it); ok;
                     ok = gtk_tree_model_iter_next(m, &it)) {
                    GObject *prop = nullptr;
                    // Reading an object column adds a reference, which is dropped below even when
                    // the object isn't a proposal.
                    gtk_tree_model_get(m, &it, col, &prop, -1);
                    if (prop != nullptr && GTK_SOURCE_IS_COMPLETION_PROPOSAL(prop)) {
                        gchar *s = gtk_source_completion_proposal_get_label(
                            GTK_SOURCE_COMPLETION_PROPOSAL(prop));
                        labels.push_back(s != nullptr ? s : "");
                        g_free(s);
                    }
                    if (prop != nullptr) {
                        g_object_unref(prop);
                    }
                }
            } else if (GTK_IS_CONTAINER(c)) {
                GList *kids = gtk_container_get_children(GTK_CONTAINER(c));
                for (GList *k = kids; k != nullptr; k = k->next) {
                    stack.push_back(GTK_WIDGET(k->data));
                }
                g_list_free(kids);
            }
        }
    }
    // Only the list is freed; the windows in it belong to GTK.
    g_list_free(tops);
    return labels;
}

// The labels the completion popup lists after a request at the cursor.
inline std::vector<std::string> offered(const test_view &tv)
{
    settle(); // the word providers index their buffers when idle
    call_user_completion(tv.view);
    settle();
    std::vector<std::string> labels = popup_labels(tv);
    // The labels are already copied, so the popup can be hidden, and the next request starts
    // without an old one on screen.
    gtk_source_completion_hide(tv.completion());
    return labels;
}

// The labels offered at the cursor, asked again until want is among them
// or the seconds have passed.
inline std::vector<std::string> offered_within(const test_view &tv, const char *want, int seconds)
{
    // The cast comes before the multiplication, since 3000 seconds in microseconds would already
    // overflow a 32-bit int.
    gint64 end = g_get_monotonic_time() + (gint64) seconds * G_USEC_PER_SEC;
    std::vector<std::string> got = offered(tv);
    while (std::find(got.begin(), got.end(), want) == got.end() && g_get_monotonic_time() < end) {
        got = offered(tv);
    }
    return got;
}

#endif
