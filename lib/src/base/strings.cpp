// String, name and path helpers, and arrays of strings.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/strutils.h"

// Helpers for C strings, variable names, paths and arrays of strings. Many of them edit the
// caller's buffer in place and return the same pointer, so calls can be nested, while
// sikvo_strdup, sikvo_strndup and utf8_to_rtf return malloc'd copies that the caller frees. A
// string array is a block of pointers with its count kept apart: strings_array_add and
// strings_array_delete change both together, and strings_array_free needs the right count to
// release the strings. sikvo_string_split builds its result through strings_array_add.
char *sikvo_strdup(const char *s)
{
    if (s == nullptr) return nullptr;
    size_t n = strlen(s) + 1;
    char *p = (char *) malloc(n);
    if (p) memcpy(p, s, n);
    return p;
}

char *sikvo_strndup(const char *s, size_t n)
{
    if (s == nullptr) return nullptr;
    // strnlen stops at n, so s needs no terminator if n bytes can be read; "abcdef" with n = 3
    // gives "abc".
    size_t len = strnlen(s, n);
    char *p = (char *) malloc(len + 1);
    if (p) {
        memcpy(p, s, len);
        p[len] = '\0';
    }
    return p;
}

// Changes only A to Z whatever the locale, so the bytes of multibyte UTF-8 characters stay intact.
char *sikvo_lower(char *s)
{
    for (char *p = s; p && *p; p++) {
        *p = (char) g_ascii_tolower(*p);
    }
    return s;
}

char *sikvo_charsub(char *s, char from, char to)
{
    for (char *p = s; p && *p; p++) {
        if (*p == from) *p = to;
    }
    return s;
}

// Null and empty strings count as ASCII, which makes utf8_encoded return 0 for them.
int sikvo_is_ascii(const char *s)
{
    for (; s && *s; s++) {
        if ((unsigned char) *s > 127) return 0;
    }
    return 1;
}

int string_is_blank(const char *s)
{
    for (; s && *s; s++) {
        if (!isspace((unsigned char) *s)) return 0;
    }
    return 1;
}

char *tailstrip(char *s)
{
    if (s == nullptr) return s;
    size_t n = strlen(s);
    while (n > 0 && isspace((unsigned char) s[n - 1])) {
        s[--n] = '\0';
    }
    return s;
}

char *sikvo_strstrip(char *s)
{
    if (s == nullptr) return s;
    tailstrip(s);
    char *p = s;
    while (*p && isspace((unsigned char) *p)) p++;
    // The text moves to the front instead of s moving forward, so a malloc'd s can still be freed;
    // the + 1 carries the terminator along.
    if (p != s) memmove(s, p, strlen(p) + 1);
    return s;
}

char *compress_spaces(char *s)
{
    if (s == nullptr) return s;
    char *q = s;
    bool inquote = false, prev_space = false;
    for (char *p = s; *p; p++) {
        // The quote mark itself goes through the else branch, which ends a run of spaces. After an
        // unclosed quote the rest is copied unchanged.
        if (*p == '"') inquote = !inquote;
        if (!inquote && (*p == ' ' || *p == '\t')) {
            // Only the first blank of a run is written, and a tab becomes a space. q never gets
            // ahead of p, so writing in place is sound.
            if (prev_space) continue;
            *q++ = ' ';
            prev_space = true;
        } else {
            *q++ = *p;
            prev_space = false;
        }
    }
    *q = '\0';
    return s;
}

char *sikvo_trunc(char *s, size_t n)
{
    if (s && strlen(s) > n) s[n] = '\0';
    return s;
}

char *sikvo_utf8_truncate(char *s, size_t nbytes)
{
    // Past this test s[nbytes] lies inside the string, so the loop below can read it.
    if (s == nullptr || strlen(s) <= nbytes) return s;
    // step back to the start of a character
    size_t n = nbytes;
    while (n > 0 && ((unsigned char) s[n] & 0xC0) == 0x80) n--;
    // "aé" is the bytes 61 C3 A9: with nbytes = 2, s[2] is a continuation byte, n drops to 1 and
    // "a" is left.
    s[n] = '\0';
    return s;
}

char *sikvo_utf8_truncate_b(char *s, size_t nbytes)
{
    return sikvo_utf8_truncate(s, nbytes);
}

int sikvo_namechar_spn(const char *s)
{
    int n = 0;
    for (; s && s[n]; n++) {
        unsigned char c = (unsigned char) s[n];
        // isalnum follows the locale and may accept bytes above 127, hence the separate test.
        if (!(isalnum(c) || c == '_') || c > 127) break;
    }
    return n;
}

// Returns the length of the name without the spaces skipped before it: "  x1+2" gives 2 and "x1".
int sikvo_scan_varname(const char *text, char *name)
{
    if (text == nullptr) return 0;
    while (*text == ' ') text++;
    if (!isalpha((unsigned char) *text)) {
        if (name) *name = '\0';
        return 0;
    }
    int n = sikvo_namechar_spn(text);
    // Leaves room for the terminator in a name buffer of VNAMELEN bytes; the returned length is
    // the shortened one.
    if (n >= VNAMELEN) n = VNAMELEN - 1;
    if (name) {
        memcpy(name, text, (size_t) n);
        name[n] = '\0';
    }
    return n;
}

// Builds the name in a std::string and copies it out at the end; targ must hold VNAMELEN bytes.
char *sikvo_normalize_varname(char *targ, const char *src, int underscore, int seq)
{
    (void) underscore;
    std::string out;
    for (const char *p = src; p && *p && out.size() < VNAMELEN - 1; p++) {
        unsigned char c = (unsigned char) *p;
        if (isalnum(c) && c < 128) {
            // A run of other characters becomes one underscore and leading ones are dropped, so "a
            // b-c" gives "a_b_c".
            out += (char) c;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    // A name must start with a letter: "2nd" becomes "v2nd", and a source with nothing usable
    // becomes "v".
    if (out.empty() || !isalpha((unsigned char) out[0])) {
        out = "v" + out;
    }
    if (seq > 0) {
        std::string tail = "_" + std::to_string(seq);
        // The base is cut rather than the tail, so the sequence number survives in a long name.
        if (out.size() + tail.size() > VNAMELEN - 1) {
            out.resize(VNAMELEN - 1 - tail.size());
        }
        out += tail;
    }
    // The "v" put in front can make a full-length name one character too long.
    if (out.size() > VNAMELEN - 1) out.resize(VNAMELEN - 1);
    strcpy(targ, out.c_str());
    return targ;
}

int utf8_encoded(const char *s)
{
    return !sikvo_is_ascii(s) && g_utf8_validate(s, -1, nullptr);
}

namespace {
// Accepts a code fence, or one to six # signs followed by a space or tab; "#tag" is no heading.
bool markdown_line(const char *p)
{
    if (strncmp(p, "```", 3) == 0) return true;
    int n = 0;
    while (p[n] == '#') n++;
    return n >= 1 && n <= 6 && (p[n] == ' ' || p[n] == '\t');
}
}

int simple_markdown_detect(const char *s)
{
    for (const char *p = s; p != nullptr && *p; ) {
        if (markdown_line(p)) return 1;
        p = strchr(p, '\n');
        if (p != nullptr) p++;
    }
    return 0;
}

char *utf8_to_rtf(const char *s)
{
    std::string out;
    const char *p = s;
    while (p && *p) {
        gunichar c = g_utf8_get_char_validated(p, -1);
        // Invalid or incomplete input costs one byte and yields one "?", after which decoding
        // resumes at the next byte.
        if (c == (gunichar) -1 || c == (gunichar) -2) {
            out += '?';
            p++;
            continue;
        }
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += (char) c;
        } else if (c < 128) {
            out += (char) c;
        } else {
            int v = (c > 32767) ? (int) c - 65536 : (int) c;
            out += "\\u" + std::to_string(v) + "?";
        }
        p = g_utf8_next_char(p);
    }
    return sikvo_strdup(out.c_str());
}

// printf counts bytes when padding, so the width grows by the bytes that add no character: "é" at
// width 10 needs 11.
int get_utf_width(const char *s, int width)
{
    if (s == nullptr) return width;
    int bytes = (int) strlen(s);
    int chars = (int) g_utf8_strlen(s, -1);
    return width + bytes - chars;
}

const char *strrslash(const char *s)
{
    if (s == nullptr) return nullptr;
    const char *a = strrchr(s, '/');
    const char *b = strrchr(s, '\\');
    return (a > b) ? a : b;
}

int has_suffix(const char *str, const char *sfx)
{
    if (str == nullptr || sfx == nullptr) return 0;
    size_t n = strlen(str), m = strlen(sfx);
    if (m > n) return 0;
    return g_ascii_strcasecmp(str + n - m, sfx) == 0;
}

// Returns the string's length when there is no extension, so the result can be used as a cutting
// point either way. A dot at index 0 does not count, and the search stops at a separator:
// "dir.d/file" gives 10.
int sikvo_dotpos(const char *s)
{
    if (s == nullptr) return 0;
    int n = (int) strlen(s);
    for (int i = n - 1; i > 0; i--) {
        if (s[i] == '/' || s[i] == '\\') break;
        if (s[i] == '.') return i;
    }
    return n;
}

char *switch_ext(char *targ, const char *src, const char *ext)
{
    int i = sikvo_dotpos(src);
    // When targ is src the stem is already in place, and strncpy must not copy between overlapping
    // buffers.
    if (targ != src) {
        strncpy(targ, src, (size_t) i);
    }
    targ[i] = '.';
    // ext may come with or without its dot; "data.txt" with "csv" or ".csv" gives "data.csv".
    strcpy(targ + i + 1, ext + (*ext == '.' ? 1 : 0));
    return targ;
}

char *slash_terminate(char *path)
{
    if (path == nullptr || *path == '\0') return path;
    size_t n = strlen(path);
    // The buffer needs room for one more character; the result stays within MAXLEN bytes with its
    // terminator.
    if (path[n - 1] != '/' && n < MAXLEN - 1) {
        path[n] = '/';
        path[n + 1] = '\0';
    }
    return path;
}

char *trim_slash(char *s)
{
    if (s == nullptr) return s;
    size_t n = strlen(s);
    // The length test keeps a lone "/" as the root directory.
    if (n > 1 && (s[n - 1] == '/' || s[n - 1] == '\\')) s[n - 1] = '\0';
    return s;
}

char *sikvo_normalize_path(char *path)
{
    if (path == nullptr) return path;
    sikvo_charsub(path, '\\', '/');
    // collapse doubled separators
    char *q = path;
    for (char *p = path; *p; p++) {
        // Compares with the last character written, not the last one read, so a run of any length
        // shrinks to one slash.
        if (*p == '/' && q > path && q[-1] == '/') continue;
        *q++ = *p;
    }
    *q = '\0';
    return path;
}

int ends_with_backslash(const char *s)
{
    if (s == nullptr) return 0;
    int n = (int) strlen(s);
    for (int i = n - 1; i >= 0; i--) {
        // Trailing blanks and line ends are passed over, so a backslash before "\r\n" is still
        // found.
        if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') continue;
        return s[i] == '\\';
    }
    return 0;
}

char *unescape_url(char *s)
{
    if (s == nullptr) return s;
    char *q = s;
    for (char *p = s; *p; p++) {
        // The tests run left to right, so p[2] is not read when p[1] is the terminator. "a%20b"
        // becomes "a b", while "%zz" is kept as it stands.
        if (*p == '%' && isxdigit((unsigned char) p[1]) && isxdigit((unsigned char) p[2])) {
            char hex[3] = {p[1], p[2], 0};
            *q++ = (char) strtol(hex, nullptr, 16);
            p += 2;
        } else {
            *q++ = *p;
        }
    }
    *q = '\0';
    return s;
}

// ---- string arrays ----

char **strings_array_new(int n)
{
    if (n <= 0) return nullptr;
    // calloc leaves the entries null, and strings_array_free can pass those to free.
    return (char **) calloc((size_t) n, sizeof(char *));
}

char **strings_array_new_with_length(int n, int len)
{
    char **s = strings_array_new(n);
    if (s == nullptr) return nullptr;
    for (int i = 0; i < n; i++) {
        s[i] = (char *) calloc((size_t) len, 1);
        if (s[i] == nullptr) {
            // Only the first i strings exist at this point, so i is the count to release.
            strings_array_free(s, i);
            return nullptr;
        }
    }
    return s;
}

int strings_array_add(char ***pS, int *n, const char *p)
{
    // realloc treats a null *pS as a new allocation, so an array can start from nullptr and 0. On
    // failure the old block still belongs to *pS.
    char **s = (char **) realloc(*pS, (size_t) (*n + 1) * sizeof(char *));
    if (s == nullptr) return ERR_NO_MEMORY;
    s[*n] = sikvo_strdup(p ? p : "");
    // The old block may already have moved, so *pS is updated even on this failure, while the
    // count stays the same.
    if (s[*n] == nullptr) {
        *pS = s;
        return ERR_NO_MEMORY;
    }
    *pS = s;
    *n += 1;
    return 0;
}

int strings_array_delete(char ***pS, int *n, int pos)
{
    if (pS == nullptr || *pS == nullptr || pos < 0 || pos >= *n) {
        return ERR_INVALID_ARG;
    }
    char **s = *pS;
    free(s[pos]);
    for (int i = pos; i < *n - 1; i++) {
        s[i] = s[i + 1];
    }
    *n -= 1;
    // An emptied array goes back to nullptr and 0, from which strings_array_add can start again.
    if (*n == 0) {
        free(s);
        *pS = nullptr;
    }
    return 0;
}

void strings_array_free(char **strs, int nstrs)
{
    if (strs == nullptr) return;
    for (int i = 0; i < nstrs; i++) {
        free(strs[i]);
    }
    free(strs);
}

char **sikvo_string_split(const char *s, int *n, const char *sep)
{
    const char *seps = sep ? sep : " \t\r\n";
    char **out = nullptr;
    int count = 0;
    const char *p = s;
    while (p && *p) {
        // Skipping whole runs of separators means no empty tokens: "a,,b" split on "," gives two.
        // Blank input gives nullptr and a count of 0.
        size_t skip = strspn(p, seps);
        p += skip;
        if (*p == '\0') break;
        size_t len = strcspn(p, seps);
        char *tok = sikvo_strndup(p, len);
        if (strings_array_add(&out, &count, tok) != 0) {
            free(tok);
            strings_array_free(out, count);
            *n = 0;
            return nullptr;
        }
        free(tok);
        p += len;
    }
    *n = count;
    return out;
}

