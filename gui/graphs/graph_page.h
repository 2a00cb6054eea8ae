// The graph page: several graphs laid out on one page.
#ifndef GRAPH_PAGE_H
#define GRAPH_PAGE_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

int graph_page_exec(const char *param, const char *parm2, sikvo_opt opt);
// Writes the graph page as a TeX document; 0 or an error code.
int save_graph_page(const char *fname);
// The page of graphs typeset and shown.
void display_graph_page(GtkWidget *parent);

#endif
