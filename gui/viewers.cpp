// Viewer windows.
#include <glib/gi18n.h>

#include "viewers.h"
#include "notyet.h"

// Frees a window record after its popup, ui reference and children array, which are reached
// through it; the script viewer only reports itself unavailable and returns nullptr.
void free_windata(GtkWidget *w, gpointer data)
{
    (void) w;
    windata_t *vwin = static_cast<windata_t *>(data);
    if (vwin == nullptr) {
        return;
    }
    if (vwin->popup != nullptr) {
        gtk_widget_destroy(vwin->popup);
    }
    if (vwin->ui != nullptr) {
        g_object_unref(vwin->ui);
    }
    g_free(vwin->children);
    g_free(vwin);
}

windata_t *view_script(const char *fname, int editable, int role)
{
    not_available_yet(_("Script viewer"));
    return nullptr;
}
