// Pieces shared by sikvocli and sikvompi.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_shared.h"
#include "sikvo/bundle.h"

void cli_locale_startup(void)
{
    win32_set_sikvodir();
    setlocale(LC_ALL, "");
    sikvo_setenv("LC_NUMERIC", "");
    setlocale(LC_NUMERIC, "");
    reset_local_decpoint();
}

bool cli_option_is(const char *arg, const char *s, const char *l, bool prefix)
{
    return !strcmp(arg, s) || !strcmp(arg, l) || (prefix && !strncmp(arg, l, strlen(l)));
}

bool cli_read_scriptopt(const char *arg, double *x, bool *given)
{
    static const char prefix[] = "--scriptopt=";
    if (strncmp(arg, prefix, sizeof prefix - 1) != 0) return false;
    sikvo_push_c_numeric_locale();
    *x = atof(arg + sizeof prefix - 1);
    sikvo_pop_c_numeric_locale();
    *given = true;
    return true;
}

int cli_clear_data(exec_state *s, dataset_record *dset, cli_data &d)
{
    int err = 0;
    const sikvo_opt opt = s->cmd->opt;
    const bool clear = s->cmd->ci == CLEAR;
    bool unload = clear && (opt & OPT_A);
    // saved models and other objects go with the data, unless asked to stay
    bool keep = clear ? (opt & OPT_D) != 0 : ((opt & OPT_P) != 0 || csv_open_needs_matrix(opt));
    if (dset != nullptr && dset->Z != nullptr) {
        err = restore_full_sample(dset, nullptr);
        free_Z(dset);
    }
    if (dset != nullptr) clear_datainfo(dset, 0);
    d.data_status = 0;
    d.datafile.clear();
    clear_model(s->pmod);
    if (unload) sikvo_functions_cleanup();
    libsikvo_session_cleanup(keep ? 1 : 0);
    set_model_count(0);
    sikvo_cmd_destroy_context(s->cmd);
    return err;
}

bool cli_drop_package_report(exec_state *s, void *ptr)
{
    if (s->cmd == nullptr || s->cmd->ci != PKG || ptr == nullptr) return false;
    sikvo_bundle_destroy(static_cast<sikvo_bundle *>(ptr));
    return true;
}

bool cli_refuse_gui_command(exec_state *s)
{
    int ci = s->cmd ? s->cmd->ci : 0;
    if (ci != MODELTAB && ci != GRAPHPG) return false;
    pprintf(s->prn, "%s: command not available\n", sikvo_command_word(ci));
    return true;
}

void cli_note_data_opened(cli_data &d, const void *name)
{
    const char *s = (const char *) name;
    if (s != nullptr && *s) d.datafile = std::string(s).substr(0, MAXLEN - 1);
    d.data_status = 1;
}

std::string cli_run_line(const std::string &script)
{
    return script.find(' ') != std::string::npos ? "run \"" + script + "\"" : "run " + script;
}

// The note goes out in one write: under an MPI launcher the job may be torn
// down right after it, and a note split over several writes can lose its tail.
static void put_halt_note(const char *prog, const std::string &rest)
{
    std::string note = std::string("\n") + prog + ": error executing script: halting\n" + rest;
    fputs(note.c_str(), stderr);
    fflush(stderr);
}

void cli_print_halt(const char *prog, const std::string &last)
{
    std::string rest;
    const char *el = get_parser_errline();
    if (el != nullptr && *el && last != el) rest += std::string("> ") + el + "\n";
    if (!last.empty()) rest += "> " + last + "\n";
    put_halt_note(prog, rest);
}

// Whether standard output and standard error go to one place (a
// terminal, or a file both were sent to): the reason printed on the one
// is then not repeated on the other.
static bool streams_meet(void)
{
    struct stat out, err;
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

void cli_print_script_halt(const char *prog, const std::string &why)
{
    std::string rest = streams_meet() ? std::string() : why;
    if (!rest.empty() && rest.back() != '\n') rest += "\n";
    put_halt_note(prog, rest);
}
