// Placeholder for the text views' right-click menu, until it is built.
#include "toolbar.h"

// No items yet: callers add their own to the empty menu.
GtkWidget *build_text_popup(windata_t *vwin) { return gtk_menu_new(); }
