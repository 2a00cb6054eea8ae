// Indentation of scripts by their block structure: which first words open
// and close blocks, and the re-indentation of a whole text.
#include <cstring>
#include <string>
#include <vector>

#include "sikvo/commands.h"
#include "sikvo/print.h"

namespace {

// Re-indents a script by tracking block depth from the first word of each line. normalize_tuvik
// splits the text into lines and passes them in order to normalize_line, which carries the depth
// and the comment, foreign-block and continuation state in one indent_state. Lines that can open
// or close a block go through block_word and adjust_indent; the others are printed at the current
// depth or copied verbatim. Because the state runs from line to line, a text must be processed
// from its start.
bool word_in(const char *word, const char *const *list)
{
    for (const char *const *p = list; *p != nullptr; p++) {
        if (strcmp(word, *p) == 0) {
            return true;
        }
    }
    return false;
}

// block_word cuts words to 8 characters, so an entry longer than "function" or "restrict" would
// not match. The closing null ends the search in word_in.
const char *const openers[] = {"loop", "if", "function", "foreign", "mpi", "nls", "mle",
                               "gmm", "system", "restrict", "plot", "outfile", nullptr};
const char *const closers[] = {"endloop", "endif", "end", nullptr};
const char *const middles[] = {"else", "elif", nullptr};

bool is_word_char(char c)
{
    return g_ascii_isalnum(c) || c == '_';
}

// The first word of a line (at most 8 characters), or the word after "<-"
// when the line assigns a command's result to a name.
std::string block_word(const std::string &s)
{
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return "";
    }
    size_t j = i;
    while (j < s.size() && is_word_char(s[j])) {
        j++;
    }
    size_t k = s.find_first_not_of(" \t", j);
    // For "m <- system" the word is "system", so a saved block indents like a plain one. With
    // nothing after "<-" the name itself is returned.
    if (j > i && k != std::string::npos && s.compare(k, 2, "<-") == 0) {
        size_t m = s.find_first_not_of(" \t", k + 2);
        if (m != std::string::npos) {
            i = j = m;
            while (j < s.size() && is_word_char(s[j])) {
                j++;
            }
        }
    }
    return s.substr(i, std::min<size_t>(j - i, 8));
}

bool ends_continued(const std::string &s)
{
    size_t n = s.find_last_not_of(" \t\r");
    return n != std::string::npos && (s[n] == '\\' || s[n] == ',');
}

bool starts_with(const std::string &s, const char *prefix)
{
    return s.compare(0, strlen(prefix), prefix) == 0;
}

struct indent_state {
    int this_level = 0, next_level = 0;
    bool in_comment = false, in_foreign = false, continued = false;
};

void put_indented(PRN *prn, const std::string &body, int width)
{
    for (int i = 0; i < width; i++) {
        pputc(prn, ' ');
    }
    pputs(prn, body.c_str());
}

// One line: verbatim inside block comments and foreign blocks, else at
// the level the block rules give it.
void normalize_line(const std::string &line, int tabwidth, indent_state &st, PRN *prn)
{
    size_t i = line.find_first_not_of(" \t");
    std::string body = i == std::string::npos ? "" : line.substr(i);
    if (st.in_comment) {
        pputs(prn, line.c_str());
        st.in_comment = line.find("*/") == std::string::npos;
        return;
    }
    if (st.in_foreign && !starts_with(body, "end foreign") && !starts_with(body, "end mpi")) {
        pputs(prn, line.c_str());
        return;
    }
    // Blanks on an empty line are dropped; the caller still writes the line end.
    if (body.empty()) {
        return;
    }
    // Surplus closing words can push next_level below 0, so the width is held at 0.
    int level_width = st.next_level > 0 ? st.next_level * tabwidth : 0;
    if (starts_with(body, "/*")) {
        st.in_comment = body.find("*/", 2) == std::string::npos;
        put_indented(prn, body, level_width);
        return;
    }
    if (body[0] == '#') {
        put_indented(prn, body, level_width);
        return;
    }
    // A continuation line gets two extra columns and skips adjust_indent, so an "if" that happens
    // to begin it opens no block.
    if (st.continued) {
        put_indented(prn, body, level_width + 2);
    } else {
        std::string w = block_word(body);
        adjust_indent(w.c_str(), &st.this_level, &st.next_level);
        put_indented(prn, body, st.this_level > 0 ? st.this_level * tabwidth : 0);
        if (w == "foreign" || w == "mpi") {
            st.in_foreign = true;
        } else if (w == "end") {
            st.in_foreign = false;
        }
    }
    st.continued = ends_continued(body);
}

} // namespace

// Sets the level of the current line and of the one after it. From next_level 0, "if" gives 0 and
// 1, a plain line then 1 and 1, "else" 0 and 1, and "endif" 0 and 0.
void adjust_indent(const char *word, int *this_level, int *next_level)
{
    if (word == nullptr || this_level == nullptr || next_level == nullptr) {
        return;
    }
    if (word_in(word, openers)) {
        *this_level = *next_level;
        *next_level += 1;
    } else if (word_in(word, closers)) {
        *next_level -= 1;
        *this_level = *next_level;
    } else if (word_in(word, middles)) {
        *this_level = *next_level - 1;
    } else {
        *this_level = *next_level;
    }
}

int normalize_tuvik(const char *text, int tabwidth, PRN *prn)
{
    if (text == nullptr || prn == nullptr) {
        return ERR_INVALID_ARG;
    }
    if (tabwidth < 1) {
        tabwidth = 4;
    }
    indent_state st;
    const char *p = text;
    while (*p != '\0') {
        const char *nl = strchr(p, '\n');
        std::string line = nl != nullptr ? std::string(p, nl) : std::string(p);
        normalize_line(line, tabwidth, st, prn);
        // A last line without a line end is written without one too.
        if (nl == nullptr) {
            break;
        }
        pputc(prn, '\n');
        p = nl + 1;
    }
    return 0;
}
