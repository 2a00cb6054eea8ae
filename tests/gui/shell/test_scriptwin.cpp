// Script windows: new and existing scripts, and runs of their text by the
// engine of their language.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "base_utils.h"
#include "test_mainwin_fixture.h"
#include "gui_test_util.h"
#include "dlgutils.h"
#include "dialogs.h"
#include "notyet.h"
#include "settings.h"
#include "sikvo.h"
#include "textbuf.h"

namespace {

// Returns a copy of the window's text as a std::string. The string from textview_get_text is freed
// here, and a NULL from it becomes an empty string, so callers can compare the result directly.
std::string text_of(windata_t *vwin)
{
    gchar *s = textview_get_text(vwin->text);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// The newest window titled "sikvo: script output", or NULL.
windata_t *script_output_window(void)
{
    windata_t *found = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l != nullptr; l = l->next) {
        // A toplevel may have no title, so NULL is ruled out before strcmp. The title "lpsolve
        // output" counts as script output too. The loop doesn't stop at a match, so the last one
        // in the list wins.
        const char *t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t != nullptr && (strcmp(t, "sikvo: script output") == 0 ||
                             strcmp(t, "lpsolve output") == 0)) {
            found = static_cast<windata_t *>(g_object_get_data(G_OBJECT(l->data), "vwin"));
        }
    }
    // Only the list's own cells belong to the caller; the windows in it do not, so nothing but the
    // list is freed.
    g_list_free(tops);
    return found;
}

void close_output_windows(void)
{
    windata_t *w;
    // Each destroyed toplevel drops out of GTK's list, so the next search finds another window or
    // NULL. The list is fetched afresh each time because destroying a window would invalidate one
    // already in hand.
    while ((w = script_output_window()) != nullptr) {
        gtk_widget_destroy(w->toplevel);
    }
}

bool have_program(const char *name)
{
    gchar *p = g_find_program_in_path(name);
    bool ok = p != nullptr;
    g_free(p);
    return ok;
}

// The output of running text in a new editor of the role, or the last
// message when no output window came up.
std::string run_in_editor(int role, const char *text)
{
    // Output left by an earlier run would otherwise be picked up below and taken for the result of
    // this one.
    close_output_windows();
    g_mkdir_with_parents(sikvo_dotdir(), 0700);
    windata_t *ed = do_new_script(role, text, nullptr);
    EXPECT_NE(ed, nullptr);
    // EXPECT_NE records the failure but goes on, and the ASSERT macros can't be used in a function
    // that returns a value, so the way out is written by hand.
    if (ed == nullptr) {
        return "";
    }
    do_run_script(nullptr, ed);
    // The output is looked for as soon as do_run_script returns, with no event loop in between, so
    // this helper suits only runs that are finished by then.
    windata_t *out = script_output_window();
    // The "message: " prefix lets a caller tell a dialog message from script output. The text is
    // copied into result before the windows are destroyed.
    std::string result = out != nullptr ? text_of(out) : std::string("message: ") +
                                                             dialogs_last_message();
    gtk_widget_destroy(ed->toplevel);
    close_output_windows();
    return result;
}

} // namespace

TEST(ScriptWindows, NewScriptsStartWithTheirSkeletons)
{
    // The role asked for and the role the window ends up with can differ: 46 gives a
    // TUVIK_SCRIPT_EDIT window holding the function skeleton, while the other two rows keep their
    // role.
    struct {
        int role;
        int want_role;
        const char *want;
    } cases[] = {
        {46, TUVIK_SCRIPT_EDIT, "function \n\nend function\n"},
        {OX_SCRIPT_EDIT, OX_SCRIPT_EDIT, "#include <oxstd.h>\n\nmain()\n{\n\n}\n"},
        {PYTHON_SCRIPT_EDIT, PYTHON_SCRIPT_EDIT, ""},
    };
    for (auto &c : cases) {
        windata_t *vwin = do_new_script(c.role, nullptr, nullptr);
        ASSERT_NE(vwin, nullptr);
        EXPECT_EQ(vwin->role, c.want_role);
        EXPECT_EQ(text_of(vwin), c.want);
        EXPECT_NE(strstr(vwin->fname, "script_tmp"), nullptr);
        gtk_widget_destroy(vwin->toplevel);
    }
}

TEST(ScriptWindows, OutsideProgramsRunTheWholeText)
{
    if (!have_program("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // The second print has no newline after it in the script, so "done" shows that an unterminated
    // last line is run as well. The expected text also ends without the newline that print writes.
    EXPECT_EQ(run_in_editor(PYTHON_SCRIPT_EDIT, "print(6 * 7)\nprint('done')"), "42\ndone");
    // This script prints nothing and exits with status 3. No output window should come up, so
    // run_in_editor falls back to the last message and its prefix is what gets checked.
    std::string err = run_in_editor(PYTHON_SCRIPT_EDIT, "import sys\nsys.exit(3)\n");
    EXPECT_NE(err.find("message: "), std::string::npos) << err;
}

TEST(ScriptWindows, MissingProgramsAreReportedNotFound)
{
    g_mkdir_with_parents(sikvo_workdir(), 0700);
    // These two roles are run without a have_program check, so the expected "not found" presumes
    // that neither program is installed.
    for (int role : {STATA_SCRIPT_EDIT, OX_SCRIPT_EDIT}) {
        std::string out = run_in_editor(role, "display 1\n");
        EXPECT_NE(out.find("not found"), std::string::npos) << out;
    }
    struct {
        const char *program;
        int role;
        const char *text;
    } optional[] = {
        {"octave", OCTAVE_SCRIPT_EDIT, "disp(1)\n"},
        {"lp_solve", LPSOLVE_SCRIPT_EDIT, "max: x;\nc1: x <= 4;\n"},
        {"x13as", X13_SPEC_EDIT, "series { title = \"x\" }\n"},
    };
    for (auto &o : optional) {
        // Only an absent program can give the "not found" message, so a row whose program is
        // installed is passed over.
        if (!have_program(o.program)) {
            std::string out = run_in_editor(o.role, o.text);
            EXPECT_NE(out.find("not found"), std::string::npos) << o.program << ": " << out;
        }
    }
}

TEST(ScriptWindows, LpsolveModelIsSolved)
{
    if (!have_program("lp_solve")) {
        GTEST_SKIP() << "lp_solve is not installed";
    }
    // The optimum is x = 3, y = 1, where x + y = 4 and x + 3y = 6 both meet their limits, giving
    // 3*3 + 2*1 = 11.
    std::string out = run_in_editor(LPSOLVE_SCRIPT_EDIT, "max: 3x + 2y;\nc1: x + y <= 4;\n"
                                                         "c2: x + 3y <= 6;\nx <= 3;\n");
    EXPECT_NE(out.find("Value of objective function: 11"), std::string::npos) << out;
}

TEST(ScriptWindows, RScriptRunsInItsOwnFolder)
{
    if (!have_program("R")) {
        GTEST_SKIP() << "R is not installed";
    }
    gchar *dir = g_dir_make_tmp("rscript_XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    std::string file = std::string(dir) + "/where.R";
    // The script prints the last part of R's working directory. The XXXXXX in the folder's name is
    // replaced by random characters, so finding that name in the output shows that R ran there.
    g_file_set_contents(file.c_str(), "cat(basename(getwd()), '\\n')\n", -1, nullptr);
    // The program's working directory and the process's current directory are separate things.
    // Both are noted here, since running a script in its own folder must leave each of them as it
    // was.
    std::string workdir_before = sikvo_workdir();
    gchar *cwd_before = g_get_current_dir();
    close_output_windows();
    set_tryfile(file.c_str());
    find_and_set_rc_var("tabedit", "false");  // the editor as a window of its own
    ASSERT_EQ(do_open_script(R_SCRIPT_EDIT), 1);
    find_and_set_rc_var("tabedit", "true");
    // do_open_script returns only a status, so the new editor is found by walking the toplevels
    // for a viewer with the R role. Windows without "vwin" data are skipped.
    GList *tops = gtk_window_list_toplevels();
    windata_t *ed = nullptr;
    for (GList *l = tops; l != nullptr; l = l->next) {
        windata_t *w = static_cast<windata_t *>(g_object_get_data(G_OBJECT(l->data), "vwin"));
        if (w != nullptr && w->role == R_SCRIPT_EDIT) {
            ed = w;
        }
    }
    g_list_free(tops);
    ASSERT_NE(ed, nullptr);
    // The answer has to be queued before do_run_script, because the dialog comes up inside that
    // call.
    dialog_test_queue_action(press_button, (gpointer) "gtk-ok");  // R mode: just output
    do_run_script(nullptr, ed);
    windata_t *out = script_output_window();
    ASSERT_NE(out, nullptr) << dialogs_last_message();
    gchar *base = g_path_get_basename(dir);
    EXPECT_NE(text_of(out).find(base), std::string::npos) << text_of(out);
    EXPECT_EQ(sikvo_workdir(), workdir_before);
    gchar *cwd_after = g_get_current_dir();
    EXPECT_STREQ(cwd_after, cwd_before);
    g_free(cwd_after);
    g_free(cwd_before);
    g_free(base);
    gtk_widget_destroy(ed->toplevel);
    close_output_windows();
    // g_rmdir removes only an empty directory, so the script goes first.
    g_remove(file.c_str());
    g_rmdir(dir);
    g_free(dir);
}

TEST(ScriptWindows, NothingToRunOrUnreadable)
{
    // Text made up of blanks and a newline counts as having no commands.
    windata_t *ed = do_new_script(TUVIK_SCRIPT_EDIT, "   \n", nullptr);
    ASSERT_NE(ed, nullptr);
    do_run_script(nullptr, ed);
    EXPECT_STREQ(dialogs_last_message(), "No commands to execute");
    gtk_widget_destroy(ed->toplevel);

    set_tryfile("/nonexistent/dir/script.inp");
    EXPECT_EQ(do_open_script(TUVIK_SCRIPT_EDIT), 0);
    EXPECT_NE(strstr(dialogs_last_message(), "/nonexistent/dir/script.inp"), nullptr);
}

namespace {

void preload_then_ok(GtkWidget *dialog, gpointer)
{
    // The pre-load button need not be there; without it the dialog is simply confirmed. The second
    // parameter is unused and only fits the signature that dialog_test_queue_action expects.
    if (GtkWidget *b = find_button(dialog, "pre-load data")) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
    }
    press_button(dialog, (gpointer) "gtk-ok");
}

void no_preload_then_ok(GtkWidget *dialog, gpointer)
{
    // The button is switched off explicitly, so the result doesn't depend on the state the dialog
    // opens with.
    if (GtkWidget *b = find_button(dialog, "pre-load data")) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), FALSE);
    }
    press_button(dialog, (gpointer) "gtk-ok");
}

} // namespace

TEST(ScriptWindows, RGetsTheDataWhenAsked)
{
    if (!have_program("R")) {
        GTEST_SKIP() << "R is not installed";
    }
    // Each says string is what the R code below prints. For quarterly data starting at 1990.2,
    // class, start and frequency give "mts 1990 2 4". As a data frame, the same data give the
    // class, the three column names, the column count 3 and 10, the sum of x1.
    struct {
        int structure, pd;
        double sd0;
        bool preload;
        const char *send_as;  // answer to "Send data as", when asked
        const char *says;
    } cases[] = {
        {CROSS_SECTION, 1, 1, true, nullptr, "data.frame x1 x2 x3 3 10"},
        {TIME_SERIES, 4, 1990.2, true, "multiple time series", "mts 1990 2 4"},
        {TIME_SERIES, 4, 1990.2, true, "data frame", "data.frame x1 x2 x3 3 10"},
        {CROSS_SECTION, 1, 1, false, nullptr, "none"},
    };
    const char *code =
        "if (exists('sikvo_data')) {\n"
        "  if (is.ts(sikvo_data)) cat(class(sikvo_data)[1], start(sikvo_data), frequency(sikvo_data), '\\n')\n"
        "  else cat(class(sikvo_data), colnames(sikvo_data), ncol(sikvo_data), sum(sikvo_data$x1), '\\n')\n"
        "} else cat('none\\n')\n";
    for (auto &c : cases) {
        test_set_dataset(plain_series(3), 4, c.structure, c.pd, c.sd0);
        dialog_test_queue_action(c.preload ? preload_then_ok : no_preload_then_ok,
                                 (gpointer) "gtk-ok");
        // The "Send data as" answer is queued second because it follows the pre-load dialog; only
        // the time-series rows expect it.
        if (c.send_as != nullptr) {
            dialog_test_queue_action(choose_radio_then_ok, (gpointer) c.send_as);
        }
        std::string out = run_in_editor(R_SCRIPT_EDIT, code);
        // An action still queued means an expected dialog never appeared. The queue is then
        // cleared so that a leftover can't answer a dialog of the next case.
        EXPECT_EQ(dialog_test_n_queued(), 0);
        dialog_test_clear_queue();
        EXPECT_NE(out.find(c.says), std::string::npos) << c.says << ": " << out;
    }
    data_status = 0;
}

TEST(ScriptWindows, InteractiveRStartsOnTheProgramsProfile)
{
    gchar *dir = g_dir_make_tmp("fakeR_XXXXXX", nullptr);
    std::string prog = std::string(dir) + "/R";
    std::string seen = std::string(dir) + "/seen.R";
    // keeps the profile R was given and its arguments
    std::string script = "#!/bin/sh\ncp \"$R_PROFILE_USER\" '" + seen + ".tmp'\necho \"$@\" >> '" +
                         seen + ".tmp'\nmv '" + seen + ".tmp' '" + seen + "'\n";
    g_file_set_contents(prog.c_str(), script.c_str(), -1, nullptr);
    g_chmod(prog.c_str(), 0755);
    // R runs in a terminal: a stand-in that runs the command after -e
    std::string term = std::string(dir) + "/x-terminal-emulator";
    g_file_set_contents(term.c_str(), "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n", -1, nullptr);
    g_chmod(term.c_str(), 0755);
    std::string old_path = g_getenv("PATH");
    g_setenv("PATH", (std::string(dir) + ":" + old_path).c_str(), TRUE);
    std::string saved = Rcommand;
    g_strlcpy(Rcommand, prog.c_str(), MAXLEN);
    test_set_dataset(plain_series(2), 3);
    start_R("x <- 1\n", 1, 1);
    g_setenv("PATH", old_path.c_str(), TRUE);
    // The launched program runs on its own, so the test polls every 10 ms for its file and gives
    // up after 5 seconds.
    gint64 end = g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND;
    while (!g_file_test(seen.c_str(), G_FILE_TEST_EXISTS) && g_get_monotonic_time() < end) {
        g_usleep(10000);
    }
    gchar *got = nullptr;
    ASSERT_TRUE(g_file_get_contents(seen.c_str(), &got, nullptr, nullptr));
    std::string s = got;
    g_free(got);
    EXPECT_NE(s.find("sikvo_data <- read.table("), std::string::npos) << s;
    // The script is the end of the profile and the arguments are appended right after it, so this
    // one match checks both the script's place and the first argument.
    EXPECT_NE(s.find("x <- 1\n--no-restore-data"), std::string::npos) << s;

    // a command that cannot start, with no R on PATH to fall back on, is
    // reported
    g_strlcpy(Rcommand, "no-such-R-program", MAXLEN);
    std::string path = g_getenv("PATH");
    g_setenv("PATH", dir, TRUE);
    g_remove(prog.c_str());
    int nmsg = dialogs_n_messages();
    start_R(nullptr, 0, 1);
    g_setenv("PATH", path.c_str(), TRUE);
    EXPECT_GT(dialogs_n_messages(), nmsg);
    EXPECT_NE(std::string(dialogs_last_message()).find("no-such-R-program"), std::string::npos);
    g_remove(term.c_str());
    g_strlcpy(Rcommand, saved.c_str(), MAXLEN);
    data_status = 0;
    g_free(dir);
}

// A script that stops on an error shows why, as sikvocli does, before the
// halting note.
TEST(ScriptWindows, AHaltedScriptSaysWhy)
{
    test_main_window();
    if (dataset == nullptr) {
        dataset = datainfo_new();   // what the program starts with
    }
    const struct {
        const char *script, *why;
    } cases[] = {
        {"nulldata 5\nprint nosuchvar\nprint 1\n", "print: 'nosuchvar' is not known"},
        {"nulldata 5\nseries x = normal()\nols x 0 nosuch\n", "nosuch"},
    };
    for (const auto &c : cases) {
        std::string out = run_in_editor(TUVIK_SCRIPT_EDIT, c.script);
        // Both positions are checked against npos before they are compared: npos is the largest
        // size_t, so a missing halting note would otherwise pass the order check.
        size_t why = out.find(c.why), halt = out.find("Error executing script: halting");
        EXPECT_NE(why, std::string::npos) << out;
        EXPECT_NE(halt, std::string::npos) << out;
        EXPECT_LT(why, halt) << out;
    }
}
