// Reading the mark-up of the help texts (see sikvo/helptext.h).
#include <cstring>
#include <string>
#include <glib.h>

#include "sikvo/helptext.h"

namespace {

// Splits help mark-up into tokens and renders them as plain text. help_markup_next reads the token
// at p and returns where the next one starts; the token's s points into the caller's text, which
// must outlive it. The returned pointer is fed back in until HM_END, as help_markup_to_plain does,
// which keeps the code and indent state itself. help_text_topic works on the raw reference instead
// and cuts one topic out of it as a copy that the caller frees.
struct block_marker {
    const char *word;
    help_markup_kind kind;
};

// Closing words first, so that "/code" is not taken for "code".
const block_marker block_markers[] = {
    {"/code", HM_CODE_OFF}, {"/mono", HM_MONO_OFF}, {"/indent", HM_INDENT_OFF},
    {"code", HM_CODE_ON},   {"mono", HM_MONO_ON},   {"indent", HM_INDENT_ON},
    {"subhead", HM_SUBHEAD},
};

// The marker's length ("<" word ">") within the text, which may end
// earlier.
const char *skip_marker(const char *p, const char *word)
{
    size_t n = strlen(word) + 2;
    // strnlen stops at the end of the text, so a cut-off "<code" moves p by 5 characters, not the
    // 6 of "<code>".
    size_t have = strnlen(p, n);
    return p + have;
}

const char *skip_blanks(const char *p)
{
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

const char *skip_newline(const char *p)
{
    return *p == '\n' ? p + 1 : p;
}

const char *read_subhead(const char *p, help_markup_token *tok)
{
    tok->s = p;
    const char *close = strstr(p, "</sub");
    if (close == nullptr) {
        tok->len = strlen(p);
        return p + tok->len;
    }
    tok->len = (size_t) (close - p);
    const char *q = skip_blanks(skip_marker(close, "/subhead"));
    return *q ? q + 1 : q;
}

const char *read_block(const char *p, const block_marker &m, help_markup_token *tok)
{
    tok->kind = m.kind;
    const char *q = skip_marker(p, m.word);
    switch (m.kind) {
    case HM_CODE_ON:
    case HM_MONO_ON: {
        const char *b = skip_blanks(q);
        return *b == '\n' ? b + 1 : b;
    }
    case HM_SUBHEAD: return read_subhead(q, tok);
    default: return skip_newline(q);
    }
}

// An item, or NULL when it has no closing '">' (its "<" is then text).
const char *read_item(const char *p, help_markup_token *tok)
{
    // An item looks like <@opt="name">: 7 characters come before the payload, the kind being the
    // three at p + 2. The length test keeps p + 7 inside the text.
    const char *end = strnlen(p, 7) == 7 ? strstr(p + 7, "\">") : nullptr;
    if (end == nullptr) {
        return nullptr;
    }
    tok->kind = HM_ITEM;
    memcpy(tok->item, p + 2, 3);
    tok->item[3] = '\0';
    tok->s = p + 7;
    tok->len = (size_t) (end - tok->s);
    return end + 2;
}

} // namespace

const char *help_markup_next(const char *p, help_markup_token *tok)
{
    tok->s = p;
    tok->len = 0;
    tok->item[0] = '\0';
    if (*p == '\0') {
        tok->kind = HM_END;
        return p;
    }
    if (*p != '<') {
        const char *lt = strchr(p, '<');
        tok->kind = HM_TEXT;
        tok->len = lt ? (size_t) (lt - p) : strlen(p);
        return p + tok->len;
    }
    if (p[1] == '@') {
        const char *next = read_item(p, tok);
        if (next != nullptr) {
            return next;
        }
    }
    for (const auto &m : block_markers) {
        if (p[1] != '@' && strncmp(p + 1, m.word, strlen(m.word)) == 0) {
            return read_block(p, m, tok);
        }
    }
    // Any other "<", an unclosed item included, becomes a token of one character, so reading goes
    // on right after it.
    tok->kind = HM_LT;
    tok->len = 1;
    return p + 1;
}

namespace {

// An option's payload: "--", a three-byte joiner, the name.
std::string option_text(const char *s, size_t len)
{
    std::string t(s, len);
    // A byte from 0xE0 to 0xEF begins a three-byte UTF-8 character. With "--", such a character
    // and "quiet", 10 bytes shrink to "--quiet".
    if (len >= 5 && t.compare(0, 2, "--") == 0 && ((unsigned char) t[2] & 0xF0) == 0xE0) {
        t.erase(2, 3);
    }
    return t;
}

// Text of a block, each line of it after a line end indented.
void append_indented(std::string &out, const char *s, size_t len, const char *indent)
{
    for (size_t i = 0; i < len; i++) {
        // The line start is judged from the output so far, so a token that begins in mid-line gets
        // no indent there.
        if (out.empty() || out.back() == '\n') out += indent;
        out += s[i];
    }
}

} // namespace

char *help_markup_to_plain(const char *text)
{
    std::string out;
    bool code = false, indent = false;
    help_markup_token t;
    for (const char *p = help_markup_next(text, &t); t.kind != HM_END;
         p = help_markup_next(p, &t)) {
        switch (t.kind) {
        case HM_CODE_ON: code = true; break;
        case HM_CODE_OFF: code = false; break;
        case HM_INDENT_ON: indent = true; break;
        case HM_INDENT_OFF: indent = false; break;
        case HM_ITEM:
            if (strcmp(t.item, "opt") == 0) {
                out += option_text(t.s, t.len);
            } else {
                append_indented(out, t.s, t.len, "");
            }
            break;
        case HM_SUBHEAD: out.append(t.s, t.len); out += '\n'; break;
        case HM_LT: out += '<'; break;
        case HM_TEXT:
            append_indented(out, t.s, t.len, code ? "    " : indent ? "  " : "");
            break;
        default: break;
        }
    }
    return g_strdup(out.c_str());
}

char *help_text_topic(const char *text, const char *word)
{
    if (text == nullptr || word == nullptr || *word == '\0') {
        return nullptr;
    }
    std::string head = std::string("\n# ") + word;
    for (const char *p = strstr(text, head.c_str()); p != nullptr;
         p = strstr(p + 1, head.c_str())) {
        const char *after = p + head.size();
        // The word must end here: a search for "ar" passes over the heading "# arima" and goes on.
        if (*after == ' ' || *after == '\t' || *after == '\n' || *after == '\0') {
            const char *body = strchr(after, '\n');
            if (body == nullptr) return g_strdup("");
            const char *end = strstr(body, "\n#");
            // body stands on the heading's line end and the copy starts one later, so end - body
            // characters include the topic's last line end. With body at 10 and end at 50,
            // characters 11 to 50 are copied.
            return end ? g_strndup(body + 1, (gsize) (end - body)) : g_strdup(body + 1);
        }
    }
    return nullptr;
}
