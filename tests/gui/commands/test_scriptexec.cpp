// The script executor: output windows under each output policy, output
// streamed while a long script runs and a stop request honoured, scripts
// that include themselves, and a command log that replays in sikvocli.
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cmdstack.h"
#include "cmdunit_test_util.h"
#include "gui_test_util.h"
#include "settings.h"
#include "viewers.h"

namespace {

// Runs scripts through the editor's run action, the file executor and single typed or menu lines,
// and checks windows, output, errors and variables afterwards. Tests that look at windows close
// the old output windows and set the output policy first, since both are shared by the whole
// process. The two stop tests rely on a GLib timer firing while run_native_script is still at
// work: the timer inspects the output window, then asks for the stop. The replay test collects the
// commands logged by typed and menu lines and runs them again in a separate sikvocli process.
const auto *env = ::testing::AddGlobalTestEnvironment(new CmdunitEnv);

std::vector<windata_t *> output_windows(void)
{
    std::vector<windata_t *> out;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        auto *vwin = (windata_t *) g_object_get_data(G_OBJECT(l->data), "vwin");
        if (vwin != nullptr && vwin->role == SCRIPT_OUTPUT) {
            out.push_back(vwin);
        }
    }
    // This frees the list cells only; the windows in the returned vector are still open.
    g_list_free(tops);
    return out;
}

void close_output_windows(void)
{
    // The loop walks a finished copy of the window list, so destroying windows does not disturb
    // it.
    for (windata_t *vwin : output_windows()) {
        gtk_widget_destroy(vwin->toplevel);
    }
    drain_events();
}

windata_t *editor(void)
{
    // One editor serves all the tests: it is made on the first call and never destroyed here.
    static windata_t *ed = nullptr;
    if (ed == nullptr) {
        ed = sikvo_viewer_new(TUVIK_SCRIPT_EDIT, "editor", nullptr);
    }
    return ed;
}

exec_state typed_state(std::vector<char> &line)
{
    // The state is given the address of the caller's buffer, and menu_action writes the command
    // there only afterwards. The vector must therefore outlive the state and must not be resized
    // in between.
    exec_state s;
    sikvo_exec_state_init(&s, 1, line.data(), get_lib_cmd(), model, nullptr);
    return s;
}

int type_line(const char *text)
{
    return run_tuvik_line(text, CONSOLE_EXEC);
}

// A menu action: composed, parsed into the shared record, run, recorded.
int menu_action(const char *line)
{
    lib_command_strcpy(line);
    int err = parse_gui_command(libline, &libcmd, dataset);
    // A line that does not parse is neither run nor recorded.
    if (err) {
        return err;
    }
    std::vector<char> buf(MAXLINE, 0);
    exec_state s = typed_state(buf);
    g_strlcpy(buf.data(), libline, MAXLINE);
    err = sikvo_cmd_exec(&s, dataset);
    if (!err) {
        // Only a command that succeeded goes into the log, which keeps failed menu actions out of
        // a replay.
        real_record_lib_command(0);
    }
    return err;
}

} // namespace

TEST(ScriptExec, OutputWindowsFollowThePolicy)
{
    struct {
        int policy;
        size_t windows;
        bool first_kept;
    } cases[] = {{1, 1, false}, {2, 1, true}, {3, 2, true}};
    // Two runs under each policy: 1 leaves one window with just the second output, 2 one window
    // with both outputs, and 3 a window for each run.
    for (const auto &c : cases) {
        close_output_windows();
        set_script_output_policy(c.policy, nullptr);
        run_native_script(editor(), "printf \"run one\\n\"\n", nullptr, 0);
        run_native_script(editor(), "printf \"run two\\n\"\n", nullptr, 0);
        std::vector<windata_t *> wins = output_windows();
        ASSERT_EQ(wins.size(), c.windows) << "policy " << c.policy;
        std::string all;
        for (windata_t *w : wins) {
            all += view_text(w->text);
        }
        EXPECT_NE(all.find("run two"), std::string::npos) << c.policy;
        EXPECT_EQ(all.find("run one") != std::string::npos, c.first_kept) << c.policy;
        // Once a run is over, no window may remain registered as the one receiving output.
        EXPECT_EQ(output_handler_window(), nullptr);
    }
    close_output_windows();
}

TEST(ScriptExec, LongScriptStreamsAndStops)
{
    close_output_windows();
    set_script_output_policy(3, nullptr);
    struct seen {
        bool fired = false;
        bool streamed = false;
        bool busy = false;
        bool menu_refused = false;
        int tries = 0;
    };
    // A lambda without captures is needed for the C callback, so the results are passed back
    // through a static object.
    static seen s;
    // wait (within bounds) for the loop to be running, however slowly the
    // output window came up
    g_timeout_add(50, [](gpointer) -> gboolean {
        windata_t *w = output_handler_window();
        bool started = w != nullptr && view_text(w->text).find("started") != std::string::npos;
        // The timer polls every 50 ms and gives up at the 100th try, after about five seconds. It
        // then requests the stop anyway, so the huge loop ends even if the text never showed.
        if (!started && ++s.tries < 100) {
            return TRUE;
        }
        s.fired = true;
        s.busy = vwin_is_busy(w) != 0;
        s.streamed = started;
        // a menu action meanwhile must not take over the command buffer
        s.menu_refused = lib_command_sprintf("ols k 0") < 0 && libline[0] == '\0';
        do_stop_script(nullptr, nullptr);
        return FALSE;
    }, nullptr);
    gint64 t0 = g_get_monotonic_time();
    // This call returns only after the script has ended or been stopped, so the timer's findings
    // are complete when they are checked below.
    run_native_script(editor(),
                      "scalar k = 0\nprintf \"started\\n\"\nflush\n"
                      "loop 100000000 --quiet\n  k = k + 1\nendloop\nprintf \"not reached\\n\"\n",
                      nullptr, 0);
    double secs = (g_get_monotonic_time() - t0) / 1e6;
    EXPECT_TRUE(s.fired);
    EXPECT_TRUE(s.busy);
    EXPECT_TRUE(s.streamed);
    EXPECT_TRUE(s.menu_refused);
    // With the script over, the command buffer accepts text again; 7 is the length of "ols k 0".
    EXPECT_EQ(lib_command_sprintf("ols k 0"), 7);
    EXPECT_LT(secs, 20.0);
    // A value short of the loop count shows that the loop was broken off and did not run to its
    // end.
    EXPECT_LT(scalar_value("k"), 1e8);
    std::vector<windata_t *> wins = output_windows();
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(view_text(wins[0]->text).find("not reached"), std::string::npos);
    // The stop request must be cleared, or it would still be pending for the next script.
    EXPECT_EQ(get_user_stop(), 0);
    close_output_windows();
}

TEST(ScriptExec, SelfAndMutualIncludesStopWithAnError)
{
    // The full paths are composed before the files are written because the two mutual scripts name
    // each other.
    std::string a = std::string(sikvo_dotdir()) + "/self.inp";
    std::string b = std::string(sikvo_dotdir()) + "/mutual_b.inp";
    std::string c = std::string(sikvo_dotdir()) + "/mutual_c.inp";
    write_file("self.inp", "scalar inc_self = 1\ninclude \"" + a + "\"\n");
    write_file("mutual_b.inp", "scalar inc_b = 1\ninclude \"" + c + "\"\n");
    write_file("mutual_c.inp", "scalar inc_c = 1\ninclude \"" + b + "\"\n");
    for (const std::string &path : {a, b}) {
        PRN *prn = nullptr;
        bufopen(&prn);
        int err = execute_script(path.c_str(), nullptr, prn, SCRIPT_EXEC, nullptr);
        std::string out = sikvo_print_get_buffer(prn);
        sikvo_print_destroy(prn);
        EXPECT_NE(err, 0) << path;
        // The message must appear once, however many nested scripts the error passes through on
        // its way out.
        EXPECT_EQ(count_of(out, "Infinite loop detected in script"), 1) << out;
        // After the failure the file may no longer count as running, since otherwise a later run
        // of it would look like recursion.
        EXPECT_FALSE(script_is_running_file(path.c_str()));
    }
    // The chain b, c, b got as far as c before the repeat was caught.
    EXPECT_EQ(scalar_value("inc_c"), 1.0);
}

TEST(ScriptExec, EndOfScriptChecks)
{
    // The rows cover a quit ahead of further lines, a loop left open at the end, a statement
    // continued over two lines, and an error partway through.
    struct {
        const char *text;
        int want_err;
        const char *want_out;
    } cases[] = {
        {"scalar q1 = 1\nquit\nscalar q2 = 2\n", 0, "Script done"},
        {"loop 2\nscalar u = 1\n", ERR_PARSE, nullptr},
        {"scalar w = 1 + \\\n  2\n", 0, nullptr},
        {"scalar bad = nosuch\nscalar after = 1\n", 1, "Error executing script: halting"},
    };
    for (const auto &c : cases) {
        int err = 0;
        std::string out = run_text(c.text, &err);
        // Only success or failure is compared, not the particular error code.
        EXPECT_EQ(err != 0, c.want_err != 0) << c.text << out;
        if (c.want_out != nullptr) {
            EXPECT_NE(out.find(c.want_out), std::string::npos) << out;
        }
    }
    EXPECT_TRUE(std::isnan(scalar_value("q2")));
    // The backslash joined the two lines into 1 + 2.
    EXPECT_EQ(scalar_value("w"), 3.0);
    EXPECT_TRUE(std::isnan(scalar_value("after")));
    int err = 0;
    // Nothing to run gives -1, for an empty string and likewise for a file holding only blanks and
    // newlines.
    EXPECT_EQ(execute_script(nullptr, "", nullptr, SCRIPT_EXEC, nullptr), -1);
    std::string blank = write_file("blank.inp", "   \n\n  \n");
    EXPECT_EQ(execute_script(blank.c_str(), nullptr, nullptr, SCRIPT_EXEC, nullptr), -1);
    // a quit in an included or run script leaves that script only
    std::string quits = write_file("quits.inp", "scalar inner = 1\nquit\nscalar never = 1\n");
    for (const char *word : {"include", "run"}) {
        std::string out = run_text(std::string(word) + " \"" + quits + "\"\nscalar outer_" + word + " = 1\n", &err);
        EXPECT_EQ(err, 0) << out;
        EXPECT_EQ(scalar_value((std::string("outer_") + word).c_str()), 1.0) << word << "\n" << out;
    }
    EXPECT_EQ(scalar_value("inner"), 1.0);
    EXPECT_TRUE(std::isnan(scalar_value("never")));
}

TEST(ScriptExec, CommandLogReplaysInSikvocli)
{
    // The log is read back whole below, so commands from earlier tests must be cleared first.
    free_command_stack();
    ASSERT_EQ(type_line("nulldata 25"), 0);
    // The number is turned into text by tuvik_number, and that same text has to be read back
    // correctly by the other program.
    gchar *step = tuvik_number(0.1);
    gchar *line = g_strdup_printf("series x = obs * %s + 1", step);
    ASSERT_EQ(menu_action(line), 0);
    g_free(line);
    g_free(step);
    ASSERT_EQ(type_line("series y = x^2 - 3*x"), 0);
    ASSERT_EQ(menu_action("ols y 0 x"), 0);
    ASSERT_EQ(type_line("scalar s = sum(y) / mean(x)"), 0);
    double s_gui = scalar_value("s");
    ASSERT_FALSE(std::isnan(s_gui));

    int err = 0;
    char *log = get_logfile_content(&err);
    ASSERT_NE(log, nullptr);
    // Seventeen significant digits are enough to restore a double exactly, which is what allows
    // the strict equality at the end.
    std::string script = std::string(log) + "printf \"S=%.17g\\n\", s\n";
    free(log);
    std::string path = write_file("replay.inp", script);
    gchar *out = nullptr;
    gint status = 0;
    std::string cli = sikvocli_path();
    const char *argv[] = {cli.c_str(), "-b", path.c_str(), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, (gchar **) argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                             nullptr, nullptr, &out, nullptr, &status, nullptr));
    std::string o = out != nullptr ? out : "";
    g_free(out);
    // The newline in the search text skips an echoed printf line, where S= follows a quote mark.
    // The offset of 3 below steps over the newline, the S and the equals sign.
    size_t p = o.rfind("\nS=");
    ASSERT_NE(p, std::string::npos) << script << "\n---\n" << o;
    // The conversion ignores the locale, so a decimal comma in the GUI's settings cannot upset it.
    EXPECT_EQ(g_ascii_strtod(o.c_str() + p + 3, nullptr), s_gui) << script << "\n---\n" << o;
}

TEST(ScriptExec, MpiBlockStreamsItsJobAndStops)
{
    gchar *launcher = g_find_program_in_path("mpiexec");
    g_free(launcher);
    if (launcher == nullptr) {
        GTEST_SKIP() << "mpiexec is not installed";
    }
    // Open MPI's hardware probe would otherwise tie the job to this X server
    g_setenv("HWLOC_COMPONENTS", "-gl", TRUE);
    close_output_windows();
    set_script_output_policy(3, nullptr);
    run_native_script(editor(),
                      "mpi --np=2\n  set echo off\n  printf \"rank %d here\\n\", $mpirank\nend mpi\n",
                      nullptr, 0);
    std::vector<windata_t *> wins = output_windows();
    ASSERT_EQ(wins.size(), 1u);
    std::string text = view_text(wins[0]->text);
    // Output from both processes has to reach the one window; their order is left open.
    EXPECT_NE(text.find("rank 0 here"), std::string::npos) << text;
    EXPECT_NE(text.find("rank 1 here"), std::string::npos) << text;
    close_output_windows();

    // a long job: what it prints shows while it runs, and a stop ends it
    // (the texts are composed so that the echoed lines do not hold them)
    struct seen {
        bool fired = false;
        bool streamed = false;
        int tries = 0;
    };
    static seen s;
    g_timeout_add(50, [](gpointer) -> gboolean {
        windata_t *w = output_handler_window();
        bool started = w != nullptr && view_text(w->text).find("job running") != std::string::npos;
        // Up to 300 polls of 50 ms allow about 15 seconds, more than for the plain loop, because
        // the job's processes have to be launched first.
        if (!started && ++s.tries < 300) {
            return TRUE;
        }
        s.fired = true;
        s.streamed = started;
        do_stop_script(nullptr, nullptr);
        return FALSE;
    }, nullptr);
    gint64 t0 = g_get_monotonic_time();
    run_native_script(editor(),
                      "mpi --np=2\n  set echo off\n  printf \"job %s\\n\", \"running\"\n  flush\n"
                      "  loop 2000000000 --quiet\n    scalar k = 1\n  endloop\n"
                      "  printf \"end %s\\n\", \"of job\"\nend mpi\nprintf \"after %s\\n\", \"block\"\n",
                      nullptr, 0);
    double secs = (g_get_monotonic_time() - t0) / 1e6;
    EXPECT_TRUE(s.fired);
    EXPECT_TRUE(s.streamed);
    EXPECT_LT(secs, 30.0);
    wins = output_windows();
    ASSERT_EQ(wins.size(), 1u);
    text = view_text(wins[0]->text);
    EXPECT_EQ(text.find("end of job"), std::string::npos) << text;
    // The stop must end the whole script and not just the block: the line after end mpi may not
    // run either.
    EXPECT_EQ(text.find("after block"), std::string::npos) << text;
    EXPECT_EQ(get_user_stop(), 0);
    close_output_windows();
}
