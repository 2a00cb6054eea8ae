// Option values of commands, the writing back of options, and the option
// tables of the flow and script commands.
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "sikvo/commands.h"
#include "sikvo/strutils.h"
#include "tuvik_internal.h"

namespace {

// Keeps the values given to command options and writes options back as text. One static map, keyed
// by command number and option bit, is shared by the setters, the getters and clear_option_params,
// so a value stays in force until it is replaced or its command is cleared. options_text turns
// option bits into " --word=value" text from the registered tables; print_flags feeds it from the
// shared map, tuvik_options_text from a list the caller passes. The tables of the flow and script
// commands must be registered before their options can be read.
struct option_value {
    enum { TEXT, INT, DOUBLE } kind;
    // Filled for every kind, so a number can be written back or fetched as a string too; x is NAN
    // when the kind is TEXT.
    std::string text;
    double x;
};

std::map<std::pair<int, sikvo_opt>, option_value> &values()
{
    static std::map<std::pair<int, sikvo_opt>, option_value> v;
    return v;
}

const option_value *find_value(int ci, sikvo_opt opt)
{
    auto it = values().find({ci, opt});
    return it == values().end() ? nullptr : &it->second;
}

std::string number_text(double x)
{
    char buf[64];
    sikvo_format_double(buf, sizeof buf, x);
    return buf;
}

int no_value(int ci, sikvo_opt opt, int *err)
{
    // Without err there is no message either, and the caller just gets 0. The format has no blank
    // before the option because print_flags begins its text with one.
    if (err) {
        sikvo_errmsg_sprintf("%s: no value was given for the option%s", sikvo_command_word(ci),
                             print_flags(opt, ci));
        *err = ERR_INVALID_ARG;
    }
    return 0;
}

bool needs_quotes(const std::string &s)
{
    // An empty value is quoted, since a bare "--word=" would show nothing after the sign.
    if (s.empty()) return true;
    for (char c : s) {
        if (isspace((unsigned char) c) || c == '"' || c == '\\') return true;
    }
    return false;
}

} // namespace

int set_optval_string(int ci, sikvo_opt opt, const char *s)
{
    if (s == nullptr) return ERR_INVALID_ARG;
    // Replaces an earlier value for the same command and option, whatever its kind was.
    values()[{ci, opt}] = option_value{option_value::TEXT, s, NAN};
    return 0;
}

int set_optval_int(int ci, sikvo_opt opt, int n)
{
    values()[{ci, opt}] = option_value{option_value::INT, std::to_string(n), (double) n};
    return 0;
}

int set_optval_double(int ci, sikvo_opt opt, double x)
{
    values()[{ci, opt}] = option_value{option_value::DOUBLE, number_text(x), x};
    return 0;
}

int push_option_param(int ci, sikvo_opt opt, const char *s)
{
    return set_optval_string(ci, opt, s);
}

const char *get_optval_string(int ci, sikvo_opt opt)
{
    const option_value *v = find_value(ci, opt);
    // The pointer belongs to the map: it is good until the value is set again or the command's
    // values are cleared.
    return v ? v->text.c_str() : nullptr;
}

int get_optval_int(int ci, sikvo_opt opt, int *err)
{
    const option_value *v = find_value(ci, opt);
    if (v == nullptr) return no_value(ci, opt, err);
    // A value stored as a double loses its fraction here, so 2.7 is read as 2.
    if (v->kind != option_value::TEXT) return (int) v->x;
    if (check_atoi(v->text.c_str()) != 0) {
        if (err) {
            sikvo_errmsg_sprintf("%s: '%s' is not an integer", sikvo_command_word(ci), v->text.c_str());
            *err = ERR_INVALID_ARG;
        }
        return 0;
    }
    return atoi(v->text.c_str());
}

double get_optval_double(int ci, sikvo_opt opt, int *err)
{
    const option_value *v = find_value(ci, opt);
    if (v == nullptr) return no_value(ci, opt, err), NAN;
    if (v->kind != option_value::TEXT) return v->x;
    int e = 0;
    // The push and the pop must stay paired around the conversion, with no return between them.
    sikvo_push_c_numeric_locale();
    double x = sikvo_double_from_string(v->text.c_str(), &e);
    sikvo_pop_c_numeric_locale();
    if (e && err) {
        sikvo_errmsg_sprintf("%s: '%s' is not a number", sikvo_command_word(ci), v->text.c_str());
        *err = ERR_INVALID_ARG;
    }
    return e ? NAN : x;
}

void clear_option_params(int ci)
{
    auto &v = values();
    for (auto it = v.begin(); it != v.end();) {
        // erase returns the iterator that follows; stepping from an erased one would be invalid.
        it = (it->first.first == ci) ? v.erase(it) : std::next(it);
    }
}

bool tuvik_optval_text(int ci, sikvo_opt opt, std::string &out)
{
    const option_value *v = find_value(ci, opt);
    // A false return leaves out untouched, and options_text then writes the bare word.
    if (v == nullptr) return false;
    out = needs_quotes(v->text) ? tuvik_quote(v->text) : v->text;
    return true;
}

namespace {

// The options of ci set in opts, in the table's order; value(bit, text)
// gives the value of an option that has one.
template <typename F>
std::string options_text(int ci, sikvo_opt opts, F value)
{
    std::string buf;
    int n = 0;
    const sikvo_option_word *t = sikvo_command_options(ci, &n);
    sikvo_opt done = 0;
    for (int i = 0; i < n; i++) {
        // Two table words may share a bit. done lets the first of them through, so an option is
        // written once.
        if (!(opts & t[i].bit) || (done & t[i].bit)) continue;
        done |= t[i].bit;
        buf += " --";
        buf += t[i].word;
        std::string v;
        if (t[i].value != OPTV_NONE && value(t[i].bit, v)) {
            buf += "=" + v;
        }
    }
    return buf;
}

} // namespace

const char *print_flags(sikvo_opt opts, int ci)
{
    // The buffer is static: the next call overwrites the returned text, so use or copy it before
    // then, and do not pass two results to one printf.
    static std::string buf;
    buf = options_text(ci, opts, [ci](sikvo_opt bit, std::string &v) { return tuvik_optval_text(ci, bit, v); });
    return buf.c_str();
}

std::string tuvik_options_text(int ci, sikvo_opt bits, const option_values &vals)
{
    return options_text(ci, bits, [&vals](sikvo_opt bit, std::string &v) {
        // Searched from the back, so the last of repeated values wins, as it does when values are
        // stored in the map: np given as 2 and then 4 is written as "--np=4".
        for (auto it = vals.rbegin(); it != vals.rend(); ++it) {
            if (it->first == bit) {
                v = needs_quotes(it->second) ? tuvik_quote(it->second) : it->second;
                return true;
            }
        }
        return false;
    });
}

int incompatible_options(sikvo_opt opts, sikvo_opt mask)
{
    sikvo_opt x = opts & mask;
    // x & (x - 1) clears the lowest set bit, so something is left just when two or more options of
    // the mask were given: 6 & 5 is 4, but 4 & 3 is 0.
    if (x & (x - 1)) {
        sikvo_errmsg_set("Incompatible options were given");
        return ERR_BAD_OPTS;
    }
    return 0;
}

void check_for_loop_only_options(int ci, sikvo_opt opts, PRN *prn)
{
    if (ci == LOOP || sikvo_looping()) return;
    // "--progressive" only means something to a loop
    if (ci != LOOP && (opts & OPT_P) && ci == PRINT) {
        pprintf(prn, "Warning: the option%s has effect only inside a progressive loop\n",
                print_flags(OPT_P, ci));
    }
}

void tuvik_register_own_options(void)
{
    // The parser calls this for each line, so the registration is done once and later calls return
    // at once. The tables are static and outlive the call.
    static bool done = false;
    if (done) return;
    done = true;
    static const sikvo_option_word loop[] = {
        {OPT_P, "progressive", OPTV_NONE}, {OPT_V, "verbose", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE},
    };
    static const sikvo_option_word outfile[] = {
        {OPT_A, "append", OPTV_NONE}, {OPT_Q, "quiet", OPTV_NONE},
    };
    static const sikvo_option_word clear[] = {
        {OPT_A, "all", OPTV_NONE}, {OPT_D, "dataset", OPTV_NONE}, {OPT_F, "functions", OPTV_NONE},
    };
    static const sikvo_option_word quit[] = {{OPT_X, "no-save", OPTV_NONE}};
    static const sikvo_option_word run[] = {{OPT_Q, "quiet", OPTV_NONE}};
    static const sikvo_option_word help[] = {{OPT_F, "func", OPTV_NONE}};
    static const sikvo_option_word foreign[] = {
        {OPT_D, "send-data", OPTV_OPTIONAL}, {OPT_Q, "quiet", OPTV_NONE}, {OPT_V, "verbose", OPTV_NONE},
    };
    // OPTV_REQUIRED makes the parser refuse "--np" without "=". The MPI block reads these two
    // values back under the same bits, so the bits here and there must agree.
    static const sikvo_option_word mpi[] = {
        {OPT_N, "np", OPTV_REQUIRED}, {OPT_T, "omp-threads", OPTV_REQUIRED}, {OPT_D, "send-data", OPTV_NONE},
        {OPT_F, "send-functions", OPTV_NONE}, {OPT_L, "local", OPTV_NONE}, {OPT_S, "single-rng", OPTV_NONE},
    };
    static const sikvo_option_word pkg[] = {{OPT_L, "local", OPTV_NONE}};
    static const sikvo_option_word genr[] = {{OPT_Q, "quiet", OPTV_NONE}};
    sikvo_register_options(GENR, genr);
    sikvo_register_options(PKG, pkg);
    sikvo_register_options(LOOP, loop);
    sikvo_register_options(OUTFILE, outfile);
    sikvo_register_options(CLEAR, clear);
    sikvo_register_options(QUIT, quit);
    sikvo_register_options(RUN, run);
    sikvo_register_options(INCLUDE, run);
    sikvo_register_options(HELP, help);
    sikvo_register_options(FOREIGN, foreign);
    sikvo_register_options(MPI, mpi);
}
