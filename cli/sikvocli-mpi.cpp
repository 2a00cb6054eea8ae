// The MPI batch runner: every process of the job runs the same script;
// the core, told the rank and the number of processes, gives the script
// its rank-dependent behaviour and the operations between processes.
// Any error ends the whole job.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <mpi.h>

#include "cli_shared.h"
#include "sikvocli-mpi.h"

namespace {

// Runs one script in every process of an MPI job. sikvompi_main starts MPI, records rank and size
// in the shared state P, reads the options and lets startup_core give the core its MPI wrappers
// and open the printer. The script then goes in as a single "run" line through mpi_exec_line,
// whose callback keeps P.data current. Fatal errors leave through mpi_exit, which aborts all the
// processes; help, version and a normal end leave through MPI_Finalize.
struct mpi_program {
    int rank = 0;
    int nprocs = 1;
    bool quiet = false;
    cli_data data;
    PRN *prn = nullptr;            // the console, owned
    dataset_record *dset = nullptr;
    MODEL *model = nullptr;
};

mpi_program P;

struct mpi_options {
    bool help = false, version = false, quiet = false, english = false, single_rng = false;
    bool fault = false;
    bool have_scriptopt = false;
    double scriptopt = NAN;
    std::string script;
};

// Ends every process of the job with status 1; what was printed so far
// is not lost.
[[noreturn]] void mpi_exit()
{
    fflush(stdout);
    fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
    // Not expected to be reached, but it keeps the noreturn promise should MPI_Abort return.
    exit(1);
}

[[noreturn]] void noalloc()
{
    fputs("Out of memory!\n", stderr);
    mpi_exit();
}

// With fault the whole job is aborted with status 1; without it, MPI is shut down in order and the
// status is 0. Either way MPI must already be initialized.
[[noreturn]] void usage(bool fault)
{
    printf("sikvompi %s\n", SIKVO_VERSION);
    printf("%s",
           "This program should be run under mpiexec, and requires the name of a\n"
           "script file as argument.\n");
    printf("%s",
           "Options:\n"
           " -h or --help        Print this info and exit.\n"
           " -v or --version     Print version info and exit.\n"
           " -q or --quiet       Don't print logo on start-up.\n"
           " -e or --english     Force use of English rather than translation.\n"
           " -s or --single-rng  Use a single RNG, not one per process.\n");
    printf(" --scriptopt=<value> sets a scalar value, accessible to a script\n"
           " under the name \"scriptopt\"\n\n");
    if (fault) mpi_exit();
    fflush(stdout);
    MPI_Finalize();
    exit(0);
}

void version()
{
    int major = 0, minor = 0;
    MPI_Get_version(&major, &minor);
    printf("sikvompi %s (MPI %d.%d)\n", SIKVO_VERSION, major, minor);
    printf("Copyright the sikvo authors.\n"
           "No licence is granted yet and there is no warranty: see the file COPYING.\n");
    fflush(stdout);
    MPI_Finalize();
    exit(0);
}

// One option into o; false for a bad one.
bool read_option(const char *a, mpi_options &o)
{
    // Each row ties an option's two spellings to the member it sets. With prefix true, longer
    // words that begin with the long form pass too, so "--english=1" counts as --english.
    struct flag { const char *s, *l; bool prefix; bool mpi_options::*field; };
    static const flag flags[] = {
        {"-h", "--help", false, &mpi_options::help}, {"-v", "--version", false, &mpi_options::version},
        {"-q", "--quiet", false, &mpi_options::quiet}, {"-e", "--english", true, &mpi_options::english},
        {"-s", "--single-rng", false, &mpi_options::single_rng},
    };
    for (const auto &f : flags) {
        if (cli_option_is(a, f.s, f.l, f.prefix)) {
            o.*f.field = true;
            return true;
        }
    }
    return cli_read_scriptopt(a, &o.scriptopt, &o.have_scriptopt);
}

// Parsing stops at a bad option; the first other argument is the script.
mpi_options read_command_line(int argc, char **argv)
{
    mpi_options o;
    for (int i = 1; i < argc && !o.fault; i++) {
        const char *a = argv[i];
        if (a[0] == '-') {
            o.fault = !read_option(a, o);
        } else if (o.script.empty()) {
            // Cut to 511 characters; further arguments without a dash are ignored once a script is
            // named.
            o.script = std::string(a).substr(0, 511);
        }
    }
    // A bad option wins over help and version: "-h -x" ends as a fault, while "-h" alone ends with
    // status 0.
    if (o.fault || (o.script.empty() && !o.help && !o.version)) usage(true);
    if (o.help) usage(false);
    if (o.version) version();
    return o;
}

// ---- the transport the core uses ----

MPI_Op mpi_op(int op)
{
    switch (op) {
    case SIKVO_MPI_PROD: return MPI_PROD;
    case SIKVO_MPI_MAX: return MPI_MAX;
    case SIKVO_MPI_MIN: return MPI_MIN;
    default: return MPI_SUM;
    }
}

int op_barrier(void)
{
    return MPI_Barrier(MPI_COMM_WORLD);
}

// Sent as plain bytes, without conversion, so all processes must share one data representation.
// Every process has to call it with the same root and size.
int op_bcast(void *buf, int nbytes, int root)
{
    return MPI_Bcast(buf, nbytes, MPI_BYTE, root, MPI_COMM_WORLD);
}

int op_reduce(const double *in, double *out, int n, int op, int root)
{
    return MPI_Reduce(in, out, n, MPI_DOUBLE, mpi_op(op), root, MPI_COMM_WORLD);
}

int op_allreduce(const double *in, double *out, int n, int op)
{
    return MPI_Allreduce(in, out, n, MPI_DOUBLE, mpi_op(op), MPI_COMM_WORLD);
}

int op_send(const void *buf, int nbytes, int dest, int tag)
{
    return MPI_Send(buf, nbytes, MPI_BYTE, dest, tag, MPI_COMM_WORLD);
}

// The receiver need not know the size beforehand: the probe waits for a matching message and
// reports its length, and a buffer of that length is allocated for the caller. An empty message
// still gets one byte, so a null pointer can only mean that memory ran out.
int op_recv(void **buf, int *nbytes, int src, int tag)
{
    MPI_Status st;
    int rc = MPI_Probe(src, tag, MPI_COMM_WORLD, &st);
    if (rc == MPI_SUCCESS) rc = MPI_Get_count(&st, MPI_BYTE, nbytes);
    if (rc != MPI_SUCCESS) return rc;
    *buf = malloc(*nbytes > 0 ? (size_t) *nbytes : 1);
    if (*buf == nullptr) noalloc();
    return MPI_Recv(*buf, *nbytes, MPI_BYTE, src, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

void register_transport()
{
    // Filled by position, so the order must match the fields of sikvo_mpi_ops. It is static
    // because the core is handed its address, not a copy made here.
    static const sikvo_mpi_ops ops = {op_barrier, op_bcast, op_reduce, op_allreduce, op_send, op_recv};
    sikvo_mpi_set_ops(&ops);
}

// ---- running the script ----

int mpi_exec_callback(exec_state *s, void *ptr, int event)
{
    // These two are dealt with first because ptr changes its meaning with the command and event: a
    // package report here, a data set or a file name further down.
    if (cli_refuse_gui_command(s) || cli_drop_package_report(s, ptr)) return 0;
    int ci = s->cmd ? s->cmd->ci : 0;
    if (ci == OPEN && event == 4) {
        cli_clear_data(s, (dataset_record *) ptr, P.data);
    } else if (ci == OPEN && event == 19) {
        cli_note_data_opened(P.data, ptr);
    }
    return 0;
}

// Parses and executes the line held in s. On a parse error nothing is executed and the error code
// goes back to the caller. The callback is set before execution so that data opened or cleared by
// the script reaches P.data.
int mpi_exec_line(exec_state *s, dataset_record *dset)
{
    sikvo_set_batch_mode(1);
    int err = parse_command_line(s, dset, nullptr);
    if (err) {
        sikvo_exec_state_uncomment(s);
        return err;
    }
    sikvo_exec_state_transcribe_flags(s, s->cmd);
    if (sikvo_echo_on() && !(s->flags & QUIET_FIRST)) sikvo_echo_command(s->cmd, s->line, s->prn);
    sikvo_exec_state_set_callback(s, mpi_exec_callback, 0);
    return sikvo_cmd_exec(s, dset);
}

// The line a script failed on, as the core's message quotes it ("> ..."),
// else the line this program ran.
std::string failed_line(const std::string &ran)
{
    std::string msg = sikvo_errmsg_get();
    size_t at = msg.rfind("\n> ");
    // Steps over the newline so that both forms leave at on the ">". For "Bad\n> y = x\nmore", at
    // becomes 4 and end 11, and the 5 characters from 6 give "y = x".
    if (at != std::string::npos) at++;
    else if (msg.rfind("> ", 0) == 0) at = 0;
    if (at == std::string::npos) return ran;
    size_t end = msg.find('\n', at);
    return msg.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
}

// The script's error ends the job; an MPI failure needs no further note.
[[noreturn]] void halt(int err, const std::string &last)
{
    // Script output is flushed first, since mpi_exit flushes only the C streams before the abort.
    sikvo_print_flush_stream(P.prn);
    if (err != ERR_MPI) cli_print_halt("sikvompi", last);
    mpi_exit();
}

void startup_core(const mpi_options &o)
{
    force_language(o.english ? 1 : 0);
    // The wrappers are in place before the core's MPI start-up, which may then use them.
    register_transport();
    if (libsikvo_mpi_init(P.rank, P.nprocs, o.single_rng ? 1 : 0) != 0) {
        fputs("Couldn't initialize the MPI sub-system\n", stderr);
        mpi_exit();
    }
    // Only rank 0 prints the banner; otherwise it would appear once per process.
    if (!o.quiet && P.rank == 0) {
        printf("sikvompi %s\n", SIKVO_VERSION);
        session_time(nullptr);
    }
    int err = 0;
    P.prn = sikvo_print_new(SIKVO_PRINT_STDOUT, &err);
    if (P.prn == nullptr) noalloc();
    win32_cli_read_rc();
    const char *dotdir = getenv("SIKVO4PY_DOTDIR");
    // A failure here only warns, and the run goes on.
    if (dotdir != nullptr && sikvo_set_path_by_name("dotdir", dotdir) != 0) {
        fputs("sikvo4py_dotdir: error setting dotdir\n", stderr);
    }
}

} // namespace

int sikvompi_main(int argc, char **argv)
{
    // Comes before the options are read, because usage and version call MPI_Finalize or MPI_Abort.
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &P.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &P.nprocs);
    // By default an MPI error ends the job inside the library; now the wrappers return its code,
    // so the core can report it.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    cli_locale_startup();

    P.dset = datainfo_new();
    if (P.dset == nullptr) noalloc();
    mpi_options o = read_command_line(argc, argv);
    P.quiet = o.quiet;
    startup_core(o);

    // The state is given this buffer's address, so text copied into it later is what mpi_exec_line
    // parses; it has to outlive state.
    std::unique_ptr<char[]> line(new (std::nothrow) char[MAXLINE]());
    if (!line) noalloc();
    P.model = allocate_working_model();
    if (P.model == nullptr) noalloc();
    sikvo_cmd cmd;
    sikvo_cmd_init(&cmd);
    exec_state state;
    sikvo_exec_state_init(&state, 0, line.get(), &cmd, P.model, P.prn);
    // A value such as "nan" or "inf" is accepted on the command line but creates no scalar.
    if (o.have_scriptopt && std::isfinite(o.scriptopt)) {
        sikvo_scalar_add("scriptopt", o.scriptopt);
        // Drops whatever error adding the scalar left, so that failed_line cannot later quote it
        // as the script's.
        sikvo_error_clear();
    }

    std::string run = cli_run_line(o.script);
    g_strlcpy(line.get(), run.c_str(), MAXLINE);
    // Keeps the made-up "run" line from being echoed as if the user had typed it; the flag is
    // cleared after the call.
    state.flags |= QUIET_FIRST;
    int err = mpi_exec_line(&state, P.dset);
    state.flags &= ~QUIET_FIRST;
    if (err) {
        // Taken before errmsg is called, while the core's message is still as the script left it.
        std::string last = failed_line(run);
        errmsg(err, P.prn);
        halt(err, last);
    }
    // A script that ran without error can still fail this check; it then halts the job too, with
    // no last line to quote.
    err = sikvo_if_state_check(0);
    if (err) {
        errmsg(err, P.prn);
        halt(err, "");
    }
    if (P.rank == 0 && !P.quiet) pputs(P.prn, "Done\n");

    destroy_working_model(P.model);
    destroy_dataset(P.dset);
    sikvo_exec_state_destroy(&state);
    sikvo_cmd_free(&cmd);
    sikvo_print_destroy(P.prn);
    libsikvo_cleanup();
    // The wrappers stay available during the core's cleanup and are withdrawn before MPI_Finalize,
    // after which MPI communication is no longer allowed.
    sikvo_mpi_set_ops(nullptr);
    fflush(stdout);
    MPI_Finalize();
    return 0;
}
