// Font families fit for the program's text windows, and text conversion
// from the system's character set.
#include <cstring>

#include "fontfilter.h"
#include "dialogs.h"

namespace {
// Judges font families by loading them at size 10 in the Pango context of a hidden label, and
// converts locale text to UTF-8. sikvo_font_filter_init must run before families are tested, since
// without the context every family that gets as far as loading is classed 0. validate_single_font
// combines a name check with the class from get_font_characteristics. The conversion functions
// need no set-up and share only an error counter.
GtkWidget *font_test_widget = nullptr;
PangoContext *font_test_context = nullptr;
PangoLanguage *font_test_lang = nullptr;
int errcount = 0;

// Bit 4 lies outside the text bit 1 and the mono bit 2, so a rejected family fails both of those
// filters and the final test as well.
const int FONT_REJECTED = 4;

bool covers_exactly(PangoCoverage *cov, int c)
{
    return pango_coverage_get(cov, c) == PANGO_COVERAGE_EXACT;
}

// A run of conversions starts with first set, which resets the counter; later failures in the run
// stay silent, so a long list brings up one message box at most. The result is NULL on failure and
// otherwise belongs to the caller.
gchar *real_my_locale_to_utf8(const gchar *src, bool first)
{
    if (first) {
        errcount = 0;
    }
    GError *gerr = nullptr;
    gsize wrote = 0;
    const char *charset = nullptr;
    gchar *ret;
    // g_get_charset is true when the locale is UTF-8; the source is then read as ISO-8859-15
    // rather than as locale text.
    if (g_get_charset(&charset)) {
        ret = g_convert(src, -1, "UTF-8", "ISO-8859-15", nullptr, &wrote, &gerr);
    } else {
        ret = g_locale_to_utf8(src, -1, nullptr, &wrote, &gerr);
    }
    if (gerr != nullptr) {
        if (errcount++ == 0) {
            errbox(gerr->message);
        }
        g_error_free(gerr);
    }
    return ret;
}
}

int sikvo_font_filter_init(void)
{
    font_test_widget = gtk_label_new("");
    // A new label has a floating reference; sinking it makes this module an owner, and cleanup
    // gives that reference up.
    g_object_ref_sink(font_test_widget);
    font_test_context = gtk_widget_get_pango_context(font_test_widget);
    if (font_test_context == nullptr) {
        sikvo_font_filter_cleanup();
        return 1;
    }
    g_object_ref(font_test_context);
    font_test_lang = pango_language_from_string("eng");
    if (font_test_lang == nullptr) {
        sikvo_font_filter_cleanup();
        return 1;
    }
    return 0;
}

// Also serves a half-finished init. Each pointer is tested and then cleared, so a second call does
// nothing.
void sikvo_font_filter_cleanup(void)
{
    if (font_test_context != nullptr) {
        g_object_unref(font_test_context);
        font_test_context = nullptr;
    }
    if (font_test_widget != nullptr) {
        gtk_widget_destroy(font_test_widget);
        g_object_unref(font_test_widget);
        font_test_widget = nullptr;
    }
    font_test_lang = nullptr;
}

int get_font_characteristics(PangoFontFamily *family, PangoFontDescription *desc)
{
    if (font_test_context == nullptr) {
        return 0;
    }
    PangoFont *font = pango_context_load_font(font_test_context, desc);
    if (font == nullptr) {
        return 0;
    }
    int ret = 0;
    PangoCoverage *cov = pango_font_get_coverage(font, font_test_lang);
    if (cov != nullptr) {
        // A narrow and a wide Latin letter must both be covered exactly, or the class stays 0.
        if (covers_exactly(cov, 'i') && covers_exactly(cov, 'W')) {
            ret = pango_font_family_is_monospace(family) ? 3 : 1;
        }
        g_object_unref(cov);
    }
    g_object_unref(font);
    return ret;
}

gboolean validate_single_font(PangoFontFamily *family, gint filter)
{
    const char *name = pango_font_family_get_name(family);
    int fclass = 0;
    // strstr heeds case, and these fragments leave out the start of the word: "ancery" matches
    // both Chancery and chancery.
    if (strstr(name, "arioso") || strstr(name, "dings") || strstr(name, "ancery")) {
        fclass = FONT_REJECTED;
    } else {
        gchar *spec = g_strdup_printf("%s 10", name);
        PangoFontDescription *desc = pango_font_description_from_string(spec);
        g_free(spec);
        if (desc != nullptr) {
            fclass = get_font_characteristics(family, desc);
            pango_font_description_free(desc);
        }
    }
    // Class 3 passes both filters, as 3 & 1 is 1 and 3 & 2 is 2; class 1 passes only the text
    // filter. With another filter value even class 0 passes, and only rejected names fail.
    if (filter == FONT_FILTER_TEXT) {
        return (fclass & 1) != 0;
    }
    if (filter == FONT_FILTER_MONO) {
        return (fclass & 2) != 0;
    }
    return fclass != FONT_REJECTED;
}

gchar *my_locale_to_utf8(const gchar *src)
{
    return real_my_locale_to_utf8(src, true);
}

gchar *my_locale_to_utf8_next(const gchar *src)
{
    return real_my_locale_to_utf8(src, false);
}
