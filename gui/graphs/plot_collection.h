// Plot collections: plots drawn in quick succession shown one at a time in
// one plot window, with pager buttons on its toolbar and "plot i of n" in
// its status bar. The first member owns the window's widgets; the others
// borrow them and keep their own image, plotspec, bounds and flags.
#ifndef PLOT_COLLECTION_H
#define PLOT_COLLECTION_H

#include <gtk/gtk.h>

typedef struct png_plot_ png_plot;

struct plot_collection_rec {
    long long last_added;  // plot_collection_now() at the start or the last join
    GList *members;        // png_plot records, the first owns the window
    int current;           // index of the member shown
    int number;            // shown in the title
};

// The first member of the collection that receives new plots, or NULL.
png_plot *plot_collection_receiver(void);
// Makes plot (just shown in its own window) the start of a new collection;
// the plot stays outside any when the record cannot be made.
void plot_collection_start(png_plot *plot);
// Adds plot, whose image gnuplot has just drawn at the first member's
// size, to first's collection: 0, or 1 when the image cannot be loaded.
int plot_collection_join(png_plot *first, png_plot *plot);
// The member shown in plot's window (plot itself outside a collection).
png_plot *plot_collection_shown(png_plot *plot);
// Non-zero when plot's window holds more than one plot.
int plot_in_collection(const png_plot *plot);
// The members other than the first, in order (a new list to free).
GList *plot_collection_others(png_plot *first);
// The pager buttons' handler; the button carries its action as object
// data "action": 1 first, 2 previous, 3 next, 4 last.
void plot_pager_call(GtkWidget *button, png_plot *first);
// Pager sensitivity and status text; a collection of one ends here.
void adjust_plot_pager(png_plot *plot);
// "Delete plot" (del 1) and "Extract plot" (del 0) of the member shown.
void plot_collection_remove_plot(png_plot *plot, int del);
// The first member's destructor: forgets the collection.
void plot_collection_forget(png_plot *plot);
// Numbers start again from 1 (the session was closed).
void reset_collection_count(void);
// The clock (microseconds) by which plots drawn in quick succession are
// told apart: sikvo_monotonic_time, or the one given (NULL: that again).
typedef long long (*plot_clock_func)(void);
void plot_collection_set_clock(plot_clock_func clock);
long long plot_collection_now(void);

#endif
