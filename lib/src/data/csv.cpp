// Reading delimited text: delimiter, header and observation column found
// from the file itself. A plain file is read twice, in pieces of 256 kB
// that all threads take in turn: once to count the rows, once to parse
// them straight into arrays of the final size, plain numbers read where
// they lie (csv_scan.h). Each piece codes the words of its text columns on
// its own; the pieces' words are merged into the file's tables in file
// order while the others are parsed. A bad line, or a column of numbers
// and words mixed, sends the whole file through the one-thread reader,
// which turns numbers into texts as it meets them and names the line of a
// fault.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <glib/gstdio.h>

#include "csv_scan.h"
#include "data_internal.h"
#include "obs_markers.h"
#include "text_encoding.h"
#include "word_codes.h"
#include "sikvo/datafiles.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

std::vector<std::string> g_extra_na;

const size_t BLOCK = 4u << 20, FIRST_BLOCK = 64u << 10;
// Rows looked at for the header and the observation column.
const size_t LAYOUT_SAMPLE = 50;

// Every CR before a line's LF goes (CR CR LF comes from files passed
// through two line-end conversions).
void strip_line_end(std::string_view &line)
{
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

// Reads a file block by block and hands out whole lines.
class line_reader {
public:
    explicit line_reader(const char *fname) : gz_(gzopen(fname, "rb"))
    {
        if (gz_) gzbuffer(gz_, 1u << 20);
    }
    ~line_reader()
    {
        if (gz_) gzclose(gz_);
    }
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;

    bool ok() const { return gz_ != nullptr; }
    bool failed() const { return failed_; }

    // The next line without its end, or false at the end of the file.
    bool next(std::string_view &line)
    {
        while (true) {
            const char *nl = pos_ < len_ ? (const char *) memchr(buf_.data() + pos_, '\n', len_ - pos_)
                                         : nullptr;
            if (nl != nullptr) {
                line = std::string_view(buf_.data() + pos_, (size_t) (nl - buf_.data()) - pos_);
                pos_ = (size_t) (nl - buf_.data()) + 1;
                return tidy(line);
            }
            if (eof_) {
                if (pos_ >= len_) return false;
                line = std::string_view(buf_.data() + pos_, len_ - pos_);
                pos_ = len_;
                return tidy(line);
            }
            refill();
        }
    }

private:
    // The line without its end, and the first without a UTF-8
    // byte-order mark.
    bool tidy(std::string_view &line)
    {
        strip_line_end(line);
        if (first_ && line.substr(0, 3) == "\xef\xbb\xbf") line.remove_prefix(3);
        first_ = false;
        return true;
    }

    void refill()
    {
        size_t rest = len_ - pos_;
        if (buf_.size() < rest + chunk_) buf_.resize(rest + chunk_);
        memmove(buf_.data(), buf_.data() + pos_, rest);
        pos_ = 0;
        len_ = rest;
        int got = gzread(gz_, buf_.data() + len_, (unsigned) chunk_);
        if (got < 0) failed_ = true;
        if (got <= 0) {
            eof_ = true;
            return;
        }
        len_ += (size_t) got;
        // The blocks grow while the file goes on, as most files are small.
        if ((size_t) got == chunk_) chunk_ = std::min(BLOCK, 4 * chunk_);
    }

    gzFile gz_;
    std::vector<char> buf_;
    size_t pos_ = 0, len_ = 0, chunk_ = FIRST_BLOCK;
    bool eof_ = false, failed_ = false, first_ = true;
};

bool blank_or_comment(std::string_view s)
{
    for (char c : s) {
        if (c == '#') return true;
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

struct field {
    std::string_view text;
    bool quoted;
};

// Splits one line; quoted fields lose their quotes ("" stands for ").
// Returns the 1-based column of an unterminated quote, or 0.
int split_line(std::string_view line, char delim, std::vector<field> &out, std::string &scratch)
{
    out.clear();
    scratch.clear();
    scratch.reserve(line.size());
    size_t i = 0, n = line.size();
    bool space = (delim == ' ');
    if (space) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
    }
    while (true) {
        if (space) {
            while (i < n && line[i] == ' ') i++;
        } else {
            while (i < n && line[i] == ' ' && delim != '\t') i++;
        }
        if (i < n && line[i] == '"') {
            size_t start = scratch.size();
            i++;
            bool closed = false;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        scratch += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    i++;
                    break;
                }
                scratch += line[i++];
            }
            if (!closed) return (int) out.size() + 1;
            out.push_back({std::string_view(scratch).substr(start), true});
            while (i < n && line[i] != delim && !(space && line[i] == '\t')) i++;
        } else {
            size_t j = i;
            while (j < n && line[j] != delim && !(space && line[j] == '\t')) j++;
            out.push_back({trim(line.substr(i, j - i)), false});
            i = j;
        }
        if (i >= n) break;
        i++;  // the delimiter
        if (space) {
            while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
            if (i >= n) break;
        }
    }
    return 0;
}

bool is_na_code(std::string_view s)
{
    static const std::string_view codes[] = {"NA", ".", "NaN", "nan", "N/A", "n/a", "na", "-", "#N/A"};
    if (s.empty()) return true;
    for (std::string_view c : codes) {
        if (s == c) return true;
    }
    for (const std::string &c : g_extra_na) {
        if (s == c) return true;
    }
    return false;
}

bool parse_number(std::string_view s, bool decimal_comma, double *x)
{
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.size() > 64) return false;
    char buf[72];
    if (decimal_comma) {
        if (s.find('.') != std::string_view::npos) return false;
        memcpy(buf, s.data(), s.size());
        for (size_t k = 0; k < s.size(); k++) {
            if (buf[k] == ',') buf[k] = '.';
        }
        s = std::string_view(buf, s.size());
    }
    auto res = std::from_chars(s.data(), s.data() + s.size(), *x);
    if (res.ec == std::errc::result_out_of_range) {
        *x = strtod(std::string(s).c_str(), nullptr);
        return true;
    }
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// What the first lines tell about the file.
struct csv_layout {
    char delim = ',';
    bool decimal_comma = false;
    bool header = true;
    bool obscol = false;
    int ncols = 0;
    std::vector<std::string> names;   // of every column
    std::vector<std::string> labels;  // header texts a name could not hold
    std::string head0;                // the header of the first column
    bool head_cp1252 = false;         // header text was not UTF-8
};

int count_outside_quotes(std::string_view s, char c)
{
    int k = 0;
    bool q = false;
    for (char x : s) {
        if (x == '"') q = !q;
        else if (!q && x == c) k++;
    }
    return k;
}

// The delimiter that splits every sample line into the same number (> 1)
// of fields, trying comma, tab, semicolon, then blanks.
char guess_delimiter(const std::vector<std::string> &lines)
{
    const char cands[] = {',', '\t', ';'};
    for (char c : cands) {
        int k0 = -1;
        bool same = true;
        for (const std::string &l : lines) {
            int k = count_outside_quotes(l, c);
            if (k0 < 0) k0 = k;
            if (k != k0) same = false;
        }
        if (k0 > 0 && same) return c;
    }
    for (char c : cands) {
        if (!lines.empty() && count_outside_quotes(lines[0], c) > 0) return c;
    }
    return ' ';
}

bool obs_word(std::string s)
{
    for (char &c : s) c = (char) g_ascii_tolower(c);
    const char *words[] = {"", "obs", "date", "dates", "year", "period", "time", "quarter",
                           "month", "day", "week", "id", "name"};
    for (const char *w : words) {
        if (s == w) return true;
    }
    return false;
}

bool numeric_or_na(std::string_view s, bool dc)
{
    double x = 0;
    return is_na_code(s) || parse_number(s, dc, &x);
}

// Whether the first row is a header. A column that holds numbers on every
// other row says so when its first cell is text, and says the first row
// is data when that cell is a number; without such a column, a first row
// with text beyond its first cell is taken as the header.
bool first_row_is_header(const std::vector<std::vector<field>> &rows, bool dc)
{
    const std::vector<field> &f = rows[0];
    bool text_over_numbers = false, number_over_numbers = false;
    for (size_t k = 0; k < f.size() && rows.size() > 1; k++) {
        bool numbers = true, any = false;
        for (size_t r = 1; r < rows.size() && numbers; r++) {
            if (k >= rows[r].size()) continue;
            numbers = numeric_or_na(rows[r][k].text, dc);
            any = any || !is_na_code(rows[r][k].text);
        }
        if (!numbers || !any) continue;
        if (f[k].quoted || !numeric_or_na(f[k].text, dc)) {
            text_over_numbers = true;
        } else if (!is_na_code(f[k].text)) {
            number_over_numbers = true;
        }
    }
    if (text_over_numbers) return true;
    if (number_over_numbers) return false;
    for (size_t k = 1; k < f.size(); k++) {
        if (!numeric_or_na(f[k].text, dc) || f[k].quoted) return true;
    }
    return f.size() == 1 && !numeric_or_na(f[0].text, dc);
}

// A series name for the header text; text the name cannot hold (letters
// beyond ASCII) is kept as the series' label.
std::string name_for_header(std::string_view text, std::string &label)
{
    std::string utf8 = sikvo_text::as_utf8(text);
    char name[VNAMELEN];
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char) c < 0x80; })) {
        sikvo_normalize_varname(name, utf8.c_str(), 1, 0);
        return name;
    }
    label = utf8;
    gchar *ascii = g_str_to_ascii(utf8.c_str(), "C");
    sikvo_normalize_varname(name, ascii, 1, 0);
    g_free(ascii);
    return name;
}

// Header, observation column and names from the first rows, already split
// (the header candidate first).
void layout_from_rows(const std::vector<std::vector<field>> &rows, sikvo_opt opt, csv_layout &lay)
{
    const std::vector<field> &f = rows[0];
    lay.ncols = (int) f.size();
    lay.header = first_row_is_header(rows, lay.decimal_comma);
    if (!(opt & OPT_A) && lay.ncols > 1) {
        bool text_col = false;
        for (size_t k = lay.header ? 1 : 0; k < rows.size() && !text_col; k++) {
            if (!rows[k].empty() && !numeric_or_na(rows[k][0].text, lay.decimal_comma)) text_col = true;
        }
        lay.obscol = text_col || (lay.header && obs_word(std::string(f[0].text)));
    }
    lay.labels.assign((size_t) lay.ncols, std::string());
    if (lay.header) lay.head0 = std::string(f[0].text);
    for (int j = 0; j < lay.ncols; j++) {
        if (lay.header && !sikvo_text::is_utf8(f[(size_t) j].text)) lay.head_cp1252 = true;
        if (lay.header && !f[(size_t) j].text.empty()) {
            lay.names.push_back(name_for_header(f[(size_t) j].text, lay.labels[(size_t) j]));
        } else {
            lay.names.push_back("v" + std::to_string(j + (lay.obscol ? 0 : 1)));
        }
    }
}

bool odd_quotes(std::string_view s)
{
    return std::count(s.begin(), s.end(), '"') % 2 != 0;
}

// fname names the file for messages, path is the file read (a UTF-8 copy
// of a UTF-16 file).
int detect_layout(const char *fname, const char *path, sikvo_opt opt, csv_layout &lay)
{
    line_reader rd(path);
    if (!rd.ok()) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    std::vector<std::string> lines;
    std::string_view line;
    while (lines.size() < LAYOUT_SAMPLE && rd.next(line)) {
        if (blank_or_comment(line)) continue;
        lines.emplace_back(line);
        // a quoted field that runs over line ends belongs to one row
        for (int more = 0; more < 1000 && odd_quotes(lines.back()) && rd.next(line); more++) {
            lines.back() += '\n';
            lines.back() += line;
        }
    }
    if (lines.empty()) {
        sikvo_errmsg_sprintf("%s: no data found", fname);
        return ERR_BAD_DATA;
    }
    lay.delim = guess_delimiter(lines);
    // Each line keeps its own scratch text, which its fields point into.
    std::vector<std::vector<field>> rows(lines.size());
    std::vector<std::string> scratch(lines.size());
    for (size_t k = 0; k < lines.size(); k++) split_line(lines[k], lay.delim, rows[k], scratch[k]);
    // A comma inside numbers when the delimiter is something else.
    if (lay.delim != ',') {
        bool comma_nums = false, dot_nums = false;
        for (const std::vector<field> &f : rows) {
            for (const field &x : f) {
                double v = 0;
                if (x.text.find(',') != std::string_view::npos && parse_number(x.text, true, &v)) comma_nums = true;
                if (x.text.find('.') != std::string_view::npos && parse_number(x.text, false, &v)) dot_nums = true;
            }
        }
        lay.decimal_comma = comma_nums && !dot_nums;
    }
    layout_from_rows(rows, opt, lay);
    return 0;
}

// Upper bound of the data rows: the number of lines.
long count_lines(const char *fname)
{
    gzFile gz = gzopen(fname, "rb");
    if (gz == nullptr) return -1;
    gzbuffer(gz, 1u << 20);
    std::vector<char> buf(FIRST_BLOCK);
    long lines = 0;
    int got = 0;
    char last = '\n';
    while ((got = gzread(gz, buf.data(), (unsigned) buf.size())) > 0) {
        const char *p = buf.data(), *end = p + got;
        while ((p = (const char *) memchr(p, '\n', (size_t) (end - p))) != nullptr) {
            lines++;
            p++;
        }
        last = buf[(size_t) got - 1];
    }
    gzclose(gz);
    return got < 0 ? -1 : lines + (last != '\n');
}

// A number or a missing-value code; false for text. Numbers come first as
// the common case, unless some numbers stand for missing values; a quoted
// empty field is missing, a quoted number is a number.
bool plain_value(const field &f, bool decimal_comma, double *x)
{
    if (!f.quoted && g_extra_na.empty() && parse_number(f.text, decimal_comma, x)) return true;
    if (is_na_code(f.text) && !(f.quoted && !f.text.empty())) {
        *x = NAN;
        return true;
    }
    return parse_number(f.text, decimal_comma, x);
}

// A column that turned out to hold text keeps its strings, and where its
// first text stood, for the notes.
struct text_column : string_codes {
    bool on = false;
    long first_line = 0;
    int first_col = 0;
    std::string first_text;
};

// The first column's texts whole, while the observation labels hold at
// most OBSLEN - 1 bytes of each: the column may yet have to become a series.
struct label_column : string_codes {
    std::vector<int> row_code;
    bool kept = false;
    // The labels are all different, whole and UTF-8, and stay in the
    // markers alone: a copy of millions of them would outweigh the data.
    // strs and row_code are then empty.
    bool in_markers = false;
};

struct parse_state {
    const char *fname;
    const char *path = nullptr;   // the file read, when not fname itself
    const char *row_word = "line";
    csv_layout lay;
    dataset_record *d = nullptr;
    std::vector<text_column> text;
    label_column labels;
    int rows = 0;
    long short_rows = 0, first_short = 0;
    bool bom = false;
    std::vector<std::string> notes;

    const char *source() const { return path ? path : fname; }

    int fail(long line, int col, const char *what)
    {
        sikvo_errmsg_sprintf("%s, %s %ld, column %d: %s", fname, row_word, line, col, what);
        return ERR_BAD_DATA;
    }

    // Series i holds codes of strings from here on; f at line, col is its
    // first text.
    void to_text(int i, const field &f, long line, int col)
    {
        text_column &tc = text[(size_t) i];
        tc.on = true;
        tc.first_line = line;
        tc.first_col = col;
        tc.first_text = std::string(f.text);
        char buf[64];
        for (int t = 0; t < rows; t++) {
            double x = d->Z[i][t];
            if (na(x)) continue;
            format_exact(buf, sizeof buf, x);
            d->Z[i][t] = tc.code(buf);
        }
    }

    int store(int i, const field &f, long lineno, int col)
    {
        double x = 0;
        text_column &tc = text[(size_t) i];
        if (!tc.on && plain_value(f, lay.decimal_comma, &x)) {
            d->Z[i][rows] = x;
            return 0;
        }
        if (tc.on && is_na_code(f.text) && !(f.quoted && !f.text.empty())) {
            d->Z[i][rows] = NAN;
            return 0;
        }
        if (!tc.on) to_text(i, f, lineno, col);
        d->Z[i][rows] = tc.code(f.text);
        return 0;
    }

    // One row of lay.ncols fields: its label and its values.
    int store_row(const std::vector<field> &f, long lineno)
    {
        int off = lay.obscol ? 1 : 0;
        if (off) {
            labels.kept = true;
            labels.row_code.push_back(labels.code(f[0].text));
            std::string_view lab = sikvo_text::utf8_prefix(f[0].text, OBSLEN - 1);
            int err = sikvo_data::markers_set(d->S, d->n, rows, lab);
            if (err) return err;
        }
        for (int k = 0; k + off < lay.ncols; k++) {
            int err = store(k + 1, f[(size_t) (k + off)], lineno, k + off + 1);
            if (err) return err;
        }
        rows++;
        return 0;
    }
};

// A row with fewer fields than the header gets empty (missing) ones, and
// is counted for the notes; one with more is an error.
int fit_fields(parse_state &ps, std::vector<field> &f, long lineno)
{
    if ((int) f.size() > ps.lay.ncols) {
        char msg[128];
        snprintf(msg, sizeof msg, "found %d fields, expected %d", (int) f.size(), ps.lay.ncols);
        return ps.fail(lineno, ps.lay.ncols + 1, msg);
    }
    if ((int) f.size() < ps.lay.ncols) {
        if (ps.short_rows++ == 0) ps.first_short = lineno;
        f.resize((size_t) ps.lay.ncols, field{std::string_view(), false});
    }
    return 0;
}

int parse_rows(parse_state &ps, long maxrows)
{
    line_reader rd(ps.source());
    std::string_view line, more;
    std::vector<field> f;
    std::string scratch, record;
    long lineno = 0;
    bool first = true;
    while (rd.next(line)) {
        lineno++;
        if (blank_or_comment(line)) continue;
        long start = lineno;
        int qcol = split_line(line, ps.lay.delim, f, scratch);
        // a quoted field may hold line ends: the row goes on
        if (qcol) {
            record.assign(line);
            while (qcol && rd.next(more)) {
                lineno++;
                record += '\n';
                record += more;
                qcol = split_line(record, ps.lay.delim, f, scratch);
            }
            line = record;
        }
        if (qcol) return ps.fail(start, qcol, "unterminated quoted field");
        if (first && ps.lay.header) {
            first = false;
            continue;
        }
        first = false;
        int err = fit_fields(ps, f, start);
        if (err) return err;
        if (ps.rows >= maxrows) return ps.fail(start, 1, "more rows than lines");
        err = ps.store_row(f, start);
        if (err) return err;
    }
    if (rd.failed()) {
        sikvo_errmsg_sprintf("%s: the file is damaged (compressed data end early)", ps.fname);
        return ERR_FILE_OPEN;
    }
    if (ps.rows == 0) {
        sikvo_errmsg_sprintf("%s: no data rows found", ps.fname);
        return ERR_BAD_DATA;
    }
    return 0;
}

// A plain (not compressed) file read a piece at a time into a buffer of
// the thread that reads it, so that the process holds little more than
// the values. (Mapping the file costs more: on a fault the kernel maps the
// page cache in whole runs of up to 2 MB, so that pages handed back get
// mapped again by the faults of neighbouring pieces and the process ends
// up holding most of the file; mapping each piece on its own makes the
// threads queue for the lock of the address space.)
class piece_file {
public:
    explicit piece_file(const char *fname) : fd_(open(fname, O_RDONLY | O_CLOEXEC))
    {
        struct stat st;
        unsigned char magic[2] = {0, 0};
        bool plain = fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                     !(pread(fd_, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b);
        if (plain) size_ = (size_t) st.st_size;
    }
    ~piece_file()
    {
        if (fd_ >= 0) close(fd_);
        // the calling thread's buffer goes too (the others' go with them)
        std::vector<char>().swap(buffer());
    }
    piece_file(const piece_file &) = delete;
    piece_file &operator=(const piece_file &) = delete;

    bool ok() const { return size_ > 0; }
    size_t size() const { return size_; }

    // Calls f on bytes [from, to) of the file; false when they cannot be
    // read.
    template <class F>
    bool with_range(size_t from, size_t to, F &&f) const
    {
        std::vector<char> &buf = buffer();
        if (buf.size() < to - from) buf.resize(to - from);
        size_t got = 0;
        while (got < to - from) {
            ssize_t k = pread(fd_, buf.data() + got, to - from - got, (off_t) (from + got));
            if (k <= 0) return false;
            got += (size_t) k;
        }
        f(std::string_view(buf.data(), to - from));
        return true;
    }

    // Calls f on the lines that start inside bytes [a, b) of the body of
    // the file (the part from byte body on, which starts at a line start).
    template <class F>
    bool with_lines(size_t body, size_t a, size_t b, F &&f) const
    {
        for (size_t extra = 16u << 10;; extra *= 4) {
            const size_t lo = a > body ? a - 1 : a, hi = std::min(size_, b + extra);
            bool whole = true;
            bool read = with_range(lo, hi, [&](std::string_view t) {
                size_t start = 0;
                if (a > body) {
                    const void *nl = memchr(t.data(), '\n', b - lo);
                    if (nl == nullptr) return;   // no line starts here
                    start = (size_t) ((const char *) nl - t.data()) + 1;
                }
                size_t end = t.size();
                if (b < size_) {
                    const char *nl = (const char *) memchr(t.data() + (b - 1 - lo), '\n', hi - (b - 1));
                    if (nl == nullptr && hi < size_) {
                        whole = false;
                        return;
                    }
                    if (nl != nullptr) end = (size_t) (nl - t.data()) + 1;
                }
                f(t.substr(start, end - start));
            });
            if (!read) return false;
            if (whole) return true;
        }
    }

private:
    static std::vector<char> &buffer()
    {
        thread_local std::vector<char> buf;
        return buf;
    }

    int fd_;
    size_t size_ = 0;
};

// Calls f on each line of text (without its end) until f returns false;
// returns the text after the line where f stopped.
template <class F>
std::string_view each_line(std::string_view text, F &&f)
{
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = (nl == std::string_view::npos) ? std::string_view() : text.substr(nl + 1);
        strip_line_end(line);
        if (!f(line)) break;
    }
    return text;
}

// Runs f(j) for j = 0 ... n-1 on all the threads that can be had, each
// thread taking the next piece nobody has taken yet.
template <class F>
void each_piece(size_t n, F &&f)
{
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < n;) f(j);
    };
    const size_t threads = std::min<size_t>(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 32), n);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; t++) {
        try {
            pool.emplace_back(worker);
        } catch (...) {
            break;
        }
    }
    worker();
    for (std::thread &t : pool) t.join();
}

long count_data_lines(std::string_view text)
{
    long n = 0;
    each_line(text, [&n](std::string_view line) {
        if (!blank_or_comment(line)) n++;
        return true;
    });
    return n;
}

long count_rows(std::string_view text)
{
    long n = csv_scan::count_plain_lines(text);
    return n >= 0 ? n : count_data_lines(text);
}

// The cells of one piece that are text, coded per series in the order
// met (the series' value is the code). The pieces' codes are merged in
// file order afterwards, which gives each text the code a reading row by
// row gives it.
struct piece_texts {
    struct series_texts {
        word_codes codes;
        std::vector<int> file_codes;  // the file's code of each of codes' words, once merged
        long cells = 0;               // text cells
        long nan_numbers = 0;         // numbers that read as NaN without being missing codes
    };
    std::vector<series_texts> series;   // by series index, grown when needed
    // The first column's texts when it holds the labels. Labels that repeat
    // are coded the same way into the rows' label codes (label_rows, of all
    // pieces), to stay codes until it is known whether they are labels;
    // labels that look unique go straight into the dataset's labels S,
    // which then holds them whole or sends the file to the one-thread
    // reader.
    word_codes labels;
    std::vector<int> label_file_codes;
    int *label_rows = nullptr;
    std::optional<sikvo_data::marker_writer> S;

    bool label(long row, std::string_view text)
    {
        if (label_rows != nullptr) {
            label_rows[row] = labels.code(text);
            return true;
        }
        if (text.size() > OBSLEN - 1) return false;
        return S->put((int) row, text);
    }

    series_texts &of(int i)
    {
        if (series.size() <= (size_t) i) series.resize((size_t) i + 1);
        return series[(size_t) i];
    }
    const series_texts *find(int i) const
    {
        return (size_t) i < series.size() ? &series[(size_t) i] : nullptr;
    }
};

// A cell's value, or with pt its text's code.
bool cell_value(const field &f, const csv_layout &lay, int i, piece_texts *pt, double *x)
{
    if (plain_value(f, lay.decimal_comma, x)) {
        // "NAN" is a number to the parser but not missing: where the series
        // is text, it is a text
        if (pt != nullptr && std::isnan(*x) && !is_na_code(f.text)) pt->of(i).nan_numbers++;
        return true;
    }
    if (pt == nullptr) return false;
    piece_texts::series_texts &st = pt->of(i);
    *x = st.codes.code(f.text);
    st.cells++;
    return true;
}

// A line without quotes, split in place; false when it does not hold
// ncols fields of numbers, missing codes or (with pt) texts.
bool parse_unquoted(std::string_view line, const csv_layout &lay, dataset_record *d, long row,
                    piece_texts *pt)
{
    int off = lay.obscol ? 1 : 0, col = 0;
    size_t pos = 0;
    while (true) {
        size_t e = line.find(lay.delim, pos);
        std::string_view text = trim(line.substr(pos, e == std::string_view::npos ? e : e - pos));
        if (col >= lay.ncols) return false;
        if (col < off) {
            if (!pt->label(row, text)) return false;
        } else {
            double x = 0;
            if (!cell_value(field{text, false}, lay, col - off + 1, pt, &x)) return false;
            d->Z[col - off + 1][row] = x;
        }
        col++;
        if (e == std::string_view::npos) break;
        pos = e + 1;
    }
    return col == lay.ncols;
}

// The same for any line, through the full splitter.
bool parse_split(std::string_view line, const csv_layout &lay, dataset_record *d, long row,
                 std::vector<field> &f, std::string &scratch, piece_texts *pt)
{
    if (split_line(line, lay.delim, f, scratch) != 0 || (int) f.size() != lay.ncols) return false;
    int off = lay.obscol ? 1 : 0;
    if (off && !pt->label(row, f[0].text)) return false;
    for (int k = off; k < lay.ncols; k++) {
        double x = 0;
        if (!cell_value(f[(size_t) k], lay, k - off + 1, pt, &x)) return false;
        d->Z[k - off + 1][row] = x;
    }
    return true;
}

bool field_blank(char c, char delim)
{
    return (c == ' ' || c == '\t') && c != delim;
}

// A line of numbers read in place from p: on success the values are
// stored, p moves past the line end and true comes back; false leaves the
// line to parse_unquoted.
bool plain_row(const char *&p, const char *end, const csv_layout &lay, dataset_record *d, long row,
               piece_texts *pt)
{
    const char delim = lay.delim;
    const int off = lay.obscol ? 1 : 0;
    const char *q = p;
    // a line that may be blank or a comment is not this road's
    if (*q == ' ' || *q == '\t' || *q == '#' || *q == '\r' || *q == '\n') return false;
    for (int col = 0; col < lay.ncols; col++) {
        while (q < end && field_blank(*q, delim)) q++;
        if (col < off) {
            const char *e = q;
            while (e < end && *e != delim && *e != '\n') e++;
            const char *f = e;
            while (f > q && field_blank(f[-1], delim)) f--;
            if (!pt->label(row, std::string_view(q, (size_t) (f - q)))) return false;
            q = e;
        } else {
            double x = 0;
            q = csv_scan::plain_number(q, end, &x);
            if (q == nullptr) return false;
            while (q < end && field_blank(*q, delim)) q++;
            d->Z[col - off + 1][row] = x;
        }
        if (col + 1 < lay.ncols) {
            if (q >= end || *q != delim) return false;
            q++;
        }
    }
    if (q < end && *q == '\r' && (q + 1 == end || q[1] == '\n')) q++;
    if (q < end && *q != '\n') return false;
    p = (q < end) ? q + 1 : q;
    return true;
}

// Parses a piece without quotes, reading plain numbers in place; any
// other line goes through parse_unquoted.
bool parse_plain(const csv_layout &lay, dataset_record *d, std::string_view text, long &row,
                 const std::atomic<bool> &stop, piece_texts *pt)
{
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (plain_row(p, end, lay, d, row, pt)) {
            row++;
            continue;
        }
        const char *nl = (const char *) memchr(p, '\n', (size_t) (end - p));
        std::string_view line(p, (size_t) ((nl ? nl : end) - p));
        p = nl ? nl + 1 : end;
        strip_line_end(line);
        if (blank_or_comment(line)) continue;
        if (!parse_unquoted(line, lay, d, row, pt)) return false;
        row++;
    }
    return true;
}

// Parses the rows of one piece into the series from row on; false on
// anything the one-thread reader must see (a bad line, or text where pt
// is null).
bool parse_piece(const csv_layout &lay, dataset_record *d, std::string_view text, long &row,
                 const std::atomic<bool> &stop, piece_texts *pt)
{
    bool fast = lay.delim != ' ';
    if (fast && !lay.decimal_comma && g_extra_na.empty() && !csv_scan::holds(text, '"')) {
        return parse_plain(lay, d, text, row, stop, pt);
    }
    std::vector<field> f;
    std::string scratch;
    bool ok = true;
    each_line(text, [&](std::string_view line) {
        if (blank_or_comment(line)) return true;
        if (stop.load(std::memory_order_relaxed)) return ok = false;
        bool quoted = line.find('"') != std::string_view::npos;
        ok = (fast && !quoted) ? parse_unquoted(line, lay, d, row, pt)
                               : parse_split(line, lay, d, row, f, scratch, pt);
        row++;
        return ok;
    });
    return ok;
}

// Drops the header line from the front of the text.
std::string_view skip_header(std::string_view text)
{
    return each_line(text, [](std::string_view line) { return blank_or_comment(line); });
}

// Shrinks the arrays to the rows read.
void fit_rows(dataset_record *d, int rows)
{
    for (int i = 0; i < d->v; i++) {
        double *x = (double *) realloc(d->Z[i], (size_t) std::max(rows, 1) * sizeof(double));
        if (x) d->Z[i] = x;
    }
    if (d->S) {
        char **S = sikvo_data::markers_resize(d->S, d->n, rows);
        if (S) d->S = S;
    }
    d->n = rows;
}

// Rewrites "1990Q1", "1990M01", "1990.1" as "1990:1" and "1990:01", and
// the "1990-Q1", "1990-S1" and "1990-01" of web services likewise.
bool digit(char c)
{
    return c >= '0' && c <= '9';
}

bool year_dash(const std::string &s)
{
    return s.size() > 5 && s[4] == '-' && std::all_of(s.begin(), s.begin() + 4, digit);
}

// "1990-S1" and "1990-S2": half years.
bool half_year(const std::string &s)
{
    return year_dash(s) && s.size() == 7 && s[5] == 'S' && (s[6] == '1' || s[6] == '2');
}

std::string normal_label(const char *s)
{
    std::string out(s);
    if (year_dash(out) && (out[5] == 'Q' || out[5] == 'q')) {
        out.erase(4, 1);
    } else if (half_year(out)) {
        out = out.substr(0, 4) + ":" + out.substr(6);
    } else if (year_dash(out) && out.size() == 7 && digit(out[5]) && digit(out[6])) {
        out[4] = ':';
    }
    for (char &c : out) {
        if (c == 'Q' || c == 'q' || c == 'M' || c == 'm' || c == '.') c = ':';
    }
    return out;
}

// Tries the observation labels as dates of one frequency: the dataset
// takes the structure when every label matches.
bool labels_are_dates(dataset_record *d)
{
    std::string first = normal_label(d->S[0]);
    std::vector<int> pds;
    long e0 = get_epoch_day(d->S[0]);
    if (e0 > 0) {
        pds = {7, 5, 6, 52};
    } else if (half_year(d->S[0])) {
        pds = {2};
    } else if (first.find(':') != std::string::npos) {
        size_t minor = first.size() - first.find(':') - 1;
        pds = (minor == 1) ? std::vector<int>{4} : std::vector<int>{12};
    } else {
        char *end = nullptr;
        long y = strtol(first.c_str(), &end, 10);
        if (*end != '\0' || y < 1000 || y > 3000) return false;
        pds = {1};
    }
    for (int pd : pds) {
        dataset_record trial = *d;
        trial.markers = 0;
        trial.S = nullptr;
        if (simple_set_obs(&trial, pd, first.c_str(), OPT_T) != 0) continue;
        bool all = true;
        for (int t = 0; t < d->n && all; t++) {
            std::string lab = normal_label(d->S[t]);
            if (e0 > 0) {
                all = dateton(d->S[t], &trial) == t;
            } else {
                all = dateton(lab.c_str(), &trial) == t;
            }
        }
        if (all) {
            d->pd = trial.pd;
            d->sd0 = trial.sd0;
            d->structure = trial.structure;
            memcpy(d->stobs, trial.stobs, OBSLEN);
            memcpy(d->endobs, trial.endobs, OBSLEN);
            return true;
        }
    }
    return false;
}

void set_observation_info(dataset_record *d)
{
    d->t1 = 0;
    d->t2 = d->n - 1;
    if (d->S == nullptr) {
        dataset_obs_info_default(d);
        return;
    }
    if (labels_are_dates(d)) {
        dataset_destroy_obs_markers(d);
        return;
    }
    bool dated = true;
    for (int t = 0; t < d->n && dated; t++) dated = get_epoch_day(d->S[t]) > 0;
    dataset_obs_info_default(d);
    d->markers = dated ? 2 : 1;
}

// The dataset the rows go into, with the columns' names.
dataset_record *new_csv_dataset(const parse_state &ps, long rows)
{
    int off = ps.lay.obscol ? 1 : 0, nser = ps.lay.ncols - off;
    dataset_record *d = create_new_dataset(nser + 1, (int) std::max(rows, 1L), ps.lay.obscol);
    if (d == nullptr) return nullptr;
    // A name given before gets the first free suffix "_1", "_2"...; the
    // names taken and the last suffix of each name are kept, so that
    // thousands of columns of one name do not look at every column again.
    std::unordered_set<std::string> taken = {"const"};
    std::unordered_map<std::string, int> last_suffix;
    for (int k = 0; k < nser; k++) {
        std::string name = ps.lay.names[(size_t) (k + off)];
        if (!name.empty() && taken.count(name) > 0) {
            int &suffix = last_suffix[name];
            std::string cand;
            do {
                cand = fit_name(name, "_" + std::to_string(++suffix));
            } while (taken.count(cand) > 0);
            name = cand;
        }
        snprintf(d->varname[k + 1], VNAMELEN, "%s", name.c_str());
        taken.insert(d->varname[k + 1]);
    }
    return d;
}

// The dataset for the fast reader: the arrays are left unfilled, for the
// threads that parse the rows to write (and so to touch first).
dataset_record *new_unfilled_dataset(const parse_state &ps, long rows)
{
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> d(new_csv_dataset(ps, 1), destroy_dataset);
    if (!d) return nullptr;
    dataset_destroy_obs_markers(d.get());
    for (int i = 0; i < d->v; i++) {
        free(d->Z[i]);
        d->Z[i] = (double *) malloc((size_t) rows * sizeof(double));
        if (d->Z[i] == nullptr) return nullptr;
    }
    d->n = (int) rows;
    dataset_obs_info_default(d.get());
    return d.release();
}

// Where the rows start: after the header and the blank or comment lines
// before it.
bool body_offset(const piece_file &mf, size_t &body)
{
    for (size_t look = 1u << 20;; look *= 4) {
        look = std::min(look, mf.size());
        bool sure = false;
        bool read = mf.with_range(0, look, [&](std::string_view t) {
            std::string_view rest = skip_header(t);
            // the header line is whole unless it runs to the end of what was read
            sure = look == mf.size() || !rest.empty() || t.back() == '\n';
            body = rest.empty() ? t.size() : (size_t) (rest.data() - t.data());
        });
        if (!read) return false;
        if (sure) return true;
    }
}

// The first piece where series i has a text (npieces when none), or -1
// when the series holds numbers beside its texts: which of those become
// texts depends on where its first text stands, which is the one-thread
// reader's to follow.
long first_text_piece(const dataset_record *d, int i, const std::vector<piece_texts> &texts,
                      const std::vector<long> &first)
{
    const size_t npieces = texts.size();
    size_t first_piece = npieces;
    for (size_t j = npieces; j-- > 0;) {
        const piece_texts::series_texts *st = texts[j].find(i);
        if (st != nullptr && st->cells > 0) first_piece = j;
    }
    if (first_piece == npieces) return (long) npieces;
    std::atomic<bool> numbers{false};
    each_piece(npieces, [&](size_t j) {
        const piece_texts::series_texts *st = texts[j].find(i);
        long missing = 0;
        for (long t = first[j]; t < first[j + 1]; t++) missing += na(d->Z[i][t]);
        long text_cells = st != nullptr ? st->cells : 0, nan_numbers = st != nullptr ? st->nan_numbers : 0;
        if (first[j + 1] - first[j] - missing != text_cells || nan_numbers > 0) numbers = true;
    });
    return numbers ? -1 : (long) first_piece;
}

// Series i's cells from the codes of their pieces to the file's codes,
// which the pieces' words were merged into in file order.
void merge_piece_texts(parse_state &ps, dataset_record *d, int i, const std::vector<piece_texts> &texts,
                       const std::vector<long> &first)
{
    text_column &tc = ps.text[(size_t) i];
    each_piece(texts.size(), [&](size_t j) {
        const piece_texts::series_texts *st = texts[j].find(i);
        if (st == nullptr || st->file_codes.empty()) return;
        for (long t = first[j]; t < first[j + 1]; t++) {
            double &x = d->Z[i][t];
            if (!na(x)) x = st->file_codes[(size_t) x - 1];
        }
    });
    tc.on = true;
    tc.first_text = tc.strs.front();
    tc.first_col = i + (ps.lay.obscol ? 1 : 0);
    // the line of the first text is told only of series that also hold
    // numbers, which this reader leaves to the one-thread reader
    tc.first_line = 0;
}

// Whether the labels of the first piece (rows lines of it) repeat: then the
// labels are likely a category, cheaper kept as codes than as texts.
template <class Piece>
bool labels_repeat(Piece &&piece, long rows, char delim)
{
    std::unordered_set<std::string> seen;
    long n = 0;
    bool ok = piece(0, [&](std::string_view t) {
        each_line(t, [&](std::string_view line) {
            if (blank_or_comment(line)) return true;
            std::vector<field> f;
            std::string scratch;
            if (split_line(line, delim, f, scratch) == 0 && !f.empty()) seen.emplace(f[0].text);
            return ++n < std::min(rows, 1000L);
        });
    });
    return ok && n > 0 && (long) seen.size() * 2 <= n;
}

// The words a piece coded on its own coded again in the file's tables
// (the series' texts, the labels), taken in file order so that each word
// gets the code a row-by-row read gives it; the piece keeps only the file's
// code of each of its words, so that the pieces do not hold every word
// they met until all are parsed.
void merge_piece_words(piece_texts &pt, std::vector<word_codes> &text, word_codes &labels)
{
    auto to_file = [](word_codes &own, word_codes &file, std::vector<int> &file_codes) {
        file_codes.reserve(own.size());
        for (size_t k = 0; k < own.size(); k++) file_codes.push_back(file.code(own.word(k)));
        own.clear();
    };
    for (size_t i = 0; i < pt.series.size(); i++) {
        to_file(pt.series[i].codes, text[i], pt.series[i].file_codes);
    }
    to_file(pt.labels, labels, pt.label_file_codes);
}

// The words of a file's table, in their order, as the strings the dataset
// keeps. Only the strings: once the pieces are merged nothing is coded
// again, and an index of millions of words would cost more than they do.
void take_words(word_codes &from, string_codes &to)
{
    to.strs.reserve(from.size());
    for (size_t k = 0; k < from.size(); k++) to.strs.emplace_back(from.word(k));
    from.clear();
}

// Calls f(j) for the pieces j = 0, 1, ... in that order, each as soon as it
// and every piece before it are done, on the thread that finished the last
// of them; the other threads go on parsing meanwhile.
template <class F>
class in_file_order {
public:
    in_file_order(size_t n, F f) : done_(n, 0), f_(std::move(f)) {}

    // Piece j is parsed (called once for each, from any thread).
    void done(size_t j)
    {
        std::unique_lock<std::mutex> hold(lock_);
        done_[j] = 1;
        if (busy_) return;   // the thread at work takes it in its turn
        busy_ = true;
        while (next_ < done_.size() && done_[next_]) {
            size_t k = next_++;
            hold.unlock();
            f_(k);
            hold.lock();
        }
        busy_ = false;
    }

private:
    std::mutex lock_;
    std::vector<char> done_;
    size_t next_ = 0;
    bool busy_ = false;
    F f_;
};

// The rows' label codes from those of their pieces to the file's.
void merge_piece_labels(parse_state &ps, const std::vector<piece_texts> &texts, const std::vector<long> &first,
                        std::vector<int> &label_rows)
{
    label_column &lc = ps.labels;
    each_piece(texts.size(), [&](size_t j) {
        const std::vector<int> &file_codes = texts[j].label_file_codes;
        for (long t = first[j]; t < first[j + 1]; t++) {
            label_rows[(size_t) t] = file_codes[(size_t) label_rows[(size_t) t] - 1];
        }
    });
    lc.row_code.swap(label_rows);
    lc.kept = true;
}

// The fast reader for plain files of numbers: counts the rows, then parses
// them, on all threads, each taking pieces of 256 kB in turn. Null when
// the file needs the one-thread reader.
dataset_record *read_pieces(parse_state &ps)
{
    // a byte-order mark before the first row is the one-thread reader's
    if (ps.bom && !ps.lay.header) return nullptr;
    piece_file mf(ps.source());
    if (!mf.ok()) return nullptr;
    size_t body = 0;
    if (ps.lay.header && !body_offset(mf, body)) return nullptr;
    const size_t PIECE = 256u << 10;
    const size_t npieces = std::max<size_t>(1, (mf.size() - body + PIECE - 1) / PIECE);
    auto piece = [&](size_t j, auto &&f) {
        return mf.with_lines(body, body + j * PIECE, std::min(mf.size(), body + (j + 1) * PIECE), f);
    };
    std::vector<long> first(npieces + 1, 0);
    std::atomic<bool> bad{false};
    each_piece(npieces, [&](size_t j) {
        if (!piece(j, [&](std::string_view t) { first[j + 1] = count_rows(t); })) bad = true;
    });
    for (size_t j = 0; j < npieces; j++) first[j + 1] += first[j];
    if (bad || first.back() == 0 || first.back() > INT_MAX) return nullptr;
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> d(new_unfilled_dataset(ps, first.back()),
                                                                  destroy_dataset);
    if (!d) return nullptr;
    std::vector<piece_texts> texts(npieces);
    const bool coded = ps.lay.obscol && labels_repeat(piece, first[1] - first[0], ps.lay.delim);
    std::vector<int> label_rows(coded ? (size_t) first.back() : 0);
    if (ps.lay.obscol && !coded && dataset_allocate_obs_markers(d.get()) != 0) return nullptr;
    for (piece_texts &pt : texts) {
        pt.label_rows = coded ? label_rows.data() : nullptr;
        if (d->S != nullptr) pt.S.emplace(d->S);
    }
    std::vector<word_codes> text((size_t) d->v);
    word_codes labels;
    in_file_order merge(npieces, [&](size_t j) { merge_piece_words(texts[j], text, labels); });
    each_piece(npieces, [&](size_t j) {
        std::fill(d->Z[0] + first[j], d->Z[0] + first[j + 1], 1.0);
        long row = first[j];
        bool ok = !bad.load(std::memory_order_relaxed) && piece(j, [&](std::string_view t) {
            if (!parse_piece(ps.lay, d.get(), t, row, bad, &texts[j])) row = -1;
        });
        if (!ok || row != first[j + 1]) {
            bad = true;
        } else {
            merge.done(j);
        }
    });
    if (bad) return nullptr;
    std::vector<long> text_from((size_t) d->v, (long) npieces);
    for (int i = 1; i < d->v; i++) {
        text_from[(size_t) i] = first_text_piece(d.get(), i, texts, first);
        if (text_from[(size_t) i] < 0) return nullptr;
    }
    ps.text.resize((size_t) d->v);
    for (int i = 1; i < d->v; i++) take_words(text[(size_t) i], ps.text[(size_t) i]);
    take_words(labels, ps.labels);
    for (int i = 1; i < d->v; i++) {
        if (text_from[(size_t) i] < (long) npieces) merge_piece_texts(ps, d.get(), i, texts, first);
    }
    if (coded) merge_piece_labels(ps, texts, first, label_rows);
    ps.rows = (int) first.back();
    return d.release();
}

// The start of a cell's text for a note.
std::string quoted_cell(std::string_view s)
{
    std::string utf8 = sikvo_text::as_utf8(s);
    std::string_view cut = sikvo_text::utf8_prefix(utf8, 40);
    return "\"" + std::string(cut) + (cut.size() < utf8.size() ? "...\"" : "\"");
}

// A text column whose cells are numbers but for a few (one in ten at
// most) is numeric, the few missing. The notes tell either way.
void settle_text_column(parse_state &ps, int i, std::vector<std::string> &text_only)
{
    text_column &tc = ps.text[(size_t) i];
    dataset_record *d = ps.d;
    std::vector<double> value(tc.strs.size(), NAN);
    for (size_t k = 0; k < tc.strs.size(); k++) {
        double x = 0;
        if (parse_number(tc.strs[k], ps.lay.decimal_comma, &x)) value[k] = x;
    }
    long cells = 0, stray = 0;
    for (int t = 0; t < d->n; t++) {
        if (na(d->Z[i][t])) continue;
        cells++;
        if (na(value[(size_t) d->Z[i][t] - 1])) stray++;
    }
    char where[128];
    snprintf(where, sizeof where, "the first at %s %ld, column %d: ", ps.row_word, tc.first_line, tc.first_col);
    std::string first = where + quoted_cell(tc.first_text);
    char msg[256];
    if (stray < cells && stray * 10 <= cells) {
        for (int t = 0; t < d->n; t++) {
            if (!na(d->Z[i][t])) d->Z[i][t] = value[(size_t) d->Z[i][t] - 1];
        }
        tc.on = false;
        snprintf(msg, sizeof msg, "series '%s' is numeric: %ld %s that %s not a number %s read as missing (%s)",
                 d->varname[i], stray, stray == 1 ? "cell" : "cells", stray == 1 ? "is" : "are",
                 stray == 1 ? "was" : "were", first.c_str());
        ps.notes.emplace_back(msg);
    } else if (stray < cells) {
        snprintf(msg, sizeof msg, "series '%s' is kept as text: %ld of its %ld cells are not numbers (%s)",
                 d->varname[i], stray, cells, first.c_str());
        ps.notes.emplace_back(msg);
    } else {
        text_only.emplace_back(d->varname[i]);
    }
}

// Text that is not UTF-8 is read as Windows-1252; true when some was.
bool settle_encoding(parse_state &ps)
{
    bool converted = ps.lay.head_cp1252;
    auto fix = [&converted](std::string &s) {
        if (sikvo_text::is_utf8(s)) return;
        s = sikvo_text::cp1252_to_utf8(s);
        converted = true;
    };
    for (text_column &tc : ps.text) {
        if (tc.on) std::for_each(tc.strs.begin(), tc.strs.end(), fix);
    }
    std::for_each(ps.labels.strs.begin(), ps.labels.strs.end(), fix);
    return converted;
}

// Whether no two labels are the same, told from their hashes in order,
// which takes less room and time than looking every label up. Two labels
// of one hash are most often the same text; when they are not, the texts
// themselves are sorted.
bool labels_unique(const dataset_record *d)
{
    auto hash = [d](int t) { return std::hash<std::string_view>{}(d->S[t]); };
    std::vector<size_t> h((size_t) d->n);
    for (int t = 0; t < d->n; t++) h[(size_t) t] = hash(t);
    std::sort(h.begin(), h.end());
    auto met = std::adjacent_find(h.begin(), h.end());
    if (met == h.end()) return true;
    const size_t key = *met;
    std::vector<size_t>().swap(h);
    std::vector<int> rows;
    for (int t = 0; t < d->n; t++) {
        if (hash(t) == key) rows.push_back(t);
    }
    for (size_t i = 0; i < rows.size(); i++) {
        for (size_t j = i + 1; j < rows.size(); j++) {
            if (strcmp(d->S[rows[i]], d->S[rows[j]]) == 0) return false;
        }
    }
    std::vector<const char *> texts(d->S, d->S + d->n);
    auto less = [](const char *a, const char *b) { return strcmp(a, b) < 0; };
    std::sort(texts.begin(), texts.end(), less);
    auto equal = [](const char *a, const char *b) { return strcmp(a, b) == 0; };
    return std::adjacent_find(texts.begin(), texts.end(), equal) == texts.end();
}

bool labels_utf8(const dataset_record *d)
{
    for (int t = 0; t < d->n; t++) {
        if (!sikvo_text::is_utf8(d->S[t])) return false;
    }
    return true;
}

// The first column's texts, whole, when the fast reader left them in the
// labels (which held every one).
void gather_labels(parse_state &ps)
{
    label_column &lc = ps.labels;
    const dataset_record *d = ps.d;
    if (lc.kept || d->S == nullptr) return;
    lc.kept = true;
    const bool unique = labels_unique(d);
    if (unique && labels_utf8(d)) {
        lc.in_markers = true;
        return;
    }
    lc.row_code.resize((size_t) d->n);
    if (unique) {
        // each row its own text, in the rows' order: no lookup needed
        lc.strs.reserve((size_t) d->n);
        for (int t = 0; t < d->n; t++) {
            lc.strs.emplace_back(d->S[t]);
            lc.row_code[(size_t) t] = t + 1;
        }
        return;
    }
    lc.codes.reserve((size_t) d->n);
    for (int t = 0; t < d->n; t++) lc.row_code[(size_t) t] = lc.code(d->S[t]);
}

// Calls f on each distinct text of the first column.
template <class F>
void each_label_text(const parse_state &ps, F &&f)
{
    if (ps.labels.in_markers) {
        for (int t = 0; t < ps.d->n; t++) f(std::string_view(ps.d->S[t]));
    } else {
        for (const std::string &s : ps.labels.strs) f(std::string_view(s));
    }
}

// The first column as series 1: numbers when all its texts are, else
// strings; missing codes are missing.
int labels_to_series(parse_state &ps, bool numbers)
{
    dataset_record *d = ps.d;
    const label_column &lc = ps.labels;
    int err = dataset_add_series(d, 1);
    if (err) return err;
    int v = d->v - 1;
    // Each distinct text is read once. The labels' codes follow the rows'
    // order of first use, so the series' string codes, given in that order
    // with missing codes left out, are the ones row-by-row coding gives.
    string_codes codes;
    std::vector<double> value;
    value.reserve(lc.in_markers ? (size_t) d->n : lc.strs.size());
    each_label_text(ps, [&](std::string_view s) {
        double x = NAN;
        if (is_na_code(s)) {
            // missing
        } else if (numbers) {
            parse_number(s, ps.lay.decimal_comma, &x);
        } else {
            x = codes.code(s);
        }
        value.push_back(x);
    });
    for (int t = 0; t < d->n; t++) {
        d->Z[v][t] = value[lc.in_markers ? (size_t) t : (size_t) lc.row_code[(size_t) t] - 1];
    }
    if (!numbers && !codes.strs.empty()) {
        series_table *st = codes.table();
        if (st == nullptr) return ERR_NO_MEMORY;
        series_set_string_table(d, v, st);
    }
    char name[VNAMELEN];
    snprintf(name, sizeof name, "%s", ps.lay.names[0].c_str());
    make_varname_unique(name, v, d);
    snprintf(d->varname[v], VNAMELEN, "%s", name);
    if (!ps.lay.labels.empty() && !ps.lay.labels[0].empty()) series_set_label(d, v, ps.lay.labels[0].c_str());
    // the file's first column comes first
    std::rotate(d->Z + 1, d->Z + v, d->Z + v + 1);
    std::rotate(d->varname + 1, d->varname + v, d->varname + v + 1);
    std::rotate(d->varinfo + 1, d->varinfo + v, d->varinfo + v + 1);
    dataset_destroy_obs_markers(d);
    return 0;
}

// The first column stays the observation labels when they are dates, or
// unique and short enough to hold whole; otherwise, and when they are
// numbers under a header other than "obs", it becomes a series.
int settle_labels(parse_state &ps)
{
    dataset_record *d = ps.d;
    if (!ps.lay.obscol) return 0;
    label_column &lc = ps.labels;
    // the texts are all found: only they and the rows' codes are read from
    // here on, and the labels need room beside them
    decltype(lc.codes)().swap(lc.codes);
    bool too_long = false, numbers = true;
    each_label_text(ps, [&](std::string_view s) {
        too_long = too_long || s.size() > OBSLEN - 1;
        numbers = numbers && numeric_or_na(s, ps.lay.decimal_comma);
    });
    bool repeated = !lc.in_markers && lc.strs.size() < (size_t) d->n;
    // Repeated labels are no dates (each date names its own observation):
    // they become a series without being written out as labels first.
    if (!too_long && !repeated) {
        // the fast reader left the labels as codes only
        if (d->S == nullptr && dataset_allocate_obs_markers(d) != 0) return ERR_NO_MEMORY;
        for (int t = 0; !lc.in_markers && t < d->n; t++) {
            const std::string &s = lc.strs[(size_t) lc.row_code[(size_t) t] - 1];
            int err = sikvo_data::markers_set(d->S, d->n, t, s);
            if (err) return err;
        }
        if (labels_are_dates(d)) return 0;
        std::string head = ps.lay.head0;
        for (char &c : head) c = (char) g_ascii_tolower(c);
        if (!numbers || head.empty() || head == "obs") return 0;
    }
    char too_long_why[64];
    snprintf(too_long_why, sizeof too_long_why, "some are longer than the %d bytes a label holds", OBSLEN - 1);
    const char *why = too_long ? too_long_why : repeated ? "they are not unique" : "they are numbers";
    char msg[256];
    snprintf(msg, sizeof msg, "the first column is series '%s', not observation labels (%s)",
             ps.lay.names[0].c_str(), why);
    ps.notes.emplace_back(msg);
    return labels_to_series(ps, numbers);
}

// The arrays cut to the rows read, the text columns settled and given
// their string tables, and the observation structure the labels give.
int finish_dataset(parse_state &ps)
{
    dataset_record *d = ps.d;
    ps.text.resize((size_t) d->v);
    fit_rows(d, ps.rows);
    gather_labels(ps);
    std::vector<std::string> text_only;
    for (int i = 1; i < d->v; i++) {
        if (ps.text[(size_t) i].on) settle_text_column(ps, i, text_only);
    }
    if (settle_encoding(ps)) ps.notes.emplace_back("the text is not UTF-8: it was read as Windows-1252");
    for (int i = 1; i < d->v; i++) {
        int off = ps.lay.obscol ? 1 : 0;
        const std::string &label = ps.lay.labels[(size_t) (i - 1 + off)];
        if (!label.empty()) series_set_label(d, i, label.c_str());
        if (!ps.text[(size_t) i].on) continue;
        series_table *st = ps.text[(size_t) i].table();
        if (st == nullptr) return ERR_NO_MEMORY;
        series_set_string_table(d, i, st);
    }
    if (!text_only.empty()) {
        std::string msg = "read as text: ";
        for (size_t k = 0; k < text_only.size(); k++) msg += (k ? ", " : "") + text_only[k];
        ps.notes.push_back(msg);
    }
    if (ps.short_rows > 0) {
        char msg[160];
        snprintf(msg, sizeof msg, "%ld %s fewer fields than the header (the first at %s %ld): the cells not there are missing",
                 ps.short_rows, ps.short_rows == 1 ? "row has" : "rows have", ps.row_word, ps.first_short);
        ps.notes.emplace_back(msg);
    }
    int err = settle_labels(ps);
    if (err) return err;
    set_observation_info(d);
    return 0;
}

// A converted copy of a file, removed with its holder.
struct temp_copy {
    std::string path;
    temp_copy() = default;
    temp_copy(const temp_copy &) = delete;
    temp_copy &operator=(const temp_copy &) = delete;
    ~temp_copy()
    {
        if (!path.empty()) g_remove(path.c_str());
    }
};

// The file's encoding from its first bytes; a UTF-16 file is read from a
// UTF-8 copy, which copy names, and *path is the file to read.
int utf8_source(const char *fname, temp_copy &copy, const char **path, sikvo_text::encoding *e)
{
    char head[4096];
    int got = 0;
    if (gzFile gz = gzopen(fname, "rb")) {
        got = std::max(0, gzread(gz, head, sizeof head));
        gzclose(gz);
    }
    *e = sikvo_text::sniff_encoding(std::string_view(head, (size_t) got));
    *path = fname;
    if (*e != sikvo_text::encoding::utf16le && *e != sikvo_text::encoding::utf16be) return 0;
    gchar *name = nullptr;
    int fd = g_file_open_tmp("sikvo-XXXXXX.csv", &name, nullptr);
    if (fd < 0) {
        sikvo_errmsg_sprintf("%s: no room for a converted copy", fname);
        return ERR_FILE_OPEN;
    }
    close(fd);
    copy.path = name;
    g_free(name);
    if (!sikvo_text::utf16_file_to_utf8(fname, *e, copy.path.c_str())) return ERR_BAD_DATA;
    *path = copy.path.c_str();
    return 0;
}

// The same for a reading, with the note of the encoding.
int prepare_encoding(parse_state &ps, temp_copy &copy)
{
    sikvo_text::encoding e;
    int err = utf8_source(ps.fname, copy, &ps.path, &e);
    if (err) return err;
    ps.bom = e == sikvo_text::encoding::utf8_bom;
    if (e == sikvo_text::encoding::utf8) return 0;
    std::string note = std::string("the text was read as ") + sikvo_text::encoding_name(e);
    if (e == sikvo_text::encoding::utf16le || e == sikvo_text::encoding::utf16be) note += " and converted to UTF-8";
    ps.notes.push_back(note);
    return 0;
}

int read_csv(const char *fname, sikvo_opt opt, dataset_record **out, PRN *prn)
{
    parse_state ps;
    ps.fname = fname;
    temp_copy copy;
    int err = prepare_encoding(ps, copy);
    if (err) return err;
    err = detect_layout(fname, ps.source(), opt, ps.lay);
    if (err) return err;
    if (ps.lay.ncols - (ps.lay.obscol ? 1 : 0) < 1) {
        sikvo_errmsg_sprintf("%s: no data columns found", fname);
        return ERR_BAD_DATA;
    }
    if (!ps.lay.header) ps.notes.emplace_back("the first row is data: the file has no header");
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> hold(read_pieces(ps), destroy_dataset);
    if (!hold) {
        long lines = count_lines(ps.source());
        if (lines < 0) {
            sikvo_errmsg_sprintf("Couldn't read %s", fname);
            return ERR_FILE_OPEN;
        }
        hold.reset(new_csv_dataset(ps, lines));
        if (!hold) return ERR_NO_MEMORY;
        ps.d = hold.get();
        ps.text.resize((size_t) ps.d->v);
        err = parse_rows(ps, lines);
        if (err) return err;
    }
    ps.d = hold.get();
    err = finish_dataset(ps);
    if (err) return err;
    dataset_record *d = hold.get();
    pprintf(prn, "parsing %s...\nusing delimiter '%c'%s\n", fname, ps.lay.delim,
            ps.lay.decimal_comma ? " and decimal comma" : "");
    print_import_notes(ps.notes, prn);
    pprintf(prn, "found %d series and %d observations\n", d->v - 1, d->n);
    *out = hold.release();
    return 0;
}

} // namespace

namespace sikvo_data {

void print_import_notes(const std::vector<std::string> &notes, PRN *prn)
{
    for (const std::string &n : notes) pprintf(prn, "note: %s\n", n.c_str());
}

std::string labels_cut_note(long count, const char *unit, long first)
{
    char msg[256];
    snprintf(msg, sizeof msg,
             "%ld observation label%s longer than %d bytes cut at a character boundary (the first at %s %ld)",
             count, count == 1 ? "" : "s", OBSLEN - 1, unit, first);
    return msg;
}

int dataset_from_cells(const char *fname, const sheet_rows &cells, long first_row, sikvo_opt opt,
                       dataset_record **out, std::vector<std::string> &notes)
{
    size_t width = 0;
    for (const auto &r : cells) width = std::max(width, r.size());
    // The rows that hold something give the layout.
    std::vector<size_t> used;
    for (size_t r = 0; r < cells.size(); r++) {
        if (!std::all_of(cells[r].begin(), cells[r].end(), [](const sheet_cell &c) { return c.text.empty(); })) {
            used.push_back(r);
        }
    }
    if (used.empty()) {
        sikvo_errmsg_sprintf("%s: no data found", fname);
        return ERR_BAD_DATA;
    }
    // A row as fields of the full width; text that reads as a missing code
    // is missing, as it is unquoted in a file.
    const sheet_cell blank;
    auto fields_of = [&](size_t r, std::vector<field> &f) {
        f.clear();
        for (size_t k = 0; k < width; k++) {
            const sheet_cell &c = k < cells[r].size() ? cells[r][k] : blank;
            f.push_back({c.text, c.is_text && !is_na_code(c.text)});
        }
    };
    std::vector<std::vector<field>> sample(std::min(used.size(), LAYOUT_SAMPLE));
    for (size_t k = 0; k < sample.size(); k++) fields_of(used[k], sample[k]);
    parse_state ps;
    ps.fname = fname;
    ps.row_word = "row";
    layout_from_rows(sample, opt, ps.lay);
    size_t first = ps.lay.header ? 1 : 0;
    if (ps.lay.ncols - (ps.lay.obscol ? 1 : 0) < 1) {
        sikvo_errmsg_sprintf("%s: no data columns found", fname);
        return ERR_BAD_DATA;
    }
    if (used.size() <= first) {
        sikvo_errmsg_sprintf("%s: no data rows found", fname);
        return ERR_BAD_DATA;
    }
    // From the first row of data to the last every row is an observation:
    // an empty one inside the data is one of missing values, as in the
    // sheet saved as text, so that no observation moves.
    size_t from = used[first], to = used.back();
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> hold(
        new_csv_dataset(ps, (long) (to - from + 1)), destroy_dataset);
    if (!hold) return ERR_NO_MEMORY;
    ps.d = hold.get();
    ps.text.resize((size_t) ps.d->v);
    std::vector<field> f;
    long empty = 0, first_empty = 0;
    for (size_t r = from; r <= to; r++) {
        fields_of(r, f);
        if (std::all_of(f.begin(), f.end(), [](const field &x) { return x.text.empty(); }) && empty++ == 0) {
            first_empty = first_row + (long) r;
        }
        int err = ps.store_row(f, first_row + (long) r);
        if (err) return err;
    }
    if (empty > 0) {
        char msg[160];
        snprintf(msg, sizeof msg, "%ld empty %s inside the data (the first at row %ld): observations of missing values",
                 empty, empty == 1 ? "row" : "rows", first_empty);
        ps.notes.emplace_back(msg);
    }
    // Empty rows above the first that holds anything are passed over, as
    // other readers of workbooks do; the user is told where the data begin.
    if (used[0] > 0) {
        char msg[160];
        if (used[0] == 1) {
            snprintf(msg, sizeof msg, "1 empty row above the data (row %ld) was skipped", first_row);
        } else {
            snprintf(msg, sizeof msg, "%zu empty rows above the data (rows %ld to %ld) were skipped", used[0],
                     first_row, first_row + (long) used[0] - 1);
        }
        ps.notes.emplace_back(msg);
    }
    int err = finish_dataset(ps);
    if (err) return err;
    notes = std::move(ps.notes);
    *out = hold.release();
    return 0;
}

} // namespace sikvo_data

void import_na_init(void)
{
    g_extra_na.clear();
}

void import_na_set_extra(const char *codes)
{
    g_extra_na.clear();
    int n = 0;
    char **parts = sikvo_string_split(codes ? codes : "", &n, " ,\t");
    for (int k = 0; k < n; k++) {
        if (parts[k][0] != '\0') g_extra_na.emplace_back(parts[k]);
    }
    strings_array_free(parts, n);
}

int import_csv(const char *fname, dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (fname == nullptr || dset == nullptr) return ERR_INVALID_ARG;
    dataset_record *d = nullptr;
    int err = read_csv(fname, opt, &d, prn);
    if (err) {
        pprintf(prn, "%s\n", sikvo_errmsg_get());
        return err;
    }
    if ((opt & OPT_X) && dset->Z != nullptr && dset->v > 0) {
        return merge_dataset(dset, d, opt, prn);
    }
    dataset_take_contents(dset, d);
    dset->modflag = 0;
    return 0;
}

int probe_csv(const char *fname, char ***pnames, int *pn, sikvo_opt *popt)
{
    csv_layout lay;
    temp_copy copy;
    const char *path = fname;
    sikvo_text::encoding e;
    int err = utf8_source(fname, copy, &path, &e);
    if (!err) err = detect_layout(fname, path, popt ? *popt : 0, lay);
    if (err) return err;
    int n = lay.ncols + (lay.obscol ? 0 : 1);
    char **names = strings_array_new(n);
    if (names == nullptr) return ERR_NO_MEMORY;
    int k = 0;
    names[k++] = sikvo_strdup(lay.obscol ? lay.names[0].c_str() : "obs");
    for (size_t j = lay.obscol ? 1 : 0; j < lay.names.size(); j++) {
        names[k++] = sikvo_strdup(lay.names[j].c_str());
    }
    *pnames = names;
    *pn = n;
    if (popt && !lay.header) *popt |= OPT_H;
    return 0;
}

int peek_at_csv(const char *fname, int nlines, PRN *prn)
{
    temp_copy copy;
    const char *path = fname;
    sikvo_text::encoding e;
    int err = utf8_source(fname, copy, &path, &e);
    if (err) return err;
    line_reader rd(path);
    if (!rd.ok()) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    std::string_view line;
    for (int k = 0; k < nlines && rd.next(line); k++) {
        std::string text = sikvo_text::as_utf8(line);
        std::string_view shown = sikvo_text::utf8_prefix(text, 1024);
        pprintf(prn, "%.*s\n", (int) shown.size(), shown.data());
    }
    return 0;
}

int csv_open_needs_matrix(sikvo_opt opt)
{
    return (opt & OPT_M) != 0;
}
