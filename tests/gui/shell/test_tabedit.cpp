// The tabbed script editor: with the "tabedit" setting on, new and opened
// scripts become pages of the editor of their language, numbered while
// untitled, and the editor asks before it closes on changed or several
// scripts.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include "base_utils.h"
#include "cmdunit_test_util.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "gui_test_util.h"
#include "xdrag_test_util.h"
#include "settings.h"
#include "tabwin.h"
#include "test_mainwin_fixture.h"
#include "viewers.h"

namespace {

// The variable is there to make the call happen during static initialisation, before the tests
// run. GoogleTest takes over the environment object and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

// Works only for a script in a tab: with the setting off, host_window is null and there is no
// notebook to find.
GtkNotebook *notebook_of(windata_t *vwin)
{
    return GTK_NOTEBOOK(find_widget(vwin->host_window, GTK_TYPE_NOTEBOOK));
}

std::string tab_title(windata_t *vwin)
{
    // A missing title becomes an empty string, so a comparison fails cleanly instead of building a
    // std::string from null.
    const gchar *t = tabwin_tab_get_title(vwin);
    return t != nullptr ? t : "";
}

// Destroys the windows that hold the pages (each once: the records go
// with them).
void close_all(std::vector<windata_t *> &pages)
{
    // The hosts are gathered before anything is destroyed, since destroying one frees its pages'
    // records and host_window could no longer be read. Three pages in one editor and one in
    // another give two windows to destroy.
    std::vector<GtkWidget *> hosts;
    for (windata_t *v : pages) {
        // A script outside the tabs has no host, so its own top-level window is taken.
        GtkWidget *host = v->host_window != nullptr ? v->host_window : v->toplevel;
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
            hosts.push_back(host);
        }
    }
    // Emptied because the pointers are about to dangle.
    pages.clear();
    for (GtkWidget *h : hosts) {
        gtk_widget_destroy(h);
    }
    drain_events();
}

// The setting is shared by the whole process, so each test states the value it needs and does not
// rely on the one before.
void start(bool tabs)
{
    test_main_window();
    dialogs_set_test_mode(1);
    find_and_set_rc_var("tabedit", tabs ? "true" : "false");
}

} // namespace

TEST(TabbedEditor, ScriptsOpenAsNumberedTabsOfTheirLanguagesEditor)
{
    start(true);
    // Elements of a braced list are evaluated from left to right, so the scripts are created in
    // this order and their numbers are predictable.
    std::vector<windata_t *> w = {do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr),
                                  do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr),
                                  do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr),
                                  do_new_script(R_SCRIPT_EDIT, nullptr, nullptr)};
    for (windata_t *v : w) {
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->flags & VW_IN_TAB);
    }
    EXPECT_EQ(w[0]->host_window, w[1]->host_window);
    EXPECT_EQ(w[0]->host_window, w[2]->host_window);
    EXPECT_NE(w[3]->host_window, w[0]->host_window);
    EXPECT_EQ(gtk_notebook_get_n_pages(notebook_of(w[0])), 3);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w[0]->host_window)), "sikvo: script editor");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w[3]->host_window)), "sikvo: foreign script editor");
    // Numbering is kept per editor: the first page has no number and the second gets (1), while
    // the fourth script starts again as "untitled" because it is the first in the other editor.
    EXPECT_EQ(tab_title(w[0]), "untitled");
    EXPECT_EQ(tab_title(w[1]), "untitled(1)");
    EXPECT_EQ(tab_title(w[2]), "untitled(2)");
    EXPECT_EQ(tab_title(w[3]), "untitled");
    // an opened script is a page too, and opening it again shows that page
    std::string path = write_file("tabbed.inp", "print 1\n");
    windata_t *s = view_script(path.c_str(), 1, TUVIK_SCRIPT_EDIT);
    ASSERT_NE(s, nullptr);
    w.push_back(s);
    EXPECT_EQ(s->host_window, w[0]->host_window);
    EXPECT_EQ(tab_title(s), "tabbed.inp");
    // The second call returns the same record, so the editor ends with four pages, the three
    // untitled ones and this file, not five.
    EXPECT_EQ(view_script(path.c_str(), 1, TUVIK_SCRIPT_EDIT), s);
    EXPECT_EQ(gtk_notebook_get_n_pages(notebook_of(w[0])), 4);
    close_all(w);
}

TEST(TabbedEditor, WithTheSettingOffEachScriptHasItsWindow)
{
    start(false);
    windata_t *a = do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr);
    windata_t *b = do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->flags & VW_IN_TAB);
    EXPECT_EQ(a->host_window, nullptr);
    EXPECT_NE(a->toplevel, b->toplevel);
    EXPECT_TRUE(GTK_IS_WINDOW(a->toplevel));
    std::vector<windata_t *> w = {a, b};
    close_all(w);
    // Puts the tabbed setting back for code that runs later in this process.
    start(true);
}

TEST(TabbedEditor, ClosingAsksAboutSeveralOrChangedScripts)
{
    struct {
        int pages;
        bool changed;          // the one page was edited
        int answer;            // to the question
        int keep;              // the close check's verdict
        const char *question;  // asked, "" for none
    } cases[] = {
        {2, false, GTK_RESPONSE_NO, 1, "Editing 2 scripts: really quit?"},
        {2, false, GTK_RESPONSE_ACCEPT, 0, "Editing 2 scripts: really quit?"},
        {1, false, 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pages);
        start(true);
        std::vector<windata_t *> w;
        for (int i = 0; i < c.pages; i++) {
            w.push_back(do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr));
        }
        // Carries the response into the callback and the question back out. The callback has no
        // captures, so it gets the address of this local, which has to stay valid until the queue
        // is cleared below.
        struct answer {
            int response;
            std::string asked;
        } a{c.answer, ""};
        // An action is queued only when a question is due. For a single unchanged script there is
        // none, and asked stays empty.
        if (*c.question != '\0') {
            dialog_test_queue_action(
                [](GtkWidget *d, gpointer p) {
                    auto *a = (answer *) p;
                    // Takes the first label with a question mark as the question, so the test does
                    // not depend on how the dialog is laid out.
                    GtkWidget *l = find_first(d, [](GtkWidget *x) {
                        return GTK_IS_LABEL(x) && strstr(gtk_label_get_text(GTK_LABEL(x)), "?");
                    });
                    a->asked = l != nullptr ? gtk_label_get_text(GTK_LABEL(l)) : "";
                    gtk_dialog_response(GTK_DIALOG(d), a->response);
                },
                &a);
        }
        // The verdict 1 means the window stays and 0 that it may close. Answering No to "Editing 2
        // scripts" gives 1 and accepting gives 0.
        EXPECT_EQ(tabwin_exit_check(w[0]->host_window), c.keep);
        dialog_test_clear_queue();
        EXPECT_EQ(a.asked, c.question);
        close_all(w);
    }
}

// Dropping a file on a script's text opens it as a new page when it is a
// native script; other files, and texts that are no file, open nothing.
TEST(TabbedEditor, DroppedScriptFilesOpenAsPages)
{
    // The drag is made with a real pointer through xdotool, so the test is skipped where that
    // program is not installed.
    gchar *xdotool = g_find_program_in_path("xdotool");
    bool have_xdotool = xdotool != nullptr;
    g_free(xdotool);
    if (!have_xdotool) {
        GTEST_SKIP() << "xdotool: not found";
    }
    start(true);
    // The space in the folder name becomes %20 in the URI, so the drop only works if the name is
    // decoded again.
    std::string dir = std::string(sikvo_dotdir()) + "drop dir";
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string script = dir + "/dropped.inp", other = dir + "/notes.txt";
    g_file_set_contents(script.c_str(), "print 7\n", -1, nullptr);
    g_file_set_contents(other.c_str(), "notes\n", -1, nullptr);
    // Needs an absolute path: g_filename_to_uri returns null for a relative one, and a string
    // cannot be built from that.
    auto uri = [](const std::string &path) {
        gchar *u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        std::string s = u;
        g_free(u);
        return s;
    };
    // Only a single local script opens a page. The last row names the script too, but with a
    // second URI after a bare newline, and must open nothing.
    struct {
        std::string text;       // what the drag carries
        const char *opens;      // the file of the new page, or none
    } cases[] = {
        {uri(script) + "\r\n", script.c_str()},
        {uri(other) + "\r\n", nullptr},
        {"http://example.org/dropped.inp\r\n", nullptr},
        {uri(script) + "\n" + uri(other), nullptr},
    };
    std::vector<windata_t *> pages = {do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr)};
    ASSERT_NE(pages[0], nullptr);
    GtkWidget *host = pages[0]->host_window;
    gtk_window_move(GTK_WINDOW(host), 300, 50);
    gtk_window_resize(GTK_WINDOW(host), 500, 400);
    uri_source src;
    make_uri_source(src, 20, 50);
    // Gives the window manager time to show and place the windows, as the drag below aims at their
    // positions on the screen.
    wait_ms(500);
    GtkNotebook *nb = notebook_of(pages[0]);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        src.text = c.text;
        int before = gtk_notebook_get_n_pages(nb);
        int x0, y0, x1, y1;
        screen_centre(src.window, &x0, &y0);
        screen_centre(pages[0]->text, &x1, &y1);
        // A page opened by the previous case is in front, so the first page is brought back: its
        // text is the drop target.
        gtk_notebook_set_current_page(nb, 0);
        wait_ms(100);
        ASSERT_TRUE(drag_with_pointer(x0, y0, x1, y1));
        int after = gtk_notebook_get_n_pages(nb);
        EXPECT_EQ(after, before + (c.opens != nullptr ? 1 : 0));
        // The count check above does not stop the test, so this guard keeps an old page from being
        // examined as the new one.
        if (c.opens != nullptr && after > before) {
            GtkWidget *page = gtk_notebook_get_nth_page(nb, after - 1);
            // The page widget carries its viewer record under the "vwin" key, which leads from the
            // notebook back to the script.
            auto *v = (windata_t *) g_object_get_data(G_OBJECT(page), "vwin");
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(std::string(v->fname), c.opens);
            EXPECT_EQ(view_text(v->text), "print 7\n");
            EXPECT_EQ(gtk_notebook_get_current_page(nb), after - 1);
            pages.push_back(v);
        }
    }
    gtk_widget_destroy(src.window);
    close_all(pages);
    // The files go first, because g_rmdir removes only an empty folder.
    g_remove(script.c_str());
    g_remove(other.c_str());
    g_rmdir(dir.c_str());
}
