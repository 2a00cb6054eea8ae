// The graphic saver: a shown plot written as a PDF or EPS file through
// gnuplot's cairo terminals, at a size, line width, font and colour mode
// the user chooses. The choices of a successful save are the next save's
// defaults for the rest of the run.
#ifndef GRAPHICS_H
#define GRAPHICS_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"

typedef struct pdf_ps_saver_ pdf_ps_saver;

// One open saver dialog; it lives while pdf_ps_dialog runs.
struct pdf_ps_saver_ {
    GtkWidget *dialog;
    plotspec *spec;        // the plot window's
    int mono_chosen;
    int remember_size;     // a save makes the size and font size the defaults
    double width, height;  // inches
    char font_family[64];
    int font_size;
    double lw;
    GtkWidget *width_in, *height_in, *width_cm, *height_cm;
};

// Builds and runs the dialog for the plot (terminal GP_TERM_PDF or
// GP_TERM_EPS); returns when it is closed.
void pdf_ps_dialog(plotspec *spec, GtkWidget *parent);
// The gnuplot terminal line for the saver's choices (256 bytes are
// enough); sets or clears the plot's monochrome flag to match.
char *saver_make_term_string(pdf_ps_saver *saver, char *buf);
// The file chooser's OK for SAVE_GRAPHIC: writes the file, then remembers
// the choices.
int save_graphic_to_file(gpointer data, const char *fname);
plotspec *graph_saver_get_plotspec(gpointer data);
// "Family Size" of the saver's font (a static buffer).
const char *pdf_ps_saver_current_font(pdf_ps_saver *saver);
// Takes a font description "Family Size" (or "Family,Size").
void pdf_ps_saver_set_fontname(pdf_ps_saver *saver, const char *font);

#endif
