/* Plotspec records, plot command files and gnuplot runs.

   A plotting command writes a gnuplot command file through
   open_plot_input_file() / finalize_plot_input_file(); the GUI reads it back
   into a plotspec (plotspec_read_file), may change it, and writes it afresh
   with plotspec_print(). Writing then reading then writing gives the same
   file. */
#ifndef SIKVO_PLOT_H
#define SIKVO_PLOT_H
#include "sikvo/api.h"

#include <stdio.h>

#include "sikvo/base.h"
#include "sikvo/dataset.h"
#include "sikvo/matrix.h"

#include <string>

SIKVO_API_BEGIN

/* Writes a map plot's command file src to targ, where it runs again: a
   plot that reads its data from a file ("datafile = sprintf(...)") reads
   them from dataname, which must exist; a plot holding its data is
   copied as it is. 0, or an error with its message set; targ is left as
   it was after a failure. */
int transcribe_geoplot_file(const char *src, const char *targ, const char *dataname);
/* The plot commands buf with each line that starts "datafile = sp"
   replaced by one naming datafile (backslashes as slashes). */
std::string geoplot_with_datafile(const char *buf, const char *datafile);
/* Writes the gnuplot commands that draw the map of mapfile (a GeoJSON
   file of one feature per observation of dset) into plotfile (NULL: a
   file in the dot folder), drawing for the screen image. With values
   (one per observation) the features of the sample are filled by them
   (series names the series, for the title); without, a plain map.
   Options (may be NULL): "palette" ("blues", "oranges", "green-to-red";
   else the default), "logscale", "border" (default 1), "tics", "height"
   (pixels, default 600) and "linewidth" (of the feature borders, 1);
   the command file's name goes into "plotfile" and the image's pixel
   size into "dims". 0 or an error with its message. */
int geoplot_driver(const char *mapfile, const char *plotfile, int series, const double *values,
                   const dataset_record *dset, struct sikvo_bundle_ *opts);

/* Plot types (plotspec.plot_type). */
enum {
    PT_GENERIC = 0, PT_HTEST = 1, PT_PROB_DIST = 2, PT_FCAST = 3,
    PT_FREQ_SIMPLE = 4, PT_FREQ_NORMAL = 5, PT_FREQ_GAMMA = 6,
    PT_PERIODOGRAM = 7, PT_CORRELOGRAM = 8, PT_CUSUM = 9,
    PT_MULTI_SCATTER = 10, PT_TRI_GRAPH = 11, PT_VAR_IRF = 12,
    PT_MULTI_PANEL = 13, PT_RANGE_MEAN = 14, PT_HURST = 15, PT_VAR_ROOTS16 = 16,
    PT_FIT_ACTUAL = 17, PT_QQ = 18, PT_ROOTS = 19, PT_3D = 20,
    PT_MULTI_IRF = 21, PT_PANEL_TS = 22, PT_FEVD = 23, PT_LEVERAGE = 24,
    PT_DUMMY_SCATTER = 25, PT_XCORRGM = 26, PT_BOXPLOTS = 27, PT_CURVE = 28,
    PT_ELLIPSE = 29, PT_KDENSITY = 30, PT_SCATTER_CONTROL = 31,
    PT_HISTOGRAM = 32, PT_STACKED_BAR = 33, PT_MULTI_BOX = 34,
    PT_TIMESERIES = 35, PT_HEATMAP = 36, PT_MAP = 37, PT_GRIDPLOT = 38,
    PT_MAX
};

/* Bits of plotspec.flags. */
enum {
    GPT_TS = 0x200,
    GPT_Y2AXIS = 0x400,
    GPT_AUTO_FIT = 0x800,
    GPT_FIT_HIDDEN = 0x1000,
    GPT_PRINT_FOR_SCREEN = 0x2000,
    GPT_PRINT_MARKERS = 0x4000,
    GPT_LETTERBOX = 0x8000,
    GPT_PARAMETRIC = 0x10000,
    GPT_XZEROAXIS = 0x20000,
    GPT_YZEROAXIS = 0x40000,
    GPT_MONO = 0x80000,
    GPT_GRID_Y = 0x100000,
    GPT_GRID_X = 0x200000,
    GPT_POLAR = 0x400000,
    GPT_LARGE = 0x800000,
    GPT_XL = 0x1000000,
    GPT_XW = 0x2000000,
    GPT_TIMEFMT = 0x4000000
};

#define GPT_SIZE_FLAGS (GPT_LETTERBOX | GPT_LARGE | GPT_XL | GPT_XW)

/* Fit kinds (plotspec.fit_kind). */
enum {
    PLOT_FIT_NONE, PLOT_FIT_OLS, PLOT_FIT_QUADRATIC, PLOT_FIT_CUBIC,
    PLOT_FIT_INVERSE, PLOT_FIT_LOESS, PLOT_FIT_LOGLIN, PLOT_FIT_LINLOG,
    PLOT_FIT_NA
};

/* Drawing styles (gp_line.style). */
enum {
    GP_STYLE_NONE = 0, GP_STYLE_LINES = 1, GP_STYLE_POINTS, GP_STYLE_LINESPOINTS,
    GP_STYLE_IMPULSES, GP_STYLE_DOTS, GP_STYLE_STEPS, GP_STYLE_BOXES,
    GP_STYLE_ERRORBARS, GP_STYLE_FILLEDCURVE, GP_STYLE_CANDLESTICKS,
    GP_STYLE_AUTO = 11
};

/* Key positions (plotspec.key_spec); 0 no key. */
enum {
    GP_KEY_NONE = 0, GP_KEY_LEFT_TOP, GP_KEY_RIGHT_TOP, GP_KEY_LEFT_BOTTOM,
    GP_KEY_RIGHT_BOTTOM, GP_KEY_OUTSIDE, GP_KEY_BELOW
};

/* Output terminals (plotspec.terminal). */
enum {
    GP_TERM_NONE = 0, GP_TERM_PNG = 1, GP_TERM_EPS = 2, GP_TERM_PDF = 3,
    GP_TERM_FIG = 4, GP_TERM_TEX = 5, GP_TERM_EMF = 7, GP_TERM_SVG = 8,
    GP_TERM_HTM = 9, GP_TERM_PLT = 10
};

/* gp_line.line_flags */
enum { GP_LINE_USER = 1, GP_LINE_USE_5 = 2, GP_LINE_AUXDATA = 4 };

/* gp_arrow.flags */
enum { GP_ARROW_HEAD = 1, GP_ARROW_DOTS = 2 };

typedef struct gp_line_ {
    int style;             /* GP_STYLE_* */
    char *title;           /* legend text, or NULL */
    char *formula;         /* the function of an item without data, or NULL */
    char *using_text;      /* a using clause kept as text, or NULL */
    int *col_list;         /* the columns the item uses, or NULL */
    float point_size;
    char color[20];        /* "#rrggbb", a colour name, or "" */
    char y_axis;           /* 1 or 2 */
    int line_type;         /* -2 automatic, 0 none */
    int point_type;
    int dash_type;
    float width;
    char n_cols;
    float whisker_width;
    char line_flags;       /* GP_LINE_* */
} gp_line;

typedef struct gp_label_ {
    char text[32];
    double x, y;
    char just;             /* 0 left, 1 centre, 2 right */
} gp_label;

typedef struct gp_arrow_ {
    double x0, y0, x1, y1;
    int flags;             /* GP_ARROW_* */
} gp_arrow;

/* One entry of the reader's table of line styles ("set linetype N ..."). */
typedef struct gp_linestyle_ {
    char color[20];
    float width;
    int dash_type;
    int point_type;
} gp_linestyle;

#define GP_N_LINESTYLES 8
#define GP_MAXLINE 510
#define PLOT_N_FITS 6

typedef struct plotspec_ {
    char file_name[1024];
    int plot_type;
    int flags;
    int data_in_heredoc;
    int fit_kind;
    int n_obs;
    int n_ok_obs;
    int n_data_cols;
    int *data_col_list;
    int frequency;
    int n_bars;
    char x_var_name[32];
    char y_var_name[32];
    char *titles[5];       /* title, x, y, y2, x2 labels (NULL or text) */
    double ranges[6][2];   /* x, y, y2, t, x2, cb; NaN automatic */
    double log_bases[3];   /* x, y, y2; 0 linear */
    int key_spec;
    char x_format[16];
    char x_tics[64];
    char mx_tics[4];
    char y_format[16];
    char y_tics[64];
    char *x_tics_literal;
    char *x2_tics_literal;
    int terminal;
    int n_lines;
    gp_line *lines;
    int samples;
    int border;
    char border_color[8];
    int bottom_margin;
    float box_width;
    float fill_fraction;
    char **literal_lines;
    int n_literal_lines;
    char **xtics_lines;
    int n_xtics_lines;
    sikvo_matrix *data;    /* n_obs x n_data_cols, column 0 = x */
    char **markers;        /* n_markers labels of OBSLEN bytes, or NULL */
    int n_markers;
    gp_label *labels;
    int n_labels;
    gp_arrow *arrows;
    int n_arrows;
    int *regression_list;  /* y 0 x, or NULL */
    sikvo_matrix *fit_coeffs[PLOT_N_FITS];
    double scale;
    char *label_shown;     /* the GUI's */
    void *owner;           /* the GUI's plot window record, borrowed */
    char *font;
    sikvo_matrix *aux_data;
    /* shaded bars: n_bars x 2 (start, end) and the y limits they span */
    sikvo_matrix *bars;
    double bars_limits[4];
    int lines_alloc;       /* allocated entries of lines */
} plotspec;

/* ---- the plotspec ---- */

plotspec *plotspec_new(void);
void plotspec_destroy(plotspec *spec);
int plotspec_add_line(plotspec *spec);
int plotspec_delete_line(plotspec *spec, int i);
int plotspec_add_label(plotspec *spec);
int plotspec_delete_label(plotspec *spec, int i);
int plotspec_add_arrow(plotspec *spec);
int plotspec_delete_arrow(plotspec *spec, int i);
gp_line *plotspec_clone_lines(const plotspec *spec, int *err);
gp_label *plotspec_clone_labels(const plotspec *spec, int *err);
gp_arrow *plotspec_clone_arrows(const plotspec *spec, int *err);
void plotspec_free_lines(gp_line *lines, int n);
int plotspec_line_is_formula(const plotspec *spec, int i);
int plotspec_allocate_bars(plotspec *spec);
int plotspec_set_bar_info(plotspec *spec, int i, double start, double end);
void plotspec_set_bars_limits(plotspec *spec, double xmin, double xmax,
                              double ymin, double ymax);
void plotspec_remove_bars(plotspec *spec);
/* Shaded bars from a file of date pairs, one bar a line: "YYYY:MM YYYY:MM"
   (or "YYYY:Q"), or two decimal years; only the bars that overlap
   [xmin, xmax] are kept. 0, or an error with the message set. */
int plotspec_add_bars_info(plotspec *spec, double xmin, double xmax, double ymin,
                           double ymax, const char *fname);
/* Fits kind (PLOT_FIT_*) to the data: least squares, whose curve becomes
   the second item's formula and title; or loess, whose fitted values
   become a third data column drawn by the second item. */
int plotspec_add_fit(plotspec *spec, int kind);
int plotspec_set_title(plotspec *spec, int i, const char *text);
void gp_line_set_title(gp_line *line, const char *text);
void gp_line_set_formula(gp_line *line, const char *text);
void gp_line_set_using(gp_line *line, const char *text);

/* Writes the plot file in the reader's format. */
int plotspec_print(plotspec *spec, FILE *fp);
/* Writes spec to its own file_name through a temporary file; with
   for_screen the PNG terminal, output and bounds lines are included. */
int plotspec_write_file(plotspec *spec, int for_screen);

void plot_get_scaled_dimensions(int *width, int *height, double scale);
void set_special_plot_size(int width, int height);
/* The scale of new plots (0.8 to 2.0), from the user's graph scale. */
void set_default_png_scale(double s);
double get_default_png_scale(void);
/* The image size of a plot with these flags, type and scale. */
void plot_get_pixel_size(int ptype, int flags, double scale, int *width, int *height);

/* ---- names and codes ---- */

int plot_type_from_string(const char *line);
const char *plot_type_string(int ptype);
int gp_style_index_from_name(const char *word);
const char *gp_style_name(int style);

/* A drawing style as the plot editor offers it: its number (GP_STYLE_*),
   the word of plot files and the name shown to the user (untranslated). */
typedef struct gp_style_spec_ {
    int id;
    const char *name;
    const char *trname;
} gp_style_spec;

/* The record of style 1 to 10, or NULL. */
const gp_style_spec *get_style_spec(int style);
/* The style whose shown name is name, or GP_STYLE_NONE. */
int gp_style_index_from_display_name(const char *name);
int gp_keyspec_from_string(const char *text);
const char *gp_keyspec_string(int code);
void print_keypos_string(int pos, FILE *fp);
const char *gp_justification_string(int just);
int gp_line_data_columns(const plotspec *spec, int i);
int is_auto_fit_string(const char *line);
const char *gp_fit_string(int kind);
extern const char *fittype_strings[];
unsigned int numeric_color_from_string(const char *text, int *err);
char *print_rgb_hash(char *buf, unsigned int color);

/* ---- the graph palette ----

   Colour words are 0xTTRRGGBB, TT the transparency (0 opaque). Written plot
   files carry the eight line slots as "set linetype" lines; boxes without a
   colour of their own are filled with the fill colour, filled areas and
   shaded bars with the shade colour. The two extra colours are what the
   settings keep (print_palette_string, set_graph_color_from_string). */

#define GP_N_PALETTE_SLOTS 8
enum { GP_COLOR_BOX = 0, GP_COLOR_SHADE = 1, GP_COLOR_ALL = -1 };

/* Slot k (taken modulo the number of slots; a negative k gives slot 0). */
unsigned int get_graph_color(int k);
int set_graph_color(int k, unsigned int color);
unsigned int get_boxcolor(void);
void set_boxcolor(unsigned int color);
unsigned int get_shadecolor(void);
void set_shadecolor(unsigned int color);
/* GP_COLOR_BOX or GP_COLOR_SHADE back to its default; anything else resets
   the whole palette (the line slots to the graph theme's colours). */
void graph_palette_reset(int which);
/* The word of a colour text ("#rrggbb", "#ttrrggbb", 0x..., or a name);
   0 (black) for a text that is not a colour. */
unsigned int sikvo_rgb_get(const char *text);
void decompose_argb(unsigned int color, unsigned char *t, unsigned char *r,
                    unsigned char *g, unsigned char *b);
void print_palette_lines(FILE *fp);

#define GP_FAMILY_MAX 63
/* "Family,Size" or "Family Size" into the family (a buffer of at least
   GP_FAMILY_MAX + 1 bytes) and the size in points (0 when the text gives
   none). 0, or ERR_INVALID_ARG when no family is left. */
int split_graph_fontspec(const char *font, char *family, int *size);

/* ---- reading plot files ---- */

/* Reads the plot file spec->file_name into spec (which must have no lines
   yet); dset (may be NULL) decides defaults that depend on the data. Returns
   0, 1 (unparsable, or no data for a type that needs it), 2 (premature end
   of file), 11 (unreadable), 12 (out of memory) or a set line's code. */
int plotspec_read_file(plotspec *spec, const dataset_record *dset);
int parse_gp_set_line(plotspec *spec, const char *line, gp_linestyle *styles, int *keep);
int parse_gp_unset_line(plotspec *spec, const char *line);
int unhandled_gp_line_error(const char *line);
int catch_value(char *dest, const char *text);
/* 1 when fmt has exactly one conversion of a double ("%[flags][width]
   [.precision]" and one of e, f, g, E, G) and no other, so that it can be
   given to printf with one number; gnuplot's own conversions ("%s", "%T",
   "%L", ...) and anything else give 0. */
int plot_format_is_numeric(const char *fmt);
int grab_rgb_spec(char *dest, const char *text);
void check_for_plot_size(plotspec *spec, const char *buffer);
/* Non-zero when a line could make gnuplot run a program or load commands
   from elsewhere. */
int gp_line_is_unsafe(const char *line);
/* Non-zero when a line makes gnuplot write to a file it names (output,
   print and table redirection, "save"). Such lines in a plot file the
   program did not write itself are dropped: the program puts in its own. */
int gp_line_sets_output(const char *line);
/* Checks a whole command file; 0 or ERR_INVALID_ARG with the offending line
   in the message. */
int gnuplot_file_check(const char *fname);

/* ---- plot files written by commands ---- */

FILE *open_plot_input_file(int ptype, int flags, int *err);
int finalize_plot_input_file(FILE *fp);
const char *sikvo_plotfile(void);
/* How many plot files have been finished so far (only ever grows). */
int sikvo_plots_written(void);
void reset_plot_count(void);

/* ---- terminals, bounds and gnuplot runs ---- */

const char *sikvo_png_font(void);
void set_sikvo_png_font(const char *font);
char *get_png_line_for_plotspec(const plotspec *spec, char *buf, size_t bufsize);
char *sikvo_gnuplot_term_line(int term, int ptype, int flags, const char *font,
                              char *buf, size_t bufsize);
void write_plot_output_line(const char *fname, FILE *fp);
void write_plot_bounding_box_request(FILE *fp);
int set_print_line(const char *line);
/* Quotes a file name for gnuplot: single quotes, inner ones doubled. */
char *gp_quoted_filename(const char *fname, char *buf, size_t bufsize);
const char *sikvo_gnuplot_path(void);
void set_sikvo_gnuplot_path(const char *path);
int gnuplot_make_image(const char *fname);
/* 1 when the gnuplot in use has the wxt (window) terminal; asked once
   per gnuplot program. */
int gnuplot_has_wxt(void);
/* The window terminal of the gnuplot in use, "wxt", "qt" or "x11" in that
   order of preference, or NULL when it has none. */
const char *gnuplot_window_terminal(void);

/* The bounds file that gnuplot writes beside the screen image. */
typedef struct png_bounds_ {
    int xleft, xright, ybot, ytop;
    double xmin, xmax, ymin, ymax;
    int width, height;
} png_bounds;

int get_png_bounds_info(png_bounds *bounds);
int read_png_bounds_file(const char *fname, png_bounds *bounds);

/* The medians, quartiles and extremes of a boxplot file's boxes, as a
   table. */
int boxplot_numerical_summary(const char *fname, PRN *prn);

/* ---- plotting commands ---- */

int gnuplot(const int *plotlist, const char *literal, const dataset_record *dset,
            sikvo_opt opt);
int multi_plots(const int *list, const dataset_record *dset, sikvo_opt opt);
int boxplots(const int *list, const char *literal, const dataset_record *dset,
             sikvo_opt opt);
/* y against x, both cleared of a control variable z (list "y x z"). */
int xy_plot_with_control(const int *list, const char *literal, const dataset_record *dset,
                         sikvo_opt opt);
/* The columns of m (those of list, 1-based, when given) against the last
   one, titled by its column names; with OPT_O lines for the columns named
   in the GNUPLOT command's OPT_O value (all without one), else points. */
int matrix_plot(const sikvo_matrix *m, const int *list, const char *literal, sikvo_opt opt);
/* One series against normal quantiles, or two series against each other. */
int qq_plot(const int *list, const dataset_record *dset, sikvo_opt opt);
/* The points of three series (x, y, z) in space; with OPT_A also the
   least-squares plane of z on x and y. *interactive (may be
   NULL) asks for a view that the user can rotate; it is cleared when the
   gnuplot in use has no window terminal. */
int gnuplot_3d(const int *list, const char *literal, const dataset_record *dset, sikvo_opt opt,
               int *interactive);
/* The panel units' means over the sample of the first series (more: each
   one) against those of the last. */
int panel_means_XY_scatter(const int *list, const char *literal, const dataset_record *dset,
                           sikvo_opt opt);
int plot_fitted_actual(const double *y, const double *yhat, const char *yname,
                       int t1, int t2, const dataset_record *dset);
int plot_freq_values(const double *mid, const double *freq, int nbins,
                     double width, const char *vname);
int plot_correlogram(const double *acf, const double *pacf, int order,
                     int nobs, const char *vname);
int plot_periodogram(const double *dens, int nfreq, int nobs, const char *vname);

struct FreqDist_;
struct Corrgram_;
/* A frequency distribution as bars, with the fitted density of dist
   (0 none, D_NORMAL or D_GAMMA) drawn over them. */
int plot_freq(const struct FreqDist_ *freq, int dist, sikvo_opt opt);
/* The autocorrelations (and partial ones when computed) with 5% bands. */
int plot_corrgm(const struct Corrgram_ *corr);
/* A test statistic over observations obs (dataset indices, n of them), with
   a band from lo to hi when both are given (NULL: none). */
/* The Lorenz curve of the finite values of x (n of them) with the line of
   equality. */
int plot_lorenz_curve(const double *x, int n, const char *vname);
/* Cross-correlations r at lags -order..order with 5% bands. */
int plot_xcorrgm(const double *r, int order, int nobs, const char *xname, const char *yname);
int plot_test_path(int ptype, const int *obs, const double *y, const double *lo, const double *hi,
                   int n, const char *title, const char *ytitle, const dataset_record *dset);

/* The kernel density of the finite values of x (n of them, at least 30)
   on 200 points from 3 bandwidths below the minimum to 3 above the
   maximum: a 200 x 2 matrix (point, density). The bandwidth is
   Silverman's rule of thumb times bwscale (returned in *bw when not
   NULL); the kernel is Gaussian, or Epanechnikov with OPT_O. */
sikvo_matrix *kernel_density_matrix(const double *x, int n, double bwscale, sikvo_opt opt,
                                    double *bw, int *err);
/* Plots that density for the series named label. */
int kernel_density(const double *x, int n, double bwscale, const char *label, sikvo_opt opt);
/* Range against mean of consecutive sub-samples of series v (a year of a
   seasonal series, else about sqrt(n) observations; OPT_T drops each
   one's largest and smallest value), with the regression of range on
   mean printed into prn (may be NULL) and drawn. */
int range_mean_graph(int v, const dataset_record *dset, sikvo_opt opt, PRN *prn);
/* The Hurst exponent of series v by rescaled range over sub-samples of
   n, n/2, n/4, ... (down to 8) observations: the slope of log2 R/S on
   log2 size, printed and drawn. */
int hurst_exponent(int v, const dataset_record *dset, sikvo_opt opt, PRN *prn);

/* Character scatter plots into prn: one series against time, else each
   series of the list against the last. */
int textplot(const int *list, const dataset_record *dset, sikvo_opt opt, PRN *prn);
/* Series v of a panel by period: OPT_M the mean over the units, OPT_D one
   plot per unit in a grid, OPT_A one above another, else the units
   overlaid. */
int sikvo_panel_ts_plot(int v, const dataset_record *dset, sikvo_opt opt);
/* The series of a MIDAS list in time order, at the high frequency
   (OPT_O lines, else points). */
int hf_plot(const int *list, const char *literal, const dataset_record *dset, sikvo_opt opt);

SIKVO_API_END
#endif
