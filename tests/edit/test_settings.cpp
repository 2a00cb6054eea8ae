// The editor's settings: the settings file it shares with sikvo, whose
// recent-file section it keeps, its four-page preferences dialog, and the
// completion of its script pages: command words and the script's own names, no series.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <gtksourceview/gtksource.h>

#include "edit_test_util.h"
#include "completion_test_util.h"
#include "completions.h"
#include "gui_test_util.h"
#include "settings.h"

extern int tabwidth;

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new EditorEnv);

TEST(EditorSettings, TheRecentFileSectionOfTheSharedFileIsKept)
{
    std::string rc = rc_file_path();
    gchar *dir = g_path_get_dirname(rc.c_str());
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    const char *recent = "recent_data_files0 /data/one.sdx\n"
                         "recent_script_files0 /work/two.inp\n"
                         "tabwidth = 7\n";
    std::string text = std::string("tabwidth = 3\n") + recent;
    g_file_set_contents(rc.c_str(), text.c_str(), -1, nullptr);
    read_win32_config(0, 0);
    // what stands above the section is read, nothing below it
    EXPECT_EQ(tabwidth, 3);
    tabwidth = 5;
    ASSERT_EQ(write_rc(OPT_N), 0);
    std::string after = file_text(rc);
    EXPECT_NE(after.find("tabwidth = 5"), std::string::npos) << after;
    ASSERT_GE(after.size(), strlen(recent));
    EXPECT_EQ(after.substr(after.size() - strlen(recent)), recent) << after;
}

std::vector<std::string> page_names(GtkWidget *dialog)
{
    std::vector<std::string> out;
    GtkWidget *nb = find_widget(dialog, GTK_TYPE_NOTEBOOK);
    for (int i = 0; nb != nullptr && i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)); i++) {
        GtkWidget *page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i);
        out.push_back(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(nb), page));
    }
    return out;
}

struct prefs_seen {
    std::vector<std::string> pages;
    int current = -1;
};

void look_and_close(GtkWidget *dialog, gpointer data)
{
    prefs_seen *seen = static_cast<prefs_seen *>(data);
    seen->pages = page_names(dialog);
    GtkWidget *nb = find_widget(dialog, GTK_TYPE_NOTEBOOK);
    seen->current = nb != nullptr ? gtk_notebook_get_current_page(GTK_NOTEBOOK(nb)) : -1;
    gtk_widget_destroy(dialog);
}

TEST(EditorSettings, ThePreferencesButtonOpensFourPagesOnTheEditorOne)
{
    windata_t *page = open_page(write_script("prefs.inp", "print 1\n"));
    ASSERT_NE(page, nullptr);
    prefs_seen seen;
    dialog_test_queue_action(look_and_close, &seen);
    editor_prefs_callback(nullptr, page);
    pump(0.1);
    std::vector<std::string> want = {"Programs", "Editor", "Network", "MPI"};
    EXPECT_EQ(seen.pages, want);
    EXPECT_EQ(seen.current, 1);
    close_editor();
}

bool has(const std::vector<std::string> &v, const char *w)
{
    return std::find(v.begin(), v.end(), w) != v.end();
}

TEST(EditorSettings, ApplyingLeavesTheRobustCovarianceDefaultsAlone)
{
    // the editor has no estimators: its preferences never reset what the
    // core uses for robust standard errors, but still push the core's switches
    g_strlcpy((char *) get_rc_var("HC_xsect")->var, "HC3", 5);
    libset_set_by_name("hc_version", "HC1");
    int before = libset_get_int(HC_VERSION);
    *(int *) get_rc_var("robust_z")->var = 1;
    libset_set_bool(4096, 0);
    apply_prefs_changes(nullptr, nullptr);
    EXPECT_EQ(libset_get_int(HC_VERSION), before);
    EXPECT_EQ(libset_get_bool(4096), 1);
    *(int *) get_rc_var("robust_z")->var = 0;
    apply_prefs_changes(nullptr, nullptr);
    EXPECT_EQ(libset_get_bool(4096), 0);
}

TEST(EditorCompletion, NoSeriesProviderAndTheOthersOneStepDown)
{
    test_view page(TUVIK_SCRIPT_EDIT, 1);
    std::vector<std::string> want = {"snippets:4", "commands:3", "functions:2", "words:1"};
    EXPECT_EQ(page.providers(), want);
}

TEST(EditorCompletion, FunctionsAndSkeletonsFromTwoLettersOn)
{
    test_view page(TUVIK_SCRIPT_EDIT, 2);
    page.set_text("x = lo");
    std::vector<std::string> got = offered(page);
    EXPECT_TRUE(has(got, "log")) << ::testing::PrintToString(got);
    EXPECT_TRUE(has(got, "loop..endloop")) << ::testing::PrintToString(got);
    page.set_text("l");
    got = offered(page);
    EXPECT_FALSE(has(got, "log"));
    EXPECT_FALSE(has(got, "loop..endloop"));
}

// GtkSource's word providers index a buffer at low priority some seconds
// after it changes: a word is offered once that has run.
TEST(EditorCompletion, CommandWordsAndTheScriptsOwnNames)
{
    test_view page(TUVIK_SCRIPT_EDIT, 2);
    page.set_text("series growthrate = 1\n");
    const struct {
        const char *typed; // at the end of the script
        const char *want;
    } cases[] = {
        {"qui", "quit"},                // a command word
        {"t\nprint gro", "growthrate"}, // a name the script made
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(page.buffer(), &end);
        gtk_text_buffer_insert(page.buffer(), &end, c.typed, -1);
        std::vector<std::string> got = offered_within(page, c.want, 10);
        EXPECT_TRUE(has(got, c.want)) << ::testing::PrintToString(got);
    }
}

// Keys sent to the window that has the focus, through the X server as a
// keyboard sends them; false when they could not be sent.
bool xdotool(std::vector<const char *> args)
{
    args.insert(args.begin(), "xdotool");
    args.push_back(nullptr);
    gint status = -1;
    return g_spawn_sync(nullptr, (gchar **) args.data(), nullptr, G_SPAWN_SEARCH_PATH,
                        nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
           status == 0;
}

// What a user meets: the proposals come up by themselves while a word is
// typed, and Return takes the one shown.
TEST(EditorCompletion, TypingANameOffersItAndReturnTakesIt)
{
    gchar *prog = g_find_program_in_path("xdotool");
    if (prog == nullptr) {
        GTEST_SKIP() << "no xdotool here";
    }
    g_free(prog);
    test_view page(TUVIK_SCRIPT_EDIT, 1);
    page.set_text("series growthrate = 1\nprint gr");
    gtk_window_present(GTK_WINDOW(page.window));
    gtk_widget_grab_focus(page.view);
    settle();
    // until GtkSource has indexed the text the popup stays away: the
    // letter is typed again until it comes
    std::vector<std::string> got;
    gint64 end = g_get_monotonic_time() + 12 * G_USEC_PER_SEC;
    do {
        ASSERT_TRUE(xdotool({"type", "o"}));
        pump(0.6);
        got = popup_labels(page);
        if (!has(got, "growthrate")) {
            ASSERT_TRUE(xdotool({"key", "BackSpace"}));
            pump(0.2);
        }
    } while (!has(got, "growthrate") && g_get_monotonic_time() < end);
    EXPECT_EQ(got, std::vector<std::string>{"growthrate"});
    EXPECT_EQ(page.text(), "series growthrate = 1\nprint gro");
    ASSERT_TRUE(xdotool({"key", "Return"}));
    pump(0.3);
    EXPECT_EQ(page.text(), "series growthrate = 1\nprint growthrate");
}

} // namespace
