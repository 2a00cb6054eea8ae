// Plot windows.
#include <glib/gi18n.h>

#include "gpt_control.h"
#include "notyet.h"

// Answers both plot actions with the notice that they are not available yet.
void launch_gnuplot_interactive(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}

void show_color_tool(GtkAction *action, gpointer data)
{
    action_not_available_yet(action);
}
