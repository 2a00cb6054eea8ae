// The exit check of the main window: open dialogs, a busy console, other
// windows, then the session, the record of commands and the data.
#include <glib/gi18n.h>

#include "sikvo/libsikvo.h"
#include "callbacks.h"
#include "cmdstack.h"
#include "console.h"
#include "dialogs.h"
#include "dlgutils.h"
#include "fileselect.h"
#include "selector.h"
#include "session.h"
#include "session_xml.h"
#include "settings.h"
#include "sikvo.h"

namespace {
const int DATA_MODIFIED = 0x20;

// Steps 3 to 5 of the exit check; non-zero to stay.
int session_exit_check(void)
{
    if (session_file_is_open() && (session_is_modified() || (data_status & DATA_MODIFIED))) {
        int resp = real_yes_no_dialog("sikvo",
                                      _("Do you want to save the changes you made\n"
                                        "to this session?"), 1, 0, nullptr, 0);
        if (resp == SIKVO_YES) {
            return save_session(nullptr) != 0;
        }
        if (resp == SIKVO_CANCEL) {
            return 1;
        }
    } else if (session_prompt_on()) {
        int resp = SIKVO_NO;
        int status = 0;
        bool session = session_is_modified();
        if (session) {
            resp = save_session_prompt(1);
        } else if (!session_file_is_open() && get_commands_recorded()) {
            resp = save_session_prompt(0);
        }
        if (resp == SIKVO_CANCEL) {
            return 1;
        }
        if (resp == SIKVO_YES) {
            file_selector(session ? SAVE_SESSION : SAVE_SESSION_CMDS, 4, &status);
            // Giving up on saving the session means staying; giving up on
            // saving the record of commands does not.
            if (status != 0 && (status != -1 || session)) {
                return 1;
            }
        }
    }
    if (!session_file_is_open() && (data_status & DATA_MODIFIED)) {
        int resp = real_yes_no_dialog("sikvo",
                                      _("Do you want to save changes you have\n"
                                        "made to the current data set?"), 1, 0, nullptr, 0);
        if (resp == SIKVO_CANCEL) {
            return 1;
        }
        if (resp == SIKVO_YES) {
            // as File > Save data: back into the data file, or into one the
            // user chooses
            auto_store(nullptr, nullptr);
            // Saving clears the modified mark; still set, nothing was saved.
            return (data_status & DATA_MODIFIED) != 0;
        }
    }
    return 0;
}
}

gboolean exit_check(GtkWidget *, GdkEvent *, gpointer)
{
    if (maybe_raise_dialog() || console_is_busy()) {
        return TRUE;
    }
    if (window_list_exit_check() || session_exit_check()) {
        return TRUE;
    }
    if (!should_ignore_rc()) {
        write_rc(OPT_NONE);
    }
    return FALSE;
}

void menu_exit_check(GtkAction *, gpointer)
{
    if (!exit_check(nullptr, nullptr, nullptr) && mdata != nullptr) {
        gtk_widget_destroy(mdata->toplevel);
    }
}
