// Script windows: new and existing scripts in editors, and running an
// editor's text with the engine its role names.
#include <cstring>
#include <string>
#include <glib/gi18n.h>

#include "base_utils.h"
#include "dialogs.h"
#include "library.h"
#include "textbuf.h"

namespace {

std::string take_text(gchar *s)
{
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

} // namespace

void real_run_script(windata_t *vwin, int silent)
{
    int selected = 0;
    std::string text = take_text(textview_get_selection_or_all(vwin->text, &selected));
    if (text.empty()) {
        warnbox(_("No commands to execute"));
        return;
    }
    if (text.back() != '\n') {
        text += '\n';
    }
    if (selected && vwin->role != TUVIK_SCRIPT_EDIT && vwin->role != PKG_CODE_EDIT) {
        run_script_fragment(vwin, text.c_str());
    } else {
        run_native_script(vwin, text.c_str(), nullptr, silent);
    }
}

void do_run_script(GtkWidget *, windata_t *vwin)
{
    real_run_script(vwin, 0);
}

void run_script_silent(GtkWidget *, windata_t *vwin)
{
    real_run_script(vwin, 1);
}
