// The system block ("system" ... "end system"), whose system the
// execution state holds while its lines are collected, and "estimate",
// which estimates a saved system again.
#include <cstdlib>
#include <cstring>
#include <string>

#include "models_internal.h"
#include "system_internal.h"
#include "sikvo/commands.h"
#include "sikvo/objstack.h"
#include "sikvo/system.h"

namespace {

// Clears the pointer and the context together, so that a later block line finds no open system and
// gets an error instead of reaching freed memory.
void drop_system(exec_state *s)
{
    equation_system_destroy(s->sys);
    s->sys = nullptr;
    s->cmd->context = 0;
}

// Numbers a newly estimated system, makes it the last model and saves it
// under its name when it has one.
int keep_system(exec_state *s, equation_system *sys)
{
    // Both callers arrive here only after a successful estimation, so a system that fails takes no
    // number. An unnamed system stops at being the last model: it is not stacked and no callback
    // runs.
    sys->ID = model_count_plus();
    set_as_last_model(sys, OBJ_SYSTEM);
    if (sys->name == nullptr) return 0;
    // A separate copy stays valid through the stacking call even if that call replaces sys->name.
    const std::string name = sys->name;
    int err = sikvo_stack_object_as(sys, OBJ_SYSTEM, name.c_str());
    if (!err) sikvo_exec_callback(s, sys, OBJ_SYSTEM);
    return err;
}

int end_system(exec_state *s, dataset_record *dset)
{
    equation_system *sys = s->sys;
    if (sys == nullptr) {
        sikvo_errmsg_set("end system: no system block is open");
        return ERR_PARSE;
    }
    // Detaching the system first makes this function its owner: the error paths below can destroy
    // it without leaving s->sys dangling, and the block counts as closed whether or not the
    // estimation works.
    s->sys = nullptr;
    s->cmd->context = 0;
    if (sys->neqns == 0) {
        equation_system_destroy(sys);
        sikvo_errmsg_set("No system was specified");
        return E_GENERIC;
    }
    // The options come from the system itself, not from the "end system" command.
    int err = equation_system_estimate(sys, dset, sys->opt, s->prn);
    if (err) {
        equation_system_destroy(sys);
        return err;
    }
    return keep_system(s, sys);
}

int do_system(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *c = s->cmd;
    // Three kinds of command arrive here: END closes the block, a flagged block line extends it,
    // and anything else opens a new one.
    if (c->ci == END) return end_system(s, dset);
    if (c->flags & CMD_BLOCK_LINE) {
        if (s->sys == nullptr) {
            sikvo_errmsg_set("No system block is open");
            return ERR_PARSE;
        }
        int err = system_parse_line(s->sys, c->param, dset);
        // One bad line abandons the whole block, so the lines after it are refused rather than
        // added to a half-read system.
        if (err) drop_system(s);
        return err;
    }
    // Opening a block discards one that is still unfinished.
    drop_system(s);
    int err = 0;
    s->sys = equation_system_start(c->param, c->savename[0] ? c->savename : nullptr, c->opt, &err);
    if (!err) c->context = SYSTEM;
    return err;
}

// Method, name and options are applied to the copy alone. If the estimation fails the copy is
// destroyed; otherwise keep_system makes it a model in its own right.
int estimate_copy(exec_state *s, dataset_record *dset, const equation_system *from, int method,
                  const char *name)
{
    equation_system *sys = sysx::copy_specification(from);
    if (sys == nullptr) return ERR_NO_MEMORY;
    system_set_method(sys, method);
    system_set_name(sys, name);
    int err = equation_system_estimate(sys, dset, s->cmd->opt, s->prn);
    if (err) {
        equation_system_destroy(sys);
        return err;
    }
    return keep_system(s, sys);
}

// "estimate [name] [method=...]": the named system or the last model when
// it is a system.
int do_estimate_system(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *c = s->cmd;
    std::string name, method;
    // Words end at a space, but one that opens with a quote runs to the closing quote, spaces
    // included: "my sys" method=sur gives the name my sys and the method sur. The last word of
    // each kind wins.
    for (const char *p = c->param ? c->param : ""; *p;) {
        while (*p == ' ') p++;
        const char *start = p;
        bool quoted = *p == '"';
        if (quoted) {
            const char *q = strchr(p + 1, '"');
            p = q ? q + 1 : p + strlen(p);
        } else {
            while (*p && *p != ' ') p++;
        }
        std::string w(start, (size_t) (p - start));
        // Trailing spaces produce an empty word, which must not overwrite the name.
        if (w.empty()) break;
        if (w.rfind("method=", 0) == 0) method = w.substr(7);
        else name = quoted ? w.substr(1, w.size() > 1 ? w.size() - 2 : 0) : w;
    }
    int type = 0;
    void *obj = name.empty() ? get_last_model(&type) : sikvo_get_object_and_type(name.c_str(), &type);
    if (obj == nullptr || type != OBJ_SYSTEM) {
        sikvo_errmsg_set(name.empty() ? "estimate: the last model is not an equation system"
                                      : "estimate: no equation system of that name");
        return ERR_INVALID_ARG;
    }
    auto *sys = static_cast<equation_system *>(obj);
    // Without "method=" the system is estimated again by the method it already has.
    const int m = method.empty() ? sys->method : system_method_from_string(method.c_str());
    if (m == SYS_METHOD_MAX) {
        sikvo_errmsg_sprintf("estimate: unknown method '%s'", method.c_str());
        return ERR_INVALID_ARG;
    }
    // "NAME <- estimate S": a new system NAME, S left as it was
    const char *save = c->savename;
    if (*save != '\0' && (sys->name == nullptr || strcmp(save, sys->name) != 0)) {
        return estimate_copy(s, dset, sys, m, save);
    }
    system_set_method(sys, m);
    int err = equation_system_estimate(sys, dset, c->opt, s->prn);
    // The system keeps its ID and name here, which is why keep_system is not called.
    if (!err) set_as_last_model(sys, OBJ_SYSTEM);
    return err;
}

const sikvo_option_word system_options[] = {
    {OPT_T, "iterate", OPTV_NONE},
    {OPT_V, "verbose", OPTV_NONE},
    {OPT_Q, "quiet", OPTV_NONE},
};

// The lambda runs during static initialisation; the constant exists only to give it a place to
// run.
const bool registered = [] {
    sikvo_register_command(SYSTEM, do_system);
    sikvo_register_command(ESTIMATE, do_estimate_system);
    sikvo_register_options(SYSTEM, system_options);
    sikvo_register_options(ESTIMATE, system_options);
    return true;
}();

} // namespace
