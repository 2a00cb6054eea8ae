// A shown plot drawn afresh by gnuplot's PDF terminal and kept as vector
// paths: printed on a page at the fixed layout, and offered on the
// clipboard as PDF, SVG and, for programs that take only pictures, an image.
#ifndef GRAPH_VECTOR_H
#define GRAPH_VECTOR_H

#include <memory>
#include <string>
#include <gtk/gtk.h>

struct png_plot_;
typedef struct png_plot_ png_plot;
typedef struct _PopplerDocument PopplerDocument;

// The PDF's bytes and the document read from them (one page).
struct plot_pdf {
    std::string bytes;
    PopplerDocument *doc = nullptr;
    plot_pdf() = default;
    plot_pdf(const plot_pdf &) = delete;
    plot_pdf &operator=(const plot_pdf &) = delete;
    ~plot_pdf();
    // The page's size in points.
    void page_size(double *w, double *h) const;
    // Draws the page into cr scaled to fill w by h (in cr's units) at x, y.
    void render(cairo_t *cr, double x, double y, double w, double h, bool printing) const;
    std::string svg(void) const;
    // The page as a picture width pixels wide on white.
    GdkPixbuf *pixbuf(int width) const;
};

// The plot (monochrome when its plotspec says so) as a PDF; NULL after the
// error was shown.
std::unique_ptr<plot_pdf> plot_pdf_draw(png_plot *plot);

// Where the picture goes on a printable area of w by h device units with
// dpi_x and dpi_y: 0.8 of the width, as high as 0.75 of that times
// dpi_y / dpi_x, a tenth of the width from the left and a third of the
// free height from the top, in whole device units.
struct print_rect {
    double x, y, w, h;
};
print_rect plot_print_rect(double w, double h, double dpi_x, double dpi_y);

#endif
