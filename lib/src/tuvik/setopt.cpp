// "setopt command options": options kept for the next run of a command,
// which then runs as if they were written on its line.
#include <map>
#include <string>

#include "sikvo/commands.h"
#include "tuvik_internal.h"

namespace {

struct kept_options {
    sikvo_opt bits = 0;
    option_values vals;
};

std::map<int, kept_options> &kept()
{
    static std::map<int, kept_options> k;
    return k;
}

} // namespace

int tuvik_setopt_exec(const sikvo_cmd *cmd)
{
    int ci = sikvo_command_number(cmd->param);
    if (ci == 0 || cmd->parm2 == nullptr) {
        sikvo_errmsg_set("setopt: a command word and its options are needed");
        return ERR_ARG_COUNT;
    }
    kept_options now;
    int err = tuvik_read_options(cmd->parm2, ci, &now.bits, now.vals);
    if (err) return err;
    // a second setopt for the same command adds to the first
    kept_options &k = kept()[ci];
    k.bits |= now.bits;
    k.vals.insert(k.vals.end(), now.vals.begin(), now.vals.end());
    return 0;
}

void tuvik_setopt_apply(sikvo_cmd *cmd)
{
    auto it = kept().find(cmd->ci);
    if (it == kept().end()) return;
    cmd->opt |= it->second.bits;
    // a value written on the line itself wins
    option_values fresh;
    for (const auto &v : it->second.vals) {
        if (get_optval_string(cmd->ci, v.first) == nullptr) fresh.push_back(v);
    }
    for (const auto &v : fresh) set_optval_string(cmd->ci, v.first, v.second.c_str());
    kept().erase(it);
}
