// Printing a window's text on paper: 54 lines a page under a header line.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "textutil.h"
#include "dialogs.h"
#include "settings.h"
#include "textbuf.h"

namespace {

// Prints a window's text, or its selection, through a GtkPrintOperation, either with the print
// dialog or as a PDF export. run_text_print() fetches the text, counts its pages and builds the
// header, then starts the operation. That calls begin_text_print() for the layout and font, and
// draw_text_page() for a page at a time. They share one print_info, whose p moves through the text
// as pages are drawn. The page count and page_end() must use the same number of lines, or text and
// pages drift apart.
const int LINES_PER_PAGE = 54;

// The settings of the last confirmed print run, for the next one.
GtkPrintSettings *settings = nullptr;

// Lives on the stack of run_text_print(), which passes its address to both signal handlers and
// cleans up after the run.
struct print_info {
    int pages;
    int pagelines;
    // Where the header starts, in points from the corner of the printable area.
    double x, y;
    const char *buf;        // borrowed: the text to print
    const char *p;          // the part of it still to print
    gchar *header;          // owned
    cairo_t *cr;            // borrowed from the print context
    PangoLayout *layout;    // owned
};

// Pages of the text: its lines counted, a last line without a line feed
// included, at least one page.
int count_pages(const char *s)
{
    int lines = 0;
    for (const char *p = s; *p; p++) {
        if (*p == '\n') lines++;
    }
    size_t n = strlen(s);
    if (n > 0 && s[n - 1] != '\n') lines++;
    // Rounds up: 54 lines give 107 / 54 = 1 page and 55 give 108 / 54 = 2. Empty text gives 0,
    // which the next line raises to 1.
    int pages = (lines + LINES_PER_PAGE - 1) / LINES_PER_PAGE;
    return pages > 0 ? pages : 1;
}

std::string user_name(void)
{
    const char *real = g_get_real_name();
    // GLib returns the literal "Unknown" when it cannot find the real name, so that counts as no
    // name and the login name is used.
    if (real != nullptr && *real && strcmp(real, "Unknown") != 0) {
        return real;
    }
    const char *login = g_get_user_name();
    return login != nullptr ? login : "";
}

gchar *print_header(windata_t *vwin)
{
    // print_time() is told no size, so its text must fit in these 64 bytes.
    char tm[64];
    print_time(tm);
    if ((vwin->role == TUVIK_SCRIPT_EDIT || vwin->role == SCRIPT_VIEW) && *vwin->fname) {
        const char *base = strrchr(vwin->fname, G_DIR_SEPARATOR);
        base = base != nullptr ? base + 1 : vwin->fname;
        // A file name with "tmp" anywhere in it is not shown; such a script gets the general
        // heading below.
        if (*base && strstr(base, "tmp") == nullptr) {
            return g_strdup_printf("%s %s", base, tm);
        }
    }
    std::string who = user_name();
    if (who.empty()) {
        return g_strdup_printf("%s %s", _("sikvo output"), tm);
    }
    return g_strdup_printf("%s %s %s %s", _("sikvo output"), _("for"), who.c_str(), tm);
}

void begin_text_print(GtkPrintOperation *op, GtkPrintContext *context, print_info *pi)
{
    GtkPageSetup *setup = gtk_print_context_get_page_setup(context);
    // The origin lies inside the page margins, so subtracting them places the text 72 points from
    // the paper's left edge and 26 from its top. A left margin of 18 gives x = 54; a margin above
    // 72 would give a negative x, which becomes 0.
    pi->x = 72 - gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
    pi->y = 26 - gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
    if (pi->x < 0) pi->x = 0;
    if (pi->y < 0) pi->y = 0;
    pi->cr = gtk_print_context_get_cairo_context(context);
    cairo_set_source_rgb(pi->cr, 0, 0, 0);
    pi->layout = gtk_print_context_create_pango_layout(context);
    // The shared fixed_font is copied because the size is changed below.
    PangoFontDescription *fd = fixed_font != nullptr ? pango_font_description_copy(fixed_font)
                                                     : pango_font_description_from_string("monospace");
    pango_font_description_set_size(fd, 10 * PANGO_SCALE);
    pango_layout_set_font_description(pi->layout, fd);
    pango_font_description_free(fd);
    // A width of -1 turns wrapping off. Wrapped lines would take more height than count_pages()
    // allowed for.
    pango_layout_set_width(pi->layout, -1);
    pango_layout_set_alignment(pi->layout, PANGO_ALIGN_LEFT);
    gtk_print_operation_set_n_pages(op, pi->pages);
}

// The end of the page's text: after its 54th line feed, or the text's end.
const char *page_end(const char *p, bool last)
{
    // The last page takes all that remains, whatever the line count.
    if (last) {
        return p + strlen(p);
    }
    for (int n = 0; *p; p++) {
        if (*p == '\n' && ++n == LINES_PER_PAGE) {
            return p + 1;
        }
    }
    return p;
}

void draw_text_page(GtkPrintOperation *, GtkPrintContext *, gint page, print_info *pi)
{
    gchar *hdr = g_strdup_printf(_("%s page %d of %d"), pi->header, page + 1, pi->pages);
    pango_layout_set_text(pi->layout, hdr, -1);
    g_free(hdr);
    cairo_move_to(pi->cr, pi->x, pi->y);
    pango_cairo_show_layout(pi->cr, pi->layout);
    // The same layout serves header and body, so the header's height has to be read before the
    // body text replaces it.
    int w = 0, h = 0;
    pango_layout_get_size(pi->layout, &w, &h);
    // Pango sizes are in units of 1/1024 point: with pi->y = 8 and h = 12288 the body starts at 8
    // + 12 + 8 = 28.
    double y = pi->y + (double) h / PANGO_SCALE + 8;
    const char *end = page_end(pi->p, page == pi->pages - 1);
    pango_layout_set_text(pi->layout, pi->p, (int) (end - pi->p));
    cairo_move_to(pi->cr, pi->x, y);
    pango_cairo_show_layout(pi->cr, pi->layout);
    // The next call goes on from here. The position follows the order of the calls, not the page
    // number, so pages have to be drawn once each and in ascending order.
    pi->p = end;
}

gchar *text_to_print(windata_t *vwin)
{
    int selected = 0;
    return vwin->text != nullptr ? textview_get_selection_or_all(vwin->text, &selected) : nullptr;
}

int run_text_print(windata_t *vwin, const char *pdfname)
{
    gchar *text = text_to_print(vwin);
    if (text == nullptr) {
        return 1;
    }
    // Zeroed so that layout is still null at the clean-up when begin-print never ran, as after a
    // cancelled dialog.
    print_info pi = {};
    pi.pagelines = LINES_PER_PAGE;
    pi.buf = pi.p = text;
    pi.pages = count_pages(text);
    pi.header = print_header(vwin);
    GtkPrintOperation *op = gtk_print_operation_new();
    if (settings != nullptr) {
        gtk_print_operation_set_print_settings(op, settings);
    }
    gtk_print_operation_set_use_full_page(op, FALSE);
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_print_operation_set_n_pages(op, pi.pages);
    g_signal_connect(op, "begin-print", G_CALLBACK(begin_text_print), &pi);
    g_signal_connect(op, "draw-page", G_CALLBACK(draw_text_page), &pi);
    GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
    if (pdfname != nullptr) {
        gtk_print_operation_set_export_filename(op, pdfname);
        action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    }
    GError *gerr = nullptr;
    GtkPrintOperationResult res =
        gtk_print_operation_run(op, action, GTK_WINDOW(vwin_toplevel(vwin)), &gerr);
    int err = 0;
    if (res == GTK_PRINT_OPERATION_RESULT_ERROR) {
        errbox_printf(_("Error printing:\n%s"), gerr != nullptr ? gerr->message : "");
        g_clear_error(&gerr);
        err = 1;
    } else if (res == GTK_PRINT_OPERATION_RESULT_APPLY && pdfname == nullptr) {
        if (settings != nullptr) {
            g_object_unref(settings);
        }
        // The operation owns its settings and is released below, so a reference of our own keeps
        // them for the next run.
        settings = GTK_PRINT_SETTINGS(g_object_ref(gtk_print_operation_get_print_settings(op)));
    }
    if (pi.layout != nullptr) {
        g_object_unref(pi.layout);
    }
    g_free(pi.header);
    g_object_unref(op);
    // Freed after the run because pi.buf and pi.p point into it.
    g_free(text);
    return err;
}

} // namespace

void window_print(GtkWidget *, windata_t *vwin)
{
    if (dialogs_test_mode()) {
        return;  // no print dialog in tests: they print to a file
    }
    run_text_print(vwin, nullptr);
}

int window_print_to_pdf(windata_t *vwin, const char *pdfname)
{
    return run_text_print(vwin, pdfname);
}
