// "set" and "unset" lines of plot files, read into the plotspec.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// Turns one settings line at a time into plotspec fields or, for linetypes, into entries of the
// caller's style array. parse_gp_set_line tries linetypes and histogram styles first, then cuts
// out the keyword and passes it on: words that need no value, then labels, arrows and grid, then
// keywords whose trimmed value goes to valued_keyword. A line that can't be read usually ends in
// unhandled_gp_line_error, which prints it and makes the parse fail, while a line the spec doesn't
// fully take in can raise the optional keep flag instead. Settings build up in the spec, so later
// lines can replace or extend earlier ones.
void set_string(char **dest, const char *s)
{
    free(*dest);
    *dest = sikvo_strdup(s);
}

int read_range(plotspec *spec, const char *key, const char *val, const char *line)
{
    // The position of a name here is its row in spec->ranges, so the order can't change without
    // changing the other users of that array.
    static const char *names[] = {"xrange", "yrange", "y2range", "trange", "x2range", "cbrange"};
    int slot = -1;
    for (int i = 0; i < 6; i++) {
        if (!strcmp(key, names[i])) slot = i;
    }
    if (slot < 0) {
        return unhandled_gp_line_error(line);
    }
    double *r = spec->ranges[slot];
    // A "*" limit is stored as NAN, the same value plotspec_new gives to ranges that were never
    // set. The starred forms are tested first because "%lf" can't read a star: "[*:5]" gives NAN
    // and 5, "[0:*]" gives 0 and NAN, and "[0:10]" falls through to the last test.
    if (!strncmp(val, "[*:*]", 5)) {
        r[0] = r[1] = NAN;
    } else if (!strncmp(val, "[*:", 3)) {
        r[0] = NAN;
        if (sscanf(val + 3, "%lf", &r[1]) != 1) return unhandled_gp_line_error(line);
    } else if (strstr(val, ":*]")) {
        r[1] = NAN;
        if (sscanf(val, "[%lf", &r[0]) != 1) return unhandled_gp_line_error(line);
    } else if (sscanf(val, "[%lf:%lf]", &r[0], &r[1]) != 2) {
        return unhandled_gp_line_error(line);
    }
    return 0;
}

int read_logscale(plotspec *spec, const char *val, const char *line)
{
    char axis[3] = {0};
    double base = 0;
    int n = sscanf(val, "%2s %lf", axis, &base);
    if (n < 1) return unhandled_gp_line_error(line);
    // The base is optional: "x" alone means base 10, while "y 2" gives base 2 in log_bases[1]. An
    // explicit base below 1.1 is refused by the next test.
    if (n == 1) base = 10;
    if (base < 1.1) return unhandled_gp_line_error(line);
    int i = !strcmp(axis, "x") ? 0 : !strcmp(axis, "y") ? 1 : !strcmp(axis, "y2") ? 2 : -1;
    if (i < 0) return unhandled_gp_line_error(line);
    spec->log_bases[i] = base;
    return 0;
}

int read_format(plotspec *spec, const char *line)
{
    const char *p = strstr(line, "format");
    char axis = 0;
    char fmt[16] = {0};
    // Six characters of "format" are skipped, then an axis letter and at least one character of a
    // double-quoted text must follow. The width 15 leaves room in fmt for the terminating null.
    if (p == nullptr || sscanf(p + 6, " %c \"%15[^\"]", &axis, fmt) < 2) {
        return unhandled_gp_line_error(line);
    }
    if (axis == 'x') g_strlcpy(spec->x_format, fmt, sizeof spec->x_format);
    if (axis == 'y') g_strlcpy(spec->y_format, fmt, sizeof spec->y_format);
    return 0;
}

int read_linetype(gp_linestyle *styles, const char *line, int *keep)
{
    int n = 0;
    // The number after "set linetype" counts from 1, so "set linetype 3" fills styles[2]. The
    // bounds are checked here because the number comes straight from the file, and a caller
    // without a style array gets the same result as a bad number.
    if (sscanf(line + 12, "%d", &n) != 1 || n < 1 || n > GP_N_LINESTYLES || styles == nullptr) {
        if (keep) *keep = 1;
        return 1;
    }
    gp_linestyle &st = styles[n - 1];
    const char *p;
    int err = 0;
    // Each option is searched for on its own, so their order in the line doesn't matter, and one
    // that is absent leaves its field as it was. The spaces around the name keep it from matching
    // inside a longer word.
    if ((p = strstr(line, " lc ")) != nullptr) {
        p += 4;
        if (!strncmp(p, "rgb ", 4)) p += 4;
        err = grab_rgb_spec(st.color, p);
    }
    if (!err && (p = strstr(line, " lw ")) != nullptr && sscanf(p + 4, "%f", &st.width) != 1) err = 1;
    if (!err && (p = strstr(line, " dt ")) != nullptr && sscanf(p + 4, "%d", &st.dash_type) != 1) err = 1;
    if (!err && (p = strstr(line, " pt ")) != nullptr && sscanf(p + 4, "%d", &st.point_type) != 1) err = 1;
    if (err && keep) *keep = 1;
    return err;
}

// The first quoted string of s (double quotes, else single) into out.
const char *first_quoted(const char *s, std::string &out)
{
    // Double quotes win even when a single quote comes earlier, so an apostrophe inside a
    // double-quoted text does no harm.
    const char *q = strchr(s, '"');
    char qc = '"';
    if (q == nullptr) {
        q = strchr(s, '\'');
        qc = '\'';
    }
    if (q == nullptr) return nullptr;
    const char *e = strchr(q + 1, qc);
    if (e == nullptr) return nullptr;
    // For "abc" in quotes the closing quote lies 4 characters after the opening one, which gives a
    // length of 3. The returned pointer is just past the closing quote, so the caller can go on
    // reading there.
    out.assign(q + 1, e - q - 1);
    return e + 1;
}

int read_label(plotspec *spec, const char *line, int *keep)
{
    std::string text;
    const char *rest = first_quoted(line, text);
    // The search for "at" starts behind the quoted text, so a label such as "rate" can't be taken
    // for the position.
    const char *at = rest ? strstr(rest, "at") : nullptr;
    double x, y;
    if (at == nullptr || sscanf(at + 2, "%lf,%lf", &x, &y) != 2) {
        return 0;
    }
    // gp_label gets no value for these options, so with a keep flag the line is left to the caller
    // and no label is added. Without the flag the label is added and the options are dropped.
    if (keep && (strstr(at, " front") || strstr(at, " back") || strstr(at, " point") ||
                 strstr(at, " pt") || strstr(at, "ps"))) {
        *keep = 1;
        return 0;
    }
    int err = plotspec_add_label(spec);
    if (err) return err;
    // Take the reference only after plotspec_add_label has returned, since growing the array may
    // move it. The new element is the last one and starts out zeroed.
    gp_label &lb = spec->labels[spec->n_labels - 1];
    g_strlcpy(lb.text, text.c_str(), sizeof lb.text);
    lb.x = x;
    lb.y = y;
    lb.just = strstr(at, "right") ? 2 : strstr(at, "center") ? 1 : 0;
    return 0;
}

int read_arrow(plotspec *spec, const char *line, int *keep)
{
    double x0, y0, x1, y1;
    char word[16] = {0};
    // Four plain numbers and one more word are required. "set arrow from 0,0 to 1,2 nohead" gives
    // five items; a line without the last word, or with a word before a coordinate, gives fewer
    // and raises keep.
    if (sscanf(line, "set arrow from %lf,%lf to %lf,%lf %15s", &x0, &y0, &x1, &y1, word) != 5) {
        if (keep) *keep = 1;
        return 0;
    }
    int err = plotspec_add_arrow(spec);
    if (err) return err;
    gp_arrow &a = spec->arrows[spec->n_arrows - 1];
    a.x0 = x0; a.y0 = y0; a.x1 = x1; a.y1 = y1;
    a.flags = strcmp(word, "nohead") ? GP_ARROW_HEAD : 0;
    if (strstr(line, "lt 0")) a.flags |= GP_ARROW_DOTS;
    return 0;
}

// A value that opens with a parenthesis is a list of literal tics and replaces the previous list.
// Other values collect in x_tics: "nomirror" followed by "0,1" becomes "nomirror 0,1", while the
// marker "none" is overwritten rather than extended. A value that no longer fits with its space
// and terminating null is left out.
void read_xtics(plotspec *spec, const char *val)
{
    if (*val == '(') {
        set_string(&spec->x_tics_literal, val);
        size_t n = strlen(val);
        if (n > 0 && val[n - 1] == '\\') fputs("got continuing xtics\n", stderr);
    } else if (spec->x_tics[0] == '\0' || !strcmp(spec->x_tics, "none")) {
        g_strlcpy(spec->x_tics, val, sizeof spec->x_tics);
    } else if (strlen(spec->x_tics) + 1 + strlen(val) < sizeof spec->x_tics) {
        strcat(spec->x_tics, " ");
        strcat(spec->x_tics, val);
    }
}

// Returns 1 when the keyword is dealt with, so the caller stops there and whatever follows it on
// the line is not looked at.
int no_value_keyword(plotspec *spec, const char *key)
{
    static const struct { const char *word; int flag; } flags[] = {
        {"y2tics", GPT_Y2AXIS}, {"parametric", GPT_PARAMETRIC}, {"polar", GPT_POLAR},
        {"mono", GPT_MONO}, {"monochrome", GPT_MONO}, {"xzeroaxis", GPT_XZEROAXIS},
        {"yzeroaxis", GPT_YZEROAXIS},
    };
    for (const auto &f : flags) {
        if (!strcmp(key, f.word)) {
            spec->flags |= f.flag;
            return 1;
        }
    }
    // These are accepted without being stored, which keeps them from reaching valued_keyword,
    // where an unknown word raises keep.
    if (!strcmp(key, "term") || !strcmp(key, "output") || !strcmp(key, "encoding") ||
        !strcmp(key, "datafile")) {
        return 1;
    }
    if (!strcmp(key, "noxtics")) { strcpy(spec->x_tics, "none"); return 1; }
    if (!strcmp(key, "noytics")) { strcpy(spec->y_tics, "none"); return 1; }
    if (!strcmp(key, "nokey")) { spec->key_spec = GP_KEY_NONE; return 1; }
    return 0;
}

int valued_keyword(plotspec *spec, const char *key, const char *val, const char *line, int *keep)
{
    // The order matches the indices of plotspec_set_title: 0 is the title, 1 and 2 are the x and y
    // labels, which also supply the variable names.
    static const char *title_words[] = {"title", "xlabel", "ylabel", "y2label", "x2label"};
    for (int i = 0; i < 5; i++) {
        if (!strcmp(key, title_words[i])) {
            plotspec_set_title(spec, i, val);
            return 0;
        }
    }
    if (strstr(key, "range")) return read_range(spec, key, val, line);
    if (!strcmp(key, "logscale")) return read_logscale(spec, val, line);
    if (!strcmp(key, "format")) return read_format(spec, line);
    if (!strcmp(key, "timefmt")) {
        // catch_value has already removed the quotes, so the comparison is with the bare text.
        if (strcmp(val, "%s") != 0) {
            sikvo_errmsg_set("Invalid 'timefmt' setting");
            return unhandled_gp_line_error(line);
        }
        spec->flags |= GPT_TIMEFMT;
        return 0;
    }
    if (!strcmp(key, "key")) { spec->key_spec = gp_keyspec_from_string(val); return 0; }
    if (!strcmp(key, "xtics")) { read_xtics(spec, val); return 0; }
    if (!strcmp(key, "x2tics")) { set_string(&spec->x2_tics_literal, val); return 0; }
    if (!strcmp(key, "mxtics")) { g_strlcpy(spec->mx_tics, val, sizeof spec->mx_tics); return 0; }
    if (!strcmp(key, "ytics")) { g_strlcpy(spec->y_tics, val, sizeof spec->y_tics); return 0; }
    if (!strcmp(key, "border")) {
        spec->border = atoi(val);
        const char *p = strstr(val, "lc rgb \"");
        // The pointer moves 8 characters, past the opening quote. The size 8 then copies at most 7
        // characters, enough for "#" and six hex digits, and so leaves out what follows them.
        if (p) g_strlcpy(spec->border_color, p + 8, 8);
        return 0;
    }
    if (!strcmp(key, "bmargin")) { spec->bottom_margin = atoi(val); return 0; }
    if (!strcmp(key, "boxwidth")) {
        spec->box_width = (float) g_ascii_strtod(val, nullptr);
        // The sign carries the mode: "0.5 absolute" is stored as -0.5 and a plain "0.5" as 0.5.
        // Code that uses box_width must therefore look at the sign before it takes the size.
        if (strstr(line, "absolute")) spec->box_width = -spec->box_width;
        return 0;
    }
    if (!strcmp(key, "samples")) { spec->samples = atoi(val); return 0; }
    if (!strcmp(key, "xdata")) {
        if (!strncmp(val, "time", 4)) spec->flags |= GPT_TIMEFMT;
        return 0;
    }
    if (!strcmp(key, "style")) {
        // The solid fill was already read in parse_gp_set_line, so only other styles need keep.
        if (keep && !strstr(line, "fill solid")) *keep = 1;
        return 0;
    }
    if (keep) *keep = 1;
    return 0;
}

} // namespace

int unhandled_gp_line_error(const char *line)
{
    std::string s = line ? line : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // A blank line counts as handled and returns 0, so callers can return this function's result
    // directly without failing on empty input.
    if (string_is_blank(s.c_str())) {
        return 0;
    }
    fprintf(stderr, "unhandled gnuplot command: '%s'\n", s.c_str());
    return 1;
}

// dest must hold 512 bytes. Outer blanks, line ends and one quote at each end are removed, so a
// quoted "GDP" with a newline after it gives GDP. The result is 0 when nothing is left, which
// callers take as "no value".
int catch_value(char *dest, const char *text)
{
    while (*text == ' ' || *text == '\t') text++;
    if (*text == '"' || *text == '\'') text++;
    g_strlcpy(dest, text, 512);
    size_t n = strlen(dest);
    while (n > 0 && (dest[n - 1] == ' ' || dest[n - 1] == '\t' || dest[n - 1] == '\n' ||
                     dest[n - 1] == '\r')) {
        dest[--n] = '\0';
    }
    if (n > 0 && (dest[n - 1] == '"' || dest[n - 1] == '\'')) dest[--n] = '\0';
    return n > 0;
}

// Reads one word, so a quoted colour can't contain blanks. Quoted names and hex codes are brought
// to one form, "red" becoming "#ff0000", while an unquoted word is copied as it stands. dest needs
// room for 20 bytes. The result is 0 on success.
int grab_rgb_spec(char *dest, const char *text)
{
    char word[20] = {0};
    if (sscanf(text, "%19s", word) != 1) {
        return 1;
    }
    if (word[0] == '"' || word[0] == '\'') {
        char *end = strchr(word + 1, word[0]);
        int len = end ? (int) (end - word - 1) : -1;
        // word holds 19 characters at most, which leaves 17 between the quotes. A missing closing
        // quote gives -1 and is refused here too.
        if (len < 3 || len > 17) {
            return 2;
        }
        *end = '\0';
        int err = 0;
        unsigned int c = numeric_color_from_string(word + 1, &err);
        if (err) return err;
        print_rgb_hash(dest, c);
        return 0;
    }
    g_strlcpy(dest, word, 20);
    return 0;
}

// Accepts a format with exactly one floating-point conversion, so that printing a single double
// with it matches its argument. "%.2f%%" passes, since the doubled percent sign prints itself, but
// "%d", "%s", "%*g" and a text without a conversion do not.
int plot_format_is_numeric(const char *fmt)
{
    if (fmt == nullptr) return 0;
    int conversions = 0;
    for (const char *p = fmt; *p; p++) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            p++;
            continue;
        }
        p++;
        p += strspn(p, "-+ #0");
        p += strspn(p, "0123456789");
        if (*p == '.') {
            p++;
            p += strspn(p, "0123456789");
        }
        // The end of the text needs its own test, because strchr also finds the terminating null
        // and would accept a format that breaks off after "%".
        if (*p == '\0' || strchr("efgEG", *p) == nullptr) return 0;
        conversions++;
    }
    return conversions == 1;
}

// The line must begin with "set ", as fixed offsets are used from here on. The linetype test comes
// before the general keyword split because it writes to styles and not to spec.
int parse_gp_set_line(plotspec *spec, const char *line, gp_linestyle *styles, int *keep)
{
    if (!strncmp(line, "set linetype", 12)) {
        return read_linetype(styles, line, keep);
    }
    const char *p = strstr(line, "set style fill solid");
    if (p != nullptr) {
        // "set style fill solid" has 20 characters. At most 8 of the rest are parsed, so " 0.5
        // border" still gives 0.5. Parsing then goes on, and the line later reaches the "style"
        // case.
        spec->fill_fraction = (float) g_ascii_strtod(std::string(p + 20, strnlen(p + 20, 8)).c_str(), nullptr);
    }
    if (keep != nullptr) {
        if (!strncmp(line, "set style data histogram", 24)) {
            spec->plot_type = PT_HISTOGRAM;
            *keep = 1;
            return 0;
        }
        if (strstr(line, "histogram rowstacked")) {
            spec->plot_type = PT_STACKED_BAR;
            *keep = 1;
            return 0;
        }
    }
    char key[16] = {0};
    // The keyword ends at a space, a newline or an opening bracket, so "set xrange[0:10]" gives
    // "xrange" and leaves "[0:10]" as the value.
    if (sscanf(line + 4, "%11[^ [\n]", key) != 1) {
        return unhandled_gp_line_error(line);
    }
    if (no_value_keyword(spec, key)) {
        return 0;
    }
    if (!strcmp(key, "label")) return read_label(spec, line, keep);
    if (!strcmp(key, "arrow")) return read_arrow(spec, line, keep);
    const char *rest = line + 4 + strlen(key);
    if (!strcmp(key, "grid")) {
        char v[512];
        // Without a value both grid directions are switched on. With one, only the named axes are,
        // and keep is raised because the flags can't hold further options.
        if (!catch_value(v, rest)) {
            spec->flags |= GPT_GRID_X | GPT_GRID_Y;
        } else {
            if (strstr(v, "ytics")) spec->flags |= GPT_GRID_Y;
            if (strstr(v, "xtics")) spec->flags |= GPT_GRID_X;
            if (keep) *keep = 1;
        }
        return 0;
    }
    char val[512];
    // A keyword that needs a value but has none changes nothing and isn't an error.
    if (!catch_value(val, rest)) {
        return 0;
    }
    return valued_keyword(spec, key, val, line, keep);
}

// Expects a line that begins with "unset ". Hidden tics are marked by the word "none", the same
// mark that "set noxtics" leaves and that read_xtics later replaces.
int parse_gp_unset_line(plotspec *spec, const char *line)
{
    char key[16] = {0};
    if (sscanf(line + 6, "%15s", key) != 1) {
        return unhandled_gp_line_error(line);
    }
    if (!strcmp(key, "border")) spec->border = 0;
    else if (!strcmp(key, "key")) spec->key_spec = GP_KEY_NONE;
    else if (!strcmp(key, "xtics")) strcpy(spec->x_tics, "none");
    else if (!strcmp(key, "ytics")) strcpy(spec->y_tics, "none");
    else return unhandled_gp_line_error(line);
    return 0;
}
