// Reading the text data files of Octave (matrices in its text format) and
// JMulTi (comments, a date, a line of names and the values).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include <glib.h>

#include "import_internal.h"
#include "sikvo/print.h"

namespace sikvo_import {

namespace {

// A number in the C locale; NaN and NA are missing. False for anything else.
bool parse_number(const std::string &tok, double *x)
{
    // The missing-value spellings are matched before any conversion, so the result does not hang
    // on how the number parser treats them. A lone "." counts as missing here although it holds no
    // digits.
    if (tok == "NA" || tok == "NaN" || tok == "nan" || tok == "NAN" || tok == ".") {
        *x = NAN;
        return true;
    }
    char *end = nullptr;
    *x = g_ascii_strtod(tok.c_str(), &end);
    // The whole token must be used up. If end is still at the start, no number was found; if text
    // is left over, the token is only partly a number, so "12" passes and "12abc" does not. *x has
    // been written even when the answer is false.
    return end != tok.c_str() && *end == '\0';
}

// Cuts at line feeds and drops one carriage return at the end of a line, so CRLF files read the
// same. Blank lines are kept, which lets an index into the result serve as a line number in
// messages.
std::vector<std::string> split_lines(const std::string &bytes)
{
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Splits at runs of white space, so the alignment of columns does not matter and a blank line
// gives an empty vector.
std::vector<std::string> tokens(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string tok;
    while (in >> tok) out.push_back(tok);
    return out;
}

// Takes a line index counted from 0 and reports it counted from 1. The error code is returned so
// that a caller can set the message and leave in one statement.
int bad_line(const char *what, size_t lineno, const std::string &detail)
{
    sikvo_errmsg_sprintf("%s, line %zu: %s", what, lineno + 1, detail.c_str());
    return ERR_BAD_DATA;
}

// ---- Octave ----

// The value of a "# key: value" header line, or false.
bool octave_header(const std::string &line, const char *key, std::string &value)
{
    std::string head = std::string("# ") + key + ":";
    if (line.compare(0, head.size(), head) != 0) return false;
    value = line.substr(head.size());
    // A value of blanks alone ends up empty: this erase then removes everything, and in the next
    // one npos + 1 wraps to 0, a valid start in an empty string.
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    return true;
}

// read_octave fills in the name and octave_matrix_header the counts, which are both at least 1
// once that call has succeeded.
struct octave_matrix {
    std::string name;
    long rows = 0, cols = 0;
};

// Reads the header lines of one matrix from line k on; k ends after them.
int octave_matrix_header(const std::vector<std::string> &lines, size_t &k, octave_matrix &m,
                         size_t nbytes)
{
    const char *what = "Octave data";
    std::string type, rows, cols;
    // The name, type, rows and columns lines must all exist before lines[k + 1] to lines[k + 3]
    // are read.
    if (k + 3 >= lines.size()) return bad_line(what, k, "the matrix header is cut short");
    if (!octave_header(lines[k + 1], "type", type)) return bad_line(what, k + 1, "no type");
    if (type != "matrix") return bad_line(what, k + 1, "only matrices can be read, not " + type);
    if (!octave_header(lines[k + 2], "rows", rows) || !octave_header(lines[k + 3], "columns", cols)) {
        return bad_line(what, k + 2, "no rows and columns");
    }
    // Text without digits gives 0, which the test for counts below 1 rejects, and the end pointers
    // catch trailing text. Dividing by the rows instead of multiplying the counts avoids overflow:
    // in 100 bytes, 10 rows leave room for at most 100 / 2 / 10 = 5 columns.
    char *end1 = nullptr, *end2 = nullptr;
    m.rows = strtol(rows.c_str(), &end1, 10);
    m.cols = strtol(cols.c_str(), &end2, 10);
    // Every value takes two bytes at least: larger counts are not in the file.
    if (*end1 || *end2 || m.rows < 1 || m.cols < 1 || m.rows > (long) nbytes / 2
        || m.cols > (long) nbytes / 2 / m.rows) {
        return bad_line(what, k + 2, "bad rows or columns");
    }
    // k moves only on success, by the four header lines, so that it points at the first row of
    // values.
    k += 4;
    return 0;
}

int octave_matrix_values(const std::vector<std::string> &lines, size_t &k, const octave_matrix &m,
                         table &tbl)
{
    // Columns of earlier matrices stay in front, and this matrix fills those from index first on.
    // They are added at full length before a value is read, so after an error tbl holds partly
    // filled columns. A matrix x of three columns gives x_1, x_2 and x_3.
    size_t first = tbl.cols.size();
    for (long j = 0; j < m.cols; j++) {
        column c;
        c.name = m.cols == 1 ? m.name : m.name + "_" + std::to_string(j + 1);
        c.values.resize((size_t) m.rows);
        tbl.cols.push_back(std::move(c));
    }
    for (long t = 0; t < m.rows; t++, k++) {
        if (k >= lines.size()) return bad_line("Octave data", k, "the matrix " + m.name + " is cut short");
        std::vector<std::string> tok = tokens(lines[k]);
        // A blank line inside a matrix has no tokens and so fails here as well.
        if ((long) tok.size() != m.cols) {
            return bad_line("Octave data", k, "expected " + std::to_string(m.cols) + " values");
        }
        for (long j = 0; j < m.cols; j++) {
            double *x = &tbl.cols[first + (size_t) j].values[(size_t) t];
            if (!parse_number(tok[(size_t) j], x)) return bad_line("Octave data", k, "not a number: " + tok[(size_t) j]);
        }
    }
    return 0;
}

} // namespace

int read_octave(const std::string &bytes, table &tbl, PRN *prn)
{
    std::vector<std::string> lines = split_lines(bytes);
    size_t k = 0;
    // A pass either skips one blank or comment line or takes in a whole matrix, with both helpers
    // moving k through their reference.
    while (k < lines.size()) {
        octave_matrix m;
        if (!octave_header(lines[k], "name", m.name)) {
            std::string l = lines[k];
            l.erase(0, l.find_first_not_of(" \t"));
            if (!l.empty() && l[0] != '#') return bad_line("Octave data", k, "values outside a matrix");
            k++;
            continue;
        }
        int err = octave_matrix_header(lines, k, m, bytes.size());
        if (err) return err;
        if (!tbl.cols.empty() && m.rows != tbl.nobs) {
            // The header reader has moved k on by four, so k - 2 is the line with the rows: for a
            // matrix named at index 10, k is 14 and index 12 is reported.
            return bad_line("Octave data", k - 2, "the matrix " + m.name + " has " +
                            std::to_string(m.rows) + " rows, the ones before " + std::to_string(tbl.nobs));
        }
        tbl.nobs = (int) m.rows;
        err = octave_matrix_values(lines, k, m, tbl);
        if (err) return err;
        pprintf(prn, "matrix %s: %ld x %ld\n", m.name.c_str(), m.rows, m.cols);
    }
    if (tbl.cols.empty()) {
        sikvo_errmsg_set("Octave data: no matrix found");
        return ERR_NO_DATA;
    }
    return 0;
}

// ---- JMulTi ----

namespace {

// Skips the comments "/* ... */" before the data; pos ends after them.
bool skip_comments(const std::string &s, size_t &pos)
{
    for (;;) {
        pos = s.find_first_not_of(" \t\r\n", pos);
        // Reaching the end of the text is no failure: pos is then npos, which read_jmulti turns
        // into an empty rest.
        if (pos == std::string::npos || s.compare(pos, 2, "/*") != 0) return true;
        size_t end = s.find("*/", pos + 2);
        if (end == std::string::npos) return false;
        pos = end + 2;
    }
}

// "<1990 Q1>", "<1990 M3>" or "<1990>": the frequency and first date.
bool jmulti_date(const std::string &text, int &pd, std::string &stobs)
{
    int year = 0, sub = 0, used = 0;
    char kind = 0;
    // %n is stored only once the ">" has matched, so comparing it with the size rules out a
    // missing bracket and trailing text. "<1990>" fails here because %c takes the ">" and no
    // number follows; it is tried as a plain year below.
    if (sscanf(text.c_str(), "<%d %c%d>%n", &year, &kind, &sub, &used) == 3 && used == (int) text.size()) {
        kind = (char) g_ascii_toupper(kind);
        pd = kind == 'Q' ? 4 : kind == 'M' ? 12 : 0;
        if (pd == 0 || sub < 1 || sub > pd) return false;
        char buf[32];
        // Months are padded to two digits and quarters are not: "<1990 M3>" gives "1990:03" and
        // "<1990 Q1>" gives "1990:1".
        snprintf(buf, sizeof buf, pd == 4 ? "%d:%d" : "%d:%02d", year, sub);
        stobs = buf;
        return true;
    }
    if (sscanf(text.c_str(), "<%d>%n", &year, &used) == 1 && used == (int) text.size()) {
        pd = 1;
        stobs = std::to_string(year);
        return true;
    }
    return false;
}

} // namespace

int read_jmulti(const std::string &bytes, table &tbl, PRN *prn)
{
    size_t pos = 0;
    if (!skip_comments(bytes, pos)) {
        sikvo_errmsg_set("JMulTi data: a comment is not closed");
        return ERR_BAD_DATA;
    }
    std::string rest = pos == std::string::npos ? std::string() : bytes.substr(pos);
    std::vector<std::string> lines = split_lines(rest);
    size_t base = (size_t) std::count(bytes.begin(), bytes.begin() + (long) (pos == std::string::npos ? bytes.size() : pos), '\n');
    size_t k = 0;
    if (k < lines.size() && !lines[k].empty() && lines[k][0] == '<') {
        std::string date = lines[k];
        // jmulti_date accepts nothing after the ">", so trailing blanks have to go first.
        date.erase(date.find_last_not_of(" \t") + 1);
        if (!jmulti_date(date, tbl.pd, tbl.stobs)) return bad_line("JMulTi data", base + k, "bad date " + date);
        k++;
    }
    if (k >= lines.size()) {
        sikvo_errmsg_set("JMulTi data: no series names");
        return ERR_NO_DATA;
    }
    for (const std::string &name : tokens(lines[k])) {
        column c;
        c.name = name;
        tbl.cols.push_back(std::move(c));
    }
    if (tbl.cols.empty()) return bad_line("JMulTi data", base + k, "no series names");
    // j is the column that the next value belongs to. It runs on across line ends, so a row of
    // observations may be broken over several lines.
    size_t j = 0;
    for (k++; k < lines.size(); k++) {
        for (const std::string &tok : tokens(lines[k])) {
            double x;
            if (!parse_number(tok, &x)) return bad_line("JMulTi data", base + k, "not a number: " + tok);
            tbl.cols[j].values.push_back(x);
            j = (j + 1) % tbl.cols.size();
        }
    }
    // j is back at 0 only after a whole row, which is also what makes all columns equally long.
    // Seven values for three series leave j at 1 and are refused.
    if (j != 0) {
        sikvo_errmsg_sprintf("JMulTi data: the values do not fill whole rows of %zu series", tbl.cols.size());
        return ERR_BAD_DATA;
    }
    tbl.nobs = (int) tbl.cols[0].values.size();
    // Without values there is no first observation for the start date to describe.
    if (tbl.nobs == 0) tbl.stobs.clear();
    pprintf(prn, "JMulTi data: %zu series\n", tbl.cols.size());
    return 0;
}

} // namespace sikvo_import
