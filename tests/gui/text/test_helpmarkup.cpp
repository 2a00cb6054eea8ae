// Help mark-up in text views: the tagged text it becomes, its links, and
// the links followed in the reference windows to topics, back and to the
// index.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "gui_test_util.h"
#include "helpfiles.h"
#include "textbuf.h"
#include "viewers.h"
#include "dialogs.h"

namespace {

// The names of the tags at iter, sorted and joined with "+".
std::string tag_names(const GtkTextIter *iter)
{
    // GTK lists tags by priority, which follows the order they were made in. Sorting removes that,
    // so a letter in a code block inside an indent reads "code+indented" however the table was
    // built.
    std::vector<std::string> names;
    GSList *tags = gtk_text_iter_get_tags(iter);
    for (GSList *l = tags; l != nullptr; l = l->next) {
        gchar *name = nullptr;
        // g_object_get hands back a copy of the name, which must be freed. A tag made without a
        // name gives null and shows up as "?", so it still differs from untagged text.
        g_object_get(l->data, "name", &name, nullptr);
        names.push_back(name != nullptr ? name : "?");
        g_free(name);
    }
    // The list belongs to the caller but the tags in it do not, so just the list is freed.
    g_slist_free(tags);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto &n : names) out += (out.empty() ? "" : "+") + n;
    return out;
}

// The buffer as runs of text with the same tags: "text|tag+tag".
std::vector<std::string> runs(GtkTextBuffer *tbuf)
{
    std::vector<std::string> out;
    GtkTextIter a, end;
    gtk_text_buffer_get_bounds(tbuf, &a, &end);
    // Each round starts at a and takes in the characters up to the next change of tags. An empty
    // buffer gives an empty vector.
    while (gtk_text_iter_compare(&a, &end) < 0) {
        GtkTextIter b = a;
        std::string tags = tag_names(&a);
        // The body runs before the test, so a run holds at least one character and the outer loop
        // moves on. The end is checked first in the condition, so tags are not read there.
        do {
            gtk_text_iter_forward_char(&b);
        } while (gtk_text_iter_compare(&b, &end) < 0 && tag_names(&b) == tags);
        gchar *s = gtk_text_buffer_get_text(tbuf, &a, &b, FALSE);
        out.push_back(std::string(s) + "|" + tags);
        g_free(s);
        a = b;
    }
    return out;
}

// One piece of mark-up put into a new buffer that has the tag table of the given role. It owns the
// buffer, so iterators and tags taken from it are good only while it lives; links keeps the count
// that the insertion returned.
struct rendered {
    GtkTextBuffer *tbuf;
    int links;
    explicit rendered(const char *markup, int role = CMD_HELP) : tbuf(sikvo_text_buf_new(role))
    {
        GtkTextIter it;
        gtk_text_buffer_get_start_iter(tbuf, &it);
        links = insert_text_with_markup(tbuf, &it, markup, role);
    }
    ~rendered() { g_object_unref(tbuf); }
    GtkTextTag *tag(const char *name)
    {
        // The pointer is borrowed from the table, and null means that the mark-up made no tag of
        // that name.
        return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(tbuf), name);
    }
};

// Topic links are told apart by number, so the expected name is built from the constant: "tag:p"
// and 7 would give "tag:p7".
std::string topic_tag(const char *prefix, int n)
{
    return std::string(prefix) + std::to_string(n);
}

TEST(HelpMarkup, RendersTaggedText)
{
    // The number of a function topic is looked up at run time, as the expected tag names need it.
    // Zero must stop the test, because "tag:p0" is also what a link to an unknown word gets.
    int mean = function_help_index_from_word("mean", FUNC_HELP);
    ASSERT_GT(mean, 0);
    // The wanted runs show three rules. A "<" that opens no marker is a run of its own without
    // tags. Blanks and a newline after an opening block marker vanish, as does the newline after
    // the closing one, so "a <code>  \nx = 1\n</code>\nb" keeps one newline. And "ref" stays in
    // the reference of the role while "xrf" goes to the other one, so "mean" is "xtag:p" under
    // CMD_HELP but "tag:p" under FUNC_HELP.
    struct {
        const char *markup;
        int role;
        std::vector<std::string> want;
    } cases[] = {
        {"plain words", CMD_HELP, {"plain words|text"}},
        {"if a < b or <b>c</b>", CMD_HELP, {"if a |text", "<|", " b or |text", "<|", "b>c|text", "<|", "/b>|text"}},
        {"a <code>  \nx = 1\n</code>\nb", CMD_HELP, {"a |text", "x = 1\n|code", "b|text"}},
        {"<mono>\nUsage: x\n</mono>\ny", CMD_HELP, {"Usage: x\n|mono", "y|text"}},
        {"<indent>\nsee <@itl=\"this\">\n<code>\nz\n</code>\n</indent>\nout", CMD_HELP,
         {"see |indented+text", "this|indented+italic", "\n|indented+text", "z\n|code+indented",
          "out|text"}},
        {"<subhead>Options</subhead>  \nnext", CMD_HELP, {"Options|subhead", "next|text"}},
        {"<@bld=\"B\"><@hd1=\"H\"><@var=\"v\"><@lit=\"l\"><@sup=\"2\">", CMD_HELP,
         {"BH|bold", "v|replaceable", "l|literal", "2|superscript"}},
        {"<@sub=\"12\"><@sub=\"t\">", CMD_HELP, {"12|subscript-numeral", "t|subscript"}},
        {"<@opt=\"--\xE2\x81\xA0robust\">", CMD_HELP, {"--\xEF\xBB\xBFrobust|optflag"}},
        {"<@mth=\"x-1\">", CMD_HELP, {"x|italic", "\u22121|"}},
        {"<@ref=\"ols\"> <@xrf=\"mean\">", CMD_HELP,
         {"ols|" + topic_tag("tag:p", OLS), " |text", "mean|" + topic_tag("xtag:p", mean)}},
        {"<@ref=\"mean\"> <@xrf=\"ols\">", FUNC_HELP,
         {"mean|" + topic_tag("tag:p", mean), " |text", "ols|" + topic_tag("xtag:p", OLS)}},
        {"<@ref=\"MIDAS_list\">", CMD_HELP, {"MIDAS list|" + topic_tag("tag:p", MIDAS_LIST)}},
        {"<@ref=\"nosuchword\">", CMD_HELP, {"nosuchword|tag:p0"}},
        {"<@gfr=\"functions\">", CMD_HELP, {"functions|tag:gfr"}},
        {"<@url=\"example.org\">", CMD_HELP, {"example.org|example.org"}},
        {"<@adb=\"/opt/x/dbnomics.pdf\">", CMD_HELP, {"dbnomics.pdf|/opt/x/dbnomics.pdf"}},
        {"<@mnu=\"RemoteSpk\"><@mnu=\"Other.Name\">", CMD_HELP,
         {"On server|RemoteSpk", "OtherName|Other.Name"}},
        {"<@bib=\"Smith (2001);smith01\"><@bib=\"key\">", CMD_HELP,
         {"Smith (2001)|smith01", "key|key"}},
        {"<@pdf=\"the guide#chap:graphs\"><@pdf=\"guide\">", CMD_HELP,
         {"the guide|chap:graphs", "guide|tag:guide"}},
        {"<@inp=\"script.inp\">", CMD_HELP, {"script.inp|script.inp"}},
        {"<@bad", CMD_HELP, {"<|", "@bad|text"}},
    };
    for (const auto &c : cases) {
        // A new buffer for each case keeps link tags made by one case out of the next one's table.
        rendered r(c.markup, c.role);
        // Comparing whole vectors checks the text, the tags and also where one run stops and the
        // next begins.
        EXPECT_EQ(runs(r.tbuf), c.want) << c.markup;
    }
}

int page_of(GtkTextTag *tag)
{
    // A missing tag gives -1, but a tag without "page" data gives 0, since a null pointer converts
    // to 0. A page of 0 therefore does not prove that the number was stored.
    return tag != nullptr ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(tag), "page")) : -1;
}

bool xref_of(GtkTextTag *tag)
{
    // The mark counts by being there; its value is not looked at.
    return g_object_get_data(G_OBJECT(tag), "xref") != nullptr;
}

// What a link's tag carries: its kind or topic, and the cross-reference
// mark; text without links says so.
TEST(HelpMarkup, LinkTagsCarryTheirTargets)
{
    // A link to a topic or to a reference has a tag name starting with "tag:", while the other
    // kinds are named by their target and carry a LINK_ constant as page. For "A;k" the target is
    // the part after the semicolon, for "g#chap:x" the part after the "#".
    struct {
        const char *markup;
        std::string tag;
        int page;
        bool xref;
    } cases[] = {
        {"<@ref=\"wls\">", topic_tag("tag:p", WLS), WLS, false},
        {"<@gfr=\"x\">", "tag:gfr", 0, true},
        {"<@url=\"http://a.b\">", "http://a.b", LINK_URL, false},
        {"<@adb=\"x.pdf\">", "x.pdf", LINK_ADDON_PDF, false},
        {"<@mnu=\"Primer\">", "Primer", LINK_ACTION, false},
        {"<@bib=\"A;k\">", "k", LINK_BIBITEM, false},
        {"<@inp=\"s.inp\">", "s.inp", LINK_SCRIPT, false},
        {"<@pdf=\"g#chap:x\">", "chap:x", LINK_CHAPTER, false},
    };
    for (const auto &c : cases) {
        rendered r(c.markup);
        EXPECT_EQ(r.links, 1) << c.markup;
        GtkTextTag *t = r.tag(c.tag.c_str());
        // This must stop the test, as xref_of hands the tag to g_object_get_data without a check
        // for null.
        ASSERT_NE(t, nullptr) << c.markup;
        EXPECT_EQ(page_of(t), c.page) << c.markup;
        EXPECT_EQ(xref_of(t), c.xref) << c.markup;
    }
    // two links to one topic share a tag, made with the first one's margin
    rendered twice("<indent>\n<@ref=\"ols\">\n</indent>\n<@ref=\"ols\">");
    // Names are unique within a tag table, so the lookup finds the one tag that both links use.
    GtkTextTag *t = twice.tag(topic_tag("tag:p", OLS).c_str());
    int margin = 0;
    g_object_get(t, "left-margin", &margin, nullptr);
    // The value 30 comes from the first link, inside the indent. The second link stands outside it
    // and leaves the margin as it was.
    EXPECT_EQ(margin, 30);
    // Neither italic text nor a stray "<" counts as a link.
    EXPECT_EQ(rendered("no <@itl=\"links\"> <here").links, 0);
}

// ---- links followed in the reference windows ----

windata_t *window(int role)
{
    // The result is null when no window of that role is open, which the tests use to see that one
    // was closed.
    return help_window_for_role(role);
}

std::string shown(windata_t *w)
{
    gchar *s = textview_get_text(w->text);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// Follows the first link whose text is word in the window, a topic link
// or (with kind "xtag:") a cross-reference.
bool find_link(windata_t *w, const char *word, const char *kind, GtkTextIter *a)
{
    GtkTextBuffer *tbuf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w->text));
    GtkTextIter start, b;
    gtk_text_buffer_get_start_iter(tbuf, &start);
    // On a match a and b are set to its two ends. When the function returns false, a may still
    // hold a match that was turned down, so callers must look at the result first.
    while (gtk_text_iter_forward_search(&start, word, GTK_TEXT_SEARCH_TEXT_ONLY, a, &b, nullptr)) {
        // The tag names must begin with kind, so "tag:" does not accept "xtag:p5". The match must
        // also start and end where tags do: "mean" as the first part of a longer link text is
        // passed over, and so is the word in running text.
        if (tag_names(a).rfind(kind, 0) == 0 && gtk_text_iter_starts_tag(a, nullptr) &&
            gtk_text_iter_ends_tag(&b, nullptr)) {
            return true;
        }
        // The search goes on behind the rejected match, otherwise it would find the same one for
        // ever.
        start = b;
    }
    return false;
}

bool follow(windata_t *w, const char *word, const char *kind = "tag:")
{
    GtkTextIter a;
    if (!find_link(w, word, kind, &a)) {
        return false;
    }
    // The link is followed by a direct call, without a mouse event. True tells the caller that a
    // link was found, not that a topic was opened, so the tests check the window afterwards.
    follow_if_link(w->text, &a, w->role);
    drain_events();
    return true;
}

// The right-click menu's item of that label, activated.
bool popup_choice(windata_t *w, const char *label)
{
    GdkEvent *ev = gdk_event_new(GDK_BUTTON_PRESS);
    ev->button.button = 3;
    ev->button.window = gtk_widget_get_window(w->text);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own;
    // without it the widget would lose its window's reference.
    g_object_ref(ev->button.window);
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(w->text));
    // An event made by hand has no device, so it is given the pointer of the default seat.
    gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
    help_popup_handler(w->text, &ev->button, w);
    gdk_event_free(ev);
    // The handler leaves its menu in w->popup; null means there is nothing to choose from.
    if (w->popup == nullptr) {
        return false;
    }
    GtkWidget *item = find_first(w->popup, [label](GtkWidget *i) {
        return GTK_IS_MENU_ITEM(i) && strcmp(gtk_menu_item_get_label(GTK_MENU_ITEM(i)), label) == 0;
    });
    if (item != nullptr) {
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        drain_events();
    }
    // The menu goes whether or not the item was found. After this, item is compared with null but
    // must not be used, as it may have gone with the menu.
    gtk_widget_destroy(w->popup);
    return item != nullptr;
}

std::string first_line(windata_t *w)
{
    std::string s = shown(w);
    // Without a newline find returns npos, and substr then gives the whole text.
    return s.substr(0, s.find('\n'));
}

TEST(HelpLinks, FollowedToTopicsBackAndIndex)
{
    display_text_help(nullptr, nullptr);
    windata_t *cmd = window(CMD_HELP);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(first_line(cmd), "Sikvo Command Reference");
    EXPECT_FALSE(popup_choice(cmd, "Index")) << "the index without a page to go back to";

    ASSERT_TRUE(follow(cmd, "ols"));
    EXPECT_EQ(first_line(cmd), "ols");
    // active_var follows the page shown: the topic's number here, and 0 once the index is back.
    EXPECT_EQ(cmd->active_var, OLS);
    ASSERT_TRUE(follow(cmd, "wls"));
    EXPECT_EQ(first_line(cmd), "wls");
    EXPECT_EQ(window(CMD_HELP), cmd) << "one window for the command reference";

    // Two links were followed, index to ols to wls, so one step back must land on ols and not on
    // the index.
    ASSERT_TRUE(popup_choice(cmd, "Back"));
    EXPECT_EQ(first_line(cmd), "ols");
    ASSERT_TRUE(popup_choice(cmd, "Index"));
    EXPECT_EQ(first_line(cmd), "Sikvo Command Reference");
    EXPECT_EQ(cmd->active_var, 0);

    // a cross-reference leads to the function reference and back
    command_help_callback(PVALUE, 0);
    ASSERT_TRUE(follow(cmd, "critical", "xtag:"));
    // The function reference has a window of its own, so cmd stays open and can be compared below.
    windata_t *fn = window(FUNC_HELP);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(first_line(fn), "critical");
    ASSERT_TRUE(follow(fn, "pvalue", "xtag:"));
    // The link in fn is followed, but the topic appears in cmd: a cross-reference reuses the open
    // window of the other role.
    EXPECT_EQ(first_line(cmd), "pvalue");
    gtk_widget_destroy(fn->toplevel);
    gtk_widget_destroy(cmd->toplevel);
    // The lookup must forget a destroyed window; a stale pointer here would make later tests write
    // to freed memory.
    EXPECT_EQ(window(CMD_HELP), nullptr);
}

// The newest window of the role, or null.
windata_t *newest_window(int role)
{
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        // Toplevels that are not viewers have no "vwin" data and are skipped. Later matches
        // overwrite earlier ones, so the last in GTK's list is returned.
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin->role == role) found = vwin;
    }
    g_list_free(tops);
    return found;
}

// A script link opens the script read-only; one that leads nowhere says
// so and opens nothing.
TEST(HelpLinks, ScriptLinksOpenTheirScript)
{
    gchar *dir = g_dir_make_tmp("sikvo-links-XXXXXX", nullptr);
    std::string script = std::string(dir) + "/demo.inp";
    g_file_set_contents(script.c_str(), "series z = 1\n", -1, nullptr);
    struct {
        std::string target;
        const char *message; // part of the error, null when the script opens
    } cases[] = {
        {script, nullptr},
        {"no_such_script_anywhere.inp", "Couldn't find no_such_script_anywhere.inp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        std::string markup = "Run <@inp=\"" + c.target + "\"> now";
        windata_t *w = view_formatted_text_buffer(nullptr, markup.c_str(), 64, 100, PRINT);
        ASSERT_NE(w, nullptr);
        int n = dialogs_n_messages();
        // The tag of a script link is named by its target, not "tag:", so the target serves both
        // as the word to look for and as the kind.
        ASSERT_TRUE(follow(w, c.target.c_str(), c.target.c_str()));
        windata_t *sv = newest_window(SCRIPT_VIEW);
        if (c.message == nullptr) {
            ASSERT_NE(sv, nullptr);
            EXPECT_EQ(shown(sv), "series z = 1\n");
            // The count was taken before the link was followed, so messages left by earlier cases
            // do not matter.
            EXPECT_EQ(dialogs_n_messages(), n);
            gtk_widget_destroy(sv->toplevel);
        } else {
            EXPECT_EQ(sv, nullptr);
            EXPECT_EQ(dialogs_n_messages(), n + 1);
            EXPECT_NE(strstr(dialogs_last_message(), c.message), nullptr) << dialogs_last_message();
        }
        gtk_widget_destroy(w->toplevel);
        drain_events();
    }
    // g_rmdir removes only an empty directory, so the script has to go first.
    g_remove(script.c_str());
    g_rmdir(dir);
    g_free(dir);
}

// A click with button 1 on a link follows it, unless the click ends a
// selection; Return follows the link at the cursor.
TEST(HelpLinks, ClickAndReturnFollowLinks)
{
    struct {
        bool click, selection;
        const char *after;
    } cases[] = {
        {true, false, "wls"},
        {true, true, "ols"},
        {false, false, "wls"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.click ? (c.selection ? "click after a selection" : "click") : "Return");
        // Starting from ols each time makes the outcome readable: "wls" means the link was
        // followed, "ols" that it was not.
        command_help_callback(OLS, 0);
        windata_t *cmd = window(CMD_HELP);
        ASSERT_NE(cmd, nullptr);
        ASSERT_EQ(first_line(cmd), "ols");
        drain_events();
        GtkTextView *view = GTK_TEXT_VIEW(cmd->text);
        GtkTextBuffer *tbuf = gtk_text_view_get_buffer(view);
        GtkTextIter link;
        ASSERT_TRUE(find_link(cmd, "wls", "tag:", &link));
        // find_link stops at the first letter of the link; one step on, the position lies inside
        // it.
        gtk_text_iter_forward_char(&link);
        if (c.selection) {
            GtkTextIter a, b;
            gtk_text_buffer_get_start_iter(tbuf, &a);
            b = a;
            // The first three characters, the heading "ols", are selected away from the link, so
            // it is the selection alone that must hold the click back.
            gtk_text_iter_forward_chars(&b, 3);
            gtk_text_buffer_select_range(tbuf, &a, &b);
        }
        GdkEvent *ev = nullptr;
        if (c.click) {
            GdkRectangle r;
            gtk_text_view_get_iter_location(view, &link, &r);
            int x = 0, y = 0;
            // The rectangle is in buffer coordinates, but a mouse event counts from the widget's
            // window, so scrolling and margins must be worked in. One pixel in and half the height
            // down is a point inside the letter.
            gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, r.x + 1,
                                                  r.y + r.height / 2, &x, &y);
            ev = gdk_event_new(GDK_BUTTON_RELEASE);
            ev->button.button = 1;
            ev->button.x = x;
            ev->button.y = y;
            ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(cmd->text)));
            // The signal is emitted directly with a button release, since a click is complete, and
            // a selection made, only then.
            g_signal_emit_by_name(cmd->text, "event-after", ev);
        } else {
            gtk_text_buffer_place_cursor(tbuf, &link);
            ev = gdk_event_new(GDK_KEY_PRESS);
            ev->key.keyval = GDK_KEY_Return;
            ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(cmd->text)));
            // The signal has a return value, so the emission needs a place to put it. The test
            // judges by the topic shown instead.
            gboolean handled = FALSE;
            g_signal_emit_by_name(cmd->text, "key-press-event", ev, &handled);
        }
        gdk_event_free(ev);
        drain_events();
        EXPECT_EQ(first_line(cmd), c.after);
        gtk_widget_destroy(cmd->toplevel);
        drain_events();
    }
}

} // namespace
