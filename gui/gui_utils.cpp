// Data opening and registration.
#include <glib/gi18n.h>

#include "gui_utils.h"
#include "notyet.h"
#include "dialogs.h"
#include "sikvo.h"

// A pending file that cannot be read is reported by name, whatever its kind.
static int check_tryfile_readable(void)
{
    const char *fname = get_tryfile();
    if (sikvo_test_fopen(fname, "r") != 0) {
        gchar *msg = g_strdup_printf(_("Couldn't open %s"), fname);
        errbox(msg);
        g_free(msg);
        clear_tryfile();
        return ERR_FILE_OPEN;
    }
    return 0;
}

int verify_open_data(gpointer userdata, int code, gboolean dropped)
{
    int err = check_tryfile_readable();
    if (err) {
        return err;
    }
    return not_available_yet(_("Opening data files"));
}

int verify_open_session(void)
{
    return not_available_yet(_("Opening session files"));
}
