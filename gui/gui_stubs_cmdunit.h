// Functions of other modules that the command unit calls. Each keeps its
// name and signature; its owner replaces the body with the real one in its
// own module and drops the line from here.
#ifndef GUI_STUBS_CMDUNIT_H
#define GUI_STUBS_CMDUNIT_H

#include <gtk/gtk.h>

#include "winstack.h"
#include "gui_utils.h"

// Data registration.
// Session.
int maybe_save_graph(const char *name, int ci, sikvo_opt opt, PRN *prn);
int save_text_buffer(const char *savename, PRN *prn, int pos);
int modeltab_exec(const char *param, sikvo_opt opt, PRN *prn);
void maybe_view_session(void);
void maybe_sensitize_iconview(void);
int perma_sample_options(const char *param, int *list, dataset_record *dset, sikvo_opt opt,
                         PRN *prn, int *n_dropped, int *cancel);
// Graph page.
int graph_page_exec(const char *param, const char *parm2, sikvo_opt opt);
// Help, scalars window, database windows, deletion checks.
int gui_console_help(const char *param);
void sync_scalars_window(void);
void sync_db_windows(void);
int maybe_prune_delete_list(int *list);
// Iteration controls of the numerical optimisers: 0 on OK, -1 cancelled.
int iter_control_dialog(int *optim, int *maxit, double *tol, int *lmem, GtkWidget *parent);
// Viewer toolbars.

#endif
