// Stata data files (format 114, little-endian): numeric series as doubles,
// string-valued series as fixed-width strings, over the current sample,
// and the value labels of coded series.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "data_internal.h"
#include "dta_format.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

constexpr int DTA_STR_MAX = sikvo_dta::STR_MAX_OLD;
constexpr uint8_t DTA_DOUBLE = sikvo_dta::OLD_DOUBLE;
constexpr uint64_t DTA_MISSING = sikvo_dta::DOUBLE_MISSING;

struct dta_writer {
    std::string out;

    void bytes(const void *p, size_t n) { out.append((const char *) p, n); }
    void u8(uint8_t x) { out.push_back((char) x); }
    void le(uint64_t x, int n)
    {
        for (int i = 0; i < n; i++) out.push_back((char) ((x >> (8 * i)) & 0xff));
    }
    void dbl(double x)
    {
        uint64_t bits = DTA_MISSING;
        if (std::isfinite(x)) memcpy(&bits, &x, sizeof bits);
        le(bits, 8);
    }
    // Text in a field of n bytes, cut at a character boundary, zero-padded.
    void field(const char *s, size_t n)
    {
        std::string t = s ? s : "";
        if (t.size() > n - 1) {
            t.resize(n - 1);
            sikvo_utf8_truncate(t.data(), (int) (n - 1));
            t = t.c_str();
        }
        out.append(t);
        out.append(n - t.size(), '\0');
    }
};

// The width of a string-valued series' strings (at least 1), or 0 for a
// numeric series.
int string_width(const dataset_record *d, int v)
{
    if (!is_string_valued(d, v)) return 0;
    int w = 1;
    for (int t = d->t1; t <= d->t2; t++) {
        const char *s = series_get_string_for_obs(d, v, t);
        if (s) w = std::max(w, (int) strlen(s));
    }
    return std::min(w, DTA_STR_MAX);
}

// Stata labels whole numbers of its long range only: a series whose
// labelled codes are all such numbers takes its labels along, under its
// own name.
bool exports_labels(const dataset_record *d, int v)
{
    const series_vlabels *vl = series_get_value_labels(d, v);
    if (vl == nullptr || is_string_valued(d, v)) return false;
    for (int k = 0; k < series_vlabels_count(vl); k++) {
        double c = series_vlabels_code(vl, k);
        if (c != std::floor(c) || c < -2147483647.0 || c > 2147483620.0) return false;
    }
    return true;
}

// A value-label table of format 114: its length, name and padding, then
// the count, the text length, the offsets, the codes and the texts.
void value_label_table(dta_writer &w, const char *name, const series_vlabels *vl)
{
    const int n = series_vlabels_count(vl);
    std::string txt;
    std::vector<uint32_t> off;
    for (int k = 0; k < n; k++) {
        off.push_back((uint32_t) txt.size());
        txt += series_vlabels_label(vl, k);
        txt += '\0';
    }
    w.le(8 + 8 * (uint64_t) n + txt.size(), 4);
    w.field(name, 33);
    w.out.append(3, '\0');
    w.le((uint64_t) n, 4);
    w.le(txt.size(), 4);
    for (uint32_t o : off) w.le(o, 4);
    for (int k = 0; k < n; k++) w.le((uint32_t) (int32_t) series_vlabels_code(vl, k), 4);
    w.out.append(txt);
}

void header(dta_writer &w, const dataset_record *d, int nvar, int nobs)
{
    w.u8(114);
    w.u8(sikvo_dta::LOHI);
    w.u8(1);           // file type
    w.u8(0);
    w.le((uint64_t) nvar, 2);
    w.le((uint64_t) nobs, 4);
    w.field(d->descrip, 81);
    char stamp[32] = "";
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    snprintf(stamp, sizeof stamp, "%02d %s %04d %02d:%02d", tmv.tm_mday, months[tmv.tm_mon],
             tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min);
    w.field(stamp, 18);
}

} // namespace

namespace sikvo_data {

int write_stata_data(const char *fname, const std::vector<int> &vars, const dataset_record *d)
{
    if (vars.size() > 32767) {
        sikvo_errmsg_set("Stata data files hold at most 32767 series");
        return ERR_INVALID_ARG;
    }
    const int nvar = (int) vars.size(), nobs = d->t2 - d->t1 + 1;
    std::vector<int> width((size_t) nvar);
    for (int k = 0; k < nvar; k++) width[(size_t) k] = string_width(d, vars[(size_t) k]);
    dta_writer w;
    header(w, d, nvar, nobs);
    for (int k = 0; k < nvar; k++) w.u8(width[(size_t) k] ? (uint8_t) width[(size_t) k] : DTA_DOUBLE);
    for (int v : vars) w.field(d->varname[v], 33);
    w.out.append((size_t) 2 * (nvar + 1), '\0');                  // no sort order
    for (int k = 0; k < nvar; k++) {
        int wd = width[(size_t) k];
        w.field(wd ? ("%" + std::to_string(wd) + "s").c_str() : "%10.0g", 49);
    }
    for (int v : vars) w.field(exports_labels(d, v) ? d->varname[v] : "", 33);
    for (int v : vars) w.field(series_get_label(d, v), 81);
    w.out.append(5, '\0');                                         // no expansion fields
    for (int t = d->t1; t <= d->t2; t++) {
        for (int k = 0; k < nvar; k++) {
            int v = vars[(size_t) k];
            if (width[(size_t) k] == 0) {
                w.dbl(d->Z[v][t]);
                continue;
            }
            const char *s = series_get_string_for_obs(d, v, t);
            w.field(s ? s : "", (size_t) width[(size_t) k] + 1);
            w.out.pop_back();                                      // fields of exactly wd bytes
        }
    }
    for (int v : vars) {
        if (exports_labels(d, v)) value_label_table(w, d->varname[v], series_get_value_labels(d, v));
    }
    return sikvo_write_file_atomic(fname, w.out.data(), w.out.size());
}

} // namespace sikvo_data
