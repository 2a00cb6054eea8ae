// Colour and font choosers for graphs, shared by the plot editor, the
// graphic saver, plot windows, the preferences and the main window's
// colour tool.
//
// Colours are colour words 0xTTRRGGBB (TT the transparency, 0 opaque), the
// core's form (sikvo/plot.h).
//
// Colour buttons. color_button_new(word) makes a button whose only child
// is a 16x16 swatch of the colour, kept as object data "image". Connect
// its "clicked" to graph_color_selector with the colour index as data
// (GINT_TO_POINTER(index)):
//   - GRAPH_FILL_COLOR (99): the fill colour of boxes; OK sets it in the
//     core at once (set_boxcolor) and in the saved settings;
//   - any other index i: line i of the plotspec that the button carries as
//     object data "plotspec" (set it with g_object_set_data), else palette
//     slot i. OK leaves the chosen word on the button (object data "rgb",
//     a heap cell freed with the button): graph_button_color() reads it,
//     and Apply writes it into the line.
// Either way OK shows the new swatch on the button. "Reset to default" of
// the fill colour: connect its "clicked" to boxcolor_default_callback with
// the colour button as data.
//
// Fonts. At most one font chooser is open; asking again presents it. The
// four entry points differ in where the starting font comes from and where
// the choice goes:
//   graph_font_selector(button, editor)  the plot editor's plot: its font
//       (or the core's graph font) becomes the plot's font; the button's
//       label becomes "font: <font>";
//   pdf_font_selector(button, saver)     the graphic saver's font;
//   plot_show_font_selector(plot, font)  a plot that cannot be edited: its
//       terminal line is rewritten (activate_plot_font_choice);
//   png_font_selector(button, parent)    the default graph font of the
//       preferences: the button's label becomes the font.
// Each returns when the chooser is closed (it runs a loop of its own);
// Cancel changes nothing.
#ifndef GRAPH_CHOOSERS_H
#define GRAPH_CHOOSERS_H

#include <gtk/gtk.h>

#include "sikvo/plot.h"

typedef struct png_plot_ png_plot;
typedef struct plot_editor_ plot_editor;
typedef struct pdf_ps_saver_ pdf_ps_saver;

#define GRAPH_FILL_COLOR 99

enum font_parent_type {
    FONT_PARENT_EDITOR = 0,
    FONT_PARENT_SAVER = 1,
    FONT_PARENT_PLOT = 2,
    FONT_PARENT_PREFS = 3
};

// The toolkit's colour (16-bit channels) and opacity as a colour word, and
// back: each byte is the 16-bit value times 255/65535, rounded; the
// transparency byte comes from 65535 minus the opacity.
unsigned int color_word_from_gdk(const GdkColor *color, guint16 alpha);
void gdk_from_color_word(unsigned int word, GdkColor *color, guint16 *alpha);
// A colour text as a chooser starts from it: a name, or "#" and six
// digits, are parsed by the toolkit with full opacity; anything else is
// read as a hexadecimal colour word. FALSE when a name is not known.
gboolean color_from_text(const char *text, GdkColor *color, guint16 *alpha);

// The 16x16 swatch of a colour, or NULL.
GtkWidget *get_image_for_color(unsigned int color);
GtkWidget *color_button_new(unsigned int color);
// The colour chosen on a line colour button, or FALSE when none was.
gboolean graph_button_color(GtkWidget *button, unsigned int *color);

void graph_color_selector(GtkWidget *button, gpointer index);
void color_select_callback(GtkWidget *ok_button, GtkWidget *chooser);
void color_cancel(GtkWidget *button, GtkWidget *chooser);
void boxcolor_default_callback(GtkWidget *button, GtkWidget *color_button);

// The "Color tool" of the main window: a chooser that copies the text of a
// colour to the clipboard and stays open.
void show_color_tool(GtkAction *action, gpointer data);
void color_tool_copy(GtkWidget *button, GtkWidget *chooser);

void graph_font_selector(GtkButton *button, plot_editor *editor);
void pdf_font_selector(GtkButton *button, pdf_ps_saver *saver);
void plot_show_font_selector(png_plot *plot, const char *font);
void png_font_selector(GtkButton *button, gpointer parent);
void graph_font_selection_ok(GtkWidget *button, GtkWidget *chooser);
// The open font chooser, or NULL.
GtkWidget *graph_font_chooser(void);

#endif
