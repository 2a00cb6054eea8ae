// What the pointer draws over a plot: the label of a nearby data point,
// written onto the image, and the rectangle of a zoom drag.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pango/pangocairo.h>

#include "gpt_control.h"

namespace {

// The data column of the first item on the first y axis; -1 when every
// item uses the second axis.
int first_axis_y_column(const png_plot *plot)
{
    const plotspec *spec = plot->spec;
    // Column 0 holds x, so the first item's y is in column 1. Each item passed over adds its
    // columns less the shared x: if the first item uses the second axis and has two columns, the
    // next one's y is in column 2.
    int col = 1;
    if (!(plot->format & PLOT_Y2AXIS)) return col;
    for (int i = 0; i < spec->n_lines; i++) {
        if (spec->lines[i].y_axis != 2) return col;
        col += gp_line_data_columns(spec, i) - 1;
    }
    return -1;
}

// The matrix is stored column by column: with 10 rows, row 3 of column 2 is val[23].
double cell(const sikvo_matrix *m, int row, int col)
{
    return m->val[row + col * m->rows];
}

// The nearest row to (x, y) over the rows with both values finite; the
// first wins a tie.
int nearest_row(const sikvo_matrix *d, int ycol, double x, double y, double *dist)
{
    int best = -1;
    for (int t = 0; t < d->rows; t++) {
        double xt = cell(d, t, 0), yt = cell(d, t, ycol);
        if (!std::isfinite(xt) || !std::isfinite(yt)) continue;
        double dd = std::hypot(xt - x, yt - y);
        // Testing best first means *dist is not read until a row has set it. When no row qualifies
        // -1 is returned and *dist is left alone.
        if (best < 0 || dd < *dist) {
            best = t;
            *dist = dd;
        }
    }
    return best;
}

// The text of a point's label; false when it has none to show.
bool label_text(const plotspec *spec, int row, char *buf, size_t size)
{
    const char *label = spec->markers[row];
    if (spec->plot_type != PT_ROOTS) {
        g_strlcpy(buf, label, size);
        return true;
    }
    double re, im;
    // The numbers in the marker are written with a decimal point whatever the user's locale, so
    // they are read in the C locale and then shown in the user's.
    sikvo_push_c_numeric_locale();
    int n = sscanf(label, "%lf,%lf", &re, &im);
    sikvo_pop_c_numeric_locale();
    if (n != 2) return false;
    // Where the decimal sign is a comma, a blank separates the two numbers: "0.5,-0.25" is shown
    // as "0.50,-0.25" or as "0,50 -0,25".
    g_snprintf(buf, size, get_local_decpoint() == '.' ? "%.2f,%.2f" : "%.2f %.2f", re, im);
    return true;
}

// Draws into the plot's stored image, not onto the widget, so the label stays when the window is
// repainted. The canvas lends its font if there is one, and just the area of the text is queued
// for redrawing. The caller must have checked that surface is not null.
void draw_text_on_image(png_plot *plot, int x, int y, const char *text)
{
    cairo_t *cr = cairo_create(plot->surface);
    PangoLayout *layout = pango_cairo_create_layout(cr);
    if (plot->canvas != nullptr) {
        PangoContext *ctx = gtk_widget_get_pango_context(plot->canvas);
        pango_layout_set_font_description(layout, pango_context_get_font_description(ctx));
    }
    pango_layout_set_text(layout, text, -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    if (plot->canvas != nullptr) gtk_widget_queue_draw_area(plot->canvas, x, y, w, h);
}

} // namespace

// x and y say where on the image the text goes; dx and dy are the same pointer position in data
// units. At most one point is labelled in a call.
void plot_hover_label(png_plot *plot, int x, int y, double dx, double dy)
{
    plotspec *spec = plot->spec;
    if (plot->err != 0 || spec->markers == nullptr || spec->data == nullptr ||
        (spec->flags & GPT_PRINT_MARKERS) || plot->surface == nullptr || !std::isfinite(dy)) {
        return;
    }
    const sikvo_matrix *d = spec->data;
    if (spec->label_shown == nullptr) {
        // One byte for each data row, zero until that row has been dealt with. It is made on the
        // first hover and released with free().
        spec->label_shown = (char *) calloc((size_t) d->rows, 1);
        if (spec->label_shown == nullptr) return;
    }
    bool zoomed = plot->status & PLOT_ZOOMED;
    double xspan = zoomed ? plot->zoom_xmax - plot->zoom_xmin : plot->xmax - plot->xmin;
    double yspan = zoomed ? plot->zoom_ymax - plot->zoom_ymin : plot->ymax - plot->ymin;
    int ycol = first_axis_y_column(plot);
    if (ycol < 0 || ycol >= d->cols) return;
    double dist = 0;
    int row = nearest_row(d, ycol, dx, dy, &dist);
    // This type has a second series in the next column. The nearer of the two points wins, the
    // first on a tie, and ycol moves along so that the closeness test below uses the right column.
    if (spec->plot_type == PT_XCORRGM && ycol + 1 < d->cols) {
        double dist2 = 0;
        int row2 = nearest_row(d, ycol + 1, dx, dy, &dist2);
        if (row2 >= 0 && (row < 0 || dist2 < dist)) {
            row = row2;
            ycol++;
        }
    }
    if (row < 0 || row >= spec->n_markers || spec->label_shown[row]) return;
    // The point must lie within one percent of the visible range on each axis. With x running from
    // 0 to 200 that means less than 2 units away, and zooming in tightens the limit.
    if (std::fabs(cell(d, row, 0) - dx) >= 0.01 * xspan || std::fabs(cell(d, row, ycol) - dy) >= 0.01 * yspan) {
        return;
    }
    char text[64];
    if (label_text(spec, row, text, sizeof text)) {
        draw_text_on_image(plot, x, y, text);
        plot->format |= PLOT_MARKERS_UP;
    }
    // Set even when the marker gave no text, so that a marker that cannot be read is not tried
    // again at every movement.
    spec->label_shown[row] = 1;
}

// Records the moving corner and asks for a repaint; the drawing is done by paint_zoom_rectangle.
// The whole canvas is queued so that the previous rectangle disappears.
void draw_zoom_rectangle(png_plot *plot, int x, int y)
{
    plot->zoom_x1 = x;
    plot->zoom_y1 = y;
    plot->zoom_drawn = 1;
    if (plot->canvas != nullptr) gtk_widget_queue_draw(plot->canvas);
}

void paint_zoom_rectangle(png_plot *plot, cairo_t *cr)
{
    if (!(plot->status & PLOT_ZOOMING) || !plot->zoom_drawn) return;
    // The drag may go left or up, so the smaller coordinate is taken as the corner: from x = 200
    // to x = 150 gives x0 = 150 and a width of 50.
    int x0 = std::min(plot->drag_x, plot->zoom_x1), y0 = std::min(plot->drag_y, plot->zoom_y1);
    int w = std::abs(plot->zoom_x1 - plot->drag_x), h = std::abs(plot->zoom_y1 - plot->drag_y);
    cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_stroke(cr);
}
