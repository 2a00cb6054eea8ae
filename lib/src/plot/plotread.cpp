// Reading a plot command file back into a plotspec record. Every count
// and index the file gives is checked against what the file holds.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

using lines_t = std::vector<std::string>;

// Above this many rows read_spec clears the labelled flag, so no marker array is allocated however
// the rows are labelled.
const int MAX_LABELLED_ROWS = 250;

// A line shorter than the prefix compares unequal, so callers need no length check of their own.
int starts(const std::string &s, const char *p)
{
    return s.compare(0, strlen(p), p) == 0;
}

int contains(const std::string &s, const char *p)
{
    return s.find(p) != std::string::npos;
}

std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    // A blank string has no first character to keep, and substr would throw if it were given npos
    // as its start.
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string rtrimmed(const std::string &s)
{
    size_t b = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(0, b + 1);
}

// read_spec asks this just for plots that have data rows, and sends a match to read_not_editable
// in place of the full parse.
int not_editable_type(int t)
{
    static const int types[] = {10, 12, 13, 16, 20, 21, 22, 23, 34, 36, 38};
    for (int x : types) if (x == t) return 1;
    return 0;
}

// The reader's working state over the lines of the file.
struct reader {
    plotspec *spec;
    const dataset_record *dset;
    lines_t lines;
    int bars_pos = -1;       // line after "$bars <<"
    int aux_pos = -1;        // line of "# auxdata"
    int data_pos = -1;       // first data row
    std::string terminator;  // here-document end
    // Set by the first pass when a data row carries a label, and read by read_data to decide
    // whether markers are allocated.
    int labelled = 0;
    // When set, an " lw " option in a plot item is ignored and the line keeps the width it has.
    int auto_linewidth = 0;
    int corrupt_shown = 0;
    // Line indexes named in the header, kept here because the lines do not exist yet.
    // apply_line_styles checks their range before use.
    std::vector<int> user_lines;
    // Dataset series numbers of the regression variables; 0 means not found, so a usable number
    // starts at 1.
    int reg_x = 0, reg_y = 0;
    // Handed to parse_gp_set_line for both header and literal "set" lines, then applied to the
    // plot lines once all of them are known.
    gp_linestyle styles[GP_N_LINESTYLES] = {};
};

// Returns 2, the code for a damaged file. The message is set and printed once per reader, however
// many callers report damage on the way out.
int corrupted(reader &r)
{
    if (!r.corrupt_shown) {
        r.corrupt_shown = 1;
        sikvo_errmsg_set("Plot file is corrupted");
        fputs("Plot file is corrupted\n", stderr);
    }
    return 2;
}

// Gives the terminator, not the name of the block: "$data << EOD" stores "EOD". The name is left
// untouched when the function returns 0.
int line_starts_heredata(const std::string &s, std::string &name)
{
    if (s.empty() || s[0] != '$') return 0;
    size_t p = s.find("<<");
    if (p == std::string::npos) return 0;
    std::string rest = trimmed(s.substr(p + 2));
    int n = sikvo_namechar_spn(rest.c_str());
    if (n == 0) return 0;
    name = rest.substr(0, n);
    return 1;
}

// A label is a '#', exactly one space and then a non-space: "1 2 # 1990:1" counts, while "1 2 #"
// and "1 2 #  x" do not.
int row_has_label(const std::string &s)
{
    size_t h = s.find('#');
    return h != std::string::npos && h + 2 < s.size() && s[h + 1] == ' ' && s[h + 2] != ' ';
}

// Pass A: the plot type, the data rows of the first block and the positions
// of the blocks.
int first_pass(reader &r)
{
    plotspec *spec = r.spec;
    int state = 0;  // 0 header, 1 inside a continued plot command, 2 after it
    int blocks_to_pass = 1;
    int passed = 0;
    for (size_t i = 0; i < r.lines.size(); i++) {
        const std::string &s = r.lines[i];
        // Comment lines are tried in turn until one yields a type other than PT_GENERIC. A map
        // ends the scan at once, and read_spec stops there too.
        if (spec->plot_type == PT_GENERIC && !s.empty() && s[0] == '#') {
            spec->plot_type = plot_type_from_string(rtrimmed(s).c_str());
            if (spec->plot_type == PT_MAP) {
                return 0;
            }
        }
        int nb = 0;
        if (sscanf(s.c_str(), "# n_bars = %d", &nb) == 1) {
            // An inline bar takes two rows and an "e" line, so a file of 30 lines is allowed at
            // most 10 bars. This bounds n_bars before other code loops on it.
            if (nb < 0 || nb > 1000 || (size_t) nb * 3 > r.lines.size()) {
                return corrupted(r);
            }
            spec->n_bars = nb;
            // Inline bars each have a block of their own ahead of the data. With 2 bars the total
            // becomes 3, and the first 2 blocks are passed over below.
            blocks_to_pass += nb;
            continue;
        }
        // This works only when the "# n_bars" line comes before the block, since n_bars is still
        // unset until then.
        if (spec->n_bars > 0 && starts(s, "$bars <")) r.bars_pos = (int) i + 1;
        if (starts(s, "# auxdata")) r.aux_pos = (int) i;
        // The call stores a terminator for a "$bars" block as well, but that block is not taken as
        // data, and the later data block overwrites the terminator with its own.
        if (state == 0 && !spec->data_in_heredoc && line_starts_heredata(s, r.terminator) &&
            !starts(s, "$bars")) {
            spec->data_in_heredoc = 1;
            r.data_pos = (int) i + 1;
            continue;
        }
        if (spec->data_in_heredoc && state == 0 && r.data_pos >= 0 && (int) i >= r.data_pos) {
            // The scan ends with this block, so n_obs is the number of rows between the opening
            // line and the terminator.
            if (starts(s, r.terminator.c_str())) break;
            spec->n_obs++;
            if (!r.labelled && row_has_label(s)) r.labelled = 1;
            continue;
        }
        if (spec->data_in_heredoc) {
            continue;
        }
        if (state == 0) {
            if (starts(s, "plot") || starts(s, "splot")) {
                // A trailing backslash means the plot command goes on, so the lines that follow
                // are plot items and must not be counted as data.
                state = (rtrimmed(s).empty() || rtrimmed(s).back() != '\\') ? 2 : 1;
            }
            continue;
        }
        if (state == 1) {
            if (rtrimmed(s).empty() || rtrimmed(s).back() != '\\') state = 2;
            continue;
        }
        if (passed < blocks_to_pass - 1) {
            if (starts(s, "e")) passed++;
            continue;
        }
        // Only the first data block is counted. read_inline_data later demands the same number of
        // rows from the other blocks.
        if (starts(s, "e") || starts(s, "set ")) break;
        if (r.data_pos < 0) r.data_pos = (int) i;
        spec->n_obs++;
        if (!r.labelled && row_has_label(s)) r.labelled = 1;
    }
    return 0;
}

void read_markers(reader &r, const std::string &s)
{
    plotspec *spec = r.spec;
    if (starts(s, "# auto linewidth")) r.auto_linewidth = 1;
    if (sscanf(s.c_str(), "# timeseries %d", &spec->frequency) == 1) {
        spec->flags |= GPT_TS;
        if (contains(s, "letterbox")) spec->flags |= GPT_LETTERBOX;
    } else if (sscanf(s.c_str(), "# multiple timeseries %d", &spec->frequency) == 1) {
        spec->flags |= GPT_TS;
    }
    if (starts(s, "# scale = ")) {
        // The offset 10 is the length of "# scale = ". A value outside 0.5 to 2.0 is ignored and
        // the present scale stays.
        double x = dot_atof(s.c_str() + 10);
        if (x >= 0.5 && x <= 2.0) spec->scale = x;
    }
    if (starts(s, "# fontspec: ")) {
        free(spec->font);
        spec->font = sikvo_strdup(rtrimmed(s.substr(12)).c_str());
    }
    char name[32];
    int v = 0;
    // The number is accepted only if the dataset has a series of that name in that place, so a
    // file saved with other data sets no regression variables. Y is considered only after X was
    // found, so the order of the two lines matters.
    if (sscanf(s.c_str(), "# X = '%31[^']' (%d)", name, &v) == 2 && r.dset &&
        v > 0 && v < r.dset->v && !strcmp(r.dset->varname[v], name)) {
        r.reg_x = v;
    } else if (sscanf(s.c_str(), "# Y = '%31[^']' (%d)", name, &v) == 2 && r.reg_x > 0 &&
               r.dset && v > 0 && v < r.dset->v && !strcmp(r.dset->varname[v], name)) {
        r.reg_y = v;
    }
    if (contains(s, "automatic fit")) {
        spec->flags |= GPT_AUTO_FIT;
        // The kind falls back to 0 if the line names no known fit. Otherwise the lowest kind whose
        // text occurs in the line wins.
        spec->fit_kind = 0;
        for (int k = 1; k <= PLOT_FIT_LINLOG; k++) {
            if (contains(s, gp_fit_string(k))) { spec->fit_kind = k; break; }
        }
    }
    if (contains(s, "user-defined")) {
        int n = 0;
        size_t colon = s.find(':');
        // For "# 2 user-defined lines: 0 3" n is 2 and the indexes 0 and 3 are stored. If the line
        // announces more numbers than it holds, strtol stops moving and the loop ends.
        if (sscanf(s.c_str(), "# %d", &n) == 1 && n > 0 && colon != std::string::npos) {
            const char *p = s.c_str() + colon + 1;
            for (int k = 0; k < n; k++) {
                char *end = nullptr;
                long idx = strtol(p, &end, 10);
                if (end == p) break;
                r.user_lines.push_back((int) idx);
                p = end;
            }
        }
    }
    if (contains(s, "printing data labels")) spec->flags |= GPT_PRINT_MARKERS;
}

// A counted block ("# literal lines = N") or a delimited one; fills
// *strs and *n and advances i past it.
int read_string_block(reader &r, size_t &i, char ***strs, int *n, int count)
{
    // The lines after position i must hold the whole block: with 10 lines and i at 4, count may be
    // at most 5. Setting i to the end on failure makes the caller's loop finish and return the
    // pending error.
    if (count < 0 || (size_t) count > r.lines.size() - i - 1) {
        i = r.lines.size();
        return corrupted(r);
    }
    // On success i rests on the last line of the block, and the caller's own loop increment moves
    // beyond it.
    for (int k = 0; k < count; k++) {
        if (strings_array_add(strs, n, trimmed(r.lines[++i]).c_str())) return ERR_NO_MEMORY;
    }
    return 0;
}

// Literal lines that could run programs never reach gnuplot again; nor do
// lines naming files for gnuplot to write, since the program sets the
// output of every drawing itself.
bool literal_is_dropped(const char *line)
{
    return gp_line_is_unsafe(line) || gp_line_sets_output(line);
}

// Leaves i on the end marker, for the caller's loop to step over. Unwanted lines are reported on
// stderr and not stored; a file that ends before the marker counts as corrupted.
int read_delimited_block(reader &r, size_t &i)
{
    plotspec *spec = r.spec;
    for (i++; i < r.lines.size(); i++) {
        if (starts(r.lines[i], "# end literal lines")) return 0;
        std::string t = trimmed(r.lines[i]);
        if (literal_is_dropped(t.c_str())) {
            fprintf(stderr, "plot file: dropped '%s'\n", t.c_str());
            continue;
        }
        if (strings_array_add(&spec->literal_lines, &spec->n_literal_lines, t.c_str())) {
            return ERR_NO_MEMORY;
        }
    }
    return corrupted(r);
}

// Drops the literal lines of a counted block that are never handed on.
void drop_unsafe_literals(plotspec *spec)
{
    // Going from last to first means a deletion does not shift the lines still to be tested.
    for (int k = spec->n_literal_lines - 1; k >= 0; k--) {
        if (literal_is_dropped(spec->literal_lines[k])) {
            fprintf(stderr, "plot file: dropped '%s'\n", spec->literal_lines[k]);
            strings_array_delete(&spec->literal_lines, &spec->n_literal_lines, k);
        }
    }
}

// Step C: the header, up to the plot command; *plot_line gets its index.
int read_header(reader &r, size_t *plot_line)
{
    plotspec *spec = r.spec;
    // Holds the error of the preceding step. It is looked at when the next line starts and again
    // after the loop, so a failure on the last line is not lost.
    int pending = 0;
    int inline_skip = 0;
    for (size_t i = 0; i < r.lines.size(); i++) {
        const std::string &s = r.lines[i];
        if (pending) return pending;
        if (starts(s, "plot ") || starts(s, "splot ")) {
            *plot_line = i;
            return 0;
        }
        if (starts(s, "# start inline")) { inline_skip = 1; continue; }
        if (inline_skip) { if (starts(s, "# end inline")) inline_skip = 0; continue; }
        int count = 0;
        // These special '#' lines must be tested before the general '#' branch below, which would
        // hand them to read_markers and leave their blocks to be read as header lines.
        if (sscanf(s.c_str(), "# literal lines = %d", &count) == 1) {
            pending = read_string_block(r, i, &spec->literal_lines, &spec->n_literal_lines, count);
            drop_unsafe_literals(spec);
            continue;
        }
        if (sscanf(s.c_str(), "# xtics lines = %d", &count) == 1) {
            pending = read_string_block(r, i, &spec->xtics_lines, &spec->n_xtics_lines, count);
            continue;
        }
        if (starts(s, "# start literal lines")) {
            // The delimited form is read only while no literal line has been stored yet.
            if (spec->n_literal_lines == 0) pending = read_delimited_block(r, i);
            if (pending == 2) return 2;
            continue;
        }
        if (!s.empty() && s[0] == '#') {
            read_markers(r, s);
            continue;
        }
        std::string t = rtrimmed(s);
        if (starts(t, "set ")) {
            // Numbers in the file use a decimal point, which a locale with a decimal comma would
            // misread. Each push needs its pop, so no return may come between them.
            sikvo_push_c_numeric_locale();
            pending = parse_gp_set_line(spec, t.c_str(), r.styles, nullptr);
            sikvo_pop_c_numeric_locale();
            continue;
        }
        if (starts(t, "unset ")) {
            pending = parse_gp_unset_line(spec, t.c_str());
            continue;
        }
        std::string name;
        if (line_starts_heredata(t, name)) {
            // The block is skipped, since read_data fetches its rows later from the positions
            // found by the first pass. The loop increment then steps over the terminator.
            for (i++; i < r.lines.size() && !starts(r.lines[i], name.c_str()); i++) {}
            continue;
        }
        if (t.empty()) {
            continue;
        }
        // A line that fits none of the cases above makes the whole read fail, so a new kind of
        // header line needs a branch here.
        return unhandled_gp_line_error(t.c_str());
    }
    // Getting here means the lines ran out before a plot command was found, or that the last step
    // left an error.
    return pending ? pending : corrupted(r);
}

// Removes all double quotes, inner ones included, by copying within the string. The write position
// never passes the read position, so no second buffer is needed.
void strip_quotes(char *s)
{
    if (s == nullptr) return;
    char *q = s;
    for (char *p = s; *p; p++) {
        if (*p != '"') *q++ = *p;
    }
    *q = '\0';
}

// Data columns a "using" clause may name; a larger number is a damaged file
// (every data line would be written out that wide).
const int max_using_column = 10000;

// Clamps before narrowing to int: "70000" becomes 10001, which using_columns_ok then refuses,
// where a huge number could otherwise wrap to a plausible column. Callers check for a digit first,
// so no sign gets here.
int column_number(const char *s)
{
    long c = strtol(s, nullptr, 10);
    return c > max_using_column ? max_using_column + 1 : (int) c;
}

bool using_columns_ok(const int *list)
{
    // Element 0 of a list is its length; the members run from 1 up to it.
    for (int j = 1; j <= list[0]; j++) {
        if (list[j] > max_using_column) return false;
    }
    return true;
}

// The item must contain " using ", which the caller has tested. The returned list belongs to the
// caller and holds each column once; *repeats tells whether the clause named a column again.
int *parse_using(gp_line &line, const std::string &item, int *repeats)
{
    size_t u = item.find(" using ");
    std::string clause = item.substr(u + 7);
    size_t end = 0;
    int depth = 0;
    // The clause ends at the first space or comma outside brackets, so "1:($2 + 0.5) title 'a'"
    // gives "1:($2 + 0.5)".
    for (; end < clause.size(); end++) {
        char c = clause[end];
        if (c == '(') depth++;
        else if (c == ')') depth--;
        else if (depth == 0 && (c == ' ' || c == ',')) break;
    }
    clause = clause.substr(0, end);
    int *list = sikvo_null_list();
    int special = 0;
    *repeats = 0;
    auto add = [&](int c) {
        if (in_sikvo_list(list, c)) {
            *repeats = 1;
        } else {
            sikvo_list_append_term(&list, c);
        }
    };
    const char *p = clause.c_str();
    // The first column has no colon before it, so the scan below would miss it.
    if (g_ascii_isdigit(*p)) add(column_number(p));
    depth = 0;
    // A plain column follows a colon at depth 0, and columns inside an expression are marked with
    // '$'. "1:($2+$3):4" gives the list 1, 2, 3, 4 and sets special because of the bracket.
    for (; *p; p++) {
        if (*p == '(') { depth++; special = 1; }
        else if (*p == ')') depth--;
        else if (*p == ':' && depth == 0) {
            const char *q = p + 1;
            if (*q == '$') q++;
            if (g_ascii_isdigit(*q)) add(column_number(q));
            else if (*q == 'x' || *q == 'y') special = 1;
        } else if (*p == '$' && depth > 0 && g_ascii_isdigit(p[1])) {
            add(column_number(p + 1));
        }
    }
    line.style = GP_STYLE_AUTO;
    // The list cannot express a formula or a repeated column, so in those cases the text of the
    // clause is kept on the line too.
    if (special || *repeats) {
        gp_line_set_using(&line, clause.c_str());
    }
    return list;
}

// The opening quote must follow the key directly, and the text runs to the next quote of the same
// kind, cut at 127 characters. A missing or empty text leaves *dest as it was.
void read_quoted_after(const std::string &item, const char *key, char **dest)
{
    size_t p = item.find(key);
    if (p == std::string::npos) return;
    p += strlen(key);
    if (p >= item.size() || (item[p] != '"' && item[p] != '\'')) return;
    char q = item[p];
    size_t e = item.find(q, p + 1);
    if (e == std::string::npos) return;
    std::string t = item.substr(p + 1, std::min<size_t>(e - p - 1, 127));
    if (!t.empty()) {
        free(*dest);
        *dest = sikvo_strdup(t.c_str());
    }
}

void read_item_options(reader &r, gp_line &line, const std::string &item)
{
    // The keys start with a space, so the caller passes the item with a space in front, and it
    // sets the C numeric locale for the %f reads. A sscanf that finds no number leaves its field
    // unchanged.
    const char *s = item.c_str();
    const char *p;
    if (contains(item, "axes x1y2")) line.y_axis = 2;
    read_quoted_after(item, " title ", &line.title);
    if ((p = strstr(s, " w ")) != nullptr || (p = strstr(s, " with ")) != nullptr) {
        char word[16] = {0};
        // The third character tells the two forms apart: it is a space in " w " (skip 3) and a
        // letter in " with " (skip 6).
        sscanf(p + (p[2] == ' ' ? 3 : 6), "%15[^, ]", word);
        int st = gp_style_index_from_name(word);
        // Index 0 is treated as an unknown name, and the style already set stays.
        if (st) line.style = st;
    }
    // A line type takes precedence: a colour is looked for only when the item has no " lt ".
    if ((p = strstr(s, " lt ")) != nullptr) {
        sscanf(p + 4, "%d", &line.line_type);
    } else if ((p = strstr(s, " lc rgb ")) != nullptr) {
        grab_rgb_spec(line.color, p + 8);
    }
    if ((p = strstr(s, " ps ")) != nullptr) sscanf(p + 4, "%f", &line.point_size);
    if ((p = strstr(s, " pt ")) != nullptr) sscanf(p + 4, "%d", &line.point_type);
    if ((p = strstr(s, " dt ")) != nullptr) sscanf(p + 4, "%d", &line.dash_type);
    if (!r.auto_linewidth && (p = strstr(s, " lw ")) != nullptr) sscanf(p + 4, "%f", &line.width);
    if ((p = strstr(s, " whiskerbars ")) != nullptr) sscanf(p + 13, "%f", &line.whisker_width);
}

void read_fit_coeffs(plotspec *spec, const std::string &formula)
{
    const char *f = formula.c_str();
    // With "exp(" stepped over, the patterns below fit the exponential form as well.
    if (!strncmp(f, "exp(", 4)) f += 4;
    double b[4];
    // The number of coefficients follows from the kind of fit: four for a cubic, three for a
    // quadratic, two for the rest.
    int need = spec->fit_kind == PLOT_FIT_CUBIC ? 4 : spec->fit_kind == PLOT_FIT_QUADRATIC ? 3 : 2;
    int got;
    if (need == 4) got = sscanf(f, "%lf + %lf*x + %lf*x**2 + %lf", &b[0], &b[1], &b[2], &b[3]);
    else if (need == 3) got = sscanf(f, "%lf + %lf*x + %lf", &b[0], &b[1], &b[2]);
    else got = sscanf(f, "%lf + %lf", &b[0], &b[1]);
    if (got != need) {
        // A formula that does not match its announced kind no longer counts as an automatic fit.
        // The line itself stays.
        spec->flags &= ~GPT_AUTO_FIT;
        return;
    }
    // Turns the fit kind into an index of fit_coeffs: kind 3 goes to slot 2 and kind 6 to slot 4.
    // Kinds marked -1 store no coefficients.
    static const int slot[] = {-1, 0, 1, 2, 3, -1, 4, 5};
    int k = (spec->fit_kind >= 0 && spec->fit_kind <= 7) ? slot[spec->fit_kind] : -1;
    if (k < 0) return;
    sikvo_matrix_free(spec->fit_coeffs[k]);
    spec->fit_coeffs[k] = sikvo_matrix_alloc(need, 1);
    if (spec->fit_coeffs[k]) memcpy(spec->fit_coeffs[k]->val, b, need * sizeof(double));
}

// Builds the union of the columns used by all lines, in order of first use: lists {1, 2} and {1,
// 3} give 1, 2, 3. A column's place in this union is its column in spec->data.
void merge_heredoc_cols(plotspec *spec, const int *list)
{
    if (spec->data_col_list == nullptr) spec->data_col_list = sikvo_null_list();
    for (int j = 1; list && j <= list[0]; j++) {
        if (!in_sikvo_list(spec->data_col_list, list[j])) {
            sikvo_list_append_term(&spec->data_col_list, list[j]);
        }
    }
    spec->n_data_cols = spec->data_col_list[0];
}

int parse_item(reader &r, std::string item)
{
    plotspec *spec = r.spec;
    // The line is added before the item is read, so n_lines already counts it in the tests below.
    int err = plotspec_add_line(spec);
    if (err) return err;
    gp_line &line = spec->lines[spec->n_lines - 1];
    if (starts(item, "plot ")) item = item.substr(5);
    else if (starts(item, "splot ")) item = item.substr(6);
    item = trimmed(item);
    // The leading space lets keys such as " using " and " w " match at the very start of the item.
    std::string padded = " " + item;
    if (contains(padded, " using ")) {
        int repeats = 0;
        int *list = parse_using(line, padded, &repeats);
        if (!using_columns_ok(list)) {
            free(list);
            return E_GENERIC;
        }
        line.n_cols = (char) list[0];
        if (list[0] == 5 && repeats) line.line_flags |= GP_LINE_USE_5;
        if (spec->data_in_heredoc) {
            // Lines that read from one here-document share its columns, so these are merged, not
            // added up.
            merge_heredoc_cols(spec, list);
        } else if (spec->n_data_cols > 0 && in_sikvo_list(list, 1) && spec->plot_type != PT_XCORRGM) {
            // Inline blocks repeat the x column, which is stored once: two items "using 1:2" need
            // 2 + 1 = 3 columns. A PT_XCORRGM plot is exempt because its blocks keep their own x.
            // read_inline_data must follow the same rule.
            spec->n_data_cols += list[0] - 1;
        } else {
            spec->n_data_cols += list[0];
        }
        // The list passes to the line only if no clause text was stored; otherwise it is freed
        // here.
        if (line.using_text == nullptr) {
            line.col_list = list;
        } else {
            free(list);
        }
    } else if (starts(item, "'-'") || starts(item, "\"-\"")) {
        line.n_cols = 2;
        if (spec->data_in_heredoc) {
            // The first element is the count, so this names columns 1 and 3.
            int cols[] = {2, 1, 3};
            merge_heredoc_cols(spec, cols);
        } else {
            spec->n_data_cols += 2;
        }
    } else if (item[0] == '\'' || item[0] == '"') {
        fputs("plotting datafile, not supported\n", stderr);
    } else {
        size_t t = padded.find(" title");
        size_t nt = padded.find(" notitle");
        // a style ends the formula too: "1.0 w lines" is the formula 1.0
        size_t style = std::min(padded.find(" w "), padded.find(" with "));
        // npos is the largest size_t, so the minimum picks the earliest keyword present and stays
        // npos if there is none.
        size_t cut = std::min(std::min(t, nt), style);
        if (cut != std::string::npos) {
            std::string f = trimmed(padded.substr(0, cut));
            gp_line_set_formula(&line, f.c_str());
            // With neither a title nor "notitle" in the item, the formula serves as the title.
            if (t == std::string::npos && nt == std::string::npos) gp_line_set_title(&line, f.c_str());
            // Fit coefficients are taken from the second line of the plot only, and only if the
            // header announced an automatic fit.
            if (spec->n_lines == 2 && (spec->flags & GPT_AUTO_FIT)) {
                sikvo_push_c_numeric_locale();
                read_fit_coeffs(spec, f);
                sikvo_pop_c_numeric_locale();
            }
        } else {
            gp_line_set_formula(&line, item.c_str());
            gp_line_set_title(&line, item.c_str());
        }
    }
    sikvo_push_c_numeric_locale();
    read_item_options(r, line, padded);
    sikvo_pop_c_numeric_locale();
    // An item that produced neither columns nor a formula cannot be drawn, and the read fails with
    // code 1.
    if (line.n_cols == 0 && (line.formula == nullptr || !*line.formula)) {
        return 1;
    }
    return 0;
}

// True when text is a whole plot item: inline data, or an item that has
// its title or style. The comma of a parametric pair ("t,f(t) title ...")
// comes before either.
bool whole_item(const std::string &text)
{
    // The added spaces let a keyword match at either end of the text.
    const std::string s = " " + text + " ";
    for (const char *k : {"'-'", "\"-\"", " title ", " notitle ", " w ", " with "}) {
        if (s.find(k) != std::string::npos) return true;
    }
    return false;
}

// The items of one line of a plot command: split at the commas that are
// outside quotes and brackets ("f(x, y)" is one item) and end a whole item.
std::vector<std::string> split_items(const std::string &t)
{
    std::vector<std::string> items;
    std::string cur;
    char quote = 0;
    int depth = 0;
    for (char c : t) {
        // Inside quotes nothing but the matching quote has a meaning, so commas and brackets in a
        // title do not split the item.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            depth++;
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            depth--;
        } else if (c == ',' && depth == 0 && whole_item(cur)) {
            items.push_back(trimmed(cur));
            cur.clear();
            continue;
        }
        cur += c;
    }
    items.push_back(trimmed(cur));
    return items;
}

// In a parametric plot a function item is a pair "x(t),y(t)": a bare
// expression is joined again with the part after its comma.
std::vector<std::string> join_parametric_pairs(const std::vector<std::string> &items)
{
    std::vector<std::string> out;
    for (size_t k = 0; k < items.size(); k++) {
        const std::string &s = items[k];
        std::string padded = " " + s + " ";
        bool bare = !s.empty() && s[0] != '\'' && s[0] != '"' && !contains(padded, " title") &&
                    !contains(padded, " notitle") && !contains(padded, " w ") && !contains(padded, " with ") &&
                    !contains(padded, " using ");
        if (bare && k + 1 < items.size()) {
            out.push_back(s + "," + items[k + 1]);
            k++;
        } else {
            out.push_back(s);
        }
    }
    return out;
}

// Step D: the plot items, one or several a line; *next gets the line
// after the command.
int read_items(reader &r, size_t i, size_t *next)
{
    plotspec *spec = r.spec;
    // A line under 10 characters, such as "plot \", is taken to hold the command alone, so the
    // items begin on the next line.
    if (rtrimmed(r.lines[i]).size() < 10) i++;
    // The bars take the first n_bars lines of the command. They are not lines of the plot and are
    // skipped here.
    for (int b = 0; b < spec->n_bars; b++) i++;
    for (; i < r.lines.size(); i++) {
        std::string t = trimmed(r.lines[i]);
        // gnuplot needs the backslash to continue the command
        if (!t.empty() && t.back() == '\\') t = rtrimmed(t.substr(0, t.size() - 1));
        // The comma, not the backslash, decides whether more items follow: "x w lines, \" is first
        // cut to "x w lines," and then to "x w lines".
        int more = !t.empty() && t.back() == ',';
        if (more) t.pop_back();
        std::vector<std::string> items = split_items(t);
        if (spec->flags & GPT_PARAMETRIC) items = join_parametric_pairs(items);
        for (const std::string &item : items) {
            int err = parse_item(r, item);
            if (err) return err;
        }
        if (!more) {
            *next = i + 1;
            return 0;
        }
    }
    return 2;
}

void apply_literal_lines(plotspec *spec, gp_linestyle *styles)
{
    if (spec->n_literal_lines == 0) return;
    std::vector<int> keep_it(spec->n_literal_lines, 1);
    int all_taken = 1;
    sikvo_push_c_numeric_locale();
    for (int k = 0; k < spec->n_literal_lines; k++) {
        const char *s = spec->literal_lines[k];
        // err starts at 1, so a line that is neither "set" nor "unset" is kept as a literal.
        int keep = 0, err = 1;
        if (!strncmp(s, "set ", 4)) err = parse_gp_set_line(spec, s, styles, &keep);
        else if (!strncmp(s, "unset ", 6)) err = parse_gp_unset_line(spec, s);
        // A line goes away only when the parser accepted it and did not ask to keep it, since its
        // effect is then held in spec or styles.
        keep_it[k] = err != 0 || keep;
        if (keep_it[k]) all_taken = 0;
    }
    sikvo_pop_c_numeric_locale();
    if (all_taken) {
        strings_array_free(spec->literal_lines, spec->n_literal_lines);
        spec->literal_lines = nullptr;
        spec->n_literal_lines = 0;
        return;
    }
    for (int k = spec->n_literal_lines - 1; k >= 0; k--) {
        if (!keep_it[k]) strings_array_delete(&spec->literal_lines, &spec->n_literal_lines, k);
    }
}

void apply_line_styles(reader &r)
{
    plotspec *spec = r.spec;
    for (int idx : r.user_lines) {
        // The indexes come straight from the file, so one outside the lines actually read is
        // ignored.
        if (idx >= 0 && idx < spec->n_lines) spec->lines[idx].line_flags |= GP_LINE_USER;
    }
    for (int i = 0; i < spec->n_lines; i++) {
        gp_line &line = spec->lines[i];
        // Type -2 takes its style by position: the first line uses styles[0], the second
        // styles[1]. An explicit type 3 uses styles[2].
        int n = line.line_type == -2 ? i + 1 : line.line_type;
        if (n < 1 || n > GP_N_LINESTYLES) continue;
        const gp_linestyle &st = r.styles[n - 1];
        // A style fills in only what the item left open, judged by the default values: no colour,
        // width 1.0, dash and point type 0. Options given in the item itself win.
        if (!line.color[0] && st.color[0]) g_strlcpy(line.color, st.color, sizeof line.color);
        if (line.width == 1.0f && st.width > 0) line.width = st.width;
        if (line.dash_type == 0 && st.dash_type > 0) line.dash_type = st.dash_type;
        if (line.point_type == 0 && st.point_type > 0) line.point_type = st.point_type;
    }
    if (spec->aux_data != nullptr && spec->n_lines > 0) {
        // This replaces the flags of the last line, including GP_LINE_USER if it was set above.
        spec->lines[spec->n_lines - 1].line_flags = GP_LINE_AUXDATA;
    }
}

// Splits a data row into numeric fields and an optional label.
int split_row(const std::string &s, std::vector<double> &vals, std::string *label)
{
    vals.clear();
    std::string body = s;
    size_t h = s.find('#');
    if (h != std::string::npos) {
        // The numbers end at '#'. "1990 3.5 # 1990:1" gives the values 1990 and 3.5 and the label
        // "1990:1". Labels are cut to 15 characters.
        body = s.substr(0, h);
        if (label) {
            // substr throws when its start lies beyond the end, as it would for a row ending in
            // '#'.
            std::string l = h + 2 <= s.size() ? rtrimmed(s.substr(h + 2)) : "";
            *label = l.substr(0, 15);
        }
    } else if (label) {
        // Callers reuse one string for all rows, so without this a row would inherit the label of
        // the row before.
        label->clear();
    }
    gchar **f = g_strsplit_set(body.c_str(), " \t", -1);
    int err = 0;
    for (int k = 0; f[k] && !err; k++) {
        // Adjacent separators produce empty pieces, which are not fields.
        if (!*f[k]) continue;
        if (!strcmp(f[k], "?") || !strcmp(f[k], "NaN")) {
            // A missing value still takes its place, so the field count and the columns after it
            // stay right.
            vals.push_back(NAN);
            continue;
        }
        char *end = nullptr;
        double x = g_ascii_strtod(f[k], &end);
        // The whole piece must be a number: "12abc" leaves text behind and fails the row.
        if (end == f[k] || *end) err = 1; else vals.push_back(x);
    }
    g_strfreev(f);
    return err;
}

// A bar is two rows of three fields: the first fields give its start and end, the other two its
// limits. i is moved past the bars so that inline reading can go on from there.
int read_bars(reader &r, size_t &i, int inline_data)
{
    plotspec *spec = r.spec;
    int err = plotspec_allocate_bars(spec);
    if (err) return err;
    std::vector<double> v;
    for (int b = 0; b < spec->n_bars; b++) {
        double se[2];
        for (int k = 0; k < 2; k++, i++) {
            if (i >= r.lines.size() || split_row(r.lines[i], v, nullptr) || v.size() != 3) {
                return corrupted(r);
            }
            se[k] = v[0];
            // The limits are shared by all bars, so those of the last row read remain.
            spec->bars_limits[2] = v[1];
            spec->bars_limits[3] = v[2];
        }
        plotspec_set_bar_info(spec, b, se[0], se[1]);
        if (inline_data) {
            if (i >= r.lines.size() || !starts(r.lines[i], "e")) return corrupted(r);
            i++;
        }
    }
    return 0;
}

int store_marker(plotspec *spec, int t, const std::string &label, int *labels_ok)
{
    if (spec->markers == nullptr) return 0;
    if (label.empty()) {
        *labels_ok = 0;
        return 0;
    }
    obs_marker_copy(spec->markers[t], label.c_str());
    return 0;
}

int read_heredoc_data(reader &r, int *labels_ok)
{
    plotspec *spec = r.spec;
    std::vector<double> v;
    std::string label;
    size_t i = (size_t) r.data_pos;
    for (int t = 0; t < spec->n_obs; t++, i++) {
        if (i >= r.lines.size() || split_row(r.lines[i], v, &label)) return corrupted(r);
        for (int j = 0; j < spec->n_data_cols; j++) {
            // Turns a file column, counted from 1, into a field index. With the columns 1, 2, 4,
            // matrix column 2 reads field 3.
            int field = spec->data_col_list[j + 1] - 1;
            // A row that is too short gives missing values here and is not an error, unlike in
            // read_inline_data.
            double x = (field >= 0 && field < (int) v.size()) ? v[field] : NAN;
            sikvo_matrix_set(spec->data, t, j, x);
        }
        store_marker(spec, t, label, labels_ok);
    }
    return 0;
}

int read_inline_data(reader &r, size_t i, int *labels_ok)
{
    plotspec *spec = r.spec;
    std::vector<double> v;
    std::string label;
    int col = 0;
    int first = 1;
    spec->n_ok_obs = spec->n_obs;
    for (int k = 0; k < spec->n_lines; k++) {
        int nc = gp_line_data_columns(spec, k);
        if (nc == 0) continue;
        // The first block supplies the x column for all lines. Later blocks repeat x in their
        // rows, where it is skipped, unless the plot type gives each block its own.
        int own_x = first || spec->plot_type == PT_XCORRGM;
        int width = nc;
        int ok = 0;
        for (int t = 0; t < spec->n_obs; t++, i++) {
            if (i >= r.lines.size() || starts(r.lines[i], "e") ||
                split_row(r.lines[i], v, first ? &label : nullptr) || (int) v.size() != width) {
                sikvo_errmsg_set("Plot file is corrupted: a data block is short or malformed");
                return 1;
            }
            int miss = 0;
            for (int j = own_x ? 0 : 1; j < width; j++) {
                // Two lines of 2 columns: the first fills columns 0 and 1 and leaves col at 2; the
                // second stores its field 1 in column 2 + 1 - 1 = 2.
                int c = own_x ? col + j : col + j - 1;
                // The matrix width was worked out in parse_item, so a disagreement must end the
                // read before anything is written beyond the matrix.
                if (c >= spec->n_data_cols) return 1;
                sikvo_matrix_set(spec->data, t, c, v[j]);
                miss |= isnan(v[j]);
            }
            ok += !miss;
            // Labels are taken from the first block alone.
            if (first) store_marker(spec, t, label, labels_ok);
        }
        // After n_obs rows the block has to end; a further row would put the following blocks out
        // of step.
        if (i >= r.lines.size() || !starts(r.lines[i], "e")) {
            sikvo_errmsg_set("Plot file is corrupted: a data block has more rows than announced");
            return 1;
        }
        i++;
        col += own_x ? width : width - 1;
        // Ends up as the smallest number of complete rows found in any line with data.
        if (ok < spec->n_ok_obs) spec->n_ok_obs = ok;
        first = 0;
    }
    return 0;
}

// Step G.
int read_data(reader &r, size_t after_plot)
{
    plotspec *spec = r.spec;
    // A plot of formulas alone has nothing to read.
    if (spec->n_obs == 0 || spec->n_data_cols == 0) return 0;
    spec->data = sikvo_matrix_alloc(spec->n_obs, spec->n_data_cols);
    if (spec->data == nullptr) return ERR_NO_MEMORY;
    // Cells that no row fills then count as missing instead of holding arbitrary values.
    for (int k = 0; k < spec->n_obs * spec->n_data_cols; k++) spec->data->val[k] = NAN;
    if (r.labelled) {
        spec->markers = strings_array_new_with_length(spec->n_obs, OBSLEN);
        if (spec->markers == nullptr) return ERR_NO_MEMORY;
        spec->n_markers = spec->n_obs;
    }
    int labels_ok = 1;
    int err = 0;
    spec->n_ok_obs = spec->n_obs;
    if (spec->data_in_heredoc) {
        if (spec->n_bars > 0 && r.bars_pos >= 0) {
            size_t b = (size_t) r.bars_pos;
            err = read_bars(r, b, 0);
        }
        if (!err) err = read_heredoc_data(r, &labels_ok);
    } else {
        size_t i = after_plot;
        // Inline bars stand directly after the plot command, so they must be consumed before i
        // points at the first data row.
        if (spec->n_bars > 0) err = read_bars(r, i, 1);
        if (!err) err = read_inline_data(r, i, &labels_ok);
    }
    if (!labels_ok && spec->markers != nullptr) {
        strings_array_free(spec->markers, spec->n_markers);
        spec->markers = nullptr;
        spec->n_markers = 0;
    }
    return err;
}

int read_aux_data(reader &r)
{
    plotspec *spec = r.spec;
    if (r.aux_pos < 0) return 0;
    int rows = 0, cols = 0;
    const std::string &s = r.lines[r.aux_pos];
    // "# auxdata" is 9 characters long; "# auxdata 4 2" announces 4 rows of 2 columns. The row
    // count must fit in the lines that remain.
    if (s.size() < 10 || sscanf(s.c_str() + 9, "%d %d", &rows, &cols) != 2 || rows <= 0 ||
        cols != 2 || (size_t) rows > r.lines.size() - r.aux_pos - 1) {
        return 0;
    }
    // In a here-document file the line that opens the block stands between the header and the
    // rows.
    size_t i = (size_t) r.aux_pos + 1 + (spec->data_in_heredoc ? 1 : 0);
    sikvo_matrix *m = sikvo_matrix_alloc(rows, 2);
    if (m == nullptr) return ERR_NO_MEMORY;
    for (int k = 0; k < rows; k++, i++) {
        double a, b;
        if (i >= r.lines.size() || sscanf(r.lines[i].c_str(), "%lf %lf", &a, &b) != 2) {
            // Auxiliary data are optional: a bad row drops them and the plot is still read.
            sikvo_matrix_free(m);
            return 0;
        }
        sikvo_matrix_set(m, k, 0, a);
        sikvo_matrix_set(m, k, 1, b);
    }
    spec->aux_data = m;
    return 0;
}

void final_defaults(reader &r)
{
    plotspec *spec = r.spec;
    if (r.reg_x > 0 && r.reg_y > 0) {
        free(spec->regression_list);
        // The list holds the dependent variable, a 0 and then the regressor: with X = 2 and Y = 5
        // its members are 5, 0, 2.
        spec->regression_list = sikvo_list_new(3);
        spec->regression_list[1] = r.reg_y;
        spec->regression_list[2] = 0;
        spec->regression_list[3] = r.reg_x;
    }
    if (spec->fit_kind == PLOT_FIT_NONE) {
        // PLOT_FIT_NONE survives only for a generic plot of a single x-y line; a time-series plot
        // must also have a time-series dataset behind it. Other plots become PLOT_FIT_NA.
        int one_xy = spec->plot_type == PT_GENERIC && spec->data != nullptr &&
                     spec->n_lines == 1 && gp_line_data_columns(spec, 0) == 2;
        if (one_xy && (spec->flags & GPT_TS)) {
            int ts = r.dset && (r.dset->structure == TIME_SERIES ||
                                r.dset->structure == SPECIAL_TIME_SERIES);
            if (!ts) spec->fit_kind = PLOT_FIT_NA;
        } else if (!one_xy) {
            spec->fit_kind = PLOT_FIT_NA;
        }
    }
    // The older form of this plot is recognised by having exactly eight literal lines; equivalent
    // flags and settings take their place.
    if (spec->plot_type == PT_ROOTS && spec->n_literal_lines == 8) {
        fputs("old roots plot: fixing\n", stderr);
        strings_array_free(spec->literal_lines, spec->n_literal_lines);
        spec->literal_lines = nullptr;
        spec->n_literal_lines = 0;
        spec->flags |= GPT_POLAR | GPT_XZEROAXIS | GPT_YZEROAXIS;
        spec->border = 0;
        spec->key_spec = GP_KEY_NONE;
        strcpy(spec->x_tics, "none");
        strcpy(spec->y_tics, "none");
    }
}

int read_not_editable(reader &r)
{
    plotspec *spec = r.spec;
    fputs("read_plotspec_from_file: plot is not editable\n", stderr);
    // A heatmap needs its n rows of n values even though it cannot be edited. They go to aux_data,
    // which ends up null if a row is malformed or the allocation fails.
    if (spec->plot_type == PT_HEATMAP && spec->n_obs > 0 && r.data_pos >= 0 &&
        (size_t) (r.data_pos + spec->n_obs) <= r.lines.size()) {
        int n = spec->n_obs;
        sikvo_matrix *m = sikvo_matrix_alloc(n, n);
        std::vector<double> v;
        for (int i = 0; m != nullptr && i < n; i++) {
            if (split_row(r.lines[r.data_pos + i], v, nullptr) || (int) v.size() != n) {
                sikvo_matrix_free(m);
                m = nullptr;
                break;
            }
            for (int j = 0; j < n; j++) sikvo_matrix_set(m, i, j, v[j]);
        }
        spec->aux_data = m;
    }
    return 0;
}

int read_spec(reader &r)
{
    plotspec *spec = r.spec;
    // Everything below depends on the type, row count and positions found here, so this pass comes
    // first.
    int err = first_pass(r);
    if (err || spec->plot_type == PT_MAP) return err;
    if (spec->plot_type == PT_BOXPLOTS && (err = read_aux_data(r)) != 0) return err;
    if (spec->n_obs == 0) {
        int t = spec->plot_type;
        if (t == PT_3D) return read_not_editable(r);
        // These types can consist of formulas alone; for others a file without data rows is an
        // error.
        if (t != PT_PROB_DIST && t != PT_CURVE && t != PT_KDENSITY) return 1;
    } else {
        if (spec->n_obs > MAX_LABELLED_ROWS) r.labelled = 0;
        if (not_editable_type(spec->plot_type)) return read_not_editable(r);
    }
    check_for_plot_size(spec, nullptr);
    for (int k = 0; k < 6 && k < (int) r.lines.size(); k++) check_for_plot_size(spec, r.lines[k].c_str());
    size_t plot_line = 0;
    // The order matters: the header sets flags that the items are read by, literal lines may
    // change the styles applied to the lines, and the items fix the number of columns read_data
    // allocates.
    if ((err = read_header(r, &plot_line)) != 0) return err;
    strip_quotes(spec->titles[0]);
    strip_quotes(spec->titles[1]);
    strip_quotes(spec->titles[2]);
    strip_quotes(spec->titles[3]);
    size_t after = 0;
    if ((err = read_items(r, plot_line, &after)) != 0) return err;
    apply_literal_lines(spec, r.styles);
    apply_line_styles(r);
    if ((err = read_data(r, after)) != 0) return err;
    final_defaults(r);
    return 0;
}

} // namespace

void check_for_plot_size(plotspec *spec, const char *buffer)
{
    // The first line that sets a size flag decides; later calls change nothing.
    if (buffer == nullptr || (spec->flags & GPT_SIZE_FLAGS)) {
        return;
    }
    std::string s(buffer, strnlen(buffer, 127));
    if (starts(s, "# multiple ")) {
        // "extra-large" contains "large", so it has to be tested first.
        if (contains(s, "extra-large")) spec->flags |= GPT_XL;
        else if (contains(s, "large")) spec->flags |= GPT_LARGE;
    } else if (contains(s, "extra-wide")) {
        spec->flags |= GPT_XW;
    } else if (starts(s, "#") && contains(s, "letterbox")) {
        spec->flags |= GPT_LETTERBOX;
    }
}

int plotspec_read_file(plotspec *spec, const dataset_record *dset)
{
    if (spec == nullptr) {
        return ERR_INVALID_ARG;
    }
    // A record that already has lines is taken as read and is left alone.
    if (spec->n_lines > 0) {
        return 0;
    }
    gchar *text = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(spec->file_name, &text, &len, nullptr)) {
        sikvo_errmsg_sprintf("Couldn't open %s", spec->file_name);
        return ERR_FILE_OPEN;
    }
    reader r;
    r.spec = spec;
    r.dset = dset;
    spec->n_data_cols = 0;
    spec->plot_type = PT_GENERIC;
    gchar **lines = g_strsplit(text, "\n", -1);
    g_free(text);
    for (int i = 0; lines[i] != nullptr; i++) {
        std::string s = lines[i];
        // Files with CRLF line ends would otherwise keep a '\r' at the end of each line.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        r.lines.push_back(s);
    }
    g_strfreev(lines);
    // A final newline makes the split yield one empty string at the end, which would count as a
    // line in the size checks.
    if (!r.lines.empty() && r.lines.back().empty()) r.lines.pop_back();
    int err = read_spec(r);
    if (err) {
        fprintf(stderr, "read_plotspec_from_file: err = %d\n", err);
        // A more exact message set during the read is kept, and running out of memory or code 2
        // gets no general message.
        if (err != ERR_NO_MEMORY && err != 2 && !sikvo_errmsg_is_set()) {
            sikvo_errmsg_set("Plot file could not be read");
        }
        // A partly filled matrix is not left behind. What else was read so far stays in spec.
        sikvo_matrix_free(spec->data);
        spec->data = nullptr;
    }
    return err;
}
