// Plot blocks: "plot <series>" opens one, its lines give options of the
// gnuplot command ("options with-lines time-series") and gnuplot commands
// ("literal set key left", or a "printf" line that composes one), and
// "end plot" writes the plot.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "sikvo/cmd.h"
#include "sikvo/commands.h"
#include "sikvo/genr.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "plot_internal.h"

namespace {

struct plot_block {
    std::vector<int> list;     // with its count first
    sikvo_opt opt = OPT_NONE;
    std::vector<std::string> literal;
    bool open = false;
};

plot_block block;

void close_block(exec_state *s)
{
    block = plot_block{};
    s->cmd->context = 0;
}

std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// An option word of the gnuplot command, with or without its dashes.
int add_option(const std::string &text)
{
    std::string w = text.compare(0, 2, "--") == 0 ? text.substr(2) : text;
    std::string value;
    size_t eq = w.find('=');
    if (eq != std::string::npos) {
        value = w.substr(eq + 1);
        w = w.substr(0, eq);
    }
    int n = 0;
    const sikvo_option_word *words = sikvo_command_options(GNUPLOT, &n);
    for (int i = 0; i < n; i++) {
        if (w != words[i].word) continue;
        if (words[i].value == OPTV_REQUIRED && value.empty()) {
            sikvo_errmsg_sprintf("plot: the option '%s' needs a value", w.c_str());
            return ERR_BAD_OPTS;
        }
        block.opt |= words[i].bit;
        return 0;
    }
    sikvo_errmsg_sprintf("plot: unknown option '%s'", text.c_str());
    return ERR_BAD_OPTS;
}

int add_literal(const std::string &cmd)
{
    if (cmd.empty()) return 0;
    if (cmd.size() > GP_MAXLINE || gp_line_is_unsafe(cmd.c_str())) {
        sikvo_errmsg_sprintf("plot: the command '%s' is not allowed", cmd.c_str());
        return ERR_INVALID_ARG;
    }
    block.literal.push_back(cmd);
    return 0;
}

// One line inside the block.
int block_line(const std::string &line, dataset_record *dset)
{
    size_t n = (size_t) sikvo_namechar_spn(line.c_str());
    const std::string word = line.substr(0, n), rest = trimmed(line.substr(n));
    if (word == "option" || word == "options") {
        gchar **words = g_strsplit_set(rest.c_str(), " \t", -1);
        int err = 0;
        for (int i = 0; words[i] != nullptr && !err; i++) {
            if (*words[i]) err = add_option(words[i]);
        }
        g_strfreev(words);
        return err;
    }
    if (word == "literal") return add_literal(rest);
    if (word == "printf") {
        int err = 0;
        char *s = generate_string(("sprintf(" + rest + ")").c_str(), dset, &err);
        if (!err) err = add_literal(trimmed(s ? s : ""));
        free(s);
        return err;
    }
    sikvo_errmsg_sprintf("plot: '%s' is not a line of a plot block", line.c_str());
    return ERR_PARSE;
}

int end_plot(exec_state *s, dataset_record *dset)
{
    if (!block.open) {
        sikvo_errmsg_set("end plot: no plot block is open");
        return ERR_PARSE;
    }
    std::string literal;
    for (const std::string &l : block.literal) literal += (literal.empty() ? "" : "; ") + l;
    plot_block b = block;
    close_block(s);
    return gnuplot(b.list.data(), literal.empty() ? nullptr : ("{" + literal + "}").c_str(), dset, b.opt);
}

int do_plot(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *c = s->cmd;
    if (c->ci == END) return end_plot(s, dset);
    if (c->flags & CMD_BLOCK_LINE) {
        int err = block_line(c->param ? c->param : "", dset);
        if (err) close_block(s);
        return err;
    }
    close_block(s);
    int err = plotutil::check_list(c->list, dset, 1);
    if (err) return err;
    block.list.assign(c->list, c->list + c->list[0] + 1);
    block.open = true;
    c->context = PLOT;
    return 0;
}

struct plot_block_registrar {
    plot_block_registrar() { sikvo_register_command(PLOT, do_plot); }
};

const plot_block_registrar registrar;

} // namespace
