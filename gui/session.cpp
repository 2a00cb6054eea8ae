// The session: saved objects, the icon view and the session file.
#include <glib/gi18n.h>

#include "session.h"
#include "notyet.h"

void session_init(void)
{
}

void free_session(int on_exit)
{
}

GList *get_or_send_gui_models(GList *list)
{
    // The GUI holds no models outside the scratch model yet.
    g_list_free(list);
    return nullptr;
}

void verify_clear_data(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void save_session_callback(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void view_session(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
