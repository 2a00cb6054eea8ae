// The task dialogs: formats of copied and typeset output, pasted data and
// database descriptions.
#include <glib/gi18n.h>

#include "dialogs_tasks.h"
#include "datafiles.h"
#include "dialogs.h"
#include "fncall.h"
#include "library.h"
#include "notyet.h"
#include "sikvo.h"





// Asks what to do with a function package file and acts on the answer: option 0 shows its code
// under the base name, 1 installs it and 2 opens it for editing. Any other result does nothing.
// The order of opts must match these numbers.
void spk_open_dialog(const char *fname)
{
    const char *opts[] = {N_("view code in this package"), N_("install this package"),
                          N_("edit this package")};
    int r = real_radio_dialog("sikvo", fname, opts, 3, 0, 0, nullptr, nullptr, 0, 0,
                              mdata ? mdata->toplevel : nullptr);
    if (r == 0) {
        gchar *base = g_path_get_basename(fname);
        display_function_package_data(base, fname, PKG_CODE_VIEW);
        g_free(base);
    } else if (r == 1) {
        do_local_pkg_install(fname);
    } else if (r == 2) {
        edit_specified_package(fname);
    }
}
