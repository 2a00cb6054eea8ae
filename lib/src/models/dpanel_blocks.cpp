// The instrument blocks a dynamic panel model may be given besides its
// list: GMM(series, minlag, maxlag) for the equations in differences,
// which get the levels of the series lagged minlag to maxlag periods, one
// column per period and lag (per lag when collapsed), and
// GMMlevel(series, minlag, maxlag) for the equations in levels, which get
// its differences lagged as much.
#include <cctype>
#include <cstdlib>
#include <string>

#include "dpanel_internal.h"

namespace dpd {

namespace {

std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char) s[a])) a++;
    while (b > a && isspace((unsigned char) s[b - 1])) b--;
    return s.substr(a, b - a);
}

std::string lower(std::string s)
{
    for (char &c : s) c = (char) tolower((unsigned char) c);
    return s;
}

bool read_lag(const std::string &s, int &lag)
{
    const std::string t = trim(s);
    char *end = nullptr;
    const long v = t.empty() ? -1 : strtol(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || v < 0 || v > 10000) return false;
    lag = (int) v;
    return true;
}

int bad_block(const std::string &text)
{
    sikvo_errmsg_sprintf("dpanel: invalid instrument block '%s': write GMM(series, minlag, maxlag) or "
                         "GMMlevel(series, minlag, maxlag)",
                         text.c_str());
    return ERR_PARSE;
}

// One block "KIND(name, min, max)" of the text.
int read_block(const std::string &text, const dataset_record *dset, gmm_block &b)
{
    const size_t open = text.find('(');
    if (open == std::string::npos || text.back() != ')') return bad_block(text);
    const std::string kind = lower(trim(text.substr(0, open)));
    if (kind != "gmm" && kind != "gmmlevel") return bad_block(text);
    b.level = kind == "gmmlevel";
    std::vector<std::string> args(1);
    for (char c : text.substr(open + 1, text.size() - open - 2)) {
        if (c == ',') args.emplace_back();
        else args.back() += c;
    }
    if (args.size() != 3) return bad_block(text);
    const std::string name = trim(args[0]);
    b.var = series_index(dset, name.c_str());
    if (name.empty() || b.var <= 0 || b.var >= dset->v) {
        sikvo_errmsg_sprintf("dpanel: unknown series '%s' in '%s'", name.c_str(), text.c_str());
        return ERR_UNKNOWN_SERIES;
    }
    if (!read_lag(args[1], b.minlag) || !read_lag(args[2], b.maxlag) || b.maxlag < b.minlag) {
        sikvo_errmsg_sprintf("dpanel: the lags in '%s' must be whole numbers from 0 up, the first no "
                             "greater than the second",
                             text.c_str());
        return ERR_INVALID_ARG;
    }
    return 0;
}

} // namespace

int parse_blocks(const char *ispec, const dataset_record *dset, std::vector<gmm_block> &blocks)
{
    blocks.clear();
    const std::string s = ispec != nullptr ? ispec : "";
    size_t i = 0;
    while (true) {
        while (i < s.size() && isspace((unsigned char) s[i])) i++;
        if (i >= s.size()) break;
        const size_t close = s.find(')', i);
        const std::string text = trim(s.substr(i, close == std::string::npos ? std::string::npos : close + 1 - i));
        i = close == std::string::npos ? s.size() : close + 1;
        gmm_block b;
        int err = read_block(text, dset, b);
        if (err) return err;
        for (const gmm_block &o : blocks) {
            if (o.var == b.var && o.level == b.level) {
                sikvo_errmsg_sprintf("dpanel: '%s' gives the instruments of %s a second time", text.c_str(),
                                     dset->varname[b.var]);
                return ERR_INVALID_ARG;
            }
        }
        blocks.push_back(b);
    }
    return 0;
}

} // namespace dpd
