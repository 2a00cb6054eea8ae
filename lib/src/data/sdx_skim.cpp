// Taking the empty observation elements out of a native file's XML before
// it is parsed. Only the plainest shape is taken: markup the scan does not
// follow (comments, sections, processing instructions, a stray '<') makes
// it give up, and the document is then parsed whole as before.
#include <cstring>

#include "sdx_skim.h"

namespace sikvo_data {

namespace {

bool xml_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the tag name at xml[at] is name (and not a longer name).
bool tag_name_is(const char *xml, size_t len, size_t at, const char *name)
{
    size_t n = strlen(name);
    if (at + n >= len || memcmp(xml + at, name, n) != 0) return false;
    char c = xml[at + n];
    return xml_space(c) || c == '>' || c == '/';
}

// Just past the '>' of the tag that starts at xml[at], quoted attribute
// values passed over; 0 when the tag does not end or holds a '<'.
size_t tag_end(const char *xml, size_t len, size_t at)
{
    char quote = 0;
    for (size_t k = at + 1; k < len; k++) {
        char c = xml[k];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<') {
            return 0;
        } else if (c == '>') {
            return k + 1;
        }
    }
    return 0;
}

// Where the body of the root's observations element starts (just past its
// start tag), or 0 when the document is not of the plain shape.
size_t observations_body(const char *xml, size_t len)
{
    size_t p = 0;
    if (len >= 5 && memcmp(xml, "<?xml", 5) == 0) {
        const void *q = memmem(xml, len, "?>", 2);
        if (q == nullptr) return 0;
        p = (size_t) ((const char *) q - xml) + 2;
    }
    int depth = 0;
    while (p < len) {
        const char *lt = (const char *) memchr(xml + p, '<', len - p);
        if (lt == nullptr) return 0;
        size_t at = (size_t) (lt - xml);
        if (at + 1 >= len || xml[at + 1] == '!' || xml[at + 1] == '?') return 0;
        size_t end = tag_end(xml, len, at);
        if (end == 0) return 0;
        p = end;
        if (xml[at + 1] == '/') {
            if (--depth < 1) return 0;   // the root closed without one
            continue;
        }
        bool empty = xml[end - 2] == '/';
        if (depth == 1 && tag_name_is(xml, len, at + 1, "observations")) {
            return empty ? 0 : end;
        }
        if (!empty) depth++;
    }
    return 0;
}

} // namespace

bool skim_empty_observations(const char *xml, size_t len, skimmed_xml &out)
{
    size_t body = observations_body(xml, len);
    if (body == 0) return false;
    size_t k = body, newlines = 0, column = 0;
    long n = 0;
    while (k < len) {
        if (xml[k] == '\n') {
            newlines++;
            column = 0;
            k++;
        } else if (xml_space(xml[k])) {
            column++;
            k++;
        } else if (len - k >= 6 && memcmp(xml + k, "<obs/>", 6) == 0) {
            n++;
            column += 6;
            k += 6;
        } else {
            break;
        }
    }
    if (n == 0 || k + 1 >= len || xml[k] != '<' || xml[k + 1] != '/' ||
        !tag_name_is(xml, len, k + 2, "observations")) {
        return false;
    }
    out.text.clear();
    out.text.reserve(body + newlines + column + (len - k));
    out.text.append(xml, body);
    out.text.append(newlines, '\n');
    out.text.append(column, ' ');
    out.text.append(xml + k, len - k);
    out.n_obs = n;
    return true;
}

} // namespace sikvo_data
