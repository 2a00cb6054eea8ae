// Plots as vector output for the printer and the clipboard. gnuplot's PDF
// terminal draws the plot once; poppler plays the page into whatever cairo
// surface needs it (the print context, an SVG stream, an image).
#include <cmath>
#include <string>
#include <glib/gi18n.h>
#include <glib/gstdio.h>
#include <cairo-svg.h>
#include <gio/gio.h>
#include <poppler.h>

#include "graph_vector.h"
#include "gpt_control.h"
#include "dialogs.h"

namespace {

// 4 by 3, the shape the printed picture has on the page.
const char *pdf_size = " size 5in,3.75in";

// Hands back a new page reference that the caller must unref. A missing document and one without
// pages both give null, so callers have one case to test.
PopplerPage *first_page(PopplerDocument *doc)
{
    return doc != nullptr && poppler_document_get_n_pages(doc) > 0 ? poppler_document_get_page(doc, 0)
                                                                    : nullptr;
}

// Cairo calls this with the SVG in pieces, in order. The length is passed on, so zero bytes in a
// piece would not cut it short.
cairo_status_t append_bytes(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append((const char *) data, length);
    return CAIRO_STATUS_SUCCESS;
}

// The PDF file gnuplot wrote, read and removed; false after the error box.
bool take_pdf(const std::string &path, plot_pdf &out)
{
    gchar *data = nullptr;
    gsize len = 0;
    // An empty file counts as a failed read, and the file is removed either way so no stale plot
    // stays behind.
    bool ok = g_file_get_contents(path.c_str(), &data, &len, nullptr) && len > 0;
    g_remove(path.c_str());
    if (ok) out.bytes.assign(data, len);
    g_free(data);
    GError *err = nullptr;
    if (ok) {
        // The bytes are wrapped, not copied: the document reads out of out.bytes, so that string
        // must stay unchanged for as long as doc lives.
        GBytes *b = g_bytes_new_static(out.bytes.data(), out.bytes.size());
        out.doc = poppler_document_new_from_bytes(b, nullptr, &err);
        g_bytes_unref(b);
    }
    PopplerPage *page = first_page(out.doc);
    if (page == nullptr) {
        // without poppler no PDF can be read, whatever gnuplot wrote
        bool no_reader = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
        errbox(no_reader ? err->message : _("Gnuplot error creating graph"));
        if (err != nullptr) g_error_free(err);
        return false;
    }
    if (err != nullptr) g_error_free(err);
    g_object_unref(page);
    return true;
}

} // namespace

plot_pdf::~plot_pdf()
{
    // The body runs before the members are destroyed, so the document goes while the bytes it
    // reads still exist.
    if (doc != nullptr) g_object_unref(doc);
}

// Without a page both sizes come back as 0, which pixbuf() tests before it divides.
void plot_pdf::page_size(double *w, double *h) const
{
    PopplerPage *page = first_page(doc);
    *w = *h = 0;
    if (page == nullptr) return;
    poppler_page_get_size(page, w, h);
    g_object_unref(page);
}

void plot_pdf::render(cairo_t *cr, double x, double y, double w, double h, bool printing) const
{
    PopplerPage *page = first_page(doc);
    if (page == nullptr) return;
    double pw = 0, ph = 0;
    poppler_page_get_size(page, &pw, &ph);
    cairo_save(cr);
    // Moving before scaling keeps x and y in cr's own units. The two axes scale separately: a page
    // of 360 by 270 points drawn into 720 by 270 is stretched to twice its width.
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / pw, h / ph);
    if (printing) poppler_page_render_for_printing(page, cr);
    else poppler_page_render(page, cr);
    cairo_restore(cr);
    g_object_unref(page);
}

std::string plot_pdf::svg(void) const
{
    double pw = 0, ph = 0;
    page_size(&pw, &ph);
    std::string out;
    cairo_surface_t *s = cairo_svg_surface_create_for_stream(append_bytes, &out, pw, ph);
    cairo_t *cr = cairo_create(s);
    render(cr, 0, 0, pw, ph, false);
    cairo_destroy(cr);
    // Finishing the surface pushes the remaining SVG text through append_bytes, so it has to
    // happen before out is returned.
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    return out;
}

GdkPixbuf *plot_pdf::pixbuf(int width) const
{
    double pw = 0, ph = 0;
    page_size(&pw, &ph);
    if (pw <= 0 || ph <= 0 || width <= 0) return nullptr;
    // A page of 360 by 270 points asked for at 800 pixels wide becomes 800 * 270 / 360 = 600
    // pixels high.
    int height = (int) std::lround(width * ph / pw);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(s);
    // A new RGB24 surface is black, so white goes down before the page is drawn over it.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    render(cr, 0, 0, width, height, false);
    cairo_destroy(cr);
    GdkPixbuf *pix = gdk_pixbuf_get_from_surface(s, 0, 0, width, height);
    cairo_surface_destroy(s);
    return pix;
}

std::unique_ptr<plot_pdf> plot_pdf_draw(png_plot *plot)
{
    char buf[512];
    const char *term = sikvo_gnuplot_term_line(GP_TERM_PDF, plot->spec->plot_type, plot->spec->flags,
                                               plot->spec->font, buf, sizeof buf);
    std::string termline = std::string(term != nullptr ? term : "set term pdfcairo") + pdf_size;
    std::string out = std::string(sikvo_dotdir()) + "gpttmp.pdf";
    if (plot->spec->plot_type == PT_MAP) set_special_plot_size(plot->pixel_width, plot->pixel_height);
    std::string cmd = std::string(sikvo_dotdir()) + "gptout.tmp";
    int err = revise_plot_file(plot->spec, cmd.c_str(), out.c_str(), termline.c_str());
    if (!err) {
        err = gnuplot_make_image(cmd.c_str());
        // The command file is removed whether gnuplot succeeded or not; the PDF goes here only
        // after a failure, as take_pdf removes it otherwise.
        g_remove(cmd.c_str());
        if (err) {
            g_remove(out.c_str());
            gui_errmsg(err);
        }
    }
    if (err) return nullptr;
    auto pdf = std::make_unique<plot_pdf>();
    return take_pdf(out, *pdf) ? std::move(pdf) : nullptr;
}

print_rect plot_print_rect(double w, double h, double dpi_x, double dpi_y)
{
    // With w 600, h 800 and equal resolutions: pw 480, ph 360, left 60, top (1 - 0.45) / 3 * 800 =
    // 146.67.
    double pw = 0.8 * w, ph = dpi_y / dpi_x * 0.75 * pw;
    double left = 0.1 * w, top = (1 - ph / h) / 3 * h;
    print_rect r;
    r.x = std::trunc(left);
    r.y = std::trunc(top);
    // Both edges are truncated and then subtracted, so position and size stay whole and agree with
    // each other. In the example the bottom edge 506.67 becomes 506, and 506 - 146 gives a height
    // of 360.
    r.w = std::trunc(left + pw) - r.x;
    r.h = std::trunc(top + ph) - r.y;
    return r;
}
