// Reading delimited text: delimiter, header and observation column found
// from the file itself; the file is read in big blocks, twice (once to
// count the rows, once to parse into arrays of the final size). Each block
// is cut at line ends and its pieces are parsed on several threads straight
// into the series; a block holding anything but numbers and missing codes
// sends the whole file through the one-thread reader, which knows text
// columns and names the line of a fault.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "data_internal.h"
#include "sikvo/datafiles.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

std::vector<std::string> g_extra_na;

const size_t BLOCK = 4u << 20, FIRST_BLOCK = 64u << 10;
// Rows looked at for the header and the observation column.
const size_t LAYOUT_SAMPLE = 50;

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
                strip_cr(line);
                return true;
            }
            if (eof_) {
                if (pos_ >= len_) return false;
                line = std::string_view(buf_.data() + pos_, len_ - pos_);
                pos_ = len_;
                strip_cr(line);
                return true;
            }
            refill();
        }
    }

private:
    static void strip_cr(std::string_view &line)
    {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
    bool eof_ = false, failed_ = false;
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
    if (s.empty() || s == "NA" || s == "." || s == "NaN" || s == "nan" || s == "N/A" || s == "na") {
        return true;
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

// Header, observation column and names from the first rows, already split
// (the header candidate first).
void layout_from_rows(const std::vector<std::vector<field>> &rows, sikvo_opt opt, csv_layout &lay)
{
    const std::vector<field> &f = rows[0];
    lay.ncols = (int) f.size();
    bool any_text = false;
    for (size_t k = 1; k < f.size(); k++) {
        if (!numeric_or_na(f[k].text, lay.decimal_comma) || f[k].quoted) any_text = true;
    }
    lay.header = any_text || (f.size() == 1 && !numeric_or_na(f[0].text, lay.decimal_comma));
    if (!(opt & OPT_A) && lay.ncols > 1) {
        bool text_col = false;
        for (size_t k = lay.header ? 1 : 0; k < rows.size() && !text_col; k++) {
            if (!rows[k].empty() && !numeric_or_na(rows[k][0].text, lay.decimal_comma)) text_col = true;
        }
        lay.obscol = text_col || (lay.header && obs_word(std::string(f[0].text)));
    }
    for (int j = 0; j < lay.ncols; j++) {
        char name[VNAMELEN];
        std::string first(f[(size_t) j].text);
        if (lay.header && !first.empty()) {
            sikvo_normalize_varname(name, first.c_str(), 1, 0);
        } else {
            snprintf(name, sizeof name, "v%d", j + (lay.obscol ? 0 : 1));
        }
        lay.names.emplace_back(name);
    }
}

int detect_layout(const char *fname, sikvo_opt opt, csv_layout &lay)
{
    line_reader rd(fname);
    if (!rd.ok()) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    std::vector<std::string> lines;
    std::string_view line;
    while (lines.size() < LAYOUT_SAMPLE && rd.next(line)) {
        if (!blank_or_comment(line)) lines.emplace_back(line);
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

// A column that turned out to hold text keeps its strings.
struct text_column : string_codes {
    bool on = false;
};

struct parse_state {
    const char *fname;
    const char *row_word = "line";
    csv_layout lay;
    dataset_record *d = nullptr;
    std::vector<text_column> text;
    int rows = 0;

    int fail(long line, int col, const char *what)
    {
        sikvo_errmsg_sprintf("%s, %s %ld, column %d: %s", fname, row_word, line, col, what);
        return ERR_BAD_DATA;
    }

    // Series i holds codes of strings from here on.
    void to_text(int i)
    {
        text_column &tc = text[(size_t) i];
        tc.on = true;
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
        if (!tc.on) to_text(i);
        if (f.text.size() > 255) return fail(lineno, col, "text value too long");
        d->Z[i][rows] = tc.code(f.text);
        return 0;
    }

    // One row of lay.ncols fields: its label and its values.
    int store_row(const std::vector<field> &f, long lineno)
    {
        int off = lay.obscol ? 1 : 0;
        if (off) {
            std::string lab(f[0].text.substr(0, OBSLEN - 1));
            strcpy(d->S[rows], lab.c_str());
        }
        for (int k = 0; k + off < lay.ncols; k++) {
            int err = store(k + 1, f[(size_t) (k + off)], lineno, k + off + 1);
            if (err) return err;
        }
        rows++;
        return 0;
    }
};

int parse_rows(parse_state &ps, long maxrows)
{
    line_reader rd(ps.fname);
    std::string_view line;
    std::vector<field> f;
    std::string scratch;
    long lineno = 0;
    bool first = true;
    while (rd.next(line)) {
        lineno++;
        if (blank_or_comment(line)) continue;
        if (first && ps.lay.header) {
            first = false;
            continue;
        }
        first = false;
        int qcol = split_line(line, ps.lay.delim, f, scratch);
        if (qcol) return ps.fail(lineno, qcol, "unterminated quoted field");
        if ((int) f.size() != ps.lay.ncols) {
            char msg[128];
            snprintf(msg, sizeof msg, "found %d fields, expected %d", (int) f.size(), ps.lay.ncols);
            return ps.fail(lineno, std::min((int) f.size(), ps.lay.ncols) + 1, msg);
        }
        if (ps.rows >= maxrows) return ps.fail(lineno, 1, "more rows than lines");
        int err = ps.store_row(f, lineno);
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

// A plain (not compressed) file mapped read-only; pages already parsed are
// handed back so that the process holds little more than the values.
class mapped_file {
public:
    explicit mapped_file(const char *fname)
    {
        int fd = open(fname, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        unsigned char magic[2] = {0, 0};
        bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                     !(pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b);
        if (plain) {
            void *p = mmap(nullptr, (size_t) st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data_ = (const char *) p;
                size_ = (size_t) st.st_size;
                madvise(p, size_, MADV_SEQUENTIAL);
            }
        }
        close(fd);
    }
    ~mapped_file()
    {
        if (data_) munmap((void *) data_, size_);
    }
    mapped_file(const mapped_file &) = delete;
    mapped_file &operator=(const mapped_file &) = delete;

    bool ok() const { return data_ != nullptr; }
    std::string_view text() const { return std::string_view(data_, size_); }

    // Lets go of the whole pages inside [from, to).
    void release(const char *from, const char *to) const
    {
        const uintptr_t page = (uintptr_t) sysconf(_SC_PAGESIZE);
        uintptr_t a = ((uintptr_t) from + page - 1) & ~(page - 1), b = (uintptr_t) to & ~(page - 1);
        if (b > a) madvise((void *) a, b - a, MADV_DONTNEED);
    }

private:
    const char *data_ = nullptr;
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
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(line)) break;
    }
    return text;
}

// Cuts text into pieces of about `size` bytes (at most `most`), each
// ending at a line end.
std::vector<std::string_view> cut_pieces(std::string_view text, size_t size, size_t most)
{
    size_t k = std::clamp<size_t>(text.size() / std::max<size_t>(size, 1), 1, most);
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t j = 1; j <= k && start < text.size(); j++) {
        size_t end = text.size();
        if (j < k) {
            size_t nl = text.find('\n', std::max(start, text.size() / k * j));
            end = (nl == std::string_view::npos) ? text.size() : nl + 1;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

// Calls f on windows of a few MB of the piece, letting go of each after;
// a window's end is found only when it is reached, so that no more of the
// file than one window is held at a time.
template <class F>
bool each_window(const mapped_file &mf, std::string_view piece, F &&f)
{
    const size_t WINDOW = 2u << 20;
    while (!piece.empty()) {
        size_t nl = piece.size() <= WINDOW ? std::string_view::npos : piece.find('\n', WINDOW);
        size_t end = (nl == std::string_view::npos) ? piece.size() : nl + 1;
        std::string_view w = piece.substr(0, end);
        piece.remove_prefix(end);
        bool ok = f(w);
        mf.release(w.data(), w.data() + w.size());
        if (!ok) return false;
    }
    return true;
}

// Runs f(0) ... f(n-1), each on its own thread where one can be had.
template <class F>
void run_parallel(size_t n, F &&f)
{
    std::vector<std::thread> threads;
    for (size_t j = 1; j < n; j++) {
        try {
            threads.emplace_back([&f, j] { f(j); });
        } catch (...) {
            f(j);
        }
    }
    if (n > 0) f(0);
    for (std::thread &t : threads) t.join();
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

// A line without quotes, split in place; false when it does not hold
// ncols fields of numbers or missing codes.
bool parse_unquoted(std::string_view line, const csv_layout &lay, dataset_record *d, long row)
{
    int off = lay.obscol ? 1 : 0, col = 0;
    size_t pos = 0;
    while (true) {
        size_t e = line.find(lay.delim, pos);
        std::string_view text = trim(line.substr(pos, e == std::string_view::npos ? e : e - pos));
        if (col >= lay.ncols) return false;
        if (col < off) {
            text = text.substr(0, OBSLEN - 1);
            memcpy(d->S[row], text.data(), text.size());
            d->S[row][text.size()] = '\0';
        } else {
            double x = 0;
            if (!plain_value(field{text, false}, lay.decimal_comma, &x)) return false;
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
                 std::vector<field> &f, std::string &scratch)
{
    if (split_line(line, lay.delim, f, scratch) != 0 || (int) f.size() != lay.ncols) return false;
    int off = lay.obscol ? 1 : 0;
    if (off) {
        std::string_view lab = f[0].text.substr(0, OBSLEN - 1);
        memcpy(d->S[row], lab.data(), lab.size());
        d->S[row][lab.size()] = '\0';
    }
    for (int k = off; k < lay.ncols; k++) {
        double x = 0;
        if (!plain_value(f[(size_t) k], lay.decimal_comma, &x)) return false;
        d->Z[k - off + 1][row] = x;
    }
    return true;
}

// Parses the rows of one piece into the series from row on; false on
// anything the one-thread reader must see (text, a bad line).
bool parse_piece(const csv_layout &lay, dataset_record *d, std::string_view text, long &row,
                 const std::atomic<bool> &stop)
{
    std::vector<field> f;
    std::string scratch;
    bool fast = lay.delim != ' ';
    bool ok = true;
    each_line(text, [&](std::string_view line) {
        if (blank_or_comment(line)) return true;
        if (stop.load(std::memory_order_relaxed)) return ok = false;
        bool quoted = line.find('"') != std::string_view::npos;
        ok = (fast && !quoted) ? parse_unquoted(line, lay, d, row) : parse_split(line, lay, d, row, f, scratch);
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
        for (int t = rows; t < d->n; t++) free(d->S[t]);
    }
    d->n = rows;
}

// Rewrites "1990Q1", "1990M01", "1990.1" as "1990:1" and "1990:01".
std::string normal_label(const char *s)
{
    std::string out(s);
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

// The fast reader for plain files of numbers: counts the rows, then parses
// pieces of the file on several threads. Null when the file needs the
// one-thread reader.
dataset_record *read_mapped(parse_state &ps)
{
    mapped_file mf(ps.fname);
    if (!mf.ok()) return nullptr;
    std::string_view text = mf.text();
    if (ps.lay.header) text = skip_header(text);
    size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::string_view> pieces = cut_pieces(text, 256u << 10, threads);
    std::vector<long> first(pieces.size() + 1, 0);
    run_parallel(pieces.size(), [&](size_t j) {
        each_window(mf, pieces[j], [&](std::string_view w) {
            first[j + 1] += count_data_lines(w);
            return true;
        });
    });
    for (size_t j = 0; j < pieces.size(); j++) first[j + 1] += first[j];
    if (first.back() == 0 || first.back() > INT_MAX) return nullptr;
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> d(new_csv_dataset(ps, first.back()),
                                                                  destroy_dataset);
    if (!d) return nullptr;
    std::atomic<bool> bad{false};
    run_parallel(pieces.size(), [&](size_t j) {
        long row = first[j];
        bool ok = each_window(mf, pieces[j], [&](std::string_view w) {
            return parse_piece(ps.lay, d.get(), w, row, bad);
        });
        if (!ok) bad = true;
    });
    if (bad) return nullptr;
    ps.rows = (int) first.back();
    return d.release();
}

// The arrays cut to the rows read, the text columns' string tables, and
// the observation structure the labels give.
int finish_dataset(parse_state &ps)
{
    dataset_record *d = ps.d;
    ps.text.resize((size_t) d->v);
    fit_rows(d, ps.rows);
    for (int i = 1; i < d->v; i++) {
        if (!ps.text[(size_t) i].on) continue;
        series_table *st = ps.text[(size_t) i].table();
        if (st == nullptr) return ERR_NO_MEMORY;
        series_set_string_table(d, i, st);
    }
    set_observation_info(d);
    return 0;
}

int read_csv(const char *fname, sikvo_opt opt, dataset_record **out, PRN *prn)
{
    parse_state ps;
    ps.fname = fname;
    int err = detect_layout(fname, opt, ps.lay);
    if (err) return err;
    if (ps.lay.ncols - (ps.lay.obscol ? 1 : 0) < 1) {
        sikvo_errmsg_sprintf("%s: no data columns found", fname);
        return ERR_BAD_DATA;
    }
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> hold(read_mapped(ps), destroy_dataset);
    if (!hold) {
        long lines = count_lines(fname);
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
    pprintf(prn, "found %d series and %d observations\n", d->v - 1, d->n);
    *out = hold.release();
    return 0;
}

} // namespace

namespace sikvo_data {

int dataset_from_cells(const char *fname, const sheet_rows &cells, long first_row, sikvo_opt opt,
                       dataset_record **out)
{
    size_t width = 0;
    for (const auto &r : cells) width = std::max(width, r.size());
    // Empty rows are passed over like blank lines.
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
    std::unique_ptr<dataset_record, void (*)(dataset_record *)> hold(
        new_csv_dataset(ps, (long) (used.size() - first)), destroy_dataset);
    if (!hold) return ERR_NO_MEMORY;
    ps.d = hold.get();
    ps.text.resize((size_t) ps.d->v);
    std::vector<field> f;
    for (size_t k = first; k < used.size(); k++) {
        fields_of(used[k], f);
        int err = ps.store_row(f, first_row + (long) used[k]);
        if (err) return err;
    }
    int err = finish_dataset(ps);
    if (err) return err;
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
    int err = detect_layout(fname, popt ? *popt : 0, lay);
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
    line_reader rd(fname);
    if (!rd.ok()) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    std::string_view line;
    for (int k = 0; k < nlines && rd.next(line); k++) {
        pprintf(prn, "%.*s\n", (int) std::min<size_t>(line.size(), 1024), line.data());
    }
    return 0;
}

int csv_open_needs_matrix(sikvo_opt opt)
{
    return (opt & OPT_M) != 0;
}
