// The test that font choosers use to offer only suitable font families,
// and conversion of text from the system's locale.
#ifndef FONTFILTER_H
#define FONTFILTER_H

#include <gtk/gtk.h>

enum font_filter {
    FONT_FILTER_TEXT = 1,
    FONT_FILTER_MONO = 2
};

int sikvo_font_filter_init(void);
void sikvo_font_filter_cleanup(void);
// 3 for a monospaced text font, 1 for a text font, 0 otherwise.
int get_font_characteristics(PangoFontFamily *family, PangoFontDescription *desc);
gboolean validate_single_font(PangoFontFamily *family, gint filter);

gchar *my_locale_to_utf8(const gchar *src);
gchar *my_locale_to_utf8_next(const gchar *src);

#endif
