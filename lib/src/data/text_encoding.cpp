/*
 * Guesses the encoding of text from its first bytes and converts other encodings to UTF-8.
 * sniff_encoding looks for a byte-order mark, then at where NUL bytes fall; its plain UTF-8 answer
 * is a default and does not mean that the bytes are valid. A UTF-16 file is converted whole into a
 * second file, while as_utf8 works on text in memory and reads it as Windows-1252 when it is not
 * valid UTF-8. No state is kept between calls.
 */
#include "text_encoding.h"

#include <glib.h>

#include "data_internal.h"
#include "sikvo/base.h"

namespace sikvo_text {

namespace {

// Bytes 0x80..0x9f of Windows-1252; 0 where it defines none.
const unsigned short CP1252_HIGH[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

void put_utf8(std::string &out, unsigned cp)
{
    char buf[8];
    // The function writes at most 6 bytes and no terminator, so the length it returns is needed
    // for the append.
    int n = g_unichar_to_utf8((gunichar) cp, buf);
    out.append(buf, (size_t) n);
}

// The share, in per cent, of NUL bytes at the offsets of one parity.
size_t nul_percent(std::string_view head, size_t parity)
{
    size_t nul = 0, all = 0;
    for (size_t k = parity; k < head.size(); k += 2, all++) {
        if (head[k] == '\0') nul++;
    }
    // A single byte would give a share of 0 or 100, which says nothing.
    return all < 2 ? 0 : nul * 100 / all;
}

} // namespace

encoding sniff_encoding(std::string_view head)
{
    auto starts = [&](const char *bom, size_t n) { return head.size() >= n && head.compare(0, n, bom, n) == 0; };
    if (starts("\xef\xbb\xbf", 3)) return encoding::utf8_bom;
    if (starts("\xff\xfe", 2)) return encoding::utf16le;
    if (starts("\xfe\xff", 2)) return encoding::utf16be;
    // Text in UTF-16: the digits, delimiters and line ends have a NUL
    // high byte, which text in any other encoding does not hold
    std::string_view even = head.substr(0, head.size() & ~(size_t) 1);
    // Little-endian text has its high bytes at odd offsets. "1,2" is 31 00 2c 00 32 00 in
    // hexadecimal, which gives 100 per cent at odd offsets and 0 at even ones.
    size_t odd_nul = nul_percent(even, 1), even_nul = nul_percent(even, 0);
    if (odd_nul >= 30 && even_nul <= 5) return encoding::utf16le;
    if (even_nul >= 30 && odd_nul <= 5) return encoding::utf16be;
    return encoding::utf8;
}

const char *encoding_name(encoding e)
{
    switch (e) {
    case encoding::utf8_bom: return "UTF-8 (with byte-order mark)";
    case encoding::utf16le: return "UTF-16LE";
    case encoding::utf16be: return "UTF-16BE";
    default: return "UTF-8";
    }
}

bool is_utf8(std::string_view s)
{
    return g_utf8_validate(s.data(), (gssize) s.size(), nullptr);
}

std::string cp1252_to_utf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += (char) c;
        } else if (c < 0xa0 && CP1252_HIGH[c - 0x80] != 0) {
            put_utf8(out, CP1252_HIGH[c - 0x80]);
        } else {
            // From 0xa0 up, Windows-1252 and Unicode agree, so 0xe9 becomes U+00E9. Undefined
            // bytes come here too: 0x81 becomes the control character U+0081, so no byte is lost.
            put_utf8(out, c);
        }
    }
    return out;
}

std::string as_utf8(std::string_view s)
{
    return is_utf8(s) ? std::string(s) : cp1252_to_utf8(s);
}

bool utf16_file_to_utf8(const char *src, encoding e, const char *dst)
{
    std::string bytes;
    if (sikvo_data::read_whole_file(src, bytes) != 0) return false;
    size_t skip = 0;
    // The mark is skipped because a conversion that names its byte order would keep it as a
    // character at the start of the text.
    if (bytes.size() >= 2 && ((unsigned char) bytes[0] == 0xff || (unsigned char) bytes[0] == 0xfe)) skip = 2;
    const char *from = e == encoding::utf16le ? "UTF-16LE" : "UTF-16BE";
    gsize written = 0;
    GError *gerr = nullptr;
    // Clearing the lowest bit drops an odd last byte, half a code unit that would make the
    // conversion fail: 7 bytes are converted as 6.
    gchar *text = g_convert(bytes.data() + skip, (gssize) ((bytes.size() - skip) & ~(size_t) 1), "UTF-8", from,
                            nullptr, &written, &gerr);
    if (text == nullptr) {
        sikvo_errmsg_sprintf("%s: the text is not valid %s (%s)", src, from, gerr ? gerr->message : "");
        if (gerr) g_error_free(gerr);
        return false;
    }
    gboolean ok = g_file_set_contents(dst, text, (gssize) written, nullptr);
    g_free(text);
    if (!ok) sikvo_errmsg_sprintf("%s: could not write a converted copy", src);
    return ok;
}

std::string_view utf8_prefix(std::string_view s, size_t max)
{
    if (s.size() <= max) return s;
    // s[k] is the first byte left out. Cutting "aé", the bytes 61 c3 a9, at 2 finds a9 there,
    // steps back to c3 and returns "a". The result points into the caller's text.
    size_t k = max;
    // back over continuation bytes to the start of the character cut
    while (k > 0 && ((unsigned char) s[k] & 0xc0) == 0x80) k--;
    return s.substr(0, k);
}

} // namespace sikvo_text
