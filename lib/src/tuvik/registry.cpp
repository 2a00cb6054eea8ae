// The registries of command handlers and command options.
#include <map>
#include <vector>

#include "sikvo/cmd.h"
#include "tuvik_internal.h"

namespace {

// Built at the first call, so a static initialiser elsewhere can register a handler whatever the
// order in which the program's statics are set up.
std::map<int, sikvo_cmd_handler> &handlers()
{
    static std::map<int, sikvo_cmd_handler> h;
    return h;
}

std::map<int, std::vector<sikvo_option_word>> &option_tables()
{
    static std::map<int, std::vector<sikvo_option_word>> t;
    return t;
}

} // namespace

void sikvo_register_command(int ci, sikvo_cmd_handler fn)
{
    if (fn == nullptr) {
        handlers().erase(ci);
    } else {
        handlers()[ci] = fn;
    }
}

sikvo_cmd_handler sikvo_command_handler(int ci)
{
    auto it = handlers().find(ci);
    return it == handlers().end() ? nullptr : it->second;
}

void sikvo_register_options(int ci, const sikvo_option_word *words, int n)
{
    // Indexing makes an empty table for a new ci, and a second registration for the same ci
    // appends to the first instead of replacing it.
    auto &t = option_tables()[ci];
    for (int i = 0; i < n; i++) {
        t.push_back(words[i]);
    }
}

// The result points into the stored vector, so registering more options for the same ci can leave
// it dangling.
const sikvo_option_word *sikvo_command_options(int ci, int *n)
{
    // the executor's own commands have their tables before anyone asks
    tuvik_register_own_options();
    auto it = option_tables().find(ci);
    if (it == option_tables().end() || it->second.empty()) {
        *n = 0;
        return nullptr;
    }
    *n = (int) it->second.size();
    return it->second.data();
}

int sikvo_exec_callback(exec_state *s, void *ptr, int type)
{
    EXEC_CALLBACK fn = (s != nullptr && s->callback != nullptr) ? s->callback : get_gui_callback();
    return fn != nullptr ? fn(s, ptr, type) : 0;
}
