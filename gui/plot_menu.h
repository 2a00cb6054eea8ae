// The plot window's pop-up menu and keys, and writing a shown plot to
// files with other gnuplot terminals.
#ifndef PLOT_MENU_H
#define PLOT_MENU_H

#include <cstdio>
#include <gtk/gtk.h>

#include "gpt_control.h"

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
int graph_display_pdf(png_plot *plot);
// Copies the plot to the clipboard as an image (monochrome when the
// plotspec says so).
int plot_copy_to_clipboard(png_plot *plot);

#endif
