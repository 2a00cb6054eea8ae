// Observation markers, series labels files, and printing data values.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data_internal.h"
#include "sikvo/datafiles.h"
#include "sikvo/print.h"
#include "sikvo/strutils.h"

using namespace sikvo_data;

namespace {

// Stored markers count only when the markers flag is set as well; otherwise the label is generated
// from the dates or the observation number.
std::string row_label(const dataset_record *dset, int t)
{
    if (dset->S != nullptr && dset->markers) return dset->S[t];
    char buf[OBSLEN];
    return ntolabel(buf, t, dset);
}

// A list holds its length in list[0] and series numbers after it. They are copied unchecked, so
// callers run bad_list on the result before using it. A null list means the series from 1 up that
// are not hidden; hidden ones named in a list are kept.
std::vector<int> series_of(const int *list, const dataset_record *dset)
{
    std::vector<int> out;
    if (list != nullptr) {
        for (int k = 1; k <= list[0]; k++) out.push_back(list[k]);
    } else {
        for (int i = 1; i < dset->v; i++) {
            if (!series_is_hidden(dset, i)) out.push_back(i);
        }
    }
    return out;
}

bool bad_list(const std::vector<int> &vars, const dataset_record *dset)
{
    for (int i : vars) {
        if (i < 0 || i >= dset->v) {
            sikvo_errmsg_sprintf("Invalid series number %d", i);
            return true;
        }
    }
    return false;
}

// One printed cell: a string value, the missing mark, the value's label
// (when asked for) or the number.
std::string cell_text(const dataset_record *dset, int i, int t, char fmt, int digits, bool labels)
{
    double x = dset->Z[i][t];
    // The string value comes before the test for missing, so an observation that has a string
    // shows it whatever its number is.
    if (const char *s = series_get_string_for_obs(dset, i, t)) return s;
    if (na(x)) return "NA";
    if (const char *s = labels ? series_value_label(dset, i, x) : nullptr) return s;
    char buf[64];
    // The digits mean decimals for 'f' but significant digits for 'g': 12.345 with 2 digits prints
    // as 12.35 or 12-ish rounding in the first case and as 12 in the second.
    if (fmt == 'f') {
        snprintf(buf, sizeof buf, "%.*f", digits, x);
    } else {
        snprintf(buf, sizeof buf, "%.*g", digits, x);
    }
    return buf;
}

struct column_format {
    char fmt = 'g';
    int digits = 6;
};

// Enough decimals to show the series' values as stored, where few do.
column_format natural_format(const dataset_record *dset, int i)
{
    // Looks at the current sample alone; the + 1 makes t2 inclusive. If no precision up to 6
    // decimals fits, the column falls back to 6 significant digits.
    std::vector<double> x(dset->Z[i] + dset->t1, dset->Z[i] + dset->t2 + 1);
    int p = get_precision(x.data(), (int) x.size(), 6);
    if (p == PMAX_NOT_AVAILABLE) return {'g', 6};
    return {'f', p};
}

// Characters, not bytes, line up the columns of text that is not ASCII.
size_t shown_width(const std::string &s)
{
    return (size_t) g_utf8_strlen(s.c_str(), (gssize) s.size());
}

// The padding is worked out by hand because the width in printf counts bytes. Text wider than the
// column is printed whole, without padding.
void put_right(PRN *prn, const std::string &s, size_t width)
{
    size_t w = shown_width(s);
    pprintf(prn, "%*s%s", (int) (width > w ? width - w : 0), "", s.c_str());
}

// Prints the series in blocks of chunk columns, repeating the row labels in each block. The cells
// of a block are made as text first, since the column widths depend on the longest one. chunk must
// be above 0 when there are series, or the outer loop would not advance.
int print_table(const std::vector<int> &vars, const std::vector<column_format> &fmts,
                const dataset_record *dset, size_t chunk, bool labels, PRN *prn)
{
    int lw = std::max(6, max_obs_marker_length(dset));
    for (size_t c0 = 0; c0 < vars.size(); c0 += chunk) {
        size_t c1 = std::min(vars.size(), c0 + chunk);
        std::vector<std::vector<std::string>> cells;
        std::vector<size_t> width;
        for (size_t c = c0; c < c1; c++) {
            std::vector<std::string> col;
            size_t w = strlen(dset->varname[vars[c]]);
            for (int t = dset->t1; t <= dset->t2; t++) {
                col.push_back(cell_text(dset, vars[c], t, fmts[c].fmt, fmts[c].digits, labels));
                w = std::max(w, shown_width(col.back()));
            }
            cells.push_back(col);
            // The two extra characters separate a column from its neighbour even at its widest
            // cell.
            width.push_back(w + 2);
        }
        pprintf(prn, "%*s", lw, "");
        for (size_t c = c0; c < c1; c++) {
            pprintf(prn, "%*s", (int) width[c - c0], dset->varname[vars[c]]);
        }
        pputs(prn, "\n\n");
        for (int t = dset->t1; t <= dset->t2; t++) {
            std::string label = row_label(dset, t);
            pprintf(prn, "%-*s", get_utf_width(label.c_str(), lw), label.c_str());
            for (size_t c = c0; c < c1; c++) {
                // The cells were collected from t1 on, so row t sits at t - t1.
                put_right(prn, cells[c - c0][(size_t) (t - dset->t1)], width[c - c0]);
            }
            pputc(prn, '\n');
        }
        if (c1 < vars.size()) pputc(prn, '\n');
    }
    return 0;
}

std::string csv_number(double x, char decpoint)
{
    char buf[64];
    sikvo_format_double(buf, sizeof buf, x);
    if (decpoint == ',') sikvo_charsub(buf, '.', ',');
    return buf;
}

// Backslash and braces are control characters in RTF, so each gets a backslash before it: a{b}
// becomes a\{b\}.
std::string rtf_escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '{' || c == '}') out += '\\';
        out += c;
    }
    return out;
}

// Text is quoted only when it holds the delimiter or a quote, and quotes inside are doubled: 5"
// pipe becomes "5"" pipe".
std::string csv_quote(const std::string &s, char delim)
{
    if (s.find(delim) == std::string::npos && s.find('"') == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

int max_obs_marker_length(const dataset_record *dset)
{
    if (dset == nullptr) return 0;
    // in characters: a marker's letters may take several bytes each
    size_t w = 0;
    if (dset->S != nullptr && dset->markers) {
        for (int t = dset->t1; t <= dset->t2; t++) w = std::max(w, (size_t) g_utf8_strlen(dset->S[t], -1));
    } else {
        char buf[OBSLEN];
        // Generated labels are measured at the two ends of the range only, which relies on none in
        // between being longer.
        w = std::max(strlen(ntolabel(buf, dset->t1, dset)), strlen(ntolabel(buf, dset->t2, dset)));
    }
    return (int) w;
}

void print_obs_marker(int t, const dataset_record *dset, int width, PRN *prn)
{
    std::string label = row_label(dset, t);
    pprintf(prn, "%-*s", get_utf_width(label.c_str(), width), label.c_str());
}

// The file must give one marker for each of the n observations of dset, not just for the current
// range. That count is checked before the dataset is touched, so a file of the wrong length leaves
// the old markers alone.
int add_obs_markers_from_file(dataset_record *dset, const char *fname, PRN *prn)
{
    std::string text;
    if (read_whole_file(fname, text) != 0) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    // one marker a line, whatever its length; blank lines after the last
    // observation's do not count
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        // A last line without a newline is still taken, and a newline at the very end does not
        // start another, empty line.
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        tailstrip(line.data());
        // tailstrip works on the characters in place and cannot change the length the string
        // keeps, so that is set again here.
        line.resize(strlen(line.c_str()));
        // Until n lines are held a blank line counts as a marker; after that it is skipped. A
        // further line with text is still added, which makes the count wrong and the file refused.
        if (lines.size() == (size_t) dset->n && string_is_blank(line.c_str())) continue;
        lines.push_back(sikvo_strstrip(line.data()));
    }
    if (lines.size() != (size_t) dset->n) {
        sikvo_errmsg_sprintf("%s: found %d markers, but the data have %d observations", fname,
                             (int) lines.size(), dset->n);
        return ERR_BAD_DATA;
    }
    int err = dataset_allocate_obs_markers(dset);
    long cut = 0, first = 0;
    for (int t = 0; !err && t < dset->n; t++) {
        int over = 0;
        err = dataset_set_marker(dset, t, lines[(size_t) t].c_str(), &over);
        // Counts the markers that were cut and remembers the line number, from 1, of the first,
        // for the note printed below.
        if (over && cut++ == 0) first = t + 1;
    }
    if (err) return err;
    // The flag that puts the markers in use is set after the last one has been stored without
    // error.
    dset->markers = 1;
    if (cut > 0) print_import_notes({labels_cut_note(cut, "line", first)}, prn);
    return 0;
}

int save_obs_markers_to_file(const dataset_record *dset, const char *fname)
{
    if (dset->S == nullptr) {
        sikvo_errmsg_set("The dataset has no observation markers");
        return ERR_NO_DATA;
    }
    std::string text;
    for (int t = 0; t < dset->n; t++) text += std::string(dset->S[t]) + "\n";
    return sikvo_write_file_atomic(fname, text.data(), text.size());
}

// One label per line, for series 1, 2, ... in order; a blank line leaves
// that series without a label.
int add_var_labels_from_file(dataset_record *dset, const char *fname)
{
    FILE *fp = sikvo_fopen(fname, "r");
    if (fp == nullptr) {
        sikvo_errmsg_sprintf("Couldn't open %s", fname);
        return ERR_FILE_OPEN;
    }
    std::vector<std::string> labels;
    char line[1024];
    // Stops after v - 1 labels, as series 0 takes none. A shorter file leaves the labels of the
    // remaining series as they were.
    while (fgets(line, sizeof line, fp) != nullptr && (int) labels.size() < dset->v - 1) {
        tailstrip(line);
        labels.push_back(line);
    }
    fclose(fp);
    if (labels.empty()) {
        sikvo_errmsg_sprintf("%s: no labels found", fname);
        return ERR_BAD_DATA;
    }
    for (size_t k = 0; k < labels.size(); k++) {
        series_set_label(dset, (int) k + 1, labels[k].c_str());
    }
    return 0;
}

int save_var_labels_to_file(const dataset_record *dset, const char *fname)
{
    if (!dataset_has_var_labels(dset)) {
        sikvo_errmsg_set("The series have no labels");
        return ERR_NO_DATA;
    }
    std::string text;
    for (int i = 1; i < dset->v; i++) {
        const char *l = series_get_label(dset, i);
        // A series without a label still gets its empty line, so that line k belongs to series k
        // when add_var_labels_from_file reads the file back.
        text += std::string(l ? l : "") + "\n";
    }
    return sikvo_write_file_atomic(fname, text.data(), text.size());
}

// Prints the current range with a format chosen per series by natural_format. The columns come
// five to a block unless OPT_O or OPT_M asks for a single block.
int printdata(const int *list, const char *, const dataset_record *dset, sikvo_opt opt, PRN *prn)
{
    if (dset == nullptr || dset->Z == nullptr || dset->n == 0) return ERR_NO_DATA;
    std::vector<int> vars = series_of(list, dset);
    if (bad_list(vars, dset)) return ERR_INVALID_ARG;
    if (vars.empty()) return ERR_NO_DATA;
    std::vector<column_format> fmts;
    for (int i : vars) fmts.push_back(natural_format(dset, i));
    size_t chunk = (opt & (OPT_O | OPT_M)) ? vars.size() : 5;
    // Coded series show what their codes stand for; --numeric keeps the
    // codes, for output that other programs read.
    return print_table(vars, fmts, dset, chunk, !(opt & OPT_N), prn);
}

// Applies one format to the whole table and prints it as a single block. Value labels are off
// here, so coded series show their numbers, though string values still appear as strings.
int print_series_with_format(const int *list, const dataset_record *dset, char fmt, int digits,
                             PRN *prn)
{
    if (dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    std::vector<int> vars = series_of(list, dset);
    if (bad_list(vars, dset) || (fmt != 'g' && fmt != 'f') || digits < 0 || digits > 17) {
        return ERR_INVALID_ARG;
    }
    std::vector<column_format> fmts(vars.size(), column_format{fmt, digits});
    return print_table(vars, fmts, dset, vars.size(), false, prn);
}

// Writes one row per observation as CSV, RTF or tab-separated text, depending on prn. obsvec holds
// a count and then row numbers from 0, which are printed in the order given; without it the
// current range is used.
int print_data_in_columns(const int *list, const int *obsvec, const dataset_record *dset,
                          sikvo_opt opt, PRN *prn)
{
    if (dset == nullptr || dset->Z == nullptr) return ERR_NO_DATA;
    std::vector<int> vars = series_of(list, dset);
    if (bad_list(vars, dset)) return ERR_INVALID_ARG;
    std::vector<int> rows;
    if (obsvec != nullptr) {
        for (int k = 1; k <= obsvec[0]; k++) {
            // The rows may lie anywhere in the dataset, also outside t1 to t2.
            if (obsvec[k] < 0 || obsvec[k] >= dset->n) return ERR_INVALID_ARG;
            rows.push_back(obsvec[k]);
        }
    } else {
        for (int t = dset->t1; t <= dset->t2; t++) rows.push_back(t);
    }
    bool csv = csv_format(prn) != 0, rtf = rtf_format(prn) != 0;
    bool obscol = !(opt & OPT_X);
    char dec = csv ? get_data_export_decpoint() : '.';
    char delim = csv ? get_data_export_delimiter() : '\t';
    // A decimal comma and a comma delimiter would make 2,5 look like two cells, so the delimiter
    // becomes a semicolon: 2,5;3,1.
    if (csv && delim == ',' && dec == ',') delim = ';';
    const char *na_str = csv ? get_csv_na_write_string() : "NA";
    auto emit_row = [&](const std::vector<std::string> &cells) {
        if (rtf) {
            pputs(prn, "\\trowd");
            // \cellx gives the right edge of a cell measured from the margin, not its width, so
            // the edges grow: 1400, 2800, 4200.
            for (size_t c = 0; c < cells.size(); c++) pprintf(prn, "\\cellx%d", (int) (c + 1) * 1400);
            pputs(prn, "\n\\intbl ");
            for (const std::string &s : cells) pprintf(prn, "%s\\cell ", rtf_escape(s).c_str());
            pputs(prn, "\\row\n");
            return;
        }
        for (size_t c = 0; c < cells.size(); c++) {
            if (c > 0) pputc(prn, delim);
            pputs(prn, csv ? csv_quote(cells[c], delim).c_str() : cells[c].c_str());
        }
        pputc(prn, '\n');
    };
    if (rtf) pputs(prn, "{\\rtf1\n");
    std::vector<std::string> head;
    if (obscol) head.push_back("obs");
    for (int i : vars) head.push_back(dset->varname[i]);
    emit_row(head);
    for (int t : rows) {
        std::vector<std::string> cells;
        if (obscol) cells.push_back(row_label(dset, t));
        for (int i : vars) {
            double x = dset->Z[i][t];
            const char *s = series_get_string_for_obs(dset, i, t);
            cells.push_back(s ? s : na(x) ? na_str : csv_number(x, dec));
        }
        emit_row(cells);
    }
    if (rtf) pputs(prn, "}\n");
    return 0;
}

void list_series(const dataset_record *dset, sikvo_opt, PRN *prn)
{
    if (dset == nullptr || dset->v == 0) return;
    int shown = 0;
    // The heading gives the number of series shown, so the hidden ones are left out in a first
    // pass.
    for (int i = 0; i < dset->v; i++) shown += !series_is_hidden(dset, i);
    pprintf(prn, "Listing %d variables:\n", shown);
    int col = 0;
    for (int i = 0; i < dset->v; i++) {
        if (series_is_hidden(dset, i)) continue;
        pprintf(prn, "%3d) %-15s", i, dset->varname[i]);
        // Counts the series printed and not i, so hidden series leave no gaps in the rows of four.
        // The test after the loop ends a row that is not full.
        if (++col % 4 == 0) pputc(prn, '\n');
    }
    if (col % 4 != 0) pputc(prn, '\n');
    pputc(prn, '\n');
}

// Long listings only on request.
void maybe_list_series(const dataset_record *dset, PRN *prn)
{
    if (dset != nullptr && dset->v <= 50) list_series(dset, 0, prn);
}
