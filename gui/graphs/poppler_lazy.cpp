// poppler, with the NSS, image and colour libraries it pulls in (some
// fifteen), is opened the first time a plot is printed or copied as a
// vector picture instead of when sikvo starts: the first window never
// needs it. These are the entry points of <poppler.h> sikvo calls, each
// forwarding to poppler's own. When poppler cannot be opened no document
// is made and the error (G_IO_ERROR_NOT_SUPPORTED) says why.
#include <string>

#include <gio/gio.h>
#include <poppler.h>

#include "sikvo/lazylib.h"

#ifndef SIKVO_POPPLER_SONAME
#define SIKVO_POPPLER_SONAME "libpoppler-glib.so.8"
#endif

namespace {

struct poppler_entry_points {
    bool ok = false;
    std::string failure;  // why it could not be used, when it cannot
    PopplerDocument *(*new_from_bytes)(GBytes *, const char *, GError **) = nullptr;
    PopplerDocument *(*new_from_file)(const char *, const char *, GError **) = nullptr;
    int (*get_n_pages)(PopplerDocument *) = nullptr;
    PopplerPage *(*get_page)(PopplerDocument *, int) = nullptr;
    void (*get_size)(PopplerPage *, double *, double *) = nullptr;
    void (*render)(PopplerPage *, cairo_t *) = nullptr;
    void (*render_for_printing)(PopplerPage *, cairo_t *) = nullptr;
};

poppler_entry_points open_poppler(void)
{
    poppler_entry_points e;
    const char *why = nullptr;
    void *lib = lazy_library_open(SIKVO_POPPLER_SONAME, &why);
    if (lib == nullptr) {
        e.failure = std::string("The PDF library (" SIKVO_POPPLER_SONAME ") could not be loaded: ") + why;
        return e;
    }
    e.ok = lazy_symbol(lib, "poppler_document_new_from_bytes", e.new_from_bytes) &&
           lazy_symbol(lib, "poppler_document_new_from_file", e.new_from_file) &&
           lazy_symbol(lib, "poppler_document_get_n_pages", e.get_n_pages) &&
           lazy_symbol(lib, "poppler_document_get_page", e.get_page) &&
           lazy_symbol(lib, "poppler_page_get_size", e.get_size) &&
           lazy_symbol(lib, "poppler_page_render", e.render) &&
           lazy_symbol(lib, "poppler_page_render_for_printing", e.render_for_printing);
    if (!e.ok) e.failure = "The PDF library (" SIKVO_POPPLER_SONAME ") lacks functions sikvo needs";
    return e;
}

// Opened once, by whichever thread first asks.
const poppler_entry_points &poppler_lib(void)
{
    static const poppler_entry_points e = open_poppler();
    return e;
}

PopplerDocument *no_document(GError **error)
{
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, poppler_lib().failure.c_str());
    return nullptr;
}

} // namespace

extern "C" {

PopplerDocument *poppler_document_new_from_bytes(GBytes *bytes, const char *password, GError **error)
{
    return poppler_lib().ok ? poppler_lib().new_from_bytes(bytes, password, error) : no_document(error);
}

PopplerDocument *poppler_document_new_from_file(const char *uri, const char *password, GError **error)
{
    return poppler_lib().ok ? poppler_lib().new_from_file(uri, password, error) : no_document(error);
}

// The calls below take a document or a page, which only a loaded library
// can have made.
int poppler_document_get_n_pages(PopplerDocument *doc)
{
    return poppler_lib().ok ? poppler_lib().get_n_pages(doc) : 0;
}

PopplerPage *poppler_document_get_page(PopplerDocument *doc, int index)
{
    return poppler_lib().ok ? poppler_lib().get_page(doc, index) : nullptr;
}

void poppler_page_get_size(PopplerPage *page, double *width, double *height)
{
    if (poppler_lib().ok) poppler_lib().get_size(page, width, height);
}

void poppler_page_render(PopplerPage *page, cairo_t *cr)
{
    if (poppler_lib().ok) poppler_lib().render(page, cr);
}

void poppler_page_render_for_printing(PopplerPage *page, cairo_t *cr)
{
    if (poppler_lib().ok) poppler_lib().render_for_printing(page, cr);
}

} // extern "C"
