// Reading SAS transport files (version 5): 80-byte header records, one
// descriptor per variable, and observations of IBM floating-point numbers
// and blank-padded text. The first member of the library is read.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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
    std::string name, label;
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
        r.skip(8 + 6 + 2 + 8 + 4);
        v.pos = (size_t) r.uint(4);
        if (r.bad) return bad_file("the variable descriptors are cut short");
        if (v.length == 0 || (v.numeric && (v.length < 2 || v.length > 8))) return bad_file("bad variable length");
        vars.push_back(v);
    }
    return 0;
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
    if (!header_record(b, 0, "LIBRARY HEADER RECORD")) {
        if (header_record(b, 0, "LIBV8")) return bad_file("version 8 files are not supported");
        return bad_file("no library header");
    }
    size_t pos = 3 * RECORD;
    if (!header_record(b, pos, "MEMBER  HEADER RECORD")) return bad_file("no member header");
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
    return 0;
}

} // namespace sikvo_import
