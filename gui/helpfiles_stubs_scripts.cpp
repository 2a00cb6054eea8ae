// Placeholder for click-for-help in script windows, until it is built.
#include <glib/gi18n.h>

#include "helpfiles.h"
#include "notyet.h"

gboolean interactive_script_help(GtkWidget *widget, GdkEventButton *event, windata_t *vwin)
{
    if (vwin == nullptr || !(vwin->flags & VW_HELP_MODE)) {
        return FALSE;
    }
    vwin->flags &= ~VW_HELP_MODE;
    not_available_yet(_("Help on commands"));
    return TRUE;
}

void show_gui_help(int code) { not_available_yet(_("Help")); }
