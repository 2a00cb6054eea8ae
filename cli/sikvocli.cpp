// The console interpreter: command line, start-up, the read-execute loop,
// the line dispatcher and quitting.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include <glib.h>

#include "sikvo/libsikvo.h"
#include "cli_shared.h"
#include "complete.h"
#include "sikvocli.h"

namespace {

// PKG_MAKE runs the script first and then builds a package from it; PKG_INSTALL runs no script.
// Both imply batch mode.
enum pkg_mode { PKG_NONE, PKG_MAKE, PKG_INSTALL };

struct cli_program {
    // Set by -b, -t and -x and also by the two package modes. It turns off the session log and the
    // questions to the user.
    bool batch = false;
    bool batch_stdin = false;
    bool gui_exec = false;
    // Depth of the run and include commands now executing. Above zero, cli_exec_line and cli_quit
    // treat a line as a script's even when batch is false.
    int runit = 0;
    cli_data data;                 // the data set a script or the user opened
    FILE *fb = nullptr;            // the input file: standard input or none
    std::string cmdfile;
    // The batch line as read_line got it, before continuation lines are joined and without
    // trailing space, kept for echoing comments.
    std::string linebak;
    PRN *cmdprn = nullptr;         // the session command log, owned
    PRN *prn = nullptr;            // the console, owned
    dataset_record *dset = nullptr;
    MODEL *model = nullptr;
};

cli_program P;

struct cli_options {
    bool batch = false, run = false, makepkg = false, instpkg = false, help = false;
    bool version = false, english = false, quiet = false, tool = false, noplots = false;
    bool exec = false;
    bool have_scriptopt = false;
    double scriptopt = NAN;
    std::string filearg;
};

// Doesn't return: the process ends with status 1 after a wrong command line and 0 when help was
// asked for.
void usage(bool fault)
{
    logo(0);
    printf("%s",
           "You may supply the name of a data file on the command line.\n"
           "Options:\n"
           " -b or --batch     Process a command script and exit.\n"
           " -r or --run       Run a script then hand control to command line.\n"
           " -m or --makepkg   Run a script and create a package from it.\n"
           " -i or --instpkg   Install a specified function package.\n"
           " -h or --help      Print this info and exit.\n"
           " -v or --version   Print version info and exit.\n"
           " -e or --english   Force use of English rather than translation.\n"
           " -q or --quiet     Print less verbose program information.\n"
           " -t or --tool      Operate silently.\n"
           " -n or --no-plots  Suppress production of plots.\n"
           "Example of batch mode usage:\n"
           " sikvocli -b myfile.inp > myfile.out\n"
           "Example of run mode usage:\n"
           " sikvocli -r myfile.inp\n"
           "\n"
           "Special batch-mode option:\n"
           " --scriptopt=<value> sets a scalar value, accessible to a script\n"
           " under the name \"scriptopt\"\n");
    exit(fault ? 1 : 0);
}

bool starts(const char *arg, const char *prefix)
{
    return strncmp(arg, prefix, strlen(prefix)) == 0;
}

// Returns false for an argument that is no option of ours.
bool read_option(const char *a, cli_options &o)
{
    // Each row ties the two spellings of an option to the cli_options member it sets, so -b
    // matches the first row and writes o.batch through the member pointer. A new plain switch
    // needs one row and one bool.
    struct flag { const char *s, *l; bool prefix; bool cli_options::*field; };
    static const flag flags[] = {
        {"-b", "--batch", true, &cli_options::batch}, {"-r", "--run", true, &cli_options::run},
        {"-m", "--makepkg", false, &cli_options::makepkg}, {"-i", "--instpkg", false, &cli_options::instpkg},
        {"-h", "--help", false, &cli_options::help}, {"-v", "--version", false, &cli_options::version},
        {"-e", "--english", true, &cli_options::english}, {"-q", "--quiet", false, &cli_options::quiet},
        {"-t", "--tool", false, &cli_options::tool}, {"-n", "--no-plots", false, &cli_options::noplots},
        {"-x", "--exec", false, &cli_options::exec},
    };
    for (const auto &f : flags) {
        if (cli_option_is(a, f.s, f.l, f.prefix)) {
            o.*f.field = true;
            return true;
        }
    }
    // Accepted without effect, so that they don't end the program as bad options.
    if (!strcmp(a, "-c") || starts(a, "--dump")) return true;
    return cli_read_scriptopt(a, &o.scriptopt, &o.have_scriptopt);
}

cli_options read_command_line(int argc, char **argv)
{
    cli_options o;
    bool have_file = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // A lone dash counts as a file argument, not an option; sikvocli_main reads it as standard
        // input in batch mode.
        if (a[0] != '-' || a[1] == '\0') {
            // The first file argument wins, cut to 511 bytes. The separate flag is needed because
            // that argument may be the empty string, which still keeps a later one from taking its
            // place.
            if (!have_file) o.filearg = std::string(a).substr(0, 511);
            have_file = true;
        } else if (!read_option(a, o)) {
            fprintf(stderr, "Bad option: %s\n", a);
            usage(true);
        }
    }
    // -b, -t and -x count as one mode, so -b -t gives 1 + 0 + 0 and passes, while -b -r gives 1 +
    // 1 + 0 and is refused.
    int batchy = (o.batch || o.tool || o.exec) ? 1 : 0;
    if (batchy + o.run + o.makepkg > 1 || (o.makepkg && o.instpkg)) usage(true);
    if (o.help) usage(false);
    if (o.version) {
        logo(0);
        exit(0);
    }
    if (o.noplots) sikvo_set_no_plots();
    if ((batchy || o.run || o.makepkg || o.instpkg) && o.filearg.empty()) {
        printf("No filename given\n");
        usage(true);
    }
    return o;
}

void write_exec_pid()
{
    char *path = sikvo_make_dotpath("exec.pid");
    if (path == nullptr) return;
    FILE *fp = fopen(path, "w");
    if (fp != nullptr) {
        fprintf(fp, "%ld\n", (long) getpid());
        fclose(fp);
    }
    free(path);
}

// ---- the line dispatcher ----

void cli_quit(exec_state *s, int err);

// Called back while a command executes, to keep P.data in step with it. The result is nonzero only
// when the user declines to give up the open data set.
int cli_exec_callback(exec_state *s, void *ptr, int event)
{
    if (cli_refuse_gui_command(s) || cli_drop_package_report(s, ptr)) return 0;
    int ci = s->cmd ? s->cmd->ci : 0;
    if (ci == OPEN && event == 4) {
        // Asks only at a terminal and outside batch mode: with piped input the next command would
        // be eaten as the answer. End of input counts as a no.
        if (P.data.data_status && !P.batch && isatty(STDIN_FILENO)) {
            fputs("Opening a new data file closes the present one.  Proceed? (y/n) ", stderr);
            // a whole line, so that nothing of the reply is left for the prompt
            const char *reply = rl_gets("");
            if (reply == nullptr || (reply[0] != 'y' && reply[0] != 'Y')) {
                pputs(s->prn, "OK, staying with current data set\n");
                return 1;
            }
        }
        if (sikvo_looping()) s->cmd->opt |= OPT_P;
        cli_clear_data(s, (dataset_record *) ptr, P.data);
        return 0;
    }
    if (ci == OPEN && event == 19 && ptr != nullptr) cli_note_data_opened(P.data, ptr);
    if (ci == CLEAR && !(s->cmd->opt & OPT_F)) {
        // a script's clear has dropped the data
        P.data.data_status = 0;
        P.data.datafile.clear();
    }
    return 0;
}

void do_quit_message(exec_state *s, int err)
{
    if (sikvo_messages_on() && s->prn != nullptr) pputs(s->prn, err ? "Terminated on error\n" : "Done\n");
}

std::string own_program_path()
{
    // The link gives the absolute path of the running binary, which matters because g_spawn_sync
    // with G_SPAWN_DEFAULT doesn't search PATH.
    gchar *exe = g_file_read_link("/proc/self/exe", nullptr);
    std::string p = exe ? exe : "sikvocli";
    g_free(exe);
    return p;
}

// Runs the session log again in batch mode, its output into a file of
// the working directory; no shell sees the name.
void maybe_save_session_output()
{
    printf("The commands of this session are run again to make its output.\n");
    printf("type a filename to store output (enter to quit): ");
    fflush(stdout);
    char reply[1024];
    if (fgets(reply, sizeof reply, stdin) == nullptr) return;
    top_n_tail(reply, 0, nullptr);
    if (*reply == '\0' || !strcmp(reply, "q")) return;
    // Only the last component is kept, so a reply of ../x/out.txt is written as out.txt in the
    // working directory.
    gchar *base = g_path_get_basename(reply);
    std::string out = std::string(sikvo_workdir()) + base;
    g_free(base);
    printf("writing session output to %s\n", out.c_str());
    std::string prog = own_program_path();
    // The child runs with -b and so opens no session log; otherwise it would write to the very
    // file it reads.
    const char *argv[] = {prog.c_str(), "-b", P.cmdfile.c_str(), nullptr};
    gchar *text = nullptr;
    gint status = 1;
    if (g_spawn_sync(nullptr, (gchar **) argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &text,
                     nullptr, &status, nullptr)) {
        // The output is stored even if the child failed, but the command is shown only when the
        // write succeeded and the child ended with status 0.
        if (text != nullptr && sikvo_write_file_atomic(out.c_str(), text, strlen(text)) == 0 &&
            g_spawn_check_wait_status(status, nullptr)) {
            printf("%s -b \"%s\" > \"%s\"\n", prog.c_str(), P.cmdfile.c_str(), out.c_str());
        }
    }
    g_free(text);
}

// Ends a script or a session. In batch mode or from a script, clearing fb is what stops
// read_execute_loop, and an open session log is left for sikvocli_main to close. An interactive
// quit closes the log itself and offers to save the output.
void cli_quit(exec_state *s, int err)
{
    if (P.batch || P.runit > 0) {
        P.fb = nullptr;
        do_quit_message(s, err);
        return;
    }
    // Closed first, so that the log is complete before the rerun reads it, and set to null so that
    // the clean-up in sikvocli_main doesn't destroy it twice.
    sikvo_print_destroy(P.cmdprn);
    P.cmdprn = nullptr;
    if (s->cmd->opt & OPT_X) {
        sikvo_remove(P.cmdfile.c_str());
        return;
    }
    printf("commands saved as %s\n", P.cmdfile.c_str());
    maybe_save_session_output();
}

// The line names exactly the word "iconview" (a command of the GUI only).
bool is_iconview_line(const char *line)
{
    return starts(line, "iconview") && (line[8] == '\0' || isspace((unsigned char) line[8]));
}

// "name.show" and "name.free" on a saved object. Returns true when the
// line was such a command, with its result in *err; other lines are
// ordinary commands.
bool object_command(exec_state *s, int *err)
{
    return sikvo_object_command(s->line, s->prn, err) != 0;
}

// What the session log keeps of a run or include line: the command and
// the script's full path.
std::string script_log_line(const sikvo_cmd *cmd)
{
    if (cmd->param == nullptr) return "";
    char path[MAXLEN];
    if (get_full_filename(cmd->param, path, cmd->ci == INCLUDE ? OPT_I : OPT_S) != 0) {
        g_strlcpy(path, cmd->param, sizeof path);
    }
    return std::string(sikvo_command_word(cmd->ci)) + " \"" + path + "\"\n";
}

// Runs one parsed command. The cases here touch the state in P or need handling of the console's
// own; the rest goes straight to sikvo_cmd_exec.
int dispatch_line(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *cmd = s->cmd;
    switch (cmd->ci) {
    case CLEAR: {
        // The three options exclude each other. With OPT_F only the functions go and the data set
        // stays.
        int err = incompatible_options(cmd->opt, OPT_A | OPT_D | OPT_F);
        if (err) return err;
        if (cmd->opt & OPT_F) {
            sikvo_functions_cleanup();
            return 0;
        }
        return cli_clear_data(s, dset, P.data);
    }
    case DATASET:
        if (cmd->aux == 8) {
            int err = cli_clear_data(s, dset, P.data);
            pputs(s->prn, "Dataset cleared\n");
            return err;
        }
        return sikvo_cmd_exec(s, dset);
    case DELETE: {
        int renumbered = 0;
        int err = sikvo_delete_variables(cmd->list, cmd->param, cmd->opt, dset, &renumbered, s->prn);
        // A caught failure counts as success and uses up the catch flag.
        if (err && (cmd->flags & CMD_CATCH)) {
            cmd->flags &= ~CMD_CATCH;
            return 0;
        }
        if (!err && renumbered && !P.batch) {
            pputs(s->prn, "Take note: variables have been renumbered\n");
            maybe_list_series(dset, s->prn);
        }
        return err;
    }
    case HELP:
        return cli_help(cmd->param, cmd->parm2, cmd->opt, nullptr, s->prn);
    case NULLDATA: {
        // Checked before the clearing below, so a bad length leaves the present data set alone.
        if (cmd->order < 1) {
            sikvo_errmsg_set("Data series length count missing or invalid");
            return E_GENERIC;
        }
        cli_clear_data(s, dset, P.data);
        int err = open_nulldata(dset, P.data.data_status, cmd->order, cmd->opt, s->prn);
        if (!err) P.data.data_status = 1;
        return err;
    }
    case QUIT:
        // Cleared so that a quit inside an open if block leaves no pending state for the final
        // sikvo_if_state_check to report.
        sikvo_if_state_clear();
        cli_quit(s, 0);
        return 0;
    case INCLUDE:
    case RUN: {
        // the command record holds the file's own commands afterwards
        std::string logged = script_log_line(cmd);
        // Raised during the run, so that a quit meanwhile neither closes the log nor asks
        // questions, and script lines aren't recorded one by one. The run line itself is logged
        // instead, after success.
        P.runit++;
        int err = sikvo_cmd_exec(s, dset);
        P.runit--;
        if (!err && !logged.empty()) pputs(P.cmdprn, logged.c_str());
        return err;
    }
    default:
        return sikvo_cmd_exec(s, dset);
    }
}

// Executes one complete line, already joined and converted. It is offered in this order to the
// function being defined, to the object commands, to the loop being collected and to
// dispatch_line. The result is 0 also for blank lines and for parse errors that the command's
// catch flag absorbs.
int cli_exec_line(exec_state *s, dataset_record *dset)
{
    char *line = s->line;
    bool from_script = P.batch || P.runit > 0;
    // Comes before the blank test, so that blank lines inside a definition reach
    // sikvo_function_append_line too.
    if (sikvo_compiling_function()) {
        int err = sikvo_function_append_line(s);
        if (!err) pprintf(P.cmdprn, "%s\n", line);
        return err;
    }
    if (string_is_blank(line)) return 0;
    // the lines of a foreign or mpi block go to their program as written
    if (!sikvo_compiling_loop() && !s->in_comment && s->cmd->context == 0 && sikvo_if_state_true()) {
        int err = 0;
        if (is_iconview_line(line)) return 0;
        if (object_command(s, &err)) return err;
    }
    sikvo_set_batch_mode(P.batch);
    bool collecting = sikvo_compiling_loop();
    // Lines of a loop being collected are stored, not executed, so the full parse is skipped for
    // them.
    int err = collecting ? get_command_index(s, LOOP, nullptr) : parse_command_line(s, dset, nullptr);
    if (err) {
        sikvo_exec_state_uncomment(s);
        sikvo_echo_command(s->cmd, line, s->prn);
        if (s->cmd->flags & CMD_CATCH) {
            set_sikvo_errno(err);
            errmsg(err, s->prn);
            return 0;
        }
        return err;
    }
    sikvo_exec_state_transcribe_flags(s, s->cmd);
    // A negative index means there is nothing to execute. A comment read in batch mode is echoed
    // from linebak, as it stood in the input.
    if (s->cmd->ci < 0 && !collecting) {
        if (P.batch && sikvo_echo_on() && s->cmd->ci == CMD_COMMENT && !P.linebak.empty()) {
            pprintf(s->prn, "%s\n", P.linebak.c_str());
        }
        return 0;
    }
    // The line that opens a loop and those after it are stored one by one. Once
    // sikvo_execute_loop() reports that the loop is ready, it is run as a whole from here.
    if (collecting || s->cmd->ci == LOOP) {
        if (!collecting && !from_script) {
            pputs(s->prn, "Enter commands for loop.  Type 'endloop' to get out\n");
        }
        if (sikvo_echo_on() && from_script) {
            pprintf(s->prn, collecting ? "> %s\n" : "? %s\n", line);
        }
        err = sikvo_loop_append_line(s, dset);
        if (!err && !from_script) pprintf(P.cmdprn, "%s\n", line);
        if (!err && sikvo_execute_loop()) err = sikvo_loop_exec(s, dset);
        return err;
    }
    if (sikvo_echo_on() && !(s->flags & QUIET_FIRST) && from_script) {
        sikvo_echo_command(s->cmd, line, s->prn);
    }
    check_for_loop_only_options(s->cmd->ci, s->cmd->opt, s->prn);
    sikvo_exec_state_set_callback(s, cli_exec_callback, 0);
    // Copied now, since a run or include overwrites the command record during dispatch.
    int ci = s->cmd->ci;
    err = dispatch_line(s, dset);
    // Left out are quit, whose handler may have closed the log; run and include, which
    // dispatch_line logs with the full path; and the lines of scripts.
    if (!err && ci != QUIT && ci != RUN && ci != INCLUDE && !from_script && sikvo_echo_on()) {
        sikvo_record_command(s->cmd, line, P.cmdprn);
    }
    return err;
}

// ---- the read-execute loop ----

// A line in the locale's encoding is converted to UTF-8; one that cannot
// be converted gets a note and runs as it is.
void line_to_utf8(char *line, PRN *prn)
{
    if (g_utf8_validate(line, -1, nullptr)) return;
    gchar *conv = g_locale_to_utf8(line, -1, nullptr, nullptr, nullptr);
    // The converted text may be longer than the input. If it doesn't fit into MAXLINE bytes with
    // its terminator, the line stays as it was and gets the same note.
    if (conv != nullptr && strlen(conv) < MAXLINE) strcpy(line, conv);
    else pputs(prn, "Couldn't convert input to UTF-8\n");
    g_free(conv);
}

// The next line into s->line; false at end of input.
bool read_line(exec_state *s, int *err)
{
    char *line = s->line;
    if (P.batch) {
        if (P.fb == nullptr || fgets(line, MAXLINE, P.fb) == nullptr) return false;
        size_t n = strlen(line);
        // A full buffer without a newline means that fgets stopped early; the rest of the line
        // would otherwise be executed as the next command.
        if (n == MAXLINE - 1 && line[n - 1] != '\n') {
            sikvo_errmsg_set("The line is too long");
            *err = ERR_LINE_TOO_LONG;
            return false;
        }
        P.linebak = line;
        while (!P.linebak.empty() && isspace((unsigned char) P.linebak.back())) P.linebak.pop_back();
        return true;
    }
    const char *prompt = (s->flags & PROMPT_WANTED) ? "$ " :
        (sikvo_compiling_function() || sikvo_compiling_loop()) ? "> " : "? ";
    const char *got = rl_gets(prompt);
    if (got == nullptr) {
        // End of input at the prompt becomes a quit command, so it takes the same way through
        // cli_quit as a typed one.
        strcpy(line, "quit");
        return true;
    }
    // Two bytes are set aside for the newline and the terminator added below.
    if (strlen(got) > MAXLINE - 2) {
        sikvo_errmsg_set("The line is too long");
        *err = ERR_LINE_TOO_LONG;
        return false;
    }
    snprintf(line, MAXLINE, "%s\n", got);
    return true;
}

// Joins continuation lines onto s->line.
int join_continuations(exec_state *s)
{
    char *line = s->line;
    if (s->in_comment || starts(line, "quit")) return 0;
    // The text is meant for another program, so the line is only stripped at its end and nothing
    // is joined to it.
    if (s->cmd->context == FOREIGN || s->cmd->context == MPI || sikvo_compiling_python(line)) {
        tailstrip(line);
        return 0;
    }
    int err = 0;
    std::unique_ptr<char[]> more(new char[MAXLINE]);
    while (top_n_tail(line, MAXLINE, &err) && !err) {
        const char *next = nullptr;
        if (P.batch) {
            next = (P.fb && fgets(more.get(), MAXLINE, P.fb)) ? more.get() : nullptr;
        } else {
            next = rl_gets("> ");
        }
        // Input ended where a continuation was due: what has been joined so far is executed.
        if (next == nullptr) break;
        // The sum may be at most MAXLINE - 1, which leaves one byte for the terminator.
        if (strlen(line) + strlen(next) >= MAXLINE) {
            sikvo_errmsg_set("The line is too long");
            return ERR_LINE_TOO_LONG;
        }
        strcat(line, next);
        compress_spaces(line);
    }
    return err;
}

void halt(const std::string &last)
{
    cli_print_halt("sikvocli", last);
    exit(1);
}

// Reads, joins, converts and executes until a quit, or until cli_quit clears fb. Errors are shown
// in both modes. Interactively they are then forgotten; in batch mode a fatal one ends the process
// on the next pass, while others let the input go on. A line that is too long ends the loop in
// either mode.
int read_execute_loop(exec_state *s)
{
    int err = 0;
    std::string last;
    while (s->cmd->ci != QUIT && P.fb != nullptr) {
        // err can be nonzero here only in batch mode. last still holds the failed line, because
        // the next one hasn't been read.
        if (err && sikvo_error_is_fatal(err)) halt(last);
        err = 0;
        if (!read_line(s, &err)) {
            if (err) {
                errmsg(err, P.prn);
                return err;
            }
            sikvo_exec_state_uncomment(s);
            if (sikvo_compiling_loop()) sikvo_abort_compiling_loop();
            // the end of the input quits without a quit line being echoed
            s->cmd->ci = QUIT;
            s->cmd->opt = 0;
            cli_quit(s, 0);
            err = sikvo_if_state_check(0);
            if (err) errmsg(err, P.prn);
            break;
        }
        err = join_continuations(s);
        if (err) {
            errmsg(err, P.prn);
            return err;
        }
        line_to_utf8(s->line, P.prn);
        last = s->line;
        while (!last.empty() && isspace((unsigned char) last.back())) last.pop_back();
        err = cli_exec_line(s, P.dset);
        if (err) {
            errmsg(err, P.prn);
            if (!P.batch) err = 0;
        }
    }
    return err;
}

// Handles a file named without a mode option. For a script it only hands the name back through
// script, and sikvocli_main runs it later. Data that can't be opened ends the program with status
// 1.
int open_data_argument(exec_state *s, const std::string &arg, std::string &script)
{
    // a script runs as with -r; everything else is opened as data
    if (has_suffix(arg.c_str(), ".inp")) {
        script = arg;
        return 0;
    }
    // Quoted when it has a space, so that the name stays one argument: my data.csv becomes open
    // "my data.csv".
    std::string line = "open " + (arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg);
    g_strlcpy(s->line, line.c_str(), MAXLINE);
    int err = parse_command_line(s, P.dset, nullptr);
    sikvo_exec_state_set_callback(s, cli_exec_callback, 0);
    if (!err) err = sikvo_cmd_exec(s, P.dset);
    if (err) {
        errmsg(err, P.prn);
        if (err == ERR_FILE_OPEN) show_paths();
        exit(1);
    }
    P.data.data_status = 1;
    pprintf(P.cmdprn, "open %s\n", arg.c_str());
    return 0;
}

void banner(const cli_options &o, pkg_mode pkg)
{
    if (o.exec) {
        char buf[64];
        printf("sikvo %s %s\n\n", SIKVO_VERSION, print_time(buf));
    } else if (!o.tool && pkg == PKG_NONE) {
        bool quiet = o.quiet || P.batch_stdin;
        logo(quiet);
        if (!quiet) session_time(nullptr);
    }
}

// Builds the package command as text and sends it through cli_exec_line like a typed line. The
// file name can't be empty, as read_command_line has refused that.
int package_line(exec_state *s, pkg_mode pkg, const cli_options &o, const std::string &script)
{
    std::string line;
    if (pkg == PKG_MAKE) {
        // the package goes beside the script as the user named it, not
        // into the working folder that a relative name would mean there
        std::string path = script;
        if (!g_path_is_absolute(path.c_str())) {
            gchar *cwd = g_get_current_dir();
            gchar *full = g_build_filename(cwd, path.c_str(), nullptr);
            path = full;
            g_free(full);
            g_free(cwd);
        }
        char spk[MAXLEN];
        // With the current directory /work, the script pkg/foo.inp gives makepkg
        // /work/pkg/foo.spk.
        switch_ext(spk, path.c_str(), "spk");
        line = std::string("makepkg ") + spk;
    } else {
        const std::string &f = o.filearg;
        // a path, an existing file or a package file name installs locally
        bool local = f.find('/') != std::string::npos || g_file_test(f.c_str(), G_FILE_TEST_EXISTS) ||
            has_suffix(f.c_str(), ".spk") || has_suffix(f.c_str(), ".zip") ||
            !isalpha((unsigned char) f[0]) || (f.size() > 1 && f[1] == ':');
        line = "pkg install " + f + (local ? " --local" : "");
    }
    g_strlcpy(s->line, line.c_str(), MAXLINE);
    int err = cli_exec_line(s, P.dset);
    if (err) errmsg(err, P.prn);
    return err;
}

} // namespace

// Sets up the library, the output, the log and the command state, then runs the script if there is
// one, reads commands while fb is set, and handles the package last. An error still standing at
// the end gives exit status 1.
int sikvocli_main(int argc, char **argv)
{
    cli_locale_startup();
    if (getenv("CLI_DEBUG")) set_windebug(2);

    P.dset = datainfo_new();
    if (P.dset == nullptr) {
        fputs("Out of memory!\n", stderr);
        return 1;
    }
    cli_options o = read_command_line(argc, argv);
    pkg_mode pkg = PKG_NONE;
    std::string script;
    P.batch = o.batch || o.tool || o.exec;
    P.gui_exec = o.exec;
    if (o.tool) sikvo_set_tool_mode();
    if (P.batch) {
        if (o.filearg == "-") P.batch_stdin = true;
        else script = o.filearg;
    } else if (o.makepkg || o.instpkg) {
        P.batch = true;
        pkg = o.makepkg ? PKG_MAKE : PKG_INSTALL;
        if (o.makepkg) script = o.filearg;
    } else if (o.run) {
        P.runit = 1;
        script = o.filearg;
    }
    force_language(o.english ? 1 : 0);
    libsikvo_init();
    banner(o, pkg);

    int err = 0;
    P.prn = sikvo_print_new(SIKVO_PRINT_STDOUT, &err);
    // The exec state below points to this buffer, so whatever is written here is the line that
    // cli_exec_line executes.
    std::unique_ptr<char[]> line(new char[MAXLINE]());
    win32_cli_read_rc();
    // A first session finds no working directory yet, and a script's
    // files go there too.
    g_mkdir_with_parents(sikvo_workdir(), 0755);
    if (!P.batch) {
        P.cmdfile = std::string(sikvo_workdir()) + "session.inp";
        P.cmdprn = sikvo_print_new_with_filename(P.cmdfile.c_str(), &err);
        if (P.cmdprn == nullptr) {
            errmsg(err ? err : ERR_FILE_OPEN, P.prn);
            return 1;
        }
    }
    P.model = allocate_working_model();
    sikvo_cmd cmd;
    sikvo_cmd_init(&cmd);
    exec_state state;
    sikvo_exec_state_init(&state, 0, line.get(), &cmd, P.model, P.prn);
    if (!P.batch && !o.run && !o.filearg.empty()) open_data_argument(&state, o.filearg, script);
    if (P.data.data_status) list_series(P.dset, 0, P.prn);
    if (o.have_scriptopt && std::isfinite(o.scriptopt)) {
        sikvo_scalar_add("scriptopt", o.scriptopt);
        sikvo_error_clear();
    }
    if (!P.batch) {
        char *help = helpfile_path(0, 1, 0);
        if (help != nullptr && g_file_test(help, G_FILE_TEST_IS_REGULAR)) {
            printf("\n\"help\" gives a list of commands\n");
        } else {
            printf("help file %s is not accessible\n", help ? help : "");
            show_paths();
        }
        free(help);
        P.fb = stdin;
        if (script.empty() && !P.data.data_status) printf("Type \"open filename\" to open a data set\n");
    } else if (P.batch_stdin) {
        // For a batch script fb stays null instead: the file is executed through the single run
        // line below and read_execute_loop is skipped.
        P.fb = stdin;
    }
    if (o.exec) {
        // the program that started us shows our output as it comes
        setvbuf(stdout, nullptr, _IOLBF, 0);
        write_exec_pid();
    }
    initialize_readline(P.dset);

    int runit_before = P.runit;
    P.runit = 0;
    bool halted = false;   // the script stopped on an error with nothing to read after it
    if (!script.empty() && pkg != PKG_INSTALL) {
        g_strlcpy(line.get(), cli_run_line(script).c_str(), MAXLINE);
        // The run line is made here, not typed by the user, so -x runs don't echo it. The flag is
        // dropped again whatever the result.
        if (o.exec) state.flags |= QUIET_FIRST;
        err = cli_exec_line(&state, P.dset);
        state.flags &= ~QUIET_FIRST;
        if (err) {
            const char *w = errmsg_get_with_default(err);
            std::string why = w != nullptr ? w : "";
            errmsg(err, P.prn);
            if (P.fb == nullptr) {
                // whoever ran us may read only the error stream
                if (P.batch) cli_print_script_halt("sikvocli", why);
                halted = true;
            }
        }
    }
    (void) runit_before;
    // A halt skips the final if check, the package step and the closing message. With -r a failed
    // script still leads on to the prompt, since fb is set.
    if (!halted) {
        if (cmd.ci != QUIT && P.fb != nullptr) err = read_execute_loop(&state);
        if (!err) {
            err = sikvo_if_state_check(0);
            if (err) errmsg(err, P.prn);
        }
        if (!err && pkg != PKG_NONE) err = package_line(&state, pkg, o, script);
        else if (!err && P.batch && !P.batch_stdin) do_quit_message(&state, 0);
    }

    destroy_working_model(P.model);
    destroy_dataset(P.dset);
    sikvo_exec_state_destroy(&state);
    sikvo_cmd_free(&cmd);
    sikvo_print_destroy(P.cmdprn);
    sikvo_print_destroy(P.prn);
    libsikvo_cleanup();
    return err ? 1 : 0;
}
