// Placeholder for the preferences dialog, until it is built.
#include <glib/gi18n.h>

#include "settings.h"
#include "notyet.h"

int preferences_dialog(int page, const char *varname, GtkWidget *parent)
{
    not_available_yet(_("Preferences"));
    return 1;
}

int console_prefs_dialog(GtkWidget *parent)
{
    not_available_yet(_("Console preferences"));
    return 1;
}
