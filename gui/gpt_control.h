// Plot windows.
#ifndef GPT_CONTROL_H
#define GPT_CONTROL_H

#include <gtk/gtk.h>

#include "winstack.h"

// Declares two action callbacks with the signature GtkAction's "activate" signal expects.
void launch_gnuplot_interactive(GtkAction *action, gpointer data);
void show_color_tool(GtkAction *action, gpointer data);

#endif
