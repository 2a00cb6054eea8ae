// Number formats of TeX output: the column formats of model tables (the
// standard ones or a custom set), numbers split for r@{.}l columns, and
// observation labels in TeX rows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sikvo/modelprint.h"
#include "sikvo/strutils.h"

namespace {

constexpr int N_TEX_COLUMNS = 4;
constexpr size_t TEX_FMT_LEN = 8;

// The custom column formats; all empty when the standard ones apply.
char custom_fmt[N_TEX_COLUMNS][TEX_FMT_LEN];
bool custom_in_use = false;

// A field of a custom format: empty, or "%.Nf"/"%.Ng" with N from 0 to 15.
bool valid_column_format(const std::string &f)
{
    if (f.empty()) return true;
    if (f.size() < 4 || f.size() > 5 || f.compare(0, 2, "%.") != 0) return false;
    const char conv = f.back();
    if (conv != 'f' && conv != 'g') return false;
    const std::string digits = f.substr(2, f.size() - 3);
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    return std::stoi(digits) <= 15;
}

// Splits a formatted number at its decimal point into "int & frac", with
// TeX minus signs; an exponent goes with the fraction.
char *split_number(const char *num, char *buf)
{
    const bool neg = num[0] == '-';
    std::string s(neg ? num + 1 : num);
    size_t cut = s.find('.');
    size_t skip = 1;
    if (cut == std::string::npos) {
        cut = s.find_first_of("eE");
        skip = 0;
    }
    std::string ip = s.substr(0, cut);
    std::string fp = cut == std::string::npos ? std::string() : s.substr(cut + skip);
    const size_t minus = fp.find('-');
    if (minus != std::string::npos) fp.replace(minus, 1, "$-$");
    sprintf(buf, "%s%s & %s", neg ? "$-$" : "", ip.c_str(), fp.c_str());
    return buf;
}

char *split_formatted(double x, const char *fmt, int prec, char *buf)
{
    if (!std::isfinite(x)) {
        strcpy(buf, " & ");
        return buf;
    }
    char num[64];
    snprintf(num, sizeof num, fmt, prec, x);
    return split_number(num, buf);
}

} // namespace

const char *tex_column_format(int i)
{
    if (i < 0 || i >= N_TEX_COLUMNS) return "";
    return custom_fmt[i];
}

int set_tex_param_format(const char *s)
{
    if (s == nullptr) {
        memset(custom_fmt, 0, sizeof custom_fmt);
        custom_in_use = false;
        return 0;
    }
    std::string fields[N_TEX_COLUMNS];
    int n = 0;
    for (const char *p = s;; p++) {
        if (*p == '|' || *p == '\0') {
            if (++n > N_TEX_COLUMNS || *p == '\0') break;
        } else if (n < N_TEX_COLUMNS) {
            fields[n] += *p;
        }
    }
    bool ok = n == N_TEX_COLUMNS && !fields[0].empty();
    for (int i = 0; ok && i < N_TEX_COLUMNS; i++) ok = valid_column_format(fields[i]);
    if (!ok) {
        sikvo_errmsg_sprintf("Invalid TeX column format '%s'", s);
        return ERR_INVALID_ARG;
    }
    for (int i = 0; i < N_TEX_COLUMNS; i++) g_strlcpy(custom_fmt[i], fields[i].c_str(), TEX_FMT_LEN);
    custom_in_use = true;
    return 0;
}

int tex_using_custom_tabular(void)
{
    return custom_in_use;
}

char *tex_rl_double(double x, char *buf)
{
    return split_formatted(x, "%.*g", get_sikvo_digits(), buf);
}

char *tex_rl_float(double x, char *buf, int dec)
{
    return split_formatted(x, "%.*f", dec < 0 ? 0 : dec, buf);
}

char *tex_sprint_double_digits(double x, char *buf, int dig)
{
    return split_formatted(x, "%.*g", dig < 1 ? 1 : dig, buf);
}

void tex_print_obs_marker(int t, const dataset_record *dset, PRN *prn)
{
    char label[OBSLEN];
    model_obs_label(dset, t, label);
    // an escape can be far longer than its character ("\textbackslash{}")
    char *esc = tex_escape_new(label);
    if (esc != nullptr) {
        pputs(prn, esc);
        free(esc);
    }
}
