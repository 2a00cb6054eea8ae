// The graph page: up to eight of the session's graphs laid out on one
// printable page, typeset by TeX from PDF (or EPS) files that gnuplot
// draws.
#ifndef GRAPH_PAGE_H
#define GRAPH_PAGE_H

#include <gtk/gtk.h>

#include "sikvo/libsikvo.h"
#include "winstack.h"

#define GRAPH_PAGE_MAX 8

// Graphs are named by their plot files, relative to the session folder.
// 0; 1 when the page is full (after a message), 12 out of memory.
int graph_page_add_file(const char *fname);
int graph_page_delete_file(const char *fname);
int in_graph_page(const char *fname);
int graph_page_get_n_graphs(void);
// The names of the graphs, in the order they were added.
const char *graph_page_get_file(int i);
// Empties the page; with closing 0 a page that held graphs marks the
// session changed.
void clear_graph_page(int closing);
// The page typeset and opened in the viewer: 0 or an error code (shown).
int display_graph_page(GtkWidget *parent);
// Writes the page's TeX source at fname with its graph files beside it;
// 0 or an error code.
int save_graph_page(const char *fname);
// The graphpg command: "add", "show", "free", "fontscale" value, or with
// no word and --output=file the page written to that file.
int graph_page_exec(const char *param, const char *parm2, sikvo_opt opt);

#endif
