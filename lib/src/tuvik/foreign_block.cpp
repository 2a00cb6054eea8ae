// Blocks of code in another language ("foreign language=R" ... "end
// foreign"): the lines are kept as written and, at the end of the block,
// written to a program file and run by that language's program. The
// program is started from an argument vector, never through a shell.
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>

#include "sikvo/base.h"
#include "sikvo/commands.h"
#include "tuvik_internal.h"

namespace {

struct language {
    const char *name;
    int code;   // the code of write_sikvo_foreign_script
};

const language languages[] = {
    {"R", 1}, {"ox", 2}, {"octave", 3}, {"stata", 4}, {"python", 5}, {"julia", 6},
};

struct foreign_block {
    bool open = false;
    int lang = 0;            // 0: an mpi block
    tuvik_mpi_request mpi;
    sikvo_opt opt = OPT_NONE;
    std::string text;
};

foreign_block block;

// "language=NAME" (the only parameter), or 0 with the message set.
int language_of(const char *param)
{
    std::string p = tuvik_trim(param != nullptr ? param : "");
    const std::string key = "language=";
    if (p.compare(0, key.size(), key) != 0 || p.size() == key.size()) {
        sikvo_errmsg_set("foreign: the block must name its language (language=...)");
        return 0;
    }
    std::string name = p.substr(key.size());
    for (const language &l : languages) {
        if (g_ascii_strcasecmp(l.name, name.c_str()) == 0) return l.code;
    }
    sikvo_errmsg_sprintf("foreign: unknown language '%s'", name.c_str());
    return 0;
}

// R scripts go to Rscript, next to the R program when its path is set.
std::string rscript_path(void)
{
    std::string r = sikvo_rbin_path();
    size_t slash = r.rfind(G_DIR_SEPARATOR);
    return slash == std::string::npos ? "Rscript" : r.substr(0, slash + 1) + "Rscript";
}

std::vector<std::string> program_argv(int lang, const std::string &file)
{
    switch (lang) {
    case 1: return {rscript_path(), "--no-save", "--no-restore", file};
    case 2: return {sikvo_oxl_path(), file};
    case 3: return {sikvo_octave_path(), "--no-gui", "-q", file};
    case 4: return {sikvo_stata_path(), "-q", "-b", "do", file};
    case 5: return {sikvo_python_path(), file};
    default: return {sikvo_julia_path(), file};
    }
}

int run_program(int lang, const std::string &file, PRN *prn, bool quiet)
{
    std::vector<std::string> args = program_argv(lang, file);
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const char *wd = sikvo_workdir();
    if (wd == nullptr || !g_file_test(wd, G_FILE_TEST_IS_DIR)) wd = nullptr;
    char *out = nullptr;
    int err = sikvo_run_argv(argv.data(), wd, &out);
    // the program's own complaint is shown whatever --quiet says
    if (out != nullptr && (err || !quiet)) pputs(prn, out);
    g_free(out);
    return err;
}

} // namespace

int tuvik_foreign_start(const char *param, sikvo_opt opt)
{
    block = foreign_block{};
    int lang = language_of(param);
    if (lang == 0) return ERR_PARSE;
    if ((opt & OPT_D) && lang != 1) {
        sikvo_errmsg_set("foreign: --send-data is available only for R");
        return ERR_INVALID_ARG;
    }
    block.open = true;
    block.lang = lang;
    block.opt = opt;
    return 0;
}

int tuvik_mpi_start(sikvo_opt opt)
{
    block = foreign_block{};
    int err = tuvik_mpi_request_read(opt, &block.mpi);
    if (err) return err;
    block.open = true;
    block.opt = opt;
    return 0;
}

int tuvik_foreign_append(const char *line)
{
    block.text += line != nullptr ? line : "";
    block.text += "\n";
    return 0;
}

int tuvik_foreign_end(exec_state *s, const dataset_record *dset)
{
    PRN *prn = s->prn;
    foreign_block b = block;
    block = foreign_block{};
    if (!b.open) {
        sikvo_errmsg_set("end foreign: no foreign block is open");
        return ERR_PARSE;
    }
    if (b.lang == 0) return tuvik_mpi_run(b.text, b.mpi, s, dset);
    char *file = nullptr;
    int err = write_sikvo_foreign_script(b.text.c_str(), b.lang, b.opt & OPT_D, dset, &file);
    if (err) return err;
    err = run_program(b.lang, file, prn, (b.opt & OPT_Q) != 0);
    g_remove(file);
    g_free(file);
    return err;
}

int sikvo_compiling_python(const char *)
{
    return block.open;
}
