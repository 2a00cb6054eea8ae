// Plot windows: a PNG image that gnuplot drew from a plot file, the
// plotspec record read from that file, and the mapping of pointer positions
// to data coordinates.
#ifndef GPT_CONTROL_H
#define GPT_CONTROL_H

#include <cstdio>
#include <gtk/gtk.h>

#include "plot_collection.h"
#include "winstack.h"
#include "sikvo/plot.h"
#include "sikvo/bundle.h"

enum plot_status_flags {
    PLOT_ZOOMED = 0x001,
    PLOT_ZOOMING = 0x002,
    PLOT_HAS_BOUNDS = 0x004,
    PLOT_TRACKING = 0x008,
    PLOT_NO_ZOOM = 0x020,
    PLOT_DONT_EDIT = 0x040,
    PLOT_DONT_MOUSE = 0x080,
    PLOT_POSITIONING = 0x100,
    PLOT_CURSOR_LABEL = 0x200,
    PLOT_SAVED_ICON = 0x400
};

enum plot_format_flags {
    PLOT_TITLE = 0x01,
    PLOT_XLABEL = 0x02,
    PLOT_YLABEL = 0x04,
    PLOT_Y2AXIS = 0x08,
    PLOT_Y2LABEL = 0x10,
    PLOT_MARKERS_UP = 0x20,
    PLOT_POLAR = 0x40
};

// Modes of rendering: first display, zoom, restore the full view,
// redisplay after a change, show a collection member.
enum render_mode {
    PNG_START, PNG_ZOOM, PNG_UNZOOM, PNG_REDISPLAY, PNG_REPLACE
};

typedef struct png_plot_ png_plot;

struct png_plot_ {
    GtkWidget *shell;            // a reference is held
    plot_collection_rec *collection;  // NULL outside a collection
    GtkWidget *canvas;
    GtkWidget *popup;
    GtkWidget *statusbar;
    GtkWidget *cursor_label;
    GtkWidget *editor;
    GtkWidget *pos_entry;        // borrowed
    GtkWidget *toolbar;
    GtkWidget *scale_item;
    GdkWindow *canvas_window;    // borrowed
    GdkPixbuf *pixbuf;
    cairo_t *cr;
    cairo_surface_t *surface;
    void *session_graph;         // borrowed
    plotspec *spec;
    double xmin, xmax, ymin, ymax;
    int pixel_width, pixel_height;
    int pixel_bounds[4];         // left, right, top, bottom (canvas pixels)
    int xint, yint;
    int pd;
    int err;
    guint context_id;
    double zoom_xmin, zoom_xmax, zoom_ymin, zoom_ymax;
    int drag_x, drag_y;
    int status;
    unsigned char format;
    int zoom_x1, zoom_y1;        // pointer end of the zoom drag being drawn
    int zoom_drawn;              // the zoom rectangle is on the canvas
};

// Shows the plot file that the last plotting command wrote.
int register_graph(void);
// Finishes a plotting call: an error is shown, otherwise the plot.
void gui_graph_handler(int err);
int gnuplot_show_png(const char *fname, const char *title, void *session_graph,
                     png_plot *owner);
// Shows a map plot drawn from the bundle's "plotfile" at its "dims".
int gnuplot_show_map(sikvo_bundle *b);
int display_session_graph(const char *fname, const char *title, void *session_graph);
int redisplay_edited_plot(png_plot *plot);
// Loads the image gnuplot drew (or, for PNG_START with an image and for
// PNG_REPLACE, takes the record's own) and shows it; 0 or 1.
int render_png(png_plot *plot, int mode);
// A window of its own for a plot that has its image: 0 or the code.
int plot_show_in_new_window(png_plot *plot, const char *title);
// Frees a record that owns no window, with its plot file when that lies in
// the dot folder and belongs to no session graph.
void png_plot_release(png_plot *plot);
void start_editing_png_plot(png_plot *plot);
int read_plotspec_from_file(png_plot *plot);

plotspec *plot_get_spec(png_plot *plot);
GtkWidget *plot_get_shell(png_plot *plot);
int plot_is_saved(const png_plot *plot);
int plot_is_mouseable(const png_plot *plot);
double plot_get_xmin(png_plot *plot);
double plot_get_ymin(png_plot *plot);
void plot_get_pixel_dims(png_plot *plot, double *width, double *height);
int plot_get_coordinates(png_plot *plot, double *xmin, double *xmax, double *ymin,
                         double *ymax);
void set_plot_has_y2_axis(png_plot *plot, gboolean s);
int is_shell_for_plotfile(GtkWidget *w, const char *fname);
void plot_position_click(GtkWidget *w, png_plot *plot);
void terminate_plot_positioning(png_plot *plot);
void set_plot_format_flags(png_plot *plot);

// Screen lines and the bounds file.
int add_or_remove_png_term(const char *fname, int add, plotspec *spec);
int remove_png_term_from_plot_by_name(const char *fname);
int get_plot_ranges(png_plot *plot, int ptype);
// "Font" of a plot that cannot be edited: rewrites its terminal line.
int activate_plot_font_choice(png_plot *plot, const char *fontname);
int gp_term_code(gpointer p, int action);

// Pointer coordinates and zoom.
int get_data_xy(png_plot *plot, int x, int y, double *data_x, double *data_y);
// The coordinate text shown for a data position.
void plot_coordinate_text(png_plot *plot, double x, double y, char *buf, size_t bufsize);
void prepare_for_zoom(png_plot *plot);
int plot_do_rescale(png_plot *plot, double scale);
int repaint_png(png_plot *plot, int mode);

void launch_gnuplot_interactive(GtkAction *action, gpointer data);

// The plot window's pop-up menu and keys, and writing a shown plot to
// files with other gnuplot terminals.
// A new pop-up menu for the plot, kept in plot->popup until destroyed.
GtkWidget *build_plot_menu(png_plot *plot);
// Destroys an earlier menu and pops up a new one.
void plot_show_menu(png_plot *plot, guint button, guint32 time);
void graph_popup_callback(GtkToolButton *b, png_plot *plot);
void plot_popup_activated(GtkMenuItem *item, png_plot *plot);
gboolean plot_key_handler(GtkWidget *w, GdkEventKey *event, png_plot *plot);
int add_to_session_callback(png_plot *plot);
// "Replace full view": the zoomed ranges become the plot's own.
int zoom_replaces_plot(png_plot *plot);
// Writes the plot file afresh from its plotspec and shows it again.
int rewrite_and_redraw(png_plot *plot);
// Draws the zoom rectangle from the drag start to (x, y).
void draw_zoom_rectangle(png_plot *plot, int x, int y);
// The draw handler's part: the zoom rectangle over the image.
void paint_zoom_rectangle(png_plot *plot, cairo_t *cr);
// Writes the label of the data point near (x, y) onto the image.
void plot_hover_label(png_plot *plot, int x, int y, double dx, double dy);

// Export.
int revise_plot_file(plotspec *spec, const char *cmdfile, const char *outfile, const char *termline);
void filter_gnuplot_file(int mono, const char *plotfile, FILE *fpin, FILE *fpout);
int save_graph_to_file(png_plot *plot, const char *fname);
// Writes a gnuplot script; an interactive one gets a window terminal and
// a closing pause when it has neither, and a map's data file is taken
// from the base. 0 or 11 after a write-error box.
int dump_plot_buffer(const char *buf, const char *fname, int interactive, const char *base);
// Runs the text of a gnuplot-script window in gnuplot's own window.
void run_gnuplot_script(const char *buf, windata_t *vwin);
int graph_display_pdf(png_plot *plot);
// The graphic saver's preview (opened in the system's viewer) and save.
int saver_preview_graph(plotspec *spec, const char *termline);
int saver_save_graph(plotspec *spec, const char *termline, const char *fname);
// gnuplot's own window on a session graph's commands, on a 3-D plot file.
int gnuplot_view_session_graph(const char *fname);
int gnuplot_view_3d(const char *fname);
// Puts the plot on the clipboard as PDF, as SVG and as an image
// (monochrome when the plotspec says so).
int plot_copy_to_clipboard(png_plot *plot);
// Prints the plot as vector paths through the print dialog, or with a file
// name writes the page to that PDF file instead.
int print_plot(png_plot *plot, const char *export_pdf);

#endif
