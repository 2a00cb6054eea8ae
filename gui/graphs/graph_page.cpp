// The graph page: several graphs laid out on one page.
#include <glib/gi18n.h>

#include "graph_page.h"
#include "notyet.h"

int graph_page_exec(const char *param, const char *parm2, sikvo_opt opt)
{
    return not_available_yet(_("Graph page"));
}

int save_graph_page(const char *) { return not_available_yet(_("Graph page")); }

void display_graph_page(GtkWidget *) { not_available_yet(_("Graph page")); }
