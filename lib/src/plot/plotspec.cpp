// The plotspec record: its lifetime, its growable arrays and the names
// and codes that plot files use.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// Keeps the plotspec record from creation to release and translates between its codes and the
// words of plot files. Elements are added at the end of an array, filled in by the caller or the
// setters, and removed by closing the gap. Plot lines own their strings, so adding, deleting,
// cloning and freeing them takes extra steps, and lines_alloc tracks how many entries exist beyond
// n_lines; labels and arrows are handled as plain blocks of memory. The tables in the second half
// are searched in both directions, so reading and writing agree on the same names.
void line_init(gp_line *line)
{
    // The string pointers are overwritten without being freed. An entry that still owns strings
    // must go through line_free_strings first, unless another entry has taken them over.
    memset(line, 0, sizeof *line);
    line->y_axis = 1;
    line->line_type = -2;
    line->width = 1.0f;
}

// The pointers are reset so that a second call on the same entry does nothing. plotspec_destroy
// relies on this when it passes over entries beyond n_lines.
void line_free_strings(gp_line *line)
{
    free(line->title);
    free(line->formula);
    free(line->using_text);
    free(line->col_list);
    line->title = line->formula = line->using_text = nullptr;
    line->col_list = nullptr;
}

// Keeps an empty string as an empty string, unlike replace_string, so a clone has the same fields
// set as its source.
char *dup_or_null(const char *s)
{
    return s != nullptr ? sikvo_strdup(s) : nullptr;
}

// Empty text is stored as null, so unset and empty look alike afterwards. The old string is freed
// before the copy is made, so text must not point into it.
void replace_string(char **dest, const char *text)
{
    free(*dest);
    *dest = (text != nullptr && *text != '\0') ? sikvo_strdup(text) : nullptr;
}

// Grows a plain array by one zeroed element.
template <class T> int grow_array(T **array, int *n)
{
    // The result goes into a separate pointer because a failed realloc leaves the old block valid,
    // and array and count then stay as they were. After success the block may have moved, so
    // pointers to elements taken earlier can't be used.
    T *p = static_cast<T *>(realloc(*array, (size_t) (*n + 1) * sizeof(T)));
    if (p == nullptr) {
        return ERR_NO_MEMORY;
    }
    memset(p + *n, 0, sizeof(T));
    *array = p;
    *n += 1;
    return 0;
}

template <class T> int delete_from_array(T *array, int *n, int i)
{
    if (i < 0 || i >= *n) {
        return ERR_INVALID_ARG;
    }
    // With 5 elements and i = 1, the 3 behind it move down by one. The bytes are moved as they
    // are, so anything the removed element owns has to be freed beforehand, and the old last slot
    // keeps a stale copy.
    memmove(array + i, array + i + 1, (size_t) (*n - i - 1) * sizeof(T));
    *n -= 1;
    return 0;
}

// Copies bytes only; pointers inside the elements still refer to the source's memory. Null also
// comes back for an empty array, and err is written only when memory runs out, so the caller sets
// it to 0 first and checks it to tell the two cases apart.
template <class T> T *clone_array(const T *src, int n, int *err)
{
    if (n <= 0 || src == nullptr) {
        return nullptr;
    }
    T *p = static_cast<T *>(malloc((size_t) n * sizeof(T)));
    if (p == nullptr) {
        *err = ERR_NO_MEMORY;
        return nullptr;
    }
    memcpy(p, src, (size_t) n * sizeof(T));
    return p;
}

// One row of a table that is searched by name when reading and by code when writing.
struct name_code {
    const char *name;
    int code;
};

// Marker texts of the plot types that have one; the reader matches the
// beginning of a comment line against them.
const name_code type_markers[] = {
    {"# hypothesis test distribution", PT_HTEST},
    {"# probability distribution", PT_PROB_DIST},
    {"# forecasts with error bars", PT_FCAST},
    {"# frequency plot (simple)", PT_FREQ_SIMPLE},
    {"# frequency plot (against normal)", PT_FREQ_NORMAL},
    {"# frequency plot (against gamma)", PT_FREQ_GAMMA},
    {"# periodogram", PT_PERIODOGRAM},
    {"# correlogram", PT_CORRELOGRAM},
    {"# CUSUM test", PT_CUSUM},
    {"# multiple scatterplots", PT_MULTI_SCATTER},
    {"# tramo/x12 graph", PT_TRI_GRAPH},
    {"# impulse response", PT_VAR_IRF},
    {"# multiple timeseries plots", PT_MULTI_PANEL},
    {"# range-mean plot", PT_RANGE_MEAN},
    {"# Hurst plot", PT_HURST},
    {"# fitted-actual plot", PT_FIT_ACTUAL},
    {"# Q-Q plot", PT_QQ},
    {"# roots plot", PT_ROOTS},
    {"# 3-D plot", PT_3D},
    {"# multiple impulse responses", PT_MULTI_IRF},
    {"# panel time series", PT_PANEL_TS},
    {"# variance decomposition", PT_FEVD},
    {"# leverage/influence plot", PT_LEVERAGE},
    {"# factorized scatter", PT_DUMMY_SCATTER},
    {"# cross-correlogram", PT_XCORRGM},
    {"# boxplots", PT_BOXPLOTS},
    {"# plot of curve", PT_CURVE},
    {"# confidence ellipse", PT_ELLIPSE},
    {"# kernel density", PT_KDENSITY},
    {"# scatter with control", PT_SCATTER_CONTROL},
    {"# histogram", PT_HISTOGRAM},
    {"# stacked bar", PT_STACKED_BAR},
    {"# multiple boxplots", PT_MULTI_BOX},
    {"# time-series plot", PT_TIMESERIES},
    {"# heatmap", PT_HEATMAP},
    {"# geoplot", PT_MAP},
    {"# grid plot", PT_GRIDPLOT},
};

// The position is the style code itself, so a new name must stand at the index of its constant.
// Entry 0 only fills the place of "no style".
const char *style_names[] = {
    "", "lines", "points", "linespoints", "impulses", "dots", "steps",
    "boxes", "errorbars", "filledcurves", "candlesticks"
};

// These are the texts written after "set key", and gp_keyspec_from_string accepts each of them
// unchanged.
const name_code key_names[] = {
    {"left top", GP_KEY_LEFT_TOP}, {"right top", GP_KEY_RIGHT_TOP},
    {"left bottom", GP_KEY_LEFT_BOTTOM}, {"right bottom", GP_KEY_RIGHT_BOTTOM},
    {"outside", GP_KEY_OUTSIDE}, {"below", GP_KEY_BELOW}, {"none", GP_KEY_NONE},
};

// Indexed by the kind of fit, in the same order as fittype_strings; the two tables must be changed
// together.
const char *fit_words[] = {
    "", "OLS", "quadratic", "cubic", "inverse", "loess", "semilog", "linlog"
};

// A small set of the colour names gnuplot knows, for texts that are not
// hexadecimal.
const struct { const char *name; unsigned int rgb; } color_names[] = {
    {"black", 0x000000}, {"white", 0xffffff}, {"red", 0xff0000},
    {"green", 0x00ff00}, {"blue", 0x0000ff}, {"grey", 0xc0c0c0},
    {"gray", 0xc0c0c0}, {"yellow", 0xffff00}, {"orange", 0xffa500},
    {"cyan", 0x00ffff}, {"magenta", 0xff00ff}, {"dark-grey", 0xa0a0a0},
};

} // namespace

// The closing null lets code walk the list without knowing its length.
const char *fittype_strings[] = {
    "none", "linear: y = a + b*x", "quadratic: y = a + b*x + c*x^2",
    "cubic: y = a + b*x + c*x^2 + d*x^3", "inverse: y = a + b*(1/x)",
    "loess (locally weighted fit)", "semilog: log y = a + b*x",
    "linear-log: y = a + b*log(x)", nullptr
};

// calloc leaves the pointers null and the counts at 0, so a new spec can be filled or destroyed
// right away. Only fields whose starting value isn't zero need setting below. Returns null when
// memory runs out.
plotspec *plotspec_new(void)
{
    plotspec *spec = static_cast<plotspec *>(calloc(1, sizeof(plotspec)));
    if (spec == nullptr) {
        return nullptr;
    }
    // NAN stands for a limit that isn't fixed, as read_range also stores it for "*". Zero would be
    // taken for a real limit.
    for (auto &r : spec->ranges) {
        r[0] = r[1] = NAN;
    }
    for (auto &b : spec->bars_limits) {
        b = NAN;
    }
    spec->key_spec = GP_KEY_LEFT_TOP;
    spec->scale = 1.0;
    spec->samples = 0;
    // Differs from the 0 that "unset border" stores, so a border that was never mentioned can be
    // told from one switched off.
    spec->border = -1;
    spec->terminal = GP_TERM_PNG;
    return spec;
}

// Frees the strings of n entries and then the array itself. It serves arrays from
// plotspec_clone_lines too, for which n is the number of lines cloned.
void plotspec_free_lines(gp_line *lines, int n)
{
    if (lines == nullptr) {
        return;
    }
    for (int i = 0; i < n; i++) {
        line_free_strings(&lines[i]);
    }
    free(lines);
}

void plotspec_destroy(plotspec *spec)
{
    if (spec == nullptr) {
        return;
    }
    // Lines past a shortened n_lines may still hold strings.
    plotspec_free_lines(spec->lines, spec->lines_alloc > spec->n_lines ?
                        spec->lines_alloc : spec->n_lines);
    free(spec->data_col_list);
    for (auto &t : spec->titles) {
        free(t);
    }
    free(spec->x_tics_literal);
    free(spec->x2_tics_literal);
    strings_array_free(spec->literal_lines, spec->n_literal_lines);
    strings_array_free(spec->xtics_lines, spec->n_xtics_lines);
    sikvo_matrix_free(spec->data);
    strings_array_free(spec->markers, spec->n_markers);
    // Labels and arrows hold no memory of their own, so one free for each array is enough.
    free(spec->labels);
    free(spec->arrows);
    free(spec->regression_list);
    for (auto &c : spec->fit_coeffs) {
        sikvo_matrix_free(c);
    }
    free(spec->label_shown);
    free(spec->font);
    sikvo_matrix_free(spec->aux_data);
    sikvo_matrix_free(spec->bars);
    free(spec);
}

// On success the new line is the entry at n_lines - 1, with its default values. Adding may move
// the array, so pointers to other lines must be fetched again afterwards.
int plotspec_add_line(plotspec *spec)
{
    if (spec == nullptr) {
        return ERR_INVALID_ARG;
    }
    // With lines_alloc 3 and n_lines 2, entry 2 already exists and may still own strings; they are
    // freed and no memory is requested.
    if (spec->lines_alloc > spec->n_lines) {
        // The GUI may have set n_lines back: reuse the entry.
        line_free_strings(&spec->lines[spec->n_lines]);
    } else {
        gp_line *p = static_cast<gp_line *>(realloc(spec->lines,
                                            (size_t) (spec->n_lines + 1) * sizeof(gp_line)));
        if (p == nullptr) {
            return ERR_NO_MEMORY;
        }
        spec->lines = p;
        // Must follow the real size of the block, since plotspec_destroy goes by it when it frees
        // the strings of unused entries.
        spec->lines_alloc = spec->n_lines + 1;
    }
    line_init(&spec->lines[spec->n_lines]);
    spec->n_lines += 1;
    return 0;
}

// The order matters: the strings of line i are freed first, because closing the gap overwrites the
// only pointers to them. lines_alloc stays as it is, so the next plotspec_add_line can reuse the
// slot at the end.
int plotspec_delete_line(plotspec *spec, int i)
{
    if (spec == nullptr || i < 0 || i >= spec->n_lines) {
        return ERR_INVALID_ARG;
    }
    line_free_strings(&spec->lines[i]);
    int n = spec->n_lines;
    delete_from_array(spec->lines, &n, i);
    // The freed tail entry must not be freed again.
    if (spec->lines_alloc > n) {
        line_init(&spec->lines[n]);
    }
    spec->n_lines = n;
    return 0;
}

// The new label is zeroed and comes last; read_label fills it through n_labels - 1. Label pointers
// taken before the call may no longer be valid.
int plotspec_add_label(plotspec *spec)
{
    return spec ? grow_array(&spec->labels, &spec->n_labels) : ERR_INVALID_ARG;
}

int plotspec_delete_label(plotspec *spec, int i)
{
    return spec ? delete_from_array(spec->labels, &spec->n_labels, i) : ERR_INVALID_ARG;
}

int plotspec_add_arrow(plotspec *spec)
{
    return spec ? grow_array(&spec->arrows, &spec->n_arrows) : ERR_INVALID_ARG;
}

int plotspec_delete_arrow(plotspec *spec, int i)
{
    return spec ? delete_from_array(spec->arrows, &spec->n_arrows, i) : ERR_INVALID_ARG;
}

// The result is independent of the spec and is released with plotspec_free_lines. Null without an
// error means there were no lines.
gp_line *plotspec_clone_lines(const plotspec *spec, int *err)
{
    gp_line *lines = clone_array(spec->lines, spec->n_lines, err);
    if (lines == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < spec->n_lines; i++) {
        const gp_line &src = spec->lines[i];
        // clone_array copied the source's pointers. Each is replaced by a copy of its own, or both
        // arrays would later free the same strings.
        lines[i].title = dup_or_null(src.title);
        lines[i].formula = dup_or_null(src.formula);
        lines[i].using_text = dup_or_null(src.using_text);
        lines[i].col_list = src.col_list ? sikvo_list_copy(src.col_list) : nullptr;
    }
    return lines;
}

// A byte copy is enough because the label text lies inside the struct. The caller releases the
// result with a single free.
gp_label *plotspec_clone_labels(const plotspec *spec, int *err)
{
    return clone_array(spec->labels, spec->n_labels, err);
}

gp_arrow *plotspec_clone_arrows(const plotspec *spec, int *err)
{
    return clone_array(spec->arrows, spec->n_arrows, err);
}

// The index is checked before the entry is read, so any i may be passed. An empty formula counts
// as none, the same rule as in gp_line_data_columns.
int plotspec_line_is_formula(const plotspec *spec, int i)
{
    return spec != nullptr && i >= 0 && i < spec->n_lines &&
           spec->lines[i].formula != nullptr && spec->lines[i].formula[0] != '\0';
}

// Set n_bars before the call; it decides the number of rows. Earlier bars are discarded, and with
// n_bars at 0 or less nothing is touched.
int plotspec_allocate_bars(plotspec *spec)
{
    if (spec->n_bars <= 0) {
        return 0;
    }
    sikvo_matrix_free(spec->bars);
    spec->bars = sikvo_matrix_alloc(spec->n_bars, 2);
    if (spec->bars == nullptr) {
        // Keeps the count from promising rows that don't exist.
        spec->n_bars = 0;
        return ERR_NO_MEMORY;
    }
    // Each bar has two cells, so 3 bars need 6. NAN marks those that plotspec_set_bar_info hasn't
    // filled yet.
    for (int i = 0; i < 2 * spec->n_bars; i++) {
        spec->bars->val[i] = NAN;
    }
    return 0;
}

// Needs plotspec_allocate_bars first. The index is checked against the matrix itself, with the
// start in column 0 and the end in column 1.
int plotspec_set_bar_info(plotspec *spec, int i, double start, double end)
{
    if (spec->bars == nullptr || i < 0 || i >= spec->bars->rows) {
        return ERR_INVALID_ARG;
    }
    sikvo_matrix_set(spec->bars, i, 0, start);
    sikvo_matrix_set(spec->bars, i, 1, end);
    return 0;
}

void plotspec_set_bars_limits(plotspec *spec, double xmin, double xmax,
                              double ymin, double ymax)
{
    spec->bars_limits[0] = xmin;
    spec->bars_limits[1] = xmax;
    spec->bars_limits[2] = ymin;
    spec->bars_limits[3] = ymax;
}

void plotspec_remove_bars(plotspec *spec)
{
    sikvo_matrix_free(spec->bars);
    // Cleared so that plotspec_set_bar_info refuses further calls and plotspec_destroy doesn't
    // free the matrix twice.
    spec->bars = nullptr;
    spec->n_bars = 0;
}

// Null or empty text removes the title. The indices follow the order of title_words in the reader.
int plotspec_set_title(plotspec *spec, int i, const char *text)
{
    if (spec == nullptr || i < 0 || i > 4) {
        return ERR_INVALID_ARG;
    }
    replace_string(&spec->titles[i], text);
    // Axis labels double as variable names. The copy is cut to 31 characters, while the title
    // itself keeps its full length.
    if (i == 1 || i == 2) {
        char *dest = i == 1 ? spec->x_var_name : spec->y_var_name;
        g_strlcpy(dest, text ? text : "", 32);
    }
    return 0;
}

void gp_line_set_title(gp_line *line, const char *text)
{
    replace_string(&line->title, text);
}

void gp_line_set_formula(gp_line *line, const char *text)
{
    replace_string(&line->formula, text);
}

void gp_line_set_using(gp_line *line, const char *text)
{
    replace_string(&line->using_text, text);
}

// ---- names and codes ----

int plot_type_from_string(const char *line)
{
    if (line == nullptr) {
        return PT_GENERIC;
    }
    // Only the beginning is compared, so text after the marker does no harm. The first match wins,
    // and a marker that is the beginning of another would therefore have to stand after the longer
    // one.
    for (const auto &m : type_markers) {
        if (!strncmp(line, m.name, strlen(m.name))) {
            return m.code;
        }
    }
    return PT_GENERIC;
}

// Returns null for a type that has no marker, so check the result before printing it.
const char *plot_type_string(int ptype)
{
    for (const auto &m : type_markers) {
        if (m.code == ptype) {
            return m.name;
        }
    }
    return nullptr;
}

int gp_style_index_from_name(const char *word)
{
    if (word == nullptr || *word == '\0') {
        return GP_STYLE_NONE;
    }
    // Starts at 1 to pass over the empty placeholder. The loop and the table must end at the same
    // style.
    for (int i = 1; i <= GP_STYLE_CANDLESTICKS; i++) {
        if (!strcmp(word, style_names[i])) {
            return i;
        }
    }
    // gnuplot's abbreviations
    if (!strcmp(word, "l")) return GP_STYLE_LINES;
    if (!strcmp(word, "p")) return GP_STYLE_POINTS;
    if (!strcmp(word, "lp")) return GP_STYLE_LINESPOINTS;
    if (!strcmp(word, "i")) return GP_STYLE_IMPULSES;
    if (!strcmp(word, "filledcurve")) return GP_STYLE_FILLEDCURVE;
    // with three columns gnuplot draws "errorbars" as vertical bars
    if (!strcmp(word, "yerrorbars")) return GP_STYLE_ERRORBARS;
    return GP_STYLE_NONE;
}

// Gives the full name, so a style read as "lp" is written back as "linespoints".
const char *gp_style_name(int style)
{
    return (style >= 1 && style <= GP_STYLE_CANDLESTICKS) ? style_names[style] : nullptr;
}

namespace {

// Pairs each style's gnuplot word with the name shown to users. The two can differ: "boxes" is
// shown as "bars".
const gp_style_spec style_specs[] = {
    {GP_STYLE_LINES, "lines", "lines"},
    {GP_STYLE_POINTS, "points", "points"},
    {GP_STYLE_LINESPOINTS, "linespoints", "lines and points"},
    {GP_STYLE_IMPULSES, "impulses", "impulses"},
    {GP_STYLE_DOTS, "dots", "dots"},
    {GP_STYLE_STEPS, "steps", "steps"},
    {GP_STYLE_BOXES, "boxes", "bars"},
    {GP_STYLE_ERRORBARS, "errorbars", "error bars"},
    {GP_STYLE_FILLEDCURVE, "filledcurves", "filled curve"},
    {GP_STYLE_CANDLESTICKS, "candlesticks", "candlesticks"},
};

} // namespace

// The pointer refers to the static table and must not be freed; null means the style is unknown.
const gp_style_spec *get_style_spec(int style)
{
    for (const auto &s : style_specs) {
        if (s.id == style) return &s;
    }
    return nullptr;
}

// Only the shown name matches, so "bars" is found here and "boxes" is not.
int gp_style_index_from_display_name(const char *name)
{
    if (name == nullptr) return GP_STYLE_NONE;
    for (const auto &s : style_specs) {
        if (!strcmp(name, s.trname)) return s.id;
    }
    return GP_STYLE_NONE;
}

int gp_keyspec_from_string(const char *text)
{
    if (text == nullptr) {
        return GP_KEY_NONE;
    }
    for (const auto &k : key_names) {
        if (!strcmp(text, k.name)) {
            return k.code;
        }
    }
    // gnuplot also takes "top left" and the like
    int left = strstr(text, "left") != nullptr;
    int bottom = strstr(text, "bottom") != nullptr;
    // These two are tested before the corners, so "outside right top" counts as outside. Otherwise
    // "bottom right" gives the right bottom corner, and a side without "bottom" means the top.
    if (strstr(text, "outside")) return GP_KEY_OUTSIDE;
    if (strstr(text, "below")) return GP_KEY_BELOW;
    if (left) return bottom ? GP_KEY_LEFT_BOTTOM : GP_KEY_LEFT_TOP;
    if (strstr(text, "right")) return bottom ? GP_KEY_RIGHT_BOTTOM : GP_KEY_RIGHT_TOP;
    // Text that names no known place falls back to the default that plotspec_new sets.
    return GP_KEY_LEFT_TOP;
}

// Never returns null, so the result can go straight into a "set key" line; an unknown code becomes
// "left top".
const char *gp_keyspec_string(int code)
{
    for (const auto &k : key_names) {
        if (k.code == code) {
            return k.name;
        }
    }
    return "left top";
}

// A hidden key is written as "unset key", which parse_gp_unset_line turns back into GP_KEY_NONE.
void print_keypos_string(int pos, FILE *fp)
{
    if (pos == GP_KEY_NONE) {
        fputs("unset key\n", fp);
    } else {
        fprintf(fp, "set key %s\n", gp_keyspec_string(pos));
    }
}

// Uses the codes read_label stores: 2 for right, 1 for center, and left for the rest.
const char *gp_justification_string(int just)
{
    return just == 2 ? "right" : just == 1 ? "center" : "left";
}

// The number of data columns a plot item draws (x included), 0 for none.
int gp_line_data_columns(const plotspec *spec, int i)
{
    if (spec == nullptr || i < 0 || i >= spec->n_lines) {
        return 0;
    }
    const gp_line &line = spec->lines[i];
    if (line.formula != nullptr && line.formula[0] != '\0') {
        return 0;
    }
    int n = line.n_cols;
    // Counts outside 2 to 5 are reported as 0, so callers can treat them like an item without
    // data.
    return (n >= 2 && n <= 5) ? n : 0;
}

int is_auto_fit_string(const char *line)
{
    return line != nullptr && strstr(line, "automatic fit") != nullptr;
}

const char *gp_fit_string(int kind)
{
    // Kind 0 gives null, not the empty placeholder at the start of fit_words.
    return (kind >= 1 && kind <= PLOT_FIT_LINLOG) ? fit_words[kind] : nullptr;
}

// Reads "#ff0000", "0xff0000" or a colour name in upper or lower case; all three spellings of red
// give 0xff0000. err must not be null, as it is written in every case. A returned 0 is also black,
// so only err tells whether the text was valid.
unsigned int numeric_color_from_string(const char *text, int *err)
{
    *err = 0;
    if (text == nullptr || *text == '\0') {
        *err = ERR_INVALID_ARG;
        return 0;
    }
    if (*text == '#' || !strncmp(text, "0x", 2)) {
        const char *hex = text + (*text == '#' ? 1 : 2);
        size_t len = strlen(hex);
        char *end = nullptr;
        unsigned long v = strtoul(hex, &end, 16);
        // Both tests are needed: "#12345g" has six characters but strtoul stops at the "g", and
        // "#fff" is all digits but too short. With eight digits the first two end up in the top
        // byte.
        if ((len != 6 && len != 8) || *end != '\0') {
            sikvo_errmsg_sprintf("'%s': not a colour", text);
            *err = ERR_INVALID_ARG;
            return 0;
        }
        return (unsigned int) v;
    }
    for (const auto &c : color_names) {
        if (!g_ascii_strcasecmp(text, c.name)) {
            return c.rgb;
        }
    }
    sikvo_errmsg_sprintf("'%s': not a colour", text);
    *err = ERR_INVALID_ARG;
    return 0;
}

// buf needs at least 10 bytes, for "#", eight digits and the null. The top byte is written only
// when it isn't zero: 0xff gives "#0000ff" and 0x80ff0000 gives "#80ff0000". Both forms can be
// read back by numeric_color_from_string.
char *print_rgb_hash(char *buf, unsigned int color)
{
    if ((color >> 24) != 0) {
        sprintf(buf, "#%08x", color);
    } else {
        sprintf(buf, "#%06x", color & 0xffffff);
    }
    return buf;
}

