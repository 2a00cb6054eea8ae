// Scripts run from the editor: through sikvocli in exec mode in a worker
// thread, their output streaming into the page's output window, Stop
// through "exec.pid", and outside programs' scripts.
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "base_utils_exec.h"
#include "gui_hooks.h"

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new EditorEnv);

// About a second and a half of work between two prints.
const char *slow_script = "print \"first\"\n"
                          "loop i=1..15000000 --quiet\n"
                          "  scalar z = i\n"
                          "endloop\n"
                          "print \"second\"\n";

windata_t *output_of(windata_t *page)
{
    for (int i = 0; i < page->n_children; i++) {
        if (page->children[i]->role == SCRIPT_OUTPUT) {
            return page->children[i];
        }
    }
    return nullptr;
}

int output_windows(windata_t *page)
{
    int n = 0;
    for (int i = 0; i < page->n_children; i++) {
        n += page->children[i]->role == SCRIPT_OUTPUT;
    }
    return n;
}

std::string output_text(windata_t *page)
{
    windata_t *out = output_of(page);
    return out != nullptr ? page_text(out) : "";
}

bool shows_stop(windata_t *page)
{
    return g_object_get_data(G_OBJECT(page->toolbar), "exec_is_kill") != nullptr;
}

bool contains(const std::string &s, const char *what)
{
    return s.find(what) != std::string::npos;
}

int temp_scripts_left(void)
{
    int n = 0;
    GDir *dir = g_dir_open(sikvo_dotdir(), 0, nullptr);
    for (const char *f; dir != nullptr && (f = g_dir_read_name(dir)) != nullptr;) {
        n += g_str_has_prefix(f, "cli_") && g_str_has_suffix(f, ".inp");
    }
    if (dir != nullptr) {
        g_dir_close(dir);
    }
    return n;
}

std::string exec_pid_path(void)
{
    return std::string(sikvo_dotdir()) + "exec.pid";
}

TEST(EditorRun, OutputStreamsIntoThePagesWindowAndIsReused)
{
    windata_t *page = open_page(write_script("slow.inp", slow_script));
    ASSERT_NE(page, nullptr);
    exec_callback(nullptr, page);
    EXPECT_TRUE(shows_stop(page));
    // the first print shows while the loop still runs
    ASSERT_TRUE(wait_for([&] { return contains(output_text(page), "first"); }));
    EXPECT_FALSE(contains(output_text(page), "second"));
    EXPECT_EQ(editor_runs_in_progress(), 1);
    ASSERT_TRUE(wait_for([&] { return editor_runs_in_progress() == 0; }));
    pump(0.1);
    std::string text = output_text(page);
    EXPECT_EQ(text.rfind(std::string("using ") + editor_console_program(), 0), 0u) << text;
    EXPECT_TRUE(contains(text, "second"));
    EXPECT_FALSE(shows_stop(page));
    EXPECT_EQ(temp_scripts_left(), 0);
    windata_t *out = output_of(page);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(out->toplevel)), "sikvo_edit: slow.inp output");

    // a second run of the page refreshes the same window
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(page->text)),
                             "print \"again\"\n", -1);
    do_run_script(nullptr, page);
    ASSERT_TRUE(wait_for([&] { return editor_runs_in_progress() == 0; }));
    pump(0.1);
    EXPECT_EQ(output_windows(page), 1);
    EXPECT_EQ(output_of(page), out);
    EXPECT_TRUE(contains(output_text(page), "again"));
    EXPECT_FALSE(contains(output_text(page), "second"));
    close_editor();
}

TEST(EditorRun, StopEndsALongLoop)
{
    std::string script = "print \"started\"\nloop i=1..2000000000 --quiet\n  scalar z = i\nendloop\n"
                         "print \"never\"\n";
    windata_t *page = open_page(write_script("long.inp", script));
    ASSERT_NE(page, nullptr);
    exec_callback(nullptr, page);
    ASSERT_TRUE(wait_for([] { return g_file_test(exec_pid_path().c_str(), G_FILE_TEST_EXISTS); }));
    ASSERT_TRUE(wait_for([&] { return contains(output_text(page), "started"); }));
    int before = dialogs_n_messages();
    // the Run button now stops the run
    exec_callback(nullptr, page);
    ASSERT_TRUE(wait_for([] { return editor_runs_in_progress() == 0; }, 10));
    pump(0.1);
    EXPECT_EQ(dialogs_n_messages(), before + 1);
    EXPECT_STREQ(dialogs_last_message(), "Execution was cancelled");
    EXPECT_FALSE(g_file_test(exec_pid_path().c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(temp_scripts_left(), 0);
    EXPECT_FALSE(shows_stop(page));
    close_editor();
}

// A process that is not this program's child, as a left-over "exec.pid"
// might name.
pid_t stranger(void)
{
    FILE *fp = popen("sleep 30 >/dev/null 2>&1 & echo $!", "r");
    long pid = 0;
    if (fp == nullptr || fscanf(fp, "%ld", &pid) != 1) {
        pid = 0;
    }
    if (fp != nullptr) {
        pclose(fp);
    }
    return (pid_t) pid;
}

TEST(EditorRun, StopNeverEndsAProcessItDidNotStart)
{
    pid_t other = stranger();
    ASSERT_GT(other, 0);
    windata_t *page = open_page(write_script("quick.inp", "print \"done here\"\n"));
    exec_callback(nullptr, page);
    // "exec.pid" names someone else before the child has written its own
    FILE *fp = fopen(exec_pid_path().c_str(), "w");
    fprintf(fp, "%ld\n", (long) other);
    fclose(fp);
    cancel_run_script();
    ASSERT_TRUE(wait_for([] { return editor_runs_in_progress() == 0; }));
    pump(0.1);
    EXPECT_EQ(kill(other, 0), 0) << "the stranger was ended";
    EXPECT_TRUE(contains(output_text(page), "done here"));
    kill(other, SIGKILL);
    close_editor();
}

TEST(EditorRun, WhatIsReportedInsteadOfARun)
{
    windata_t *page = open_page(write_script("empty.inp", "\n"));
    exec_callback(nullptr, page);
    EXPECT_STREQ(dialogs_last_message(), "No script to execute");
    EXPECT_EQ(editor_runs_in_progress(), 0);

    // a console program that is not there is named in the message
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(page->text)), "print 1\n", -1);
    std::string saved = editor_console_program();
    set_editor_console_program("/no/such/folder/sikvocli");
    exec_callback(nullptr, page);
    set_editor_console_program(saved.c_str());
    EXPECT_STREQ(dialogs_last_message(), "/no/such/folder/sikvocli: not found");
    EXPECT_EQ(editor_runs_in_progress(), 0);
    EXPECT_EQ(temp_scripts_left(), 0);
    close_editor();
}

TEST(EditorRun, AnOutsideProgramsScriptRunsInItsFolder)
{
    if (!sikvo_program_found(sikvo_python_path())) {
        GTEST_SKIP() << "no Python here";
    }
    // no final line end: one is added
    windata_t *page = open_page(write_script("where.py", "import os\nprint(6 * 7, os.getcwd())"));
    ASSERT_NE(page, nullptr);
    exec_callback(nullptr, page);
    ASSERT_TRUE(wait_for([&] { return contains(output_text(page), "42"); }));
    EXPECT_TRUE(contains(output_text(page), test_home_dir()));
    close_editor();
}

} // namespace
