// Reading Stata data files, formats 113 to 115 (a binary header) and 117
// to 119 (tagged sections with a map of offsets): numbers of every type
// with their missing values, fixed and long strings, variable and value
// labels, and Stata dates that make the whole data a time series.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <glib.h>

#include "dta_format.h"
#include "import_internal.h"
#include "sikvo/print.h"

namespace sikvo_import {

namespace {

using namespace sikvo_dta;

// Storage kinds that both families of formats are reduced to. set_type maps a file's own code to
// one of these once; read_data, number and the date check then look only at the kind, so the codes
// of a release do not matter past the header. A str cell holds its text in the row, a strl cell
// just a reference into the long-string section.
enum class vtype { str, strl, dbl, flt, lng, int16, byte };

struct dta_var {
    vtype type = vtype::dbl;
    int width = 0;                // bytes in a row
    // lblname ties the variable to a value-label table by name; read_stata looks it up once the
    // tables have been read, since they come after the data.
    std::string name, format, lblname, label;
};

// Filled by one of the two header readers; read_stata sets tagged and check_sizes sets rowlen. The
// order of vars is the order of the cells in a row, and an index into it is also the index of the
// column in tbl.cols.
struct dta_file {
    int release = 0;
    bool tagged = false;          // formats 117 and later
    int nvar = 0;
    uint64_t nobs = 0;
    std::string label;
    std::vector<dta_var> vars;
    size_t rowlen = 0;
    // Byte offset of the first row. read_data seeks here because reading the long strings first
    // moves the reader away.
    size_t data_at = 0;
    size_t strls_at = 0, vlabels_at = 0;   // tagged formats only
};

// Returns the error code after setting the message, so callers can fail with a plain "return
// bad_file(...)".
int bad_file(const char *what)
{
    return unreadable("Stata data file", what);
}

// The type codes of one family of formats.
struct type_codes {
    // A code of 0 means that the family lacks the type, as with strl in the old formats.
    unsigned byte, int16, lng, flt, dbl, strl;
    int str_max;
};

const type_codes OLD_CODES = {OLD_BYTE, OLD_INT, OLD_LONG, OLD_FLOAT, OLD_DOUBLE, 0, STR_MAX_OLD};
const type_codes NEW_CODES = {NEW_BYTE, NEW_INT, NEW_LONG, NEW_FLOAT, NEW_DOUBLE, NEW_STRL, STR_MAX_NEW};

// Looks for the code among the fixed-size types first; one that is not there is taken as a string
// whose width is the code itself, from 1 to str_max. With code 12 and no fixed type of that code,
// v becomes a str of 12 bytes. Returns false, leaving v as it was, for other codes.
bool set_type(dta_var &v, unsigned code, const type_codes &tc)
{
    const struct {
        unsigned code;
        vtype type;
        int width;
    } fixed[] = {
        {tc.byte, vtype::byte, 1}, {tc.int16, vtype::int16, 2}, {tc.lng, vtype::lng, 4},
        {tc.flt, vtype::flt, 4},   {tc.dbl, vtype::dbl, 8},     {tc.strl, vtype::strl, 8},
    };
    for (const auto &f : fixed) {
        // Without the test for 0, code 0 in an old file would match the absent strl type instead
        // of being refused.
        if (f.code != 0 && code == f.code) {
            v.type = f.type;
            v.width = f.width;
            return true;
        }
    }
    if (code < 1 || code > (unsigned) tc.str_max) return false;
    v.type = vtype::str;
    v.width = (int) code;
    return true;
}

// The per-variable fields, in the order both layouts share after the types.
struct field_sizes {
    size_t name, sort, format, lblname, label;
};

// Reads the fields one kind at a time: all names, then the sort list, all formats, all label names
// and all labels. f.vars must already have its final size, as its length decides how many fields
// are read. With tags null the same steps run without looking for section marks.
bool read_var_fields(byte_reader &r, dta_file &f, const field_sizes &sz,
                     const char *const *tags)
{
    // Tags come in pairs, so section k opens with entry 2k and closes with entry 2k + 1; k = 2
    // uses entries 4 and 5, the formats.
    auto open = [&](int k) { return tags == nullptr || r.literal(tags[2 * k]); };
    auto close = [&](int k) { return tags == nullptr || r.literal(tags[2 * k + 1]); };
    if (!open(0)) return false;
    for (dta_var &v : f.vars) v.name = r.field(sz.name);
    // The sort list is skipped unread; it has one entry more than there are variables.
    if (!close(0) || !open(1) || !r.skip(sz.sort * (size_t) (f.nvar + 1)) || !close(1) || !open(2)) {
        return false;
    }
    for (dta_var &v : f.vars) v.format = r.field(sz.format);
    if (!close(2) || !open(3)) return false;
    for (dta_var &v : f.vars) v.lblname = r.field(sz.lblname);
    if (!close(3) || !open(4)) return false;
    for (dta_var &v : f.vars) v.label = to_utf8(r.field(sz.label));
    // In the old layout no tag can fail, so r.bad is what reveals a list that runs past the end.
    return close(4) && !r.bad;
}

int read_old_header(byte_reader &r, dta_file &f)
{
    // read_stata only peeked at this byte, so the reader still stands at the start of the file.
    f.release = (int) r.uint(1);
    int order = (int) r.uint(1);
    if (order != HILO && order != LOHI) return bad_file("unknown byte order");
    // Must be set before the counts below, the first numbers wider than one byte.
    r.big_endian = order == HILO;
    r.skip(2);
    f.nvar = (int) r.uint(2);
    f.nobs = r.uint(4);
    f.label = to_utf8(r.field(81));
    r.skip(18);
    if (r.bad) return bad_file("the header is cut short");
    f.vars.resize((size_t) f.nvar);
    for (dta_var &v : f.vars) {
        // Past the end uint gives 0, which is no valid type. The r.bad test leaves that case to
        // read_var_fields, so that the message speaks of a cut file and not of an unknown type.
        if (!set_type(v, (unsigned) r.uint(1), OLD_CODES) && !r.bad) return bad_file("unknown variable type");
    }
    field_sizes sz = {33, 2, (size_t) (f.release == 113 ? 12 : 49), 33, 81};
    if (!read_var_fields(r, f, sz, nullptr)) return bad_file("the variable list is cut short");
    // Expansion fields: type and length until a zero pair.
    for (;;) {
        unsigned type = (unsigned) r.uint(1);
        uint64_t len = r.uint(4);
        if (r.bad) return bad_file("the expansion fields are cut short");
        if (type == 0 && len == 0) break;
        if (!r.skip((size_t) len)) return bad_file("an expansion field is cut short");
    }
    // The rows follow the zero pair directly; old files have no map to give this offset.
    f.data_at = r.pos;
    return 0;
}

const char *const VAR_TAGS[] = {
    "<varnames>", "</varnames>", "<sortlist>", "</sortlist>", "<formats>", "</formats>",
    "<value_label_names>", "</value_label_names>", "<variable_labels>", "</variable_labels>",
};

// Walks the header tag by tag, each literal having to come exactly where it is expected. Only the
// start of the data is checked here against the map; the offsets of the long strings and value
// labels are stored and checked when those sections are read.
int read_tagged_header(byte_reader &r, dta_file &f)
{
    if (!r.literal("<stata_dta><header><release>")) return bad_file("no header");
    std::string rel = r.field(3);
    f.release = atoi(rel.c_str());
    if (f.release < 117 || f.release > 119) {
        sikvo_errmsg_sprintf("Stata data format %s is not supported (117 to 119 are)", rel.c_str());
        return ERR_BAD_DATA;
    }
    if (!r.literal("</release><byteorder>")) return bad_file("no byte order");
    // A literal that does not match leaves the position alone, so LSF can be tried at the same
    // place. Little-endian is the reader's default and needs no setting.
    if (r.literal("MSF")) r.big_endian = true;
    else if (!r.literal("LSF")) return bad_file("unknown byte order");
    if (!r.literal("</byteorder><K>")) return bad_file("no variable count");
    f.nvar = (int) r.uint(f.release == 119 ? 4 : 2);
    if (!r.literal("</K><N>")) return bad_file("no observation count");
    f.nobs = r.uint(f.release == 117 ? 4 : 8);
    if (!r.literal("</N><label>")) return bad_file("no data label");
    f.label = to_utf8(r.field((size_t) r.uint(f.release == 117 ? 1 : 2)));
    if (!r.literal("</label><timestamp>")) return bad_file("no time stamp");
    r.skip((size_t) r.uint(1));
    if (!r.literal("</timestamp></header><map>")) return bad_file("no map");
    uint64_t map[14];
    for (uint64_t &m : map) m = r.uint(8);
    if (!r.literal("</map><variable_types>")) return bad_file("no variable types");
    // Each type code takes two bytes, so a file of r.n bytes cannot describe more than r.n / 2
    // variables. This bounds the resize below when the count is damaged; a count too large for int
    // that turns negative is refused as well.
    if (f.nvar < 1 || (uint64_t) f.nvar > r.n / 2) return bad_file("bad variable count");
    f.vars.resize((size_t) f.nvar);
    for (dta_var &v : f.vars) {
        if (!set_type(v, (unsigned) r.uint(2), NEW_CODES) && !r.bad) return bad_file("unknown variable type");
    }
    if (!r.literal("</variable_types>")) return bad_file("the variable types are cut short");
    bool wide = f.release >= 118;
    // Field widths depend on the release: from 118 on the text fields are wider, and 119 also has
    // 4-byte sort entries to go with its 4-byte variable count.
    field_sizes sz = {(size_t) (wide ? 129 : 33), (size_t) (f.release == 119 ? 4 : 2),
                      (size_t) (wide ? 57 : 49), (size_t) (wide ? 129 : 33),
                      (size_t) (wide ? 321 : 81)};
    if (!read_var_fields(r, f, sz, VAR_TAGS)) return bad_file("the variable list is cut short");
    // Jumps by the map, passing over whatever lies between the variable labels and the data.
    if (!r.seek((size_t) map[9]) || !r.literal("<data>")) return bad_file("the data are not where the map says");
    f.data_at = r.pos;
    f.strls_at = (size_t) map[10];
    f.vlabels_at = (size_t) map[11];
    return 0;
}

// Numbers at the top of each type's range are Stata's missing values.
double number(byte_reader &r, vtype t)
{
    switch (t) {
    case vtype::byte: {
        // Missing codes lie above the valid numbers, so one comparison catches them all; they all
        // become NAN and their differences are lost.
        int64_t x = r.sint(1);
        return x >= BYTE_MISSING ? NAN : (double) x;
    }
    case vtype::int16: {
        int64_t x = r.sint(2);
        return x >= INT_MISSING ? NAN : (double) x;
    }
    case vtype::lng: {
        int64_t x = r.sint(4);
        return x >= LONG_MISSING ? NAN : (double) x;
    }
    case vtype::flt: {
        uint32_t bits = (uint32_t) r.uint(4);
        // With the sign bit clear, the bit patterns of floats sort like their values, so an
        // integer comparison finds the missing range. Negative numbers have the bit set and would
        // look huge, hence the first test.
        if ((bits & 0x80000000U) == 0 && bits >= FLOAT_MISSING) return NAN;
        float x;
        memcpy(&x, &bits, sizeof x);
        return x;
    }
    default: {
        uint64_t bits = r.uint(8);
        if ((bits >> 63) == 0 && bits >= DOUBLE_MISSING) return NAN;
        double x;
        memcpy(&x, &bits, sizeof x);
        return x;
    }
    }
}

typedef std::map<std::pair<uint64_t, uint64_t>, std::string> strl_map;

// The long strings, keyed by (variable, observation).
int read_strls(byte_reader &r, const dta_file &f, strl_map &out)
{
    if (!r.seek(f.strls_at) || !r.literal("<strls>")) return bad_file("the long strings are not where the map says");
    // Each entry starts with GSO; the first thing that does not ends the loop and must then be the
    // closing tag.
    while (r.literal("GSO")) {
        uint64_t v = r.uint(4);
        uint64_t o = r.uint(f.release == 117 ? 4 : 8);
        unsigned t = (unsigned) r.uint(1);
        uint64_t len = r.uint(4);
        // The string below is built straight from the buffer, without the reader's own checks, so
        // the length has to be tested first.
        if (r.bad || !r.has((size_t) len)) return bad_file("a long string is cut short");
        std::string s((const char *) r.p + r.pos, (size_t) len);
        r.skip((size_t) len);
        // Entries of type 130 may carry a closing NUL that is not part of the text.
        if (t == 130 && !s.empty() && s.back() == '\0') s.pop_back();
        out[{v, o}] = to_utf8(s);
    }
    return r.literal("</strls>") ? 0 : bad_file("the long strings end badly");
}

// The long string a data cell refers to; (0, 0) is the empty string.
bool strl_value(byte_reader &r, int release, const strl_map &strls, std::string &out)
{
    // The reference takes 8 bytes in each release, split differently between variable and
    // observation: 4 and 4 in 117, 2 and 6 in 118, 3 and 5 in 119.
    int vbytes = release == 117 ? 4 : release == 118 ? 2 : 3;
    uint64_t v = r.uint(vbytes), o = r.uint(8 - vbytes);
    auto it = strls.find({v, o});
    if (it != strls.end()) out = it->second;
    // For (0, 0) out is left untouched, which is the empty string read_data put there. Any other
    // key without an entry is an error.
    return it != strls.end() || (v == 0 && o == 0);
}

// Turns the rows of the file into columns. Each cell must be read in order, even one of no
// interest, because the position of the next depends on its width.
int read_data(byte_reader &r, const dta_file &f, const strl_map &strls, table &tbl)
{
    for (size_t k = 0; k < f.vars.size(); k++) {
        column &c = tbl.cols[k];
        bool text = f.vars[k].type == vtype::str || f.vars[k].type == vtype::strl;
        c.is_text = text;
        if (text) c.text.resize((size_t) f.nobs);
        else c.values.resize((size_t) f.nobs);
    }
    r.seek(f.data_at);
    for (size_t t = 0; t < (size_t) f.nobs; t++) {
        for (size_t k = 0; k < f.vars.size(); k++) {
            const dta_var &v = f.vars[k];
            if (v.type == vtype::str) {
                tbl.cols[k].text[t] = to_utf8(r.field((size_t) v.width));
            } else if (v.type == vtype::strl) {
                if (!strl_value(r, f.release, strls, tbl.cols[k].text[t])) {
                    return bad_file("a long string is missing");
                }
            } else {
                tbl.cols[k].values[t] = number(r, v.type);
            }
        }
    }
    // One check after the loop is enough: check_sizes has already made sure that nobs rows fit in
    // the file, which also bounds the loop.
    return r.bad ? bad_file("the data are cut short") : 0;
}

// One value-label table: {n, text length, offsets, values, text}.
bool read_label_table(byte_reader &r, size_t len, std::map<double, std::string> &out)
{
    size_t start = r.pos;
    uint64_t n = r.uint(4), txtlen = r.uint(4);
    // The caller has checked that len bytes are there; this checks that the parts fit in len. With
    // n = 2 and 7 bytes of text, 8 + 16 + 7 = 31 bytes are needed. Dividing and subtracting in
    // this order keeps a huge n from overflowing.
    if (r.bad || len < 8 || n > (len - 8) / 8 || txtlen > len - 8 - 8 * n) return false;
    std::vector<uint64_t> off((size_t) n);
    for (uint64_t &o : off) o = r.uint(4);
    std::vector<double> val((size_t) n);
    for (double &x : val) x = (double) r.sint(4);
    const char *txt = (const char *) r.p + r.pos;
    for (size_t j = 0; j < (size_t) n; j++) {
        if (off[j] >= txtlen) return false;
        // strnlen stops at the end of the text block, so a last label without a NUL does not run
        // on.
        out[val[j]] = to_utf8(std::string(txt + off[j], strnlen(txt + off[j], txtlen - off[j])));
    }
    // Moves to the end given by len, whatever the parts used, so that the next table starts at the
    // right place.
    return r.seek(start + len);
}

typedef std::map<std::string, std::map<double, std::string>> label_sets;

// For old files this must run right after read_data, which leaves the reader at the end of the
// rows, where the tables begin. Tagged files seek by the map.
int read_value_labels(byte_reader &r, const dta_file &f, label_sets &sets)
{
    size_t namelen = f.release >= 118 ? 129 : 33;
    if (f.tagged) {
        if (!r.seek(f.vlabels_at) || !r.literal("<value_labels>")) return bad_file("the value labels are not where the map says");
    }
    for (;;) {
        if (f.tagged && r.literal("</value_labels>")) return 0;
        // Old files have no closing mark: the tables end when fewer than 4 bytes, the size of a
        // length, are left.
        if (!f.tagged && !r.has(4)) return 0;
        if (f.tagged && !r.literal("<lbl>")) return bad_file("a value label is damaged");
        size_t len = (size_t) r.uint(4);
        std::string name = r.field(namelen);
        r.skip(3);
        if (r.bad || !r.has(len) || !read_label_table(r, len, sets[name])) {
            return bad_file("a value label is damaged");
        }
        if (f.tagged && !r.literal("</lbl>")) return bad_file("a value label is damaged");
    }
}

// ---- dates ----

char date_unit(const std::string &fmt)
{
    size_t k = 0;
    if (k < fmt.size() && fmt[k] == '%') k++;
    if (k < fmt.size() && fmt[k] == '-') k++;
    // Only the bare format counts: "%d" gives 'd'. Of the others, "%tq" and "%-tq" give 'q',
    // "%tdCCYY" gives 'd', while "%tc" and "%9.0g" give 0.
    if (fmt.compare(k, 1, "d") == 0 && fmt.size() == k + 1) return 'd';   // the old daily format
    if (fmt.compare(k, 1, "t") != 0 || k + 1 >= fmt.size()) return 0;
    char u = fmt[k + 1];
    return (u == 'd' || u == 'm' || u == 'q' || u == 'y') ? u : 0;
}

// A single date variable that runs through consecutive periods becomes the
// data's time-series structure instead of a series.
void apply_dates(const dta_file &f, table &tbl, PRN *prn)
{
    int found = -1;
    for (size_t k = 0; k < f.vars.size(); k++) {
        if (f.vars[k].type == vtype::str || f.vars[k].type == vtype::strl) continue;
        if (date_unit(f.vars[k].format) == 0) continue;
        if (found >= 0) return;             // several dates: leave them all as series
        found = (int) k;
    }
    if (found >= 0) date_column_as_time(tbl, found, date_unit(f.vars[(size_t) found].format), false, prn);
}

// Sets rowlen and must pass before read_data, which sizes its columns by nobs.
int check_sizes(const byte_reader &r, dta_file &f)
{
    if (f.nvar < 1) return bad_file("no variables");
    f.rowlen = 0;
    for (const dta_var &v : f.vars) f.rowlen += (size_t) v.width;
    // data_at is compared first because the unsigned difference would wrap. Each width is at least
    // 1, so rowlen is not 0, and dividing avoids the overflow of nobs * rowlen: 1000 bytes left
    // and rows of 12 allow 83 observations.
    if (f.data_at > r.n || f.nobs > (r.n - f.data_at) / f.rowlen) return bad_file("the data are cut short");
    // The upper limit is there because tbl.nobs is an int.
    if (f.nobs == 0 || f.nobs > (uint64_t) INT32_MAX) return bad_file("no observations");
    return 0;
}

} // namespace

// Runs header, size check, long strings, data and value labels in that order, each step only if
// the one before succeeded; names and labels are attached last.
int read_stata(const std::string &bytes, table &tbl, PRN *prn)
{
    byte_reader r(bytes);
    dta_file f;
    int err;
    if (bytes.compare(0, 11, "<stata_dta>") == 0) {
        f.tagged = true;
        err = read_tagged_header(r, f);
    } else {
        int release = bytes.empty() ? 0 : (unsigned char) bytes[0];
        if (release < 113 || release > 115) {
            sikvo_errmsg_sprintf("Stata data format %d is not supported (113 to 119 are)", release);
            return ERR_BAD_DATA;
        }
        err = read_old_header(r, f);
    }
    if (!err) err = check_sizes(r, f);
    if (err) return err;
    pprintf(prn, "Stata data format %d, %d variables, %llu observations\n", f.release, f.nvar,
            (unsigned long long) f.nobs);
    strl_map strls;
    bool any_strl = false;
    for (const dta_var &v : f.vars) any_strl = any_strl || v.type == vtype::strl;
    // Long strings come after the data in the file but are read first, so that read_data can
    // resolve each reference at once.
    if (any_strl) err = read_strls(r, f, strls);
    tbl.cols.resize(f.vars.size());
    tbl.nobs = (int) f.nobs;
    if (!err) err = read_data(r, f, strls, tbl);
    label_sets sets;
    if (!err) err = read_value_labels(r, f, sets);
    if (err) return err;
    for (size_t k = 0; k < f.vars.size(); k++) {
        column &c = tbl.cols[k];
        c.name = f.vars[k].name;
        c.label = f.vars[k].label;
        auto it = sets.find(f.vars[k].lblname);
        if (f.vars[k].lblname.empty() || it == sets.end()) continue;
        if (!c.is_text) c.value_labels = it->second;
        else pprintf(prn, "note: the value labels of text series '%s' are not kept\n", c.name.c_str());
    }
    tbl.descrip = f.label;
    // Comes last, because the steps above rely on column k belonging to variable k.
    apply_dates(f, tbl, prn);
    return 0;
}

} // namespace sikvo_import
