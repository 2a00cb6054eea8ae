// Printing a window's text (to a PDF file) and the find-and-replace dialog.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "text/output_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "temp_home.h"
#include "textbuf.h"
#include "textutil.h"

namespace {

// The arguments come by value so that the closing null can be added, which g_spawn_sync needs to
// find their end. The pointers are not copied text: strings built in the call live just until that
// statement ends, which is long enough. A program that can't be started gives "", and its exit
// status is not looked at.
std::string run_tool(std::vector<const char *> argv)
{
    argv.push_back(nullptr);
    gchar *out = nullptr;
    int status = -1;
    if (!g_spawn_sync(nullptr, (gchar **) argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, nullptr)) {
        return "";
    }
    std::string s = out != nullptr ? out : "";
    g_free(out);
    return s;
}

int pdf_pages(const std::string &pdf)
{
    std::string info = run_tool({"pdfinfo", pdf.c_str()});
    size_t at = info.find("Pages:");
    // The 6 is the length of "Pages:", and atoi skips the blanks that follow, so "Pages:   3"
    // gives 3. The result is -1 when the label is missing, as when pdfinfo could not be run.
    return at == std::string::npos ? -1 : atoi(info.c_str() + at + 6);
}

std::string numbered_lines(int n, bool final_lf)
{
    std::string s;
    for (int i = 1; i <= n; i++) {
        s += "line " + std::to_string(i);
        if (i < n || final_lf) s += '\n';
    }
    return s;
}

// Builds a complete, shown window around the text. The caller closes it by destroying toplevel.
windata_t *text_window(const std::string &text, int role = PRINT)
{
    windata_t *v = sikvo_viewer_new(role, "sikvo: text", nullptr);
    create_text(v, 60, 300, 10, TRUE);
    text_table_setup(v->vbox, v->text);
    textview_set_text(v->text, text.c_str());
    gtk_widget_show_all(v->toplevel);
    return v;
}

TEST(Printing, PagesOf54LinesUnderAHeader)
{
    output_test_dataset();
    struct {
        int lines;
        bool final_lf;
        int pages;
    } cases[] = {{108, true, 2}, {109, true, 3}, {108, false, 2}, {1, false, 1}, {0, false, 1}};
    // The cases write to the same file one after the other, so it must be read before the next
    // print.
    std::string pdf = std::string(test_home_dir()) + "/print.pdf";
    for (auto &c : cases) {
        windata_t *v = text_window(numbered_lines(c.lines, c.final_lf));
        ASSERT_EQ(window_print_to_pdf(v, pdf.c_str()), 0);
        EXPECT_EQ(pdf_pages(pdf), c.pages) << c.lines;
        if (c.lines > 0) {
            // Equal first and last page numbers limit the output to the final page, and "-" sends
            // it to standard output, where run_tool picks it up.
            std::string last = run_tool({"pdftotext", "-f", std::to_string(c.pages).c_str(), "-l",
                                         std::to_string(c.pages).c_str(), "-layout", pdf.c_str(), "-"});
            std::string hdr = "page " + std::to_string(c.pages) + " of " + std::to_string(c.pages);
            EXPECT_NE(last.find(hdr), std::string::npos) << last;
            EXPECT_NE(last.find("sikvo output"), std::string::npos);
            EXPECT_NE(last.find(numbered_lines(c.lines, false).substr(
                          numbered_lines(c.lines, false).rfind("line "))),
                      std::string::npos);
        }
        gtk_widget_destroy(v->toplevel);
    }
    // a script's own name heads its pages; a temporary one's does not
    for (const char *name : {"/home/u/estimate.inp", "/home/u/script_tmp.Ab3"}) {
        windata_t *v = text_window("ols y const x\n", TUVIK_SCRIPT_EDIT);
        // The name is put in by hand, as no file was opened; the copy is cut to the size of the
        // field.
        g_strlcpy(v->fname, name, VW_FNAMELEN);
        ASSERT_EQ(window_print_to_pdf(v, pdf.c_str()), 0);
        std::string page = run_tool({"pdftotext", "-layout", pdf.c_str(), "-"});
        // The two headings exclude each other: "estimate.inp" must show the script's name and not
        // "sikvo output", and the temporary script the reverse.
        bool own = strstr(name, "tmp") == nullptr;
        EXPECT_EQ(page.find("estimate.inp") != std::string::npos, own) << page;
        EXPECT_EQ(page.find("sikvo output") != std::string::npos, !own) << page;
        gtk_widget_destroy(v->toplevel);
    }
}

// ---- replace ----

struct replace_step {
    const char *button;   // "gtk-find", "_Replace", "_Window" or "_Selection"
    const char *find, *with;
    bool match_case;
    std::string text;     // the text afterwards
    int sel_start, sel_end;  // the selection afterwards (-1: none)
};

// The steps of a case run in one dialog, so each starts from the text and selection the one before
// it left.
struct replace_case {
    const char *text;
    int sel_start, sel_end;  // the selection when the dialog opens (-1: none)
    std::vector<replace_step> steps;
};

// The entry beside "Find:" (row 0) or "Replace with:" (row 1).
GtkWidget *nth_entry(GtkWidget *d, int row)
{
    GtkWidget *grid = find_widget(d, GTK_TYPE_GRID);
    return grid != nullptr ? gtk_grid_get_child_at(GTK_GRID(grid), 1, row) : nullptr;
}

GtkWidget *check_named(GtkWidget *d, const char *label)
{
    // The label must match exactly, and the result is null when there is no such box.
    return find_first(d, [label](GtkWidget *w) {
        return GTK_IS_CHECK_BUTTON(w) && strcmp(gtk_button_get_label(GTK_BUTTON(w)), label) == 0;
    });
}

// What the callback needs and what it finds, passed through its single pointer. Failures are
// gathered here and reported once the dialog has closed.
struct replace_run {
    const replace_case *c;
    GtkTextBuffer *tb;
    std::vector<std::string> failures;
};

void drive_replace(GtkWidget *d, gpointer p)
{
    auto *run = (replace_run *) p;
    int i = 0;
    for (const replace_step &s : run->c->steps) {
        // Both entries and the check box are set anew for each step, so nothing typed for an
        // earlier step carries over.
        gtk_entry_set_text(GTK_ENTRY(nth_entry(d, 0)), s.find);
        gtk_entry_set_text(GTK_ENTRY(nth_entry(d, 1)), s.with);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check_named(d, "Match case")), s.match_case);
        gtk_button_clicked(GTK_BUTTON(find_button(d, s.button)));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(run->tb, &a, &b);
        gchar *t = gtk_text_buffer_get_text(run->tb, &a, &b, FALSE);
        int sa = -1, sb = -1;
        // The call returns false without a selection, which leaves both offsets at -1, the value
        // the tables use for none.
        if (gtk_text_buffer_get_selection_bounds(run->tb, &a, &b)) {
            sa = gtk_text_iter_get_offset(&a);
            sb = gtk_text_iter_get_offset(&b);
        }
        if (s.text != t || sa != s.sel_start || sb != s.sel_end) {
            run->failures.push_back(std::string(run->c->text) + " step " + std::to_string(i) +
                                    ": \"" + t + "\" " + std::to_string(sa) + "-" +
                                    std::to_string(sb));
        }
        g_free(t);
        i++;
    }
    // Closing the dialog is what lets text_replace return in the test.
    gtk_widget_destroy(d);
}

TEST(Replace, FindReplaceOneAndReplaceAll)
{
    output_test_dataset();
    // In the selection case, offsets 3 to 8 cover the two middle "ab". After the first becomes
    // "xyz" the second lies at 7 to 9, so the end of the range has to move to 9 for it to be
    // replaced, while the last "ab" stays. In the "aaa" case three matches become six letters, and
    // a search through its own output would not end.
    const replace_case cases[] = {
        // adjacent matches are all found, then no more (the entry, marked, takes
        // the selection)
        {"aaaa", -1, -1, {{"gtk-find", "aa", "", true, "aaaa", 0, 2},
                          {"gtk-find", "aa", "", true, "aaaa", 2, 4},
                          {"gtk-find", "aa", "", true, "aaaa", -1, -1}}},
        // without "Match case" the match found is also replaced
        {"x AB y", -1, -1, {{"gtk-find", "ab", "cd", false, "x AB y", 2, 4},
                            {"_Replace", "ab", "cd", false, "x cd y", -1, -1}}},
        // with it, a match in other case is not found
        {"x AB y", -1, -1, {{"gtk-find", "ab", "cd", true, "x AB y", -1, -1}}},
        // a replacement holding the search text is not searched again
        {"aaa", -1, -1, {{"_Window", "a", "aa", true, "aaaaaa", -1, -1}}},
        // only the selection changes, even as it grows
        {"ab ab ab ab", 3, 8, {{"_Selection", "ab", "xyz", true, "ab xyz xyz ab", -1, -1}}},
        // nothing to look for: nothing happens
        {"abc", -1, -1, {{"_Window", "", "z", true, "abc", -1, -1}}},
    };
    for (const replace_case &c : cases) {
        windata_t *v = text_window(c.text, TUVIK_SCRIPT_EDIT);
        GtkTextBuffer *tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(v->text));
        GtkTextIter a, b;
        // The cursor goes to the start, so that the first search has the same starting point in
        // each case.
        gtk_text_buffer_get_start_iter(tb, &a);
        gtk_text_buffer_place_cursor(tb, &a);
        if (c.sel_start >= 0) {
            gtk_text_buffer_get_iter_at_offset(tb, &a, c.sel_start);
            gtk_text_buffer_get_iter_at_offset(tb, &b, c.sel_end);
            gtk_text_buffer_select_range(tb, &a, &b);
        }
        // The record lives on the stack; that works because text_replace does not return before
        // the callback is through with it.
        replace_run run{&c, tb, {}};
        // The action must be queued first, since the next call blocks while the dialog is open.
        dialog_test_queue_action(drive_replace, &run);
        text_replace(nullptr, v);  // returns once the dialog is closed
        for (const std::string &f : run.failures) ADD_FAILURE() << f;
        // The dialog's mark must not stay behind in the buffer after it has closed.
        EXPECT_EQ(gtk_text_buffer_get_mark(tb, "srmark"), nullptr);
        gtk_widget_destroy(v->toplevel);
    }
}

TEST(Replace, ClosingTheWindowClosesTheDialog)
{
    output_test_dataset();
    windata_t *v = text_window("abc", TUVIK_SCRIPT_EDIT);
    // The callback destroys the window that the dialog belongs to instead of the dialog itself.
    // There is no expectation to fail: if the dialog stayed open, the call below would not return.
    dialog_test_queue_action([](GtkWidget *, gpointer p) { gtk_widget_destroy((GtkWidget *) p); },
                             v->toplevel);
    text_replace(nullptr, v);  // returns: the dialog went with its window
    drain_events();
}

} // namespace
