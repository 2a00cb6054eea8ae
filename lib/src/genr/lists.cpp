// List texts: "x y z", numbers, named lists, ranges "x1..x5", wildcards
// "x*", "dataset", and lags "x(-1)" or "x(-1 to -4)", which add the lagged
// series when they are not there yet.
#include <cmath>
#include <cstring>

#include "genr_internal.h"
#include "sikvo/strutils.h"

namespace genr {

namespace {

// Turns the text of a list into series numbers, in the order written and with duplicates kept.
// parse_list_text cuts the text into terms and add_term sends each to the first reading that fits,
// appending to one shared vector. Lag terms may add series to the dataset on the way, so parsing
// can change dset. Errors leave through fail, which does not return, and series made by earlier
// terms then stay in place.
std::vector<std::string> split_terms(const std::string &text)
{
    std::vector<std::string> terms;
    std::string cur;
    int depth = 0;
    for (char c : text) {
        if (c == '(') depth++;
        if (c == ')') depth--;
        if (depth == 0 && (c == ' ' || c == '\t' || c == ',')) {
            if (!cur.empty()) terms.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) terms.push_back(cur);
    return terms;
}

[[noreturn]] void undefined(const std::string &name)
{
    fail(ERR_UNKNOWN_SERIES, "The symbol '" + name + "' is undefined");
}

// Turns a negative number from series_number into an error, so callers can index the dataset with
// the result.
int need_series(const dataset_record *dset, const std::string &name)
{
    int v = series_number(dset, name.c_str());
    if (v < 0) undefined(name);
    return v;
}

/* The lagged series "x_1" (or lead "x1_1" style names stay ours): made
   once, then found again by its name. */
int lag_series(dataset_record *dset, int src, int lag)
{
    std::string name = std::string(dset->varname[src]) + (lag >= 0 ? "_" : "_f") +
                       std::to_string(lag >= 0 ? lag : -lag);
    // A name that is too long loses characters at its front, so the suffix with the lag survives
    // and different lags of one series stay apart.
    if (name.size() >= VNAMELEN) name = name.substr(name.size() - (VNAMELEN - 1));
    int v = series_number(dset, name.c_str());
    if (v >= 0) return v;
    // The values are worked out into a vector of their own before add_series changes the dataset.
    std::vector<double> x = lag_of(dset->Z[src], lag, dset);
    v = add_series(dset, name.c_str());
    for (int t = 0; t < dset->n; t++) dset->Z[v][t] = x[t];
    dset->varinfo[v]->lag = lag;
    dset->varinfo[v]->flags |= VAR_GENERATED;
    snprintf(dset->varinfo[v]->parent, VNAMELEN, "%s", dset->varname[src]);
    return v;
}

// Reads one signed number at i and moves i past it, so that add_lags can go on from there to look
// for "to".
int parse_lag(const std::string &s, size_t &i)
{
    while (i < s.size() && s[i] == ' ') i++;
    char *end = nullptr;
    long k = strtol(s.c_str() + i, &end, 10);
    if (end == s.c_str() + i) fail(ERR_PARSE, "Invalid lag in '" + s + "'");
    i = (size_t) (end - s.c_str());
    return (int) k;
}

void add_lags(const std::string &term, dataset_record *dset, std::vector<int> &out)
{
    size_t p = term.find('(');
    if (term.back() != ')') fail(ERR_PARSE, "Invalid lag term '" + term + "'");
    int src = need_series(dset, term.substr(0, p));
    std::string inner = term.substr(p + 1, term.size() - p - 2);
    size_t i = 0;
    int a = parse_lag(inner, i), b = a;
    size_t to = inner.find("to", i);
    if (to != std::string::npos) {
        i = to + 2;
        b = parse_lag(inner, i);
    }
    // For "x(-1 to -4)" a is -1, b is -4 and step is -1, so k runs -1, -2, -3, -4 and lags 1 to 4
    // are added. The end is tested after the push, so both ends are included and a single lag
    // gives one entry.
    int step = b >= a ? 1 : -1;
    for (int k = a;; k += step) {
        // The sign turns here: -1 in the text is lag 1. Zero is the series itself and needs no new
        // one.
        out.push_back(k == 0 ? src : lag_series(dset, src, -k));
        if (k == b) break;
    }
}

void add_range(const std::string &term, size_t dots, const dataset_record *dset, std::vector<int> &out)
{
    int a = need_series(dset, term.substr(0, dots));
    int b = need_series(dset, term.substr(dots + 2));
    if (b < a) fail(ERR_INVALID_ARG, "Invalid range '" + term + "'");
    // A range follows series numbers, not names, so it takes in whatever lies between its two
    // ends.
    for (int v = a; v <= b; v++) out.push_back(v);
}

void add_term(const std::string &term, dataset_record *dset, std::vector<int> &out)
{
    if (term == "dataset" || term == "*") {
        // Series 0 is left out here and for wildcards, but can still be asked for by its number.
        for (int v = 1; v < dset->v; v++) out.push_back(v);
        return;
    }
    if (term == "null") return;
    if (term.find('(') != std::string::npos) {
        add_lags(term, dset, out);
        return;
    }
    size_t dots = term.find("..");
    if (dots != std::string::npos) {
        add_range(term, dots, dset, out);
        return;
    }
    if (term.find_first_of("*?") != std::string::npos) {
        for (int v = 1; v < dset->v; v++) {
            if (g_pattern_match_simple(term.c_str(), dset->varname[v])) out.push_back(v);
        }
        return;
    }
    if (integer_string(term.c_str())) {
        int v = atoi(term.c_str());
        if (v < 0 || v >= dset->v) fail(ERR_UNKNOWN_SERIES, "Series number " + term + " is out of bounds");
        out.push_back(v);
        return;
    }
    if (const int *l = get_list_by_name(term.c_str())) {
        // l[0] holds the count and the members follow from l[1].
        for (int i = 1; i <= l[0]; i++) out.push_back(l[i]);
        return;
    }
    out.push_back(need_series(dset, term));
}

} // namespace

std::vector<int> parse_list_text(const std::string &text, dataset_record *dset)
{
    if (dset == nullptr || dset->varname == nullptr) fail(ERR_NO_DATA, "No dataset is in place");
    std::vector<int> out;
    for (const std::string &term : split_terms(text)) add_term(term, dset, out);
    return out;
}

} // namespace genr
