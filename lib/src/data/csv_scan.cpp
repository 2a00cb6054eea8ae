#include "csv_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace csv_scan {

namespace {

// A byte that, starting a line, may make it blank or a comment.
bool doubtful_start(char c)
{
    return c == ' ' || c == '\t' || c == '#' || c == '\r' || c == '\n';
}

bool digit(char c)
{
    return (unsigned char) (c - '0') < 10;
}

// The number that the eight digit characters of w (first in the lowest
// byte) stand for, as in fast_float.
uint64_t eight_digits(uint64_t w)
{
    w -= 0x3030303030303030u;
    w = (w * 10) + (w >> 8);
    const uint64_t mask = 0x000000FF000000FFu, mul1 = 0x000F424000000064u, mul2 = 0x0000271000000001u;
    return (((w & mask) * mul1) + (((w >> 16) & mask) * mul2)) >> 32;
}

// Appends the digits at p to m, eight bytes at a time where it can; false
// past 19 digits in all.
inline __attribute__((always_inline)) bool take_digits(const char *&p, const char *end, uint64_t &m, int &nd)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static const uint64_t scale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    while (end - p >= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        // the top bit of each byte that is not a digit; below the first
        // such byte nothing carries, so its position is right
        const uint64_t other = ((w + 0x4646464646464646u) | (w - 0x3030303030303030u)) & 0x8080808080808080u;
        const int d = other ? __builtin_ctzll(other) >> 3 : 8;
        if (d == 0) return true;
        if ((nd += d) > 19) return false;
        // the d digits moved to the end, after leading '0's
        if (d < 8) w = (w << (8 * (8 - d))) | (0x3030303030303030u >> (8 * d));
        m = m * scale[d] + eight_digits(w);
        p += d;
        if (d < 8) return true;
    }
#endif
    for (; p < end && digit(*p); p++) {
        if (++nd > 19) return false;
        m = m * 10 + (uint64_t) (*p - '0');
    }
    return true;
}

} // namespace

long count_plain_lines(std::string_view text)
{
    const char *p = text.data();
    const size_t n = text.size();
    if (n == 0) return 0;
    if (doubtful_start(p[0])) return -1;
    long lines = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: the line ends, and the bytes after them
    const __m128i nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), sp = _mm_set1_epi8(' '),
                  tab = _mm_set1_epi8('\t'), hash = _mm_set1_epi8('#');
    for (; i + 17 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128((const __m128i *) (p + i));
        unsigned ends = (unsigned) _mm_movemask_epi8(_mm_cmpeq_epi8(v, nl));
        if (ends == 0) continue;
        const __m128i w = _mm_loadu_si128((const __m128i *) (p + i + 1));
        const __m128i doubt = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, nl), _mm_cmpeq_epi8(w, cr)),
                         _mm_or_si128(_mm_cmpeq_epi8(w, sp), _mm_cmpeq_epi8(w, tab))),
            _mm_cmpeq_epi8(w, hash));
        if (ends & (unsigned) _mm_movemask_epi8(doubt)) return -1;
        for (; ends != 0; ends &= ends - 1) lines++;
    }
#endif
    for (; i < n; i++) {
        if (p[i] != '\n') continue;
        if (i + 1 < n && doubtful_start(p[i + 1])) return -1;
        lines++;
    }
    return lines + (p[n - 1] != '\n');
}

bool holds(std::string_view text, char c)
{
    return !text.empty() && memchr(text.data(), c, text.size()) != nullptr;
}

const char *plain_number(const char *p, const char *end, double *x)
{
    static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
    // up to 19 digits in all, so that the significand fits 64 bits
    uint64_t m = 0;
    int nd = 0;
    const char *int0 = p;
    if (!take_digits(p, end, m, nd)) return nullptr;
    if (p == int0) return nullptr;
    int e10 = 0;
    if (p < end && *p == '.') {
        const char *frac0 = ++p;
        if (!take_digits(p, end, m, nd)) return nullptr;
        if (p == frac0) return nullptr;
        e10 = -(int) (p - frac0);
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        p++;
        bool eneg = false;
        if (p < end && (*p == '-' || *p == '+')) eneg = *p++ == '-';
        const char *exp0 = p;
        int e = 0;
        for (; p < end && digit(*p); p++) {
            if (p - exp0 >= 4) return nullptr;
            e = e * 10 + (*p - '0');
        }
        if (p == exp0) return nullptr;
        e10 += eneg ? -e : e;
    }
    if (m == 0) {
        *x = neg ? -0.0 : 0.0;
        return p;
    }
    // the significand and the power of ten are exact doubles, so one
    // operation rounds the value exactly
    if (m > (uint64_t(1) << 53) || e10 < -22 || e10 > 22) return nullptr;
    double v = (double) m;
    v = e10 < 0 ? v / pow10[-e10] : v * pow10[e10];
    *x = neg ? -v : v;
    return p;
}

} // namespace csv_scan
