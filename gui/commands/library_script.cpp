// The script executor: whole tuvik scripts run line by line through the
// line executor, and the output windows that receive their output.
#include <cstring>
#include <string>
#include <vector>
#include <glib/gi18n.h>

#include "library.h"
#include "base_utils.h"
#include "cmdstack.h"
#include "dialogs.h"
#include "winstack.h"
#include "gui_utils.h"
#include "objectsave.h"
#include "model_table.h"
#include "session.h"
#include "graph_page.h"
#include "helpfiles.h"
#include "ssheet.h"
#include "database.h"
#include "varinfo.h"
#include "dialogs_tasks.h"
#include "guiprint.h"
#include "fncall.h"
#include "series_view.h"
#include "join-gui.h"
#include "fnsave.h"
#include "menustate.h"
#include "settings.h"
#include "sikvo.h"
#include "textbuf.h"
#include "toolbar.h"
#include "viewers.h"

namespace {

// This is a flag, not a count: run_flag raises and lowers it, and a new top-level run is refused
// while it is set.
int gui_main_exec;
int suppress_logo;
int script_wait;

// The files being run, outermost first: a file already on it would
// include itself for ever.
std::vector<std::string> running_files;
const size_t MAX_SCRIPT_DEPTH = 32;

// The command record of the outermost run; nested runs share it, and menu
// actions meanwhile keep the program-wide one to themselves.
sikvo_cmd *run_cmd;

// Links and relative parts are resolved, so two spellings of one file compare equal in
// running_files. A path that realpath cannot resolve is used as given; free accepts the null.
std::string canonical_path(const char *path)
{
    char *real = realpath(path, nullptr);
    std::string s = real != nullptr ? real : path;
    free(real);
    return s;
}

struct buffers {
    // Each nested run has its own pair of buffers. The execution state is given the address of
    // line, so the vector must not be resized during a run.
    std::vector<char> line = std::vector<char>(MAXLINE, 0);
    std::vector<char> copy = std::vector<char>(MAXLINE, 0);
};

// The input of a run: a file or a text in memory.
struct script_input {
    FILE *fp = nullptr;
    const char *buf = nullptr;
    ~script_input()
    {
        if (fp != nullptr) {
            fclose(fp);
        } else if (buf != nullptr) {
            // This pairs with bufgets_init in open_input, which sets buf only for a usable text,
            // so an input that failed to open has nothing to undo here.
            bufgets_finalize(buf);
        }
    }
    char *next(char *line, int *err) { return gui_get_input_line(line, fp, buf, err); }
};

bool file_is_blank(FILE *fp)
{
    // A long line arrives in pieces of up to 31 characters, which makes no difference to a test
    // for blanks. Reading moves the file position, so open_input has to rewind before the run.
    char piece[32];
    while (fgets(piece, sizeof piece, fp) != nullptr) {
        if (!string_is_blank(piece)) {
            return false;
        }
    }
    return true;
}

int open_input(script_input &in, const char *path, const char *text)
{
    if (path != nullptr) {
        in.fp = sikvo_fopen(path, "r");
        if (in.fp == nullptr) {
            file_read_errbox(path);
            return -1;
        }
        if (file_is_blank(in.fp)) {
            warnbox(_("No commands to execute"));
            return -1;
        }
        rewind(in.fp);
        return 0;
    }
    if (text == nullptr || *text == '\0') {
        errbox(_("No commands to execute"));
        return -1;
    }
    in.buf = text;
    bufgets_init(text);
    return 0;
}

bool verbatim_line(const exec_state *s, const char *line)
{
    // Lines of these kinds are never joined to the next one; run_lines only strips their tail. In
    // Python, for one, the indentation is part of the syntax.
    int ctx = s->cmd->context;
    return s->in_comment || ctx == 43 || ctx == 87 || sikvo_compiling_python(line);
}

// Joins the continuation lines of the line in b.line; an error code or 0.
int join_continuations(script_input &in, exec_state *s, buffers &b)
{
    int err = 0;
    int contd = top_n_tail(b.line.data(), MAXLINE, &err);
    // contd comes from the newest piece read, so joining stops after the first piece that does not
    // ask for another. If the input ends early, what has been joined so far is kept.
    while (contd && !s->in_comment && !err) {
        b.copy[0] = '\0';
        if (in.next(b.copy.data(), &err) == nullptr || err) {
            break;
        }
        contd = top_n_tail(b.copy.data(), MAXLINE, &err);
        if (err) {
            break;
        }
        if (b.copy[0] == '\0') {
            continue;
        }
        // The 1 stands for the joining space. If MAXLINE were 100, pieces of 60 and 38 characters
        // would make 99 and fit with the terminator, while 60 and 39 would be refused.
        if (strlen(b.line.data()) + strlen(b.copy.data()) + 1 >= MAXLINE) {
            return ERR_LINE_TOO_LONG;
        }
        g_strlcat(b.line.data(), " ", MAXLINE);
        g_strlcat(b.line.data(), b.copy.data(), MAXLINE);
        compress_spaces(b.line.data());
        int e2 = 0;
        top_n_tail(b.line.data(), MAXLINE, &e2);
    }
    return err;
}

void report_halt(int err, const char *line, PRN *prn)
{
    pputs(prn, _("\nError executing script: halting\n"));
    if (err == ERR_LINE_TOO_LONG) {
        errmsg(err, prn);
        return;
    }
    const char *bad = get_parser_errline();
    if (bad != nullptr && *bad && strcmp(bad, line) != 0) {
        pprintf(prn, "> %s\n", bad);
    }
    pprintf(prn, "> %s\n", line);
}

// True when the error ends the run (err is then the run's result).
bool error_ends_run(int *err, const char *line, PRN *prn)
{
    // This code ends the run without the halt report. A fatal error is reported first, and an
    // error that is not fatal is set to 0 so that the run goes on.
    if (*err == ERR_WARNING_ONLY) {
        return true;
    }
    if (sikvo_error_is_fatal(*err)) {
        report_halt(*err, line, prn);
        return true;
    }
    *err = 0;
    return false;
}

int run_lines(script_input &in, exec_state *s, buffers &b, const char *path, int mode,
              GtkWidget *parent)
{
    int err = 0;
    while (s->cmd->ci != QUIT) {
        // A loop that is due is executed here as a whole, without reading a line. The continue
        // leads back to the QUIT test, so a quit from within the loop is noticed before more input
        // is read.
        if (sikvo_execute_loop()) {
            err = sikvo_loop_exec(s, dataset);
            if (err) {
                return err;
            }
            continue;
        }
        if (get_user_stop()) {
            return ERR_WARNING_ONLY;
        }
        if (in.next(b.line.data(), &err) == nullptr) {
            break;
        }
        if (!err) {
            if (verbatim_line(s, b.line.data())) {
                tailstrip(b.line.data());
            } else {
                err = join_continuations(in, s, b);
            }
        }
        if (!err) {
            // Lines of an included file are not echoed. In other runs a line starting with # can
            // appear even with echo off, provided comments are on.
            if (!(mode & INCLUDE_EXEC) &&
                (sikvo_echo_on() || (b.line[0] == '#' && sikvo_comments_on()))) {
                gui_output_line(b.line.data(), s, s->prn);
            }
            // The copy is made before execution, which works on b.line through the state, so that
            // an error report can quote the line as it was read.
            g_strlcpy(b.copy.data(), b.line.data(), MAXLINE);
            if (path != nullptr) {
                g_strlcpy(s->runfile, path, sizeof s->runfile);
            }
            s->flags = mode;
            err = gui_exec_line(s, dataset, parent);
            if (output_handler_window() != nullptr && output_handler_prn() == s->prn) {
                // the window follows the run line by line, not only at "flush"
                handle_flush_callback(OPT_Q);
            }
        }
        if (err && error_ends_run(&err, b.copy.data(), s->prn)) {
            return err;
        }
    }
    return err;
}

int check_balance(exec_state *s, int err, int loop0, int level0)
{
    // The comparison is with the value on entry, not with zero, so a script is judged only by what
    // it changed itself. An earlier error takes precedence over ERR_PARSE.
    if (sikvo_compiling_loop() != loop0) {
        errbox(_("Unbalanced \"loop\"/\"endloop\" in script"));
        sikvo_abort_compiling_loop();
        if (!err) {
            err = ERR_PARSE;
        }
        sikvo_if_state_clear();
    } else if (err) {
        sikvo_if_state_clear();
    } else {
        err = sikvo_if_state_check(level0);
        if (err) {
            warnbox(_("Unmatched \"if\" in script (fixed)"));
        }
    }
    if (s->in_comment || (s->cmd->flags & CMD_BLOCK_COMMENT)) {
        warnbox(_("Unterminated comment in script"));
        sikvo_exec_state_uncomment(s);
    }
    return err;
}

// The constructor saves the batch mode before execute_script turns it on, and the destructor
// restores it on every way out of the block. Use it for outermost runs only: a nested one would
// lower gui_main_exec while the outer script is still running.
struct run_flag {
    int saved_batch;
    run_flag() : saved_batch(sikvo_in_batch_mode()) { gui_main_exec = 1; }
    ~run_flag()
    {
        gui_main_exec = 0;
        sikvo_set_batch_mode(saved_batch);
        refresh_data();
        set_sikvo_echo(1);
    }
};

// A null result means that no window is reused. Policy 3 never reuses one, policy 0 asks and takes
// the answer 3 as a refusal, and other values reuse script_out_viewer.
windata_t *choose_target(windata_t *vwin, int policy)
{
    if (policy == 3 || script_out_viewer == nullptr) {
        return nullptr;
    }
    windata_t *target = script_out_viewer;
    if (policy == 0 && output_policy_dialog(vwin, target, 0) == 3) {
        return nullptr;
    }
    return target;
}

// The recorded line has to be repeatable, so a run is kept only if it ended without error and came
// from a named file, not from the console, a package sample or a "script_tmp" file.
void maybe_record_run(windata_t *vwin, int err)
{
    if (err || vwin->role == PKG_SAMPLE_VIEW || vwin->role == CONSOLE ||
        vwin->role == PKG_SAMPLE_EDIT || vwin->fname[0] == '\0' ||
        strstr(vwin->fname, "script_tmp") != nullptr) {
        return;
    }
    gchar *q = tuvik_string_literal(vwin->fname, nullptr);
    if (q != nullptr) {
        gchar *line = g_strdup_printf("run %s", q);
        add_command_to_stack(line, 0);
        g_free(line);
        g_free(q);
    }
}

} // namespace

int gui_script_running(void)
{
    return gui_main_exec;
}

int script_is_running_file(const char *path)
{
    std::string p = canonical_path(path);
    for (const auto &f : running_files) {
        if (f == p) {
            return 1;
        }
    }
    return 0;
}

int execute_script(const char *runfile, const char *buf, PRN *prn, int exec_code,
                   GtkWidget *parent)
{
    // The test comes before the batch mode is changed or a file opened. With 32 files on the list
    // a 33rd is refused; runs from memory are not counted.
    if (runfile != nullptr && running_files.size() >= MAX_SCRIPT_DEPTH) {
        pputs(prn, _("Scripts are nested too deeply\n"));
        return 1;
    }
    buffers b;
    // The old batch mode is not restored in this function, not even on the early return below. The
    // callers do that, through run_flag or in try_run_include.
    sikvo_set_batch_mode(1);
    script_input in;
    int err = open_input(in, runfile, buf);
    if (err) {
        return err;
    }
    if (!(exec_code & INCLUDE_EXEC) && !suppress_logo && exec_code != CONSOLE_EXEC) {
        gui_script_logo(prn);
    }
    // Only the outermost run initialises, uses and frees own. Since run_cmd then points into this
    // stack frame, it must be null again before the function returns, so do not add a return in
    // between.
    sikvo_cmd own;
    bool outermost = run_cmd == nullptr;
    if (outermost) {
        sikvo_cmd_init(&own);
        run_cmd = &own;
    }
    exec_state state;
    memset(&state, 0, sizeof state);
    sikvo_exec_state_init(&state, 0, b.line.data(), run_cmd, model, prn);
    if (runfile != nullptr) {
        running_files.push_back(canonical_path(runfile));
    }
    int level0 = sikvo_if_state_record();
    int loop0 = sikvo_compiling_loop();
    err = run_lines(in, &state, b, runfile, exec_code, parent);
    // The nested run shares the command record, so a QUIT left in it would also end the caller's
    // loop in run_lines.
    if (!outermost && run_cmd->ci == QUIT) {
        // a quit leaves this file only: the script that ran it goes on
        run_cmd->ci = CMD_INCLUDE_DONE;
    }
    if (runfile != nullptr) {
        running_files.pop_back();
    }
    refresh_data();
    sync_scalars_window();
    err = check_balance(&state, err, loop0, level0);
    // check_balance still needs the state, so it comes first. The state in turn was set up with
    // run_cmd, so it is destroyed before own is freed.
    sikvo_exec_state_destroy(&state);
    if (outermost) {
        run_cmd = nullptr;
        sikvo_cmd_free(&own);
    }
    return err;
}

void run_native_script(windata_t *vwin, const char *buf, const char *fname, int silent)
{
    int policy = get_script_output_policy();
    if (gui_main_exec) {
        warnbox(_("There's a script already running"));
        return;
    }
    if (silent) {
        {
            run_flag f;
            execute_script(fname, buf, nullptr, SCRIPT_EXEC, vwin_toplevel(vwin));
        }
        clear_stop_script(nullptr);
        // an editor with unsaved changes is never closed behind the user's back
        if (!(vwin->flags & VW_CHANGED)) {
            gtk_widget_destroy(vwin_toplevel(vwin));
        }
        return;
    }
    bool console = vwin->role == CONSOLE;
    int mode = console ? CONSOLE_EXEC : SCRIPT_EXEC;
    windata_t *target = console ? vwin : choose_target(vwin, policy);
    if (output_handler_window() != nullptr) {
        errbox(_("Script already running?!"));
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    if (target != nullptr && !console) {
        set_reuseable_output_window(policy, target);
    }
    if (target != nullptr && !console && policy == 1) {
        textview_clear_text(target->text);
    }
    // The handler gets the address of this copy and may change it, while target keeps telling
    // whether an existing window was chosen, which decides how the output is finished below.
    windata_t *slot = target;
    if (start_script_output_handler(prn, console ? CONSOLE : SCRIPT_OUTPUT, nullptr, &slot)) {
        sikvo_print_destroy(prn);
        return;
    }
    int err = 0;
    {
        run_flag f;
        err = execute_script(fname, buf, prn, mode, vwin_toplevel(vwin));
    }
    clear_stop_script(prn);
    if (target != nullptr) {
        finalize_reusable_output_window(target);
    } else {
        finalize_script_output_window(0, nullptr);
    }
    maybe_record_run(vwin, err);
}

void run_script_fragment(windata_t *vwin, const char *buf)
{
    if (gui_main_exec) {
        warnbox(_("There's a script already running"));
        return;
    }
    PRN *prn = nullptr;
    if (bufopen(&prn)) {
        return;
    }
    windata_t *child = vwin_first_child(vwin);
    if (child != nullptr) {
        // The child window already exists and the new output is appended to its text, so the logo
        // is left out. The flag is global and must be cleared straight after the run.
        suppress_logo = 1;
        {
            run_flag f;
            execute_script(nullptr, buf, prn, SCRIPT_EXEC, vwin_toplevel(child));
        }
        suppress_logo = 0;
        // The text belongs to prn, so prn is destroyed only after the text has been appended.
        const char *text = sikvo_print_get_buffer(prn);
        textview_append_text_colorized(child->text, text != nullptr ? text : "", 0);
        sikvo_print_destroy(prn);
        return;
    }
    {
        run_flag f;
        execute_script(nullptr, buf, prn, SCRIPT_EXEC, vwin_toplevel(vwin));
    }
    view_buffer(prn, 78, 450, nullptr, SCRIPT_OUTPUT, vwin);
}

int try_run_include(exec_state *s, char *runfile, char *buf, PRN *prn, GtkWidget *parent)
{
    if (runfile != nullptr && sikvo_test_fopen(runfile, "r") != 0) {
        pprintf(prn, _("Error reading %s\n"), runfile);
        return process_command_error(s, ERR_FILE_OPEN);
    }
    if (runfile != nullptr) {
        gchar *dir = g_path_get_dirname(runfile);
        sikvo_set_script_dir(dir);
        g_free(dir);
    }
    int saved_batch = sikvo_in_batch_mode();
    int saved_flags = s->flags;
    // The command code is read before the run, because a nested run shares the command record and
    // overwrites it. An include from a script gives SCRIPT_EXEC with INCLUDE_EXEC; from the
    // console, CONSOLE_EXEC replaces SCRIPT_EXEC and INCLUDE_EXEC is kept.
    int mode = s->cmd->ci == INCLUDE ? (SCRIPT_EXEC | INCLUDE_EXEC) : SCRIPT_EXEC;
    if (saved_flags & CONSOLE_EXEC) {
        // a script run from the console is recorded line by line
        mode = CONSOLE_EXEC | (mode & INCLUDE_EXEC);
    }
    int err = execute_script(runfile, buf, prn, mode, parent);
    sikvo_set_batch_mode(saved_batch);
    s->flags = saved_flags;
    return err;
}

int waiting_for_output(void)
{
    return script_wait;
}

GtkWidget *vwin_start_wait(windata_t *vwin)
{
    GtkWidget *spinner = gtk_spinner_new();
    gtk_widget_set_size_request(spinner, 24, 24);
    if (vwin->text != nullptr) {
        if (get_script_output_policy() == 1) {
            textview_clear_text(vwin->text);
        }
        sikvo_viewer_present(vwin);
    }
    // The wait lasts as long as the spinner: destroying the returned widget calls
    // stop_wait_for_output, which resets script_wait.
    g_signal_connect(G_OBJECT(spinner), "destroy", G_CALLBACK(stop_wait_for_output), nullptr);
    script_wait = 1;
    return spinner;
}

void stop_wait_for_output(GtkWidget *w, gpointer data)
{
    gdk_flush();
    script_wait = 0;
    maybe_sensitize_iconview();
}

int vwin_is_busy(windata_t *vwin)
{
    // Without the null test, a null vwin would count as busy whenever no output handler is active,
    // since both sides would be null.
    return vwin != nullptr && vwin == output_handler_window();
}

void finalize_script_output_window(int role, gpointer data)
{
    windata_t *vwin = output_handler_window();
    if (vwin != nullptr) {
        // The close request is read before the handler is flushed and cleared. Clearing comes
        // before the window is destroyed, so the handler is not left pointing at a dead window.
        bool close = output_handler_close_at_end();
        handle_flush_callback(OPT_F);
        if (close) {
            clear_output_handler();
            gtk_widget_destroy(vwin->toplevel);
            return;
        }
        // A role of 0 and null data leave the window as it is, which is what run_native_script
        // asks for.
        if (role > 0) {
            vwin->role = role;
        }
        if (data != nullptr) {
            vwin->data = data;
        }
        vwin_add_viewbar(vwin, 2);
        set_reuseable_output_window(get_script_output_policy(), vwin);
    }
    clear_output_handler();
}

void finalize_reusable_output_window(windata_t *vwin)
{
    if (output_handler_window() != nullptr) {
        handle_flush_callback(OPT_F);
        // The console serves as its own output window, so it has no toolbar to bring back after a
        // run.
        if (vwin->role != CONSOLE) {
            vwin_reinstate_toolbar(vwin);
        }
    }
    clear_output_handler();
}
