// Text views: the tag table by role, the tuvik language and styles, sizes;
// reading, writing and colouring text.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "sikvo.h"
#include "textbuf.h"
#include "temp_home.h"

namespace {

// The record has no text view yet; create_text or create_source must be called before vwin->text
// or vwin->sbuf is used.
windata_t *new_record(int role)
{
    windata_t *vwin = sikvo_viewer_new(role, "test", nullptr);
    return vwin;
}

void close_record(windata_t *vwin)
{
    // The record must not be used after this call.
    gtk_widget_destroy(vwin->toplevel);
}

// A plain text view of the given role, packed in its window.
windata_t *text_window(int role)
{
    windata_t *vwin = new_record(role);
    create_text(vwin, 0, 0, 0, TRUE);
    text_table_setup(vwin->vbox, vwin->text);
    return vwin;
}

GtkTextBuffer *buf(windata_t *vwin)
{
    // This serves source views too, as a GtkSourceView is also a GtkTextView.
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(vwin->text));
}

// Looks at the first character of the line, and there at the first tag GTK lists, the one of
// lowest priority. An empty name means that the line starts without a tag, or with one that has no
// name.
std::string line_tag(windata_t *vwin, int line)
{
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line(buf(vwin), &it, line);
    GSList *tags = gtk_text_iter_get_tags(&it);
    std::string name;
    if (tags != nullptr) {
        gchar *n = nullptr;
        g_object_get(tags->data, "name", &n, nullptr);
        name = n != nullptr ? n : "";
        g_free(n);
    }
    g_slist_free(tags);
    return name;
}

std::string all_text(windata_t *vwin)
{
    gchar *s = textview_get_text(vwin->text);
    // Null becomes an empty string, so a comparison with "" can't tell an empty view from a failed
    // read.
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

} // namespace

TEST(TextViews, TagTableDependsOnRole)
{
    // Both lists are checked because the tables are graded: plain model output has no colours,
    // script output has them without the help tags, and the package view has some of the help tags
    // but not the title.
    struct {
        int role;
        std::vector<const char *> has, lacks;
    } cases[] = {
        {OLS, {}, {"bluetext", "mono"}},
        {MODEL_WINDOW, {}, {"bluetext"}},
        {FUNC_SIGNATURE, {}, {"bold"}},
        {SCRIPT_OUTPUT, {"bluetext", "redtext", "greentext", "bold", "italic", "mono"}, {"literal"}},
        {PKG_INFO_VIEW, {"code", "literal", "indented", "mono"}, {"title", "optflag", "superscript"}},
        {CMD_HELP, {"title", "subhead", "grayhead", "subscript-numeral", "optflag", "code"}, {}},
    };
    for (auto &c : cases) {
        GtkTextBuffer *tb = sikvo_text_buf_new(c.role);
        GtkTextTagTable *tab = gtk_text_buffer_get_tag_table(tb);
        for (const char *t : c.has) {
            EXPECT_NE(gtk_text_tag_table_lookup(tab, t), nullptr) << c.role << " " << t;
        }
        for (const char *t : c.lacks) {
            EXPECT_EQ(gtk_text_tag_table_lookup(tab, t), nullptr) << c.role << " " << t;
        }
        // Where the role has an "optflag" tag, it must carry a "mono" mark as object data. Roles
        // without the tag skip the check.
        GtkTextTag *mono = gtk_text_tag_table_lookup(tab, "optflag");
        if (mono != nullptr) {
            EXPECT_NE(g_object_get_data(G_OBJECT(mono), "mono"), nullptr);
        }
        g_object_unref(tb);
    }
}

TEST(TextViews, ScriptEditorsSpeakTuvikAndOtherLanguages)
{
    // Role and expected language id. A role without syntax support must also leave the buffer
    // without a language manager.
    struct {
        int role;
        const char *lang; // nullptr: no syntax support
    } cases[] = {
        {TUVIK_SCRIPT_EDIT, "sikvo"}, {CMDLOG_VIEW, "sikvo"}, {CONSOLE, "sikvo"},
        {R_SCRIPT_EDIT, "r"},         {OX_SCRIPT_EDIT, "cpp"}, {PYTHON_SCRIPT_EDIT, "python"},
        {SPEC_FILE_EDIT, "spkspec"},  {DATA_DESCRIPTION_EDIT, nullptr},
        {GNUPLOT_SCRIPT_EDIT, "gnuplot"}, {STATA_SCRIPT_EDIT, "stata"},
        {LPSOLVE_SCRIPT_EDIT, "lpsolve"}, {OCTAVE_SCRIPT_EDIT, "octave"},
        {JULIA_SCRIPT_EDIT, "julia"},
    };
    for (auto &c : cases) {
        windata_t *vwin = new_record(c.role);
        create_source(vwin, 78, 400, 0, TRUE, FALSE);
        sourceview_insert_buffer(vwin, "ols y 0 x --robust\n");
        GtkSourceLanguage *lang = gtk_source_buffer_get_language(vwin->sbuf);
        if (c.lang == nullptr) {
            EXPECT_EQ(lang, nullptr) << c.role;
            EXPECT_EQ(g_object_get_data(G_OBJECT(vwin->sbuf), "languages-manager"), nullptr);
        } else {
            // The test stops on null here, as the id is read from the language on the next line.
            ASSERT_NE(lang, nullptr) << c.role;
            EXPECT_STREQ(gtk_source_language_get_id(lang), c.lang);
        }
        GtkTextTagTable *tab = gtk_text_buffer_get_tag_table(GTK_TEXT_BUFFER(vwin->sbuf));
        // The "hidden" tag belongs to the tuvik script editor alone; the log and the console speak
        // the same language but lack it. The folding test below relies on it.
        EXPECT_EQ(gtk_text_tag_table_lookup(tab, "hidden") != nullptr, c.role == TUVIK_SCRIPT_EDIT)
            << c.role;
        close_record(vwin);
    }
    int n = 0;
    const gchar *const *ids = get_sourceview_style_ids(&n);
    // The ids are copied into strings so that std::find compares their text and not their
    // addresses.
    std::vector<std::string> styles(ids, ids + n);
    for (const char *want : {"build", "classic", "kate", "tango", "solarized-light"}) {
        EXPECT_NE(std::find(styles.begin(), styles.end(), want), styles.end()) << want;
    }
    GtkWidget *sample = create_sample_source("build");
    ASSERT_NE(sample, nullptr);
    GtkSourceBuffer *sb = GTK_SOURCE_BUFFER(gtk_text_view_get_buffer(GTK_TEXT_VIEW(sample)));
    EXPECT_STREQ(gtk_source_style_scheme_get_id(gtk_source_buffer_get_style_scheme(sb)), "build");
    // A new widget has a floating reference and this one is not packed anywhere. Sinking the
    // reference makes it ours, and the next line then frees the widget.
    g_object_ref_sink(sample);
    g_object_unref(sample);
}

TEST(TextViews, DefaultSizesAndTextSize)
{
    // a script-output window without a line count is 65% of the screen high
    windata_t *out = new_record(SCRIPT_OUTPUT);
    create_text(out, 72, 100, 0, FALSE);
    int w = 0, h = 0;
    gtk_window_get_default_size(GTK_WINDOW(out->toplevel), &w, &h);
    // The expected height is cut to a whole number by the cast, so the code tested must round down
    // as well.
    EXPECT_EQ(h, (int) (0.65 * get_screen_height()));
    // The width is counted in characters of the view's own font, with 3 added to the 72 asked for;
    // the source view below adds 6.
    EXPECT_EQ(w, (72 + 3) * get_char_width(out->text));

    windata_t *sig = new_record(FUNC_SIGNATURE);
    create_source(sig, 40, 100, 3, FALSE, FALSE);
    gtk_window_get_default_size(GTK_WINDOW(sig->toplevel), &w, &h);
    EXPECT_EQ(w, (40 + 6) * get_char_width(sig->text));
    EXPECT_FALSE(gtk_source_view_get_show_line_numbers(GTK_SOURCE_VIEW(sig->text)));

    text_larger(nullptr, out);
    // The size is kept with each text widget. One step up has been taken, so taking 1 off gives
    // the size both windows started from.
    int base = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(out->text), "fsize")) - 1;
    text_larger(nullptr, sig);
    text_larger(nullptr, sig);
    text_smaller(nullptr, out);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(out->text), "fsize")), base);
    // Two steps up here and one up and one down in the other window: the sizes differ, so a
    // window's text size is its own.
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(sig->text), "fsize")), base + 2);
    // From base it takes base - 1 steps to get down to 1. The other 6 calls must change nothing,
    // so the size does not reach 0 or below.
    for (int i = 0; i < base + 5; i++) text_smaller(nullptr, out);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(out->text), "fsize")), 1);
    close_record(out);
    close_record(sig);
}

TEST(TextViews, SplitPaneSharesTheBufferAndCloses)
{
    windata_t *ed = new_record(TUVIK_SCRIPT_EDIT);
    create_source(ed, 78, 400, 0, TRUE, TRUE);
    text_table_setup(ed->vbox, ed->text);
    sourceview_insert_buffer(ed, "series y = x\n");
    // The scrolled window is remembered so that the same widget, and not a new one, can be looked
    // for after the pane is closed.
    GtkWidget *sw = (GtkWidget *) g_object_get_data(G_OBJECT(ed->vbox), "sw");
    viewer_split_pane(ed, 1);
    GtkWidget *paned = (GtkWidget *) g_object_get_data(G_OBJECT(ed->vbox), "paned");
    ASSERT_NE(paned, nullptr);
    // "sw" and "paned" take turns: while the view is split the first is cleared, and closing the
    // pane swaps them back.
    EXPECT_EQ(g_object_get_data(G_OBJECT(ed->vbox), "sw"), nullptr);
    GtkWidget *sw2 = gtk_paned_get_child2(GTK_PANED(paned));
    GtkWidget *second = gtk_bin_get_child(GTK_BIN(sw2));
    EXPECT_TRUE(GTK_SOURCE_IS_VIEW(second));
    // Both views stand on one buffer, so what is typed in one shows in the other.
    EXPECT_EQ(gtk_text_view_get_buffer(GTK_TEXT_VIEW(second)), GTK_TEXT_BUFFER(ed->sbuf));
    EXPECT_TRUE(gtk_text_view_get_editable(GTK_TEXT_VIEW(second)));
    viewer_close_pane(ed);
    EXPECT_EQ(g_object_get_data(G_OBJECT(ed->vbox), "paned"), nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(ed->vbox), "sw"), sw);
    // The scrolled window has to survive being taken out of the paned widget, and end up in the
    // box again.
    EXPECT_EQ(gtk_widget_get_parent(sw), ed->vbox);
    close_record(ed);
}

TEST(TextAccess, FoldedScriptsAndSelections)
{
    windata_t *ed = new_record(TUVIK_SCRIPT_EDIT);
    create_source(ed, 78, 400, 0, TRUE, FALSE);
    GtkTextBuffer *tb = GTK_TEXT_BUFFER(ed->sbuf);
    // two folds, as the editor leaves them: a marker line, then the hidden text
    const char *parts[][2] = {{"a = 1\n", nullptr}, {"hidden region\n", nullptr},
                              {"b = 2\nc = 3\n", "hidden"}, {"d = 4\n", nullptr},
                              {"hidden region\n", nullptr}, {"e = 5\n", "hidden"}};
    GtkTextIter end;
    for (auto &p : parts) {
        gtk_text_buffer_get_end_iter(tb, &end);
        if (p[1] != nullptr) {
            gtk_text_buffer_insert_with_tags_by_name(tb, &end, p[0], -1, p[1], nullptr);
        } else {
            gtk_text_buffer_insert(tb, &end, p[0], -1);
        }
    }
    // The count of folds is set by hand, as the text was put in without the editor's folding. It
    // has to agree with the two marker lines above.
    g_object_set_data(G_OBJECT(tb), "n_hidden", GINT_TO_POINTER(2));
    // With 1 the hidden lines are included, with 0 they are left out. The marker lines are dropped
    // in both cases, since they are not part of the script.
    gchar *full = textview_get_tuvik(ed->text, 1);
    EXPECT_STREQ(full, "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\n");
    gchar *visible = textview_get_tuvik(ed->text, 0);
    EXPECT_STREQ(visible, "a = 1\nd = 4\n");
    int selected = -1;
    // With nothing selected the flag becomes 0 and the text is that of the visible lines. It
    // starts at -1 to show that the call sets it.
    gchar *all = textview_get_selection_or_all(ed->text, &selected);
    EXPECT_EQ(selected, 0);
    EXPECT_STREQ(all, "a = 1\nd = 4\n");
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_line(tb, &a, 0);
    gtk_text_buffer_get_iter_at_line(tb, &b, 2);
    gtk_text_buffer_select_range(tb, &a, &b);
    gchar *sel = textview_get_selection_or_all(ed->text, &selected);
    EXPECT_EQ(selected, 1);
    EXPECT_STREQ(sel, "a = 1\nhidden region\n");
    g_free(full);
    g_free(visible);
    g_free(all);
    g_free(sel);
    close_record(ed);
}

TEST(TextAccess, NormalizedLineAndIdentifierAtCursor)
{
    windata_t *vwin = text_window(FILE_VIEW);
    // Blanks and newlines at the ends go, and runs of them inside become one blank, so a name
    // spread over several lines becomes one. A single tab is kept.
    struct {
        const char *text, *want;
    } lines[] = {
        {"   income   \n\n  per   head  ", "income per head"},
        {" real wage index ", "real wage index"},
        {"a\tb", "a\tb"},
    };
    for (auto &l : lines) {
        textview_set_text(vwin->text, l.text);
        gchar *got = textview_get_normalized_line(vwin->text);
        EXPECT_STREQ(got, l.want);
        g_free(got);
    }
    // The position counts characters from 0. In "x = ldiff(y)" 6 is the "i" of ldiff, and the name
    // is found by going both ways from there; in "ols y 0 $uhat" that takes in the "$". Position 3
    // in "ols y 0" is the blank after a word, which gives null. The role is FUNC_HELP for a
    // function or a "$" name, and 0 for a plain one.
    struct {
        const char *text;
        int pos;
        const char *ident;
        int role;
    } ids[] = {
        {"x = ldiff(y)", 6, "ldiff", FUNC_HELP},
        {"ols y 0 $uhat", 10, "$uhat", FUNC_HELP},
        {"ols y_1 0", 5, "y_1", 0},
        {"ols y 0", 3, nullptr, 0},
    };
    for (auto &c : ids) {
        textview_set_text(vwin->text, c.text);
        GtkTextIter it;
        gtk_text_buffer_get_iter_at_offset(buf(vwin), &it, c.pos);
        gtk_text_buffer_place_cursor(buf(vwin), &it);
        int role = 0;
        gchar *got = get_identifier_at_cursor(buf(vwin), &role);
        if (c.ident == nullptr) {
            EXPECT_EQ(got, nullptr) << c.text;
        } else {
            EXPECT_STREQ(got, c.ident) << c.text;
            EXPECT_EQ(role, c.role) << c.text;
        }
        // The name belongs to the caller; g_free accepts the null of the last case.
        g_free(got);
    }
    close_record(vwin);
}

// Wrapped text reads back line by line as the view shows it.
TEST(TextAccess, WrappedTextAsDisplayed)
{
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    // The narrow width is what forces the long paragraph to wrap.
    gtk_widget_set_size_request(view, 160, -1);
    gtk_container_add(GTK_CONTAINER(win), view);
    gtk_widget_show_all(win);
    auto wrapped = [&](const char *text) {
        textview_set_text(view, text);
        // Where lines break is known only after the view has been laid out, so waiting events are
        // handled before the text is read.
        while (gtk_events_pending()) {
            gtk_main_iteration();
        }
        gchar *got = textview_get_wrapped_text(view);
        std::string out = got != nullptr ? got : "";
        g_free(got);
        return out;
    };
    // Text that fits on one line comes back unchanged, with its trailing blanks and no newline
    // added.
    EXPECT_EQ(wrapped("short  "), "short  ");
    const char *longer = "The help text of a function package is stored as it is shown, "
                         "one displayed line per line.\nA second paragraph.";
    std::string got = wrapped(longer);
    std::vector<std::string> lines;
    for (size_t a = 0, b; a < got.size(); a = b + 1) {
        b = got.find('\n', a);
        // Without this stop a would be set to npos + 1, which is 0, and the loop would start over
        // without end.
        ASSERT_NE(b, std::string::npos) << "every line ends with a newline";
        lines.push_back(got.substr(a, b - a));
    }
    // The text has two paragraphs, so more than three lines can come only from wrapping.
    EXPECT_GT(lines.size(), 3u);
    std::string joined;
    for (const std::string &l : lines) {
        EXPECT_FALSE(!l.empty() && l.back() == ' ') << "trailing blank in \"" << l << "\"";
        joined += (joined.empty() ? "" : " ") + l;
    }
    std::string flat = longer;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    // A wrap replaces the blank between two words by a newline. Joining the lines with one blank
    // must therefore give the original back, once its own paragraph break is made a blank too.
    EXPECT_EQ(joined, flat);
    EXPECT_EQ(lines.back(), "A second paragraph.");
    gtk_widget_destroy(win);
}

TEST(TextAccess, WritingAndCursor)
{
    windata_t *vwin = text_window(FILE_VIEW);
    // The last argument asks for the new text to be selected, which the next line checks; 0 means
    // success.
    EXPECT_EQ(real_textview_set_text(vwin->text, "one\ntwo\n", 1), 0);
    EXPECT_TRUE(gtk_text_buffer_get_has_selection(buf(vwin)));
    textview_append_text(vwin->text, "three\n");
    // Three newlines make four lines, as GTK counts the empty one after the last. The characters
    // are 8 from the first text and 6 from "three\n".
    EXPECT_EQ(textbuf_get_n_lines(vwin), 4);
    EXPECT_EQ(viewer_char_count(vwin), 14);
    // Lines count from 0, so 1 is the line "two".
    EXPECT_EQ(textview_set_cursor_at_line(vwin->text, 1), 0);
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_mark(buf(vwin), &it, gtk_text_buffer_get_insert(buf(vwin)));
    EXPECT_EQ(gtk_text_iter_get_line(&it), 1);
    textview_clear_text(vwin->text);
    EXPECT_EQ(all_text(vwin), "");
    // not a text view: nothing happens
    GtkWidget *label = gtk_label_new("x");
    g_object_ref_sink(label);
    // A widget of another kind is refused with 1, and reading from it gives null instead of an
    // empty string.
    EXPECT_EQ(textview_set_text(label, "y"), 1);
    EXPECT_EQ(textview_get_text(label), nullptr);
    g_object_unref(label);
    close_record(vwin);
}

// Help text keeps everything but its mark-up: a "<" that starts no marker
// ("if x[i] < 0") is text, and what follows it is not lost.
TEST(TextAccess, HelpMarkupLeavesPlainLessThanSigns)
{
    struct { const char *in, *out; } cases[] = {
        {"if x[i] < 0 then y = 1\nelse y = 2\n", "if x[i] < 0 then y = 1\nelse y = 2\n"},
        {"a <code>series y</code> b", "a series y b"},
        {"see <@ref=\"ols\"> and <@var=\"x\">.", "see ols and x."},
        {"<indent>note</indent> 3 <4", "note 3 <4"},
        {"<@bad", "<@bad"},
    };
    for (const auto &c : cases) {
        // A plain buffer is used, without the tag table of a role, so this test looks at the text
        // alone.
        GtkTextBuffer *tb = gtk_text_buffer_new(nullptr);
        GtkTextIter it;
        gtk_text_buffer_get_end_iter(tb, &it);
        insert_text_with_markup(tb, &it, c.in, CMD_HELP);
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(tb, &a, &b);
        gchar *got = gtk_text_buffer_get_text(tb, &a, &b, FALSE);
        EXPECT_STREQ(got, c.out) << c.in;
        g_free(got);
        g_object_unref(tb);
    }
}

TEST(TextAccess, ScriptOutputColouring)
{
    // Tags are listed from the first line on, and lines past the end of the list are not checked.
    // A trailing backslash carries the colour to the next line, and so does a comment still open.
    // Three blank lines in a row shrink to one, and of the parts divided by "\r" the last remains,
    // as a terminal would show it.
    struct {
        const char *text;
        std::vector<const char *> tags; // per line
        const char *shown;
    } cases[] = {
        {"? ols y 0 x \\\n  --robust\nModel 1\n", {"bluetext", "bluetext", ""}, nullptr},
        {"/* a note\nends here */\nplain\n", {"bluetext", "bluetext", ""}, nullptr},
        {"# comment\n\n\n\nafter\n", {"bluetext", "", ""}, "# comment\n\nafter\n"},
        {"> x\nvalue\n", {"bluetext", ""}, nullptr},
        {"count 1\rcount 2\rcount 3\ndone\n", {"", ""}, "count 3\ndone\n"},
    };
    for (auto &c : cases) {
        windata_t *vwin = text_window(SCRIPT_OUTPUT);
        textview_append_text_colorized(vwin->text, c.text, 0);
        for (size_t i = 0; i < c.tags.size(); i++) {
            EXPECT_EQ(line_tag(vwin, (int) i), c.tags[i]) << c.text << " line " << i;
        }
        if (c.shown != nullptr) {
            EXPECT_EQ(all_text(vwin), c.shown);
        }
        close_record(vwin);
    }
    windata_t *vwin = text_window(SCRIPT_OUTPUT);
    // With 1 as last argument the first two lines of this text are left out, where 0 above kept
    // the first line.
    textview_append_text_colorized(vwin->text, "skip 1\nskip 2\nkept\n", 1);
    EXPECT_EQ(all_text(vwin), "kept\n");
    close_record(vwin);
    // Within a line the text before "\r" is overwritten, so "50%" goes and the next line is
    // untouched. The result is a new string for the caller to free.
    gchar *u = unctrlr("50%\r100%\nok");
    EXPECT_STREQ(u, "100%\nok");
    g_free(u);
}

TEST(TextAccess, BuildReportAndProcessingNote)
{
    windata_t *vwin = text_window(PKG_BUILD_REPORT);
    // The two known markers become coloured words, while "<@x>" is unknown and has to stay as it
    // was written.
    textview_set_text_report(vwin->text, "compile <@ok>\nmark <@x> kept\nrun <@fail>\n");
    EXPECT_EQ(all_text(vwin), "compile OK\nmark <@x> kept\nrun failed\n");
    GtkTextIter it;
    // "compile " is 8 characters long, so offset 8 is the "O" of "OK".
    gtk_text_buffer_get_iter_at_offset(buf(vwin), &it, 8);
    GtkTextTag *green = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buf(vwin)),
                                                  "greentext");
    EXPECT_TRUE(gtk_text_iter_has_tag(&it, green));

    textview_set_text(vwin->text, "output\n");
    textview_add_processing_message(vwin->text);
    EXPECT_EQ(all_text(vwin), "output\nprocessing...\n");
    textview_append_text(vwin->text, "more\n");
    // More text has been added behind the message by now. Deleting must take out the message's own
    // line between its marks, not simply the end of the buffer.
    textview_delete_processing_message(vwin->text);
    EXPECT_EQ(all_text(vwin), "output\nmore\n");
    textview_delete_processing_message(vwin->text); // marks gone: nothing
    EXPECT_EQ(all_text(vwin), "output\nmore\n");
    close_record(vwin);
}

TEST(TextAccess, PastedInvisiblesAreRemoved)
{
    // The bytes EF BB BF are U+FEFF and E2 80 8B is the zero-width space. The literals are split
    // because a hex escape takes in as many hex digits as follow, so "\xBF" and "ab" would run
    // together.
    struct {
        const char *in, *out;
    } cases[] = {
        {"\xEF\xBB\xBF" "ab\xE2\x80\x8B\xE2\x80\x8B" "c", "abc"},
        {"co\xC2\xAD" "op", "co\xC2\xAD" "op"}, // the soft hyphen stays
        {"plain", "plain"},
    };
    for (auto &c : cases) {
        // The function works in place, so it gets a copy that can be written to. Removing
        // characters can only shorten the text, so the copy is large enough.
        char *s = g_strdup(c.in);
        text_delete_invisibles(s);
        EXPECT_STREQ(s, c.out);
        g_free(s);
    }
}

TEST(TextAccess, FilesIntoViews)
{
    std::string fname = std::string(test_home_dir()) + "/view.txt";
    // a multi-byte character across the 1024th byte of a long line
    std::string longline = "# " + std::string(1021, 'x') + "\xC3\xA9" + "nd\n";
    std::string content = longline + "plain line\n? echoed\n";
    ASSERT_TRUE(g_file_set_contents(fname.c_str(), content.c_str(), -1, nullptr));
    windata_t *vwin = text_window(TEXT_FILE_VIEW);
    textview_insert_file(vwin, fname.c_str());
    EXPECT_EQ(all_text(vwin), content);
    // The file is coloured as it is read: the comment and the echoed command are blue, the plain
    // line between them is not.
    EXPECT_EQ(line_tag(vwin, 0), "bluetext");
    EXPECT_EQ(line_tag(vwin, 1), "");
    EXPECT_EQ(line_tag(vwin, 2), "bluetext");
    close_record(vwin);

    windata_t *ed = new_record(TUVIK_SCRIPT_EDIT);
    create_source(ed, 78, 400, 0, TRUE, FALSE);
    sourceview_insert_file(ed, fname.c_str());
    // The same file goes through the source view's own reader, so the split letter is tested there
    // as well.
    EXPECT_EQ(all_text(ed), content);
    EXPECT_FALSE(text_can_undo(ed)); // loading cannot be undone
    // A file just loaded must not count as changed.
    EXPECT_FALSE(gtk_text_buffer_get_modified(GTK_TEXT_BUFFER(ed->sbuf)));
    close_record(ed);
    g_remove(fname.c_str());
}
