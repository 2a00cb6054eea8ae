// The plot editor dialog.
#ifndef GPT_DIALOG_H
#define GPT_DIALOG_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

// One open plot editor. The colour and font choosers (graph_choosers.h)
// reach the edited plot through spec.
typedef struct plot_editor_ plot_editor;

struct plot_editor_ {
    GtkWidget *dialog;
    GtkWidget *notebook;
    plotspec *spec;        // the plot window's, never freed here
};

void set_plotbars_filename(const char *fname, gpointer data);

#endif
