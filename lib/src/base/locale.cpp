// The C numeric locale for a block of code, and numbers read from and
// written to text.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>
#include <string>
#include <cstdint>

#include "sikvo/strutils.h"

namespace {

// uselocale() changes only this thread's locale, so pushing the C numeric
// format in one thread leaves the others alone.
thread_local std::vector<locale_t> locale_stack;
// Made on first use by the_c_locale and then kept, as threads may have it in force at any time.
locale_t c_locale = (locale_t) 0;
char saved_decpoint = '.';

locale_t the_c_locale()
{
    if (c_locale == (locale_t) 0) {
        // The mask covers all categories, so between push and pop character types, collation and
        // messages follow the C locale too, not just numbers.
        c_locale = newlocale(LC_ALL_MASK, "C", (locale_t) 0);
    }
    return c_locale;
}

} // namespace

// Saves the thread's previous locale, so pushes can be nested. Each needs its pop on the same
// thread, since the stack is per thread.
void sikvo_push_c_numeric_locale(void)
{
    locale_t prev = uselocale(the_c_locale());
    locale_stack.push_back(prev);
}

void sikvo_pop_c_numeric_locale(void)
{
    if (locale_stack.empty()) {
        return;
    }
    locale_t prev = locale_stack.back();
    locale_stack.pop_back();
    uselocale(prev);
}

// Reports the locale in force for the calling thread, so between a push and its pop the answer is
// a point. Only the first byte of the decimal mark is returned.
char get_local_decpoint(void)
{
    const struct lconv *lc = localeconv();
    if (lc && lc->decimal_point && *lc->decimal_point) {
        return *lc->decimal_point;
    }
    return '.';
}

void reset_local_decpoint(void)
{
    saved_decpoint = get_local_decpoint();
}

// An empty value removes the variable instead of setting it to nothing. Returns 0 on success.
int sikvo_setenv(const char *name, const char *value)
{
    if (name == nullptr) {
        return 1;
    }
    if (value == nullptr || *value == '\0') {
        return unsetenv(name);
    }
    return setenv(name, value, 1);
}

// setlocale acts on the whole process, but a thread inside a push keeps the C locale until its
// pop. A nonzero lcnumeric takes the number format from the environment.
void set_lcnumeric(int langid, int lcnumeric)
{
    (void) langid;
    if (lcnumeric) {
        setlocale(LC_NUMERIC, "");
    } else {
        setlocale(LC_NUMERIC, "C");
    }
    reset_local_decpoint();
}

void try_for_CP_65001(void)
{
}

namespace {
struct lang_entry { int id; const char *name; const char *code; };
// Order matters for a bare language code, where the first match wins: "pt" gives 15 and "zh" gives
// 6, not the later pt_BR and zh_TW. The empty code of "auto" would match any text in a comparison
// of no letters, so the searches skip empty codes.
const lang_entry languages[] = {
    {0, "auto", ""}, {1, "English", "en_US"}, {2, "Albanian", "sq_AL"},
    {3, "Basque", "eu_ES"}, {4, "Bulgarian", "bg_BG"}, {5, "Catalan", "ca_ES"},
    {6, "Chinese", "zh_CN"}, {7, "Czech", "cs_CZ"}, {8, "French", "fr_FR"},
    {9, "Galician", "gl_ES"}, {10, "German", "de_DE"}, {11, "Greek", "el_GR"},
    {12, "Italian", "it_IT"}, {13, "Japanese", "ja_JP"}, {14, "Polish", "pl_PL"},
    {15, "Portuguese", "pt_PT"}, {16, "Romanian", "ro_RO"}, {17, "Russian", "ru_RU"},
    {18, "Spanish", "es_ES"}, {19, "Turkish", "tr_TR"}, {20, "Ukrainian", "uk_UA"},
    {21, "Brazilian Portuguese", "pt_BR"}, {22, "Traditional Chinese", "zh_TW"},
};
}

// With null, looks up the language of the current messages locale and falls back to English (1).
// Otherwise 0 stands both for "auto" and for an unknown name, so a caller that must tell them
// apart has to test for "auto" itself, as test_locale does.
int sikvo_lang_id_from_name(const char *name)
{
    if (name == nullptr) {
        const char *cur = setlocale(LC_MESSAGES, nullptr);
        if (cur == nullptr) return 1;
        for (const auto &l : languages) {
            if (*l.code && strncmp(cur, l.code, 2) == 0) return l.id;
        }
        return 1;
    }
    for (const auto &l : languages) {
        // Full names match in any case, but codes must match exactly: "german" and "de_DE" are
        // found, "de_de" is not.
        if (g_ascii_strcasecmp(name, l.name) == 0 || (*l.code && strcmp(name, l.code) == 0)) {
            return l.id;
        }
    }
    // a language code alone ("de"): the first language that has it
    if (strlen(name) == 2) {
        for (const auto &l : languages) {
            if (*l.code && strncmp(name, l.code, 2) == 0) {
                return l.id;
            }
        }
    }
    return 0;
}

const char *sikvo_lang_string_from_id(int id)
{
    for (const auto &l : languages) {
        if (l.id == id) return l.name;
    }
    return nullptr;
}

namespace {
// Builds the locale object only to see whether that works and frees it at once; the locale in use
// does not change.
bool locale_exists(const std::string &name)
{
    locale_t loc = newlocale(LC_MESSAGES_MASK, name.c_str(), (locale_t) 0);
    if (loc == (locale_t) 0) {
        return false;
    }
    freelocale(loc);
    return true;
}
}

// A language of the table is tried under its locale code (with the UTF-8
// codeset first); any other text is taken as a locale name.
int test_locale(const char *langstr)
{
    if (langstr == nullptr) {
        return 1;
    }
    int id = sikvo_lang_id_from_name(langstr);
    if (id == 1 || g_ascii_strcasecmp(langstr, "auto") == 0) {
        return 0; // the program's own messages: always at hand
    }
    std::string code = langstr;
    for (const auto &l : languages) {
        if (id > 1 && l.id == id) {
            code = l.code;
        }
    }
    // "German" becomes de_DE and is tried as de_DE.UTF-8, de_DE.utf8 and de_DE. The bare form at
    // the end also serves text that already names a codeset.
    for (const std::string &name : {code + ".UTF-8", code + ".utf8", code}) {
        if (locale_exists(name)) {
            return 0;
        }
    }
    sikvo_errmsg_sprintf("%s: locale is not supported on this system", langstr);
    return 1;
}

int chinese_locale(void)
{
    const char *s = setlocale(LC_MESSAGES, nullptr);
    return s && strncmp(s, "zh", 2) == 0;
}

int japanese_locale(void)
{
    const char *s = setlocale(LC_MESSAGES, nullptr);
    return s && strncmp(s, "ja", 2) == 0;
}

// Asks for the paper category, not the language: the United States and Canada both use Letter
// size.
int in_usa(void)
{
    const char *s = setlocale(LC_PAPER, nullptr);
    return s && (strncmp(s, "en_US", 5) == 0 || strncmp(s, "en_CA", 5) == 0);
}

// Reads a point as the decimal mark whatever the user's locale. Null or text without a number
// gives 0, and anything after the number is ignored, so "2.5x" gives 2.5.
double dot_atof(const char *s)
{
    if (s == nullptr) {
        return 0.0;
    }
    sikvo_push_c_numeric_locale();
    double x = strtod(s, nullptr);
    sikvo_pop_c_numeric_locale();
    return x;
}

// Returns 0 for a good number and 1, with a message set, for a bad one. The decimal mark is that
// of the locale in force, so a caller that expects a point must push the C locale first.
int check_atof(const char *s)
{
    if (s == nullptr || *s == '\0') {
        sikvo_errmsg_set("Expected a numeric value");
        return 1;
    }
    char *end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would be taken for
    // this number's.
    errno = 0;
    strtod(s, &end);
    while (end && (*end == ' ' || *end == '\t')) end++;
    if (end == s || (end && *end != '\0')) {
        sikvo_errmsg_sprintf("'%s' -- number expected", s);
        return 1;
    }
    if (errno == ERANGE) {
        sikvo_errmsg_sprintf("'%s' -- number out of range", s);
        return 1;
    }
    return 0;
}

int check_atoi(const char *s)
{
    if (s == nullptr || *s == '\0') {
        sikvo_errmsg_set("Expected an integer value");
        return 1;
    }
    char *end = nullptr;
    errno = 0;
    long v = strtol(s, &end, 10);
    while (end && (*end == ' ' || *end == '\t')) end++;
    if (end == s || (end && *end != '\0')) {
        sikvo_errmsg_sprintf("'%s' -- integer expected", s);
        return 1;
    }
    // A long may be wider than 32 bits: 3000000000 can then be read without ERANGE yet would not
    // fit the int that callers go on to make with atoi.
    if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) {
        sikvo_errmsg_sprintf("'%s' -- integer out of range", s);
        return 1;
    }
    return 0;
}

double sikvo_double_from_string(const char *s, int *err)
{
    if (check_atof(s)) {
        if (err) *err = ERR_INVALID_ARG;
        return NAN;
    }
    if (err) *err = 0;
    return strtod(s, nullptr);
}

// An optional sign and then digits only; blanks and a lone sign are refused. The size of the
// number is not checked.
int integer_string(const char *s)
{
    if (s == nullptr || *s == '\0') return 0;
    if (*s == '-' || *s == '+') s++;
    if (*s == '\0') return 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9') return 0;
    }
    return 1;
}

// Returns -1 for anything but a whole number from 1 to INT32_MAX, so "0" and "12x" fail while "
// +5" gives 5. integer_string runs first because strtol alone would stop quietly at the x.
int positive_int_from_string(const char *s)
{
    if (s == nullptr) return -1;
    while (*s == ' ') s++;
    if (!integer_string(s) || *s == '-') return -1;
    errno = 0;
    long v = strtol(s, nullptr, 10);
    if (errno || v <= 0 || v > INT32_MAX) return -1;
    return (int) v;
}

// Turns each run of blanks, tabs and commas into one comma and drops those at the ends: " 1, 2  3
// " becomes "1,2,3". The result is never longer than the input, so it fits back into s.
char *comma_separate_numbers(char *s)
{
    if (s == nullptr) return s;
    std::string out;
    bool pending = false;
    for (const char *p = s; *p; p++) {
        if (*p == ' ' || *p == '\t' || *p == ',') {
            pending = !out.empty();
        } else {
            if (pending) out += ',';
            pending = false;
            out += *p;
        }
    }
    strcpy(s, out.c_str());
    return s;
}

// A comparator for qsort that puts NaN after all numbers and treats two NaNs as equal; plain
// comparisons with NaN are all false and would give no consistent order.
int sikvo_compare_doubles(const void *a, const void *b)
{
    double x = *(const double *) a, y = *(const double *) b;
    if (std::isnan(x) || std::isnan(y)) {
        return std::isnan(x) - std::isnan(y);
    }
    // Returning the difference as an int would cut 0.4 to 0 and call unequal numbers equal.
    return (x > y) - (x < y);
}

char *sikvo_fix_exponent(char *s)
{
    // glibc already writes at least two exponent digits with a sign;
    // normalise texts that carry three digits with a leading zero.
    if (s == nullptr) return s;
    char *e = strpbrk(s, "eE");
    if (e == nullptr) return s;
    char *d = e + 1;
    if (*d == '+' || *d == '-') d++;
    size_t nd = strlen(d);
    if (nd == 3 && d[0] == '0') {
        // Moves two digits and the terminator, so "1e+005" becomes "1e+05". The exponent must end
        // the text, as nd counts everything after the sign.
        memmove(d, d + 1, 3);
    } else if (nd == 1) {
        // "1e5" becomes "1e05", one character longer, so the caller's buffer needs a spare byte.
        memmove(d + 1, d, 2);
        d[0] = '0';
    }
    return s;
}

char *sikvo_format_double(char *buf, size_t bufsize, double x)
{
    if (std::isnan(x)) {
        g_strlcpy(buf, "NA", bufsize);
    } else if (std::isinf(x)) {
        g_strlcpy(buf, x > 0 ? "1/0" : "-1/0", bufsize);
    } else {
        // %.17g always reads back exactly; use the shortest that does.
        sikvo_push_c_numeric_locale();
        // 0.1 already reads back at 15 digits, whereas the sum of 0.1 and 0.2 needs 17 and gives
        // 0.30000000000000004. The strtod test has to run under the same pushed locale as
        // snprintf, or a decimal point might not be read.
        for (int prec = 15; prec <= 17; prec++) {
            snprintf(buf, bufsize, "%.*g", prec, x);
            if (strtod(buf, nullptr) == x) break;
        }
        sikvo_pop_c_numeric_locale();
    }
    return buf;
}
