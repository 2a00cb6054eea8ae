// Placeholder for the radio dialog, until it is built.
#include <glib/gi18n.h>

#include "dialogs.h"
#include "notyet.h"

int radio_dialog(const char *title, const char *label, const char **opts, int nopts,
                 int deflt, int hcode, GtkWidget *parent)
{
    not_available_yet(_("Choice dialogs"));
    return -1;
}
