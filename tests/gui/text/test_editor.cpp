// Script editors: keys with smart indentation and brackets, the right-click
// menu and its region commands, folding.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "notyet.h"
#include "settings.h"
#include "textbuf.h"

namespace {

// "|" marks the cursor; "@" and "~" a selection.
struct editor {
    // Made by the constructor. The destructor destroys its toplevel, so nothing may use it once
    // the editor has gone out of scope.
    windata_t *vwin;

    // The role decides what the editor allows, such as running lines or commenting them, and is
    // fixed for the life of the object.
    explicit editor(int role)
    {
        vwin = sikvo_viewer_new(role, "test", nullptr);
        create_source(vwin, 78, 300, 0, TRUE, TRUE);
    }
    ~editor() { gtk_widget_destroy(vwin->toplevel); }

    GtkTextBuffer *buf() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text)); }

    // Replaces the whole text and sets the cursor or selection from the marks. They are removed in
    // the order "@", "~", "|", so a position is right only if no later mark stands before it.
    // "@a\nb~\nc" gives 0 for the first and, with "@" already gone, 3 for the second, which
    // selects "a\nb". A text with "@" must have "~" as well, and none of the three can be used as
    // ordinary text.
    void set(std::string s)
    {
        size_t sel0 = s.find('@');
        if (sel0 != std::string::npos) {
            s.erase(sel0, 1);
        }
        size_t sel1 = s.find('~');
        if (sel1 != std::string::npos) {
            s.erase(sel1, 1);
        }
        size_t cur = s.find('|');
        if (cur != std::string::npos) {
            s.erase(cur, 1);
        }
        gtk_text_buffer_set_text(buf(), s.c_str(), -1);
        GtkTextIter a, b;
        if (sel0 != std::string::npos) {
            gtk_text_buffer_get_iter_at_offset(buf(), &a, offset(s, sel0));
            gtk_text_buffer_get_iter_at_offset(buf(), &b, offset(s, sel1));
            // The first iterator becomes the cursor and the second the other end, so the cursor
            // stands at the end of the selection.
            gtk_text_buffer_select_range(buf(), &b, &a);
        } else {
            // Without a cursor mark the cursor goes to the start of the text.
            gtk_text_buffer_get_iter_at_offset(buf(), &a,
                                               offset(s, cur == std::string::npos ? 0 : cur));
            gtk_text_buffer_place_cursor(buf(), &a);
        }
    }

    // GTK counts characters where std::string counts bytes. The two differ as soon as the text
    // before the mark has a character outside ASCII.
    static int offset(const std::string &s, size_t bytes)
    {
        return (int) g_utf8_strlen(s.c_str(), (gssize) bytes);
    }

    // The text with "|" at the cursor.
    std::string get() const
    {
        GtkTextIter a, b, c;
        gtk_text_buffer_get_bounds(buf(), &a, &b);
        gtk_text_buffer_get_iter_at_mark(buf(), &c, gtk_text_buffer_get_insert(buf()));
        // TRUE takes in text made invisible by a fold, so folded lines are part of the result.
        gchar *s1 = gtk_text_buffer_get_text(buf(), &a, &c, TRUE);
        gchar *s2 = gtk_text_buffer_get_text(buf(), &c, &b, TRUE);
        std::string out = std::string(s1) + "|" + s2;
        g_free(s1);
        g_free(s2);
        return out;
    }

    // The text with folded regions included, which is what the 1 asks for; the folding test passes
    // 0 to leave them out.
    std::string plain() const
    {
        gchar *s = textview_get_tuvik(vwin->text, 1);
        std::string out = s;
        g_free(s);
        return out;
    }

    // Hands a made-up key press straight to script_key_handler, past the GTK event loop. When the
    // handler returns FALSE the key would normally go on to GTK, but here nothing else acts on it,
    // so the text stays as it was.
    gboolean key(guint keyval, guint state = 0)
    {
        GdkEventKey ev = {};
        ev.type = GDK_KEY_PRESS;
        ev.keyval = keyval;
        ev.state = state;
        return script_key_handler(vwin->text, &ev, vwin);
    }
};

// The list from GTK is a copy that the caller frees, while the items stay with the menu. An item
// without a label is kept as an empty string.
std::vector<std::string> menu_labels(GtkWidget *menu)
{
    std::vector<std::string> out;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l != nullptr; l = l->next) {
        const char *s = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
        out.push_back(s != nullptr ? s : "");
    }
    g_list_free(kids);
    return out;
}

// Compares whole labels, so "Execute line" is not matched by a longer label that begins with it.
bool has(const std::vector<std::string> &v, const char *s)
{
    for (auto &x : v) {
        if (x == s) {
            return true;
        }
    }
    return false;
}

// Triggers the item with exactly this label. If there is none nothing happens, and the caller's
// check of the text shows it.
void activate(GtkWidget *menu, const char *label)
{
    GList *kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = kids; l != nullptr; l = l->next) {
        const char *s = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
        if (s != nullptr && strcmp(s, label) == 0) {
            gtk_menu_item_activate(GTK_MENU_ITEM(l->data));
        }
    }
    g_list_free(kids);
}

// Fixes the editor settings for one test and puts the old values back when it goes out of scope,
// also when an ASSERT leaves the test early. Declare it before the editor, so that the editor is
// created under these settings.
struct settings_guard {
    // These initializers run before the constructor body, so they hold the values from before the
    // change.
    int tw = tabwidth, st = smarttab, ab = script_auto_bracket, tc = tuvik_completion;
    // Only smart tabs vary between tests. The fixed tab width of 4 is what the expected columns
    // are worked out from.
    settings_guard(int smart)
    {
        tuvik_completion = 0;
        tabwidth = 4;
        smarttab = smart;
        script_auto_bracket = 1;
    }
    ~settings_guard()
    {
        tabwidth = tw;
        smarttab = st;
        script_auto_bracket = ab;
        tuvik_completion = tc;
    }
};

} // namespace

TEST(ScriptEditor, KeysIndentAndInsertBrackets)
{
    // Smart tabs are on, which the Tab and Return rows need.
    settings_guard g(1);
    // Each row presses one key and compares text and cursor in one string. Inside a function
    // header Tab aligns with the first parameter: "function void f(" is 16 characters long, so the
    // next one starts at column 16. In the body it goes back to a single step of 4. After a
    // comment the indentation is that of the line where the comment opened. Return first corrects
    // the current line, then opens a new one; with Alt it only corrects, as in the row that goes
    // from 6 spaces to 4.
    struct {
        const char *text;
        guint key, state;
        const char *want;
        // TRUE when the handler dealt with the key itself. FALSE rows expect the text unchanged.
        gboolean handled;
    } cases[] = {
        // smart Tab: block opener, closer, continuation, function headers,
        // comment end, foreign block
        {"loop i=1..3\n|x = 1", GDK_KEY_Tab, 0, "loop i=1..3\n    |x = 1", TRUE},
        {"loop i=1..3\n    x = 1\n    |endloop", GDK_KEY_Tab, 0,
         "loop i=1..3\n    x = 1\n|endloop", TRUE},
        {"if a\n    b\n  |else", GDK_KEY_Tab, 0, "if a\n    b\n|else", TRUE},
        {"  x = foo(a,\n|b)", GDK_KEY_Tab, 0, "  x = foo(a,\n    |b)", TRUE},
        {"function void f(int a,\n|int b)", GDK_KEY_Tab, 0,
         "function void f(int a,\n                |int b)", TRUE},
        {"function void f(int a,\n                int b)\n|x = 1", GDK_KEY_Tab, 0,
         "function void f(int a,\n                int b)\n    |x = 1", TRUE},
        {"  /* note\n     more */\n     |x = 1", GDK_KEY_Tab, 0,
         "  /* note\n     more */\n  |x = 1", TRUE},
        {"foreign language=R\n|x <- 1", GDK_KEY_Tab, 0, "foreign language=R\n|x <- 1", FALSE},
        {"loop\n  ab|c", GDK_KEY_Tab, 0, "loop\n  ab|c", FALSE},
        {"  a <- loop 3\n|x", GDK_KEY_Tab, 0, "  a <- loop 3\n      |x", TRUE},
        // smart Return
        {"loop i=1..3|", GDK_KEY_Return, 0, "loop i=1..3\n    |", TRUE},
        {"loop\n    x = 1\n    endloop|", GDK_KEY_Return, 0, "loop\n    x = 1\nendloop\n|",
         TRUE},
        {"y = 2\n\tx = 1|", GDK_KEY_Return, 0, "y = 2\nx = 1\n|", TRUE},
        {"loop\n      x = 1|", GDK_KEY_Return, GDK_MOD1_MASK, "loop\n    x = 1|", TRUE},
        {"loop\n|", GDK_KEY_Return, 0, "loop\n|", FALSE},
        {"foreign language=R\n  x <- 1|", GDK_KEY_Return, 0, "foreign language=R\n  x <- 1|",
         FALSE},
        // brackets
        {"foo|", GDK_KEY_parenleft, 0, "foo(|)", TRUE},
        {"foo|  ", GDK_KEY_bracketleft, 0, "foo[|]  ", TRUE},
        {"foo|bar", GDK_KEY_parenleft, 0, "foo|bar", FALSE},
        // running the cursor's line: a blank line runs nothing, no newline
        {"x = 1\n|   ", GDK_KEY_Return, GDK_CONTROL_MASK, "x = 1\n|   ", TRUE},
    };
    // One editor serves all rows, since set() replaces the whole text.
    editor ed(TUVIK_SCRIPT_EDIT);
    for (auto &c : cases) {
        ed.set(c.text);
        gboolean handled = ed.key(c.key, c.state);
        EXPECT_EQ(ed.get(), c.want) << c.text;
        EXPECT_EQ(handled, c.handled) << c.text;
    }
}

TEST(ScriptEditor, ForeignEditorsOnlyRunOnCtrlR)
{
    editor ed(R_SCRIPT_EDIT);
    ed.set("x <- 1|");
    // Built by hand because editor::key calls the handler for the program's own scripts, not the
    // one for foreign ones.
    GdkEventKey ev = {};
    ev.keyval = GDK_KEY_parenleft;
    // An opening bracket gets no closing partner here, unlike "foo|" in the test before.
    EXPECT_FALSE(foreign_script_key_handler(ed.vwin->text, &ev, ed.vwin));
    EXPECT_EQ(ed.get(), "x <- 1|");
}

TEST(ScriptEditor, PopupOffersWhatTheRegionAllows)
{
    settings_guard g(0);
    // A region whose lines are all comments, blank lines aside, can be uncommented, one without
    // comments can be commented, and a mix offers neither. A single indented line is enough for
    // "Unindent region". A view can run lines but not change them, package code can be changed but
    // not run from here, and an R script gets neither.
    struct {
        int role;
        const char *text;
        // Labels that must be in the menu and labels that must not. One that is in neither list is
        // not checked.
        std::vector<const char *> has, lacks;
    } cases[] = {
        {TUVIK_SCRIPT_EDIT, "@  # a\n\n  # b\n  # c~",
         {"Uncomment region", "Auto-indent script (Ctrl+I)", "Preferences..."},
         {"Execute region", "Comment region"}},
        {TUVIK_SCRIPT_EDIT, "@# a\nb~", {"Execute region", "Hide region", "Indent region"},
         {"Comment region", "Uncomment region", "Unindent region"}},
        {TUVIK_SCRIPT_EDIT, "@a\n  b~", {"Comment region", "Unindent region"}, {}},
        {TUVIK_SCRIPT_EDIT, "x = |1", {"Execute line", "Comment line"}, {"Hide region"}},
        {PKG_CODE_EDIT, "x = |1", {"Comment line"}, {"Execute line", "Execute region"}},
        {SCRIPT_VIEW, "x = |1", {"Execute line", "Preferences..."},
         {"Comment line", "Auto-indent script (Ctrl+I)", "Indent region"}},
        {SCRIPT_VIEW, "# |x", {"Preferences..."}, {"Execute line", "Uncomment line"}},
        {TUVIK_SCRIPT_EDIT, "function void f(int a)\n  x = 1\n|", {"Auto-indent function"},
         {"Indent region"}},
        {R_SCRIPT_EDIT, "x <- |1", {"Preferences..."}, {"Execute line", "Comment line"}},
    };
    for (auto &c : cases) {
        // A new editor for each row, because the role cannot be changed later.
        editor ed(c.role);
        ed.set(c.text);
        textbit *tb = nullptr;
        // The menu is built for the selection or cursor as it is now, and tb receives the piece of
        // text its commands work on. So tb has to live as long as the menu and is released after
        // it.
        GtkWidget *menu = build_script_popup(ed.vwin, &tb);
        auto labels = menu_labels(menu);
        for (const char *s : c.has) {
            EXPECT_TRUE(has(labels, s)) << c.text << ": " << s;
        }
        for (const char *s : c.lacks) {
            EXPECT_FALSE(has(labels, s)) << c.text << ": " << s;
        }
        gtk_widget_destroy(menu);
        destroy_textbit(tb);
    }
}

TEST(ScriptEditor, RegionCommandsRewriteTheRegion)
{
    // Used in the row whose text is null, to take a line of 3000 characters through the same
    // command.
    std::string longline(3000, 'x');
    // Indenting moves a line to the next multiple of 4 and does not simply add 4: 0 and 2 become
    // 4, and 6 becomes 8. Unindenting goes back to the multiple before: 6 becomes 4, while 4, 2
    // and a tab become 0. Uncommenting keeps the indentation and takes "#" away with or without a
    // blank after it. Auto-indenting a function leaves the lines around it, "z" and "w", alone.
    struct {
        int smart;
        const char *text;
        const char *item;
        std::string want;
    } cases[] = {
        {0, "@  # a\n\n  # b\n  #c~", "Uncomment region", "  a\n\n  b\n  c"},
        {0, "x = 1|", "Comment line", "# x = 1"},
        {0, "@a\nb~\nc", "Comment region", "# a\n# b\nc"},
        {0, nullptr, "Comment line", "# " + longline},
        {0, "@x\n  y\n      z~", "Indent region", "    x\n    y\n        z"},
        {0, "@      x\n    y\n  z\n\tw~", "Unindent region", "    x\ny\nz\nw"},
        {1, "@loop\nx = 1\nendloop~\ny", "Auto-indent region", "loop\n    x = 1\nendloop\ny"},
        {0, "function void f(int a)\nx = 1\n|y = 2", "Auto-indent function",
         "function void f(int a)\n    x = 1\n    y = 2"},
        {0, "z\nfunction void f(int a)\nx = 1|\nend function\nw", "Auto-indent function",
         "z\nfunction void f(int a)\n    x = 1\nend function\nw"},
    };
    for (auto &c : cases) {
        // Set up anew for each row, since the smart setting differs between rows.
        settings_guard g(c.smart);
        editor ed(TUVIK_SCRIPT_EDIT);
        // The temporary string lasts until the call returns, and set() takes its own copy.
        ed.set(c.text != nullptr ? c.text : ("|" + longline).c_str());
        textbit *tb = nullptr;
        GtkWidget *menu = build_script_popup(ed.vwin, &tb);
        activate(menu, c.item);
        EXPECT_EQ(ed.plain(), c.want) << c.item;
        gtk_widget_destroy(menu);
        destroy_textbit(tb);
    }
}

TEST(ScriptEditor, AutoIndentScriptKeepsTheCursorLine)
{
    settings_guard g(1);
    editor ed(TUVIK_SCRIPT_EDIT);
    // The loop body moves in by 4 and the line inside the if by 8. The cursor's offset thus grows
    // by 12, yet it must still stand behind "print i".
    ed.set("loop i=1..2\nif i > 1\nprint i|\nendif\nendloop\n");
    EXPECT_TRUE(ed.key(GDK_KEY_i, GDK_CONTROL_MASK));
    EXPECT_EQ(ed.get(), "loop i=1..2\n    if i > 1\n        print i|\n    endif\nendloop\n");
}

TEST(ScriptEditor, FoldingTwoRegionsAndUnfoldingTheSecond)
{
    settings_guard g(0);
    editor ed(TUVIK_SCRIPT_EDIT);
    const char *orig = "a\nb\nc\nd\ne\nf\n";
    ed.set("@a\nb~\nc\nd\ne\nf\n");
    // The menu is built again for each fold, because its commands apply to the selection at the
    // time it is built.
    auto fold = [&]() {
        textbit *tb = nullptr;
        GtkWidget *menu = build_script_popup(ed.vwin, &tb);
        activate(menu, "Hide region");
        gtk_widget_destroy(menu);
        destroy_textbit(tb);
    };
    fold();
    // select "d\ne" in the text as it now stands
    GtkTextIter a, b;
    // The first fold has put a marker line into the buffer, so positions in the original text no
    // longer hold and "d\ne" has to be searched for.
    GtkTextBuffer *tbuf = ed.buf();
    gtk_text_buffer_get_bounds(tbuf, &a, &b);
    gchar *all = gtk_text_buffer_get_text(tbuf, &a, &b, TRUE);
    std::string s = all;
    g_free(all);
    size_t d = s.find("d\ne");
    ASSERT_NE(d, std::string::npos);
    // The byte position serves as a character offset, which holds as long as the text before it is
    // ASCII.
    gtk_text_buffer_get_iter_at_offset(tbuf, &a, (int) d);
    gtk_text_buffer_get_iter_at_offset(tbuf, &b, (int) d + 3);
    gtk_text_buffer_select_range(tbuf, &a, &b);
    fold();
    // The number of folded regions is kept on the buffer itself, where folding and unfolding both
    // update it.
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tbuf), "n_hidden")), 2);
    // without the folded text, both regions are gone from what runs
    gchar *shown = textview_get_tuvik(ed.vwin->text, 0);
    // A fold covers "a\nb" but not the line end after it. That line end remains, which is where
    // the two empty lines come from.
    EXPECT_STREQ(shown, "\nc\n\nf\n");
    g_free(shown);
    // unfold the second: find its marker by its position after "c\n"
    gtk_text_buffer_get_bounds(tbuf, &a, &b);
    all = gtk_text_buffer_get_text(tbuf, &a, &b, TRUE);
    s = all;
    g_free(all);
    // Starting the search at "c\n" skips the first marker, which stands before it.
    size_t m2 = s.find("hidden region\n", s.find("c\n"));
    ASSERT_NE(m2, std::string::npos);
    GtkTextIter at;
    // Two characters into the marker, so that its tag surely covers the position.
    gtk_text_buffer_get_iter_at_offset(tbuf, &at, (int) m2 + 2);
    GSList *tags = gtk_text_iter_get_tags(&at);
    GtkTextTag *marker = nullptr;
    for (GSList *l = tags; l != nullptr; l = l->next) {
        // A marker's tag is known by the "show" data attached to it; other tags at this place lack
        // it. The list has to be freed, the tags in it do not.
        if (g_object_get_data(G_OBJECT(l->data), "show") != nullptr) {
            marker = GTK_TEXT_TAG(l->data);
        }
    }
    g_slist_free(tags);
    ASSERT_NE(marker, nullptr);
    unfold_hidden_region(tbuf, marker, &at);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tbuf), "n_hidden")), 1);
    shown = textview_get_tuvik(ed.vwin->text, 0);
    // Only the first region is still folded, so "d" and "e" are back in the text that runs.
    EXPECT_STREQ(shown, "\nc\nd\ne\nf\n");
    g_free(shown);
    // With folded text counted the script is as it was at the start: folding hides lines and
    // deletes none.
    EXPECT_EQ(ed.plain(), orig);
}

TEST(ScriptEditor, ClickOnAFoldMarkerShowsTheFoldedText)
{
    settings_guard g(0);
    editor ed(TUVIK_SCRIPT_EDIT);
    // The view needs a window on screen before positions can be worked out and events sent to it.
    gtk_widget_show_all(ed.vwin->toplevel);
    ed.set("a\n@b\nc~\nd\n");
    textbit *tb = nullptr;
    GtkWidget *menu = build_script_popup(ed.vwin, &tb);
    activate(menu, "Hide region");
    gtk_widget_destroy(menu);
    destroy_textbit(tb);
    GtkTextBuffer *tbuf = ed.buf();
    ASSERT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tbuf), "n_hidden")), 1);
    // Lets GTK finish the layout; before that the location of a line is not reliable.
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    // where the marker line is shown, in the view's own coordinates
    GtkTextIter at;
    // Lines count from 0, so this is the second line, where the marker has taken the place of "b"
    // and "c".
    gtk_text_buffer_get_iter_at_line_offset(tbuf, &at, 1, 3);
    GdkRectangle r;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(ed.vwin->text), &at, &r);
    int wx, wy;
    // Text positions and positions in the widget differ, for instance by margins and scrolling,
    // and mouse events carry the latter. One pixel in and half a line down aims inside the
    // character.
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(ed.vwin->text), GTK_TEXT_WINDOW_WIDGET,
                                          r.x + 1, r.y + r.height / 2, &wx, &wy);
    // The order matters: the first two events must leave the region folded, so that the last one
    // still has something to open.
    struct {
        GdkEventType type;
        guint button;
        int n_hidden;
    } clicks[] = {
        {GDK_BUTTON_RELEASE, 3, 1},  // another button does nothing
        {GDK_BUTTON_PRESS, 1, 1},    // nor does the press
        {GDK_BUTTON_RELEASE, 1, 0},
    };
    for (auto &c : clicks) {
        GdkEvent *ev = gdk_event_new(c.type);
        // The event needs a reference of its own, because gdk_event_free gives one up.
        ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(ed.vwin->text)));
        ev->button.button = c.button;
        ev->button.x = wx;
        ev->button.y = wy;
        // Emitting the signal directly runs the handler before the call returns, so the count can
        // be checked at once.
        g_signal_emit_by_name(ed.vwin->text, "event-after", ev);
        gdk_event_free(ev);
        EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tbuf), "n_hidden")), c.n_hidden)
            << c.type << " " << c.button;
    }
    // The marker line is gone from the text and the folded lines are back in their place.
    EXPECT_EQ(ed.plain(), "a\nb\nc\nd\n");
}
