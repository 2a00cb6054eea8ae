// Icons and the main toolbar.
#ifndef TOOLBAR_H
#define TOOLBAR_H

#include <gtk/gtk.h>

void sikvo_stock_icons_init(void);
void add_mainwin_toolbar(GtkWidget *vbox);

#endif
