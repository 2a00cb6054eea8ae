// The commands that print a model for other programs: eqnprint (the TeX
// equation), tabprint (a TeX table, or RTF or CSV by the output file's
// extension) and modprint (a coefficient table made from a matrix of
// estimates and standard errors). With --output the text goes into that
// file, written whole through a temporary file and a rename.
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>

#include "models_internal.h"
#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/genr.h"
#include "sikvo/modelprint.h"
#include "model_commands.h"

namespace {

struct prn_holder {
    PRN *prn;
    explicit prn_holder(int format) : prn(sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr))
    {
        if (prn != nullptr) sikvo_print_set_format(prn, format);
    }
    ~prn_holder() { sikvo_print_destroy(prn); }
    prn_holder(const prn_holder &) = delete;
    prn_holder &operator=(const prn_holder &) = delete;
};

// The output file of the command, "" when it prints to the screen.
std::string output_path(const sikvo_cmd *c)
{
    if (!(c->opt & OPT_U)) return "";
    const char *name = get_optval_string(c->ci, OPT_U);
    if (name == nullptr || *name == '\0') return "";
    char path[MAXLEN];
    g_strlcpy(path, name, sizeof path);
    sikvo_maybe_prepend_dir(path);
    return path;
}

bool has_suffix(const std::string &path, const char *suffix)
{
    size_t n = strlen(suffix);
    return path.size() > n && g_ascii_strcasecmp(path.c_str() + path.size() - n, suffix) == 0;
}

// The format a file of that name gets; deflt for any other name.
int format_for(const std::string &path, int deflt)
{
    if (has_suffix(path, ".tex")) return FORMAT_TEX;
    if (has_suffix(path, ".rtf")) return FORMAT_RTF;
    if (has_suffix(path, ".csv")) return FORMAT_CSV;
    return deflt;
}

// Prints the text made, or writes it to the output file.
int deliver(exec_state *s, const std::string &path, PRN *made)
{
    const char *text = sikvo_print_get_buffer(made);
    if (text == nullptr) text = "";
    if (path.empty()) {
        pputs(s->prn, text);
        return 0;
    }
    int err = sikvo_write_file_atomic(path.c_str(), text, strlen(text));
    if (!err) pprintf(s->prn, "Model printed to %s\n", path.c_str());
    return err;
}

// eqnprint and tabprint: the last model; --complete makes a whole TeX
// document of it.
int do_model_print(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    MODEL *pmod = nullptr;
    int err = models::last_model_for(c->ci, c->opt, dset, &pmod);
    if (err) return err;
    const std::string path = output_path(c);
    int format = c->ci == EQNPRINT ? FORMAT_TEX | FORMAT_EQN : format_for(path, FORMAT_TEX);
    const bool tex = (format & FORMAT_TEX) != 0;
    prn_holder made(format);
    if (made.prn == nullptr) return ERR_NO_MEMORY;
    if (tex && (c->opt & OPT_C)) sikvo_tex_preamble(made.prn, format);
    err = printmodel(pmod, dset, c->opt & OPT_T, made.prn);
    if (err) return err;
    if (tex && (c->opt & OPT_C)) pputs(made.prn, "\n\\end{document}\n");
    return deliver(s, path, made.prn);
}

// The names of a comma-separated list.
std::vector<std::string> split_names(const char *text)
{
    std::vector<std::string> out;
    gchar **parts = g_strsplit(text, ",", -1);
    for (gchar **p = parts; *p != nullptr; p++) {
        g_strstrip(*p);
        out.push_back(*p);
    }
    g_strfreev(parts);
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

struct modprint_args {
    const sikvo_matrix *coeffs = nullptr;
    const sikvo_matrix *stats = nullptr;
    std::vector<std::string> names;
};

int matrix_arg(const std::string &name, const sikvo_matrix **m)
{
    *m = get_matrix_by_name(name.c_str());
    if (*m == nullptr) {
        sikvo_errmsg_sprintf("modprint: %s is not a matrix", name.c_str());
        return ERR_INVALID_ARG;
    }
    return 0;
}

// "modprint coeffs names [stats]": coeffs has the estimates and their
// standard errors in two columns; names (a string) names the rows of
// coeffs and then the elements of stats, separated by commas.
int read_modprint_args(const char *param, dataset_record *dset, modprint_args &a)
{
    gchar **w = g_strsplit_set(param != nullptr ? param : "", " \t", -1);
    std::vector<std::string> words;
    for (gchar **p = w; *p != nullptr; p++) {
        if (**p != '\0') words.push_back(*p);
    }
    g_strfreev(w);
    if (words.size() < 2 || words.size() > 3) {
        sikvo_errmsg_set("modprint: a matrix, a string of names and optionally a vector of statistics are needed");
        return ERR_ARG_COUNT;
    }
    int err = matrix_arg(words[0], &a.coeffs);
    if (!err && words.size() == 3) err = matrix_arg(words[2], &a.stats);
    if (err) return err;
    char *names = generate_string(words[1].c_str(), dset, &err);
    if (!err) a.names = split_names(names != nullptr ? names : "");
    free(names);
    if (err) return err;
    if (a.coeffs->cols != 2) {
        sikvo_errmsg_set("modprint: the matrix needs two columns, the estimates and their standard errors");
        return ERR_INVALID_ARG;
    }
    const int nstats = a.stats != nullptr ? a.stats->rows * a.stats->cols : 0;
    if ((int) a.names.size() != a.coeffs->rows + nstats) {
        sikvo_errmsg_sprintf("modprint: %d names are given for %d values", (int) a.names.size(),
                             a.coeffs->rows + nstats);
        return ERR_INVALID_ARG;
    }
    return 0;
}

int do_modprint(exec_state *s, dataset_record *dset)
{
    modprint_args a;
    int err = read_modprint_args(s->cmd->param, dset, a);
    if (err) return err;
    const int k = a.coeffs->rows;
    const int nstats = a.stats != nullptr ? a.stats->rows * a.stats->cols : 0;
    std::vector<const char *> names;
    for (const std::string &n : a.names) names.push_back(n.c_str());
    const std::string path = output_path(s->cmd);
    prn_holder made(format_for(path, FORMAT_TXT));
    if (made.prn == nullptr) return ERR_NO_MEMORY;
    err = print_coeff_table(k, names.data(), a.coeffs->val, a.coeffs->val + k, nstats,
                            names.data() + k, a.stats != nullptr ? a.stats->val : nullptr, made.prn);
    return err ? err : deliver(s, path, made.prn);
}

const sikvo_option_word eqnprint_options[] = {
    {OPT_C, "complete", OPTV_NONE}, {OPT_T, "t-ratios", OPTV_NONE}, {OPT_U, "output", OPTV_REQUIRED},
};
const sikvo_option_word tabprint_options[] = {
    {OPT_C, "complete", OPTV_NONE}, {OPT_U, "output", OPTV_REQUIRED},
};
const sikvo_option_word modprint_options[] = {
    {OPT_U, "output", OPTV_REQUIRED},
};

const bool registered = [] {
    sikvo_register_command(EQNPRINT, do_model_print);
    sikvo_register_command(TABPRINT, do_model_print);
    sikvo_register_command(MODPRINT, do_modprint);
    sikvo_register_options(EQNPRINT, eqnprint_options);
    sikvo_register_options(TABPRINT, tabprint_options);
    sikvo_register_options(MODPRINT, modprint_options);
    return true;
}();

} // namespace
