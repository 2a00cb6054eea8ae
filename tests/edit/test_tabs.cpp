// The editor's one tabbed window: scripts of every language as pages,
// edits, saves, the close checks, and what the command line may name.
#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "gui_hooks.h"
#include "viewers.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new EditorEnv);

const char *tab_title(windata_t *vwin)
{
    return tabwin_tab_get_title(vwin);
}

bool save_button_on(windata_t *vwin)
{
    GtkWidget *b = (GtkWidget *) g_object_get_data(G_OBJECT(vwin->toolbar), "save_button");
    return b != nullptr && gtk_widget_get_sensitive(b);
}

TEST(EditorTabs, ScriptsOfTwoLanguagesArePagesOfOneWindow)
{
    windata_t *a = open_page(write_script("first.inp", "print 1\n"));
    windata_t *b = open_page(write_script("second.R", "x <- 1\n"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->host_window, b->host_window);
    EXPECT_EQ(a->host_window, get_editor());
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(get_editor())), "sikvo_edit");
    EXPECT_STREQ(tab_title(a), "first.inp");
    EXPECT_STREQ(tab_title(b), "second.R");
    EXPECT_EQ(get_tuvik_tabs_count(a), 1);
    // opening a file again shows its page instead of a second one
    EXPECT_EQ(open_page(home_path("first.inp")), a);
    EXPECT_EQ(gtk_notebook_get_n_pages(editor_notebook()), 2);
    // pages neither leave the window nor come back by menu
    EXPECT_EQ(window_is_undockable(a), 0);
    // the window list names the editor window and its output windows
    gchar *t = get_window_title(get_editor());
    EXPECT_STREQ(t, "Script editor");
    g_free(t);
    GtkWidget *out = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(out), "sikvo_edit: first.inp output");
    t = get_window_title(out);
    EXPECT_STREQ(t, "first.inp output");
    g_free(t);
    gtk_widget_destroy(out);
    close_editor();
    EXPECT_EQ(get_editor(), nullptr);
}

TEST(EditorTabs, EditsAreSavedAndUnsavedPagesAreAskedAbout)
{
    std::string pa = write_script("edited.inp", "print 1\n");
    windata_t *a = open_page(pa);
    windata_t *b = open_page(write_script("other.inp", "print 2\n"));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(save_button_on(a));
    type_at_end(a, "print 3\n");
    EXPECT_TRUE(save_button_on(a));
    EXPECT_TRUE(press_key(a, GDK_KEY_s, GDK_CONTROL_MASK));
    EXPECT_EQ(file_text(pa), "print 1\nprint 3\n");
    EXPECT_FALSE(save_button_on(a));

    // two changed pages: each is asked about; Cancel keeps everything
    type_at_end(a, "a\n");
    type_at_end(b, "b\n");
    questions().clear();
    queue_answer(GTK_RESPONSE_CANCEL);
    press_key(a, GDK_KEY_q, GDK_CONTROL_MASK);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_NE(questions()[0].text.find("Save changes?"), std::string::npos);
    EXPECT_NE(get_editor(), nullptr);
    EXPECT_EQ(gtk_notebook_get_n_pages(editor_notebook()), 2);

    // answering No for both lets the editor go, the files unchanged
    queue_answer(GTK_RESPONSE_NO);
    queue_answer(GTK_RESPONSE_NO);
    press_key(b, GDK_KEY_q, GDK_CONTROL_MASK);
    pump(0.05);
    EXPECT_EQ(questions().size(), 3u);
    EXPECT_EQ(get_editor(), nullptr);
    EXPECT_EQ(file_text(pa), "print 1\nprint 3\n");
}

TEST(EditorTabs, SeveralUnchangedPagesAskOnceUnderTheEditorsName)
{
    open_page(write_script("one.inp", "print 1\n"));
    windata_t *b = open_page(write_script("two.inp", "print 2\n"));
    questions().clear();
    queue_answer(GTK_RESPONSE_NO);
    press_key(b, GDK_KEY_q, GDK_CONTROL_MASK);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_EQ(questions()[0].title, "sikvo_edit");
    EXPECT_NE(questions()[0].text.find("Editing 2 scripts: really quit?"), std::string::npos);
    EXPECT_NE(get_editor(), nullptr);  // No keeps it
    // Ctrl+W in a page does nothing
    press_key(b, GDK_KEY_w, GDK_CONTROL_MASK);
    EXPECT_EQ(gtk_notebook_get_n_pages(editor_notebook()), 2);
    close_editor();
}

TEST(EditorTabs, AnUntitledPageIsSavedThroughTheChooser)
{
    windata_t *vwin = gui_hooks.do_new_script(TUVIK_SCRIPT_EDIT, nullptr, nullptr);
    ASSERT_NE(vwin, nullptr);
    EXPECT_STREQ(tab_title(vwin), "untitled");
    type_at_end(vwin, "print 5\n");
    std::string target = home_path("named");
    dialog_test_queue_file(target.c_str(), -1);
    press_key(vwin, GDK_KEY_s, GDK_CONTROL_MASK);
    pump(0.2);
    EXPECT_EQ(file_text(target + ".inp"), "print 5\n");
    EXPECT_STREQ(tab_title(vwin), "named.inp");
    EXPECT_STREQ(scriptfile, (target + ".inp").c_str());
    close_editor();
}

// What a file named on the command line opens as.
TEST(EditorTabs, TheCommandLineFileByItsSuffix)
{
    struct {
        const char *name;
        const char *text;
        int role;
    } cases[] = {
        {"model.inp", "ols y 0 x\n", TUVIK_SCRIPT_EDIT},
        {"prog.py", "print(1)\n", PYTHON_SCRIPT_EDIT},
        {"calc.m", "disp(1)\n", OCTAVE_SCRIPT_EDIT},
        {"est.jl", "println(1)\n", JULIA_SCRIPT_EDIT},
        {"run.do", "display 1\n", STATA_SCRIPT_EDIT},
    };
    for (auto &c : cases) {
        windata_t *vwin = open_page(write_script(c.name, c.text));
        ASSERT_NE(vwin, nullptr) << c.name;
        EXPECT_EQ(vwin->role, c.role) << c.name;
        EXPECT_EQ(page_text(vwin), c.text) << c.name;
    }
    close_editor();

    // an unknown suffix: a new empty native page and a warning
    int before = dialogs_n_messages();
    set_tryfile(write_script("notes.txt", "hello\n").c_str());
    EXPECT_EQ(open_tryfile(1), 1);
    EXPECT_EQ(dialogs_n_messages(), before + 1);
    EXPECT_NE(std::string(dialogs_last_message()).find("notes.txt: not a recognized script file"),
              std::string::npos);
    ASSERT_NE(get_editor(), nullptr);
    EXPECT_EQ(gtk_notebook_get_n_pages(editor_notebook()), 1);
    close_editor();
}

TEST(EditorTabs, AMissingStartUpFileCanBecomeANewScript)
{
    std::string missing = home_path("absent.R");
    questions().clear();
    queue_answer(GTK_RESPONSE_OK);  // "New script"
    set_tryfile(missing.c_str());
    EXPECT_EQ(open_tryfile(1), 1);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_NE(questions()[0].text.find("Couldn't open " + missing), std::string::npos);
    // the question made no file
    EXPECT_FALSE(g_file_test(missing.c_str(), G_FILE_TEST_EXISTS));
    windata_t *vwin = tabwin_page_for_file(missing.c_str());
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(vwin->role, R_SCRIPT_EDIT);
    close_editor();
}

TEST(EditorTabs, AFileThatIsNotUtf8OpensConvertedWithANote)
{
    // "caf\xe9" is Latin-1 for "café"
    windata_t *vwin = open_page(write_script("latin.inp", "# caf\xe9\nprint 1\n"));
    ASSERT_NE(vwin, nullptr);
    EXPECT_EQ(page_text(vwin), "# caf\xc3\xa9\nprint 1\n");
    EXPECT_NE(std::string(dialogs_last_message()).find("not valid UTF-8"), std::string::npos);
    close_editor();
}

} // namespace
