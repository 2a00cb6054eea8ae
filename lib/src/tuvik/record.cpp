// Writing a parsed command back as one canonical line, and the echo.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/commands.h"
#include "sikvo/strutils.h"
#include "tuvik_internal.h"

namespace {

// Set by set_sikvo_echo and read back through both sikvo_echo_on and sikvo_comments_on.
// sikvo_echo_command prints without consulting it, so the decision to echo rests with the caller.
int echo_flag = 1;
int messages_flag = 1;

// A series as a list shows it: its name, a lag term by its parent, or its
// number when there is no dataset to name it.
std::string list_member(int v, const dataset_record *dset)
{
    if (v == LISTSEP) return ";";
    if (v == 0) return "0";
    // This range check must come before any indexing by v. Without a usable name the series number
    // itself is printed, so the text still identifies the series.
    if (dset == nullptr || v < 0 || v >= dset->v || dset->varname == nullptr) {
        return std::to_string(v);
    }
    const var_info *vi = dset->varinfo ? dset->varinfo[v] : nullptr;
    if (vi != nullptr && vi->lag != 0 && vi->parent[0] != '\0') {
        // The sign is flipped for display: parent x with a stored lag of 1 prints as x(-1), and a
        // stored lag of -2 as x(2).
        return std::string(vi->parent) + "(" + std::to_string(-vi->lag) + ")";
    }
    return dset->varname[v];
}

} // namespace

// list[0] holds the count and the members start at index 1. Each member brings its own leading
// space, so callers append the result straight after a word: {3, 1, LISTSEP, 2} with no dataset
// gives " 1 ; 2". A null or empty list gives an empty string.
std::string tuvik_list_text(const int *list, const dataset_record *dset)
{
    std::string s;
    for (int i = 1; list != nullptr && i <= list[0]; i++) {
        s += " " + list_member(list[i], dset);
    }
    return s;
}

namespace {

std::string file_text(const sikvo_cmd *cmd)
{
    std::string p = cmd->param ? cmd->param : "";
    bool quote = (cmd->flags & CMD_PARAM_QUOTED) || p.find_first_of(" \t\"") != std::string::npos;
    return quote ? tuvik_quote(p) : p;
}

std::string opt_text(const char *s)
{
    return (s && *s) ? std::string(" ") + s : "";
}

std::string args_text(const sikvo_cmd *cmd)
{
    // Stored list text wins over the numeric list. The fallback passes no dataset, so it prints
    // series numbers rather than names.
    std::string lt = cmd->listtext ? cmd->listtext : tuvik_list_text(cmd->list, nullptr);
    if (cmd->ci == DPANEL && cmd->parm2 != nullptr) {
        // the instrument blocks close the list, in an instrument part of their own when it has none
        const bool has_inst = cmd->list != nullptr
                              && std::count(cmd->list + 1, cmd->list + 1 + cmd->list[0], LISTSEP) > 0;
        lt += std::string(has_inst ? "" : " ;") + " " + cmd->parm2;
    }
    if (cmd->ci == MIDASREG) {
        return lt + " ; " + (cmd->param ? cmd->param : "");
    }
    switch (tuvik_command_argkind(cmd->ci)) {
    case A_NONE:
        return "";
    case A_LIST:
        return lt;
    case A_ORDER_LIST:
        if (cmd->param == nullptr) return lt;
        // LAGS needs a separator between order and list: param 4 with list " 1 2" gives " 4 ; 1
        // 2", where other commands of this kind get " 4 1 2".
        return " " + std::string(cmd->param) + (cmd->ci == LAGS ? " ;" : "") + lt;
    case A_ORDER2_LIST:
        return opt_text(cmd->param) + opt_text(cmd->parm2) + lt;
    case A_LIST_ORDER:
        return lt + opt_text(cmd->parm2);
    case A_ORDERS_LIST:
        return cmd->param ? " " + std::string(cmd->param) + " ;" + lt : lt;
    case A_PARAM_LIST:
        return opt_text(cmd->param) + lt;
    case A_FILE:
        return (cmd->param ? " " + file_text(cmd) : "") + opt_text(cmd->parm2);
    case A_FILE_LIST:
        return (cmd->param ? " " + file_text(cmd) : "") + lt;
    case A_LIST_OR_REST:
        return cmd->list ? lt : opt_text(cmd->param);
    default:
        return opt_text(cmd->param) + opt_text(cmd->parm2);
    }
}

} // namespace

// Returns a heap string the caller must free, or null when cmd is null or its ci lies outside 1 to
// NC - 1. The parts go in a fixed order: catch, save name and arrow, command word, arguments,
// flags.
char *sikvo_command_text(const sikvo_cmd *cmd)
{
    if (cmd == nullptr || cmd->ci <= 0 || cmd->ci >= NC) return nullptr;
    std::string s;
    if (cmd->flags & CMD_CATCH) s += "catch ";
    if (cmd->savename[0]) {
        std::string n = cmd->savename;
        s += (n.find(' ') != std::string::npos ? tuvik_quote(n) : n) + " <- ";
    }
    if (cmd->ci == GENR) {
        std::string v = cmd->vstart ? cmd->vstart : "";
        // The formula is copied as stored and bypasses args_text. Word "series" with vstart "y =
        // x" gives "series y = x"; with no word, vstart stands alone.
        s += cmd->word[0] ? std::string(cmd->word) + (v.empty() ? "" : " " + v) : v;
        s += cmd->flagtext ? cmd->flagtext : print_flags(cmd->opt, cmd->ci);
        return sikvo_strdup(s.c_str());
    }
    // The "!" form joins its parameter without a space, as in "!ls". Other spellings of SHELL take
    // the general path below.
    if (cmd->ci == SHELL && !strcmp(cmd->word, "!")) {
        s += std::string("!") + (cmd->param ? cmd->param : "");
        return sikvo_strdup(s.c_str());
    }
    s += cmd->word[0] ? cmd->word : sikvo_command_word(cmd->ci);
    s += args_text(cmd);
    s += cmd->flagtext ? cmd->flagtext : print_flags(cmd->opt, cmd->ci);
    return sikvo_strdup(s.c_str());
}

int sikvo_record_command(sikvo_cmd *cmd, const char *line, PRN *prn)
{
    char *text = sikvo_command_text(cmd);
    if (text == nullptr) {
        // With no canonical text to write, the raw line is recorded instead, unless it is null or
        // empty.
        if (line != nullptr && *line != '\0') pprintf(prn, "%s\n", line);
        return 0;
    }
    pprintf(prn, "%s\n", text);
    free(text);
    return 0;
}

void sikvo_echo_command(sikvo_cmd *cmd, const char *line, PRN *prn)
{
    if (line == nullptr || *line == '\0') return;
    // Comments are printed unchanged, without the "? " prompt or any trimming.
    if (cmd != nullptr && cmd->ci == CMD_COMMENT) {
        pprintf(prn, "%s\n", line);
        return;
    }
    // Trailing whitespace is dropped because the print adds its own newline; a line that already
    // ended in one would otherwise leave a blank line. The cast matters since isspace is undefined
    // for negative char values.
    std::string s = line;
    while (!s.empty() && isspace((unsigned char) s.back())) s.pop_back();
    pprintf(prn, "? %s\n", s.c_str());
}

void set_sikvo_echo(int flag) { echo_flag = flag != 0; }
int sikvo_echo_on(void) { return echo_flag; }
int sikvo_comments_on(void) { return echo_flag; }
void set_sikvo_messages(int flag) { messages_flag = flag != 0; }
int sikvo_messages_on(void) { return messages_flag; }
