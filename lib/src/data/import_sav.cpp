// Reading SPSS system files: the dictionary of variable records (labels,
// missing values, long names, very long strings), value labels, and the
// cases stored plainly, byte-code compressed, or zlib-compressed on top.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <glib.h>
#include <zlib.h>

#include "import_internal.h"
#include "sikvo/print.h"

namespace sikvo_import {

namespace {

// The values are those stored in the header. The last one adds zlib on top of the byte codes, so
// slot_stream only has to tell none from the rest.
enum { COMPRESS_NONE = 0, COMPRESS_BYTECODE = 1, COMPRESS_ZLIB = 2 };

// Returns the error code after setting the message, so it can be used directly in a return.
int bad_file(const char *what)
{
    return unreadable("SPSS data file", what);
}

// One 8-byte slot of a variable record; strings take several.
struct sav_var {
    std::string short_name, name, label;
    int width = 0;                 // 0 numeric, else string bytes
    int record_width = 0;          // the width its own record gives
    int slots = 1;                 // this record and its continuations
    int nmiss = 0;                 // 1-3 values, -2 a range, -3 a range and a value
    // The same 8 bytes are kept as a number here and as text in smiss; is_missing uses the one,
    // is_missing_string the other.
    double miss[3] = {0, 0, 0};
    std::string smiss[3];
    int segments = 1;              // very long strings: records joined into one
    int format = 0;                // the print format's type (DATE, ADATE...)
};

// Built up record by record by read_dictionary. The records refer to variables by slot, by short
// name or by position in vars, so vars keeps its order and its length even after long strings are
// joined.
struct sav_file {
    int compression = 0;
    // A negative count means unknown: read_cases then goes on to the end of the data.
    int64_t ncases = -1;
    // Subtracted from a command byte to give a small number in compressed data.
    double bias = 100;
    std::string label;
    std::string encoding;
    std::vector<sav_var> vars;     // first slot of each variable, in order
    std::vector<int> slot_var;     // variable of each slot (-1 continuation)
    std::map<int, std::map<double, std::string>> value_labels;   // by variable
    std::map<std::string, std::string> long_names;
    std::map<std::string, int> long_widths;
    double sysmis = -DBL_MAX;
};

// Converts from the encoding the file names, and falls back on to_utf8 when there is none, when it
// is UTF-8 already, or when the conversion fails.
std::string encode(const sav_file &f, const std::string &s)
{
    if (!f.encoding.empty() && g_ascii_strcasecmp(f.encoding.c_str(), "UTF-8") != 0) {
        gchar *u = g_convert(s.data(), (gssize) s.size(), "UTF-8", f.encoding.c_str(), nullptr,
                             nullptr, nullptr);
        if (u != nullptr) {
            std::string out = u;
            g_free(u);
            return out;
        }
    }
    return to_utf8(s);
}

// Reads fields of fixed size in order, so each skip matters to all that follows. Byte order has to
// be settled before the other numbers are read.
int read_header(byte_reader &r, sav_file &f)
{
    bool zsav = r.literal("$FL3");
    if (!zsav && !r.literal("$FL2")) return bad_file("no SPSS header");
    r.skip(60);
    size_t at = r.pos;
    int64_t layout = r.sint(4);
    // The layout code doubles as the test of byte order. The bytes 00 00 00 02 read as
    // little-endian give 33554432, so the reader switches, goes back and gets 2.
    if (layout != 2 && layout != 3) {
        r.big_endian = true;
        r.seek(at);
        layout = r.sint(4);
        if (layout != 2 && layout != 3) return bad_file("unknown byte order");
    }
    r.skip(4);                                  // nominal case size
    int compression = (int) r.sint(4);
    r.skip(4);                                  // weight variable
    f.ncases = r.sint(4);
    f.bias = r.dbl();
    r.skip(17);                                 // date and time
    f.label = rtrim(r.field(64));
    r.skip(3);
    if (r.bad) return bad_file("the header is cut short");
    // The two signs of zlib data, the $FL3 mark and the compression code, must agree.
    if (compression < COMPRESS_NONE || compression > COMPRESS_ZLIB || (compression == COMPRESS_ZLIB) != zsav) {
        return bad_file("unknown compression");
    }
    f.compression = compression;
    return 0;
}

// Reads the whole record before looking at its type, because continuation records have the same
// layout and have to be consumed too.
int read_variable(byte_reader &r, sav_file &f)
{
    int type = (int) r.sint(4);
    int has_label = (int) r.sint(4);
    int nmiss = (int) r.sint(4);
    uint32_t print = (uint32_t) r.uint(4);
    r.skip(4);                                  // the write format
    sav_var v;
    v.format = (int) ((print >> 16) & 0xff);
    v.short_name = rtrim(r.field(8));
    if (has_label == 1) {
        size_t len = (size_t) r.uint(4);
        v.label = r.field(len);
        // Labels are padded to a multiple of 4: a length of 5 skips 3 bytes, a length of 8 skips
        // none.
        r.skip((4 - len % 4) % 4);
    }
    if (nmiss < -3 || nmiss > 3 || nmiss == -1) return bad_file("bad missing-value count");
    // The absolute value is the number of entries stored: -2 has two limits, -3 two limits and a
    // single value.
    for (int k = 0; k < (nmiss < 0 ? -nmiss : nmiss); k++) {
        size_t at = r.pos;
        v.miss[k] = r.dbl();
        // Goes back to read the same 8 bytes as text.
        if (r.seek(at)) v.smiss[k] = rtrim(r.field(8));
    }
    if (r.bad) return bad_file("a variable record is cut short");
    // A continuation adds a slot to the variable before it and a -1 to slot_var. A string of 20
    // bytes has three slots, so if it comes first slot_var starts 0, -1, -1 and the next variable
    // has slot 3.
    if (type == -1) {
        if (f.vars.empty()) return bad_file("a string continues no variable");
        f.vars.back().slots++;
        f.slot_var.push_back(-1);
        return 0;
    }
    if (type < 0 || type > 255) return bad_file("bad variable type");
    v.width = type;
    v.record_width = type;
    v.nmiss = nmiss;
    f.vars.push_back(v);
    f.slot_var.push_back((int) f.vars.size() - 1);
    return 0;
}

// Value labels and the variables (by slot) they belong to.
int read_value_labels(byte_reader &r, sav_file &f)
{
    uint64_t count = r.uint(4);
    // An entry takes at least 9 bytes, 8 for the value and 1 for the length, so a larger count
    // cannot be real.
    if (r.bad || count > r.n / 9) return bad_file("bad value-label count");
    std::map<double, std::string> labels;
    for (uint64_t k = 0; k < count && !r.bad; k++) {
        double value = r.dbl();
        size_t len = (size_t) r.uint(1);
        std::string text = r.field(len);
        // The length byte and the text together fill a multiple of 8: a text of 5 makes 6 and
        // skips 2, one of 7 makes 8 and skips none.
        r.skip((8 - (len + 1) % 8) % 8);
        labels[value] = rtrim(text);
    }
    // The list of variables must be the very next record; the labels alone say nothing of whom
    // they belong to.
    if (r.sint(4) != 4) return bad_file("value labels not followed by their variables");
    uint64_t nvars = r.uint(4);
    if (r.bad || nvars > r.n / 4) return bad_file("bad value-label variable count");
    for (uint64_t k = 0; k < nvars && !r.bad; k++) {
        // Slots count from 1 in the file and include continuations, hence the way through
        // slot_var. A slot in the middle of a string is refused.
        int64_t slot = r.sint(4) - 1;
        if (slot < 0 || slot >= (int64_t) f.slot_var.size() || f.slot_var[(size_t) slot] < 0) {
            return bad_file("value labels for no variable");
        }
        for (auto &[value, text] : labels) f.value_labels[f.slot_var[(size_t) slot]][value] = text;
    }
    return r.bad ? bad_file("the value labels are cut short") : 0;
}

// "KEY=value" pairs separated by sep.
std::map<std::string, std::string> key_values(const std::string &text, char sep)
{
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(sep, pos);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(pos, end - pos);
        size_t eq = item.find('=');
        // An item without '=' is dropped; of two with the same key the later one counts.
        if (eq != std::string::npos) out[item.substr(0, eq)] = item.substr(eq + 1);
        pos = end + 1;
    }
    return out;
}

int read_extension(byte_reader &r, sav_file &f)
{
    int subtype = (int) r.sint(4);
    uint64_t size = r.uint(4), count = r.uint(4);
    // Dividing the bytes left avoids the overflow of size * count; a count of 0 gives an empty
    // record.
    if (r.bad || (count != 0 && size > (r.n - r.pos) / count)) return bad_file("an extension record is cut short");
    size_t len = (size_t) (size * count);
    if (!r.has(len)) return bad_file("an extension record is cut short");
    std::string data((const char *) r.p + r.pos, len);
    // The data are consumed before the subtype is looked at, so unknown subtypes are passed over
    // without losing the position.
    r.skip(len);
    if (subtype == 4 && len >= 8) {
        byte_reader info(data);
        // The inner reader starts out little-endian and has to be given the byte order of the
        // file.
        info.big_endian = r.big_endian;
        f.sysmis = info.dbl();
    } else if (subtype == 13) {
        f.long_names = key_values(data, '\t');
    } else if (subtype == 14) {
        for (auto &[name, width] : key_values(data, '\t')) {
            f.long_widths[name] = atoi(width.c_str());
        }
    } else if (subtype == 20) {
        f.encoding = data;
    }
    return 0;
}

// Runs until record 999. The encoding may come after the variable records, so variable labels are
// stored as raw bytes and converted later, in describe_columns.
int read_dictionary(byte_reader &r, sav_file &f)
{
    for (;;) {
        int type = (int) r.sint(4);
        if (r.bad) return bad_file("the dictionary is cut short");
        int err = 0;
        switch (type) {
        case 2: err = read_variable(r, f); break;
        case 3: err = read_value_labels(r, f); break;
        case 6: {
            uint64_t lines = r.uint(4);
            if (r.bad || lines > r.n / 80 || !r.skip((size_t) lines * 80)) err = bad_file("a document is cut short");
            break;
        }
        case 7: err = read_extension(r, f); break;
        case 999: r.skip(4); return r.bad ? bad_file("the dictionary is cut short") : 0;
        default: return bad_file("unknown record type");
        }
        if (err) return err;
    }
}

// Joins the records of each very long string into its first one.
int join_long_strings(sav_file &f)
{
    for (size_t k = 0; k < f.vars.size(); k++) {
        auto it = f.long_widths.find(f.vars[k].short_name);
        if (it == f.long_widths.end() || it->second <= 255) continue;
        // Each part stands for 252 bytes of the whole, rounded up: 300 bytes give 551 / 252 = 2
        // parts, 505 give 756 / 252 = 3.
        int nseg = (it->second + 251) / 252;
        if (k + (size_t) nseg > f.vars.size()) return bad_file("a very long string lacks its parts");
        f.vars[k].segments = nseg;
        // width becomes that of the whole string while record_width stays that of the first part;
        // read_value needs both.
        f.vars[k].width = it->second;
        // Passes over the parts just joined. They stay in f.vars, so later loops step by segments,
        // which is why that is at least 1.
        k += (size_t) nseg - 1;
    }
    return 0;
}

// ---- the cases ----

std::string inflate_blocks(const std::string &bytes, size_t from, size_t to, int *err)
{
    std::string out;
    z_stream zs;
    // Zeroed function pointers make zlib use its own allocation.
    memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) {
        *err = ERR_NO_MEMORY;
        return out;
    }
    zs.next_in = (Bytef *) bytes.data() + from;
    zs.avail_in = (uInt) (to - from);
    char buf[65536];
    while (zs.avail_in > 0) {
        zs.next_out = (Bytef *) buf;
        zs.avail_out = sizeof buf;
        int rc = inflate(&zs, Z_NO_FLUSH);
        // Appended before rc is tested, so the bytes of the call that ends a block are kept.
        out.append(buf, sizeof buf - zs.avail_out);
        if (rc == Z_STREAM_END) {
            inflateReset(&zs);                  // the next block is a stream of its own
        } else if (rc != Z_OK) {
            *err = bad_file("a compressed block is damaged");
            break;
        }
    }
    inflateEnd(&zs);
    return out;
}

// The 8-byte slots of the cases in order, whatever the compression.
struct slot_stream {
    byte_reader &r;
    bool bytecode;
    double bias;
    double sysmis;
    unsigned char cmds[8] = {0};
    // 8 means that the commands are used up, so the first call of next loads a block.
    int ci = 8;
    bool ended = false;

    // A slot: a number given by its code (*direct) or 8 raw bytes.
    bool next(unsigned char raw[8], bool *direct, double *x)
    {
        *direct = false;
        // Without byte codes each slot is just the next 8 bytes.
        if (!bytecode) return take(raw);
        for (;;) {
            if (ended) return false;
            if (ci == 8) {
                if (!take(cmds)) return false;
                ci = 0;
            }
            unsigned char c = cmds[ci++];
            // Code 0 is padding and stands for no slot.
            if (c == 0) continue;
            if (c == 252) {
                // Remembered, so that later calls fail too and do not read what follows.
                ended = true;
                return false;
            }
            // The raw bytes follow the block of 8 commands, in the order of the codes 253 in it.
            if (c == 253) return take(raw);
            if (c == 254) {
                memset(raw, ' ', 8);
                return true;
            }
            *direct = true;
            *x = c == 255 ? sysmis : c - bias;
            // The number goes out through x; raw is filled with blanks as well, so a caller that
            // reads a string never sees uninitialized bytes.
            memset(raw, ' ', 8);
            return true;
        }
    }

    bool take(unsigned char out[8])
    {
        // Fewer than 8 bytes left count as the end and leave r.bad unset; read_cases decides
        // whether that is an error.
        if (!r.has(8)) return false;
        memcpy(out, r.p + r.pos, 8);
        r.pos += 8;
        return true;
    }
};

double slot_number(const byte_reader &r, const unsigned char raw[8])
{
    uint64_t bits = 0;
    // Collects the most significant byte first, which is raw[0] in big-endian files and raw[7] in
    // the others.
    for (int i = 0; i < 8; i++) bits = (bits << 8) | raw[r.big_endian ? i : 7 - i];
    double x;
    memcpy(&x, &bits, sizeof x);
    return x;
}

bool is_missing(const sav_file &f, const sav_var &v, double x)
{
    if (!std::isfinite(x) || x == f.sysmis || x == -DBL_MAX) return true;
    // nmiss gives the rule: with 2, x has to equal one of two values; with -2 it has to lie
    // between them, limits included; -3 adds a single value in miss[2].
    if (v.nmiss > 0) {
        for (int k = 0; k < v.nmiss; k++) {
            if (x == v.miss[k]) return true;
        }
        return false;
    }
    if (v.nmiss < 0) {
        if (x >= v.miss[0] && x <= v.miss[1]) return true;
        return v.nmiss == -3 && x == v.miss[2];
    }
    return false;
}

bool is_missing_string(const sav_var &v, const std::string &s)
{
    // A negative nmiss skips the loop, and so does a string longer than the 8 bytes a missing
    // value can hold. The stored values have lost their trailing blanks, as s has.
    for (int k = 0; k < v.nmiss && v.width <= 8; k++) {
        if (s == v.smiss[k]) return true;
    }
    return false;
}

// Reads the slots of variable k (all its segments) of one case.
bool read_value(slot_stream &ss, const byte_reader &r, const sav_file &f, size_t k, column &c,
                bool *any)
{
    // Fails only when the slots run out. By then *any tells whether something of this case had
    // been read, which separates a clean end from a cut one.
    const sav_var &v = f.vars[k];
    unsigned char raw[8];
    bool direct = false;
    double x = 0;
    if (v.width == 0) {
        if (!ss.next(raw, &direct, &x)) return false;
        *any = true;
        if (!direct) x = slot_number(r, raw);
        c.values.push_back(is_missing(f, v, x) ? NAN : x);
        return true;
    }
    std::string s;
    for (int seg = 0; seg < v.segments; seg++) {
        const sav_var &part = f.vars[k + (size_t) seg];
        std::string piece;
        for (int j = 0; j < part.slots; j++) {
            if (!ss.next(raw, &direct, &x)) return false;
            *any = true;
            piece.append((const char *) raw, 8);
        }
        // Slots round the width up to a multiple of 8, so each part is cut to its own width before
        // the next is added: 20 bytes come as 24 and lose the last 4.
        s += piece.substr(0, std::min((size_t) part.record_width, piece.size()));
    }
    if (s.size() > (size_t) v.width) s.resize((size_t) v.width);
    // Converted only once the parts are joined, so a character split between two of them is whole
    // again.
    s = encode(f, rtrim(s));
    c.text.push_back(is_missing_string(v, s) ? std::string() : s);
    return true;
}

int read_cases(byte_reader &r, const sav_file &f, table &tbl)
{
    slot_stream ss{r, f.compression != COMPRESS_NONE, f.bias, f.sysmis};
    // The number of cases may be unknown, so the columns grow by push_back and nobs counts the
    // complete cases.
    for (int64_t t = 0; f.ncases < 0 || t < f.ncases; t++) {
        size_t col = 0;
        bool any = false;
        // k runs over the records and col over the columns. They part ways after a joined string:
        // with two parts at k = 0 and 1, the variable at k = 2 has column 1.
        for (size_t k = 0; k < f.vars.size(); k += (size_t) f.vars[k].segments, col++) {
            if (read_value(ss, r, f, k, tbl.cols[col], &any)) continue;
            // Running out between two cases is the normal end when the count is unknown, and an
            // error when the header promised more.
            if (!any && f.ncases < 0) return 0;
            return bad_file(any ? "the data are cut short" : "fewer cases than the header says");
        }
        tbl.nobs++;
    }
    return 0;
}

// The unit of the dates of a print format ('d' days, 'm' months, 'q'
// quarters), 0 for a format that shows no date. Date and time formats
// show days, their time of day dropped.
char date_unit(int format)
{
    switch (format) {
    case 20: case 22: case 23: case 24: case 38: case 39: case 41: return 'd';
    case 29: return 'm';
    case 28: return 'q';
    default: return 0;
    }
}

// Seconds since 1582-10-14 as periods since 1960 of the unit.
double periods_1960(double secs, char unit)
{
    // 137775 days lie between the two origins: 11903760000 seconds are 137775 days and give day 0,
    // 1960-01-01. floor drops the time of day; a missing value stays NAN.
    return std::isfinite(secs) ? days_to_periods(std::floor(secs / 86400) - 137775, unit) : NAN;
}

// SPSS dates count seconds from 1582-10-14: a single date variable of
// regular dates gives the calendar; other dates stay, as text.
void apply_dates(const sav_file &f, table &tbl, PRN *prn)
{
    std::vector<std::pair<int, char>> dates;
    size_t col = 0;
    for (size_t k = 0; k < f.vars.size(); k += (size_t) f.vars[k].segments, col++) {
        char unit = f.vars[k].width == 0 ? date_unit(f.vars[k].format) : 0;
        if (unit == 0) continue;
        // Converted in place whatever the number of date variables, so month and quarter columns
        // that stay in the data hold periods since 1960, not seconds.
        for (double &x : tbl.cols[col].values) x = periods_1960(x, unit);
        dates.emplace_back((int) col, unit);
    }
    if (dates.size() == 1) {
        date_column_as_time(tbl, dates[0].first, dates[0].second, true, prn);
        return;
    }
    for (const auto &[c, unit] : dates) {
        if (unit == 'd') dates_to_text(tbl.cols[(size_t) c], prn);
    }
}

// Uses the same stepping as read_cases, so col is the same column in both. Must run after
// join_long_strings, which sets the segments.
void describe_columns(const sav_file &f, table &tbl, PRN *prn)
{
    size_t col = 0;
    for (size_t k = 0; k < f.vars.size(); k += (size_t) f.vars[k].segments, col++) {
        const sav_var &v = f.vars[k];
        column &c = tbl.cols[col];
        auto ln = f.long_names.find(v.short_name);
        // Files without long names leave the short one, of at most 8 bytes.
        c.name = ln != f.long_names.end() ? ln->second : v.short_name;
        c.label = encode(f, v.label);
        c.is_text = v.width > 0;
        // The labels are stored by position in f.vars, so the key is k and not col.
        auto vl = f.value_labels.find((int) k);
        if (vl == f.value_labels.end()) continue;
        if (v.width == 0) c.value_labels = vl->second;
        else pprintf(prn, "note: the value labels of text series '%s' are not kept\n", c.name.c_str());
    }
}

} // namespace

// Reads header and dictionary, joins the long strings, and only then sets up columns, as their
// number depends on the joining. Cases come next, dates last.
int read_spss(const std::string &bytes, table &tbl, PRN *prn)
{
    byte_reader r(bytes);
    sav_file f;
    int err = read_header(r, f);
    if (!err) err = read_dictionary(r, f);
    if (!err && f.vars.empty()) err = bad_file("no variables");
    if (!err) err = join_long_strings(f);
    if (err) return err;
    // Declared out here because data keeps a pointer into it, which has to hold until the cases
    // are read.
    std::string inflated;
    byte_reader data(inflated);
    if (f.compression == COMPRESS_ZLIB) {
        uint64_t zheader = r.uint(8), ztrailer = r.uint(8);
        r.skip(8);
        // The offsets are checked before they are used on the buffer. The blocks lie between the
        // three 8-byte numbers read here, 24 bytes, and the trailer.
        if (r.bad || zheader + 24 > ztrailer || ztrailer > bytes.size()) return bad_file("bad compressed-data header");
        inflated = inflate_blocks(bytes, (size_t) zheader + 24, (size_t) ztrailer, &err);
        if (err) return err;
        // The reader made above still points to the empty string, so it is made anew; the new one
        // also has to be told the byte order.
        data = byte_reader(inflated);
        data.big_endian = r.big_endian;
    }
    byte_reader &cases = f.compression == COMPRESS_ZLIB ? data : r;
    // Columns, one per variable (the parts of a long string count once).
    size_t ncols = 0;
    for (size_t k = 0; k < f.vars.size(); k += (size_t) f.vars[k].segments) ncols++;
    tbl.cols.resize(ncols);
    describe_columns(f, tbl, prn);
    err = read_cases(cases, f, tbl);
    if (err) return err;
    tbl.descrip = encode(f, f.label);
    pprintf(prn, "SPSS data: %zu variables, %d cases\n", ncols, tbl.nobs);
    // Needs the raw seconds of every case and the match between variables and columns, so it
    // follows all other steps.
    apply_dates(f, tbl, prn);
    return 0;
}

} // namespace sikvo_import
