// Reading lines from a text in memory, and trimming script lines.
#include <cctype>
#include <cstring>
#include <map>

#include "sikvo/exec.h"

namespace {

// Read positions, one per text being read.
std::map<const char *, size_t> &positions()
{
    static std::map<const char *, size_t> p;
    return p;
}

} // namespace

void bufgets_init(const char *buf)
{
    if (buf != nullptr) positions()[buf] = 0;
}

void bufgets_finalize(const char *buf)
{
    // Positions are keyed by address, so without this a new text at the same address would be read
    // from the old position.
    positions().erase(buf);
}

char *bufgets(char *s, size_t size, const char *buf)
{
    if (s == nullptr || size < 2 || buf == nullptr) return nullptr;
    size_t &pos = positions()[buf];
    if (buf[pos] == '\0') return nullptr;
    size_t n = 0;
    // Like fgets, this keeps the line end and stores at most size - 1 characters; the rest of a
    // longer line comes with the next call.
    while (buf[pos] != '\0' && n < size - 1) {
        char c = buf[pos++];
        s[n++] = c;
        if (c == '\n') break;
    }
    s[n] = '\0';
    return s;
}

int top_n_tail(char *line, size_t maxlen, int *err)
{
    if (line == nullptr) return 0;
    size_t n = strlen(line);
    // Too long a line is reported through err, but is still trimmed. With maxlen 100, 99
    // characters pass.
    if (maxlen > 0 && n >= maxlen) {
        sikvo_errmsg_sprintf("The line is too long (at most %d characters)", (int) maxlen - 1);
        if (err) *err = ERR_LINE_TOO_LONG;
    }
    while (n > 0 && isspace((unsigned char) line[n - 1])) line[--n] = '\0';
    size_t lead = 0;
    while (lead < n && isspace((unsigned char) line[lead])) lead++;
    if (lead > 0) {
        // The extra 1 moves the closing null along.
        memmove(line, line + lead, n - lead + 1);
        n -= lead;
    }
    if (n > 0 && line[n - 1] == '\\') {
        // the joined words must stay apart
        line[n - 1] = ' ';
        // "a\" becomes "a ", while "a \" already has its blank and just loses the backslash.
        if (n > 1 && line[n - 2] == ' ') line[n - 1] = '\0';
        return 1;
    }
    return 0;
}
