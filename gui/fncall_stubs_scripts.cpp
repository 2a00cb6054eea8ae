// Placeholder for package sample scripts, until they are built.
#include <glib/gi18n.h>

#include "gui_stubs_gui6.h"
#include "notyet.h"

gchar *package_sample_get_script(windata_t *vwin)
{
    not_available_yet(_("Package sample scripts"));
    return nullptr;
}
