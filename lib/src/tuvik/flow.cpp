// Flow control: the if-state, compiled loops, user functions, and the
// runner of compiled blocks that both share.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sikvo/commands.h"
#include "sikvo/genr.h"
#include "sikvo/plot.h"
#include "sikvo/strutils.h"
#include "tuvik_internal.h"
#include "ufunc_internal.h"

// ---- the if-state ----

namespace {

// One entry per open "if", innermost last. outer_false sums up the blocks around it when the entry
// is pushed. Only the top entry is ever changed afterwards, so it stays right and
// sikvo_if_state_true need look no further than the top.
struct if_level {
    bool outer_false;  // an enclosing block is false: nothing here runs
    bool active;       // the branch being read runs
    bool taken;        // some branch of this block has run
    bool got_else;
};

std::vector<if_level> if_stack;

// A condition: a plain number needs no expression evaluator.
int eval_condition(const char *expr, dataset_record *dset, PRN *prn, bool *value)
{
    std::string e = tuvik_trim(expr ? expr : "");
    if (e.empty()) {
        sikvo_errmsg_set("A condition is needed");
        return ERR_PARSE;
    }
    char *end = nullptr;
    double x = strtod(e.c_str(), &end);
    int err = 0;
    // strtod must use up the whole string to count: "0.5" is taken as it stands, while "2 > 1"
    // stops after the 2 and goes to generate_boolean.
    if (end == nullptr || *end != '\0') {
        x = generate_boolean(e.c_str(), dset, prn, &err);
    }
    // NaN has to be caught here, since NaN != 0 holds in C++ and a missing value would otherwise
    // count as true.
    if (!err && std::isnan(x)) {
        sikvo_errmsg_sprintf("The condition '%s' has no valid value", e.c_str());
        err = ERR_MISSING;
    }
    *value = (x != 0);
    return err;
}

int flow_error(const char *what)
{
    sikvo_errmsg_sprintf("\"%s\" without a matching \"if\"", what);
    return ERR_PARSE;
}

} // namespace

int sikvo_if_state_true(void)
{
    return if_stack.empty() || (!if_stack.back().outer_false && if_stack.back().active);
}

int sikvo_if_state_false(void) { return !sikvo_if_state_true(); }
int sikvo_if_state_record(void) { return (int) if_stack.size(); }
void sikvo_if_state_clear(void) { if_stack.clear(); }

// Drops the levels above the given depth: with three open and level 1, two go. A negative level
// changes nothing; without that test the loop would go on popping an empty stack.
void sikvo_if_state_reset(int level)
{
    while ((int) if_stack.size() > level && level >= 0) if_stack.pop_back();
}

int sikvo_if_state_check(int level)
{
    if ((int) if_stack.size() <= level) return 0;
    sikvo_if_state_reset(level);
    sikvo_errmsg_set("Unmatched \"if\": an \"endif\" is missing");
    return ERR_PARSE;
}

int tuvik_flow_if(int ci, const char *cond, dataset_record *dset, PRN *prn)
{
    if (ci == IF) {
        // Under a false outer block the condition is not evaluated, but the level is still pushed
        // so that its own "endif" has something to close. When the condition fails with an error,
        // nothing is pushed.
        if_level lv{!sikvo_if_state_true(), false, false, false};
        if (!lv.outer_false) {
            bool v = false;
            int err = eval_condition(cond, dset, prn, &v);
            if (err) return err;
            lv.active = lv.taken = v;
        }
        if_stack.push_back(lv);
        return 0;
    }
    if (if_stack.empty()) {
        return flow_error(sikvo_command_word(ci));
    }
    if_level &lv = if_stack.back();
    // "endif" is handled before the got_else test because it is the one word still allowed after
    // "else". lv refers into the stack and is dead once the level is popped.
    if (ci == ENDIF) {
        if_stack.pop_back();
        return 0;
    }
    if (lv.got_else) {
        sikvo_errmsg_sprintf("\"%s\" after \"else\"", sikvo_command_word(ci));
        return ERR_PARSE;
    }
    if (ci == ELSE) {
        lv.got_else = true;
        // After "if 0", "elif 1", "else", taken is already set by the elif, so the else stays off.
        // Under a false outer block active may become true here, which does no harm because
        // sikvo_if_state_true also tests outer_false.
        lv.active = !lv.taken;
        return 0;
    }
    // elif: its condition is looked at only when no branch has run
    lv.active = false;
    if (!lv.outer_false && !lv.taken) {
        bool v = false;
        int err = eval_condition(cond, dset, prn, &v);
        if (err) return err;
        lv.active = lv.taken = v;
    }
    return 0;
}

// ---- compiled blocks ----

namespace {

enum loop_kind { L_COUNT, L_WHILE, L_RANGE, L_FOREACH, L_FOR };

struct block;

// An item is either a nested loop or a line of text, never both. It starts with only the text;
// run_line fills in cmd and formula when the line first runs, and later passes reuse them.
struct block_item {
    std::string text;                 // the line, comments removed
    bool dollar = false;              // holds a "$name" to substitute
    bool is_return = false;
    std::unique_ptr<sikvo_cmd> cmd;   // the parse, kept when no substitution
    std::unique_ptr<block> loop;      // a nested loop instead of a line
    genr_compiled *formula = nullptr; // a generation line, compiled once
    bool no_formula = false;          // it could not be compiled
    // sikvo_cmd_free releases what the command holds, and the unique_ptr then deletes the struct
    // itself. The item also owns formula, a raw pointer, so no second holder may free it.
    ~block_item()
    {
        if (cmd) sikvo_cmd_free(cmd.get());
        genr_compiled_free(formula);
    }
};

// What header holds depends on kind: a count expression, the condition of a while, "lo..hi" of a
// range, the items of a foreach, or "init;cond;step" of a for.
struct block {
    loop_kind kind = L_COUNT;
    std::string header;               // the text after "loop"
    sikvo_opt opt = 0;
    std::string var;                  // index or item variable
    bool skip = false;                // opened under a false if
    bool formulas = false;            // every item is a compiled formula
    std::vector<std::unique_ptr<block_item>> items;
};

enum { CTL_NONE, CTL_BREAK, CTL_CONTINUE, CTL_RETURN };

// The signal by which a line ends its block early. tuvik_loop_control and the "return" branch of
// run_line set it, run_items looks at it after each item, and run_pass clears it or lets it travel
// outwards.
int loop_ctl = CTL_NONE;
int looping_depth = 0;

// The "$name" values of the loops running now, innermost last.
std::vector<std::pair<std::string, std::string>> dollar_vars;

// The loop being collected: its lines and the nesting depth so far.
std::vector<std::string> collect_lines;
int collect_depth = 0;
bool collect_skip = false;
std::unique_ptr<block> done_loop;

// rest may be the very string that text refers to.
std::string first_word(const std::string &text, std::string *rest)
{
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) {
        if (rest) rest->clear();
        return "";
    }
    size_t n = (size_t) sikvo_namechar_spn(text.c_str() + a);
    // The word is copied out before rest is written, because writing rest may overwrite text.
    // "loop i=1..3" gives the word "loop" and the rest "i=1..3".
    std::string word = text.substr(a, n);
    if (rest) *rest = tuvik_trim(text.substr(a + n));
    return word;
}

// Tells an assignment from a comparison by the first two characters: "= 5" and "+= 1" assign, "==
// 5" does not.
bool rest_assigns(const std::string &rest)
{
    return !rest.empty() && ((rest[0] == '=' && (rest.size() < 2 || rest[1] != '=')) ||
                             (rest.size() > 1 && rest[1] == '=' && strchr("+-*/^", rest[0])));
}

// The index of a line's first word as the block builder needs it.
int line_kind(const std::string &text)
{
    std::string rest;
    std::string w = first_word(text, &rest);
    // Assignments are tested before the keywords, so "loop = 3" sets a variable called loop and
    // opens no block. The -10 below is a private mark for "return" that build_items tests for.
    if (rest_assigns(rest)) return GENR;
    if (w == "loop") return LOOP;
    if (w == "endloop") return ENDLOOP;
    if (w == "return") return -10;
    return 0;
}

// The text of a loop index, made on every pass: whole numbers without
// the cost of a formatted print.
std::string number_text(double x)
{
    char buf[64];
    // 3.0 gives "3", while 2.5, NaN and anything from 1e15 up take the formatted road. The size
    // limit also keeps the cast to long long within range. Negative zero is treated apart because
    // the cast would lose its sign.
    if (x == std::floor(x) && std::fabs(x) < 1e15) {
        if (x == 0 && std::signbit(x)) return "-0";
        return std::to_string((long long) x);
    } else {
        sikvo_format_double(buf, sizeof buf, x);
    }
    return buf;
}

// Replaces each "$name" by its current value, searching from the innermost loop so that an inner
// variable hides an outer one of the same name. The longest name counts: "$ij" looks for ij, not
// i. An unknown name stays in the text with its dollar sign, and inserted values are not scanned
// again.
std::string substitute(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '$' && i + 1 < text.size() && isalpha((unsigned char) text[i + 1])) {
            size_t n = (size_t) sikvo_namechar_spn(text.c_str() + i + 1);
            std::string name = text.substr(i + 1, n);
            bool found = false;
            for (auto it = dollar_vars.rbegin(); it != dollar_vars.rend(); ++it) {
                if (it->first == name) {
                    out += it->second;
                    found = true;
                    break;
                }
            }
            if (found) {
                i += n;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

int parse_loop_header(block &b, const std::string &header_line, dataset_record *dset);

// Builds the items of lines[from, to): nested loops become items of their own.
int build_items(block &b, const std::vector<std::string> &lines, size_t from, size_t to,
                dataset_record *dset)
{
    int in_comment = 0;
    for (size_t i = from; i < to; i++) {
        // comments go at build time, so that a kept parse needs no state
        std::string text = tuvik_trim(tuvik_strip_comments(lines[i], &in_comment));
        if (text.empty()) continue;
        auto item = std::make_unique<block_item>();
        int kind = line_kind(text);
        if (kind == LOOP) {
            int depth = 1;
            size_t j = i + 1;
            for (; j < to && depth > 0; j++) {
                int k = line_kind(tuvik_strip_comments(lines[j], &in_comment));
                depth += (k == LOOP) - (k == ENDLOOP);
            }
            if (depth > 0) {
                sikvo_errmsg_set("\"loop\" without \"endloop\"");
                return ERR_PARSE;
            }
            item->loop = std::make_unique<block>();
            int err = parse_loop_header(*item->loop, text, dset);
            if (!err) err = build_items(*item->loop, lines, i + 1, j - 1, dset);
            if (err) return err;
            i = j - 1;
        } else {
            item->text = text;
            // Any dollar sign counts, even one that names no loop variable. Such a line is parsed
            // anew on every pass and is never compiled.
            item->dollar = text.find('$') != std::string::npos;
            item->is_return = (kind == -10);
        }
        b.items.push_back(std::move(item));
    }
    return 0;
}

// A plain number returns without touching *err, so the caller must have set it to 0 beforehand.
double scalar_of(const std::string &expr, dataset_record *dset, int *err)
{
    char *end = nullptr;
    double x = strtod(expr.c_str(), &end);
    if (end != nullptr && *end == '\0' && !expr.empty()) return x;
    return generate_scalar(expr.c_str(), dset, err);
}

int bad_loop(const std::string &h)
{
    sikvo_errmsg_sprintf("Invalid loop: 'loop %s'", h.c_str());
    return ERR_PARSE;
}

// Takes the options out wherever they stand, then picks the kind by the first word. The range test
// comes after the keywords, since a while or for header may also contain "=" and "..". Whatever
// matches nothing is taken as a count.
int parse_loop_header(block &b, const std::string &header_line, dataset_record *)
{
    std::string rest;
    first_word(header_line, &rest);
    // options of the loop itself
    std::string h;
    for (const auto &w : tuvik_split_words(rest)) {
        if (w == "--progressive") b.opt |= OPT_P;
        else if (w == "--verbose") b.opt |= OPT_V;
        else if (w == "--quiet") b.opt |= OPT_Q;
        else h += (h.empty() ? "" : " ") + w;
    }
    b.header = h;
    std::string after;
    std::string w = first_word(h, &after);
    if (h.empty()) return bad_loop(h);
    if (w == "while") {
        b.kind = L_WHILE;
        b.header = after;
    } else if (w == "foreach") {
        b.kind = L_FOREACH;
        std::string items;
        b.var = first_word(after, &items);
        b.header = items;
        if (b.var.empty() || items.empty()) return bad_loop(h);
    } else if (w == "for") {
        b.kind = L_FOR;
        // The first "(" and the last ")" are used, so brackets inside the three parts survive, as
        // in "for (i=1; i<=max(a,b); i+=1)".
        size_t a = after.find('('), z = after.rfind(')');
        if (a == std::string::npos || z == std::string::npos || z < a) return bad_loop(h);
        b.header = after.substr(a + 1, z - a - 1);
        if (std::count(b.header.begin(), b.header.end(), ';') != 2) return bad_loop(h);
        std::string init = b.header.substr(0, b.header.find(';'));
        b.var = first_word(init, nullptr);
    } else if (h.find("..") != std::string::npos && h.find('=') != std::string::npos) {
        b.kind = L_RANGE;
        // "i=1..10" gives the variable "i" and the header "1..10", which run_loop splits again at
        // the dots.
        b.var = tuvik_trim(h.substr(0, h.find('=')));
        b.header = tuvik_trim(h.substr(h.find('=') + 1));
        size_t dots = b.header.find("..");
        if (tuvik_trim(b.header.substr(0, dots)).empty() || tuvik_trim(b.header.substr(dots + 2)).empty()) {
            return bad_loop(h);
        }
        if (b.var.empty() || sikvo_namechar_spn(b.var.c_str()) != (int) b.var.size()) return bad_loop(h);
    } else {
        b.kind = L_COUNT;
    }
    return 0;
}

int run_items(exec_state *s, dataset_record *dset, block &b, sikvo_value *ret);
int run_loop(exec_state *s, dataset_record *dset, block &b, sikvo_value *ret);

// A compiled formula run. A formula that plots (a function that draws)
// is reported to the program as a plotting command would be, so that its
// graph is shown even though the line never went through the executor.
int run_formula(exec_state *s, dataset_record *dset, block_item &it, const std::string &text)
{
    const int plots_before = sikvo_plots_written();
    int err = genr_exec(it.formula, dset, s->prn);
    if (err) {
        sikvo_errmsg_append(("> " + text).c_str());
    } else if (sikvo_plots_written() != plots_before && it.cmd != nullptr) {
        // The kept parse stands in as the current command only during the callback. The plotted
        // mark is cleared afterwards because the same sikvo_cmd serves later passes.
        sikvo_cmd *saved = s->cmd;
        s->cmd = it.cmd.get();
        s->cmd->plotted = GENR;
        sikvo_exec_callback(s, dset, 0);
        s->cmd->plotted = 0;
        s->cmd = saved;
    }
    return err;
}

// Runs one line as a compiled formula, a "return" or a parsed command. It is called under a false
// "if" as well, so the first two test the if-state themselves and the rest goes on to
// sikvo_cmd_exec.
int run_line(exec_state *s, dataset_record *dset, block_item &it, sikvo_value *ret)
{
    // the fast road of loop bodies: a formula compiled on the first pass
    if (it.formula != nullptr && sikvo_if_state_true()) return run_formula(s, dset, it, it.text);
    std::string substituted;
    if (it.dollar) substituted = substitute(it.text);
    const std::string &text = it.dollar ? substituted : it.text;
    if (it.is_return) {
        if (!sikvo_if_state_true()) return 0;
        std::string expr;
        first_word(text, &expr);
        // Set before the value is computed, so the block ends even if the expression fails. ret is
        // null when the loop was started by sikvo_loop_exec, where "return" is an error.
        loop_ctl = CTL_RETURN;
        if (ret == nullptr) {
            sikvo_errmsg_set("\"return\" outside of a function");
            return ERR_PARSE;
        }
        return expr.empty() ? 0 : generate_value(expr.c_str(), dset, ret, s->prn);
    }
    sikvo_cmd local{};
    sikvo_cmd *cmd = &local;
    int err = 0;
    if (!it.dollar && it.cmd) {
        cmd = it.cmd.get();
    } else {
        int in_comment = 0;
        err = tuvik_parse_line(text.c_str(), &local, dset, &in_comment);
        if (!err && !it.dollar) {
            it.cmd = std::make_unique<sikvo_cmd>(local);
            // The heap copy now owns everything the parse allocated. Blanking local keeps the
            // sikvo_cmd_free at the end from releasing the same memory under it.cmd.
            local = sikvo_cmd{};
            cmd = it.cmd.get();
        }
    }
    // run_formula does nothing about a catch or a savename, so lines that have either stay with
    // the executor, as do lines with a substitution, whose text may differ on each pass.
    if (!err && cmd->ci == GENR && !it.dollar && !(cmd->flags & CMD_CATCH) && !cmd->savename[0] &&
        !it.no_formula && cmd->vstart && sikvo_if_state_true()) {
        // the formula is parsed only once, on the first pass
        if (it.formula == nullptr) {
            int cerr = 0;
            it.formula = genr_compile(cmd->vstart, cmd->gtype, &cerr);
            if (cerr || it.formula == nullptr) {
                genr_compiled_free(it.formula);
                it.formula = nullptr;
                // Remembered so that compiling is not tried again on every pass. The error is
                // cleared because the line still gets its chance through the executor below.
                it.no_formula = true;
                sikvo_error_clear();
            }
        }
        if (it.formula != nullptr) return run_formula(s, dset, it, text);
    }
    if (!err) {
        sikvo_cmd *saved = s->cmd;
        s->cmd = cmd;
        g_strlcpy(s->line, text.c_str(), MAXLINE);
        err = sikvo_cmd_exec(s, dset);
        s->cmd = saved;
    } else if (local.flags & CMD_CATCH) {
        // A parse error on a line marked with catch is recorded as the error number, and the block
        // carries on.
        set_sikvo_errno(err);
        err = 0;
    }
    sikvo_cmd_free(&local);
    if (err && !strstr(sikvo_errmsg_get(), "> ")) {
        std::string where = "> " + text;
        sikvo_errmsg_append(where.c_str());
    }
    return err;
}

// After each item: a program that shows windows keeps them alive and
// hears a stop request.
int heed_user(void)
{
    show_activity();
    if (get_user_stop()) {
        set_user_stop(0);
        sikvo_errmsg_set("Stopped by the user");
        return ERR_WARNING_ONLY;
    }
    return 0;
}

// Stops at the first error, or quietly with 0 once loop_ctl is set, leaving it to the caller to
// act on the signal. Loop passes and function bodies both come through here.
int run_items(exec_state *s, dataset_record *dset, block &b, sikvo_value *ret)
{
    for (auto &it : b.items) {
        int err = 0;
        if (it->loop) {
            err = sikvo_if_state_true() ? run_loop(s, dset, *it->loop, ret) : 0;
        } else {
            err = run_line(s, dset, *it, ret);
        }
        if (err) return err;
        if (loop_ctl != CTL_NONE) return 0;
        err = heed_user();
        if (err) return err;
    }
    return 0;
}

// True when every item of the block is a formula compiled on a pass
// before, as in most loop bodies.
bool formulas_only(const block &b)
{
    for (const auto &it : b.items) {
        if (it->loop || it->formula == nullptr) return false;
    }
    return true;
}

// run_items for a block of formulas, straight to each formula.
int run_formulas(exec_state *s, dataset_record *dset, block &b, sikvo_value *ret)
{
    for (auto &it : b.items) {
        int err = 0;
        if (sikvo_if_state_true()) {
            err = genr_exec(it->formula, dset, s->prn);
            if (err) sikvo_errmsg_append(("> " + it->text).c_str());
        } else {
            err = run_line(s, dset, *it, ret);
        }
        if (err) return err;
        if (loop_ctl != CTL_NONE) return 0;
        err = heed_user();
        if (err) return err;
    }
    return 0;
}

// Runs one pass of a block's items with the loop control reset after.
int run_pass(exec_state *s, dataset_record *dset, block &b, sikvo_value *ret, bool *stop)
{
    int level = sikvo_if_state_record();
    // a formula stays compiled once it is
    if (!b.formulas) b.formulas = formulas_only(b);
    int err = b.formulas ? run_formulas(s, dset, b, ret) : run_items(s, dset, b, ret);
    // A "break" or an error inside an "if" skips its "endif"; this closes the levels left open by
    // the pass.
    sikvo_if_state_reset(level);
    if (loop_ctl == CTL_BREAK) *stop = true;
    if (loop_ctl == CTL_RETURN) *stop = true;
    // Break and continue end here, at the innermost loop. Return stays set, so each enclosing
    // run_items and run_pass stops as well.
    if (loop_ctl != CTL_RETURN) loop_ctl = CTL_NONE;
    if (err) *stop = true;
    return err;
}

void set_index(const std::string &var, double x)
{
    // Setting fails when the scalar does not exist yet. That is expected on a first pass, so the
    // error is wiped and the scalar added.
    if (sikvo_scalar_set_value(var.c_str(), x) != 0) {
        sikvo_error_clear();
        sikvo_scalar_add(var.c_str(), x);
        sikvo_error_clear();
    }
}

int run_loop(exec_state *s, dataset_record *dset, block &b, sikvo_value *ret)
{
    if (b.skip) return 0;
    int err = 0;
    bool stop = false;
    looping_depth++;
    // Every case below must leave through the end of the function, where the variables pushed here
    // are dropped and looping_depth is lowered again. An early return would upset both.
    size_t nvars = dollar_vars.size();
    switch (b.kind) {
    case L_COUNT: {
        double n = scalar_of(b.header, dset, &err);
        if (!err && (std::isnan(n) || n < 0)) err = bad_loop(b.header);
        // The count is evaluated once and cut to a whole number: 2.7 makes two passes, 0 makes
        // none.
        for (long i = 0; !err && !stop && i < (long) n; i++) err = run_pass(s, dset, b, ret, &stop);
        break;
    }
    case L_WHILE:
        while (!err && !stop) {
            bool v = false;
            err = eval_condition(b.header.c_str(), dset, s->prn, &v);
            if (err || !v) break;
            err = run_pass(s, dset, b, ret, &stop);
        }
        break;
    case L_RANGE: {
        size_t dots = b.header.find("..");
        double lo = scalar_of(tuvik_trim(b.header.substr(0, dots)), dset, &err);
        double hi = err ? 0 : scalar_of(tuvik_trim(b.header.substr(dots + 2)), dset, &err);
        if (!err && (std::isnan(lo) || std::isnan(hi))) err = bad_loop(b.header);
        dollar_vars.emplace_back(b.var, "");
        // Both limits are fixed before the first pass and i is a local, so assigning to the index
        // in the body does not change the number of passes. 1..3 runs three times, 3..1 not at
        // all, 0.5..2 with 0.5 and 1.5.
        for (double i = lo; !err && !stop && i <= hi; i += 1) {
            dollar_vars.back().second = number_text(i);
            set_index(b.var, i);
            err = run_pass(s, dset, b, ret, &stop);
        }
        break;
    }
    case L_FOREACH: {
        std::vector<std::string> items = tuvik_split_words(b.header);
        // A single word that names a list stands for its members. Entries that are no valid series
        // number are passed over, and the names are copied before the first pass.
        const int *named = items.size() == 1 ? get_list_by_name(items[0].c_str()) : nullptr;
        if (named != nullptr && dset != nullptr) {
            items.clear();
            for (int i = 1; i <= named[0]; i++) {
                if (named[i] >= 0 && named[i] < dset->v) items.push_back(dset->varname[named[i]]);
            }
        }
        dollar_vars.emplace_back(b.var, "");
        for (size_t i = 0; !err && !stop && i < items.size(); i++) {
            dollar_vars.back().second = items[i];
            err = run_pass(s, dset, b, ret, &stop);
        }
        break;
    }
    case L_FOR: {
        std::string h = b.header;
        size_t a = h.find(';'), z = h.rfind(';');
        std::string init = tuvik_trim(h.substr(0, a)), cond = tuvik_trim(h.substr(a + 1, z - a - 1)),
            step = tuvik_trim(h.substr(z + 1));
        if (!init.empty()) err = generate(init.c_str(), dset, TYPE_UNDECLARED, OPT_Q, s->prn);
        dollar_vars.emplace_back(b.var, "");
        while (!err && !stop) {
            // An empty condition counts as true, so such a loop ends only by break, return, an
            // error or a stop by the user.
            bool v = true;
            if (!cond.empty()) err = eval_condition(cond.c_str(), dset, s->prn, &v);
            if (err || !v) break;
            int e2 = 0;
            double x = b.var.empty() ? NAN : sikvo_scalar_get_value(b.var.c_str(), &e2);
            dollar_vars.back().second = e2 ? "" : number_text(x);
            err = run_pass(s, dset, b, ret, &stop);
            // The step also runs after "continue", which run_pass clears without setting stop, but
            // not after "break".
            if (!err && !stop && !step.empty()) {
                err = generate(step.c_str(), dset, TYPE_UNDECLARED, OPT_Q, s->prn);
            }
        }
        break;
    }
    }
    dollar_vars.resize(nvars);
    looping_depth--;
    return err;
}

} // namespace

int tuvik_loop_control(int ci)
{
    if (looping_depth == 0) {
        sikvo_errmsg_sprintf("\"%s\" outside of a loop", sikvo_command_word(ci));
        return ERR_PARSE;
    }
    loop_ctl = (ci == BREAK) ? CTL_BREAK : CTL_CONTINUE;
    return 0;
}

int sikvo_looping(void) { return looping_depth > 0; }
int sikvo_compiling_loop(void) { return collect_depth > 0; }
int sikvo_execute_loop(void) { return done_loop != nullptr; }

void sikvo_abort_compiling_loop(void)
{
    collect_lines.clear();
    collect_depth = 0;
    done_loop.reset();
}

// Takes the lines of a loop one by one until the depth is back at 0: loop, loop, endloop, endloop
// counts 1, 2, 1, 0. The whole is then built into done_loop, which sikvo_execute_loop reports and
// sikvo_loop_exec runs.
int sikvo_loop_append_line(exec_state *s, dataset_record *dset)
{
    if (s == nullptr || s->line == nullptr) return ERR_INVALID_ARG;
    std::string text = s->line;
    int kind = line_kind(text);
    if (collect_depth == 0) {
        if (kind != LOOP) {
            sikvo_errmsg_set("A loop must begin with \"loop\"");
            return ERR_PARSE;
        }
        // The if-state is noted at the opening line. A loop under a false "if" is still collected
        // to find its "endloop", and run_loop then passes over it.
        collect_skip = !sikvo_if_state_true();
    }
    collect_depth += (kind == LOOP) - (kind == ENDLOOP);
    collect_lines.push_back(text);
    if (collect_depth > 0) return 0;

    auto b = std::make_unique<block>();
    int err = parse_loop_header(*b, collect_lines.front(), dset);
    if (!err) err = build_items(*b, collect_lines, 1, collect_lines.size() - 1, dset);
    b->skip = collect_skip;
    // Cleared before the error is looked at, so a loop that failed to build leaves no lines for
    // the next one.
    collect_lines.clear();
    if (err) return err;
    done_loop = std::move(b);
    return 0;
}

int sikvo_loop_exec(exec_state *s, dataset_record *dset)
{
    if (done_loop == nullptr) return 0;
    // Taken out of done_loop before it runs, so the block belongs to this call and
    // sikvo_abort_compiling_loop cannot delete it in mid-run.
    std::unique_ptr<block> b = std::move(done_loop);
    int err = run_loop(s, dset, *b, nullptr);
    loop_ctl = CTL_NONE;
    if (s->line) s->line[0] = '\0';
    return err;
}

// ---- function bodies ----

struct tuvik_block {
    // Only the items are used: a function body goes straight to run_items, without a header or
    // repeated passes.
    block b;
};

// Returns a block that the caller must release with tuvik_block_free, or null with *err set, in
// which case the part already built is freed here.
tuvik_block *tuvik_block_build(const std::vector<std::string> &lines, int *err)
{
    auto tb = std::make_unique<tuvik_block>();
    *err = build_items(tb->b, lines, 0, lines.size(), nullptr);
    return *err ? nullptr : tb.release();
}

void tuvik_block_free(tuvik_block *b)
{
    delete b;
}

int tuvik_block_run(exec_state *s, dataset_record *dset, tuvik_block *b, sikvo_value *ret)
{
    int level = sikvo_if_state_record();
    int saved_ctl = loop_ctl;
    // The body needs a clean signal. In "return f(x)" run_line has already set CTL_RETURN when f
    // is evaluated, and the body of f would stop after its first item. Restoring the old value
    // afterwards also keeps a "return" in the body from ending the caller's loop.
    loop_ctl = CTL_NONE;
    int err = run_items(s, dset, b->b, ret);
    loop_ctl = saved_ctl;
    sikvo_if_state_reset(level);
    return err;
}
