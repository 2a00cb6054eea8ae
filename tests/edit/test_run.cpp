// Scripts run from the editor: through sikvocli in exec mode in a worker
// thread, their output streaming into the page's output window, Stop
// ending the page's own run, and outside programs' scripts, each through its own
// program or a message naming the one missing.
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
// Long enough to be running when the test acts on it; where the machine is
// busy (or the program built with sanitizers) it can take much longer,
// hence the long wait for its end.
const double slow_script_end = 120;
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
    ASSERT_TRUE(wait_for([&] { return editor_runs_in_progress() == 0; }, slow_script_end));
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

// Two pages running at once: Stop on the first ends the first page's run
// only; the second goes on to its end and shows all its output.
TEST(EditorRun, StopEndsTheRunOfItsOwnPage)
{
    std::string endless = "print \"A started\"\nloop i=1..2000000000 --quiet\n  scalar z = i\nendloop\n";
    windata_t *a = open_page(write_script("pagea.inp", endless));
    ASSERT_NE(a, nullptr);
    exec_callback(nullptr, a);
    ASSERT_TRUE(wait_for([&] { return contains(output_text(a), "A started"); }));
    windata_t *b = open_page(write_script("pageb.inp", slow_script));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    exec_callback(nullptr, b);
    ASSERT_TRUE(wait_for([&] { return contains(output_text(b), "first"); }));
    EXPECT_EQ(editor_runs_in_progress(), 2);
    // a's button now stops a's run
    exec_callback(nullptr, a);
    ASSERT_TRUE(wait_for([&] { return !shows_stop(a); }, 10));
    EXPECT_STREQ(dialogs_last_message(), "Execution was cancelled");
    EXPECT_TRUE(shows_stop(b)) << "the other page's run was ended";
    ASSERT_TRUE(wait_for([] { return editor_runs_in_progress() == 0; }, slow_script_end));
    pump(0.1);
    EXPECT_TRUE(contains(output_text(b), "second")) << output_text(b);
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
    std::string endless = "print \"running\"\nloop i=1..2000000000 --quiet\n  scalar z = i\nendloop\n";
    windata_t *page = open_page(write_script("endless.inp", endless));
    exec_callback(nullptr, page);
    ASSERT_TRUE(wait_for([&] { return contains(output_text(page), "running"); }));
    // "exec.pid" names someone else
    FILE *fp = fopen(exec_pid_path().c_str(), "w");
    fprintf(fp, "%ld\n", (long) other);
    fclose(fp);
    cancel_run_script();
    ASSERT_TRUE(wait_for([] { return editor_runs_in_progress() == 0; }, 10));
    pump(0.1);
    EXPECT_EQ(kill(other, 0), 0) << "the stranger was ended";
    EXPECT_STREQ(dialogs_last_message(), "Execution was cancelled") << "the run itself was not";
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
    // the output may come in pieces: wait for the whole line
    ASSERT_TRUE(wait_for([&] { return contains(output_text(page), test_home_dir()); }));
    EXPECT_TRUE(contains(output_text(page), "42"));
    close_editor();
}

} // namespace

namespace {

// A folder of stand-ins for the outside programs, first in PATH (the
// only folder there without system folders): each prints its name, its
// arguments and the script it was given, and leaves the same as the log a
// Stata run is read from.
struct standin_path {
    std::string dir, saved;
    standin_path(const std::vector<const char *> &names, bool system_folders)
    {
        dir = home_path("standins");
        g_mkdir_with_parents(dir.c_str(), 0755);
        const char *body = "#!/bin/sh\n"
                           "for last; do :; done\n"
                           "{ echo \"ran $(basename \"$0\"): $*\"; cat \"$last\"; } | tee sikvotmp.log\n";
        for (const char *n : names) {
            std::string p = dir + "/" + n;
            g_file_set_contents(p.c_str(), body, -1, nullptr);
            g_chmod(p.c_str(), 0755);
        }
        saved = g_getenv("PATH");
        g_setenv("PATH", (dir + (system_folders ? ":/usr/bin:/bin" : "")).c_str(), TRUE);
    }
    // the stand-ins go too: a later test's search must not find them
    ~standin_path()
    {
        g_setenv("PATH", saved.c_str(), TRUE);
        sikvo_deltree(dir.c_str());
    }
};

// The editor's window for a script it opened: its page, or the window of
// its own that a gnuplot script gets.
windata_t *script_window(const std::string &path)
{
    if (windata_t *page = open_page(path)) {
        return page;
    }
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *w = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (w != nullptr && path == w->fname) {
            found = w;
        }
    }
    g_list_free(tops);
    return found;
}

void close_script_window(windata_t *w)
{
    if (w->role == GNUPLOT_SCRIPT_EDIT) {
        for (int i = w->n_children - 1; i >= 0; i--) {
            gtk_widget_destroy(w->children[i]->toplevel);
        }
        gtk_widget_destroy(w->toplevel);
        pump(0.1);
    }
    close_editor();
}

const struct {
    const char *file;
    const char *program;
    const char *args; // before the script's file
} outside_roles[] = {
    {"a.R", "R", "--no-save --no-restore --slave -f"},
    {"a.ox", "oxl", ""},
    {"a.m", "octave", "-q"},
    {"a.py", "python3", ""},
    {"a.do", "stata", "/e do"},
    {"a.jl", "julia", ""},
    {"a.mod", "octave", "-q"},
    {"a.lp", "lp_solve", "-S4"},
    {"a.plt", "gnuplot", "-persist"},
};

TEST(EditorRun, EveryOutsideScriptReachesItsProgram)
{
    std::vector<const char *> names;
    for (const auto &c : outside_roles) {
        names.push_back(c.program);
    }
    standin_path standins(names, true);
    for (const auto &c : outside_roles) {
        SCOPED_TRACE(c.file);
        std::string text = std::string("marker line of ") + c.file + "\n";
        windata_t *w = script_window(write_script(c.file, text));
        ASSERT_NE(w, nullptr);
        exec_callback(nullptr, w);
        std::string head = std::string("ran ") + c.program + ": " + c.args;
        ASSERT_TRUE(wait_for([&] { return contains(output_text(w), "marker line of"); }))
            << output_text(w) << dialogs_last_message();
        std::string out = output_text(w);
        EXPECT_TRUE(contains(out, head.c_str())) << out;
        // the run ends before its page closes, so that none outlives the test
        EXPECT_TRUE(wait_for([&] { return !shows_stop(w); }));
        close_script_window(w);
    }
}

TEST(EditorRun, AnOutsideProgramThatIsNotThereIsNamed)
{
    standin_path none({}, false);
    for (const auto &c : outside_roles) {
        SCOPED_TRACE(c.file);
        windata_t *w = script_window(write_script(c.file, "something\n"));
        ASSERT_NE(w, nullptr);
        exec_callback(nullptr, w);
        EXPECT_EQ(std::string(dialogs_last_message()), std::string(c.program) + ": not found");
        EXPECT_EQ(editor_runs_in_progress(), 0);
        EXPECT_EQ(output_of(w), nullptr);
        close_script_window(w);
    }
}

} // namespace
