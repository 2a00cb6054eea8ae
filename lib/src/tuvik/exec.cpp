// The executor: the execution state, dispatch of parsed commands to the
// built-in commands and to the handlers the other areas register, and the
// running of script files.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sikvo/commands.h"
#include "sikvo/genr.h"
#include "sikvo/objstack.h"
#include "sikvo/plot.h"
#include "sikvo/session.h"
#include "sikvo/strutils.h"
#include "sikvo/system.h"
#include "sikvo/datafiles.h"
#include "sikvo/pkg.h"
#include "tuvik_internal.h"

// Runs commands for an execution state: a line is parsed, its options are completed, and a switch
// sends it to a built-in routine or to a registered handler. sikvo_exec_line takes raw text and
// sikvo_cmd_exec a command already parsed; while a function or loop is being collected, lines are
// stored instead of run. Script files feed the same entry line by line and may run further
// scripts, so the state's line and run file are saved and restored around each one. Failures
// travel up as nonzero codes, with their text in the shared error message.
std::string first_word_of(const char *text);

namespace {

// ---- foreign blocks ----

int foreign_start(exec_state *s)
{
    int err = tuvik_foreign_start(s->cmd->param, s->cmd->opt);
    // The context is set only when the block really opened. From then on run_lines passes lines on
    // unaltered and sikvo_exec_line no longer tries them as object commands.
    if (!err) s->cmd->context = FOREIGN;
    return err;
}

int mpi_start(exec_state *s)
{
    int err = tuvik_mpi_start(s->cmd->opt);
    if (!err) s->cmd->context = MPI;
    return err;
}

int foreign_end(exec_state *s, const dataset_record *dset)
{
    // Cleared before the block is run, so a block that fails is left all the same and later lines
    // are read as ordinary commands.
    s->cmd->context = 0;
    return tuvik_foreign_end(s, dset);
}

// ---- values as text ----

std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += (c == 'n') ? '\n' : (c == 't') ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool is_string_literal(const std::string &s)
{
    return s.size() >= 2 && s.front() == '"' && s.back() == '"';
}

} // namespace

// Splits at commas that lie outside quotes and brackets, and trims each piece: "%d, %d", f(a, b),
// 3 gives three arguments, the first still in its quotes.
std::vector<std::string> tuvik_split_args(const std::string &text)
{
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) quoted = !quoted;
        if (!quoted) {
            if (strchr("([{", c)) depth++;
            // A stray closing bracket leaves the depth at 0; a negative depth would keep later
            // commas from splitting.
            if (strchr(")]}", c) && depth > 0) depth--;
            if (c == ',' && depth == 0) {
                out.push_back(tuvik_trim(cur));
                cur.clear();
                continue;
            }
        }
        cur += c;
    }
    // Empty text gives no arguments at all, but after a comma the last piece counts even when
    // empty: "a," gives "a" and "". The callers' argument counts depend on this.
    if (!tuvik_trim(cur).empty() || !out.empty()) out.push_back(tuvik_trim(cur));
    return out;
}

namespace {

// Frees what an evaluated value holds on each way out of a scope, early error returns included.
struct value_holder {
    sikvo_value v{};
    ~value_holder() { sikvo_value_clear(&v); }
};

// An argument of printf or eval: literals need no expression evaluator.
int eval_arg(const std::string &expr, dataset_record *dset, PRN *prn, sikvo_value *v)
{
    if (is_string_literal(expr)) {
        v->type = TYPE_STRING;
        v->s = sikvo_strdup(unescape(expr.substr(1, expr.size() - 2)).c_str());
        return 0;
    }
    char *end = nullptr;
    double x = strtod(expr.c_str(), &end);
    // The whole text must be used up for it to count as a number: "2.5" is taken here, while
    // "2.5*x" stops at the star and goes to the evaluator. The test for empty text is needed
    // because strtod would also end at the terminator there.
    if (!expr.empty() && end != nullptr && *end == '\0') {
        v->type = TYPE_SCALAR;
        v->x = x;
        return 0;
    }
    return generate_value(expr.c_str(), dset, v, prn);
}

// Reads a scalar, or a 1 x 1 matrix, as one number. On failure it leaves an error message behind,
// which a caller that only wants to probe the type must clear.
int value_number(const sikvo_value &v, double *x)
{
    if (v.type == TYPE_SCALAR || v.type == TYPE_BOOL || v.type == TYPE_INT) {
        *x = v.x;
        return 0;
    }
    if (v.type == TYPE_MATRIX && v.m != nullptr && v.m->rows == 1 && v.m->cols == 1) {
        *x = v.m->val[0];
        return 0;
    }
    sikvo_errmsg_set("printf: a number was expected");
    return ERR_INVALID_ARG;
}

std::string plain_number(double x)
{
    if (std::isnan(x)) return "NA";
    char buf[64];
    snprintf(buf, sizeof buf, "%g", x);
    return buf;
}

// Never fails: a value with no text form gives an empty string. Numbers are tried before matrices,
// so a 1 x 1 matrix prints as a plain number without a newline, while a larger one ends each row
// with a newline.
std::string value_text(const sikvo_value &v)
{
    double x;
    if (v.type == TYPE_STRING) return v.s ? v.s : "";
    if (value_number(v, &x) == 0) return plain_number(x);
    if (v.type == TYPE_MATRIX && v.m != nullptr) {
        std::string s;
        for (int i = 0; i < v.m->rows; i++) {
            for (int j = 0; j < v.m->cols; j++) {
                // Elements are stored column by column: in a matrix of 2 rows, row 1 of column 2
                // (counting from 0) is at 1 + 2 * 2 = 5. The cast keeps the product from
                // overflowing int.
                s += (j ? " " : "") + plain_number(v.m->val[i + (size_t) j * v.m->rows]);
            }
            s += "\n";
        }
        return s;
    }
    // The failed value_number call above set a message, although nothing here is reported as an
    // error.
    sikvo_error_clear();
    return "";
}

int format_number(const std::string &spec, double x, std::string &out);

// A matrix under a numeric conversion: each element in the format, row by
// row, a newline after each row; without a field width the elements are
// set apart by a space.
int format_matrix(const std::string &spec, const sikvo_matrix *m, std::string &out)
{
    // A nonzero digit before the point means a field width. In "%8.3f" the digit is at 1 and the
    // point at 2, so the width is seen; in "%.3f" the digit comes after the point. With neither,
    // both searches give npos and the test is false, while "%5d" passes because 1 is below npos.
    const bool width = spec.find_first_of("123456789") < spec.find('.');
    for (int i = 0; i < m->rows; i++) {
        for (int j = 0; j < m->cols; j++) {
            if (j > 0 && !width) out += ' ';
            int err = format_number(spec, m->val[i + (size_t) j * m->rows], out);
            if (err) return err;
        }
        out += '\n';
    }
    return 0;
}

// One conversion of printf, spec being "%-8.3f" and the like.
int format_one(const std::string &spec, const sikvo_value &v, std::string &out)
{
    char conv = spec.back();
    // Under %s a matrix goes to value_text as a whole, and a 1 x 1 matrix falls through to be
    // formatted as a single number.
    if (conv != 's' && v.type == TYPE_MATRIX && v.m != nullptr && v.m->rows * v.m->cols != 1) {
        return format_matrix(spec, v.m, out);
    }
    if (conv == 's') {
        std::string t = value_text(v);
        std::string f = spec.substr(0, spec.size() - 1) + "s";
        // Sized from the text, because a string may be far longer than a fixed buffer; the extra
        // room is for padding from a field width.
        std::vector<char> big(t.size() + 256);
        snprintf(big.data(), big.size(), f.c_str(), t.c_str());
        out += big.data();
        return 0;
    }
    double x;
    int err = value_number(v, &x);
    return err ? err : format_number(spec, x, out);
}

// Writes one number with a conversion that do_format has already checked. The argument must have
// the type the last letter calls for, hence the separate branches.
int format_number(const std::string &spec, double x, std::string &out)
{
    const char conv = spec.back();
    char buf[512];
    if (strchr("dixXuoc", conv)) {
        // A missing value has no integer form, so it is written as text, without the field width.
        if (std::isnan(x)) {
            out += "NA";
            return 0;
        }
        // The value is passed as long long, so the length modifier must be put in before the
        // letter: "%5d" becomes "%5lld". For c, which takes an int, the spec is used unchanged.
        std::string f = spec.substr(0, spec.size() - 1) + "ll" + conv;
        if (conv == 'c') f = spec;
        if (conv == 'c') snprintf(buf, sizeof buf, f.c_str(), (int) x);
        else snprintf(buf, sizeof buf, f.c_str(), (long long) x);
    } else {
        snprintf(buf, sizeof buf, spec.c_str(), x);
    }
    out += buf;
    return 0;
}

// Copies the format to out and uses up one argument for each conversion, starting at args[first].
// Too few and too many arguments are both errors. On failure out may hold partial text, which
// do_printf throws away.
int do_format(const std::string &fmt, const std::vector<std::string> &args, size_t first,
              dataset_record *dset, PRN *prn, std::string &out)
{
    size_t next = first;
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out += '%';
            i++;
            continue;
        }
        size_t j = i + 1;
        while (j < fmt.size() && strchr("-+ #0123456789.", fmt[j])) j++;
        // Only flags, digits and a point may stand between the percent sign and the letter. A
        // length modifier or a star, as in "%ld" or "%*d", is refused, since either would make
        // snprintf read arguments that are not passed.
        if (j >= fmt.size() || !strchr("dixXuocfeEgGs", fmt[j])) {
            sikvo_errmsg_sprintf("printf: invalid conversion in '%s'", fmt.c_str());
            return ERR_PARSE;
        }
        if (next >= args.size()) {
            sikvo_errmsg_set("printf: there are more conversions than arguments");
            return ERR_ARG_COUNT;
        }
        value_holder h;
        int err = eval_arg(args[next++], dset, prn, &h.v);
        if (!err) err = format_one(fmt.substr(i, j - i + 1), h.v, out);
        if (err) return err;
        // Leaves i on the conversion letter, and the loop's own step then moves past it.
        i = j;
    }
    if (next < args.size()) {
        sikvo_errmsg_set("printf: there are more arguments than conversions");
        return ERR_ARG_COUNT;
    }
    return 0;
}

// The format: a string literal or a string variable.
int format_text(const std::string &arg, dataset_record *dset, std::string &fmt)
{
    if (is_string_literal(arg)) {
        fmt = unescape(arg.substr(1, arg.size() - 2));
        return 0;
    }
    int err = 0;
    // The string is freed here whether or not the call succeeded; fmt holds its own copy.
    char *s = generate_string(arg.c_str(), dset, &err);
    if (!err) fmt = s ? s : "";
    free(s);
    return err;
}

// Formats everything before any output, so a failing argument prints nothing. With result set the
// text goes there instead of to the printer, which is how do_sprintf uses it.
int do_printf(exec_state *s, dataset_record *dset, std::string *result)
{
    std::vector<std::string> args = tuvik_split_args(s->cmd->param ? s->cmd->param : "");
    if (args.empty()) {
        sikvo_errmsg_set("printf: a format is needed");
        return ERR_ARG_COUNT;
    }
    std::string fmt, out;
    int err = format_text(args[0], dset, fmt);
    if (!err) err = do_format(fmt, args, 1, dset, s->prn, out);
    if (err) return err;
    if (result) *result = out;
    else pputs(s->prn, out.c_str());
    return 0;
}

// sprintf name, format, args
int do_sprintf(exec_state *s, dataset_record *dset)
{
    std::string p = s->cmd->param ? s->cmd->param : "";
    size_t n = (size_t) sikvo_namechar_spn(p.c_str());
    std::string name = p.substr(0, n);
    std::string rest = tuvik_trim(p.substr(n));
    if (name.empty() || rest.empty() || rest[0] != ',') {
        sikvo_errmsg_set("sprintf: a string name and a format are needed");
        return ERR_PARSE;
    }
    // Cuts the name and its comma off the stored parameter, so that do_printf sees the form it
    // expects: s, "%d", 3 is left as "%d", 3. The name must have been copied out before this, and
    // the parameter stays shortened afterwards.
    free(s->cmd->param);
    s->cmd->param = sikvo_strdup(tuvik_trim(rest.substr(1)).c_str());
    std::string out;
    int err = do_printf(s, dset, &out);
    if (err) return err;
    return user_var_add_or_replace(name.c_str(), TYPE_STRING, sikvo_strdup(out.c_str()));
}

int do_eval(exec_state *s, dataset_record *dset)
{
    value_holder h;
    int err = eval_arg(tuvik_trim(s->cmd->param ? s->cmd->param : ""), dset, s->prn, &h.v);
    if (err) return err;
    std::string t = value_text(h.v);
    // Matrix text already ends in a newline, so one is added only where it is lacking.
    pprintf(s->prn, "%s%s", t.c_str(), (!t.empty() && t.back() == '\n') ? "" : "\n");
    return 0;
}

// print: strings and values when the data area registered no printer.
int do_print(exec_state *s, dataset_record *dset)
{
    std::string p = s->cmd->param ? s->cmd->param : "";
    if (is_string_literal(tuvik_trim(p))) {
        pprintf(s->prn, "%s\n", unescape(tuvik_trim(p).substr(1, tuvik_trim(p).size() - 2)).c_str());
        return 0;
    }
    // Each word is evaluated and printed in turn, so when one fails the values before it have
    // already been shown.
    for (const auto &w : tuvik_split_words(p)) {
        value_holder h;
        int err = generate_value(w.c_str(), dset, &h.v, s->prn);
        if (err) return err;
        std::string t = value_text(h.v);
        if (h.v.type == TYPE_MATRIX) pprintf(s->prn, "%s (%d x %d)\n\n%s\n", w.c_str(),
                                            h.v.m->rows, h.v.m->cols, t.c_str());
        else pprintf(s->prn, "%15s = %s\n", w.c_str(), t.c_str());
    }
    return 0;
}

int do_set(exec_state *s)
{
    std::vector<std::string> w = tuvik_split_words(s->cmd->param ? s->cmd->param : "");
    if (w.size() != 2) {
        sikvo_errmsg_set("set: a setting and its value are needed");
        return ERR_ARG_COUNT;
    }
    bool q = false;
    std::string value = w[1];
    if (is_string_literal(value)) {
        value = unescape(value.substr(1, value.size() - 2));
        // Quotes are remembered because a quoted value is not taken as a switch: set echo "off"
        // goes on to the general settings below.
        q = true;
    }
    if ((w[0] == "echo" || w[0] == "messages") && !q) {
        bool on = (value == "on" || value == "1" || value == "true");
        if (!on && value != "off" && value != "0" && value != "false") {
            sikvo_errmsg_sprintf("set %s: expected on or off, got '%s'", w[0].c_str(), value.c_str());
            return ERR_INVALID_ARG;
        }
        if (w[0] == "echo") set_sikvo_echo(on);
        else set_sikvo_messages(on);
        return 0;
    }
    // Settings other than the two switches are looked up by name, and the error for an unknown one
    // is the result of this call.
    return libset_set_by_name(w[0].c_str(), value.c_str());
}

int do_shell(exec_state *s)
{
    // Running shell commands is a setting of its own, and it must be tested before anything is
    // spawned.
    if (!libset_get_bool(SHELL_OK)) {
        sikvo_errmsg_set("The shell command is not activated");
        return E_GENERIC;
    }
    const char *text = s->cmd->param ? s->cmd->param : "";
    const char *argv[] = {"/bin/sh", "-c", text, nullptr};
    gchar *out = nullptr, *errs = nullptr;
    gint status = 0;
    GError *gerr = nullptr;
    // Waits for the shell to end, so its output appears all at once, standard output first and
    // standard error after it.
    gboolean ok = g_spawn_sync(nullptr, (gchar **) argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                               &out, &errs, &status, &gerr);
    if (!ok) {
        // The text is taken from the GError before it is freed; on this path the output strings
        // were never filled in.
        sikvo_errmsg_sprintf("shell: %s", gerr->message);
        g_error_free(gerr);
        return ERR_EXTERNAL;
    }
    if (out) pputs(s->prn, out);
    if (errs) pputs(s->prn, errs);
    g_free(out);
    g_free(errs);
    return 0;
}

int do_outfile(exec_state *s)
{
    if (s->prn == nullptr) return 0;
    const char *name = s->cmd->param;
    if (name == nullptr || *name == '\0') {
        sikvo_errmsg_set("outfile: a file name is needed");
        return ERR_ARG_COUNT;
    }
    char path[MAXLEN];
    g_strlcpy(path, name, sizeof path);
    // The word null is exempt from the directory prefix, which would otherwise turn it into an
    // ordinary file name.
    if (strcmp(name, "null") == 0) g_strlcpy(path, "/dev/null", sizeof path);
    else sikvo_maybe_prepend_dir(path);
    FILE *fp = sikvo_fopen(path, (s->cmd->opt & OPT_A) ? "a" : "w");
    if (fp == nullptr) {
        sikvo_errmsg_sprintf("Couldn't open %s for writing", path);
        return ERR_FILE_OPEN;
    }
    // The open stream is handed to the print object; do_end closes the redirection when "end
    // outfile" arrives.
    return print_start_redirection(s->prn, fp, path);
}

// Closes the block named by the first word of the parameter. Blocks the executor runs itself come
// first, then those closed by their own command's handler, and last whatever the handler
// registered for END accepts.
int do_end(exec_state *s, dataset_record *dset)
{
    std::string what = first_word_of(s->cmd->param);
    if (what.empty()) {
        sikvo_errmsg_set("\"end\" must name the block it ends, as in \"end function\"");
        return ERR_PARSE;
    }
    if (what == "outfile") {
        if (s->prn == nullptr) return 0;
        if (print_redirection_level(s->prn) == 0) {
            sikvo_errmsg_set("end outfile: no output file is open");
            return ERR_PARSE;
        }
        return print_end_redirection(s->prn);
    }
    if (what == "foreign" || what == "mpi") return foreign_end(s, dset);
    const int block = sikvo_command_number(what.c_str());
    if (block == RESTRICT || block == PLOT || block == NLS || block == MLE || block == GMM ||
        block == SYSTEM) {
        // the block's own command closes it
        sikvo_cmd_handler h = sikvo_command_handler(block);
        return h ? h(s, dset) : sikvo_not_implemented(what.c_str());
    }
    if (what == "function") {
        sikvo_errmsg_set("\"end function\" without a function");
        return ERR_PARSE;
    }
    // This form has its own message because "loop" is a known command word and would otherwise
    // reach the general cases below.
    if (what == "loop") {
        sikvo_errmsg_set("\"end loop\" is written \"endloop\"");
        return ERR_PARSE;
    }
    sikvo_cmd_handler h = sikvo_command_handler(END);
    if (h != nullptr) return h(s, dset);
    // Without a handler, the message tells a word that is no command at all from a command whose
    // block is not available.
    if (sikvo_command_number(what.c_str()) == 0) {
        sikvo_errmsg_sprintf("\"end %s\": there is no such block", what.c_str());
        return ERR_PARSE;
    }
    return sikvo_not_implemented(("end " + what).c_str());
}

// clear: the dataset and the saved objects go (--dataset keeps the
// objects, --all also unloads the user functions); --functions unloads
// only the functions.
int do_clear(exec_state *s, dataset_record *dset)
{
    const sikvo_opt opt = s->cmd->opt;
    int err = incompatible_options(opt, OPT_A | OPT_D | OPT_F);
    if (err) return err;
    // Returns early, so the dataset, the model and the saved objects are untouched by this option.
    if (opt & OPT_F) {
        sikvo_functions_cleanup();
        return 0;
    }
    if (dset != nullptr) {
        // Must come before free_Z, while there is still data to restore. A failure here does not
        // stop the clearing: the code is kept in err and returned at the end.
        if (dset->Z != nullptr) err = restore_full_sample(dset, nullptr);
        free_Z(dset);
        clear_datainfo(dset, 0);
        datainfo_init(dset);
    }
    if (s->pmod != nullptr) clear_model(s->pmod);
    if (opt & OPT_A) sikvo_functions_cleanup();
    libsikvo_session_cleanup((opt & OPT_D) ? 1 : 0);
    // With the models gone, the count starts again from zero.
    set_model_count(0);
    return err;
}

// funcerr "message": the running user function fails with the message.
int do_funcerr(exec_state *s, dataset_record *dset)
{
    if (s->funcdepth == 0) {
        sikvo_errmsg_set("funcerr: only a user function can leave with an error");
        return ERR_PARSE;
    }
    std::string expr = tuvik_trim(s->cmd->param ? s->cmd->param : "");
    int err = 0;
    // The message is an expression, so a string variable or a joined string works as well as a
    // literal.
    char *msg = expr.empty() ? nullptr : generate_string(expr.c_str(), dset, &err);
    if (err || msg == nullptr) {
        free(msg);
        if (!err) sikvo_errmsg_set("funcerr: a message is needed");
        return err ? err : ERR_ARG_COUNT;
    }
    // Set last, so that the user's text is the message that goes up with the error code.
    sikvo_errmsg_set(msg);
    free(msg);
    return E_GENERIC;
}

int do_genr(exec_state *s, dataset_record *dset)
{
    const sikvo_cmd *cmd = s->cmd;
    if (cmd->vstart == nullptr || *cmd->vstart == '\0') {
        sikvo_errmsg_sprintf("%s: a formula is needed", cmd->word[0] ? cmd->word : "genr");
        return ERR_EMPTY_FORMULA;
    }
    // inside a loop the notes on each variable made or replaced are noise
    sikvo_opt opt = cmd->opt | (sikvo_looping() ? (sikvo_opt) OPT_Q : (sikvo_opt) 0);
    // generate() writes its own error text into the print object it gets.
    // A caught error is reported only that way; any other is reported by
    // the caller, so then pass on only a success's notes.
    if (cmd->flags & CMD_CATCH) {
        return generate(cmd->vstart, dset, cmd->gtype, opt, s->prn);
    }
    if ((opt & OPT_Q) || s->prn == nullptr) {
        // Quiet commands get no print object, so generate has nowhere to write notes; a state
        // without a printer is handled the same way.
        return generate(cmd->vstart, dset, cmd->gtype, opt, nullptr);
    }
    // The buffer holds the notes back until the outcome is known. On an error it is dropped
    // unread, so the error text is not shown twice.
    PRN *notes = sikvo_print_new(SIKVO_PRINT_BUFFER, nullptr);
    int err = generate(cmd->vstart, dset, cmd->gtype, opt, notes);
    if (!err) {
        pputs(s->prn, sikvo_print_get_buffer(notes));
    }
    sikvo_print_destroy(notes);
    return err;
}

int run_file_command(exec_state *s, dataset_record *dset)
{
    char path[MAXLEN];
    // INCLUDE and RUN pass different options to the file search. The full path lands in a local
    // buffer, which outlives the command's parameter once the script's own lines are parsed into
    // the same command.
    int err = get_full_filename(s->cmd->param, path, s->cmd->ci == INCLUDE ? OPT_I : OPT_S);
    if (err) {
        std::string m = std::string("Error reading '") + (s->cmd->param ? s->cmd->param : "") + "'";
        sikvo_errmsg_prepend(m.c_str(), err);
        return err;
    }
    if (sikvo_messages_on() && !(s->flags & QUIET_FIRST)) pprintf(s->prn, " %s\n", path);
    // Only INCLUDE tests for a package file; RUN treats its file as a script whatever it holds.
    if (s->cmd->ci == INCLUDE && sikvo_is_xml_file(path)) {
        // a package file: its functions are loaded, nothing runs
        return load_XML_functions_file(path, s->cmd->opt, s->prn);
    }
    return sikvo_run_script_file(s, dset, path);
}

// Commands after which the program looks again at the dataset or output.
bool wants_callback(int ci)
{
    return ci == JOIN || ci == DATA || ci == DATASET || ci == LABELS || ci == MARKERS ||
        ci == SETOBS || ci == SMPL || ci == FREQ || ci == FLUSH || ci == CLEAR;
}

// Commands that run other commands: each of those reports its own plot.
bool runs_others(int ci)
{
    return ci == LOOP || ci == CMD_LOOP_DUE || ci == RUN || ci == INCLUDE || ci == CMD_INCLUDE_DONE;
}

// Last stop of dispatch: a registered handler if there is one, else an error naming the command.
int run_handler(exec_state *s, dataset_record *dset)
{
    int ci = s->cmd->ci;
    sikvo_cmd_handler h = sikvo_command_handler(ci);
    if (h != nullptr) return h(s, dset);
    // These two can be served by a graphical program through its callback, so they fail only when
    // neither the state nor the program has set one.
    if (ci == MODELTAB || ci == GRAPHPG) {
        if (s->callback != nullptr || get_gui_callback() != nullptr) {
            return sikvo_exec_callback(s, nullptr, 0);
        }
    }
    return sikvo_not_implemented(sikvo_command_word(ci));
}

int dispatch(exec_state *s, dataset_record *dset)
{
    sikvo_cmd *cmd = s->cmd;
    // The cases here come before the registered handlers, so a handler registered for one of these
    // commands is not reached through this switch. An exception is END, where do_end consults
    // handlers itself.
    switch (cmd->ci) {
    case IF: case ELIF: case ELSE: case ENDIF:
        return tuvik_flow_if(cmd->ci, cmd->param, dset, s->prn);
    case LOOP:
        // Only stores the opening line. The loop runs later, once sikvo_execute_loop reports it
        // complete.
        return sikvo_loop_append_line(s, dset);
    case CMD_LOOP_DUE:
        return sikvo_loop_exec(s, dset);
    case CMD_INCLUDE_DONE:
    // Nothing happens here for a quit; run_lines sees the command index afterwards and stops
    // reading the file.
    case QUIT:
        return 0;
    case ENDLOOP:
        sikvo_errmsg_set("\"endloop\" without a loop");
        return ERR_PARSE;
    case BREAK: case CONTINUE:
        return tuvik_loop_control(cmd->ci);
    case FUNC:
        return tuvik_function_start(cmd->param);
    case END:
        return do_end(s, dset);
    case CLEAR:
        return do_clear(s, dset);
    case FUNCERR:
        return do_funcerr(s, dset);
    case SETOPT:
        return tuvik_setopt_exec(cmd);
    case GENR:
        return do_genr(s, dset);
    case INCLUDE: case RUN:
        return run_file_command(s, dset);
    case PRINTF:
        return do_printf(s, dset, nullptr);
    case SPRINTF:
        return do_sprintf(s, dset);
    case EVAL:
        return do_eval(s, dset);
    case SHELL:
        return do_shell(s);
    case OUTFILE:
        return do_outfile(s);
    case FOREIGN:
        return foreign_start(s);
    case MPI:
        return mpi_start(s);
    case FLUSH:
        sikvo_print_flush_stream(s->prn);
        return 0;
    default:
        break;
    }
    if (sikvo_command_handler(cmd->ci) == nullptr) {
        switch (cmd->ci) {
        case PRINT: return do_print(s, dset);
        case SET: return do_set(s);
        case HELP: return cli_help(cmd->param, cmd->parm2, cmd->opt, nullptr, s->prn);
        default: break;
        }
    } else if (cmd->ci == SET && cmd->param) {
        // the echo and messages switches are the executor's own
        std::string w = first_word_of(cmd->param);
        if (w == "echo" || w == "messages") return do_set(s);
    }
    return run_handler(s, dset);
}

} // namespace

// Takes the leading run of name characters after trimming: "echo off" gives "echo". Text that is
// null, empty or starts with some other character, such as a quote, gives an empty string.
std::string first_word_of(const char *text)
{
    std::string t = tuvik_trim(text ? text : "");
    size_t n = (size_t) sikvo_namechar_spn(t.c_str());
    return t.substr(0, n);
}

// ---- the execution state ----

int sikvo_exec_state_init(exec_state *s, int mode, char *line, sikvo_cmd *cmd, MODEL *pmod, PRN *prn)
{
    if (s == nullptr) return ERR_INVALID_ARG;
    *s = exec_state{};
    s->mode = mode;
    s->line = line;
    s->cmd = cmd;
    s->pmod = pmod;
    s->prn = prn;
    // In mode 2 the caller's line already holds text to be run and is kept; in the other modes it
    // starts out empty.
    if (line != nullptr && mode != 2) line[0] = '\0';
    tuvik_register_own_options();
    return 0;
}

void sikvo_exec_state_set_callback(exec_state *s, EXEC_CALLBACK fn, sikvo_opt opts)
{
    if (s == nullptr) return;
    s->callback = fn;
    s->cb_opts = opts;
}

void sikvo_exec_state_destroy(exec_state *s)
{
    if (s == nullptr) return;
    // the system under collection is the state's; everything else is borrowed
    equation_system_destroy(s->sys);
    s->sys = nullptr;
}

// Carries the parser's view of an open block comment over to the state, where it outlasts the
// command and is consulted for the next line.
void sikvo_exec_state_transcribe_flags(exec_state *s, sikvo_cmd *cmd)
{
    if (s == nullptr || cmd == nullptr) return;
    s->in_comment = (cmd->flags & CMD_BLOCK_COMMENT) ? 1 : 0;
}

void sikvo_exec_state_uncomment(exec_state *s)
{
    if (s == nullptr) return;
    s->in_comment = 0;
    // Both marks must go: with the flag left on the command, the next transcribing of flags would
    // put the comment back.
    if (s->cmd) s->cmd->flags &= ~CMD_BLOCK_COMMENT;
}

// Lets a command marked to catch errors fail without stopping the script: the code is stored as
// the error number and 0 is returned. sikvo_exec_line needs this for parse errors, which never
// reach sikvo_cmd_exec.
int process_command_error(exec_state *s, int err)
{
    if (err && s != nullptr && s->cmd != nullptr && (s->cmd->flags & CMD_CATCH)) {
        set_sikvo_errno(err);
        return 0;
    }
    return err;
}

// Runs a command that is already parsed: completes its options, dispatches it, notes whether it
// plotted, tells the program, and last applies the catch flag.
int sikvo_cmd_exec(exec_state *s, dataset_record *dset)
{
    if (s == nullptr || s->cmd == nullptr) return ERR_INVALID_ARG;
    sikvo_cmd *cmd = s->cmd;
    // Copied now because RUN and INCLUDE parse further lines into the same command, after which
    // cmd->ci no longer names this one.
    int ci = cmd->ci;
    if (ci <= 0) return 0;
    // The flow words must get through even in a branch that is switched off, or its ELSE or ENDIF
    // could never end it.
    bool flow = (ci == IF || ci == ELIF || ci == ELSE || ci == ENDIF);
    if (!flow && !sikvo_if_state_true()) return 0;
    if (ci != CMD_LOOP_DUE && ci != CMD_INCLUDE_DONE) {
        // Stored options are merged first, so that the flag text made below describes the options
        // really in force.
        tuvik_setopt_apply(cmd);
        free(cmd->flagtext);
        cmd->flagtext = sikvo_strdup(print_flags(cmd->opt, ci));
    }
    // A plot is noticed by comparing this counter before and after the command, so handlers need
    // not report it themselves.
    const int plots_before = sikvo_plots_written();
    int err = dispatch(s, dset);
    cmd->plotted = (!err && !runs_others(ci) && sikvo_plots_written() != plots_before) ? ci : 0;
    // The callback runs only after success, and before the option parameters are cleared.
    if (!err && (wants_callback(ci) || cmd->plotted)) sikvo_exec_callback(s, dset, 0);
    // The range test keeps special codes that lie outside the command table away from per-command
    // storage.
    if (ci > 0 && ci < NC) clear_option_params(ci);
    if (cmd->flags & CMD_CATCH) {
        // Stored on success too, so after a caught command the error number is 0 if it worked.
        set_sikvo_errno(err);
        err = 0;
    }
    return err;
}

// Gives the index of the command that drew the plot, not just 1, and 0 when there was none.
int is_plotting_command(const sikvo_cmd *cmd)
{
    return cmd != nullptr ? cmd->plotted : 0;
}

// The entry for one line of raw text. It is either stored in a function or loop being collected,
// handled as an object command, or parsed and executed, tried in that order.
int sikvo_exec_line(exec_state *s, dataset_record *dset)
{
    if (s == nullptr || s->line == nullptr || s->cmd == nullptr) return ERR_INVALID_ARG;
    // Comes before the loop test, so a loop written inside a function is stored with the
    // function's text.
    if (sikvo_compiling_function()) return sikvo_function_append_line(s);
    if (sikvo_compiling_loop()) {
        // A line inside a loop is not fully parsed here; finding its command index is enough for
        // the loop code to store it.
        get_command_index(s, LOOP, nullptr);
        int err = sikvo_loop_append_line(s, dset);
        // True once the outermost loop is complete; until then each line is only collected.
        if (!err && sikvo_execute_loop()) err = sikvo_loop_exec(s, dset);
        return err;
    }
    int err = 0;
    // Object commands are tried ahead of the parser, but not inside a comment, a foreign or mpi
    // block, or a branch that is off, where the same text must not act. A true result means the
    // line was dealt with, and err then holds its outcome.
    if (!s->in_comment && s->cmd->context == 0 && sikvo_if_state_true() &&
        sikvo_object_command(s->line, s->prn, &err)) {
        return err;
    }
    err = parse_command_line(s, dset, nullptr);
    if (err) return process_command_error(s, err);
    err = sikvo_cmd_exec(s, dset);
    if (!err && s->cmd->ci == LOOP && sikvo_execute_loop()) err = sikvo_loop_exec(s, dset);
    return err;
}

// ---- script files ----

namespace {

// Canonical paths of the scripts now running, the innermost last. It is shared by all execution
// states, and each push must be matched by a pop or later runs of that file would be refused.
std::vector<std::string> open_scripts;
const size_t max_script_depth = 8;

// Resolves links and relative parts, so one file reached by two spellings compares equal. If that
// fails the path is used as given.
std::string canonical(const char *path)
{
    char *real = realpath(path, nullptr);
    std::string s = real ? real : path;
    free(real);
    return s;
}

int check_entry(const std::string &path)
{
    for (const auto &p : open_scripts) {
        // A script may not be entered again while it is still open, even if a condition inside
        // would have ended the recursion.
        if (p == path) {
            sikvo_errmsg_set("Infinite loop detected in script");
            return E_GENERIC;
        }
    }
    // With 8 scripts open the next one is refused; at 7 it may still enter.
    if (open_scripts.size() >= max_script_depth) {
        sikvo_errmsg_sprintf("Scripts are nested more than %d deep", (int) max_script_depth);
        return E_GENERIC;
    }
    return 0;
}

// Must run before the line is executed, since the prompt shows the state the line arrives in: an
// opening loop line gets "?", while the lines after it, the closing endloop included, get ">".
void echo_line(exec_state *s, const char *line)
{
    if (!sikvo_echo_on() || (s->flags & INCLUDE_EXEC) || *line == '\0') return;
    if (s->in_comment || *line == '#' || strncmp(line, "/*", 2) == 0) pprintf(s->prn, "%s\n", line);
    else if (sikvo_compiling_loop() || sikvo_compiling_function()) pprintf(s->prn, "> %s\n", line);
    else pprintf(s->prn, "? %s\n", line);
}

// Adds the failing text and its place in the file to the current message, and returns err
// unchanged so callers can return the result directly.
int script_error(int err, int lineno, const std::string &path, const std::string &text)
{
    // A message that already quotes a line, as one from an inner script does, is not given a
    // second quote. The place is added at each level, so nested scripts leave a trail from the
    // inner file outwards.
    if (!text.empty() && !strstr(sikvo_errmsg_get(), "\n> ")) {
        sikvo_errmsg_prepend("", err);
        sikvo_errmsg_append(("> " + text).c_str());
    }
    gchar *base = g_path_get_basename(path.c_str());
    gchar *where = g_strdup_printf("Error in line %d of %s", lineno, base);
    sikvo_errmsg_prepend("", err);
    sikvo_errmsg_append(where);
    g_free(where);
    g_free(base);
    return err;
}

// Reads the file's lines, joining continued ones, and runs each.
int run_lines(exec_state *s, dataset_record *dset, const std::string &path, const char *text)
{
    int err = 0;
    int lineno = 0;
    std::unique_ptr<char[]> line(new char[MAXLINE]);
    const char *p = text;
    // Taken at the start so the end of the file can be checked against it: an if opened here must
    // be closed here.
    int if_level = sikvo_if_state_record();
    // Remembers whether a loop was already being collected on entry; only a loop begun in this
    // file is reported as unfinished.
    bool loop_here = !sikvo_compiling_loop();
    int block_first = 0;
    while (*p && !err) {
        std::string joined;
        // Line numbers count from 1, and a joined line is known by the first of its physical
        // lines.
        int first = lineno + 1;
        // the lines of foreign and mpi blocks go to their program as written
        const bool verbatim = s->cmd->context == FOREIGN || s->cmd->context == MPI;
        for (;;) {
            const char *nl = strchr(p, '\n');
            // The last line may lack a newline; it then runs to the end of the text and p stops on
            // the terminator.
            size_t n = nl ? (size_t) (nl - p) : strlen(p);
            std::string piece(p, n);
            p += n + (nl ? 1 : 0);
            lineno++;
            // Tested before the copies, so the pieces together with a terminating zero fit in the
            // fixed line buffers.
            if (joined.size() + piece.size() >= MAXLINE) {
                sikvo_errmsg_set("The line is too long");
                return script_error(ERR_LINE_TOO_LONG, first, path, "");
            }
            g_strlcpy(line.get(), piece.c_str(), MAXLINE);
            // Outside verbatim blocks a nonzero result asks for the next line to be joined on. In
            // a verbatim block only the tail is stripped, so lines there are never joined.
            int more = verbatim ? (tailstrip(line.get()), 0) : top_n_tail(line.get(), MAXLINE, &err);
            joined += line.get();
            // A continued line at the end of the file has nothing to join and is run as it stands.
            if (!more || *p == '\0') break;
        }
        g_strlcpy(s->line, joined.c_str(), MAXLINE);
        // the code of a foreign block keeps its spacing (Python's
        // indentation among it)
        if (!verbatim) compress_spaces(s->line);
        echo_line(s, s->line);
        // a loop runs at its end; its errors are reported at its start
        if (!sikvo_compiling_loop()) block_first = first;
        err = sikvo_exec_line(s, dset);
        if (err) {
            // the error leaves the block being read too
            sikvo_abort_compiling_loop();
            return script_error(err, block_first, path, block_first == first ? joined : "");
        }
        if (s->cmd->ci == QUIT) break;
    }
    if (loop_here && sikvo_compiling_loop()) {
        // The half-read loop is dropped, or the next lines given to the executor would be
        // collected into it.
        sikvo_abort_compiling_loop();
        sikvo_errmsg_sprintf("Broken syntax in %s: unmatched %s", path.c_str(), "loop/endloop");
        return ERR_PARSE;
    }
    if (sikvo_compiling_function()) {
        sikvo_errmsg_sprintf("Broken syntax in %s: unmatched %s", path.c_str(), "function/end function");
        tuvik_abort_function();
        return ERR_PARSE;
    }
    // A quit may leave from inside an if block, so the balance check applies only when the file
    // was read to its end.
    return s->cmd->ci == QUIT ? 0 : sikvo_if_state_check(if_level);
}

} // namespace

// Runs a file with its own line buffer, run file name and script directory, and puts the caller's
// back afterwards, on failure too. The command record is not saved: on return it holds the last
// command of the script.
int sikvo_run_script_file(exec_state *s, dataset_record *dset, const char *path)
{
    if (s == nullptr || path == nullptr) return ERR_INVALID_ARG;
    std::string full = canonical(path);
    int err = check_entry(full);
    if (err) return err;
    gchar *text = nullptr;
    if (!g_file_get_contents(path, &text, nullptr, nullptr)) {
        sikvo_errmsg_sprintf("Error reading %s", path);
        return ERR_FILE_OPEN;
    }
    std::string saved_dir = sikvo_script_dir();
    char saved_run[MAXLEN];
    g_strlcpy(saved_run, s->runfile, MAXLEN);
    char *saved_line = s->line;
    // The caller's buffer may hold the very line that started this script, so the script's lines
    // are read into a separate one.
    std::unique_ptr<char[]> buf(new char[MAXLINE]());
    s->line = buf.get();
    g_strlcpy(s->runfile, path, MAXLEN);
    sikvo_set_script_dir(path);
    // Pushed only after the early returns above, so the single pop below matches it.
    open_scripts.push_back(full);

    err = run_lines(s, dset, full, text);
    // a quit leaves this file only: whoever ran it goes on
    if (s->cmd->ci == QUIT) s->cmd->ci = CMD_INCLUDE_DONE;

    open_scripts.pop_back();
    sikvo_set_script_dir(saved_dir.c_str());
    g_strlcpy(s->runfile, saved_run, MAXLEN);
    // Must happen before buf goes out of scope, as the state would otherwise point at freed
    // memory.
    s->line = saved_line;
    if (s->line) s->line[0] = '\0';
    g_free(text);
    return err;
}
