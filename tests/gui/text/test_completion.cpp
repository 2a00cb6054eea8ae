// Completion in the script editors and the console: which providers a view
// gets and in which order, what a short word is offered, what choosing a
// skeleton or a function inserts, and when Tab asks for completion.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtksourceview/gtksource.h>

#include "cmdunit_test_util.h"
#include "completions.h"
#include "gui_test_util.h"
#include "settings.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

struct test_view {
    GtkWidget *window;
    GtkWidget *view;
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
    std::string text() const { return view_text(view); }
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
        for (GList *l = gtk_source_completion_get_providers(completion()); l; l = l->next) {
            auto *p = GTK_SOURCE_COMPLETION_PROVIDER(l->data);
            gchar *name = gtk_source_completion_provider_get_name(p);
            got.emplace_back(gtk_source_completion_provider_get_priority(p), name);
            g_free(name);
        }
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

// The labels the completion popup lists after a request at the cursor.
void settle(void)
{
    for (int i = 0; i < 50; i++) {
        drain_events();
        g_usleep(2000);
    }
}

std::vector<std::string> offered(const test_view &tv)
{
    settle(); // the word providers index their buffers when idle
    call_user_completion(tv.view);
    settle();
    std::vector<std::string> labels;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        GtkWidget *w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(w) || w == tv.window) {
            continue;
        }
        std::vector<GtkWidget *> stack = {w};
        while (!stack.empty()) {
            GtkWidget *c = stack.back();
            stack.pop_back();
            if (GTK_IS_TREE_VIEW(c)) {
                GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(c));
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
    g_list_free(tops);
    gtk_source_completion_hide(tv.completion());
    return labels;
}

TEST(Completion, ProvidersAndTheirOrderByRole)
{
    test_view editor(TUVIK_SCRIPT_EDIT, 1);
    std::vector<std::string> want = {"snippets:5", "commands:4", "functions:3", "series:2",
                                     "words:1"};
    EXPECT_EQ(editor.providers(), want);
    test_view console(CONSOLE, 2);
    want = {"commands:4", "series:3", "functions:2", "words:1"};
    EXPECT_EQ(console.providers(), want);

    // switching off and on again keeps the one set, only stopped meanwhile
    console_completion = 0;
    set_view_completion(console.view, CONSOLE);
    EXPECT_EQ(console.providers(), want);
    EXPECT_EQ(gtk_source_completion_provider_get_activation(console.provider("series")), 0);
    console_completion = 2;
    set_view_completion(console.view, CONSOLE);
    EXPECT_EQ(console.providers(), want);
    EXPECT_EQ(gtk_source_completion_provider_get_activation(console.provider("series")),
              GTK_SOURCE_COMPLETION_ACTIVATION_USER_REQUESTED);

    test_view off(TUVIK_SCRIPT_EDIT, 0);
    EXPECT_TRUE(off.providers().empty());
}

TEST(Completion, ShortWordsAreOfferedByKind)
{
    if (dataset->v < 3) {
        run_tuvik_line("nulldata 10", 0);
        run_tuvik_line("series lox = 1", 0);
        run_tuvik_line("series lvy = 2", 0);
    }
    test_view editor(TUVIK_SCRIPT_EDIT, 2);
    editor.set_text("lo");
    std::vector<std::string> got = offered(editor);
    auto at = [&](const std::vector<std::string> &v, const char *w) {
        return std::find(v.begin(), v.end(), w) - v.begin();
    };
    // in an editor: the skeleton, then functions, then series
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "loop..endloop");
    EXPECT_LT(at(got, "log"), at(got, "lox")) << ::testing::PrintToString(got);
    EXPECT_LT(at(got, "lox"), (long) got.size());
    EXPECT_EQ(at(got, "lvy"), (long) got.size());

    // a single letter gets nothing from the program's own providers
    editor.set_text("l");
    got = offered(editor);
    EXPECT_EQ(std::find(got.begin(), got.end(), "lox"), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), "loop..endloop"), got.end());

    // in the console: no skeletons, and series rank above functions
    test_view console(CONSOLE, 2);
    console.set_text("? lo");
    got = offered(console);
    EXPECT_EQ(at(got, "loop..endloop"), (long) got.size());
    EXPECT_LT(at(got, "lox"), at(got, "log")) << ::testing::PrintToString(got);
    EXPECT_LT(at(got, "log"), (long) got.size());
}

TEST(Completion, ChoosingASkeletonOrAFunctionPlacesTheCursor)
{
    test_view editor(TUVIK_SCRIPT_EDIT, 2);
    editor.set_text("x = 1\nlo");
    EXPECT_TRUE(editor.choose("snippets", "loop..endloop", "loop \n\t\nendloop\n"));
    EXPECT_EQ(editor.text(), "x = 1\nloop \n\t\nendloop\n");
    EXPECT_EQ(editor.cursor(), 6 + 5);

    editor.set_text("y = ab");
    EXPECT_TRUE(editor.choose("functions", "abs", "abs"));
    EXPECT_EQ(editor.text(), "y = abs()");
    EXPECT_EQ(editor.cursor(), 8);

    // a series name is left to the completion's own insertion
    EXPECT_FALSE(editor.choose("series", "lox", "lox"));
}

TEST(Completion, TabAsksOnlyAfterTwoWordCharacters)
{
    struct {
        int role;
        const char *text;
        int cursor;
        int want;
    } cases[] = {
        {TUVIK_SCRIPT_EDIT, "ols", -1, 1},
        {TUVIK_SCRIPT_EDIT, "ols ", -1, 0},
        {TUVIK_SCRIPT_EDIT, "o", -1, 0},
        {TUVIK_SCRIPT_EDIT, "x o", -1, 0},
        {TUVIK_SCRIPT_EDIT, "series x", 2, 1},
        {CONSOLE, "? s", -1, 0},
        {CONSOLE, "? sm", -1, 1},
        {CONSOLE, "? ", -1, 0},
    };
    for (const auto &c : cases) {
        test_view tv(c.role, 2);
        tv.set_text(c.text, c.cursor);
        EXPECT_EQ(maybe_try_completion(tv.view, c.role), c.want) << c.text;
    }
    test_view tv(TUVIK_SCRIPT_EDIT, 2);
    tv.set_text("series");
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(tv.buffer(), &a, &b);
    gtk_text_buffer_select_range(tv.buffer(), &a, &b);
    EXPECT_EQ(maybe_try_completion(tv.view, TUVIK_SCRIPT_EDIT), 0);
}

} // namespace
