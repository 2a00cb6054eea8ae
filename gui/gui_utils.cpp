// Data opening and registration.
#include <glib/gi18n.h>

#include "gui_utils.h"
#include "notyet.h"

int verify_open_data(gpointer userdata, int code, gboolean dropped)
{
    return not_available_yet(_("Opening data files"));
}

int verify_open_session(void)
{
    return not_available_yet(_("Opening session files"));
}
