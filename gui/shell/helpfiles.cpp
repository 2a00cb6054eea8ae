// The help system and manuals.
#include <glib/gi18n.h>

#include "helpfiles.h"
#include "notyet.h"

void helpfile_init(void)
{
}

void display_text_help(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void display_pdf_help(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
