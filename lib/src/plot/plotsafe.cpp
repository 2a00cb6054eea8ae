// gnuplot can run programs and read commands from other files. Plot files
// may come from outside (session archives, files a user opens), so before
// gnuplot sees one, every command in it is checked for those constructs.
#include <string.h>

#include <string>
#include <vector>

#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// "eval" and "@" macros are refused too: they could assemble the other
// words out of strings.
const char *forbidden_words[] = {"system", "shell", "load", "call", "eval", "evaluate"};

int is_word_char(char c)
{
    return g_ascii_isalnum(c) || c == '_';
}

// The text of a command with its quoted strings taken out; the strings are
// collected on their own. Returns -1 for a backquote, which gnuplot would
// replace by a program's output anywhere outside single quotes.
int split_quoted(const std::string &cmd, std::string &bare, std::vector<std::string> &strings)
{
    char quote = 0;
    std::string cur;
    for (size_t i = 0; i < cmd.size(); i++) {
        char c = cmd[i];
        if (quote) {
            if (c == '`' && quote == '"') return -1;
            if (c == '\\' && quote == '"' && i + 1 < cmd.size()) {
                cur += cmd[++i];
                continue;
            }
            if (c == quote) {
                if (quote == '\'' && i + 1 < cmd.size() && cmd[i + 1] == '\'') {
                    cur += '\'';
                    i++;
                    continue;
                }
                strings.push_back(cur);
                cur.clear();
                quote = 0;
                bare += " \"\" ";
            } else {
                cur += c;
            }
        } else if (c == '`') {
            return -1;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            break;
        } else {
            bare += c;
        }
    }
    return 0;
}

int has_forbidden_word(const std::string &bare)
{
    for (const char *w : forbidden_words) {
        size_t n = strlen(w);
        for (size_t pos = bare.find(w); pos != std::string::npos; pos = bare.find(w, pos + 1)) {
            int before = pos > 0 && is_word_char(bare[pos - 1]);
            int after = pos + n < bare.size() && is_word_char(bare[pos + n]);
            if (before || after) {
                continue;
            }
            return 1;
        }
    }
    return 0;
}

// One command (a statement between semicolons).
int statement_is_unsafe(const std::string &stmt)
{
    std::string bare;
    std::vector<std::string> strings;
    if (split_quoted(stmt, bare, strings) < 0) {
        return 1;
    }
    size_t k = bare.find_first_not_of(" \t");
    if (k == std::string::npos) {
        return 0;
    }
    if (bare[k] == '!' || bare.find('@') != std::string::npos) {
        return 1;
    }
    if (has_forbidden_word(bare)) {
        return 1;
    }
    std::string head = bare.substr(k);
    int output = !strncmp(head.c_str(), "set output", 10) || !strncmp(head.c_str(), "set print", 9) ||
                 !strncmp(head.c_str(), "set o ", 6) || !strncmp(head.c_str(), "set table", 9);
    for (const auto &s : strings) {
        std::string t = s;
        size_t j = t.find_first_not_of(" \t");
        char c0 = j == std::string::npos ? 0 : t[j];
        if (c0 == '|' || (!output && c0 == '<')) {
            return 1;
        }
    }
    return 0;
}

// Splits a command line at semicolons outside quotes.
std::vector<std::string> statements(const char *line)
{
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;
    for (const char *p = line; *p; p++) {
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == ';') {
            out.push_back(cur);
            cur.clear();
            continue;
        } else if (*p == '#') {
            break;
        }
        cur += *p;
    }
    out.push_back(cur);
    return out;
}

// gnuplot takes any leading part of a keyword at least min letters long.
bool abbreviates(const std::string &word, const char *full, size_t min)
{
    return word.size() >= min && word.size() <= strlen(full) &&
           strncmp(word.c_str(), full, word.size()) == 0;
}

// The words of a command outside its strings, with the braces of blocks
// ("if (...) { ... }") and the "=" of assignments as words of their own.
std::vector<std::string> bare_words(const std::string &bare)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : bare) {
        if (is_word_char(c)) {
            cur += c;
            continue;
        }
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
        if (c == '{' || c == '}' || c == '=') out.push_back(std::string(1, c));
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool begins_command(const std::vector<std::string> &w, size_t i)
{
    return i == 0 || w[i - 1] == "{" || w[i - 1] == "}";
}

// "set output", "set print", "set table" in any of their short forms, and
// "save": the commands that make gnuplot write to a file the command names.
int statement_sets_output(const std::string &stmt)
{
    std::string bare;
    std::vector<std::string> strings;
    split_quoted(stmt, bare, strings);
    std::vector<std::string> w = bare_words(bare);
    for (size_t i = 0; i < w.size(); i++) {
        if (!begins_command(w, i)) continue;
        // "sa = 1" assigns a variable
        if (abbreviates(w[i], "save", 2) && (i + 1 == w.size() || w[i + 1] != "=")) return 1;
        if (abbreviates(w[i], "set", 2) && i + 1 < w.size() &&
            (abbreviates(w[i + 1], "output", 1) || abbreviates(w[i + 1], "print", 2) ||
             abbreviates(w[i + 1], "table", 3))) {
            return 1;
        }
    }
    return 0;
}

int count_inline_blocks(const std::string &cmd)
{
    int n = 0;
    for (size_t pos = 0; (pos = cmd.find("'-'", pos)) != std::string::npos; pos += 3) n++;
    for (size_t pos = 0; (pos = cmd.find("\"-\"", pos)) != std::string::npos; pos += 3) n++;
    return n;
}

} // namespace

int gp_line_is_unsafe(const char *line)
{
    if (line == nullptr) {
        return 0;
    }
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '#') {
        return 0;
    }
    for (const auto &s : statements(line)) {
        if (statement_is_unsafe(s)) {
            return 1;
        }
    }
    return 0;
}

int gp_line_sets_output(const char *line)
{
    if (line == nullptr) {
        return 0;
    }
    for (const auto &s : statements(line)) {
        if (statement_sets_output(s)) {
            return 1;
        }
    }
    return 0;
}

int gnuplot_file_check(const char *fname)
{
    gchar *text = nullptr;
    if (!g_file_get_contents(fname, &text, nullptr, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't read '%s'", fname);
        return ERR_FILE_OPEN;
    }
    gchar **lines = g_strsplit(text, "\n", -1);
    g_free(text);
    int err = 0;
    int data_blocks = 0;
    std::string heredoc_end;
    std::string cmd;
    for (int i = 0; lines[i] != nullptr && !err; i++) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!heredoc_end.empty()) {
            if (line.compare(0, heredoc_end.size(), heredoc_end) == 0) heredoc_end.clear();
            continue;
        }
        if (data_blocks > 0 && cmd.empty()) {
            if (line == "e") data_blocks--;
            continue;
        }
        // Continued lines are checked as one command.
        if (!line.empty() && line.back() == '\\' && line[0] != '#') {
            line.pop_back();
            cmd += line;
            continue;
        }
        cmd += line;
        size_t k = cmd.find_first_not_of(" \t");
        if (k != std::string::npos && cmd[k] == '$' && cmd.find("<<") != std::string::npos) {
            std::string name = cmd.substr(cmd.find("<<") + 2);
            size_t a = name.find_first_not_of(" \t");
            heredoc_end = a == std::string::npos ? "" : name.substr(a);
            while (!heredoc_end.empty() && heredoc_end.back() == ' ') heredoc_end.pop_back();
        } else if (gp_line_is_unsafe(cmd.c_str())) {
            sikvo_errmsg_sprintf("The plot file contains a command that is not allowed:\n%s",
                                 cmd.c_str());
            err = ERR_INVALID_ARG;
        } else if (k != std::string::npos &&
                   (!cmd.compare(k, 4, "plot") || !cmd.compare(k, 5, "splot") ||
                    !cmd.compare(k, 3, "rep"))) {
            data_blocks += count_inline_blocks(cmd);
        }
        cmd.clear();
    }
    g_strfreev(lines);
    return err;
}
