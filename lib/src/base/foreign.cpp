// Outside programs: their paths, the program files written for them, and
// running them without a shell while their output is collected.
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/datafiles.h"
#include "sikvo/print.h"
#include "base_internal.h"

namespace {

// Finds the outside programs, writes scripts for them to temporary files and runs commands,
// reporting failures through the error text and a returned code. Path getters use the configured
// path, or a plain program name when it is null or empty. Command lines are split into arguments
// by run_and_wait and then join the ready-made argument lists in run_argv, which checks the
// program, waits for it and judges its exit status. The public functions differ mainly in what
// they do with the output.
const char *path_or(const char *set, const char *deflt)
{
    return (set != nullptr && *set != '\0') ? set : deflt;
}

const char *foreign_suffix(int lang)
{
    switch (lang) {
    case 1: return ".R";
    case 2: return ".ox";
    case 3: return ".m";
    case 4: return ".do";
    case 5: return ".py";
    case 6: return ".jl";
    default: return ".txt";
    }
}

// Splits a command line into its arguments; NULL (message set) on error.
gchar **command_argv(const char *cmdline)
{
    gchar **argv = nullptr;
    GError *gerr = nullptr;
    // Quotes are honoured as in a shell, so "a b" c gives two arguments, but variables, pipes and
    // redirections are not interpreted. An empty command line is an error too.
    if (!g_shell_parse_argv(cmdline, nullptr, &argv, &gerr)) {
        sikvo_errmsg_sprintf("%s", gerr != nullptr ? gerr->message : "bad command line");
        g_clear_error(&gerr);
        return nullptr;
    }
    return argv;
}

// The program named by argv[0]: as given when it has a path, else looked
// for in PATH.
bool program_exists(const char *prog)
{
    if (strchr(prog, G_DIR_SEPARATOR) != nullptr) {
        return g_file_test(prog, G_FILE_TEST_IS_EXECUTABLE);
    }
    gchar *found = g_find_program_in_path(prog);
    bool ok = found != nullptr;
    g_free(found);
    return ok;
}

// A null out discards the program's output; otherwise it receives standard output followed by
// standard error, not interleaved as they were written. It is left untouched if the program can't
// be found or started.
int run_argv(const char *const *argv, const char *workdir, std::string *out)
{
    if (argv == nullptr || argv[0] == nullptr || !program_exists(argv[0])) {
        sikvo_errmsg_sprintf("%s: not found", argv != nullptr && argv[0] != nullptr ? argv[0] : "");
        return ERR_EXTERNAL;
    }
    gchar *sout = nullptr, *serr = nullptr;
    int status = 0;
    GError *gerr = nullptr;
    // Lets a bare name be started from PATH, in keeping with the lookup in program_exists.
    GSpawnFlags flags = G_SPAWN_SEARCH_PATH;
    // GLib does not allow these flags together with pointers for collecting the output, so the
    // flags and the pointers below must both depend on out.
    if (out == nullptr) {
        flags = (GSpawnFlags) (flags | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    }
    gboolean ok = g_spawn_sync(workdir, (gchar **) argv, nullptr, flags, nullptr, nullptr,
                               out != nullptr ? &sout : nullptr, out != nullptr ? &serr : nullptr,
                               &status, &gerr);
    if (!ok) {
        sikvo_errmsg_sprintf("%s", gerr != nullptr ? gerr->message : "could not run program");
        g_clear_error(&gerr);
        return ERR_EXTERNAL;
    }
    // The output is handed over before the exit status is judged, so a failing program's own
    // messages still reach the caller.
    if (out != nullptr) {
        *out = std::string(sout != nullptr ? sout : "") + (serr != nullptr ? serr : "");
    }
    g_free(sout);
    g_free(serr);
    // A non-zero exit code and death by a signal both count as failure. On Unix status is the raw
    // wait status, so exit code 1 is shown as 256.
    if (!g_spawn_check_exit_status(status, nullptr)) {
        sikvo_errmsg_sprintf("The program ended with an error (status %d)", status);
        return ERR_EXTERNAL;
    }
    return 0;
}

int run_and_wait(const char *cmdline, const char *workdir, std::string *out)
{
    gchar **argv = command_argv(cmdline);
    if (argv == nullptr) {
        return ERR_INVALID_ARG;
    }
    int err = run_argv(argv, workdir, out);
    g_strfreev(argv);
    return err;
}

} // namespace

const char *sikvo_oxl_path(void) { return path_or(sikvo_get_paths()->oxlpath, "oxl"); }
const char *sikvo_octave_path(void) { return path_or(sikvo_get_paths()->octpath, "octave"); }
const char *sikvo_python_path(void) { return path_or(sikvo_get_paths()->pypath, "python3"); }
const char *sikvo_julia_path(void) { return path_or(sikvo_get_paths()->jlpath, "julia"); }
const char *sikvo_stata_path(void) { return path_or(sikvo_get_paths()->statapath, "stata"); }
const char *sikvo_rbin_path(void) { return path_or(sikvo_get_paths()->rbinpath, "R"); }
const char *sikvo_mpiexec_path(void) { return path_or(sikvo_get_paths()->mpiexec, "mpiexec"); }
// Has no default, so the setting is returned as it stands, even if empty.
const char *sikvo_mpi_hosts_path(void) { return sikvo_get_paths()->mpi_hosts; }

// On success *pfname is a GLib string that the caller frees with g_free, and the file is left for
// the caller to remove. On failure *pfname is not changed.
int write_sikvo_foreign_script(const char *text, int lang, sikvo_opt opt,
                               const struct dataset_record_ *dset, char **pfname)
{
    if (text == nullptr || pfname == nullptr) {
        return ERR_INVALID_ARG;
    }
    // The directory and the file are open to the user alone, since a script can carry the user's
    // data.
    g_mkdir_with_parents(sikvo_dotdir(), 0700);
    std::string program = text;
    if (lang == 1 && (opt & OPT_D)) {
        // R is sent the data: the program starts by reading them
        char *withdata = nullptr;
        int err = R_program_with_data(text, dset, opt, &withdata);
        if (err) {
            return err;
        }
        program = withdata;
        g_free(withdata);
    }
    // From here text points into program, which must therefore outlive the write below.
    text = program.c_str();
    // The X's are replaced in place by a unique string and the suffix is kept, so language 5 gives
    // a name ending in .py. No separator is added after the directory.
    std::string tmpl = std::string(sikvo_dotdir()) + "foreign_XXXXXX" + foreign_suffix(lang);
    gchar *path = g_strdup(tmpl.c_str());
    int fd = g_mkstemp_full(path, O_RDWR, 0600);
    if (fd < 0) {
        sikvo_errmsg_sprintf("Couldn't write %s", path);
        g_free(path);
        return ERR_FILE_OPEN;
    }
    size_t n = strlen(text);
    // A short write counts as failure, and the partial file is removed so that no truncated
    // program can be run.
    bool ok = write(fd, text, n) == (ssize_t) n;
    close(fd);
    if (!ok) {
        g_remove(path);
        g_free(path);
        sikvo_errmsg_set("Couldn't write the program file");
        return ERR_FILE_OPEN;
    }
    *pfname = path;
    return 0;
}

// Nothing here is tied to one platform despite the name. Whatever was collected is printed even
// when the run fails.
int sikvo_win32_pipe_output(const char *cmdline, const char *workdir, PRN *prn)
{
    std::string out;
    int err = run_and_wait(cmdline, workdir, &out);
    pputs(prn, out.c_str());
    return err;
}

// Waits for the program to end and throws away its output, so the return code also covers its exit
// status.
int sikvo_spawn(const char *cmdline)
{
    return run_and_wait(cmdline, nullptr, nullptr);
}

// When out is given it always receives a new string to free with g_free, an empty one if the
// program never started.
int sikvo_run_argv(const char *const *argv, const char *workdir, char **out)
{
    std::string text;
    int err = run_argv(argv, workdir, out != nullptr ? &text : nullptr);
    if (out != nullptr) {
        *out = g_strdup(text.c_str());
    }
    return err;
}
