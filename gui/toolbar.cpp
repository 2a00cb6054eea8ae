// Icons and the main toolbar.
#include "toolbar.h"

void sikvo_stock_icons_init(void)
{
}

void add_mainwin_toolbar(GtkWidget *vbox)
{
}
