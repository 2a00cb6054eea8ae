// Terminal, output and bounds lines of plot files, and running gnuplot on
// them.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sikvo/plot.h"
#include "sikvo/strutils.h"

namespace {

// Used whenever a caller or plotspec gives no font of its own. It is kept in the comma form that
// gnuplot's font option takes.
std::string png_font = "DejaVu Sans,9";
std::string gnuplot_path_setting;
// Size override for map plots. It takes effect only while both values are above zero, so setting
// either to 0 switches it off.
int special_width, special_height;
double default_scale = 1.0;

// Indexed by terminal code, so the order of entries must follow the GP_TERM_ constants. A null
// entry has no terminal name here, and sikvo_gnuplot_term_line turns such a code into PNG.
const char *term_names[] = {
    nullptr, "pngcairo", "epscairo", "pdfcairo", "fig", "cairolatex", nullptr,
    "emf", "svg", "canvas", nullptr
};

std::string gp_font_form(const char *font)
{
    // "Family 10" (the toolkit's form) becomes "Family,10"
    std::string f = font ? font : "";
    // Only the last space counts, and only with a digit after it: "DejaVu Sans 10" becomes "DejaVu
    // Sans,10", while "DejaVu Sans" stays whole. A name that already has a comma is left alone.
    size_t sp = f.find_last_of(' ');
    if (f.find(',') == std::string::npos && sp != std::string::npos &&
        sp + 1 < f.size() && g_ascii_isdigit(f[sp + 1])) {
        f[sp] = ',';
    }
    return f;
}

} // namespace

// The pointer belongs to the stored string and may go stale at the next set_sikvo_png_font, so
// copy the text to keep it.
const char *sikvo_png_font(void)
{
    return png_font.c_str();
}

void set_sikvo_png_font(const char *font)
{
    if (font != nullptr && *font) {
        png_font = gp_font_form(font);
    }
}

// Values outside 0.8 to 2.0 leave the old scale in place without an error. NaN fails both
// comparisons and is ignored too.
void set_default_png_scale(double s)
{
    if (s >= 0.8 && s <= 2.0) {
        default_scale = s;
    }
}

double get_default_png_scale(void)
{
    return default_scale;
}

void set_special_plot_size(int width, int height)
{
    special_width = width;
    special_height = height;
}

// Scales in place and rounds to whole pixels: 640 by 480 at 1.2 gives 768 by 576. A zero, negative
// or NaN scale leaves the size as it was.
void plot_get_scaled_dimensions(int *width, int *height, double scale)
{
    if (scale > 0 && scale != 1.0) {
        *width = (int) lround(*width * scale);
        *height = (int) lround(*height * scale);
    }
}

void plot_get_pixel_size(int ptype, int flags, double scale, int *width, int *height)
{
    int w = 640, h = 480;
    // These two plot types start out square, but a size flag below still replaces the square.
    if (ptype == PT_ROOTS || ptype == PT_ELLIPSE) {
        w = h = 480;
    }
    // The flags are tested in a fixed order and the first match wins, so letterbox beats
    // extra-large, large and extra-wide when several are set.
    if (flags & GPT_LETTERBOX) {
        w = 680; h = 400;
    } else if (flags & GPT_XL) {
        w = 680; h = 680;
    } else if (flags & GPT_LARGE) {
        w = 680; h = 510;
    } else if (flags & GPT_XW) {
        w = 800; h = 480;
    }
    plot_get_scaled_dimensions(&w, &h, scale);
    *width = w;
    *height = h;
}

char *sikvo_gnuplot_term_line(int term, int ptype, int flags, const char *font,
                              char *buf, size_t bufsize)
{
    // Out-of-range codes are caught before the table is read; the order of these tests matters.
    if (term < 0 || term > GP_TERM_PLT || term_names[term] == nullptr) {
        term = GP_TERM_PNG;
    }
    std::string f = gp_font_form(font && *font ? font : png_font.c_str());
    if (term == GP_TERM_PNG || term == GP_TERM_SVG) {
        // pixel terminals take the plot's size
        int w, h;
        if (ptype == PT_MAP && special_width > 0 && special_height > 0) {
            w = special_width;
            h = special_height;
        } else {
            // Scale 1.0 here: this function knows no plotspec, unlike get_png_line_for_plotspec,
            // which applies the spec's own scale to both size and font.
            plot_get_pixel_size(ptype, flags, 1.0, &w, &h);
        }
        g_snprintf(buf, bufsize, "set term %s font \"%s\" noenhanced size %d,%d",
                   term_names[term], f.c_str(), w, h);
    } else {
        g_snprintf(buf, bufsize, "set term %s font \"%s\" noenhanced", term_names[term], f.c_str());
    }
    return buf;
}

char *get_png_line_for_plotspec(const plotspec *spec, char *buf, size_t bufsize)
{
    int w, h;
    plot_get_pixel_size(spec->plot_type, spec->flags, spec->scale, &w, &h);
    std::string f = gp_font_form(spec->font && *spec->font ? spec->font : png_font.c_str());
    if (spec->scale != 1.0) {
        // scale the font with the image
        size_t comma = f.rfind(',');
        if (comma != std::string::npos) {
            // g_ascii_strtod reads a decimal point whatever the user's locale. Text without a
            // positive number after the comma keeps the font unscaled.
            double size = g_ascii_strtod(f.c_str() + comma + 1, nullptr);
            if (size > 0) {
                char num[32];
                // The size is rounded to a whole number, halves upward: "Sans,9" at scale 1.5
                // gives 13.5 and so "Sans,14".
                g_snprintf(num, sizeof num, "%d", (int) lround(size * spec->scale));
                f = f.substr(0, comma + 1) + num;
            }
        }
    }
    g_snprintf(buf, bufsize, "set term pngcairo font \"%s\" noenhanced size %d,%d",
               f.c_str(), w, h);
    return buf;
}

// Builds a single-quoted gnuplot string, in which a quote is written twice: it's.png becomes
// 'it''s.png'. The result is cut at bufsize, so buf needs room for the doubled quotes, the two
// outer ones and the final null.
char *gp_quoted_filename(const char *fname, char *buf, size_t bufsize)
{
    std::string q = "'";
    for (const char *p = fname; *p; p++) {
        if (*p == '\'') q += '\'';
        q += *p;
    }
    q += '\'';
    g_strlcpy(buf, q.c_str(), bufsize);
    return buf;
}

void write_plot_output_line(const char *fname, FILE *fp)
{
    char path[MAXLEN * 2];
    char quoted[MAXLEN * 2 + 8];
    // A null name means the shared temporary image in the dot directory, the one whose bounds file
    // get_png_bounds_info looks for.
    if (fname == nullptr) {
        g_snprintf(path, sizeof path, "%ssikvotmp.png", sikvo_dotdir());
        fname = path;
    }
    fprintf(fp, "set output %s\n", gp_quoted_filename(fname, quoted, sizeof quoted));
}

// Must be written after the plot command, because gnuplot fills in these GPVAL_ variables when it
// draws. The three printed lines have to keep their order and their keys, since
// read_png_bounds_file reads them one by one.
void write_plot_bounding_box_request(FILE *fp)
{
    char path[MAXLEN];
    char quoted[MAXLEN * 2 + 8];
    g_snprintf(path, sizeof path, "%ssikvotmp.png.bounds", sikvo_dotdir());
    fprintf(fp, "set print %s\n", gp_quoted_filename(path, quoted, sizeof quoted));
    // The percent signs are for gnuplot's own sprintf, which is why fputs is used and not fprintf.
    fputs("print \"pixel_bounds: \" . sprintf(\"%d %d %d %d\", GPVAL_TERM_XMIN, GPVAL_TERM_XMAX, "
          "GPVAL_TERM_YMIN, GPVAL_TERM_YMAX)\n", fp);
    fputs("print \"data_bounds: \" . sprintf(\"%.10g %.10g %.10g %.10g\", GPVAL_X_MIN, GPVAL_X_MAX, "
          "GPVAL_Y_MIN, GPVAL_Y_MAX)\n", fp);
    fputs("print \"term_size: \" . sprintf(\"%d %d %d\", GPVAL_TERM_XSIZE, GPVAL_TERM_YSIZE, "
          "GPVAL_TERM_SCALE)\n", fp);
    // Ends the redirection, so that gnuplot closes the bounds file.
    fputs("unset print\n", fp);
}

// Recognises the lines that write_plot_bounding_box_request puts in a file. Four letters of the
// printed key are enough to tell them from a user's own print commands.
int set_print_line(const char *line)
{
    if (!strncmp(line, "set print ", 10)) {
        return 1;
    }
    if (!strncmp(line, "print \"", 7)) {
        const char *w = line + 7;
        return !strncmp(w, "pixe", 4) || !strncmp(w, "data", 4) || !strncmp(w, "term", 4);
    }
    return 0;
}

// ---- the bounds file ----

namespace {

// Fills v from a line that starts with key and returns 0, or 4 when the key or any of the four
// numbers is missing. On failure v may be partly overwritten.
int read_four(const char *line, const char *key, double *v)
{
    size_t n = strlen(key);
    if (strncmp(line, key, n) != 0) {
        return 4;
    }
    std::string rest = line + n;
    for (auto &c : rest) {
        // Numbers may have been printed with a decimal comma; "1,5" is read as 1.5 once the C
        // locale is in force.
        if (c == ',') c = '.';
    }
    sikvo_push_c_numeric_locale();
    int got = sscanf(rest.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
    sikvo_pop_c_numeric_locale();
    return got == 4 ? 0 : 4;
}

} // namespace

// Returns 0 when pixel and data bounds are both good, 3 when the file can't be opened, 4 for bad
// bounds and 5 when both sets are all zeros. A bad size line is only reported: width and height
// then stay 0 and the return value is unchanged.
int read_png_bounds_file(const char *fname, png_bounds *b)
{
    memset(b, 0, sizeof *b);
    FILE *fp = sikvo_fopen(fname, "rb");
    if (fp == nullptr) {
        fprintf(stderr, "couldn't open %s\n", fname);
        return 3;
    }
    char line[256];
    // Both results start as failures, so a file that ends early counts as bad data.
    int plot_ret = 3, data_ret = 3, nocoords = 0;
    double v[4];
    if (fgets(line, sizeof line, fp) == nullptr) {
        fputs("bounds file: couldn't get plot dims\n", stderr);
    } else if ((plot_ret = read_four(line, "pixel_bounds:", v)) != 0) {
        fprintf(stderr, "bad bounds string = '%s'\n", line);
    } else {
        b->xleft = (int) lround(v[0]);
        b->xright = (int) lround(v[1]);
        b->ybot = (int) lround(v[2]);
        b->ytop = (int) lround(v[3]);
        if (b->xleft == 0 && b->xright == 0 && b->ybot == 0 && b->ytop == 0) {
            plot_ret = 5;
            nocoords = 1;
        }
    }
    // Only a data line of four zeros keeps the "no coordinates" mark.
    if (fgets(line, sizeof line, fp) == nullptr) {
        fputs("bounds file: couldn't get data dims\n", stderr);
        nocoords = 0;
    } else if ((data_ret = read_four(line, "data_bounds:", v)) == 0 &&
               v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) {
        data_ret = 5;
    } else {
        if (data_ret == 0) {
            b->xmin = v[0]; b->xmax = v[1]; b->ymin = v[2]; b->ymax = v[3];
        }
        nocoords = 0;
    }
    int w = 0, h = 0, d = 0;
    if (fgets(line, sizeof line, fp) == nullptr ||
        sscanf(line, "term_size: %d %d %d", &w, &h, &d) != 3) {
        fputs("bounds file: couldn't get size info\n", stderr);
    } else if (w > 0 && h > 0 && d > 0) {
        // Sizes are divided by the terminal's oversampling factor d and an odd result goes up to
        // the next even number: 12800 with d 20 gives 640, and 12820 gives 641, then 642.
        b->width = (w / d + 1) / 2 * 2;
        b->height = (h / d + 1) / 2 * 2;
    }
    fclose(fp);
    int ret = 0;
    if (nocoords) {
        fputs("bounds file: no actual coordinates\n", stderr);
        ret = 5;
    } else if (plot_ret != 0 || data_ret != 0) {
        fprintf(stderr, "bounds file: bad data: plot_ret %d, data_ret %d\n", plot_ret, data_ret);
        ret = 4;
    }
    return ret;
}

int get_png_bounds_info(png_bounds *bounds)
{
    char path[MAXLEN];
    g_snprintf(path, sizeof path, "%ssikvotmp.png.bounds", sikvo_dotdir());
    int err = read_png_bounds_file(path, bounds);
    // The file is deleted once it has been opened, even if its content was bad, so that a later
    // call can't take these bounds for those of a newer plot.
    if (err != 3) {
        sikvo_remove(path);
    }
    return err;
}

// ---- running gnuplot ----

const char *sikvo_gnuplot_path(void)
{
    static std::string found;
    if (!gnuplot_path_setting.empty()) {
        return gnuplot_path_setting.c_str();
    }
    // looked for each time: a program installed or removed since the last
    // search is seen as it is now
    gchar *p = g_find_program_in_path("gnuplot");
    found = p ? p : "gnuplot";
    g_free(p);
    return found.c_str();
}

void set_sikvo_gnuplot_path(const char *path)
{
    gnuplot_path_setting = path ? path : "";
}

int gnuplot_make_image(const char *fname)
{
    if (fname == nullptr || *fname == '\0') {
        sikvo_errmsg_set("gnuplot: no command file");
        return ERR_INVALID_ARG;
    }
    int err = gnuplot_file_check(fname);
    if (err) {
        return err;
    }
    // The program gets its arguments directly, with no shell between, so spaces or quotes in the
    // file name need no escaping.
    const gchar *argv[] = {sikvo_gnuplot_path(), fname, nullptr};
    gchar *errtext = nullptr;
    gint status = 0;
    GError *gerr = nullptr;
    gboolean ok = g_spawn_sync(nullptr, (gchar **) argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                               nullptr, nullptr, nullptr, &errtext, &status, &gerr);
    // Two kinds of failure: the program could not be started, described by gerr, or it ran and
    // ended badly, described by what it wrote to stderr.
    if (!ok) {
        sikvo_errmsg_sprintf("gnuplot: %s", gerr ? gerr->message : "could not be run");
        g_clear_error(&gerr);
        err = ERR_EXTERNAL;
    } else if (!g_spawn_check_exit_status(status, nullptr)) {
        std::string msg = errtext ? errtext : "";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        sikvo_errmsg_sprintf("gnuplot failed%s%s", msg.empty() ? "" : ":\n", msg.c_str());
        err = ERR_EXTERNAL;
    }
    g_free(errtext);
    return err;
}

namespace {

// The terminals of the gnuplot in use, asked once per program path.
const std::string &gnuplot_terminals(void)
{
    static std::string asked_path, terms;
    if (asked_path == sikvo_gnuplot_path()) {
        return terms;
    }
    // The path is copied because argv below points into it. It is also set before the query runs,
    // so a failed query is remembered as an empty list and not repeated for the same path.
    asked_path = sikvo_gnuplot_path();
    terms.clear();
    // gnuplot prints to stderr by default, which is thrown away here; "set print '-'" sends the
    // list to stdout, where it is captured.
    const gchar *argv[] = {asked_path.c_str(), "-e", "set print '-'; print GPVAL_TERMINALS", nullptr};
    gchar *out = nullptr;
    gint status = 0;
    if (g_spawn_sync(nullptr, (gchar **) argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                     nullptr, &out, nullptr, &status, nullptr) &&
        g_spawn_check_exit_status(status, nullptr) && out != nullptr) {
        // Blanks at both ends and in place of line ends let has_terminal search for " name " and
        // match whole words only, so "x11" is not found inside a longer name.
        terms = std::string(" ") + out + " ";
        for (char &c : terms) {
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        }
    }
    g_free(out);
    return terms;
}

int has_terminal(const char *name)
{
    return gnuplot_terminals().find(std::string(" ") + name + " ") != std::string::npos;
}

} // namespace

int gnuplot_has_wxt(void)
{
    return has_terminal("wxt");
}

const char *gnuplot_window_terminal(void)
{
    // In order of preference: the first one that gnuplot has is returned, or null if it has none
    // of them.
    static const char *window_terms[] = {"wxt", "qt", "x11"};
    for (const char *t : window_terms) {
        if (has_terminal(t)) return t;
    }
    return nullptr;
}
