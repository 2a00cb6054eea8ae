// Finding text and rows: the search in a text view (case, wrapping,
// letters outside ASCII), the find dialog and its move between windows,
// the list search of the main window, footer find bars, and in the
// reference windows the topic jump, Tab completion and "all pages".
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>

#include "gui_test_util.h"
#include "test_mainwin_fixture.h"
#include "helpfiles.h"
#include "textbuf.h"
#include "viewers.h"

namespace {

windata_t *text_window(const char *text, int role = PRINT)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    pputs(prn, text);
    return view_buffer(prn, 60, 200, "text", role, nullptr);
}

int selection_start(GtkWidget *view)
{
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter a, b;
    if (!gtk_text_buffer_get_selection_bounds(tb, &a, &b)) return -1;
    return gtk_text_iter_get_offset(&a);
}

std::string selected(GtkWidget *view)
{
    GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter a, b;
    gtk_text_buffer_get_selection_bounds(tb, &a, &b);
    gchar *s = gtk_text_buffer_get_text(tb, &a, &b, FALSE);
    std::string out = s;
    g_free(s);
    return out;
}

bool marked_failed(GtkWidget *entry)
{
    return gtk_style_context_has_class(gtk_widget_get_style_context(entry), "error");
}

gboolean send_key(GtkWidget *w, guint keyval, guint state = 0)
{
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.keyval = keyval;
    ev->key.state = state;
    ev->key.window = gtk_widget_get_window(gtk_widget_get_toplevel(w));
    if (ev->key.window != nullptr) g_object_ref(ev->key.window);
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(w));
    gdk_event_set_device(ev, gdk_seat_get_keyboard(seat));
    gboolean handled = FALSE;
    g_signal_emit_by_name(w, "key-press-event", ev, &handled);
    gdk_event_free(ev);
    return handled;
}

// Successive searches: each starts after the last match and wraps to the
// top unless told not to; a capital makes the search exact.
TEST(Finders, TextSearchCaseAndWrapping)
{
    windata_t *v = text_window("alpha Alpha été ÉTÉ alpha\nend\n");
    GtkTextView *view = GTK_TEXT_VIEW(v->text);
    struct {
        const char *needle;
        int cs, no_wrap, found, at;
    } steps[] = {
        {"alpha", 0, 0, 1, 0},  {"alpha", 0, 0, 1, 6},  {"alpha", 0, 0, 1, 20},
        {"alpha", 0, 0, 1, 0},  {"Alpha", 1, 0, 1, 6},  {"Alpha", 1, 0, 1, 6},
        {"été", 0, 0, 1, 12},   {"ÉTÉ", 1, 0, 1, 16},   {"end", 0, 1, 1, 26},
        {"alpha", 0, 1, 0, 26}, {"nothing", 0, 0, 0, 26},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(real_find_in_text(view, s.needle, s.cs, s.no_wrap), s.found) << s.needle;
        EXPECT_EQ(selection_start(v->text), s.at) << s.needle;
    }
    gtk_widget_destroy(v->toplevel);
}

GtkWidget *open_find_dialog(void)
{
    GtkWidget *dlg = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && strcmp(t, "sikvo: find") == 0 && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            dlg = GTK_WIDGET(l->data);
        }
    }
    g_list_free(tops);
    return dlg;
}

// One find dialog for all windows: a second window asking for it takes it
// over, and Ctrl+G repeats the search in the window it belongs to.
TEST(Finders, FindDialogMovesBetweenWindows)
{
    windata_t *a = text_window("one two one\n");
    windata_t *b = text_window("two one two\n");
    text_find(nullptr, a);
    GtkWidget *dlg = open_find_dialog();
    ASSERT_NE(dlg, nullptr);
    GtkWidget *entry = find_widget(dlg, GTK_TYPE_ENTRY);
    gtk_entry_set_text(GTK_ENTRY(entry), "one");
    press_button(dlg, (gpointer) "gtk-find");
    EXPECT_EQ(selection_start(a->text), 0);
    text_find_again(nullptr, a);
    EXPECT_EQ(selection_start(a->text), 8);

    text_find(nullptr, b);
    EXPECT_EQ(open_find_dialog(), dlg) << "the same dialog, moved";
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "one");
    send_key(entry, GDK_KEY_g, GDK_CONTROL_MASK);
    EXPECT_EQ(selection_start(b->text), 4);
    int before = selection_start(a->text);
    text_find_again(nullptr, a);
    EXPECT_EQ(selection_start(a->text), before) << "Ctrl+G in a window the dialog left";
    gtk_entry_set_text(GTK_ENTRY(entry), "three");
    press_button(dlg, (gpointer) "gtk-find");
    EXPECT_TRUE(marked_failed(entry));
    press_button(dlg, (gpointer) "gtk-close");
    EXPECT_EQ(open_find_dialog(), nullptr);
    gtk_widget_destroy(a->toplevel);
    gtk_widget_destroy(b->toplevel);
}

std::string active_name(windata_t *w)
{
    GtkTreeModel *m = gtk_tree_view_get_model(GTK_TREE_VIEW(w->listbox));
    GtkTreeIter it;
    gtk_tree_model_iter_nth_child(m, &it, nullptr, w->active_var);
    gchar *s = nullptr;
    gtk_tree_model_get(m, &it, 1, &s, -1);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// The series list is searched by name and label, wrapping to the first
// series and never to the constant; names only is exact.
TEST(Finders, SeriesListSearch)
{
    windata_t *w = test_main_window();
    std::vector<series_spec> series = {{"gdp"}, {"cpi"}, {"gdp_growth"}, {"unemp"}};
    series[1].label = "consumer prices, GDP based";
    series[3].label = "Unemployment";
    test_set_dataset(series);
    populate_varlist();
    listbox_find(nullptr, w);
    GtkWidget *dlg = open_find_dialog();
    ASSERT_NE(dlg, nullptr);
    GtkWidget *entry = find_widget(dlg, GTK_TYPE_ENTRY);
    GtkWidget *names = find_widget(dlg, GTK_TYPE_CHECK_BUTTON);
    ASSERT_NE(names, nullptr) << "the main window's dialog offers names only";
    struct {
        const char *needle;
        bool names_only;
        const char *want;
    } steps[] = {
        {"gdp", false, "gdp"},  {"gdp", false, "cpi"},   {"gdp", false, "gdp_growth"},
        {"gdp", false, "gdp"},  {"const", false, "gdp"}, {"GDP", true, "gdp"},
        {"gdp", true, "gdp_growth"}, {"unemployment", false, "unemp"},
    };
    w->active_var = 0;
    for (const auto &s : steps) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(names), s.names_only);
        gtk_entry_set_text(GTK_ENTRY(entry), s.needle);
        press_button(dlg, (gpointer) "gtk-find");
        EXPECT_EQ(active_name(w), s.want) << s.needle << (s.names_only ? " (names)" : "");
    }
    gtk_widget_destroy(dlg);
}

// A footer bar: made by the first Find, hidden by Escape (the text gets
// the focus) and shown again by the next Find; Ctrl+G searches on.
TEST(Finders, FooterFindBar)
{
    windata_t *v = text_window("first x\nsecond x\n", SCRIPT_OUTPUT);
    v->flags |= VW_FIND_BAR;
    GtkWidget *old = v->finder;
    v->finder = nullptr;
    text_find(nullptr, v);
    ASSERT_NE(v->finder, nullptr);
    EXPECT_NE(v->finder, old);
    GtkWidget *bar = gtk_widget_get_parent(v->finder);
    EXPECT_EQ(gtk_widget_get_parent(bar), v->vbox);
    gtk_entry_set_text(GTK_ENTRY(v->finder), "x");
    g_signal_emit_by_name(v->finder, "activate");
    EXPECT_EQ(selection_start(v->text), 6);
    text_find_again(nullptr, v);
    EXPECT_EQ(selection_start(v->text), 15);
    EXPECT_TRUE(send_key(v->finder, GDK_KEY_g, GDK_CONTROL_MASK));
    EXPECT_EQ(selection_start(v->text), 6) << "wrapped";

    EXPECT_TRUE(send_key(v->finder, GDK_KEY_Escape));
    EXPECT_FALSE(gtk_widget_get_visible(bar));
    text_find_again(nullptr, v);
    EXPECT_EQ(selection_start(v->text), 15) << "the entry itself stays visible";
    text_find(nullptr, v);
    EXPECT_TRUE(gtk_widget_get_visible(bar));
    EXPECT_EQ(gtk_widget_get_parent(v->finder), bar) << "shown again, not rebuilt";
    gtk_widget_destroy(v->toplevel);
}

GtkWidget *scope_combo(windata_t *w)
{
    return find_widget(gtk_widget_get_parent(w->finder), GTK_TYPE_COMBO_BOX);
}

std::string heading(windata_t *w)
{
    gchar *s = textview_get_text(w->text);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out.substr(0, out.find('\n'));
}

// In a reference window: Tab on the index page completes a command, Enter
// jumps to its topic; "all pages" goes on to the next topic holding the
// text, and a text of the current topic only is not found.
TEST(Finders, ReferenceWindowTopicsAndAllPages)
{
    real_do_help(0, 0, CMD_HELP);
    windata_t *w = help_window_for_role(CMD_HELP);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->finder, nullptr);
    GtkWidget *entry = w->finder;
    gtk_entry_set_text(GTK_ENTRY(entry), "");
    EXPECT_FALSE(send_key(entry, GDK_KEY_Tab)) << "an empty entry lets Tab pass";
    gtk_entry_set_text(GTK_ENTRY(entry), "quan");
    EXPECT_TRUE(send_key(entry, GDK_KEY_Tab));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "quantreg");
    g_signal_emit_by_name(entry, "activate");
    EXPECT_EQ(heading(w), "quantreg");
    EXPECT_EQ(w->active_var, QUANTREG);

    GtkWidget *combo = scope_combo(w);
    ASSERT_NE(combo, nullptr);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    gtk_entry_set_text(GTK_ENTRY(entry), "Cochrane-Orcutt");
    g_signal_emit_by_name(entry, "activate");
    EXPECT_EQ(heading(w), "ar1");
    EXPECT_EQ(selected(w->text), "Cochrane-Orcutt");
    EXPECT_EQ(w->active_var, AR1);
    EXPECT_FALSE(marked_failed(entry));
    // only in ar1 itself, which is already shown: not found
    g_signal_emit_by_name(entry, "activate");
    EXPECT_TRUE(marked_failed(entry));
    // away from the index page Tab is no completion
    gtk_entry_set_text(GTK_ENTRY(entry), "quan");
    EXPECT_FALSE(send_key(entry, GDK_KEY_Tab));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "quan");
    gtk_widget_destroy(w->toplevel);

    // the function reference completes function names
    real_do_help(0, 0, FUNC_HELP);
    windata_t *f = help_window_for_role(FUNC_HELP);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->finder, nullptr);
    gtk_entry_set_text(GTK_ENTRY(f->finder), "cnor");
    EXPECT_TRUE(send_key(f->finder, GDK_KEY_Tab));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(f->finder)), "cnorm");
    g_signal_emit_by_name(f->finder, "activate");
    EXPECT_EQ(heading(f), "cnorm");
    EXPECT_EQ(f->active_var, function_help_index_from_word("cnorm", FUNC_HELP));
    gtk_widget_destroy(f->toplevel);
}

} // namespace
