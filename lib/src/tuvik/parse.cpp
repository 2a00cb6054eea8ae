// The tuvik command parser: one line into a command record.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sikvo/commands.h"
#include "sikvo/genr.h"
#include "sikvo/strutils.h"
#include "tuvik_internal.h"

namespace {

// Turns one script line into a command record: command number, parameters, series list, option
// bits and save name. tuvik_parse_line works in a fixed order: it strips comments, takes off
// "catch" and "name <-", tells formulas from commands, removes the options, and hands the
// remainder to parse_args, which splits it by the command's argument kind. parse_command_line
// stands in front and diverts the lines of open blocks. A record owns its strings and lists, so it
// must be initialised before its first use and is cleared for each new line. The text that failed
// is kept in two file-wide variables.
std::string parser_errline;
// Tells whether parser_errline belongs to the current line. tuvik_parse_line resets it at the
// start, and get_parser_errline returns null while it is false, so an old text is not shown for a
// later line.
bool have_errline = false;

void set_text(char **field, const std::string &s);

// Sets the message, keeps line as the failing text and returns err, so a caller can report and
// leave in one statement. word is the sole argument for fmt, which must therefore hold exactly one
// %s.
int parse_error(const std::string &line, int err, const char *fmt, const std::string &word)
{
    sikvo_errmsg_sprintf(fmt, word.c_str());
    parser_errline = line;
    have_errline = true;
    return err;
}

struct type_word { const char *word; int type; };

const type_word type_words[] = {
    {"genr", TYPE_UNDECLARED}, {"series", TYPE_SERIES}, {"scalar", TYPE_SCALAR},
    {"matrix", TYPE_MATRIX}, {"list", TYPE_LIST}, {"string", TYPE_STRING},
    {"bundle", TYPE_BUNDLE}, {"strings", TYPE_STRINGS}, {"matrices", TYPE_MATRICES},
    {"bundles", TYPE_BUNDLES}, {"lists", TYPE_LISTS}, {"arrays", TYPE_ARRAYS},
};

int genr_type_of_word(const std::string &w)
{
    for (const auto &t : type_words) {
        if (w == t.word) return t.type;
    }
    return -1;
}


// Removes "/* ... */" parts and a trailing "# ..." comment outside quotes;
// *in_comment carries an open block comment from line to line.
std::string strip_comments(const std::string &line, int *in_comment)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (*in_comment) {
            if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
                *in_comment = 0;
                i++;
            }
            continue;
        }
        // A quote after a backslash does not end the string. Quotes inside a block comment are not
        // counted, as those characters have been skipped above.
        if (c == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
        if (!quoted && c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
            *in_comment = 1;
            i++;
            continue;
        }
        // A '#' counts at the start or after a blank: "a #b" is cut to "a ", while "a#b" stays
        // whole.
        if (!quoted && c == '#' && (i == 0 || isspace((unsigned char) line[i - 1]))) {
            break;
        }
        out += c;
    }
    return out;
}

bool is_integer(const std::string &s)
{
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); i++) {
        if (!isdigit((unsigned char) s[i])) return false;
    }
    return true;
}

bool is_name(const std::string &s)
{
    // The length must stay below VNAMELEN, so that a name and its closing null fit the record's
    // savename.
    return !s.empty() && isalpha((unsigned char) s[0]) &&
        (size_t) sikvo_namechar_spn(s.c_str()) == s.size() && s.size() < VNAMELEN;
}

int find_series(const dataset_record *dset, const std::string &name)
{
    if (dset == nullptr || dset->varname == nullptr) return -1;
    // The word "const" stands for series 0 and is settled before the names are searched.
    if (name == "const") return 0;
    for (int i = 0; i < dset->v; i++) {
        if (name == dset->varname[i]) return i;
    }
    return -1;
}


// "x(-1)", "x(0 to -4)", "x(-1 to -4)": the lag terms of one series.
int add_lag_terms(const std::string &word, size_t paren, dataset_record *dset,
                  std::vector<int> &out)
{
    std::string name = word.substr(0, paren);
    // The text between the parentheses. For "x(0 to -4)", paren is 1 and the size 10, so 7
    // characters from index 2 give "0 to -4". The blanks are still there because tuvik_split_words
    // does not split inside brackets.
    std::string spec = word.substr(paren + 1, word.size() - paren - 2);
    int v = find_series(dset, name);
    if (v < 0) {
        return parse_error(word, ERR_UNKNOWN_SERIES, "Unknown variable '%s'", name);
    }
    int lo, hi;
    size_t to = spec.find(" to ");
    // Without " to " both ends are the same text, so "x(-1)" is a range of one term.
    std::string a = tuvik_trim(to == std::string::npos ? spec : spec.substr(0, to));
    std::string b = tuvik_trim(to == std::string::npos ? spec : spec.substr(to + 4));
    if (!is_integer(a) || !is_integer(b)) {
        return parse_error(word, ERR_PARSE, "Invalid lag term '%s'", word);
    }
    lo = atoi(a.c_str());
    hi = atoi(b.c_str());
    // The range runs in the order written. "0 to -4" steps by -1 and yields the series itself,
    // then its lags 1 to 4. The loop tests for the end after adding a term, so a range of one term
    // is added too.
    int step = (hi >= lo) ? 1 : -1;
    for (int k = lo;; k += step) {
        if (k == 0) {
            out.push_back(v);
        } else {
            // a negative offset is a lag, a positive one a lead
            int lv = laggenr(v, -k, dset);
            if (lv < 0) return ERR_NOT_IMPL;
            out.push_back(lv);
        }
        if (k == hi) break;
    }
    return 0;
}

// Appends the series that one word stands for. The order of the tests decides what a word means:
// separator, number, lag term, series name, and last a named list, so a series hides a named list
// of the same name.
int add_list_word(const std::string &w, dataset_record *dset, std::vector<int> &out)
{
    if (w == ";") {
        out.push_back(LISTSEP);
        return 0;
    }
    if (is_integer(w)) {
        int v = atoi(w.c_str());
        if (v < 0 || (dset != nullptr && v >= dset->v)) {
            return parse_error(w, ERR_UNKNOWN_SERIES, "Series number %s is out of range", w);
        }
        out.push_back(v);
        return 0;
    }
    size_t paren = w.find('(');
    if (paren != std::string::npos && paren > 0 && w.back() == ')') {
        return add_lag_terms(w, paren, dset, out);
    }
    int v = find_series(dset, w);
    if (v >= 0) {
        out.push_back(v);
        return 0;
    }
    const int *named = is_name(w) ? get_list_by_name(w.c_str()) : nullptr;
    if (named != nullptr) {
        // Index 0 holds the length and the members start at 1; they take the place of the list's
        // name.
        for (int i = 1; i <= named[0]; i++) out.push_back(named[i]);
        return 0;
    }
    return parse_error(w, ERR_UNKNOWN_SERIES, "Unknown variable '%s'", w);
}

int *to_list(const std::vector<int> &v)
{
    int *list = sikvo_list_new((int) v.size());
    if (list == nullptr) return nullptr;
    for (size_t i = 0; i < v.size(); i++) list[i + 1] = v[i];
    return list;
}

// Words into a series list; no dataset means nothing to look up.
int parse_list_words(const std::vector<std::string> &words, size_t from,
                     dataset_record *dset, sikvo_cmd *cmd)
{
    if (from >= words.size() || dset == nullptr) return 0;
    std::vector<int> v;
    for (size_t i = from; i < words.size(); i++) {
        // The new list is built in v, so a bad word ends the reading with the record's list as it
        // was.
        int err = add_list_word(words[i], dset, v);
        if (err) return err;
    }
    free(cmd->list);
    cmd->list = to_list(v);
    set_text(&cmd->listtext, tuvik_list_text(cmd->list, dset));
    return cmd->list ? 0 : ERR_NO_MEMORY;
}

std::string join_words(const std::vector<std::string> &w, size_t from, size_t to)
{
    std::string s;
    for (size_t i = from; i < to && i < w.size(); i++) {
        if (!s.empty()) s += ' ';
        s += w[i];
    }
    return s;
}

void set_text(char **field, const std::string &s)
{
    // The field must be null or own its string, which is freed here. An empty text is stored as
    // null, so readers test for null and not for an empty string.
    free(*field);
    *field = s.empty() ? nullptr : sikvo_strdup(s.c_str());
}

std::string unquote(const std::string &w, bool *quoted)
{
    *quoted = w.size() >= 2 && w.front() == '"' && w.back() == '"';
    if (!*quoted) return w;
    std::string out;
    for (size_t i = 1; i + 1 < w.size(); i++) {
        // Undoes the escapes that tuvik_quote writes: a backslash is dropped before a quote or
        // another backslash and kept elsewhere. The size test keeps the closing quote from being
        // taken as an escaped character.
        if (w[i] == '\\' && i + 2 < w.size() && (w[i + 1] == '"' || w[i + 1] == '\\')) i++;
        out += w[i];
    }
    return out;
}

// An order as written: a number, a scalar's value, or a {lag set}.
int read_order(const std::string &w, sikvo_cmd *cmd)
{
    if (is_integer(w)) {
        cmd->order = atoi(w.c_str());
        return 0;
    }
    if (w.size() >= 2 && w.front() == '{' && w.back() == '}') {
        std::string inner = w.substr(1, w.size() - 2);
        // With commas turned into blanks, "{1,4}" and "{1 4}" split alike.
        for (char &c : inner) if (c == ',') c = ' ';
        std::vector<int> lags;
        for (const auto &t : tuvik_split_words(inner)) {
            if (!is_integer(t)) {
                return parse_error(w, ERR_PARSE, "Invalid lag set '%s'", w);
            }
            lags.push_back(atoi(t.c_str()));
        }
        free(cmd->auxlist);
        cmd->auxlist = to_list(lags);
        // The order is the last lag as written: "{1,4}" gives order 4, with 1 and 4 in auxlist.
        cmd->order = lags.empty() ? 0 : lags.back();
        return 0;
    }
    if (is_name(w)) {
        int err = 0;
        double x = sikvo_scalar_get_value(w.c_str(), &err);
        if (!err && std::isfinite(x)) {
            // A scalar's value is cut to a whole number, so 2.9 gives 2. An infinite or missing
            // value falls through to the error.
            cmd->order = (int) x;
            return 0;
        }
    }
    return parse_error(w, ERR_PARSE, "Invalid order '%s'", w);
}

bool is_order_word(const std::string &w)
{
    return w == ";" || is_integer(w) || (!w.empty() && w.front() == '{');
}

// The lags of a set "{1 4}" or "{1,4}": positive, in any order.
int read_lag_set(const std::string &w, std::vector<int> &lags)
{
    // A set without its closing brace gives an empty inner text and so ends in the error below.
    std::string inner = w.size() >= 2 && w.back() == '}' ? w.substr(1, w.size() - 2) : "";
    for (char &c : inner) if (c == ',') c = ' ';
    for (const auto &t : tuvik_split_words(inner)) {
        if (!is_integer(t) || atoi(t.c_str()) < 1) {
            // One bad entry empties the whole set, which makes the test after the loop report it.
            lags.clear();
            break;
        }
        lags.push_back(atoi(t.c_str()));
    }
    if (lags.empty()) return parse_error(w, ERR_PARSE, "Invalid lag set '%s'", w);
    // merge_orders takes the last lag as the highest, so the set must be sorted. "{4 1 4}" becomes
    // 1, 4.
    std::sort(lags.begin(), lags.end());
    lags.erase(std::unique(lags.begin(), lags.end()), lags.end());
    return 0;
}

// arima and garch take their orders in front of the series, as in
// "p d q ; P D Q ; y x" and "p q ; y x". An arima AR or MA order may be a
// set of specific lags: the list then holds the highest lag and auxlist
// the AR lags and the MA lags, separated by LISTSEP.
int merge_orders(const std::vector<std::string> &w, size_t end, sikvo_cmd *cmd)
{
    // sets[0] collects the AR lags and sets[1] the MA lags.
    std::vector<int> orders, sets[2];
    bool gaps = false;
    size_t first = 0;                    // words in the first section
    while (first + 1 < end && w[first] != ";") first++;
    // end lies one past the last ";", which this bound leaves out; that separator is added after
    // the loop.
    for (size_t k = 0; k + 1 < end; k++) {
        if (w[k] == ";") {
            orders.push_back(LISTSEP);
            continue;
        }
        // The first word is the AR order and the last of the first section the MA order. In "1 0 2
        // ; y x" first is 3, so these are words 0 and 2. A section of one word has just the AR
        // order.
        const bool ar = k == 0, ma = k + 1 == first && first > 1;
        if (w[k].front() == '{') {
            if (cmd->ci != ARIMA || (!ar && !ma)) {
                return parse_error(w[k], ERR_PARSE, "A lag set is not allowed here: '%s'", w[k]);
            }
            std::vector<int> &lags = sets[ar ? 0 : 1];
            int err = read_lag_set(w[k], lags);
            if (err) return err;
            orders.push_back(lags.back());
            gaps = true;
            continue;
        }
        const int n = atoi(w[k].c_str());
        orders.push_back(n);
        // A plain order n stands for the lags 1 to n, so auxlist is complete when just one side
        // was given as a set. "{1 4} 1 2 ; y" yields the AR lags 1, 4 and the MA lags 1, 2, while
        // the list begins with 4, 1, 2.
        for (int i = 1; (ar || ma) && i <= n; i++) sets[ar ? 0 : 1].push_back(i);
    }
    free(cmd->auxlist);
    cmd->auxlist = nullptr;
    // auxlist is filled when a lag set was written and stays null for plain orders, which drops
    // the orders that parse_args had put there.
    if (gaps) {
        std::vector<int> a = sets[0];
        a.push_back(LISTSEP);
        a.insert(a.end(), sets[1].begin(), sets[1].end());
        cmd->auxlist = to_list(a);
    }
    orders.push_back(LISTSEP);
    // The series read earlier follow the orders, so parse_list_words must have run before.
    // listtext is not rebuilt and still names the series alone.
    for (int i = 1; cmd->list != nullptr && i <= cmd->list[0]; i++) orders.push_back(cmd->list[i]);
    free(cmd->list);
    cmd->list = to_list(orders);
    return cmd->list ? 0 : ERR_NO_MEMORY;
}

// dpanel's GMM-style instrument blocks, "GMM(x, 2, 3)" or "GMMlevel(x, 1, 1)",
// stand among the instruments after the regressors: they go to parm2 as
// written and leave the list, an instrument part left empty with them.
bool is_gmm_block(const std::string &w)
{
    std::string head = w.substr(0, w.find('('));
    // Case is folded, so "GMM" and "gmm" both match.
    for (char &c : head) c = (char) tolower((unsigned char) c);
    return w.find('(') != std::string::npos && (head == "gmm" || head == "gmmlevel");
}

int take_gmm_blocks(std::vector<std::string> &w, size_t from, sikvo_cmd *cmd)
{
    std::vector<std::string> kept, blocks;
    int parts = 0;
    for (size_t i = 0; i < w.size(); i++) {
        // Separators are counted after the leading orders, so a block is accepted while parts is
        // 1. In "1 ; y x ; GMM(y, 2, 4)" counting starts at y, and the one ";" after x makes it 1.
        if (i >= from && w[i] == ";") parts++;
        if (i < from || !is_gmm_block(w[i])) {
            kept.push_back(w[i]);
            continue;
        }
        if (parts != 1) {
            return parse_error(w[i], ERR_PARSE, "%s belongs among the instruments, after the ';' that ends the "
                                                "regressors",
                               w[i]);
        }
        blocks.push_back(w[i]);
    }
    if (blocks.empty()) return 0;
    // When the blocks were all the instruments, the ";" before them would end the list with an
    // empty part, so it goes too. kept is not empty here, as an accepted block has a ";" before
    // it.
    if (kept.back() == ";") kept.pop_back();
    w = std::move(kept);
    set_text(&cmd->parm2, join_words(blocks, 0, blocks.size()));
    return 0;
}

// Sorts the text after the command word, with its options already removed, into param, parm2, list
// and auxlist. The argument kind selects the layout, except for midasreg, whose terms after the
// ";" must not be split.
int parse_args(const std::string &rest, sikvo_cmd *cmd, dataset_record *dset)
{
    if (cmd->ci == MIDASREG) {
        // the list, then ";" and the high-frequency terms as written
        size_t semi = rest.find(';');
        if (semi == std::string::npos) {
            return parse_error(rest, ERR_ARG_COUNT, "%s: the high-frequency terms are missing",
                               "midasreg");
        }
        set_text(&cmd->param, tuvik_trim(rest.substr(semi + 1)));
        return parse_list_words(tuvik_split_words(rest.substr(0, semi)), 0, dset, cmd);
    }
    std::vector<std::string> w = tuvik_split_words(rest);
    tuvik_argkind kind = tuvik_command_argkind(cmd->ci);
    int err = 0;

    switch (kind) {
    case A_NONE:
        if (!w.empty()) {
            return parse_error(rest, ERR_PARSE, "Unexpected word '%s'", w[0]);
        }
        return 0;
    case A_REST:
        set_text(&cmd->param, rest);
        return 0;
    case A_LIST:
        return parse_list_words(w, 0, dset, cmd);
    case A_LIST_OR_REST: {
        set_text(&cmd->param, rest);
        std::vector<int> v;
        for (const auto &x : w) {
            // One word that is no series ends the attempt without an error: the command then has
            // just its text in param. A list is stored when all the words are series.
            if (find_series(dset, x) < 0) return 0;
            v.push_back(find_series(dset, x));
        }
        if (!v.empty()) {
            cmd->list = to_list(v);
            set_text(&cmd->listtext, tuvik_list_text(cmd->list, dset));
        }
        return 0;
    }
    case A_ORDER_LIST: {
        if (w.empty()) return 0;
        size_t from = 1;
        if (cmd->ci == LAGS) {
            // "lags 4 ; x" gives an order, "lags x" none
            if (w.size() < 2 || w[1] != ";") return parse_list_words(w, 0, dset, cmd);
            from = 2;
        }
        set_text(&cmd->param, w[0]);
        // A failed order is returned before the series are looked up.
        err = read_order(w[0], cmd);
        return err ? err : parse_list_words(w, from, dset, cmd);
    }
    case A_ORDER2_LIST:
        if (w.size() < 2) {
            return parse_error(rest, ERR_ARG_COUNT, "%s: an order and a rank are needed",
                               sikvo_command_word(cmd->ci));
        }
        set_text(&cmd->param, w[0]);
        set_text(&cmd->parm2, w[1]);
        err = read_order(w[0], cmd);
        if (!err && !is_integer(w[1])) {
            return parse_error(w[1], ERR_PARSE, "Invalid rank '%s'", w[1]);
        }
        cmd->aux = atoi(w[1].c_str());
        return err ? err : parse_list_words(w, 2, dset, cmd);
    case A_LIST_ORDER:
        // The last word is taken as the order unless it names a series or is a ";": in "x 12" it
        // is 12. A lone word stays a series, since at least two words are required.
        if (w.size() >= 2 && find_series(dset, w.back()) < 0 && w.back() != ";") {
            set_text(&cmd->parm2, w.back());
            err = read_order(w.back(), cmd);
            w.pop_back();
        }
        return err ? err : parse_list_words(w, 0, dset, cmd);
    case A_ORDERS_LIST: {
        // the leading parts that hold only orders, each ended by ";"
        size_t i = 0, end = 0;
        // end is set one past the last ";" among the leading order words. For "1 1 1 ; 0 1 1 ; y
        // x" it is 8. Numbers after that ";" are scanned too but do not move end, so "1 1 ; 3 4"
        // keeps 3 and 4 as series numbers.
        while (i < w.size() && is_order_word(w[i])) {
            if (w[i] == ";") end = i + 1;
            i++;
        }
        if (end > 0) {
            set_text(&cmd->param, join_words(w, 0, end - 1));
            std::vector<int> orders;
            for (size_t k = 0; k + 1 < end; k++) {
                if (w[k] == ";") orders.push_back(LISTSEP);
                else if (is_integer(w[k])) orders.push_back(atoi(w[k].c_str()));
            }
            free(cmd->auxlist);
            cmd->auxlist = to_list(orders);
        }
        // The three steps depend on this order. A GMM block would be read as a lag term by the
        // list parser, so it leaves w first; merge_orders puts the orders in front of a list that
        // must already exist. The blocks come after end, so end still fits the shortened w.
        if (cmd->ci == DPANEL) err = take_gmm_blocks(w, end, cmd);
        if (!err) err = parse_list_words(w, end, dset, cmd);
        if (!err && end > 0 && (cmd->ci == ARIMA || cmd->ci == GARCH)) err = merge_orders(w, end, cmd);
        return err;
    }
    case A_PARAM_LIST:
        if (w.empty()) return 0;
        set_text(&cmd->param, w[0]);
        return parse_list_words(w, 1, dset, cmd);
    case A_TWO:
        if (!w.empty()) set_text(&cmd->param, w[0]);
        if (w.size() > 1) set_text(&cmd->parm2, join_words(w, 1, w.size()));
        if (cmd->ci == DATASET && cmd->param) {
            if (!strcmp(cmd->param, "clear")) cmd->aux = 8;
            else if (!strcmp(cmd->param, "renumber")) cmd->aux = 9;
        }
        return 0;
    case A_COUNT:
        if (w.size() != 1) {
            return parse_error(rest, ERR_PARSE, "%s: one count is needed", sikvo_command_word(cmd->ci));
        }
        set_text(&cmd->param, w[0]);
        return read_order(w[0], cmd);
    case A_FILE:
    case A_FILE_LIST: {
        if (w.empty()) return 0;
        bool quoted = false;
        std::string name = unquote(w[0], &quoted);
        set_text(&cmd->param, name);
        // Records that the name was quoted, which can no longer be seen once the quotes are gone.
        if (quoted) cmd->flags |= CMD_PARAM_QUOTED;
        if (kind == A_FILE_LIST) return parse_list_words(w, 1, dset, cmd);
        if (w.size() > 1) set_text(&cmd->parm2, join_words(w, 1, w.size()));
        return 0;
    }
    }
    return 0;
}

// Commands whose text is an expression or a format: "--" there is no option.
bool takes_no_options(int ci)
{
    return ci == GENR || ci == IF || ci == ELIF || ci == PRINTF || ci == SPRINTF ||
        ci == EVAL || ci == FUNC || ci == SHELL || ci == END;
}

const sikvo_option_word *find_option(int ci, const std::string &word)
{
    int n = 0;
    const sikvo_option_word *t = sikvo_command_options(ci, &n);
    for (int i = 0; i < n; i++) {
        // The whole word must match; a shortened option word is not found.
        if (word == t[i].word) return &t[i];
    }
    return nullptr;
}

// Takes "--word" and "--word=value" out of text, the words of command ci,
// setting the bits in *bits; each value goes to vals.
int read_options(std::string &text, int ci, sikvo_opt *bits, option_values &vals, const std::string &line)
{
    std::string kept;
    bool quoted = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        bool at_word = (i == 0 || isspace((unsigned char) text[i - 1]));
        if (c == '"') quoted = !quoted;
        // An option begins at the start of a word, outside quotes, with "--" and a letter. So
        // "a--b", "--3" and a quoted "--x" are kept as plain text.
        if (quoted || !at_word || c != '-' || i + 2 >= text.size() || text[i + 1] != '-' ||
            !isalpha((unsigned char) text[i + 2])) {
            kept += c;
            i++;
            continue;
        }
        size_t j = i + 2;
        while (j < text.size() && (isalnum((unsigned char) text[j]) || text[j] == '-' || text[j] == '_')) j++;
        // The word starts after the two dashes: for "--np=4" at i = 0, j stops at 4 and the word
        // is the 2 characters "np".
        std::string word = text.substr(i + 2, j - i - 2);
        std::string value;
        bool has_value = (j < text.size() && text[j] == '=');
        if (has_value) {
            j++;
            // A quoted value may hold blanks and escaped quotes; a bare one ends at the next
            // blank.
            if (j < text.size() && text[j] == '"') {
                size_t k = j + 1;
                while (k < text.size() && !(text[k] == '"' && text[k - 1] != '\\')) k++;
                bool q;
                value = unquote(text.substr(j, k + 1 - j), &q);
                j = k + 1;
            } else {
                size_t k = j;
                while (k < text.size() && !isspace((unsigned char) text[k])) k++;
                value = text.substr(j, k - j);
                j = k;
            }
        }
        const sikvo_option_word *ow = find_option(ci, word);
        if (ow == nullptr) {
            return parse_error(line, ERR_PARSE, "Invalid option '--%s'", word);
        }
        if (has_value && ow->value == OPTV_NONE) {
            return parse_error(line, ERR_PARSE, "The option '--%s' takes no value", word);
        }
        if (!has_value && ow->value == OPTV_REQUIRED) {
            return parse_error(line, ERR_PARSE, "The option '--%s' needs a value", word);
        }
        *bits |= ow->bit;
        if (has_value) vals.emplace_back(ow->bit, value);
        i = j;
    }
    // The text is replaced once all of it has been read. On an error it stays as it was, though
    // bits and vals may already hold the options before the bad one.
    text = kept;
    return 0;
}

// The options of the line into the record, their values attached to the
// command's index.
int parse_options(std::string &text, sikvo_cmd *cmd, const std::string &line)
{
    option_values vals;
    int err = read_options(text, cmd->ci, &cmd->opt, vals, line);
    // Stored in the order written, so the last value of a repeated option wins.
    for (const auto &v : vals) set_optval_string(cmd->ci, v.first, v.second.c_str());
    return err;
}

// "setopt command options": the options are read as the named command's
// and kept, as written back, in parm2 for the executor.
int parse_setopt(const std::string &rest, sikvo_cmd *cmd, const std::string &line)
{
    size_t n = (size_t) sikvo_namechar_spn(rest.c_str());
    std::string target = rest.substr(0, n);
    std::string opts = rest.substr(n);
    if (target.empty()) {
        return parse_error(line, ERR_ARG_COUNT, "%s: a command word is needed", "setopt");
    }
    int ci = sikvo_command_number(target.c_str());
    if (ci == 0) {
        return parse_error(line, ERR_PARSE, "setopt: '%s' is not a command", target);
    }
    int nopts = 0;
    // setopt cannot be its own target, commands that take "--" as part of their text have no
    // options to set, and a command without a table has none to match.
    if (ci == SETOPT || takes_no_options(ci) || sikvo_command_options(ci, &nopts) == nullptr) {
        return parse_error(line, ERR_PARSE, "setopt: the command '%s' takes no options", target);
    }
    option_values vals;
    sikvo_opt bits = 0;
    int err = read_options(opts, ci, &bits, vals, line);
    if (err) return err;
    // read_options has removed the options, so whatever remains is a stray word.
    if (!tuvik_trim(opts).empty()) {
        return parse_error(line, ERR_PARSE, "setopt: only options may follow the command word, not '%s'",
                           tuvik_trim(opts));
    }
    if (bits == 0) {
        return parse_error(line, ERR_ARG_COUNT, "setopt: no options were given for '%s'", target);
    }
    set_text(&cmd->param, target);
    // tuvik_options_text begins with a blank, which the trim removes. aux then carries the number
    // of the named command.
    set_text(&cmd->parm2, tuvik_trim(tuvik_options_text(ci, bits, vals)));
    cmd->aux = ci;
    return 0;
}

// What follows a name that makes the line an assignment or a call.
bool starts_genr_tail(const std::string &tail)
{
    if (tail.empty()) return false;
    static const char *const ops[] = {"+=", "-=", "*=", "/=", "^=", "%=", "|=", "~=", "++", "--", ".=", ":="};
    // A single "=" assigns; "==" is a comparison and does not count.
    if (tail[0] == '=' && (tail.size() < 2 || tail[1] != '=')) return true;
    for (const char *op : ops) {
        if (tail.compare(0, strlen(op), op) == 0) return true;
    }
    return tail[0] == '[' || tail[0] == '.' || tail[0] == '(';
}

// A command word followed by these is a series or variable being assigned.
bool starts_assignment(const std::string &tail)
{
    // after a command word "--" begins an option, not a decrement
    return starts_genr_tail(tail) && tail[0] != '(' && tail[0] != '[' && tail[0] != '.' &&
        tail.compare(0, 2, "--") != 0 && tail.compare(0, 2, "++") != 0;
}

// "name <- rest": the save name (a quoted name may hold blanks).
std::string take_savename(std::string &text, sikvo_cmd *cmd)
{
    size_t arrow = text.find("<-");
    if (arrow == std::string::npos) return "";
    std::string left = tuvik_trim(text.substr(0, arrow));
    bool quoted = false;
    std::string name = unquote(left, &quoted);
    // When the left side is no name the text stays untouched. That keeps "if x <-1" a comparison,
    // because "if x" holds a blank and is not quoted.
    if (name.empty() || name.size() >= VNAMELEN || (!quoted && !is_name(name))) return "";
    g_strlcpy(cmd->savename, name.c_str(), VNAMELEN);
    text = tuvik_trim(text.substr(arrow + 2));
    return name;
}

// Options of a formula come last ("x = 1 --quiet"); a "--" inside the
// formula is arithmetic.
std::string take_genr_options(const std::string &text, sikvo_cmd *cmd)
{
    std::string f = tuvik_trim(text);
    for (;;) {
        size_t sp = f.find_last_of(" \t");
        // A text of a single word is left as the formula, even if it looks like an option.
        if (sp == std::string::npos) break;
        std::string last = f.substr(sp + 1);
        if (last.size() < 3 || last.compare(0, 2, "--") != 0 || !isalpha((unsigned char) last[2])) break;
        const sikvo_option_word *ow = find_option(GENR, last.substr(2));
        // An unknown word after "--" stays in the formula, and the search stops there. "x = 1
        // --quiet" gives up "--quiet" and then stops at "1".
        if (ow == nullptr) break;
        cmd->opt |= ow->bit;
        f = tuvik_trim(f.substr(0, sp));
    }
    return f;
}

int set_genr(sikvo_cmd *cmd, const std::string &word, int gtype, const std::string &rest)
{
    cmd->ci = GENR;
    cmd->gtype = gtype;
    g_strlcpy(cmd->word, word.c_str(), VNAMELEN);
    // vstart receives the formula after its trailing options have been moved into cmd->opt.
    set_text(&cmd->vstart, take_genr_options(rest, cmd));
    return 0;
}

} // namespace

std::string tuvik_trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string tuvik_strip_comments(const std::string &line, int *in_comment)
{
    return strip_comments(line, in_comment);
}

// Splits at blanks and ";" that stand outside quotes and brackets, so "x(0 to -4)", "{1 4}" and a
// quoted file name stay single words with their marks. A ";" is a word of its own even without
// blanks: "4;x" gives "4", ";" and "x".
std::vector<std::string> tuvik_split_words(const std::string &text)
{
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    auto flush = [&]() {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
    };
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) quoted = !quoted;
        if (!quoted) {
            if (c == '(' || c == '{' || c == '[') depth++;
            // Kinds of bracket are not told apart. A surplus closing one is ignored, so the depth
            // cannot fall below 0 and stop the splitting.
            if ((c == ')' || c == '}' || c == ']') && depth > 0) depth--;
            if (depth == 0 && isspace((unsigned char) c)) {
                flush();
                continue;
            }
            if (depth == 0 && c == ';') {
                flush();
                out.push_back(";");
                continue;
            }
        }
        cur += c;
    }
    flush();
    return out;
}

std::string tuvik_quote(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        // Backslashes are escaped along with quotes, so unquote gets back the same text.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Chooses the branch that parse_args takes for a command. A command not listed here gets its text
// whole in param, so one that needs a series list or an order must be added to a case.
tuvik_argkind tuvik_command_argkind(int ci)
{
    switch (ci) {
    case BREAK: case CONTINUE: case ELSE: case ENDIF: case ENDLOOP: case FLUSH:
    case QUIT: case CLEAR: case VIF: case BKW: case LEVERAGE: case QLRTEST:
    case CUSUM: case RESET: case HAUSMAN: case INFO:
        return A_NONE;
    case OLS: case HSK: case LAD: case MPOLS: case LOGIT: case PROBIT: case LOGISTIC:
    case PANEL: case TOBIT: case AR1: case WLS: case INTREG: case DURATION: case NEGBIN:
    case POISSON: case HECKIT: case BIPROBIT: case TSLS: case ANOVA: case SCATTERS:
    case SUMMARY: case CORR: case PCA: case XTAB: case MAHAL: case NORMTEST: case RMPLOT:
    case HURST: case QQPLOT: case KDPLOT: case DIFFTEST: case RUNS: case GNUPLOT:
    case BOXPLOT: case PANPLOT: case TSPLOTS: case TEXTPLOT: case GRAPH: case SPEARMAN: case MEANTEST:
    case VARTEST: case LOGS: case SQUARE: case DIFF: case LDIFF: case SDIFF: case ORTHDEV:
    case STDIZE: case DUMMIFY: case ADD: case OMIT: case COEFFSUM: case SETINFO:
    case DISCRETE: case FREQ: case PLOT: case HFPLOT:
        return A_LIST;
    case ADF: case KPSS: case LEVINLIN: case ARCH: case COINT: case COINT2: case VAR:
    case BDS: case LAGS:
        return A_ORDER_LIST;
    case VECM:
        return A_ORDER2_LIST;
    case CORRGM: case PERGM: case XCORRGM: case FRACTINT:
        return A_LIST_ORDER;
    case AR: case ARIMA: case GARCH: case DPANEL:
        return A_ORDERS_LIST;
    case QUANTREG:
        return A_PARAM_LIST;
    case SMPL: case FCAST: case RENAME: case DATASET: case SETOBS: case PKG:
    case MODELTAB: case GRAPHPG:
        return A_TWO;
    case NULLDATA:
        return A_COUNT;
    case OPEN: case APPEND: case INCLUDE: case RUN: case OUTFILE: case JOIN: case MAKEPKG:
        return A_FILE;
    case STORE:
        return A_FILE_LIST;
    case PRINT: case DELETE:
        return A_LIST_OR_REST;
    default:
        return A_REST;
    }
}

void tuvik_cmd_clear(sikvo_cmd *cmd)
{
    free(cmd->param);
    free(cmd->parm2);
    free(cmd->list);
    free(cmd->auxlist);
    free(cmd->vstart);
    free(cmd->flagtext);
    free(cmd->listtext);
    // The context survives the reset: it tells which block is open, and parse_command_line needs
    // it for the next line. The fields freed above must be null or owned by the record, so it has
    // to go through sikvo_cmd_init first.
    int context = cmd->context;
    *cmd = sikvo_cmd{};
    cmd->context = context;
}

int sikvo_cmd_init(sikvo_cmd *cmd)
{
    if (cmd == nullptr) return ERR_INVALID_ARG;
    *cmd = sikvo_cmd{};
    tuvik_register_own_options();
    return 0;
}

void sikvo_cmd_free(sikvo_cmd *cmd)
{
    if (cmd == nullptr) return;
    tuvik_cmd_clear(cmd);
    cmd->context = 0;
}

void sikvo_cmd_destroy_context(sikvo_cmd *cmd)
{
    // The open block is forgotten, so the next line is parsed as an ordinary command; a loop being
    // compiled is given up as well.
    if (cmd != nullptr) cmd->context = 0;
    sikvo_abort_compiling_loop();
}

const char *get_parser_errline(void)
{
    return have_errline ? parser_errline.c_str() : nullptr;
}

int tuvik_parse_line(const char *line, sikvo_cmd *cmd, dataset_record *dset, int *in_comment)
{
    // Frees what the last line left in the record, so pointers taken from it end here.
    tuvik_cmd_clear(cmd);
    tuvik_register_own_options();
    have_errline = false;
    if (line == nullptr) {
        cmd->ci = CMD_COMMENT;
        return 0;
    }
    if (strlen(line) >= MAXLINE) {
        sikvo_errmsg_set("The line is too long");
        return cmd->err = ERR_LINE_TOO_LONG;
    }
    std::string original = tuvik_trim(line);
    // Saved before strip_comments can change it. An empty line gives -1, but an empty line inside
    // a block comment is CMD_COMMENT.
    int was_in_comment = *in_comment;
    std::string text = tuvik_trim(strip_comments(original, in_comment));
    if (*in_comment) cmd->flags |= CMD_BLOCK_COMMENT;
    if (text.empty()) {
        cmd->ci = (original.empty() && !was_in_comment) ? -1 : CMD_COMMENT;
        return 0;
    }
    // Taken off before the save name, so "catch m <- ols y x" yields the flag, then m, then the
    // command.
    if (text.compare(0, 6, "catch ") == 0) {
        cmd->flags |= CMD_CATCH;
        text = tuvik_trim(text.substr(6));
    }
    take_savename(text, cmd);

    if (text[0] == '!') {
        cmd->ci = SHELL;
        g_strlcpy(cmd->word, "!", VNAMELEN);
        set_text(&cmd->vstart, tuvik_trim(text.substr(1)));
        set_text(&cmd->param, tuvik_trim(text.substr(1)));
        return 0;
    }

    int n = sikvo_namechar_spn(text.c_str());
    std::string word = text.substr(0, (size_t) n);
    std::string rest = tuvik_trim(text.substr((size_t) n));
    int gtype = genr_type_of_word(word);

    // n is 0 when the text starts with no name character or nothing follows "<-". A word of
    // VNAMELEN or more would not fit cmd->word.
    if (n == 0 || n >= VNAMELEN) {
        return cmd->err = parse_error(original, ERR_PARSE, "Syntax error at '%s'", text.substr(0, 20));
    }
    // A type word followed by an operator is itself the variable: "scalar x = 3" declares x, while
    // "scalar = 3" goes on to the assignment test below.
    if (gtype >= 0 && !starts_genr_tail(rest)) {
        return set_genr(cmd, word, gtype, rest);
    }
    int ci = sikvo_command_number(word.c_str());
    // A command word followed by an assignment sign is a variable too, so "logs = 2" becomes a
    // formula. An unknown word is accepted when what follows looks like an assignment, element or
    // call; "foo bar" is an error.
    if (ci == 0 || ci == GENR || starts_assignment(rest)) {
        if (ci == 0 && !starts_genr_tail(rest)) {
            return cmd->err = parse_error(original, ERR_PARSE, "command '%s' not recognized", word);
        }
        // a genr line with no command word: the whole text is the formula
        return set_genr(cmd, "", TYPE_UNDECLARED, text);
    }
    cmd->ci = ci;
    g_strlcpy(cmd->word, word.c_str(), VNAMELEN);
    // vstart keeps the text with its options as written; the next steps take them out of rest.
    set_text(&cmd->vstart, rest);

    if (ci == SETOPT) return cmd->err = parse_setopt(rest, cmd, original);
    if (!takes_no_options(ci)) {
        // Options go before the arguments are split, so they may stand anywhere after the command
        // word and are not mistaken for series names.
        int err = parse_options(rest, cmd, original);
        if (err) return cmd->err = err;
        rest = tuvik_trim(rest);
    }
    if (ci == END) {
        set_text(&cmd->param, rest);
        return 0;
    }
    int err = parse_args(rest, cmd, dset);
    // Some failures, such as a lag that could not be made, do not pass through parse_error. The
    // whole line then serves as the failing text.
    if (err && !have_errline) {
        parser_errline = original;
        have_errline = true;
    }
    return cmd->err = err;
}

int parse_command_line(exec_state *s, dataset_record *dset, void *)
{
    if (s == nullptr || s->cmd == nullptr) return ERR_INVALID_ARG;
    // Inside these blocks just "end foreign" or "end mpi" goes on to the parser. Any other line is
    // appended verbatim, comments and blanks included, as it is not in this language.
    if (s->cmd->context == FOREIGN || s->cmd->context == MPI) {
        // the lines of a foreign block are kept as written, up to its end
        std::string t = tuvik_trim(s->line ? s->line : "");
        std::string rest;
        size_t n = (size_t) sikvo_namechar_spn(t.c_str());
        rest = tuvik_trim(t.substr(n));
        if (t.substr(0, n) != "end" || (rest != "foreign" && rest != "mpi")) {
            tuvik_cmd_clear(s->cmd);
            // -1 is also the number of an empty line, so there is no command in the record; the
            // text has gone to the block.
            s->cmd->ci = -1;
            return tuvik_foreign_append(s->line);
        }
    }
    const int block = s->cmd->context;
    if (block == RESTRICT || block == PLOT || block == NLS || block == MLE || block == GMM ||
        block == SYSTEM) {
        // the lines of a restriction, plot, system or nonlinear block go to its
        // command as written, up to "end restrict", "end plot" or
        // "end nls --options" and the like
        std::string t = tuvik_trim(strip_comments(s->line ? s->line : "", &s->in_comment));
        size_t n = (size_t) sikvo_namechar_spn(t.c_str());
        std::string rest = tuvik_trim(t.substr(n));
        const char *word = sikvo_command_word(block);
        // a nonlinear block takes its options at the end line
        const bool opts = block == NLS || block == MLE || block == GMM;
        // The line is block content unless it reads "end" and the block's own word. For nonlinear
        // blocks just the first word after "end" is compared, so options may follow it; elsewhere
        // the whole remainder must match.
        if (t.substr(0, n) != "end" ||
            (opts ? rest.substr(0, (size_t) sikvo_namechar_spn(rest.c_str())) : rest) != word) {
            tuvik_cmd_clear(s->cmd);
            s->cmd->ci = t.empty() ? (int) CMD_COMMENT : block;
            // The flag tells such a line from the command that opened the block, since both carry
            // the same number in ci.
            s->cmd->flags |= CMD_BLOCK_LINE;
            g_strlcpy(s->cmd->word, word, VNAMELEN);
            set_text(&s->cmd->param, t);
            return 0;
        }
    }
    int err = tuvik_parse_line(s->line, s->cmd, dset, &s->in_comment);
    if (err && !sikvo_errmsg_is_set()) sikvo_errmsg_set("Parse error");
    return err;
}

int parse_gui_command(const char *line, sikvo_cmd *cmd, dataset_record *dset)
{
    int in_comment = 0;
    return tuvik_parse_line(line, cmd, dset, &in_comment);
}

int tuvik_read_options(const std::string &text, int ci, sikvo_opt *bits, option_values &vals)
{
    std::string t = text;
    // Works on a copy, since read_options cuts the options out of its text. Bits are added to
    // *bits, so the caller must set it beforehand.
    int err = read_options(t, ci, bits, vals, text);
    if (!err && !tuvik_trim(t).empty()) {
        err = parse_error(text, ERR_PARSE, "Unexpected word '%s'", tuvik_trim(t));
    }
    return err;
}

// Finds the command number without parsing arguments or options and without looking up series. It
// reports no syntax errors: a word that is no command counts as a formula. For "end" the rest is
// kept, so the caller can see which block it closes.
int get_command_index(exec_state *s, int, void *)
{
    if (s == nullptr || s->cmd == nullptr) return ERR_INVALID_ARG;
    sikvo_cmd *cmd = s->cmd;
    tuvik_cmd_clear(cmd);
    std::string text = tuvik_trim(strip_comments(s->line ? s->line : "", &s->in_comment));
    if (text.empty()) {
        cmd->ci = CMD_COMMENT;
        return 0;
    }
    int n = sikvo_namechar_spn(text.c_str());
    std::string word = text.substr(0, (size_t) n);
    std::string rest = tuvik_trim(text.substr((size_t) n));
    cmd->ci = starts_assignment(rest) ? GENR : sikvo_command_number(word.c_str());
    if (cmd->ci == 0) cmd->ci = GENR;
    if (cmd->ci == END) set_text(&cmd->param, rest);
    return 0;
}
