// Reading SAS transport files (version 5): 80-byte header records, one
// descriptor per variable, and observations of IBM floating-point numbers
// and blank-padded text. One member of the library is read, the first
// unless another is asked for.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <glib.h>

#include "import_internal.h"
#include "sikvo/print.h"

namespace sikvo_import {

namespace {

constexpr size_t RECORD = 80;
const char HEADER[] = "HEADER RECORD*******";

int bad_file(const char *what)
{
    return unreadable("SAS transport file", what);
}

struct xpt_var {
    bool numeric = true;
    size_t length = 8;
    size_t pos = 0;
    std::string name, label, format;
};

// The header record of the given kind ("LIBRARY", "MEMBER", ...) at pos.
bool header_record(const std::string &b, size_t pos, const char *kind)
{
    if (pos + RECORD > b.size() || b.compare(pos, 20, HEADER) != 0) return false;
    return b.compare(pos + 20, strlen(kind), kind) == 0;
}

// An IBM hexadecimal float of 2 to 8 bytes; SAS missing values ("." and
// ".A" to ".Z", "._") are a marker byte followed by zeros.
double ibm_number(const unsigned char *p, size_t len)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; i++) bits = (bits << 8) | (i < len ? p[i] : 0);
    uint64_t frac = bits & 0x00ffffffffffffffULL;
    unsigned char lead = p[0];
    if (frac == 0 && (lead == '.' || lead == '_' || (lead >= 'A' && lead <= 'Z'))) return NAN;
    if (frac == 0) return 0.0;
    int exponent = (int) ((bits >> 56) & 0x7f) - 64;
    double x = std::ldexp((double) frac, 4 * exponent - 56);
    return (bits >> 63) ? -x : x;
}

int read_namestrs(const std::string &b, size_t at, size_t nvars, size_t len, std::vector<xpt_var> &vars)
{
    if (nvars == 0 || nvars > (b.size() - at) / len) return bad_file("the variable descriptors are cut short");
    byte_reader r(b);
    r.big_endian = true;
    for (size_t k = 0; k < nvars; k++) {
        r.seek(at + k * len);
        xpt_var v;
        v.numeric = r.uint(2) == 1;
        r.skip(2);
        v.length = (size_t) r.uint(2);
        r.skip(2);
        v.name = rtrim(r.field(8));
        v.label = to_utf8(rtrim(r.field(40)));
        v.format = rtrim(r.field(8));
        r.skip(6 + 2 + 8 + 4);
        v.pos = (size_t) r.uint(4);
        if (r.bad) return bad_file("the variable descriptors are cut short");
        if (v.length == 0 || (v.numeric && (v.length < 2 || v.length > 8))) return bad_file("bad variable length");
        vars.push_back(v);
    }
    return 0;
}

// The unit of the dates a SAS format shows ('d' days, 'm' months, 'q'
// quarters, 'y' years, 's' seconds of a date and time), 0 for others.
char date_unit(const std::string &format)
{
    static const char *const days[] = {"DATE", "MMDDYY", "DDMMYY", "YYMMDD", "E8601DA", "B8601DA",
                                       "WEEKDATE", "WORDDATE", "JULIAN", "NLDATE", "EURDFDD", "DAY"};
    static const char *const seconds[] = {"DATETIME", "E8601DT", "B8601DT", "DATEAMPM"};
    for (const char *d : days) {
        if (format == d) return 'd';
    }
    for (const char *s : seconds) {
        if (format == s) return 's';
    }
    if (format == "MONYY" || format == "YYMM" || format == "YYMMN" || format == "MMYY") return 'm';
    if (format == "YYQ" || format == "YYQR") return 'q';
    if (format == "YEAR") return 'y';
    return 0;
}

// SAS dates count days (date-times seconds) from 1960-01-01: a single date
// variable of regular dates gives the calendar; other dates stay, as text.
void apply_dates(const std::vector<xpt_var> &vars, table &tbl, PRN *prn)
{
    std::vector<std::pair<int, char>> dates;
    for (size_t k = 0; k < vars.size(); k++) {
        char unit = vars[k].numeric ? date_unit(vars[k].format) : 0;
        if (unit == 0) continue;
        for (double &x : tbl.cols[k].values) {
            if (unit == 's') x = std::floor(x / 86400);
            x = days_to_periods(x, unit == 's' ? 'd' : unit);
        }
        dates.emplace_back((int) k, unit == 's' ? 'd' : unit);
    }
    if (dates.size() == 1) {
        date_column_as_time(tbl, dates[0].first, dates[0].second, true, prn);
        return;
    }
    for (const auto &[c, unit] : dates) {
        if (unit == 'd') dates_to_text(tbl.cols[(size_t) c], prn);
    }
}

// Where each member of the library starts, and its name.
std::vector<std::pair<size_t, std::string>> library_members(const std::string &b)
{
    std::vector<std::pair<size_t, std::string>> out;
    for (size_t at = 3 * RECORD; at + 3 * RECORD <= b.size(); at += RECORD) {
        if (header_record(b, at, "MEMBER  HEADER RECORD")) out.emplace_back(at, rtrim(b.substr(at + 2 * RECORD + 8, 8)));
    }
    return out;
}

// The member wanted: the first when none is named, else by its number
// (from 1) or its name; -1 with the message set when there is none such.
int pick_member(const std::vector<std::pair<size_t, std::string>> &members, const std::string &want)
{
    if (want.empty()) return 0;
    char *end = nullptr;
    long k = strtol(want.c_str(), &end, 10);
    for (size_t j = 0; j < members.size(); j++) {
        if (*end == '\0' ? (long) j + 1 == k : g_ascii_strcasecmp(members[j].second.c_str(), want.c_str()) == 0) {
            return (int) j;
        }
    }
    std::string names;
    for (const auto &m : members) names += (names.empty() ? "" : ", ") + m.second;
    sikvo_errmsg_sprintf("The SAS library has no member %s (it has %zu: %s)", want.c_str(), members.size(),
                         names.c_str());
    return -1;
}

bool all_blank(const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (p[i] != ' ') return false;
    }
    return true;
}

} // namespace

int read_xport(const std::string &b, table &tbl, PRN *prn)
{
    return read_xport_member(b, "", tbl, prn);
}

int read_xport_member(const std::string &b, const std::string &member, table &tbl, PRN *prn)
{
    if (!header_record(b, 0, "LIBRARY HEADER RECORD")) {
        if (header_record(b, 0, "LIBV8")) return bad_file("version 8 files are not supported");
        return bad_file("no library header");
    }
    if (!header_record(b, 3 * RECORD, "MEMBER  HEADER RECORD")) return bad_file("no member header");
    std::vector<std::pair<size_t, std::string>> members = library_members(b);
    // a member header with no room for the records it starts is no member
    if (members.empty()) return bad_file("no member header");
    int chosen = pick_member(members, member);
    if (chosen < 0) return ERR_BAD_DATA;
    size_t pos = members[(size_t) chosen].first;
    size_t desclen = (size_t) atoi(b.substr(pos + 74, 4).c_str());
    if (desclen != 140 && desclen != 136) return bad_file("bad descriptor size");
    pos += RECORD;
    if (!header_record(b, pos, "DSCRPTR HEADER RECORD")) return bad_file("no descriptor header");
    if (!header_record(b, pos + 3 * RECORD, "NAMESTR HEADER RECORD")) return bad_file("no variable header");
    std::string dslabel = rtrim(b.substr(pos + 2 * RECORD + 32, 40));
    pos += 3 * RECORD;
    size_t nvars = (size_t) atoi(b.substr(pos + 54, 4).c_str());
    pos += RECORD;
    std::vector<xpt_var> vars;
    int err = read_namestrs(b, pos, nvars, desclen, vars);
    if (err) return err;
    pos += (nvars * desclen + RECORD - 1) / RECORD * RECORD;
    if (!header_record(b, pos, "OBS     HEADER RECORD")) return bad_file("no observation header");
    pos += RECORD;
    size_t obslen = 0;
    for (const xpt_var &v : vars) {
        if (v.pos != obslen) return bad_file("variables out of place");
        obslen += v.length;
    }
    // The observations end at the next member or the end of the file; the
    // last record is padded with blanks.
    size_t end = pos;
    while (end + RECORD <= b.size() && !header_record(b, end, "MEMBER")) end += RECORD;
    if (end < b.size() && !header_record(b, end, "MEMBER")) end = b.size();
    size_t nobs = (end - pos) / obslen;
    while (nobs > 0 && (end - pos) - (nobs - 1) * obslen <= RECORD
           && all_blank(b.data() + pos + (nobs - 1) * obslen, obslen)) {
        nobs--;
    }
    if (nobs == 0) return bad_file("no observations");
    tbl.nobs = (int) nobs;
    for (const xpt_var &v : vars) {
        column c;
        c.name = v.name;
        c.label = v.label;
        c.is_text = !v.numeric;
        for (size_t t = 0; t < nobs; t++) {
            const char *p = b.data() + pos + t * obslen + v.pos;
            if (v.numeric) c.values.push_back(ibm_number((const unsigned char *) p, v.length));
            else c.text.push_back(to_utf8(rtrim(std::string(p, v.length))));
        }
        tbl.cols.push_back(std::move(c));
    }
    tbl.descrip = to_utf8(dslabel);
    pprintf(prn, "SAS transport data: %zu variables, %zu observations\n", vars.size(), nobs);
    if (members.size() > 1) {
        pprintf(prn, "note: the library holds %zu members; member %d, '%s', was read (--sheet chooses another)\n",
                members.size(), chosen + 1, members[(size_t) chosen].second.c_str());
    }
    apply_dates(vars, tbl, prn);
    return 0;
}

} // namespace sikvo_import
