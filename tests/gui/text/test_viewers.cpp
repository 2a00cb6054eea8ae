// Viewer windows: showing a print object by role, reusing the script-output
// window, files, titles, and what closing a window releases.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "sikvo.h"
#include "viewers.h"
#include "textbuf.h"
#include "settings.h"
#include "dialogs.h"
#include "temp_home.h"

namespace {

// Callers write this inside the view_buffer call and keep no pointer to the PRN, so no test here
// destroys one itself.
PRN *text_prn(const char *text)
{
    PRN *prn = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    pputs(prn, text);
    return prn;
}

// Takes the text as a std::string so that the copy from textview_get_text can be freed at once. A
// NULL from that call becomes an empty string.
std::string shown(windata_t *vwin)
{
    gchar *s = textview_get_text(vwin->text);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// Reads the size the window asks for, not the size it was given, so the result does not depend on
// a window manager or on the window being laid out first.
int default_width(windata_t *vwin)
{
    int w = 0, h = 0;
    gtk_window_get_default_size(GTK_WINDOW(vwin->toplevel), &w, &h);
    return w;
}

// The length -1 makes GLib write up to the terminating NUL, so content cannot hold NUL bytes. A
// failed write marks the test as failed but still returns the path.
std::string temp_file(const char *name, const char *content)
{
    std::string f = std::string(test_home_dir()) + "/" + name;
    EXPECT_TRUE(g_file_set_contents(f.c_str(), content, -1, nullptr));
    return f;
}

bool exists(const std::string &f)
{
    return g_file_test(f.c_str(), G_FILE_TEST_EXISTS);
}

} // namespace

TEST(Viewers, PrintObjectShownWithRoleAndWidthCappedByText)
{
    std::string line30(30, 'a');
    struct {
        int role;
        int want_chars;
    } cases[] = {
        {SUMMARY, 32},        // capped: longest line plus 2
        {SCRIPT_OUTPUT, 78},  // never capped
        {CMDLOG_VIEW, 78},
    };
    for (auto &c : cases) {
        set_script_output_policy(3, nullptr); // no reuse between the cases
        windata_t *vwin = view_buffer(text_prn((line30 + "\nshort\n").c_str()), 78, 350,
                                      "sikvo: test", c.role, nullptr);
        ASSERT_NE(vwin, nullptr);
        EXPECT_EQ(vwin->role, c.role);
        // The newline that ends the print object does not appear in the window. Files opened with
        // view_file behave differently: see the "z\n" case further down.
        EXPECT_EQ(shown(vwin), line30 + "\nshort");
        int cw = get_char_width(vwin->text);
        int extra = c.role == CMDLOG_VIEW ? 48 : 3 * cw; // source views add a fixed margin
        // With the 30-character line, SUMMARY gives 30 + 2 = 32 and a default width of 35
        // character widths. SCRIPT_OUTPUT keeps 78 and gives 81. CMDLOG_VIEW gives 78 character
        // widths plus 48 pixels, a margin that does not grow with the font.
        int chars = c.role == CMDLOG_VIEW ? c.want_chars * cw + extra : (c.want_chars + 3) * cw;
        EXPECT_EQ(default_width(vwin), chars) << c.role;
        EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(vwin->text)));
        gtk_widget_destroy(vwin->toplevel);
    }
    windata_t *s = view_buffer(text_prn("x\n"), 78, 350, nullptr, SUMMARY, nullptr);
    // The number of digits is stored on the text widget, not in the windata_t, and starts at the
    // program's current setting.
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(s->text), "digits")), get_sikvo_digits());
    gtk_widget_destroy(s->toplevel);
}

TEST(Viewers, TextThatIsNotUtf8IsStillShown)
{
    // Bytes FF and FE cannot occur in UTF-8, and E9 would need continuation bytes after it. The
    // spaces also end the hex escapes, which otherwise take in every hex digit that follows.
    windata_t *vwin = view_buffer(text_prn("caf\xE9 \xFF\xFE ok\n"), 78, 350, "t", OLS, nullptr);
    std::string text = shown(vwin);
    EXPECT_FALSE(text.empty());
    // What stands in for the bad bytes is left open: the test asks that the readable part survives
    // and that the buffer holds valid UTF-8.
    EXPECT_NE(text.find("ok"), std::string::npos);
    EXPECT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr));
    gtk_widget_destroy(vwin->toplevel);
}

TEST(Viewers, ScriptOutputWindowIsReusedByPolicy)
{
    // The policy outlives a test (the first test above leaves it at 3), so it is set here before
    // anything is opened. Policy 1 replaces the text of the open window.
    set_script_output_policy(1, nullptr);
    windata_t *first = view_buffer(text_prn("first run\n"), 78, 350, nullptr, SCRIPT_OUTPUT, nullptr);
    // Stops the test if the global does not point to the new window, since the steps below rely on
    // reuse through it.
    ASSERT_EQ(script_out_viewer, first);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(first->toplevel)), "sikvo: script output");

    // replace
    EXPECT_EQ(view_buffer(text_prn("second run\n"), 78, 350, nullptr, SCRIPT_OUTPUT, nullptr), first);
    EXPECT_EQ(shown(first), "second run");
    // append: the two lines the new output starts with are dropped
    set_script_output_policy(2, first);
    EXPECT_EQ(view_buffer(text_prn("hdr1\nhdr2\nthird run\n"), 78, 350, nullptr, SCRIPT_OUTPUT,
                          nullptr),
              first);
    // No newline separates the two runs, because the one that ended "second run\n" was not put in
    // the window. Of the new output, hdr1 and hdr2 are gone.
    EXPECT_EQ(shown(first), "second runthird run");

    gtk_widget_destroy(first->toplevel);
    // Closing must reset the global. Otherwise the next script output would be sent to a window
    // that is already destroyed.
    EXPECT_EQ(script_out_viewer, nullptr);
    windata_t *again = view_buffer(text_prn("fourth\n"), 78, 350, nullptr, SCRIPT_OUTPUT, nullptr);
    // The new window is not compared with first, because the allocator may hand out the same
    // address again.
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(script_out_viewer, again);
    gtk_widget_destroy(again->toplevel);
    // Puts back policy 1 in place of the append policy set above, so later tests do not inherit
    // it.
    set_script_output_policy(1, nullptr);
}

TEST(Viewers, ClosingReleasesLinksAndTemporaryFiles)
{
    windata_t *parent = view_buffer(text_prn("model\n"), 78, 350, "p", OLS, nullptr);
    windata_t *c1 = view_buffer(text_prn("test 1\n"), 78, 350, "c1", OLS, nullptr);
    windata_t *c2 = view_buffer(text_prn("test 2\n"), 78, 350, "c2", OLS, nullptr);
    vwin_add_child(parent, c1);
    vwin_add_child(parent, c2);
    EXPECT_EQ(vwin_first_child(parent), c1);
    gtk_widget_destroy(c1->toplevel);
    // Closing c1 unlinks it from its parent, so the search for the first child passes over the
    // emptied slot and finds c2.
    EXPECT_EQ(vwin_first_child(parent), c2);
    windata_t *c3 = view_buffer(text_prn("test 3\n"), 78, 350, "c3", OLS, nullptr);
    vwin_add_child(parent, c3); // takes the free slot
    // Two slots were used by c1 and c2. With c3 in the place of c1 the count stays at 2; adding it
    // at the end would have given 3.
    EXPECT_EQ(parent->n_children, 2);
    // The parent goes first here. Its children stay open but must lose their parent pointer, or
    // closing them afterwards would reach into freed memory.
    gtk_widget_destroy(parent->toplevel);
    EXPECT_EQ(c2->parent, nullptr);
    EXPECT_EQ(c3->parent, nullptr);
    gtk_widget_destroy(c2->toplevel);
    gtk_widget_destroy(c3->toplevel);

    // a window on a temporary file deletes it when closed
    std::string tmp = temp_file("script_tmp.ab12", "x\n");
    windata_t *v = view_file(tmp.c_str(), 0, 0, 78, 350, FILE_VIEW);
    // The flag is set by hand because the file was opened with option 0, which does not ask for
    // deletion.
    v->flags |= VW_TEMP_FILE;
    gtk_widget_destroy(v->toplevel);
    EXPECT_FALSE(exists(tmp));

    // after "Save as" the user's file is kept, the temporary one goes
    tmp = temp_file("script_tmp.cd34", "y = 1\n");
    std::string mine = temp_file("mine.inp", "y = 1\n");
    find_and_set_rc_var("tabedit", "false");  // the editor as a window of its own
    v = view_file(tmp.c_str(), 1, 0, 78, 350, TUVIK_SCRIPT_EDIT);
    find_and_set_rc_var("tabedit", "true");
    v->flags |= VW_TEMP_FILE;
    // Renaming a window marked VW_TEMP_FILE deletes the old file at once, without waiting for the
    // close, and the title follows the new name.
    vwin_set_filename(v, mine.c_str());
    EXPECT_FALSE(exists(tmp));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(v->toplevel)), "sikvo: mine.inp");
    gtk_widget_destroy(v->toplevel);
    // The window was marked as temporary when it was renamed, so this checks that the mark does
    // not carry over to the user's file.
    EXPECT_TRUE(exists(mine));

    // option bit 1: the file goes with the window
    std::string bit1 = temp_file("out.txt", "z\n");
    v = view_file(bit1.c_str(), 0, 1, 78, 350, TEXT_FILE_VIEW);
    EXPECT_EQ(shown(v), "z\n");
    gtk_widget_destroy(v->toplevel);
    EXPECT_FALSE(exists(bit1));
    // No window deletes this file, so the test removes it itself.
    g_remove(mine.c_str());
}

TEST(Viewers, FilesEditorsAndMissingFiles)
{
    // A file that can't be opened gives NULL and a message for the user, not an empty window.
    EXPECT_EQ(view_file("/nonexistent/x.txt", 0, 0, 78, 350, FILE_VIEW), nullptr);
    EXPECT_STREQ(dialogs_last_message(), "Can't open /nonexistent/x.txt for reading");
    // bit 2: a new file need not exist
    windata_t *v = view_file("/nonexistent/new.inp", 1, 2, 78, 420, TUVIK_SCRIPT_EDIT);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(GTK_SOURCE_IS_VIEW(v->text));
    EXPECT_TRUE(vwin_is_editing(v));
    EXPECT_NE(v->flags & VW_FIND_BAR, 0u);
    // The name is kept although there is no such file yet. The file's directory does not exist
    // either, so opening the window can't have created it.
    EXPECT_STREQ(v->fname, "/nonexistent/new.inp");
    gtk_widget_destroy(v->toplevel);

    char *notes = g_strdup("remember the outliers");
    // The window gets the address of the pointer, not just the text, and keeps it in data. The
    // variable notes must therefore outlive the window.
    windata_t *ed = edit_buffer(&notes, 80, 400, "sikvo: session notes", SESSION_NOTES_EDIT);
    EXPECT_EQ(shown(ed), "remember the outliers");
    EXPECT_EQ(ed->data, &notes);
    // A handler id stored on the text buffer shows that the editor is listening for changes.
    EXPECT_NE(g_object_get_data(G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(ed->text))),
                                "changed_id"),
              nullptr);
    gtk_widget_destroy(ed->toplevel);
    EXPECT_STREQ(notes, "remember the outliers"); // the text belongs to its owner
    g_free(notes);

    windata_t *sig = view_function_signature("function series f (series x,\n   scalar k)\n",
                                             "help text\n", nullptr);
    ASSERT_NE(sig, nullptr);
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(sig->toplevel)));
    // The signature's own final newline is the only break before the help text; no blank line is
    // put between them.
    EXPECT_NE(shown(sig).find("scalar k)\nhelp text"), std::string::npos);
    gtk_widget_destroy(sig->toplevel);
}

TEST(Viewers, Titles)
{
    struct {
        int role;
        const char *fname;
        const char *want;
    } cases[] = {
        {CMDLOG_VIEW, nullptr, "sikvo: command log"},
        {DATA_DISPLAY, nullptr, "sikvo: display data"},
        {TUVIK_SCRIPT_EDIT, "/home/u/wages.inp", "sikvo: wages.inp"},
        {R_SCRIPT_EDIT, "/tmp/script_tmp.x1y2", "sikvo: edit R script"},
        {GNUPLOT_SCRIPT_EDIT, "/tmp/session.inp", "sikvo: edit plot commands"},
        {TUVIK_SCRIPT_EDIT, "/tmp/script_tmp.x1y2", "sikvo: untitled"},
        {SCRIPT_OUTPUT, nullptr, "sikvo: script output"},
        {SESSION_NOTES_EDIT, nullptr, "sikvo: session notes"},
        {FUNC_HELP_EN, nullptr, "sikvo: function reference"},
        {OLS, nullptr, nullptr},
    };
    for (auto &c : cases) {
        // The cases show the order of choice: a real script name is used as the title, a
        // script_tmp name gives way to a general title for the role, and the plot command role
        // ignores the file name "session.inp". The role OLS has no title of its own and gives
        // NULL.
        gchar *t = make_viewer_title(c.role, c.fname, nullptr);
        if (c.want == nullptr) {
            EXPECT_EQ(t, nullptr);
        } else {
            EXPECT_STREQ(t, c.want) << c.role;
        }
        // The caller owns the title. Freeing NULL, as in the OLS case, does nothing.
        g_free(t);
    }
    gchar *plain = title_from_filename("/a/b/data.sdx", 0, FALSE);
    // Called directly with these arguments, the function gives the base name without the "sikvo: "
    // prefix.
    EXPECT_STREQ(plain, "data.sdx");
    g_free(plain);
}
