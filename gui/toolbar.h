// Icons and the main toolbar.
#ifndef TOOLBAR_H
#define TOOLBAR_H

#include <gtk/gtk.h>

#include "winstack.h"

void sikvo_stock_icons_init(void);
void add_mainwin_toolbar(GtkWidget *vbox);

// The right-click menu of a text view, new.
GtkWidget *build_text_popup(windata_t *vwin);

#endif
