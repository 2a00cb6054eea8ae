// "mpi" ... "end mpi": the lines of the block become a script that the
// MPI launcher runs in sikvompi, once per process, optionally preceded by
// the current data and the user functions. The launcher is started from
// an argument vector, never through a shell, and its output is copied
// into the print object as it comes.
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/commands.h"
#include "sikvo/datafiles.h"
#include "sikvo/dataset.h"
#include "sikvo/mpi.h"
#include "tuvik_internal.h"

namespace {

// A file in the dot directory that lives as long as the run.
class dot_file {
public:
    dot_file() = default;
    dot_file(const dot_file &) = delete;
    dot_file &operator=(const dot_file &) = delete;
    ~dot_file()
    {
        if (!path_.empty()) g_remove(path_.c_str());
    }

    // Makes a new empty file "<stem>XXXXXX<suffix>"; false with the
    // message set.
    bool create(const char *stem, const char *suffix)
    {
        g_mkdir_with_parents(sikvo_dotdir(), 0700);
        gchar *path = g_strconcat(sikvo_dotdir(), stem, "XXXXXX", suffix, nullptr);
        int fd = g_mkstemp_full(path, O_RDWR, 0600);
        if (fd < 0) {
            sikvo_errmsg_sprintf("mpi: couldn't write %s", path);
            g_free(path);
            return false;
        }
        close(fd);
        path_ = path;
        g_free(path);
        return true;
    }

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

bool is_mpich(void)
{
    return g_ascii_strncasecmp(get_mpi_variant(), "MPICH", 5) == 0;
}

// The hosts file of the settings, unless the block runs locally.
std::string hosts_file(sikvo_opt opt)
{
    const char *set = sikvo_mpi_hosts_path();
    if ((opt & OPT_L) || set == nullptr || *set == '\0') return "";
    return set;
}

// The runner installed beside this program, else the one on PATH.
std::string runner_path(void)
{
    std::string beside = std::string(sikvo_bindir()) + "sikvompi";
    return g_file_test(beside.c_str(), G_FILE_TEST_IS_EXECUTABLE) ? beside : "sikvompi";
}

std::vector<std::string> launcher_argv(const tuvik_mpi_request &req, const std::string &runner,
                                       const std::string &script)
{
    std::vector<std::string> a = {sikvo_mpiexec_path()};
    const std::string hosts = hosts_file(req.opt);
    if (is_mpich()) {
        if (!hosts.empty()) a.insert(a.end(), {"-f", hosts});
        if (req.omp_threads > 0) a.insert(a.end(), {"-genv", "OMP_NUM_THREADS", std::to_string(req.omp_threads)});
    } else {
        // Open MPI: on this machine alone more processes than cores are
        // allowed; the threads setting is passed on to every host
        a.push_back(hosts.empty() ? "--oversubscribe" : "--hostfile");
        if (!hosts.empty()) a.push_back(hosts);
        if (req.omp_threads > 0) a.insert(a.end(), {"-x", "OMP_NUM_THREADS"});
    }
    if (req.np > 0) a.insert(a.end(), {"-np", std::to_string(req.np)});
    a.insert(a.end(), {runner, "-q"});
    if (req.opt & OPT_S) a.push_back("-s");
    a.push_back(script);
    return a;
}

// This process's environment with what the job needs: the same dot
// directory, the threads setting, and Open MPI's consent to run as root
// when we are root (as in a container). The launcher's hardware probe
// leaves X servers alone (unless the user says otherwise): its graphics
// component opens every local display it finds, and the job dies when one
// of them goes away.
std::vector<std::string> launcher_env(const tuvik_mpi_request &req)
{
    gchar **env = g_get_environ();
    env = g_environ_setenv(env, "SIKVO4PY_DOTDIR", sikvo_dotdir(), TRUE);
    env = g_environ_setenv(env, "HWLOC_COMPONENTS", "-gl", FALSE);
    if (req.omp_threads > 0) {
        env = g_environ_setenv(env, "OMP_NUM_THREADS", std::to_string(req.omp_threads).c_str(), TRUE);
    }
    if (geteuid() == 0 && !is_mpich()) {
        env = g_environ_setenv(env, "OMPI_ALLOW_RUN_AS_ROOT", "1", TRUE);
        env = g_environ_setenv(env, "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", TRUE);
    }
    std::vector<std::string> out;
    for (int i = 0; env[i] != nullptr; i++) out.push_back(env[i]);
    g_strfreev(env);
    return out;
}

std::vector<const char *> c_vector(const std::vector<std::string> &v)
{
    std::vector<const char *> out;
    for (const std::string &s : v) out.push_back(s.c_str());
    out.push_back(nullptr);
    return out;
}

// The lines that open the sent data in the job, with the sample range.
int data_lines(const dataset_record *dset, dot_file &file, std::string &out)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) {
        sikvo_errmsg_set("mpi --send-data: there are no data to send");
        return ERR_NO_DATA;
    }
    if (!file.create("mpi_data_", ".sdxb")) return ERR_FILE_OPEN;
    int err = sikvo_write_sdx(file.path().c_str(), nullptr, dset, OPT_NONE, 0);
    if (err) return err;
    out += "open " + tuvik_quote(file.path()) + " --quiet\n";
    if (dset->t1 > 0 || dset->t2 < dset->n - 1) {
        char b1[OBSLEN], b2[OBSLEN];
        out += std::string("smpl ") + ntolabel(b1, dset->t1, dset) + " " + ntolabel(b2, dset->t2, dset) + "\n";
    }
    return 0;
}

std::string function_lines(void)
{
    std::string out;
    for (const tuvik_function_text &f : tuvik_function_texts()) {
        out += "function " + f.rettype + " " + f.name + "(";
        for (size_t i = 0; i < f.params.size(); i++) {
            out += (i ? ", " : "") + f.params[i];
        }
        out += ")\n";
        for (const std::string &line : f.lines) out += line + "\n";
        out += "end function\n";
    }
    return out;
}

bool write_text(const std::string &path, const std::string &text)
{
    if (g_file_set_contents(path.c_str(), text.c_str(), (gssize) text.size(), nullptr)) return true;
    sikvo_errmsg_sprintf("mpi: couldn't write %s", path.c_str());
    return false;
}

// A number of an option given as "--name=N", at least 1.
int positive_option(sikvo_opt opt, const char *name, int *value)
{
    int err = 0;
    int n = get_optval_int(MPI, opt, &err);
    if (err) return err;
    if (n < 1) {
        sikvo_errmsg_sprintf("mpi: the option --%s needs a positive number, not %d", name, n);
        return ERR_INVALID_ARG;
    }
    *value = n;
    return 0;
}

// The job's output so far is shown as a "flush" command would show it.
void show_output(void *data)
{
    auto *s = static_cast<exec_state *>(data);
    if (s->cmd == nullptr) return;
    const int ci = s->cmd->ci;
    const sikvo_opt opt = s->cmd->opt;
    s->cmd->ci = FLUSH;
    s->cmd->opt = OPT_NONE;
    sikvo_exec_callback(s, nullptr, 0);
    s->cmd->ci = ci;
    s->cmd->opt = opt;
}

} // namespace

int tuvik_mpi_request_read(sikvo_opt opt, tuvik_mpi_request *req)
{
    *req = tuvik_mpi_request{};
    req->opt = opt;
    if (sikvo_mpi_active()) {
        sikvo_errmsg_set("mpi: a block cannot be started inside an MPI job");
        return ERR_INVALID_ARG;
    }
    int err = 0;
    if (opt & OPT_N) err = positive_option(OPT_N, "np", &req->np);
    if (!err && (opt & OPT_T)) err = positive_option(OPT_T, "omp-threads", &req->omp_threads);
    return err;
}

int tuvik_mpi_run(const std::string &text, const tuvik_mpi_request &req, exec_state *s,
                  const dataset_record *dset)
{
    const std::string launcher = sikvo_mpiexec_path();
    if (!sikvo_program_found(launcher.c_str())) {
        sikvo_errmsg_sprintf("mpi: the MPI launcher '%s' was not found", launcher.c_str());
        return ERR_EXTERNAL;
    }
    const std::string runner = runner_path();
    if (!sikvo_program_found(runner.c_str())) {
        sikvo_errmsg_set("mpi: the MPI runner sikvompi was not found");
        return ERR_EXTERNAL;
    }
    dot_file data, script;
    std::string program = "set echo off\n";
    if (req.opt & OPT_D) {
        int err = data_lines(dset, data, program);
        if (err) return err;
    }
    if (req.opt & OPT_F) program += function_lines();
    program += text;
    if (!script.create("mpi_", ".inp") || !write_text(script.path(), program)) return ERR_FILE_OPEN;

    std::vector<std::string> args = launcher_argv(req, runner, script.path());
    std::vector<std::string> env = launcher_env(req);
    const char *wd = sikvo_workdir();
    if (wd == nullptr || !g_file_test(wd, G_FILE_TEST_IS_DIR)) wd = nullptr;
    int err = sikvo_run_argv_watched(c_vector(args).data(), wd, c_vector(env).data(), s->prn,
                                     show_output, s);
    if (err == ERR_EXTERNAL) {
        std::string msg = std::string("mpi: ") + sikvo_errmsg_get();
        sikvo_errmsg_set(msg.c_str());
    }
    return err;
}
