// Writing plot command files: the files that plotting commands make, and
// the plotspec written afresh in the layout that the reader takes back.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sikvo/plot.h"
#include "plot_internal.h"
#include "sikvo/strutils.h"

namespace plotutil {

// Text that goes between double quotes in a gnuplot command: double quotes
// and backquotes would end the string or run a command, so they become
// single quotes; line ends become blanks.
std::string gp_safe_text(const char *s)
{
    std::string out;
    // A null pointer gives an empty string.
    for (; s != nullptr && *s; s++) {
        char c = *s;
        if (c == '"' || c == '`') c = '\'';
        if (c == '\n' || c == '\r') c = ' ';
        // Backslashes are dropped because gnuplot treats them as escapes within double quotes; one
        // at the end of the text would swallow the closing quote.
        if (c == '\\') continue;
        out += c;
    }
    return out;
}

} // namespace plotutil

namespace {

using plotutil::gp_safe_text;

// Name of the plot file opened last. It stays set after finalizing, so sikvo_plotfile can still
// report it.
std::string current_plotfile;
// The temporary file now being written, empty when there is none. There is a single slot, so each
// open_plot_input_file must be followed by finalize_plot_input_file before the next open.
std::string pending_tmpfile;
// Number used in plot file names. It can be reset freely, since the random suffix from g_mkstemp
// keeps the names apart.
int plot_count;
// plot files finished since the program started; never reset
int plots_finished;

// Writes "?" for NaN and infinities, the mark that plotspec_print declares with "set datafile
// missing". Relies on the C numeric locale being in force for the decimal point.
void print_number(FILE *fp, double x)
{
    if (isnan(x) || isinf(x)) {
        fputc('?', fp);
    } else {
        fprintf(fp, "%.10g", x);
    }
}

// NaN at one end leaves that end to gnuplot: NaN and 5 give "[*:5]". With NaN at both ends no line
// is written and the axis scales itself.
void print_range(FILE *fp, const char *name, const double *r)
{
    if (isnan(r[0]) && isnan(r[1])) {
        return;
    }
    fprintf(fp, "set %s [", name);
    if (isnan(r[0])) fputc('*', fp); else fprintf(fp, "%.10g", r[0]);
    fputc(':', fp);
    if (isnan(r[1])) fputc('*', fp); else fprintf(fp, "%.10g", r[1]);
    fputs("]\n", fp);
}

// Writes comment lines, which gnuplot skips, to record facts about the plotspec that the plot
// commands alone don't show. Their wording is a file format: a change here has to be matched where
// these lines are read.
void print_header_markers(const plotspec *spec, FILE *fp)
{
    const char *marker = plot_type_string(spec->plot_type);
    if (marker != nullptr && spec->plot_type != PT_GENERIC) {
        fprintf(fp, "%s\n", marker);
    }
    if (spec->n_bars > 0 && spec->bars != nullptr) {
        fprintf(fp, "# n_bars = %d\n", spec->n_bars);
    }
    // A time series in letterbox form carries the note on its own line; the separate letterbox
    // line is only for other plots.
    if (spec->flags & GPT_TS) {
        fprintf(fp, "# timeseries %d%s\n", spec->frequency,
                (spec->flags & GPT_LETTERBOX) ? " (letterbox)" : "");
    } else if (spec->flags & GPT_LETTERBOX) {
        fputs("# letterbox\n", fp);
    }
    if (spec->flags & GPT_XL) {
        fputs("# multiple plots, extra-large\n", fp);
    } else if (spec->flags & GPT_LARGE) {
        fputs("# multiple plots, large\n", fp);
    }
    if (spec->flags & GPT_XW) {
        fputs("# extra-wide\n", fp);
    }
    if (spec->scale != 1.0) {
        fprintf(fp, "# scale = %g\n", spec->scale);
    }
    if (spec->font != nullptr && *spec->font) {
        fprintf(fp, "# fontspec: %s\n", spec->font);
    }
    // Element 0 is the length of the list. With exactly three entries, entry 1 is the number of
    // the Y variable and entry 3 that of X.
    if (spec->regression_list != nullptr && spec->regression_list[0] == 3) {
        fprintf(fp, "# X = '%s' (%d)\n", spec->x_var_name, spec->regression_list[3]);
        fprintf(fp, "# Y = '%s' (%d)\n", spec->y_var_name, spec->regression_list[1]);
    }
    const char *fit = gp_fit_string(spec->fit_kind);
    if ((spec->flags & GPT_AUTO_FIT) && fit != nullptr) {
        fprintf(fp, "# %s automatic fit\n", fit);
    }
    // The lines are counted first because the count comes before the indices, as in "# 2
    // user-defined lines: 1 3". Indices start at 0.
    int n_user = 0;
    for (int i = 0; i < spec->n_lines; i++) {
        n_user += (spec->lines[i].line_flags & GP_LINE_USER) != 0;
    }
    if (n_user > 0) {
        fprintf(fp, "# %d user-defined lines:", n_user);
        for (int i = 0; i < spec->n_lines; i++) {
            if (spec->lines[i].line_flags & GP_LINE_USER) fprintf(fp, " %d", i);
        }
        fputc('\n', fp);
    }
    if (spec->flags & GPT_PRINT_MARKERS) {
        fputs("# printing data labels\n", fp);
    }
}

void print_tics(const plotspec *spec, FILE *fp)
{
    // The word "none" removes the tics, while an empty string writes nothing and leaves gnuplot's
    // default.
    if (!strcmp(spec->x_tics, "none")) {
        fputs("unset xtics\n", fp);
    } else if (spec->x_tics[0]) {
        fprintf(fp, "set xtics %s\n", spec->x_tics);
    }
    // Written after the x_tics line, so gnuplot sees the literal tics last.
    if (spec->x_tics_literal != nullptr) {
        fprintf(fp, "set xtics %s\n", spec->x_tics_literal);
    }
    if (spec->x2_tics_literal != nullptr) {
        fprintf(fp, "set x2tics %s\n", spec->x2_tics_literal);
    }
    if (spec->mx_tics[0]) {
        fprintf(fp, "set mxtics %s\n", spec->mx_tics);
    }
    if (!strcmp(spec->y_tics, "none")) {
        fputs("unset ytics\n", fp);
    } else if (spec->y_tics[0]) {
        fprintf(fp, "set ytics %s\n", spec->y_tics);
    }
    if (spec->x_format[0]) fprintf(fp, "set format x \"%s\"\n", spec->x_format);
    if (spec->y_format[0]) fprintf(fp, "set format y \"%s\"\n", spec->y_format);
}

void print_flag_lines(const plotspec *spec, FILE *fp)
{
    static const struct { int flag; const char *line; } flag_lines[] = {
        {GPT_Y2AXIS, "set y2tics"}, {GPT_PARAMETRIC, "set parametric"},
        {GPT_POLAR, "set polar"}, {GPT_MONO, "set monochrome"},
        {GPT_XZEROAXIS, "set xzeroaxis"}, {GPT_YZEROAXIS, "set yzeroaxis"},
    };
    for (const auto &f : flag_lines) {
        if (spec->flags & f.flag) fprintf(fp, "%s\n", f.line);
    }
    // Both bits must be compared together before the single ones, so that a full grid gives one
    // plain "set grid".
    int grid = spec->flags & (GPT_GRID_X | GPT_GRID_Y);
    if (grid == (GPT_GRID_X | GPT_GRID_Y)) fputs("set grid\n", fp);
    else if (grid == GPT_GRID_Y) fputs("set grid ytics\n", fp);
    else if (grid == GPT_GRID_X) fputs("set grid xtics\n", fp);
    if (spec->flags & GPT_TIMEFMT) {
        // fputs keeps the %s as it stands: it is gnuplot's time format for seconds since 1970, the
        // form in which print_data_label writes its x values.
        fputs("set xdata time\nset timefmt \"%s\"\n", fp);
    }
}

void print_set_lines(const plotspec *spec, FILE *fp)
{
    // The words pair with spec->titles by position; the range and axis words below do the same
    // with spec->ranges and spec->log_bases. Reordering one side alone would label or scale the
    // wrong axis.
    static const char *title_words[] = {"title", "xlabel", "ylabel", "y2label", "x2label"};
    for (int i = 0; i < 5; i++) {
        if (spec->titles[i] != nullptr && *spec->titles[i]) {
            fprintf(fp, "set %s \"%s\"\n", title_words[i], gp_safe_text(spec->titles[i]).c_str());
        }
    }
    static const char *range_words[] = {"xrange", "yrange", "y2range", "trange", "x2range", "cbrange"};
    for (int i = 0; i < 6; i++) {
        print_range(fp, range_words[i], spec->ranges[i]);
    }
    static const char *axis_words[] = {"x", "y", "y2"};
    for (int i = 0; i < 3; i++) {
        // A base of zero or less means the axis is not logarithmic.
        if (spec->log_bases[i] > 0) fprintf(fp, "set logscale %s %g\n", axis_words[i], spec->log_bases[i]);
    }
    print_keypos_string(spec->key_spec, fp);
    print_tics(spec, fp);
    print_flag_lines(spec, fp);
    // Zero is a real border value and is written; only a negative one means unset, in which case a
    // colour may still be given alone.
    if (spec->border >= 0) {
        fprintf(fp, "set border %d", spec->border);
        if (spec->border_color[0]) fprintf(fp, " lc rgb \"%s\"", spec->border_color);
        fputc('\n', fp);
    } else if (spec->border_color[0]) {
        fprintf(fp, "set border lc rgb \"%s\"\n", spec->border_color);
    }
    if (spec->bottom_margin > 0) fprintf(fp, "set bmargin %d\n", spec->bottom_margin);
    // The sign is a switch and not part of the width: -0.5 writes "set boxwidth 0.5 absolute", 0.5
    // writes the width with no unit, and 0 writes nothing.
    if (spec->box_width != 0) {
        fprintf(fp, "set boxwidth %g%s\n", fabs(spec->box_width),
                spec->box_width < 0 ? " absolute" : "");
    }
    if (spec->fill_fraction > 0) fprintf(fp, "set style fill solid %g\n", spec->fill_fraction);
    if (spec->samples > 0) fprintf(fp, "set samples %d\n", spec->samples);
    for (int i = 0; i < spec->n_labels; i++) {
        const gp_label &lb = spec->labels[i];
        fprintf(fp, "set label \"%s\" at %.10g,%.10g %s\n", gp_safe_text(lb.text).c_str(),
                lb.x, lb.y, gp_justification_string(lb.just));
    }
    for (int i = 0; i < spec->n_arrows; i++) {
        const gp_arrow &a = spec->arrows[i];
        fprintf(fp, "set arrow from %.10g,%.10g to %.10g,%.10g %s%s\n", a.x0, a.y0, a.x1, a.y1,
                (a.flags & GP_ARROW_HEAD) ? "head" : "nohead",
                (a.flags & GP_ARROW_DOTS) ? " lt 0" : "");
    }
}

// The rows whose labels are drawn: every labelled row, or with per-row
// flags (labels frozen from the window) only the flagged ones.
bool row_label_drawn(const plotspec *spec, int t)
{
    return t < spec->n_markers && spec->markers[t] != nullptr && spec->markers[t][0] != '\0' &&
           (spec->label_shown == nullptr || spec->label_shown[t]);
}

// A data label beside the point of row t: x from the first column, y from
// the first item's; polar data are turned into the plane's coordinates,
// and time axes take their x as a time text.
void print_data_label(const plotspec *spec, int t, FILE *fp)
{
    const sikvo_matrix *m = spec->data;
    double x = sikvo_matrix_get(m, t, 0);
    double y = sikvo_matrix_get(m, t, 1);
    // A point without finite coordinates can't carry a label; writing NaN into the command would
    // also make gnuplot reject the line.
    if (isnan(x) || isnan(y) || isinf(x) || isinf(y)) {
        return;
    }
    if (spec->flags & GPT_POLAR) {
        // x is the angle and y the radius. x must be replaced last, because both results need the
        // old angle.
        double r = y;
        y = r * sin(x);
        x = r * cos(x);
    }
    // Items on the second y axis need the "second" prefix, or the label would be placed by the
    // first axis's scale. The first item decides for all labels.
    const char *yaxis = (spec->n_lines > 0 && spec->lines[0].y_axis == 2) ? "second " : "";
    fprintf(fp, "set label \"%s\" at ", gp_safe_text(spec->markers[t]).c_str());
    if (spec->flags & GPT_TIMEFMT) {
        // Time values are quoted and written as whole seconds, to be read through the time format.
        fprintf(fp, "\"%.0f\"", x);
    } else {
        fprintf(fp, "%.10g", x);
    }
    fprintf(fp, ",%s%.10g left offset char 0.5,0.5 front\n", yaxis, y);
}

// Two columns are the least print_data_label can use, as it reads columns 0 and 1 of the matrix.
bool has_data_labels(const plotspec *spec)
{
    return (spec->flags & GPT_PRINT_MARKERS) && spec->markers != nullptr && spec->data != nullptr &&
           spec->data->cols >= 2;
}

// What the writer adds each time it writes and the reader passes over: the
// palette's line types and the data labels.
void print_inline_block(const plotspec *spec, FILE *fp)
{
    // Monochrome plots get no palette lines; with no labels either, the whole block is left out,
    // markers included.
    const bool palette = !(spec->flags & GPT_MONO);
    const bool labels = has_data_labels(spec);
    if (!palette && !labels) {
        return;
    }
    fputs("# start inline\n", fp);
    if (palette) {
        print_palette_lines(fp);
    }
    if (labels) {
        // Both limits are needed, since n_obs and the row count of the matrix are separate values
        // and the smaller one must end the loop.
        for (int t = 0; t < spec->n_obs && t < spec->data->rows; t++) {
            if (row_label_drawn(spec, t)) print_data_label(spec, t, fp);
        }
    }
    fputs("# end inline\n", fp);
}

// Literal lines are framed by start and end marks, while other kinds are preceded by their count,
// such as "# xtics lines = 3", which tells where they stop. An empty list leaves no trace.
void print_string_block(FILE *fp, const char *marker, char **lines, int n)
{
    if (n <= 0) {
        return;
    }
    if (!strcmp(marker, "literal")) {
        fputs("# start literal lines\n", fp);
        for (int i = 0; i < n; i++) fprintf(fp, "%s\n", lines[i]);
        fputs("# end literal lines\n", fp);
    } else {
        fprintf(fp, "# %s lines = %d\n", marker, n);
        for (int i = 0; i < n; i++) fprintf(fp, "%s\n", lines[i]);
    }
}

// The plot's data go into a here-document when they were read from one:
// items then name its columns, which the data matrix maps through
// data_col_list.
bool heredoc_output(const plotspec *spec)
{
    // The column list must have one entry per matrix column. If they differ, or either is missing,
    // the data go out as inline blocks instead. Items, bars and data all ask this function, so the
    // three always agree on the layout.
    return spec->data_in_heredoc && spec->data != nullptr && spec->data_col_list != nullptr &&
           spec->data_col_list[0] == spec->data->cols;
}

// The second item of a loess fit draws the fitted column; gnuplot sorts it
// by x so that the curve is one line.
bool is_loess_item(const plotspec *spec, int i)
{
    return i == 1 && (spec->flags & GPT_AUTO_FIT) && spec->fit_kind == PLOT_FIT_LOESS &&
           gp_line_data_columns(spec, i) > 0;
}

// A hidden automatic fit stays in the plotspec (it can be shown again) but
// is not drawn: the index of its item, or -1.
int hidden_fit_item(const plotspec *spec)
{
    // a fit taken back leaves its item without a formula (and, but for
    // loess, without data): such an item is hidden too, never drawn as "0"
    if ((spec->flags & GPT_FIT_HIDDEN) && (spec->flags & GPT_AUTO_FIT) && spec->n_lines >= 2 &&
        (plotspec_line_is_formula(spec, 1) || is_loess_item(spec, 1) || gp_line_data_columns(spec, 1) == 0)) {
        return 1;
    }
    return -1;
}

// Writes one element of the plot command without a separator; plotspec_print adds the comma or
// line end. An item with data columns reads data, any other draws its formula.
void print_item(const plotspec *spec, int i, FILE *fp)
{
    const gp_line &line = spec->lines[i];
    int ncols = gp_line_data_columns(spec, i);
    if (ncols > 0) {
        // "$data" names the here-document from print_heredoc. With '-', gnuplot takes the next
        // block after the plot command, so the items here and the blocks in print_data_blocks must
        // follow the same order.
        fputs(heredoc_output(spec) ? "$data using " : "'-' using ", fp);
        // Text kept for the using clause comes first, then the listed columns, and last a plain
        // count: three columns give "1:2:3".
        if (line.using_text != nullptr) {
            fputs(line.using_text, fp);
        } else if (line.col_list != nullptr) {
            for (int j = 1; j <= line.col_list[0]; j++) {
                fprintf(fp, "%s%d", j > 1 ? ":" : "", line.col_list[j]);
            }
        } else {
            for (int j = 1; j <= ncols; j++) fprintf(fp, "%s%d", j > 1 ? ":" : "", j);
        }
        if (is_loess_item(spec, i)) fputs(" smooth unique", fp);
    } else {
        // An item with neither data nor formula still needs an expression, or the plot command
        // would not parse.
        fputs(line.formula ? line.formula : "0", fp);
    }
    if (line.y_axis == 2) fputs(" axes x1y2", fp);
    if (line.title != nullptr && *line.title) {
        fprintf(fp, " title \"%s\"", gp_safe_text(line.title).c_str());
    } else {
        fputs(" notitle", fp);
    }
    const char *style = gp_style_name(line.style);
    if (style != nullptr) fprintf(fp, " w %s", style);
    // A colour of its own takes precedence over the line type; with no colour and a negative type,
    // gnuplot chooses.
    if (line.color[0]) {
        fprintf(fp, " lc rgb \"%s\"", line.color);
    } else if (line.line_type >= 0) {
        fprintf(fp, " lt %d", line.line_type);
    }
    if (!line.color[0] && !(spec->flags & GPT_MONO)) {
        // areas without a colour of their own take the palette's
        char hex[16];
        if (line.style == GP_STYLE_BOXES) {
            fprintf(fp, " fc rgb \"%s\"", print_rgb_hash(hex, get_boxcolor()));
        } else if (line.style == GP_STYLE_FILLEDCURVE) {
            fprintf(fp, " fc rgb \"%s\"", print_rgb_hash(hex, get_shadecolor()));
        }
    }
    // Zero means unset for these sizes and types, so nothing is written and gnuplot's default
    // holds.
    if (line.point_size > 0) fprintf(fp, " ps %g", line.point_size);
    if (line.point_type > 0) fprintf(fp, " pt %d", line.point_type);
    if (line.dash_type > 0) fprintf(fp, " dt %d", line.dash_type);
    // Width 1 is the default and is left out.
    if (line.width != 1.0f && line.width > 0) fprintf(fp, " lw %g", line.width);
    if (line.whisker_width > 0) fprintf(fp, " whiskerbars %g", line.whisker_width);
}

// With here-document data the bars have their own here-document, two rows
// a bar, and each bar item picks its pair of rows.
void print_bar_items(const plotspec *spec, FILE *fp)
{
    for (int i = 0; i < spec->n_bars; i++) {
        if (heredoc_output(spec)) {
            // Rows count from 0, both ends included: bar 0 reads rows 0 and 1, and bar 2 reads
            // rows 4 and 5.
            fprintf(fp, "$bars every ::%d::%d using 1:2:3", 2 * i, 2 * i + 1);
        } else {
            fputs("'-' using 1:2:3", fp);
        }
        char hex[16];
        // Every bar ends with a comma and a continued line, so something must follow.
        // plotspec_print sees to that with its items or, when there are none, with "NaN notitle".
        fprintf(fp, " notitle w filledcurves fc rgb \"%s\", \\\n", print_rgb_hash(hex, get_shadecolor()));
    }
}

// Each bar is two rows, its left and right edge, both with the same lower and upper y;
// filledcurves shades the area between. The order of bars must match print_bar_items.
void print_bar_data(const plotspec *spec, FILE *fp)
{
    const bool heredoc = heredoc_output(spec);
    // Without a known y limit the bar runs to plus or minus 1e10, far enough to cover an ordinary
    // plot's full height.
    double ymin = isnan(spec->bars_limits[2]) ? -1e10 : spec->bars_limits[2];
    double ymax = isnan(spec->bars_limits[3]) ? 1e10 : spec->bars_limits[3];
    if (heredoc) fputs("$bars << EOB\n", fp);
    for (int i = 0; i < spec->n_bars; i++) {
        for (int j = 0; j < 2; j++) {
            print_number(fp, sikvo_matrix_get(spec->bars, i, j));
            fprintf(fp, " %.10g %.10g\n", ymin, ymax);
        }
        // Inline data need an "e" after each bar, since every '-' item reads one block of its own.
        if (!heredoc) fputs("e\n", fp);
    }
    if (heredoc) fputs("EOB\n", fp);
}

// The here-document: file column f holds the matrix column that
// data_col_list maps to it; columns no item uses are missing.
void print_heredoc(const plotspec *spec, FILE *fp)
{
    const sikvo_matrix *m = spec->data;
    const int *cols = spec->data_col_list;
    int nf = 0;
    for (int j = 1; j <= cols[0]; j++) nf = std::max(nf, cols[j]);
    // Turns the map round, from file column to matrix column. With data_col_list {2, 1, 3}, nf is
    // 3, file column 1 takes matrix column 0, file column 3 takes column 1, and file column 2
    // stays -1 and is written as "?". This keeps the column numbers in the items' using clauses
    // valid.
    std::vector<int> source(nf + 1, -1);
    for (int j = 1; j <= cols[0]; j++) if (cols[j] >= 1) source[cols[j]] = j - 1;
    fputs("$data << EOD\n", fp);
    for (int t = 0; t < spec->n_obs && t < m->rows; t++) {
        for (int f = 1; f <= nf; f++) {
            if (f > 1) fputc(' ', fp);
            print_number(fp, source[f] >= 0 ? sikvo_matrix_get(m, t, source[f]) : NAN);
        }
        // The row's label follows as a comment, which gnuplot ignores when it reads the data.
        if (spec->markers != nullptr && t < spec->n_markers) fprintf(fp, " # %s", spec->markers[t]);
        fputc('\n', fp);
    }
    fputs("EOD\n", fp);
}

// Columns of the data matrix written in one block, x first.
void print_block(const plotspec *spec, int xcol, int col, int ny, int with_markers, FILE *fp)
{
    const sikvo_matrix *m = spec->data;
    for (int t = 0; t < spec->n_obs; t++) {
        // A column beyond the matrix is written as missing, so each row keeps the number of fields
        // its using clause expects.
        print_number(fp, xcol < m->cols ? sikvo_matrix_get(m, t, xcol) : NAN);
        for (int j = 0; j < ny; j++) {
            fputc(' ', fp);
            print_number(fp, col + j < m->cols ? sikvo_matrix_get(m, t, col + j) : NAN);
        }
        if (with_markers && spec->markers != nullptr && t < spec->n_markers) {
            fprintf(fp, " # %s", spec->markers[t]);
        }
        fputc('\n', fp);
    }
    // Ends the block for the '-' item that reads it.
    fputs("e\n", fp);
}

// Inline data: one block per item that uses data. Blocks share the x column
// except in plots where each block carries its own.
void print_data_blocks(const plotspec *spec, FILE *fp)
{
    if (spec->data == nullptr || heredoc_output(spec)) {
        return;
    }
    const int hidden = hidden_fit_item(spec);
    int own_x = spec->plot_type == PT_XCORRGM;
    // col is the next unread matrix column. Shared x sits in column 0, so y data start at 1: two
    // items of two columns each take columns 1 and 2. With own x, the same items take columns 0-1
    // and 2-3.
    int col = own_x ? 0 : 1;
    int first = 1;
    for (int i = 0; i < spec->n_lines; i++) {
        int ncols = gp_line_data_columns(spec, i);
        // Formula items have no block and use no matrix columns.
        if (ncols == 0) {
            continue;
        }
        // The hidden fit has no '-' in the plot command, so it must have no block either. Its
        // columns are still stepped over, or later items would be given the wrong data.
        if (i == hidden) {
            col += own_x ? ncols : ncols - 1;
            continue;
        }
        if (own_x) {
            print_block(spec, col, col + 1, ncols - 1, first, fp);
            col += ncols;
        } else {
            print_block(spec, 0, col, ncols - 1, first, fp);
            col += ncols - 1;
        }
        // Row labels go with the first written block only, so they appear once in the file.
        first = 0;
    }
}

} // namespace

// Writes the whole plotspec to fp and leaves fp open. The order is fixed: header and settings,
// here-documents, the plot command, inline data, then the bounds request. Returns ERR_INVALID_ARG
// for null arguments and ERR_FILE_OPEN if the stream reports an error.
int plotspec_print(plotspec *spec, FILE *fp)
{
    if (spec == nullptr || fp == nullptr) {
        return ERR_INVALID_ARG;
    }
    // gnuplot expects a decimal point whatever the user's locale. A return added below must first
    // pop this again.
    sikvo_push_c_numeric_locale();
    print_header_markers(spec, fp);
    if (spec->data != nullptr) {
        fputs("set datafile missing \"?\"\n", fp);
    }
    print_set_lines(spec, fp);
    print_inline_block(spec, fp);
    print_string_block(fp, "literal", spec->literal_lines, spec->n_literal_lines);
    print_string_block(fp, "xtics", spec->xtics_lines, spec->n_xtics_lines);
    const bool heredoc = heredoc_output(spec);
    // Here-documents must be defined before the plot command that names them, while inline data
    // have to come directly after it.
    if (heredoc) {
        if (spec->bars != nullptr) print_bar_data(spec, fp);
        print_heredoc(spec, fp);
    }
    fputs("plot \\\n", fp);
    if (spec->bars != nullptr) {
        print_bar_items(spec, fp);
    }
    const int hidden = hidden_fit_item(spec);
    // Index of the last item drawn, which gets no comma. With three items and the last hidden, it
    // is 1; a hidden item in the middle leaves it at 2.
    const int last = hidden == spec->n_lines - 1 ? spec->n_lines - 2 : spec->n_lines - 1;
    for (int i = 0; i < spec->n_lines; i++) {
        if (i == hidden) continue;
        print_item(spec, i, fp);
        fputs(i < last ? ", \\\n" : "\n", fp);
    }
    if (spec->n_lines == 0) {
        // An empty plot command is an error in gnuplot; a NaN item draws nothing but completes the
        // command, also after the commas of any bars.
        fputs("NaN notitle\n", fp);
    }
    // Bars come before the items in the plot command, so their blocks come before the items'
    // blocks.
    if (spec->bars != nullptr && !heredoc) {
        print_bar_data(spec, fp);
    }
    print_data_blocks(spec, fp);
    // Last of all: the bounds exist only once the plot is drawn, and gnuplot would take these
    // lines as data if they came before the inline blocks.
    if (spec->flags & GPT_PRINT_FOR_SCREEN) {
        write_plot_bounding_box_request(fp);
    }
    sikvo_pop_c_numeric_locale();
    return ferror(fp) ? ERR_FILE_OPEN : 0;
}

// Builds the full text in memory and only then replaces the file, so an error while printing
// leaves the old file as it was. For the screen, the terminal and output lines come first, because
// gnuplot needs them set before it plots.
int plotspec_write_file(plotspec *spec, int for_screen)
{
    if (spec == nullptr || spec->file_name[0] == '\0') {
        return ERR_INVALID_ARG;
    }
    char *buf = nullptr;
    size_t len = 0;
    FILE *mem = open_memstream(&buf, &len);
    if (mem == nullptr) {
        return ERR_NO_MEMORY;
    }
    // plotspec_print is steered through spec->flags, so the flag is changed for this call.
    // Afterwards the old flags come back, except that writing for the screen leaves
    // GPT_PRINT_FOR_SCREEN on.
    int saved = spec->flags;
    if (for_screen) {
        char term[512];
        fprintf(mem, "%s\nset encoding utf8\n", get_png_line_for_plotspec(spec, term, sizeof term));
        write_plot_output_line(nullptr, mem);
        spec->flags |= GPT_PRINT_FOR_SCREEN;
    } else {
        spec->flags &= ~GPT_PRINT_FOR_SCREEN;
    }
    int err = plotspec_print(spec, mem);
    spec->flags = saved | (for_screen ? GPT_PRINT_FOR_SCREEN : 0);
    // buf and len are only sure to be complete once the memory stream has been flushed or closed,
    // so this must come before they are used.
    fclose(mem);
    if (!err) {
        err = sikvo_write_file_atomic(spec->file_name, buf, len);
    }
    // The buffer made by open_memstream belongs to the caller and is freed whether or not the
    // write succeeded.
    free(buf);
    return err;
}

// A plotting command's file: the name is reserved at once so that plots
// shown side by side never share a file; the text goes to a temporary file
// that replaces it when finished.
FILE *open_plot_input_file(int ptype, int flags, int *err)
{
    *err = 0;
    if (sikvo_no_plots()) {
        *err = ERR_INVALID_ARG;
        sikvo_errmsg_set("plots are switched off");
        return nullptr;
    }
    const char *dot = sikvo_dotdir();
    // The directory may not exist yet on a first run, and both files below are created in it.
    sikvo_mkdir(dot);
    char name[MAXLEN];
    g_snprintf(name, sizeof name, "%ssikvoplot%d.XXXXXX", dot, ++plot_count);
    // g_mkstemp creates the file and fills in the X's, giving a name such as sikvoplot1.Ab3dE9.
    // The empty file stays behind after the close and holds the name.
    int fd = g_mkstemp(name);
    if (fd < 0) {
        *err = ERR_FILE_OPEN;
        sikvo_errmsg_sprintf("Couldn't open %s", name);
        return nullptr;
    }
    close(fd);
    char tmp[MAXLEN];
    // Placed in the same directory as the final file, so that the rename in
    // finalize_plot_input_file stays within one file system.
    g_snprintf(tmp, sizeof tmp, "%sgpttmp.XXXXXX", dot);
    FILE *fp = sikvo_mktemp(tmp, "w");
    if (fp == nullptr) {
        // Gives the reserved name back, or an empty plot file would be left over.
        sikvo_remove(name);
        *err = ERR_FILE_OPEN;
        sikvo_errmsg_set("Couldn't open temp file");
        return nullptr;
    }
    // Set only once both files exist, so a failed open leaves the name of the previous plot in
    // place.
    current_plotfile = name;
    pending_tmpfile = tmp;
    const char *marker = plot_type_string(ptype);
    if (marker != nullptr && ptype != PT_GENERIC) {
        fprintf(fp, "%s\n", marker);
    }
    (void) flags;
    return fp;
}

// Closes fp in every case where it is not null, so the caller must not use it again. The plot file
// gets its content only when this returns 0.
int finalize_plot_input_file(FILE *fp)
{
    if (fp == nullptr) {
        return ERR_INVALID_ARG;
    }
    int bad = ferror(fp);
    // fclose runs even after an earlier write error, and its own result counts too, because
    // buffered text may fail to reach the disk only at this point.
    bad |= fclose(fp) != 0;
    if (bad) {
        sikvo_remove(pending_tmpfile.c_str());
        sikvo_errmsg_sprintf("Couldn't write %s", current_plotfile.c_str());
        pending_tmpfile.clear();
        return ERR_FILE_OPEN;
    }
    if (sikvo_rename(pending_tmpfile.c_str(), current_plotfile.c_str()) != 0) {
        sikvo_remove(pending_tmpfile.c_str());
        sikvo_errmsg_sprintf("Couldn't write %s", current_plotfile.c_str());
        pending_tmpfile.clear();
        return ERR_FILE_OPEN;
    }
    pending_tmpfile.clear();
    // Counted after the rename, so failed plots don't show up in sikvo_plots_written.
    plots_finished++;
    return 0;
}

int sikvo_plots_written(void)
{
    return plots_finished;
}

// Returns an empty string before the first plot is opened. The pointer is into a string that the
// next open_plot_input_file changes, so copy it to keep it.
const char *sikvo_plotfile(void)
{
    return current_plotfile.c_str();
}

// Restarts the numbering in file names only; the count of finished plots goes on.
void reset_plot_count(void)
{
    plot_count = 0;
}
